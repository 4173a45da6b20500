/*
 * Exercises the list, array and map containers and the owning pointer wrappers stored in them.
 * Lists are walked with POSITION handles: Items copies a list from head to tail through GetNext.
 * The tests check that a handle stays valid while other elements are added or removed, and that
 * removal during a walk works when the handle is advanced first. Counted and CountedUnknown record
 * lifetimes and reference counts, so owning containers can be checked for deleting or releasing
 * exactly what they hold.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/atl/atlcoll.h"
#include "platform/atl/cstring.h"
#include "tests/platform/com/counted_unknown.h"

namespace {

template <class E>
std::vector<E> Items(const CAtlList<E>& list) {
  std::vector<E> out;
  // GetNext returns the element at pos and moves pos on; after the tail, pos becomes null and ends
  // the loop.
  for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos));
  return out;
}

struct Counted {
  // Counted raises *alive on construction and lowers it on destruction, so *alive is the number of
  // objects currently alive.
  explicit Counted(int* alive) : alive(alive) { ++*alive; }
  ~Counted() { --*alive; }
  int* alive;
};

}  // namespace

TEST(CAtlList, PositionsSurviveEditsElsewhere) {
  CAtlList<int> list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetHeadPosition(), nullptr);
  POSITION two = list.AddTail(2);
  list.AddHead(1);
  POSITION four = list.AddTail(4);
  list.InsertAfter(two, 3);
  list.InsertBefore(list.GetHeadPosition(), 0);
  // Traced: [2], then [1,2], [1,2,4], [1,2,3,4] and [0,1,2,3,4]. The handles two and four still
  // name their nodes afterwards.
  EXPECT_EQ(Items(list), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(list.GetAt(two), 2);
  EXPECT_EQ(list.GetAt(four), 4);

  // The list holds 0 to 4, so value 3 sits at index 3 and both lookups reach the same node.
  EXPECT_EQ(list.Find(3), list.FindIndex(3));
  EXPECT_EQ(list.Find(7), nullptr);
  EXPECT_EQ(list.FindIndex(5), nullptr);
  list.AddTail(2);
  // The list is now [0,1,2,3,4,2]. Searching from two starts after that node, so it finds the new
  // tail instead of two itself.
  EXPECT_EQ(list.Find(2, two), list.GetTailPosition());

  // Removing while iterating: advance first, then remove.
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    POSITION cur = pos;
    // pos is advanced before cur is removed, so the walk never reads a removed node. The evens 0,
    // 2, 4 and 2 go, leaving [1,3].
    if (list.GetNext(pos) % 2 == 0) list.RemoveAt(cur);
  }
  EXPECT_EQ(Items(list), (std::vector<int>{1, 3}));
  EXPECT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(list.RemoveHead(), 1);
  EXPECT_EQ(list.RemoveTail(), 3);
  EXPECT_TRUE(list.IsEmpty());
  // Removing from an empty list throws instead of returning a value.
  EXPECT_THROW(list.RemoveHead(), std::out_of_range);
}

TEST(CAtlList, BackwardsAndMoves) {
  CAtlList<CString> list;
  for (const char* s : {"a", "b", "c"}) list.AddTail(CString(s));
  std::string back;
  for (POSITION pos = list.GetTailPosition(); pos;) back += list.GetPrev(pos).GetString();
  EXPECT_EQ(back, "cba");
  // MoveToHead relinks the tail node to the front, so [a,b,c] becomes [c,a,b].
  list.MoveToHead(list.GetTailPosition());
  EXPECT_EQ(list.GetHead(), "c");
  list.SetAt(list.GetHeadPosition(), CString("z"));
  EXPECT_EQ(list.GetHead(), "z");
  CAtlList<CString> other;
  other.AddTailList(&list);
  other.AddHeadList(&list);
  // The source list keeps its three elements after AddTailList, so AddHeadList adds three more.
  EXPECT_EQ(other.GetCount(), 6u);
  other.RemoveAll();
  EXPECT_TRUE(other.IsEmpty());
}

TEST(CAutoPtrList, OwnsAndTransfers) {
  int alive = 0;
  {
    CAutoPtrList<Counted> list;
    CAutoPtr<Counted> p(new Counted(&alive));
    list.AddTail(p);  // transfers
    EXPECT_EQ(p.m_p, nullptr);
    list.AddTail(CAutoPtr<Counted>(new Counted(&alive)));
    EXPECT_EQ(alive, 2);
    // RemoveHead hands ownership to the caller, so the object stays alive until Free deletes it.
    CAutoPtr<Counted> head = list.RemoveHead();
    EXPECT_EQ(alive, 2);
    head.Free();
    EXPECT_EQ(alive, 1);
  }
  // The list's destructor deleted the one element it still owned.
  EXPECT_EQ(alive, 0);
  CAutoVectorPtr<BYTE> buf;
  ASSERT_TRUE(buf.Allocate(16));
  buf[15] = 1;
  // Detach gives up the array without freeing it, so the caller must use delete[].
  BYTE* raw = buf.Detach();
  EXPECT_EQ(buf.m_p, nullptr);
  delete[] raw;
}

TEST(CAtlArray, IndexingInsertionAndRemoval) {
  CAtlArray<int> a;
  EXPECT_EQ(a.Add(10), 0u);
  EXPECT_EQ(a.Add(30), 1u);
  a.InsertAt(1, 20);
  // This inserts two copies of 5. Traced: [10,30], then [10,20,30], then [5,5,10,20,30].
  a.InsertAt(0, 5, 2);
  ASSERT_EQ(a.GetCount(), 5u);
  EXPECT_EQ(a[0] + a[1], 10);
  EXPECT_EQ(a.GetAt(3), 20);
  a.RemoveAt(0, 2);
  EXPECT_EQ(a[0], 10);
  // After removing two elements the array is [10,20,30]. Removing two from index 2 would run past
  // the end, so it throws, and so does GetAt(3).
  EXPECT_THROW(a.RemoveAt(2, 2), std::out_of_range);
  EXPECT_THROW(a.GetAt(3), std::out_of_range);
  // Growing fills the new slots with zero: [10,20,30,0,0].
  a.SetCount(5);
  EXPECT_EQ(a[4], 0);
  CAtlArray<int> b;
  b.Copy(a);
  EXPECT_EQ(b.GetCount(), 5u);
  // Append returns the index where the appended elements begin, which is b's old count of 5.
  EXPECT_EQ(b.Append(a), 5u);
  b.RemoveAll();
  EXPECT_TRUE(b.IsEmpty());
}

TEST(CAtlMap, SetLookupRemoveAndIterate) {
  CAtlMap<CString, int> map;
  map.SetAt("b", 2);
  map.SetAt("a", 1);
  // SetAt on an existing key overwrites its value, so the count stays 2.
  map.SetAt("b", 3);
  EXPECT_EQ(map.GetCount(), 2u);
  int v = 0;
  EXPECT_TRUE(map.Lookup("b", v));
  EXPECT_EQ(v, 3);
  EXPECT_FALSE(map.Lookup("c", v));
  // The pointer-returning Lookup gives null for a missing key. operator[] on the next line inserts
  // "c".
  EXPECT_EQ(map.Lookup("c"), nullptr);
  map["c"] = 4;

  int sum = 0, seen = 0;
  for (POSITION pos = map.GetStartPosition(); pos;) {
    CString key;
    map.GetNextAssoc(pos, key, v);
    sum += v;
    ++seen;
  }
  EXPECT_EQ(seen, 3);
  // The values are 3, 1 and 4, which sum to 8.
  EXPECT_EQ(sum, 8);
  EXPECT_TRUE(map.RemoveKey("a"));
  EXPECT_FALSE(map.RemoveKey("a"));
  POSITION pos = map.GetStartPosition();
  EXPECT_EQ(map.GetNext(pos)->m_key, "b");
  map.RemoveAll();
  EXPECT_EQ(map.GetStartPosition(), nullptr);
}

TEST(CComPtr, MoveAndCopyKeepCountsRight) {
  CountedUnknown object(0);
  {
    CComPtr<IUnknown> a(&object);
    CComPtr<IUnknown> b;
    // The object starts at 0 and a's constructor makes it 1. Moving transfers that reference
    // without an AddRef and leaves a null.
    b = std::move(a);
    EXPECT_EQ(a.p, nullptr);
    EXPECT_EQ(object.refs, 1);
    // Self-move must neither release nor add a reference.
    b = std::move(b);
    EXPECT_EQ(object.refs, 1);
    CComPtr<IUnknown> c;
    c = b;
    EXPECT_EQ(object.refs, 2);
    CInterfaceList<IUnknown> list;
    // CInterfaceList takes its own reference on insertion.
    list.AddTail(c);
    EXPECT_EQ(object.refs, 3);
    EXPECT_NE(list.Find(c), nullptr);
  }
  // Leaving the scope releases b, c and the list's reference, bringing the count back to 0.
  EXPECT_EQ(object.refs, 0);
}
