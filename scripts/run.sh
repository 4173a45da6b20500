#!/usr/bin/env bash
# Starts the program from a build folder. Until the main window exists, the command-line splitter
# is the way to cut a video: `make run ARGS="--input movie.mp4 --output out --mode count --clips 3"`.
set -euo pipefail
build=${1:-build}
shift || true
if [ -x "$build/bin/scissel" ]; then
  exec "$build/bin/scissel" "$@"
fi
if [ -x "$build/bin/split_run" ]; then
  if [ $# -eq 0 ]; then
    echo "The main window is not built yet; cut videos with the command-line splitter:"
    echo "  make run ARGS=\"--input FILE --output DIR --mode count|duration|selection [--clips N]"
    echo "                 [--seconds N] [--start S --stop S] [--width W --height H]"
    echo "                 [--resize stretch|none|keep]\""
    echo "  (or run $build/bin/split_run directly with the same options)"
    exit 0
  fi
  exec "$build/bin/split_run" "$@"
fi
echo "Nothing runnable has been built yet in $build/bin." >&2
exit 1
