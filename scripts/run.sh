#!/usr/bin/env bash
# Starts the program from a build folder (the newest entry point that exists).
set -euo pipefail
build=${1:-build}
for exe in scissel split_run; do
  if [ -x "$build/bin/$exe" ]; then
    if [ "$exe" = split_run ]; then
      echo "The main window is not built yet; the command-line splitter is available:" >&2
      exec "$build/bin/$exe" --help
    fi
    exec "$build/bin/$exe"
  fi
done
echo "Nothing runnable has been built yet in $build/bin." >&2
exit 1
