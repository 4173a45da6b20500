// The class library in one include: geometry, objects and exceptions, drawing objects and device
// contexts, windows and message maps, dialogs and data exchange, controls, the application.
#pragma once

#include "platform/atl/cstring.h"
#include "platform/mfc/app.h"
#include "platform/mfc/controls.h"
#include "platform/mfc/dialog.h"
#include "platform/mfc/gdiobj.h"
#include "platform/mfc/geometry.h"
#include "platform/mfc/object.h"
#include "platform/mfc/wnd.h"
#include "platform/mfc/collections.h"
#include "platform/mfc/file.h"
#include "platform/mfc/filedialog.h"
#include "platform/mfc/toolbar.h"
