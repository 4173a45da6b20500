// MPEG-2 video decoder behind the D2V project source: reads a ".d2v" project (the listed
// video files, settings, GOP list and per-picture flags), decodes any output frame by number and
// delivers it as YUY2 or RGB24. One object per open project, used from one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "sourcefilters/d2v/D2VBuffers.h"
#include "sourcefilters/d2v/D2VTables.h"

// One GOP line of the project.
struct D2V_GOP_ENTRY {
  uint32_t firstPicture = 0;  // picture number of the GOP's first picture (output order)
  int32_t file = 0;           // index into the project's file list
  uint64_t position = 0;      // byte offset of the sector that holds the GOP start
};

// One output frame: which picture gives the even rows and which the odd rows.
struct D2V_FRAME_ENTRY {
  uint32_t topPicture = 0;
  uint32_t bottomPicture = 0;
  uint8_t sharesWithNext = 0;
  uint8_t sharesWithPrevious = 0;
};

// Counters that show which access path served a frame (read by tests and the benchmark).
struct D2V_DECODE_STATS {
  uint64_t seeks = 0;
  uint64_t picturesDecoded = 0;
  uint64_t picturesOutput = 0;  // pictures converted into an output buffer
};

class CD2VDecoder {
 public:
  // Table sizes of the project format.
  static constexpr int kMaxFiles = 256;
  static constexpr int kMaxFileNameLength = 259;
  static constexpr size_t kMaxGops = 1000000;
  static constexpr size_t kMaxFrames = 1000000;

  CD2VDecoder();
  ~CD2VDecoder();
  CD2VDecoder(const CD2VDecoder&) = delete;
  CD2VDecoder& operator=(const CD2VDecoder&) = delete;

  BOOL OpenProject(const char* path, BOOL yuy2Output);
  void CloseProject();
  // Decodes frame n (0 <= n < frame count) into buf, rows top-down at pitch bytes. Returns false
  // for a frame number outside the list or a closed project (the buffer is then untouched).
  bool DecodeFrame(uint8_t* buf, uint32_t n, int pitch);

  // What the source filter reads after a successful open.
  uint32_t GetFrameCount() const { return static_cast<uint32_t>(m_frames.size()); }
  int GetFrameRate() const { return m_nFrameRate; }
  int GetClipWidth() const { return m_nClipWidth; }
  int GetClipHeight() const { return m_nClipHeight; }
  bool IsYUY2Output() const { return m_bYUY2; }
  void SetYUY2Output(bool yuy2) {
    m_bYUY2 = yuy2;
    m_nOutputRowBytes = (yuy2 ? 2 : 3) * m_nClipWidth;
  }
  int GetOutputRowBytes() const { return m_nOutputRowBytes; }

  // Project contents, for tests and diagnostics.
  const std::vector<D2V_GOP_ENTRY>& GetGops() const { return m_gops; }
  const std::vector<D2V_FRAME_ENTRY>& GetFrames() const { return m_frames; }
  uint32_t GetPictureCount() const { return m_nPictureCount; }
  int GetIdctAlgorithm() const { return m_nIdct; }
  int GetFieldOperation() const { return m_nFieldOperation; }
  bool IsLuminanceAdjusted() const { return m_bLumaAdjust; }
  bool IsFirstFieldTop() const { return m_bFirstFieldTop; }
  bool IsSinglePicture() const { return m_bSinglePicture; }
  int GetCodedWidth() const { return m_nCodedWidth; }
  int GetCodedHeight() const { return m_nCodedHeight; }
  const D2V_DECODE_STATS& GetStats() const { return m_stats; }

  // Process-wide capability: whether the integer SSE path of the inverse DCT may be chosen.
  static bool HasIntegerSse();

 private:
  // ---- project (D2VProject.cpp)
  bool ParseProject(const std::string& text, const std::string& projectDir);
  bool OpenInputFile(const std::string& name, const std::string& projectDir);
  bool BuildFrameList(const std::vector<uint8_t>& flags);
  bool SetUpDecoder();
  bool AllocateBuffers();

  // ---- byte source and bit reader (D2VStreamReader.cpp)
  void ReadSector();
  void NextFile();
  uint8_t GetByte();
  bool NextVideoPacket();
  uint32_t FillNextWord();
  uint32_t NextWord();
  void InitBitstream();
  uint32_t ShowBits(int n) const;
  uint32_t GetBits(int n);
  void FlushBits(int n);
  bool NextStartCode();
  bool IsStreamEnd() const;
  bool SeekStream(int file, uint64_t position);

  // ---- headers (D2VHeaders.cpp)
  int ReadPictureHeaders();
  void ParseSequenceHeader();
  void ParseGopHeader();
  void ParsePictureHeader();
  void ParseExtensionsAndUserData();
  void ParseSequenceExtension();
  void ParseSequenceDisplayExtension();
  void ParseQuantMatrixExtension();
  void ParsePictureDisplayExtension();
  void ParsePictureCodingExtension();

  // ---- picture decoding (D2VPicture.cpp)
  struct MacroblockState;
  void DecodePicture(bool output, uint8_t* buf, int pitch);
  void SelectFrameStores();
  int DecodeSlice(int mbCount, MacroblockState& mb);
  int StartSlice(MacroblockState& mb);
  int DecodeMacroblock(MacroblockState& mb);
  void SkipMacroblock(MacroblockState& mb);
  bool DecodeIntraBlock(int comp, int* dcPred);
  bool DecodeNonIntraBlock(int comp);
  template <bool kIntra>
  bool DecodeCoefficients(int16_t* block, int index, const int* matrix, int sum);
  bool DecodeMotionVectors(MacroblockState& mb, int s);
  int DecodeMotionCode();
  int GetAddressIncrement();
  void ReconstructMacroblock(int address, const MacroblockState& mb);
  uint8_t* BlockTarget(int b, int x, int y, int dctType, int& stride);
  void ClearBlocks(int count);

  // ---- prediction (D2VPrediction.cpp)
  void FormPredictions(int x, int y, const MacroblockState& mb);
  void DualPrimeVectors(const int* mv, const int* dmv, int out[2][2]) const;
  void PredictPlanes(int refStore, int srcField, int dstField, bool fieldAddressing, int w, int h, int x, int y, int dx,
                     int dy, bool average);

  // ---- frame access and output (D2VFrameAccess.cpp)
  void ConvertPicture(int store, bool progressive, uint8_t* buf, int pitch);
  void CopyRows(int firstRow, int rowStep, uint8_t* callerBuf, int pitch, uint8_t* internal, bool toCaller) const;
  void CopyEvenRows(uint8_t* callerBuf, int pitch, uint8_t* internal, bool toCaller) const {
    CopyRows(0, 2, callerBuf, pitch, internal, toCaller);
  }
  void CopyOddRows(uint8_t* callerBuf, int pitch, uint8_t* internal, bool toCaller) const {
    CopyRows(1, 2, callerBuf, pitch, internal, toCaller);
  }
  void CopyAllRows(uint8_t* callerBuf, int pitch, uint8_t* internal, bool toCaller) const {
    CopyRows(0, 1, callerBuf, pitch, internal, toCaller);
  }
  uint32_t FindGop(uint32_t picture) const;
  uint32_t GopPictureCount(uint32_t gop) const;
  bool DecodeNextPicture(bool output, uint8_t* buf, int pitch);
  bool ResizeCache(uint32_t entries);
  uint8_t* CacheEntry(uint32_t k);
  void FreeCache();

  // ---- project state
  std::vector<std::FILE*> m_files;
  std::vector<uint64_t> m_fileSizes;
  int m_nCurrentFile = 0;
  int m_nStreamType = 0;
  int m_nIdct = 0;
  int m_nYuvRgbScale = 1;
  int m_nLumaGain = 128;
  int m_nLumaOffset = 0;
  bool m_bLumaAdjust = false;
  int m_nCrop[4] = {0, 0, 0, 0};  // top, bottom, left, right
  int m_nFieldOperation = 0;
  int m_nFrameRate = 0;
  std::vector<D2V_GOP_ENTRY> m_gops;
  std::vector<D2V_FRAME_ENTRY> m_frames;
  uint32_t m_nPictureCount = 0;
  bool m_bFirstFieldTop = false;
  bool m_bSinglePicture = false;
  bool m_bYUY2 = true;
  bool m_bOpen = false;

  // ---- geometry (fixed when the project opens)
  int m_nMbWidth = 0, m_nMbHeight = 0;
  int m_nCodedWidth = 0, m_nCodedHeight = 0;
  int m_nChromaWidth = 0, m_nChromaHeight = 0;
  int m_nBlockCount = 0;
  int m_nClipWidth = 0, m_nClipHeight = 0;
  int m_nOutputRowBytes = 0;
  int m_nOpenHorizontal = 0, m_nOpenVertical = 0, m_nOpenChromaFormat = 0;

  // ---- byte source
  uint8_t m_sector[2048 + 8] = {};
  int m_nReadPos = 0;      // may run past 2048 after a skip
  int m_nPayloadEnd = 0;   // program streams: end of the current video payload
  int m_nBufferValid = 0;  // bytes of real data in the sector buffer
  bool m_bFilesExhausted = false;
  uint32_t m_nPadBytes = 0;  // zero bytes handed out after the last file's end

  // ---- variable length code tables (shared, built once per process)
  const d2v::VlcTables* m_pVlc = &d2v::GetVlcTables();

  // ---- bit reader
  uint32_t m_uCurWord = 0, m_uNextWord = 0;
  int m_nBitsLeft = 0;

  // ---- header values
  int m_nHorizontalSize = 0, m_nVerticalSize = 0;
  int m_nProgressiveSequence = 0, m_nChromaFormat = 0;
  bool m_bSequenceExtension = false;
  int m_intraMatrix[64] = {}, m_nonIntraMatrix[64] = {};
  int m_chromaIntraMatrix[64] = {}, m_chromaNonIntraMatrix[64] = {};
  int m_nPictureCodingType = 0, m_nTemporalReference = 0;
  int m_fCode[2][2] = {{15, 15}, {15, 15}};
  int m_nIntraDcPrecision = 0, m_nPictureStructure = 3;
  int m_nTopFieldFirst = 0, m_nFramePredFrameDct = 1, m_nConcealmentMotionVectors = 0;
  int m_nQScaleType = 0, m_nIntraVlcFormat = 0, m_nAlternateScan = 0;
  int m_nRepeatFirstField = 0, m_nProgressiveFrame = 1;

  // ---- picture decoding state
  D2VPlaneStore m_stores[3];  // two references and the B store
  int m_nNewest = 0, m_nOlder = 1;
  int m_nCurrentStore = 0;
  bool m_bSecondField = false;
  int m_progressive[3] = {1, 1, 1};   // current, newest reference, older reference
  D2VAlignedArray<int16_t> m_blocks;  // 12 blocks of 64 coefficients
  int m_nQuantiserScale = 0;
  int m_nFault = 0;

  // ---- output state
  D2VAlignedArray<uint8_t> m_adjustedLuma;
  D2VAlignedArray<uint8_t> m_u422, m_v422, m_u444, m_v444;
  D2VAlignedArray<uint8_t> m_weave;
  std::vector<std::unique_ptr<uint8_t[]>> m_cache;
  uint32_t m_nCachedGop = 0;  // m_gops.size() when the cache holds no GOP
  uint32_t m_nCacheLastOffset = 0;
  int64_t m_nLastFrame = -1;
  D2V_DECODE_STATS m_stats;
};

// The bit reader is on the hot path of every coefficient: its small operations are inline.
inline uint32_t CD2VDecoder::ShowBits(int n) const {
  const uint64_t both = (uint64_t(m_uCurWord) << 32) | m_uNextWord;
  return static_cast<uint32_t>((both << (32 - m_nBitsLeft)) >> (64 - n));
}

// The next four bytes of the stream: read straight from the sector when they are all there,
// otherwise through the reader that crosses sectors, packets and files.
inline uint32_t CD2VDecoder::NextWord() {
  const int pos = m_nReadPos;
  if (pos >= 0 && pos + 4 <= m_nBufferValid && (m_nStreamType == 0 || pos + 4 <= m_nPayloadEnd)) {
    m_nReadPos = pos + 4;
    const uint8_t* p = m_sector + pos;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  }
  return FillNextWord();
}

inline void CD2VDecoder::FlushBits(int n) {
  if (n < m_nBitsLeft) {
    m_nBitsLeft -= n;
  } else {
    m_uCurWord = m_uNextWord;
    m_nBitsLeft = m_nBitsLeft - n + 32;
    m_uNextWord = NextWord();
  }
}

inline uint32_t CD2VDecoder::GetBits(int n) {
  const uint32_t v = ShowBits(n);
  FlushBits(n);
  return v;
}
