// The render engine end to end: timelines over generated files whose frames paint their index and
// whose sound changes tone every second, rendered into collecting sinks.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/com/classes.h"
#include "platform/des/clip_readers.h"
#include "platform/des/render_engine.h"
#include "platform/dshow/evcode.h"
#include "platform/win/text.h"
#include "tests/media/test_media.h"
#include "tests/platform/kit/kit_test_support.h"
#include "tests/platform/des/timeline_builder.h"

namespace {

namespace media = scissel::testmedia;
using des_test::SourceSpan;
using des_test::TimelineSpec;

int Count(const std::vector<LONG>& codes, LONG code) {
  return static_cast<int>(std::count(codes.begin(), codes.end(), code));
}

// The tone second heard in the half second around output second s.
int SecondAt(const kit_test::SinkRecord& r, double s) {
  const size_t first = static_cast<size_t>((s + 0.25) * r.rate) * static_cast<size_t>(r.channels);
  const int frames = r.rate / 2;
  if (first + static_cast<size_t>(frames) * static_cast<size_t>(r.channels) > r.pcm.size()) return -2;
  return media::ReadAudioSecond(r.pcm.data() + first, frames, r.channels, r.rate);
}

struct FileCase {
  const char* container;
  int rate;
  int channels;
};

class RenderClip : public testing::TestWithParam<FileCase> {};

// [2 s, 5 s) of the file fills the timeline from 0 to 3 s: 90 pictures at 30 per second, each the
// source frame showing half a slot into it, and 3 s of 44.1 kHz stereo from the file's second 2 on.
TEST_P(RenderClip, CutsTheMediaSpanAndStampsFromZero) {
  media::FixtureSpec fixture;
  fixture.container = GetParam().container;
  fixture.seconds = 6;
  fixture.sampleRate = GetParam().rate;
  fixture.channels = GetParam().channels;
  SCISSEL_FIXTURE_OR_SKIP(path, fixture);

  TimelineSpec spec;
  spec.video = spec.audio = {SourceSpan{path, 2, 5, 0, 3}};
  des_test::RenderedTimeline r = des_test::Render(des_test::BuildTimeline(spec));
  ASSERT_EQ(r.hr, S_OK);
  ASSERT_EQ(r.sinks.size(), 2u);
  std::vector<LONG> codes = r.Run();
  EXPECT_EQ(Count(codes, EC_COMPLETE), 1);
  EXPECT_EQ(Count(codes, EC_ERRORABORT), 0);

  // The frame showing at each output time, counted from the first picture (ASF places it a little
  // after the container's start, behind the sound encoder's delay).
  const double videoStart = 0;
  kit_test::SinkRecord video = r.sinks[0]->Record();
  ASSERT_EQ(video.frames.size(), 90u);
  for (int k = 0; k < 90; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(video.frames[static_cast<size_t>(k)],
              static_cast<int>(std::floor((2 + (k + 0.5) / 30.0 - videoStart) * 25 + 1e-6)));
    EXPECT_EQ(video.frameTimes[static_cast<size_t>(k)], std::llround(k * 1e7 / 30));
  }

  kit_test::SinkRecord audio = r.sinks[1]->Record();
  EXPECT_EQ(audio.rate, 44100);
  EXPECT_EQ(audio.channels, 2);
  EXPECT_EQ(audio.firstAudio, 0);
  EXPECT_EQ(audio.pcm.size(), 3u * 44100 * 2);
  EXPECT_EQ(SecondAt(audio, 0), 2);
  EXPECT_EQ(SecondAt(audio, 1), 3);
  EXPECT_EQ(SecondAt(audio, 2), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RenderClip, testing::Values(FileCase{"mp4", 44100, 2}, FileCase{"mov", 22050, 1}, FileCase{"asf", 44100, 2}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.container); });

// Two spans of one file with a gap between them: the second span starts at the file's start, and
// the gap is black. Each slot shows the picture on screen half a slot into it.
TEST(RenderEngine, PlaysSpansInTimelineOrderWithBlackBetween) {
  media::FixtureSpec fixture;
  fixture.container = "mp4";
  fixture.seconds = 5;
  SCISSEL_FIXTURE_OR_SKIP(path, fixture);

  TimelineSpec spec;
  spec.audioRate = 0;
  spec.video = {SourceSpan{path, 3, 4, 0, 1}, SourceSpan{path, 0, 1, 1.5, 2.5}};
  des_test::RenderedTimeline r = des_test::Render(des_test::BuildTimeline(spec));
  ASSERT_EQ(r.hr, S_OK);
  EXPECT_EQ(Count(r.Run(), EC_COMPLETE), 1);
  std::vector<int> frames = r.sinks[0]->Record().frames;
  ASSERT_EQ(frames.size(), 75u);
  for (int k = 0; k < 75; ++k) {
    SCOPED_TRACE(k);
    const int expected = k < 30 ? (2 * (90 + k) + 1) * 25 / 60 : k < 45 ? -1 : (2 * (k - 45) + 1) * 25 / 60;
    EXPECT_EQ(frames[static_cast<size_t>(k)], expected);
  }
}

TEST(RenderEngine, RefusesWhatItCannotRenderWithTheReason) {
  media::FixtureSpec silent;
  silent.container = "mp4";
  silent.noAudio = true;
  SCISSEL_FIXTURE_OR_SKIP(videoOnly, silent);
  media::FixtureSpec plain;
  plain.container = "mp4";
  SCISSEL_FIXTURE_OR_SKIP(path, plain);
  const std::string text = ::testing::TempDir() + "/des_not_media.wmv";
  std::ofstream(text) << "this is not a media file";

  struct Case {
    const char* name;
    std::vector<SourceSpan> video, audio;
    HRESULT expected;
  } cases[] = {
      {"missing file", {SourceSpan{"/nonexistent/clip.wmv", 0, 1, 0, 1}}, {}, VFW_E_NOT_FOUND},
      {"not media", {SourceSpan{text, 0, 1, 0, 1}}, {}, VFW_E_UNSUPPORTED_STREAM},
      {"no audio stream",
       {SourceSpan{videoOnly, 0, 1, 0, 1}},
       {SourceSpan{videoOnly, 0, 1, 0, 1}},
       VFW_E_UNSUPPORTED_STREAM},
      {"overlap", {SourceSpan{path, 0, 1, 0, 1}, SourceSpan{path, 0, 1, 0.5, 1.5}}, {}, E_NOTIMPL},
      {"audio at another speed", {}, {SourceSpan{path, 0, 2, 0, 1}}, E_NOTIMPL},
      {"no media span", {SourceSpan{path, 1, 1, 0, 1}}, {}, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimelineSpec spec;
    spec.video = c.video;
    spec.audio = c.audio;
    des_test::RenderedTimeline r = des_test::Render(des_test::BuildTimeline(spec));
    EXPECT_EQ(r.hr, c.expected);
    CComPtr<IGraphBuilder> graph;
    EXPECT_EQ(r.engine->GetFilterGraph(&graph), E_UNEXPECTED);  // a failed render leaves no graph
    EXPECT_FALSE(graph);
  }

  CComPtr<IAMTimeline> empty;
  ASSERT_EQ(CoCreateInstance(CLSID_AMTimeline, &empty.p), S_OK);
  EXPECT_EQ(des_test::Render(empty).hr, E_INVALIDARG);
}

// Releasing the engine and the graph while the group threads stream stops and joins them.
TEST(RenderEngine, ReleasedWhileRunningStopsAndJoins) {
  media::FixtureSpec fixture;
  fixture.container = "mp4";
  fixture.seconds = 6;
  SCISSEL_FIXTURE_OR_SKIP(path, fixture);
  for (bool scrapFirst : {false, true}) {
    TimelineSpec spec;
    spec.video = spec.audio = {SourceSpan{path, 0, 6, 0, 6}};
    des_test::RenderedTimeline r = des_test::Render(des_test::BuildTimeline(spec));
    ASSERT_EQ(r.hr, S_OK);
    for (auto* sink : r.sinks) sink->delayMs = 20;
    CComQIPtr<IMediaControl> control(r.graph);
    ASSERT_EQ(control->Run(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (scrapFirst) {
      EXPECT_EQ(r.engine->ScrapIt(), S_OK);
    }
    control = nullptr;
    r.sinks.clear();
    r.graph = nullptr;
    r.engine = nullptr;  // must return: every streaming thread joined
  }
}

// Ends the test process when a step does not return in time: a loop that never ends would
// otherwise hold the run (and grow its memory) until the suite's time limit.
class Watchdog {
 public:
  Watchdog(const char* what, std::chrono::seconds limit)
      : m_thread([this, what, limit] {
          std::unique_lock lock(m_mutex);
          if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
            std::fprintf(stderr, "%s did not return within %lld s\n", what, static_cast<long long>(limit.count()));
            std::_Exit(1);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(m_mutex);
      m_finished = true;
    }
    m_done.notify_all();
    m_thread.join();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_done;
  bool m_finished = false;
  std::thread m_thread;
};

// A span of no length, as a damaged length can make of a clip, is walked past: the engine answers
// instead of asking the track for its next source for ever.
TEST(RenderEngine, SpansOfNoLengthEndTheWalkOverATrack) {
  media::FixtureSpec fixture;
  fixture.container = "mp4";
  fixture.seconds = 2;
  SCISSEL_FIXTURE_OR_SKIP(path, fixture);
  TimelineSpec spec;
  spec.video = spec.audio = {SourceSpan{path, 0, 1, 1, 1}};
  des_test::RenderedTimeline r;
  {
    Watchdog watchdog("ConnectFrontEnd over a span of no length", std::chrono::seconds(15));
    r = des_test::Render(des_test::BuildTimeline(spec));
  }
  // The empty span shows nothing; the timeline plays to its end.
  ASSERT_EQ(r.hr, S_OK);
  EXPECT_EQ(Count(r.Run(), EC_COMPLETE), 1);
}

// A source that ends before its span (a header may claim more than a file holds): each group's
// output ends where the file does and says so; nothing is made up past it, and a span that starts
// past the end gives nothing at all.
TEST(RenderEngine, ASourceEndingBeforeItsSpanEndsTheGroupThere) {
  media::FixtureSpec fixture;
  fixture.container = "mp4";
  fixture.seconds = 2;
  SCISSEL_FIXTURE_OR_SKIP(path, fixture);
  struct Case {
    SourceSpan span;
    size_t frames;  // at 30 per second
  } cases[] = {{SourceSpan{path, 1, 6, 0, 5}, 30}, {SourceSpan{path, 3, 4, 0, 1}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.span.mediaStart);
    TimelineSpec spec;
    spec.video = spec.audio = {c.span};
    des_test::RenderedTimeline r = des_test::Render(des_test::BuildTimeline(spec));
    ASSERT_EQ(r.hr, S_OK);
    // Every event up to the graph's end, however slowly the groups go.
    std::vector<LONG> codes;
    CComQIPtr<IMediaControl> control(r.graph);
    CComQIPtr<IMediaEvent> events(r.graph);
    ASSERT_EQ(control->Run(), S_OK);
    for (LONG code = 0; code != EC_COMPLETE && code != EC_ERRORABORT;) {
      LONG_PTR p1 = 0, p2 = 0;
      ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 60000), S_OK);
      events->FreeEventParams(code, p1, p2);
      codes.push_back(code);
    }
    control->Stop();
    EXPECT_EQ(Count(codes, EC_TIMELINE_SOURCE_ENDED), 2);
    EXPECT_EQ(Count(codes, EC_ERRORABORT), 0);
    kit_test::SinkRecord video = r.sinks[0]->Record();
    EXPECT_EQ(video.frames.size(), c.frames);
    if (!video.frames.empty()) {
      EXPECT_EQ(video.frames.back(), 49);  // the file's last picture, once
      EXPECT_NE(video.frames[c.frames - 2], 49);
    }
    kit_test::SinkRecord audio = r.sinks[1]->Record();
    EXPECT_NEAR(static_cast<double>(audio.pcm.size()) / (44100 * 2), static_cast<double>(c.frames) / 30, 0.1);
  }
}

// A source whose sound ends before the span does: the reader gives no samples, and no error.
TEST(AudioClipReader, ReadsNothingPastTheEndOfTheSound) {
  media::FixtureSpec fixture;
  fixture.container = "mp4";
  fixture.seconds = 1;
  SCISSEL_FIXTURE_OR_SKIP(path, fixture);
  des::AudioClipReader reader;
  ASSERT_EQ(reader.Open(Utf8ToWide(path), 44100, 2), S_OK);
  ASSERT_EQ(reader.Seek(50'000'000), S_OK);
  std::vector<int16_t> samples(4096);
  int got = -1;
  EXPECT_EQ(reader.Read(samples.data(), 1024, &got), S_OK);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(reader.Read(samples.data(), 1024, &got), S_OK);
  EXPECT_EQ(got, 0);
}

// Sound that jumps two minutes ahead after its first second: a gap longer than a minute is a
// damaged time and is closed at a minute, as the encoder closes it, the silence made as it is read.
// A jump of weeks (a wrapped clock) is read the same way, as far as the clip goes.
TEST(AudioClipReader, ClosesASoundGapOfMoreThanAMinuteAtAMinute) {
  media::FixtureSpec fixture;
  fixture.container = "asf";
  fixture.seconds = 3;
  SCISSEL_FIXTURE_OR_SKIP(source, fixture);
  kit_test::TempFolder folder;
  const std::string path = folder.File("jump.wmv");
  std::filesystem::copy_file(source, path);
  media::ShiftAsfAudioTimes(path, 1, 120000);
  des::AudioClipReader reader;
  ASSERT_EQ(reader.Open(Utf8ToWide(path), 44100, 2), S_OK);
  std::vector<int16_t> pcm;
  std::vector<int16_t> block(4410 * 2);
  while (pcm.size() < size_t{63} * 44100 * 2) {
    int got = 0;
    ASSERT_EQ(reader.Read(block.data(), 4410, &got), S_OK);
    ASSERT_GT(got, 0) << "the sound ended " << pcm.size() / 2 / 44100.0 << " s in";
    pcm.insert(pcm.end(), block.begin(), block.begin() + got * 2);
  }
  const auto secondAt = [&](double s) {
    return media::ReadAudioSecond(pcm.data() + static_cast<size_t>(s * 44100) * 2, 44100 / 2, 2, 44100);
  };
  EXPECT_EQ(secondAt(0.25), 0);
  EXPECT_EQ(secondAt(30), -1);  // the gap: silence
  EXPECT_EQ(secondAt(61.25), 1);
}

// Where a clip cut at a time starts: the picture shown at that time, read from the packets' times
// (reordered H.264 pictures in MP4, plain ones in ASF), a start within half a millisecond after
// the time counting as on it; within the last picture's time, that one, with no later picture;
// past it, none (the time stays).
TEST(PictureTimes, TheStartOfThePictureShownAtATime) {
  struct Case {
    double at;
    double start;
    bool later;
    HRESULT result = S_OK;
  } cases[] = {{0, 0, true}, {2.55, 2.52, true}, {2.5599999, 2.56, true}, {2.56, 2.56, true}, {3.97, 3.96, false},
               {9, 9, false, S_FALSE}};
  for (const char* container : {"mp4", "asf"}) {
    SCOPED_TRACE(container);
    media::FixtureSpec fixture;
    fixture.container = container;
    fixture.seconds = 4;
    SCISSEL_FIXTURE_OR_SKIP(path, fixture);
    des::PictureTimes pictures;
    ASSERT_EQ(pictures.Open(Utf8ToWide(path)), S_OK);
    for (const Case& c : cases) {
      REFERENCE_TIME start = -1;
      bool later = !c.later;
      ASSERT_EQ(pictures.StartAt(std::llround(c.at * 1e7), &start, &later), c.result) << c.at;
      EXPECT_NEAR(start / 1e7, c.start, 1e-4) << c.at;
      EXPECT_EQ(later, c.later) << c.at;
    }
  }
}

}  // namespace
