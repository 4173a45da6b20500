/*
 * Builds dialog templates in memory, one function per window. Add appends a single control with
 * its class, text, id and rectangle, always visible and with no extended style. MainDialog,
 * ProgressWindow and Simple each return a finished template by value, which registerMissing moves
 * into the registration for its dialog id.
 */
#include "app/FallbackResources.h"

#include "app/ScisselIds.h"
#include "platform/mfc/afxwin.h"
#include "platform/user/dialog.h"

namespace {

void Add(user::DialogTemplate& t, const char* cls, const char* text, int id, DWORD style, short x, short y, short cx,
         short cy) {
  t.items.push_back({style | WS_VISIBLE, 0, x, y, cx, cy, id, cls, text});
}

user::DialogTemplate MainDialog() {
  user::DialogTemplate t;
  t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
  t.exStyle = WS_EX_APPWINDOW;
  t.cx = 456;
  t.cy = 312;
  // Each label carries WS_GROUP, so it starts a new control group; statics with id -1 are never
  // addressed by id.
  const DWORD edit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, label = WS_GROUP | SS_LEFT;
  Add(t, "Edit", "", 1000, edit, 189, 36, 199, 14);
  Add(t, "Button", "", 1001, WS_TABSTOP, 394, 35, 52, 14);
  Add(t, "Edit", "", 1002, edit, 189, 121, 199, 14);
  Add(t, "Button", "", 1003, WS_TABSTOP, 394, 120, 52, 14);
  Add(t, "Static", "Input File:", -1, label, 190, 22, 148, 8);
  Add(t, "Static", "WMV Profile:", 1211, label, 192, 150, 55, 8);
  Add(t, "ComboBox", "", 1004, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 240, 147, 204, 90);
  Add(t, "Static", "Output Directory", -1, label, 189, 107, 123, 8);
  Add(t, "Button", "", 1005, WS_TABSTOP, 381, 208, 51, 51);
  Add(t, "Static", "Width/Height: ", -1, label, 202, 194, 57, 8);
  Add(t, "Edit", "", 1020, edit, 273, 190, 40, 14);
  Add(t, "Edit", "", 1021, edit, 326, 190, 40, 14);
  Add(t, "Static", "/", -1, label, 316, 192, 8, 8);
  // WS_GROUP on the first radio starts a group of three auto radio buttons that exclude each
  // other; the split radios below form a second group the same way.
  Add(t, "Button", "Stretch to Fit", 1022, BS_AUTORADIOBUTTON | WS_GROUP, 203, 214, 81, 10);
  Add(t, "Button", "No Resize", 1023, BS_AUTORADIOBUTTON, 203, 231, 52, 10);
  Add(t, "Button", "Resize and Keep Ratio", 1024, BS_AUTORADIOBUTTON, 203, 248, 100, 10);
  Add(t, "Static", "No Source Video Select Yet", 1011, label, 198, 66, 191, 29);
  Add(t, "MFCRangeSlider", "Range Select", 1026, WS_TABSTOP, 11, 177, 172, 12);
  Add(t, "Button", "Split to ", 1027, BS_AUTORADIOBUTTON | WS_GROUP, 24, 207, 50, 10);
  Add(t, "Button", "Split every", 1028, BS_AUTORADIOBUTTON, 24, 227, 60, 10);
  Add(t, "Button", "Split by Selection", 1029, BS_AUTORADIOBUTTON, 24, 247, 88, 10);
  Add(t, "Edit", "", 1030, edit, 77, 226, 46, 14);
  Add(t, "Static", "Seconds", -1, label, 128, 229, 29, 8);
  Add(t, "Edit", "", 1031, edit, 70, 203, 40, 14);
  Add(t, "Static", "Clips", -1, label, 119, 207, 21, 8);
  Add(t, "Edit", "", 1032, edit, 74, 262, 62, 14);
  Add(t, "Edit", "", 1033, edit, 74, 283, 62, 14);
  Add(t, "Static", "Start Time:", -1, label, 30, 266, 45, 8);
  Add(t, "Static", "Stop Time:", -1, label, 30, 287, 41, 8);
  Add(t, "Static", "Find more on Quorvane's Website", 1037, label, 256, 291, 127, 11);
  Add(t, "Button", "", 1012, WS_TABSTOP, 427, 0, 13, 14);
  Add(t, "Button", "", 1034, WS_TABSTOP, 413, 0, 13, 14);
  Add(t, "Button", "", 1014, WS_TABSTOP, 441, 0, 13, 14);
  return t;
}

user::DialogTemplate ProgressWindow() {
  user::DialogTemplate t;
  // The template has no WS_VISIBLE, so the window stays hidden until it is shown.
  t.style = WS_POPUP | DS_SETFONT;
  t.cx = 200;
  t.cy = 60;
  Add(t, "msctls_progress32", "", 1002, 0, 10, 10, 180, 10);
  Add(t, "Static", "", 1052, SS_LEFT, 10, 26, 180, 10);
  // The IDCANCEL id routes this button to the dialog's OnCancel.
  Add(t, "Button", "Cancel", IDCANCEL, WS_TABSTOP, 75, 40, 50, 14);
  return t;
}

user::DialogTemplate Simple(const char* title, int linkId) {
  user::DialogTemplate t;
  t.cx = 180;
  t.cy = 60;
  t.title = title;
  // A link static is added only for a non-zero id; SS_NOTIFY lets it report clicks.
  if (linkId) Add(t, "Static", "", linkId, SS_NOTIFY, 10, 10, 160, 10);
  Add(t, "Button", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 65, 40, 50, 14);
  return t;
}

}  // namespace

void RegisterFallbackResources() {
  const HINSTANCE module = AfxGetInstanceHandle();
  auto registerMissing = [module](UINT id, user::DialogTemplate dialog) {
    if (!user::FindDialogResource(module, MAKEINTRESOURCE(id))) user::RegisterDialogResource(module, id, std::move(dialog));
  };
  registerMissing(IDD_SCISSEL_DIALOG, MainDialog());
  registerMissing(IDD_SCAN, ProgressWindow());
  registerMissing(IDD_ABOUTBOX, Simple("About", 0));
  // The About box gets no link, and the Windows Media notice gets the IDC_ASF_LINK static.
  registerMissing(IDD_ASF_INFO, Simple("Windows Media", IDC_ASF_LINK));
}
