// The program's entry: the class library runs the application object.
#include <signal.h>

#include "app/ScisselApp.h"
#include "platform/kit/ffmpeg_log.h"
#include "platform/win/stop_signals.h"

// The one application object, made before the entry runs. It lives here, in the program's own
// translation unit, so that the linker always keeps it.
CScisselApp g_App;

int main(int argc, char** argv) {
  // First of all: a stop signal from here on ends a run as Cancel does (the main window answers it).
  CatchStopSignals();
  SetFfmpegLog(FfmpegLog::kSilent);
  const int nResult = AfxWinMain(argc, argv);
  // Ended by a signal: the parent learns so, as if the signal had ended the program at once.
  if (const int nSignal = g_nStopSignal) {
    signal(nSignal, SIG_DFL);
    raise(nSignal);
  }
  return nResult;
}
