// Encodes uncompressed pictures and 16-bit PCM into an indexed ASF file with FFmpeg's Windows
// Media encoders, for the writer object and the writer filter alike. The file follows the program's
// output file rule (platform/win/output_file.h): a fresh temporary file in the target's folder,
// written through the descriptor that created it and renamed when finished; abandoned or failed
// work leaves no file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kit/descriptor_output.h"
#include "platform/kit/ffmpeg_ptr.h"
#include "platform/win/output_file.h"
#include "platform/wmsdk/profiles.h"

extern "C" {
#include <libavutil/audio_fifo.h>
}

namespace wmsdk {

// The picture or sound a writer input hands over.
struct InputFormat {
  GUID major = GUID_NULL;
  int width = 0, height = 0, bitCount = 0;  // RGB24 or RGB32
  bool bottomUp = true;
  int sampleRate = 0, channels = 0;  // 16-bit PCM
};
// Reads an uncompressed RGB24/RGB32 or 16-bit PCM type; VFW_E_TYPE_NOT_ACCEPTED otherwise.
HRESULT InputFormatFromType(const AM_MEDIA_TYPE& mt, InputFormat* out);

class AsfFileWriter {
 public:
  AsfFileWriter() = default;
  AsfFileWriter(const AsfFileWriter&) = delete;
  AsfFileWriter& operator=(const AsfFileWriter&) = delete;
  ~AsfFileWriter() { Abandon(); }

  // One encoder per profile stream, fed by the input at the same index. Codec failures give the
  // format layer's codec results (NS_E_VIDEO_CODEC_NOT_INSTALLED, ...); a file that cannot be
  // created the system error.
  HRESULT Begin(const std::string& path, const std::vector<ProfileStream>& streams,
                const std::vector<InputFormat>& inputs);
  bool IsOpen() const { return m_oc != nullptr; }
  // One picture or block of samples for stream `index`, its start in 100 ns units.
  HRESULT Write(size_t index, const uint8_t* data, size_t size, REFERENCE_TIME start);
  // Drains the encoders, writes the index and gives the file its name.
  HRESULT Finish();
  // Finish then never replaces a file already at the name (the exists result instead).
  void SetNoReplace(bool noReplace) { m_file.SetNoReplace(noReplace); }
  // Begin then makes the file no more readable than a file of that access.
  void LimitAccess(const FILE_ACCESS& access) { m_file.LimitAccess(access); }
  // Drops the unfinished file.
  void Abandon();
  // The latest time handed to any stream.
  REFERENCE_TIME LatestTime() const { return m_latest; }
  bool WroteSomething() const { return m_wrote; }
  bool WrotePicture() const { return m_wrotePicture; }
  // The file the last Finish put in place (no link may stand at its name); invalid before.
  const FILE_SNAPSHOT& WrittenFile() const { return m_written; }

 private:
  struct Stream {
    ProfileStream profile;
    InputFormat input;
    kit::CodecContextPtr ctx;
    AVStream* st = nullptr;
    kit::SwsPtr sws;
    kit::SwrPtr swr;
    AVAudioFifo* fifo = nullptr;
    kit::FramePtr frame;
    int64_t nextPts = 0;  // audio: samples at the encoder's rate; video: the next free slot
    bool started = false;
  };
  HRESULT BeginFile(const std::string& path, const std::vector<ProfileStream>& streams,
                    const std::vector<InputFormat>& inputs);
  HRESULT WriteSample(size_t index, const uint8_t* data, size_t size, REFERENCE_TIME start);
  HRESULT FinishFile();
  HRESULT OpenVideo(Stream& s);
  HRESULT OpenAudio(Stream& s);
  HRESULT WriteVideo(Stream& s, const uint8_t* data, size_t size, REFERENCE_TIME start);
  HRESULT WriteAudio(Stream& s, const uint8_t* data, size_t size, REFERENCE_TIME start);
  HRESULT EncodeAudioFrames(Stream& s, bool flush);
  static int FrameSize(const Stream& s);
  // Queues count samples of silence for the encoder.
  HRESULT WriteSilence(Stream& s, int count);
  HRESULT Send(Stream& s, AVFrame* frame);
  void Close();

  std::vector<Stream> m_streams;
  AVFormatContext* m_oc = nullptr;
  TemporaryOutputFile m_file;
  kit::DescriptorOutput m_io;  // the muxer's way into m_file's descriptor
  REFERENCE_TIME m_latest = 0;
  bool m_wrote = false;
  bool m_wrotePicture = false;
  FILE_SNAPSHOT m_written;
};

}  // namespace wmsdk
