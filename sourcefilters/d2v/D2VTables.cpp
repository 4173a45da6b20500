/*
 * Builds the MPEG-2 variable length code lookups that a decoder indexes with a fixed-width window
 * of upcoming bits, and defines the constant scan, matrix and quantiser scale arrays. Each code is
 * written as a string of '0' and '1' characters, and Put copies its entry into every table slot
 * whose leading bits equal the code, so one index by the top width bits gives both the value and
 * the number of bits to consume. PutDct splits the DCT coefficient codes between an 8-bit short
 * table and a 10-bit long table that holds the codes beginning with six zeros. TableBuilder fills
 * a single VlcTables in its constructor, and GetVlcTables builds it once and hands out a reference
 * to it.
 */
#include "sourcefilters/d2v/D2VTables.h"

#include <cstring>
#include <initializer_list>

namespace d2v {

const uint8_t kDefaultIntraMatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83,
};

const uint8_t kNonLinearQuantiserScale[32] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18, 20,  22,
    24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112,
};

const uint8_t kZigzagScan[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};
const uint8_t kAlternateScan[64] = {
    0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49, 41, 33, 26, 18, 3,  11,
    4,  12, 19, 27, 34, 42, 50, 58, 35, 43, 51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44,
    52, 60, 37, 45, 53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63,
};

namespace {

// A code read most significant bit first, paired with the value that its lookup entries return.
struct Code {
  const char* bits;
  int value;
};

// Fills every entry of a table of 2^width entries whose leading bits are the code.
template <typename Entry, typename Make>
void Put(Entry* table, int width, const char* bits, Make make) {
  // The code fills the top length bits of a width-bit window, so length must not exceed width, or
  // the shifts below would be negative.
  const int length = static_cast<int>(std::strlen(bits));
  int code = 0;
  for (int i = 0; i < length; ++i) code = code * 2 + (bits[i] - '0');
  // Example: bits "011" with width 11 give code 3, first = 3 << 8 = 768 and count = 256, so slots
  // 768 to 1023 all receive the entry, each recording length 3.
  const int first = code << (width - length), count = 1 << (width - length);
  // make is given the code length so the entry can record how many bits it consumes; a later Put
  // covering the same slots overwrites them.
  for (int i = 0; i < count; ++i) table[first + i] = make(length);
}

// Expands each Code of a list into the table, storing its value narrowed to int16_t together with
// its code length.
void PutList(VlcEntry* table, int width, const Code* codes, int count) {
  for (int i = 0; i < count; ++i)
    Put(table, width, codes[i].bits, [&](int length) {
      return VlcEntry{static_cast<int16_t>(codes[i].value), static_cast<uint8_t>(length)};
    });
}

// Macroblock address increment (Table B.1).
const Code kAddressIncrement[] = {
    {"1", 1},
    {"011", 2},
    {"010", 3},
    {"0011", 4},
    {"0010", 5},
    {"00011", 6},
    {"00010", 7},
    {"0000111", 8},
    {"0000110", 9},
    {"00001011", 10},
    {"00001010", 11},
    {"00001001", 12},
    {"00001000", 13},
    {"00000111", 14},
    {"00000110", 15},
    {"0000010111", 16},
    {"0000010110", 17},
    {"0000010101", 18},
    {"0000010100", 19},
    {"0000010011", 20},
    {"0000010010", 21},
    {"00000100011", 22},
    {"00000100010", 23},
    {"00000100001", 24},
    {"00000100000", 25},
    {"00000011111", 26},
    {"00000011110", 27},
    {"00000011101", 28},
    {"00000011100", 29},
    {"00000011011", 30},
    {"00000011010", 31},
    {"00000011001", 32},
    {"00000011000", 33},
    {"00000001111", kAddressStuffing},
    {"00000001000", kAddressEscape},
};

// Macroblock types of P and B pictures (Tables B.3, B.4).
const Code kMbTypeP[] = {
    {"1", kMbForward | kMbPattern},
    {"01", kMbPattern},
    {"001", kMbForward},
    {"00011", kMbIntra},
    {"00010", kMbQuant | kMbForward | kMbPattern},
    {"00001", kMbQuant | kMbPattern},
    {"000001", kMbQuant | kMbIntra},
};
const Code kMbTypeB[] = {
    {"10", kMbForward | kMbBackward},
    {"11", kMbForward | kMbBackward | kMbPattern},
    {"010", kMbBackward},
    {"011", kMbBackward | kMbPattern},
    {"0010", kMbForward},
    {"0011", kMbForward | kMbPattern},
    {"00011", kMbIntra},
    {"00010", kMbQuant | kMbForward | kMbBackward | kMbPattern},
    {"000011", kMbQuant | kMbForward | kMbPattern},
    {"000010", kMbQuant | kMbBackward | kMbPattern},
    {"000001", kMbQuant | kMbIntra},
};

// coded_block_pattern (Table B.9), indexed by the pattern: {code, length}.
const uint8_t kCbpCodes[64][2] = {
    {0x1, 9},  {0xb, 5},  {0x9, 5},  {0xd, 6},  {0xd, 4},  {0x17, 7}, {0x13, 7}, {0x1f, 8}, {0xc, 4},  {0x16, 7},
    {0x12, 7}, {0x1e, 8}, {0x13, 5}, {0x1b, 8}, {0x17, 8}, {0x13, 8}, {0xb, 4},  {0x15, 7}, {0x11, 7}, {0x1d, 8},
    {0x11, 5}, {0x19, 8}, {0x15, 8}, {0x11, 8}, {0xf, 6},  {0xf, 8},  {0xd, 8},  {0x3, 9},  {0xf, 5},  {0xb, 8},
    {0x7, 8},  {0x7, 9},  {0xa, 4},  {0x14, 7}, {0x10, 7}, {0x1c, 8}, {0xe, 6},  {0xe, 8},  {0xc, 8},  {0x2, 9},
    {0x10, 5}, {0x18, 8}, {0x14, 8}, {0x10, 8}, {0xe, 5},  {0xa, 8},  {0x6, 8},  {0x6, 9},  {0x12, 5}, {0x1a, 8},
    {0x16, 8}, {0x12, 8}, {0xd, 5},  {0x9, 8},  {0x5, 8},  {0x5, 9},  {0xc, 5},  {0x8, 8},  {0x4, 8},  {0x4, 9},
    {0x7, 3},  {0xa, 5},  {0x8, 5},  {0xc, 6},
};

// motion_code magnitudes (Table B.10), without the sign bit.
const Code kMotionCode[] = {
    {"1", 0},           {"01", 1},          {"001", 2},         {"0001", 3},        {"000011", 4},
    {"0000101", 5},     {"0000100", 6},     {"0000011", 7},     {"000001011", 8},   {"000001010", 9},
    {"000001001", 10},  {"0000010001", 11}, {"0000010000", 12}, {"0000001111", 13}, {"0000001110", 14},
    {"0000001101", 15}, {"0000001100", 16},
};

// dct_dc_size (Tables B.12, B.13).
const Code kDcSizeLuma[] = {
    {"100", 0},   {"00", 1},     {"01", 2},      {"101", 3},      {"110", 4},        {"1110", 5},
    {"11110", 6}, {"111110", 7}, {"1111110", 8}, {"11111110", 9}, {"111111110", 10}, {"111111111", 11},
};
const Code kDcSizeChroma[] = {
    {"00", 0},     {"01", 1},      {"10", 2},       {"110", 3},       {"1110", 4},        {"11110", 5},
    {"111110", 6}, {"1111110", 7}, {"11111110", 8}, {"111111110", 9}, {"1111111110", 10}, {"1111111111", 11},
};

// A DCT code with the run and level it decodes to; the end of block and escape entries use the
// reserved runs with level 0.
struct DctCode {
  const char* bits;
  uint8_t run;
  uint8_t level;
};

// DCT coefficients, Table B.14 (the form used after the first coefficient: "10" ends the block).
const DctCode kB14[] = {
    {"10", kRunEndOfBlock, 0},
    {"11", 0, 1},
    {"011", 1, 1},
    {"0100", 0, 2},
    {"0101", 2, 1},
    {"00101", 0, 3},
    {"00111", 3, 1},
    {"00110", 4, 1},
    {"000110", 1, 2},
    {"000111", 5, 1},
    {"000101", 6, 1},
    {"000100", 7, 1},
    {"0000110", 0, 4},
    {"0000100", 2, 2},
    {"0000111", 8, 1},
    {"0000101", 9, 1},
    {"000001", kRunEscape, 0},
    {"00100110", 0, 5},
    {"00100001", 0, 6},
    {"00100101", 1, 3},
    {"00100100", 3, 2},
    {"00100111", 10, 1},
    {"00100011", 11, 1},
    {"00100010", 12, 1},
    {"00100000", 13, 1},
    {"0000001010", 0, 7},
    {"0000001100", 1, 4},
    {"0000001011", 2, 3},
    {"0000001111", 4, 2},
    {"0000001001", 5, 2},
    {"0000001110", 14, 1},
    {"0000001101", 15, 1},
    {"0000001000", 16, 1},
};

// Table B.15 (intra_vlc_format = 1) for the codes that differ from Table B.14.
const DctCode kB15[] = {
    {"0110", kRunEndOfBlock, 0},
    {"10", 0, 1},
    {"010", 1, 1},
    {"110", 0, 2},
    {"00101", 2, 1},
    {"0111", 0, 3},
    {"00111", 3, 1},
    {"000110", 4, 1},
    {"00110", 1, 2},
    {"000111", 5, 1},
    {"0000110", 6, 1},
    {"0000100", 7, 1},
    {"11100", 0, 4},
    {"0000111", 2, 2},
    {"0000101", 8, 1},
    {"1111000", 9, 1},
    {"000001", kRunEscape, 0},
    {"11101", 0, 5},
    {"000101", 0, 6},
    {"000100", 0, 7},
    {"1111011", 0, 8},
    {"1111100", 0, 9},
    {"00100011", 0, 10},
    {"00100010", 0, 11},
    {"11111010", 0, 12},
    {"11111011", 0, 13},
    {"11111110", 0, 14},
    {"11111111", 0, 15},
    {"1111001", 1, 3},
    {"00100111", 1, 4},
    {"00100000", 1, 5},
    {"11111100", 2, 3},
    {"00100110", 3, 2},
    {"11111101", 4, 2},
    {"1111010", 10, 1},
    {"00100001", 11, 1},
    {"00100101", 12, 1},
    {"00100100", 13, 1},
    {"000000100", 5, 2},
    {"000000101", 14, 1},
    {"000000111", 15, 1},
    {"0000001100", 2, 4},
    {"0000001101", 16, 1},
};

// Codes of 12 to 16 bits that both tables share (they all start with seven zeros).
const DctCode kShared[] = {
    {"000000011101", 0, 8},      {"000000011000", 0, 9},      {"000000010011", 0, 10},     {"000000010000", 0, 11},
    {"000000011011", 1, 5},      {"000000010100", 2, 4},      {"000000011100", 3, 3},      {"000000010010", 4, 3},
    {"000000011110", 6, 2},      {"000000010101", 7, 2},      {"000000010001", 8, 2},      {"000000011111", 17, 1},
    {"000000011010", 18, 1},     {"000000011001", 19, 1},     {"000000010111", 20, 1},     {"000000010110", 21, 1},
    {"0000000011010", 0, 12},    {"0000000011001", 0, 13},    {"0000000011000", 0, 14},    {"0000000010111", 0, 15},
    {"0000000010110", 1, 6},     {"0000000010101", 1, 7},     {"0000000010100", 2, 5},     {"0000000010011", 3, 4},
    {"0000000010010", 5, 3},     {"0000000010001", 9, 2},     {"0000000010000", 10, 2},    {"0000000011111", 22, 1},
    {"0000000011110", 23, 1},    {"0000000011101", 24, 1},    {"0000000011100", 25, 1},    {"0000000011011", 26, 1},
    {"00000000011111", 0, 16},   {"00000000011110", 0, 17},   {"00000000011101", 0, 18},   {"00000000011100", 0, 19},
    {"00000000011011", 0, 20},   {"00000000011010", 0, 21},   {"00000000011001", 0, 22},   {"00000000011000", 0, 23},
    {"00000000010111", 0, 24},   {"00000000010110", 0, 25},   {"00000000010101", 0, 26},   {"00000000010100", 0, 27},
    {"00000000010011", 0, 28},   {"00000000010010", 0, 29},   {"00000000010001", 0, 30},   {"00000000010000", 0, 31},
    {"000000000011000", 0, 32},  {"000000000010111", 0, 33},  {"000000000010110", 0, 34},  {"000000000010101", 0, 35},
    {"000000000010100", 0, 36},  {"000000000010011", 0, 37},  {"000000000010010", 0, 38},  {"000000000010001", 0, 39},
    {"000000000010000", 0, 40},  {"000000000011111", 1, 8},   {"000000000011110", 1, 9},   {"000000000011101", 1, 10},
    {"000000000011100", 1, 11},  {"000000000011011", 1, 12},  {"000000000011010", 1, 13},  {"000000000011001", 1, 14},
    {"0000000000010011", 1, 15}, {"0000000000010010", 1, 16}, {"0000000000010001", 1, 17}, {"0000000000010000", 1, 18},
    {"0000000000010100", 6, 3},  {"0000000000011010", 11, 2}, {"0000000000011001", 12, 2}, {"0000000000011000", 13, 2},
    {"0000000000010111", 14, 2}, {"0000000000010110", 15, 2}, {"0000000000010101", 16, 2}, {"0000000000011111", 27, 1},
    {"0000000000011110", 28, 1}, {"0000000000011101", 29, 1}, {"0000000000011100", 30, 1}, {"0000000000011011", 31, 1},
};

// Puts a DCT code into the short table (window >= 1024, at most 8 bits) or the long one.
void PutDct(DctEntry* shortTable, DctEntry* longTable, const DctCode& c) {
  const int length = static_cast<int>(std::strlen(c.bits));
  // Ordinary coefficients are followed by a sign bit, so their skip is one more than the code
  // length; end of block and escape have no sign bit.
  const int skip = c.run < kRunEndOfBlock ? length + 1 : length;
  // The length parameter is ignored because for the long table Put passes the shortened length,
  // while the entry must record the full code length including the dropped zeros.
  const auto make = [&](int) {
    return DctEntry{c.run, c.level, static_cast<uint8_t>(length), static_cast<uint8_t>(skip)};
  };
  int code = 0;
  for (int i = 0; i < length; ++i) code = code * 2 + (c.bits[i] - '0');
  // The code is placed at the top of a 16-bit window, and a window of at least 1024 has a 1 among
  // its top six bits. Example: "0100" gives 4 << 12 = 16384 and goes to the short table at slots
  // 64 to 79. "000000011101" gives 29 << 4 = 464, so it goes to the long table as "011101" at
  // slots 464 to 479.
  if ((code << (16 - length)) >= 1024)
    Put(shortTable, 8, c.bits, make);
  else
    Put(longTable, 10, c.bits + 6, make);  // drop the six leading zeros
}

// t{} zero-initialises every table, so slots that no code reaches keep length 0, and the pass at
// the end relies on this.
struct TableBuilder {
  VlcTables t{};
  TableBuilder() {
    // Each width matches its table's size in the header, for example 2^11 = 2048 entries for the
    // address increment.
    PutList(t.addressIncrement, 11, kAddressIncrement, sizeof kAddressIncrement / sizeof(Code));
    PutList(t.mbTypeP, 6, kMbTypeP, sizeof kMbTypeP / sizeof(Code));
    PutList(t.mbTypeB, 6, kMbTypeB, sizeof kMbTypeB / sizeof(Code));
    // The coded_block_pattern codes are stored as number and length pairs, so they are converted
    // to bit strings first; each lookup entry's value is the pattern index cbp.
    for (int cbp = 0; cbp < 64; ++cbp) {
      // Zero-initialised, so the string ends after its at most nine characters.
      char bits[16] = {};
      const int length = kCbpCodes[cbp][1];
      for (int i = 0; i < length; ++i) bits[i] = ((kCbpCodes[cbp][0] >> (length - 1 - i)) & 1) ? '1' : '0';
      Put(t.codedBlockPattern, 9, bits, [&](int len) {
        return VlcEntry{static_cast<int16_t>(cbp), static_cast<uint8_t>(len)};
      });
    }
    PutList(t.motionCode, 10, kMotionCode, sizeof kMotionCode / sizeof(Code));
    PutList(t.dcSizeLuma, 9, kDcSizeLuma, sizeof kDcSizeLuma / sizeof(Code));
    PutList(t.dcSizeChroma, 10, kDcSizeChroma, sizeof kDcSizeChroma / sizeof(Code));
    // Each DCT table gets its own table's codes, and then both tables get the shared long codes.
    for (const DctCode& c : kB14) PutDct(t.dctShortB14, t.dctLongB14, c);
    for (const DctCode& c : kB15) PutDct(t.dctShortB15, t.dctLongB15, c);
    for (const DctCode& c : kShared) {
      PutDct(t.dctShortB14, t.dctLongB14, c);
      PutDct(t.dctShortB15, t.dctLongB15, c);
    }
    // Windows that start no code are marked by their run, so that one comparison separates
    // the common codes from end of block, escape and errors.
    for (DctEntry* table : {t.dctShortB14, t.dctShortB15, t.dctLongB14, t.dctLongB15})
      for (int i = 0; i < (table == t.dctShortB14 || table == t.dctShortB15 ? 256 : 1024); ++i)
        if (table[i].length == 0) table[i].run = kRunInvalid;
  }
};

}  // namespace

// The function-local static is built on the first call, and C++ makes that initialisation happen
// once even under concurrent calls; the returned reference stays valid for the rest of the
// program.
const VlcTables& GetVlcTables() {
  static const TableBuilder builder;
  return builder.t;
}

}  // namespace d2v
