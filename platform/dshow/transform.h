// Transform filters: one input, one output. CTransformFilter copies each input sample into a new
// output buffer through Transform; CTransInPlaceFilter changes the data in place.
#pragma once

#include <memory>

#include "platform/dshow/seeking.h"

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
 public:
  CTransformInputPin(const char* pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr, LPCWSTR pName);

  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT CheckMediaType(const CMediaType* mtIn) override;
  HRESULT SetMediaType(const CMediaType* mt) override;
  HRESULT Receive(IMediaSample* pSample) override;
  // Passed on downstream through the filter.
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

  CMediaType& CurrentMediaType() { return m_mt; }

 protected:
  CTransformFilter* m_pTransformFilter;
};

class CTransformOutputPin : public CBaseOutputPin {
 public:
  CTransformOutputPin(const char* pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr, LPCWSTR pName);
  ~CTransformOutputPin() override;

  DECLARE_IUNKNOWN
  // Answers IMediaSeeking by passing it upstream of the filter's input.
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;
  HRESULT CheckMediaType(const CMediaType* mtOut) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;

  CMediaType& CurrentMediaType() { return m_mt; }
  IMemInputPin* InputPin() { return m_pInputPin; }
  IMemAllocator* Allocator() { return m_pAllocator; }

 protected:
  CTransformFilter* m_pTransformFilter;
  std::unique_ptr<CPosPassThru> m_pPosition;
};

class CTransformFilter : public CBaseFilter {
 public:
  CTransformFilter(const char* pName, IUnknown* pUnk, REFCLSID clsid);
  ~CTransformFilter() override;

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;
  HRESULT FindPin(LPCWSTR Id, IPin** ppPin) override;
  // Stop releases a Receive in progress before stopping streaming; Pause from stopped starts it.
  HRESULT Stop() override;
  HRESULT Pause() override;

  // What a transform provides.
  virtual HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut);
  virtual HRESULT CheckInputType(const CMediaType* mtIn) = 0;
  virtual HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) = 0;
  virtual HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) = 0;
  virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) = 0;

  virtual HRESULT StartStreaming() { return S_OK; }
  virtual HRESULT StopStreaming() { return S_OK; }
  virtual HRESULT AlterQuality(Quality q) { return S_FALSE; }
  virtual HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) { return S_OK; }
  virtual HRESULT CheckConnect(PIN_DIRECTION dir, IPin* pPin) { return S_OK; }
  virtual HRESULT BreakConnect(PIN_DIRECTION dir) { return S_OK; }
  virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin) { return S_OK; }
  virtual HRESULT Receive(IMediaSample* pSample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

  // The pins are made on first use, so these are valid before anything enumerated them.
  CTransformInputPin* InputPin() {
    GetPin(0);
    return m_pInput;
  }
  CTransformOutputPin* OutputPin() {
    GetPin(1);
    return m_pOutput;
  }

 protected:
  // An output buffer carrying the input sample's times and flags.
  virtual HRESULT InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample);
  // A failed transform: EC_ERRORABORT with hr, end of stream downstream; returns hr.
  HRESULT AbortStream(HRESULT hr);

  bool m_bEOSDelivered = false;
  std::atomic<bool> m_bSampleSkipped{false};
  bool m_bQualityChanged = false;
  CCritSec m_csFilter;   // the filter's state lock
  CCritSec m_csReceive;  // held while a sample is processed
  friend class CTransformInputPin;
  friend class CTransformOutputPin;
  CTransformInputPin* m_pInput = nullptr;    // created by GetPin, owned
  CTransformOutputPin* m_pOutput = nullptr;  // created by GetPin, owned
};

class CTransInPlaceFilter : public CTransformFilter {
 public:
  // bModifiesData: Transform writes the data, so a read-only input sample is copied first.
  CTransInPlaceFilter(const char* pName, IUnknown* pUnk, REFCLSID clsid, HRESULT* phr, bool bModifiesData = true);

  HRESULT Receive(IMediaSample* pSample) override;
  virtual HRESULT Transform(IMediaSample* pSample) = 0;
  // The output carries the input type; the buffers are those of the input.
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;

 protected:
  HRESULT Transform(IMediaSample*, IMediaSample*) override { return E_UNEXPECTED; }
  bool m_bModifiesData;
};
