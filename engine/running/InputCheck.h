// Loading an input for a split: the file checks, the description with the refusals, and whether
// a Windows Media file can be seeked in or must first be copied into an indexed file.
#pragma once

#include <memory>

#include "engine/planning/MovieInfo.h"
#include "platform/atl/cstring.h"
#include "platform/win/types.h"

enum INPUT_RESULT {
  INPUT_OK = 0,
  INPUT_UNREADABLE,             // missing, unreadable, or no regular file (a pipe or a device would block the probe)
  INPUT_DIRECTORY,              // a folder
  INPUT_NOT_MEDIA,              // the probe gives no record at all
  INPUT_REALMEDIA,              // refused
  INPUT_UNKNOWN_CONTAINER,      // a record without a container type
  INPUT_NEEDS_VIDEO_AND_AUDIO,  // a split needs both streams
};

// The file itself: INPUT_OK, INPUT_UNREADABLE or INPUT_DIRECTORY. *pnErrno (optional) gets the
// reason a missing file could not be looked at, 0 otherwise.
int CheckInputFile(const CString& strPath, int* pnErrno = nullptr);

// What stands at the path (links followed) when it is neither a regular file nor a folder: "a
// named pipe (FIFO)", "a character device", "a block device" or "a socket"; nullptr otherwise.
const char* NonRegularFileKind(const CString& strPath);

// Describes a checked file; the record, or nullptr with *pnResult saying why it is refused.
// Windows Media, FLV and RealMedia take their frame rate from the source filter's own
// description (hWnd: the window the describing graph is made with).
std::unique_ptr<CMovieInfo> DescribeInput(const CString& strPath, HWND hWnd, int* pnResult);

// Whether a plain graph renders the file completely and can seek in it.
bool IsInputSeekable(const CString& strPath);

// Windows Media input that cannot be seeked in is copied into an indexed file first.
bool NeedsIndexCopy(const CMovieInfo& movie);

// Opens the index copy for reading when it is still the file written (written: its snapshot),
// through the folder it was written into while that folder's path still leads there (pFolder,
// when one is held): the descriptor, or -1 with errno (ESTALE when another file, a changed one or
// another folder stands there).
int OpenIndexCopy(const CString& strCopyPath, const FILE_SNAPSHOT& written, const OPEN_FOLDER* pFolder);

// The record of a finished index copy, which the split reads from then on; nullptr when it cannot
// be read or lacks a stream, or when its name no longer leads to the very file written (another
// file, a link, the copy changed since, or the folder held for the original moved away). The
// record holds the original's folder. The frame rate stays the one the original was described
// with.
std::unique_ptr<CMovieInfo> DescribeIndexCopy(const CString& strCopyPath, const FILE_SNAPSHOT& written,
                                              const CMovieInfo& original);
