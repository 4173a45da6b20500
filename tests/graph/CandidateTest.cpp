/*
 * Tests for filter descriptors and the candidate list that orders them. A test descriptor counts
 * its own deletions so that ownership can be checked. A helper writes class and instance keys into
 * the registry for registry descriptors to read back. The list is read in its sorted order from
 * GetSortedHeadPosition through GetNextFilter until the position is zero.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "graph/FGFilterList.h"
#include "graph/SourceTypes.h"
#include "platform/dshow/mapper.h"
#include "platform/dshow/uuids.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace {

// A descriptor that only counts its deletions.
class CTestFilter : public CFGFilter {
 public:
  CTestFilter(const CLSID& clsid, ULONGLONG merit, int* deleted = nullptr)
      : CFGFilter(clsid, L"test", merit), m_deleted(deleted) {}
  // Counts through the caller's int, when one is given, so a test can tell whether the list
  // deleted a descriptor it owned.
  ~CTestFilter() override {
    if (m_deleted) ++*m_deleted;
  }
  // These tests never need a real filter, so creation always fails.
  HRESULT CreateFilter(IBaseFilter**, CExtraObjects&) override { return E_NOTIMPL; }

 private:
  int* m_deleted;
};

const CLSID kClassA = MakeGuid("{11111111-0000-0000-0000-000000000001}");
const CLSID kClassB = MakeGuid("{11111111-0000-0000-0000-000000000002}");

std::vector<CFGFilter*> Sorted(CFGFilterList& list) {
  std::vector<CFGFilter*> out;
  // A zero position ends the walk, so a list with nothing to hand out gives an empty vector.
  for (size_t pos = list.GetSortedHeadPosition(); pos;) out.push_back(list.GetNextFilter(pos));
  return out;
}

// Writes a filter registration the way the mapper stores it.
void RegisterTestFilter(const CLSID& clsid, const wchar_t* name, DWORD merit, bool withInstance) {
  const std::wstring id = GuidToWString(clsid);
  HKEY key = nullptr;
  const std::wstring classPath = L"CLSID\\" + id;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CLASSES_ROOT, classPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
  // The size is 11 wide characters: the ten of "Class Name" plus the terminator.
  RegSetValueExW(key, L"", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"Class Name"), sizeof(wchar_t) * 11);
  RegCloseKey(key);
  // Without an instance key the descriptor finds only the class key's default value, with no merit
  // data.
  if (!withInstance) return;
  // A registration under another instance name, found through its "CLSID" value.
  const std::wstring instancePath = L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\Other " + id;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CLASSES_ROOT, instancePath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      0);
  RegSetValueExW(key, L"CLSID", 0, REG_SZ, reinterpret_cast<const BYTE*>(id.c_str()),
                 static_cast<DWORD>((id.size() + 1) * sizeof(wchar_t)));
  RegSetValueExW(key, L"FriendlyName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                 static_cast<DWORD>((wcslen(name) + 1) * sizeof(wchar_t)));
  // The first four bytes hold 2 and the next four the merit; only 12 of the 16 bytes are written,
  // and bytes 8 to 11 stay zero.
  BYTE data[16] = {2, 0, 0, 0};
  std::memcpy(data + 4, &merit, 4);
  RegSetValueExW(key, L"FilterData", 0, REG_BINARY, data, 12);
  RegCloseKey(key);
}

}  // namespace

TEST(Merit, PackingOfRegisteredMerits) {
  EXPECT_EQ(FGMERIT_DO_NOT_USE, static_cast<ULONGLONG>(MERIT_DO_NOT_USE) << 16);
  EXPECT_EQ(FGMERIT_DO_USE, static_cast<ULONGLONG>(MERIT_DO_NOT_USE + 1) << 16);
  // The registered merit fills bits 16 to 47: 0x600000 shifted left by 16 gives
  // 0x0000006000000000, which replaces FGMERIT_DO_USE's own middle bits.
  EXPECT_EQ(WithRegisteredMerit(FGMERIT_DO_USE, 0x600000), 0x0000006000000000ull);
  // The top 16 and low 16 bits survive, so merit 1 only changes the middle to 0x00000001.
  EXPECT_EQ(WithRegisteredMerit(0xFFFF00000000ABCDull | FGMERIT_ABOVE_SYSTEM, 1),
            0xFFFF00000001ABCDull | FGMERIT_ABOVE_SYSTEM);
}

TEST(Merit, RegistryDescriptorKeepsOrReplacesTheRegisteredMerit) {
  const CLSID clsid = MakeGuid("{22222222-0000-0000-0000-000000000001}");
  RegisterTestFilter(clsid, L"Friendly", 0x600000, true);
  // Passing FGMERIT_DO_USE keeps the merit read from FilterData and takes the name from
  // FriendlyName.
  CFGFilterRegistry kept(clsid, FGMERIT_DO_USE);
  EXPECT_EQ(kept.GetMerit(), 0x0000006000000000ull);
  EXPECT_EQ(kept.GetName(), L"Friendly");
  EXPECT_EQ(kept.GetSourceType(), static_cast<int>(SOURCE_TYPE_SYSTEM));
  // Any other merit argument wins over the registered value.
  CFGFilterRegistry replaced(clsid, FGMERIT_ABOVE_SYSTEM);
  EXPECT_EQ(replaced.GetMerit(), FGMERIT_ABOVE_SYSTEM);

  // Only the class key: its default value names it; no filter data, so the argument stays.
  const CLSID bare = MakeGuid("{22222222-0000-0000-0000-000000000002}");
  RegisterTestFilter(bare, L"", 0, false);
  CFGFilterRegistry plain(bare, FGMERIT_DO_USE);
  EXPECT_EQ(plain.GetName(), L"Class Name");
  EXPECT_EQ(plain.GetMerit(), FGMERIT_DO_USE);

  // With GUID_NULL there is no class to look up: the source type is 0 and creation fails, or
  // returns E_POINTER when the out pointer is null.
  CFGFilterRegistry none(GUID_NULL, FGMERIT_DO_USE);
  EXPECT_EQ(none.GetSourceType(), 0);
  CExtraObjects extra;
  IBaseFilter* pBF = nullptr;
  EXPECT_EQ(none.CreateFilter(&pBF, extra), E_FAIL);
  EXPECT_EQ(none.CreateFilter(nullptr, extra), E_POINTER);
  EXPECT_EQ(plain.CreateFilter(&pBF, extra), E_FAIL);  // not creatable
}

TEST(AcceptsTypes, ExactAndLooseMatching) {
  CTestFilter f(kClassA, FGMERIT_DO_USE);
  // A GUID_NULL subtype here matches any subtype in a loose check, but an exact check needs equal
  // GUIDs.
  f.AddMediaType(MEDIATYPE_Stream, GUID_NULL);
  const std::vector<GUID> mpeg = {MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1System};
  EXPECT_TRUE(f.AcceptsTypes(mpeg, false));
  EXPECT_FALSE(f.AcceptsTypes(mpeg, true));
  EXPECT_FALSE(f.AcceptsTypes({MEDIATYPE_Video, MEDIASUBTYPE_MPEG1System}, false));
  // Types are read as major and subtype pairs, and any one pair that matches is enough.
  EXPECT_TRUE(f.AcceptsTypes({MEDIATYPE_Video, GUID_NULL, MEDIATYPE_Stream, GUID_NULL}, false));
  EXPECT_FALSE(f.AcceptsTypes({MEDIATYPE_Stream}, false));  // a trailing odd element is ignored
  EXPECT_FALSE(f.AcceptsTypes({}, false));

  CTestFilter g(kClassB, FGMERIT_DO_USE);
  g.AddMediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO);
  EXPECT_TRUE(g.AcceptsTypes({MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO}, true));
  // A GUID_NULL major in the query matches g's video major only in a loose check.
  EXPECT_TRUE(g.AcceptsTypes({GUID_NULL, MEDIASUBTYPE_MPEG2_VIDEO}, false));
  EXPECT_FALSE(g.AcceptsTypes({GUID_NULL, MEDIASUBTYPE_MPEG2_VIDEO}, true));
}

TEST(FilterList, OrderByGroupMeritExactMatchAndInsertion) {
  CFGFilterList list;
  auto* low = new CTestFilter(kClassA, FGMERIT_DO_USE);
  auto* high = new CTestFilter(kClassA, FGMERIT_ABOVE_SYSTEM);
  auto* reg = new CTestFilter(kClassB, 0x0000006000000000ull);
  auto* regExact = new CTestFilter(kClassB, 0x0000006000000000ull);
  auto* regLater = new CTestFilter(kClassB, 0x0000006000000000ull);
  auto* group0 = new CTestFilter(kClassB, FGMERIT_DO_USE);
  ASSERT_TRUE(list.AddCandidate(low, 1));
  ASSERT_TRUE(list.AddCandidate(reg, 1));
  ASSERT_TRUE(list.AddCandidate(regExact, 1, true));
  ASSERT_TRUE(list.AddCandidate(high, 1));
  ASSERT_TRUE(list.AddCandidate(regLater, 1));
  ASSERT_TRUE(list.AddCandidate(group0, 0));
  // Group ascends first, then merit descends. At equal merit the candidate added with the exact
  // flag comes first, and the rest keep their insertion order.
  EXPECT_EQ(Sorted(list), (std::vector<CFGFilter*>{group0, high, regExact, reg, regLater, low}));

  // An addition after sorting sorts again.
  auto* top = new CTestFilter(kClassA, FGMERIT_ABOVE_SYSTEM * 2);
  ASSERT_TRUE(list.AddCandidate(top, 1));
  // Index 0 stays group0, because group outranks merit.
  EXPECT_EQ(Sorted(list)[1], top);
}

TEST(FilterList, BlockedAndBelowUseAreNeverHandedOut) {
  CFGFilterList list;
  list.AddCandidate(new CTestFilter(kClassA, FGMERIT_DO_NOT_USE));
  list.AddCandidate(new CTestFilter(kClassB, FGMERIT_DO_USE - 1));
  // A merit of FGMERIT_DO_NOT_USE, or anything below FGMERIT_DO_USE, is dropped from the sorted
  // view, leaving no head.
  EXPECT_EQ(list.GetSortedHeadPosition(), 0u);
  auto* atUse = new CTestFilter(kClassB, FGMERIT_DO_USE);
  list.AddCandidate(atUse);
  EXPECT_EQ(Sorted(list), std::vector<CFGFilter*>{atUse});
}

TEST(FilterList, DuplicatesAreRefusedAndOwnedOnesDeleted) {
  int deleted = 0;
  {
    CFGFilterList list;
    auto* a = new CTestFilter(kClassA, FGMERIT_DO_USE, &deleted);
    EXPECT_TRUE(list.AddCandidate(a, 1));
    // The refused object is the one already held, so it must survive.
    EXPECT_FALSE(list.AddCandidate(a, 2));  // the same object, another group
    EXPECT_EQ(deleted, 0);                  // never deletes the object it holds
    EXPECT_EQ(list.GetCount(), 1u);

    // Registry descriptors of one class: one per group.
    const CLSID clsid = MakeGuid("{22222222-0000-0000-0000-000000000003}");
    EXPECT_TRUE(list.AddCandidate(new CFGFilterRegistry(clsid, FGMERIT_DO_NOT_USE), 0));
    EXPECT_TRUE(list.AddCandidate(new CFGFilterRegistry(clsid), 1));
    // A third registry descriptor of the class in group 0 is refused and deleted by the list.
    EXPECT_FALSE(list.AddCandidate(new CFGFilterRegistry(clsid), 0));  // deleted (the sanitizer build checks)
    // Non-registry descriptors of the same class are not compared.
    EXPECT_TRUE(list.AddCandidate(new CTestFilter(clsid, FGMERIT_DO_USE, &deleted), 0));
    // GUID_NULL registry descriptors are no class.
    EXPECT_TRUE(list.AddCandidate(new CFGFilterRegistry(GUID_NULL), 3));
    // Two GUID_NULL registry descriptors in the same group are both kept.
    EXPECT_TRUE(list.AddCandidate(new CFGFilterRegistry(GUID_NULL), 3));

    // The blocked copy entered group 0 first, so the class is never handed out from it.
    for (CFGFilter* f : Sorted(list)) EXPECT_FALSE(f->GetCLSID() == clsid && f->GetMerit() == FGMERIT_DO_NOT_USE);

    CTestFilter notOwned(kClassB, FGMERIT_DO_USE);
    // The fourth argument false leaves this stack object unowned, so Clear must not delete it.
    EXPECT_TRUE(list.AddCandidate(&notOwned, 0, false, false));
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
    // Only the two owned test descriptors count: a and the one with clsid. The registry
    // descriptors and notOwned do not touch the counter.
    EXPECT_EQ(deleted, 2);
  }
}

TEST(FilterList, SortIsAStrictWeakOrderingOnEqualKeys) {
  // Many entries with equal group, merit and class: the order is the insertion order.
  CFGFilterList list;
  std::vector<CFGFilter*> added;
  for (int i = 0; i < 200; ++i) {
    // Merits cycle through three values and groups through two, giving many entries with equal
    // keys.
    auto* f = new CTestFilter(kClassA, FGMERIT_DO_USE + static_cast<ULONGLONG>(i % 3));
    added.push_back(f);
    list.AddCandidate(f, i % 2);
  }
  std::vector<CFGFilter*> sorted = Sorted(list);
  ASSERT_EQ(sorted.size(), 200u);
  for (size_t i = 1; i < sorted.size(); ++i) {
    CFGFilterEntry a{0, sorted[i - 1], 0, false, false}, b{0, sorted[i], 0, false, false};
    // Any pair that compared less in both directions would break the strict weak ordering the sort
    // needs.
    EXPECT_FALSE(CFGFilterList::CompareEntries(b, a) && CFGFilterList::CompareEntries(a, b));
  }
}
