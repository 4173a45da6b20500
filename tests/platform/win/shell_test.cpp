/*
 * Tests a ShellExecute emulation that passes documents and URLs to an opener program found on
 * PATH. FakeOpener provides that opener, and each test reads back the arguments and working
 * directory it received. The cases cover a URL full of shell metacharacters, a dash-led document
 * name opened in a given directory, and the error codes for missing files, unsupported verbs,
 * extra parameters and a PATH with no opener.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/win/shell.h"
#include "tests/platform/win/fake_opener.h"
#include "temp_dir.h"

TEST(Shell, UrlArrivesAsOneArgumentWithoutAShell) {
  FakeOpener opener;
  // The semicolon, $(...) and backticks would run commands if the URL went through a shell. The
  // check for a pwned file below shows that none ran.
  const char* url = "http://example.invalid/a; rm -rf x $(touch pwned) `id`";
  auto result = reinterpret_cast<UINT_PTR>(ShellExecuteA(nullptr, "open", url, nullptr, nullptr, SW_SHOWNORMAL));
  // In the ShellExecute convention, a result above 32 means success, and 32 or below is an error
  // code such as SE_ERR_FNF.
  EXPECT_GT(result, 32u);
  EXPECT_EQ(opener.Arguments(), std::vector<std::string>{url});
  EXPECT_FALSE(std::filesystem::exists(opener.dir() / "pwned"));
}

TEST(Shell, DocumentInDirectoryAndLeadingDash) {
  FakeOpener opener;
  TempDir docs;
  std::ofstream(docs / "-help.chm") << "x";
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.lpVerb = "open";
  info.lpFile = "-help.chm";
  info.lpDirectory = docs.path().c_str();
  info.nShow = SW_SHOWMAXIMIZED;
  EXPECT_TRUE(ShellExecuteExA(&info));
  EXPECT_GT(reinterpret_cast<UINT_PTR>(info.hInstApp), 32u);
  // Not taken for an option of the opener.
  EXPECT_EQ(opener.Arguments(), std::vector<std::string>{"./-help.chm"});
  // The opener runs in lpDirectory, which is why the relative "./-help.chm" names the file created
  // there.
  EXPECT_EQ(opener.Cwd(), docs.path().string());
}

TEST(Shell, FailuresAreReported) {
  FakeOpener opener;
  struct Case {
    const char* verb;
    const char* file;
    const char* parameters;
    UINT_PTR expected;
  } cases[] = {
      {"open", "/no/such/help.chm", nullptr, SE_ERR_FNF},
      {"open", "", nullptr, SE_ERR_FNF},
      {"print", "mailto:someone@example.invalid", nullptr, SE_ERR_NOASSOC},
      {"open", "mailto:someone@example.invalid", "--extra", SE_ERR_NOASSOC},
  };
  // A missing path and an empty name both give file-not-found. A mailto URL gives no-association
  // when the verb is print or when parameters are added.
  for (const auto& c : cases)
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(ShellExecuteA(nullptr, c.verb, c.file, c.parameters, nullptr, SW_SHOW)),
              c.expected)
        << c.file;
  // The wide-character entry point reports its code through hInstApp, here with no verb and no
  // mask set.
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.lpFile = L"/no/such/file";
  EXPECT_FALSE(ShellExecuteExW(&info));
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(info.hInstApp), SE_ERR_FNF);

  // No opener on PATH at all.
  const char* path = std::getenv("PATH");
  // An unset PATH is saved as an empty string, so it is restored as empty rather than removed.
  std::string saved = path ? path : "";
  // PATH is narrowed to the opener's own folder and xdg-open is then deleted from it, so no opener
  // can be found. Even with a null verb, the result is no-association.
  setenv("PATH", opener.dir().path().string().c_str(), 1);
  std::filesystem::remove(opener.dir() / "xdg-open");
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(ShellExecuteA(nullptr, nullptr, "https://example.invalid", nullptr, nullptr, 1)),
            SE_ERR_NOASSOC);
  setenv("PATH", saved.c_str(), 1);
}
