// Writes the seed corpus of every fuzz target: fuzz_seeds FOLDER makes FOLDER/<target>/seed-N.
// The D2V seeds are projects and streams made by the test fixture code; the others are small
// well-formed examples of what each parser reads. A target added later gets its seeds by adding
// one entry to the table at the end.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dshow/filterdata.h"
#include "platform/dshow/uuids.h"
#include "tests/sourcefilters/d2v_fixture.h"
#include "tests/sourcefilters/dsm_writer.h"

namespace {

using Seeds = std::vector<std::string>;

// Each seed is the project text, a zero byte, then the stream, the same layout the d2v target
// splits. The project names the stream "s.mpg", which is where that target writes the stream part.
// The four variants cover an elementary or a program stream, progressive or interlaced frames,
// 4:2:0 or 4:2:2 sampling, and idct values 1 to 4.
Seeds D2vSeeds() {
  Seeds seeds;
  struct Variant {
    bool programStream, interlaced, yuv422;
    int idct;
  } variants[] = {{false, false, false, 1}, {true, false, false, 3}, {false, true, false, 2}, {true, true, true, 4}};
  for (const Variant& v : variants) {
    d2vtest::EncodeOptions o;
    o.width = 48;
    o.height = 32;
    o.frames = 8;
    o.gop = 4;
    o.interlaced = v.interlaced;
    o.alternateScan = v.interlaced;
    o.yuv422 = v.yuv422;
    const d2vtest::EncodedStream s = d2vtest::Encode(o);
    const std::vector<uint8_t> bytes = v.programStream ? d2vtest::MuxProgramStream(s, "vob") : s.es;
    d2vtest::ProjectLayout layout;
    layout.files = {"s.mpg"};
    // The stream type is 1 for the muxed program stream and 0 for the elementary one, matching the
    // bytes chosen above.
    layout.streamType = v.programStream ? 1 : 0;
    layout.idct = v.idct;
    // The GOP lines come from scanning the same bytes that go into the seed, so the project's
    // positions point into this stream.
    layout.gops = d2vtest::GopLinesFrom(d2vtest::ScanStream(bytes, v.programStream));
    std::string seed = d2vtest::ProjectText(layout);
    seed.push_back('\0');
    seed.append(bytes.begin(), bytes.end());
    seeds.push_back(std::move(seed));
  }
  return seeds;
}

Seeds CheckBytesSeeds() {
  // The length is given because the literal contains zero bytes, which would end a string built
  // from a plain C string.
  const std::string riff("RIFF\x10\0\0\0AVI LIST", 16);
  // The second seed tests blanks around fields, an explicit mask and a negative offset counted
  // from the file's end. The third tests a partial F0 mask on one byte.
  return {std::string("0,4,,52494646,8,4,,41564920") + '\0' + riff,
          std::string("0, 4, FFFFFFFF, 52494646, -4, 2, , 0000") + '\0' + riff,
          std::string("0,3,,000001,4,1,F0,B0") + '\0' + std::string("\0\0\x01\xBA\x44", 5)};
}

Seeds FilterDataSeeds() {
  static const REGPINTYPES types[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_Avi}, {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
  static const REGPINMEDIUM medium{GUID_NULL, 1, 2};
  // The first pin is an input with one type and no mediums. The second is an output pin with a
  // medium and a pin category.
  const REGFILTERPINS2 pins[] = {{0, 1, 1, &types[0], 0, nullptr, nullptr},
                                 {REG_PINFLAG_B_OUTPUT, 1, 1, &types[1], 1, &medium, &MEDIATYPE_Video}};
  Seeds seeds;
  // This gives two seeds: one with only the first pin and one with both pins.
  for (ULONG count : {1u, 2u}) {
    REGFILTER2 filter{};
    filter.dwVersion = 2;
    filter.dwMerit = 0x600000;
    filter.cPins2 = count;
    filter.rgPins2 = pins;
    std::vector<BYTE> bytes;
    // A failed encode is skipped, so this can return fewer than two seeds.
    if (SUCCEEDED(EncodeFilterData(filter, &bytes))) seeds.emplace_back(bytes.begin(), bytes.end());
  }
  return seeds;
}

// Small DSM files: with and without index, garbage between packets, chapters and resources.
Seeds DsmSeeds() {
  Seeds seeds;
  for (bool index : {true, false}) {
    dsmtest::FixtureOptions o;
    o.frames = 12;
    o.width = 8;
    o.height = 8;
    o.keyEvery = 4;
    o.index = index;
    // Garbage goes only with the index and fonts only without it, so the two files cover all four
    // features.
    o.garbage = index;
    o.font = !index;
    const dsmtest::Fixture f = dsmtest::MakeFixture(o);
    seeds.emplace_back(f.bytes.begin(), f.bytes.end());
  }
  return seeds;
}

// The names cover a plain path, a URL with a query, a percent-escaped file URL, a backslash path,
// leading blanks, a port and a localhost file URL.
Seeds SourceNameSeeds() {
  return {"/home/user/movie.avi",    "http://example.invalid/a/b.mp4?x=1",
          "file:///tmp/a%20b.mkv",   "C:\\v\\a.b.avi",
          "  mms://host/stream",     "rtsp://h:554/s.sdp",
          "file://localhost/x.%41VI"};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
    return 2;
  }
  // Each name becomes the subfolder for that target's seeds.
  const std::vector<std::pair<const char*, std::function<Seeds()>>> targets = {
      {"d2v", D2vSeeds},
      {"checkbytes", CheckBytesSeeds},
      {"filterdata", FilterDataSeeds},
      {"sourcename", SourceNameSeeds},
      {"dsm", DsmSeeds},
  };
  for (const auto& [name, make] : targets) {
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / name;
    std::filesystem::create_directories(folder);
    const Seeds seeds = make();
    for (size_t i = 0; i < seeds.size(); ++i) {
      const std::string path = (folder / ("seed-" + std::to_string(i))).string();
      FILE* f = std::fopen(path.c_str(), "wb");
      // A short write counts as a failure and stops the whole run with exit code 1.
      if (!f || std::fwrite(seeds[i].data(), 1, seeds[i].size(), f) != seeds[i].size()) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
        if (f) std::fclose(f);
        return 1;
      }
      std::fclose(f);
    }
    std::printf("%s: %zu seeds\n", name, seeds.size());
  }
  return 0;
}
