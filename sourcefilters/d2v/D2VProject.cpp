// Opening and closing a project: the text format, the input files, the frame list, the geometry
// and the buffers.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sourcefilters/d2v/D2VDecoder.h"
#include "sourcefilters/d2v/D2VIdct.h"
#include "sourcefilters/d2v/D2VProjectText.h"
#include "platform/win/file_snapshot.h"

namespace {

// The project must begin with these 18 characters; ParseProject reads at most 18 characters of the
// first line and compares them.
constexpr char kSignature[] = "DVD2AVIProjectFile";
// ReadWholeFile fails as soon as the text grows past 256 MiB.
constexpr size_t kMaxProjectBytes = 256u << 20;
// ParseProject fails rather than store more per-picture flags than this.
constexpr size_t kMaxPictures = 4000000;
constexpr int kMaxDimension = 4096;  // beyond every MPEG-2 level
// Checked in SetUpDecoder against the coded width times height, after both are rounded up to whole
// macroblocks.
constexpr int64_t kMaxCodedArea = 4096LL * 2304;

// A file the project names, opened as every source opens a name: a regular file only, without
// waiting on a pipe put in its place, and the run's input only while it is the file loaded.
std::FILE* OpenProjectFile(const char* path) {
  // fdopen wraps the descriptor for stdio reads; when fdopen fails, the descriptor is closed here
  // so it does not leak.
  const int fd = OpenForReading(path);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "rb");
  if (!f) close(fd);
  return f;
}

// Reads in 64 KiB chunks. A chunk shorter than requested ends the loop, and the read then counts
// as successful only if the stream has no error. Growing past kMaxProjectBytes fails even if the
// rest would fit. An empty file succeeds with empty text, which the signature check then rejects.
bool ReadWholeFile(const char* path, std::string& text) {
  std::FILE* f = OpenProjectFile(path);
  if (!f) return false;
  text.clear();
  char chunk[65536];
  bool ok = true;
  for (;;) {
    const size_t got = std::fread(chunk, 1, sizeof chunk, f);
    text.append(chunk, got);
    if (text.size() > kMaxProjectBytes) {
      ok = false;
      break;
    }
    if (got < sizeof chunk) {
      ok = !std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  return ok;
}

// Keeps the trailing slash so names can be appended directly: "/p/x.d2v" gives "/p/". A bare
// "x.d2v" gives an empty string, which turns off the directory-relative candidates in
// OpenInputFile.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// The CPU check runs once and is cached in a function-local static. On other architectures the
// answer is false, so ParseProject replaces transform 2 with transform 1 there.
bool CD2VDecoder::HasIntegerSse() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = __builtin_cpu_supports("sse") != 0;
  return has;
#else
  return false;
#endif
}

// Evaluates the cached check once at construction, before any project is parsed.
CD2VDecoder::CD2VDecoder() { (void)HasIntegerSse(); }

CD2VDecoder::~CD2VDecoder() { CloseProject(); }

// Order matters: the input files must be open before SetUpDecoder seeks into file 0, and the
// geometry SetUpDecoder derives sizes AllocateBuffers. On any failure FALSE comes back with
// m_bOpen still false, and what was opened so far is released by the next CloseProject, which the
// destructor also runs.
BOOL CD2VDecoder::OpenProject(const char* path, BOOL yuy2Output) {
  CloseProject();
  if (!path) return FALSE;
  std::string text;
  if (!ReadWholeFile(path, text)) return FALSE;
  if (!ParseProject(text, DirectoryOf(path))) return FALSE;
  if (!SetUpDecoder()) return FALSE;
  SetYUY2Output(yuy2Output != FALSE);
  if (!AllocateBuffers()) return FALSE;
  // Set to an index no GOP has and a frame number no frame has, so nothing counts as already
  // decoded right after opening.
  m_nCachedGop = static_cast<uint32_t>(m_gops.size());
  m_nLastFrame = -1;
  m_bOpen = true;
  return TRUE;
}

// Tries the name as written, then with backslashes turned into slashes, then relative to the
// project's directory, then only its last component in that directory. Example: "C:\v\a.vob" with
// directory "/p/" yields "C:\v\a.vob", "C:/v/a.vob", "/p/C:\v\a.vob" and "/p/a.vob". The first
// candidate that opens and reports a size is kept, and file and size are appended together, so
// indices follow the project's list.
bool CD2VDecoder::OpenInputFile(const std::string& name, const std::string& projectDir) {
  std::vector<std::string> candidates{name};
  std::string slashed = name;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  if (slashed != name) candidates.push_back(slashed);
  if (!projectDir.empty()) {
    if (!name.empty() && name[0] != '/') candidates.push_back(projectDir + name);
    const size_t base = slashed.find_last_of('/');
    if (base != std::string::npos) candidates.push_back(projectDir + slashed.substr(base + 1));
  }
  for (const std::string& candidate : candidates) {
    std::FILE* f = OpenProjectFile(candidate.c_str());
    if (!f) continue;
    // The size comes from seeking to the end and later bounds GOP sector numbers, so a file whose
    // size cannot be learned is skipped like one that will not open.
    if (std::fseek(f, 0, SEEK_END) != 0) {
      std::fclose(f);
      continue;
    }
    const long size = std::ftell(f);
    std::rewind(f);
    if (size < 0) {
      std::fclose(f);
      continue;
    }
    m_files.push_back(f);
    m_fileSizes.push_back(static_cast<uint64_t>(size));
    return true;
  }
  return false;
}

// Fields are read in a fixed order, and any missing or malformed keyword line rejects the whole
// project.
bool CD2VDecoder::ParseProject(const std::string& text, const std::string& projectDir) {
  d2v::ProjectText in(text);
  if (in.ReadLinePart(18) != kSignature) return false;

  int64_t fileCount = 0;
  // Next come the file count and then, for each file, a length and a name of up to that many
  // characters.
  if (!in.ReadInt(fileCount) || fileCount < 1 || fileCount > kMaxFiles) return false;
  for (int64_t i = 0; i < fileCount; ++i) {
    int64_t length = 0;
    if (!in.ReadInt(length) || length < 1 || length > kMaxFileNameLength) return false;
    in.SkipSpace();
    std::string name = in.ReadLinePart(static_cast<size_t>(length));
    while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
    // Names lose trailing carriage returns and spaces first, so CRLF projects still name real
    // files; every listed file must open.
    if (name.empty() || !OpenInputFile(name, projectDir)) return false;
  }

  std::string line;
  int64_t v[6] = {};
  // Succeeds only when the next non-blank line yields exactly the given number of conversions; the
  // values land in v.
  auto keyword = [&](const char* format, int conversions) {
    return in.ReadNonBlankLine(line) && d2v::ScanLine(line, format, v, 6) == conversions;
  };
  if (!keyword("Stream_Type=%d,%X,%X", 3)) return false;
  // Any nonzero type becomes 1, which makes FillNextWord follow video packets instead of reading
  // the files as one raw stream.
  m_nStreamType = v[0] != 0 ? 1 : 0;
  if (!keyword("iDCT_Algorithm=%d", 1)) return false;
  // Only the four transforms exist: any other number would leave every block untransformed.
  if (v[0] < 1 || v[0] > 4) return false;
  m_nIdct = static_cast<int>(v[0]);
  // Transform 2 needs integer SSE and falls back to transform 1 without it. Transforms 3 and 4
  // build their tables here, before any block is decoded.
  if (m_nIdct == 2 && !HasIntegerSse()) m_nIdct = 1;
  if (m_nIdct == 3) d2v::InitIdctFloat();
  if (m_nIdct == 4) d2v::InitIdctReference();
  if (!keyword("YUVRGB_Scale=%d", 1)) return false;
  m_nYuvRgbScale = v[0] != 0 ? 1 : 0;
  if (!in.ReadNonBlankLine(line)) return false;
  if (d2v::ScanLine(line, "Luminance=%d,%d", v, 6) == 2) {
    // Gain and offset are clamped to ±65536. The neutral pair 128 and 0 leaves adjustment off, and
    // AllocateBuffers only allocates the adjusted-luma plane when adjustment is on.
    m_nLumaGain = static_cast<int>(std::clamp<int64_t>(v[0], -65536, 65536));
    m_nLumaOffset = static_cast<int>(std::clamp<int64_t>(v[1], -65536, 65536));
    m_bLumaAdjust = !(m_nLumaGain == 128 && m_nLumaOffset == 0);
  } else if (d2v::ScanLine(line, "Luminance_Filter=%d,%d", v, 6) == 2) {
    // The filter form of the line is accepted, but its values are not used: luma stays neutral.
    m_nLumaGain = 128;
    m_nLumaOffset = 0;
    m_bLumaAdjust = false;
  } else {
    return false;
  }
  if (!keyword("Picture_Size=%d,%d,%d,%d,%d,%d", 6)) return false;
  // Only the first four of the six values are kept, as crop margins: SetUpDecoder takes 0 and 1
  // off the height and 2 and 3 off the width.
  for (int i = 0; i < 4; ++i) {
    if (v[i] < 0 || v[i] > kMaxDimension) return false;
    m_nCrop[i] = static_cast<int>(v[i]);
  }
  if (!keyword("Field_Operation=%d", 1)) return false;
  if (v[0] < 0 || v[0] > 2) return false;
  m_nFieldOperation = static_cast<int>(v[0]);
  if (!keyword("Frame_Rate=%d", 1)) return false;
  // Clamped so the value fits an int; CD2VStream rejects zero and negative rates.
  m_nFrameRate = static_cast<int>(std::clamp<int64_t>(v[0], -1, 1000000000));
  // The Location values are required but not kept.
  if (!keyword("Location=%d,%X,%d,%X", 4)) return false;

  // GOP lines and per-picture flags: a stream of decimal tokens.
  std::vector<uint8_t> flags;
  // Each token is one picture's flags unless it is 7, which opens a GOP: a decimal file index and
  // a hexadecimal sector follow, then the flags of the GOP's first picture. A negative token, a
  // token of 9 or more, or text that is not a number ends the list.
  for (;;) {
    int64_t token = 0;
    if (!in.ReadInt(token)) break;
    if (token < 0 || token >= 9) break;
    if (token == 7) {
      int64_t file = 0;
      uint64_t sector = 0;
      if (!in.ReadInt(file) || !in.ReadHex(sector)) break;
      if (file < 0 || file >= static_cast<int64_t>(m_files.size())) return false;
      // Sectors are 2048 bytes, so a 5000-byte file has (5000+2047)/2048 = 3 sectors, and any
      // sector of 3 or higher is rejected.
      if (sector >= (m_fileSizes[file] + 2047) / 2048) return false;  // past the file's end
      if (m_gops.size() >= kMaxGops) return false;
      D2V_GOP_ENTRY gop;
      // The GOP starts at the picture about to be appended.
      gop.firstPicture = static_cast<uint32_t>(flags.size());
      gop.file = static_cast<int32_t>(file);
      gop.position = sector * 2048;
      m_gops.push_back(gop);
      if (!in.ReadInt(token)) break;
    } else if (m_gops.empty()) {
      return false;  // picture flags before the first GOP line
    }
    // Flags come from the token: token 3 gives 3, tokens 2 and 8 give 2, token 1 gives 1 and token
    // 0 gives 0.
    if (flags.size() >= kMaxPictures) return false;
    // bit 0: repeat_first_field; bit 1: top_field_first
    flags.push_back(static_cast<uint8_t>((token & 1) | (((token >> 1) != 0) ? 2 : 0)));
  }
  m_nPictureCount = static_cast<uint32_t>(flags.size());
  // At least three pictures are needed, because BuildFrameList drops frames that touch the last
  // two.
  if (m_gops.empty() || m_nPictureCount < 3) return false;
  return BuildFrameList(flags);
}

// Maps pictures to output frames. Each frame names the picture that supplies its top field and the
// picture that supplies its bottom field.
bool CD2VDecoder::BuildFrameList(const std::vector<uint8_t>& flags) {
  auto repeats = [&](uint32_t p) { return (flags[p] & 1) != 0; };
  auto topFirst = [&](uint32_t p) { return (flags[p] & 2) != 0; };
  m_frames.clear();
  m_bFirstFieldTop = topFirst(0);
  auto push = [&](uint32_t top, uint32_t bottom) {
    // Trimming removes a few frames at the end: the limit is checked again afterwards.
    if (m_frames.size() >= kMaxFrames + 8) return false;
    D2V_FRAME_ENTRY e;
    e.topPicture = top;
    e.bottomPicture = bottom;
    m_frames.push_back(e);
    return true;
  };

  // Here every frame is a whole picture, and the repeat flags only drive dropping or doubling.
  // When plain pictures outnumber repeated ones by the threshold (3 at first, 5 after the first
  // such event), the picture is dropped; when repeated pictures lead by the threshold, it is
  // emitted twice. The counts then restart. Example: if the first three pictures are plain, the
  // third is dropped.
  if (m_nFieldOperation == 1) {
    int repeated = 0, plain = 0;
    bool locked = false;
    for (uint32_t p = 0; p < m_nPictureCount; ++p) {
      (repeats(p) ? repeated : plain)++;
      const int threshold = locked ? 5 : 3;
      if (plain - repeated == threshold) {
        repeated = plain = 0;
        locked = true;
        continue;
      }
      if (!push(p, p)) return false;
      if (repeated - plain == threshold) {
        repeated = plain = 0;
        locked = true;
        if (!push(p, p)) return false;
      }
    }
  } else {
    // Here a repeated field carries into the following frames. Once a field is pending, each
    // picture is paired with it and its own field of that parity becomes pending, until a repeat
    // of the other parity completes a frame from the two pending fields. Example: picture 0
    // repeats top-first, picture 1 is plain and picture 2 repeats bottom-first; the frames are
    // (0,0), (0,1), (1,2) and (2,2), four frames from three pictures.
    D2V_FRAME_ENTRY pending;
    bool topPending = false, bottomPending = false;
    for (uint32_t p = 0; p < m_nPictureCount; ++p) {
      if (topPending) {
        if (!push(pending.topPicture, p)) return false;
        pending = D2V_FRAME_ENTRY();
        pending.topPicture = p;
      } else if (bottomPending) {
        if (!push(p, pending.bottomPicture)) return false;
        pending = D2V_FRAME_ENTRY();
        pending.bottomPicture = p;
      } else if (!push(p, p)) {
        return false;
      }
      if (!repeats(p)) continue;
      if (!topPending && !bottomPending) pending = D2V_FRAME_ENTRY();
      if (topFirst(p)) {
        pending.topPicture = p;
        if (bottomPending) {
          if (!push(pending.topPicture, pending.bottomPicture)) return false;
          topPending = bottomPending = false;
        } else {
          topPending = true;
        }
      } else {
        pending.bottomPicture = p;
        if (topPending) {
          if (!push(pending.topPicture, pending.bottomPicture)) return false;
          topPending = bottomPending = false;
        } else {
          bottomPending = true;
        }
      }
    }
    // Shifts one field by a frame. For the field that picture 0 shows first, each frame takes the
    // next frame's picture, the last frame keeps its own, and the first-field parity flips.
    if (m_nFieldOperation == 2) {
      m_bFirstFieldTop = !m_bFirstFieldTop;
      const bool shiftTop = topFirst(0);
      for (size_t i = 0; i + 1 < m_frames.size(); ++i) {
        if (shiftTop)
          m_frames[i].topPicture = m_frames[i + 1].topPicture;
        else
          m_frames[i].bottomPicture = m_frames[i + 1].bottomPicture;
      }
    }
  }

  // The last two pictures never appear: decoding them would need pictures past the end.
  const uint32_t limit = m_nPictureCount - 2;
  // With 10 pictures the limit is 8, so trailing frames that use picture 8 or 9 are removed. In
  // mode 1 both fields come from one picture, so only the top picture is checked.
  while (!m_frames.empty()) {
    const D2V_FRAME_ENTRY& last = m_frames.back();
    const bool usesTail = last.topPicture >= limit || (m_nFieldOperation != 1 && last.bottomPicture >= limit);
    if (!usesTail) break;
    m_frames.pop_back();
  }
  // The cap is checked after trimming, because push allowed up to 8 extra frames.
  if (m_frames.empty() || m_frames.size() > kMaxFrames) return false;
  // Adjacent frames that reuse a picture are marked on both sides; mode 1 frames are never marked.
  if (m_nFieldOperation != 1) {
    for (size_t i = 0; i + 1 < m_frames.size(); ++i) {
      const D2V_FRAME_ENTRY& a = m_frames[i];
      const D2V_FRAME_ENTRY& b = m_frames[i + 1];
      if (a.topPicture == b.topPicture || a.topPicture == b.bottomPicture || a.bottomPicture == b.topPicture ||
          a.bottomPicture == b.bottomPicture) {
        m_frames[i].sharesWithNext = 1;
        m_frames[i + 1].sharesWithPrevious = 1;
      }
    }
  }
  // True when no frame mixes the fields of two pictures.
  m_bSinglePicture = std::all_of(m_frames.begin(), m_frames.end(),
                                 [](const D2V_FRAME_ENTRY& f) { return f.topPicture == f.bottomPicture; });
  return true;
}

// Seeks to the start of the first file and scans start codes up to the MPEG-2 sequence header,
// whose values fix the geometry for the whole project.
bool CD2VDecoder::SetUpDecoder() {
  if (!SeekStream(0, 0)) return false;
  for (;;) {
    if (!NextStartCode()) return false;
    if (GetBits(32) == 0x1B3) break;
  }
  ParseSequenceHeader();
  // Only MPEG-2 video in 4:2:0 or 4:2:2 of a sane size is decodable.
  if (!m_bSequenceExtension) return false;
  if (m_nChromaFormat != 1 && m_nChromaFormat != 2) return false;
  if (m_nHorizontalSize <= 0 || m_nVerticalSize <= 0) return false;
  if (m_nHorizontalSize > kMaxDimension || m_nVerticalSize > kMaxDimension) return false;

  m_nMbWidth = (m_nHorizontalSize + 15) / 16;
  // Interlaced sequences round the height to a multiple of 32, so both fields get whole macroblock
  // rows. Example: 1080 lines give 2*34 = 68 rows and a coded height of 1088, while a progressive
  // 480 gives 30 rows, 480.
  m_nMbHeight = m_nProgressiveSequence ? (m_nVerticalSize + 15) / 16 : 2 * ((m_nVerticalSize + 31) / 32);
  m_nCodedWidth = 16 * m_nMbWidth;
  m_nCodedHeight = 16 * m_nMbHeight;
  if (static_cast<int64_t>(m_nCodedWidth) * m_nCodedHeight > kMaxCodedArea) return false;
  // Chroma planes are half the coded width. 4:2:0 also halves the height, and the block count per
  // macroblock is 6 for 4:2:0 or 8 for 4:2:2.
  m_nChromaWidth = m_nCodedWidth / 2;
  m_nChromaHeight = m_nChromaFormat == 1 ? m_nCodedHeight / 2 : m_nCodedHeight;
  m_nBlockCount = m_nChromaFormat == 1 ? 6 : 8;
  // The sizes seen at opening are kept apart from the header fields that later headers may
  // overwrite.
  m_nOpenHorizontal = m_nHorizontalSize;
  m_nOpenVertical = m_nVerticalSize;
  m_nOpenChromaFormat = m_nChromaFormat;

  // Crop margins must leave a picture; YUY2 pairs need an even left margin and clip width.
  m_nClipWidth = m_nCodedWidth - m_nCrop[2] - m_nCrop[3];
  m_nClipHeight = m_nCodedHeight - m_nCrop[0] - m_nCrop[1];
  // Example: a coded width of 720 with margins 8 and 8 clips to 704, so both the left margin and
  // the width are even.
  if (m_nClipWidth <= 0 || m_nClipHeight <= 0) return false;
  if ((m_nCrop[2] & 1) || (m_nClipWidth & 1)) return false;
  return true;
}

// Each store gets a full luma plane and two chroma planes at the coded size. The 4:2:2 and 4:4:4
// chroma buffers and the weave buffer, at 4 bytes per clip pixel, are allocated whatever the
// output format.
bool CD2VDecoder::AllocateBuffers() {
  const size_t lumaSize = static_cast<size_t>(m_nCodedWidth) * m_nCodedHeight;
  const size_t chromaSize = static_cast<size_t>(m_nChromaWidth) * m_nChromaHeight;
  if (!m_blocks.Allocate(12 * 64)) return false;
  for (D2VPlaneStore& store : m_stores) {
    if (!store.plane[0].Allocate(lumaSize) || !store.plane[1].Allocate(chromaSize) ||
        !store.plane[2].Allocate(chromaSize))
      return false;
    // Reference stores start black rather than zero, like an empty picture.
    std::memset(store.plane[0].Get(), 16, lumaSize);
    std::memset(store.plane[1].Get(), 128, chromaSize);
    std::memset(store.plane[2].Get(), 128, chromaSize);
  }
  // Needed only when the luminance line asked for a non-neutral adjustment.
  if (m_bLumaAdjust && !m_adjustedLuma.Allocate(lumaSize)) return false;
  const size_t half422 = static_cast<size_t>(m_nCodedWidth / 2) * m_nCodedHeight;
  if (!m_u422.Allocate(half422) || !m_v422.Allocate(half422)) return false;
  if (!m_u444.Allocate(lumaSize) || !m_v444.Allocate(lumaSize)) return false;
  if (!m_weave.Allocate(static_cast<size_t>(m_nClipWidth) * m_nClipHeight * 4)) return false;
  return true;
}

// Returns the object to its unopened state so OpenProject can run again. Files are closed in
// reverse order of opening, and the crop, luma and clip fields go back to their neutral values.
void CD2VDecoder::CloseProject() {
  m_gops.clear();
  m_frames.clear();
  FreeCache();
  for (auto it = m_files.rbegin(); it != m_files.rend(); ++it) std::fclose(*it);
  m_files.clear();
  m_fileSizes.clear();
  for (D2VPlaneStore& store : m_stores)
    for (auto& plane : store.plane) plane.Free();
  m_adjustedLuma.Free();
  m_u422.Free();
  m_v422.Free();
  m_u444.Free();
  m_v444.Free();
  m_weave.Free();
  m_blocks.Free();
  m_nPictureCount = 0;
  m_bOpen = false;
  m_nLastFrame = -1;
  m_bSecondField = false;
  m_nCurrentFile = 0;
  m_bSequenceExtension = false;
  m_nCrop[0] = m_nCrop[1] = m_nCrop[2] = m_nCrop[3] = 0;
  m_bLumaAdjust = false;
  m_nLumaGain = 128;
  m_nLumaOffset = 0;
  m_nClipWidth = m_nClipHeight = 0;
  m_nOutputRowBytes = 0;
}
