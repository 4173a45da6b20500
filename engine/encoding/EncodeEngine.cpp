#include "engine/encoding/EncodeEngine.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/encoding/VideoEncoderSetup.h"
#include "engine/encoding/Deinterlacer.h"
#include "engine/encoding/OutputStream.h"
#include "engine/encoding/PicturePool.h"
#include "platform/win/resource_failure.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

namespace {

struct MPEG_MODE {
  const char* pszFormat;  // nullptr: the container FFmpeg guesses for "a.mpg"
  AVCodecID videoCodec;
  int nVideoBitRate;
  int nGopSize;                             // 0: keeps the GOP size in force
  int nWidth, nHeight, nRateNum, nRateDen;  // 0: the caller's
  AVCodecID audioCodec;
  int nAudioBitRate, nAudioSampleRate;
  int nPacketSize, nMuxRate;
  float fPreload;
};

const MPEG_MODE kMpegModes[] = {
    {nullptr, AV_CODEC_ID_MPEG1VIDEO, 1700000, 0, 0, 0, 0, 0, AV_CODEC_ID_MP2, 224000, 44100, 0, 0, 0.5f},
    {"vob", AV_CODEC_ID_MPEG2VIDEO, 4200000, 0, 0, 0, 0, 0, AV_CODEC_ID_MP2, 224000, 44100, 0, 0, 0.5f},
    {"vcd", AV_CODEC_ID_MPEG1VIDEO, 1150000, 0, 352, 288, 25, 1, AV_CODEC_ID_MP2, 224000, 44100, 2324, 1411200, 0.44f},
    {"vcd", AV_CODEC_ID_MPEG1VIDEO, 1150000, 0, 352, 240, 30000, 1001, AV_CODEC_ID_MP2, 224000, 44100, 2324, 1411200,
     0.44f},
    {"svcd", AV_CODEC_ID_MPEG2VIDEO, 2040000, 15, 480, 576, 25, 1, AV_CODEC_ID_MP2, 224000, 44100, 2324, 0, 0.5f},
    {"svcd", AV_CODEC_ID_MPEG2VIDEO, 2040000, 18, 480, 480, 30000, 1001, AV_CODEC_ID_MP2, 224000, 44100, 2324, 0, 0.5f},
    {"vob", AV_CODEC_ID_MPEG2VIDEO, 6000000, 15, 720, 576, 25, 1, AV_CODEC_ID_AC3, 448000, 48000, 2048, 10080000, 0.5f},
    {"vob", AV_CODEC_ID_MPEG2VIDEO, 6000000, 18, 720, 480, 30000, 1001, AV_CODEC_ID_AC3, 448000, 48000, 2048, 10080000,
     0.5f},
};
constexpr unsigned kMpegModeCount = sizeof(kMpegModes) / sizeof(kMpegModes[0]);

const char* const kMp4Brands[] = {"3gp", "3g2", "psp", "ipod", "mp4", "mov"};

bool RateInRange(int num, int den) {
  return num > 0 && den > 0 && static_cast<int64_t>(num) >= 8LL * den && static_cast<int64_t>(num) <= 100LL * den;
}

// A container that keeps no start time for its sound: a player plays it from the file's start,
// the encoder's delay in front of the first sample.
bool SoundPlaysFromFileStart(const AVOutputFormat* pFormat) { return strcmp(pFormat->name, "avi") == 0; }

// Encoder names are taken whole, whatever their length.
CString EncoderName(const char* pszName) { return CString(pszName ? pszName : ""); }

}  // namespace

CEncodeEngine::CEncodeEngine()
    : m_nInputStride(0),
      m_bBottomUp(false),
      m_nMpegMode(0),
      m_nInputWidth(0),
      m_nInputHeight(0),
      m_nInputBitCount(24),
      m_nInputSampleRate(-1),
      m_nInputChannels(0),
      m_bNoAudio(false),
      m_nSilenceLength(192000),
      m_llLastAudioTimeStamp(0),
      m_llLastVideoTimeStamp(0),
      m_nKeepRatio(0),
      m_pOutput(nullptr),
      m_bHeaderWritten(false),
      m_nInputPixelFormat(AV_PIX_FMT_BGR24),
      m_pOutputFormat(nullptr),
      m_nFrameWidth(352),
      m_nFrameHeight(288),
      m_nPadTop(0),
      m_nPadBottom(0),
      m_nPadLeft(0),
      m_nPadRight(0),
      m_nCropTop(0),
      m_nCropBottom(0),
      m_nCropLeft(0),
      m_nCropRight(0),
      m_nRateNum(25),
      m_nRateDen(1),
      m_nVideoBitRate(200000),
      m_nVideoBitRateTolerance(4000000),
      m_nVideoCodecId(AV_CODEC_ID_MPEG1VIDEO),
      m_dwVideoCodecTag(0),
      m_nDisplayRotation(0),
      m_nFieldOrder(FIELD_ORDER_PROGRESSIVE),
      m_nFieldCoding(FIELDS_NONE),
      m_bTopFieldFirst(true),
      m_nGopSize(12),
      m_nAudioSampleRate(44100),
      m_nAudioBitRate(64000),
      m_nAudioChannels(2),
      m_nAudioCodecId(AV_CODEC_ID_MP2),
      m_nMuxRate(0),
      m_nPacketSize(0),
      m_fPreload(0.5f),
      m_fMaxDelay(0.7f),
      m_nThreadCount(1),
      m_llVideoFrames(0) {
  Reset();
}

CEncodeEngine::~CEncodeEngine() { AbortOutput(); }

void CEncodeEngine::Reset() { m_llVideoBytes = m_llAudioBytes = m_llHeaderBytes = 0; }

HRESULT CEncodeEngine::Fail(HRESULT hr, const char* pszFormat, ...) {
  std::lock_guard lock(m_csError);  // the encoding threads fail too
  va_list args;
  va_start(args, pszFormat);
  m_strLastError.FormatV(pszFormat, args);
  va_end(args);
  return hr;
}

void CEncodeEngine::SetInputVideo(int width, int height, int bitCount) {
  m_nInputWidth = width;
  m_bBottomUp = height > 0;
  m_nInputHeight = height < 0 ? -height : height;
  // Set on every call: a 32-bit connection must not leave its format to a later 24-bit one.
  m_nInputBitCount = bitCount == 32 ? 32 : 24;
  m_nInputPixelFormat = bitCount == 32 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGR24;
  m_nInputStride = ((m_nInputBitCount * width + 31) / 32) * 4;
}

void CEncodeEngine::SetInputAudio(bool bHasAudio, int sampleRate, int channels) {
  m_bNoAudio = !bHasAudio;
  if (bHasAudio) {
    m_nInputSampleRate = sampleRate;
    m_nInputChannels = channels;
  }
}

HRESULT CEncodeEngine::SetSourceRect(int left, int right, int top, int bottom, int keepRatio) {
  m_nKeepRatio = keepRatio;
  m_nCropLeft = keepRatio > 0 ? left / 2 * 2 : left;
  m_nCropTop = keepRatio > 0 ? top / 2 * 2 : top;
  m_nCropRight = (m_nInputWidth - right) / 2 * 2;
  m_nCropBottom = (m_nInputHeight - bottom) / 2 * 2;
  return S_OK;
}

HRESULT CEncodeEngine::SetVideoCodec(int codecId, const char* pszName, int bitRate, int width, int height, int rateNum,
                                     int rateDen) {
  if (codecId == -1) {
    CString name = EncoderName(pszName);
    DWORD tag = 0;
    if (name.CompareNoCase("divx") == 0) {
      tag = MAKEFOURCC('d', 'i', 'v', 'x');
      name = "mpeg4";
    } else if (name.CompareNoCase("xvid") == 0) {
      tag = MAKEFOURCC('x', 'v', 'i', 'd');
      name = "mpeg4";
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec || codec->type != AVMEDIA_TYPE_VIDEO)
      return Fail(E_INVALIDARG, "Unknown video encoder '%s'\n", EncoderName(pszName).GetString());
    m_dwVideoCodecTag = tag;
    m_nVideoCodecId = codec->id;
  } else {
    m_nVideoCodecId = codecId;
  }
  m_nFrameWidth = width;
  m_nFrameHeight = height;
  m_nVideoBitRate = bitRate;
  m_nRateNum = rateNum;
  m_nRateDen = rateDen;
  return S_OK;
}

HRESULT CEncodeEngine::SetAudioCodec(int codecId, const char* pszName, int bitRate, int sampleRate, int channels) {
  if (codecId == -1) {
    const AVCodec* codec = avcodec_find_encoder_by_name(EncoderName(pszName));
    if (!codec || codec->type != AVMEDIA_TYPE_AUDIO)
      return Fail(E_INVALIDARG, "Unknown audio encoder '%s'\n", EncoderName(pszName).GetString());
    m_nAudioCodecId = codec->id;
  } else {
    m_nAudioCodecId = codecId;
  }
  m_nAudioBitRate = bitRate;
  m_nAudioSampleRate = sampleRate;
  m_nAudioChannels = channels;
  return S_OK;
}

void CEncodeEngine::SetTitle(const char* pszTitle) { m_strTitle = pszTitle ? pszTitle : ""; }

void CEncodeEngine::SetOutputPath(const char* pszPath) { m_strOutputPath = pszPath ? pszPath : ""; }

HRESULT CEncodeEngine::SetMpegFormat(unsigned mpeg2, int width, int height, int rateNum, int rateDen) {
  if (mpeg2 > 1 || width <= 0 || height <= 0 || !RateInRange(rateNum, rateDen)) return E_INVALIDARG;
  m_nMpegMode = static_cast<int>(mpeg2);
  m_nFrameWidth = width;
  m_nFrameHeight = height;
  m_nRateNum = rateNum;
  m_nRateDen = rateDen;
  return OpenOutput(ENCODE_FAMILY_MPEG);
}

HRESULT CEncodeEngine::SetMpegPreset(unsigned preset) {
  if (preset > 5) return E_INVALIDARG;
  m_nMpegMode = static_cast<int>(preset) + 2;
  const MPEG_MODE& mode = kMpegModes[m_nMpegMode];
  m_nFrameWidth = mode.nWidth;
  m_nFrameHeight = mode.nHeight;
  m_nRateNum = mode.nRateNum;
  m_nRateDen = mode.nRateDen;
  return OpenOutput(ENCODE_FAMILY_MPEG);
}

HRESULT CEncodeEngine::SetMp4Format(unsigned index) {
  if (index < sizeof(kMp4Brands) / sizeof(kMp4Brands[0]))
    m_pOutputFormat = av_guess_format(kMp4Brands[index], nullptr, nullptr);
  return OpenOutput(ENCODE_FAMILY_MP4);
}

HRESULT CEncodeEngine::SetCustomFormat(const char* pszShortName) {
  m_pOutputFormat = pszShortName && *pszShortName ? av_guess_format(pszShortName, nullptr, nullptr) : nullptr;
  if (!m_pOutputFormat) return Fail(E_INVALIDARG, "Unknown output format '%s'\n", pszShortName ? pszShortName : "");
  return OpenOutput(ENCODE_FAMILY_CUSTOM);
}

bool CEncodeEngine::ChooseMpegMode() {
  if (m_nMpegMode < 0 || static_cast<unsigned>(m_nMpegMode) >= kMpegModeCount) return false;
  const MPEG_MODE& mode = kMpegModes[m_nMpegMode];
  m_pOutputFormat =
      mode.pszFormat ? av_guess_format(mode.pszFormat, nullptr, nullptr) : av_guess_format(nullptr, "a.mpg", nullptr);
  m_nVideoCodecId = mode.videoCodec;
  m_nVideoBitRate = mode.nVideoBitRate;
  if (mode.nGopSize) m_nGopSize = mode.nGopSize;
  m_nAudioCodecId = mode.audioCodec;
  m_nAudioBitRate = mode.nAudioBitRate;
  m_nAudioSampleRate = mode.nAudioSampleRate;
  if (mode.nPacketSize || mode.nMuxRate) {
    m_nPacketSize = mode.nPacketSize;
    m_nMuxRate = mode.nMuxRate;
  }
  m_fPreload = mode.fPreload;
  return true;
}

void CEncodeEngine::ComputePadding() {
  m_nPadTop = m_nPadBottom = m_nPadLeft = m_nPadRight = 0;
  if (m_nKeepRatio != 1) return;
  // The cropped picture's shape as it is shown: its width in square pixels is w x the pixels' shape.
  const int64_t w = static_cast<int64_t>(m_nInputWidth - m_nCropLeft - m_nCropRight) * m_nSampleAspectNum;
  const int64_t h = static_cast<int64_t>(m_nInputHeight - m_nCropTop - m_nCropBottom) * m_nSampleAspectDen;
  const int64_t W = m_nFrameWidth, H = m_nFrameHeight;
  if (w <= 0 || h <= 0) return;
  if (H * w > W * h) {
    // A picture so wide that its band would leave less than two rows keeps those two.
    const int excess = static_cast<int>(std::min<int64_t>(H - (W * h) / w, H - 2));
    m_nPadTop = m_nPadBottom = (excess / 4) * 2;
    m_nFrameHeight = static_cast<int>(H) - 4 * (excess / 4);
  } else if (H * w < W * h) {
    const int excess = static_cast<int>(std::min<int64_t>(W - (H * w) / h, W - 2));
    m_nPadLeft = m_nPadRight = (excess / 4) * 2;
    m_nFrameWidth = static_cast<int>(W) - 4 * (excess / 4);
  }
}

AVRational CEncodeEngine::OutputSampleAspect() const {
  if (m_nKeepRatio == 1 || m_nSampleAspectNum == m_nSampleAspectDen) return AVRational{0, 1};
  return AVRational{m_nSampleAspectNum, m_nSampleAspectDen};
}

HRESULT CEncodeEngine::OpenOutput(int family) {
  // A file left open by an earlier failure is ended before the next one starts.
  AbortOutput();
  Reset();
  m_llLastAudioTimeStamp = m_llLastVideoTimeStamp = 0;
  m_llVideoFrames = 0;

  if (family == ENCODE_FAMILY_MPEG && !ChooseMpegMode()) return E_UNEXPECTED;
  if (!m_pOutputFormat) return Fail(E_INVALIDARG, "Unknown output format for '%s'\n", m_strOutputPath.GetString());

  // A decoded picture smaller than the size the source rectangle was made for would leave
  // negative bands; those edges are simply not cropped.
  if (m_nCropLeft < 0) m_nCropLeft = 0;
  if (m_nCropRight < 0) m_nCropRight = 0;
  if (m_nCropTop < 0) m_nCropTop = 0;
  if (m_nCropBottom < 0) m_nCropBottom = 0;
  if (m_nInputWidth - m_nCropLeft - m_nCropRight < 2 || m_nInputHeight - m_nCropTop - m_nCropBottom < 2)
    return Fail(E_FAIL, "error cropping picture\n");
  if (m_nFrameWidth < 2 || m_nFrameHeight < 2 || !RateInRange(m_nRateNum, m_nRateDen))
    return Fail(E_UNEXPECTED,
                "Error while opening codec for stream #%d.%d - maybe incorrect parameters such as bit_rate, "
                "rate, width or height\n",
                0, 0);
  ComputePadding();

  if (m_bNoAudio) {
    m_nSilenceLength = 96000;
    m_nInputSampleRate = m_nAudioSampleRate;
    m_nInputChannels = 2;
  }

  if (avformat_alloc_output_context2(&m_pOutput, m_pOutputFormat, nullptr, m_strOutputPath) < 0 || !m_pOutput)
    return Fail(E_OUTOFMEMORY, "Could not alloc video stream\n");
  m_bHeaderWritten = false;
  if (!m_strTitle.IsEmpty()) av_dict_set(&m_pOutput->metadata, "title", m_strTitle.Left(500), 0);

  HRESULT hr = AddVideoStream();
  if (SUCCEEDED(hr)) hr = AddAudioStream();
  if (SUCCEEDED(hr)) hr = OpenCodecs();
  // The file is created only once every encoder is open, so a refused setting leaves no file.
  if (SUCCEEDED(hr)) hr = CreateOutputFile();
  if (FAILED(hr)) {
    CloseFile();
    return hr;
  }
  m_pOutput->max_delay = static_cast<int>(m_fMaxDelay * 1000000);
  m_pOutput->packet_size = static_cast<unsigned>(m_nPacketSize);

  m_pOutputFormat = nullptr;
  m_nVideoCodecId = 0;
  m_nAudioCodecId = 0;
  return S_OK;
}

HRESULT CEncodeEngine::CreateOutputFile() {
  if (m_pOutput->oformat->flags & AVFMT_NOFILE) return S_OK;
  const char* path = m_strOutputPath.GetString();
  if (IsSameFile(path, m_protectedInput))
    return Fail(E_ACCESSDENIED, "Could not open '%s': it is the input file, which is never written\n", path);
  // The system's own reason (a missing folder, access denied, a read-only disk) gives the result,
  // so that its text says what happened.
  int nErrno = 0;
  std::string reason = CheckOutputName(path, &nErrno);
  if (!reason.empty()) return Fail(HResultFromErrno(nErrno, E_INVALIDARG), "Could not open '%s': %s\n", path, reason.c_str());
  FILE_ERROR error;
  if (!m_temporaryFile.Create(path, &error))
    return Fail(HResultFromErrno(error.nErrno, E_INVALIDARG), "Could not open '%s': %s\n", path, error.strText.c_str());
  // Written through the descriptor that created the file: its name is never opened again.
  const int ret = m_outputIo.Open(m_temporaryFile.Descriptor());
  if (ret < 0) return Fail(E_INVALIDARG, "Could not open '%s': %s\n", path, AvErrorText(ret).c_str());
  m_pOutput->pb = m_outputIo.Context();
  m_pOutput->flags |= AVFMT_FLAG_CUSTOM_IO;
  return S_OK;
}

HRESULT CEncodeEngine::AddVideoStream() {
  auto os = std::make_unique<OUTPUT_STREAM>();
  os->pStream = avformat_new_stream(m_pOutput, nullptr);
  if (!os->pStream) return Fail(E_OUTOFMEMORY, "Could not alloc video stream\n");
  os->nStreamIndex = os->pStream->index;

  AVCodecID id = av_guess_codec(m_pOutput->oformat, nullptr, m_strOutputPath, nullptr, AVMEDIA_TYPE_VIDEO);
  if (m_nVideoCodecId != 0) id = static_cast<AVCodecID>(m_nVideoCodecId);
  const AVCodec* codec = avcodec_find_encoder(id);
  if (!codec || codec->type != AVMEDIA_TYPE_VIDEO) {
    m_streams[0] = std::move(os);
    return Fail(E_UNEXPECTED, "Unsupported codec for output stream #%d.%d\n", 0, 0);
  }
  os->pCodec = avcodec_alloc_context3(codec);
  if (!os->pCodec) return Fail(E_OUTOFMEMORY, "Could not alloc video stream\n");
  AVCodecContext* c = os->pCodec;
  if (m_dwVideoCodecTag) c->codec_tag = m_dwVideoCodecTag;
  if (m_pOutput->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  c->bit_rate = m_nVideoBitRate;
  c->bit_rate_tolerance = m_nVideoBitRateTolerance;
  const AVRational rate = EncoderFrameRate(codec, AVRational{m_nRateNum, m_nRateDen});
  c->framerate = rate;
  c->time_base = av_inv_q(rate);
  c->width = m_nFrameWidth + m_nPadLeft + m_nPadRight;
  c->height = m_nFrameHeight + m_nPadTop + m_nPadBottom;
  // The input's pixel shape, so that the clip is shown as the input is; the writers that keep it
  // in the container (pasp, vprp, a display size) take it from the stream.
  c->sample_aspect_ratio = OutputSampleAspect();
  os->pStream->sample_aspect_ratio = c->sample_aspect_ratio;
  c->pix_fmt = ChooseOutputPixelFormat(codec);
  ChooseFieldCoding(codec, c);
  c->gop_size = m_nGopSize;
  c->thread_count = m_nThreadCount;
  os->pStream->time_base = c->time_base;
  // Stated too for the writers that keep a rate of their own (a frame length in Matroska).
  os->pStream->avg_frame_rate = rate;
  // How the picture is turned for display, for the writers that store it (the MP4 family).
  if (m_nDisplayRotation) {
    uint8_t* matrix = av_stream_new_side_data(os->pStream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
    if (!matrix) {
      m_streams[0] = std::move(os);
      return Fail(E_OUTOFMEMORY, "Could not alloc video stream\n");
    }
    av_display_rotation_set(reinterpret_cast<int32_t*>(matrix), m_nDisplayRotation);
  }
  m_streams[0] = std::move(os);
  return S_OK;
}

void CEncodeEngine::ChooseFieldCoding(const AVCodec* pCodec, AVCodecContext* pContext) {
  m_nFieldCoding = FIELDS_NONE;
  if (m_nFieldOrder != FIELD_ORDER_TOP_FIRST && m_nFieldOrder != FIELD_ORDER_BOTTOM_FIRST) return;
  // An odd number of lines cropped at the top makes the other field the top one.
  m_bTopFieldFirst = (m_nFieldOrder == FIELD_ORDER_TOP_FIRST) != (m_nCropTop % 2 != 0);
  // The fields stay only where no line is moved: a scaler that mixes the lines of both fields
  // combs every movement. Each field of a 4:2:0 picture needs an even number of lines.
  const int height = m_nInputHeight - m_nCropTop - m_nCropBottom;
  const bool keepsLines = m_nFrameHeight == height && m_nPadTop == 0 && m_nPadBottom == 0 && height % 4 == 0;
  if (keepsLines && EncoderCodesFields(pCodec)) {
    m_nFieldCoding = FIELDS_CODED;
    pContext->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    pContext->field_order = m_bTopFieldFirst ? AV_FIELD_TT : AV_FIELD_BB;
  } else {
    m_nFieldCoding = FIELDS_MADE_WHOLE;
    pContext->field_order = AV_FIELD_PROGRESSIVE;
  }
}

HRESULT CEncodeEngine::AddAudioStream() {
  auto os = std::make_unique<OUTPUT_STREAM>();
  os->pStream = avformat_new_stream(m_pOutput, nullptr);
  if (!os->pStream) return Fail(E_OUTOFMEMORY, "Could not alloc audio stream\n");
  os->nStreamIndex = os->pStream->index;

  AVCodecID id = av_guess_codec(m_pOutput->oformat, nullptr, m_strOutputPath, nullptr, AVMEDIA_TYPE_AUDIO);
  if (m_nAudioCodecId != 0) id = static_cast<AVCodecID>(m_nAudioCodecId);
  const AVCodec* codec = avcodec_find_encoder(id);
  if (!codec || codec->type != AVMEDIA_TYPE_AUDIO) {
    m_streams[1] = std::move(os);
    return Fail(E_UNEXPECTED, "Unsupported codec for output stream #%d.%d\n", 0, 1);
  }
  os->pCodec = avcodec_alloc_context3(codec);
  if (!os->pCodec) return Fail(E_OUTOFMEMORY, "Could not alloc audio stream\n");
  AVCodecContext* c = os->pCodec;
  if (m_pOutput->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  c->bit_rate = m_nAudioBitRate;
  c->thread_count = m_nThreadCount;
  c->sample_fmt = AV_SAMPLE_FMT_S16;
  if (codec->sample_fmts) {
    bool found = false;
    for (const AVSampleFormat* p = codec->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
      if (*p == AV_SAMPLE_FMT_S16) found = true;
    if (!found) c->sample_fmt = codec->sample_fmts[0];
  }
  av_channel_layout_default(&c->ch_layout, m_nAudioChannels > 0 ? m_nAudioChannels : 2);
  c->sample_rate = m_nAudioSampleRate;
  c->time_base = AVRational{1, m_nAudioSampleRate > 0 ? m_nAudioSampleRate : 1};
  os->pStream->time_base = c->time_base;
  m_streams[1] = std::move(os);
  return S_OK;
}

HRESULT CEncodeEngine::OpenCodecs() {
  OUTPUT_STREAM& audio = *m_streams[1];
  OUTPUT_STREAM& video = *m_streams[0];

  for (int i = 0; i < 2; ++i) {
    OUTPUT_STREAM& os = *m_streams[i];
    os.pPacket = av_packet_alloc();
    os.pFrame = av_frame_alloc();
    if (!os.pPacket || !os.pFrame) return E_OUTOFMEMORY;
    // A failed open forgets its codec: the name is taken first, for the message.
    const AVCodec* codec = os.pCodec->codec;
    AVDictionary* options = i == 0 ? VideoEncoderOptions(codec) : nullptr;
    errno = 0;
    const int ret = avcodec_open2(os.pCodec, codec, &options);
    // A lack of memory or of threads, which some encoders report as a plain failure, goes before
    // the open's own text.
    const HRESULT hrLack = ret < 0 ? ResourceFailureOfFailedCall(ret, errno) : S_OK;
    av_dict_free(&options);
    if (ret < 0)
      return Fail(
          FAILED(hrLack) ? hrLack : E_UNEXPECTED,
          "%s%sError while opening codec for stream #%d.%d - maybe incorrect parameters such as bit_rate, "
          "rate, width or height (%s%s: %s)\n",
          FAILED(hrLack) ? ResourceFailureText(hrLack) : "", FAILED(hrLack) ? "\n" : "", 0, i, codec->name,
          i == 0 ? (" " + std::to_string(os.pCodec->width) + "x" + std::to_string(os.pCodec->height)).c_str() : "",
          AvErrorText(ret).c_str());
    os.bEncoding = true;
    if (avcodec_parameters_from_context(os.pStream->codecpar, os.pCodec) < 0) return E_OUTOFMEMORY;
    m_llHeaderBytes += os.pCodec->extradata_size;
  }

  AVCodecContext* ac = audio.pCodec;
  audio.pFifo = av_audio_fifo_alloc(ac->sample_fmt, ac->ch_layout.nb_channels, 1024);
  if (!audio.pFifo) return Fail(E_OUTOFMEMORY, "Can't alloc fifo buffer for audio");
  AVChannelLayout inLayout;
  av_channel_layout_default(&inLayout, m_nInputChannels > 0 ? m_nInputChannels : 1);
  int ret = m_nInputChannels > 0 && m_nInputSampleRate > 0
                ? swr_alloc_set_opts2(&audio.pResampler, &ac->ch_layout, ac->sample_fmt, ac->sample_rate, &inLayout,
                                      AV_SAMPLE_FMT_S16, m_nInputSampleRate, 0, nullptr)
                : -1;
  av_channel_layout_uninit(&inLayout);
  if (ret < 0 || swr_init(audio.pResampler) < 0)
    return Fail(E_OUTOFMEMORY, "Can't resample audio, channel %d => %d, samples rate %d => %d", m_nInputChannels,
                ac->ch_layout.nb_channels, m_nInputSampleRate, ac->sample_rate);
  audio.resampled.assign(av_sample_fmt_is_planar(ac->sample_fmt) ? ac->ch_layout.nb_channels : 1, nullptr);
  // Where the sound plays from the file's start, the encoder's delay takes the place of the file's
  // first samples: every later sample then sounds at its time, and the first packet is stamped 0.
  // Stamped before 0, it would make the writer move the pictures after the first one a whole slot
  // on, leaving an empty slot the first picture fills twice.
  if (SoundPlaysFromFileStart(m_pOutput->oformat)) audio.llLeadToDrop = std::max(ac->initial_padding, 0);

  AVCodecContext* vc = video.pCodec;
  video.bPad = m_nPadTop || m_nPadBottom || m_nPadLeft || m_nPadRight;
  m_pPictures = std::make_unique<CPicturePool>();
  if (!m_pPictures->Allocate(kPipelinePictures, vc->pix_fmt, vc->width, vc->height))
    return Fail(E_OUTOFMEMORY, video.bPad ? "Can't alloc picture buffer for output stream"
                                          : "Can't alloc picture resample buffer for output stream");
  // Fields are scaled one at a time, each into its own lines, so that no chroma line of one
  // field is made from the other's.
  const int fields = m_nFieldCoding == FIELDS_CODED ? 2 : 1;
  video.nScaledHeight = (m_nInputHeight - m_nCropTop - m_nCropBottom) / fields;
  const int sourceFormat = m_nFieldCoding == FIELDS_MADE_WHOLE ? CDeinterlacer::OutputFormat() : m_nInputPixelFormat;
  // A full-range picture is made as its video-range twin, the range told to the scaler before it
  // chooses its conversion.
  AVPixelFormat scaled = vc->pix_fmt;
  video.bFullRange = IsFullRangeFormat(vc->pix_fmt, &scaled);
  video.pScaler = sws_alloc_context();
  if (!video.pScaler ||
      av_opt_set_int(video.pScaler, "srcw", m_nInputWidth - m_nCropLeft - m_nCropRight, 0) < 0 ||
      av_opt_set_int(video.pScaler, "srch", video.nScaledHeight, 0) < 0 ||
      av_opt_set_int(video.pScaler, "src_format", sourceFormat, 0) < 0 ||
      av_opt_set_int(video.pScaler, "dstw", m_nFrameWidth, 0) < 0 ||
      av_opt_set_int(video.pScaler, "dsth", m_nFrameHeight / fields, 0) < 0 ||
      av_opt_set_int(video.pScaler, "dst_format", scaled, 0) < 0 ||
      av_opt_set_int(video.pScaler, "dst_range", video.bFullRange ? 1 : 0, 0) < 0 ||
      av_opt_set_int(video.pScaler, "sws_flags", SWS_BICUBIC, 0) < 0 ||
      sws_init_context(video.pScaler, nullptr, nullptr) < 0)
    return Fail(E_OUTOFMEMORY, "Can't alloc picture resample buffer for output stream");
  return OpenDeinterlacer();
}

HRESULT CEncodeEngine::OpenDeinterlacer() {
  if (m_nFieldCoding != FIELDS_MADE_WHOLE) return S_OK;
  m_pDeinterlacer = std::make_unique<CDeinterlacer>();
  const int ret =
      m_pDeinterlacer->Open(m_nInputWidth - m_nCropLeft - m_nCropRight, m_nInputHeight - m_nCropTop - m_nCropBottom,
                            static_cast<AVPixelFormat>(m_nInputPixelFormat), m_bTopFieldFirst, m_nThreadCount);
  if (ret < 0)
    return Fail(ret == AVERROR(ENOMEM) ? E_OUTOFMEMORY : E_FAIL, "Can't set up the deinterlacing filter: %s\n",
                AvErrorText(ret).c_str());
  return S_OK;
}

HRESULT CEncodeEngine::WriteHeader() {
  if (!m_pOutput) return Fail(E_UNEXPECTED, "Could not write header for output file (incorrect codec paramters ?)");
  AVDictionary* options = nullptr;
  // Only the MPEG program-stream writers know these; other writers leave them unused.
  const AVClass* writerClass = m_pOutput->oformat->priv_class;
  if (writerClass && av_opt_find(&writerClass, "preload", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ)) {
    av_dict_set_int(&options, "preload", static_cast<int64_t>(m_fPreload * 1000000), 0);
    if (m_nMuxRate > 0) av_dict_set_int(&options, "muxrate", m_nMuxRate, 0);
  }
  int ret = avformat_write_header(m_pOutput, &options);
  av_dict_free(&options);
  if (ret < 0)
    return Fail(E_UNEXPECTED, "Could not write header for output file (incorrect codec paramters ?): %s",
                AvErrorText(ret).c_str());
  m_bHeaderWritten = true;
  StartPipeline();
  return S_OK;
}

HRESULT CEncodeEngine::CloseOutput() {
  if (!m_pOutput) return S_OK;
  HRESULT hr = S_OK;
  if (m_bHeaderWritten) {
    // Every packet handed over, every picture the video encoder still holds and the audio short of
    // a whole frame belong to this file.
    // The deinterlacer holds the last picture until it knows that no later one comes.
    if (m_pDeinterlacer && m_pConvert) hr = m_pConvert->Post(nullptr);
    if (SUCCEEDED(hr)) hr = FinishPipeline();
    if (SUCCEEDED(hr)) hr = SendFrame(*m_streams[0], nullptr);
    if (SUCCEEDED(hr)) hr = EncodeAudioFrames(true);
    if (SUCCEEDED(hr)) hr = SendFrame(*m_streams[1], nullptr);
    if (SUCCEEDED(hr)) {
      const int ret = av_write_trailer(m_pOutput);
      if (ret < 0)
        hr = Fail(E_FAIL, "Could not write trailer for output file '%s': %s\n", m_strOutputPath.GetString(),
                  AvErrorText(ret).c_str());
    }
    if (FAILED(hr)) {
      m_bHeaderWritten = false;  // already tried
    }
  }
  const int closeResult = m_outputIo.Flush();
  ReleaseOutputIo();
  if (SUCCEEDED(hr) && closeResult < 0)
    hr = Fail(E_FAIL, "Could not write '%s': %s\n", m_strOutputPath.GetString(), AvErrorText(closeResult).c_str());
  if (SUCCEEDED(hr) && m_temporaryFile.IsCreated()) {
    // Checked again at the last moment: a link to the input may have appeared meanwhile.
    FILE_ERROR error;
    if (IsSameFile(m_strOutputPath, m_protectedInput))
      error.strText = "it is the input file, which is never written";
    else
      m_temporaryFile.Commit(&error);
    if (!error.strText.empty())
      hr = Fail(E_FAIL, "Could not write '%s': %s\n", m_strOutputPath.GetString(), error.strText.c_str());
  }
  CloseFile();
  return hr;
}

void CEncodeEngine::AbortOutput() {
  if (!m_pOutput) return;
  CloseFile();
}

void CEncodeEngine::CloseFile() {
  StopPipeline();
  ReleaseOutputIo();
  FreeStreams();
  avformat_free_context(m_pOutput);
  m_pOutput = nullptr;
  m_bHeaderWritten = false;
  m_temporaryFile.Discard();
}

void CEncodeEngine::ReleaseOutputIo() {
  if (m_pOutput) m_pOutput->pb = nullptr;
  m_outputIo.Close();
}

void CEncodeEngine::FreeStreams() {
  StopPipeline();
  m_pPictures.reset();
  m_pDeinterlacer.reset();
  m_streams[0].reset();
  m_streams[1].reset();
}
