// Frame rate for the frame rate changer and the muxer: hundredths of a frame per second, at most
// 30 frames per second; the NTSC rates (and their multiples above the ceiling) become their exact
// fractions, since a rate in hundredths drifts from the input's pictures and drops one every few
// minutes.
#pragma once

void ChooseOutputFrameRate(float fFrameRate, int* pnNum, int* pnDen);
