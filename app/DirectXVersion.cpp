/*
 * Finds the installed DirectX version in two ways. QueryDirectXVersionByDiag reads the major,
 * minor and letter properties of the DxDiag system-info container. When that fails,
 * QueryDirectXVersionByFiles walks a table of system modules, keeps the last row whose file
 * version reaches its threshold, and overrides that with 9.0 when d3d9.dll has a readable version.
 * QueryDirectXVersion tries the two in that order, lower-cases the letter and writes a packed
 * number and a text form.
 */
#include "app/DirectXVersion.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/atl/comptr.h"
#include "platform/dxdiag/dxdiag.h"
#include "platform/win/modules.h"
#include "platform/win/text.h"
#include "platform/win/version.h"

namespace {

// 'a' gives 1 and 'z' gives 26; a space or any other character gives 0, so a version with no
// letter packs with letter index 0.
int LetterIndex(char letter) { return letter >= 'a' && letter <= 'z' ? letter - 'a' + 1 : 0; }

// One row of the file table: the file, its threshold (two when the a part tells apart the 4.x and
// 5.x numbering of the same release) and the version it stands for.
struct FILE_ROW {
  const char* pszFile;
  ULONGLONG ullThreshold4;  // threshold for a = 4, or the only one
  ULONGLONG ullThreshold5;  // threshold for a = 5; 0 when the row has one threshold
  DWORD dwMajor, dwMinor;
  char cLetter;
};

// The rows run from the oldest release to the newest, and a later match overwrites an earlier one,
// so the newest matching release wins.
const FILE_ROW kRows[] = {
    {"\\ddraw.dll", MakeVersionQuad(4, 2, 0, 95), 0, 1, 0, ' '},
    {"\\ddraw.dll", MakeVersionQuad(4, 3, 0, 1096), 0, 2, 0, ' '},
    {"\\ddraw.dll", MakeVersionQuad(4, 4, 0, 68), 0, 3, 0, ' '},
    {"\\d3drg8x.dll", MakeVersionQuad(4, 4, 0, 70), 0, 3, 0, 'a'},
    {"\\ddraw.dll", MakeVersionQuad(4, 5, 0, 155), 0, 5, 0, ' '},
    {"\\ddraw.dll", MakeVersionQuad(4, 6, 0, 318), 0, 6, 0, ' '},
    {"\\ddraw.dll", MakeVersionQuad(4, 6, 0, 436), 0, 6, 1, ' '},
    {"\\dplayx.dll", MakeVersionQuad(4, 6, 3, 518), 0, 6, 1, 'a'},
    {"\\ddraw.dll", MakeVersionQuad(4, 7, 0, 700), 0, 7, 0, ' '},
    {"\\dinput.dll", MakeVersionQuad(4, 7, 0, 716), 0, 7, 0, 'a'},
    {"\\ddraw.dll", MakeVersionQuad(4, 8, 0, 400), MakeVersionQuad(5, 1, 2258, 400), 8, 0, ' '},
    {"\\d3d8.dll", MakeVersionQuad(4, 8, 1, 881), MakeVersionQuad(5, 1, 2600, 881), 8, 1, ' '},
    {"\\d3d8.dll", MakeVersionQuad(4, 8, 1, 901), MakeVersionQuad(5, 1, 2600, 901), 8, 1, 'a'},
    {"\\mpg2splt.ax", MakeVersionQuad(6, 3, 1, 885), 0, 8, 1, 'b'},
    {"\\dpnet.dll", MakeVersionQuad(4, 9, 0, 134), MakeVersionQuad(5, 2, 3677, 134), 8, 2, ' '},
};

bool AtLeast(const DWORD version[2], ULONGLONG threshold) {
  return CompareVersionQuad(version[0], version[1], static_cast<DWORD>(threshold),
                            static_cast<DWORD>(threshold >> 32)) >= 0;
}

// A row with one threshold matches by comparison alone. A row with two thresholds picks one from
// the file's a part (the top 16 bits): 4 uses the first threshold, 5 the second, and any other
// value never matches. So a 6.x ddraw.dll never matches the 8.0 row.
bool RowMatches(const FILE_ROW& row, const DWORD version[2]) {
  if (!row.ullThreshold5) return AtLeast(version, row.ullThreshold4);
  switch (version[1] >> 16) {
    case 4:
      return AtLeast(version, row.ullThreshold4);
    case 5:
      return AtLeast(version, row.ullThreshold5);
    default:
      return false;
  }
}

}  // namespace

ULONGLONG MakeVersionQuad(WORD a, WORD b, WORD c, WORD d) {
  return (ULONGLONG{a} << 48) | (ULONGLONG{b} << 32) | (ULONGLONG{c} << 16) | ULONGLONG{d};
}

int CompareVersionQuad(DWORD ls1, DWORD ms1, DWORD ls2, DWORD ms2) {
  if (ms1 != ms2) return ms1 > ms2 ? 1 : -1;
  if (ls1 != ls2) return ls1 > ls2 ? 1 : -1;
  return 0;
}

// Reads the fixed-info block of the file's version resource. It returns E_INVALIDARG on a null
// argument, E_OUTOFMEMORY when the buffer cannot be allocated, and E_FAIL when there is no
// resource or the root block is shorter than VS_FIXEDFILEINFO.
HRESULT GetFileVersionQuad(const char* pszPath, DWORD out[2]) {
  if (!pszPath || !out) return E_INVALIDARG;
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSize(pszPath, &handle);
  if (!size) return E_FAIL;
  std::vector<BYTE> block;
  try {
    block.resize(size);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (!GetFileVersionInfo(pszPath, handle, size, block.data())) return E_FAIL;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValue(block.data(), "\\", reinterpret_cast<LPVOID*>(&info), &length) || !info ||
      length < sizeof(VS_FIXEDFILEINFO))
    return E_FAIL;
  out[0] = info->dwFileVersionLS;
  out[1] = info->dwFileVersionMS;
  return S_OK;
}

HRESULT QueryDirectXVersionByDiag(DWORD* pdwMajor, DWORD* pdwMinor, char* pcLetter) {
  // CoUninitialize is called only when this call succeeded; S_FALSE also counts and needs the
  // balancing call.
  const bool bCoInit = SUCCEEDED(CoInitialize(nullptr));
  bool bMajor = false, bMinor = false, bLetter = false;
  {
    CComPtr<IDxDiagProvider> pProvider;
    CComPtr<IDxDiagContainer> pRoot, pSystem;
    HRESULT hr = CoCreateInstance(CLSID_DxDiagProvider, nullptr, CLSCTX_INPROC_SERVER, UuidOf<IDxDiagProvider>(),
                                  reinterpret_cast<void**>(&pProvider));
    if (SUCCEEDED(hr)) {
      DXDIAG_INIT_PARAMS params{sizeof(DXDIAG_INIT_PARAMS), DXDIAG_DX9_SDK_VERSION, FALSE, nullptr};
      hr = pProvider->Initialize(&params);
    }
    if (SUCCEEDED(hr)) hr = pProvider->GetRootContainer(&pRoot);
    if (SUCCEEDED(hr)) hr = pRoot->GetChildContainer(L"DxDiag_SystemInfo", &pSystem);
    if (SUCCEEDED(hr)) {
      VARIANT var;
      VariantInit(&var);
      // A property counts only with the expected variant type. VariantClear between reads frees
      // any BSTR and resets var for the next GetProp.
      if (SUCCEEDED(pSystem->GetProp(L"dwDirectXVersionMajor", &var)) && var.vt == VT_UI4) {
        if (pdwMajor) *pdwMajor = var.ulVal;
        bMajor = true;
      }
      VariantClear(&var);
      if (SUCCEEDED(pSystem->GetProp(L"dwDirectXVersionMinor", &var)) && var.vt == VT_UI4) {
        if (pdwMinor) *pdwMinor = var.ulVal;
        bMinor = true;
      }
      VariantClear(&var);
      if (SUCCEEDED(pSystem->GetProp(L"szDirectXVersionLetter", &var)) && var.vt == VT_BSTR && var.bstrVal) {
        // The program's multibyte code page is UTF-8.
        const std::string text = WideToUtf8String(var.bstrVal);
        // Only the first byte is kept. An empty string gives letter 0 but still counts as read,
        // and it later packs as index 0 and prints nothing after the minor.
        if (pcLetter) *pcLetter = text.empty() ? 0 : text[0];
        bLetter = true;
      }
      VariantClear(&var);
    }
  }
  if (bCoInit) CoUninitialize();
  return bMajor && bMinor && bLetter ? S_OK : E_FAIL;
}

HRESULT QueryDirectXVersionByFiles(DWORD* pdwMajor, DWORD* pdwMinor, char* pcLetter) {
  // The result starts at 0.0 with ' '. If the system directory cannot be read or does not fit
  // MAX_PATH, that result is returned with S_OK.
  DWORD major = 0, minor = 0;
  char letter = ' ';
  char system[MAX_PATH] = {};
  const UINT n = GetSystemDirectory(system, MAX_PATH);
  if (n && n < MAX_PATH) {
    bool bMatched = false;
    for (const FILE_ROW& row : kRows) {
      DWORD version[2];
      const std::string path = std::string(system) + row.pszFile;
      if (SUCCEEDED(GetFileVersionQuad(path.c_str(), version)) && RowMatches(row, version)) {
        major = row.dwMajor;
        minor = row.dwMinor;
        letter = row.cLetter;
        bMatched = true;
      }
    }
    DWORD version[2];
    // Any readable d3d9.dll beats the table and gives plain 9.0, so this probe never reports a
    // letter for 9.
    if (SUCCEEDED(GetFileVersionQuad((std::string(system) + "\\d3d9.dll").c_str(), version))) {
      major = 9;
      minor = 0;
      letter = ' ';
    } else if (!bMatched) {
      major = minor = 0;
      letter = ' ';
    }
  }
  if (pdwMajor) *pdwMajor = major;
  if (pdwMinor) *pdwMinor = minor;
  if (pcLetter) *pcLetter = letter;
  return S_OK;
}

HRESULT QueryDirectXVersion(DWORD* pdwPacked, char* pszText, int nTextSize) {
  if (pdwPacked) *pdwPacked = 0;
  if (pszText && nTextSize > 0) pszText[0] = 0;
  DWORD major = 0, minor = 0;
  char letter = ' ';
  // When DxDiag fails partway, the values it did read are overwritten, because the file probe
  // writes all three.
  if (FAILED(QueryDirectXVersionByDiag(&major, &minor, &letter)) &&
      FAILED(QueryDirectXVersionByFiles(&major, &minor, &letter)))
    return E_FAIL;
  letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  // Example: 9.0c packs as (9*256+0)*256+3 = 589827.
  if (pdwPacked) *pdwPacked = ((major * 256) + minor) * 256 + LetterIndex(letter);
  if (pszText && nTextSize > 0) {
    // A space letter prints as "9.0"; any other letter is appended, as in "9.0c".
    if (letter == ' ')
      std::snprintf(pszText, nTextSize, "%d.%d", static_cast<int>(major), static_cast<int>(minor));
    else
      std::snprintf(pszText, nTextSize, "%d.%d%c", static_cast<int>(major), static_cast<int>(minor), letter);
    pszText[nTextSize - 1] = 0;
  }
  return S_OK;
}
