// The main dialog's companions as the user meets them: the about box, the Windows Media notice,
// the folder picker, help, and the start-up check that refuses an old DirectX.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/DirectXVersion.h"
#include "app/ScisselApp.h"
#include "platform/dshow/uuids.h"
#include "platform/dxdiag/dxdiag.h"
#include "platform/user/hooks.h"
#include "platform/win/modules.h"
#include "platform/wmsdk/asf_writer_filter.h"
#include "resources/resource.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/MainDialogHarness.h"

// The application object, as the program has it: its message map answers help.
CScisselApp g_testApp;

namespace {

namespace fs = std::filesystem;

// Watches for dialogs that open on top of what is active now (a modal box runs its own loop);
// each is recorded by its caption and handed to `act`, which closes it.
class ModalWatcher {
 public:
  // Windows titled `ignoredTitle` (the main dialog coming back to the top) are passed over.
  explicit ModalWatcher(std::function<void(HWND)> act, std::string ignoredTitle = "Cleavix 7.0") {
    s_current = this;
    m_act = std::move(act);
    m_ignoredTitle = std::move(ignoredTitle);
    m_ignored = ::GetActiveWindow();
    m_timer = ::SetTimer(nullptr, 0, 10, &ModalWatcher::Check);
  }
  ~ModalWatcher() {
    ::KillTimer(nullptr, m_timer);
    s_current = nullptr;
  }
  std::vector<std::string> captions;

 private:
  static void Check(HWND, UINT, UINT_PTR, DWORD) {
    ModalWatcher* self = s_current;
    if (!self) return;
    // A closed dialog's handle may come back for the next one.
    if (self->m_handled && !::IsWindow(self->m_handled)) self->m_handled = nullptr;
    HWND active = ::GetActiveWindow();
    if (!active || active == self->m_ignored || active == self->m_handled) return;
    if (user::GetText(active) == self->m_ignoredTitle) return;
    self->m_handled = active;
    self->captions.push_back(user::GetText(active));
    self->m_act(active);
  }
  static inline ModalWatcher* s_current = nullptr;
  std::function<void(HWND)> m_act;
  std::string m_ignoredTitle;
  HWND m_ignored = nullptr, m_handled = nullptr;
  UINT_PTR m_timer = 0;
};

void PressOk(HWND dialog) { ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }

class DialogsTest : public apptest::MainDialogTest {};

TEST_F(DialogsTest, AboutOpensFromTheMenuCommandAndFromTheSystemMenu) {
  const std::pair<UINT, WPARAM> ways[] = {{WM_COMMAND, ID_MENU_ABOUT}, {WM_SYSCOMMAND, 16}};
  for (const auto& [message, command] : ways) {
    ModalWatcher watcher(PressOk);
    dlg.SendMessage(message, command, 0);
    EXPECT_EQ(watcher.captions, std::vector<std::string>{"About Cleavix"}) << message;
    EXPECT_TRUE(::IsWindow(dlg.m_hWnd));
    EXPECT_TRUE(dlg.IsWindowEnabled());
  }
}

// Help Contents and F1's help command both look for their file beside the program; none ships,
// and the user is told which file is missing.
TEST_F(DialogsTest, HelpSaysWhichHelpFileIsMissing) {
  char program[MAX_PATH] = {};
  ::GetModuleFileName(nullptr, program, MAX_PATH);
  const fs::path path(program);
  apptest::MessageBoxScript boxes;
  dlg.SendMessage(WM_COMMAND, ID_HELP_CONTENTS, 0);
  dlg.SendMessage(WM_COMMAND, ID_HELP, 0);  // the application's own entry
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[0], "The help file " + (path.parent_path() / "ptmhlp.chm").string() + " could not be opened.");
  fs::path appHelp = path;
  appHelp.replace_extension(".chm");
  EXPECT_EQ(boxes.texts[1], "Cannot find the help file " + appHelp.string() + ".");
}

// The folder picker: Cancel (0) and a folder without a usable path (1) keep the folder the dialog
// has; a chosen folder (2) becomes the output folder, with one separator after it.
TEST_F(DialogsTest, TheFolderPickerChangesTheOutputFolderOnlyWhenAPathCameBack) {
  const std::string chosen = apptest::MakeEmptyFolder("picker-chosen");
  // A folder whose path is longer than a path buffer holds.
  std::string deep = apptest::MakeEmptyFolder("picker-deep");
  while (deep.size() < MAX_PATH + 10) deep += "/" + std::string(40, 'd');
  fs::create_directories(deep);
  struct Case {
    const char* name;
    std::string folder;  // empty: Cancel
    std::string field;   // the output folder field afterwards
  } cases[] = {
      {"cancel", "", "/kept/"},
      {"no path", deep, "/kept/"},
      {"chosen", chosen, chosen + "/"},
  };
  for (const Case& c : cases) {
    dlg.SetDlgItemText(IDC_OUTPUT_DIR, "/kept/");
    bool shown = false;
    QString title;
    // The picker runs its own loop; it is answered from there.
    std::function<void()> answer = [&] {
      auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!picker) {
        QTimer::singleShot(10, answer);
        return;
      }
      shown = true;
      title = picker->windowTitle();
      if (c.folder.empty()) {
        picker->reject();
      } else {
        // The folder shown, with nothing selected in it, is the one chosen (a selection would
        // wait for the file list, which fills in the background).
        picker->setDirectory(QString::fromStdString(c.folder));
        QMetaObject::invokeMethod(picker, "accept");
      }
    };
    QTimer::singleShot(10, answer);
    Click(IDC_BROWSE_OUTPUT);
    EXPECT_TRUE(shown) << c.name;
    EXPECT_EQ(title.toStdString(), "Please select the output directory for the target file:") << c.name;
    EXPECT_STREQ(Text(IDC_OUTPUT_DIR), c.field.c_str()) << c.name;
  }
}

// Without the WM ASF Writer the notice comes once at start-up with its link, and the profile list
// stays empty.
TEST(WindowsMediaNotice, ShownOnceAtStartUpWhenTheWriterIsMissing) {
  apptest::InitOnce();
  ASSERT_TRUE(CoUnregisterClass(CLSID_WMAsfWriter));
  std::string link;
  ModalWatcher watcher([&](HWND notice) {
    if (auto* label = dynamic_cast<CHyperlinkStatic*>(CWnd::FromHandlePermanent(::GetDlgItem(notice, IDC_ASF_LINK))))
      link = label->GetLabel().GetString();
    PressOk(notice);
  });
  CScisselDlg dlg;
  const bool created = dlg.Create(IDD_SCISSEL_DIALOG);
  user::PumpMessages();
  CoRegisterClass(CLSID_WMAsfWriter, MakeClassCreator<CWMAsfWriter>());
  ASSERT_TRUE(created);
  EXPECT_EQ(watcher.captions, std::vector<std::string>{"Windows Media Support"});
  EXPECT_NE(link.find("http"), std::string::npos) << link;
  EXPECT_EQ(dlg.m_comboProfiles.GetCount(), 0);
  dlg.DestroyWindow();
}

// Start on a Windows Media input without Windows Media support: the notice again, and nothing
// runs or is written.
TEST(WindowsMediaNotice, ShownAgainAtStartAndNothingRuns) {
  apptest::InitOnce();
  SCISSEL_FIXTURE_OR_SKIP(fixture, apptest::WmvSpec(4));
  const std::string input = apptest::CopyAsWindowsMedia("notice-start-in", fixture);
  const std::string out = apptest::MakeEmptyFolder("notice-start-out");
  ASSERT_TRUE(CoUnregisterClass(CLSID_WMAsfWriter));
  struct Restore {
    ~Restore() { CoRegisterClass(CLSID_WMAsfWriter, MakeClassCreator<CWMAsfWriter>()); }
  } restore;
  ModalWatcher watcher(PressOk);
  apptest::MessageBoxScript boxes;
  CScisselDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_SCISSEL_DIALOG));
  // As in the program, the dialog is the application's main window: the notice, shown without a
  // parent, disables it while it is up.
  g_testApp.m_pMainWnd = &dlg;
  struct NoMainWindow {
    ~NoMainWindow() { g_testApp.m_pMainWnd = nullptr; }
  } noMainWindow;
  user::PumpMessages();
  ASSERT_EQ(watcher.captions, std::vector<std::string>{"Windows Media Support"});
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  // What loading queued is handled before Start, as it is before a user can press it. (Left in
  // the queue, the preview's own Pause click reached the dialog inside the notice's loop, took
  // the focus into the disabled dialog and so the activation from the notice, which then waited
  // for ever: the hang this test once had.)
  user::PumpMessages();
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  dlg.SetDlgItemText(IDC_CLIPS, "2");
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED),
                  reinterpret_cast<LPARAM>(::GetDlgItem(dlg.m_hWnd, IDC_START)));
  user::PumpMessages();
  EXPECT_EQ(watcher.captions, (std::vector<std::string>{"Windows Media Support", "Windows Media Support"}));
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
  EXPECT_FALSE(dlg.IsRunning());
  EXPECT_TRUE(fs::is_empty(out));
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg.m_hWnd, IDC_START)));
  dlg.DestroyWindow();
}

// Answers the open-file picker from inside its own loop: Cancel, or the name typed into its
// name field (its file list fills in the background), again until the picker has closed.
struct FilePickerAnswer : std::enable_shared_from_this<FilePickerAnswer> {
  explicit FilePickerAnswer(std::string file) : file(std::move(file)) {}
  void Start() {
    QTimer::singleShot(10, [self = shared_from_this()] { self->Run(); });
  }
  void Run() {
    if (closed) return;
    if (auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      filters = picker->nameFilters();
      if (file.empty()) {
        picker->reject();
        return;
      }
      if (auto* name = picker->findChild<QLineEdit*>("fileNameEdit")) name->setText(QString::fromStdString(file));
      QMetaObject::invokeMethod(picker, "accept");
    }
    QTimer::singleShot(20, [self = shared_from_this()] { self->Run(); });
  }
  std::string file;  // empty: Cancel
  bool closed = false;
  QStringList filters;
};

// Browse for the input: Cancel changes nothing; a chosen file is loaded; the same file chosen
// again is described again (here it changed on disk in between), not taken from the last load.
TEST_F(DialogsTest, BrowseLoadsTheChosenInputAndDescribesItAgainWhenChosenAgain) {
  SCISSEL_FIXTURE_OR_SKIP(shorter, apptest::Mp4Spec(4));
  SCISSEL_FIXTURE_OR_SKIP(longer, apptest::Mp4Spec(6));
  const std::string input = apptest::MakeEmptyFolder("browse-input") + "/movie.mp4";
  fs::copy_file(shorter, input);
  struct Case {
    const char* name;
    bool choose;
    const char* input;     // the input field afterwards
    const char* stopTime;  // the selection's end afterwards: the input's length
  } cases[] = {
      {"cancel, nothing loaded", false, "", "0"},
      {"chosen", true, input.c_str(), "  4.00"},
      {"cancel, a file loaded", false, input.c_str(), "  4.00"},
      {"chosen again, longer now", true, input.c_str(), "  6.00"},
  };
  apptest::MessageBoxScript boxes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stopTime == std::string("  6.00")) fs::copy_file(longer, input, fs::copy_options::overwrite_existing);
    auto answer = std::make_shared<FilePickerAnswer>(c.choose ? input : "");
    answer->Start();
    Click(IDC_BROWSE_INPUT);
    answer->closed = true;
    const QStringList filters = answer->filters;
    ASSERT_EQ(filters.size(), 6) << filters.join(";;").toStdString();
    EXPECT_TRUE(
        filters[0].startsWith("All Supported Media Files (*.avi *.mpg *.mpeg *.wmv *.asf *.rm *.rmvb *.mp4 *.flv"))
        << filters[0].toStdString();
    EXPECT_STREQ(Text(IDC_INPUT_FILE), c.input);
    EXPECT_STREQ(Text(IDC_STOP_TIME), c.stopTime);
  }
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
}

// Start-up asks for DirectX 9 or later: an older or unknown version gets the refusal and no main
// dialog; version 9 opens it.
TEST(StartUp, RefusesAnOldDirectXWithItsBoxAndOpensNoDialog) {
  apptest::InitOnce();
  struct Case {
    const char* name;
    bool diagnostics;
    std::vector<std::pair<const char*, ULONGLONG>> modules;
    bool opens;
  } cases[] = {
      {"9.0c from diagnostics", true, {}, true},
      {"8.1a from d3d8.dll", false, {{"d3d8.dll", MakeVersionQuad(5, 1, 2600, 901)}}, false},
      {"no version at all", false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegisterDxDiag();
    if (!c.diagnostics) ASSERT_TRUE(CoUnregisterClass(CLSID_DxDiagProvider));
    for (const char* name :
         {"ddraw.dll", "d3drg8x.dll", "dplayx.dll", "dinput.dll", "d3d8.dll", "mpg2splt.ax", "dpnet.dll", "d3d9.dll"})
      RegisterBuiltinModule(name, {}, 0);
    for (const auto& [name, version] : c.modules) RegisterBuiltinModule(name, {}, version);

    apptest::MessageBoxScript boxes;
    ModalWatcher watcher([](HWND main) { ::SendMessage(main, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }, "");
    EXPECT_FALSE(g_testApp.InitInstance());
    if (c.opens) {
      EXPECT_EQ(watcher.captions, std::vector<std::string>{"Cleavix 7.0"});
      EXPECT_TRUE(boxes.texts.empty());
    } else {
      EXPECT_TRUE(watcher.captions.empty());
      EXPECT_EQ(boxes.texts, std::vector<std::string>{
                                 "Unknow version of DirectX was installed, this software need DirectX 9.0 or later to "
                                 "run!"});
    }
    EXPECT_EQ(g_testApp.m_pMainWnd, nullptr);
  }
  RegisterDxDiag();
}

}  // namespace
