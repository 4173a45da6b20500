// split_run's command line: the flags and their values, read into the window's settings and held
// to the window's field ranges, and the texts of --help and --version.
#pragma once

#include <string>

#include "engine/planning/SplitPlan.h"

// What the command line asks for.
enum class Request {
  kSplit,
  kHelp,
  kVersion,
  kRefused,  // bad arguments; the error says which and why
};

struct Arguments {
  SPLIT_OPTIONS options;
  bool verbose = false;  // FFmpeg's own log is shown too
};

// Reads the command line. --help, -h and --version win as soon as they are reached; a bad flag,
// a value that is not a number, a value outside its field's range or a size without a resize mode
// gives kRefused with one line that names the flag, the value and what it may be.
Request ParseArguments(int argc, char** argv, Arguments* args, std::string* error);

// The one-line synopsis, the whole help (every option, its default and range, what each mode
// does) and the version line.
std::string UsageText();
std::string HelpText();
std::string VersionText();
