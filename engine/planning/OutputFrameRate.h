// Frame rate for the frame rate changer and the muxer: hundredths of a frame per second, at most
// 30 frames per second; NTSC rates become their exact fractions for MPEG output, whose encoders
// take only the rates of their table.
#pragma once

void ChooseOutputFrameRate(float fFrameRate, bool bMpegOutput, int* pnNum, int* pnDen);
