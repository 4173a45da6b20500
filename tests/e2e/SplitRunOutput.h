// What the end-to-end tests keep of one split_run: its exit code, everything it printed and the
// files it reported on its "wrote" lines; and a fresh folder for a case's files.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct RunResult {
  int exitCode = -1;
  std::string output;
  std::vector<std::string> written;
};

// Runs split_run (SPLIT_RUN_PATH) with the arguments and keeps what it said and wrote.
inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline RunResult RunSplit(const std::vector<std::string>& args) {
  std::string command = Quote(SPLIT_RUN_PATH);
  for (const auto& arg : args) command += " " + Quote(arg);
  command += " 2>&1";
  RunResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char line[4096];
  while (fgets(line, sizeof line, pipe)) {
    std::string text(line);
    result.output += text;
    if (text.rfind("wrote ", 0) == 0) {
      text = text.substr(6);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      result.written.push_back(text);
    }
  }
  int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// group/name under the tests' temporary folder, emptied; with a trailing '/'.
inline std::string FreshFolder(const std::string& group, const std::string& name) {
  const char* root = std::getenv("SCISSEL_TEST_TMP");
  std::filesystem::path folder =
      std::filesystem::path(root ? root : std::filesystem::temp_directory_path().string()) / group / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string() + "/";
}

// A file's bytes ("" when it cannot be read).
inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in a folder, sorted.
inline std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
