// The DSM splitter (reads the file from an upstream IAsyncReader on its input pin) and the DSM
// source (the same without an input pin, opening the file it is given by name). One output pin
// per stream; samples leave with times that start at 0.
#pragma once

#include <memory>

#include "platform/kit/base_splitter.h"
#include "sourcefilters/dsm/DSMSplitterFile.h"

class CDSMSplitterFilter : public CBaseSplitterFilter {
 public:
  CDSMSplitterFilter(IUnknown* pUnk, HRESULT* phr);
  ~CDSMSplitterFilter() override;

  // IKeyFrameInfo: the index times as the file stores them (the samples start at 0).
  HRESULT GetSyncPointCount(UINT* pnKFs);
  HRESULT GetSyncPointTimes(const GUID* pFormat, REFERENCE_TIME* pKFs, UINT* pnKFs);
  HRESULT GetKeyFrameCount(UINT& nKFs) override { return GetSyncPointCount(&nKFs); }
  HRESULT GetKeyFrames(const GUID* pFormat, REFERENCE_TIME* pKFs, UINT& nKFs) override {
    return GetSyncPointTimes(pFormat, pKFs, &nKFs);
  }

 protected:
  HRESULT BuildOutputPins(IAsyncReader* pAsyncReader) override;
  bool DemuxStart() override { return true; }
  void SeekToTime(REFERENCE_TIME rt) override;
  bool StreamPackets() override;

  std::unique_ptr<CDSMSplitterFile> m_pFile;
};

class CDSMSourceFilter : public CDSMSplitterFilter {
 public:
  CDSMSourceFilter(IUnknown* pUnk, HRESULT* phr);
};
