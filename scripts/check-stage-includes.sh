#!/bin/sh
# Keeps the engine's stages one way: fails, naming the file, the line and the include, when a file
# of one stage folder includes a stage folder it does not use.
# Usage: check-stage-includes.sh <source root> <stage> [<stage it may include> ...]
set -eu
root=$1
stage=$2
shift 2
cd "$root"
[ -d "engine/$stage" ] || { echo "check-stage-includes: no folder engine/$stage" >&2; exit 2; }
find "engine/$stage" -type f \( -name '*.h' -o -name '*.cpp' \) -exec awk -v stage="$stage" -v uses="$*" '
  BEGIN { allowed = " " stage " " uses " " }
  match($0, /^[ \t]*#[ \t]*include[ \t]*["<]engine\/[^\/">]+\//) {
    used = substr($0, RSTART, RLENGTH)
    sub(/.*engine\//, "", used)
    sub(/\/$/, "", used)
    if (index(allowed, " " used " ") == 0) {
      header = $0
      sub(/^[ \t]*#[ \t]*include[ \t]*/, "", header)
      sub(/[ \t]*(\/\/.*)?$/, "", header)
      printf "%s:%d: error: engine/%s may not include %s; the stages it may include: %s\n", \
        FILENAME, FNR, stage, header, (uses == "" ? "none" : uses) > "/dev/stderr"
      bad = 1
    }
  }
  END { exit bad }
' {} +
