/*
 * Builds the version-8 system profiles and the profile objects that describe streams.
 * SystemProfileStreams turns a table row into an audio stream and a video stream, whose coded
 * types are made by WaveType and VideoInfoType. CreateProfile wraps such a list in a CWMProfile,
 * and each of its GetStream calls makes a fresh CWMStreamConfig holding a copy of one stream.
 * ReadProfileStreams goes the other way, reading any IWMProfile back into ProfileStream values.
 * UncompressedInputType derives, from a stream's coded type, the raw type a writer input accepts.
 */
#include "platform/wmsdk/profiles.h"

#include <new>

#include "platform/com/unknown.h"
#include "platform/wmsdk/media_props.h"

namespace wmsdk {
namespace {

constexpr WORD WAVE_FORMAT_WMAUDIO2 = 0x0161;
constexpr DWORD FOURCC_WMV2 = 0x32564D57;  // 'WMV2'

// Frame sizes, rates and bit rates the wmv2 and wmav2 encoders honour (wmav2 needs at least
// 24 kbps per stream).
const std::vector<SystemProfile> kProfiles = {
    {L"Video 8 for dial-up modems (176 x 144, 15 fps, 56 Kbps)", 176, 144, 15, 1, 24000, 22050, 1, 32000},
    {L"Video 8 for broadband (320 x 240, 30 fps, 256 Kbps)", 320, 240, 30, 1, 224000, 44100, 2, 32000},
    {L"Video 8 for local area network (320 x 240, 30 fps, 512 Kbps)", 320, 240, 30, 1, 448000, 44100, 2, 64000},
    {L"Video 8 standard (320 x 240, 30 fps, 768 Kbps)", 320, 240, 30, 1, 704000, 44100, 2, 64000},
    {L"Video 8 for fast networks (640 x 480, 30 fps, 1 Mbps)", 640, 480, 30, 1, 936000, 44100, 2, 64000},
    {L"Video 8 high rate (640 x 480, 30 fps, 1500 Kbps)", 640, 480, 30, 1, 1372000, 44100, 2, 128000},
    {L"Video 8 archive (720 x 480, 30 fps, 2 Mbps)", 720, 480, 30, 1, 1872000, 44100, 2, 128000},
};

// Holds the configuration of one stream as its own copy of the ProfileStream. The object is
// read-only, and GetType answers the stream's major type.
class CWMStreamConfig : public CUnknown, public IWMStreamConfig, public IWMMediaProps {
 public:
  explicit CWMStreamConfig(ProfileStream s) : CUnknown("CWMStreamConfig", nullptr), m_s(std::move(s)) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IWMStreamConfig::kIID) return GetInterface(static_cast<IWMStreamConfig*>(this), ppv);
    if (riid == IWMMediaProps::kIID) return GetInterface(static_cast<IWMMediaProps*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT GetStreamType(GUID* p) override {
    if (!p) return E_POINTER;
    *p = m_s.major;
    return S_OK;
  }
  HRESULT GetStreamNumber(WORD* p) override {
    if (!p) return E_POINTER;
    *p = m_s.number;
    return S_OK;
  }
  // Stream and connection names follow CopyName's protocol with a WORD count: a null buffer asks
  // for the length, terminator included.
  HRESULT GetStreamName(WCHAR* name, WORD* pcch) override { return CopyName(m_s.name, name, pcch); }
  HRESULT GetConnectionName(WCHAR* name, WORD* pcch) override { return CopyName(m_s.connection, name, pcch); }
  HRESULT GetBitrate(DWORD* p) override {
    if (!p) return E_POINTER;
    *p = m_s.bitrate;
    return S_OK;
  }
  HRESULT GetType(GUID* p) override { return GetStreamType(p); }
  // The coded type goes out through WriteMediaType's size protocol, so a caller can first ask for
  // the size with a null block.
  HRESULT GetMediaType(WM_MEDIA_TYPE* pType, DWORD* pcb) override { return WriteMediaType(m_s.compressed, pType, pcb); }
  // The system profiles are fixed.
  HRESULT SetMediaType(WM_MEDIA_TYPE*) override { return E_NOTIMPL; }

 private:
  const ProfileStream m_s;
};

// A profile is a name and an ordered list of streams, and neither changes after construction.
class CWMProfile : public CUnknown, public IWMProfile {
 public:
  CWMProfile(std::wstring name, std::vector<ProfileStream> streams)
      : CUnknown("CWMProfile", nullptr), m_name(std::move(name)), m_streams(std::move(streams)) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IWMProfile::kIID) return GetInterface(static_cast<IWMProfile*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT GetVersion(WMT_VERSION* p) override {
    if (!p) return E_POINTER;
    *p = WMT_VER_8_0;
    return S_OK;
  }
  HRESULT GetName(WCHAR* name, DWORD* pcch) override { return CopyName(m_name, name, pcch); }
  // The description is the same text as the name.
  HRESULT GetDescription(WCHAR* text, DWORD* pcch) override { return CopyName(m_name, text, pcch); }
  HRESULT GetStreamCount(DWORD* p) override {
    if (!p) return E_POINTER;
    *p = static_cast<DWORD>(m_streams.size());
    return S_OK;
  }
  // Each call makes a new configuration object, so two calls for one index return two distinct
  // objects with the same content.
  HRESULT GetStream(DWORD index, IWMStreamConfig** pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (index >= m_streams.size()) return E_INVALIDARG;
    return NewConfig(m_streams[index], pp);
  }
  HRESULT GetStreamByNumber(WORD number, IWMStreamConfig** pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    // The first stream with a matching number wins. With no match the answer is
    // NS_E_INVALID_REQUEST, not the E_INVALIDARG that GetStream gives for an index out of range.
    for (const ProfileStream& s : m_streams)
      if (s.number == number) return NewConfig(s, pp);
    return NS_E_INVALID_REQUEST;
  }

 private:
  static HRESULT NewConfig(const ProfileStream& s, IWMStreamConfig** pp) {
    auto* obj = new (std::nothrow) CWMStreamConfig(s);
    if (!obj) return E_OUTOFMEMORY;
    obj->NonDelegatingAddRef();
    *pp = obj;
    return S_OK;
  }
  const std::wstring m_name;
  const std::vector<ProfileStream> m_streams;
};

// Converts a frame rate given as num/den frames per second into 100 ns units per frame. For
// example, 30/1 gives 10000000 * 1 / 30 = 333333, and a zero or negative numerator gives 0.
REFERENCE_TIME FrameTime(int num, int den) { return num > 0 ? 10000000LL * den / num : 0; }

}  // namespace

CMediaType VideoInfoType(const GUID& subtype, DWORD compression, WORD bits, int width, int height,
                         REFERENCE_TIME frameTime, DWORD bitrate) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  // If the format buffer cannot be had, the type is returned with its major, sub and format types
  // set but no format block.
  if (!vih) return mt;
  vih->dwBitRate = bitrate;
  vih->AvgTimePerFrame = frameTime;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = bits;
  vih->bmiHeader.biCompression = compression;
  // Only uncompressed RGB gets an image size and a fixed sample size. Coded video gets a size of 0
  // and is marked temporally compressed, so a 176 x 144 WMV2 type carries no sample size.
  vih->bmiHeader.biSizeImage = compression == BI_RGB ? DibSize(vih->bmiHeader) : 0;
  mt.SetTemporalCompression(compression != BI_RGB);
  if (compression == BI_RGB) mt.SetSampleSize(vih->bmiHeader.biSizeImage);
  return mt;
}

CMediaType WaveType(const GUID& subtype, WORD tag, int rate, int channels, WORD bits, DWORD bytesPerSecond,
                    WORD blockAlign) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  auto* wfx = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  if (!wfx) return mt;
  wfx->wFormatTag = tag;
  wfx->nChannels = static_cast<WORD>(channels);
  wfx->nSamplesPerSec = static_cast<DWORD>(rate);
  wfx->nAvgBytesPerSec = bytesPerSecond;
  wfx->nBlockAlign = blockAlign;
  wfx->wBitsPerSample = bits;
  // The sample size is the block alignment; for example, 16-bit stereo PCM with an alignment of 4
  // gives samples of 4 bytes.
  mt.SetSampleSize(blockAlign);
  return mt;
}

const std::vector<SystemProfile>& SystemProfiles() { return kProfiles; }

// Stream numbers and names are fixed: audio is always stream 1 and comes first in the list, and
// video is stream 2.
std::vector<ProfileStream> SystemProfileStreams(const SystemProfile& p) {
  ProfileStream audio;
  audio.major = WMMEDIATYPE_Audio;
  audio.number = 1;
  audio.name = L"Audio Stream";
  audio.connection = L"Audio0";
  audio.bitrate = p.audioBitrate;
  // The audio's bytes per second is its bit rate divided by 8, so 32000 bps gives 4000. The block
  // alignment of the coded sound is left at 0.
  audio.compressed = WaveType(FourCCGuid(WAVE_FORMAT_WMAUDIO2), WAVE_FORMAT_WMAUDIO2, p.sampleRate, p.channels, 16,
                              p.audioBitrate / 8, 0);
  ProfileStream video;
  video.major = WMMEDIATYPE_Video;
  video.number = 2;
  video.name = L"Video Stream";
  video.connection = L"Video0";
  video.bitrate = p.videoBitrate;
  // The video header has 24 bits, the table's frame size, the frame time from FrameTime and the
  // table's video bit rate. For example, the dial-up row gets 176 x 144 at 666666 per frame.
  video.compressed = VideoInfoType(FourCCGuid(FOURCC_WMV2), FOURCC_WMV2, 24, p.width, p.height,
                                   FrameTime(p.fpsNum, p.fpsDen), p.videoBitrate);
  return {audio, video};
}

CMediaType UncompressedInputType(const ProfileStream& s) {
  if (s.major == WMMEDIATYPE_Video) {
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(s.compressed.pbFormat);
    // A coded type without the expected format block yields an empty CMediaType, which the caller
    // must treat as no type.
    if (s.compressed.formattype != FORMAT_VideoInfo || !vih || s.compressed.cbFormat < sizeof(VIDEOINFOHEADER))
      return CMediaType();
    // The height's sign is dropped, so the RGB32 type is built with a positive height whatever the
    // coded header held. The frame time carries over and the bit rate is left at 0.
    return VideoInfoType(MEDIASUBTYPE_RGB32, BI_RGB, 32, vih->bmiHeader.biWidth, std::abs(vih->bmiHeader.biHeight),
                         vih->AvgTimePerFrame, 0);
  }
  const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(s.compressed.pbFormat);
  if (s.compressed.formattype != FORMAT_WaveFormatEx || !wfx || s.compressed.cbFormat < sizeof(WAVEFORMATEX))
    return CMediaType();
  // PCM at 16 bits takes 2 bytes per channel, so stereo at 44100 Hz gives an alignment of 4 and
  // 176400 bytes per second.
  const WORD align = static_cast<WORD>(wfx->nChannels * 2);
  return WaveType(MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM, static_cast<int>(wfx->nSamplesPerSec), wfx->nChannels, 16,
                  wfx->nSamplesPerSec * align, align);
}

// Reads each stream's type, number, bit rate, connection name and coded type only through the
// public interfaces, so it works on any IWMProfile, not just those made here. The stream name is
// not read. The first failure ends the read and leaves in out the streams read so far.
HRESULT ReadProfileStreams(IWMProfile* profile, std::vector<ProfileStream>* out) {
  if (!profile || !out) return E_POINTER;
  out->clear();
  DWORD count = 0;
  HRESULT hr = profile->GetStreamCount(&count);
  if (FAILED(hr)) return hr;
  for (DWORD i = 0; i < count; ++i) {
    IWMStreamConfig* config = nullptr;
    hr = profile->GetStream(i, &config);
    if (FAILED(hr)) return hr;
    ProfileStream s;
    IWMMediaProps* props = nullptr;
    hr = config->GetStreamType(&s.major);
    if (SUCCEEDED(hr)) hr = config->GetStreamNumber(&s.number);
    if (SUCCEEDED(hr)) hr = config->GetBitrate(&s.bitrate);
    WORD cch = 0;
    // The connection name takes two calls: first a null buffer to learn the count, terminator
    // included, then a buffer of exactly that size.
    if (SUCCEEDED(hr)) hr = config->GetConnectionName(nullptr, &cch);
    if (SUCCEEDED(hr)) {
      std::wstring name(cch, L'\0');
      hr = config->GetConnectionName(name.data(), &cch);
      // Building the string from c_str drops the terminator the buffer held, so the string holds
      // only the name's characters.
      s.connection = name.c_str();
    }
    // The media type is reached through the configuration's IWMMediaProps. Both references are
    // released before a failure returns.
    if (SUCCEEDED(hr)) hr = config->QueryInterface(&props);
    if (SUCCEEDED(hr)) hr = ReadMediaType(props, &s.compressed);
    SafeRelease(props);
    config->Release();
    if (FAILED(hr)) return hr;
    out->push_back(std::move(s));
  }
  return S_OK;
}

HRESULT CreateSystemProfile(size_t index, IWMProfile** ppProfile) {
  if (!ppProfile) return E_POINTER;
  *ppProfile = nullptr;
  if (index >= kProfiles.size()) return E_INVALIDARG;
  // Each call builds the streams anew from the table row, so separate profile objects never share
  // stream data.
  return CreateProfile(kProfiles[index].name, SystemProfileStreams(kProfiles[index]), ppProfile);
}

HRESULT CreateProfile(const std::wstring& name, std::vector<ProfileStream> streams, IWMProfile** ppProfile) {
  if (!ppProfile) return E_POINTER;
  auto* obj = new (std::nothrow) CWMProfile(name, std::move(streams));
  if (!obj) return E_OUTOFMEMORY;
  obj->NonDelegatingAddRef();
  *ppProfile = obj;
  return S_OK;
}

}  // namespace wmsdk
