// The main dialog offscreen for the tests of what the user sees: the dialog created from its
// template, its fields, its buttons pressed as commands, and inputs generated for it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/ScanDlg.h"
#include "app/ScisselDlg.h"
#include "tests/media/test_media.h"

namespace apptest {

scissel::testmedia::FixtureSpec Mp4Spec(double seconds);
scissel::testmedia::FixtureSpec WmvSpec(double seconds, int width = 320, int height = 240, bool unindexed = false);
// A copy of `fixture` named movie.wmv in a fresh folder of its own, so that its clips and an
// index copy land beside nothing else.
std::string CopyAsWindowsMedia(const std::string& folderName, const std::string& fixture);
// A text of the companion library, as the dialog shows it.
std::string ResourceText(UINT id);

class MainDialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  CString Text(int id);
  bool Enabled(int id);
  void Click(int id);
  void ChooseMode(int radio);
  bool ProgressVisible();

  CScisselDlg dlg;
};

}  // namespace apptest
