// The byte source (2048-byte sectors across the listed files, program-stream video packets) and the
// bit reader. The stream ends at the end of the last file: from there on zero bytes are handed
// out and counted, so every search can tell when nothing but padding is left.
#include "sourcefilters/d2v/D2VDecoder.h"

#include <cstring>

namespace {
constexpr int kSectorSize = 2048;
constexpr int kFarAway = 1 << 30;  // payload end when no further video packet exists
}  // namespace

bool CD2VDecoder::SeekStream(int file, uint64_t position) {
  if (file < 0 || file >= static_cast<int>(m_files.size())) return false;
  m_nCurrentFile = file;
  if (fseeko(m_files[file], static_cast<off_t>(position), SEEK_SET) != 0) return false;
  m_bFilesExhausted = false;
  m_nPadBytes = 0;
  m_nBufferValid = 0;
  InitBitstream();
  return true;
}

void CD2VDecoder::NextFile() {
  if (m_nCurrentFile + 1 < static_cast<int>(m_files.size())) {
    ++m_nCurrentFile;
    std::fseek(m_files[m_nCurrentFile], 0, SEEK_SET);
  } else {
    m_bFilesExhausted = true;
  }
}

void CD2VDecoder::ReadSector() {
  int got = 0;
  // A short read continues with the next file; the loop ends after the last one.
  while (got < kSectorSize && !m_bFilesExhausted) {
    got += static_cast<int>(std::fread(m_sector + got, 1, kSectorSize - got, m_files[m_nCurrentFile]));
    if (got < kSectorSize) NextFile();
  }
  if (got < kSectorSize) std::memset(m_sector + got, 0, kSectorSize - got);
  m_nBufferValid = got;
  m_nReadPos -= kSectorSize;
  m_nPayloadEnd -= kSectorSize;
}

uint8_t CD2VDecoder::GetByte() {
  while (m_nReadPos >= kSectorSize) ReadSector();
  if (m_nReadPos >= m_nBufferValid) {
    ++m_nReadPos;
    if (m_nPadBytes < (1u << 30)) ++m_nPadBytes;
    return 0;
  }
  return m_sector[m_nReadPos++];
}

bool CD2VDecoder::NextVideoPacket() {
  auto ended = [&]() {
    while (m_nReadPos >= kSectorSize && !m_bFilesExhausted) ReadSector();
    return m_bFilesExhausted && (m_nReadPos >= m_nBufferValid || m_nReadPos >= kSectorSize);
  };
  for (;;) {
    if (ended()) return false;
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i) code = (code << 8) | GetByte();
    while ((code & 0xFFFFFF00u) != 0x100u) {
      if (ended()) return false;
      code = (code << 8) | GetByte();
    }
    if (code == 0x1BA) {
      m_nReadPos += 8;  // the search passes over the rest of a longer pack header
    } else if (code == 0x1E0) {
      const int length = (GetByte() << 8) | GetByte();
      m_nPayloadEnd = m_nReadPos + length;
      const uint8_t first = GetByte();
      if ((first & 0xC0) == 0x80) {
        GetByte();  // flags
        m_nReadPos += GetByte();
        return true;
      }
      m_nReadPos += length - 1;  // not the MPEG-2 packet form: skipped
    } else if (code >= 0x1BB) {
      const int length = (GetByte() << 8) | GetByte();
      m_nReadPos += length;
    }
  }
}

uint32_t CD2VDecoder::FillNextWord() {
  if (m_nStreamType != 0 && m_nReadPos + 4 > m_nPayloadEnd) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      if (m_nReadPos >= m_nPayloadEnd && !NextVideoPacket()) m_nPayloadEnd = m_nReadPos + kFarAway;
      v = (v << 8) | GetByte();
    }
    return v;
  }
  if (m_nReadPos >= 0 && m_nReadPos + 4 <= m_nBufferValid) {
    const uint8_t* p = m_sector + m_nReadPos;
    m_nReadPos += 4;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  }
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | GetByte();
  return v;
}

void CD2VDecoder::InitBitstream() {
  m_nReadPos = kSectorSize;
  m_nPayloadEnd = kSectorSize;
  m_uCurWord = FillNextWord();
  m_uNextWord = FillNextWord();
  m_nBitsLeft = 32;
}

bool CD2VDecoder::IsStreamEnd() const {
  return m_bFilesExhausted && uint64_t(m_nPadBytes) * 8 >= uint64_t(m_nBitsLeft) + 32;
}

bool CD2VDecoder::NextStartCode() {
  FlushBits(m_nBitsLeft & 7);
  while (ShowBits(24) != 1) {
    if (IsStreamEnd()) return false;
    FlushBits(8);
  }
  return true;
}
