// A file's access list beyond its permission bits, as the system keeps it: the extended attribute
// "system.posix_acl_access", read and written through open descriptors only. A file system
// without access lists has none to read and takes none.
#pragma once

#include <string>

// The list of the file open on fd: true with *pList its bytes as the system gives them (empty when
// the file has none beyond its mode, or its file system keeps none), false with errno when it
// could not be read.
bool ReadAccessList(int fd, std::string* pList);

// Whether the file open on fd has a list of its own (one inherited from its folder's default list
// included).
bool HasAccessList(int fd);

// Gives the file open on fd exactly `list` (bytes from ReadAccessList); an empty list removes
// whatever list it has, so that its mode alone says who may read it. 0, or errno. The permission
// bits follow the list: the caller sets the mode afterwards.
int WriteAccessList(int fd, const std::string& list);
