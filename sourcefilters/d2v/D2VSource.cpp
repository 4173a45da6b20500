/*
 * Implements the DirectShow source stream for D2V projects. The constructor opens the project
 * through CD2VDecoder, sizes a frame buffer and derives the frame duration and stream length. The
 * pin offers one YUY2 format at the clip size. FillFrame decodes a frame into the private buffer
 * at the clip pitch and copies it row by row into the sample, padding with black where the
 * negotiated format is wider or taller. Notify advances sample time and position in whole frames
 * when quality messages report lateness, under m_cSharedState.
 */
#include "sourcefilters/d2v/D2VSource.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/dshow/formats.h"
#include "platform/dshow/uuids.h"
#include "platform/win/text.h"
#include "sourcefilters/SourceFilterIds.h"

namespace {

constexpr REFERENCE_TIME kMaxSkippedLateness = 100000000;  // 10 s

// Fills bytes with YUY2 black (Y 16, U and V 128), or zeros for other layouts.
void FillBlack(BYTE* p, size_t bytes, int bitCount) {
  if (bitCount != 16) {
    std::memset(p, 0, bytes);
    return;
  }
  // Parity is counted from p's start. At 16 bits per pixel, every offset FillFrame passes is a
  // multiple of 2, so luma and chroma bytes line up.
  for (size_t i = 0; i < bytes; ++i) p[i] = (i & 1) ? 0x80 : 0x10;
}

}  // namespace

CD2VSource::CD2VSource(IUnknown* pUnk, HRESULT* phr) : CBaseSource<CD2VStream>(nullptr, pUnk, phr, CLSID_D2VSource) {
  if (phr) *phr = S_OK;
}

CD2VStream::CD2VStream(LPCWSTR pszFileName, CSource* pParent, HRESULT* phr) : CBaseStream(nullptr, pParent, phr) {
  CAutoLock lock(&m_cSharedState);
  // A failure the base class already reported through phr stops construction.
  HRESULT hr = phr ? *phr : S_OK;
  if (FAILED(hr)) return;
  m_pDecoder.reset(new (std::nothrow) CD2VDecoder());
  if (!m_pDecoder) {
    if (phr) *phr = E_OUTOFMEMORY;
    return;
  }
  const std::string path = WideToUtf8String(pszFileName ? pszFileName : L"");
  // Opened with YUY2 output from the start, the only format GetMediaType offers.
  if (!m_pDecoder->OpenProject(path.c_str(), TRUE)) {
    if (phr) *phr = E_FAIL;
    return;
  }
  // Four bytes per clip pixel, twice what 16 bits need, so FillFrame's pitch check passes for any
  // bit count up to 32.
  const size_t bytes = static_cast<size_t>(m_pDecoder->GetClipWidth()) * m_pDecoder->GetClipHeight() * 4;
  try {
    m_frameBuffer.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    if (phr) *phr = E_OUTOFMEMORY;
    return;
  }
  const int rate = m_pDecoder->GetFrameRate();  // thousandths of a frame per second
  if (rate <= 0) {
    if (phr) *phr = E_FAIL;
    return;
  }
  // Rates are in thousandths of a frame per second and REFERENCE_TIME counts 100 ns units, so
  // 10^10 / rate is the frame duration: a rate of 29970 gives 333667 units, about 33.4 ms.
  m_AvgTimePerFrame = 10000000000LL / rate;
  m_rtDuration = m_rtStop = static_cast<REFERENCE_TIME>(m_pDecoder->GetFrameCount()) * m_AvgTimePerFrame;
  // An empty frame list gives zero duration and fails construction.
  if (phr) *phr = m_rtDuration > 0 ? S_OK : E_FAIL;
}

CD2VStream::~CD2VStream() {
  // The streaming thread uses the decoder: it ends before the decoder goes.
  if (ThreadExists()) {
    Stop();
    Exit();
    Close();
  }
  CAutoLock lock(&m_cSharedState);
  m_frameBuffer.clear();
  if (m_pDecoder) m_pDecoder->CloseProject();
  m_pDecoder.reset();
}

HRESULT CD2VStream::CheckMediaType(const CMediaType* pmt) {
  if (pmt && pmt->majortype == MEDIATYPE_Video && pmt->subtype == MEDIASUBTYPE_YUY2 &&
      pmt->formattype == FORMAT_VideoInfo) {
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT CD2VStream::SetMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  if (m_pDecoder) {
    if (pmt->subtype != MEDIASUBTYPE_YUY2) return E_FAIL;
    m_pDecoder->SetYUY2Output(true);
  }
  return CBaseStream::SetMediaType(pmt);
}

HRESULT CD2VStream::GetMediaType(int iPosition, CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  // Only position 0 exists, built from the clip size and the frame duration.
  CAutoLock lock(m_pFilter->pStateLock());
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  if (!m_pDecoder) return E_UNEXPECTED;
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!vih) return E_OUTOFMEMORY;
  vih->AvgTimePerFrame = m_AvgTimePerFrame;
  BITMAPINFOHEADER& bih = vih->bmiHeader;
  bih.biSize = sizeof(BITMAPINFOHEADER);
  bih.biWidth = m_pDecoder->GetClipWidth();
  bih.biHeight = m_pDecoder->GetClipHeight();
  bih.biPlanes = 1;
  bih.biBitCount = 16;
  bih.biCompression = MAKEFOURCC('Y', 'U', 'Y', '2');
  // Two bytes per pixel: a 704x480 clip needs 675840 bytes.
  bih.biSizeImage = static_cast<DWORD>(bih.biWidth) * static_cast<DWORD>(bih.biHeight) * 2;
  pmt->SetType(&MEDIATYPE_Video);
  pmt->SetSubtype(&MEDIASUBTYPE_YUY2);
  pmt->SetFormatType(&FORMAT_VideoInfo);
  pmt->SetTemporalCompression(FALSE);
  pmt->SetSampleSize(bih.biSizeImage);
  return S_OK;
}

bool CD2VStream::GetOutputFormat(int& width, int& height, int& bitCount) const {
  const CMediaType& mt = m_mt;
  const BITMAPINFOHEADER* bih = nullptr;
  if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    bih = &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
  } else if (mt.formattype == FORMAT_VideoInfo2 && mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    bih = &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader;
  }
  if (!bih) return false;
  width = bih->biWidth;
  // A negative height, as in a top-down DIB, is made positive.
  height = bih->biHeight < 0 ? -bih->biHeight : bih->biHeight;
  bitCount = bih->biBitCount;
  // A format without a picture to fill is no format to fill it in.
  return width > 0 && height > 0 && bitCount > 0;
}

HRESULT CD2VStream::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) {
  if (!pAlloc || !pProperties) return E_POINTER;
  int w = 0, h = 0, b = 0;
  if (!GetOutputFormat(w, h, b)) return E_FAIL;
  // Asks for one buffer of exactly width*height*bits/8 bytes. Sizes beyond LONG fail, and so does
  // an allocator that grants less than was asked.
  const LONGLONG bytes = static_cast<LONGLONG>(w) * h * b / 8;
  if (bytes > 0x7FFFFFFF) return E_FAIL;
  pProperties->cBuffers = 1;
  pProperties->cbBuffer = static_cast<LONG>(bytes);
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = pAlloc->SetProperties(pProperties, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < pProperties->cbBuffer ? E_FAIL : S_OK;
}

HRESULT CD2VStream::Notify(IBaseFilter*, Quality q) {
  // Lateness under 10 s is absorbed by jumping ahead whole frames, rounded down. Example: 800000
  // units late at 333667 per frame skips 2 frames, 667334 units. Lateness under one frame skips
  // nothing, and zero, negative or larger values are ignored.
  if (q.Late > 0 && q.Late < kMaxSkippedLateness) {
    CAutoLock lock(&m_cSharedState);
    if (m_AvgTimePerFrame > 0) {
      const REFERENCE_TIME skip = q.Late / m_AvgTimePerFrame * m_AvgTimePerFrame;
      m_rtSampleTime += skip;
      m_rtPosition += skip;
    }
  }
  return S_OK;
}

HRESULT CD2VStream::FillFrame(IMediaSample* pSample, LONGLONG frameNumber, BYTE* data, LONG* len) {
  if (!m_pDecoder || !pSample || !data || !len) return S_FALSE;
  // Seeks and skipped late frames can reach past the list: that is its end.
  if (frameNumber < 0 || frameNumber >= static_cast<LONGLONG>(m_pDecoder->GetFrameCount())) return S_FALSE;

  AM_MEDIA_TYPE* pmt = nullptr;
  // A sample that carries a new media type switches the pin to it before the sizes are read.
  if (pSample->GetMediaType(&pmt) == S_OK && pmt) {
    CMediaType mt(*pmt);
    DeleteMediaType(pmt);
    SetMediaType(&mt);
  }

  int w = 0, h = 0, b = 0;
  if (!GetOutputFormat(w, h, b)) return S_FALSE;

  const int clipWidth = m_pDecoder->GetClipWidth();
  const int clipHeight = m_pDecoder->GetClipHeight();
  // At 16 bits with a 704-pixel clip, the source pitch is 1408 bytes.
  const LONGLONG srcPitch = static_cast<LONGLONG>(b) * clipWidth / 8;
  const LONGLONG dstPitch = static_cast<LONGLONG>(b) * w / 8;
  // The decoder writes 2 bytes per pixel; a pitch beyond the frame buffer's row would overrun it.
  if (srcPitch <= 0 || srcPitch * clipHeight > static_cast<LONGLONG>(m_frameBuffer.size()) || dstPitch <= 0) {
    return S_FALSE;
  }
  // A sample smaller than the format it carries cannot take the frame.
  if (dstPitch * h > static_cast<LONGLONG>(pSample->GetSize())) return VFW_E_BUFFER_OVERFLOW;

  m_pDecoder->DecodeFrame(m_frameBuffer.data(), static_cast<uint32_t>(frameNumber), static_cast<int>(srcPitch));

  // Each row copies only the narrower of the two pitches, and a wider destination row is padded
  // with black; only as many rows as the shorter height are copied.
  const LONGLONG rowBytes = std::min(srcPitch, dstPitch);
  const int rows = std::min(h, clipHeight);
  for (int i = 0; i < rows; ++i) {
    BYTE* dst = data + i * dstPitch;
    std::memcpy(dst, m_frameBuffer.data() + i * srcPitch, static_cast<size_t>(rowBytes));
    if (dstPitch > rowBytes) FillBlack(dst + rowBytes, static_cast<size_t>(dstPitch - rowBytes), b);
  }
  // Rows below the decoded picture are black rather than what the buffer held before.
  if (h > rows) FillBlack(data + rows * dstPitch, static_cast<size_t>((h - rows) * dstPitch), b);
  *len = static_cast<LONG>(dstPitch * h);
  return S_OK;
}
