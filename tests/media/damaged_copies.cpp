// Copies of fixtures with one field of their header damaged, as a broken writer leaves them.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/media/test_media.h"

namespace scissel::testmedia {

std::string AviClaimingYears(const std::string& avi, const std::string& path, uint32_t scale) {
  std::ifstream in(avi, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  bool patched = false;
  for (size_t at = bytes.find("strh"); at != std::string::npos; at = bytes.find("strh", at + 4)) {
    if (bytes.compare(at + 8, 4, "auds") != 0) continue;
    // dwScale, 20 bytes into the header, little-endian
    std::memcpy(&bytes[at + 8 + 20], &scale, sizeof scale);
    patched = true;
  }
  if (!patched) throw MediaError("no audio stream header in " + avi);
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out.flush()) throw MediaError("cannot write " + path);
  return path;
}

}  // namespace scissel::testmedia
