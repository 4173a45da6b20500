// Per-second tones and their Goertzel reader, described in test_media.h.
#include "tests/media/internal.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace scissel::testmedia {
namespace {

constexpr int kTracks = 2;
constexpr int kTableSize = kToneSecondsCycle * kTracks;
constexpr double kLowestTone = 250;
constexpr double kToneSpacing = 37;
constexpr double kAmplitude = 0.4 * 32767;
// A block holds a tone when its level is at least this (of full scale) ...
constexpr double kMinLevel = 0.02 * 32768;
// ... and the strongest table entry carries this many times the power of the runner-up.
constexpr double kDominance = 6;

double TableFrequency(int entry) { return kLowestTone + kToneSpacing * entry; }

// Squared magnitude of the windowed block at `frequency` (Goertzel recurrence).
double GoertzelPower(const std::vector<double>& block, double frequency, int rate) {
  const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
  double s1 = 0, s2 = 0;
  for (double x : block) {
    const double s = x + coefficient * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

}  // namespace

double ToneFrequency(int second, int track) {
  if (track < 0 || track >= kTracks) {
    throw std::invalid_argument("audio tone: only tracks 0 and 1 have tones");
  }
  const int cycle = ((second % kToneSecondsCycle) + kToneSecondsCycle) % kToneSecondsCycle;
  return TableFrequency(cycle * kTracks + track);
}

void PaintTone(int16_t* samples, int frames, int channels, int rate, int64_t firstFrame, int track) {
  if (frames < 0 || channels <= 0 || rate <= 0) {
    throw std::invalid_argument("audio tone: bad block geometry");
  }
  for (int i = 0; i < frames; ++i) {
    const int64_t n = firstFrame + i;
    const int64_t second = n >= 0 ? n / rate : -1;
    // Each second starts at phase 0; with whole-hertz tones every second ends at phase 0 too,
    // so the wave has no jumps.
    const double t = static_cast<double>(n - second * rate) / rate;
    const double value =
        kAmplitude * std::sin(2 * std::numbers::pi * ToneFrequency(static_cast<int>(second), track) * t);
    const auto sample = static_cast<int16_t>(std::lround(value));
    std::fill(samples + static_cast<ptrdiff_t>(i) * channels, samples + static_cast<ptrdiff_t>(i + 1) * channels,
              sample);
  }
}

ToneRead ReadAudioTone(const int16_t* samples, int frames, int channels, int rate) {
  if (!samples || frames < 16 || channels <= 0 || rate <= 0) {
    return {};
  }
  // Mix the channels and apply a Hann window, which keeps neighbouring table entries apart.
  std::vector<double> block(frames);
  double windowSum = 0;
  for (int i = 0; i < frames; ++i) {
    double mix = 0;
    for (int c = 0; c < channels; ++c) {
      mix += samples[static_cast<ptrdiff_t>(i) * channels + c];
    }
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (frames - 1));
    block[i] = w * mix / channels;
    windowSum += w;
  }
  int best = -1;
  double bestPower = 0, runnerUp = 0;
  for (int entry = 0; entry < kTableSize; ++entry) {
    const double frequency = TableFrequency(entry);
    if (frequency >= rate / 2.0 * 0.95) {
      break;
    }
    const double power = GoertzelPower(block, frequency, rate);
    if (power > bestPower) {
      runnerUp = bestPower;
      bestPower = power;
      best = entry;
    } else if (power > runnerUp) {
      runnerUp = power;
    }
  }
  const double level = 2 * std::sqrt(bestPower) / windowSum;
  if (best < 0 || level < kMinLevel || bestPower < kDominance * runnerUp) {
    return {};
  }
  return ToneRead{best / kTracks, best % kTracks};
}

int ReadAudioSecond(const int16_t* samples, int frames, int channels, int rate) {
  return ReadAudioTone(samples, frames, channels, rate).second;
}

const char* ToneBuildStamp() { return __DATE__ " " __TIME__; }

}  // namespace scissel::testmedia
