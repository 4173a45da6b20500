// Identifiers of the main dialog's template, its controls and the resources it uses.
#pragma once

// Main dialog template and its controls.
#define IDD_SCISSEL_DIALOG 102
#define IDC_INPUT_FILE 1000
#define IDC_BROWSE_INPUT 1001
#define IDC_OUTPUT_DIR 1002
#define IDC_BROWSE_OUTPUT 1003
#define IDC_PROFILE_LIST 1004
#define IDC_START 1005
#define IDC_MOVIE_INFO 1011
#define IDC_MINIMIZE 1012
#define IDC_CLOSE 1014
#define IDC_WIDTH 1020
#define IDC_HEIGHT 1021
#define IDC_RESIZE_STRETCH 1022
#define IDC_RESIZE_NONE 1023
#define IDC_RESIZE_KEEP_RATIO 1024
#define IDC_RANGE_SLIDER 1026
#define IDC_SPLIT_BY_COUNT 1027
#define IDC_SPLIT_BY_DURATION 1028
#define IDC_SPLIT_BY_SELECTION 1029
#define IDC_SECONDS 1030
#define IDC_CLIPS 1031
#define IDC_START_TIME 1032
#define IDC_STOP_TIME 1033
#define IDC_MENU_BUTTON 1034
#define IDC_LINK 1037
#define IDC_ASF_LINK 1037
#define IDC_PROFILE_LABEL 1211

// Dialogs of the companion resource library.
#define IDD_ABOUTBOX 100
#define IDD_VIDEO_PREVIEW 129
#define IDD_ASF_INFO 130
#define IDD_SCAN 141
#define IDC_SCAN_PROGRESS 1002
#define IDC_SCAN_STATUS 1052

// Strings, menus, toolbar, bitmaps and icon.
#define IDS_ABOUTBOX 101
#define IDS_INPUT_FILE_MISSING 114
#define IDS_SELECTION_TOO_SHORT 117
#define IDS_OUTPUT_DIR_MISSING 118
#define IDS_REALMEDIA_REFUSED 119
#define IDS_NO_CONTAINER_TYPE 120
#define IDS_NEEDS_VIDEO_AND_AUDIO 121
#define IDR_POPUP_MENU 238
#define IDR_MENU_TOOLBAR 277
#define IDB_BACKGROUND 124
#define IDR_MAINFRAME 128

// Commands of the main menu and the system menu's About item.
#define ID_HELP_CONTENTS 271
#define ID_MAIL_SUPPORT 272
#define ID_MENU_ABOUT 275
#define ID_VISIT_WEBSITE 276
#define IDM_ABOUTBOX 0x0010
