// The D2V project reader and the MPEG-2 decoder behind it. Input: the project text, a zero byte,
// then the bytes of the stream file the project names as "s.mpg".
#include <vector>

#include "fuzz/fuzz_input.h"
#include "sourcefilters/d2v/D2VDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string project, stream;
  fuzz::SplitAtZero(data, size, &project, &stream);
  const std::string folder = fuzz::ScratchFolder();
  fuzz::WriteBytes(folder + "/s.mpg", stream);
  fuzz::WriteBytes(folder + "/p.d2v", project);
  for (BOOL yuy2 : {TRUE, FALSE}) {
    CD2VDecoder decoder;
    if (!decoder.OpenProject((folder + "/p.d2v").c_str(), yuy2)) return 0;
    const int pitch = decoder.GetOutputRowBytes();
    if (pitch <= 0 || decoder.GetClipHeight() <= 0) return 0;
    std::vector<uint8_t> frame(static_cast<size_t>(pitch) * static_cast<size_t>(decoder.GetClipHeight()));
    // A few frames in order and one out of order: enough to reach every decoding path.
    const uint32_t count = decoder.GetFrameCount();
    for (uint32_t n = 0; n < count && n < 6; ++n) decoder.DecodeFrame(frame.data(), n, pitch);
    if (count > 0) decoder.DecodeFrame(frame.data(), count - 1, pitch);
  }
  return 0;
}
