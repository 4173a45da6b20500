// The muxer filter at the end of every split graph: takes the samples of its video and audio
// pins in time order on its own worker thread, feeds them to the encoding engine and decides where
// each output file ends.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "engine/encoding/EncodeEngine.h"
#include "engine/shared/ClipNames.h"
#include "engine/streaming/ClipCuts.h"
#include "engine/streaming/MpegInputPin.h"
#include "platform/atl/cstring.h"
#include "platform/dshow/amthread.h"
#include "platform/dshow/basefilter.h"
#include "platform/dshow/evcode.h"
#include "platform/dshow/seeking.h"

// Sent by the muxer each time one of its files is complete under its final name; param1: the
// file's number (from 1). Whoever follows the run counts its clips from these.
inline constexpr LONG EC_CLIP_WRITTEN = EC_USER + 1;

DEFINE_GUID_STR(CLSID_MpegMuxer, "{6FEC7403-9DF8-44AA-AEE2-8CE86E0838D4}");

class CMpegMuxer : public CBaseFilter, public CAMThread, public CMediaTimeSeeking {
 public:
  CMpegMuxer(LPUNKNOWN pUnk, HRESULT* phr);
  ~CMpegMuxer() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;

  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME tStart) override;

  // Settings, accepted only while stopped (VFW_E_WRONG_STATE otherwise).
  HRESULT SetMpegPreset(UINT preset);
  HRESULT SetMp4Format(UINT index);
  HRESULT SetOutputFormat(const char* pszShortName);
  HRESULT SetFrameRate(int num, int den);
  HRESULT SetOutputSize(int width, int height);
  HRESULT SetTimeRange(int startMs, int stopMs);
  HRESULT SetSplitDuration(int ms);
  HRESULT SetSplitSize(int kilobytes);
  // Files of a duration split after which no new file starts (0: no limit). A run with a count
  // numbers every file, the first one too.
  HRESULT SetSplitCount(int count);
  HRESULT SetVideoCodecId(int codecId, int bitRate);
  HRESULT SetVideoCodecName(LPCWSTR pszName, int bitRate);
  HRESULT SetAudioCodecId(int codecId, int bitRate, int sampleRate, int channels);
  HRESULT SetAudioCodecName(LPCWSTR pszName, int bitRate, int sampleRate, int channels);
  HRESULT SetSourceRect(int left, int right, int top, int bottom, int keepRatio);
  HRESULT SetFileName(LPCWSTR pszPath, void* pReserved = nullptr);
  HRESULT SetTitle(LPCWSTR pszTitle);
  // The video's FOURCC in the file (0: the writer's choice); used with a codec given by id.
  HRESULT SetVideoTag(DWORD dwTag);
  // Degrees the pictures are turned clockwise when shown: the input's (0, 90, 180, 270).
  HRESULT SetDisplayRotation(int nDegrees);
  // Whether the input's pictures hold two fields, and which is first (FIELD_ORDER_*).
  HRESULT SetFieldOrder(int nOrder);
  // The shape of the input's pixels, width over height, for the engine (CEncodeEngine::SetSampleAspect).
  HRESULT SetSampleAspect(int nNum, int nDen);
  // The run's input file: no output is ever written over it (the engine compares device and inode).
  void SetProtectedInput(const char* pszPath) { m_engine->SetProtectedInput(pszPath); }

  // Cancel: the next Stop removes the file in work instead of finishing it (the files already
  // finished stay) and signals no completion. A plain Stop finishes the file in work. Cleared by
  // the next run.
  void CancelRun() { m_bCancelled = true; }
  // The files of the run closed under their final names so far: the count the front ends' own
  // is checked against, as an EC_CLIP_WRITTEN that could not be queued (no memory left) is no
  // file less on the disk.
  int GetFilesWritten() const { return m_nFilesWritten; }

  const CString& GetFileName() const { return m_strFileName; }
  // The engine's text of the last failure of a run.
  const CString& GetLastError() const { return m_engine->GetLastError(); }
  // True while paused or running; read by the pins' producers.
  bool IsStreaming();
  // Wakes the worker when it waits for a packet or for the end of a pause: called after a packet
  // was queued and when the state changes.
  void WakeForWork();

  // IMediaSeeking, in media time (the base's answers) except where the muxer's own differ: a NULL
  // format set is refused as invalid, and no conversion between formats is offered.
  HRESULT SetTimeFormat(const GUID* pFormat) override;
  HRESULT ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                            const GUID* pSourceFormat) override;
  SCISSEL_IMEDIASEEKING_POSITION_OVERRIDES

 protected:
  DWORD ThreadProc() override;

 private:
  enum { REQUEST_EXIT = 0, REQUEST_RUN = 1 };

  HRESULT StoreVideoCodec(int codecId, LPCWSTR pszName, int bitRate);
  HRESULT StoreAudioCodec(int codecId, LPCWSTR pszName, int bitRate, int sampleRate, int channels);
  HRESULT RunFiles();
  // Opens file number `file` (from 1), which begins at input time rtStart.
  HRESULT OpenFile(int file, REFERENCE_TIME rtStart);
  // Input time at which file number `file` ends (LLONG_MAX: with the input).
  REFERENCE_TIME FileEnd(int file) const;
  HRESULT FillPictureSlots(REFERENCE_TIME rtBefore, const CMuxPacket* pNext);
  // Fills the file's slots up to rtEnd with the held picture, however long that is.
  HRESULT HoldPictureUntil(REFERENCE_TIME rtEnd);
  HRESULT EncodeAudio(std::unique_ptr<CMuxPacket> packet);
  // Gives the sound held back to the file in work again (it holds back what still lies after
  // its end or after a picture that may open the next clip).
  HRESULT ReleasePendingAudio();
  // The start of the held picture while it may be the one shown at the cut being decided (a
  // selection's start not yet reached, else the file's end); false when it may not.
  bool HeldPictureMayOpenCut(REFERENCE_TIME* prtStart) const;
  // Where a clip boundary planned at rtCut lies, once `next` reaches it: at the start of the
  // picture shown at rtCut, when it is the held one and starts after rtNotBefore; else at rtCut.
  REFERENCE_TIME PictureStartAtCut(const CMuxPacket& next, REFERENCE_TIME rtCut, REFERENCE_TIME rtNotBefore);
  // Closes the file in work and tells the graph that file number nFile is complete.
  HRESULT CloseFile(int nFile);
  std::unique_ptr<CMuxPacket> TakeNextPacket();
  HRESULT ConfigureEngine();
  CString NumberedFileName(int n) const;

  CCritSec m_csFilter;
  std::unique_ptr<CMpegInputPin> m_pins[2];  // 0 "Video", 1 "Audio"
  CString m_strFileName;
  int m_nMpegPreset;
  int m_nOutputWidth, m_nOutputHeight;
  int m_nRateNum, m_nRateDen;
  int m_nSplitSize;
  int m_nRangeStart, m_nRangeStop;
  int m_nSplitDuration;
  int m_nSplitCount;
  CString m_strTitle;
  int m_nFormatFamily;
  int m_nMp4Index;
  CString m_strVideoCodec;
  int m_nVideoCodecId, m_nVideoBitRate;
  CString m_strAudioCodec;
  int m_nAudioCodecId, m_nAudioBitRate, m_nAudioSampleRate, m_nAudioChannels;
  CString m_strOutputFormat;
  DWORD m_dwVideoTag;
  int m_nDisplayRotation;
  int m_nFieldOrder;
  int m_nSampleAspectNum = 1, m_nSampleAspectDen = 1;
  int m_rect[5];  // left, right, top, bottom, keep ratio
  REFERENCE_TIME m_rtFileOffset;  // input time at which the file in work begins
  REFERENCE_TIME m_rtFileEnd = 0;  // ... and ends
  REFERENCE_TIME m_rtSoundEnd = 0;  // input time at which the sound written to it ends
  CPictureClock m_clock;           // the file's picture slots
  std::unique_ptr<CMuxPacket> m_pHeldPicture;   // the latest picture: shown until a later one's time
  // Sound not yet given to a file: cut off at a file's end for the next one, or after the held
  // picture's start while that picture may open the next clip.
  std::vector<std::unique_ptr<CMuxPacket>> m_pendingAudio;
  bool m_bStartOpen = false;   // a selection whose first picture is not decided yet
  bool m_bCutSettled = false;  // the end of the file in work is decided
  int m_nAudioBlockAlign = 0, m_nAudioRate = 0;
  std::atomic<REFERENCE_TIME> m_rtPosition;
  // The filter state as the worker sees it: it may not take the filter lock, which Stop holds
  // while it waits for the worker.
  std::atomic<FILTER_STATE> m_workerState;
  std::atomic<bool> m_bCancelled{false};
  std::atomic<int> m_nFilesWritten{0};
  std::atomic<unsigned> m_nWorkerEvents{0};  // grows with every WakeForWork
  std::vector<CMpegInputPin*> m_livePins;
  std::unique_ptr<CEncodeEngine> m_engine;
};
