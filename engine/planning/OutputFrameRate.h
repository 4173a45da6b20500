// Frame rate for the frame rate changer and the muxer, at most 30 frames per second and at least
// 8. The rate the stream states is kept exactly (15000/1001, 25/3), so the clips' pictures keep
// the input's time against its sound however long they are; without one, the probed rate in
// hundredths, with every rate of the 1000/1001 family (11.988, 14.985, 23.976, 29.97) as its
// exact fraction, since a rate in hundredths drifts from the input's pictures and drops one every
// few minutes. A faster input is written at 30, each slot showing the picture on screen at its time.
#pragma once

// nStatedNum / nStatedDen: the stream's own rate, 0/0 when unknown; it counts only where it agrees
// with fFrameRate (another probe may have set the float since).
void ChooseOutputFrameRate(float fFrameRate, int nStatedNum, int nStatedDen, int* pnNum, int* pnDen);

// The same without a stated rate.
inline void ChooseOutputFrameRate(float fFrameRate, int* pnNum, int* pnDen) {
  ChooseOutputFrameRate(fFrameRate, 0, 0, pnNum, pnDen);
}
