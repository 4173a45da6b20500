// The families' table as the rest of the system meets it: every row's source and splitter is
// registered under the row's class id in the right form, and no two rows share an identity.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/atl/comptr.h"
#include "platform/com/classes.h"
#include "platform/dshow/dshow.h"
#include "platform/kit/format_families.h"
#include "platform/kit/registration.h"

namespace {

bool HasInputPin(IBaseFilter* filter) {
  CComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins)) || !pins) return false;
  for (CComPtr<IPin> pin; pins->Next(1, &pin, nullptr) == S_OK; pin = nullptr) {
    PIN_DIRECTION dir;
    if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_INPUT) return true;
  }
  return false;
}

TEST(FormatFamilies, EveryRowsClassesAreRegisteredInTheirForm) {
  ASSERT_EQ(RegisterFilterKit(), S_OK);
  for (const kit::FormatFamilyRow& row : kit::kFormatFamilies) {
    struct Form {
      const kit::FamilyClass& cls;
      bool source;
    };
    for (const Form& form : {Form{row.source, true}, Form{row.splitter, false}}) {
      if (!form.cls.name) continue;
      SCOPED_TRACE(form.cls.name);
      CComPtr<IBaseFilter> filter;
      ASSERT_EQ(CoCreateInstance(form.cls.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                 reinterpret_cast<void**>(&filter.p)),
                S_OK);
      CLSID reported{};
      ASSERT_EQ(filter->GetClassID(&reported), S_OK);
      EXPECT_EQ(reported, form.cls.clsid);
      // A source opens a file name and has no input; a splitter reads its input pin.
      CComPtr<IFileSourceFilter> file;
      filter->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&file.p));
      EXPECT_EQ(file != nullptr, form.source);
      EXPECT_EQ(HasInputPin(filter), !form.source);
    }
  }
}

TEST(FormatFamilies, RowsShareNoClassIdOrSourceTypeBit) {
  std::set<GUID> ids;
  std::set<DWORD> bits;
  for (const kit::FormatFamilyRow& row : kit::kFormatFamilies) {
    EXPECT_NE(row.demuxers[0], nullptr) << "every family is read by some demuxer";
    for (const kit::FamilyClass* cls : {&row.source, &row.splitter}) {
      if (!cls->name) continue;
      EXPECT_TRUE(ids.insert(cls->clsid).second) << cls->name;
    }
    if (row.source.name) {
      EXPECT_TRUE(row.sourceType != 0 && (row.sourceType & (row.sourceType - 1)) == 0)
          << row.source.name << ": one bit";
      EXPECT_TRUE(bits.insert(row.sourceType).second) << row.source.name;
    }
  }
}

}  // namespace
