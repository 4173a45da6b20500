// Seeking faces: CMediaTimeSeeking answers the time-format questions once for every face that
// positions in media time; CPosPassThru hands IMediaSeeking calls to the upstream peer of an input
// pin; CSourceSeeking keeps start, stop and rate for a source stream and tells it about changes.
#pragma once

#include "platform/dshow/basefilter.h"

// Media time (100 ns units) is the one time format the seeking faces here position in.
inline bool IsMediaTimeFormat(const GUID* pFormat) { return pFormat && *pFormat == TIME_FORMAT_MEDIA_TIME; }

// Keeps in *pCapabilities what is available: S_OK all, S_FALSE some, E_FAIL none.
HRESULT MaskCapabilities(DWORD* pCapabilities, DWORD available);

// Override declarations of IMediaSeeking for the classes that implement it: its time-format
// questions, and the capabilities, positions and rate.
#define SCISSEL_IMEDIASEEKING_TIME_FORMAT_OVERRIDES                                                                   \
  HRESULT IsFormatSupported(const GUID* pFormat) override;                                                            \
  HRESULT QueryPreferredFormat(GUID* pFormat) override;                                                               \
  HRESULT GetTimeFormat(GUID* pFormat) override;                                                                      \
  HRESULT IsUsingTimeFormat(const GUID* pFormat) override;                                                            \
  HRESULT SetTimeFormat(const GUID* pFormat) override;                                                                \
  HRESULT ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source, const GUID* pSourceFormat) \
      override;

#define SCISSEL_IMEDIASEEKING_POSITION_OVERRIDES                                                               \
  HRESULT GetCapabilities(DWORD* pCapabilities) override;                                                      \
  HRESULT CheckCapabilities(DWORD* pCapabilities) override;                                                    \
  HRESULT GetDuration(LONGLONG* pDuration) override;                                                           \
  HRESULT GetStopPosition(LONGLONG* pStop) override;                                                           \
  HRESULT GetCurrentPosition(LONGLONG* pCurrent) override;                                                     \
  HRESULT SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override; \
  HRESULT GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;                                          \
  HRESULT GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;                                       \
  HRESULT SetRate(double dRate) override;                                                                      \
  HRESULT GetRate(double* pdRate) override;                                                                    \
  HRESULT GetPreroll(LONGLONG* pllPreroll) override;

// The time-format answers of a face that positions in media time only (the graph, a source
// stream, a splitter and its pins, the muxer); what derives from it implements the positioning.
class CMediaTimeSeeking : public IMediaSeeking {
 public:
  // IsFormatSupported, IsUsingTimeFormat: E_POINTER for NULL, S_OK for media time, S_FALSE for
  // another format. QueryPreferredFormat, GetTimeFormat: media time. SetTimeFormat: S_OK for media
  // time, E_INVALIDARG for another, E_POINTER for NULL. ConvertTimeFormat: media time to media
  // time, a NULL format standing for the one in use.
  SCISSEL_IMEDIASEEKING_TIME_FORMAT_OVERRIDES
};

class CPosPassThru : public CUnknown, public IMediaSeeking {
 public:
  // pPin is the input pin whose connected (upstream) pin answers; not counted (the pin owns this).
  CPosPassThru(const char* pName, IUnknown* pUnk, HRESULT* phr, IPin* pPin);
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  SCISSEL_IMEDIASEEKING_TIME_FORMAT_OVERRIDES
  SCISSEL_IMEDIASEEKING_POSITION_OVERRIDES

 protected:
  // The upstream peer's IMediaSeeking (counted), or E_NOTIMPL when there is none.
  HRESULT GetPeerSeeking(IMediaSeeking** ppMS);
  IPin* m_pPin;
};

// A renderer's pass-through: also answers the current position from the samples it rendered.
class CRendererPosPassThru : public CPosPassThru {
 public:
  CRendererPosPassThru(const char* pName, IUnknown* pUnk, HRESULT* phr, IPin* pPin);
  // Remembers the media position of a sample about to be rendered (its start time + segment start).
  HRESULT RegisterMediaTime(IMediaSample* pMediaSample);
  HRESULT RegisterMediaTime(LONGLONG start, LONGLONG stop);
  // Forgets the rendered sample (stop, flush); the position stays where that sample was until the
  // next one is rendered or a seek moves it.
  HRESULT ResetMediaTime();
  HRESULT EOS();
  HRESULT GetCurrentPosition(LONGLONG* pCurrent) override;
  // Passes the seek upstream and then takes its target as the current position until a sample
  // at the new place is rendered (a seek while stopped or paused reports where it went).
  HRESULT SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;

 private:
  CCritSec m_PositionLock;
  LONGLONG m_StartMedia = 0;
  LONGLONG m_EndMedia = 0;
  bool m_bReset = true;
  // The position to report while nothing is rendered: the start of the media until a sample or
  // a seek says otherwise.
  LONGLONG m_Pending = 0;
  bool m_bPending = true;
};

// Mixed into a pin (which supplies the IUnknown methods through DECLARE_IUNKNOWN) to answer
// IMediaSeeking in media time for a source stream.
class CSourceSeeking : public CMediaTimeSeeking {
 public:
  CSourceSeeking(const char* pName, IUnknown* pUnk, HRESULT* phr, CCritSec* pLock);
  virtual ~CSourceSeeking() = default;

  // Answers IMediaSeeking for the combining class's NonDelegatingQueryInterface.
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv);

  SCISSEL_IMEDIASEEKING_POSITION_OVERRIDES

 protected:
  virtual HRESULT ChangeStart() = 0;
  virtual HRESULT ChangeStop() = 0;
  virtual HRESULT ChangeRate() = 0;

  CRefTime m_rtDuration;
  CRefTime m_rtStart;
  CRefTime m_rtStop;
  double m_dRateSeeking = 1.0;
  DWORD m_dwSeekingCaps;
  CCritSec* m_pLock;
};
