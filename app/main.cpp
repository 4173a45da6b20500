// The program's entry: the class library runs the application object.
#include "app/ScisselApp.h"

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_ERROR);
  return AfxWinMain(argc, argv);
}
