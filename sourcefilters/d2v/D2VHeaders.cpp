// Sequence, GOP and picture headers with their extensions.
#include "sourcefilters/d2v/D2VDecoder.h"
#include "sourcefilters/d2v/D2VTables.h"

namespace {

// Each value is what GetBits(32) or ShowBits(32) returns once NextStartCode has stopped the reader
// on a start code: the 00 00 01 prefix followed by the code byte.
constexpr uint32_t kPictureStartCode = 0x100;
constexpr uint32_t kUserDataStartCode = 0x1B2;
constexpr uint32_t kSequenceHeaderCode = 0x1B3;
constexpr uint32_t kExtensionStartCode = 0x1B5;
constexpr uint32_t kGroupStartCode = 0x1B8;

}  // namespace

// Returns 1 once a picture header and the extensions after it are parsed, with the reader left on
// the next unparsed start code (normally the first slice). Sequence and GOP headers met on the way
// are parsed. Returns 0 when the stream ends first.
int CD2VDecoder::ReadPictureHeaders() {
  for (;;) {
    if (!NextStartCode()) return 0;  // end of the stream
    // The code is consumed either way. A start code that is neither of these is dropped, and its
    // data is passed over by the next search.
    const uint32_t code = GetBits(32);
    if (code == kPictureStartCode) {
      ParsePictureHeader();
      return 1;
    }
    if (code == kSequenceHeaderCode)
      ParseSequenceHeader();
    else if (code == kGroupStartCode)
      ParseGopHeader();
  }
}

void CD2VDecoder::ParseSequenceHeader() {
  m_nHorizontalSize = static_cast<int>(GetBits(12));
  m_nVerticalSize = static_cast<int>(GetBits(12));
  GetBits(4);   // aspect_ratio_information
  GetBits(4);   // frame_rate_code
  GetBits(18);  // bit_rate_value
  GetBits(1);   // marker
  GetBits(10);  // vbv_buffer_size_value
  GetBits(1);   // constrained_parameters_flag
  // Cleared on every sequence header, so it is true only when a sequence extension follows this
  // particular header.
  m_bSequenceExtension = false;
  const uint8_t* zigzag = d2v::ScanTable(false);
  // Matrices arrive in zigzag order: the i-th transmitted value is stored at position zigzag[i].
  if (GetBits(1)) {
    for (int i = 0; i < 64; ++i) m_intraMatrix[zigzag[i]] = static_cast<int>(GetBits(8));
  } else {
    for (int i = 0; i < 64; ++i) m_intraMatrix[i] = d2v::kDefaultIntraMatrix[i];
  }
  if (GetBits(1)) {
    for (int i = 0; i < 64; ++i) m_nonIntraMatrix[zigzag[i]] = static_cast<int>(GetBits(8));
  } else {
    // With no matrix sent, the non-intra matrix is flat 16.
    for (int i = 0; i < 64; ++i) m_nonIntraMatrix[i] = 16;
  }
  // The chroma matrices start as copies of the luma ones. Only a quantiser matrix extension can
  // make them differ.
  for (int i = 0; i < 64; ++i) {
    m_chromaIntraMatrix[i] = m_intraMatrix[i];
    m_chromaNonIntraMatrix[i] = m_nonIntraMatrix[i];
  }
  ParseExtensionsAndUserData();
}

void CD2VDecoder::ParseGopHeader() {
  GetBits(25);  // time_code
  GetBits(1);   // closed_gop
  GetBits(1);   // broken_link
  ParseExtensionsAndUserData();
}

void CD2VDecoder::ParsePictureHeader() {
  m_nTemporalReference = static_cast<int>(GetBits(10));
  m_nPictureCodingType = static_cast<int>(GetBits(3));
  GetBits(16);                                                             // vbv_delay
  // The forward and backward f codes in this header are read and dropped. m_fCode is set only by
  // the picture coding extension.
  if (m_nPictureCodingType == 2 || m_nPictureCodingType == 3) GetBits(4);  // full_pel_forward, forward_f_code
  if (m_nPictureCodingType == 3) GetBits(4);                               // full_pel_backward, backward_f_code
  // Past the last file the reader hands out zero bytes. The IsStreamEnd check also ends the loop
  // there.
  while (GetBits(1)) {
    GetBits(8);  // extra_information_picture
    if (IsStreamEnd()) break;
  }
  ParseExtensionsAndUserData();
}

void CD2VDecoder::ParseExtensionsAndUserData() {
  for (;;) {
    if (!NextStartCode()) return;
    // The code is only peeked, so a code that is neither an extension nor user data stays unread
    // for the caller.
    const uint32_t code = ShowBits(32);
    if (code == kExtensionStartCode) {
      FlushBits(32);
      switch (GetBits(4)) {
        case 1:
          ParseSequenceExtension();
          break;
        case 2:
          ParseSequenceDisplayExtension();
          break;
        case 3:
          ParseQuantMatrixExtension();
          break;
        // The fields total 84 bits.
        case 4:  // copyright extension: read and dropped
          GetBits(1);
          GetBits(8);
          GetBits(1);
          GetBits(7);
          GetBits(1);
          GetBits(20);
          GetBits(1);
          GetBits(22);
          GetBits(1);
          GetBits(22);
          break;
        case 7:
          ParsePictureDisplayExtension();
          break;
        case 8:
          ParsePictureCodingExtension();
          break;
        default:
          break;  // scalable extensions: passed over by the next search
      }
    } else if (code == kUserDataStartCode) {
      // Only the user data start code is flushed. Its payload is passed over by the next
      // NextStartCode search.
      FlushBits(32);
    } else {
      return;
    }
  }
}

void CD2VDecoder::ParseSequenceExtension() {
  GetBits(8);  // profile_and_level_indication
  m_nProgressiveSequence = static_cast<int>(GetBits(1));
  m_nChromaFormat = static_cast<int>(GetBits(2));
  const int horizontalExtension = static_cast<int>(GetBits(2));
  const int verticalExtension = static_cast<int>(GetBits(2));
  // The extension supplies bits 12 and 13 of the size. Masking with 0xFFF keeps a repeated
  // extension from stacking. Example: 720 with extension 1 gives 4096 + 720 = 4816.
  m_nHorizontalSize = (m_nHorizontalSize & 0xFFF) | (horizontalExtension << 12);
  m_nVerticalSize = (m_nVerticalSize & 0xFFF) | (verticalExtension << 12);
  GetBits(12);  // bit_rate_extension
  GetBits(1);   // marker
  GetBits(8);   // vbv_buffer_size_extension
  GetBits(1);   // low_delay
  GetBits(2);   // frame_rate_extension_n
  GetBits(5);   // frame_rate_extension_d
  m_bSequenceExtension = true;
}

void CD2VDecoder::ParseSequenceDisplayExtension() {
  GetBits(3);  // video_format
  if (GetBits(1)) {
    GetBits(8);  // colour_primaries
    GetBits(8);  // transfer_characteristics
    GetBits(8);  // matrix_coefficients
  }
  GetBits(14);  // display_horizontal_size
  GetBits(1);
  GetBits(14);  // display_vertical_size
}

// The flags come in the order intra, non-intra, chroma intra, chroma non-intra. A chroma matrix
// sent in the same extension overwrites the copy made from its luma matrix, because it is read
// later.
void CD2VDecoder::ParseQuantMatrixExtension() {
  const uint8_t* zigzag = d2v::ScanTable(false);
  int* targets[4] = {m_intraMatrix, m_nonIntraMatrix, m_chromaIntraMatrix, m_chromaNonIntraMatrix};
  for (int m = 0; m < 4; ++m) {
    if (!GetBits(1)) continue;
    for (int i = 0; i < 64; ++i) targets[m][zigzag[i]] = static_cast<int>(GetBits(8));
    if (m < 2)  // a new luma matrix also serves chroma until a chroma matrix is sent
      for (int i = 0; i < 64; ++i) targets[m + 2][i] = targets[m][i];
  }
}

// The count of 34-bit offset pairs depends on repeat_first_field, top_field_first and the picture
// structure. These are the values last set by ParsePictureCodingExtension, so that extension must
// have been parsed before this one. Example: an interlaced frame picture with repeat_first_field
// reads 3 pairs.
void CD2VDecoder::ParsePictureDisplayExtension() {
  int offsets;
  if (m_nProgressiveSequence)
    offsets = m_nRepeatFirstField ? (m_nTopFieldFirst ? 3 : 2) : 1;
  else if (m_nPictureStructure != 3)
    offsets = 1;
  else
    offsets = m_nRepeatFirstField ? 3 : 2;
  for (int i = 0; i < offsets; ++i) {
    GetBits(16);
    GetBits(1);
    GetBits(16);
    GetBits(1);
  }
}

void CD2VDecoder::ParsePictureCodingExtension() {
  m_fCode[0][0] = static_cast<int>(GetBits(4));
  m_fCode[0][1] = static_cast<int>(GetBits(4));
  m_fCode[1][0] = static_cast<int>(GetBits(4));
  m_fCode[1][1] = static_cast<int>(GetBits(4));
  m_nIntraDcPrecision = static_cast<int>(GetBits(2));
  m_nPictureStructure = static_cast<int>(GetBits(2));
  m_nTopFieldFirst = static_cast<int>(GetBits(1));
  m_nFramePredFrameDct = static_cast<int>(GetBits(1));
  m_nConcealmentMotionVectors = static_cast<int>(GetBits(1));
  m_nQScaleType = static_cast<int>(GetBits(1));
  m_nIntraVlcFormat = static_cast<int>(GetBits(1));
  m_nAlternateScan = static_cast<int>(GetBits(1));
  m_nRepeatFirstField = static_cast<int>(GetBits(1));
  GetBits(1);  // chroma_420_type
  m_nProgressiveFrame = static_cast<int>(GetBits(1));
  // m_progressive[0] is the current picture's slot, so it follows every picture coding extension.
  m_progressive[0] = m_nProgressiveFrame;
  // When the composite display flag is set, its 20 bits of fields are dropped.
  if (GetBits(1)) GetBits(20);  // composite display fields
}
