// Base of sink filters that consume samples at their presentation times: one input pin, samples
// held while paused, presented at stream time when a clock is set (at once without one), end of
// stream reported as EC_COMPLETE once running, a rendering failure reported as EC_ERRORABORT.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/dshow/seeking.h"

class CBaseRenderer;

class CRendererInputPin : public CBaseInputPin {
 public:
  CRendererInputPin(CBaseRenderer* pRenderer, HRESULT* phr, LPCWSTR Name);

  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

  CMediaType& CurrentMediaType() { return m_mt; }

 protected:
  CBaseRenderer* m_pRenderer;
};

class CBaseRenderer : public CBaseFilter, public IAMFilterMiscFlags {
 public:
  CBaseRenderer(REFCLSID RenderClass, const char* pName, IUnknown* pUnk, HRESULT* phr);
  ~CBaseRenderer() override;

  DECLARE_IUNKNOWN
  // Adds IMediaSeeking (passed upstream, current position from the rendered samples) and
  // IAMFilterMiscFlags (a renderer).
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  HRESULT Stop() override;
  // A renderer that shows a still while paused is in transition until that still is shown (or
  // the stream ended): VFW_S_STATE_INTERMEDIATE after waiting up to dwMSecs for it.
  HRESULT GetState(DWORD dwMSecs, FILTER_STATE* State) override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME StartTime) override;
  HRESULT FindPin(LPCWSTR Id, IPin** ppPin) override;

  // What a renderer provides.
  virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
  virtual HRESULT DoRenderSample(IMediaSample* pMediaSample) = 0;
  virtual HRESULT SetMediaType(const CMediaType* pmt) { return S_OK; }
  virtual HRESULT BreakConnect() { return S_OK; }
  virtual HRESULT CompleteConnect(IPin* pReceivePin) { return S_OK; }
  virtual HRESULT OnStartStreaming() { return S_OK; }
  virtual HRESULT OnStopStreaming() { return S_OK; }
  virtual void OnReceiveFirstSample(IMediaSample* pMediaSample) {}
  // A video renderer shows the first sample that arrives while paused (a still of the position).
  virtual bool RenderWhilePaused() { return false; }

  // Called by the input pin.
  virtual HRESULT Receive(IMediaSample* pMediaSample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) { return S_OK; }

  CRendererInputPin* InputPin() { return m_pInputPin.get(); }
  BOOL IsEndOfStream() const { return m_bEOS; }
  // The start time of the last rendered sample (for the current position).
  REFERENCE_TIME LastSampleTime() const { return m_lastSampleTime; }

 protected:
  // Blocks until the sample's time has come, or until a stop or flush; S_FALSE when interrupted.
  // *inPause tells that the sample is to be shown while paused (still or frame step).
  HRESULT WaitForRenderTime(IMediaSample* pMediaSample, bool* inPause);
  // Lets n samples through while paused, then EC_STEP_COMPLETE (frame stepping).
  HRESULT StepFrames(DWORD frames);
  void CancelFrameStep();
  void SendEndOfStream();
  // Waits (without the filter lock) until the last sample's stop time, or a state change.
  void WaitForEndTime();
  void WakeWaiters();

  friend class CRendererInputPin;
  CCritSec m_InterfaceLock;  // the filter lock
  CCritSec m_RendererLock;   // held while a sample renders
  std::unique_ptr<CRendererInputPin> m_pInputPin;
  std::unique_ptr<CRendererPosPassThru> m_pPosition;
  std::mutex m_waitMutex;
  std::condition_variable m_waitCond;
  bool m_bEOS = false;
  bool m_bEOSDelivered = false;
  bool m_bAbort = false;
  bool m_bFlushing = false;
  bool m_bStreaming = false;
  REFERENCE_TIME m_lastSampleTime = 0;
  std::atomic<REFERENCE_TIME> m_lastSampleStop{0};
  LONG m_stateEpoch = 0;       // changes with every state change or flush, to interrupt waits
  bool m_bStillShown = false;  // the paused still has been rendered
  DWORD m_stepFrames = 0;      // frames still to show while paused
};
