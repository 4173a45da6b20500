/*
 * Fixture specs, a fixture copied as movie.wmv, resource texts, and a test fixture that creates
 * the main dialog and drives it as a user would. SetUp runs InitOnce before creating the dialog
 * from its template, then pumps messages so the dialog settles before each test reads or presses
 * its controls.
 */
#include "tests/app/MainDialogHarness.h"

#include <filesystem>

#include "platform/user/hooks.h"
#include "resources/resource.h"
#include "tests/app/AppTestSupport.h"

namespace apptest {

scissel::testmedia::FixtureSpec Mp4Spec(double seconds) {
  scissel::testmedia::FixtureSpec spec;
  spec.container = "mp4";
  spec.seconds = seconds;
  return spec;
}

scissel::testmedia::FixtureSpec WmvSpec(double seconds, int width, int height, bool unindexed) {
  scissel::testmedia::FixtureSpec spec;
  spec.container = "asf";
  spec.seconds = seconds;
  spec.width = width;
  spec.height = height;
  spec.unindexed = unindexed;
  return spec;
}

std::string CopyAsWindowsMedia(const std::string& folderName, const std::string& fixture) {
  const std::string folder = MakeEmptyFolder(folderName);
  // copy_file throws when movie.wmv already exists in the folder.
  std::filesystem::copy_file(fixture, folder + "/movie.wmv");
  return folder + "/movie.wmv";
}

std::string ResourceText(UINT id) {
  // Zeroed so that a missing string, or no resource handle, gives an empty text; longer texts are
  // cut to 511 characters.
  char text[512] = {};
  ::LoadString(AfxGetResourceHandle(), id, text, sizeof(text));
  return text;
}

void MainDialogTest::SetUp() {
  InitOnce();
  ASSERT_TRUE(dlg.Create(IDD_SCISSEL_DIALOG));
  user::PumpMessages();
}

void MainDialogTest::TearDown() {
  // A test may already have destroyed the window itself.
  if (dlg.m_hWnd) dlg.DestroyWindow();
}

CString MainDialogTest::Text(int id) {
  CString text;
  dlg.GetDlgItemText(id, text);
  return text;
}

bool MainDialogTest::Enabled(int id) { return ::IsWindowEnabled(::GetDlgItem(dlg.m_hWnd, id)); }

void MainDialogTest::Click(int id) {
  // The command, with the button's handle, is handled before Click returns.
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg.m_hWnd, id)));
}

void MainDialogTest::ChooseMode(int radio) {
  // The radio is checked before the click so the handler reads the new mode.
  dlg.CheckRadioButton(IDC_SPLIT_BY_COUNT, IDC_SPLIT_BY_SELECTION, radio);
  Click(radio);
}

bool MainDialogTest::ProgressVisible() {
  ScanDlg* scan = dlg.GetProgressWindow();
  // No window, or no window handle, counts as hidden.
  return scan && scan->m_hWnd && scan->IsWindowVisible();
}

}  // namespace apptest
