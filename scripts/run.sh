#!/usr/bin/env bash
# Starts the program from a build folder: `make run` opens the main window. The program takes no
# command line; with arguments (`make run ARGS="--input movie.mp4 --output out --mode count
# --clips 3"`) the command-line splitter runs instead, the same split engine without a window.
set -euo pipefail
build=${1:-build}
shift || true
if [ $# -eq 0 ]; then
  if [ -x "$build/bin/scissel" ]; then
    exec "$build/bin/scissel"
  fi
  echo "The program has not been built yet in $build/bin." >&2
  exit 1
fi
if [ -x "$build/bin/split_run" ]; then
  exec "$build/bin/split_run" "$@"
fi
echo "The command-line splitter has not been built yet in $build/bin." >&2
exit 1
