// The system renderers: Null Renderer (anything, discarded), Video Renderer (RGB frames to a
// presenter, IVideoWindow, IBasicVideo, IVideoFrameStep) and the audio renderer (16-bit PCM,
// IBasicAudio, and the reference clock of the graph).
#pragma once

#include <memory>
#include <vector>

#include "platform/dshow/audiooutput.h"
#include "platform/dshow/presenter.h"
#include "platform/dshow/refclock.h"
#include "platform/dshow/renderer.h"

class CNullRenderer : public CBaseRenderer {
 public:
  CNullRenderer(IUnknown* pUnk, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override { return S_OK; }
  HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }
};

class CVideoRenderer : public CBaseRenderer, public IVideoWindow, public IBasicVideo, public IVideoFrameStep {
 public:
  CVideoRenderer(IUnknown* pUnk, HRESULT* phr);
  ~CVideoRenderer() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // RGB24 or RGB32 in FORMAT_VideoInfo or FORMAT_VideoInfo2, of a sane size.
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT DoRenderSample(IMediaSample* pMediaSample) override;
  bool RenderWhilePaused() override { return true; }

  // IVideoWindow
  SCISSEL_IVIDEOWINDOW_OVERRIDES

  // IBasicVideo
  // GetCurrentImage gives the last frame as a packed DIB (BITMAPINFOHEADER then rows); with no
  // buffer, its size.
  SCISSEL_IBASICVIDEO_OVERRIDES

  // IVideoFrameStep: steps while paused.
  HRESULT Step(DWORD dwFrames, IUnknown* pStepObject) override;
  HRESULT CanStep(LONG bMultiple, IUnknown* pStepObject) override;
  HRESULT CancelStep() override;

  // Frames rendered since the last stop (tests and statistics).
  LONG FramesRendered() const { return m_framesRendered; }

 private:
  HRESULT PutWindow(const std::function<void(VideoWindowState&)>& change);
  // Passes the source and destination rectangles to the presenter (caller holds m_stateLock).
  void PublishRectangles();
  HRESULT NeedConnection() const { return m_pInputPin->IsConnected() ? S_OK : VFW_E_NOT_CONNECTED; }

  CCritSec m_stateLock;  // window state, rectangles and the last frame
  std::unique_ptr<IVideoPresenter> m_presenter;
  VideoWindowState m_window;
  BITMAPINFOHEADER m_bih{};
  REFERENCE_TIME m_avgTimePerFrame = 0;
  DWORD m_bitRate = 0;
  RECT m_source{}, m_dest{};
  bool m_defaultSource = true, m_defaultDest = true;
  LONG m_autoShow = OATRUE, m_windowState = 1, m_borderColor = 0, m_styleEx = 0;
  OAHWND m_drain = 0;
  std::vector<BYTE> m_lastFrame;  // packed rows, as the DIB has them
  std::atomic<LONG> m_framesRendered{0};
};

class CAudioRenderer : public CBaseRenderer, public IBasicAudio {
 public:
  CAudioRenderer(IUnknown* pUnk, HRESULT* phr);
  ~CAudioRenderer() override;

  DECLARE_IUNKNOWN
  // Adds IBasicAudio and IReferenceClock (the graph's clock when it picks one).
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // 16-bit PCM, 1 to 8 channels, in FORMAT_WaveFormatEx.
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT DoRenderSample(IMediaSample* pMediaSample) override;
  HRESULT OnStartStreaming() override;
  HRESULT OnStopStreaming() override;
  HRESULT BeginFlush() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME StartTime) override;

  HRESULT put_Volume(LONG lVolume) override;
  HRESULT get_Volume(LONG* plVolume) override;
  HRESULT put_Balance(LONG lBalance) override;
  HRESULT get_Balance(LONG* plBalance) override;

  LONGLONG BytesRendered() const { return m_bytesRendered; }

 private:
  std::unique_ptr<CBaseReferenceClock> m_clock;  // aggregated: its identity is this filter
  std::unique_ptr<IAudioOutput> m_output;
  CCritSec m_outputLock;
  int m_rate = 0, m_channels = 0;
  LONG m_volume = 0, m_balance = 0;
  std::atomic<LONGLONG> m_bytesRendered{0};
};
