// The whole Win32 base in one include, for code written against the platform's single header.
#pragma once

#include "platform/win/arith.h"
#include "platform/win/clock.h"
#include "platform/win/critsec.h"
#include "platform/win/files.h"
#include "platform/win/guid.h"
#include "platform/win/handles.h"
#include "platform/win/hresult.h"
#include "platform/win/lasterror.h"
#include "platform/win/messages.h"
#include "platform/win/modules.h"
#include "platform/win/shell.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"
#include "platform/win/threads.h"
#include "platform/win/types.h"
#include "platform/win/version.h"
