// CFrameRateChanger: re-times a video stream to a constant frame rate. Frames that come too early
// are dropped, frames are repeated while the input falls behind, and every output frame carries the
// times of its slot in the target rate. Rate 0/0 passes every frame with its own times.
#pragma once

#include <string>

#include "platform/atl/cstring.h"
#include "platform/cximage/ximage.h"
#include "platform/dshow/transform.h"

// {72878B34-6702-469F-8308-23D653210C06}
DEFINE_GUID_STR(CLSID_FrameRateChanger, "{72878B34-6702-469F-8308-23D653210C06}");

class CFrameRateChanger : public CTransformFilter {
 public:
  CFrameRateChanger(LPUNKNOWN outer, HRESULT* result);
  ~CFrameRateChanger() override;

  // Refused (E_FAIL) while both pins are connected.
  HRESULT SetFrameRate(int num, int den);
  // Refused (E_UNEXPECTED) once the input pin is connected.
  HRESULT SetRGBRequired(BOOL required);
  // Refused (VFW_E_WRONG_STATE) unless stopped. Modes: 0 off, 1 one picture at a time, 2 a picture
  // every interval, 3 grab into the filter's own image, 4 like 2 but handed to a window.
  HRESULT SetSnapshot(int mode, LPCWSTR path, int intervalMs, int width, int height);
  // A copy of the frame mode 3 grabbed; false when none was grabbed yet.
  bool GetGrabbedImage(CxImage* out);

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT Receive(IMediaSample* pSample) override;

  int DeliveredCount() const { return m_nDelivered; }

  // The FORMAT_VideoInfo form of a type that carries a VIDEOINFOHEADER2 block.
  static HRESULT ConvertToVideoInfo(const CMediaType* in, CMediaType* out);

 private:
  HRESULT CopySample(IMediaSample* in, IMediaSample** out);
  bool CanPassThrough(IMediaSample* sample);
  HRESULT DeliverFrame(IMediaSample* sample);
  void TakeSnapshots(IMediaSample* sample, REFERENCE_TIME start, REFERENCE_TIME stop);
  bool GrabFrame(IMediaSample* sample, CxImage* image);
  void TakePicture(IMediaSample* sample, const CString& name, REFERENCE_TIME prev);
  REFERENCE_TIME SlotLength() const;

  int m_nRateNum = 25;
  int m_nRateDen = 1;
  int m_nDelivered = 0;
  BOOL m_bRGBRequired = TRUE;
  int m_nSnapshotMode = 0;
  // Mode 4's window and message and mode 3's grab event: nothing in this program configures
  // those modes, so nothing sets them.
  HWND m_hSnapshotWnd = nullptr;
  UINT m_nSnapshotMsg = 0;
  CString m_strSnapshotPath;
  int m_nSnapshotWidth = 0;
  int m_nSnapshotHeight = 0;
  REFERENCE_TIME m_rtSnapshotInterval = 5000000;
  REFERENCE_TIME m_rtPrevStop = 0;
  int m_nSnapshotCount = 0;
  CxImage m_image;
  CCritSec m_csImage;
  HANDLE m_hGrabEvent = nullptr;
};
