#include "engine/streaming/FrameRateChanger.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/dshow/formats.h"
#include "platform/dshow/uuids.h"
#include "platform/kit/format_block.h"
#include "platform/win/messages.h"
#include "platform/win/sync.h"

namespace {

constexpr LONGLONG kUnitsPerSecond = 10000000;
// The longest run of repeats one input frame may produce: a gap in the input longer than this
// (a broken stream, or an absurd time stamp) no longer floods the muxer with copies. Uncapped, a
// stamp an hour ahead is 90000 copies of a whole picture, and a damaged one years ahead a run
// that never ends and fills the disk.
constexpr LONGLONG kMaxRepeatSeconds = 10;
// No real input lasts 115 days: a time stamp beyond that (either way) is damage, and keeps the
// slot arithmetic and the 32-bit delivered count far from their limits.
constexpr LONGLONG kMaxPlausibleTime = 10000000LL * kUnitsPerSecond;

bool IsVideoInfoFamily(const GUID& format) {
  return format == FORMAT_VideoInfo || format == FORMAT_VideoInfo2 || format == FORMAT_MPEGVideo ||
         format == FORMAT_MPEG2Video;
}

// The changer copies its input samples: an output type must describe the same picture, whatever
// size the downstream pin prefers.
bool SamePicture(const CMediaType& a, const CMediaType& b) {
  const BITMAPINFOHEADER* x = kit::BitmapHeaderOf(a);
  const BITMAPINFOHEADER* y = kit::BitmapHeaderOf(b);
  if (!x || !y) return x == y;
  return x->biWidth == y->biWidth && x->biHeight == y->biHeight && x->biBitCount == y->biBitCount &&
         x->biCompression == y->biCompression;
}

bool IsRgbSubtype(const GUID& subtype) {
  return subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB555 ||
         subtype == MEDIASUBTYPE_RGB565;
}

}  // namespace

CFrameRateChanger::CFrameRateChanger(LPUNKNOWN outer, HRESULT* result)
    : CTransformFilter("CFrameRateChanger", outer, CLSID_FrameRateChanger) {
  if (result) *result = S_OK;
}

CFrameRateChanger::~CFrameRateChanger() = default;

HRESULT CFrameRateChanger::SetFrameRate(int num, int den) {
  CAutoLock lock(&m_csFilter);
  // The pins are made on first use, which needs memory.
  if (!InputPin() || !OutputPin()) return E_OUTOFMEMORY;
  if (InputPin()->IsConnected() && OutputPin()->IsConnected()) return E_FAIL;
  m_nRateNum = num;
  m_nRateDen = den;
  return S_OK;
}

HRESULT CFrameRateChanger::SetRGBRequired(BOOL required) {
  CAutoLock lock(&m_csFilter);
  if (!InputPin()) return E_OUTOFMEMORY;
  if (InputPin()->IsConnected()) return E_UNEXPECTED;
  m_bRGBRequired = required;
  return S_OK;
}

HRESULT CFrameRateChanger::SetSnapshot(int mode, LPCWSTR path, int intervalMs, int width, int height) {
  CAutoLock lock(&m_csFilter);
  if (!IsStopped()) return VFW_E_WRONG_STATE;
  m_nSnapshotMode = mode;
  m_strSnapshotPath = path ? CString(path) : CString();
  // The folder of the numbered pictures. Our paths use '/', and a Windows-style folder ending in
  // '\' is kept as it is.
  if (mode == 2 && !m_strSnapshotPath.IsEmpty() && m_strSnapshotPath.Right(1) != "/" &&
      m_strSnapshotPath.Right(1) != "\\")
    m_strSnapshotPath += "/";
  m_rtSnapshotInterval = static_cast<REFERENCE_TIME>(intervalMs) * 10000;
  m_nSnapshotWidth = width;
  m_nSnapshotHeight = height;
  return S_OK;
}

bool CFrameRateChanger::GetGrabbedImage(CxImage* out) {
  CAutoLock lock(&m_csImage);
  if (!out || !m_image.IsValid()) return false;
  return out->CreateFromImage(m_image.Image());
}

HRESULT CFrameRateChanger::CheckInputType(const CMediaType* mtIn) {
  if (!mtIn || !IsStopped() || *mtIn->Type() != MEDIATYPE_Video) return E_INVALIDARG;
  if (m_bRGBRequired && *mtIn->Subtype() != MEDIASUBTYPE_RGB32 && *mtIn->Subtype() != MEDIASUBTYPE_RGB24)
    return E_INVALIDARG;
  return S_OK;
}

HRESULT CFrameRateChanger::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  if (!mtIn || !mtOut) return E_POINTER;
  if (*mtIn->Type() != MEDIATYPE_Video || *mtOut->Type() != MEDIATYPE_Video) return VFW_E_TYPE_NOT_ACCEPTED;
  if (*mtOut->Subtype() != GUID_NULL && *mtOut->Subtype() != *mtIn->Subtype()) return VFW_E_TYPE_NOT_ACCEPTED;
  const GUID& outFormat = *mtOut->FormatType();
  if (outFormat == GUID_NULL) return S_OK;
  if (outFormat == *mtIn->FormatType() && mtOut->FormatLength() == mtIn->FormatLength())
    return SamePicture(*mtIn, *mtOut) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  if (*mtIn->FormatType() == FORMAT_VideoInfo2 && mtIn->FormatLength() == sizeof(VIDEOINFOHEADER2) &&
      outFormat == FORMAT_VideoInfo && mtOut->FormatLength() == sizeof(VIDEOINFOHEADER))
    return SamePicture(*mtIn, *mtOut) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CFrameRateChanger::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  if (!InputPin()->IsConnected()) return E_UNEXPECTED;
  IMemAllocator* inputAllocator = InputPin()->PeekAllocator();
  if (!inputAllocator) return E_UNEXPECTED;
  ALLOCATOR_PROPERTIES inProps{};
  HRESULT hr = inputAllocator->GetProperties(&inProps);
  if (FAILED(hr)) return hr;
  *pprop = inProps;
  ALLOCATOR_PROPERTIES actual{};
  hr = pAllocator->SetProperties(pprop, &actual);
  if (FAILED(hr)) return hr;
  if (actual.cBuffers < pprop->cBuffers || actual.cbBuffer < pprop->cbBuffer) return E_FAIL;
  return S_OK;
}

HRESULT CFrameRateChanger::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (!InputPin()->IsConnected()) return E_UNEXPECTED;
  if (iPosition < 0) return E_INVALIDARG;
  if (!pMediaType) return E_POINTER;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  const CMediaType& in = InputPin()->CurrentMediaType();
  *pMediaType = in;
  if (*pMediaType->Type() == MEDIATYPE_Video && IsVideoInfoFamily(*pMediaType->FormatType()) && m_nRateNum != 0 &&
      pMediaType->FormatLength() >= 48) {
    // Average time per frame at byte 40 of every video format block, in 64-bit arithmetic.
    REFERENCE_TIME perFrame = static_cast<LONGLONG>(m_nRateDen) * kUnitsPerSecond / m_nRateNum;
    std::memcpy(pMediaType->Format() + 40, &perFrame, sizeof perFrame);
  }
  if (*pMediaType->FormatType() == FORMAT_VideoInfo2 && IsRgbSubtype(*pMediaType->Subtype())) {
    CMediaType converted;
    HRESULT hr = ConvertToVideoInfo(pMediaType, &converted);
    if (FAILED(hr)) return hr;
    *pMediaType = converted;
  }
  return S_OK;
}

HRESULT CFrameRateChanger::ConvertToVideoInfo(const CMediaType* in, CMediaType* out) {
  if (!in || !out) return E_POINTER;
  if (*in->FormatType() != FORMAT_VideoInfo2 || in->FormatLength() < sizeof(VIDEOINFOHEADER2)) return E_INVALIDARG;
  const auto* vih2 = reinterpret_cast<const VIDEOINFOHEADER2*>(in->Format());
  out->InitMediaType();
  out->SetType(&MEDIATYPE_Video);
  out->SetSubtype(in->Subtype());
  out->SetFormatType(&FORMAT_VideoInfo);
  out->SetTemporalCompression(in->IsTemporalCompressed());
  out->SetSampleSize(vih2->bmiHeader.biSizeImage);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(out->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!vih) return E_OUTOFMEMORY;
  std::memset(vih, 0, sizeof(VIDEOINFOHEADER));
  vih->rcSource = vih2->rcSource;
  vih->rcTarget = vih2->rcTarget;
  vih->dwBitRate = vih2->dwBitRate;
  vih->dwBitErrorRate = vih2->dwBitErrorRate;
  vih->AvgTimePerFrame = vih2->AvgTimePerFrame;
  vih->bmiHeader = vih2->bmiHeader;
  return S_OK;
}

HRESULT CFrameRateChanger::StartStreaming() {
  m_nDelivered = 0;
  m_nSnapshotCount = 0;
  m_rtPrevStop = 0;
  return S_OK;
}

HRESULT CFrameRateChanger::StopStreaming() { return S_OK; }

REFERENCE_TIME CFrameRateChanger::SlotLength() const {
  return static_cast<LONGLONG>(m_nRateDen) * kUnitsPerSecond / m_nRateNum;
}

HRESULT CFrameRateChanger::CopySample(IMediaSample* in, IMediaSample** out) {
  *out = nullptr;
  IMediaSample* sample = nullptr;
  HRESULT hr = InitializeOutputSample(in, &sample);
  if (FAILED(hr)) return hr;
  BYTE* src = nullptr;
  BYTE* dst = nullptr;
  in->GetPointer(&src);
  sample->GetPointer(&dst);
  LONG length = in->GetActualDataLength();
  if (!src || !dst || length <= 0 || length > sample->GetSize()) {
    sample->Release();
    return S_FALSE;
  }
  std::memcpy(dst, src, static_cast<size_t>(length));
  sample->SetActualDataLength(length);
  sample->SetMediaTime(nullptr, nullptr);
  REFERENCE_TIME start = 0, stop = 0;
  if (SUCCEEDED(in->GetTime(&start, &stop))) sample->SetTime(&start, &stop);
  AM_MEDIA_TYPE* type = nullptr;
  if (in->GetMediaType(&type) == S_OK && type) {
    if (type->formattype == FORMAT_VideoInfo2) {
      CMediaType inType(*type), outType;
      if (SUCCEEDED(ConvertToVideoInfo(&inType, &outType))) sample->SetMediaType(&outType);
    }
    DeleteMediaType(type);
  }
  *out = sample;
  return S_OK;
}

HRESULT CFrameRateChanger::DeliverFrame(IMediaSample* sample) {
  HRESULT hr;
  if (!OutputPin()->IsConnected()) {
    hr = VFW_E_NOT_CONNECTED;
  } else if (IMemInputPin* downstream = OutputPin()->InputPin()) {
    hr = downstream->Receive(sample);
  } else {
    hr = E_FAIL;
  }
  sample->Release();
  return hr;
}

HRESULT CFrameRateChanger::Receive(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT hr = pSample->GetTime(&start, &stop);
  // A frame without a time cannot be placed in a slot: it is dropped. Failing it would end the
  // video: the source stops feeding a stream whose frame was refused, its end of stream still
  // follows, and the run would complete with every later picture missing. A frame with only a
  // start lasts one slot.
  if (FAILED(hr)) return S_OK;
  const bool retime = m_nRateNum != 0 && m_nRateDen != 0;
  if (retime && (start > kMaxPlausibleTime || start < -kMaxPlausibleTime)) return S_OK;
  if (hr == VFW_S_NO_STOP_TIME) stop = start + (retime ? SlotLength() : 1);

  const bool bothTimes = hr == S_OK;
  if (start == 0) m_nSnapshotCount = 0;
  TakeSnapshots(pSample, start, stop);
  m_rtPrevStop = stop;

  const LONGLONG k = m_nDelivered;
  LONGLONG n = 0;
  LONGLONG skipTo = -1;
  if (retime) {
    const LONGLONG num = m_nRateNum, den = m_nRateDen;
    if (start > (k + 1) * den * kUnitsPerSecond / num) {
      n = (((start / 1000) * num) / 10000) / den - k;
      const LONGLONG cap = kMaxRepeatSeconds * num / den + 1;
      if (n > cap) {
        // A gap too long to fill: repeat for a while, then carry on from the frame's own slot.
        skipTo = k + n;
        n = cap;
      }
    } else if (start * num < (k - 1) * den * kUnitsPerSecond) {
      n = -1;
    }
  }
  // A frame delivered once goes on as it is, without a copy, when nothing about it but its times
  // changes; repeats are copies, since a downstream filter may still hold the frame.
  IMediaSample* out = nullptr;
  HRESULT copied;
  if (n == 0 && bothTimes && CanPassThrough(pSample)) {
    pSample->AddRef();
    out = pSample;
    copied = S_OK;
    out->SetMediaTime(nullptr, nullptr);
  } else {
    copied = CopySample(pSample, &out);
  }
  if (FAILED(copied)) return S_FALSE;
  if (copied == S_FALSE) return S_FALSE;

  if (retime) {
    const double slot = static_cast<double>(kUnitsPerSecond) / m_nRateNum * m_nRateDen;
    REFERENCE_TIME outStart = static_cast<REFERENCE_TIME>(static_cast<double>(k) * slot);
    REFERENCE_TIME outStop = static_cast<REFERENCE_TIME>(static_cast<double>(k + 1) * slot);
    out->SetTime(&outStart, &outStop);
    out->SetMediaTime(&outStart, &outStop);
    start = outStart;
    stop = outStop;
  }
  if (n < 0) {
    out->Release();
    return S_OK;
  }
  hr = DeliverFrame(out);
  ++m_nDelivered;
  const double slotLength = retime ? static_cast<double>(m_nRateDen) * kUnitsPerSecond / m_nRateNum : 0;
  for (LONGLONG i = 0; i < n; ++i) {
    IMediaSample* repeat = nullptr;
    if (CopySample(pSample, &repeat) != S_OK) break;
    REFERENCE_TIME repStart = stop;
    REFERENCE_TIME repStop = static_cast<REFERENCE_TIME>(static_cast<double>(stop) + slotLength);
    repeat->SetTime(&repStart, &repStop);
    repeat->SetMediaTime(&repStart, &repStop);
    stop = repStop;
    hr = DeliverFrame(repeat);
    ++m_nDelivered;
  }
  if (skipTo > m_nDelivered) m_nDelivered = static_cast<int>(std::min<LONGLONG>(skipTo, INT32_MAX));
  return hr;
}

bool CFrameRateChanger::CanPassThrough(IMediaSample* sample) {
  // A sample with a type of its own is copied: its copy carries the converted type.
  AM_MEDIA_TYPE* type = nullptr;
  if (sample->GetMediaType(&type) == S_OK) {
    DeleteMediaType(type);
    return false;
  }
  // The same refusals as a copy: an empty sample, or one larger than an output buffer.
  IMemAllocator* allocator = OutputPin()->Allocator();
  ALLOCATOR_PROPERTIES props{};
  if (!allocator || FAILED(allocator->GetProperties(&props))) return false;
  BYTE* data = nullptr;
  const LONG length = sample->GetActualDataLength();
  return SUCCEEDED(sample->GetPointer(&data)) && data && length > 0 && length <= props.cbBuffer;
}

void CFrameRateChanger::TakeSnapshots(IMediaSample* sample, REFERENCE_TIME start, REFERENCE_TIME stop) {
  const REFERENCE_TIME prev = m_rtPrevStop;
  const REFERENCE_TIME interval = m_rtSnapshotInterval;
  switch (m_nSnapshotMode) {
    case 3:
      if (prev <= interval && interval <= stop) {
        CAutoLock lock(&m_csImage);
        if (GrabFrame(sample, &m_image) && m_hGrabEvent) SetEvent(m_hGrabEvent);
      }
      break;
    case 1:
      if (prev <= interval && interval < stop) TakePicture(sample, m_strSnapshotPath, prev);
      break;
    case 2:
    case 4: {
      const REFERENCE_TIME t = static_cast<REFERENCE_TIME>(m_nSnapshotCount) * interval;
      if (prev <= t && t < stop) {
        ++m_nSnapshotCount;
        CString name;
        name.Format("%simg_%d.jpg", m_strSnapshotPath.GetString(), m_nSnapshotCount);
        TakePicture(sample, name, prev);
      }
      break;
    }
    default:
      break;
  }
}

bool CFrameRateChanger::GrabFrame(IMediaSample* sample, CxImage* image) {
  const BITMAPINFOHEADER* bih = kit::BitmapHeaderOf(InputPin()->CurrentMediaType());
  if (!bih || bih->biWidth <= 0 || bih->biHeight == 0 || bih->biBitCount % 8 != 0) return false;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || !data) return false;
  const LONGLONG width = bih->biWidth;
  const LONGLONG height = bih->biHeight < 0 ? -static_cast<LONGLONG>(bih->biHeight) : bih->biHeight;
  // Decoders lay out rows as bitmaps do, each padded to a multiple of 4 bytes.
  const LONGLONG bytesPerLine = (width * bih->biBitCount + 31) / 32 * 4;
  // Only a sample that really holds the whole picture is read.
  if (bytesPerLine * height > sample->GetActualDataLength()) return false;
  return image->CreateFromArray(data, static_cast<DWORD>(width), static_cast<DWORD>(height), bih->biBitCount,
                                static_cast<DWORD>(bytesPerLine), bih->biHeight < 0);
}

void CFrameRateChanger::TakePicture(IMediaSample* sample, const CString& name, REFERENCE_TIME prev) {
  const GUID& subtype = *InputPin()->CurrentMediaType().Subtype();
  if (subtype != MEDIASUBTYPE_RGB24 && subtype != MEDIASUBTYPE_RGB32 && subtype != MEDIASUBTYPE_RGB8) return;
  CxImage picture;
  if (!GrabFrame(sample, &picture)) return;
  if (m_nSnapshotMode == 4) {
    // The picture is handed over through the filter's image: a posted message cannot own it.
    {
      CAutoLock lock(&m_csImage);
      m_image.CreateFromImage(picture.Image());
    }
    if (m_hSnapshotWnd) PostMessage(m_hSnapshotWnd, m_nSnapshotMsg, static_cast<WPARAM>(prev / 10000), 0);
    return;
  }
  if (m_nSnapshotWidth != 0 && m_nSnapshotHeight != 0) {
    RGBQUAD white{255, 255, 255, 0};
    picture.Thumbnail(m_nSnapshotWidth, m_nSnapshotHeight, white);
  }
  picture.Save(name.GetString(), CXIMAGE_FORMAT_JPG);
}
