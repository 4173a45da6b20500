// The video window, video, audio and frame-step faces of the filter graph: each call goes to the
// first filter in the graph that has the interface (the renderers). The graph answers these faces
// even before anything is rendered; without a renderer that has one, calls give E_NOINTERFACE.
#include "platform/dshow/filtergraph.h"

// Queries the filters in the order Snapshot lists them and stops at the first whose QueryInterface
// succeeds with a non-null pointer. The result carries the reference QueryInterface added, so the
// caller must Release it. A null result means no listed filter has riid.
IUnknown* CFilterGraph::FindFilterInterface(REFIID riid) {
  // The search runs over this local list rather than the graph itself, and ReleaseAll hands the
  // list back after the loop whether or not a match was found.
  std::vector<IBaseFilter*> filters = Snapshot();
  IUnknown* found = nullptr;
  // found is reused across attempts; COM has a failed QueryInterface null its out pointer, and the
  // extra check keeps a filter reporting success with a null pointer from ending the search.
  for (IBaseFilter* f : filters)
    if (SUCCEEDED(f->QueryInterface(riid, reinterpret_cast<void**>(&found))) && found) break;
  ReleaseAll(filters);
  return found;
}

// Looks the interface up afresh on every call, runs call on it synchronously and releases it
// straight after, so the graph keeps no renderer pointer between calls. The lambdas capture
// arguments by reference, which stays valid because call returns before Forward does.
template <class I, class Call>
HRESULT CFilterGraph::Forward(Call call) {
  // The cast holds because FindFilterInterface returned what QueryInterface gave for exactly
  // I::kIID.
  auto* target = static_cast<I*>(FindFilterInterface(I::kIID));
  // call never runs on this path, so a getter's out parameters stay as the caller passed them.
  if (!target) return E_NOINTERFACE;
  // The renderer's HRESULT goes back unchanged, success codes other than S_OK included.
  HRESULT hr = call(target);
  target->Release();
  return hr;
}

// IVideoWindow
HRESULT CFilterGraph::put_Caption(BSTR v) {
  // The BSTR reaches the renderer as given; the graph neither copies nor frees it.
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->put_Caption(v); });
}
HRESULT CFilterGraph::get_Caption(BSTR* v) {
  // The string comes from the renderer alone; on E_NOINTERFACE *v is not written, so callers
  // should set it before calling.
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->get_Caption(v); });
}
HRESULT CFilterGraph::put_WindowStyle(LONG v) {
  // No style value is checked here; any LONG reaches the renderer.
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->put_WindowStyle(v); });
}
HRESULT CFilterGraph::get_WindowStyle(LONG* v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->get_WindowStyle(v); });
}
HRESULT CFilterGraph::put_WindowStyleEx(LONG v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->put_WindowStyleEx(v); });
}
HRESULT CFilterGraph::get_WindowStyleEx(LONG* v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->get_WindowStyleEx(v); });
}
HRESULT CFilterGraph::put_AutoShow(LONG v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->put_AutoShow(v); });
}
HRESULT CFilterGraph::get_AutoShow(LONG* v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->get_AutoShow(v); });
}
// Each property call repeats the lookup, so a put and a later get reach the same renderer only
// while it stays the first filter with IVideoWindow.
HRESULT CFilterGraph::put_WindowState(LONG v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->put_WindowState(v); });
}
HRESULT CFilterGraph::get_WindowState(LONG* v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->get_WindowState(v); });
}
HRESULT CFilterGraph::put_BackgroundPalette(LONG v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->put_BackgroundPalette(v); });
}
HRESULT CFilterGraph::get_BackgroundPalette(LONG* v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->get_BackgroundPalette(v); });
}
HRESULT CFilterGraph::put_Visible(LONG v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->put_Visible(v); });
}
HRESULT CFilterGraph::get_Visible(LONG* v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->get_Visible(v); });
}
HRESULT CFilterGraph::put_Left(LONG v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->put_Left(v); });
}
HRESULT CFilterGraph::get_Left(LONG* v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->get_Left(v); });
}
HRESULT CFilterGraph::put_Width(LONG v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->put_Width(v); });
}
HRESULT CFilterGraph::get_Width(LONG* v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->get_Width(v); });
}
HRESULT CFilterGraph::put_Top(LONG v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->put_Top(v); });
}
HRESULT CFilterGraph::get_Top(LONG* v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->get_Top(v); });
}
HRESULT CFilterGraph::put_Height(LONG v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->put_Height(v); });
}
HRESULT CFilterGraph::get_Height(LONG* v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->get_Height(v); });
}
// The owner handle is forwarded untouched and not remembered by the graph, so a renderer found by
// a later lookup does not inherit it.
HRESULT CFilterGraph::put_Owner(OAHWND v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->put_Owner(v); });
}
HRESULT CFilterGraph::get_Owner(OAHWND* v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->get_Owner(v); });
}
// Like the owner, the drain handle lives only in the renderer that received it.
HRESULT CFilterGraph::put_MessageDrain(OAHWND v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->put_MessageDrain(v); });
}
HRESULT CFilterGraph::get_MessageDrain(OAHWND* v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->get_MessageDrain(v); });
}
HRESULT CFilterGraph::get_BorderColor(LONG* v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->get_BorderColor(v); });
}
HRESULT CFilterGraph::put_BorderColor(LONG v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->put_BorderColor(v); });
}
HRESULT CFilterGraph::get_FullScreenMode(LONG* v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->get_FullScreenMode(v); });
}
HRESULT CFilterGraph::put_FullScreenMode(LONG v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->put_FullScreenMode(v); });
}
HRESULT CFilterGraph::SetWindowForeground(LONG Focus) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->SetWindowForeground(Focus); });
}
// All four message values are relayed exactly as given, with no filtering by the graph.
HRESULT CFilterGraph::NotifyOwnerMessage(OAHWND hwnd, LONG uMsg, LONG_PTR wParam, LONG_PTR lParam) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->NotifyOwnerMessage(hwnd, uMsg, wParam, lParam); });
}
// One lookup covers all four values, whereas put_Left, put_Top, put_Width and put_Height each
// search the filter list separately.
HRESULT CFilterGraph::SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->SetWindowPosition(Left, Top, Width, Height); });
}
// None of the four out pointers is checked for null here; that is left to the renderer.
HRESULT CFilterGraph::GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->GetWindowPosition(pLeft, pTop, pWidth, pHeight); });
}
HRESULT CFilterGraph::GetMinIdealImageSize(LONG* pWidth, LONG* pHeight) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->GetMinIdealImageSize(pWidth, pHeight); });
}
HRESULT CFilterGraph::GetMaxIdealImageSize(LONG* pWidth, LONG* pHeight) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->GetMaxIdealImageSize(pWidth, pHeight); });
}
HRESULT CFilterGraph::GetRestorePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->GetRestorePosition(pLeft, pTop, pWidth, pHeight); });
}
HRESULT CFilterGraph::HideCursor(LONG v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->HideCursor(v); });
}
HRESULT CFilterGraph::IsCursorHidden(LONG* v) {
  return Forward<IVideoWindow>([&](IVideoWindow* t) { return t->IsCursorHidden(v); });
}

// IBasicVideo
HRESULT CFilterGraph::get_AvgTimePerFrame(REFTIME* v) {
  // The search now asks for IBasicVideo, which can land on a different filter from the one
  // answering IVideoWindow if the two interfaces sit on different filters.
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->get_AvgTimePerFrame(v); });
}
HRESULT CFilterGraph::get_BitRate(LONG* v) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->get_BitRate(v); });
}
HRESULT CFilterGraph::get_BitErrorRate(LONG* v) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->get_BitErrorRate(v); });
}
HRESULT CFilterGraph::get_VideoWidth(LONG* v) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->get_VideoWidth(v); });
}
HRESULT CFilterGraph::get_VideoHeight(LONG* v) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->get_VideoHeight(v); });
}
HRESULT CFilterGraph::put_SourceLeft(LONG v) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->put_SourceLeft(v); });
}
HRESULT CFilterGraph::get_SourceLeft(LONG* v) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->get_SourceLeft(v); });
}
HRESULT CFilterGraph::put_SourceWidth(LONG v) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->put_SourceWidth(v); });
}
HRESULT CFilterGraph::get_SourceWidth(LONG* v) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->get_SourceWidth(v); });
}
HRESULT CFilterGraph::put_SourceTop(LONG v) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->put_SourceTop(v); });
}
HRESULT CFilterGraph::get_SourceTop(LONG* v) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->get_SourceTop(v); });
}
HRESULT CFilterGraph::put_SourceHeight(LONG v) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->put_SourceHeight(v); });
}
HRESULT CFilterGraph::get_SourceHeight(LONG* v) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->get_SourceHeight(v); });
}
// Destination values pass through unchecked, like the source rectangle above.
HRESULT CFilterGraph::put_DestinationLeft(LONG v) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->put_DestinationLeft(v); });
}
HRESULT CFilterGraph::get_DestinationLeft(LONG* v) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->get_DestinationLeft(v); });
}
HRESULT CFilterGraph::put_DestinationWidth(LONG v) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->put_DestinationWidth(v); });
}
HRESULT CFilterGraph::get_DestinationWidth(LONG* v) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->get_DestinationWidth(v); });
}
HRESULT CFilterGraph::put_DestinationTop(LONG v) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->put_DestinationTop(v); });
}
HRESULT CFilterGraph::get_DestinationTop(LONG* v) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->get_DestinationTop(v); });
}
HRESULT CFilterGraph::put_DestinationHeight(LONG v) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->put_DestinationHeight(v); });
}
HRESULT CFilterGraph::get_DestinationHeight(LONG* v) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->get_DestinationHeight(v); });
}
HRESULT CFilterGraph::SetSourcePosition(LONG Left, LONG Top, LONG Width, LONG Height) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->SetSourcePosition(Left, Top, Width, Height); });
}
HRESULT CFilterGraph::GetSourcePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->GetSourcePosition(pLeft, pTop, pWidth, pHeight); });
}
// Resetting to the default goes to whichever filter the lookup finds now, not necessarily the one
// that received an earlier SetSourcePosition.
HRESULT CFilterGraph::SetDefaultSourcePosition() {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->SetDefaultSourcePosition(); });
}
HRESULT CFilterGraph::SetDestinationPosition(LONG Left, LONG Top, LONG Width, LONG Height) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->SetDestinationPosition(Left, Top, Width, Height); });
}
HRESULT CFilterGraph::GetDestinationPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->GetDestinationPosition(pLeft, pTop, pWidth, pHeight); });
}
HRESULT CFilterGraph::SetDefaultDestinationPosition() {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->SetDefaultDestinationPosition(); });
}
HRESULT CFilterGraph::GetVideoSize(LONG* pWidth, LONG* pHeight) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->GetVideoSize(pWidth, pHeight); });
}
// StartIndex and Entries are not range-checked here; pRetrieved and pPalette go straight to the
// renderer.
HRESULT CFilterGraph::GetVideoPaletteEntries(LONG StartIndex, LONG Entries, LONG* pRetrieved, LONG* pPalette) {
  return Forward<IBasicVideo>(
      [&](IBasicVideo* t) { return t->GetVideoPaletteEntries(StartIndex, Entries, pRetrieved, pPalette); });
}
// The graph does no size check on pBufferSize or pDIBImage, so the renderer alone decides how much
// it writes into the buffer.
HRESULT CFilterGraph::GetCurrentImage(LONG* pBufferSize, LONG* pDIBImage) {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->GetCurrentImage(pBufferSize, pDIBImage); });
}
// Whatever the renderer reports, S_FALSE included, comes back as is; E_NOINTERFACE is the only
// code the graph adds.
HRESULT CFilterGraph::IsUsingDefaultSource() {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->IsUsingDefaultSource(); });
}
HRESULT CFilterGraph::IsUsingDefaultDestination() {
  return Forward<IBasicVideo>([&](IBasicVideo* t) { return t->IsUsingDefaultDestination(); });
}

// IBasicAudio
HRESULT CFilterGraph::put_Volume(LONG lVolume) {
  // IBasicAudio has its own lookup, so with several filters offering it, volume and balance reach
  // only the first one listed.
  return Forward<IBasicAudio>([&](IBasicAudio* t) { return t->put_Volume(lVolume); });
}
HRESULT CFilterGraph::get_Volume(LONG* plVolume) {
  return Forward<IBasicAudio>([&](IBasicAudio* t) { return t->get_Volume(plVolume); });
}
HRESULT CFilterGraph::put_Balance(LONG lBalance) {
  return Forward<IBasicAudio>([&](IBasicAudio* t) { return t->put_Balance(lBalance); });
}
HRESULT CFilterGraph::get_Balance(LONG* plBalance) {
  return Forward<IBasicAudio>([&](IBasicAudio* t) { return t->get_Balance(plBalance); });
}

// IVideoFrameStep
HRESULT CFilterGraph::Step(DWORD dwFrames, IUnknown* pStepObject) {
  // The graph keeps no step state of its own; dwFrames and pStepObject pass through untouched.
  return Forward<IVideoFrameStep>([&](IVideoFrameStep* t) { return t->Step(dwFrames, pStepObject); });
}
HRESULT CFilterGraph::CanStep(LONG bMultiple, IUnknown* pStepObject) {
  // A graph without a filter offering IVideoFrameStep answers E_NOINTERFACE here rather than a
  // can't-step result.
  return Forward<IVideoFrameStep>([&](IVideoFrameStep* t) { return t->CanStep(bMultiple, pStepObject); });
}
// Cancelling looks the filter up anew, so it reaches whichever filter is first at that moment, not
// necessarily the one that was asked to step.
HRESULT CFilterGraph::CancelStep() {
  return Forward<IVideoFrameStep>([&](IVideoFrameStep* t) { return t->CancelStep(); });
}
