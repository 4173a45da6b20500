// The per-second tones must be told apart at every rate a fixture uses, and mixes and silence
// must not be mistaken for a tone.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/media/test_media.h"

namespace scissel::testmedia {
namespace {

TEST(AudioTone, EverySecondAndTrackReadsBackAtEveryRate) {
  for (int rate : {8000, 22050, 44100, 48000}) {
    for (int channels : {1, 2}) {
      const int frames = rate / 20;  // 50 ms
      std::vector<int16_t> block(static_cast<size_t>(frames) * channels);
      for (int second = 0; second < kToneSecondsCycle; ++second) {
        for (int track = 0; track < 2; ++track) {
          PaintTone(block.data(), frames, channels, rate, int64_t{second} * rate + rate / 3, track);
          const ToneRead read = ReadAudioTone(block.data(), frames, channels, rate);
          ASSERT_EQ(read.second, second) << rate << " Hz, track " << track;
          ASSERT_EQ(read.track, track);
        }
      }
    }
  }
}

TEST(AudioTone, SecondsRepeatAfterTheCycle) {
  EXPECT_EQ(ToneFrequency(kToneSecondsCycle + 5), ToneFrequency(5));
  EXPECT_NE(ToneFrequency(5, 0), ToneFrequency(5, 1));
  EXPECT_THROW(ToneFrequency(0, 2), std::invalid_argument);
}

TEST(AudioTone, SilenceNoiseAndEvenMixesAreUnreadable) {
  constexpr int rate = 44100, frames = 2205;
  std::vector<int16_t> block(frames, 0);
  EXPECT_EQ(ReadAudioSecond(block.data(), frames, 1, rate), -1);

  std::mt19937 random(11);
  std::uniform_int_distribution<int> noise(-8000, 8000);
  for (auto& s : block) s = static_cast<int16_t>(noise(random));
  EXPECT_EQ(ReadAudioSecond(block.data(), frames, 1, rate), -1);

  // A block straddling the change from second 3 to 4 evenly holds neither tone clearly.
  PaintTone(block.data(), frames, 1, rate, 4 * rate - frames / 2);
  EXPECT_EQ(ReadAudioSecond(block.data(), frames, 1, rate), -1);
  // Mostly second 4: reads as 4, never as some other second.
  PaintTone(block.data(), frames, 1, rate, 4 * rate - frames / 10);
  EXPECT_EQ(ReadAudioSecond(block.data(), frames, 1, rate), 4);

  EXPECT_EQ(ReadAudioSecond(nullptr, frames, 1, rate), -1);
  EXPECT_EQ(ReadAudioSecond(block.data(), 0, 1, rate), -1);
}

}  // namespace
}  // namespace scissel::testmedia
