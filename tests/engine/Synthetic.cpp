/*
 * Builds test media and reads it back. MakePicture fills a bottom-up or top-down RGB picture from
 * a colour function. MakeMarkedPicture uses it to write a number as twelve black or white blocks
 * across the top third, with noise elsewhere. MakeTone writes 16-bit sine tones that continue
 * across packets. The packet makers set the time-valid flag. ReadFrameMark reverses the marking on
 * a decoded picture by sampling each block's centre in the middle of that band.
 */
#include "tests/engine/Synthetic.h"

#include <cmath>

#include "tests/engine/MediaCheck.h"

std::vector<BYTE> MakePicture(int width, int height, int bits, bool bottomUp,
                              const std::function<Rgb(int, int)>& colour) {
  // Rows are padded to a multiple of four bytes: 80 pixels at 24 bits give 240 bytes, while 10
  // pixels give 30, rounded up to 32.
  int stride = ((bits * width + 31) / 32) * 4;
  int bytes = bits / 8;
  // Only blue, green and red are written below, so the row padding and, at 32 bits, each pixel's
  // fourth byte stay zero.
  std::vector<BYTE> data(static_cast<size_t>(stride) * height, 0);
  for (int y = 0; y < height; ++y) {
    BYTE* row = data.data() + static_cast<size_t>(bottomUp ? height - 1 - y : y) * stride;
    for (int x = 0; x < width; ++x) {
      Rgb c = colour(x, y);
      row[x * bytes + 0] = c.b;
      row[x * bytes + 1] = c.g;
      row[x * bytes + 2] = c.r;
    }
  }
  return data;
}

namespace {
constexpr int kMarkBits = 12;
}

std::vector<BYTE> MakeMarkedPicture(int width, int height, int bits, bool bottomUp, int n) {
  int block = width / kMarkBits;
  int band = height / 3;
  return MakePicture(width, height, bits, bottomUp, [=](int x, int y) -> Rgb {
    if (y < band && x / block < kMarkBits) {
      // The most significant of the twelve bits comes first, and bits of n above the twelfth are
      // ignored; at width 80 the blocks are 6 pixels, so columns 72 to 79 fall past the mark and
      // take noise.
      bool on = (n >> (kMarkBits - 1 - x / block)) & 1;
      return on ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
    }
    // Noise makes the encoders spend their bit budget.
    uint32_t h = static_cast<uint32_t>(x * 73856093u) ^ static_cast<uint32_t>(y * 19349663u) ^
                 static_cast<uint32_t>(n * 83492791u);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    int v = static_cast<int>(h & 15) - 8;
    return Rgb{static_cast<uint8_t>(90 + v), static_cast<uint8_t>(120 + v), static_cast<uint8_t>(150 + v)};
  });
}

int ReadFrameMark(const DecodedPicture& picture) {
  if (picture.width < kMarkBits || picture.height < 3) return -1;
  int block = picture.width / kMarkBits;
  // A sixth of the height is the middle of the top-third band the marks fill.
  int y = picture.height / 6;
  int n = 0;
  for (int i = 0; i < kMarkBits; ++i) {
    const uint8_t* p = picture.At(i * block + block / 2, y);
    int luma = (p[0] + p[1] + p[2]) / 3;
    n = (n << 1) | (luma > 128 ? 1 : 0);
  }
  return n;
}

std::vector<BYTE> MakeTone(int sampleRate, int channels, int samples, double frequency, int64_t firstSample) {
  std::vector<BYTE> data(static_cast<size_t>(samples) * channels * 2);
  auto* out = reinterpret_cast<int16_t*>(data.data());
  for (int i = 0; i < samples; ++i) {
    double t = static_cast<double>(firstSample + i) / sampleRate;
    // The amplitude of 16383 is half of full scale; counting t from firstSample keeps the wave
    // continuous when consecutive packets pass consecutive offsets.
    auto v = static_cast<int16_t>(std::lround(16383.0 * std::sin(2 * M_PI * frequency * t)));
    for (int c = 0; c < channels; ++c) out[i * channels + c] = v;
  }
  return data;
}

static CMuxPacket MakePacket(bool video, std::vector<BYTE> data, REFERENCE_TIME start, REFERENCE_TIME stop) {
  CMuxPacket p;
  p.bVideo = video;
  p.data = std::move(data);
  p.rtStart = start;
  p.rtStop = stop;
  // A packet is flagged as timed only when both its start and stop are given.
  if (start != MUX_PACKET_NO_TIME && stop != MUX_PACKET_NO_TIME) p.dwFlags |= MUX_PACKET_TIME_VALID;
  return p;
}

CMuxPacket VideoPacket(std::vector<BYTE> data, REFERENCE_TIME start, REFERENCE_TIME stop) {
  return MakePacket(true, std::move(data), start, stop);
}

CMuxPacket AudioPacket(std::vector<BYTE> data, REFERENCE_TIME start, REFERENCE_TIME stop) {
  return MakePacket(false, std::move(data), start, stop);
}
