/*
 * Walks DirectShow graphs, filters, pins and media-type lists through their COM enumerators, and
 * reads a few facts out of them: owning filters, class-id matches, pin counts, display names,
 * distinct type pairs and picture sizes from bitmap headers. Each enumeration fetches one item at
 * a time and stops at the first result other than S_OK or after kMaxEnumerated items. Every
 * listing's HRESULT passes through Listed, so running out of memory is rethrown rather than read
 * as an empty list. FindFilterByClassId hands out a reference, while PinOwnerFilter and
 * FirstPinOfDirection do not. Language names are looked up with lower_bound in the ISO 639 table.
 */
#include "platform/kit/utilities.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/atl/comptr.h"
#include "platform/kit/format_block.h"
#include "platform/win/resource_failure.h"
#include "platform/win/version.h"

namespace {

// Upper bounds of enumerations over objects of other filters, so a broken enumerator cannot
// keep a caller looping.
constexpr int kMaxEnumerated = 4096;

// A listing's result, read as "none" when it failed; a lack of memory is not "none" and goes on
// as the bad_alloc it was.
HRESULT Listed(HRESULT hr) {
  ThrowIfOutOfMemory(hr);
  return hr;
}

// Calls visit on each pin in enumeration order while it returns true, and releases the pin right
// after visit returns. A null filter, a failed EnumPins or the end of the list ends the walk
// without any report.
template <class Visit>
void ForEachPin(IBaseFilter* filter, Visit visit) {
  if (!filter) return;
  CComPtr<IEnumPins> pins;
  if (FAILED(Listed(filter->EnumPins(&pins))) || !pins) return;
  for (int n = 0; n < kMaxEnumerated; ++n) {
    IPin* pin = nullptr;
    ULONG fetched = 0;
    // Next returns S_FALSE when it fetched fewer pins than asked, so testing for S_OK rather than
    // SUCCEEDED is what ends the loop at the end of the list.
    if (Listed(pins->Next(1, &pin, &fetched)) != S_OK || !pin) break;
    const bool more = visit(pin);
    pin->Release();
    if (!more) break;
  }
}

// One row of the language table; the lookup lower-cases its key, so only codes stored in lower
// case can ever match.
struct LanguageEntry {
  const char* code;
  const char* name;
};
// Must be ordered by code in ascending strcmp order, because LanguageNameFromCode searches it with
// lower_bound.
constexpr LanguageEntry kLanguages[] = {
#include "platform/kit/iso639_table.inc"
};

}  // namespace

IBaseFilter* PinOwnerFilter(IPin* pin) {
  if (!pin) return nullptr;
  PIN_INFO info{};
  // QueryPinInfo fills pFilter with an added reference, which is dropped below.
  if (FAILED(pin->QueryPinInfo(&info))) return nullptr;
  IBaseFilter* filter = info.pFilter;
  // The pin lives as long as its filter and the caller holds the pin: hand out no reference.
  if (filter) filter->Release();
  return filter;
}

IBaseFilter* FindFilterByClassId(IFilterGraph* graph, REFCLSID clsid) {
  if (!graph) return nullptr;
  CComPtr<IEnumFilters> filters;
  if (FAILED(Listed(graph->EnumFilters(&filters))) || !filters) return nullptr;
  for (int n = 0; n < kMaxEnumerated; ++n) {
    IBaseFilter* filter = nullptr;
    ULONG fetched = 0;
    if (Listed(filters->Next(1, &filter, &fetched)) != S_OK || !filter) break;
    CLSID id{};
    if (SUCCEEDED(filter->GetClassID(&id)) && id == clsid) return filter;  // keeps the reference
    // Every filter that is not the match is released here before the next fetch, so only the
    // returned filter still carries a reference.
    filter->Release();
  }
  return nullptr;
}

IPin* FirstPinOfDirection(IBaseFilter* filter, PIN_DIRECTION direction) {
  IPin* found = nullptr;
  // Returning false stops ForEachPin at the first pin whose direction matches; pins whose
  // QueryDirection fails are passed over.
  ForEachPin(filter, [&](IPin* pin) {
    PIN_DIRECTION dir{};
    if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == direction) {
      found = pin;
      return false;
    }
    return true;
  });
  return found;  // the filter keeps its pins alive
}

int CountFilterPins(IBaseFilter* filter, int* inputs, int* outputs, int* connectedInputs, int* connectedOutputs) {
  int in = 0, out = 0, inC = 0, outC = 0;
  // Pins whose direction cannot be read are not counted at all, and any direction other than
  // PINDIR_INPUT counts as output. The bool adds 1 or 0. For example, two inputs (one connected)
  // and one free output return 3, with inputs 2, connectedInputs 1, outputs 1 and connectedOutputs
  // 0.
  ForEachPin(filter, [&](IPin* pin) {
    PIN_DIRECTION dir{};
    if (FAILED(pin->QueryDirection(&dir))) return true;
    CComPtr<IPin> peer;
    const bool connected = SUCCEEDED(pin->ConnectedTo(&peer)) && peer;
    if (dir == PINDIR_INPUT) {
      ++in;
      inC += connected;
    } else {
      ++out;
      outC += connected;
    }
    return true;
  });
  if (inputs) *inputs = in;
  if (outputs) *outputs = out;
  if (connectedInputs) *connectedInputs = inC;
  if (connectedOutputs) *connectedOutputs = outC;
  return in + out;
}

CStringW FilterDisplayName(IBaseFilter* filter) {
  if (!filter) return CStringW();
  FILTER_INFO info{};
  if (FAILED(filter->QueryFilterInfo(&info))) return CStringW();
  // QueryFilterInfo adds a reference to the graph; only the name is wanted, so it is released at
  // once.
  if (info.pGraph) info.pGraph->Release();
  // Forces a terminator in case the filter filled the whole fixed-size name array.
  info.achName[MAX_FILTER_NAME - 1] = 0;
  return CStringW(info.achName);
}

std::vector<GUID> CollectPinMediaTypes(IPin* pin) {
  std::vector<GUID> pairs;
  if (!pin) return pairs;
  CComPtr<IEnumMediaTypes> types;
  if (FAILED(Listed(pin->EnumMediaTypes(&types))) || !types) return pairs;
  for (int n = 0; n < kMaxEnumerated; ++n) {
    AM_MEDIA_TYPE* mt = nullptr;
    ULONG fetched = 0;
    if (Listed(types->Next(1, &mt, &fetched)) != S_OK || !mt) break;
    bool seen = false;
    // Pairs sit at even indices, and each new type is compared with every pair kept so far. For
    // example, types (video,A), (video,B), (video,A) give [video,A,video,B].
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
      if (pairs[i] == mt->majortype && pairs[i + 1] == mt->subtype) seen = true;
    }
    if (!seen) {
      pairs.push_back(mt->majortype);
      pairs.push_back(mt->subtype);
    }
    // Each fetched type is freed whether or not its pair was kept.
    DeleteMediaType(mt);
  }
  return pairs;
}

bool MediaTypeBitmapHeader(const AM_MEDIA_TYPE* mt, BITMAPINFOHEADER* header) {
  // A null header pointer returns false before anything is written. Otherwise the header is zeroed
  // first, so each later false return leaves it all zero.
  if (!header) return false;
  *header = BITMAPINFOHEADER{};
  const BITMAPINFOHEADER* bih = mt ? kit::BitmapHeaderOf(*mt) : nullptr;
  if (!bih) return false;
  std::memcpy(header, bih, sizeof *header);
  return true;
}

bool MediaTypePictureSize(const AM_MEDIA_TYPE* mt, int* width, int* height) {
  BITMAPINFOHEADER bih;
  // 0x80000000 is the most negative LONG, whose negation below would overflow. A negative height
  // marks a top-down bitmap and is returned as its magnitude: biHeight -480 gives 480.
  if (!MediaTypeBitmapHeader(mt, &bih) || bih.biWidth <= 0 || bih.biHeight == 0 ||
      bih.biHeight == static_cast<LONG>(0x80000000)) {
    return false;
  }
  if (width) *width = bih.biWidth;
  if (height) *height = bih.biHeight < 0 ? -bih.biHeight : bih.biHeight;
  return true;
}

// A null or empty path yields 0 without asking for the version.
ULONGLONG ModuleFileVersion(const char* path) { return path && *path ? GetFileVersionNumber(path) : 0; }

ULONGLONG ModuleFileVersion(LPCWSTR path) {
  if (!path) return 0;
  // The wide path goes to the narrow overload as UTF-8, so an empty wide path also ends in 0.
  return ModuleFileVersion(WideToUtf8String(path).c_str());
}

CString LanguageNameFromCode(const char* code) {
  if (!code) return CString();
  std::string key;
  // Takes at most three characters, stopping early at the terminator, and lower-cases them: "ENG"
  // and "eng-US" both become "eng", while "fr" stays "fr".
  for (size_t i = 0; i < 3 && code[i]; ++i) {
    key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(code[i]))));
  }
  // Empty text or a single letter is not a code.
  if (key.size() < 2) return CString();
  const auto* end = std::end(kLanguages);
  // The comparator places an entry before the key when the key compares greater, so lower_bound
  // lands on the first code not below the key. The equality test after it turns a near miss into
  // an empty name.
  const auto* it = std::lower_bound(std::begin(kLanguages), end, key,
                                    [](const LanguageEntry& e, const std::string& k) { return k.compare(e.code) > 0; });
  if (it == end || key != it->code) return CString();
  return CString(it->name);
}
