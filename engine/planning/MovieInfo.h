// Description of one input file: container, duration, picture, codecs, bit rates and audio layout.
#pragma once

#include <memory>

#include "platform/atl/cstring.h"
#include "platform/win/file_snapshot.h"
#include "platform/win/types.h"

struct AM_MEDIA_TYPE;
struct OPEN_FOLDER;

class CMovieInfo {
 public:
  CMovieInfo();

  // The movie-information text shown by the main dialog.
  CString GetDescription() const;
  // Fills the codec, size, frame rate and audio fields from a source's media types; either may be
  // NULL when the source offers no such stream.
  void SetFromMediaTypes(const AM_MEDIA_TYPE* pVideo, const AM_MEDIA_TYPE* pAudio);

  int m_nContainerType;      // one SOURCE_TYPE_* value
  CString m_strFormat;       // container description
  CString m_strShortFormat;  // one FFmpeg container name, the output container of other input
  bool m_bHasVideo;
  int m_nWidth;
  int m_nHeight;
  float m_fFrameRate;  // frames per second
  // The rate the video stream states, exactly (15000/1001 where the float holds 14.985); 0/0 when
  // the record was not made by the FFmpeg probe. The clips are timed by it, since a rate rounded
  // to the float's or to hundredths drifts from the pictures over minutes.
  int m_nFrameRateNum;
  int m_nFrameRateDen;
  float m_fDuration;   // seconds; 0 when unknown
  CString m_strVideoCodec;
  DWORD m_dwVideoTag;
  int m_nVideoCodecId;  // FFmpeg codec id; -1 when only a name is known
  bool m_bHasAudio;
  CString m_strAudioCodec;
  DWORD m_dwAudioTag;
  int m_nAudioCodecId;
  // How many sound streams the file holds: a clip holds one, so a file with more cannot be cut.
  int m_nAudioStreams;
  int m_nSampleRate;
  int m_nBitsPerSample;
  int m_nChannels;
  CString m_strFilePath;
  // The file as it was when it was described: every later read checks it is still that file.
  FILE_SNAPSHOT m_file;
  // The folder the file was described in, held since: a file made beside it (the index copy) goes
  // there, and a copy is read only while its name still leads into it. Null when not held.
  std::shared_ptr<const OPEN_FOLDER> m_pFolder;
  int m_nVideoBitRate;  // bits per second
  int m_nAudioBitRate;  // bits per second
  // Degrees the pictures are turned clockwise when shown (a phone's film held upright): 0, 90,
  // 180 or 270, from the video stream's display matrix.
  int m_nRotation;
  // Whole pictures or two fields of different moments, and which comes first (FIELD_ORDER_*),
  // as the video stream states it.
  int m_nFieldOrder;
  // The shape of one stored pixel, width over height, as the input states it (the stream's
  // sequence header or VUI, or the container's pasp, vprp or display size): 64/45 for a 16:9
  // PAL DVD. 1/1 when the input states none.
  int m_nSampleAspectNum = 1;
  int m_nSampleAspectDen = 1;
};

// Reads the file's properties with FFmpeg. Returns a record the caller deletes, or NULL when the
// file cannot be opened or its stream information cannot be read. The file is opened as every
// reader opens a name (OpenSnapshotFile): a regular file only, without waiting on a pipe put at
// its name, and, with a valid snapshot, only while it is still that file.
CMovieInfo* ProbeMovieInfo(const char* pszPath, const FILE_SNAPSHOT& file = FILE_SNAPSHOT{});
// The same for the file open on fd, read from where it stands (the descriptor stays the caller's;
// a pipe is read as a stream); pszPath is the name the record keeps, and its extension helps the
// probe tell formats apart. Nothing is opened by that name.
CMovieInfo* ProbeMovieInfoFrom(int fd, const char* pszPath);

// SOURCE_TYPE_* value of an FFmpeg format name list ("mov,mp4,m4a,3gp,3g2,mj2").
int ContainerTypeFromFormatName(const char* pszNames);
