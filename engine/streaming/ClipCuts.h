// Where the muxer cuts: each output file holds the input from its start time to the next file's,
// its pictures on its own clock and its sound cut at the sample.
#pragma once

#include <memory>

#include "engine/shared/MuxPacket.h"

// The pictures of one file at a constant rate from the file's start: slot i shows the last input
// picture whose time is at or before start + i slot lengths, as a player shows them.
class CPictureClock {
 public:
  // Pictures closer than this to a slot count as on it: sources round their times.
  static constexpr REFERENCE_TIME kSlack = 5000;  // 0.5 ms

  void Start(REFERENCE_TIME rtStart, int rateNum, int rateDen) {
    m_rtStart = rtStart;
    m_num = rateNum > 0 ? rateNum : 25;
    m_den = rateDen > 0 ? rateDen : 1;
    m_slot = 0;
  }
  REFERENCE_TIME SlotTime(long long slot) const {
    return m_rtStart + static_cast<REFERENCE_TIME>(static_cast<__int128>(slot) * m_den * 10000000 / m_num);
  }
  REFERENCE_TIME NextSlotTime() const { return SlotTime(m_slot); }
  long long NextSlot() const { return m_slot; }
  REFERENCE_TIME SlotLength() const { return static_cast<REFERENCE_TIME>(10000000LL * m_den / m_num); }
  void Advance() { ++m_slot; }
  // Ten seconds of slots: the most one picture fills (a damaged time stamp jumps far ahead).
  long long MaxRepeats() const { return 10LL * m_num / m_den + 1; }
  // Starts the clock again so that the next slot lies at rtAt (after a jump of damaged times).
  void Realign(REFERENCE_TIME rtAt) { m_rtStart = rtAt - (SlotTime(m_slot) - m_rtStart); }

 private:
  REFERENCE_TIME m_rtStart = 0;
  int m_num = 25, m_den = 1;
  long long m_slot = 0;
};

// Cuts a PCM packet at input time rtAt: the packet keeps the samples before it, the returned one
// (none when nothing lies at or after rtAt) the rest, with its times. blockAlign bytes per sample
// frame, sampleRate frames per second.
std::unique_ptr<CMuxPacket> CutAudioPacket(CMuxPacket& packet, REFERENCE_TIME rtAt, int blockAlign, int sampleRate);
