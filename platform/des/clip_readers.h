// Reading one source of a timeline: the file is demultiplexed and decoded through the filter kit,
// positioned at a media time, and converted to its group's format. Video comes out as the picture
// showing at a media time (swscale to the group's RGB size), audio as a run of samples in the
// group's PCM format (swresample), gaps in the file's audio filled with silence (a gap of more than
// a minute is a damaged time and is closed at a minute); silence is made a block at a time as it is
// read, never sized by a time read from the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/audio_decoder_core.h"
#include "platform/kit/demux_engine.h"
#include "platform/kit/video_decoder_core.h"
#include "platform/win/file_snapshot.h"
#include "platform/des/editing.h"

namespace des {

// Opens a local media file in whichever container family the kit reads it as.
// VFW_E_NOT_FOUND when the file cannot be opened, VFW_E_UNSUPPORTED_STREAM when no family reads it;
// with a valid snapshot, HRESULT_FROM_WIN32(ERROR_FILE_INVALID) when the name no longer leads to
// that very file, unchanged (des::kFileChanged).
HRESULT OpenMediaFile(const std::wstring& path, std::unique_ptr<kit::DemuxEngine>* out,
                      const FILE_SNAPSHOT& file = {});


// One stream of one kind of a file, with the type its decoder reads.
class StreamReader {
 public:
  virtual ~StreamReader() = default;

 protected:
  // VFW_E_UNSUPPORTED_STREAM when the file has no stream of that kind.
  HRESULT OpenStream(const std::wstring& path, const FILE_SNAPSHOT& file, AVMediaType kind, kit::CodecInput* input);
  HRESULT SeekStream(REFERENCE_TIME mediaTime);
  // The next packet of the stream: S_OK, S_FALSE at the end of the file.
  HRESULT NextPacket(kit::DemuxPacket* packet);
  // A picture time as the stream's frame rate places it: a file that keeps its times in whole
  // milliseconds (steps of 33 and 34 ms at 29.97 per second) stamps each picture up to a
  // millisecond off its slot, and a slot boundary would then fall on either side of it from one
  // picture to the next. Times that lie off the rate's grid by more than that stay as they are.
  REFERENCE_TIME OnFrameGrid(REFERENCE_TIME t) const;
  // Whether a picture that starts at `start` (as OnFrameGrid gives it) starts after time t.
  bool StartsAfter(REFERENCE_TIME start, REFERENCE_TIME t) const;

  // Feeds the decoder the stream's packets until receive() takes something out of it: S_OK, or
  // S_FALSE once the file has ended and the decoder is drained.
  template <class Decoder, class Receive, class Send>
  HRESULT Decode(Decoder& decoder, Receive receive, Send send) {
    while (!receive()) {
      if (m_ended) return S_FALSE;
      kit::DemuxPacket packet;
      HRESULT hr = NextPacket(&packet);
      if (FAILED(hr)) return hr;
      if (hr == S_FALSE) {
        m_ended = true;
        decoder.Drain();
        continue;
      }
      send(packet);
    }
    return S_OK;
  }

  std::unique_ptr<kit::DemuxEngine> m_demux;
  int m_stream = -1;
  bool m_ended = false;  // the file has no more packets
  // The latest time a packet of any stream reached since the last seek (kNoTime: none yet).
  REFERENCE_TIME m_fileEnd = kit::kNoTime;
  // The latest time a sound packet reached since the last seek (kNoTime: none yet), and the
  // length of the packet that reached it.
  REFERENCE_TIME m_soundEnd = kit::kNoTime;
  REFERENCE_TIME m_soundPacket = 0;
  AVRational m_frameRate{0, 1};  // the stream's own, {0, 1} when it states none
};

class VideoClipReader : public StreamReader {
 public:
  // Pictures of width x height at bitCount 24 or 32 (DWORD-aligned rows), bottom-up unless told
  // otherwise. defaultFps (> 0) is the frame rate assumed when the file gives none.
  HRESULT Open(const std::wstring& path, double defaultFps, int width, int height, int bitCount, bool bottomUp,
              const FILE_SNAPSHOT& file = {});
  HRESULT Seek(REFERENCE_TIME mediaTime);
  // The picture showing at mediaTime: the last frame that starts at or before it (the first frame
  // when the position lies before it). Times must not go backwards between seeks. S_FALSE, with
  // dst untouched, once the pictures have ended before mediaTime (the last one's time is over, or
  // the file gives none at all from the position on): no picture is made up past them.
  HRESULT PictureAt(REFERENCE_TIME mediaTime, uint8_t* dst, size_t size);
  size_t PictureSize() const { return m_picture.size(); }
  // How long a picture of the file lasts (its stated rate, else the default).
  REFERENCE_TIME FrameTime() const { return m_frameTime; }
  // Once PictureAt has found the pictures ended: the last one decoded (S_FALSE when none was),
  // and where the file's sound ends (kNoTime when no sound was found past the position); a file
  // whose sound outlasts its pictures shows the last one while it sounds. A sound decoder may
  // give a packet's sound a packet late (its packets are stamped before the overlap it needs):
  // the sound is taken to last one packet past its last packet's time.
  HRESULT LastPicture(uint8_t* dst, size_t size);
  REFERENCE_TIME SoundEnd() const { return m_soundEnd == kit::kNoTime ? m_soundEnd : m_soundEnd + m_soundPacket; }

 private:
  HRESULT ReceiveNext();

  kit::VideoDecoderCore m_decoder;
  std::vector<uint8_t> m_picture;
  bool m_havePicture = false;
  bool m_havePending = false;  // a decoded frame waits in the decoder, not yet converted
  REFERENCE_TIME m_pendingStart = 0, m_pendingStop = 0;
  REFERENCE_TIME m_pictureStop = 0;  // when the picture held stops showing
  REFERENCE_TIME m_frameTime = 0;    // a picture's time when the file gives it none
};

class AudioClipReader : public StreamReader {
 public:
  HRESULT Open(const std::wstring& path, int rate, int channels, const FILE_SNAPSHOT& file = {});
  HRESULT Seek(REFERENCE_TIME mediaTime);
  // Up to frames sample frames of interleaved 16-bit samples; *got falls short only at the end of
  // the file's sound.
  HRESULT Read(int16_t* dst, int frames, int* got);
  // Once Read has fallen short: the media time where the file's last packet of any stream ends
  // (its sound may stop before its pictures do); kNoTime when it had none past the position.
  REFERENCE_TIME FileEnd() const { return m_fileEnd; }

 private:
  HRESULT Refill();
  HRESULT Resample(const int16_t* in, int frames);

  kit::AudioDecoderCore m_decoder;
  kit::SwrPtr m_swr;
  int m_inRate = 0, m_inChannels = 0;
  int m_outRate = 0, m_outChannels = 0;
  int64_t m_nextSample = 0;    // source sample (at the source rate) expected next
  // A gap in the file's sound: the silence still to come (source sample frames) and the decoded
  // samples that follow it, held until it has been read.
  int64_t m_silenceLeft = 0;
  std::vector<int16_t> m_afterSilence;
  std::vector<int16_t> m_out;  // converted samples not yet read
  size_t m_outRead = 0;        // samples (not frames) of m_out already read
  bool m_flushed = false;
};

// Where the pictures of a file start near a time, from its video packets' times (nothing is
// decoded): a clip cut at the start of the picture shown at its cut keeps the file's own sync.
class PictureTimes : public StreamReader {
 public:
  HRESULT Open(const std::wstring& path, const FILE_SNAPSHOT& file = {});
  // The start of the picture shown at mediaTime (the last one that starts at or before it, with
  // the same slack for rounded times as VideoClipReader::PictureAt); *pbLater: a picture starts
  // after it. S_FALSE, with *pStart = mediaTime, when no picture is shown at it (none starts at
  // or before it, or the last one is over).
  HRESULT StartAt(REFERENCE_TIME mediaTime, REFERENCE_TIME* pStart, bool* pbLater);
};

}  // namespace des
