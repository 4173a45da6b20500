/*
 * Tests COM aggregation and class creation through the class table. COuter creates CInner through
 * CoCreateInstance, passing its own owner as the outer object, and keeps the inner object's
 * IUnknown. Requests for IInner are forwarded to that IUnknown, and the test shows the resulting
 * IInner counts its references on the outer object and answers for the outer's identity. The
 * ClassTable fixture registers CInner's creator before each test and removes it after.
 * g_innerAlive counts live CInner objects, so tests can see when an inner object is destroyed.
 */
#include <gtest/gtest.h>

#include "platform/atl/comptr.h"
#include "platform/com/classes.h"
#include "platform/com/classfactory.h"
#include "platform/com/unknown.h"

namespace {

struct IInner : IUnknown {
  SCISSEL_INTERFACE_IID("{5A4C1B6E-2F3D-4E8A-9B7C-0D1E2F3A4B5C}");
  virtual int Value() = 0;
};
struct IOuter : IUnknown {
  SCISSEL_INTERFACE_IID("{6B5D2C7F-3A4E-4F9B-8C8D-1E2F3A4B5C6D}");
  virtual int Twice() = 0;
};
DEFINE_GUID_STR(CLSID_Inner, "{7C6E3D80-4B5F-4A0C-9D9E-2F3A4B5C6D7E}");

int g_innerAlive = 0;

class CInner : public CUnknown, public IInner {
 public:
  // outer is null when CInner is created alone and the outer object's owner when it is aggregated.
  CInner(IUnknown* outer, HRESULT* phr) : CUnknown("Inner", outer, phr) { ++g_innerAlive; }
  ~CInner() override { --g_innerAlive; }
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == UuidOf<IInner>()) return GetInterface(static_cast<IInner*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  int Value() override { return 21; }
};

// Aggregates CInner: asks for IInner are answered by the inner object, whose IUnknown delegates
// back here.
class COuter : public CUnknown, public IOuter {
 public:
  // *phr takes the creation result. Only IID_IUnknown is requested, since the later test shows an
  // aggregate asked for anything else fails.
  explicit COuter(HRESULT* phr) : CUnknown("Outer", nullptr, phr) {
    *phr = CoCreateInstance(CLSID_Inner, GetOwner(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                            reinterpret_cast<void**>(&m_inner));
  }
  ~COuter() override {
    // Releasing the inner object's IUnknown here destroys it, which brings g_innerAlive back to 0
    // when the outer object goes.
    if (m_inner) m_inner->Release();
  }
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == UuidOf<IOuter>()) return GetInterface(static_cast<IOuter*>(this), ppv);
    // The interface returned here counts its references on the outer object, as the check after
    // the query shows.
    if (riid == UuidOf<IInner>()) return m_inner->QueryInterface(riid, ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  int Twice() override {
    // Twice reaches the inner object the way a client would, by querying its own IOuter, giving 21
    // * 2 = 42. The smart pointer releases the reference on return.
    CComQIPtr<IInner> inner(static_cast<IOuter*>(this));
    return inner->Value() * 2;
  }
  // Exposes the outer object's count so tests can see where the inner object's references land.
  LONG Refs() const { return m_cRef; }

 private:
  IUnknown* m_inner = nullptr;  // the inner object's non-delegating face
};

class ClassTable : public ::testing::Test {
 protected:
  // Registration per test lets CoCreateInstance and CoGetClassObject resolve CLSID_Inner.
  void SetUp() override { CoRegisterClass(CLSID_Inner, MakeClassCreator<CInner>()); }
  void TearDown() override { CoUnregisterClass(CLSID_Inner); }
};

}  // namespace

TEST_F(ClassTable, AggregatedInnerDelegatesToTheOuterObject) {
  HRESULT hr = S_OK;
  auto* outer = new COuter(&hr);
  ASSERT_EQ(hr, S_OK);
  // The test's one owning reference, given up at the end. Dropping it must destroy both objects.
  outer->NonDelegatingAddRef();
  {
    CComPtr<IOuter> o;
    ASSERT_EQ(outer->NonDelegatingQueryInterface(UuidOf<IOuter>(), reinterpret_cast<void**>(&o)), S_OK);
    LONG before = outer->Refs();
    CComQIPtr<IInner> inner(o.p);
    ASSERT_TRUE(inner);
    // The inner object's reference went to the outer object.
    EXPECT_EQ(outer->Refs(), before + 1);
    EXPECT_EQ(inner->Value(), 21);
    EXPECT_EQ(o->Twice(), 42);
    // Identity: IUnknown from either face is the outer object's.
    EXPECT_TRUE(o.IsEqualObject(inner));
    CComQIPtr<IOuter> back(inner.p);
    EXPECT_EQ(back.p, o.p);
  }
  // The inner object lives as long as the outer one, even after the client's IInner is released.
  EXPECT_EQ(g_innerAlive, 1);
  outer->NonDelegatingRelease();
  EXPECT_EQ(g_innerAlive, 0);
}

TEST_F(ClassTable, CreationRulesAndErrors) {
  CComPtr<IInner> inner;
  ASSERT_EQ(CoCreateInstance(CLSID_Inner, nullptr, CLSCTX_ALL, UuidOf<IInner>(), reinterpret_cast<void**>(&inner)),
            S_OK);
  EXPECT_EQ(inner->Value(), 21);
  inner.Release();
  EXPECT_EQ(g_innerAlive, 0);

  // p is set non-null so the test can show that failure clears the out pointer.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(MakeGuid("{00000000-1111-2222-3333-444444444444}"), nullptr, CLSCTX_ALL, IID_IUnknown, &p),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(p, nullptr);
  // An aggregate may only be asked for its non-delegating IUnknown.
  HRESULT hr;
  COuter* outer = new COuter(&hr);
  outer->NonDelegatingAddRef();
  // Creating an aggregate for any interface other than IUnknown is refused, and no second inner
  // object is left alive.
  EXPECT_EQ(CoCreateInstance(CLSID_Inner, outer->GetOwner(), CLSCTX_ALL, UuidOf<IInner>(), &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(g_innerAlive, 1);  // only the outer's own inner object
  outer->NonDelegatingRelease();
  // CInner has no IOuter, so the query fails and the object just created is released again.
  EXPECT_EQ(CoCreateInstance(CLSID_Inner, nullptr, CLSCTX_ALL, UuidOf<IOuter>(), &p), E_NOINTERFACE);
  EXPECT_EQ(g_innerAlive, 0);
  // A null out pointer is rejected with E_POINTER.
  EXPECT_EQ(CoCreateInstance(CLSID_Inner, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(ClassTable, ClassObjectCreatesThroughTheTable) {
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_Inner, CLSCTX_INPROC_SERVER, nullptr, UuidOf<IClassFactory>(),
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  CComPtr<IInner> inner;
  // The class object creates through the same registered creator as CoCreateInstance.
  ASSERT_EQ(factory->CreateInstance(nullptr, UuidOf<IInner>(), reinterpret_cast<void**>(&inner)), S_OK);
  EXPECT_EQ(inner->Value(), 21);
  inner.Release();
  EXPECT_EQ(g_innerAlive, 0);
  void* p = nullptr;
  // An unregistered CLSID fails for the class object as it does for CoCreateInstance.
  EXPECT_EQ(CoGetClassObject(MakeGuid("{00000000-1111-2222-3333-444444444445}"), CLSCTX_ALL, nullptr,
                             UuidOf<IClassFactory>(), &p),
            REGDB_E_CLASSNOTREG);
}
