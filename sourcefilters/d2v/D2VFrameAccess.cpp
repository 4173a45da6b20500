// Frame access (seek, cached and sequential paths with the picture cache and the weave buffer)
// and the conversion of decoded planes to YUY2 or RGB24.
#include <algorithm>
#include <cstring>
#include <new>

#include "sourcefilters/d2v/D2VDecoder.h"
#include "sourcefilters/d2v/D2VKernels.h"

namespace {
enum class FrameKind { Whole, TopFromEarlier, BottomFromEarlier };
}

void CD2VDecoder::ConvertPicture(int store, bool progressive, uint8_t* buf, int pitch) {
  m_nFault = 0;
  ++m_stats.picturesOutput;
  const D2VPlaneStore& planes = m_stores[store];
  const int W = m_nCodedWidth, top = m_nCrop[0], left = m_nCrop[2];
  const uint8_t* luma = planes.plane[0].Get();
  if (m_bLumaAdjust) {
    for (int r = top; r < top + m_nClipHeight; ++r)
      d2v::AdjustLumaRow(luma + static_cast<ptrdiff_t>(r) * W, m_adjustedLuma.Get() + static_cast<ptrdiff_t>(r) * W, W,
                         m_nLumaGain, m_nLumaOffset);
    luma = m_adjustedLuma.Get();
  }
  const uint8_t* u = planes.plane[1].Get();
  const uint8_t* v = planes.plane[2].Get();
  if (m_nOpenChromaFormat == 1) {
    d2v::Upsample420To422(u, m_u422.Get(), m_nChromaWidth, m_nChromaHeight, progressive);
    d2v::Upsample420To422(v, m_v422.Get(), m_nChromaWidth, m_nChromaHeight, progressive);
    u = m_u422.Get();
    v = m_v422.Get();
  }
  const int halfW = W / 2;
  if (m_bYUY2) {
    for (int i = 0; i < m_nClipHeight; ++i) {
      const int row = top + i;
      d2v::PackYUY2Row(
          luma + static_cast<ptrdiff_t>(row) * W + left, u + static_cast<ptrdiff_t>(row) * halfW + left / 2,
          v + static_cast<ptrdiff_t>(row) * halfW + left / 2, buf + static_cast<ptrdiff_t>(i) * pitch, m_nClipWidth);
    }
    return;
  }
  const d2v::RgbCoefficients& k = d2v::RgbCoefficientsFor(m_nYuvRgbScale != 0);
  for (int i = 0; i < m_nClipHeight; ++i) {
    const int row = top + i;
    uint8_t* u444 = m_u444.Get() + static_cast<ptrdiff_t>(row) * W;
    uint8_t* v444 = m_v444.Get() + static_cast<ptrdiff_t>(row) * W;
    d2v::Upsample422To444Row(u + static_cast<ptrdiff_t>(row) * halfW, u444, halfW);
    d2v::Upsample422To444Row(v + static_cast<ptrdiff_t>(row) * halfW, v444, halfW);
    d2v::ConvertRGB24Row(luma + static_cast<ptrdiff_t>(row) * W + left, u444 + left, v444 + left,
                         buf + static_cast<ptrdiff_t>(i) * pitch, m_nClipWidth, k);
  }
}

// Copies rows firstRow, firstRow + rowStep, ... between the caller's buffer and an internal one
// (even rows include the last row of an odd height).
void CD2VDecoder::CopyRows(int firstRow, int rowStep, uint8_t* callerBuf, int pitch, uint8_t* internal,
                           bool toCaller) const {
  for (int r = firstRow; r < m_nClipHeight; r += rowStep) {
    uint8_t* c = callerBuf + static_cast<ptrdiff_t>(r) * pitch;
    uint8_t* in = internal + static_cast<ptrdiff_t>(r) * m_nOutputRowBytes;
    if (toCaller)
      std::memcpy(c, in, m_nOutputRowBytes);
    else
      std::memcpy(in, c, m_nOutputRowBytes);
  }
}

uint32_t CD2VDecoder::FindGop(uint32_t picture) const {
  const auto after = std::upper_bound(m_gops.begin(), m_gops.end(), picture,
                                      [](uint32_t p, const D2V_GOP_ENTRY& g) { return p < g.firstPicture; });
  return after == m_gops.begin() ? 0 : static_cast<uint32_t>(after - m_gops.begin() - 1);
}

uint32_t CD2VDecoder::GopPictureCount(uint32_t gop) const {
  const uint32_t next = gop + 1 < m_gops.size() ? m_gops[gop + 1].firstPicture : m_nPictureCount;
  return next - m_gops[gop].firstPicture;
}

// Decodes the picture whose headers were read, and its second field when it is a field picture.
bool CD2VDecoder::DecodeNextPicture(bool output, uint8_t* buf, int pitch) {
  const uint64_t outputs = m_stats.picturesOutput;
  if (!ReadPictureHeaders()) return false;
  DecodePicture(output, buf, pitch);
  if (m_nPictureStructure != 3 && m_bSecondField) {
    if (!ReadPictureHeaders()) return false;
    DecodePicture(output, buf, pitch);
  }
  // A picture this decoder cannot decode (a damaged coding type or structure) writes nothing:
  // that is no frame, and the caller must not take the buffer's old contents for one.
  return !output || m_stats.picturesOutput != outputs;
}

// Entries are made when first written, so a long GOP costs memory only for the pictures that
// were actually needed.
bool CD2VDecoder::ResizeCache(uint32_t entries) {
  m_cache.resize(entries);
  return true;
}

uint8_t* CD2VDecoder::CacheEntry(uint32_t k) {
  if (k >= m_cache.size()) return nullptr;
  if (!m_cache[k]) m_cache[k].reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_nClipWidth) * m_nClipHeight * 3]);
  return m_cache[k].get();
}

void CD2VDecoder::FreeCache() {
  m_cache.clear();
  m_nCachedGop = static_cast<uint32_t>(m_gops.size());
  m_nCacheLastOffset = 0;
}

bool CD2VDecoder::DecodeFrame(uint8_t* buf, uint32_t n, int pitch) {
  if (!m_bOpen || !buf || n >= m_frames.size() || pitch < m_nOutputRowBytes) return false;
  const D2V_FRAME_ENTRY& frame = m_frames[n];
  FrameKind kind = FrameKind::Whole;
  uint32_t p = frame.topPicture;
  if (m_nFieldOperation != 1 && frame.topPicture != frame.bottomPicture) {
    kind = frame.topPicture < frame.bottomPicture ? FrameKind::TopFromEarlier : FrameKind::BottomFromEarlier;
    p = std::min(frame.topPicture, frame.bottomPicture);
  }
  const int64_t key = m_nFieldOperation == 1 ? p : n;
  const uint32_t gop = FindGop(p);
  const uint32_t gopPictures = GopPictureCount(gop);
  const uint32_t target = p - m_gops[gop].firstPicture + (kind == FrameKind::Whole ? 0 : 1);
  // A damaged project can claim GOPs of any length: the pictures kept for one GOP have a budget.
  constexpr uint64_t kCacheBudget = 2ull << 30;
  if (uint64_t(target + 1) * m_nClipWidth * m_nClipHeight * 3 > kCacheBudget) return false;

  const bool sequential = gop != m_nCachedGop && m_nLastFrame >= 0 && key == m_nLastFrame + 1;
  if (!sequential) {
    bool decoded = false;
    if (gop == m_nCachedGop) {
      // Cached path: decode forward from the last cached picture up to the target.
      if (target >= m_cache.size()) return false;
      for (uint32_t k = m_nCacheLastOffset + 1; k <= target; ++k) {
        uint8_t* entry = CacheEntry(k);
        if (!entry || !DecodeNextPicture(true, buf, pitch)) {  // memory short, stream ended or damaged
          FreeCache();  // the stream no longer stands at entry k: the next request seeks
          return false;
        }
        CopyAllRows(buf, pitch, entry, false);
        m_nCacheLastOffset = k;
        decoded = true;
      }
      m_nCacheLastOffset = std::max(m_nCacheLastOffset, target);
    } else {
      // Seek path: start the GOP over and fill the cache up to the target.
      if (!ResizeCache(gopPictures + 1)) {
        FreeCache();
        return false;
      }
      m_nCachedGop = gop;
      m_nCacheLastOffset = target;
      m_bSecondField = false;
      ++m_stats.seeks;
      const D2V_GOP_ENTRY& g = m_gops[gop];
      bool ok = SeekStream(g.file, g.position);
      while (ok && (ok = ReadPictureHeaders() != 0) && m_nPictureCodingType != 1) {
      }
      if (ok) {
        DecodePicture(false, nullptr, 0);
        ok = ReadPictureHeaders() != 0;
        while (ok && m_nPictureCodingType == 3) ok = ReadPictureHeaders() != 0;
        if (ok && m_nPictureStructure != 3) {
          DecodePicture(false, nullptr, 0);  // the I picture's second field
          ok = ReadPictureHeaders() != 0;
          // Leading B fields of an open GOP need the previous GOP: passed over.
          while (ok && m_nPictureCodingType == 3) ok = ReadPictureHeaders() != 0;
        }
      }
      if (ok) {
        const uint64_t outputs = m_stats.picturesOutput;
        DecodePicture(true, buf, pitch);
        if (m_nPictureStructure != 3 && m_bSecondField) ok = ReadPictureHeaders() != 0;
        if (ok && m_nPictureStructure != 3 && m_bSecondField) DecodePicture(true, buf, pitch);
        ok = ok && m_stats.picturesOutput != outputs;  // nothing decodable: no picture 0
      }
      for (uint32_t k = 0; ok && k <= target; ++k) {
        uint8_t* entry = CacheEntry(k);
        ok = entry && (k == 0 || DecodeNextPicture(true, buf, pitch));
        if (ok) CopyAllRows(buf, pitch, entry, false);
      }
      if (!ok) {  // no I picture, the stream ended early, or memory is short
        FreeCache();
        return false;
      }
      decoded = true;
    }
    if (decoded && !m_bSinglePicture && target + 1 >= gopPictures) CopyAllRows(buf, pitch, m_weave.Get(), false);
    switch (kind) {
      case FrameKind::Whole:
        CopyAllRows(buf, pitch, CacheEntry(target), true);
        break;
      case FrameKind::TopFromEarlier:
        CopyEvenRows(buf, pitch, CacheEntry(target - 1), true);
        CopyOddRows(buf, pitch, CacheEntry(target), true);
        break;
      case FrameKind::BottomFromEarlier:
        CopyEvenRows(buf, pitch, CacheEntry(target), true);
        CopyOddRows(buf, pitch, CacheEntry(target - 1), true);
        break;
    }
  } else {
    // Sequential path: continue the stream where it stopped.
    uint8_t* weave = m_weave.Get();
    bool ok = true;
    if (m_bSinglePicture) {
      ok = DecodeNextPicture(true, buf, pitch);
    } else if (kind == FrameKind::BottomFromEarlier) {
      CopyOddRows(buf, pitch, weave, true);
      ok = DecodeNextPicture(true, weave, m_nOutputRowBytes);
      CopyEvenRows(buf, pitch, weave, true);
    } else if (kind == FrameKind::TopFromEarlier) {
      CopyEvenRows(buf, pitch, weave, true);
      ok = DecodeNextPicture(true, weave, m_nOutputRowBytes);
      CopyOddRows(buf, pitch, weave, true);
    } else if (frame.sharesWithPrevious) {
      CopyAllRows(buf, pitch, weave, true);
    } else {
      ok = DecodeNextPicture(true, buf, pitch);
      if (ok && frame.sharesWithNext) {
        if (m_bFirstFieldTop)
          CopyEvenRows(buf, pitch, weave, false);
        else
          CopyOddRows(buf, pitch, weave, false);
      }
    }
    FreeCache();
    if (!ok) {  // the stream ended: the next request starts over with a seek
      m_nLastFrame = -1;
      return false;
    }
  }
  m_nLastFrame = key;
  return true;
}
