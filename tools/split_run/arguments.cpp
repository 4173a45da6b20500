/*
 * Turns split_run's command line into SPLIT_OPTIONS and says which request it makes: split, help,
 * version or refused. ParseArguments walks argv once, storing each value into the options and its
 * raw text into a Typed record. A value that does not parse is refused at once. Range and
 * cross-flag checks wait for CheckValues after the last flag. The NumberField table drives both
 * those checks and the ranges printed by HelpText, so the help and the error messages always quote
 * the same limits.
 */
#include "tools/split_run/arguments.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "resources/ProgramVersion.h"

namespace {

// A number flag's field: its range and what it is, for the messages.
struct NumberField {
  const char* flag;
  double low;
  double high;
  // Both text fields are pasted into the out-of-range message, so "what" reads as the start of a
  // sentence the range completes.
  const char* what;  // "the number of clips must be"
  const char* unit;  // after the range, "" or " seconds"
};

constexpr NumberField kClipsField{"--clips", kMinClips, kMaxClips, "the number of clips must be", ""};
constexpr NumberField kSecondsField{"--seconds", kMinClipSeconds, kMaxClipSeconds, "the length of a clip must be",
                                    " seconds"};
constexpr NumberField kStartField{"--start", 0, kMaxSelectionTime, "the selection's start must be", " seconds"};
constexpr NumberField kStopField{"--stop", 0, kMaxSelectionTime, "the selection's stop must be", " seconds"};
constexpr NumberField kWidthField{"--width", kMinFrameSide, kMaxFrameSide, "the clips' width must be", " pixels"};
constexpr NumberField kHeightField{"--height", kMinFrameSide, kMaxFrameSide, "the clips' height must be", " pixels"};

std::string Number(double value) {
  char text[32];
  // "%.10g" drops trailing zeros, so 2 prints as "2" and 0.5 as "0.5" instead of "2.000000".
  std::snprintf(text, sizeof(text), "%.10g", value);
  return text;
}

// With the seconds unit this gives "LOW to HIGH seconds"; count fields have an empty unit, so
// nothing follows HIGH.
std::string Range(const NumberField& field) { return Number(field.low) + " to " + Number(field.high) + field.unit; }

bool ParseInt(const char* text, int* value) {
  char* end = nullptr;
  errno = 0;
  // strtol skips leading spaces but sets end on the first character it cannot use. So "12abc"
  // stops at 'a' and is refused by the *end test, and "" leaves end == text. The bound of
  // ±2147483647 keeps the value inside int even where long is 64 bits.
  long v = std::strtol(text, &end, 10);
  if (errno || end == text || *end || v < -2147483647L || v > 2147483647L) return false;
  *value = static_cast<int>(v);
  return true;
}

bool ParseDouble(const char* text, double* value) {
  char* end = nullptr;
  errno = 0;
  // "nan" and "inf" parse here without errno; they are caught later by OutOfRange, where every
  // comparison with NaN is false.
  double v = std::strtod(text, &end);
  if (errno || end == text || *end) return false;
  *value = v;
  return true;
}

struct NamedMode {
  const char* name;
  int mode;
};
constexpr NamedMode kSplitModes[] = {
    {"count", SPLIT_BY_COUNT}, {"duration", SPLIT_BY_DURATION}, {"selection", SPLIT_BY_SELECTION}};
constexpr NamedMode kResizeModes[] = {{"stretch", RESIZE_STRETCH}, {"keep", RESIZE_KEEP_RATIO}, {"none", RESIZE_NONE}};

// Matching is exact and case-sensitive, so "Count" is refused. The array size is fixed at three to
// match both mode tables.
bool Choose(const char* value, const NamedMode (&modes)[3], int* mode) {
  for (const NamedMode& m : modes)
    if (!std::strcmp(value, m.name)) {
      *mode = m.mode;
      return true;
    }
  return false;
}

// The value as typed, when one was given, outside the field's range (NaN included).
bool OutOfRange(const char* given, double value, const NumberField& field, std::string* error) {
  // A flag that was not given is never range-checked, so defaults and values left by earlier steps
  // pass unchecked.
  if (!given || (value >= field.low && value <= field.high)) return false;
  *error = std::string(field.flag) + " " + given + " is out of range: " + field.what + " " + Range(field);
  return true;
}

// The values as typed, for the messages; null when the flag was not given.
struct Typed {
  const char* mode = nullptr;
  const char* clips = nullptr;
  const char* seconds = nullptr;
  const char* start = nullptr;
  const char* stop = nullptr;
  const char* width = nullptr;
  const char* height = nullptr;
  const char* resize = nullptr;
};

// Checks once every flag is read, so that a --help after a wrong value still shows the help.
bool CheckValues(const SPLIT_OPTIONS& o, const Typed& typed, std::string* error) {
  // --mode is tested through its typed text because nSplitMode has no value that means "not
  // given".
  if (o.strInputPath.IsEmpty() || o.strOutputFolder.IsEmpty() || !typed.mode) {
    *error = "--input, --output and --mode are required";
    return false;
  }
  // Every value given is held to its field's range, used by the mode or not, as the window holds
  // its fields; the size only where a resize mode uses it.
  const bool sizeUsed = o.nResizeMode != RESIZE_NONE;
  if (OutOfRange(typed.clips, o.nClips, kClipsField, error) ||
      OutOfRange(typed.seconds, o.nSeconds, kSecondsField, error) ||
      OutOfRange(typed.start, o.dSelectionStart, kStartField, error) ||
      OutOfRange(typed.stop, o.dSelectionStop, kStopField, error) ||
      (sizeUsed && OutOfRange(typed.width, o.nWidth, kWidthField, error)) ||
      (sizeUsed && OutOfRange(typed.height, o.nHeight, kHeightField, error)))
    return false;
  // Only stop before start is refused here; equal times reach the planner.
  if (o.nSplitMode == SPLIT_BY_SELECTION) {
    if (!typed.start || !typed.stop) {
      *error = "--mode selection needs --start and --stop";
      return false;
    }
    if (o.dSelectionStop < o.dSelectionStart) {
      *error = std::string("--stop ") + typed.stop + " comes before --start " + typed.start +
               ": the stop must come at least 2 seconds after the start";
      return false;
    }
  }
  // Here sizeUsed means stretch or keep, which can only come from a --resize flag, so typed.resize
  // holds its text for the message.
  if (sizeUsed && !(typed.width && typed.height)) {
    *error = std::string("--resize ") + typed.resize + " needs --width and --height";
    return false;
  }
  // A size without a resize mode would be dropped without a word, and the clips written at the
  // input's size: refused, so the run that was meant is one flag away.
  if (!sizeUsed && (typed.width || typed.height)) {
    *error = std::string(typed.width ? "--width" : "--height") +
             " is used only with --resize stretch or --resize keep; without one the clips keep the input's size";
    return false;
  }
  return true;
}

}  // namespace

std::string UsageText() {
  return "usage: split_run --input FILE --output DIR --mode count|duration|selection [--clips N] [--seconds N]\n"
         "                 [--start S --stop S] [--resize stretch|keep|none --width W --height H] [--verbose]\n"
         "       split_run --help | --version\n";
}

std::string HelpText() {
  const std::string clips = Range(kClipsField), seconds = Range(kSecondsField), times = Range(kStartField),
                    side = Range(kWidthField);
  // Flag and what it does; a description's further lines are indented under its first.
  const std::pair<const char*, std::string> options[] = {
      {"--input FILE", "the video to split (required)"},
      {"--output DIR", "the existing folder the clips are written into (required)"},
      {"--mode MODE", "count, duration or selection (required)"},
      {"--clips N", "count mode: the number of clips (default 2; " + clips + ")"},
      {"--seconds N", "duration mode: the length of a clip (default 5; " + seconds + ")"},
      {"--start S", "selection mode: where the clip starts (" + times + ")"},
      {"--stop S", "selection mode: where the clip stops (" + times + ")"},
      {"--resize MODE",
       "none: the clips keep the input's size (default);\n"
       "stretch: the clips are W x H; keep: the picture keeps its proportions in W x H"},
      {"--width W", "the clips' width, used with --resize stretch or keep (" + side + ")"},
      {"--height H", "the clips' height, used with --resize stretch or keep (" + side +
                         ")\n"
                         "(both are taken down to a multiple of 4)"},
      {"--verbose", "also show the media library's own warnings and errors"},
      {"-h, --help", "show this help and exit"},
      {"--version", "show the version and exit"},
  };
  // UsageText opens the help, so both texts must name the same flags.
  std::string text = UsageText() +
                     "\n"
                     "Splits a video into clips and re-encodes them, with the same split job as the window.\n"
                     "The clips are written into DIR and named after the input: NAME_1.EXT, NAME_2.EXT, ...,\n"
                     "or NAME_clip.EXT for a selection.\n"
                     "\n"
                     "Modes:\n"
                     "  count       clips of equal length; --clips gives how many\n"
                     "  duration    a clip every --seconds seconds; the last clip takes a rest shorter than 2 seconds\n"
                     "  selection   one clip from --start to --stop (at least 2 seconds long)\n"
                     "\n"
                     "Options:\n";
  constexpr size_t kFlagColumn = 18;
  const std::string indent(2 + kFlagColumn, ' ');
  // Each flag is padded to column 20, the two leading spaces plus kFlagColumn. A newline inside a
  // description is followed by the same 20 spaces, so later lines align under the first. A flag
  // longer than 18 characters would be cut by resize; the longest here is 13.
  for (const auto& [flag, what] : options) {
    std::string line = std::string("  ") + flag;
    line.resize(2 + kFlagColumn, ' ');
    for (char c : what) line += c == '\n' ? "\n" + indent : std::string(1, c);
    text += line + "\n";
  }
  return text +
         "\n"
         "Exit status: 0 every planned clip was written; 1 the run failed, was stopped or wrote fewer clips\n"
         "than planned; 2 bad arguments or a refused input.\n";
}

// The program name and version macros are joined with the literals at compile time into one
// string.
std::string VersionText() { return "split_run (" SCISSEL_PROGRAM_NAME ") " SCISSEL_VERSION "\n"; }

Request ParseArguments(int argc, char** argv, Arguments* args, std::string* error) {
  SPLIT_OPTIONS* o = &args->options;
  Typed typed;
  // A flag given twice keeps its last value, and the typed pointer follows it.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Help and version win over everything read so far. They also win over out-of-range values,
    // which are only checked at the end, but not over an unparseable value before them, which has
    // already returned.
    if (arg == "--help" || arg == "-h") return Request::kHelp;
    if (arg == "--version") return Request::kVersion;
    if (arg == "--verbose") {
      args->verbose = true;
      continue;
    }
    static const char* const kValueFlags[] = {"--input", "--output", "--mode",  "--clips",  "--seconds",
                                              "--start", "--stop",   "--width", "--height", "--resize"};
    bool known = false;
    // The name is checked before its value is taken, so a misspelt flag is reported by name rather
    // than as a missing value.
    for (const char* flag : kValueFlags) known = known || arg == flag;
    if (!known) {
      *error = "unknown option " + arg;
      return Request::kRefused;
    }
    if (i + 1 >= argc) {
      *error = "missing value after " + arg;
      return Request::kRefused;
    }
    // The next word is always consumed as the value, even if it starts with "--". So "--input
    // --output" sets the input path to "--output".
    const char* value = argv[++i];
    const NumberField* number = nullptr;
    bool ok = true;
    if (arg == "--input") {
      o->strInputPath = value;
    } else if (arg == "--output") {
      o->strOutputFolder = value;
    } else if (arg == "--mode") {
      // typed.mode is set even when Choose fails, but the refusal returns before that text is
      // used.
      ok = Choose(typed.mode = value, kSplitModes, &o->nSplitMode);
      if (!ok) *error = std::string("--mode takes count, duration or selection, not '") + value + "'";
    } else if (arg == "--resize") {
      ok = Choose(typed.resize = value, kResizeModes, &o->nResizeMode);
      if (!ok) *error = std::string("--resize takes stretch, keep or none, not '") + value + "'";
    } else if (arg == "--clips") {
      number = &kClipsField;
      ok = ParseInt(typed.clips = value, &o->nClips);
    } else if (arg == "--seconds") {
      number = &kSecondsField;
      ok = ParseInt(typed.seconds = value, &o->nSeconds);
    } else if (arg == "--start") {
      number = &kStartField;
      ok = ParseDouble(typed.start = value, &o->dSelectionStart);
    } else if (arg == "--stop") {
      number = &kStopField;
      ok = ParseDouble(typed.stop = value, &o->dSelectionStop);
    } else if (arg == "--width") {
      number = &kWidthField;
      ok = ParseInt(typed.width = value, &o->nWidth);
    } else if (arg == "--height") {
      number = &kHeightField;
      ok = ParseInt(typed.height = value, &o->nHeight);
    }
    if (!ok) {
      // Mode and resize failures have written their own message above. Input and output never
      // fail, so number is null only for those flags and errors already set.
      if (number)
        *error = arg + " takes " + (number == &kStartField || number == &kStopField ? "a number" : "a whole number") +
                 " from " + Range(*number) + ", not '" + value + "'";
      return Request::kRefused;
    }
  }
  // Reaching here means every flag parsed; CheckValues alone decides between a split and a
  // refusal.
  return CheckValues(*o, typed, error) ? Request::kSplit : Request::kRefused;
}
