/* Gives a window test the moment a load has read its input: once set, scissel_test_after_probe
 * runs (once) as soon as FFmpeg has read a file's streams, the last thing a load reads, and is
 * cleared. Linked into a test program; never part of the program users run. */
#define _GNU_SOURCE
#include <dlfcn.h>

void (*scissel_test_after_probe)(void);

int avformat_find_stream_info(void* context, void* options) {
  static int (*real)(void*, void*);
  if (!real) real = (int (*)(void*, void*))dlsym(RTLD_NEXT, "avformat_find_stream_info");
  const int result = real ? real(context, options) : -1;
  void (*after)(void) = scissel_test_after_probe;
  scissel_test_after_probe = 0;
  if (after) after();
  return result;
}
