// One muxer in a stand-in graph fed by test sources, and the marked pictures and tones it is fed:
// shared by the tests of the muxer's runs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/streaming/MpegMuxer.h"
#include "tests/engine/Synthetic.h"
#include "tests/engine/TestSource.h"

namespace muxrig {

inline constexpr int kWidth = 80, kHeight = 60, kFps = 10;
inline constexpr REFERENCE_TIME kFrame = 10000000 / kFps;
inline constexpr int kAudioRate = 22050;

inline std::vector<SampleStep> VideoSteps(int frames, int bits = 24) {
  std::vector<SampleStep> steps;
  for (int i = 0; i < frames; ++i)
    steps.push_back({MakeMarkedPicture(kWidth, kHeight, bits, true, i), i * kFrame, (i + 1) * kFrame});
  return steps;
}

// Audio in packets of one frame's length (or of `samples` each), mono.
inline std::vector<SampleStep> AudioSteps(int packets, SampleTimes times = SampleTimes::Both,
                                          int samples = kAudioRate / kFps) {
  std::vector<SampleStep> steps;
  auto at = [samples](int packet) {
    return static_cast<REFERENCE_TIME>(static_cast<int64_t>(packet) * samples * 10000000 / kAudioRate);
  };
  for (int i = 0; i < packets; ++i) {
    SampleStep step{MakeTone(kAudioRate, 1, samples, 440.0, static_cast<int64_t>(i) * samples), at(i), at(i + 1)};
    step.times = times;
    steps.push_back(step);
  }
  return steps;
}

// One muxer in a stand-in graph with a video and, optionally, an audio test source.
struct MuxRig {
  CTestGraph graph;
  CMpegMuxer* muxer = nullptr;
  std::vector<CTestSource*> sources;

  MuxRig() {
    HRESULT hr = E_FAIL;
    muxer = new CMpegMuxer(nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    muxer->NonDelegatingAddRef();
    muxer->JoinFilterGraph(&graph, L"QZ MP4 Muxer");
  }

  CTestSource* Add(int pin, const CMediaType& mt, std::vector<SampleStep> steps, REFERENCE_TIME duration = 0) {
    auto* source = new CTestSource(mt, std::move(steps), duration);
    source->NonDelegatingAddRef();
    source->JoinFilterGraph(&graph, pin == 0 ? L"Video" : L"Audio");
    sources.push_back(source);
    EXPECT_EQ(source->Output()->Connect(muxer->GetPin(pin), &mt), S_OK);
    return source;
  }

  // Usual settings of a small MP4 run.
  void Configure(const std::string& path) {
    ASSERT_EQ(muxer->SetFileName(CStringW(path.c_str())), S_OK);
    ASSERT_EQ(muxer->SetOutputSize(kWidth, kHeight), S_OK);
    ASSERT_EQ(muxer->SetFrameRate(kFps, 1), S_OK);
    ASSERT_EQ(muxer->SetSourceRect(0, kWidth, 0, kHeight, 0), S_OK);
    ASSERT_EQ(muxer->SetVideoCodecName(L"mpeg4", 300000), S_OK);
    ASSERT_EQ(muxer->SetAudioCodecName(L"aac", 64000, 44100, 2), S_OK);
  }

  // Paused and running as a graph does it: the muxer first.
  HRESULT Start() {
    HRESULT hr = muxer->Pause();
    if (FAILED(hr)) return hr;
    for (auto* s : sources) s->Pause();
    muxer->Run(0);
    for (auto* s : sources) s->Run(0);
    return S_OK;
  }

  void Stop() {
    muxer->Stop();
    for (auto* s : sources) s->Stop();
  }

  ~MuxRig() {
    Stop();
    for (auto* s : sources) {
      s->Output()->Disconnect();
      s->JoinFilterGraph(nullptr, nullptr);
    }
    for (int i = 0; i < 2; ++i) muxer->GetPin(i)->Disconnect();
    muxer->JoinFilterGraph(nullptr, nullptr);
    for (auto* s : sources) s->NonDelegatingRelease();
    muxer->NonDelegatingRelease();
  }
};

}  // namespace muxrig
