#include "tools/split_run/arguments.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool ParseInt(const char* text, int* value) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno || end == text || *end || v < -2147483647L || v > 2147483647L) return false;
  *value = static_cast<int>(v);
  return true;
}

bool ParseDouble(const char* text, double* value) {
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text, &end);
  if (errno || end == text || *end) return false;
  *value = v;
  return true;
}

}  // namespace

void Usage() {
  std::fprintf(stderr,
               "usage: split_run --input FILE --output DIR --mode count|duration|selection [--clips N] "
               "[--seconds N] [--start S --stop S] [--width W --height H] [--resize stretch|none|keep]\n");
}

bool ParseArguments(int argc, char** argv, SPLIT_OPTIONS* o, std::string* error) {
  bool haveMode = false, haveStart = false, haveStop = false, haveWidth = false, haveHeight = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) {
      *error = "missing value after " + arg;
      return false;
    }
    const char* value = argv[++i];
    bool ok = true;
    if (arg == "--input") {
      o->strInputPath = value;
    } else if (arg == "--output") {
      o->strOutputFolder = value;
    } else if (arg == "--mode") {
      haveMode = true;
      if (!std::strcmp(value, "count"))
        o->nSplitMode = SPLIT_BY_COUNT;
      else if (!std::strcmp(value, "duration"))
        o->nSplitMode = SPLIT_BY_DURATION;
      else if (!std::strcmp(value, "selection"))
        o->nSplitMode = SPLIT_BY_SELECTION;
      else
        ok = false;
    } else if (arg == "--clips") {
      ok = ParseInt(value, &o->nClips);
    } else if (arg == "--seconds") {
      ok = ParseInt(value, &o->nSeconds);
    } else if (arg == "--start") {
      ok = haveStart = ParseDouble(value, &o->dSelectionStart);
    } else if (arg == "--stop") {
      ok = haveStop = ParseDouble(value, &o->dSelectionStop);
    } else if (arg == "--width") {
      ok = haveWidth = ParseInt(value, &o->nWidth);
    } else if (arg == "--height") {
      ok = haveHeight = ParseInt(value, &o->nHeight);
    } else if (arg == "--resize") {
      if (!std::strcmp(value, "stretch"))
        o->nResizeMode = RESIZE_STRETCH;
      else if (!std::strcmp(value, "none"))
        o->nResizeMode = RESIZE_NONE;
      else if (!std::strcmp(value, "keep"))
        o->nResizeMode = RESIZE_KEEP_RATIO;
      else
        ok = false;
    } else {
      *error = "unknown option " + arg;
      return false;
    }
    if (!ok) {
      *error = "bad value '" + std::string(value) + "' for " + arg;
      return false;
    }
  }
  if (o->strInputPath.IsEmpty() || o->strOutputFolder.IsEmpty() || !haveMode) {
    *error = "--input, --output and --mode are required";
    return false;
  }
  if (o->nSplitMode == SPLIT_BY_SELECTION && !(haveStart && haveStop)) {
    *error = "--mode selection needs --start and --stop";
    return false;
  }
  if (o->nResizeMode != RESIZE_NONE && !(haveWidth && haveHeight)) {
    *error = "--resize stretch and keep need --width and --height";
    return false;
  }
  return true;
}
