// The program's icon, generated at build time by the skin painter (PNG data by icon id).
#pragma once

#include "platform/user/resmodule.h"

extern const user::ResImage kProgramIcons[];
extern const size_t kProgramIconCount;
