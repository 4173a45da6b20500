// The program's entry: the class library runs the application object.
#include "app/ScisselApp.h"

extern "C" {
#include <libavutil/log.h>
}

// The one application object, made before the entry runs. It lives here, in the program's own
// translation unit, so that the linker always keeps it.
CScisselApp g_App;

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_ERROR);
  return AfxWinMain(argc, argv);
}
