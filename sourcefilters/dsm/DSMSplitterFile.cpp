/*
 * Parses DSM files through the bit reader of CBaseSplitterFile. The constructor's ReadHeaders
 * walks the packets from offset 0, collecting properties, media types, chapters, resources and the
 * sync point index until the first timed sample fixes m_rtFirst. ReadTail then scans blocks
 * backward from the end for the duration and for any index, chapters or resources stored there.
 * SyncToPacket is the shared step: it finds the next sync word and checks that the stated length
 * fits, and every caller seeks past the payload afterward. FindSeekPosition uses the index when it
 * has at least two entries, and otherwise bisects the file and then backs up to key frames.
 */
#include "sourcefilters/dsm/DSMSplitterFile.h"

#include <algorithm>
#include <cstdint>

#include "platform/dshow/formats.h"
#include "platform/dshow/uuids.h"
#include "platform/kit/kit_uuids.h"
#include "platform/win/text.h"

namespace {

constexpr int64_t kBlock = 65536;            // tail pass and backward scans step by this much
constexpr int64_t kNarrowEnough = 0x100000;  // index-less seeking narrows the file to under this
// Caps the number of bisection steps, whatever the file's size.
constexpr int kMaxHalvings = 10;

// A format block shorter than the structure its format type names would be read past its end
// by every filter downstream: such a media type is refused.
bool FormatBlockFits(const CMediaType& mt) {
  // Format types not listed here are accepted at any size.
  const ULONG n = mt.cbFormat;
  if (mt.formattype == FORMAT_VideoInfo) return n >= sizeof(VIDEOINFOHEADER);
  if (mt.formattype == FORMAT_VideoInfo2) return n >= sizeof(VIDEOINFOHEADER2);
  if (mt.formattype == FORMAT_WaveFormatEx) {
    if (n < sizeof(WAVEFORMATEX)) return false;
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    // cbSize is read only after the base structure is known to fit, and the extra bytes it
    // announces must also be present.
    return n >= sizeof(WAVEFORMATEX) + wfx->cbSize;
  }
  return true;
}

// Signed sums of stored magnitudes wrap instead of overflowing.
REFERENCE_TIME AddSigned(REFERENCE_TIME a, bool negative, uint64_t magnitude) {
  // Unsigned arithmetic wraps with defined results, which signed overflow would not have.
  const uint64_t ua = static_cast<uint64_t>(a);
  return static_cast<REFERENCE_TIME>(negative ? ua - magnitude : ua + magnitude);
}

}  // namespace

CDSMSplitterFile::CDSMSplitterFile(IAsyncReader* pReader, HRESULT& hr, IDSMResourceBagImpl& res,
                                   IDSMChapterBagImpl& chap)
    : CBaseSplitterFile(pReader, hr, 2048, false, false) {
  if (SUCCEEDED(hr)) hr = ReadHeaders(res, chap);
}

// Shifts bytes into id until the last four read equal the sync word. limit + 4 lets a sync word
// begin up to limit bytes past the start, so a limit of 0 accepts only a packet at the current
// position.
bool CDSMSplitterFile::SyncToPacket(int64_t& syncpos, int& type, int64_t& len, int64_t limit) {
  BitByteAlign();
  uint32_t id = 0;
  int idBytes = 0;
  for (int64_t read = 0;;) {
    if (read >= limit + 4 || GetRemaining() < 3) return false;
    id = (id << 8) | static_cast<uint32_t>(BitRead(8));
    ++read;
    if (++idBytes < 4 || id != DSM_SYNC_WORD) continue;
    syncpos = GetPos() - 4;
    if (GetRemaining() >= 1) {
      type = static_cast<int>(BitRead(5));
      // The three bits give a length field of 1 to 8 bytes; for example, a value of 1 means a
      // 16-bit payload length.
      const int lensize = static_cast<int>(BitRead(3)) + 1;
      if (GetRemaining() >= lensize) {
        const uint64_t length = BitRead(lensize * 8);
        if (length <= static_cast<uint64_t>(GetRemaining())) {
          len = static_cast<int64_t>(length);
          return true;
        }
      }
    }
    // A header whose payload runs past the end of the file is no packet: search on after its
    // first byte (the counted bytes keep growing, so the search still ends).
    Seek(syncpos + 1);
    // The byte count is reset so that four fresh bytes must be read before the next match.
    id = 0;
    idBytes = 0;
  }
}

bool CDSMSplitterFile::SyncToNextPacket(int& type, int64_t& len, int64_t limit) {
  int64_t syncpos = 0;
  return SyncToPacket(syncpos, type, len, limit);
}

// Reads at most limit bytes, stopping after a NUL, and returns the bytes consumed including the
// NUL so callers can subtract them from their remaining length; a limit of 0 yields an empty
// string.
int64_t CDSMSplitterFile::ReadUtf8String(int64_t limit, std::wstring& str) {
  std::string utf8;
  int64_t read = 0;
  while (read < limit) {
    const char c = static_cast<char>(BitRead(8));
    ++read;
    if (c == 0) break;
    utf8.push_back(c);
  }
  str = Utf8ToWide(utf8);
  return read;
}

// The first three GUID fields are stored little-endian, and Data4 is stored as plain bytes.
GUID CDSMSplitterFile::ReadGuid() {
  BYTE b[16] = {};
  ByteRead(b, 16);
  GUID g{};
  g.Data1 = static_cast<DWORD>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<DWORD>(b[3]) << 24);
  g.Data2 = static_cast<WORD>(b[4] | b[5] << 8);
  g.Data3 = static_cast<WORD>(b[6] | b[7] << 8);
  std::copy(b + 8, b + 16, g.Data4);
  return g;
}

// Each entry is a four-byte key followed by a NUL-terminated string, and a repeated key overwrites
// the earlier value. The result is true only when the entries consume len exactly, so 1 to 4
// leftover bytes count as failure.
bool CDSMSplitterFile::ReadProperties(int64_t len, DSM_PROPERTY_MAP& pm) {
  while (len > 4) {
    std::string key(4, '\0');
    for (char& c : key) c = static_cast<char>(BitRead(8));
    len -= 4;
    len -= ReadUtf8String(len, pm[key]);
  }
  return len == 0;
}

bool CDSMSplitterFile::ReadMediaTypePacket(int64_t len, BYTE& id, CMediaType& mt) {
  // Shorter payloads lack fixed fields; longer ones than a format block can say are damage.
  if (len < DSM_MEDIA_TYPE_FIXED_SIZE || len - DSM_MEDIA_TYPE_FIXED_SIZE > 0x7FFFFFFF) return false;
  id = static_cast<BYTE>(BitRead(8));
  mt.InitMediaType();
  mt.majortype = ReadGuid();
  mt.subtype = ReadGuid();
  mt.bFixedSizeSamples = static_cast<BOOL>(BitRead(1));
  mt.bTemporalCompression = static_cast<BOOL>(BitRead(1));
  // These 30 bits complete, with the two flags, the 32-bit flag word.
  mt.lSampleSize = static_cast<ULONG>(BitRead(30));
  mt.formattype = ReadGuid();
  // Example: a payload of 61 bytes leaves an 8-byte format block.
  const int64_t formatLength = len - DSM_MEDIA_TYPE_FIXED_SIZE;
  if (formatLength > 0) {
    BYTE* block = mt.AllocFormatBuffer(static_cast<ULONG>(formatLength));
    if (!block || FAILED(ByteRead(block, formatLength))) return false;
  }
  return !ReadFailed() && FormatBlockFits(mt);
}

bool CDSMSplitterFile::ReadChapterPacket(int64_t len, IDSMChapterBagImpl& chap) {
  REFERENCE_TIME rt = 0;
  while (len > 0) {
    // In the flag byte the top bit is the sign and the next three bits give the number of time
    // bytes; each time is a delta from the previous chapter's time.
    const auto flags = static_cast<int>(BitRead(8));
    --len;
    const int k = (flags >> 4) & 7;
    if (k > len) break;  // the entries do not fit: keep those read
    rt = AddSigned(rt, (flags & 0x80) != 0, BitRead(k * 8));
    len -= k;
    std::wstring name;
    len -= ReadUtf8String(len, name);
    chap.ChapAppend(rt, name.c_str());
  }
  // Chapters are sorted once, after all of them are appended.
  chap.ChapSort();
  return len == 0;
}

// The two header bytes hold the track number, the sync point bit, the sign, three bits giving the
// number of time bytes (k) and three bits giving the number of duration bytes (d). With fData
// false the payload is left unread, and callers seek past it.
bool CDSMSplitterFile::ReadSamplePacket(int64_t len, Packet* p, bool fData) {
  if (!p || len < 2) return false;
  p->TrackNumber = static_cast<DWORD>(BitRead(8));
  p->bSyncPoint = static_cast<BOOL>(BitRead(1));
  const bool negative = BitRead(1) != 0;
  const int k = static_cast<int>(BitRead(3));
  const int d = static_cast<int>(BitRead(3));
  len -= 2;
  if (negative && k == 0) {
    // No time stamp: no time or duration bytes follow, whatever d says.
    p->rtStart = DSM_TIME_NONE_START;
    p->rtStop = DSM_TIME_NONE_STOP;
  } else {
    if (k + d > len) return false;
    p->rtStart = AddSigned(0, negative, BitRead(k * 8));
    // The stop time is the start time plus the stored duration.
    p->rtStop = AddSigned(p->rtStart, false, BitRead(d * 8));
    len -= k + d;
  }
  if (fData) {
    // Whatever remains of len after the header and times is the sample data.
    p->data.resize(static_cast<size_t>(len));
    if (FAILED(ByteRead(p->data.data(), len))) return false;
  }
  return true;
}

// Each entry is a flag byte (sign, k time bytes, p position bytes) followed by a time delta and a
// file position delta from the previous entry.
bool CDSMSplitterFile::ReadSyncPoints(int64_t len, std::vector<DSM_SYNC_POINT>& sps) {
  sps.clear();
  DSM_SYNC_POINT sp;
  while (len > 0) {
    const auto flags = static_cast<int>(BitRead(8));
    --len;
    const int k = (flags >> 4) & 7;
    const int p = (flags >> 1) & 7;
    if (k + p > len) break;
    const REFERENCE_TIME rt = AddSigned(sp.rt, (flags & 0x80) != 0, BitRead(k * 8));
    const uint64_t fp = static_cast<uint64_t>(sp.fp) + BitRead(p * 8);
    len -= k + p;
    // Entries out of time order or pointing past the end of the file make the index useless.
    if ((!sps.empty() && rt < sp.rt) || fp >= static_cast<uint64_t>(GetLength())) {
      // A negative len makes the check below discard the whole index.
      len = -1;
      break;
    }
    sp.rt = rt;
    sp.fp = static_cast<int64_t>(fp);
    sps.push_back(sp);
  }
  // A partial or damaged index is dropped entirely, leaving m_sps empty.
  if (len != 0) sps.clear();
  return len == 0;
}

bool CDSMSplitterFile::ReadResourcePacket(int64_t len, IDSMResourceBagImpl& res) {
  if (len < 1) return false;
  // Two bits give the compression and six bits are skipped; the name, description and MIME strings
  // come next, and the remaining bytes are the data.
  const auto compression = static_cast<int>(BitRead(2));
  BitRead(6);
  --len;
  CDSMResource r;
  std::wstring text;
  len -= ReadUtf8String(len, text);
  r.name = text.c_str();
  len -= ReadUtf8String(len, text);
  r.desc = text.c_str();
  len -= ReadUtf8String(len, text);
  r.mime = text.c_str();
  // A compressed resource is refused only after its strings are read, and nothing is stored for
  // it.
  if (compression != 0) return false;
  r.data.resize(static_cast<size_t>(len));
  if (FAILED(ByteRead(r.data.data(), len))) return false;
  res.m_resources.push_back(std::move(r));
  return true;
}

void CDSMSplitterFile::ReadBagPacket(int64_t pos, int type, int64_t len, IDSMResourceBagImpl& res,
                                     IDSMChapterBagImpl& chap) {
  // The tail pass may meet packets the header pass or an overlapping block has read already.
  if (!m_bagPackets.insert(pos).second) return;
  // Packets are tracked by their sync word offset, so each chapter or resource packet is read at
  // most once.
  if (type == DSM_PACKET_CHAPTERS) {
    ReadChapterPacket(len, chap);
  } else {
    ReadResourcePacket(len, res);
  }
}

HRESULT CDSMSplitterFile::ReadHeaders(IDSMResourceBagImpl& res, IDSMChapterBagImpl& chap) {
  Seek(0);
  // The file must begin with a sync word followed by a file-info packet.
  if (BitRead(32) != DSM_SYNC_WORD || BitRead(5) != DSM_PACKET_FILE_INFO || ReadFailed()) return E_FAIL;
  // The position is rewound so that SyncToPacket reads that first packet again in full.
  Seek(0);

  m_mts.clear();
  m_rtFirst = m_rtDuration = 0;
  m_fim.clear();
  m_sim.clear();
  res.m_resources.clear();
  chap.m_chapters.clear();
  m_bagPackets.clear();

  int64_t pos = 0, len = 0;
  int type = 0;
  bool lastWasSample = false, timed = false;
  // A limit of 0 means the header pass ends at the first byte that does not begin a packet.
  while (!timed && SyncToPacket(pos, type, len, 0)) {
    const int64_t payload = GetPos();
    lastWasSample = false;
    switch (type) {
      case DSM_PACKET_FILE_INFO:
        if (len < 1) break;
        // A file with a version newer than DSM_MAX_VERSION is refused.
        if (BitRead(8) > DSM_MAX_VERSION) return E_FAIL;
        ReadProperties(len - 1, m_fim);
        break;
      case DSM_PACKET_STREAM_INFO: {
        if (len < 1) break;
        const auto id = static_cast<BYTE>(BitRead(8));
        ReadProperties(len - 1, m_sim[id]);
        break;
      }
      case DSM_PACKET_MEDIA_TYPE: {
        BYTE id = 0;
        CMediaType mt;
        if (ReadMediaTypePacket(len, id, mt)) m_mts[id] = mt;
        break;
      }
      case DSM_PACKET_CHAPTERS:
      case DSM_PACKET_RESOURCE:
        ReadBagPacket(pos, type, len, res, chap);
        break;
      case DSM_PACKET_SYNC_POINTS:
        ReadSyncPoints(len, m_sps);
        break;
      case DSM_PACKET_SAMPLE: {
        Packet p;
        if (!ReadSamplePacket(len, &p, false)) break;
        lastWasSample = true;
        if (p.rtStart != DSM_TIME_NONE_START) {
          m_rtFirst = p.rtStart;
          timed = true;
        }
        break;
      }
      default:
        break;
    }
    // The reader always continues at the end of the payload, however much of it the case read.
    Seek(payload + len);
  }
  // The header pass must end with a timed sample, or with an untimed sample as the last packet
  // read.
  if (!timed && !lastWasSample) return E_FAIL;

  ReadTail(res, chap);

  // Example: a first time of -5 with a duration of 100 becomes a first time of 0 with a duration
  // of 95.
  if (m_rtFirst < 0) {
    m_rtDuration += m_rtFirst;
    m_rtFirst = 0;
  }
  if (m_rtDuration < 0) m_rtDuration = 0;
  return m_mts.empty() ? E_FAIL : S_OK;
}

// Runs only when the reader reports the whole file as available.
void CDSMSplitterFile::ReadTail(IDSMResourceBagImpl& res, IDSMChapterBagImpl& chap) {
  LONGLONG total = 0, available = 0;
  if (FAILED(m_pReader->Length(&total, &available)) || total <= 0 || available != total) return;
  const int64_t length = GetLength();
  // The block count is rounded to the nearest: a file under half a block has no tail pass, and
  // its duration stays unknown (0).
  const int64_t blocks = (length + kBlock / 2) / kBlock;
  for (int64_t i = 1; i <= blocks; ++i) {
    // Example: a length of 100000 gives (100000 + 32768) / 65536 = 2 blocks, starting at 34464 and
    // then at 0.
    const int64_t start = std::max<int64_t>(0, length - i * kBlock);
    Seek(start);
    bool timed = false;
    int64_t pos = 0, len = 0;
    int type = 0;
    // Packets whose payload begins past the block's end belong to the next block scanned, so they
    // are left for it.
    while (SyncToPacket(pos, type, len, kBlock) && GetPos() < start + kBlock) {
      const int64_t payload = GetPos();
      switch (type) {
        case DSM_PACKET_SAMPLE: {
          Packet p;
          if (ReadSamplePacket(len, &p, false) && p.rtStart != DSM_TIME_NONE_START) {
            // The duration is the latest stop time found, measured from m_rtFirst.
            m_rtDuration = std::max(m_rtDuration, p.rtStop - m_rtFirst);
            timed = true;
          }
          break;
        }
        case DSM_PACKET_SYNC_POINTS:
          ReadSyncPoints(len, m_sps);
          break;
        case DSM_PACKET_CHAPTERS:
        case DSM_PACKET_RESOURCE:
          ReadBagPacket(pos, type, len, res, chap);
          break;
        default:
          break;
      }
      Seek(payload + len);
    }
    // The scan stops at the first block from the end that contains a timed sample.
    if (timed) break;
  }
}

// Scans forward from the current position to the first timed sample before until, returning its
// sync word offset in pos and its start relative to m_rtFirst. On success the position is left
// just after that sample.
bool CDSMSplitterFile::NextTimedSample(int64_t until, int64_t& pos, REFERENCE_TIME& rtRelative) {
  int type = 0;
  int64_t len = 0;
  while (GetPos() < until && GetRemaining() > 0) {
    if (!SyncToPacket(pos, type, len, kBlock)) {
      if (AtEnd()) return false;
      continue;  // garbage: the search moved on
    }
    const int64_t payload = GetPos();
    if (type == DSM_PACKET_SAMPLE) {
      Packet p;
      if (ReadSamplePacket(len, &p, false) && p.rtStart != DSM_TIME_NONE_START) {
        rtRelative = p.rtStart - m_rtFirst;
        Seek(payload + len);
        return true;
      }
    }
    Seek(payload + len);
  }
  return false;
}

int64_t CDSMSplitterFile::FindSeekPosition(REFERENCE_TIME rt) {
  if (m_sps.size() >= 2) {
    // Saturating: a seek far past the end is a seek to the last entry.
    const REFERENCE_TIME absolute = rt > INT64_MAX - m_rtFirst ? INT64_MAX : rt + m_rtFirst;
    // Gives the entry with the latest time at or before absolute, or -1 if absolute comes before
    // every entry.
    const int i = LookupSyncPointIndex(m_sps, absolute);
    return i < 0 ? 0 : m_sps[static_cast<size_t>(i)].fp;
  }
  if (m_rtDuration <= 0 || rt <= 0) return 0;

  const int64_t length = GetLength();
  int64_t lo = 0, hi = length;
  int64_t pos = 0;
  REFERENCE_TIME t = 0;
  // Each step probes the middle of the window and looks for a timed sample before hi.
  for (int step = 0; step < kMaxHalvings && hi - lo >= kNarrowEnough; ++step) {
    const int64_t mid = (lo + hi) / 2;
    Seek(mid);
    if (!NextTimedSample(hi, pos, t)) {
      hi = mid;  // nothing to land on in the upper half
    } else if (t < rt) {
      // lo moves to the sample's own packet, which starts before the target time.
      lo = pos;
    } else {
      // hi is pulled back one block before the sample, but never below lo.
      hi = std::max(pos - kBlock, lo);
    }
  }

  // A linear scan from lo finds the first sample at or after rt; if none is found, hi keeps its
  // value from the bisection.
  Seek(lo);
  while (NextTimedSample(length, pos, t)) {
    if (t >= rt) {
      hi = pos;
      break;
    }
  }

  // Back up until every stream that is not text has a key frame at or after the result.
  std::set<BYTE> left;
  for (const auto& [id, mt] : m_mts) {
    if (mt.majortype != MEDIATYPE_Text && mt.majortype != MEDIATYPE_Subtitle) left.insert(id);
  }
  int64_t result = hi;
  // Steps back one block at a time from hi; within each block, the first timed key frame of each
  // remaining stream removes that stream and may lower result. The loop ends when every stream is
  // found or the start of the file is reached.
  while (hi > 0 && !left.empty()) {
    const int64_t blockStart = std::max<int64_t>(0, hi - kBlock);
    Seek(blockStart);
    int type = 0;
    int64_t len = 0;
    while (SyncToPacket(pos, type, len, kBlock) && GetPos() < hi) {
      const int64_t payload = GetPos();
      Packet p;
      if (type == DSM_PACKET_SAMPLE && ReadSamplePacket(len, &p, false) && p.rtStart != DSM_TIME_NONE_START &&
          p.bSyncPoint && left.erase(static_cast<BYTE>(p.TrackNumber))) {
        result = std::min(result, pos);
      }
      Seek(payload + len);
    }
    hi = blockStart;
  }
  return result;
}

// Binary search for the last entry whose time is at or before rt, which relies on the ascending
// times that ReadSyncPoints enforces; on an exact match it returns the index it lands on.
int LookupSyncPointIndex(const std::vector<DSM_SYNC_POINT>& sps, REFERENCE_TIME rt) {
  if (sps.empty() || rt < sps.front().rt) return -1;
  int i = 0, j = static_cast<int>(sps.size()) - 1;
  if (rt >= sps[static_cast<size_t>(j)].rt) return j;
  // sps[i].rt <= rt < sps[j].rt
  while (j - i > 1) {
    const int m = (i + j) / 2;
    const REFERENCE_TIME t = sps[static_cast<size_t>(m)].rt;
    if (t == rt) return m;
    (t < rt ? i : j) = m;
  }
  // Example: with times 0, 10 and 20 and rt 15, m = 1 has time 10 < 15, so i becomes 1, the loop
  // ends, and the result is 1.
  return i;
}
