// A small, independent reader of compound files for checking what the storage layer writes:
// it follows the header, both allocation tables and the directory tree as the format defines
// them, and fails loudly on anything inconsistent.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// All parsing and checking happens in the constructor. Afterwards the public members only read the
// parsed tables, and any inconsistency surfaces as std::runtime_error.
class CompoundReader {
 public:
  // One 128-byte directory record. The root must have type 5. BlackHeight treats color 0 as red
  // and 1 as black. left, right and child are entry indexes, with kNoStream meaning none.
  struct Entry {
    std::u16string name;
    int type = 0;
    int color = 0;
    uint32_t left = 0, right = 0, child = 0, start = 0;
    uint64_t size = 0;
    uint8_t clsid[16] = {};
  };

  explicit CompoundReader(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    // The whole file is read into memory, and every offset below indexes m_file.
    m_file.assign(std::istreambuf_iterator<char>(in), {});
    // Anything shorter than 512 bytes cannot even hold the header.
    if (m_file.size() < 512 || std::memcmp(m_file.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
      throw std::runtime_error("no compound file signature");
    if (U16(26) != 3 || U16(28) != 0xFFFE || U16(30) != 9 || U16(32) != 6) throw std::runtime_error("bad header");
    // After the 512-byte header the rest must be whole 512-byte sectors, since Offset places
    // sector n at 512 + 512n.
    if ((m_file.size() - 512) % 512 != 0) throw std::runtime_error("file is not whole sectors");
    uint32_t fatSectors = U32(44);
    // Only the header's own list of up to 109 table sectors is supported. A file needing more is
    // refused.
    if (fatSectors > 109 || U32(68) != kEnd) throw std::runtime_error("unexpected extra index sectors");
    for (uint32_t i = 0; i < fatSectors; ++i) {
      uint32_t s = U32(76 + 4 * i);
      // Each table sector holds 128 four-byte entries, so for example 2 sectors give 256 table
      // entries.
      for (int k = 0; k < 128; ++k) m_fat.push_back(U32(Offset(s) + 4 * k));
      // A sector holding the table must itself be marked in the table with the value checked here.
      if (m_fat.at(s) != 0xFFFFFFFD) throw std::runtime_error("allocation sector not marked as such");
    }
    // Streams smaller than this size live in the mini stream, as Stream decides. The default of
    // 4096 is replaced by the header's value.
    m_cutoff = U32(56);
    std::vector<uint8_t> dir = ReadChain(m_fat, U32(48), 512, nullptr);
    // The directory chain is cut into 128-byte entries, and any partial tail is ignored.
    for (size_t off = 0; off + 128 <= dir.size(); off += 128) m_entries.push_back(ParseEntry(dir.data() + off));
    if (m_entries.empty() || m_entries[0].type != 5) throw std::runtime_error("no root entry");
    // With no mini table, m_miniFat stays empty, and any mini chain then fails as leaving the
    // table.
    if (U32(60) != kEnd) {
      std::vector<uint8_t> miniFat = ReadChain(m_fat, U32(60), 512, nullptr);
      for (size_t k = 0; k + 4 <= miniFat.size(); k += 4) m_miniFat.push_back(Le32(miniFat.data() + k));
    }
    // The root entry's chain holds the mini stream, read as ordinary 512-byte sectors.
    m_miniStream = ReadChain(m_fat, m_entries[0].start, 512, nullptr);
    // Every child of the root, found through the tree, in order.
    Walk(m_entries[0].child, 0);
  }

  // Entries are in in-order tree order, as Walk collects them.
  const std::vector<Entry>& Children() const { return m_children; }
  const Entry& Root() const { return m_entries[0]; }

  // The bytes of a stream below the root, looked up by name.
  std::vector<uint8_t> Stream(const std::u16string& name) const {
    for (const auto& e : m_children)
      if (e.name == name) {
        // A zero-size stream returns empty without following its start, which may hold anything.
        if (e.size == 0) return {};
        // Small streams are read in 64-byte mini sectors. For example, 100 bytes takes two mini
        // sectors, and the 128 bytes read are cut back to 100.
        if (e.size < m_cutoff) return ReadChain(m_miniFat, e.start, 64, &m_miniStream, e.size);
        return ReadChain(m_fat, e.start, 512, nullptr, e.size);
      }
    throw std::runtime_error("no such stream");
  }

  // Black nodes on every path from the root's child to a leaf; throws when paths differ or a red
  // node has a red child.
  int BlackHeight(uint32_t id) const {
    // An empty subtree counts as one black leaf.
    if (id == kNoStream) return 1;
    const Entry& e = m_entries.at(id);
    for (uint32_t c : {e.left, e.right})
      if (c != kNoStream && e.color == 0 && m_entries.at(c).color == 0) throw std::runtime_error("red child of red");
    int l = BlackHeight(e.left), r = BlackHeight(e.right);
    if (l != r) throw std::runtime_error("unequal black height");
    // A black node with two empty subtrees gives 1 + 1 = 2, and a red node adds nothing to its
    // children's height.
    return l + (e.color == 1 ? 1 : 0);
  }

  static constexpr uint32_t kNoStream = 0xFFFFFFFF;

 private:
  static constexpr uint32_t kEnd = 0xFFFFFFFE;
  // The top byte is widened before shifting, so the shift into bit 31 does not overflow int.
  static uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
  uint32_t U32(size_t off) const { return Le32(m_file.data() + off); }
  uint16_t U16(size_t off) const { return static_cast<uint16_t>(m_file[off] | m_file[off + 1] << 8); }
  size_t Offset(uint32_t sector) const {
    // The header occupies the first 512 bytes, so sector n starts at 512 + 512n. The bounds check
    // stops reads past the file.
    size_t off = 512 + size_t{sector} * 512;
    if (off + 512 > m_file.size()) throw std::runtime_error("sector past the end");
    return off;
  }

  std::vector<uint8_t> ReadChain(const std::vector<uint32_t>& table, uint32_t start, size_t unit,
                                 const std::vector<uint8_t>* mini, uint64_t size = UINT64_MAX) const {
    std::vector<uint8_t> out;
    std::set<uint32_t> seen;
    for (uint32_t s = start; s != kEnd;) {
      // Remembering visited sectors catches a cyclic chain, which would otherwise never end.
      if (!seen.insert(s).second) throw std::runtime_error("chain loops");
      if (s >= table.size()) throw std::runtime_error("chain leaves the table");
      if (mini) {
        // Mini sector s covers bytes s * unit up to (s + 1) * unit of the mini stream.
        if ((size_t{s} + 1) * unit > mini->size()) throw std::runtime_error("mini sector past the mini stream");
        out.insert(out.end(), mini->begin() + s * unit, mini->begin() + (s + 1) * unit);
      } else {
        size_t off = Offset(s);
        out.insert(out.end(), m_file.begin() + off, m_file.begin() + off + unit);
      }
      s = table[s];
    }
    if (size != UINT64_MAX) {
      // With a size given, the chain must hold at least size bytes and less than one spare unit.
      // For 1000 bytes in 512-byte sectors, 2 sectors (1024 bytes) pass, while 3 sectors (1536
      // bytes) fail because 536 is at least 512.
      if (out.size() < size || out.size() - size >= unit) throw std::runtime_error("chain length does not match size");
      out.resize(size);
    }
    return out;
  }

  static Entry ParseEntry(const uint8_t* p) {
    Entry e;
    // The byte count includes the two-byte terminator, which i + 2 < nameBytes leaves out. A count
    // of 10 gives 4 characters, and the name is capped at 62 bytes.
    unsigned nameBytes = p[64] | p[65] << 8;
    for (unsigned i = 0; i + 2 < nameBytes && i < 62; i += 2)
      e.name.push_back(static_cast<char16_t>(p[i] | p[i + 1] << 8));
    e.type = p[66];
    e.color = p[67];
    e.left = Le32(p + 68);
    e.right = Le32(p + 72);
    e.child = Le32(p + 76);
    std::memcpy(e.clsid, p + 80, 16);
    e.start = Le32(p + 116);
    // The size is stored as two little-endian 32-bit halves.
    e.size = Le32(p + 120) | static_cast<uint64_t>(Le32(p + 124)) << 32;
    return e;
  }

  void Walk(uint32_t id, int depth) {
    if (id == kNoStream) return;
    // The depth limit also ends recursion on a tree whose links form a cycle.
    if (depth > 64 || id >= m_entries.size()) throw std::runtime_error("bad tree");
    Walk(m_entries[id].left, depth + 1);
    // In-order: the left subtree, then the node, then the right subtree.
    m_children.push_back(m_entries[id]);
    Walk(m_entries[id].right, depth + 1);
  }

  std::vector<uint8_t> m_file;
  std::vector<uint32_t> m_fat, m_miniFat;
  std::vector<uint8_t> m_miniStream;
  std::vector<Entry> m_entries, m_children;
  uint32_t m_cutoff = 4096;
};
