/* Slows the encoders of a program under test: every frame handed to an encoder waits
 * SCISSEL_TEST_FRAME_DELAY_MS first (when set), so that a split of a short input lasts long
 * enough for its progress to be watched, on a loaded or an idle machine alike. Put in front of
 * the program by a window test (LD_PRELOAD), or linked into a test program; never part of the
 * program users run. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

int avcodec_send_frame(void* context, const void* frame) {
  static int (*real)(void*, const void*);
  if (!real) real = (int (*)(void*, const void*))dlsym(RTLD_NEXT, "avcodec_send_frame");
  const char* text = getenv("SCISSEL_TEST_FRAME_DELAY_MS");
  const long delayMs = text ? atol(text) : 0;
  /* A flush (no frame) is not delayed. */
  if (frame && delayMs > 0) {
    struct timespec pause = {delayMs / 1000, (delayMs % 1000) * 1000000L};
    nanosleep(&pause, NULL);
  }
  return real ? real(context, frame) : -1;
}
