// The graph's own file rendering: a source filter chosen from the registry (the file's extension,
// then the check bytes registered under each media type, then File Source (Async)), and each
// output pin rendered through the mapper's filters in merit order, as deep as a few filters. The
// graph manager above this graph has its own, richer rendering; this one serves plain graphs.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/atl/comptr.h"
#include "platform/com/classes.h"
#include "platform/com/moniker.h"
#include "platform/com/oleauto.h"
#include "platform/com/propbag.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/mapper.h"
#include "platform/win/file_snapshot.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace {

// RenderPinDeep fails once depth exceeds this. Rendering starts at 0 and each added filter's
// outputs go one deeper, so a chain holds at most seven added filters, the last of which must have
// no output pins.
constexpr int kMaxRenderDepth = 6;
constexpr int64_t kMaxCheckBytes = 4096;
// Caps both the media types taken from one pin (32 major/subtype pairs) and the mapper candidates
// tried for it.
constexpr int kMaxCandidates = 32;

// Returns empty when the key cannot be opened, the value is missing, is not REG_SZ or does not fit
// the buffer; callers treat empty as not named.
std::wstring RegistryText(HKEY root, const std::wstring& key, const wchar_t* value) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return std::wstring();
  wchar_t buffer[512] = {};
  // The size offered is one wchar_t short of the zeroed buffer, so the last character stays zero
  // and the string built from it ends even if the stored data has no terminator.
  DWORD size = sizeof(buffer) - sizeof(wchar_t), type = 0;
  const bool ok = RegQueryValueExW(h, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
                  type == REG_SZ;
  RegCloseKey(h);
  return ok ? std::wstring(buffer) : std::wstring();
}

std::vector<std::wstring> SubKeys(HKEY root, const std::wstring& key) {
  std::vector<std::wstring> names;
  HKEY h = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(h, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  RegCloseKey(h);
  return names;
}

std::vector<std::pair<std::wstring, std::wstring>> TextValues(HKEY root, const std::wstring& key) {
  std::vector<std::pair<std::wstring, std::wstring>> values;
  HKEY h = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return values;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    wchar_t data[512] = {};
    // Both sizes are reset each pass because RegEnumValueW writes back the lengths it used.
    DWORD nameLength = 256, dataSize = sizeof(data) - sizeof(wchar_t), type = 0;
    if (RegEnumValueW(h, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize) !=
        ERROR_SUCCESS)
      break;
    if (type == REG_SZ) values.emplace_back(std::wstring(name, nameLength), std::wstring(data));
  }
  RegCloseKey(h);
  return values;
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  c = static_cast<wchar_t>(std::towupper(c));
  return c >= L'A' && c <= L'F' ? c - L'A' + 10 : -1;
}

// Takes exactly count*2 hex digits with no separators. For count 2, "0a1B" gives {0x0A, 0x1B},
// while "0a1" or "0a1Bff" fail on length.
bool ParseHex(const std::wstring& text, size_t count, std::vector<uint8_t>* out) {
  if (text.size() != count * 2) return false;
  out->clear();
  for (size_t i = 0; i < count; ++i) {
    const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

// "offset,count,mask,value" groups that must all match; a negative offset counts from the end.
bool CheckBytesMatch(const std::wstring& text, int fd, int64_t length) {
  std::vector<std::wstring> fields;
  size_t start = 0;
  for (;;) {
    // Every comma splits, so empty fields are kept: "0, 2, , 0a1B" yields "0", "2", "" and "0a1B"
    // after trimming spaces.
    const size_t comma = text.find(L',', start);
    std::wstring f = text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
    while (!f.empty() && f.front() == L' ') f.erase(f.begin());
    while (!f.empty() && f.back() == L' ') f.pop_back();
    fields.push_back(f);
    if (comma == std::wstring::npos) break;
    start = comma + 1;
  }
  if (fields.empty() || fields.size() % 4 != 0) return false;
  for (size_t g = 0; g < fields.size(); g += 4) {
    wchar_t* end = nullptr;
    const long long offset = std::wcstoll(fields[g].c_str(), &end, 10);
    // The empty check matters because wcstoll on an empty field returns 0 with end at the
    // terminator, which would pass as offset 0. A non-zero *end means trailing non-digits.
    if (fields[g].empty() || *end) return false;
    const long long count = std::wcstoll(fields[g + 1].c_str(), &end, 10);
    if (fields[g + 1].empty() || *end || count <= 0 || count > kMaxCheckBytes) return false;
    std::vector<uint8_t> mask, value;
    // The value is parsed first so its length is checked against count even when the mask is left
    // out; an empty mask means every bit compares.
    if (!ParseHex(fields[g + 3], static_cast<size_t>(count), &value)) return false;
    if (fields[g + 2].empty())
      mask.assign(static_cast<size_t>(count), 0xFF);
    else if (!ParseHex(fields[g + 2], static_cast<size_t>(count), &mask))
      return false;
    // For a 100-byte file, offset -2 with count 2 reads bytes 98 and 99, while offset 98 with
    // count 4 gives 102 > 100 and fails without reading.
    const long long at = offset < 0 ? length + offset : offset;
    if (at < 0 || at + count > length) return false;
    std::vector<char> bytes(static_cast<size_t>(count));
    // pread leaves the file position alone, so groups and repeated calls can share the one
    // descriptor; a short read counts as no match.
    if (pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) != static_cast<ssize_t>(count)) return false;
    // Each file byte is ANDed with its mask byte first: with mask 0xF0 and value 0x10, a file byte
    // 0x1C matches and 0x2C does not.
    for (long long i = 0; i < count; ++i)
      if ((static_cast<uint8_t>(bytes[static_cast<size_t>(i)]) & mask[static_cast<size_t>(i)]) !=
          value[static_cast<size_t>(i)])
        return false;
  }
  return true;
}

// The source filter the registry names for a local file; File Source (Async) when none does.
CLSID SourceForFile(const std::wstring& path) {
  // extension() keeps the leading dot, so "clip.xyz" looks up Media Type\Extensions\.xyz; a name
  // without an extension goes straight to the check bytes.
  const std::filesystem::path p(WideToUtf8String(path));
  const std::wstring ext = Utf8ToWide(p.extension().string());
  if (!ext.empty()) {
    const std::wstring text = RegistryText(HKEY_CLASSES_ROOT, L"Media Type\\Extensions\\" + ext, L"Source Filter");
    CLSID clsid;
    if (!text.empty() && SUCCEEDED(CLSIDFromString(text.c_str(), &clsid))) return clsid;
  }
  // Read as a source reads it: a regular file only, opened without waiting on what stands there.
  struct FileCloser {
    int fd;
    ~FileCloser() {
      if (fd >= 0) close(fd);
    }
  } file{OpenForReading(p.c_str())};
  struct stat st {};
  if (file.fd >= 0 && fstat(file.fd, &st) == 0) {
    const int64_t size = st.st_size;
    for (const std::wstring& major : SubKeys(HKEY_CLASSES_ROOT, L"Media Type")) {
      if (major == L"Extensions") continue;
      for (const std::wstring& sub : SubKeys(HKEY_CLASSES_ROOT, L"Media Type\\" + major)) {
        const std::wstring key = L"Media Type\\" + major + L"\\" + sub;
        std::wstring source;
        bool matched = false;
        // Every REG_SZ value other than Source Filter counts as a check-byte string, and one
        // matching value is enough. Once matched, no further reads are made, but a later Source
        // Filter value is still picked up.
        for (const auto& [name, data] : TextValues(HKEY_CLASSES_ROOT, key)) {
          if (name == L"Source Filter")
            source = data;
          else if (!matched)
            matched = CheckBytesMatch(data, file.fd, size);
        }
        CLSID clsid;
        // The first subkey in enumeration order with a match and a parseable source wins; a match
        // without a usable Source Filter moves on.
        if (matched && !source.empty() && SUCCEEDED(CLSIDFromString(source.c_str(), &clsid))) return clsid;
      }
    }
  }
  return CLSID_AsyncReader;
}

std::vector<CComPtr<IPin>> Pins(IBaseFilter* filter, PIN_DIRECTION direction) {
  std::vector<CComPtr<IPin>> pins;
  CComPtr<IEnumPins> e;
  if (FAILED(filter->EnumPins(&e))) return pins;
  for (CComPtr<IPin> pin; e->Next(1, &pin, nullptr) == S_OK; pin.Release()) {
    PIN_DIRECTION d;
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction) pins.push_back(pin);
  }
  return pins;
}

bool IsConnected(IPin* pin) {
  CComPtr<IPin> peer;
  return SUCCEEDED(pin->ConnectedTo(&peer)) && peer;
}

HRESULT RenderPinDeep(IGraphBuilder* graph, IPin* out, int depth);

// Connects the pin to a new filter of the candidate and renders that filter's outputs; the filter
// leaves the graph again when that fails.
HRESULT TryFilter(IGraphBuilder* graph, IPin* out, IBaseFilter* filter, const std::wstring& name, int depth) {
  // The filter joins the graph before connecting since ConnectDirect needs both pins in it; an
  // AddFilter failure is reported as VFW_E_CANNOT_CONNECT.
  if (FAILED(graph->AddFilter(filter, name.c_str()))) return VFW_E_CANNOT_CONNECT;
  HRESULT hr = VFW_E_CANNOT_CONNECT;
  for (const auto& in : Pins(filter, PINDIR_INPUT)) {
    // Inputs with a peer are skipped, and the first free input accepting a direct connection with
    // no media type given is used.
    if (IsConnected(in)) continue;
    if (SUCCEEDED(graph->ConnectDirect(out, in, nullptr))) {
      hr = S_OK;
      break;
    }
  }
  if (SUCCEEDED(hr)) {
    const auto outs = Pins(filter, PINDIR_OUTPUT);
    int rendered = 0;
    for (const auto& next : outs)
      if (SUCCEEDED(RenderPinDeep(graph, next, depth + 1))) ++rendered;
    // A filter with no outputs counts as rendered once connected; one with outputs needs at least
    // one rendered, so two outputs with one rendered still succeed.
    if (!outs.empty() && rendered == 0) hr = VFW_E_CANNOT_RENDER;
  }
  // A failed branch below has already taken its own filters out again.
  if (FAILED(hr)) {
    out->Disconnect();
    graph->RemoveFilter(filter);
  }
  return hr;
}

HRESULT RenderPinDeep(IGraphBuilder* graph, IPin* out, int depth) {
  if (depth > kMaxRenderDepth) return VFW_E_CANNOT_RENDER;
  // An output that already has a peer counts as rendered without adding anything.
  if (IsConnected(out)) return S_OK;
  std::vector<GUID> types;
  CComPtr<IEnumMediaTypes> e;
  if (SUCCEEDED(out->EnumMediaTypes(&e))) {
    AM_MEDIA_TYPE* mt = nullptr;
    // Types are kept as flat major/subtype pairs, the layout EnumMatchingFilters takes for its
    // input type list.
    while (e->Next(1, &mt, nullptr) == S_OK && types.size() < 2 * kMaxCandidates) {
      types.push_back(mt->majortype);
      types.push_back(mt->subtype);
      DeleteMediaType(mt);
    }
  }
  if (types.empty()) return VFW_E_CANNOT_RENDER;
  CComPtr<IFilterMapper2> mapper;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper2, &mapper))) return VFW_E_CANNOT_RENDER;
  CComPtr<IEnumMoniker> monikers;
  // Asks for filters with merit above MERIT_DO_NOT_USE whose input pin takes one of the collected
  // pairs, with no exact match and no output pin required.
  if (FAILED(mapper->EnumMatchingFilters(&monikers, 0, FALSE, MERIT_DO_NOT_USE + 1, TRUE,
                                         static_cast<DWORD>(types.size() / 2), types.data(), nullptr, nullptr, FALSE,
                                         FALSE, 0, nullptr, nullptr, nullptr)) ||
      !monikers) {
    return VFW_E_CANNOT_RENDER;
  }
  int tried = 0;
  // tried counts every candidate taken from the enumerator, including those that fail to bind.
  for (CComPtr<IMoniker> m; tried < kMaxCandidates && monikers->Next(1, &m, nullptr) == S_OK; m.Release(), ++tried) {
    CComPtr<IBaseFilter> filter;
    if (FAILED(m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter))) || !filter)
      continue;
    std::wstring name = L"Filter";
    CComPtr<IPropertyBag> bag;
    if (SUCCEEDED(m->BindToStorage(nullptr, nullptr, UuidOf<IPropertyBag>(), reinterpret_cast<void**>(&bag))) && bag) {
      VARIANT v;
      VariantInit(&v);
      if (SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR && v.bstrVal) name = v.bstrVal;
      VariantClear(&v);
    }
    // The first candidate that connects and renders ends the search, so the mapper's order decides
    // which filter is chosen.
    if (SUCCEEDED(TryFilter(graph, out, filter, name, depth))) return S_OK;
  }
  return VFW_E_CANNOT_RENDER;
}

}  // namespace

HRESULT CFilterGraph::AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) {
  if (!lpcwstrFileName || !ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  std::error_code ec;
  // The error_code form keeps a bad path from throwing; anything not a regular file, a directory
  // included, gets VFW_E_NOT_FOUND.
  if (!std::filesystem::is_regular_file(std::filesystem::path(WideToUtf8String(lpcwstrFileName)), ec))
    return VFW_E_NOT_FOUND;
  CComPtr<IBaseFilter> source;
  HRESULT hr = CoCreateInstance(SourceForFile(lpcwstrFileName), &source);
  if (FAILED(hr)) return hr;
  CComQIPtr<IFileSourceFilter> load(source);
  if (!load) return VFW_E_CANNOT_LOAD_SOURCE_FILTER;
  // Load runs before AddFilter, so a file the source refuses never enters the graph; the CComPtr
  // frees the object on these early returns.
  hr = load->Load(lpcwstrFileName, nullptr);
  if (FAILED(hr)) return hr;
  hr = AddFilter(source, lpcwstrFilterName ? lpcwstrFilterName : lpcwstrFileName);
  if (FAILED(hr)) return hr;
  *ppFilter = source.Detach();
  return S_OK;
}

HRESULT CFilterGraph::Render(IPin* ppinOut) {
  if (!ppinOut) return E_POINTER;
  if (!PinInGraph(ppinOut)) return VFW_E_NOT_IN_GRAPH;
  return RenderPinDeep(this, ppinOut, 0);
}

HRESULT CFilterGraph::RenderFile(LPCWSTR lpcwstrFile, LPCWSTR) {
  if (!lpcwstrFile) return E_POINTER;
  CComPtr<IBaseFilter> source;
  HRESULT hr = AddSourceFilter(lpcwstrFile, lpcwstrFile, &source);
  if (FAILED(hr)) return hr;
  const auto outs = Pins(source, PINDIR_OUTPUT);
  size_t rendered = 0;
  for (const auto& pin : outs)
    if (SUCCEEDED(RenderPinDeep(this, pin, 0))) ++rendered;
  // A source none of whose outputs render, including one with no outputs, leaves the graph again
  // so the failed call adds nothing.
  if (rendered == 0) {
    RemoveFilter(source);
    return VFW_E_CANNOT_RENDER;
  }
  // Two outputs with one rendered give VFW_S_PARTIAL_RENDER; both rendered give S_OK.
  return rendered == outs.size() ? S_OK : VFW_S_PARTIAL_RENDER;
}

// A null BSTR reaches the other overload as a null pointer and gets E_POINTER.
HRESULT CFilterGraph::RenderFile(BSTR strFilename) { return RenderFile(strFilename, nullptr); }
