// The splitter framework over the FFmpeg demux engine: every kit source and splitter is this
// filter with its own class id and format family. A splitter reads its input pin's upstream
// IAsyncReader and refuses, at CompleteConnect, a stream of another format; a source has no
// input pin and opens the file given to IFileSourceFilter::Load.
#pragma once

#include <memory>

#include "platform/kit/base_splitter.h"
#include "platform/kit/demux_engine.h"

class CFFmpegSplitterFilter : public CBaseSplitterFilter {
 public:
  enum class Kind { Splitter, Source };
  CFFmpegSplitterFilter(const char* pName, IUnknown* pUnk, HRESULT* phr, const CLSID& clsid, kit::FormatFamily family,
                        Kind kind);
  // The family's source or splitter as its row in the families' table names it.
  CFFmpegSplitterFilter(const kit::FormatFamilyRow& row, Kind kind, IUnknown* pUnk, HRESULT* phr);
  ~CFFmpegSplitterFilter() override;

  kit::FormatFamily Family() const { return m_family; }

 protected:
  HRESULT BuildOutputPins(IAsyncReader* pAsyncReader) override;
  bool DemuxStart() override { return m_engine != nullptr; }
  void SeekToTime(REFERENCE_TIME rt) override;
  bool StreamPackets() override;
  void AbortDemux() override;
  // Makes one output pin per stream of an opened engine and takes the engine.
  HRESULT BuildFromEngine(std::unique_ptr<kit::DemuxEngine> engine);
  // Load's end for sources that open their engine themselves: replaces the outputs by the
  // engine's and keeps the name.
  HRESULT LoadEngine(std::unique_ptr<kit::DemuxEngine> engine, LPCOLESTR pszFileName);

 private:
  kit::FormatFamily m_family;
  std::unique_ptr<kit::DemuxEngine> m_engine;
};
