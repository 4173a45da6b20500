// The main dialog's set-up: defaults, data exchange, initialisation, the routines that enable
// fields, painting and teardown.
#include "app/ScisselDlg.h"

#include <algorithm>

#include "app/AppGlobals.h"
#include "app/AppMessages.h"
#include "app/DlgASFInfo.h"
#include "app/ScanDlg.h"
#include "resources/resource.h"
#include "app/ScisselLinks.h"
#include "controls/OwnerMenu.h"
#include "engine/building/GraphSplitter.h"
#include "engine/planning/SplitPlan.h"
#include "platform/dshow/uuids.h"
#include "platform/user/dialog.h"

namespace {
// The selection and size fields a load resets, in the order of USER_FIELDS.
constexpr int kUserFieldIds[4] = {IDC_START_TIME, IDC_STOP_TIME, IDC_WIDTH, IDC_HEIGHT};
// Hidden toolbar that holds the images of the menu commands.
constexpr DWORD kMenuToolbarStyle = 0x40002800;  // WS_CHILD, aligned top, bottom border
}  // namespace

// One handler, OnSplitModeRadio, serves every id from IDC_SPLIT_BY_COUNT to
// IDC_SPLIT_BY_SELECTION; RANGE_CHANGED is a registered message id, while the others are fixed
// ids.
BEGIN_MESSAGE_MAP(CScisselDlg, CBitmapDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_BROWSE_INPUT, OnBrowseInput)
ON_BN_CLICKED(IDC_START, OnStartStop)
ON_BN_CLICKED(IDC_BROWSE_OUTPUT, OnBrowseOutput)
ON_COMMAND_RANGE(IDC_SPLIT_BY_COUNT, IDC_SPLIT_BY_SELECTION, OnSplitModeRadio)
ON_WM_LBUTTONDOWN()
ON_BN_CLICKED(IDC_MENU_BUTTON, OnMenuButton)
ON_WM_DESTROY()
ON_COMMAND(ID_MENU_ABOUT, OnAbout)
ON_COMMAND(ID_VISIT_WEBSITE, OnVisitWebsite)
ON_COMMAND(ID_HELP_CONTENTS, OnHelpContents)
ON_COMMAND(ID_MAIL_SUPPORT, OnMailSupport)
ON_BN_CLICKED(IDC_CLOSE, OnCloseButton)
ON_BN_CLICKED(IDC_MINIMIZE, OnMinimizeButton)
ON_WM_CTLCOLOR()
ON_WM_INITMENUPOPUP()
ON_WM_MEASUREITEM()
ON_WM_DRAWITEM()
ON_WM_MENUCHAR()
ON_REGISTERED_MESSAGE(RANGE_CHANGED, OnRangeChanged)
ON_MESSAGE(WM_RECOMPRESS_NOTIFY, OnRecompressNotify)
ON_MESSAGE(WM_GRAPH_EVENT, OnGraphEvent)
ON_MESSAGE(WM_PROGRESS_CANCEL, OnProgressCancel)
ON_WM_TIMER()
ON_MESSAGE(WM_SCISSEL_IGNORED, OnIgnoredMessage)
ON_MESSAGE(WM_PAINT_HOST_BACKGROUND, OnPaintHostBackground)
ON_MESSAGE(WM_STOP_SIGNAL, OnStopSignal)
END_MESSAGE_MAP()

CScisselDlg::CScisselDlg(CWnd* pParent)
    : CBitmapDialog(IDD_SCISSEL_DIALOG, pParent),
      m_nClips(2),
      m_nSeconds(5),
      m_nWidth(320),
      m_nHeight(240),
      m_nSplitMode(SPLIT_BY_COUNT),
      m_nResizeMode(RESIZE_NONE),
      m_dSelectionStart(0.0),
      m_dSelectionStop(0.0),
      m_nProfileCount(0),
      m_nState(-1),
      m_fPrevLeft(0),
      m_fPrevRight(1000),
      m_dSliderLeft(0),
      m_dSliderRight(1000),
      m_nHighRateProfile(0),
      m_nStandardProfile(0),
      m_hWMVCore(nullptr),
      m_hQuartz(nullptr),
      m_hResources(nullptr),
      m_bWindowsMediaAvailable(FALSE),
      m_hIndexThread(nullptr),
      m_hIcon(::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME))),
      m_pPreview(nullptr),
      m_pMovie(nullptr),
      m_pScanDlg(nullptr),
      m_nTimerId(static_cast<UINT_PTR>(-1)) {
  // The profile list is global, so each new dialog starts with it null.
  g_pWMProfiles = nullptr;
}

CScisselDlg::~CScisselDlg() {
  // Teardown normally ran in OnDestroy; a dialog whose window never existed frees here.
  delete m_pMovie;
  delete m_pScanDlg;
}

void CScisselDlg::DoDataExchange(CDataExchange* pDX) {
  CBitmapDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_MINIMIZE, m_btnMinimize);
  DDX_Control(pDX, IDC_CLOSE, m_btnClose);
  DDX_Control(pDX, IDC_OUTPUT_DIR, m_editOutputDir);
  DDX_Control(pDX, IDC_WIDTH, m_editWidth);
  DDX_Control(pDX, IDC_STOP_TIME, m_editStop);
  DDX_Control(pDX, IDC_START_TIME, m_editStart);
  DDX_Control(pDX, IDC_SECONDS, m_editSeconds);
  DDX_Control(pDX, IDC_CLIPS, m_editClips);
  DDX_Control(pDX, IDC_HEIGHT, m_editHeight);
  DDX_Control(pDX, IDC_BROWSE_OUTPUT, m_btnBrowseOutput);
  DDX_Control(pDX, IDC_BROWSE_INPUT, m_btnBrowseInput);
  DDX_Control(pDX, IDC_MENU_BUTTON, m_btnMenu);
  DDX_Control(pDX, IDC_START, m_btnStart);
  DDX_Control(pDX, IDC_MOVIE_INFO, m_staticMovieInfo);
  DDX_Control(pDX, IDC_INPUT_FILE, m_editInput);
  DDX_Control(pDX, IDC_PROFILE_LIST, m_comboProfiles);

  DDX_Text(pDX, IDC_INPUT_FILE, m_strInputPath);
  DDX_Text(pDX, IDC_CLIPS, m_nClips);
  DDV_MinMaxInt(pDX, m_nClips, kMinClips, kMaxClips);
  DDX_Text(pDX, IDC_SECONDS, m_nSeconds);
  DDV_MinMaxInt(pDX, m_nSeconds, kMinClipSeconds, kMaxClipSeconds);
  // The size fields show the input's own size, which may lie outside their range; they are held
  // to it only when a resize mode uses them, so an input of any size can be split unresized.
  int nResizeMode = m_nResizeMode;
  // On save, the resize radio is read into a local first, so the size checks see the mode being
  // saved before m_nResizeMode itself is exchanged below. On load, the local keeps the current
  // mode.
  if (pDX->m_bSaveAndValidate) DDX_Radio(pDX, IDC_RESIZE_STRETCH, nResizeMode);
  const bool bSizeUsed = nResizeMode != RESIZE_NONE;
  DDX_Text(pDX, IDC_WIDTH, m_nWidth);
  if (bSizeUsed) DDV_MinMaxInt(pDX, m_nWidth, kMinFrameSide, kMaxFrameSide);
  DDX_Text(pDX, IDC_HEIGHT, m_nHeight);
  if (bSizeUsed) DDV_MinMaxInt(pDX, m_nHeight, kMinFrameSide, kMaxFrameSide);
  // DDX_Radio stores the index of the checked button counted from the first button of its group,
  // so these radios must stay consecutive within one group.
  DDX_Radio(pDX, IDC_SPLIT_BY_COUNT, m_nSplitMode);
  DDX_Radio(pDX, IDC_RESIZE_STRETCH, m_nResizeMode);
  DDX_Text(pDX, IDC_START_TIME, m_dSelectionStart);
  DDV_MinMaxDouble(pDX, m_dSelectionStart, 0.0, kMaxSelectionTime);
  DDX_Text(pDX, IDC_STOP_TIME, m_dSelectionStop);
  DDV_MinMaxDouble(pDX, m_dSelectionStop, 0.0, kMaxSelectionTime);
  DDX_Text(pDX, IDC_OUTPUT_DIR, m_strOutputDir);

  DDX_Control(pDX, IDC_LINK, m_link);
  DDX_Control(pDX, IDC_RANGE_SLIDER, m_rangeSlider);
  DDX_Control(pDX, IDC_PROFILE_LABEL, m_staticProfileLabel);
}

BOOL CScisselDlg::OnInitDialog() {
  CBitmapDialog::OnInitDialog();

  // The progress dialog object exists from here, but its window is created only after the resource
  // library is in place.
  m_pScanDlg = new ScanDlg();

  // The companion library holds the dialogs, strings, menus and bitmaps from here on.
  m_hResources = ::LoadLibrary(kResourceLibrary);
  // From here AfxGetResourceHandle gives the companion library's handle, which every later
  // resource lookup in this method uses.
  AfxSetResourceHandle(reinterpret_cast<HINSTANCE>(m_hResources));

  if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
    char szAbout[256] = {};
    // The About entry is added only when its string loads and is not empty.
    if (::LoadString(AfxGetResourceHandle(), IDS_ABOUTBOX, szAbout, sizeof(szAbout)) && szAbout[0]) {
      pSysMenu->AppendMenu(MF_SEPARATOR);
      pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, szAbout);
    }
  }

  // The toolbar joins the control bars only when it was both created and loaded.
  if (m_toolBar.Create(this, kMenuToolbarStyle, AFX_IDW_TOOLBAR) && m_toolBar.LoadToolBar(IDR_MENU_TOOLBAR))
    m_controlBars.AddTail(&m_toolBar);

  // The icon loaded in the constructor came from the handle in effect at that time; when that load
  // failed, it is tried again from the companion library.
  if (!m_hIcon) m_hIcon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME));
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  LoadBackgroundBitmap(IDB_BACKGROUND);
  // The background is also copied into an image when the bitmap resource can be found.
  if (const QImage* pImage = user::FindBitmapResource(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_BACKGROUND)))
    m_imgBackground.CreateFromImage(*pImage);

  SetWindowText(kWindowTitle);
  SkinButtons();

  // The range slider spans 0–1000, with all of it selected.
  m_rangeSlider.SetLimits(0, 1000);
  m_rangeSlider.SetSelection(0, 1000);
  m_rangeSlider.SetVisibleSpan(0, 1000);

  SetLinkLabel();

  m_pScanDlg->Create(IDD_SCAN, this);  // without its template the dialog runs without it

  CreatePreview();

  // Windows Media support: the profile manager entry and a WM ASF Writer that can be created.
  g_pfnWMCreateProfileManager = nullptr;
  m_hWMVCore = ::LoadLibrary("WMVCore.dll");
  if (m_hWMVCore) {
    g_pfnWMCreateProfileManager = ::GetProcAddress(m_hWMVCore, "WMCreateProfileManager");
    CComPtr<IBaseFilter> pWriter;
    constexpr CLSID clsidWriter = MakeGuid("7c23220e-55bb-11d3-8b16-00c04fb6bd3d");  // WM ASF Writer
    // The writer is only probed: the pointer is released at the end of this block.
    CoCreateInstance(clsidWriter, nullptr, CLSCTX_INPROC_SERVER, UuidOf<IBaseFilter>(),
                     reinterpret_cast<void**>(&pWriter));
    // The reader and writer entry points are looked up whether or not the rest is present, and
    // either may be null.
    g_pfnWMCreateReader = ::GetProcAddress(m_hWMVCore, "WMCreateReader");
    g_pfnWMCreateWriter = ::GetProcAddress(m_hWMVCore, "WMCreateWriter");
    // Windows Media counts as available only with both the profile-manager entry and a writer. The
    // notice appears only when the library loaded but one of them is missing, never when the
    // library is absent.
    m_bWindowsMediaAvailable = g_pfnWMCreateProfileManager && pWriter;
    if (!m_bWindowsMediaAvailable) {
      CDlgASFInfo notice(NULL);
      notice.DoModal();
    }
  } else {
    m_bWindowsMediaAvailable = FALSE;
  }

  g_pfnAMGetErrorText = nullptr;
  m_hQuartz = ::LoadLibrary("quartz.dll");
  if (m_hQuartz)
    g_pfnAMGetErrorText = reinterpret_cast<PFN_AMGetErrorText>(::GetProcAddress(m_hQuartz, "AMGetErrorTextA"));

  FillProfileList();

  UpdateSplitModeEdits();
  // The reset records the texts now shown as the baseline that TakeUserFields compares against.
  ResetSizeAndRangeEdits();

  // Posted from the watch's thread; the stop itself runs here, on this window's thread.
  const HWND hWnd = m_hWnd;
  m_pStopWatch = std::make_unique<StopSignalWatch>(
      [hWnd](int nSignal) { ::PostMessage(hWnd, WM_STOP_SIGNAL, static_cast<WPARAM>(nSignal), 0); });
  return TRUE;
}

void CScisselDlg::EnableControls(int nState) {
  // Only the idle state -1 enables the controls. Any other state disables the start button, menu,
  // browsing, range slider, preview and path fields.
  const BOOL bEnable = nState == -1;
  m_btnStart.EnableWindow(bEnable);
  m_btnMenu.EnableWindow(bEnable);
  m_btnBrowseInput.EnableWindow(bEnable);
  m_btnBrowseOutput.EnableWindow(bEnable);
  m_rangeSlider.EnableWindow(bEnable);
  EnablePreview(bEnable);
  m_editOutputDir.EnableWindow(bEnable);
  m_editInput.EnableWindow(bEnable);
}

void CScisselDlg::UpdateSplitModeEdits() {
  // UpdateData(TRUE) validates every field; when one fails, the split fields keep their current
  // enabling.
  if (!UpdateData(TRUE)) return;
  m_editSeconds.EnableWindow(m_nSplitMode == SPLIT_BY_DURATION);
  m_editClips.EnableWindow(m_nSplitMode == SPLIT_BY_COUNT);
  m_editStart.EnableWindow(m_nSplitMode == SPLIT_BY_SELECTION);
  m_editStop.EnableWindow(m_nSplitMode == SPLIT_BY_SELECTION);
}

void CScisselDlg::ResetSizeAndRangeEdits() {
  m_rangeSlider.SetSelection(0, 1000);
  // With a movie, the fields show its size, a start of 0 and its duration formatted "%6.2f", so
  // 83.456 becomes " 83.46". Without a movie, they get fixed texts.
  if (m_pMovie) {
    CString text;
    text.Format("%d", m_pMovie->m_nHeight);
    m_editHeight.SetWindowText(text);
    text.Format("%d", m_pMovie->m_nWidth);
    m_editWidth.SetWindowText(text);
    // The field holds what its own check accepts: a longer input would fail every later exchange.
    text.Format("%6.2f", std::min<double>(m_pMovie->m_fDuration, kMaxSelectionTime));
    m_editStop.SetWindowText(text);
    m_editStart.SetWindowText("0");
  } else {
    m_editHeight.SetWindowText("320");
    m_editWidth.SetWindowText("240");
    m_editStop.SetWindowText("0");
    m_editStart.SetWindowText("0");
  }
  // The texts as shown now are kept, in kUserFieldIds order, as the baseline for TakeUserFields.
  for (int i = 0; i < 4; ++i) GetDlgItemText(kUserFieldIds[i], m_strResetText[i]);
}

CScisselDlg::USER_FIELDS CScisselDlg::TakeUserFields() {
  USER_FIELDS fields;
  for (int i = 0; i < 4; ++i) {
    GetDlgItemText(kUserFieldIds[i], fields.strText[i]);
    const BOOL bTyped = static_cast<BOOL>(SendDlgItemMessage(kUserFieldIds[i], EM_GETMODIFY));
    // A field counts as the user's when its edit was modified or its text differs from the
    // baseline, so typing the same value back still counts.
    fields.bSet[i] = bTyped || fields.strText[i] != m_strResetText[i];
  }
  return fields;
}

void CScisselDlg::PutBackUserFields(const USER_FIELDS& fields) {
  // For Windows Media input only the first two fields, start and stop time, are put back; the size
  // fields keep what the load set.
  const int nFields = IsWindowsMediaInput() ? 2 : 4;
  for (int i = 0; i < nFields; ++i) {
    if (!fields.bSet[i]) continue;
    SetDlgItemText(kUserFieldIds[i], fields.strText[i]);
    SendDlgItemMessage(kUserFieldIds[i], EM_SETMODIFY, TRUE);  // still the user's at the next load
  }
}

void CScisselDlg::OnSplitModeRadio(UINT) { UpdateSplitModeEdits(); }

void CScisselDlg::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int cxIcon = ::GetSystemMetrics(SM_CXICON);
    const int cyIcon = ::GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    // The icon is centred, with the + 1 rounding odd differences up: a client width of 37 and an
    // icon of 32 give x = 3.
    dc.DrawIcon((rect.Width() - cxIcon + 1) / 2, (rect.Height() - cyIcon + 1) / 2, m_hIcon);
  } else {
    CBitmapDialog::OnPaint();
  }
}

HCURSOR CScisselDlg::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }

HBRUSH CScisselDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  // The movie-info static gets a white stock brush, which needs no deleting.
  if (pWnd && pWnd->GetDlgCtrlID() == IDC_MOVIE_INFO) return static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
  return CBitmapDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

void CScisselDlg::OnDestroy() {
  // The stop watch goes first, so no stop signal is posted while the rest is torn down.
  m_pStopWatch.reset();
  // A run or an index copy still going would reach a window that no longer exists.
  if (IsRunning()) {
    StopDroppingClipInWork();  // no half-written clip is left behind
    if (m_nTimerId != static_cast<UINT_PTR>(-1)) KillTimer(m_nTimerId);
    m_nTimerId = static_cast<UINT_PTR>(-1);
    m_nState = -1;
  }
  ReleaseGraph();
  StopIndexCopy();  // closing does not wait for a copy nobody will use
  DestroyPreview();
  SetMenuToolbarList(this, nullptr);
  ReleaseProfiles();
  // Freed objects are set to null, so the destructor's deletes then do nothing.
  delete m_pMovie;
  m_pMovie = nullptr;
  delete m_pScanDlg;
  m_pScanDlg = nullptr;
  FreeProfileMediaTypes();
  // The libraries are freed only after everything that may call into them, and their function
  // pointers are cleared so none points into an unloaded module.
  if (m_hWMVCore) ::FreeLibrary(m_hWMVCore);
  if (m_hQuartz) ::FreeLibrary(m_hQuartz);
  g_pfnAMGetErrorText = nullptr;
  g_pfnWMCreateProfileManager = g_pfnWMCreateReader = g_pfnWMCreateWriter = nullptr;
  if (m_hResources) {
    // The resource handle is reset before the library that provided it is freed.
    AfxSetResourceHandle(nullptr);
    ::FreeLibrary(m_hResources);
  }
  m_hWMVCore = m_hQuartz = m_hResources = nullptr;
  CBitmapDialog::OnDestroy();
}
