// Sound output of the audio renderer: a device when one exists, else a silent sink that only
// drops the data (playback then follows the clock alone).
#pragma once

#include <memory>

#include "platform/win/types.h"

class IAudioOutput {
 public:
  virtual ~IAudioOutput() = default;
  // 16-bit interleaved PCM. Open returns false when the device refuses the format.
  virtual bool Open(int sampleRate, int channels) = 0;
  virtual void Write(const BYTE* data, size_t bytes) = 0;
  virtual void Pause(bool paused) = 0;
  virtual void Flush() = 0;
  virtual void Close() = 0;
  // 0.0 (silent) to 1.0.
  virtual void SetVolume(double linear) = 0;
};

// The device output when sound can be played here, otherwise the silent one.
std::unique_ptr<IAudioOutput> CreateAudioOutput();
std::unique_ptr<IAudioOutput> CreateSilentAudioOutput();
