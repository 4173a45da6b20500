// Profiles: the version-8 system profile table (video and audio streams from dial-up to archive
// rates), the profile objects with their stream configurations, the profile manager, and the
// reading of any profile's streams into the encoder settings the writers use.
#pragma once

#include <string>
#include <vector>

#include "platform/dshow/mediatype.h"
#include "platform/wmsdk/wmsdk.h"

namespace wmsdk {

struct SystemProfile {
  const wchar_t* name;
  int width, height;
  int fpsNum, fpsDen;
  DWORD videoBitrate;  // bits per second
  int sampleRate, channels;
  DWORD audioBitrate;
};

// A video type with a VIDEOINFOHEADER (bottom-up for RGB) and a sound type with a WAVEFORMATEX.
CMediaType VideoInfoType(const GUID& subtype, DWORD compression, WORD bits, int width, int height,
                         REFERENCE_TIME frameTime, DWORD bitrate);
CMediaType WaveType(const GUID& subtype, WORD tag, int rate, int channels, WORD bits, DWORD bytesPerSecond,
                    WORD blockAlign);

// The system profiles of version 8, in their list order.
const std::vector<SystemProfile>& SystemProfiles();

// One stream of a profile.
struct ProfileStream {
  GUID major = GUID_NULL;  // WMMEDIATYPE_Video or WMMEDIATYPE_Audio
  WORD number = 0;
  std::wstring name;
  std::wstring connection;
  DWORD bitrate = 0;
  CMediaType compressed;  // the stream's coded type (VIDEOINFOHEADER or WAVEFORMATEX)
};

// The coded types of a system profile's streams: audio first (stream 1, "Audio0"), then video
// (stream 2, "Video0").
std::vector<ProfileStream> SystemProfileStreams(const SystemProfile& p);

// Reads the streams of any profile object.
HRESULT ReadProfileStreams(IWMProfile* profile, std::vector<ProfileStream>* out);

// An uncompressed type a writer input takes for a stream: RGB32 at the stream's size and rate
// for video, 16-bit PCM at its rate and channels for audio.
CMediaType UncompressedInputType(const ProfileStream& s);

// A new profile object of the table (one reference).
HRESULT CreateSystemProfile(size_t index, IWMProfile** ppProfile);
// A profile object over the given streams (the reader's description of a file).
HRESULT CreateProfile(const std::wstring& name, std::vector<ProfileStream> streams, IWMProfile** ppProfile);

}  // namespace wmsdk
