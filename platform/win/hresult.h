// HRESULT values of COM, Win32 and the streaming runtime, with English texts for the error boxes.
#pragma once

#include "platform/win/types.h"

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#define MAKE_HRESULT(sev, fac, code) \
  static_cast<HRESULT>((static_cast<DWORD>(sev) << 31) | (static_cast<DWORD>(fac) << 16) | static_cast<DWORD>(code))
#define HRESULT_FROM_WIN32(x)    \
  (static_cast<HRESULT>(x) <= 0  \
       ? static_cast<HRESULT>(x) \
       : static_cast<HRESULT>((static_cast<DWORD>(x) & 0x0000FFFF) | (7u << 16) | 0x80000000u))
#define HRESULT_CODE(hr) ((hr)&0xFFFF)

constexpr HRESULT HResult(DWORD value) { return static_cast<HRESULT>(value); }

// Generic COM results.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_UNEXPECTED = HResult(0x8000FFFF);
inline constexpr HRESULT E_NOTIMPL = HResult(0x80004001);
inline constexpr HRESULT E_OUTOFMEMORY = HResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = HResult(0x80070057);
inline constexpr HRESULT E_NOINTERFACE = HResult(0x80004002);
inline constexpr HRESULT E_POINTER = HResult(0x80004003);
inline constexpr HRESULT E_HANDLE = HResult(0x80070006);
inline constexpr HRESULT E_ABORT = HResult(0x80004004);
inline constexpr HRESULT E_FAIL = HResult(0x80004005);
inline constexpr HRESULT E_ACCESSDENIED = HResult(0x80070005);
inline constexpr HRESULT E_PENDING = HResult(0x8000000A);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = HResult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HResult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = HResult(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED = HResult(0x800401F0);
inline constexpr HRESULT MK_E_UNAVAILABLE = HResult(0x800401E3);
inline constexpr HRESULT STG_E_FILENOTFOUND = HResult(0x80030002);
inline constexpr HRESULT STG_E_ACCESSDENIED = HResult(0x80030005);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = HResult(0x80030057);
inline constexpr HRESULT STG_E_WRITEFAULT = HResult(0x8003001D);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = HResult(0x80030001);
inline constexpr HRESULT STG_E_PATHNOTFOUND = HResult(0x80030003);
inline constexpr HRESULT STG_E_INVALIDPOINTER = HResult(0x80030009);
inline constexpr HRESULT STG_E_FILEALREADYEXISTS = HResult(0x80030050);
inline constexpr HRESULT STG_E_MEDIUMFULL = HResult(0x80030070);
inline constexpr HRESULT STG_E_INVALIDNAME = HResult(0x800300FC);
inline constexpr HRESULT STG_E_INVALIDFLAG = HResult(0x800300FF);
inline constexpr HRESULT STG_E_REVERTED = HResult(0x80030102);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = HResult(0x80020005);
inline constexpr HRESULT DISP_E_BADVARTYPE = HResult(0x80020008);

// Win32 errors as HRESULTs.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_WRITE_PROTECT = 19;
inline constexpr DWORD ERROR_WRITE_FAULT = 29;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_CANNOT_MAKE = 82;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD ERROR_TIMEOUT = 1460;
inline constexpr DWORD ERROR_FILE_INVALID = 1006;
inline constexpr DWORD ERROR_BADKEY = 1010;
inline constexpr DWORD ERROR_CANTOPEN = 1011;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_TOO_MANY_POSTS = 298;
inline constexpr DWORD ERROR_NO_ASSOCIATION = 1155;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;

// Streaming runtime results (facility 4, the published values).
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = HResult(0x00040103);
inline constexpr HRESULT VFW_S_DUPLICATE_NAME = HResult(0x0004022D);
inline constexpr HRESULT VFW_S_STATE_INTERMEDIATE = HResult(0x00040237);
inline constexpr HRESULT VFW_S_PARTIAL_RENDER = HResult(0x00040242);
inline constexpr HRESULT VFW_S_SOME_DATA_IGNORED = HResult(0x00040245);
inline constexpr HRESULT VFW_S_CONNECTIONS_DEFERRED = HResult(0x00040246);
inline constexpr HRESULT VFW_S_VIDEO_NOT_RENDERED = HResult(0x00040257);
inline constexpr HRESULT VFW_S_AUDIO_NOT_RENDERED = HResult(0x00040258);
inline constexpr HRESULT VFW_S_ESTIMATED = HResult(0x00040260);
inline constexpr HRESULT VFW_S_CANT_CUE = HResult(0x00040268);
inline constexpr HRESULT VFW_S_NO_STOP_TIME = HResult(0x00040270);
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = HResult(0x80040200);
inline constexpr HRESULT VFW_E_INVALIDSUBTYPE = HResult(0x80040201);
inline constexpr HRESULT VFW_E_NEED_OWNER = HResult(0x80040202);
inline constexpr HRESULT VFW_E_ENUM_OUT_OF_SYNC = HResult(0x80040203);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = HResult(0x80040204);
inline constexpr HRESULT VFW_E_FILTER_ACTIVE = HResult(0x80040205);
inline constexpr HRESULT VFW_E_NO_TYPES = HResult(0x80040206);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = HResult(0x80040207);
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = HResult(0x80040208);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = HResult(0x80040209);
inline constexpr HRESULT VFW_E_NO_ALLOCATOR = HResult(0x8004020A);
inline constexpr HRESULT VFW_E_RUNTIME_ERROR = HResult(0x8004020B);
inline constexpr HRESULT VFW_E_BUFFER_NOTSET = HResult(0x8004020C);
inline constexpr HRESULT VFW_E_BUFFER_OVERFLOW = HResult(0x8004020D);
inline constexpr HRESULT VFW_E_BADALIGN = HResult(0x8004020E);
inline constexpr HRESULT VFW_E_ALREADY_COMMITTED = HResult(0x8004020F);
inline constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = HResult(0x80040210);
inline constexpr HRESULT VFW_E_NOT_COMMITTED = HResult(0x80040211);
inline constexpr HRESULT VFW_E_SIZENOTSET = HResult(0x80040212);
inline constexpr HRESULT VFW_E_NO_CLOCK = HResult(0x80040213);
inline constexpr HRESULT VFW_E_NO_SINK = HResult(0x80040214);
inline constexpr HRESULT VFW_E_NO_INTERFACE = HResult(0x80040215);
inline constexpr HRESULT VFW_E_NOT_FOUND = HResult(0x80040216);
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = HResult(0x80040217);
inline constexpr HRESULT VFW_E_CANNOT_RENDER = HResult(0x80040218);
inline constexpr HRESULT VFW_E_CHANGING_FORMAT = HResult(0x80040219);
inline constexpr HRESULT VFW_E_NO_COLOR_KEY_SET = HResult(0x8004021A);
inline constexpr HRESULT VFW_E_NOT_OVERLAY_CONNECTION = HResult(0x8004021B);
inline constexpr HRESULT VFW_E_NOT_SAMPLE_CONNECTION = HResult(0x8004021C);
inline constexpr HRESULT VFW_E_PALETTE_SET = HResult(0x8004021D);
inline constexpr HRESULT VFW_E_COLOR_KEY_SET = HResult(0x8004021E);
inline constexpr HRESULT VFW_E_NO_COLOR_KEY_FOUND = HResult(0x8004021F);
inline constexpr HRESULT VFW_E_NO_PALETTE_AVAILABLE = HResult(0x80040220);
inline constexpr HRESULT VFW_E_NO_DISPLAY_PALETTE = HResult(0x80040221);
inline constexpr HRESULT VFW_E_TOO_MANY_COLORS = HResult(0x80040222);
inline constexpr HRESULT VFW_E_STATE_CHANGED = HResult(0x80040223);
inline constexpr HRESULT VFW_E_NOT_STOPPED = HResult(0x80040224);
inline constexpr HRESULT VFW_E_NOT_PAUSED = HResult(0x80040225);
inline constexpr HRESULT VFW_E_NOT_RUNNING = HResult(0x80040226);
inline constexpr HRESULT VFW_E_WRONG_STATE = HResult(0x80040227);
inline constexpr HRESULT VFW_E_START_TIME_AFTER_END = HResult(0x80040228);
inline constexpr HRESULT VFW_E_INVALID_RECT = HResult(0x80040229);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = HResult(0x8004022A);
inline constexpr HRESULT VFW_E_SAMPLE_REJECTED = HResult(0x8004022B);
inline constexpr HRESULT VFW_E_SAMPLE_REJECTED_EOS = HResult(0x8004022C);
inline constexpr HRESULT VFW_E_DUPLICATE_NAME = HResult(0x8004022D);
inline constexpr HRESULT VFW_E_TIMEOUT = HResult(0x8004022E);
inline constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = HResult(0x8004022F);
inline constexpr HRESULT VFW_E_ENUM_OUT_OF_RANGE = HResult(0x80040230);
inline constexpr HRESULT VFW_E_CIRCULAR_GRAPH = HResult(0x80040231);
inline constexpr HRESULT VFW_E_NOT_ALLOWED_TO_SAVE = HResult(0x80040232);
inline constexpr HRESULT VFW_E_TIME_ALREADY_PASSED = HResult(0x80040233);
inline constexpr HRESULT VFW_E_ALREADY_CANCELLED = HResult(0x80040234);
inline constexpr HRESULT VFW_E_CORRUPT_GRAPH_FILE = HResult(0x80040235);
inline constexpr HRESULT VFW_E_ADVISE_ALREADY_SET = HResult(0x80040236);
inline constexpr HRESULT VFW_E_NO_MODEX_AVAILABLE = HResult(0x80040238);
inline constexpr HRESULT VFW_E_NO_ADVISE_SET = HResult(0x80040239);
inline constexpr HRESULT VFW_E_NO_FULLSCREEN = HResult(0x8004023A);
inline constexpr HRESULT VFW_E_IN_FULLSCREEN_MODE = HResult(0x8004023B);
inline constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = HResult(0x80040240);
inline constexpr HRESULT VFW_E_CANNOT_LOAD_SOURCE_FILTER = HResult(0x80040241);
inline constexpr HRESULT VFW_E_FILE_TOO_SHORT = HResult(0x80040243);
inline constexpr HRESULT VFW_E_INVALID_FILE_VERSION = HResult(0x80040244);
inline constexpr HRESULT VFW_E_INVALID_CLSID = HResult(0x80040247);
inline constexpr HRESULT VFW_E_INVALID_MEDIA_TYPE = HResult(0x80040248);
inline constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = HResult(0x80040249);
inline constexpr HRESULT VFW_E_MEDIA_TIME_NOT_SET = HResult(0x80040251);
inline constexpr HRESULT VFW_E_NO_TIME_FORMAT_SET = HResult(0x80040252);
inline constexpr HRESULT VFW_E_MONO_AUDIO_HW = HResult(0x80040253);
inline constexpr HRESULT VFW_E_NO_DECOMPRESSOR = HResult(0x80040255);
inline constexpr HRESULT VFW_E_NO_AUDIO_HARDWARE = HResult(0x80040256);
inline constexpr HRESULT VFW_E_RPZA = HResult(0x80040259);
inline constexpr HRESULT VFW_E_PROCESSOR_NOT_SUITABLE = HResult(0x8004025B);
inline constexpr HRESULT VFW_E_UNSUPPORTED_AUDIO = HResult(0x8004025C);
inline constexpr HRESULT VFW_E_UNSUPPORTED_VIDEO = HResult(0x8004025D);
inline constexpr HRESULT VFW_E_MPEG_NOT_CONSTRAINED = HResult(0x8004025E);
inline constexpr HRESULT VFW_E_NOT_IN_GRAPH = HResult(0x8004025F);
inline constexpr HRESULT VFW_E_NO_TIME_FORMAT = HResult(0x80040261);
inline constexpr HRESULT VFW_E_READ_ONLY = HResult(0x80040262);
inline constexpr HRESULT VFW_E_BUFFER_UNDERFLOW = HResult(0x80040264);
inline constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = HResult(0x80040265);
inline constexpr HRESULT VFW_E_NO_TRANSPORT = HResult(0x80040266);
inline constexpr HRESULT VFW_E_BAD_VIDEOCD = HResult(0x80040269);
inline constexpr HRESULT VFW_E_OUT_OF_VIDEO_MEMORY = HResult(0x80040271);
inline constexpr HRESULT VFW_E_FRAME_STEP_UNSUPPORTED = HResult(0x8004028E);

// The English text of a result, or nullptr when the code has none (callers then use their fallback).
const char* HResultText(HRESULT hr);
// The English text of a Win32 error code (ERROR_*), or nullptr when it has none.
const char* Win32ErrorText(DWORD error);
