// The WM ASF Reader filter: a source that opens an ASF file (IFileSourceFilter::Load), decodes it
// and offers one pin per stream, "Raw Video n" with RGB32 or RGB24 pictures and "Raw Audio n"
// with 16-bit PCM. It seeks through the splitter framework, and says it can seek only when the
// file carries an index.
#pragma once

#include <memory>

#include "platform/kit/base_splitter.h"
#include "platform/wmsdk/decoded_streams.h"

class CWMAsfReader : public CBaseSplitterFilter {
 public:
  CWMAsfReader(IUnknown* pUnk, HRESULT* phr);
  ~CWMAsfReader() override;

  HRESULT GetCapabilities(DWORD* pCapabilities) override;

 protected:
  HRESULT BuildOutputPins(IAsyncReader* pAsyncReader) override;
  bool DemuxStart() override;
  void SeekToTime(REFERENCE_TIME rt) override;
  bool StreamPackets() override;
  void AbortDemux() override;

 private:
  std::unique_ptr<wmsdk::DecodedStreams> m_streams;
};
