// How an output file reaches the disk: it is written under a temporary name in its own folder and
// renamed to its final name only when complete, so an unfinished clip never shows under the name
// a user looks for, and a link at that name is replaced instead of written through. The input of
// a run is known by device and inode, so no output ever lands on it, whatever links lead there.
#pragma once

#include <sys/types.h>

#include <string>

struct FILE_IDENTITY {
  bool bValid = false;
  dev_t dev = 0;
  ino_t ino = 0;
};

// The file a path leads to (links followed); invalid when it does not exist.
FILE_IDENTITY IdentifyFile(const char* pszPath);
bool IsSameFile(const char* pszPath, const FILE_IDENTITY& id);

// Why the final name cannot take an output ("" when it can): its folder is missing, the name is
// too long for the file system, or a folder stands in its place.
std::string CheckOutputName(const char* pszPath);

// Creates an empty file of a fresh name in the folder of pszFinalPath; its path, or "" with the
// reason in *pError.
std::string CreateTemporaryBeside(const char* pszFinalPath, std::string* pError);

// Moves a complete temporary file to its final name; "" when done, else the reason (the temporary
// file is then removed).
std::string CommitTemporary(const std::string& strTemporary, const char* pszFinalPath);
