// Synthetic input for the engine and muxer tests: RGB pictures that carry their own number, and
// 16-bit PCM tones.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/shared/MuxPacket.h"

struct DecodedPicture;

struct Rgb {
  uint8_t r, g, b;
};

// A picture as the muxer's video pin receives it: rows of ((bits * width + 31) / 32) * 4 bytes,
// last row first when bottomUp. colour(x, y) paints it, y counted from the top.
std::vector<BYTE> MakePicture(int width, int height, int bits, bool bottomUp,
                              const std::function<Rgb(int, int)>& colour);

// A picture whose top band shows the number n as 8 black or white blocks (bit 7 first) on grey.
std::vector<BYTE> MakeMarkedPicture(int width, int height, int bits, bool bottomUp, int n);
// Reads the number painted by MakeMarkedPicture back from a decoded picture; -1 when unreadable.
int ReadFrameMark(const DecodedPicture& picture);

// Interleaved 16-bit PCM of a sine tone at amplitude 0.5, starting at sample firstSample.
std::vector<BYTE> MakeTone(int sampleRate, int channels, int samples, double frequency, int64_t firstSample = 0);

CMuxPacket VideoPacket(std::vector<BYTE> data, REFERENCE_TIME start = MUX_PACKET_NO_TIME,
                       REFERENCE_TIME stop = MUX_PACKET_NO_TIME);
CMuxPacket AudioPacket(std::vector<BYTE> data, REFERENCE_TIME start = MUX_PACKET_NO_TIME,
                       REFERENCE_TIME stop = MUX_PACKET_NO_TIME);
