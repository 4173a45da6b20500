// Resource identifiers of the program and of its companion resource library.
#pragma once

// ---- Program (executable) ----
#define IDR_MAINFRAME 128       // application icon
#define IDD_SCISSEL_DIALOG 102  // main dialog

// ---- Companion library: dialogs ----
#define IDD_ABOUTBOX 100
#define IDD_VIDEO_PREVIEW 129
#define IDD_ASF_INFO 130
#define IDD_SCAN 141

// ---- Companion library: strings ----
#define IDS_ABOUTBOX 101
#define IDS_INPUT_FILE_MISSING 114
#define IDS_SELECTION_TOO_SHORT 117
#define IDS_OUTPUT_DIR_MISSING 118
#define IDS_REALMEDIA_REFUSED 119
#define IDS_NO_CONTAINER_TYPE 120
#define IDS_NEEDS_VIDEO_AND_AUDIO 121

// ---- Companion library: menu and toolbar ----
#define IDR_POPUP_MENU 238
#define IDR_MENU_TOOLBAR 277
#define ID_HELP_CONTENTS 271
#define ID_MAIL_SUPPORT 272
#define ID_MENU_ABOUT 275
#define ID_VISIT_WEBSITE 276
// The About item the main dialog adds to its system menu.
#define IDM_ABOUTBOX 0x0010

// ---- Companion library: bitmaps ----
#define IDB_START_OVER 102
#define IDB_START_DISABLED 103
#define IDB_START 104
#define IDB_START_MASK 105
#define IDB_MENU 109
#define IDB_MENU_OVER 111
#define IDB_BROWSE_OVER 114
#define IDB_BROWSE_DOWN 115
#define IDB_BROWSE 116
#define IDB_BROWSE_DISABLED 117
#define IDB_BROWSE_MASK 118
#define IDB_BACKGROUND 124
#define IDB_CLOSE_OVER 125
#define IDB_CLOSE 126
#define IDB_MINIMIZE 129
#define IDB_CAPTION_MASK 130
#define IDB_MINIMIZE_OVER 131
#define IDB_RANGE_START 132
#define IDB_RANGE_STOP 137
// Preview buttons: one shared mask and active / normal / disabled images per button.
#define IDB_PREVIEW_MASK 198
#define IDB_STOP_DISABLED 199
#define IDB_STOP_NORMAL 200
#define IDB_STOP_ACTIVE 201
#define IDB_PAUSE_NORMAL 202
#define IDB_PAUSE_DISABLED 203
#define IDB_PLAY_ACTIVE 204
#define IDB_PLAY_NORMAL 205
#define IDB_PLAY_DISABLED 206
#define IDB_NEXT_ACTIVE 207
#define IDB_NEXT_NORMAL 208
#define IDB_NEXT_DISABLED 209
#define IDB_PAUSE_ACTIVE 210
#define IDB_PREV_ACTIVE 211
#define IDB_PREV_DISABLED 212
#define IDB_PREV_NORMAL 213
#define IDB_MARK_NORMAL 214
#define IDB_MARK_ACTIVE 215
#define IDB_MARK_DISABLED 216

// ---- Controls of the main dialog (102) ----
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
#define IDC_PROFILE_LABEL 1211

// ---- Controls of the preview (129) ----
#define IDC_PREVIEW_PLAY 1001
#define IDC_PREVIEW_STOP 1002
#define IDC_PREVIEW_POSITION 1003
#define IDC_PREVIEW_TIME 1004
#define IDC_PREVIEW_NEXT_FRAME 1005
#define IDC_PREVIEW_PREV_FRAME 1006
#define IDC_PREVIEW_MARK_CHAPTER 1007
#define IDC_PREVIEW_PAUSE 1008

// ---- Controls of the progress window (141) and the notice (130) ----
#define IDC_SCAN_PROGRESS 1002
#define IDC_SCAN_STATUS 1052
#define IDC_ASF_LINK 1037
