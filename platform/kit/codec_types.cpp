/*
 * Translates between FFmpeg stream parameters and DirectShow media types in both directions.
 * Offering a type picks a subtype in a fixed order (hard-coded names in kSpecial, then the file's
 * or FFmpeg's tag tables, then the kit's own GUID carrying the codec id) and builds the matching
 * format block with the stream's set-up bytes appended. Reading a type back checks the format
 * block's ranges and maps the subtype through the same kSpecial table, the kit GUID family and the
 * tag tables to a codec id. Both directions share kSpecial, so its row order decides results
 * either way.
 */
#include "platform/kit/codec_types.h"

#include <algorithm>
#include <cstring>

#include "platform/kit/format_block.h"
#include "platform/kit/kit_uuids.h"

namespace kit {
namespace {

// Largest width or height accepted when reading a video type back; the demux engine keeps streams
// only within the same bound.
constexpr int kMaxPicture = 16384;
constexpr WORD WAVE_FORMAT_UNKNOWN = 0;
constexpr WORD ACM_MPEG_LAYER2 = 2;

// One row of the fixed mapping. Rows are searched in order and the first match wins. For a codec
// with several rows, only its first offered row is ever produced. For a subtype listed twice under
// one kind, reading back gives the earlier codec: WAVE_FORMAT_MPEG maps back to MP2, also when MP1
// offered it.
struct SpecialCodec {
  AVMediaType kind;
  AVCodecID codec;
  GUID subtype;
  bool offered;  // false: accepted from other filters, never offered
};

// Codecs whose subtype is a published name rather than what FFmpeg's tag tables give.
const SpecialCodec kSpecial[] = {
    {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO, MEDIASUBTYPE_MPEG2_VIDEO, true},
    {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG1VIDEO, MEDIASUBTYPE_MPEG1Payload, true},
    {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG1VIDEO, MEDIASUBTYPE_MPEG1Packet, false},
    {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG1VIDEO, MEDIASUBTYPE_MPEG1Video, false},
    {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_RV10, FourCCGuid(MAKEFOURCC('R', 'V', '1', '0')), true},
    {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_RV20, FourCCGuid(MAKEFOURCC('R', 'V', '2', '0')), true},
    {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_RV30, FourCCGuid(MAKEFOURCC('R', 'V', '3', '0')), true},
    {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_RV40, FourCCGuid(MAKEFOURCC('R', 'V', '4', '0')), true},
    {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_ROQ, FourCCGuid(MAKEFOURCC('R', 'o', 'Q', 'V')), true},
    {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_DIRAC, FourCCGuid(MAKEFOURCC('v', 'c', 'r', 'd')), true},
    {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264, FourCCGuid(MAKEFOURCC('a', 'v', 'c', '1')), false},
    {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264, FourCCGuid(MAKEFOURCC('H', '2', '6', '4')), false},
    {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_HEVC, FourCCGuid(MAKEFOURCC('h', 'v', 'c', '1')), false},
    {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_THEORA, FourCCGuid(MAKEFOURCC('T', 'H', 'E', 'O')), true},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP3, FourCCGuid(WAVE_FORMAT_MPEGLAYER3), true},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP2, FourCCGuid(WAVE_FORMAT_MPEG), true},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP1, FourCCGuid(WAVE_FORMAT_MPEG), true},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP2, MEDIASUBTYPE_MPEG1Payload, false},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP2, MEDIASUBTYPE_MPEG1Packet, false},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP2, MEDIASUBTYPE_MPEG2_AUDIO, false},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3, MEDIASUBTYPE_DOLBY_AC3, true},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3, FourCCGuid(0x2000), false},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3, FourCCGuid(MAKEFOURCC('D', 'N', 'E', 'T')), false},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_DTS, MEDIASUBTYPE_DTS, true},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_DTS, FourCCGuid(0x2001), false},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_PCM_DVD, MEDIASUBTYPE_DVD_LPCM_AUDIO, true},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AAC, FourCCGuid(0x00FF), true},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AAC, FourCCGuid(MAKEFOURCC('M', 'P', '4', 'A')), false},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AAC, FourCCGuid(MAKEFOURCC('m', 'p', '4', 'a')), false},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AAC, FourCCGuid(MAKEFOURCC('R', 'A', 'A', 'C')), false},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AAC, FourCCGuid(MAKEFOURCC('R', 'A', 'C', 'P')), false},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_VORBIS, MEDIASUBTYPE_Vorbis2, true},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_ADPCM_PSX, FourCCGuid(0xF521), true},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_RA_144, FourCCGuid(MAKEFOURCC('1', '4', '_', '4')), true},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_RA_288, FourCCGuid(MAKEFOURCC('2', '8', '_', '8')), true},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_ATRAC3, FourCCGuid(MAKEFOURCC('A', 'T', 'R', 'C')), true},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_COOK, FourCCGuid(MAKEFOURCC('C', 'O', 'O', 'K')), true},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_SIPR, FourCCGuid(MAKEFOURCC('S', 'I', 'P', 'R')), true},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_ROQ_DPCM, FourCCGuid(MAKEFOURCC('R', 'o', 'Q', 'A')), true},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_PCM_F32LE, MEDIASUBTYPE_IEEE_FLOAT, true},
};

// Base of the kit's private subtypes. KitCodecSubtype puts a codec id in Data1, and
// CodecFromFourCC recognises the family by Data2, Data3 and Data4 and reads the id back out.
constexpr GUID kKitCodecBase = MakeGuid("{00000000-4B49-5443-8F1A-6B6974636F64}");

// True for any GUID of the four-character-code family, whatever its Data1; only Data1 then carries
// the code or wave tag.
bool IsFourCCGuid(const GUID& g) {
  const GUID base = FourCCGuid(0);
  return g.Data2 == base.Data2 && g.Data3 == base.Data3 && std::memcmp(g.Data4, base.Data4, 8) == 0;
}

// Time of one frame in 100-ns units from the average frame rate, falling back to the real base
// rate; 0 when neither is valid. Example: 30000/1001 gives 10000000 × 1001 / 30000 ≈ 333667.
REFERENCE_TIME FrameDuration(const AVStream& st) {
  AVRational rate = st.avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = st.r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) return 0;
  return av_rescale(10000000, rate.den, rate.num);
}

// The four-character code a video stream is offered under: the file's own code when it names
// the same codec, else the usual one, else 0.
uint32_t VideoFourCC(const AVCodecParameters& par) {
  const AVCodecTag* const riff[] = {avformat_get_riff_video_tags(), nullptr};
  const AVCodecTag* const mov[] = {avformat_get_mov_video_tags(), nullptr};
  // A tag from the file is kept only if the RIFF table maps it back to the same codec, so a
  // mislabelled tag is replaced rather than passed on.
  if (par.codec_tag && av_codec_get_id(riff, par.codec_tag) == par.codec_id) return par.codec_tag;
  unsigned int tag = 0;
  // RIFF codes are preferred over MOV codes; a zero tag from either table counts as none.
  if (av_codec_get_tag2(riff, par.codec_id, &tag) && tag) return tag;
  if (av_codec_get_tag2(mov, par.codec_id, &tag) && tag) return tag;
  return 0;
}

// Chooses the subtype and reports its code through fourcc, which becomes biCompression. H.264 and
// HEVC are settled first; their kSpecial rows are marked not offered and serve only the way back.
GUID VideoSubtype(const AVCodecParameters& par, uint32_t* fourcc) {
  if (par.codec_id == AV_CODEC_ID_H264) {
    // A first set-up byte of 1 is taken as the version of an avcC configuration record and offered
    // as avc1; otherwise, including no set-up bytes at all, the stream is offered as H264.
    const bool avcC = par.extradata_size > 0 && par.extradata[0] == 1;
    *fourcc = avcC ? MAKEFOURCC('a', 'v', 'c', '1') : MAKEFOURCC('H', '2', '6', '4');
    return FourCCGuid(*fourcc);
  }
  if (par.codec_id == AV_CODEC_ID_HEVC) {
    *fourcc = MAKEFOURCC('h', 'v', 'c', '1');
    return FourCCGuid(*fourcc);
  }
  for (const auto& s : kSpecial) {
    // A matching row outside the code family, such as the MPEG-2 video name, gives no code, so
    // fourcc is 0.
    if (s.offered && s.kind == AVMEDIA_TYPE_VIDEO && s.codec == par.codec_id) {
      *fourcc = IsFourCCGuid(s.subtype) ? s.subtype.Data1 : 0;
      return s.subtype;
    }
  }
  *fourcc = VideoFourCC(par);
  // With no code from any table, the codec id itself travels in the kit subtype.
  return *fourcc ? FourCCGuid(*fourcc) : KitCodecSubtype(par.codec_id);
}

// Fills the fields shared by all three video format blocks. An unknown bit rate, or one that does
// not fit a DWORD, is written as 0. biSize counts set-up bytes after the bitmap header only in the
// plain VIDEOINFOHEADER case; the MPEG blocks pass 0 because their bytes go in the sequence-header
// field instead.
void FillVideoHeader(const AVStream& st, DWORD fourcc, RECT* source, RECT* target, DWORD* bitRate, REFERENCE_TIME* avg,
                     BITMAPINFOHEADER* bih, DWORD extraSize) {
  const AVCodecParameters& par = *st.codecpar;
  *source = RECT{0, 0, par.width, par.height};
  *target = *source;
  *bitRate = par.bit_rate > 0 && par.bit_rate < 0xFFFFFFFFLL ? static_cast<DWORD>(par.bit_rate) : 0;
  *avg = FrameDuration(st);
  bih->biSize = sizeof(BITMAPINFOHEADER) + extraSize;
  bih->biWidth = par.width;
  bih->biHeight = par.height;
  bih->biPlanes = 1;
  // A fixed 24 bits per pixel, and biSizeImage is derived from it, not from the coded stream.
  bih->biBitCount = 24;
  bih->biCompression = fourcc;
  bih->biSizeImage = static_cast<DWORD>(DibWidthBytes(par.width, 24) * par.height);
}

bool VideoType(const AVStream& st, CMediaType* mt) {
  const AVCodecParameters& par = *st.codecpar;
  uint32_t fourcc = 0;
  mt->InitMediaType();
  mt->SetType(&MEDIATYPE_Video);
  const GUID subtype = VideoSubtype(par, &fourcc);
  mt->SetSubtype(&subtype);
  mt->SetTemporalCompression(TRUE);
  mt->SetVariableSize();
  // A negative extradata_size is treated as no set-up bytes.
  const auto extra = static_cast<DWORD>(std::max(par.extradata_size, 0));
  if (par.codec_id == AV_CODEC_ID_MPEG2VIDEO) {
    // The block ends at the sequence-header field plus the set-up bytes, so the copy below lands
    // at exactly that offset.
    const ULONG size = static_cast<ULONG>(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + extra);
    auto* mvi = reinterpret_cast<MPEG2VIDEOINFO*>(mt->AllocFormatBuffer(size));
    if (!mvi) return false;
    mt->SetFormatType(&FORMAT_MPEG2Video);
    FillVideoHeader(st, 0, &mvi->hdr.rcSource, &mvi->hdr.rcTarget, &mvi->hdr.dwBitRate, &mvi->hdr.AvgTimePerFrame,
                    &mvi->hdr.bmiHeader, 0);
    // Picture aspect starts as width:height and is corrected by the sample aspect when that is
    // valid. Example: 720x576 with 16/15 gives 11520/8640, reduced to 4/3; both terms are kept
    // within 1<<16.
    AVRational dar = {par.width, par.height};
    if (par.sample_aspect_ratio.num > 0 && par.sample_aspect_ratio.den > 0) {
      av_reduce(&dar.num, &dar.den, static_cast<int64_t>(par.width) * par.sample_aspect_ratio.num,
                static_cast<int64_t>(par.height) * par.sample_aspect_ratio.den, 1 << 16);
    }
    mvi->hdr.dwPictAspectRatioX = static_cast<DWORD>(dar.num);
    mvi->hdr.dwPictAspectRatioY = static_cast<DWORD>(dar.den);
    mvi->cbSequenceHeader = extra;
    // An unknown profile or level (negative) becomes 0.
    mvi->dwProfile = par.profile >= 0 ? static_cast<DWORD>(par.profile) : 0;
    mvi->dwLevel = par.level >= 0 ? static_cast<DWORD>(par.level) : 0;
    if (extra) std::memcpy(mt->Format() + offsetof(MPEG2VIDEOINFO, dwSequenceHeader), par.extradata, extra);
    return true;
  }
  if (par.codec_id == AV_CODEC_ID_MPEG1VIDEO) {
    const ULONG size = static_cast<ULONG>(offsetof(MPEG1VIDEOINFO, bSequenceHeader) + extra);
    auto* mvi = reinterpret_cast<MPEG1VIDEOINFO*>(mt->AllocFormatBuffer(size));
    if (!mvi) return false;
    mt->SetFormatType(&FORMAT_MPEGVideo);
    FillVideoHeader(st, 0, &mvi->hdr.rcSource, &mvi->hdr.rcTarget, &mvi->hdr.dwBitRate, &mvi->hdr.AvgTimePerFrame,
                    &mvi->hdr.bmiHeader, 0);
    mvi->cbSequenceHeader = extra;
    if (extra) std::memcpy(mt->Format() + offsetof(MPEG1VIDEOINFO, bSequenceHeader), par.extradata, extra);
    return true;
  }
  // Every other video codec gets a plain VIDEOINFOHEADER with its set-up bytes right after it and
  // the chosen code as biCompression.
  auto* vih =
      reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(static_cast<ULONG>(sizeof(VIDEOINFOHEADER) + extra)));
  if (!vih) return false;
  mt->SetFormatType(&FORMAT_VideoInfo);
  FillVideoHeader(st, fourcc, &vih->rcSource, &vih->rcTarget, &vih->dwBitRate, &vih->AvgTimePerFrame, &vih->bmiHeader,
                  extra);
  if (extra) std::memcpy(mt->Format() + sizeof(VIDEOINFOHEADER), par.extradata, extra);
  return true;
}

// Picks the subtype and wave tag in order: the file's tag when asked for and consistent, plain PCM
// for the four integer PCM codecs, the first offered kSpecial row, the RIFF table, then the kit
// subtype with tag 0. Tags at or above WAVE_FORMAT_EXTENSIBLE are excluded, since this code builds
// only the plain WAVEFORMATEX layout.
GUID AudioSubtype(const AVCodecParameters& par, bool fileTag, WORD* tag) {
  const AVCodecTag* const riff[] = {avformat_get_riff_audio_tags(), nullptr};
  if (fileTag && par.codec_tag > 0 && par.codec_tag < WAVE_FORMAT_EXTENSIBLE &&
      av_codec_get_id(riff, par.codec_tag) == par.codec_id) {
    *tag = static_cast<WORD>(par.codec_tag);
    return FourCCGuid(par.codec_tag);
  }
  switch (par.codec_id) {
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S32LE:
      *tag = WAVE_FORMAT_PCM;
      return MEDIASUBTYPE_PCM;
    default:
      break;
  }
  for (const auto& s : kSpecial) {
    // A kSpecial subtype becomes the wave tag only when it is in the code family and fits 16 bits;
    // a four-letter code such as COOK is larger, so its tag is 0.
    if (s.offered && s.kind == AVMEDIA_TYPE_AUDIO && s.codec == par.codec_id) {
      *tag = (IsFourCCGuid(s.subtype) && s.subtype.Data1 <= 0xFFFF) ? static_cast<WORD>(s.subtype.Data1)
                                                                    : WAVE_FORMAT_UNKNOWN;
      return s.subtype;
    }
  }
  unsigned int t = 0;
  if (av_codec_get_tag2(riff, par.codec_id, &t) && t > 0 && t < WAVE_FORMAT_EXTENSIBLE) {
    *tag = static_cast<WORD>(t);
    return FourCCGuid(t);
  }
  *tag = WAVE_FORMAT_UNKNOWN;
  return KitCodecSubtype(par.codec_id);
}

bool AudioType(const AVStream& st, bool fileTag, CMediaType* mt) {
  const AVCodecParameters& par = *st.codecpar;
  WORD tag = 0;
  mt->InitMediaType();
  mt->SetType(&MEDIATYPE_Audio);
  const GUID subtype = AudioSubtype(par, fileTag, &tag);
  mt->SetSubtype(&subtype);
  mt->SetFormatType(&FORMAT_WaveFormatEx);
  // Only the uncompressed subtypes get a fixed sample size; all others are variable.
  const bool pcm = subtype == MEDIASUBTYPE_PCM || subtype == MEDIASUBTYPE_IEEE_FLOAT;
  size_t fixed = sizeof(WAVEFORMATEX);
  // MP1 and MP2 use the larger MPEG1WAVEFORMAT layout, and their set-up bytes are not appended.
  if (par.codec_id == AV_CODEC_ID_MP2 || par.codec_id == AV_CODEC_ID_MP1) fixed = sizeof(MPEG1WAVEFORMAT);
  size_t extra = fixed == sizeof(WAVEFORMATEX) ? static_cast<size_t>(std::max(par.extradata_size, 0)) : 0;
  if (extra > 0xFFFF - sizeof(WAVEFORMATEX)) extra = 0;  // cannot be described by cbSize
  auto* wfx = reinterpret_cast<WAVEFORMATEX*>(mt->AllocFormatBuffer(static_cast<ULONG>(fixed + extra)));
  if (!wfx) return false;
  const int channels = par.ch_layout.nb_channels;
  wfx->wFormatTag = tag;
  wfx->nChannels = static_cast<WORD>(channels);
  wfx->nSamplesPerSec = static_cast<DWORD>(par.sample_rate);
  if (pcm) {
    // At least 8 bits, so nBlockAlign is not 0 when there are channels. Example: 16-bit stereo at
    // 44100 Hz gives block 4 and 176400 bytes per second.
    const int bits = std::max(av_get_bits_per_sample(par.codec_id), 8);
    wfx->wBitsPerSample = static_cast<WORD>(bits);
    wfx->nBlockAlign = static_cast<WORD>(channels * bits / 8);
    wfx->nAvgBytesPerSec = wfx->nBlockAlign * wfx->nSamplesPerSec;
    mt->SetSampleSize(wfx->nBlockAlign);
  } else {
    wfx->wBitsPerSample = static_cast<WORD>(std::max(par.bits_per_coded_sample, 0));
    // A block_align outside 1..65535 falls back to 1.
    wfx->nBlockAlign = static_cast<WORD>(par.block_align > 0 && par.block_align <= 0xFFFF ? par.block_align : 1);
    wfx->nAvgBytesPerSec = par.bit_rate > 0 ? static_cast<DWORD>(par.bit_rate / 8) : 0;
    mt->SetVariableSize();
  }
  // cbSize counts everything after the WAVEFORMATEX fields: the MPEG extension or the copied
  // set-up bytes.
  wfx->cbSize = static_cast<WORD>(fixed - sizeof(WAVEFORMATEX) + extra);
  if (fixed == sizeof(MPEG1WAVEFORMAT)) {
    reinterpret_cast<MPEG1WAVEFORMAT*>(wfx)->fwHeadLayer = ACM_MPEG_LAYER2;
    reinterpret_cast<MPEG1WAVEFORMAT*>(wfx)->dwHeadBitrate = static_cast<DWORD>(std::max<int64_t>(par.bit_rate, 0));
  }
  if (extra) std::memcpy(mt->Format() + fixed, par.extradata, extra);
  return true;
}

// Only the subtype carries information: DVD sub-pictures by name, codecs FFmpeg marks as text as
// UTF-8, anything else as bitmaps; no format block is attached.
bool SubtitleType(const AVStream& st, CMediaType* mt) {
  const AVCodecDescriptor* desc = avcodec_descriptor_get(st.codecpar->codec_id);
  mt->InitMediaType();
  mt->SetType(&MEDIATYPE_Subtitle);
  if (st.codecpar->codec_id == AV_CODEC_ID_DVD_SUBTITLE) {
    mt->SetSubtype(&MEDIASUBTYPE_DVD_SUBPICTURE);
  } else if (desc && (desc->props & AV_CODEC_PROP_TEXT_SUB)) {
    mt->SetSubtype(&MEDIASUBTYPE_UTF8Subtitle);
  } else {
    mt->SetSubtype(&MEDIASUBTYPE_BitmapSubtitle);
  }
  mt->SetFormatType(&FORMAT_None);
  mt->SetVariableSize();
  return true;
}

// Maps a subtype back to a codec: kSpecial rows of the same kind first, then the kit's own family
// with the id in Data1, then the code family through RIFF and MOV tables; NONE for any other GUID.
AVCodecID CodecFromFourCC(AVMediaType kind, const GUID& subtype) {
  for (const auto& s : kSpecial) {
    if (s.kind == kind && s.subtype == subtype) return s.codec;
  }
  if (subtype.Data2 == kKitCodecBase.Data2 && subtype.Data3 == kKitCodecBase.Data3 &&
      std::memcmp(subtype.Data4, kKitCodecBase.Data4, 8) == 0) {
    return static_cast<AVCodecID>(subtype.Data1);
  }
  if (!IsFourCCGuid(subtype)) return AV_CODEC_ID_NONE;
  const unsigned int tag = subtype.Data1;
  if (kind == AVMEDIA_TYPE_VIDEO) {
    const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), avformat_get_mov_video_tags(), nullptr};
    return av_codec_get_id(tables, tag);
  }
  if (subtype == MEDIASUBTYPE_PCM) return AV_CODEC_ID_NONE;  // resolved by bit depth
  const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), avformat_get_mov_audio_tags(), nullptr};
  return av_codec_get_id(tables, tag);
}

}  // namespace

// Example: id 27 gives a GUID whose Data1 is 27 and whose other fields are those of kKitCodecBase;
// CodecFromFourCC turns it back into 27.
GUID KitCodecSubtype(AVCodecID id) {
  GUID g = kKitCodecBase;
  g.Data1 = static_cast<DWORD>(id);
  return g;
}

// False for a null type, missing parameters, data or attachment streams, or a format buffer that
// cannot be allocated.
bool MediaTypeForStream(const AVStream& stream, CMediaType* mt, bool fileAudioTags) {
  if (!mt || !stream.codecpar) return false;
  switch (stream.codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      return VideoType(stream, mt);
    case AVMEDIA_TYPE_AUDIO:
      return AudioType(stream, fileAudioTags, mt);
    case AVMEDIA_TYPE_SUBTITLE:
      return SubtitleType(stream, mt);
    default:
      return false;
  }
}

// The output is reset first; after a false return it may hold fields read before the failing
// check.
bool CodecInputFromMediaType(const AM_MEDIA_TYPE& mt, CodecInput* out) {
  if (!out) return false;
  *out = CodecInput{};
  // The MPEG-2 PES and pack majors count as video, so such types are read through their bitmap
  // header.
  const bool video = mt.majortype == MEDIATYPE_Video || mt.majortype == MEDIATYPE_MPEG2_PES ||
                     mt.majortype == MEDIATYPE_MPEG2_PACK || mt.majortype == MEDIATYPE_DVD_ENCRYPTED_PACK;
  const bool audio = mt.majortype == MEDIATYPE_Audio || (!video && mt.formattype == FORMAT_WaveFormatEx);
  // A bitmap header is looked for on video types and on types that are neither video nor audio;
  // audio types go straight to the wave format.
  if (const BITMAPINFOHEADER* bih = (video || !audio) ? BitmapHeaderOf(mt) : nullptr) {
    // A negative height marks a top-down bitmap; the magnitude is the picture height.
    const LONG h = bih->biHeight < 0 ? -bih->biHeight : bih->biHeight;
    if (bih->biWidth <= 0 || bih->biWidth > kMaxPicture || h <= 0 || h > kMaxPicture) return false;
    out->kind = AVMEDIA_TYPE_VIDEO;
    out->width = bih->biWidth;
    out->height = h;
    out->codecTag = bih->biCompression;
    out->avgTimePerFrame = AvgTimePerFrameOf(mt);
    out->codec = CodecFromFourCC(AVMEDIA_TYPE_VIDEO, mt.subtype);
    // When the subtype names no codec, biCompression is tried as a code; values up to 0xFF, which
    // include the uncompressed BI_ constants, are not.
    if (out->codec == AV_CODEC_ID_NONE && bih->biCompression > 0xFF) {
      out->codec = CodecFromFourCC(AVMEDIA_TYPE_VIDEO, FourCCGuid(bih->biCompression));
    }
  } else if (const WAVEFORMATEX* wfx = WaveFormatOf(mt)) {
    // Accepts 1..64 channels and 1..1536000 samples per second.
    if (wfx->nChannels == 0 || wfx->nChannels > 64 || wfx->nSamplesPerSec == 0 || wfx->nSamplesPerSec > 1536000) {
      return false;
    }
    out->kind = AVMEDIA_TYPE_AUDIO;
    out->sampleRate = static_cast<int>(wfx->nSamplesPerSec);
    out->channels = wfx->nChannels;
    out->bitsPerSample = wfx->wBitsPerSample;
    out->blockAlign = wfx->nBlockAlign;
    out->bitRate = static_cast<int64_t>(wfx->nAvgBytesPerSec) * 8;
    out->codecTag = wfx->wFormatTag;
    // Integer PCM is resolved by bit depth: 8-bit wave PCM is unsigned, 16, 24 and 32 are signed
    // little-endian, any other depth is refused.
    if (mt.subtype == MEDIASUBTYPE_PCM || (mt.subtype == GUID_NULL && wfx->wFormatTag == WAVE_FORMAT_PCM)) {
      switch (wfx->wBitsPerSample) {
        case 8:
          out->codec = AV_CODEC_ID_PCM_U8;
          break;
        case 16:
          out->codec = AV_CODEC_ID_PCM_S16LE;
          break;
        case 24:
          out->codec = AV_CODEC_ID_PCM_S24LE;
          break;
        case 32:
          out->codec = AV_CODEC_ID_PCM_S32LE;
          break;
        default:
          return false;
      }
    } else {
      out->codec = CodecFromFourCC(AVMEDIA_TYPE_AUDIO, mt.subtype);
    }
  } else {
    return false;
  }
  // A mapped codec is still refused when FFmpeg has no decoder for it.
  if (out->codec == AV_CODEC_ID_NONE || !avcodec_find_decoder(out->codec)) return false;
  const auto extra = ExtraDataOf(mt);
  out->extradata.assign(extra.begin(), extra.end());
  return true;
}

}  // namespace kit
