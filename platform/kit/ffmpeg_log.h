// Where FFmpeg's own log goes. Its lines name the library's internal contexts and addresses
// ("[mov,mp4,m4a,3gp,3g2,mj2 @ 0x5581...] moov atom not found"), which tell a user nothing: every
// failure reaches the user as the program's own message instead, so by default none of the log
// reaches the terminal. Both front ends set it once at start-up, before any thread uses FFmpeg.
#pragma once

enum class FfmpegLog {
  kSilent,  // nothing of FFmpeg's log is written anywhere
  kShown,   // its warnings and errors go to stderr as FFmpeg writes them (for diagnosis)
};

void SetFfmpegLog(FfmpegLog mode);
