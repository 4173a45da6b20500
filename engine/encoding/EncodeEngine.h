// Encoding engine: turns decoded RGB pictures and 16-bit PCM into one compressed output file at a
// time with FFmpeg. Owned by the muxer filter and driven from its worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/encoding/EncodeStage.h"
#include "engine/shared/FieldOrder.h"
#include "engine/shared/MuxPacket.h"
#include "platform/atl/cstring.h"
#include "platform/kit/descriptor_output.h"
#include "platform/win/hresult.h"
#include "platform/win/output_file.h"
#include "platform/win/types.h"

struct AM_MEDIA_TYPE;
struct AVFormatContext;
struct AVOutputFormat;
struct AVDictionary;
struct AVFrame;
class CPicturePool;
class CDeinterlacer;
struct AVCodec;
struct AVCodecContext;

// Format families of an output file.
enum {
  ENCODE_FAMILY_MPEG = 0,    // an MPEG mode
  ENCODE_FAMILY_MP4 = 1,     // an MP4-family brand
  ENCODE_FAMILY_CUSTOM = 2,  // any container FFmpeg knows by its short name
};

// How a file treats pictures that hold two fields of different moments.
enum FIELD_CODING {
  FIELDS_NONE = 0,        // the input's pictures are whole
  FIELDS_CODED = 1,       // coded as two fields, the input's first field first
  FIELDS_MADE_WHOLE = 2,  // made whole pictures by the deinterlacer before anything else
};

struct OUTPUT_STREAM;

class CEncodeEngine {
 public:
  CEncodeEngine();
  ~CEncodeEngine();
  CEncodeEngine(const CEncodeEngine&) = delete;
  CEncodeEngine& operator=(const CEncodeEngine&) = delete;

  void Reset();

  // Input description from the pins' connection types: the bitmap header of the video type and
  // the wave format of the audio type.
  void SetInputFormat(const AM_MEDIA_TYPE* pVideo, const AM_MEDIA_TYPE* pAudio, bool bHasAudio);
  // Input description. A positive height means the rows are stored last row first; bitCount is
  // 24 (B, G, R) or 32 (B, G, R, X).
  void SetInputVideo(int width, int height, int bitCount);
  void SetInputAudio(bool bHasAudio, int sampleRate, int channels);
  HRESULT SetSourceRect(int left, int right, int top, int bottom, int keepRatio);

  HRESULT SetVideoCodec(int codecId, const char* pszName, int bitRate, int width, int height, int rateNum, int rateDen);
  HRESULT SetAudioCodec(int codecId, const char* pszName, int bitRate, int sampleRate, int channels);
  // The FOURCC the writer stores for the video, 0 for the writer's own choice. Set after
  // SetVideoCodec, which gives a codec named "divx" or "xvid" its tag and any other name none.
  void SetVideoTag(DWORD dwTag) { m_dwVideoCodecTag = dwTag; }
  // Degrees (0, 90, 180, 270) the pictures are turned clockwise when shown: the input's, so that
  // pictures filmed on end are not shown on their side. Stored by the writers that can say it.
  void SetDisplayRotation(int nDegrees) { m_nDisplayRotation = nDegrees; }
  // Whether the input's pictures hold two fields of different moments, and which comes first
  // (FIELD_ORDER_*). Each file codes them as fields where its encoder can and the picture keeps
  // its height; elsewhere they are made whole pictures before they are scaled.
  void SetFieldOrder(int nOrder) { m_nFieldOrder = nOrder; }
  // The shape of the input's pixels, width over height (64/45 for a 16:9 PAL DVD; 1/1 square).
  // A keep-ratio file pads the picture to the shape it is shown at and is square-pixel; any other
  // file states this shape, so that it is shown as the input is. A value that is not positive
  // counts as square.
  void SetSampleAspect(int nNum, int nDen) {
    m_nSampleAspectNum = nNum > 0 && nDen > 0 ? nNum : 1;
    m_nSampleAspectDen = nNum > 0 && nDen > 0 ? nDen : 1;
  }
  void SetTitle(const char* pszTitle);
  void SetOutputPath(const char* pszPath);
  // The run's input: no output file is ever written over it, whatever links lead there.
  void SetProtectedInput(const char* pszPath) { m_protectedInput = IdentifyFile(pszPath); }

  // Each of these opens the output file.
  HRESULT SetMpegFormat(unsigned mpeg2, int width, int height, int rateNum, int rateDen);
  HRESULT SetMpegPreset(unsigned preset);
  HRESULT SetMp4Format(unsigned index);
  HRESULT SetCustomFormat(const char* pszShortName);
  HRESULT OpenOutput(int family);

  // Writes the container header and starts the encoding threads of the file: the picture
  // conversion, the video encoder and the audio encoder each run on a thread of their own, fed in
  // order, so they overlap with each other and with the caller.
  HRESULT WriteHeader();
  // Hands one packet on to the encoding threads: S_OK when queued; S_FALSE when a picture shorter
  // than the input picture size was skipped; a failure of the threads as soon as one is known.
  HRESULT EncodePacket(std::unique_ptr<CMuxPacket> pPacket);
  // The same for a packet the caller keeps: its bytes are copied.
  HRESULT EncodePacket(const CMuxPacket* pPacket);
  // Waits until every packet handed over so far is encoded and written; the first failure of
  // the encoding threads.
  HRESULT WaitForEncoders();
  // Drains the encoding threads and the encoders, writes the trailer, closes the file and gives it
  // its final name.
  HRESULT CloseOutput();
  // Ends a failed or cancelled file: it is removed, so no unfinished file stays under the output
  // name. Nothing happens when no file is open.
  void AbortOutput();

  const CString& GetLastError() const { return m_strLastError; }
  const CString& GetOutputPath() const { return m_strOutputPath; }
  bool IsOutputOpen() const { return m_pOutput != nullptr; }
  // Bytes written so far; the encoding threads may still hold packets (see WaitForEncoders).
  LONGLONG GetHeaderBytes() const { return m_llHeaderBytes; }
  LONGLONG GetVideoBytes() const { return m_llVideoBytes; }
  // Pictures handed over for the current file.
  LONGLONG GetVideoFrames() const { return m_llVideoFrames; }
  // The picture rate of the file: each picture handed over lasts den / num seconds.
  void GetFrameRate(int* pNum, int* pDen) const {
    *pNum = m_nRateNum;
    *pDen = m_nRateDen;
  }
  LONGLONG GetAudioBytes() const { return m_llAudioBytes; }

  // Geometry of the current file, after crop and keep-ratio padding.
  int GetFrameWidth() const { return m_nFrameWidth; }
  int GetFrameHeight() const { return m_nFrameHeight; }
  int GetPadLeft() const { return m_nPadLeft; }
  int GetPadRight() const { return m_nPadRight; }
  int GetPadTop() const { return m_nPadTop; }
  int GetPadBottom() const { return m_nPadBottom; }
  int GetCropLeft() const { return m_nCropLeft; }
  int GetCropRight() const { return m_nCropRight; }
  int GetCropTop() const { return m_nCropTop; }
  int GetCropBottom() const { return m_nCropBottom; }
  // How the current file treats the input's fields (FIELD_CODING).
  int GetFieldCoding() const { return m_nFieldCoding; }

 private:
  HRESULT Fail(HRESULT hr, const char* pszFormat, ...);
  HRESULT CreateOutputFile();
  void ComputePadding();
  // The pixel shape the file states: 0/1 (square) for a keep-ratio file or square input.
  struct AVRational OutputSampleAspect() const;
  bool ChooseMpegMode();
  HRESULT AddVideoStream();
  HRESULT AddAudioStream();
  // Chooses how the file treats the input's fields and tells the video encoder.
  void ChooseFieldCoding(const AVCodec* pCodec, AVCodecContext* pContext);
  HRESULT OpenDeinterlacer();
  HRESULT OpenCodecs();
  // The pipeline of a file: started once its header is written, ended with the file.
  struct AUDIO_JOB {
    std::unique_ptr<CMuxPacket> pPacket;  // 16-bit PCM, or none for silence
    LONGLONG llSilenceUntil = 0;          // silence: audio is filled up to this sample
  };
  // Pictures handed round between conversion and video encoder: one in each and two between.
  static constexpr int kPipelinePictures = 4;
  void StartPipeline();
  HRESULT FinishPipeline();
  void StopPipeline();
  HRESULT PipelineResult();
  // A picture, or none once the last has come (the deinterlacer then gives what it holds).
  HRESULT ConvertPicture(std::unique_ptr<CMuxPacket>& pPacket);
  HRESULT DeinterlacePicture(CMuxPacket* pPacket);
  // The input picture's first row after the crop, and the distance to the next row below it.
  void InputPicturePlanes(const CMuxPacket& packet, const uint8_t* src[4], int srcStride[4]) const;
  // Scales a picture of the scaler's input format into a free picture and hands it on.
  HRESULT ScalePicture(const uint8_t* const src[4], const int srcStride[4]);
  HRESULT EncodePicture(AVFrame*& pFrame);
  HRESULT EncodeAudioJob(AUDIO_JOB& job);
  // Input PCM at its place in the file: silence fills a gap before it, an overlap is cut off.
  HRESULT EncodeTimedAudio(const CMuxPacket& packet);
  HRESULT EncodeInputSilence(int64_t samples);
  HRESULT EncodeAudio(const BYTE* pData, size_t cb);
  HRESULT EncodeSilence(LONGLONG llVideoEnd);
  HRESULT EncodeAudioFrames(bool bFlush);
  HRESULT SendFrame(OUTPUT_STREAM& os, const struct AVFrame* pFrame);
  void FreeStreams();
  // Frees the file's state; a file not yet under its final name is removed.
  void CloseFile();
  // Detaches the file's I/O context from the output and frees it.
  void ReleaseOutputIo();

  int m_nInputStride;
  bool m_bBottomUp;
  int m_nMpegMode;
  CString m_strLastError;
  CString m_strOutputPath;
  CString m_strTitle;
  int m_nInputWidth, m_nInputHeight;
  int m_nInputBitCount;
  int m_nInputSampleRate, m_nInputChannels;
  bool m_bNoAudio;
  int m_nSilenceLength;
  LONGLONG m_llLastAudioTimeStamp, m_llLastVideoTimeStamp;
  int m_nKeepRatio;
  AVFormatContext* m_pOutput;
  bool m_bHeaderWritten;
  TemporaryOutputFile m_temporaryFile;  // the file being written, until it is complete
  kit::DescriptorOutput m_outputIo;     // the muxer's way into m_temporaryFile's descriptor
  FILE_IDENTITY m_protectedInput;
  int m_nInputPixelFormat;
  const AVOutputFormat* m_pOutputFormat;
  int m_nFrameWidth, m_nFrameHeight;
  int m_nPadTop, m_nPadBottom, m_nPadLeft, m_nPadRight;
  int m_nCropTop, m_nCropBottom, m_nCropLeft, m_nCropRight;
  int m_nRateNum, m_nRateDen;
  int m_nVideoBitRate, m_nVideoBitRateTolerance;
  int m_nVideoCodecId;
  DWORD m_dwVideoCodecTag;
  int m_nDisplayRotation;
  int m_nFieldOrder;
  int m_nFieldCoding;     // of the current file
  bool m_bTopFieldFirst;  // in the picture the encoder gets
  std::unique_ptr<CDeinterlacer> m_pDeinterlacer;
  int m_nSampleAspectNum = 1, m_nSampleAspectDen = 1;
  int m_nGopSize;
  int m_nAudioSampleRate, m_nAudioBitRate, m_nAudioChannels;
  int m_nAudioCodecId;
  int m_nMuxRate, m_nPacketSize;
  float m_fPreload, m_fMaxDelay;
  int m_nThreadCount;
  std::atomic<LONGLONG> m_llVideoBytes, m_llAudioBytes, m_llHeaderBytes;
  std::unique_ptr<OUTPUT_STREAM> m_streams[2];  // 0 video, 1 audio

  LONGLONG m_llVideoFrames;  // pictures handed over for the file
  std::mutex m_csWriter;     // the container writer, shared by both encoders
  std::mutex m_csError;      // the error text, set from any thread
  std::unique_ptr<CPicturePool> m_pPictures;
  std::unique_ptr<CEncodeStage<std::unique_ptr<CMuxPacket>>> m_pConvert;
  std::unique_ptr<CEncodeStage<AVFrame*>> m_pVideoEncoder;
  std::unique_ptr<CEncodeStage<AUDIO_JOB>> m_pAudioEncoder;
};
