/*
 * Exercises the automation layer: length-prefixed BSTR strings, SAFEARRAY vectors with their lock
 * count, VARIANT copy, clear and conversion, and the in-memory property bag built on them. Each
 * test allocates with the layer's own functions and frees through the matching ones, so lengths,
 * lock states and reference counts can be checked after every step. The bag's Read converts to the
 * type preset in out.vt, giving the same VARIANT_TRUE to -1 result that VariantChangeType gives.
 */
#include <gtest/gtest.h>

#include "counted_unknown.h"

#include <cstring>

#include "platform/com/oleauto.h"
#include "platform/com/propbag.h"
#include "platform/atl/comptr.h"

TEST(Bstr, LengthPrefixEmbeddedNulAndNull) {
  BSTR s = SysAllocString(L"Graph");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 5u);
  // The byte length counts characters times sizeof(OLECHAR) and leaves out the terminator: 5
  // characters give 5 * sizeof(OLECHAR).
  EXPECT_EQ(SysStringByteLen(s), 5 * sizeof(OLECHAR));
  EXPECT_STREQ(s, L"Graph");
  SysFreeString(s);

  // The length is taken as given, so the embedded NUL is kept and the length is 3, not 1.
  BSTR withNul = SysAllocStringLen(L"a\0b", 3);
  EXPECT_EQ(SysStringLen(withNul), 3u);
  // A terminator is still placed after the counted characters.
  EXPECT_EQ(withNul[3], L'\0');
  SysFreeString(withNul);
  // A null source with a length gives a buffer of 4 characters that reads as zeros.
  BSTR zeroed = SysAllocStringLen(nullptr, 4);
  EXPECT_EQ(SysStringLen(zeroed), 4u);
  EXPECT_EQ(zeroed[0], L'\0');
  // The string is replaced through the pointer, and the new length is 2.
  EXPECT_TRUE(SysReAllocString(&zeroed, L"xy"));
  EXPECT_EQ(SysStringLen(zeroed), 2u);
  SysFreeString(zeroed);

  // Null input gives null, a null string has length 0, and freeing null is accepted.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
}

TEST(SafeArray, ByteVectorBoundsAndLocking) {
  SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, 4);
  ASSERT_NE(a, nullptr);
  LONG lo = -1, hi = -1;
  EXPECT_EQ(SafeArrayGetLBound(a, 1, &lo), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(a, 1, &hi), S_OK);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 3);
  // The vector has one dimension, so asking for dimension 2 fails with DISP_E_BADINDEX.
  EXPECT_EQ(SafeArrayGetUBound(a, 2, &hi), DISP_E_BADINDEX);
  BYTE* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(a, reinterpret_cast<void**>(&data)), S_OK);
  std::memcpy(data, "\x01\x02\x03\x04", 4);
  // Destroy is refused while an access lock is held, so the array stays usable for the variant
  // below.
  EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);
  // A second unlock with no lock held gives E_UNEXPECTED.
  EXPECT_EQ(SafeArrayUnaccessData(a), E_UNEXPECTED);

  SAFEARRAY* empty = SafeArrayCreateVector(VT_UI1, 0, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SafeArrayGetUBound(empty, 1, &hi), S_OK);
  // Zero elements from lower bound 0 give upper bound 0 + 0 - 1 = -1.
  EXPECT_EQ(hi, -1);
  EXPECT_EQ(SafeArrayDestroy(empty), S_OK);
  // This layer creates no vector of VT_BSTR elements and returns null.
  EXPECT_EQ(SafeArrayCreateVector(VT_BSTR, 0, 4), nullptr);

  // A variant owns its array: copying deep-copies, clearing frees.
  VARIANT v, c;
  VariantInit(&v);
  VariantInit(&c);
  v.vt = VT_ARRAY | VT_UI1;
  // From here the variant owns a, and VariantClear(&v) destroys it, so a is not destroyed
  // separately.
  v.parray = a;
  ASSERT_EQ(VariantCopy(&c, &v), S_OK);
  EXPECT_NE(c.parray, a);
  EXPECT_EQ(std::memcmp(c.parray->pvData, "\x01\x02\x03\x04", 4), 0);
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(VariantClear(&c), S_OK);
  EXPECT_EQ(c.vt, VT_EMPTY);
}

TEST(Variant, CopyClearAndReferences) {
  CountedUnknown unk;
  VARIANT v, c;
  VariantInit(&v);
  VariantInit(&c);
  v.vt = VT_UNKNOWN;
  v.punkVal = &unk;
  // This AddRef counts the variant's hold; the copy adds one more, so refs reads 3 and drops back
  // to 1 once both variants are cleared.
  unk.AddRef();
  ASSERT_EQ(VariantCopy(&c, &v), S_OK);
  EXPECT_EQ(unk.refs, 3);
  VariantClear(&c);
  VariantClear(&v);
  EXPECT_EQ(unk.refs, 1);

  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(L"{083863F1-70DE-11D0-BD40-00A0C911CE86}");
  ASSERT_EQ(VariantCopy(&c, &v), S_OK);
  // Copying a BSTR allocates a new string with equal text.
  EXPECT_NE(c.bstrVal, v.bstrVal);
  EXPECT_STREQ(c.bstrVal, v.bstrVal);
  // Copying over a variant frees what it held.
  ASSERT_EQ(VariantCopy(&c, &v), S_OK);
  VariantClear(&v);
  VariantClear(&c);

  v.vt = VT_DISPATCH;
  // VariantCopy refuses VT_DISPATCH with DISP_E_BADVARTYPE.
  EXPECT_EQ(VariantCopy(&c, &v), DISP_E_BADVARTYPE);

  VARIANT n;
  VariantInit(&n);
  n.vt = VT_I4;
  n.lVal = 300;
  // 300 is above the 0..255 range of VT_UI1, so the conversion fails with DISP_E_OVERFLOW.
  EXPECT_EQ(VariantChangeType(&c, &n, 0, VT_UI1), DISP_E_OVERFLOW);
  EXPECT_EQ(VariantChangeType(&c, &n, 0, VT_BSTR), S_OK);
  EXPECT_STREQ(c.bstrVal, L"300");
  VARIANT back;
  VariantInit(&back);
  // The decimal text "300" parses back as an unsigned number.
  EXPECT_EQ(VariantChangeType(&back, &c, 0, VT_UI4), S_OK);
  EXPECT_EQ(back.ulVal, 300u);
  VariantClear(&c);
  n.vt = VT_BOOL;
  n.boolVal = VARIANT_TRUE;
  EXPECT_EQ(VariantChangeType(&c, &n, 0, VT_I4), S_OK);
  // VARIANT_TRUE converts to -1, with all bits set.
  EXPECT_EQ(c.lVal, -1);
}

TEST(PropertyBag, WriteReadTypesAndMissingValues) {
  CComPtr<IPropertyBag> bag;
  ASSERT_EQ(CreateMemoryPropertyBag(&bag), S_OK);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(L"Video Renderer");
  ASSERT_EQ(bag->Write(L"FriendlyName", &v), S_OK);
  VariantClear(&v);  // the bag keeps its own copy
  v.vt = VT_BOOL;
  v.boolVal = VARIANT_TRUE;
  ASSERT_EQ(bag->Write(L"_HIRESOUTPUT", &v), S_OK);

  VARIANT out;
  VariantInit(&out);
  // Names match without regard to case: "friendlyname" finds the entry written as "FriendlyName".
  ASSERT_EQ(bag->Read(L"friendlyname", &out, nullptr), S_OK);
  EXPECT_EQ(out.vt, VT_BSTR);
  EXPECT_STREQ(out.bstrVal, L"Video Renderer");
  VariantClear(&out);
  out.vt = VT_I4;  // asks for a conversion
  ASSERT_EQ(bag->Read(L"_HIRESOUTPUT", &out, nullptr), S_OK);
  EXPECT_EQ(out.vt, VT_I4);
  EXPECT_EQ(out.lVal, -1);
  VariantInit(&out);
  // A missing name gives E_INVALIDARG, and out is left VT_EMPTY.
  EXPECT_EQ(bag->Read(L"FilterData", &out, nullptr), E_INVALIDARG);
  EXPECT_EQ(out.vt, VT_EMPTY);
  out.vt = VT_UNKNOWN;
  // The stored BSTR cannot become VT_UNKNOWN, so the read fails with DISP_E_TYPEMISMATCH.
  EXPECT_EQ(bag->Read(L"FriendlyName", &out, nullptr), DISP_E_TYPEMISMATCH);

  // Overwriting replaces the value.
  v.vt = VT_I4;
  v.lVal = 5;
  // The upper-case name reaches the same entry, so the stored type changes from BSTR to I4.
  ASSERT_EQ(bag->Write(L"FRIENDLYNAME", &v), S_OK);
  VariantInit(&out);
  ASSERT_EQ(bag->Read(L"FriendlyName", &out, nullptr), S_OK);
  EXPECT_EQ(out.vt, VT_I4);
  EXPECT_EQ(out.lVal, 5);
}
