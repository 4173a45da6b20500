// Reads a clip back against the input it was cut from, for inputs with sync marks (pictures that
// carry their frame number, a beep at the start of every second): a clip that starts at input time
// C must show, at its output time t, the last input picture whose time is at or before C + t, and
// each beep must sound where the input has it against the pictures; sound and pictures end
// together. Shared by the driver's and the window's tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "tests/media/test_media.h"

struct ClipSyncInput {
  std::vector<scissel::testmedia::DecodedFrame> source;  // the input's pictures
  double sync = 0;         // where the input's beeps sound against its pictures (median, s)
  double endGap = 0;       // the input's sound end minus its pictures' end (s)
  double audioDelay = 0;   // the input's sound starts this much after its pictures (s)
  std::string problem;     // why the input cannot serve, empty when it can
};

// The input picture shown at time t from the input's first picture: the last one whose time is
// at or before it.
inline int PictureAt(const std::vector<scissel::testmedia::DecodedFrame>& input, double t) {
  int shown = -1;
  for (const scissel::testmedia::DecodedFrame& f : input)
    if (f.seconds - input.front().seconds <= t + 1e-4) shown = f.index;
  return shown;
}

// Where a beep sounds against its second, in the file's own time from its first picture.
inline double BeepError(const scissel::testmedia::BeepOnset& beep, double firstPicture, double clipStart) {
  return (beep.onset - firstPicture) - (beep.second - clipStart);
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The frame size of the first audio stream's codec in seconds (0 when it has none).
inline double AudioFrameSeconds(const std::string& path) {
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return 0;
  double seconds = 0;
  if (avformat_find_stream_info(ctx, nullptr) >= 0)
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
      const AVCodecParameters* par = ctx->streams[i]->codecpar;
      if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0) {
        seconds = static_cast<double>(std::max(par->frame_size, 1)) / par->sample_rate;
        break;
      }
    }
  avformat_close_input(&ctx);
  return seconds;
}


inline ClipSyncInput ReadClipSyncInput(const std::string& input, double audioDelaySeconds) {
  ClipSyncInput in;
  in.audioDelay = audioDelaySeconds;
  in.source = scissel::testmedia::DecodeFrames(input);
  if (in.source.size() < 2) {
    in.problem = "the input has no pictures to compare with";
    return in;
  }
  std::vector<double> errors;
  for (const scissel::testmedia::BeepOnset& beep : scissel::testmedia::DecodeBeeps(input))
    errors.push_back(BeepError(beep, in.source.front().seconds, 0));
  if (errors.size() < 3) in.problem = "the input has too few beeps";
  in.sync = Median(errors);
  // The last clip's sound ends where the input's does, which need not be with its pictures.
  const double pictureEnd = 2 * in.source.back().seconds - in.source[in.source.size() - 2].seconds;
  in.endGap = scissel::testmedia::DecodeAudioSpan(input).second - pictureEnd;
  return in;
}

// What is wrong with a clip cut at input time `cut`; empty when nothing is. containerFrames: extra
// sound tolerance (s) where the output container keeps whole audio frames.
inline std::vector<std::string> ClipSyncFaults(const ClipSyncInput& in, const std::string& path, double cut,
                                               bool lastClip, double containerFrames) {
  std::vector<std::string> faults;
  const std::vector<scissel::testmedia::DecodedFrame> pictures = scissel::testmedia::DecodeFrames(path);
  if (pictures.size() < 2) return {"fewer than two pictures"};
  const double zero = pictures.front().seconds;

  // The first picture is the one shown at the cut; every later one the one shown at its time.
  if (pictures.front().index != PictureAt(in.source, cut))
    faults.push_back("first picture " + std::to_string(pictures.front().index) + " instead of " +
                     std::to_string(PictureAt(in.source, cut)) + " for the cut at " + std::to_string(cut));
  int wrong = 0;
  for (const scissel::testmedia::DecodedFrame& p : pictures) {
    const int expected = PictureAt(in.source, cut + p.seconds - zero);
    if (p.index != expected && wrong++ == 0)
      faults.push_back("at " + std::to_string(p.seconds - zero) + " s: picture " + std::to_string(p.index) +
                       " instead of " + std::to_string(expected));
  }
  if (wrong > 1) faults.push_back(std::to_string(wrong) + " pictures not the one shown at their time");

  // Each beep where the input has it, within 20 ms (and the container's whole frames).
  const double tolerance = 0.020 + containerFrames;
  const std::vector<scissel::testmedia::BeepOnset> beeps = scissel::testmedia::DecodeBeeps(path);
  if (beeps.empty()) faults.push_back("no beep to measure");
  for (const scissel::testmedia::BeepOnset& beep : beeps) {
    const double error = BeepError(beep, zero, cut) - in.sync;
    if (std::abs(error) > tolerance)
      faults.push_back("the beep of second " + std::to_string(beep.second) + " sounds " +
                       std::to_string(std::lround(error * 1000)) + " ms off");
  }

  // The sound ends with the pictures, and starts with them where the input has sound.
  const double frame = AudioFrameSeconds(path) + 0.001 + containerFrames;
  const double pictureLength = (pictures.back().seconds - zero) * pictures.size() / (pictures.size() - 1);
  const auto [soundStart, soundEnd] = scissel::testmedia::DecodeAudioSpan(path);
  const double endGap = soundEnd - zero - pictureLength - (lastClip ? in.endGap : 0);
  if (std::abs(endGap) > frame)
    faults.push_back("sound and pictures end " + std::to_string(std::lround(endGap * 1000)) + " ms apart");
  const double silentLead = std::max(0.0, in.audioDelay - cut);
  if (soundStart - zero < -frame || soundStart - zero > silentLead + frame)
    faults.push_back("sound starts at " + std::to_string(soundStart - zero) + " s");
  // A cut inside a beep: the clip's sound opens with the rest of that beep, not with silence in
  // place of sound the clip before kept past its end.
  if (cut > 0 && cut >= in.audioDelay && cut - std::floor(cut + 1e-6) < scissel::testmedia::kBeepSeconds - 0.05) {
    const double opening = scissel::testmedia::DecodeFirstLoudSecond(path) - zero;
    if (opening < 0 || opening > 0.01 + containerFrames)
      faults.push_back("the beep cut at the start sounds from " + std::to_string(std::lround(opening * 1000)) + " ms");
  }
  return faults;
}

inline std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}
