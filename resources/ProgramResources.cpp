/*
 * Defines the executable's own resource table: one dialog template for the main window, built from
 * kMainDialogItems, plus the program icon list declared in ProgramIcons.h. The table is static
 * data. Callers either read it through ProgramResourceTable or hand it to the user layer through
 * RegisterProgramResources with the program's instance handle. Every other slot of the table is
 * left empty, each as a null pointer paired with a zero count.
 */
#include "resources/ProgramResources.h"

#include "platform/user/dialog.h"
#include "resources/ResourceStyles.h"
#include "resources/resource.h"
#include "resources/skin/ProgramIcons.h"

using namespace scissel_res;
using user::ResDialog;
using user::ResDialogItem;

namespace {

// The main dialog: every control in template order; positions and sizes in dialog units.
const ResDialogItem kMainDialogItems[] = {
    {kEdit, 0, 189, 36, 199, 14, IDC_INPUT_FILE, "EDIT", ""},
    {kPush, 0, 394, 35, 52, 14, IDC_BROWSE_INPUT, "BUTTON", ""},
    {kEdit, 0, 189, 121, 199, 14, IDC_OUTPUT_DIR, "EDIT", ""},
    {kPush, 0, 394, 120, 52, 14, IDC_BROWSE_OUTPUT, "BUTTON", ""},
    {kLabel, 0, 190, 22, 148, 8, -1, "STATIC", "Input File:"},
    {kLabel, 0, 192, 150, 55, 8, IDC_PROFILE_LABEL, "STATIC", "WMV Profile:"},
    {kChild | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 240, 147, 204, 90, IDC_PROFILE_LIST, "COMBOBOX", ""},
    {kLabel, 0, 189, 107, 123, 8, -1, "STATIC", "Output Directory"},
    {kPush, 0, 381, 208, 51, 51, IDC_START, "BUTTON", ""},
    {kLabel, 0, 202, 194, 57, 8, -1, "STATIC", "Width/Height: "},
    {kEdit, 0, 273, 190, 40, 14, IDC_WIDTH, "EDIT", ""},
    {kEdit, 0, 326, 190, 40, 14, IDC_HEIGHT, "EDIT", ""},
    {kLabel, 0, 316, 192, 8, 8, -1, "STATIC", "/"},
    {kChild | BS_AUTORADIOBUTTON | WS_GROUP, 0, 203, 214, 81, 10, IDC_RESIZE_STRETCH, "BUTTON", "Stretch to Fit"},
    {kChild | BS_AUTORADIOBUTTON, 0, 203, 231, 52, 10, IDC_RESIZE_NONE, "BUTTON", "No Resize"},
    {kChild | BS_AUTORADIOBUTTON, 0, 203, 248, 100, 10, IDC_RESIZE_KEEP_RATIO, "BUTTON", "Resize and Keep Ratio"},
    {kLabel, 0, 198, 66, 191, 29, IDC_MOVIE_INFO, "STATIC", "No Source Video Select Yet"},
    {kChild | WS_TABSTOP, 0, 11, 177, 172, 12, IDC_RANGE_SLIDER, "MFCRangeSlider", "Range Select"},
    {kChild | BS_AUTORADIOBUTTON | WS_GROUP, 0, 24, 207, 50, 10, IDC_SPLIT_BY_COUNT, "BUTTON", "Split to "},
    {kChild | BS_AUTORADIOBUTTON, 0, 24, 227, 60, 10, IDC_SPLIT_BY_DURATION, "BUTTON", "Split every"},
    {kChild | BS_AUTORADIOBUTTON, 0, 24, 247, 88, 10, IDC_SPLIT_BY_SELECTION, "BUTTON", "Split by Selection"},
    {kEdit, 0, 77, 226, 46, 14, IDC_SECONDS, "EDIT", ""},
    {kLabel, 0, 128, 229, 29, 8, -1, "STATIC", "Seconds"},
    {kEdit, 0, 70, 203, 40, 14, IDC_CLIPS, "EDIT", ""},
    {kLabel, 0, 119, 207, 21, 8, -1, "STATIC", "Clips"},
    {kEdit, 0, 74, 262, 62, 14, IDC_START_TIME, "EDIT", ""},
    {kEdit, 0, 74, 283, 62, 14, IDC_STOP_TIME, "EDIT", ""},
    {kLabel, 0, 30, 266, 45, 8, -1, "STATIC", "Start Time:"},
    {kLabel, 0, 30, 287, 41, 8, -1, "STATIC", "Stop Time:"},
    {kLabel, 0, 141, 265, 35, 8, -1, "STATIC", "Seconds"},
    {kLabel, 0, 141, 284, 32, 8, -1, "STATIC", "Seconds"},
    {kLabel, 0, 256, 291, 127, 11, IDC_LINK, "STATIC", "Find more on Quorvane's Website"},
    {kPush, 0, 427, 0, 13, 14, IDC_MINIMIZE, "BUTTON", ""},
    {kPush, 0, 413, 0, 13, 14, IDC_MENU_BUTTON, "BUTTON", ""},
    {kPush, 0, 441, 0, 13, 14, IDC_CLOSE, "BUTTON", ""},
};

// The window has WS_POPUP and no WS_CAPTION, so it gets no system title bar; its caption buttons
// are the IDC_MINIMIZE, IDC_MENU_BUTTON and IDC_CLOSE pushes at y 0. WS_EX_APPWINDOW gives it a
// taskbar entry. DS_SETFONT is what makes the font name and point size fields apply. Count keeps
// the item count in step with the array.
const ResDialog kDialogs[] = {
    {IDD_SCISSEL_DIALOG, WS_POPUP | WS_VISIBLE | DS_SETFONT, WS_EX_APPWINDOW, 0, 0, 456, 312, "", "MS Sans Serif", 8,
     kMainDialogItems, Count(kMainDialogItems)},
};

// The field order matches the companion library's table: version, then pointer and count pairs.
// Pairs two to five hold strings, menus, toolbars and bitmaps, and the last pair holds icons. Only
// dialogs and icons are filled here.
const user::ResourceTable kTable = {
    user::kResourceTableVersion,
    kDialogs,
    Count(kDialogs),
    nullptr,
    0,
    nullptr,
    0,
    nullptr,
    0,
    nullptr,
    0,
    kProgramIcons,
    kProgramIconCount,
};

}  // namespace

// Returns static data, so the reference stays valid for the program's whole run and needs no prior
// registration.
const user::ResourceTable& ProgramResourceTable() { return kTable; }

// kTable has static storage, so any address the installer keeps stays valid after this call
// returns.
void RegisterProgramResources(HINSTANCE program) { user::InstallResourceTable(program, kTable); }
