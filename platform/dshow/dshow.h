// Everything a filter or a graph client needs from the streaming runtime.
#pragma once

#include "platform/dshow/control.h"
#include "platform/dshow/evcode.h"
#include "platform/dshow/formats.h"
#include "platform/dshow/mapper.h"
#include "platform/dshow/mediatype.h"
#include "platform/dshow/strmif.h"
#include "platform/dshow/uuids.h"
