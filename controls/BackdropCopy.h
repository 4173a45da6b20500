// Drawing another window's background under a control: the window paints its whole background
// into an off-screen bitmap when sent a message, and the part that lies under the control is
// copied out. The skinned controls use it to look transparent over their host's picture.
#pragma once

#include "platform/mfc/afxwin.h"

// Sends `message` (wParam: an off-screen context of `source`'s window size, lParam 0) to `source`
// and copies the block of `under`'s client size found at `under`'s client origin, in `source`'s
// client coordinates, to (0, 0) of `target`. Nothing is drawn when `source` is not a window.
void CopyWindowBackground(HDC target, HWND source, UINT message, HWND under);
