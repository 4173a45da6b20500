// File attribute checks. Paths are the system's own (UTF-8 for the narrow form).
#pragma once

#include <string>

#include "platform/win/types.h"

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
inline constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x00000040;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Directories give FILE_ATTRIBUTE_DIRECTORY; devices, FIFOs and sockets FILE_ATTRIBUTE_DEVICE;
// regular files FILE_ATTRIBUTE_NORMAL (or READONLY when not writable). Names starting with a dot
// add HIDDEN. INVALID_FILE_ATTRIBUTES with ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND otherwise.
DWORD GetFileAttributesA(LPCSTR path);
DWORD GetFileAttributesW(LPCWSTR path);
#define GetFileAttributes GetFileAttributesA

// True only for an existing regular file (after following links): not a directory, device or FIFO.
bool IsRegularFile(LPCSTR path);
bool IsRegularFile(LPCWSTR path);
bool IsDirectory(LPCSTR path);
bool IsDirectory(LPCWSTR path);

// pszPath made absolute against the working folder, as it stands now: "." components and doubled
// slashes go, ".." and links stay as named. An absolute path keeps its form; "" stays "".
std::string AbsolutePath(const char* pszPath);
