// A fake xdg-open for tests of code that opens documents through the shell.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/win/temp_dir.h"

// Puts a fake xdg-open first on PATH that writes each argument on its own line (NUL-separated to
// keep newlines inside arguments visible) to a file, and restores PATH afterwards.
class FakeOpener {
 public:
  FakeOpener() {
    std::string script = m_dir / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"" << (m_dir / "args.tmp")
                          << "\"\npwd > \"" << (m_dir / "cwd") << "\"\necho run >> \"" << (m_dir / "runs")
                          << "\"\nmv \"" << (m_dir / "args.tmp") << "\" \"" << (m_dir / "args") << "\"\n";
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
  // How many times the fake has run so far.
  int Runs() const {
    std::ifstream in(m_dir / "runs");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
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
