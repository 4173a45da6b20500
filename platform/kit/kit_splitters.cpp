/*
 * Two sources that do not read one plain file: an http stream, and a DVD title set whose VOB parts
 * are joined into one byte source. Each Load runs under the filter lock, only while stopped,
 * builds a kit::DemuxEngine over the bytes with the filter's format family and hands it to
 * LoadEngine together with the name it was given.
 */
#include "platform/kit/kit_splitters.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/win/text.h"

CShoutcastSource::CShoutcastSource(IUnknown* pUnk, HRESULT* phr)
    : CFFmpegSplitterFilter(kit::FormatFamilyRowOf(kit::FormatFamily::Shoutcast), Kind::Source, pUnk, phr) {}

HRESULT CShoutcastSource::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) {
  if (!pszFileName) return E_POINTER;
  CAutoLock lock(this);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  std::unique_ptr<kit::DemuxEngine> engine;
  // The wide name is passed as UTF-8, and the family comes from the row given to the constructor.
  HRESULT hr = kit::DemuxEngine::OpenUrl(WideToUtf8String(pszFileName), Family(), &engine);
  if (FAILED(hr)) return hr;
  return LoadEngine(std::move(engine), pszFileName);
}

namespace {

constexpr char kVtsMagic[] = "DVDVIDEO-VTS";
constexpr int kMaxTitleVobs = 9;  // VTS_nn_1.VOB .. VTS_nn_9.VOB

// The title number of an information file name "VTS_nn_0.IFO" (any case), or -1.
int TitleSetNumber(const std::string& name) {
  // Exactly twelve characters: "VTS_", two digits, then "_0.IFO"; e.g. "vts_07_0.ifo" gives 7.
  if (name.size() != 12) return -1;
  std::string upper;
  for (char c : name) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  if (upper.compare(0, 4, "VTS_") != 0 || upper.compare(6, 6, "_0.IFO") != 0) return -1;
  if (!std::isdigit(static_cast<unsigned char>(upper[4])) || !std::isdigit(static_cast<unsigned char>(upper[5]))) {
    return -1;
  }
  return (upper[4] - '0') * 10 + (upper[5] - '0');
}

// The title's VOB files in order, found beside the information file in upper or lower case.
std::vector<std::string> TitleVobs(const std::filesystem::path& folder, int title) {
  std::vector<std::string> vobs;
  char number[3];
  // title is 0 to 99 here, so two digits and the terminator fit in three bytes; 7 becomes "07".
  std::snprintf(number, sizeof number, "%02d", title);
  for (int part = 1; part <= kMaxTitleVobs; ++part) {
    const std::string upper = std::string("VTS_") + number + "_" + std::to_string(part) + ".VOB";
    std::string lower = upper;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::error_code ec;
    // The upper-case name is tried first, so when both cases exist the upper-case file is used;
    // passing the error code keeps a failing check from throwing.
    if (std::filesystem::is_regular_file(folder / upper, ec)) {
      vobs.push_back((folder / upper).string());
    } else if (std::filesystem::is_regular_file(folder / lower, ec)) {
      vobs.push_back((folder / lower).string());
    } else {
      break;  // the parts are numbered without gaps
    }
  }
  return vobs;
}

}  // namespace

CVTSReader::CVTSReader(IUnknown* pUnk, HRESULT* phr)
    : CFFmpegSplitterFilter("CVTSReader", pUnk, phr, CLSID_VTSReader, kit::FormatFamily::Mpeg, Kind::Source) {}

HRESULT CVTSReader::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) {
  if (!pszFileName) return E_POINTER;
  CAutoLock lock(this);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  const std::filesystem::path ifo(WideToUtf8String(pszFileName));
  auto header = kit::OpenFileByteSource(ifo.string());
  if (!header) return VFW_E_NOT_FOUND;
  // The magic is compared without its terminating zero, so twelve bytes are read from offset 0,
  // and a shorter file fails the read-length check.
  char magic[sizeof kVtsMagic - 1] = {};
  if (header->ReadAt(0, reinterpret_cast<uint8_t*>(magic), sizeof magic) != static_cast<int64_t>(sizeof magic) ||
      std::memcmp(magic, kVtsMagic, sizeof magic) != 0) {
    return VFW_E_INVALID_FILE_FORMAT;
  }
  const int title = TitleSetNumber(ifo.filename().string());
  if (title < 0) return VFW_E_INVALID_FILE_FORMAT;
  const auto vobs = TitleVobs(ifo.parent_path(), title);
  // An information file with no VTS_nn_1.VOB beside it has nothing to play.
  if (vobs.empty()) return VFW_E_NOT_FOUND;
  auto bytes = kit::OpenConcatenatedFiles(vobs);
  if (!bytes) return VFW_E_NOT_FOUND;
  std::unique_ptr<kit::DemuxEngine> engine;
  HRESULT hr = kit::DemuxEngine::Open(std::move(bytes), Family(), &engine);
  if (FAILED(hr)) return hr;
  return LoadEngine(std::move(engine), pszFileName);
}
