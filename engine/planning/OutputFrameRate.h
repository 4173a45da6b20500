// Frame rate for the frame rate changer and the muxer: hundredths of a frame per second, at most
// 30 frames per second; 23.976 and 29.97 become their exact fractions, since a rate in hundredths
// drifts from the input's pictures and drops one every few minutes. A faster input is written at
// 30, each slot showing the picture on screen at its time.
#pragma once

void ChooseOutputFrameRate(float fFrameRate, int* pnNum, int* pnDen);
