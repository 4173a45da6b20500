// graph_probe: opens one input through the custom graph manager as the split does and says what
// it found: the source type, one line per output pin, the duration; with --frames it renders the
// video and audio pins into counting sinks (pictures as RGB, sound as PCM) and counts what
// arrives; with --dump it also writes the first frames as PPM pictures.
//
//   graph_probe --input FILE [--frames N] [--dump DIR]
//
//   source_type SOURCE_TYPE_DSM
//   pin Output video RGB24 160x120
//   pin Sound audio PCM 44100 2
//   duration 2.000
//   video_frames 50
//   audio_samples 88200
//
// Exit codes: 0 done; 1 the graph could not be built or run; 2 bad arguments or a refused input.
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "graph/FGManagerCustom.h"
#include "graph/GraphUtil.h"
#include "graph/SourceTypes.h"
#include "platform/dshow/evcode.h"
#include "platform/dshow/renderer.h"
#include "platform/dshow/runtime.h"
#include "platform/dshow/uuids.h"
#include "platform/kit/kit_uuids.h"
#include "platform/kit/registration.h"
#include "platform/wmsdk/registration.h"
#include "platform/kit/utilities.h"
#include "platform/win/hresult.h"
#include "platform/win/text.h"

namespace {

// Exit code 1: the graph could not be built or run.
constexpr int kExitFailed = 1;
// Exit code 2: bad arguments or an input refused before any graph is built.
constexpr int kExitRefused = 2;

// Returns the exit code so main can return the call directly.
int Refuse(const std::string& text) {
  std::fprintf(stderr, "graph_probe: %s\n", text.c_str());
  return kExitRefused;
}

int Fail(const std::string& text, HRESULT hr) {
  // Prints the HRESULT's text and its hex value after the message.
  std::fprintf(stderr, "graph_probe: %s: %s (0x%08X)\n", text.c_str(), HResultText(hr), static_cast<unsigned>(hr));
  return kExitFailed;
}

// Matches the whole value against each constant, so a value that fits none, such as two bits at
// once, prints SOURCE_TYPE_UNKNOWN.
const char* SourceTypeName(int type) {
  static const std::pair<DWORD, const char*> kNames[] = {
      {SOURCE_TYPE_VTS, "SOURCE_TYPE_VTS"},
      {SOURCE_TYPE_FLIC, "SOURCE_TYPE_FLIC"},
      {SOURCE_TYPE_D2V, "SOURCE_TYPE_D2V"},
      {SOURCE_TYPE_DTSAC3, "SOURCE_TYPE_DTSAC3"},
      {SOURCE_TYPE_MATROSKA, "SOURCE_TYPE_MATROSKA"},
      {SOURCE_TYPE_SHOUTCAST, "SOURCE_TYPE_SHOUTCAST"},
      {SOURCE_TYPE_REALMEDIA, "SOURCE_TYPE_REALMEDIA"},
      {SOURCE_TYPE_AVI, "SOURCE_TYPE_AVI"},
      {SOURCE_TYPE_ROQ, "SOURCE_TYPE_ROQ"},
      {SOURCE_TYPE_OGG, "SOURCE_TYPE_OGG"},
      {SOURCE_TYPE_NUT, "SOURCE_TYPE_NUT"},
      {SOURCE_TYPE_MPEG, "SOURCE_TYPE_MPEG"},
      {SOURCE_TYPE_DIRAC, "SOURCE_TYPE_DIRAC"},
      {SOURCE_TYPE_MPA, "SOURCE_TYPE_MPA"},
      {SOURCE_TYPE_DSM, "SOURCE_TYPE_DSM"},
      {SOURCE_TYPE_MP4, "SOURCE_TYPE_MP4"},
      {SOURCE_TYPE_FLV, "SOURCE_TYPE_FLV"},
      {SOURCE_TYPE_SWF, "SOURCE_TYPE_SWF"},
      {SOURCE_TYPE_WMASF, "SOURCE_TYPE_WMASF"},
      {SOURCE_TYPE_OTHER, "SOURCE_TYPE_OTHER"},
      {SOURCE_TYPE_SYSTEM, "SOURCE_TYPE_SYSTEM"},
  };
  for (const auto& [bit, name] : kNames) {
    if (static_cast<DWORD>(type) == bit) return name;
  }
  return "SOURCE_TYPE_UNKNOWN";
}

std::string SubtypeName(const GUID& subtype) {
  if (subtype == MEDIASUBTYPE_RGB24) return "RGB24";
  if (subtype == MEDIASUBTYPE_RGB32) return "RGB32";
  if (subtype == MEDIASUBTYPE_PCM) return "PCM";
  // A subtype counts as a FourCC when rebuilding the FourCC GUID from its Data1 gives it back;
  // otherwise the full GUID string is printed.
  if (FourCCGuid(subtype.Data1) == subtype) {
    std::string tag;
    for (int i = 0; i < 4; ++i) {
      // Low byte first, so Data1 0x44434241 prints "ABCD"; unprintable bytes become '?'.
      const char c = static_cast<char>(subtype.Data1 >> (8 * i));
      tag.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    }
    return tag;
  }
  return GuidToString(subtype);
}

const char* MajorName(const GUID& major) {
  if (major == MEDIATYPE_Video) return "video";
  if (major == MEDIATYPE_Audio) return "audio";
  if (major == MEDIATYPE_Text || major == MEDIATYPE_Subtitle) return "text";
  if (major == MEDIATYPE_Stream) return "stream";
  return "other";
}

void PrintPin(IPin* pin) {
  // Only the pin's first media type is described.
  const std::vector<CMediaType> types = graphutil::PinMediaTypes(pin);
  const std::string name = WideToUtf8String(graphutil::PinName(pin));
  if (types.empty()) {
    std::printf("pin %s none\n", name.c_str());
    return;
  }
  const CMediaType& mt = types.front();
  std::printf("pin %s %s %s", name.c_str(), MajorName(mt.majortype), SubtypeName(mt.subtype).c_str());
  int width = 0, height = 0;
  BITMAPINFOHEADER bih{};
  // The size check comes before pbFormat is read as a WAVEFORMATEX; audio lines end in sample rate
  // then channel count, e.g. "44100 2".
  if (mt.majortype == MEDIATYPE_Audio && mt.formattype == FORMAT_WaveFormatEx && mt.cbFormat >= sizeof(WAVEFORMATEX)) {
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    std::printf(" %u %u", static_cast<unsigned>(wfx->nSamplesPerSec), static_cast<unsigned>(wfx->nChannels));
  } else if (MediaTypePictureSize(&mt, &width, &height)) {
    std::printf(" %dx%d", width, height);
  } else if (MediaTypeBitmapHeader(&mt, &bih)) {
    // A negative height marks a top-down bitmap, so its absolute value is printed.
    std::printf(" %dx%d", static_cast<int>(bih.biWidth), static_cast<int>(std::abs(bih.biHeight)));
  }
  std::printf("\n");
}

// Takes RGB pictures or 16-bit PCM, counts them and keeps the first pictures as PPM files.
class CCountingSink : public CBaseRenderer {
 public:
  // Registered with GUID_NULL as its class id; phr receives the base renderer's construction
  // result.
  CCountingSink(bool video, int limit, std::string dumpDir, HRESULT* phr)
      : CBaseRenderer(GUID_NULL, "CCountingSink", nullptr, phr),
        m_video(video),
        m_limit(limit),
        m_dumpDir(std::move(dumpDir)) {}

  HRESULT CheckMediaType(const CMediaType* pmt) override {
    if (m_video) {
      // Only RGB24 and RGB32 pictures are accepted, which makes Connect insert whatever converts
      // the stream into one of them.
      const bool rgb = pmt->subtype == MEDIASUBTYPE_RGB24 || pmt->subtype == MEDIASUBTYPE_RGB32;
      return pmt->majortype == MEDIATYPE_Video && rgb && pmt->formattype == FORMAT_VideoInfo &&
                     pmt->cbFormat >= sizeof(VIDEOINFOHEADER)
                 ? S_OK
                 : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Format size is checked before wBitsPerSample is read, and only 16-bit PCM is accepted.
    if (pmt->majortype != MEDIATYPE_Audio || pmt->subtype != MEDIASUBTYPE_PCM ||
        pmt->formattype != FORMAT_WaveFormatEx || pmt->cbFormat < sizeof(WAVEFORMATEX)) {
      return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat)->wBitsPerSample == 16 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }

  HRESULT DoRenderSample(IMediaSample* sample) override {
    if (!m_video) {
      // Audio counts sample frames: bytes divided by block align, e.g. 17640 bytes of 16-bit
      // stereo with block align 4 count 4410; a zero block align adds nothing.
      const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(m_pInputPin->CurrentMediaType().pbFormat);
      if (wfx->nBlockAlign) m_count += sample->GetActualDataLength() / wfx->nBlockAlign;
      return S_OK;
    }
    // Each picture counts once whether or not it is dumped; the count is read by main's thread
    // while the streaming thread adds to it, so it is atomic.
    const long index = m_count++;
    if (!m_dumpDir.empty() && index < m_limit) {
      HRESULT hr = Dump(sample, index);
      // A dump failure is returned from rendering, which ends streaming rather than skipping the
      // file.
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  long Count() const { return m_count; }
  std::string error;

 private:
  // The picture size comes from the connected type's bitmap header; bytes per pixel is 3 or 4 for
  // the accepted subtypes.
  HRESULT Dump(IMediaSample* sample, long index) {
    BITMAPINFOHEADER bih{};
    MediaTypeBitmapHeader(&m_pInputPin->CurrentMediaType(), &bih);
    const int width = bih.biWidth, height = std::abs(bih.biHeight), bytes = bih.biBitCount / 8;
    // DIB rows are padded to a multiple of 4 bytes, e.g. a 161-pixel RGB24 row holds 483 bytes and
    // takes 484.
    const int stride = DibWidthBytes(bih.biWidth, bih.biBitCount);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // Refuses empty pictures and samples shorter than stride times height, e.g. 160x120 RGB24
    // needs 480 * 120 = 57600 bytes.
    if (width <= 0 || height <= 0 || static_cast<long>(stride) * height > sample->GetActualDataLength()) {
      return E_UNEXPECTED;
    }
    char name[32];
    // Five-digit zero-padded index, e.g. frame_00000.ppm for the first picture.
    std::snprintf(name, sizeof name, "frame_%05ld.ppm", index);
    const std::string path = m_dumpDir + "/" + name;
    // Written under a ".part" name and renamed only after a successful close, so a complete name
    // never refers to a half-written file.
    const std::string partial = path + ".part";
    std::FILE* f = std::fopen(partial.c_str(), "wb");
    if (!f) return E_FAIL;
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    std::vector<BYTE> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
      // Bottom-up unless the height is negative; pixels B, G, R(, X).
      const BYTE* src = data + static_cast<size_t>(bih.biHeight > 0 ? height - 1 - y : y) * stride;
      for (int x = 0; x < width; ++x) {
        row[3 * x] = src[bytes * x + 2];
        row[3 * x + 1] = src[bytes * x + 1];
        row[3 * x + 2] = src[bytes * x];
      }
      std::fwrite(row.data(), 1, row.size(), f);
    }
    const bool written = std::fclose(f) == 0;
    // On a failed close or rename the partial file is removed and the dump reports failure.
    if (!written || std::rename(partial.c_str(), path.c_str()) != 0) {
      std::remove(partial.c_str());
      return E_FAIL;
    }
    return S_OK;
  }

  bool m_video;
  // The number of pictures to dump, taken from --frames.
  long m_limit;
  std::string m_dumpDir;
  std::atomic<long> m_count{0};
};

bool ParseCount(const char* text, long* value) {
  char* end = nullptr;
  errno = 0;
  // Base 10; errno catches overflow, end checks reject empty or trailing text, and values below 1
  // are refused, so "0", "5x" and "" all fail.
  const long v = std::strtol(text, &end, 10);
  if (errno || end == text || *end || v < 1) return false;
  *value = v;
  return true;
}

template <class T>
struct Released {
  // The manager is released through its non-delegating reference instead of deleted, so the
  // unique_ptr drops the reference taken at creation on every return.
  void operator()(T* p) const { p->NonDelegatingRelease(); }
};

}  // namespace

int main(int argc, char** argv) {
  std::string input, dumpDir;
  long frames = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Every option takes a value, so any last argument, known or not, is refused as missing its
    // value.
    if (i + 1 >= argc) return Refuse("missing value after " + arg);
    if (arg == "--input") {
      input = argv[++i];
    } else if (arg == "--frames") {
      if (!ParseCount(argv[++i], &frames)) return Refuse("--frames takes a count of 1 or more");
    } else if (arg == "--dump") {
      dumpDir = argv[++i];
    } else {
      return Refuse("unknown argument " + arg + "; usage: graph_probe --input FILE [--frames N] [--dump DIR]");
    }
  }
  if (input.empty()) return Refuse("usage: graph_probe --input FILE [--frames N] [--dump DIR]");
  struct stat st {};
  // The input must be an existing regular file; a folder is refused too.
  if (stat(input.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Refuse("no such file: " + input);
  if (!dumpDir.empty()) {
    // Dumping writes pictures only while counting, so it needs a frame count and an existing
    // folder.
    if (!frames) return Refuse("--dump needs --frames");
    if (stat(dumpDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Refuse("no such folder: " + dumpDir);
  }

  // Each registration runs only if the previous one succeeded; the first failure is reported with
  // exit code 1.
  HRESULT hr = RegisterStreamingRuntime();
  if (SUCCEEDED(hr)) hr = RegisterFilterKit();
  if (SUCCEEDED(hr)) hr = RegisterWindowsMedia();
  if (FAILED(hr)) return Fail("cannot set up the streaming runtime", hr);

  // All splitter and decoder bits set, so every gated splitter and every decoder at full merit is
  // available.
  auto* manager = new CFGManagerCustom("graph_probe", nullptr, ~0u, ~0u);
  manager->NonDelegatingAddRef();
  std::unique_ptr<CFGManagerCustom, Released<CFGManagerCustom>> graph(manager);

  const std::wstring name = Utf8ToWide(input);
  CComPtr<IBaseFilter> source;
  int sourceType = 0;
  // The input path serves as both the file name and the source filter's name; the manager reports
  // which source type it chose.
  hr = graph->AddSourceFilterEx(name.c_str(), name.c_str(), &source, &sourceType);
  if (FAILED(hr)) return Fail("cannot open " + input, hr);
  std::printf("source_type %s\n", SourceTypeName(sourceType));

  std::vector<CComPtr<IPin>> outputs;
  for (auto& pin : graphutil::FilterPins(source)) {
    if (!graphutil::PinHasDirection(pin, PINDIR_OUTPUT)) continue;
    PrintPin(pin);
    outputs.push_back(pin);
  }

  LONGLONG duration = 0;
  // Duration is asked of the source filter, else of its first output pin; a failure prints 0.
  CComQIPtr<IMediaSeeking> seeking(source);
  if (!seeking && !outputs.empty()) seeking = outputs.front();
  if (!seeking || FAILED(seeking->GetDuration(&duration))) duration = 0;
  // Units of 100 ns, so 20000000 prints 2.000.
  std::printf("duration %.3f\n", duration / 1e7);
  // Flushed so the lines already printed appear even if rendering later fails or stops the
  // process.
  std::fflush(stdout);
  if (!frames) return 0;

  // One counting sink per kind, on the first pin of that kind.
  CCountingSink* sinks[2] = {};
  // At most one video and one audio sink: slot 0 video, slot 1 audio, each on the first pin of its
  // kind; pins whose first type is neither are left unconnected.
  for (auto& pin : outputs) {
    const auto types = graphutil::PinMediaTypes(pin);
    if (types.empty()) continue;
    const bool video = types.front().majortype == MEDIATYPE_Video;
    if (!video && types.front().majortype != MEDIATYPE_Audio) continue;
    if (sinks[video ? 0 : 1]) continue;
    HRESULT sinkHr = S_OK;
    auto* sink = new CCountingSink(video, frames, dumpDir, &sinkHr);
    CComPtr<IBaseFilter> filter;
    sink->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter.p));
    hr = graph->AddFilter(filter, video ? L"Video sink" : L"Audio sink");
    // An intelligent connect, so the graph may insert decoders or converters until the sink
    // accepts RGB or 16-bit PCM.
    if (SUCCEEDED(hr)) hr = graph->Connect(pin, sink->GetPin(0));
    if (FAILED(hr)) return Fail(std::string("cannot render the ") + (video ? "video" : "audio"), hr);
    sinks[video ? 0 : 1] = sink;
  }
  if (!sinks[0] && !sinks[1]) return Fail("nothing to render", VFW_E_CANNOT_RENDER);

  CComQIPtr<IMediaFilter> mediaFilter(static_cast<IGraphBuilder*>(graph.get()));
  // With no reference clock, samples render as soon as they arrive rather than at their
  // presentation times.
  if (mediaFilter) mediaFilter->SetSyncSource(nullptr);  // as fast as the filters go
  CComQIPtr<IMediaControl> control(static_cast<IGraphBuilder*>(graph.get()));
  CComQIPtr<IMediaEvent> events(static_cast<IGraphBuilder*>(graph.get()));
  if (!control || !events) return Fail("the graph cannot run", E_NOINTERFACE);
  hr = control->Run();
  if (FAILED(hr)) return Fail("cannot run the graph", hr);
  // Until the end, an error, or enough pictures.
  LONG code = 0;
  for (;;) {
    // Polls every 20 ms; S_OK means the graph signalled completion or an error.
    if (events->WaitForCompletion(20, &code) == S_OK) break;
    // Only the video count ends the run early; audio alone plays to the end.
    if (sinks[0] && sinks[0]->Count() >= frames) break;
  }
  control->Stop();
  // 0 and EC_COMPLETE count as success; any other event code exits with 1.
  if (code != 0 && code != EC_COMPLETE) return Fail("the graph stopped", E_FAIL);
  // Clamped because pictures can still arrive after the limit is reached and before Stop takes
  // effect.
  std::printf("video_frames %ld\n", sinks[0] ? std::min(sinks[0]->Count(), frames) : 0L);
  std::printf("audio_samples %ld\n", sinks[1] ? sinks[1]->Count() : 0L);
  return 0;
}
