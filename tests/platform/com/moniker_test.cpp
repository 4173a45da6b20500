/*
 * Tests the running object table, item and class monikers, the moniker enumerator and the bind
 * context. A CountedUnknown is registered under an item moniker to check that each registration
 * holds a reference and that an equal name finds it. The test checks IsRunning, GetObject and
 * BindToObject, and that revoking each key drops its reference. A class moniker built from a CLSID
 * registered with a lambda creator and an in-memory property bag checks case-insensitive equality
 * and binding to the bag as storage. It also checks binding to a newly created object, and that
 * binding fails once the class is unregistered.
 */
#include <gtest/gtest.h>

#include "counted_unknown.h"

#include <cstdio>

#include "platform/atl/comptr.h"
#include "platform/com/classes.h"
#include "platform/com/moniker.h"
#include "platform/com/propbag.h"
#include "platform/com/rot.h"
#include "platform/win/threads.h"

namespace {

// A failed creation is reported through EXPECT_EQ and returns an empty pointer.
CComPtr<IMoniker> ItemMoniker(const std::wstring& item) {
  CComPtr<IMoniker> m;
  EXPECT_EQ(CreateItemMoniker(L"!", item.c_str(), &m), S_OK);
  return m;
}

}  // namespace

TEST(RunningObjectTable, RegisterLookUpAndRevoke) {
  CountedUnknown graph;
  wchar_t name[64];
  // The name includes the object's address and the process id. The display name is "!" followed by
  // it.
  std::swprintf(name, 64, L"FilterGraph %08p pid %08x (DAZ)", static_cast<void*>(&graph), GetCurrentProcessId());
  CComPtr<IMoniker> moniker = ItemMoniker(name);
  EXPECT_EQ(MonikerDisplayName(moniker), std::wstring(L"!") + name);

  CComPtr<IRunningObjectTable> rot;
  ASSERT_EQ(GetRunningObjectTable(0, &rot), S_OK);
  DWORD first = 0, second = 0;
  ASSERT_EQ(rot->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, &graph, moniker, &first), S_OK);
  // A keep-alive registration takes a reference: 1 becomes 2.
  EXPECT_EQ(graph.refs, 2);
  // A second registration under an equal name gets its own key.
  EXPECT_EQ(rot->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, &graph, ItemMoniker(name), &second),
            MK_S_MONIKERALREADYREGISTERED);
  // Each registration takes its own reference, making 3.
  EXPECT_NE(first, second);
  EXPECT_EQ(graph.refs, 3);

  EXPECT_EQ(rot->IsRunning(ItemMoniker(name)), S_OK);
  CComPtr<IUnknown> found;
  ASSERT_EQ(rot->GetObject(ItemMoniker(name), &found), S_OK);
  // GetObject returns the registered pointer itself with a reference, which Release gives back.
  EXPECT_EQ(found.p, &graph);
  found.Release();
  // Binding an item moniker finds the running object.
  CComPtr<IUnknown> bound;
  EXPECT_EQ(ItemMoniker(name)->BindToObject(nullptr, nullptr, IID_IUnknown, reinterpret_cast<void**>(&bound)), S_OK);
  EXPECT_EQ(bound.p, &graph);
  bound.Release();

  CComPtr<IEnumMoniker> running;
  ASSERT_EQ(rot->EnumRunning(&running), S_OK);
  int matches = 0;
  // m is released each round before the next fetch. Both registrations enumerate, so two monikers
  // match.
  for (CComPtr<IMoniker> m; running->Next(1, &m, nullptr) == S_OK; m.Release()) matches += m->IsEqual(moniker) == S_OK;
  EXPECT_EQ(matches, 2);

  EXPECT_EQ(rot->Revoke(first), S_OK);
  // A key that was already revoked is rejected.
  EXPECT_EQ(rot->Revoke(first), E_INVALIDARG);
  // The name is still running because the second registration remains.
  EXPECT_EQ(rot->IsRunning(moniker), S_OK);
  EXPECT_EQ(rot->Revoke(second), S_OK);
  // With both keys revoked, the count is back to its initial 1.
  EXPECT_EQ(graph.refs, 1);
  EXPECT_EQ(rot->IsRunning(moniker), S_FALSE);
  EXPECT_EQ(rot->GetObject(moniker, &found), MK_E_UNAVAILABLE);
  EXPECT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IUnknown, reinterpret_cast<void**>(&bound)), MK_E_NOOBJECT);
  // Registering a null object is rejected.
  EXPECT_EQ(rot->Register(0, nullptr, moniker, &first), E_INVALIDARG);
}

TEST(Monikers, ClassMonikerBindsObjectAndStorage) {
  const CLSID clsid = MakeGuid("{1D2E3F40-5A6B-4C7D-8E9F-A0B1C2D3E4F5}");
  // static so the capture-free lambda below can count creations.
  static int created = 0;
  CoRegisterClass(clsid, [](IUnknown*, IUnknown** unk) -> HRESULT {
    ++created;
    // The creator ignores the outer object and returns a new property bag as the created object.
    return CreateMemoryPropertyBag(reinterpret_cast<IPropertyBag**>(unk));
  });
  CComPtr<IPropertyBag> bag;
  ASSERT_EQ(CreateMemoryPropertyBag(&bag), S_OK);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(L"Test Filter");
  bag->Write(L"FriendlyName", &v);
  VariantClear(&v);

  CComPtr<IMoniker> m, same, other;
  ASSERT_EQ(CreateClassMoniker(L"@device:sw:{A}\\{B}", clsid, bag, &m), S_OK);
  ASSERT_EQ(CreateClassMoniker(L"@DEVICE:sw:{a}\\{b}", clsid, nullptr, &same), S_OK);
  ASSERT_EQ(CreateClassMoniker(L"@device:sw:{A}\\{C}", clsid, nullptr, &other), S_OK);
  // Only the case differs from m, so equality ignores case, while other differs in its last part.
  EXPECT_EQ(m->IsEqual(same), S_OK);
  EXPECT_EQ(m->IsEqual(other), S_FALSE);
  // An item moniker with the same text is a different kind, so it is not equal.
  EXPECT_EQ(m->IsEqual(ItemMoniker(L"@device:sw:{A}\\{B}")), S_FALSE);  // another kind of moniker

  CComPtr<IPropertyBag> storage;
  // BindToStorage returns the bag given at creation. same was made without one, so it fails with
  // MK_E_NOSTORAGE.
  ASSERT_EQ(m->BindToStorage(nullptr, nullptr, UuidOf<IPropertyBag>(), reinterpret_cast<void**>(&storage)), S_OK);
  VariantInit(&v);
  ASSERT_EQ(storage->Read(L"FriendlyName", &v, nullptr), S_OK);
  EXPECT_STREQ(v.bstrVal, L"Test Filter");
  VariantClear(&v);
  CComPtr<IPropertyBag> none;
  EXPECT_EQ(same->BindToStorage(nullptr, nullptr, UuidOf<IPropertyBag>(), reinterpret_cast<void**>(&none)),
            MK_E_NOSTORAGE);

  CComPtr<IUnknown> object;
  ASSERT_EQ(m->BindToObject(nullptr, nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
  // BindToObject creates through the registered lambda, so created becomes 1.
  EXPECT_EQ(created, 1);
  CoUnregisterClass(clsid);
  object.Release();
  // Once the class is unregistered, binding fails with REGDB_E_CLASSNOTREG.
  EXPECT_EQ(m->BindToObject(nullptr, nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), REGDB_E_CLASSNOTREG);

  // Enumerator: Next, Skip, Reset and Clone keep their own positions.
  IMoniker* list[] = {m, same, other};
  CComPtr<IEnumMoniker> e;
  ASSERT_EQ(CreateEnumMoniker(list, 3, &e), S_OK);
  IMoniker* got[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(e->Next(2, got, &fetched), S_OK);
  EXPECT_EQ(fetched, 2u);
  // Next hands out pointers with a reference each, which the caller releases.
  EXPECT_EQ(got[1], same.p);
  for (int i = 0; i < 2; ++i) got[i]->Release();
  CComPtr<IEnumMoniker> clone;
  ASSERT_EQ(e->Clone(&clone), S_OK);
  // The clone was taken at position 2. Only one moniker is left for e, so asking for 3 gives
  // S_FALSE with one fetched.
  EXPECT_EQ(e->Next(3, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  got[0]->Release();
  // The clone starts at position 2 as well, so skipping 2 runs past the end. After Reset, skipping
  // 3 fits exactly.
  EXPECT_EQ(clone->Skip(2), S_FALSE);
  EXPECT_EQ(clone->Reset(), S_OK);
  EXPECT_EQ(clone->Skip(3), S_OK);

  CComPtr<IBindCtx> bc;
  ASSERT_EQ(CreateBindCtx(0, &bc), S_OK);
  CComPtr<IRunningObjectTable> rot;
  // The bind context hands out the running object table.
  EXPECT_EQ(bc->GetRunningObjectTable(&rot), S_OK);
}
