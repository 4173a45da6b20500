// Integer, character, handle and geometry types of the Win32 base that the system's code uses.
// Wide text is wchar_t (32-bit on Linux); nothing here assumes a 16-bit WCHAR.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using INT = int;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using CHAR = char;
using UCHAR = unsigned char;
using WCHAR = wchar_t;
using TCHAR = char;
using BOOL = int;
using BOOLEAN = BYTE;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using DWORDLONG = std::uint64_t;
using DWORD64 = std::uint64_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using FLOAT = float;
using DOUBLE = double;

using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPBYTE = BYTE*;
using PBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPTSTR = char*;
using LPCTSTR = const char*;
using LPOLESTR = wchar_t*;
using LPCOLESTR = const wchar_t*;
using OLECHAR = wchar_t;

using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using ATOM = WORD;
using COLORREF = DWORD;

#ifndef TRUE
// Defined only when absent, so an earlier definition of the same macro is kept.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef CONST
#define CONST const
#endif

// Opaque handles: each is a distinct pointer type so that mixing them is a compile error.
#define SCISSEL_DECLARE_HANDLE(name) \
  struct name##__ {                  \
    int unused;                      \
  };                                 \
  using name = name##__*
// Each expands to its own struct pointer, so passing an HDC where an HWND is expected does not
// compile. HCURSOR and HMODULE are aliases, though, and mix freely with HICON and HINSTANCE.
SCISSEL_DECLARE_HANDLE(HWND);
SCISSEL_DECLARE_HANDLE(HINSTANCE);
SCISSEL_DECLARE_HANDLE(HKEY);
SCISSEL_DECLARE_HANDLE(HDC);
SCISSEL_DECLARE_HANDLE(HMENU);
SCISSEL_DECLARE_HANDLE(HICON);
SCISSEL_DECLARE_HANDLE(HBITMAP);
SCISSEL_DECLARE_HANDLE(HBRUSH);
SCISSEL_DECLARE_HANDLE(HPEN);
SCISSEL_DECLARE_HANDLE(HFONT);
SCISSEL_DECLARE_HANDLE(HRGN);
SCISSEL_DECLARE_HANDLE(HPALETTE);
SCISSEL_DECLARE_HANDLE(HACCEL);
SCISSEL_DECLARE_HANDLE(HRSRC);
SCISSEL_DECLARE_HANDLE(HIMAGELIST);
SCISSEL_DECLARE_HANDLE(HTREEITEM);
using HCURSOR = HICON;
using HMODULE = HINSTANCE;
using HGLOBAL = void*;
using HGDIOBJ = void*;
using HANDLE = void*;
using HRESULT = std::int32_t;
using SCODE = std::int32_t;

// All bits set, so it differs from a null handle; a check against one does not catch the other.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))
// The same value as WAIT_FAILED; the wait functions read it as "no deadline".
#define INFINITE 0xFFFFFFFFu

struct POINT {
  // LONG is a fixed 32-bit type here whatever the width of long, so POINT, SIZE and RECT keep
  // their Win32 sizes.
  LONG x;
  LONG y;
};
using LPPOINT = POINT*;
struct SIZE {
  LONG cx;
  LONG cy;
};
using LPSIZE = SIZE*;
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

// On a little-endian machine LowPart overlays the low 32 bits of QuadPart and HighPart the high 32
// bits.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
};

// The two halves form one 64-bit count: (ULONGLONG)dwHighDateTime << 32 | dwLowDateTime.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

// a is the low byte and b the high byte: MAKEWORD(0x34, 0x12) is 0x1234.
#define MAKEWORD(a, b) (static_cast<WORD>((static_cast<BYTE>(a)) | (static_cast<WORD>(static_cast<BYTE>(b)) << 8)))
// a is the low word and b the high word: MAKELONG(0x5678, 0x1234) is 0x12345678.
#define MAKELONG(a, b) (static_cast<LONG>((static_cast<WORD>(a)) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))
// The cast through DWORD_PTR lets these take pointer-sized values such as WPARAM:
// LOWORD(0x12345678) is 0x5678 and HIWORD is 0x1234.
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xff))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xff))
// Red is the low byte and blue the third byte: RGB(0x12, 0x34, 0x56) is 0x00563412.
#define RGB(r, g, b)                                                                               \
  (static_cast<COLORREF>((static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8)) | \
                         (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
// The value is narrowed to 16 bits first, so the shift leaves the green byte in the low position.
#define GetGValue(rgb) (LOBYTE((static_cast<WORD>(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))
// ch0 becomes the lowest byte and ch3 the highest, so the characters appear in order in
// little-endian memory.
#define MAKEFOURCC(ch0, ch1, ch2, ch3)                                                              \
  (static_cast<DWORD>(static_cast<BYTE>(ch0)) | (static_cast<DWORD>(static_cast<BYTE>(ch1)) << 8) | \
   (static_cast<DWORD>(static_cast<BYTE>(ch2)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(ch3)) << 24))

#define MAX_PATH 260

// Stream times in 100 ns units, used from the streaming runtime up to the dialogs.
using REFERENCE_TIME = LONGLONG;
