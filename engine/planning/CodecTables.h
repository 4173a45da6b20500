// Display names of FFmpeg codec ids for the movie information: the FOURCC of each video codec and
// the name of each audio codec. Both tables end with a row whose id is 0.
#pragma once

#include "platform/atl/cstring.h"
#include "platform/win/types.h"

struct VIDEO_CODEC_TAG {
  int nCodecId;
  DWORD dwFourCC;  // its four bytes in memory order are the four characters
};

struct AUDIO_CODEC_NAME {
  int nCodecId;
  const char* pszName;
};

extern const VIDEO_CODEC_TAG g_videoCodecTags[];
extern const AUDIO_CODEC_NAME g_audioCodecNames[];

// "0x%x" of the value when bHex is set; otherwise its bytes, lowest first, up to the first zero.
CString FormatCodecTag(DWORD dwTag, bool bHex);
// FOURCC text of the first row with the id, or "Unknown".
CString GetVideoCodecTag(int nCodecId);
// Name of the first row with the id, or "Unknown".
CString GetAudioCodecName(int nCodecId);
