// What the end-to-end tests keep of one split_run: its exit code, everything it printed and the
// files it reported on its "wrote" lines; and a fresh folder for a case's files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

struct RunResult {
  int exitCode = -1;
  std::string output;
  std::vector<std::string> written;
};

// group/name under the tests' temporary folder, emptied; with a trailing '/'.
inline std::string FreshFolder(const std::string& group, const std::string& name) {
  const char* root = std::getenv("SCISSEL_TEST_TMP");
  std::filesystem::path folder =
      std::filesystem::path(root ? root : std::filesystem::temp_directory_path().string()) / group / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string() + "/";
}
