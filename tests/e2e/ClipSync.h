// Reads a clip back against the input it was cut from, for inputs with sync marks (pictures that
// carry their frame number, a beep at the start of every second). A clip planned to start at
// input time P starts at C, the start of the picture shown at P, with its sound and its pictures
// both: at its output time t it shows the last input picture whose time is at or before C + t,
// and each beep sounds where the input has it against the pictures; sound and pictures end
// together, at the start of the picture shown at the clip's planned end. Shared by the driver's
// and the window's tests.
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
  // Per beep of the input: its second and its onset minus the start of its flash (the first
  // picture of that second).
  std::vector<std::pair<int, double>> flashSync;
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

// The time of the input picture shown at t (from the input's first picture).
inline double PictureStart(const std::vector<scissel::testmedia::DecodedFrame>& input, double t) {
  double start = 0;
  for (const scissel::testmedia::DecodedFrame& f : input)
    if (f.seconds - input.front().seconds <= t + 1e-4) start = f.seconds - input.front().seconds;
  return start;
}

// Where a beep sounds against its second, in the file's own time from its first picture.
inline double BeepError(const scissel::testmedia::BeepOnset& beep, double firstPicture, double clipStart) {
  return (beep.onset - firstPicture) - (beep.second - clipStart);
}

// The first input picture at or after `second` (from the first picture): the flash of that second.
inline const scissel::testmedia::DecodedFrame* FlashOf(const std::vector<scissel::testmedia::DecodedFrame>& input,
                                                       int second) {
  for (const scissel::testmedia::DecodedFrame& f : input)
    if (f.seconds - input.front().seconds >= second - 1e-3) return &f;
  return nullptr;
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

// The beeps of a file, each named by its second: the tones repeat every kToneSecondsCycle
// seconds, so a beep is the second of its tone nearest the time it sounds (from the file's first
// picture, at firstPicture, and the input time clipStart the file starts at).
inline std::vector<scissel::testmedia::BeepOnset> DecodeBeepSeconds(const std::string& path, double firstPicture,
                                                                    double clipStart) {
  std::vector<scissel::testmedia::BeepOnset> beeps = scissel::testmedia::DecodeBeeps(path);
  for (scissel::testmedia::BeepOnset& beep : beeps) {
    if (beep.second < 0) continue;
    const double at = beep.onset - firstPicture + clipStart;
    beep.second += static_cast<int>(std::lround((at - beep.second) / scissel::testmedia::kToneSecondsCycle)) *
                   scissel::testmedia::kToneSecondsCycle;
  }
  return beeps;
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
  for (const scissel::testmedia::BeepOnset& beep : DecodeBeepSeconds(input, in.source.front().seconds, 0)) {
    errors.push_back(BeepError(beep, in.source.front().seconds, 0));
    if (const scissel::testmedia::DecodedFrame* flash = FlashOf(in.source, beep.second))
      in.flashSync.emplace_back(beep.second, beep.onset - flash->seconds);
  }
  if (errors.size() < 3) in.problem = "the input has too few beeps";
  in.sync = Median(errors);
  // The last clip's sound ends where the input's does, which need not be with its pictures.
  const double pictureEnd = 2 * in.source.back().seconds - in.source[in.source.size() - 2].seconds;
  in.endGap = scissel::testmedia::DecodeAudioSpan(input).second - pictureEnd;
  return in;
}

// What a clip is checked against.
struct ClipPlan {
  double cut = 0;              // the planned start (input time from the first picture)
  double end = -1;             // the planned end; below 0: none (the next clip's cut, the input's end)
  bool lastClip = false;       // its sound ends where the input's does
  double containerFrames = 0;  // extra sound tolerance (s) where the output container keeps whole audio frames
  double syncTolerance = 0.002;  // a beep against its picture, beyond the input's own sync (s)
  double beepTolerance = -1;     // the same where the container's whole frames do not widen it (past
                                 // the clip's first frames); below 0: syncTolerance + containerFrames
  // Where the output's pictures come at another rate than the input's: the length of its slots
  // (s). Each slot then shows a picture on screen during the slot, a beep sounds within
  // flashTolerance of the slot that first shows its flash as far as the input has it, and where
  // the slots are no longer than the input's pictures no picture is skipped.
  double slot = 0;
  double flashTolerance = 0.02;
  // The sound's start and end against the pictures' beyond a whole audio frame of the output
  // (s; below 0: the container's whole frames count instead).
  double edgeTolerance = -1;
};

// The input picture numbers a clip's pictures step by: how many are shown twice and how many
// are left out.
struct PictureSteps {
  int repeated = 0;
  int skipped = 0;
};
inline PictureSteps CountPictureSteps(const std::vector<scissel::testmedia::DecodedFrame>& pictures) {
  PictureSteps steps;
  for (size_t k = 1; k < pictures.size(); ++k) {
    const int by = pictures[k].index - pictures[k - 1].index;
    if (by == 0) ++steps.repeated;
    if (by > 1) steps.skipped += by - 1;
  }
  return steps;
}

// Faults of a clip whose output rate differs from its input's (plan.slot > 0).
inline void SlotFaults(const ClipSyncInput& in, const std::vector<scissel::testmedia::DecodedFrame>& pictures,
                       double start, const ClipPlan& plan, std::vector<std::string>* faults) {
  // Times are kept to the container's resolution (a millisecond) on both sides.
  constexpr double kResolution = 0.001;
  const double zero = pictures.front().seconds;
  int wrong = 0;
  for (const scissel::testmedia::DecodedFrame& p : pictures) {
    const double t = start + p.seconds - zero;
    const int first = PictureAt(in.source, t - kResolution), last = PictureAt(in.source, t + plan.slot);
    if ((p.index < first || p.index > last) && wrong++ == 0)
      faults->push_back("at " + std::to_string(p.seconds - zero) + " s: picture " + std::to_string(p.index) +
                        ", not on screen in its slot (" + std::to_string(first) + " to " + std::to_string(last) + ")");
  }
  if (wrong > 1) faults->push_back(std::to_string(wrong) + " pictures not on screen in their slot");
  const double inputFrame = in.source.size() > 1 ? (in.source.back().seconds - in.source.front().seconds) /
                                                       static_cast<double>(in.source.size() - 1)
                                                 : 0;
  const PictureSteps steps = CountPictureSteps(pictures);
  if (plan.slot <= inputFrame + 1e-6 && steps.skipped > 0)
    faults->push_back(std::to_string(steps.skipped) + " pictures skipped and " + std::to_string(steps.repeated) +
                      " repeated");
}

// Each beep against the first picture of the clip that shows its flash, beyond what the input has.
inline void FlashFaults(const ClipSyncInput& in, const std::vector<scissel::testmedia::DecodedFrame>& pictures,
                        const std::vector<scissel::testmedia::BeepOnset>& beeps, double tolerance,
                        std::vector<std::string>* faults) {
  for (const scissel::testmedia::BeepOnset& beep : beeps) {
    const auto own = std::find_if(in.flashSync.begin(), in.flashSync.end(),
                                  [&](const std::pair<int, double>& s) { return s.first == beep.second; });
    const scissel::testmedia::DecodedFrame* flash = FlashOf(in.source, beep.second);
    if (own == in.flashSync.end() || !flash) continue;
    const auto shown = std::find_if(pictures.begin(), pictures.end(),
                                    [&](const scissel::testmedia::DecodedFrame& p) { return p.index >= flash->index; });
    if (shown == pictures.end()) continue;
    const double error = (beep.onset - shown->seconds) - own->second;
    if (std::abs(error) > tolerance)
      faults->push_back("the beep of second " + std::to_string(beep.second) + " sounds " +
                        std::to_string(std::lround(error * 1000)) + " ms off its flash");
  }
}

// What is wrong with a clip; empty when nothing is.
inline std::vector<std::string> ClipSyncFaults(const ClipSyncInput& in, const std::string& path, const ClipPlan& plan) {
  std::vector<std::string> faults;
  const std::vector<scissel::testmedia::DecodedFrame> pictures = scissel::testmedia::DecodeFrames(path);
  if (pictures.size() < 2) return {"fewer than two pictures"};
  const double zero = pictures.front().seconds;
  // The clip starts where the picture shown at its planned cut starts, not at the cut.
  const double start = PictureStart(in.source, plan.cut);

  // The first picture is the one shown at the cut; every later one the one shown at its time.
  if (pictures.front().index != PictureAt(in.source, plan.cut))
    faults.push_back("first picture " + std::to_string(pictures.front().index) + " instead of " +
                     std::to_string(PictureAt(in.source, plan.cut)) + " for the cut at " + std::to_string(plan.cut));
  if (plan.slot > 0) {
    SlotFaults(in, pictures, start, plan, &faults);
    // Whole slots cover the clip from its cut picture to the one at its end within half a slot.
    if (plan.end >= 0) {
      const double span = PictureStart(in.source, plan.end) - start;
      const double length = pictures.back().seconds - zero + plan.slot;
      if (std::abs(length - span) > plan.slot / 2 + 0.002)
        faults.push_back("pictures last " + std::to_string(length) + " s for a clip of " + std::to_string(span) + " s");
    }
  } else {
    int wrong = 0;
    for (const scissel::testmedia::DecodedFrame& p : pictures) {
      const int expected = PictureAt(in.source, start + p.seconds - zero);
      if (p.index != expected && wrong++ == 0)
        faults.push_back("at " + std::to_string(p.seconds - zero) + " s: picture " + std::to_string(p.index) +
                         " instead of " + std::to_string(expected));
    }
    if (wrong > 1) faults.push_back(std::to_string(wrong) + " pictures not the one shown at their time");
  }
  // The picture shown at the planned end opens whatever follows: it is not in this clip.
  if (plan.end >= 0 && pictures.back().index >= PictureAt(in.source, plan.end))
    faults.push_back("last picture " + std::to_string(pictures.back().index) + " is the one shown at the end " +
                     std::to_string(plan.end) + " or later");

  // Each beep where the input has it against its picture (and the container's whole frames).
  const double wide = plan.syncTolerance + plan.containerFrames;
  const std::vector<scissel::testmedia::BeepOnset> beeps = DecodeBeepSeconds(path, zero, start);
  if (beeps.empty()) faults.push_back("no beep to measure");
  if (plan.slot > 0) FlashFaults(in, pictures, beeps, plan.flashTolerance, &faults);
  for (const scissel::testmedia::BeepOnset& beep : beeps) {
    // A beep at the clip's very start may lose its onset to the encoder's delay.
    const double due = beep.second - start;
    const double tolerance = plan.beepTolerance >= 0 && due >= plan.containerFrames ? plan.beepTolerance : wide;
    const double error = BeepError(beep, zero, start) - in.sync;
    if (std::abs(error) > tolerance)
      faults.push_back("the beep of second " + std::to_string(beep.second) + " sounds " +
                       std::to_string(std::lround(error * 1000)) + " ms off");
  }

  // The sound ends with the pictures, and starts with them where the input has sound. With an
  // edge tolerance nothing else is allowed but the half slot by which the pictures' end may miss
  // the clip's, and the silence that pads the sound to whole frames of the container.
  const double frame = AudioFrameSeconds(path) + 0.001 + plan.containerFrames;
  const double early = plan.edgeTolerance >= 0 ? plan.edgeTolerance + plan.slot / 2 : frame;
  const double late = plan.edgeTolerance >= 0 ? frame + plan.edgeTolerance + plan.slot / 2 : frame;
  const double pictureLength = (pictures.back().seconds - zero) * pictures.size() / (pictures.size() - 1);
  const auto [soundStart, soundEnd] = scissel::testmedia::DecodeAudioSpan(path);
  const double endGap = soundEnd - zero - pictureLength - (plan.lastClip ? in.endGap : 0);
  if (endGap < -early || endGap > late)
    faults.push_back("sound and pictures end " + std::to_string(std::lround(endGap * 1000)) + " ms apart");
  const double lead = plan.edgeTolerance >= 0 ? plan.edgeTolerance : frame;
  const double silentLead = std::max(0.0, in.audioDelay - start);
  if (soundStart - zero < -lead || soundStart - zero > silentLead + lead)
    faults.push_back("sound starts at " + std::to_string(soundStart - zero) + " s");
  // A cut inside a beep: the clip's sound opens with the rest of that beep, not with silence in
  // place of sound the clip before kept past its end.
  if (start > 0 && start >= in.audioDelay && start - std::floor(start + 1e-6) < scissel::testmedia::kBeepSeconds - 0.05) {
    const double opening = scissel::testmedia::DecodeFirstLoudSecond(path) - zero;
    if (opening < 0 || opening > 0.01 + plan.containerFrames)
      faults.push_back("the beep cut at the start sounds from " + std::to_string(std::lround(opening * 1000)) + " ms");
  }
  return faults;
}

// What is wrong between consecutive clips: a picture in both, or (where the output keeps the
// input's rate) a picture in neither.
inline std::vector<std::string> ClipSeamFaults(const std::vector<std::string>& clips, bool sameRate) {
  std::vector<std::string> faults;
  for (size_t k = 0; k + 1 < clips.size(); ++k) {
    const std::vector<scissel::testmedia::DecodedFrame> before = scissel::testmedia::DecodeFrames(clips[k]);
    const std::vector<scissel::testmedia::DecodedFrame> after = scissel::testmedia::DecodeFrames(clips[k + 1]);
    if (before.empty() || after.empty()) continue;  // ClipSyncFaults says so
    const int last = before.back().index, first = after.front().index;
    if (first <= last)
      faults.push_back("clips " + std::to_string(k + 1) + " and " + std::to_string(k + 2) + " both hold picture " +
                       std::to_string(first));
    else if (sameRate && first != last + 1)
      faults.push_back("pictures " + std::to_string(last + 1) + " to " + std::to_string(first - 1) +
                       " are in neither clip " + std::to_string(k + 1) + " nor " + std::to_string(k + 2));
  }
  return faults;
}

inline std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}
