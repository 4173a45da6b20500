// Random-access bytes for the demux engine: a file opened by name, or the upstream IAsyncReader
// of a splitter's input pin.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/strmif.h"
#include "platform/win/file_snapshot.h"

namespace kit {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to size bytes at pos; returns the count read (0 at the end) or -1 on an error.
  virtual int64_t ReadAt(int64_t pos, uint8_t* buffer, int64_t size) = 0;
  // Total length in bytes, or -1 when unknown (a stream).
  virtual int64_t Length() = 0;
};

// Opens a local file for reading; nullptr when it cannot be opened.
std::unique_ptr<ByteSource> OpenFileByteSource(const std::string& path);
// The same when the path still leads to the file of the snapshot (see OpenSnapshotFile);
// *pnErrno (optional) gets why not (ESTALE: another or a changed file stands there).
std::unique_ptr<ByteSource> OpenFileByteSource(const std::string& path, const FILE_SNAPSHOT& expected, int* pnErrno);
// The files read one after another as one stream of bytes (a DVD title's VOB files); nullptr
// when one of them cannot be opened.
std::unique_ptr<ByteSource> OpenConcatenatedFiles(const std::vector<std::string>& paths);
// Reads through an IAsyncReader (a reference is held). nullptr for a null reader.
std::unique_ptr<ByteSource> MakeAsyncReaderByteSource(IAsyncReader* reader);

}  // namespace kit
