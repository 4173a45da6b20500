/*
 * Builds editing timelines from a TimelineSpec, renders them through the render engine, and runs
 * the result to collect graph events. VideoGroupType and AudioGroupType supply the group media
 * types, and BuildTimeline hands each group with its spans to AddGroup, which gives every span its
 * own track holding one source. Render then takes the engine's graph and ends each group output
 * pin in a new collecting sink. RenderedTimeline::Run plays that graph and returns the event codes
 * it sent. The calls go in that order: BuildTimeline, then Render, then Run.
 */
#include "tests/platform/des/timeline_builder.h"

#include <cmath>

#include "platform/com/classes.h"
#include "platform/des/render_engine.h"
#include "platform/dshow/evcode.h"
#include "platform/dshow/formats.h"
#include "platform/win/text.h"

namespace des_test {

// Uncompressed 32-bit RGB, so the image size is width * 4 * |height|; for example, 352x288 gives
// 405504 bytes. std::abs keeps the size positive for a negative (top-down) height.
CMediaType VideoGroupType(int width, int height) {
  CMediaType mt;
  mt.InitMediaType();
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_RGB32);
  mt.SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = 32;
  vih->bmiHeader.biSizeImage = static_cast<DWORD>(width * 4 * std::abs(height));
  mt.SetSampleSize(vih->bmiHeader.biSizeImage);
  return mt;
}

// 16-bit PCM, so a block is channels * 2 bytes; for example, 2 channels at 44100 Hz give 4-byte
// blocks and 176400 bytes per second.
CMediaType AudioGroupType(int rate, int channels) {
  WAVEFORMATEX wfx{};
  wfx.wFormatTag = WAVE_FORMAT_PCM;
  wfx.nChannels = static_cast<WORD>(channels);
  wfx.nSamplesPerSec = static_cast<DWORD>(rate);
  wfx.wBitsPerSample = 16;
  wfx.nBlockAlign = static_cast<WORD>(channels * 2);
  wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
  AM_MEDIA_TYPE amt{};
  CreateAudioMediaType(&wfx, &amt, TRUE);
  // CreateAudioMediaType gives amt its own format block. CMediaType copies it, and FreeMediaType
  // then frees amt's block so that only mt's copy remains.
  CMediaType mt(amt);
  FreeMediaType(amt);
  return mt;
}

namespace {

// Seconds to 100 ns REFERENCE_TIME units, truncated toward zero; for example, 1.5 s gives
// 15000000.
REFERENCE_TIME Units(double seconds) { return static_cast<REFERENCE_TIME>(seconds * 10000000); }

// The type is set before AddGroup because the timeline refuses a group that has no type. The fps
// is set only when it is positive: audio passes 0, and SetOutputFPS(0) is refused.
void AddGroup(IAMTimeline* timeline, CMediaType mt, double fps, const std::vector<SourceSpan>& spans) {
  CComPtr<IAMTimelineObj> node;
  timeline->CreateEmptyNode(&node, TIMELINE_MAJOR_TYPE_GROUP);
  CComQIPtr<IAMTimelineGroup> group(node);
  group->SetMediaType(&mt);
  if (fps > 0) group->SetOutputFPS(fps);
  timeline->AddGroup(node);
  CComQIPtr<IAMTimelineComp> comp(node);
  for (const SourceSpan& span : spans) {
    CComPtr<IAMTimelineObj> track, source;
    timeline->CreateEmptyNode(&track, TIMELINE_MAJOR_TYPE_TRACK);
    // Index -1 appends after the existing tracks, so the tracks keep the order of the spans.
    comp->VTrackInsBefore(track, -1);
    timeline->CreateEmptyNode(&source, TIMELINE_MAJOR_TYPE_SOURCE);
    CComQIPtr<IAMTimelineTrack>(track)->SrcAdd(source);
    CComQIPtr<IAMTimelineSrc> src(source);
    std::wstring wide = Utf8ToWide(span.path);
    BSTR name = SysAllocString(wide.c_str());
    src->SetMediaName(name);
    SysFreeString(name);
    // Both pairs must have start <= stop and no negative start, or the timeline refuses them.
    src->SetMediaTimes(Units(span.mediaStart), Units(span.mediaStop));
    source->SetStartStop(Units(span.timelineStart), Units(span.timelineStop));
  }
}

}  // namespace

// Editing services are registered first so the timeline class can be created. A null pointer comes
// back if creation fails. The audio group is added only when audioRate > 0.
CComPtr<IAMTimeline> BuildTimeline(const TimelineSpec& spec) {
  RegisterEditingServices();
  CComPtr<IAMTimeline> timeline;
  CoCreateInstance(CLSID_AMTimeline, &timeline.p);
  if (!timeline) return timeline;
  AddGroup(timeline, VideoGroupType(spec.width, spec.height), spec.fps, spec.video);
  if (spec.audioRate > 0) AddGroup(timeline, AudioGroupType(spec.audioRate, spec.audioChannels), 0, spec.audio);
  return timeline;
}

// hr stays E_FAIL if no engine is created. Otherwise it holds ConnectFrontEnd's result, or the
// last ConnectDirect result once pins are being connected. The loop ends when GetGroupOutputPin
// fails past the last group.
RenderedTimeline Render(IAMTimeline* timeline) {
  RenderedTimeline r;
  CoCreateInstance(CLSID_RenderEngine, &r.engine.p);
  if (!r.engine) return r;
  r.engine->SetTimelineObject(timeline);
  r.hr = r.engine->ConnectFrontEnd();
  if (FAILED(r.hr)) return r;
  r.engine->GetFilterGraph(&r.graph);
  for (long n = 0;; ++n) {
    CComPtr<IPin> pin;
    if (FAILED(r.engine->GetGroupOutputPin(n, &pin))) break;
    HRESULT hr = S_OK;
    auto* sink = new kit_test::CCollectingSink(&hr);
    // The local CComPtr drops its reference at the end of the iteration, so the graph's reference
    // keeps the sink alive and r.sinks holds plain pointers.
    CComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(sink));
    r.graph->AddFilter(filter, L"Sink");
    CComPtr<IPin> input;
    CComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    // The sink's first pin is taken as its input.
    pins->Next(1, &input, nullptr);
    r.hr = r.graph->ConnectDirect(pin, input, nullptr);
    if (FAILED(r.hr)) return r;
    r.sinks.push_back(sink);
  }
  return r;
}

// The first event may take up to timeoutMs. Each later one gets only 300 ms, so collection ends
// once the graph has gone quiet for 300 ms after any event. The vector is empty if the graph lacks
// either interface or refuses to run.
std::vector<LONG> RenderedTimeline::Run(LONG timeoutMs) {
  std::vector<LONG> codes;
  CComQIPtr<IMediaControl> control(graph);
  CComQIPtr<IMediaEvent> events(graph);
  if (!control || !events || FAILED(control->Run())) return codes;
  for (;;) {
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    if (events->GetEvent(&code, &p1, &p2, codes.empty() ? timeoutMs : 300) != S_OK) break;
    // Only the code is kept, so the parameters are freed at once.
    events->FreeEventParams(code, p1, p2);
    codes.push_back(code);
  }
  control->Stop();
  return codes;
}

}  // namespace des_test
