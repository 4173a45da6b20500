/*
 * Implements a one-input, one-output filter whose pins pass connection, type negotiation and
 * streaming calls to the owning CTransformFilter, which a subclass shapes through virtual hooks. A
 * sample enters at the input pin's Receive, under the filter's receive lock, and reaches the
 * filter's Receive. That method gets an output buffer carrying the input's times and flags, calls
 * Transform and delivers the result downstream; end of stream, flushes and new segments take the
 * same path. The output pin negotiates only after the input is connected, because its types are
 * judged against the input type. CTransInPlaceFilter passes the input sample itself, copying it
 * into an output buffer first only when Transform writes the data and the sample is read-only.
 */
#include "platform/dshow/transform.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

// ---- CTransformInputPin ----

CTransformInputPin::CTransformInputPin(const char* pObjectName, CTransformFilter* pFilter, HRESULT* phr, LPCWSTR pName)
    : CBaseInputPin(pObjectName, pFilter, &pFilter->m_csFilter, phr, pName), m_pTransformFilter(pFilter) {}

// The filter's hook runs first, so a subclass can refuse a peer before the base check runs; a
// failure from the hook is returned unchanged.
HRESULT CTransformInputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pPin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CheckConnect(pPin);
}

HRESULT CTransformInputPin::BreakConnect() {
  // The filter hears of the disconnection first; its result is ignored, so the base teardown
  // always runs.
  m_pTransformFilter->BreakConnect(PINDIR_INPUT);
  return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* pReceivePin) {
  // A failing hook stops the connection before the base completion runs.
  HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, pReceivePin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* mtIn) {
  HRESULT hr = m_pTransformFilter->CheckInputType(mtIn);
  // Only S_OK accepts the type: a success code such as S_FALSE becomes VFW_E_TYPE_NOT_ACCEPTED,
  // while real failures pass through unchanged.
  if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
  // With the output already connected, the new input must still produce its type.
  if (m_pTransformFilter->m_pOutput && m_pTransformFilter->m_pOutput->IsConnected())
    return m_pTransformFilter->CheckTransform(mtIn, &m_pTransformFilter->m_pOutput->CurrentMediaType());
  return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* mt) {
  // The pin records the type as its current type first; the filter is told only when that
  // succeeds, so its hook sees what the pin now holds.
  HRESULT hr = CBasePin::SetMediaType(mt);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->SetMediaType(PINDIR_INPUT, mt);
}

HRESULT CTransformInputPin::Receive(IMediaSample* pSample) {
  // The receive lock is held for the whole sample, so Stop, which takes the same lock, waits for
  // this sample to finish before StopStreaming runs.
  CAutoLock lock(&m_pTransformFilter->m_csReceive);
  // The base Receive checks the pin's state and records the properties that SampleProps later
  // returns; any answer other than S_OK ends here without transforming.
  HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr != S_OK) return hr;
  return m_pTransformFilter->Receive(pSample);
}

HRESULT CTransformInputPin::EndOfStream() {
  // Taken under the receive lock, so end of stream cannot overtake a sample still being processed.
  CAutoLock lock(&m_pTransformFilter->m_csReceive);
  // End of stream is refused when the pin is not in a streaming state.
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return m_pTransformFilter->EndOfStream();
}

HRESULT CTransformInputPin::BeginFlush() {
  // Flushing takes the filter lock, not the receive lock, because a Receive blocked downstream
  // must be released by the flush rather than waited for.
  CAutoLock lock(&m_pTransformFilter->m_csFilter);
  // Both pins must be connected, since the flush is passed on through the output.
  if (!IsConnected() || !m_pTransformFilter->m_pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
  // The input enters its flushing state before downstream is told, so samples arriving in between
  // are refused.
  HRESULT hr = CBaseInputPin::BeginFlush();
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->BeginFlush();
}

HRESULT CTransformInputPin::EndFlush() {
  CAutoLock lock(&m_pTransformFilter->m_csFilter);
  if (!IsConnected() || !m_pTransformFilter->m_pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
  // The reverse of BeginFlush: downstream ends its flush first, and only then does the input
  // accept samples again.
  HRESULT hr = m_pTransformFilter->EndFlush();
  if (FAILED(hr)) return hr;
  return CBaseInputPin::EndFlush();
}

HRESULT CTransformInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  // The base records the segment; its result is ignored and the downstream result is returned.
  CBasePin::NewSegment(tStart, tStop, dRate);
  return m_pTransformFilter->NewSegment(tStart, tStop, dRate);
}

// ---- CTransformOutputPin ----

CTransformOutputPin::CTransformOutputPin(const char* pObjectName, CTransformFilter* pFilter, HRESULT* phr,
                                         LPCWSTR pName)
    : CBaseOutputPin(pObjectName, pFilter, &pFilter->m_csFilter, phr, pName), m_pTransformFilter(pFilter) {}

CTransformOutputPin::~CTransformOutputPin() = default;

HRESULT CTransformOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // Seeking requests go to a pass-through object made on the first request and kept for the pin's
  // lifetime; it passes them to whatever is upstream of the filter's input pin.
  if (riid == IMediaSeeking::kIID) {
    if (!m_pPosition) {
      HRESULT hr = S_OK;
      m_pPosition.reset(new (std::nothrow) CPosPassThru("Pass-through seeking", static_cast<IPin*>(this), &hr,
                                                        m_pTransformFilter->m_pInput));
      // Only a failed allocation is reported here, as E_OUTOFMEMORY.
      if (!m_pPosition) return E_OUTOFMEMORY;
    }
    return m_pPosition->NonDelegatingQueryInterface(riid, ppv);
  }
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pPin) {
  // The output type follows from the input type: no output before the input is connected.
  if (!m_pTransformFilter->m_pInput->IsConnected()) return E_UNEXPECTED;
  HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pPin);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CheckConnect(pPin);
}

HRESULT CTransformOutputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
  return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, pReceivePin);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) {
  // Buffer sizing is left entirely to the filter subclass.
  return m_pTransformFilter->DecideBufferSize(pAlloc, pProp);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* mtOut) {
  // With no input there is no type to compare against, so every output type is rejected.
  if (!m_pTransformFilter->m_pInput->IsConnected()) return E_INVALIDARG;
  // Each candidate output type is judged together with the input type now in use.
  return m_pTransformFilter->CheckTransform(&m_pTransformFilter->m_pInput->CurrentMediaType(), mtOut);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* pmt) {
  HRESULT hr = CBasePin::SetMediaType(pmt);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, pmt);
}

HRESULT CTransformOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  // While the input is unconnected, no types are offered at all.
  if (!m_pTransformFilter->m_pInput->IsConnected()) return VFW_S_NO_MORE_ITEMS;
  return m_pTransformFilter->GetMediaType(iPosition, pMediaType);
}

// ---- CTransformFilter ----

CTransformFilter::CTransformFilter(const char* pName, IUnknown* pUnk, REFCLSID clsid)
    : CBaseFilter(pName, pUnk, &m_csFilter, clsid) {}

// The filter owns both pins and deletes them together.
CTransformFilter::~CTransformFilter() {
  delete m_pInput;
  delete m_pOutput;
}

// Both pins are made together on the first call, whatever n is, so a non-null m_pInput means
// m_pOutput is set too; if the second allocation fails, the first is undone and a later call tries
// again.
CBasePin* CTransformFilter::GetPin(int n) {
  if (!m_pInput) {
    HRESULT hr = S_OK;
    m_pInput = new (std::nothrow) CTransformInputPin("Transform input pin", this, &hr, L"XForm In");
    if (!m_pInput) return nullptr;
    m_pOutput = new (std::nothrow) CTransformOutputPin("Transform output pin", this, &hr, L"XForm Out");
    if (!m_pOutput) {
      delete m_pInput;
      m_pInput = nullptr;
      return nullptr;
    }
  }
  // Index 0 is the input and 1 the output; any other index gives null.
  if (n == 0) return m_pInput;
  if (n == 1) return m_pOutput;
  return nullptr;
}

HRESULT CTransformFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
  // Both the id and the out pointer are required.
  if (!Id || !ppPin) return E_POINTER;
  // Both the conventional ids and the pins' names are accepted.
  if (std::wcscmp(Id, L"In") == 0)
    *ppPin = GetPin(0);
  else if (std::wcscmp(Id, L"Out") == 0)
    *ppPin = GetPin(1);
  else
    return CBaseFilter::FindPin(Id, ppPin);
  // GetPin gives null when pin creation failed, and that is reported as not found; a found pin
  // gets a reference for the caller.
  if (!*ppPin) return VFW_E_NOT_FOUND;
  (*ppPin)->AddRef();
  return S_OK;
}

HRESULT CTransformFilter::Stop() {
  CAutoLock lock(&m_csFilter);
  // Stopping an already stopped filter does nothing.
  if (m_State == State_Stopped) return S_OK;
  // With a pin unconnected, Pause never started streaming, so only the state and the end-of-stream
  // flag are reset.
  if (!m_pInput || !m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
    m_State = State_Stopped;
    m_bEOSDelivered = false;
    return S_OK;
  }
  // The input refuses new samples first, so the receive lock becomes free.
  m_pInput->Inactive();
  // Waiting for the receive lock here lets a Receive already in progress finish before the output
  // goes inactive and StopStreaming runs.
  CAutoLock lockReceive(&m_csReceive);
  m_pOutput->Inactive();
  // The state changes only when StopStreaming succeeds; a failure is returned to the caller.
  HRESULT hr = StopStreaming();
  if (SUCCEEDED(hr)) {
    m_State = State_Stopped;
    m_bEOSDelivered = false;
  }
  return hr;
}

HRESULT CTransformFilter::Pause() {
  CAutoLock lock(&m_csFilter);
  HRESULT hr = S_OK;
  // Pausing while already paused returns at once and leaves the skip and quality flags as they
  // are.
  if (m_State == State_Paused) return S_OK;
  if (!m_pInput || !m_pInput->IsConnected()) {
    // Nothing will come in: whatever is downstream gets its end of stream now.
    if (m_pOutput && m_pOutput->IsConnected() && !m_bEOSDelivered) {
      // m_bEOSDelivered keeps repeated pauses from sending a second end of stream; Stop clears it.
      m_pOutput->DeliverEndOfStream();
      m_bEOSDelivered = true;
    }
    m_State = State_Paused;
  } else if (!m_pOutput->IsConnected()) {
    // The input is connected but the output is not: there is nowhere to stream to, so
    // StartStreaming is skipped.
    m_State = State_Paused;
  } else {
    // Streaming starts only when leaving the stopped state; going from running to paused does not
    // restart it.
    if (m_State == State_Stopped) {
      // The receive lock keeps StartStreaming from overlapping a sample being processed.
      CAutoLock lockReceive(&m_csReceive);
      hr = StartStreaming();
    }
    // The base Pause runs only if StartStreaming succeeded.
    if (SUCCEEDED(hr)) hr = CBaseFilter::Pause();
  }
  // Each state change into pause starts with no skipped-frame or quality history.
  m_bSampleSkipped = false;
  m_bQualityChanged = false;
  return hr;
}

// Default for a filter that does not override the copying Transform: any sample reaching it fails,
// and Receive then aborts the stream.
HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*) { return E_UNEXPECTED; }

// SampleProps must describe pSample, which holds because the input pin's Receive records them
// before calling the filter.
HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample) {
  AM_SAMPLE2_PROPERTIES* const props = m_pInput->SampleProps();
  // The flags tell the allocator that the previous frame was dropped and, unless the input is a
  // splice point, that this buffer is not a sync point.
  DWORD flags = m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0;
  if (!(props->dwSampleFlags & AM_SAMPLE_SPLICEPOINT)) flags |= AM_GBF_NOTASYNCPOINT;
  IMediaSample* out = nullptr;
  // Start and stop times go to the allocator only when the input marked them valid; otherwise null
  // is passed.
  HRESULT hr =
      m_pOutput->GetDeliveryBuffer(&out, (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) ? &props->tStart : nullptr,
                                   (props->dwSampleFlags & AM_SAMPLE_STOPVALID) ? &props->tStop : nullptr, flags);
  if (FAILED(hr)) return hr;
  *ppOutSample = out;
  if (props->dwSampleFlags & AM_SAMPLE_TIMEVALID)
    out->SetTime(&props->tStart, (props->dwSampleFlags & AM_SAMPLE_STOPVALID) ? &props->tStop : nullptr);
  if (props->dwSampleFlags & AM_SAMPLE_SPLICEPOINT) out->SetSyncPoint(TRUE);
  if (props->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) out->SetDiscontinuity(TRUE);
  if (props->dwSampleFlags & AM_SAMPLE_PREROLL) out->SetPreroll(TRUE);
  // After a dropped sample, the next delivered one is marked as a discontinuity, and the flag is
  // cleared.
  if (m_bSampleSkipped) {
    out->SetDiscontinuity(TRUE);
    m_bSampleSkipped = false;
  }
  LONGLONG mediaStart = 0, mediaEnd = 0;
  // Media times are copied only when the input sample reports them with S_OK.
  if (pSample->GetMediaTime(&mediaStart, &mediaEnd) == S_OK) out->SetMediaTime(&mediaStart, &mediaEnd);
  return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* pSample) {
  AM_SAMPLE2_PROPERTIES* const props = m_pInput->SampleProps();
  // Samples of a non-media stream bypass Transform and go straight to the downstream pin's
  // Receive.
  if (props->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->InputPin()->Receive(pSample);
  IMediaSample* out = nullptr;
  // On failure no output sample was obtained, so there is nothing to release.
  HRESULT hr = InitializeOutputSample(pSample, &out);
  if (FAILED(hr)) return hr;
  hr = Transform(pSample, out);
  if (FAILED(hr)) {
    // The output buffer is released before aborting, and Transform's error is what the caller gets
    // back.
    out->Release();
    return AbortStream(hr);
  }
  // S_OK delivers; any other success code, such as S_FALSE, drops the sample and reports success
  // upstream. Example: Transform returns S_FALSE, m_bSampleSkipped becomes true, and the next
  // buffer is requested with AM_GBF_PREVFRAMESKIPPED and marked as a discontinuity.
  if (hr == S_OK) {
    hr = m_pOutput->Deliver(out);
    m_bSampleSkipped = false;
  } else {
    // S_FALSE: the transform dropped the sample; the next one starts a discontinuity.
    m_bSampleSkipped = true;
    hr = S_OK;
  }
  // The reference from GetDeliveryBuffer is released in both success paths, delivered or dropped.
  out->Release();
  return hr;
}

HRESULT CTransformFilter::AbortStream(HRESULT hr) {
  // The stream cannot go on: downstream ends, the application hears why, later samples are refused.
  m_pInput->SetRunTimeError();
  NotifyEvent(EC_ERRORABORT, hr, 0);
  // End of stream goes downstream only when something is connected there.
  if (m_pOutput->IsConnected()) m_pOutput->DeliverEndOfStream();
  return hr;
}

HRESULT CTransformFilter::EndOfStream() {
  // Passed on unchanged; with no output pin object the call reports not connected.
  if (!m_pOutput) return VFW_E_NOT_CONNECTED;
  return m_pOutput->DeliverEndOfStream();
}

HRESULT CTransformFilter::BeginFlush() {
  if (!m_pOutput) return VFW_E_NOT_CONNECTED;
  return m_pOutput->DeliverBeginFlush();
}

HRESULT CTransformFilter::EndFlush() {
  if (!m_pOutput) return VFW_E_NOT_CONNECTED;
  return m_pOutput->DeliverEndFlush();
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  // A new segment with nothing downstream is accepted and dropped.
  if (m_pOutput && m_pOutput->IsConnected()) return m_pOutput->DeliverNewSegment(tStart, tStop, dRate);
  return S_OK;
}

// ---- CTransInPlaceFilter ----

CTransInPlaceFilter::CTransInPlaceFilter(const char* pName, IUnknown* pUnk, REFCLSID clsid, HRESULT*,
                                         bool bModifiesData)
    : CTransformFilter(pName, pUnk, clsid), m_bModifiesData(bModifiesData) {}

HRESULT CTransInPlaceFilter::GetMediaType(int iPosition, CMediaType* pMediaType) {
  // Exactly one type is offered, at position 0: the input's current type.
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  *pMediaType = m_pInput->CurrentMediaType();
  return S_OK;
}

HRESULT CTransInPlaceFilter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  // Accepted when the types are equal or when the output type's set fields match the input, so a
  // downstream type with fields left open still connects.
  return *mtIn == *mtOut || mtOut->MatchesPartial(mtIn) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTransInPlaceFilter::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) {
  // Buffers as large as the input's, for the copies of read-only samples.
  ALLOCATOR_PROPERTIES request = *pProperties;
  // When the input's allocator is known, size and count are each raised to at least the input's.
  // Example: a request of 1 buffer of 4096 against an input of 3 buffers of 8192 becomes 3 of
  // 8192.
  if (IMemAllocator* in = m_pInput->PeekAllocator()) {
    ALLOCATOR_PROPERTIES inProps{};
    if (SUCCEEDED(in->GetProperties(&inProps))) {
      request.cbBuffer = std::max(request.cbBuffer, inProps.cbBuffer);
      request.cBuffers = std::max(request.cBuffers, inProps.cBuffers);
    }
  }
  // When neither side gave a usable value, at least one buffer is used, sized to the input type's
  // sample size or to 1 byte if that is 0.
  if (request.cBuffers <= 0) request.cBuffers = 1;
  if (request.cbBuffer <= 0) request.cbBuffer = std::max<LONG>(1, m_pInput->CurrentMediaType().GetSampleSize());
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = pAlloc->SetProperties(&request, &actual);
  if (FAILED(hr)) return hr;
  // The allocator may adjust the request; only a buffer smaller than asked is an error, since the
  // copies must fit.
  return actual.cbBuffer >= request.cbBuffer ? S_OK : E_FAIL;
}

HRESULT CTransInPlaceFilter::Receive(IMediaSample* pSample) {
  AM_SAMPLE2_PROPERTIES* const props = m_pInput->SampleProps();
  // As in the copying filter, samples of a non-media stream go downstream untouched.
  if (props->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->InputPin()->Receive(pSample);
  IMediaSample* target = pSample;
  IMediaSample* copy = nullptr;
  // A copy is made only when Transform writes the data and the input sample is read-only;
  // otherwise the input sample itself is transformed and delivered.
  if (m_bModifiesData && m_pInput->IsReadOnly()) {
    HRESULT hr = InitializeOutputSample(pSample, &copy);
    if (FAILED(hr)) return hr;
    LONG length = pSample->GetActualDataLength();
    // Data longer than the output buffer cannot be copied; this sample fails with
    // VFW_E_BUFFER_OVERFLOW without aborting the stream.
    if (length > copy->GetSize()) {
      copy->Release();
      return VFW_E_BUFFER_OVERFLOW;
    }
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    pSample->GetPointer(&src);
    copy->GetPointer(&dst);
    // A zero-length sample copies nothing but still goes through Transform.
    if (length > 0) std::memcpy(dst, src, static_cast<size_t>(length));
    copy->SetActualDataLength(length);
    target = copy;
  }
  HRESULT hr = Transform(target);
  // A failed transform aborts the stream; the copy is still released below.
  if (FAILED(hr)) hr = AbortStream(hr);
  if (SUCCEEDED(hr)) {
    // As in the copying filter, S_FALSE drops the sample quietly, but here no skip flag is set.
    if (hr == S_OK)
      hr = m_pOutput->Deliver(target);
    else
      hr = S_OK;  // dropped
  }
  // Only the copy is released; the reference to the input sample stays with the caller.
  if (copy) copy->Release();
  return hr;
}
