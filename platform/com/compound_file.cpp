/*
 * Writes a complete compound file into a byte vector: a root storage holding flat streams, laid
 * out in one pass. Directory entries are linked into a balanced, red-black coloured tree sorted by
 * CompareCompoundNames, every region is sized, consecutive sector runs are assigned, stream data
 * is copied, and then the allocation tables, directory and header are serialised. Streams below
 * kMiniCutoff bytes are packed into the mini stream; larger ones get their own sectors.
 */
#include "platform/com/compound_file.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "platform/win/hresult.h"

namespace {

constexpr DWORD kFreeSector = 0xFFFFFFFF;
constexpr DWORD kEndOfChain = 0xFFFFFFFE;
constexpr DWORD kFatSector = 0xFFFFFFFD;
constexpr DWORD kNoStream = 0xFFFFFFFF;
constexpr size_t kSector = 512;
constexpr size_t kMiniSector = 64;
constexpr size_t kMiniCutoff = 4096;
constexpr size_t kHeaderFatSlots = 109;
constexpr size_t kEntriesPerSector = kSector / 4;
constexpr size_t kDirEntry = 128;

// Rounds up: DivUp(100, 64) is 2.
size_t DivUp(size_t a, size_t b) { return (a + b - 1) / b; }

void Put16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
void Put32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
void PutGuid(BYTE* p, const GUID& g) {
  Put32(p, g.Data1);
  Put16(p + 4, g.Data2);
  Put16(p + 6, g.Data3);
  std::memcpy(p + 8, g.Data4, 8);
}

struct DirEntry {
  std::u16string name;
  BYTE type = 0;  // 0 unused, 2 stream, 5 root
  DWORD left = kNoStream, right = kNoStream, child = kNoStream;
  GUID clsid{};
  DWORD start = kEndOfChain;
  DWORD size = 0;
  bool red = false;
  size_t depth = 0;
};

void WriteEntry(BYTE* p, const DirEntry& e) {
  std::memset(p, 0, kDirEntry);
  if (e.type != 0) {
    for (size_t i = 0; i < e.name.size(); ++i) Put16(p + 2 * i, e.name[i]);
    // The length field counts bytes including the terminator: "Root Entry" has 10 characters, so
    // 22.
    Put16(p + 64, static_cast<WORD>((e.name.size() + 1) * 2));
  }
  p[66] = e.type;
  // Colour byte 0 is red and 1 black; unused entries come out black with no links.
  p[67] = e.red ? 0 : 1;
  Put32(p + 68, e.left);
  Put32(p + 72, e.right);
  Put32(p + 76, e.child);
  PutGuid(p + 80, e.clsid);
  Put32(p + 116, e.type == 0 ? 0 : e.start);
  Put32(p + 120, e.size);
}

// Links entries[first, last) (sorted) into a balanced binary tree; returns its root's index.
// Splitting at the middle fills every level but the deepest.
DWORD LinkTree(std::vector<DirEntry>& entries, const std::vector<DWORD>& sorted, size_t first, size_t last,
               size_t depth) {
  if (first >= last) return kNoStream;
  // Five sorted entries put the third at the root, with the second and fifth as its children.
  size_t mid = first + (last - first) / 2;
  DirEntry& e = entries[sorted[mid]];
  e.depth = depth;
  e.left = LinkTree(entries, sorted, first, mid, depth + 1);
  e.right = LinkTree(entries, sorted, mid + 1, last, depth + 1);
  return sorted[mid];
}

// A red-black colouring of such a tree: the full levels black, a partly filled deepest level red,
// so every path has the same number of black nodes and no red node has a red child.
void ColourTree(std::vector<DirEntry>& entries, size_t count) {
  size_t fullLevels = 0;
  while (((size_t{1} << (fullLevels + 1)) - 1) <= count) ++fullLevels;
  // Starts at 1 so the root storage entry stays black.
  for (size_t i = 1; i < entries.size(); ++i) entries[i].red = entries[i].depth >= fullLevels;
}

// Marks a run of consecutive sectors as one chain in an allocation table.
void Chain(std::vector<DWORD>& table, size_t start, size_t count) {
  // Each sector points to the next and the last ends the chain: start 3, count 2 gives table[3] =
  // 4 and table[4] = kEndOfChain; count 0 writes nothing.
  for (size_t i = 0; i < count; ++i) table[start + i] = i + 1 < count ? static_cast<DWORD>(start + i + 1) : kEndOfChain;
}

}  // namespace

int CompareCompoundNames(const std::u16string& a, const std::u16string& b) {
  // Shorter names sort first, then characters compare case-insensitively, so "Z" comes before "AA"
  // and "ab" equals "AB".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    auto ua = std::towupper(static_cast<wint_t>(a[i])), ub = std::towupper(static_cast<wint_t>(b[i]));
    if (ua != ub) return ua < ub ? -1 : 1;
  }
  return 0;
}

HRESULT BuildCompoundFile(const CLSID& rootClass, const std::vector<CompoundStream>& streams, std::vector<BYTE>* file) {
  // Directory: the root, then one entry per stream.
  std::vector<DirEntry> entries(1 + streams.size());
  entries[0].name = u"Root Entry";
  entries[0].type = 5;
  entries[0].clsid = rootClass;
  for (size_t i = 0; i < streams.size(); ++i) {
    // A stream longer than the 32-bit size field cannot be described.
    if (streams[i].data.size() > 0xFFFFFFFFu) return STG_E_MEDIUMFULL;
    entries[1 + i].name = streams[i].name;
    entries[1 + i].type = 2;
    entries[1 + i].size = static_cast<DWORD>(streams[i].data.size());
  }
  std::vector<DWORD> sorted;
  for (DWORD i = 1; i < entries.size(); ++i) sorted.push_back(i);
  std::sort(sorted.begin(), sorted.end(),
            [&](DWORD a, DWORD b) { return CompareCompoundNames(entries[a].name, entries[b].name) < 0; });
  // Only the root's child points into the tree; stream entries link to each other through left and
  // right.
  entries[0].child = LinkTree(entries, sorted, 0, sorted.size(), 0);
  ColourTree(entries, sorted.size());

  // Sizes of every region, in sectors.
  size_t miniSectors = 0, bigSectors = 0;
  for (const auto& s : streams) {
    // A 100-byte stream takes two 64-byte mini sectors; a 5000-byte one takes ten 512-byte
    // sectors.
    if (s.data.size() < kMiniCutoff)
      miniSectors += DivUp(s.data.size(), kMiniSector);
    else
      bigSectors += DivUp(s.data.size(), kSector);
  }
  // Four 128-byte entries fit a sector, so the root and four streams need two directory sectors.
  size_t dirSectors = DivUp(entries.size(), kSector / kDirEntry);
  size_t miniFatSectors = DivUp(miniSectors, kEntriesPerSector);
  // The mini stream is stored in regular sectors: nine mini sectors are 576 bytes, so two sectors.
  size_t miniStreamSectors = DivUp(miniSectors * kMiniSector, kSector);
  size_t dataSectors = dirSectors + miniFatSectors + miniStreamSectors + bigSectors;
  size_t fatSectors = 1;
  while (fatSectors * kEntriesPerSector < dataSectors + fatSectors) ++fatSectors;
  // All table sectors must fit the header's slots, as no extra index sectors are written.
  if (fatSectors > kHeaderFatSlots) return STG_E_MEDIUMFULL;
  size_t totalSectors = fatSectors + dataSectors;

  // Layout: allocation table, directory, mini allocation table, mini stream, large streams.
  std::vector<DWORD> fat(fatSectors * kEntriesPerSector, kFreeSector);
  for (size_t i = 0; i < fatSectors; ++i) fat[i] = kFatSector;
  size_t next = fatSectors;
  const size_t dirStart = next;
  Chain(fat, dirStart, dirSectors);
  next += dirSectors;
  const size_t miniFatStart = next;
  Chain(fat, miniFatStart, miniFatSectors);
  next += miniFatSectors;
  const size_t miniStreamStart = next;
  Chain(fat, miniStreamStart, miniStreamSectors);
  next += miniStreamSectors;

  file->assign(kSector * (1 + totalSectors), 0);
  // Sector n starts after the 512-byte header, at byte 512 * (n + 1).
  auto sectorAt = [&](size_t sector) { return file->data() + kSector * (1 + sector); };
  std::vector<DWORD> miniFat(miniFatSectors * kEntriesPerSector, kFreeSector);
  size_t nextMini = 0;
  for (size_t i = 0; i < streams.size(); ++i) {
    const auto& data = streams[i].data;
    DirEntry& e = entries[1 + i];
    if (data.empty()) continue;  // start stays end-of-chain
    if (data.size() < kMiniCutoff) {
      size_t count = DivUp(data.size(), kMiniSector);
      Chain(miniFat, nextMini, count);
      // Mini sectors are consecutive within the contiguous mini stream region, so offset nextMini
      // * 64 addresses them directly.
      std::memcpy(sectorAt(miniStreamStart) + nextMini * kMiniSector, data.data(), data.size());
      e.start = static_cast<DWORD>(nextMini);
      nextMini += count;
    } else {
      size_t count = DivUp(data.size(), kSector);
      Chain(fat, next, count);
      std::memcpy(sectorAt(next), data.data(), data.size());
      e.start = static_cast<DWORD>(next);
      next += count;
    }
  }
  // The root entry describes the mini stream; with no small data it keeps end-of-chain and size 0.
  if (miniSectors) {
    entries[0].start = static_cast<DWORD>(miniStreamStart);
    entries[0].size = static_cast<DWORD>(miniSectors * kMiniSector);
  }

  // The table occupies sectors 0 to fatSectors - 1, so entry i lands in sector i / 128.
  for (size_t i = 0; i < fat.size(); ++i) Put32(sectorAt(i / kEntriesPerSector) + 4 * (i % kEntriesPerSector), fat[i]);
  for (size_t i = 0; i < miniFat.size(); ++i)
    Put32(sectorAt(miniFatStart + i / kEntriesPerSector) + 4 * (i % kEntriesPerSector), miniFat[i]);
  for (size_t i = 0; i < dirSectors * (kSector / kDirEntry); ++i)
    WriteEntry(sectorAt(dirStart) + i * kDirEntry, i < entries.size() ? entries[i] : DirEntry{});

  BYTE* h = file->data();
  static const BYTE kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(h, kSignature, 8);
  Put16(h + 24, 0x003E);  // minor version
  Put16(h + 26, 0x0003);  // major version 3: 512-byte sectors
  Put16(h + 28, 0xFFFE);  // little-endian
  Put16(h + 30, 9);       // sector size 2^9
  Put16(h + 32, 6);       // mini sector size 2^6
  Put32(h + 44, static_cast<DWORD>(fatSectors));
  Put32(h + 48, static_cast<DWORD>(dirStart));
  Put32(h + 56, static_cast<DWORD>(kMiniCutoff));
  Put32(h + 60, miniFatSectors ? static_cast<DWORD>(miniFatStart) : kEndOfChain);
  Put32(h + 64, static_cast<DWORD>(miniFatSectors));
  Put32(h + 68, kEndOfChain);  // no extra allocation-table index sectors
  Put32(h + 72, 0);
  // The header lists the table sectors, which are the first fatSectors sectors; remaining slots
  // are free.
  for (size_t i = 0; i < kHeaderFatSlots; ++i)
    Put32(h + 76 + 4 * i, i < fatSectors ? static_cast<DWORD>(i) : kFreeSector);
  return S_OK;
}
