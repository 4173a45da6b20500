// The graph manager's own faces: a graph builder with nine more operations, and the dead ends of
// the last build.
#pragma once

#include <string>
#include <vector>

#include "platform/dshow/mediatype.h"
#include "platform/dshow/strmif.h"

struct IGraphBuilder2 : IFilterGraph2 {
  SCISSEL_INTERFACE_IID("165BE9D6-0929-4363-9BA3-580D735AA0F6");
  // S_OK for the given direction, S_FALSE for the other, E_FAIL when the pin cannot tell.
  virtual HRESULT TestPinDirection(IPin* pPin, PIN_DIRECTION dir) = 0;
  // S_OK when connected, S_FALSE when free.
  virtual HRESULT TestPinConnected(IPin* pPin) = 0;
  virtual HRESULT ConnectPinToFilter(IPin* pPinOut, IBaseFilter* pBF) = 0;
  virtual HRESULT ConnectFilterToPin(IBaseFilter* pBF, IPin* pPinIn) = 0;
  virtual HRESULT ConnectPinToFilterDirect(IPin* pPinOut, IBaseFilter* pBF, const AM_MEDIA_TYPE* pmt) = 0;
  // Removes everything below a filter or an output pin.
  virtual HRESULT RemoveDownstream(IUnknown* pUnk) = 0;
  virtual HRESULT FindExtraInterface(REFIID riid, void** ppv, bool bRemove) = 0;
  virtual HRESULT RegisterRunningObject() = 0;
  virtual HRESULT RevokeRunningObject() = 0;
};

struct IGraphBuilderDeadEnd : IUnknown {
  SCISSEL_INTERFACE_IID("43CDA93D-6A4E-4A07-BD3E-49D161073EE7");
  virtual size_t GetDeadEndCount() = 0;
  // path: "filter::pin" for each step from the source; mts: the types the pin offered.
  virtual HRESULT DescribeDeadEnd(int iIndex, std::vector<std::wstring>& path, std::vector<CMediaType>& mts) = 0;
};

inline constexpr const GUID& IID_IGraphBuilder2 = IGraphBuilder2::kIID;
inline constexpr const GUID& IID_IGraphBuilderDeadEnd = IGraphBuilderDeadEnd::kIID;
