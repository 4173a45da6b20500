/*
 * Builds DSM byte streams in memory for tests. Each packet method of DsmWriter turns its arguments
 * into a payload and passes it to Packet, which appends the sync word, a header byte, a big-endian
 * length and the payload to the shared bytes buffer. Packets land in call order, so callers write
 * the file, stream and media-type packets before any sample. MakeFixture drives the writer through
 * a whole file and records key-frame positions from Size() just before each key sample, and
 * WriteBytes saves the result.
 */
#include "tests/sourcefilters/dsm_writer.h"

#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

#include "platform/dshow/formats.h"
#include "platform/dshow/uuids.h"
#include "tests/media/test_media.h"

namespace dsmtest {

namespace {

// Counts the bytes v needs by shifting out one byte at a time: 0 gives 0, 0x1234 gives 2.
int BytesFor(uint64_t v) {
  int n = 0;
  while (v) {
    ++n;
    v >>= 8;
  }
  return n;
}

// Appends the low n bytes of v, most significant first, and drops any higher bytes: v = 0x1234
// with n = 2 gives 0x12 0x34.
void PutBE(Bytes& out, uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The zero terminator is the only thing that marks where each variable-length string ends.
void PutString(Bytes& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
}

// Writes Data1, Data2 and Data3 little-endian byte by byte, whatever the host order, then Data4's
// eight bytes as they are.
void PutGuid(Bytes& out, const GUID& g) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(g.Data1 >> (8 * i)));
  for (int i = 0; i < 2; ++i) out.push_back(static_cast<uint8_t>(g.Data2 >> (8 * i)));
  for (int i = 0; i < 2; ++i) out.push_back(static_cast<uint8_t>(g.Data3 >> (8 * i)));
  out.insert(out.end(), g.Data4, g.Data4 + 8);
}

// The first byte holds the version or the stream id. Then comes each property's four-character key
// and its zero-terminated value. A key of any other length throws.
Bytes PropertyPayload(uint8_t first, const Properties& props) {
  Bytes p{first};
  for (const auto& [key, value] : props) {
    if (key.size() != 4) throw std::invalid_argument("property keys have four characters");
    p.insert(p.end(), key.begin(), key.end());
    PutString(p, value);
  }
  return p;
}

}  // namespace

void DsmWriter::Packet(int type, const Bytes& payload, int lengthSize) {
  // With lengthSize 0 the writer uses the fewest bytes, but at least one, so an empty payload
  // still has a length field. A 300-byte payload takes 2.
  const int n = lengthSize ? lengthSize : std::max(1, BytesFor(payload.size()));
  for (char c : std::string("DSMS")) bytes.push_back(static_cast<uint8_t>(c));
  // The type is shifted above the low three bits, which hold the length size minus one, so sizes 1
  // to 8 fit. Type 4 with 2 length bytes gives 0x21.
  bytes.push_back(static_cast<uint8_t>(type << 3 | (n - 1)));
  PutBE(bytes, payload.size(), n);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
}

void DsmWriter::FileInfo(int version, const Properties& props, int lengthSize) {
  Packet(0, PropertyPayload(static_cast<uint8_t>(version), props), lengthSize);
}

void DsmWriter::StreamInfo(uint8_t id, const Properties& props, int lengthSize) {
  Packet(1, PropertyPayload(id, props), lengthSize);
}

// Nothing marks where the format block ends, so it must stay the last field of the payload.
Bytes MediaTypePayload(uint8_t id, const AM_MEDIA_TYPE& mt) {
  Bytes p{id};
  PutGuid(p, mt.majortype);
  PutGuid(p, mt.subtype);
  // Bit 31 flags fixed-size samples and bit 30 temporal compression. The sample size is cut to the
  // low 30 bits.
  PutBE(p,
        (mt.bFixedSizeSamples ? 1u << 31 : 0u) | (mt.bTemporalCompression ? 1u << 30 : 0u) |
            (mt.lSampleSize & 0x3FFFFFFF),
        4);
  PutGuid(p, mt.formattype);
  // When cbFormat is zero, pbFormat is never read.
  if (mt.cbFormat) p.insert(p.end(), mt.pbFormat, mt.pbFormat + mt.cbFormat);
  return p;
}

void DsmWriter::MediaType(uint8_t id, const AM_MEDIA_TYPE& mt, int lengthSize) {
  Packet(2, MediaTypePayload(id, mt), lengthSize);
}

void DsmWriter::Chapters(const std::vector<std::pair<int64_t, std::string>>& marks) {
  Bytes p;
  int64_t previous = 0;
  for (const auto& [time, name] : marks) {
    // Each mark is coded relative to the one before, starting from zero. Marks at 0 and 500 give
    // deltas 0 and 500, and the first of these takes no magnitude bytes.
    const int64_t delta = time - previous;
    const uint64_t magnitude = static_cast<uint64_t>(delta < 0 ? -delta : delta);
    const int k = BytesFor(magnitude);
    // The sign goes in bit 7 and the magnitude byte count in bits 4 to 6. A delta of -300 gives
    // 0xA0, followed by 0x01 0x2C.
    p.push_back(static_cast<uint8_t>((delta < 0 ? 0x80 : 0) | k << 4));
    PutBE(p, magnitude, k);
    PutString(p, name);
    previous = time;
  }
  Packet(3, p);
}

Bytes SamplePayload(uint8_t id, bool sync, std::optional<int64_t> start, int64_t duration, const Bytes& data) {
  Bytes p{id};
  // An untimed sample carries only the sync flag and bit 6, with no start or duration bytes.
  if (!start) {
    p.push_back(static_cast<uint8_t>((sync ? 0x80 : 0) | 0x40));
  } else {
    const uint64_t magnitude = static_cast<uint64_t>(*start < 0 ? -*start : *start);
    const int k = BytesFor(magnitude);
    const int d = BytesFor(static_cast<uint64_t>(duration));
    // Bit 7 is sync, bit 6 a negative start, bits 3 to 5 the start byte count and bits 0 to 2 the
    // duration byte count. A sync sample starting at 400000 with duration 400000 (3 bytes each)
    // gives 0x9B.
    p.push_back(static_cast<uint8_t>((sync ? 0x80 : 0) | (*start < 0 ? 0x40 : 0) | k << 3 | d));
    PutBE(p, magnitude, k);
    PutBE(p, static_cast<uint64_t>(duration), d);
  }
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

void DsmWriter::Sample(uint8_t id, bool sync, std::optional<int64_t> start, int64_t duration, const Bytes& data,
                       int lengthSize) {
  Packet(4, SamplePayload(id, sync, start, duration, data), lengthSize);
}

Bytes SyncPointPayload(const std::vector<std::pair<int64_t, int64_t>>& entries) {
  Bytes p;
  int64_t time = 0, pos = 0;
  // Time and position are both coded against the previous entry, starting from zero. Time keeps
  // its sign in bit 7, and the position delta is written unsigned with its byte count shifted left
  // by one.
  for (const auto& [t, fp] : entries) {
    const int64_t dt = t - time;
    const uint64_t magnitude = static_cast<uint64_t>(dt < 0 ? -dt : dt);
    const uint64_t dp = static_cast<uint64_t>(fp - pos);
    const int k = BytesFor(magnitude), n = BytesFor(dp);
    p.push_back(static_cast<uint8_t>((dt < 0 ? 0x80 : 0) | k << 4 | n << 1));
    PutBE(p, magnitude, k);
    PutBE(p, dp, n);
    time = t;
    pos = fp;
  }
  return p;
}

void DsmWriter::SyncPoints(const std::vector<std::pair<int64_t, int64_t>>& entries) {
  Packet(5, SyncPointPayload(entries));
}

void DsmWriter::Resource(int compression, const std::string& name, const std::string& desc, const std::string& mime,
                         const Bytes& data) {
  // The compression code sits in the top two bits of the first byte. The raw data comes after the
  // three strings and runs to the packet end.
  Bytes p{static_cast<uint8_t>(compression << 6)};
  PutString(p, name);
  PutString(p, desc);
  PutString(p, mime);
  p.insert(p.end(), data.begin(), data.end());
  Packet(6, p);
}

void DsmWriter::Garbage(size_t n, uint32_t seed) {
  // A fixed seed makes the same junk each time, so the fixture bytes are reproducible.
  std::mt19937 random(seed);
  // Letters other than 'D' can never form the sync word.
  for (size_t i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>('E' + random() % 20));
}

// Positive height means a bottom-up picture. The sample size is one padded picture: 64x48 gives a
// stride of 192 and 9216 bytes.
CMediaType VideoType(int width, int height, int64_t avgTimePerFrame) {
  CMediaType mt;
  mt.InitMediaType();
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = MEDIASUBTYPE_RGB24;
  mt.formattype = FORMAT_VideoInfo;
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  vih->AvgTimePerFrame = avgTimePerFrame;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = 24;
  vih->bmiHeader.biSizeImage = static_cast<DWORD>(DibWidthBytes(width, 24) * height);
  mt.bFixedSizeSamples = TRUE;
  mt.lSampleSize = vih->bmiHeader.biSizeImage;
  return mt;
}

// A block is 2 bytes per channel, so stereo at 44100 gives 4-byte blocks and 176400 bytes per
// second.
CMediaType AudioType(int rate, int channels) {
  CMediaType mt;
  mt.InitMediaType();
  mt.majortype = MEDIATYPE_Audio;
  mt.subtype = MEDIASUBTYPE_PCM;
  mt.formattype = FORMAT_WaveFormatEx;
  auto* wfx = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  wfx->wFormatTag = WAVE_FORMAT_PCM;
  wfx->nChannels = static_cast<WORD>(channels);
  wfx->nSamplesPerSec = static_cast<DWORD>(rate);
  wfx->wBitsPerSample = 16;
  wfx->nBlockAlign = static_cast<WORD>(2 * channels);
  wfx->nAvgBytesPerSec = wfx->nSamplesPerSec * wfx->nBlockAlign;
  mt.bFixedSizeSamples = TRUE;
  mt.lSampleSize = wfx->nBlockAlign;
  return mt;
}

CMediaType TextType() {
  CMediaType mt;
  mt.InitMediaType();
  mt.majortype = MEDIATYPE_Text;
  mt.subtype = GUID_NULL;
  mt.formattype = GUID_NULL;
  return mt;
}

Bytes TinyFont() {
  Bytes font = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return font;
}

Fixture MakeFixture(const FixtureOptions& o) {
  namespace media = scissel::testmedia;
  Fixture f;
  DsmWriter w;
  // Every header packet (file info, stream infos, media types and resources) is written before the
  // first sample.
  w.FileInfo(1, {{"TITL", "Painted frames"}, {"AUTH", "Tests"}});
  w.StreamInfo(o.videoId, o.videoProps);
  if (o.audio) w.StreamInfo(o.audioId, o.audioProps);
  w.MediaType(o.videoId, VideoType(o.width, o.height, o.frameDuration));
  if (o.audio) w.MediaType(o.audioId, AudioType(44100, 2));
  if (o.font) {
    w.Resource(0, "font.ttf", "A font", "application/x-truetype-font", TinyFont());
    w.Resource(0, "notes.txt", "Notes", "text/plain", Bytes{'h', 'i'});
  }

  const int stride = DibWidthBytes(o.width, 24);
  // One buffer is reused for every frame, and PaintFrameIndex repaints it each time.
  Bytes picture(static_cast<size_t>(stride) * o.height);
  std::vector<int16_t> pcm;
  std::vector<std::pair<int64_t, int64_t>> index;
  int64_t audioFrame = 0;
  for (int i = 0; i < o.frames; ++i) {
    // With the defaults, frame 10 starts at 10 × 400000 = 4000000, which is 0.4 s.
    const int64_t start = o.firstTime + i * o.frameDuration;
    media::PaintFrameIndex(picture.data(), o.width, o.height, stride, media::PixelLayout::Bgr24, true, i);
    const bool key = i % o.keyEvery == 0;
    if (key) {
      // Size is read before the sample is written, so the recorded position points at that
      // packet's sync word.
      f.keyFramePositions.push_back(static_cast<int64_t>(w.Size()));
      index.emplace_back(start, static_cast<int64_t>(w.Size()));
    }
    w.Sample(o.videoId, key, start, o.frameDuration, picture);
    if (o.audio) {
      // Sample frames up to the end of this video frame, at 44.1 kHz.
      const int64_t end = (i + 1) * o.frameDuration * 44100 / 10000000;
      // Each packet's frame count is the difference of rounded-down running ends, so rounding
      // never accumulates. With 400000 per frame, each end is a multiple of 1764, so every packet
      // holds 1764 frames.
      const int n = static_cast<int>(end - audioFrame);
      pcm.assign(static_cast<size_t>(n) * 2, 0);
      media::PaintTone(pcm.data(), n, 2, 44100, audioFrame);
      Bytes data(reinterpret_cast<const uint8_t*>(pcm.data()),
                 reinterpret_cast<const uint8_t*>(pcm.data() + pcm.size()));
      // Start and duration both come from the running sample counts, so consecutive audio packets
      // meet with no gap.
      const int64_t audioStart = o.firstTime + audioFrame * 10000000 / 44100;
      w.Sample(o.audioId, true, audioStart, end * 10000000 / 44100 - audioFrame * 10000000 / 44100, data);
      audioFrame = end;
    }
    // The junk length is 1 + (i % 7) × 13, which ranges from 1 to 79 bytes, seeded by the frame
    // index.
    if (o.garbage) w.Garbage(static_cast<size_t>(1 + i % 7 * 13), static_cast<uint32_t>(i));
  }
  // The middle mark uses frames / 2 rounded down: 50 frames puts it at 25 × 400000 = 10000000.
  if (o.chapter) w.Chapters({{o.firstTime, "Start"}, {o.firstTime + o.frames / 2 * o.frameDuration, "Middle"}});
  // The index follows every sample, so each position it holds is earlier in the file.
  if (o.index) w.SyncPoints(index);
  f.bytes = std::move(w.bytes);
  return f;
}

// Replaces any existing file, and throws runtime_error if opening or writing failed.
void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace dsmtest
