/* For the open and openat of a preloaded shim: the mode argument, read only when the flags say one
 * was passed, as the C library does. */
#pragma once

#include <fcntl.h>
#include <stdarg.h>
#include <sys/types.h>

#define MODE_ARGUMENT(flags, mode)         \
  mode_t mode = 0;                         \
  if ((flags) & (O_CREAT | __O_TMPFILE)) { \
    va_list ap;                            \
    va_start(ap, flags);                   \
    mode = va_arg(ap, mode_t);             \
    va_end(ap);                            \
  }
