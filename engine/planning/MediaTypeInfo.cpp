// The description of an input from the media types its source filter offers: codec names and
// ids, picture size, frame rate and audio layout.
#include <cstdlib>

#include "engine/planning/CodecTables.h"
#include "engine/planning/MovieInfo.h"
#include "engine/shared/WaveFormat.h"
#include "platform/dshow/formats.h"
#include "platform/dshow/mediatype.h"
#include "platform/dshow/uuids.h"
#include "platform/kit/utilities.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {

// The first character goes in the lowest byte, so the bytes in memory read in the order given.
// Each character is widened as unsigned char first, so one with its top bit set cannot spread ones
// into the higher bytes.
constexpr DWORD MakeFourCC(char a, char b, char c, char d) {
  return static_cast<DWORD>(static_cast<unsigned char>(a)) | (static_cast<DWORD>(static_cast<unsigned char>(b)) << 8) |
         (static_cast<DWORD>(static_cast<unsigned char>(c)) << 16) |
         (static_cast<DWORD>(static_cast<unsigned char>(d)) << 24);
}

// The subtype the MPEG-1 system stream row names.
DEFINE_GUID_STR(kSubtypeMpeg1SystemRow, "{E436EB85-524F-11CE-9F53-0020AF0BA770}");
DEFINE_GUID_STR(kFormatDiracVideo, "{D2667A7E-4055-4244-A65F-DDDDF2B74BD7}");

// Maps a DirectShow subtype to the text shown and the FFmpeg codec id stored.
struct SUBTYPE_ROW {
  GUID subtype;
  const char* pszText;
  int nCodecId;
};

// Several subtypes share one codec id, and FindRow takes the first row that matches.
const SUBTYPE_ROW kAudioRows[] = {
    {MEDIASUBTYPE_PCM, "PCM Audio", AV_CODEC_ID_PCM_S16LE},
    {MEDIASUBTYPE_MPEG1Packet, "MPEG1 Audio packet", AV_CODEC_ID_MP2},
    {MEDIASUBTYPE_MPEG1Payload, "MPEG1 Audio Payload", AV_CODEC_ID_MP2},
    {MEDIASUBTYPE_MPEG2_AUDIO, "MPEG-2 audio", AV_CODEC_ID_MP2},
    {MEDIASUBTYPE_DVD_LPCM_AUDIO, "DVD LPCM Audio", AV_CODEC_ID_MP2},
    {FourCCGuid(0x0009), "DRM Wave Format", AV_CODEC_ID_PCM_S16LE},
    {FourCCGuid(0x0003), "IEEE Float Wave Format", AV_CODEC_ID_PCM_S16LE},
    {MEDIASUBTYPE_DOLBY_AC3, "Dolby AC3", AV_CODEC_ID_AC3},
    {FourCCGuid(0x0092), "Dolby AC3 over SPDIF", AV_CODEC_ID_AC3},
    {FourCCGuid(0x0240), "Dolby AC3 over SPDIF", AV_CODEC_ID_AC3},
    {FourCCGuid(0x0241), "Dolby AC3 over SPDIF", AV_CODEC_ID_AC3},
};

const SUBTYPE_ROW kVideoRows[] = {
    {MEDIASUBTYPE_MPEG2_VIDEO, "MPEG-2", AV_CODEC_ID_MPEG2VIDEO},
    {kSubtypeMpeg1SystemRow, "MPEG-1 System Stream", AV_CODEC_ID_MPEG1VIDEO},
    {MEDIASUBTYPE_MPEG1Packet, "MPEG-1 packet", AV_CODEC_ID_MPEG1VIDEO},
    {MEDIASUBTYPE_MPEG1Payload, "MPEG-1 Payload", AV_CODEC_ID_MPEG1VIDEO},
    {MEDIASUBTYPE_MPEG1Video, "MPEG-1 Native Video", AV_CODEC_ID_MPEG1VIDEO},
    {FourCCGuid(MakeFourCC('d', 'v', 's', 'l')), "Consumer DV Format", AV_CODEC_ID_DVVIDEO},
    {FourCCGuid(MakeFourCC('d', 'v', 's', 'd')), "Consumer DV Format", AV_CODEC_ID_DVVIDEO},
    {FourCCGuid(MakeFourCC('d', 'v', 'h', 'd')), "Consumer DV Format", AV_CODEC_ID_DVVIDEO},
    {FourCCGuid(MakeFourCC('d', 'v', '2', '5')), "Professional DV Format", AV_CODEC_ID_DVVIDEO},
    {FourCCGuid(MakeFourCC('d', 'v', '5', '0')), "Professional DV Format", AV_CODEC_ID_DVVIDEO},
    {FourCCGuid(MakeFourCC('d', 'v', 'h', '1')), "Professional DV Format", AV_CODEC_ID_DVVIDEO},
    {FourCCGuid(MakeFourCC('D', 'V', 'C', 'S')), "Misc DV Format", AV_CODEC_ID_DVVIDEO},
    {FourCCGuid(MakeFourCC('D', 'V', 'S', 'D')), "Misc DV Format", AV_CODEC_ID_DVVIDEO},
    {MEDIASUBTYPE_RGB1, "Uncompressed RGB Format", AV_CODEC_ID_RAWVIDEO},
    {MEDIASUBTYPE_RGB4, "Uncompressed RGB Format", AV_CODEC_ID_RAWVIDEO},
    {MEDIASUBTYPE_RGB8, "Uncompressed RGB Format", AV_CODEC_ID_RAWVIDEO},
    {MEDIASUBTYPE_RGB565, "Uncompressed RGB Format", AV_CODEC_ID_RAWVIDEO},
    {MEDIASUBTYPE_RGB555, "Uncompressed RGB Format", AV_CODEC_ID_RAWVIDEO},
    {MEDIASUBTYPE_RGB24, "Uncompressed RGB Format", AV_CODEC_ID_RAWVIDEO},
    {MEDIASUBTYPE_RGB32, "Uncompressed RGB Format", AV_CODEC_ID_RAWVIDEO},
    {MEDIASUBTYPE_ARGB32, "Uncompressed RGB Format", AV_CODEC_ID_RAWVIDEO},
};

// A linear scan in table order; nullptr when no row has the subtype.
template <size_t N>
const SUBTYPE_ROW* FindRow(const SUBTYPE_ROW (&rows)[N], const GUID& subtype) {
  for (const SUBTYPE_ROW& row : rows)
    if (row.subtype == subtype) return &row;
  return nullptr;
}

// The format types whose block is read below as a VIDEOINFOHEADER.
bool HasVideoHeader(const GUID& formattype) {
  return formattype == FORMAT_VideoInfo || formattype == FORMAT_MPEGVideo || formattype == FORMAT_VideoInfo2 ||
         formattype == FORMAT_MPEG2Video || formattype == kFormatDiracVideo;
}

}  // namespace

// A null pointer marks that stream as absent. Any field no branch below sets keeps its earlier
// value, which for a fresh object is the constructor's default.
void CMovieInfo::SetFromMediaTypes(const AM_MEDIA_TYPE* pVideo, const AM_MEDIA_TYPE* pAudio) {
  m_bHasVideo = pVideo != nullptr;
  m_bHasAudio = pAudio != nullptr;

  if (pAudio) {
    // The row gives a first name and id; when the wave format can be read, a non-PCM subtype has
    // them replaced according to its format tag.
    if (const SUBTYPE_ROW* row = FindRow(kAudioRows, pAudio->subtype)) {
      m_strAudioCodec = row->pszText;
      m_nAudioCodecId = row->nCodecId;
    }
    WAVEFORMATEX wfx{};
    if (ReadWaveFormat(*pAudio, &wfx)) {
      if (pAudio->subtype != MEDIASUBTYPE_PCM) {
        switch (wfx.wFormatTag) {
          case 0x55:
            m_strAudioCodec = "MP3 Format";
            m_nAudioCodecId = AV_CODEC_ID_MP3;
            break;
          case 0x50:
            m_strAudioCodec = "MPEG Audio";
            m_nAudioCodecId = AV_CODEC_ID_MP2;
            break;
          case 2:
            m_strAudioCodec = "ADPCM Audio";
            m_nAudioCodecId = AV_CODEC_ID_MP2;
            break;
          case 0xFF:
          case 0x706D:
            m_strAudioCodec = "AAC Audio";
            m_nAudioCodecId = AV_CODEC_ID_AAC;
            break;
          default:
            // An unknown tag keeps the codec id that the row or an earlier value gave, and only
            // the text changes to the tag's bytes.
            m_strAudioCodec = CString("Unknown - ") + FormatCodecTag(wfx.wFormatTag, false);
            break;
        }
      }
      m_nChannels = wfx.nChannels;
      m_nBitsPerSample = wfx.wBitsPerSample;
      m_nSampleRate = static_cast<int>(wfx.nSamplesPerSec);
      // Bytes per second times eight is bits per second: 24000 becomes 192000.
      m_nAudioBitRate = static_cast<int>(wfx.nAvgBytesPerSec * 8);
    }
  } else {
    m_strAudioCodec = "No Audio Stream";
  }

  if (!pVideo) {
    m_strVideoCodec = "No Video Stream";
    return;
  }
  BITMAPINFOHEADER bih{};
  // bih starts zeroed, so any field the call does not fill reads as 0.
  MediaTypeBitmapHeader(pVideo, &bih);
  m_nWidth = bih.biWidth;
  // A top-down bitmap gives its height as a negative number; the picture is as tall either way.
  m_nHeight = std::abs(bih.biHeight);
  m_dwVideoTag = bih.biCompression;
  // Unlike audio, the video id is reset to -1, so a subtype without a row reads as unknown instead
  // of keeping an older id.
  m_nVideoCodecId = -1;
  if (const SUBTYPE_ROW* row = FindRow(kVideoRows, pVideo->subtype)) {
    m_strVideoCodec = row->pszText;
    m_nVideoCodecId = row->nCodecId;
  }
  // Every header with a bitmap header starts with the rectangles, the bit rate and the time
  // per frame, at the same offsets.
  if (HasVideoHeader(pVideo->formattype) && pVideo->pbFormat && pVideo->cbFormat >= sizeof(VIDEOINFOHEADER)) {
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(pVideo->pbFormat);
    m_nVideoBitRate = static_cast<int>(vih->dwBitRate);
    // AvgTimePerFrame counts 100-nanosecond units: 400000 gives 10000000 / 400000 = 25 fps. Only
    // values above 100000 are taken, which is any rate below 100 fps; otherwise the earlier frame
    // rate stays.
    if (vih->AvgTimePerFrame > 100000) m_fFrameRate = static_cast<float>(10000000.0 / vih->AvgTimePerFrame);
  }
}
