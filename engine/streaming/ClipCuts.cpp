/*
 * Splits a timed PCM packet at an input time: the cut is rounded up to a whole sample frame, so
 * every frame that starts before rtAt stays, and the rest starts at the exact time of its first
 * frame.
 */
#include "engine/streaming/ClipCuts.h"

#include <algorithm>

std::unique_ptr<CMuxPacket> CutAudioPacket(CMuxPacket& packet, REFERENCE_TIME rtAt, int blockAlign, int sampleRate) {
  if (blockAlign <= 0 || sampleRate <= 0 || !(packet.dwFlags & MUX_PACKET_TIME_VALID)) return nullptr;
  const size_t frames = packet.data.size() / static_cast<size_t>(blockAlign);
  if (rtAt <= packet.rtStart) {
    // All of it lies at or after the cut.
    auto rest = std::make_unique<CMuxPacket>(std::move(packet));
    packet.data = {};
    packet.rtStop = packet.rtStart;
    return rest;
  }
  // Sample n sounds at start + n / rate: those before rtAt stay.
  const __int128 span = static_cast<__int128>(rtAt - packet.rtStart) * sampleRate;
  // Example at 44100 Hz with rtAt 1000 units after the start: span is 44,100,000, rounded up to 5
  // frames, since frame 4 starts at 907 units and frame 5 at 1133.
  const size_t keep = static_cast<size_t>(std::min<__int128>((span + 9999999) / 10000000, frames));
  if (keep >= frames) return nullptr;
  auto rest = std::make_unique<CMuxPacket>();
  rest->pPin = packet.pPin;
  rest->bVideo = false;
  rest->dwFlags = packet.dwFlags;
  rest->rtStart = packet.rtStart + static_cast<REFERENCE_TIME>(static_cast<__int128>(keep) * 10000000 / sampleRate);
  rest->rtStop = packet.rtStop;
  const size_t cut = keep * static_cast<size_t>(blockAlign);
  rest->data.assign(packet.data.begin() + static_cast<std::ptrdiff_t>(cut), packet.data.end());
  packet.data.resize(cut);
  packet.rtStop = rest->rtStart;
  return rest;
}
