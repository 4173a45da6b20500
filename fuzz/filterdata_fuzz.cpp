// The registry's FilterData bytes, through both readers: the graph manager's and the mapper's.
#include "graph/FilterData.h"
#include "platform/com/classes.h"
#include "platform/dshow/filterdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CFilterDataInfo info;
  ParseFilterDataBytes(data, size, &info);
  BYTE* block = nullptr;
  if (SUCCEEDED(DecodeFilterData(data, size, &block)) && block) {
    // Walk what was decoded: every pointer must lead inside the block.
    const auto* filter = *reinterpret_cast<REGFILTER2**>(block);
    if (filter && filter->dwVersion == 2) {
      for (ULONG p = 0; p < filter->cPins2; ++p) {
        const REGFILTERPINS2& pin = filter->rgPins2[p];
        volatile DWORD sum = 0;
        for (UINT t = 0; t < pin.nMediaTypes; ++t) {
          if (pin.lpMediaType[t].clsMajorType) sum = sum + pin.lpMediaType[t].clsMajorType->Data1;
          if (pin.lpMediaType[t].clsMinorType) sum = sum + pin.lpMediaType[t].clsMinorType->Data1;
        }
        for (UINT m = 0; m < pin.nMediums; ++m) sum = sum + pin.lpMedium[m].dw1;
        if (pin.clsPinCategory) sum = sum + pin.clsPinCategory->Data1;
      }
    }
    CoTaskMemFree(block);
  }
  return 0;
}
