// The class library over the window core: message maps and reflection, modal dialogs, data
// exchange with validation prompts.
#include <gtest/gtest.h>

#include "platform/mfc/afxwin.h"
#include "platform/user/dialog.h"
#include "tests/platform/user/test_app.h"

namespace {

constexpr UINT kTemplate = 501;
// Collects the text of every message box caught by the handler installed in SetUp. SetUp clears it
// before each test.
std::vector<std::string> g_boxes;
// Registered during static initialisation, and dispatched to OnPing by the dialog's message map.
UINT g_pinged = RegisterWindowMessage("MfcTest.Ping");

// Registers kTemplate with three edits bound to the int, double and text members, three auto radio
// buttons, an owner-drawn button, a static label and the default OK button.
void RegisterTemplate() {
  user::DialogTemplate t;
  t.style = WS_POPUP | DS_SETFONT;
  t.cx = 200;
  t.cy = 120;
  auto add = [&](const char* cls, const char* text, int id, DWORD style, short x, short y, short cx, short cy) {
    t.items.push_back({style | WS_VISIBLE, 0, x, y, cx, cy, id, cls, text});
  };
  add("Edit", "", 100, WS_TABSTOP | WS_BORDER, 4, 4, 60, 14);   // int
  add("Edit", "", 101, WS_TABSTOP | WS_BORDER, 4, 22, 60, 14);  // double
  add("Edit", "", 102, WS_TABSTOP | WS_BORDER, 4, 40, 60, 14);  // text
  add("Button", "A", 110, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 80, 4, 40, 10);
  add("Button", "B", 111, BS_AUTORADIOBUTTON, 80, 16, 40, 10);
  add("Button", "C", 112, BS_AUTORADIOBUTTON, 80, 28, 40, 10);
  // WS_GROUP here closes the radio group, so DDX_Radio counts only the buttons 110 to 112.
  add("Button", "Own", 120, BS_OWNERDRAW | WS_TABSTOP | WS_GROUP, 80, 50, 40, 20);
  add("Static", "Label", 130, SS_LEFT, 4, 60, 40, 8);
  add("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 140, 100, 50, 14);
  user::RegisterDialogResource(AfxGetInstanceHandle(), kTemplate, t);
}

// Counts its draws and reflected clicks. Returning TRUE from OnClicked stops the click at the
// button, while FALSE lets the parent's ON_BN_CLICKED handler run too.
class COwnButton : public CButton {
 public:
  int draws = 0;
  int clicks = 0;
  bool passClicksOn = false;
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    ++draws;
    CDC* dc = CDC::FromHandle(dis->hDC);
    dc->FillSolidRect(&dis->rcItem, RGB(0, 0, 255));
  }

 protected:
  BOOL OnClicked() {
    ++clicks;
    return passClicksOn ? FALSE : TRUE;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(COwnButton, CButton)
ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

class CTestDlg : public CDialog {
 public:
  CTestDlg() : CDialog(kTemplate) {}
  int m_number = 7;
  double m_ratio = 1.5;
  CString m_name = "abc";
  int m_choice = 1;
  COwnButton m_own;
  int parentClicks = 0;
  int downs = 0;
  std::vector<UINT> ctlColors;
  LRESULT pingParam = 0;
  bool autoClose = false;

  // DDX_Control binds m_own to control 120 first. Each DDV follows its DDX, so a failed range
  // check prompts for the field just read and focuses that field.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, 120, m_own);
    DDX_Text(dx, 100, m_number);
    DDV_MinMaxInt(dx, m_number, 1, 100);
    DDX_Text(dx, 101, m_ratio);
    DDV_MinMaxDouble(dx, m_ratio, 0.5, 2.5);
    DDX_Text(dx, 102, m_name);
    DDX_Radio(dx, 110, m_choice);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // Posting rather than sending runs OnAutoClose from the message loop once the dialog is up.
    if (autoClose) PostMessage(WM_APP);
    return TRUE;
  }

 protected:
  void OnOwnClicked() { ++parentClicks; }
  void OnLButtonDown(UINT flags, CPoint p) {
    ++downs;
    CDialog::OnLButtonDown(flags, p);
  }
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type) {
    ctlColors.push_back(type);
    return CDialog::OnCtlColor(dc, wnd, type);
  }
  LRESULT OnPing(WPARAM, LPARAM lParam) {
    pingParam = lParam;
    return 99;
  }
  LRESULT OnAutoClose(WPARAM, LPARAM) {
    // Puts 42 in the integer field; OK then reads the data back and ends the dialog with IDOK.
    SetDlgItemText(100, "42");
    SendMessage(WM_COMMAND, IDOK, 0);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestDlg, CDialog)
ON_BN_CLICKED(120, OnOwnClicked)
ON_WM_LBUTTONDOWN()
ON_WM_CTLCOLOR()
ON_REGISTERED_MESSAGE(g_pinged, OnPing)
ON_MESSAGE(WM_APP, OnAutoClose)
END_MESSAGE_MAP()

class MfcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_ui::EnsureGuiApp();
    // The template is registered once per process, while the message box handler is reinstalled
    // for each test.
    static bool once = (RegisterTemplate(), true);
    (void)once;
    g_boxes.clear();
    // Every prompt is answered with IDOK at once, so a validation prompt never waits for input.
    user::SetMessageBoxHandler([](HWND, const std::string& text, const std::string&, UINT) {
      g_boxes.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override { user::SetMessageBoxHandler(nullptr); }
};

TEST_F(MfcTest, ModelessDialogExchangesDataBothWays) {
  CTestDlg dlg;
  ASSERT_TRUE(dlg.Create(kTemplate));
  EXPECT_EQ(dlg.GetDlgItem(100)->m_hWnd, GetDlgItem(dlg.m_hWnd, 100));
  CString text;
  dlg.GetDlgItemText(100, text);
  EXPECT_STREQ(text, "7");
  dlg.GetDlgItemText(101, text);
  EXPECT_STREQ(text, "1.5");
  EXPECT_EQ(dlg.IsDlgButtonChecked(111), BST_CHECKED);
  EXPECT_EQ(CWnd::FromHandlePermanent(GetDlgItem(dlg.m_hWnd, 120)), &dlg.m_own);

  // The surrounding spaces are accepted, and the field reads as 64.
  dlg.SetDlgItemText(100, " 64 ");
  dlg.SetDlgItemText(101, "2.25");
  dlg.SetDlgItemText(102, "clip");
  // Checking the third radio gives m_choice 2, its index counted from 110.
  dlg.CheckRadioButton(110, 112, 112);
  EXPECT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(dlg.m_number, 64);
  EXPECT_DOUBLE_EQ(dlg.m_ratio, 2.25);
  EXPECT_STREQ(dlg.m_name, "clip");
  EXPECT_EQ(dlg.m_choice, 2);
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(MfcTest, FailedValidationPromptsAndFocusesTheField) {
  CTestDlg dlg;
  ASSERT_TRUE(dlg.Create(kTemplate));
  const struct {
    int id;
    const char* text;
    const char* prompt;
  } cases[] = {
      {100, "12x", "Please enter an integer."},         {100, "", "Please enter an integer."},
      {100, "99999999999", "Please enter an integer."}, {100, "101", "Please enter an integer between 1 and 100."},
      {101, "abc", "Please enter a number."},           {101, "3", "Please enter a number between 0.5 and 2.5."},
  };
  // Each round resets both numeric fields to valid values, so only the field under test fails.
  // 99999999999 overflows an int and gets the plain integer prompt, not the range prompt.
  for (const auto& c : cases) {
    dlg.SetDlgItemText(100, "5");
    dlg.SetDlgItemText(101, "1");
    dlg.SetDlgItemText(c.id, c.text);
    g_boxes.clear();
    EXPECT_FALSE(dlg.UpdateData(TRUE)) << c.text;
    ASSERT_EQ(g_boxes.size(), 1u) << c.text;
    EXPECT_EQ(g_boxes[0], c.prompt);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg.m_hWnd, c.id));
  }
}

TEST_F(MfcTest, MessageMapsDispatchReflectAndPassOn) {
  CTestDlg dlg;
  ASSERT_TRUE(dlg.Create(kTemplate));
  dlg.ShowWindow(SW_SHOW);
  testing_ui::Pump();
  EXPECT_GT(dlg.m_own.draws, 0);  // the parent's WM_DRAWITEM went back to the button
  EXPECT_EQ(dlg.SendMessage(g_pinged, 0, 1234), 99);
  EXPECT_EQ(dlg.pingParam, 1234);
  // A reflected click handled by the button stops there, unless the button passes it on.
  dlg.m_own.SendMessage(BM_CLICK);
  EXPECT_EQ(dlg.m_own.clicks, 1);
  EXPECT_EQ(dlg.parentClicks, 0);
  dlg.m_own.passClicksOn = true;
  dlg.m_own.SendMessage(BM_CLICK);
  EXPECT_EQ(dlg.m_own.clicks, 2);
  EXPECT_EQ(dlg.parentClicks, 1);
  // The static asked its parent for colours with the static kind.
  bool sawStatic = false;
  for (UINT t : dlg.ctlColors) sawStatic |= t == CTLCOLOR_STATIC;
  EXPECT_TRUE(sawStatic);
  RECT r;
  dlg.GetWindowRect(&r);
  // This point lies outside every control of the template, so the press reaches the dialog's own
  // handler.
  user::InputMouse(WM_LBUTTONDOWN, POINT{r.left + 250, r.top + 150}, MK_LBUTTON);
  testing_ui::Pump();
  EXPECT_EQ(dlg.downs, 1);
  dlg.DestroyWindow();
  // Destroying the dialog also clears the handle of the button member bound by DDX_Control.
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  EXPECT_EQ(dlg.m_own.m_hWnd, nullptr);
}

TEST_F(MfcTest, DoModalRunsUntilOkAndKeepsTheExchangedValues) {
  CTestDlg dlg;
  dlg.autoClose = true;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_number, 42);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  CDialog missing(9999);
  // An unregistered template id makes DoModal return -1.
  EXPECT_EQ(missing.DoModal(), -1);
}

TEST(MfcObjects, RuntimeClassesAndGeometry) {
  CTestDlg* dlg = nullptr;
  CButton button;
  EXPECT_TRUE(button.IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_FALSE(button.IsKindOf(RUNTIME_CLASS(CDialog)));
  // FromName looks up the runtime class by its class name.
  EXPECT_EQ(CRuntimeClass::FromName("CSliderCtrl"), RUNTIME_CLASS(CSliderCtrl));
  (void)dlg;
  CRect r(10, 20, 110, 70);
  EXPECT_EQ(r.Width(), 100);
  // The centre is ((10+110)/2, (20+70)/2) = (60, 45).
  EXPECT_EQ(r.CenterPoint(), CPoint(60, 45));
  r.DeflateRect(5, 5);
  EXPECT_EQ(r, CRect(15, 25, 105, 65));
  EXPECT_TRUE(r.PtInRect(CPoint(15, 25)));
  // The right edge is exclusive: after deflating, the corner (15,25) is inside but x 105 is
  // outside.
  EXPECT_FALSE(r.PtInRect(CPoint(105, 25)));
}

}  // namespace
