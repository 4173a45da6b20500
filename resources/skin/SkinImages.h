// The skin's bitmaps, generated at build time by the skin painter (PNG data by bitmap id).
#pragma once

#include "platform/user/resmodule.h"

extern const user::ResImage kSkinBitmaps[];
extern const size_t kSkinBitmapCount;
