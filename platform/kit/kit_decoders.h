// The kit's decoders over FFmpeg. Every video decoder offers RGB24 and RGB32 in FORMAT_VideoInfo
// (bottom-up rows padded to 4 bytes, or top-down when the downstream type asks for a negative
// height); every audio decoder offers 16-bit PCM at the input's rate and channel count. Each
// class accepts only its own codecs; the generic ones take whatever FFmpeg decodes.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/dshow/transform.h"
#include "platform/kit/audio_decoder_core.h"
#include "platform/kit/video_decoder_core.h"

// What the video and audio decoders share: the codec list, the input check, and feeding
// samples to the FFmpeg core with draining at end of stream and a reset at flushes.
class CKitDecoderFilter : public CTransformFilter {
 public:
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT StartStreaming() override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT EndFlush() override;

 protected:
  // An empty codec list accepts every codec FFmpeg can decode.
  CKitDecoderFilter(const char* pName, IUnknown* pUnk, HRESULT* phr, const CLSID& clsid, AVMediaType kind,
                    std::initializer_list<AVCodecID> codecs);
  virtual bool Accepts(const kit::CodecInput& in) const;
  // Reads and keeps the input type, and opens the core on it.
  HRESULT SetInputType(const CMediaType& mt);
  virtual HRESULT OpenCore() = 0;
  virtual void SendToCore(const BYTE* data, size_t size, REFERENCE_TIME start, bool syncPoint) = 0;
  virtual void DrainCore() = 0;
  virtual void FlushCore() = 0;
  // Delivers whatever the core has decoded.
  virtual HRESULT DeliverDecoded() = 0;

  AVMediaType m_kind;
  std::vector<AVCodecID> m_codecs;
  kit::CodecInput m_input;
};

class CKitVideoDecoder : public CKitDecoderFilter {
 public:
  CKitVideoDecoder(const char* pName, IUnknown* pUnk, HRESULT* phr, const CLSID& clsid,
                   std::initializer_list<AVCodecID> codecs);

  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;

 private:
  HRESULT OpenCore() override { return m_core.Open(m_input); }
  void SendToCore(const BYTE* data, size_t size, REFERENCE_TIME start, bool syncPoint) override {
    m_core.Send(data, size, start, syncPoint);
  }
  void DrainCore() override { m_core.Drain(); }
  void FlushCore() override { m_core.Flush(); }
  HRESULT DeliverDecoded() override;
  HRESULT ApplyOutputType(const AM_MEDIA_TYPE& mt);

  kit::VideoDecoderCore m_core;
};

class CKitAudioDecoder : public CKitDecoderFilter {
 public:
  CKitAudioDecoder(const char* pName, IUnknown* pUnk, HRESULT* phr, const CLSID& clsid,
                   std::initializer_list<AVCodecID> codecs);

  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;

 private:
  bool Accepts(const kit::CodecInput& in) const override;
  HRESULT OpenCore() override { return m_core.Open(m_input); }
  void SendToCore(const BYTE* data, size_t size, REFERENCE_TIME start, bool) override {
    m_core.Send(data, size, start);
  }
  void DrainCore() override { m_core.Drain(); }
  void FlushCore() override { m_core.Flush(); }
  HRESULT DeliverDecoded() override;

  bool m_acceptPcm16 = false;
  kit::AudioDecoderCore m_core;
};

// The decoders of the internal filter table.
class CMpeg2DecFilter : public CKitVideoDecoder {
 public:
  CMpeg2DecFilter(IUnknown* pUnk, HRESULT* phr);
};
class CRealVideoDecoder : public CKitVideoDecoder {
 public:
  CRealVideoDecoder(IUnknown* pUnk, HRESULT* phr);
};
class CRoQVideoDecoder : public CKitVideoDecoder {
 public:
  CRoQVideoDecoder(IUnknown* pUnk, HRESULT* phr);
};
class CDiracVideoDecoder : public CKitVideoDecoder {
 public:
  CDiracVideoDecoder(IUnknown* pUnk, HRESULT* phr);
};
class CMpaDecFilter : public CKitAudioDecoder {
 public:
  CMpaDecFilter(IUnknown* pUnk, HRESULT* phr);
};
class CRealAudioDecoder : public CKitAudioDecoder {
 public:
  CRealAudioDecoder(IUnknown* pUnk, HRESULT* phr);
};
class CRoQAudioDecoder : public CKitAudioDecoder {
 public:
  CRoQAudioDecoder(IUnknown* pUnk, HRESULT* phr);
};

// In place of the codecs a Windows machine has installed: any video or audio FFmpeg decodes.
class CKitGenericVideoDecoder : public CKitVideoDecoder {
 public:
  CKitGenericVideoDecoder(IUnknown* pUnk, HRESULT* phr);
};
class CKitGenericAudioDecoder : public CKitAudioDecoder {
 public:
  CKitGenericAudioDecoder(IUnknown* pUnk, HRESULT* phr);
};
// In place of the system MPEG-1 video codec (CLSID_CMpegVideoCodec).
class CMpegVideoCodecStandIn : public CKitVideoDecoder {
 public:
  CMpegVideoCodecStandIn(IUnknown* pUnk, HRESULT* phr);
};
// In place of the system ACM wrapper (CLSID_ACMWrapper): PCM of any depth to 16-bit PCM.
class CAcmWrapperStandIn : public CKitAudioDecoder {
 public:
  CAcmWrapperStandIn(IUnknown* pUnk, HRESULT* phr);
};
