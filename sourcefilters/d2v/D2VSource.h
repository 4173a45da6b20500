// The D2V source: a push source that plays a D2V project as YUY2 video through one output pin,
// whose stream owns the MPEG-2 decoder and a frame buffer; frame n is shown at n frame durations.
#pragma once

#include <memory>
#include <vector>

#include "platform/kit/source_templates.h"
#include "sourcefilters/d2v/D2VDecoder.h"

class CD2VStream : public CBaseStream {
 public:
  CD2VStream(LPCWSTR pszFileName, CSource* pParent, HRESULT* phr);
  ~CD2VStream() override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) override;
  // IQualityControl: late frames are skipped in whole frames.
  HRESULT Notify(IBaseFilter* pSender, Quality q) override;

  // Width, height (positive) and bit count of the pin's current video format.
  bool GetOutputFormat(int& width, int& height, int& bitCount) const;

 protected:
  HRESULT FillFrame(IMediaSample* pSample, LONGLONG frameNumber, BYTE* data, LONG* len) override;

 private:
  std::unique_ptr<CD2VDecoder> m_pDecoder;
  std::vector<uint8_t> m_frameBuffer;
};

class CD2VSource : public CBaseSource<CD2VStream> {
 public:
  CD2VSource(IUnknown* pUnk, HRESULT* phr);
};
