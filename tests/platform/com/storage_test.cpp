/*
 * Writes compound files through IStorage and IStream and checks them with a separate
 * CompoundReader and, when it is installed, the python olefile module. Each test works in its own
 * TempFolder, so files left in it can be counted. Pattern builds byte content that the Python
 * check recomputes with the same formula. The tests cover transacted commit and revert, name rules
 * and case-insensitive lookup, small and large streams, the order and balance of the sibling tree,
 * and the memory stream's seek, read, clone and resize.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compound_reader.h"
#include "platform/atl/comptr.h"
#include "platform/com/classes.h"
#include "platform/com/compound_file.h"
#include "platform/com/storage.h"
#include "tests/platform/win/temp_dir.h"

namespace {

class TempFolder : public TempDir {
 public:
  TempFolder() : TempDir("com") {}
  // Gives the wide path that the COM calls take, while Path gives the filesystem path for the
  // reader.
  std::wstring File(const std::string& name) const { return (path() / name).wstring(); }
  std::filesystem::path Path(const std::string& name) const { return path() / name; }
  // Counts the folder's entries, which shows whether a commit left a temporary file behind.
  size_t Count() const { return std::distance(std::filesystem::directory_iterator(path()), {}); }
};

std::vector<BYTE> Pattern(size_t n, BYTE seed) {
  std::vector<BYTE> v(n);
  // The BYTE cast wraps modulo 256: with seed 3, i = 37 gives 3 + 259 = 262, stored as 6.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>(seed + i * 7);
  return v;
}

void WriteAll(IStream* s, const std::vector<BYTE>& bytes) {
  ULONG written = 0;
  ASSERT_EQ(s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
  // Checks that the whole buffer was accepted, not only that the call succeeded.
  ASSERT_EQ(written, bytes.size());
}

// With STGM_TRANSACTED, changes stay pending until Commit. STGM_CREATE replaces any file already
// at the path.
const DWORD kCreate = STGM_TRANSACTED | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

}  // namespace

TEST(Storage, GraphFileWithOneNamedStreamIsAValidCompoundFile) {
  TempFolder dir;
  std::wstring path = dir.File("out.grf");
  CComPtr<IStorage> storage;
  // The file is created at once as an empty compound file, before any stream exists.
  ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreate, 0, &storage), S_OK);
  // The file exists from the start, as an empty compound file.
  EXPECT_TRUE(CompoundReader(dir.Path("out.grf")).Children().empty());

  CComPtr<IStream> stream;
  ASSERT_EQ(storage->CreateStream(L"ActiveMovieGraph", STGM_WRITE | STGM_CREATE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream),
            S_OK);
  std::vector<BYTE> graph = Pattern(700, 3);
  WriteAll(stream, graph);
  // Not committed yet: the file still holds the empty storage.
  EXPECT_TRUE(CompoundReader(dir.Path("out.grf")).Children().empty());
  // Only the commit writes the stream into the file.
  ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
  stream.Release();
  storage.Release();

  CompoundReader reader(dir.Path("out.grf"));
  // Exactly one child, the stream created above.
  ASSERT_EQ(reader.Children().size(), 1u);
  EXPECT_EQ(reader.Children()[0].name, u"ActiveMovieGraph");
  EXPECT_EQ(reader.Stream(u"ActiveMovieGraph"), graph);
  EXPECT_EQ(dir.Count(), 1u);  // no temporary file left behind
}

TEST(Storage, ManyStreamsSmallAndLargeWithClassAndTree) {
  TempFolder dir;
  std::wstring path = dir.File("many.stg");
  CComPtr<IStorage> storage;
  // This storage is opened in direct mode, without STGM_TRANSACTED, but it is still committed
  // before it is read.
  ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage), S_OK);
  const CLSID clsid = MakeGuid("{E436EBB3-524F-11CE-9F53-0020AF0BA770}");
  // The class ID is stored in the root entry, and the check below compares it as the 16 raw bytes
  // held there.
  ASSERT_EQ(storage->SetClass(clsid), S_OK);
  std::vector<std::pair<std::wstring, std::vector<BYTE>>> content;
  for (int i = 0; i < 12; ++i) {
    // i = 0 gives an empty stream. Multiples of 3 give regular streams, for example i = 3 gives
    // 4096 + 3000 = 7096 bytes. The others give small streams, for example i = 4 gives 252 bytes.
    size_t size = i == 0 ? 0 : i % 3 == 0 ? 4096 + 1000 * i : 63 * i;  // empty, mini and regular streams
    // Names vary in length, for example i = 7 gives "Sxx7", so the sibling order is tested on
    // names of different lengths.
    content.emplace_back(L"S" + std::wstring(static_cast<size_t>(i % 5), L'x') + std::to_wstring(i),
                         Pattern(size, static_cast<BYTE>(i)));
  }
  // This name holds a character above 0xFFFF, which takes a surrogate pair in the UTF-16 names the
  // file stores.
  content.emplace_back(L"caf\u00e9 \U0001F3AC", Pattern(5000, 99));
  for (auto& [name, bytes] : content) {
    CComPtr<IStream> s;
    ASSERT_EQ(storage->CreateStream(name.c_str(), STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s), S_OK);
    // The empty stream is created but never written.
    if (!bytes.empty()) WriteAll(s, bytes);
  }
  ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
  storage.Release();

  CompoundReader reader(dir.Path("many.stg"));
  // 12 generated streams plus the named one make 13 children.
  ASSERT_EQ(reader.Children().size(), content.size());
  EXPECT_EQ(std::memcmp(reader.Root().clsid, "\xB3\xEB\x36\xE4\x4F\x52\xCE\x11\x9F\x53\x00\x20\xAF\x0B\xA7\x70", 16),
            0);
  // The tree lists siblings in the format's order and is a valid red-black tree.
  for (size_t i = 1; i < reader.Children().size(); ++i)
    EXPECT_LT(CompareCompoundNames(reader.Children()[i - 1].name, reader.Children()[i].name), 0);
  // Passes when BlackHeight raises nothing for the subtree under the root.
  EXPECT_NO_THROW(reader.BlackHeight(reader.Root().child));
  for (auto& [name, bytes] : content) {
    std::u16string n;
    for (wchar_t c : name) {
      // wchar_t holds whole code points here, so values above 0xFFFF are split into surrogates.
      // For U+1F3AC, 0xF3AC >> 10 = 0x3C gives 0xD83C, and 0xF3AC & 0x3FF = 0x3AC gives 0xDFAC.
      if (c >= 0x10000) {
        n.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        n.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      } else {
        n.push_back(static_cast<char16_t>(c));
      }
    }
    EXPECT_EQ(reader.Stream(n), bytes);
  }
}

TEST(Storage, CreationRulesNamesAndRevert) {
  TempFolder dir;
  std::wstring path = dir.File("rules.grf");
  CComPtr<IStorage> storage;
  ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreate, 0, &storage), S_OK);
  CComPtr<IStorage> again;
  // Without STGM_CREATE, an existing file is refused.
  EXPECT_EQ(StgCreateDocfile(path.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &again), STG_E_FILEALREADYEXISTS);
  // STGM_CREATE together with read-only access is rejected as an invalid flag.
  EXPECT_EQ(StgCreateDocfile(path.c_str(), STGM_READ | STGM_CREATE, 0, &again), STG_E_INVALIDFLAG);
  // A missing parent directory gives STG_E_PATHNOTFOUND, and again stays null after all three
  // failures.
  EXPECT_EQ(StgCreateDocfile(dir.File("missing/dir/x.grf").c_str(), kCreate, 0, &again), STG_E_PATHNOTFOUND);
  EXPECT_EQ(again.p, nullptr);

  CComPtr<IStream> s;
  // Rejected names are the empty one, names holding '/', '\\', ':' or '!', and a name of 34
  // characters.
  for (const wchar_t* bad : {L"", L"a/b", L"a\\b", L"a:b", L"a!b", L"0123456789012345678901234567890123"})
    EXPECT_EQ(storage->CreateStream(bad, STGM_WRITE, 0, 0, &s), STG_E_INVALIDNAME) << bad;
  ASSERT_EQ(storage->CreateStream(L"Graph", STGM_WRITE, 0, 0, &s), S_OK);
  WriteAll(s, Pattern(10, 1));
  s.Release();
  // Names are compared without regard to case, so "GRAPH" collides with "Graph".
  EXPECT_EQ(storage->CreateStream(L"GRAPH", STGM_WRITE, 0, 0, &s), STG_E_FILEALREADYEXISTS);
  ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);

  ASSERT_EQ(storage->OpenStream(L"graph", nullptr, STGM_READ, 0, &s), S_OK);
  // These 20 bytes and the "Other" stream created next are both uncommitted, so Revert discards
  // them.
  WriteAll(s, Pattern(20, 2));
  s.Release();
  ASSERT_EQ(storage->CreateStream(L"Other", STGM_WRITE, 0, 0, &s), S_OK);
  ASSERT_EQ(storage->Revert(), S_OK);
  CComPtr<IStream> reopened;
  EXPECT_EQ(storage->OpenStream(L"Other", nullptr, STGM_READ, 0, &reopened), STG_E_FILENOTFOUND);
  ASSERT_EQ(storage->OpenStream(L"Graph", nullptr, STGM_READ, 0, &reopened), S_OK);
  STATSTG stat;
  ASSERT_EQ(reopened->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  // After the revert the stream has its committed size of 10 bytes again.
  EXPECT_EQ(stat.cbSize.QuadPart, 10u);
  EXPECT_STREQ(stat.pwcsName, L"Graph");
  // STATFLAG_DEFAULT hands back a name allocated for the caller, which must be freed with
  // CoTaskMemFree.
  CoTaskMemFree(stat.pwcsName);
  EXPECT_EQ(storage->DestroyElement(L"Graph"), S_OK);
  // The element is already gone, so a second destroy reports STG_E_FILENOTFOUND.
  EXPECT_EQ(storage->DestroyElement(L"Graph"), STG_E_FILENOTFOUND);
  // Released without commit in transacted mode: the file keeps the committed content.
  s.Release();
  reopened.Release();
  storage.Release();
  // The destroy was never committed, so the file still holds the first 10 bytes.
  EXPECT_EQ(CompoundReader(dir.Path("rules.grf")).Stream(u"Graph"), Pattern(10, 1));
}

TEST(Streams, MemoryStreamSeekReadWriteAndClone) {
  CComPtr<IStream> s;
  // A null handle with TRUE lets the stream allocate its own memory and free it on release.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  WriteAll(s, {1, 2, 3, 4, 5});
  LARGE_INTEGER move;
  move.QuadPart = -2;
  ULARGE_INTEGER pos;
  // Two bytes back from the end of 5 bytes is position 3.
  ASSERT_EQ(s->Seek(move, STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 3u);
  BYTE buf[4] = {};
  ULONG read = 0;
  EXPECT_EQ(s->Read(buf, 4, &read), S_FALSE);  // only two bytes were left
  EXPECT_EQ(read, 2u);
  EXPECT_EQ(buf[0], 4);
  move.QuadPart = -10;
  // From position 5, a move of -10 would land before the start and is refused.
  EXPECT_EQ(s->Seek(move, STREAM_SEEK_CUR, &pos), STG_E_INVALIDFUNCTION);
  move.QuadPart = 8;
  ASSERT_EQ(s->Seek(move, STREAM_SEEK_SET, nullptr), S_OK);
  // The write at offset 8 makes the stream 9 bytes long.
  WriteAll(s, {9});  // past the end: the gap reads as zeros
  CComPtr<IStream> clone;
  // The clone shares its data with s but has its own seek position.
  ASSERT_EQ(s->Clone(&clone), S_OK);
  move.QuadPart = 5;
  clone->Seek(move, STREAM_SEEK_SET, nullptr);
  BYTE gap[4];
  ASSERT_EQ(clone->Read(gap, 4, &read), S_OK);
  EXPECT_EQ(std::vector<BYTE>(gap, gap + 4), (std::vector<BYTE>{0, 0, 0, 9}));
  ULARGE_INTEGER size;
  size.QuadPart = 2;
  // Shrinking through s is seen through the clone, which shows that they share storage.
  ASSERT_EQ(s->SetSize(size), S_OK);
  STATSTG stat;
  ASSERT_EQ(clone->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize.QuadPart, 2u);
  // STATFLAG_NONAME leaves the name null, so nothing needs to be freed.
  EXPECT_EQ(stat.pwcsName, nullptr);
}

// When the Debian olefile module is installed, a second, unrelated reader must accept the file.
TEST(Storage, ReadableByAStandardTool) {
  // The test is skipped when python3 cannot import olefile, which shows as a nonzero exit status.
  if (std::system("/usr/bin/python3 -c 'import olefile' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-olefile not installed";
  TempFolder dir;
  std::wstring path = dir.File("tool.grf");
  {
    CComPtr<IStorage> storage;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreate, 0, &storage), S_OK);
    CComPtr<IStream> s;
    ASSERT_EQ(storage->CreateStream(L"ActiveMovieGraph", STGM_WRITE, 0, 0, &s), S_OK);
    WriteAll(s, Pattern(300, 5));
    CComPtr<IStream> big;
    ASSERT_EQ(storage->CreateStream(L"Big", STGM_WRITE, 0, 0, &big), S_OK);
    // At 9000 bytes this stream is above 4096 and goes to regular sectors, while the 300-byte
    // stream is a small one.
    WriteAll(big, Pattern(9000, 6));
    ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
  }
  std::string script = dir.Path("check.py").string();
  // The script recomputes Pattern with (seed + i * 7) & 255, the same wrap as the BYTE cast. It
  // exits 0 only if both streams match and the listing holds exactly the two names.
  std::ofstream(script)
      << "import olefile, sys\n"
         "f = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)\n"
         "a = f.openstream('ActiveMovieGraph').read()\n"
         "b = f.openstream('Big').read()\n"
         "ok = a == bytes((5 + i * 7) & 255 for i in range(300)) and "
         "b == bytes((6 + i * 7) & 255 for i in range(9000))\n"
         "sys.exit(0 if ok and sorted(x[0] for x in f.listdir()) == ['ActiveMovieGraph', 'Big'] else 1)\n";
  // Both paths are wrapped in single quotes for the shell. std::system returns 0 only when the
  // script exits 0.
  std::string command = "/usr/bin/python3 '" + script + "' '" + dir.Path("tool.grf").string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}
