// Raw elementary audio files (MP3, AC3) of stereo tones, one tone per second as the generated
// test media play them, for the kit's raw audio sources.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace kit_test {

// Writes the file (muxer "mp3" or "ac3") and returns true, or false when this FFmpeg build has
// no encoder for the codec (the caller skips).
bool WriteRawAudio(const std::string& path, const char* muxer, AVCodecID codec, double seconds);

}  // namespace kit_test
