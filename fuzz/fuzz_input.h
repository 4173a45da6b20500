// Helpers of the fuzz targets: one input split into parts, and a scratch folder per process for
// parsers that read files.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fuzz {

// The first part of data runs to the first zero byte (or the end); the rest follows it.
inline void SplitAtZero(const uint8_t* data, size_t size, std::string* first, std::string* rest) {
  size_t zero = 0;
  while (zero < size && data[zero] != 0) ++zero;
  first->assign(reinterpret_cast<const char*>(data), zero);
  rest->assign(zero < size ? reinterpret_cast<const char*>(data) + zero + 1 : "", zero < size ? size - zero - 1 : 0);
}

// A folder of this process's own under the system's temporary folder.
inline const std::string& ScratchFolder() {
  static const std::string folder = [] {
    auto path = std::filesystem::temp_directory_path() / ("scissel-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path.string();
  }();
  return folder;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

}  // namespace fuzz
