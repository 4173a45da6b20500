#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/win/shell.h"
#include "temp_dir.h"

namespace {

// Puts a fake xdg-open first on PATH that writes each argument on its own line (NUL-separated to
// keep newlines inside arguments visible) to a file, and restores PATH afterwards.
class FakeOpener {
 public:
  FakeOpener() {
    std::string script = m_dir / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"" << (m_dir / "args.tmp")
                          << "\"\npwd > \"" << (m_dir / "cwd") << "\"\nmv \"" << (m_dir / "args.tmp") << "\" \""
                          << (m_dir / "args") << "\"\n";
    chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    m_oldPath = path ? path : "";
    setenv("PATH", (m_dir.path().string() + ":" + m_oldPath).c_str(), 1);
  }
  ~FakeOpener() { setenv("PATH", m_oldPath.c_str(), 1); }

  // The arguments of the fake's run, once it has finished.
  std::vector<std::string> Arguments() const {
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(m_dir / "args", std::ios::binary);
      if (in) {
        std::vector<std::string> args;
        std::string arg;
        while (std::getline(in, arg, '\0')) args.push_back(arg);
        return args;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }
  std::string Cwd() const {
    std::ifstream in(m_dir / "cwd");
    std::string line;
    std::getline(in, line);
    return line;
  }
  const TempDir& dir() const { return m_dir; }

 private:
  TempDir m_dir;
  std::string m_oldPath;
};

}  // namespace

TEST(Shell, UrlArrivesAsOneArgumentWithoutAShell) {
  FakeOpener opener;
  const char* url = "http://example.invalid/a; rm -rf x $(touch pwned) `id`";
  auto result = reinterpret_cast<UINT_PTR>(ShellExecuteA(nullptr, "open", url, nullptr, nullptr, SW_SHOWNORMAL));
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
  for (const auto& c : cases)
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(ShellExecuteA(nullptr, c.verb, c.file, c.parameters, nullptr, SW_SHOW)),
              c.expected)
        << c.file;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.lpFile = L"/no/such/file";
  EXPECT_FALSE(ShellExecuteExW(&info));
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(info.hInstApp), SE_ERR_FNF);

  // No opener on PATH at all.
  const char* path = std::getenv("PATH");
  std::string saved = path ? path : "";
  setenv("PATH", opener.dir().path().string().c_str(), 1);
  std::filesystem::remove(opener.dir() / "xdg-open");
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(ShellExecuteA(nullptr, nullptr, "https://example.invalid", nullptr, nullptr, 1)),
            SE_ERR_NOASSOC);
  setenv("PATH", saved.c_str(), 1);
}
