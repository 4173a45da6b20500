// The DSM file reader: headers, payload readers, packet search over garbage, seek positions with
// and without an index, and damaged files.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "platform/atl/comptr.h"
#include "platform/dshow/uuids.h"
#include "sourcefilters/dsm/DSMSplitterFile.h"
#include "tests/sourcefilters/dsm_writer.h"
#include "tests/sourcefilters/memory_reader.h"

namespace {

using dsmtest::Bytes;
using dsmtest::DsmWriter;

struct Bags : IDSMResourceBagImpl, IDSMChapterBagImpl {
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
};

struct Opened {
  HRESULT hr = E_FAIL;
  Bags bags;
  std::unique_ptr<CDSMSplitterFile> file;
};

std::unique_ptr<Opened> Open(const Bytes& bytes, LONGLONG available = -1) {
  auto o = std::make_unique<Opened>();
  auto* reader = new dsmtest::CMemoryReader(bytes, available);
  CComPtr<IAsyncReader> r;
  reader->NonDelegatingQueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&r.p));
  o->file = std::make_unique<CDSMSplitterFile>(r, o->hr, o->bags, o->bags);
  return o;
}

// File info, one video stream, and a first time-stamped sample at `first`.
DsmWriter Minimal(int64_t first = 0) {
  DsmWriter w;
  w.FileInfo(0, {});
  w.MediaType(1, dsmtest::VideoType(16, 16, 400000));
  w.Sample(1, true, first, 400000, Bytes(8, 1));
  return w;
}

// Junk after the packets, up to half a block: the least a file needs for the tail pass, which
// finds its duration and its index at the end.
const Bytes& WithTailPass(DsmWriter& w) {
  if (w.Size() < 32768) w.Garbage(32768 - w.Size(), 9);
  return w.bytes;
}

// Reads every packet after the headers as the streaming loop does; returns the samples.
std::vector<Packet> StreamAll(CDSMSplitterFile& file) {
  std::vector<Packet> out;
  file.Seek(0);
  while (file.GetPos() < file.GetLength()) {
    int type = 0;
    int64_t len = 0;
    if (!file.SyncToNextPacket(type, len)) {
      if (file.AtEnd()) break;
      continue;
    }
    const int64_t payload = file.GetPos();
    Packet p;
    if (type == DSM_PACKET_SAMPLE && file.ReadSamplePacket(len, &p, true)) out.push_back(std::move(p));
    file.Seek(payload + len);
  }
  return out;
}

TEST(DsmReader, ReadsEveryHeaderWithAnyLengthSize) {
  DsmWriter w;
  w.FileInfo(1, {{"TITL", "First"}, {"TITL", "Second"}, {"DESC", "x"}}, 8);
  w.StreamInfo(3, {{"NAME", "Commentary"}}, 2);
  w.MediaType(3, dsmtest::AudioType(44100, 2), 3);
  CMediaType bare;  // exactly 53 bytes: no format block
  bare.InitMediaType();
  bare.majortype = MEDIATYPE_Text;
  w.MediaType(9, bare, 4);
  w.MediaType(3, dsmtest::AudioType(48000, 1), 5);  // replaces the first
  w.Chapters({{5000000, "B"}, {1000000, "A"}});     // a negative delta, sorted on reading
  w.Resource(0, "f.ttf", "font", "application/x-truetype-font", dsmtest::TinyFont());
  w.Resource(1, "packed", "", "x/y", Bytes{1, 2});  // compressed: ignored
  w.Sample(3, true, std::nullopt, 0, Bytes{1}, 6);  // a sample without time stamp in the headers
  w.Sample(3, true, 20000000, 400000, Bytes(4, 0), 7);
  w.Garbage(40000, 2);  // over half a block: the tail pass reads the whole file again
  w.Sample(3, true, 30000000, 400000, Bytes(4, 0), 1);
  ASSERT_LT(w.Size(), 65536u);
  auto o = Open(w.bytes);
  ASSERT_EQ(o->hr, S_OK);
  CDSMSplitterFile& f = *o->file;
  EXPECT_EQ(f.m_fim["TITL"], L"Second");
  EXPECT_EQ(f.m_fim["DESC"], L"x");
  EXPECT_EQ(f.m_sim[3]["NAME"], L"Commentary");
  ASSERT_EQ(f.m_mts.size(), 2u);
  EXPECT_EQ(reinterpret_cast<const WAVEFORMATEX*>(f.m_mts[3].pbFormat)->nSamplesPerSec, 48000u);
  EXPECT_EQ(f.m_mts[9].cbFormat, 0u);
  EXPECT_EQ(f.m_mts[9].majortype, MEDIATYPE_Text);
  EXPECT_EQ(f.m_rtFirst, 20000000);
  EXPECT_EQ(f.m_rtDuration, 30400000 - 20000000);
  // A short file read by the header pass and by the tail pass holds each chapter and resource once.
  ASSERT_EQ(o->bags.m_chapters.size(), 2u);
  EXPECT_EQ(o->bags.m_chapters[0].rt, 1000000);
  EXPECT_EQ(o->bags.m_chapters[0].name, CStringW(L"A"));
  EXPECT_EQ(o->bags.m_chapters[1].rt, 5000000);
  ASSERT_EQ(o->bags.m_resources.size(), 1u);
  EXPECT_EQ(o->bags.m_resources[0].name, CStringW(L"f.ttf"));
  EXPECT_EQ(o->bags.m_resources[0].data, dsmtest::TinyFont());
}

TEST(DsmReader, SampleTimesByTheirFlags) {
  struct Case {
    std::optional<int64_t> start;
    int64_t duration;
    REFERENCE_TIME wantStart, wantStop;
  };
  const Case cases[] = {
      {std::nullopt, 0, DSM_TIME_NONE_START, DSM_TIME_NONE_STOP},
      {0, 0, 0, 0},  // k 0, sign 0: time 0
      {-20000000, 400000, -20000000, -19600000},
      {0x123456789ABCLL, 0xFFFFFF, 0x123456789ABCLL, 0x123456789ABCLL + 0xFFFFFF},
  };
  for (const Case& c : cases) {
    DsmWriter w = Minimal();
    w.Sample(5, false, c.start, c.duration, Bytes{9, 8, 7});
    auto o = Open(w.bytes);
    ASSERT_EQ(o->hr, S_OK);
    const auto samples = StreamAll(*o->file);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[1].TrackNumber, 5u);
    EXPECT_FALSE(samples[1].bSyncPoint);
    EXPECT_EQ(samples[1].rtStart, c.wantStart);
    EXPECT_EQ(samples[1].rtStop, c.wantStop);
    EXPECT_EQ(samples[1].data, (Bytes{9, 8, 7}));
  }
  // A sample without time stamp whose d field is not 0 still has all its bytes as data.
  DsmWriter w = Minimal();
  w.Packet(DSM_PACKET_SAMPLE, Bytes{4, 0x40 | 3, 1, 2, 3});
  auto o = Open(w.bytes);
  const auto samples = StreamAll(*o->file);
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[1].data, (Bytes{1, 2, 3}));
}

TEST(DsmReader, RefusesWhatIsNoDsmFile) {
  DsmWriter version2;
  version2.FileInfo(2, {});
  version2.MediaType(1, dsmtest::VideoType(16, 16, 400000));
  version2.Sample(1, true, 0, 1, Bytes{});
  DsmWriter notFirst;  // the first packet is not file info
  notFirst.MediaType(1, dsmtest::VideoType(16, 16, 400000));
  notFirst.Sample(1, true, 0, 1, Bytes{});
  DsmWriter noTypes;
  noTypes.FileInfo(0, {});
  noTypes.Sample(1, true, 0, 1, Bytes{});
  DsmWriter gapInHeaders = Minimal();
  gapInHeaders.bytes.insert(gapInHeaders.bytes.begin() + 7, 'x');  // a gap between two header packets
  DsmWriter shortType;  // a video type whose format block cannot hold its header
  shortType.FileInfo(0, {});
  CMediaType video = dsmtest::VideoType(16, 16, 1);
  video.ReallocFormatBuffer(40);
  shortType.MediaType(1, video);
  shortType.Sample(1, true, 0, 1, Bytes{});
  const Bytes notDsm = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0};
  for (const Bytes& bytes : {version2.bytes, notFirst.bytes, noTypes.bytes, gapInHeaders.bytes, shortType.bytes, notDsm,
                             Bytes{}, Bytes{'D', 'S', 'M', 'S'}}) {
    EXPECT_EQ(Open(bytes)->hr, E_FAIL);
  }
}

TEST(DsmReader, HeadersEndingInAnUntimedSampleStillOpen) {
  DsmWriter w;
  w.FileInfo(0, {});
  w.MediaType(1, dsmtest::VideoType(16, 16, 400000));
  w.Sample(1, true, std::nullopt, 0, Bytes{1});
  w.Garbage(100, 1);
  auto o = Open(w.bytes);
  EXPECT_EQ(o->hr, S_OK);
  EXPECT_EQ(o->file->m_rtFirst, 0);
}

TEST(DsmReader, NegativeFirstTimeKeepsTimesAndShortensTheDuration) {
  DsmWriter w = Minimal(-20000000);
  w.Sample(1, true, 10000000, 400000, Bytes(8, 1));
  auto o = Open(WithTailPass(w));
  ASSERT_EQ(o->hr, S_OK);
  EXPECT_EQ(o->file->m_rtFirst, 0);
  // last stop 10.04 s minus first -2 s, shortened by 2 s
  EXPECT_EQ(o->file->m_rtDuration, 10400000);
}

TEST(DsmReader, DurationOfShortAndOfPartlyAvailableFiles) {
  // The last sample lies right after the headers, the rest of the file is junk: a tail pass that
  // starts at offset 0 finds it.
  struct Case {
    const char* what;
    size_t size;
    LONGLONG available;
    REFERENCE_TIME duration;
  };
  const Case cases[] = {
      {"under half a block: no tail pass", 32767, 32767, 0},
      {"half a block: one block from offset 0", 32768, 32768, 80400000},
      {"exactly one block", 65536, 65536, 80400000},
      {"not all of it available", 65536, 65535, 0},
  };
  for (const Case& c : cases) {
    DsmWriter w = Minimal(0);
    w.Sample(1, true, 80000000, 400000, Bytes(8, 1));
    ASSERT_LT(w.Size(), c.size);
    w.Garbage(c.size - w.Size(), 3);
    ASSERT_EQ(w.Size(), c.size);
    EXPECT_EQ(Open(w.bytes, c.available)->file->m_rtDuration, c.duration) << c.what;
  }
}

TEST(DsmReader, IndexThatDoesNotFitIsDropped) {
  const std::vector<std::pair<int64_t, int64_t>> entries = {{0, 0}, {10000000, 5}};
  struct Case {
    const char* what;
    Bytes payload;
    size_t want;
  };
  const Bytes whole = dsmtest::SyncPointPayload(entries);
  Bytes overrun = whole;
  overrun.push_back(0x70);  // a last entry announcing 7 time bytes, of which one is there
  overrun.push_back(1);
  const Case cases[] = {
      {"whole", whole, 2},
      {"last entry one byte short", Bytes(whole.begin(), whole.end() - 1), 0},
      {"overrun", overrun, 0},
      {"past the end of the file", dsmtest::SyncPointPayload({{0, 0}, {10000000, 1 << 20}}), 0},
      {"out of time order", dsmtest::SyncPointPayload({{10000000, 0}, {0, 5}}), 0},
  };
  for (const Case& c : cases) {
    DsmWriter w = Minimal();
    w.Packet(DSM_PACKET_SYNC_POINTS, c.payload);
    auto o = Open(WithTailPass(w));
    ASSERT_EQ(o->hr, S_OK) << c.what;
    EXPECT_EQ(o->file->m_sps.size(), c.want) << c.what;
  }
}

TEST(DsmReader, LookupSyncPointIndex) {
  const std::vector<DSM_SYNC_POINT> sps = {{0, 0}, {10, 100}, {20, 200}, {30, 300}, {40, 400}};
  const std::pair<REFERENCE_TIME, int> cases[] = {{-1, -1}, {0, 0},  {9, 0},  {10, 1},
                                                  {25, 2},  {39, 3}, {40, 4}, {1000, 4}};
  for (const auto& [t, want] : cases) EXPECT_EQ(LookupSyncPointIndex(sps, t), want) << t;
  EXPECT_EQ(LookupSyncPointIndex({}, 5), -1);
}

TEST(DsmReader, SeekPositionThroughTheIndexAndWithout) {
  dsmtest::FixtureOptions options;
  options.width = 160;
  options.height = 120;  // about 57 KB per frame: the file is over 2 MiB, so the search halves it
  options.frames = 50;
  options.firstTime = 100000000;  // 10 s
  for (bool index : {true, false}) {
    options.index = index;
    const auto fixture = dsmtest::MakeFixture(options);
    ASSERT_GT(fixture.bytes.size(), 2u << 20);
    auto o = Open(fixture.bytes);
    ASSERT_EQ(o->hr, S_OK);
    CDSMSplitterFile& f = *o->file;
    EXPECT_EQ(f.m_rtFirst, 100000000);
    EXPECT_EQ(f.m_rtDuration, 50 * 400000);
    EXPECT_EQ(f.m_sps.size(), index ? 5u : 0u);
    EXPECT_EQ(f.FindSeekPosition(0), index ? fixture.keyFramePositions[0] : 0);
    EXPECT_EQ(f.FindSeekPosition(-5), 0);
    // Frame 35 is asked for: streaming starts at key frame 30.
    EXPECT_EQ(f.FindSeekPosition(35 * 400000), fixture.keyFramePositions[3]) << index;
    // The file search backs up from the packet of the frame asked for, so a key frame asked
    // for exactly starts one key frame earlier; the index gives it exactly.
    EXPECT_EQ(f.FindSeekPosition(30 * 400000), fixture.keyFramePositions[index ? 3 : 2]) << index;
    EXPECT_EQ(f.FindSeekPosition(12 * 400000), fixture.keyFramePositions[1]) << index;
  }
}

TEST(DsmReader, OneIndexEntryIsNotUsed) {
  DsmWriter w = Minimal();
  w.Sample(1, true, 400000, 400000, Bytes(8, 1));
  w.SyncPoints({{400000, 0}});
  auto o = Open(WithTailPass(w));
  ASSERT_EQ(o->file->m_sps.size(), 1u);
  // The index would say byte 0; the file search gives the first sample's packet.
  EXPECT_GT(o->file->FindSeekPosition(400000), 0);
}

// Truncated copies, flipped bytes and lengths that point past the end: every one opens or is
// refused, and streaming and seeking end.
TEST(DsmReader, DamagedFilesNeverCrashOrHang) {
  dsmtest::FixtureOptions options;
  options.frames = 20;
  const Bytes good = dsmtest::MakeFixture(options).bytes;
  std::vector<Bytes> damaged;
  for (size_t cut : {size_t{5}, size_t{60}, good.size() / 3, good.size() - 1})
    damaged.emplace_back(good.begin(), good.begin() + cut);
  std::mt19937 random(7);
  for (int copy = 0; copy < 12; ++copy) {
    Bytes b = good;
    for (size_t i = copy % 2 ? 0 : 400; i < b.size(); ++i) {
      if (random() % 150 == 0) b[i] ^= static_cast<uint8_t>(1 + random() % 255);
    }
    damaged.push_back(std::move(b));
  }
  // Lengths rewritten to 8-byte values: huge, just past the end, and wrapping to negative.
  for (uint64_t length : {~uint64_t{0}, uint64_t{0x7FFFFFFFFFFFFFFF}, uint64_t{good.size()}}) {
    DsmWriter w = Minimal();
    Bytes p = dsmtest::SamplePayload(1, true, 400000, 1, Bytes(16, 1));
    w.Packet(DSM_PACKET_SAMPLE, p, 8);
    for (int i = 0; i < 8; ++i) w.bytes[w.Size() - p.size() - 8 + i] = static_cast<uint8_t>(length >> (56 - 8 * i));
    w.Sample(1, true, 800000, 1, Bytes(4, 1));
    damaged.push_back(w.bytes);
  }
  // Payloads shorter than their fixed fields.
  for (int type :
       {DSM_PACKET_MEDIA_TYPE, DSM_PACKET_SAMPLE, DSM_PACKET_RESOURCE, DSM_PACKET_CHAPTERS, DSM_PACKET_STREAM_INFO}) {
    DsmWriter w = Minimal();
    w.Packet(type, Bytes{1});
    w.Packet(type, Bytes{});
    w.Packet(DSM_PACKET_SAMPLE, Bytes{1, 0x3F, 1, 2});  // k 7 and d 7 in a 4-byte payload
    w.Sample(1, true, 800000, 1, Bytes(4, 1));
    damaged.push_back(w.bytes);
  }
  for (const Bytes& b : damaged) {
    auto o = Open(b);
    if (FAILED(o->hr)) continue;
    for (const Packet& p : StreamAll(*o->file)) EXPECT_LE(p.data.size(), b.size());
    for (REFERENCE_TIME t : {REFERENCE_TIME{1}, o->file->m_rtDuration / 2, o->file->m_rtDuration + 1, INT64_MAX}) {
      const int64_t pos = o->file->FindSeekPosition(t);
      EXPECT_GE(pos, 0);
      EXPECT_LE(pos, static_cast<int64_t>(b.size()));
    }
  }
}

}  // namespace
