// Small questions asked of filters and pins while building a graph. Lists are snapshots, so that
// a graph changed while they are walked cannot upset the walk.
#pragma once

#include <string>
#include <vector>

#include "platform/atl/comptr.h"
#include "platform/dshow/mediatype.h"
#include "platform/dshow/strmif.h"

namespace graphutil {

CComPtr<IBaseFilter> PinOwner(IPin* pPin);
CLSID FilterClsid(IBaseFilter* pBF);
std::wstring FilterName(IBaseFilter* pBF);
std::wstring PinName(IPin* pPin);
bool PinHasDirection(IPin* pPin, PIN_DIRECTION dir);
CComPtr<IPin> ConnectedPin(IPin* pPin);
std::vector<CComPtr<IPin>> FilterPins(IBaseFilter* pBF);
int CountPins(IBaseFilter* pBF, PIN_DIRECTION dir);
CComPtr<IPin> FirstPin(IBaseFilter* pBF, PIN_DIRECTION dir);
// The filter that feeds the first connected input pin, or null.
CComPtr<IBaseFilter> UpstreamFilter(IBaseFilter* pBF);
std::vector<CComPtr<IBaseFilter>> GraphFilters(IFilterGraph* pFG);
std::vector<CComPtr<IBaseFilter>> EnumFilterList(IEnumFilters* pEF);
std::vector<CMediaType> PinMediaTypes(IPin* pPin);
// (major, subtype) pairs of a pin's types, each pair once, in the pin's order.
std::vector<GUID> PinTypePairs(IPin* pPin);

}  // namespace graphutil
