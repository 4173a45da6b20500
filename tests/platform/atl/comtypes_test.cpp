/*
 * Checks the string and variant wrappers: CComBSTR copying, appending, converting from UTF-8 and
 * handing its BSTR out through CopyTo, Detach, Attach and move. It also checks CComVariant holding
 * an interface, with CountedUnknown tracking the reference count, along with storing bools and
 * strings, converting a number to text, and moving its contents to and from a raw VARIANT.
 */
#include <gtest/gtest.h>

#include "platform/atl/combstr.h"
#include "platform/atl/comvariant.h"
#include "tests/platform/com/counted_unknown.h"

TEST(CComBSTR, OwnsCopiesAndAppends) {
  CComBSTR a(L"File");
  CComBSTR b = a;
  // A copy gets its own buffer, so the equality on the next line compares contents, not pointers.
  EXPECT_NE(a.m_str, b.m_str);
  EXPECT_TRUE(a == b);
  b += L" Source";
  EXPECT_TRUE(b == L"File Source");
  // "File" has 4 characters and " Source" has 7, giving 11.
  EXPECT_EQ(b.Length(), 11u);
  CComBSTR empty;
  // A default CComBSTR holds no string and tests true with operator!, yet it still compares equal
  // to an empty literal.
  EXPECT_TRUE(!empty);
  EXPECT_TRUE(empty == L"");
  EXPECT_EQ(empty.Append(L"x"), S_OK);
  EXPECT_TRUE(empty == L"x");
  CComBSTR utf8("caf\xc3\xa9");
  EXPECT_TRUE(utf8 == L"caf\u00e9");
  BSTR out = nullptr;
  EXPECT_EQ(a.CopyTo(&out), S_OK);
  EXPECT_STREQ(out, L"File");
  SysFreeString(out);
  BSTR taken = a.Detach();
  EXPECT_EQ(a.m_str, nullptr);
  // Attach gives ownership back, so the string has one owner again before the move.
  a.Attach(taken);
  CComBSTR moved(std::move(a));
  EXPECT_EQ(a.m_str, nullptr);
  EXPECT_TRUE(moved == L"File");
  // A null source with a nonzero length is rejected rather than read.
  EXPECT_EQ(moved.Append(nullptr, 2), E_INVALIDARG);
}

TEST(CComVariant, ValuesCopiesAndReferences) {
  CountedUnknown object;
  {
    CComVariant unk(static_cast<IUnknown*>(&object));
    // CountedUnknown starts at one, and the variant's AddRef makes two.
    EXPECT_EQ(object.refs, 2);
    CComVariant copy = unk;
    EXPECT_EQ(object.refs, 3);
    EXPECT_TRUE(copy == unk);
    copy = CComVariant(7);
    // Assigning the integer variant releases the copy's interface reference. Leaving the scope
    // then releases unk's, which leaves 1.
    EXPECT_EQ(object.refs, 2);
    EXPECT_EQ(copy.vt, VT_I4);
  }
  EXPECT_EQ(object.refs, 1);

  CComVariant flag(true);
  EXPECT_EQ(flag.vt, VT_BOOL);
  EXPECT_EQ(flag.boolVal, VARIANT_TRUE);
  CComVariant text(L"{083863F1-70DE-11D0-BD40-00A0C911CE86}");
  EXPECT_EQ(text.vt, VT_BSTR);
  EXPECT_TRUE(text == CComVariant("{083863F1-70DE-11D0-BD40-00A0C911CE86}"));
  EXPECT_FALSE(text == CComVariant(L"other"));
  CComVariant number(42u);
  EXPECT_EQ(number.ChangeType(VT_BSTR), S_OK);
  EXPECT_STREQ(number.bstrVal, L"42");

  VARIANT raw;
  VariantInit(&raw);
  // Detach and Attach move the contents and leave the source VT_EMPTY, so the BSTR is freed only
  // once.
  EXPECT_EQ(text.Detach(&raw), S_OK);
  EXPECT_EQ(text.vt, VT_EMPTY);
  EXPECT_EQ(raw.vt, VT_BSTR);
  CComVariant back;
  EXPECT_EQ(back.Attach(&raw), S_OK);
  EXPECT_EQ(raw.vt, VT_EMPTY);
  EXPECT_EQ(back.vt, VT_BSTR);
}
