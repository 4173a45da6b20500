#include "platform/kit/ffmpeg_log.h"

#include <cstdarg>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// A callback, not only a level: code that raises the level for a moment (or a library that sets
// its own) still writes nothing.
void DiscardLine(void*, int, const char*, va_list) {}

}  // namespace

void SetFfmpegLog(FfmpegLog mode) {
  if (mode == FfmpegLog::kShown) {
    av_log_set_callback(av_log_default_callback);
    av_log_set_level(AV_LOG_WARNING);
  } else {
    av_log_set_callback(DiscardLine);
    av_log_set_level(AV_LOG_QUIET);
  }
}
