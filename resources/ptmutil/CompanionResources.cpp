// The companion resource library: dialogs, texts, the pop-up menu and its toolbar images, and the
// skin's bitmaps. Built as a module of its own that holds nothing but this table.
#include "resources/ProgramVersion.h"
#include "resources/ResourceStyles.h"
#include "resources/resource.h"
#include "resources/skin/SkinImages.h"

using namespace scissel_res;
using user::ResDialog;
using user::ResDialogItem;

namespace {

constexpr unsigned kModal = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;

const ResDialogItem kAboutItems[] = {
    {kLabel, 0, 12, 10, 196, 10, -1, "STATIC", SCISSEL_PROGRAM_NAME " Version " SCISSEL_VERSION},
    {kLabel, 0, 12, 24, 196, 20, -1, "STATIC",
     "Splits video files into clips by count, by length or by a selected range."},
    {kLabel, 0, 12, 48, 196, 8, -1, "STATIC", "Built with FFmpeg and Qt."},
    {kPush | BS_DEFPUSHBUTTON | WS_GROUP, 0, 164, 66, 50, 14, IDOK, "BUTTON", "OK"},
};

// The preview: the video fills the top; below it the position slider, then the time display and
// the transport buttons (27 x 20 pixels each). Mark Chapter stays hidden.
constexpr unsigned kImageButton = kPush | BS_PUSHBUTTON;
const ResDialogItem kPreviewItems[] = {
    {kChild | WS_TABSTOP | TBS_HORZ | TBS_NOTICKS | TBS_BOTH, 0, 2, 119, 169, 12, IDC_PREVIEW_POSITION,
     "msctls_trackbar32", ""},
    {kChild | SS_LEFT, 0, 3, 136, 52, 14, IDC_PREVIEW_TIME, "STATIC", ""},
    {kImageButton, 0, 58, 137, 18, 12, IDC_PREVIEW_PLAY, "BUTTON", ""},
    {kImageButton, 0, 77, 137, 18, 12, IDC_PREVIEW_PAUSE, "BUTTON", ""},
    {kImageButton, 0, 96, 137, 18, 12, IDC_PREVIEW_STOP, "BUTTON", ""},
    {kImageButton, 0, 115, 137, 18, 12, IDC_PREVIEW_PREV_FRAME, "BUTTON", ""},
    {kImageButton, 0, 134, 137, 18, 12, IDC_PREVIEW_NEXT_FRAME, "BUTTON", ""},
    {WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, 153, 137, 18, 12, IDC_PREVIEW_MARK_CHAPTER, "BUTTON", ""},
};

const ResDialogItem kAsfInfoItems[] = {
    {kLabel, 0, 12, 10, 216, 36, -1, "STATIC",
     "Windows Media support is not installed. Windows Media files cannot be split and no WMV profile can be "
     "chosen until the Windows Media Format runtime is installed."},
    {kLabel, 0, 12, 50, 216, 10, -1, "STATIC", "It can be downloaded from:"},
    {kChild | SS_LEFT | SS_NOTIFY, 0, 12, 62, 216, 10, IDC_ASF_LINK, "STATIC", ""},
    {kPush | BS_DEFPUSHBUTTON | WS_GROUP, 0, 184, 80, 50, 14, IDOK, "BUTTON", "OK"},
};

// The progress window has no caption: it is dragged by its client area.
const ResDialogItem kScanItems[] = {
    {kLabel, 0, 10, 8, 200, 10, IDC_SCAN_STATUS, "STATIC", "Processing..."},
    // The bar's track is sunk into the window; the relief bar fills it as the work goes on.
    {kChild | PBS_SMOOTH, WS_EX_STATICEDGE, 10, 22, 200, 12, IDC_SCAN_PROGRESS, "msctls_progress32", ""},
    {kPush | BS_PUSHBUTTON, 0, 85, 41, 50, 14, IDCANCEL, "BUTTON", "Cancel"},
};

const ResDialog kDialogs[] = {
    {IDD_ABOUTBOX, kModal, 0, 0, 0, 220, 88, "About " SCISSEL_PROGRAM_NAME, "MS Sans Serif", 8, kAboutItems, Count(kAboutItems)},
    {IDD_VIDEO_PREVIEW, WS_CHILD | DS_SETFONT | DS_CONTROL, WS_EX_CONTROLPARENT, 0, 0, 173, 154, "", "MS Sans Serif", 8,
     kPreviewItems, Count(kPreviewItems)},
    {IDD_ASF_INFO, kModal, 0, 0, 0, 240, 102, "Windows Media Support", "MS Sans Serif", 8, kAsfInfoItems,
     Count(kAsfInfoItems)},
    {IDD_SCAN, WS_POPUP | WS_BORDER | DS_SETFONT | DS_MODALFRAME, WS_EX_TOOLWINDOW, 0, 0, 220, 62, "Cleavix",
     "MS Sans Serif", 8, kScanItems, Count(kScanItems)},
};

const user::ResString kStrings[] = {
    {IDS_ABOUTBOX, "&About Cleavix..."},
    {IDS_INPUT_FILE_MISSING, "The input file does not exist. Please choose an existing video file."},
    {IDS_SELECTION_TOO_SHORT, "The selection is shorter than 2 seconds. Please select a longer range."},
    {IDS_OUTPUT_DIR_MISSING, "The output directory is empty or does not exist. Please choose an existing folder."},
    {IDS_REALMEDIA_REFUSED, "RealMedia files cannot be split."},
    {IDS_NO_CONTAINER_TYPE, "The file format of this input is not supported."},
    {IDS_NEEDS_VIDEO_AND_AUDIO, "The input file must have both a video stream and an audio stream."},
};

const user::ResMenuItem kPopupMenu[] = {
    {0, "Menu", 0, MF_POPUP},
    {1, "&Help Contents\tF1", ID_HELP_CONTENTS, 0},
    {1, "&Mail Support", ID_MAIL_SUPPORT, 0},
    {1, "", 0, MF_SEPARATOR},
    {1, "Visit &Web Site", ID_VISIT_WEBSITE, 0},
    {1, "&About Cleavix...", ID_MENU_ABOUT, 0},
};

const user::ResMenu kMenus[] = {{IDR_POPUP_MENU, kPopupMenu, Count(kPopupMenu)}};

// One image per command, in the order of the toolbar bitmap.
const unsigned kToolbarCommands[] = {ID_HELP_CONTENTS, ID_MAIL_SUPPORT, ID_VISIT_WEBSITE, ID_MENU_ABOUT};
const user::ResToolbar kToolbars[] = {{IDR_MENU_TOOLBAR, 16, 15, kToolbarCommands, Count(kToolbarCommands)}};

const user::ResourceTable kTable = {
    user::kResourceTableVersion,
    kDialogs,
    Count(kDialogs),
    kStrings,
    Count(kStrings),
    kMenus,
    Count(kMenus),
    kToolbars,
    Count(kToolbars),
    kSkinBitmaps,
    kSkinBitmapCount,
    nullptr,
    0,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const user::ResourceTable* ResourceModuleTable() { return &kTable; }
