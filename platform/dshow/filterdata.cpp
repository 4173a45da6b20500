/*
 * Converts a REGFILTER2 description to the registry's binary form and back. EncodeFilterData first
 * turns version 1 or 2 pins into one PinView list. It then sizes and writes the fixed records and
 * appends a Pool of GUIDs and mediums whose offsets those records hold. DecodeFilterData walks the
 * bytes twice: once to check every offset against the size and total the types and mediums, then
 * to fill one CoTaskMemAlloc block whose pointers all land inside itself.
 */
#include "platform/dshow/filterdata.h"

#include <cstring>
#include <map>

#include "platform/com/classes.h"

namespace {

constexpr DWORD kPinSignature = MAKEFOURCC('0', 'p', 'i', '3');
constexpr DWORD kTypeSignature = MAKEFOURCC('0', 't', 'y', '3');
// Byte sizes of the header, a pin record, a type record and a stored medium; every offset computed
// below follows from them.
constexpr size_t kHeaderSize = 16;
constexpr size_t kPinSize = 24;
constexpr size_t kTypeSize = 16;
constexpr size_t kMediumSize = 24;

// Writes v little-endian into space the caller already allocated; the vector is never grown here.
void PutDword(std::vector<BYTE>* out, size_t at, DWORD v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<BYTE>(v >> (8 * i));
}
// Reads four bytes little-endian; the top byte is widened to DWORD first so it never shifts into
// the sign bit of int.
DWORD GetDword(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }

// Pool of GUIDs and mediums placed after the pin records, each stored once.
class Pool {
 public:
  // base is where the pool will start in the final output, so the offsets returned count from the
  // start of the whole blob.
  explicit Pool(size_t base) : m_base(base) {}
  // Each distinct GUID is stored once and a repeat returns the first copy's offset: two types with
  // the same major type share one 16-byte entry.
  DWORD Guid(const GUID& g) {
    auto it = m_guids.find(g);
    if (it != m_guids.end()) return it->second;
    DWORD at = static_cast<DWORD>(m_base + m_bytes.size());
    m_bytes.insert(m_bytes.end(), reinterpret_cast<const BYTE*>(&g), reinterpret_cast<const BYTE*>(&g) + sizeof(GUID));
    m_guids[g] = at;
    return at;
  }
  // Mediums are not shared: every call appends 24 more bytes and returns their offset.
  DWORD Medium(const REGPINMEDIUM& m) {
    DWORD at = static_cast<DWORD>(m_base + m_bytes.size());
    const BYTE* p = reinterpret_cast<const BYTE*>(&m);
    m_bytes.insert(m_bytes.end(), p, p + kMediumSize);
    return at;
  }
  const std::vector<BYTE>& Bytes() const { return m_bytes; }

 private:
  size_t m_base;
  std::vector<BYTE> m_bytes;
  std::map<GUID, DWORD> m_guids;
};

// One pin in a shape common to both versions; version 1 pins carry no instances, mediums or
// category.
struct PinView {
  DWORD flags;
  UINT instances;
  UINT nTypes;
  const REGPINTYPES* types;
  UINT nMediums;
  const REGPINMEDIUM* mediums;
  const CLSID* category;
};

}  // namespace

HRESULT EncodeFilterData(const REGFILTER2& filter, std::vector<BYTE>* bytes) {
  std::vector<PinView> pins;
  if (filter.dwVersion == 1) {
    if (filter.cPins && !filter.rgPins) return E_INVALIDARG;
    for (ULONG i = 0; i < filter.cPins; ++i) {
      const REGFILTERPINS& p = filter.rgPins[i];
      // The version 1 booleans become the version 2 flag bits.
      DWORD flags = (p.bRendered ? REG_PINFLAG_B_RENDERER : 0) | (p.bOutput ? REG_PINFLAG_B_OUTPUT : 0) |
                    (p.bZero ? REG_PINFLAG_B_ZERO : 0) | (p.bMany ? REG_PINFLAG_B_MANY : 0);
      pins.push_back({flags, 0, p.nMediaTypes, p.lpMediaType, 0, nullptr, nullptr});
    }
  } else if (filter.dwVersion == 2) {
    if (filter.cPins2 && !filter.rgPins2) return E_INVALIDARG;
    for (ULONG i = 0; i < filter.cPins2; ++i) {
      const REGFILTERPINS2& p = filter.rgPins2[i];
      pins.push_back({p.dwFlags, p.cInstances, p.nMediaTypes, p.lpMediaType, p.nMediums, p.lpMedium, p.clsPinCategory});
    }
  } else {
    return E_INVALIDARG;
  }
  // Sizes the fixed part first. One pin with 2 types and 1 medium gives 16 + 24 + 32 + 4 = 76, so
  // the pool begins at byte 76.
  size_t recordsEnd = kHeaderSize;
  for (const PinView& p : pins) {
    if ((p.nTypes && !p.types) || (p.nMediums && !p.mediums)) return E_INVALIDARG;
    recordsEnd += kPinSize + kTypeSize * p.nTypes + 4 * p.nMediums;
  }
  if (recordsEnd > 0x7FFFFFFF) return E_INVALIDARG;
  // Zero-filled, so the reserved header dword and each type record's second dword stay 0.
  std::vector<BYTE> out(recordsEnd, 0);
  Pool pool(recordsEnd);
  // The output is version 2 whatever the input version was.
  PutDword(&out, 0, 2);
  PutDword(&out, 4, filter.dwMerit);
  PutDword(&out, 8, static_cast<DWORD>(pins.size()));
  size_t pos = kHeaderSize;
  for (const PinView& p : pins) {
    PutDword(&out, pos, kPinSignature);
    PutDword(&out, pos + 4, p.flags);
    PutDword(&out, pos + 8, p.instances);
    PutDword(&out, pos + 12, p.nTypes);
    PutDword(&out, pos + 16, p.nMediums);
    // Offset 0 means no category.
    PutDword(&out, pos + 20, p.category ? pool.Guid(*p.category) : 0);
    pos += kPinSize;
    for (UINT t = 0; t < p.nTypes; ++t) {
      const REGPINTYPES& type = p.types[t];
      PutDword(&out, pos, kTypeSignature);
      // A missing major or subtype is stored as GUID_NULL, so every type record holds two offsets.
      PutDword(&out, pos + 8, pool.Guid(type.clsMajorType ? *type.clsMajorType : GUID_NULL));
      PutDword(&out, pos + 12, pool.Guid(type.clsMinorType ? *type.clsMinorType : GUID_NULL));
      pos += kTypeSize;
    }
    for (UINT m = 0; m < p.nMediums; ++m) {
      PutDword(&out, pos, pool.Medium(p.mediums[m]));
      pos += 4;
    }
  }
  out.insert(out.end(), pool.Bytes().begin(), pool.Bytes().end());
  *bytes = std::move(out);
  return S_OK;
}

HRESULT DecodeFilterData(const BYTE* data, size_t size, BYTE** block) {
  if (!block) return E_POINTER;
  *block = nullptr;
  if (!data || size < kHeaderSize || GetDword(data) != 2) return VFW_E_INVALID_FILE_FORMAT;
  // Counts and positions are 64-bit, so sums such as pos + nTypes * 16 cannot wrap before they are
  // compared with size.
  const ULONGLONG pinCount = GetDword(data + 8);
  // First pass: check every record and count what the block must hold.
  ULONGLONG pos = kHeaderSize, typeTotal = 0, mediumTotal = 0;
  // A GUID offset must lie past the header and keep all 16 bytes inside the data.
  auto guidOk = [&](ULONGLONG at) { return at >= kHeaderSize && at + sizeof(GUID) <= size; };
  for (ULONGLONG i = 0; i < pinCount; ++i) {
    if (pos + kPinSize > size) return VFW_E_INVALID_FILE_FORMAT;
    const BYTE* pin = data + pos;
    ULONGLONG nTypes = GetDword(pin + 12), nMediums = GetDword(pin + 16), category = GetDword(pin + 20);
    if (category && !guidOk(category)) return VFW_E_INVALID_FILE_FORMAT;
    pos += kPinSize;
    // All of the pin's type records and medium offsets must fit before any of them is read.
    if (pos + nTypes * kTypeSize + nMediums * 4 > size) return VFW_E_INVALID_FILE_FORMAT;
    for (ULONGLONG t = 0; t < nTypes; ++t, pos += kTypeSize)
      if (!guidOk(GetDword(data + pos + 8)) || !guidOk(GetDword(data + pos + 12))) return VFW_E_INVALID_FILE_FORMAT;
    for (ULONGLONG m = 0; m < nMediums; ++m, pos += 4) {
      ULONGLONG at = GetDword(data + pos);
      if (at < kHeaderSize || at + kMediumSize > size) return VFW_E_INVALID_FILE_FORMAT;
    }
    typeTotal += nTypes;
    mediumTotal += nMediums;
  }
  // The block: pointer, REGFILTER2, pins, type pairs, GUIDs (two per type, one per category), mediums.
  const size_t headerBytes = sizeof(REGFILTER2*) + sizeof(REGFILTER2);
  const size_t pinsBytes = static_cast<size_t>(pinCount) * sizeof(REGFILTERPINS2);
  const size_t typesBytes = static_cast<size_t>(typeTotal) * sizeof(REGPINTYPES);
  // Every GUID reference gets its own copy, so room is reserved for two per type and one per pin,
  // whether or not the pin has a category.
  const size_t guidsBytes = static_cast<size_t>(typeTotal * 2 + pinCount) * sizeof(GUID);
  const size_t mediumsBytes = static_cast<size_t>(mediumTotal) * sizeof(REGPINMEDIUM);
  BYTE* out = static_cast<BYTE*>(CoTaskMemAlloc(headerBytes + pinsBytes + typesBytes + guidsBytes + mediumsBytes));
  if (!out) return E_OUTOFMEMORY;
  auto* filter = reinterpret_cast<REGFILTER2*>(out + sizeof(REGFILTER2*));
  auto* pins = reinterpret_cast<REGFILTERPINS2*>(out + headerBytes);
  auto* types = reinterpret_cast<REGPINTYPES*>(out + headerBytes + pinsBytes);
  auto* guids = reinterpret_cast<GUID*>(out + headerBytes + pinsBytes + typesBytes);
  auto* mediums = reinterpret_cast<REGPINMEDIUM*>(out + headerBytes + pinsBytes + typesBytes + guidsBytes);
  *reinterpret_cast<REGFILTER2**>(out) = filter;
  filter->dwVersion = 2;
  filter->dwMerit = GetDword(data + 4);
  filter->cPins2 = static_cast<ULONG>(pinCount);
  filter->rgPins2 = pins;
  // Copies a GUID into the next free slot and returns that slot, so no decoded pointer refers into
  // data.
  auto readGuid = [&](ULONGLONG at) {
    std::memcpy(guids, data + at, sizeof(GUID));
    return guids++;
  };
  // Second pass over the same records; every offset used here was checked in the first pass.
  pos = kHeaderSize;
  for (ULONGLONG i = 0; i < pinCount; ++i) {
    const BYTE* pin = data + pos;
    REGFILTERPINS2& p = pins[i];
    p.dwFlags = GetDword(pin + 4);
    p.cInstances = GetDword(pin + 8);
    p.nMediaTypes = GetDword(pin + 12);
    p.nMediums = GetDword(pin + 16);
    DWORD category = GetDword(pin + 20);
    p.clsPinCategory = category ? readGuid(category) : nullptr;
    pos += kPinSize;
    p.lpMediaType = types;
    for (UINT t = 0; t < p.nMediaTypes; ++t, pos += kTypeSize) {
      types->clsMajorType = readGuid(GetDword(data + pos + 8));
      types->clsMinorType = readGuid(GetDword(data + pos + 12));
      ++types;
    }
    p.lpMedium = mediums;
    for (UINT m = 0; m < p.nMediums; ++m, pos += 4) std::memcpy(mediums++, data + GetDword(data + pos), kMediumSize);
  }
  *block = out;
  return S_OK;
}
