#include "platform/dshow/runtime.h"

#include <mutex>

#include "platform/com/classes.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/filtermapper.h"
#include "platform/dshow/refclock.h"
#include "platform/dshow/uuids.h"

HRESULT RegisterStreamingRuntime() {
  static std::once_flag once;
  std::call_once(once, [] {
    CoRegisterClass(CLSID_FilterGraph, MakeClassCreator<CFilterGraph>());
    CoRegisterClass(CLSID_FilterGraphNoThread, MakeClassCreator<CFilterGraph>());
    CoRegisterClass(CLSID_SystemClock, MakeClassCreator<CSystemClock>());
    CoRegisterClass(CLSID_FilterMapper2, MakeClassCreator<CFilterMapper2>());
    CoRegisterClass(CLSID_SystemDeviceEnum, MakeClassCreator<CSystemDeviceEnum>());
  });
  return S_OK;
}
