#include "engine/building/GraphSplitter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "engine/encoding/VideoEncoderSetup.h"
#include "engine/planning/MovieInfo.h"
#include "engine/planning/OutputFrameRate.h"
#include "engine/streaming/MpegMuxer.h"
#include "engine/planning/SplitTypes.h"
#include "platform/kit/utilities.h"
#include "platform/win/text.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// FFmpeg's names of the MP4-family brands the muxer writes (its SetMp4Format indices).
const char* Mp4BrandFormat(int brand) {
  switch (brand) {
    case 0:
      return "3gp";
    case 1:
      return "3g2";
    case 5:
      return "mov";
    default:
      return "mp4";
  }
}

int Mp4BrandFromShortName(const CString& name) {
  if (name.CompareNoCase("mov") == 0) return 5;
  if (name.CompareNoCase("3gp") == 0) return 0;
  if (name.CompareNoCase("3g2") == 0) return 1;
  return 4;
}

// Seconds as the muxer's whole milliseconds; false when they do not fit its 32-bit fields (a
// length no real input has) or are not a time at all.
bool ToMilliseconds(double seconds, int* pnMs) {
  const double ms = std::trunc(seconds * 1000.0);
  if (!(ms >= 0 && ms <= INT_MAX)) return false;
  *pnMs = static_cast<int>(ms);
  return true;
}

const char kTextClipTimes[] = "The clip times are out of range: the input's length is probably damaged.\n";

bool CanWrite(const AVOutputFormat* fmt, AVCodecID id, AVMediaType type) {
  if (id == AV_CODEC_ID_NONE) return false;
  const AVCodec* codec = avcodec_find_encoder(id);
  if (!codec || codec->type != type) return false;
  // Experimental encoders need a flag the engine does not set.
  if (codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) return false;
  // A container without a codec table (Ogg, for one) cannot tell; the encoder is trusted then.
  const int answer = avformat_query_codec(fmt, id, FF_COMPLIANCE_NORMAL);
  return answer == 1 || answer < 0;
}

}  // namespace

int ChooseOutputCodec(const char* pszFormat, bool bVideo, int nWantedId) {
  const AVOutputFormat* fmt = av_guess_format(pszFormat, nullptr, nullptr);
  if (!fmt) return nWantedId;
  const AVMediaType type = bVideo ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
  const auto wanted = static_cast<AVCodecID>(nWantedId);
  if (CanWrite(fmt, wanted, type)) return nWantedId;
  AVCodecID fallback = bVideo ? fmt->video_codec : fmt->audio_codec;
  if (CanWrite(fmt, fallback, type)) return fallback;
  // Containers whose default has no encoder here (3GP's AMR, for one) still take these.
  static const AVCodecID kVideo[] = {AV_CODEC_ID_MPEG4, AV_CODEC_ID_H264};
  static const AVCodecID kAudio[] = {AV_CODEC_ID_AAC, AV_CODEC_ID_MP3, AV_CODEC_ID_MP2};
  if (bVideo) {
    for (AVCodecID id : kVideo)
      if (CanWrite(fmt, id, type)) return id;
  } else {
    for (AVCodecID id : kAudio)
      if (CanWrite(fmt, id, type)) return id;
  }
  return nWantedId;
}

DWORD OutputVideoTag(const char* pszFormat, int nVideoId, DWORD dwInputTag) {
  if (nVideoId != AV_CODEC_ID_HEVC || !pszFormat) return 0;
  const AVOutputFormat* fmt = av_guess_format(pszFormat, nullptr, nullptr);
  if (!fmt) return 0;
  static const char* const kMp4Family[] = {"mp4", "mov", "3gp", "3g2", "ipod", "psp"};
  bool mp4 = false;
  for (const char* name : kMp4Family) mp4 = mp4 || strcmp(fmt->name, name) == 0;
  if (!mp4) return 0;
  // The writer's own choice, hev1, is one some players refuse; hvc1 is what every one takes.
  const DWORD hev1 = MKTAG('h', 'e', 'v', '1'), hvc1 = MKTAG('h', 'v', 'c', '1');
  return dwInputTag == hev1 ? hev1 : hvc1;
}

HRESULT CGraphSplitter::Split(const SPLIT_SETTINGS* pSettings, IMediaSeeking** ppSeeking, bool* pbSeeked) {
  if (!pSettings || !pSettings->pMovie) return E_POINTER;
  const SPLIT_SETTINGS& s = *pSettings;
  const CMovieInfo& m = *s.pMovie;

  // The muxer's times, refused before anything is built: a clip of a count or duration run is at
  // least a millisecond long, else its file would never roll over to the next.
  const bool selection = s.nSplitMode == SPLIT_BY_SELECTION;
  int clipMs = 0, startMs = 0, stopMs = 0;
  if (selection ? !ToMilliseconds(s.fClipStart, &startMs) || !ToMilliseconds(s.fClipStop, &stopMs)
                : !ToMilliseconds(s.fClipLength, &clipMs) || clipMs < 1) {
    g_strLastError = kTextClipTimes;
    return E_INVALIDARG;
  }

  // Codecs: the input's, MPEG-4 video and MP3 audio when it has none.
  int audioId = m.m_nAudioCodecId == AV_CODEC_ID_NONE ? AV_CODEC_ID_MP3 : m.m_nAudioCodecId;
  int videoId = m.m_nVideoCodecId == AV_CODEC_ID_NONE ? AV_CODEC_ID_MPEG4 : m.m_nVideoCodecId;

  // The output container, as chosen below: its codecs must be ones it can hold and we can encode.
  const int type = m.m_nContainerType;
  const int brand = Mp4BrandFromShortName(m.m_strShortFormat);
  const char* pszFormat = type == SOURCE_TYPE_MP4        ? Mp4BrandFormat(brand)
                          : m.m_strShortFormat.IsEmpty() ? Mp4BrandFormat(4)
                                                         : m.m_strShortFormat.GetString();
  if (type != SOURCE_TYPE_MPEG) {
    if (videoId != -1) videoId = ChooseOutputCodec(pszFormat, true, videoId);
    if (audioId != -1) audioId = ChooseOutputCodec(pszFormat, false, audioId);
  }

  int num = 0, den = 0;
  ChooseOutputFrameRate(m.m_fFrameRate, m.m_nFrameRateNum, m.m_nFrameRateDen, &num, &den);
  // The changer times the pictures at the rate the encoder codes (MPEG-1 and MPEG-2 snap to their
  // tables): a rate it cannot code exactly costs a picture dropped or repeated now and then,
  // never pictures that run against the sound.
  const int encoderId = type != SOURCE_TYPE_MPEG                      ? videoId
                        : m.m_nVideoCodecId == AV_CODEC_ID_MPEG1VIDEO ? AV_CODEC_ID_MPEG1VIDEO
                                                                      : AV_CODEC_ID_MPEG2VIDEO;
  if (const AVCodec* encoder = encoderId > 0 ? avcodec_find_encoder(static_cast<AVCodecID>(encoderId)) : nullptr) {
    const AVRational coded = EncoderFrameRate(encoder, AVRational{num, den});
    num = coded.num;
    den = coded.den;
  }
  SetFrameRate(num, den);
  // Encoders of 4:2:0 pictures need even sizes.
  SetOutputSize(s.nWidth & ~1, s.nHeight & ~1);

  const int videoBitRate = s.nVideoBitRate > 0 ? s.nVideoBitRate : m.m_nVideoBitRate;
  if (videoId != -1 && audioId != -1)
    SetCodecIds(videoId, videoBitRate, audioId, m.m_nAudioBitRate, m.m_nSampleRate, 2);
  else
    SetCodecNames(m.m_strVideoCodec, videoBitRate, m.m_strAudioCodec, m.m_nAudioBitRate, m.m_nSampleRate, 2);

  // A size the encoder cannot take is refused before anything runs (only a known size of real
  // video is asked about; the graph reports a missing video stream itself).
  if (videoId != -1 && type != SOURCE_TYPE_MPEG && m.m_bHasVideo && s.nWidth >= 2 && s.nHeight >= 2) {
    const CString refusal = VideoEncoderRefusal(videoId, s.nWidth & ~1, s.nHeight & ~1, num, den);
    if (!refusal.IsEmpty()) {
      g_strLastError = refusal;
      return E_INVALIDARG;
    }
  }

  // The clips keep how the input's pictures are tagged and turned for display.
  SetVideoTag(OutputVideoTag(pszFormat, videoId, m.m_dwVideoTag));
  SetDisplayRotation(m.m_nRotation);
  SetFieldOrder(m.m_nFieldOrder);
  // A stretched picture is square-pixel at the asked size; the other modes keep the shape shown.
  if (s.nResizeMode == RESIZE_STRETCH)
    SetSampleAspect(1, 1);
  else
    SetSampleAspect(m.m_nSampleAspectNum, m.m_nSampleAspectDen);

  RECT rc{0, 0, m.m_nWidth, m.m_nHeight};
  SetSourceRect(rc, s.nResizeMode == RESIZE_KEEP_RATIO);
  SetSplitCount(selection ? 0 : s.nClipCount);

  const std::wstring input = Utf8ToWide(m.m_strFilePath.GetString());
  const std::wstring output = Utf8ToWide(s.strOutputPath.GetString());
  CComPtr<IBaseFilter> pSource;
  HRESULT hr;
  if (type == SOURCE_TYPE_MPEG)
    hr = BuildMpegGraph(input.c_str(), output.c_str(), m.m_nVideoCodecId == AV_CODEC_ID_MPEG1VIDEO ? 0 : 1, &pSource);
  else if (type == SOURCE_TYPE_MP4)
    hr = BuildMp4Graph(input.c_str(), output.c_str(), brand, &pSource);
  else
    hr = BuildSameFormatGraph(input.c_str(), output.c_str(), m.m_strShortFormat, &pSource);

  CComPtr<IBaseFilter> pMuxerFilter = FindMuxer();
  if (!pMuxerFilter) return hr;
  auto* pMuxer = static_cast<CMpegMuxer*>(pMuxerFilter.p);
  pMuxer->SetProtectedInput(m.m_strFilePath);

  if (selection)
    pMuxer->SetTimeRange(startMs, stopMs);
  else
    pMuxer->SetSplitDuration(clipMs);

  if (ppSeeking) pMuxerFilter->QueryInterface(UuidOf<IMediaSeeking>(), reinterpret_cast<void**>(ppSeeking));

  if (pSource) {
    CComQIPtr<IMediaSeeking> pSeeking(pSource.p);
    if (pSeeking) {
      LONGLONG position = s.fClipStart < 2.0f ? 0 : static_cast<LONGLONG>((s.fClipStart - 2.0) * 10000000);
      HRESULT hrSeek =
          pSeeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
      if (pbSeeked) *pbSeeked = hrSeek == S_OK;
    }
  }
  return hr;
}

CString VideoEncoderRefusal(int nCodecId, int nWidth, int nHeight, int nRateNum, int nRateDen) {
  const AVCodec* codec = avcodec_find_encoder(static_cast<AVCodecID>(nCodecId));
  if (!codec || codec->type != AVMEDIA_TYPE_VIDEO) return CString();  // the engine reports that itself
  const AVRational rate = nRateNum > 0 && nRateDen > 0 ? AVRational{nRateNum, nRateDen} : AVRational{25, 1};
  const int ret = TryVideoEncoder(codec, nWidth, nHeight, rate);
  if (ret == AVERROR(ENOMEM)) return CString();  // no test possible: the engine reports what fails
  CString text;
  if (ret == 0) return text;
  // The size is named only when it is the reason: the encoder takes the common CIF size at this
  // rate, or this size at a common rate.
  if (TryVideoEncoder(codec, 352, 288, rate) == 0) {
    text.Format("The %s encoder cannot make pictures of %dx%d; choose another output size", codec->name, nWidth,
                nHeight);
  } else if (TryVideoEncoder(codec, nWidth, nHeight, AVRational{25, 1}) == 0) {
    text.Format("The %s encoder cannot make pictures at %.3f frames per second", codec->name, av_q2d(rate));
  } else {
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(ret, reason, sizeof reason);
    text.Format("The %s encoder could not be opened for pictures of %dx%d at %.3f frames per second: %s",
                codec->name, nWidth, nHeight, av_q2d(rate), reason);
  }
  return text;
}

CComPtr<IBaseFilter> CGraphSplitter::FindMuxer() {
  CComPtr<IBaseFilter> pMuxerFilter;
  pMuxerFilter.Attach(FindFilterByClassId(static_cast<IGraphBuilder2*>(this), CLSID_MpegMuxer));
  return pMuxerFilter;
}

HRESULT CGraphSplitter::CancelSplit() {
  if (CComPtr<IBaseFilter> pMuxer = FindMuxer()) static_cast<CMpegMuxer*>(pMuxer.p)->CancelRun();
  CComQIPtr<IMediaControl> pControl(static_cast<IGraphBuilder2*>(this));
  return pControl ? pControl->Stop() : E_NOINTERFACE;
}

int CGraphSplitter::GetFilesWritten() {
  CComPtr<IBaseFilter> pMuxer = FindMuxer();
  return pMuxer ? static_cast<CMpegMuxer*>(pMuxer.p)->GetFilesWritten() : 0;
}

CString CGraphSplitter::GetRunError() {
  CComPtr<IBaseFilter> pMuxer = FindMuxer();
  if (!pMuxer) return CString();
  CString text = static_cast<CMpegMuxer*>(pMuxer.p)->GetLastError();
  text.TrimRight();
  return text;
}
