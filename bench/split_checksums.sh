#!/usr/bin/env bash
# Stream checksums of the clips split_run makes from a fixed set of generated inputs, one line per
# clip ("case clip file-hash stream-hashes..."), so that two builds can be compared: any change to how the engine
# converts, encodes or cuts shows up as a different line.
#
#   bench/split_checksums.sh [BUILD_DIR] > sums.txt ; diff old.txt sums.txt
set -euo pipefail

build=${1:-build}
split_run=$(realpath "$build/bin/split_run")
work=$(mktemp -d "${TMPDIR:-/tmp}/scissel-sums.XXXXXX")
trap 'rm -rf "$work"' EXIT

make_input() {  # make_input FILE SIZE RATE SECONDS CODEC-ARGS...
  local file=$1 size=$2 rate=$3 seconds=$4
  shift 4
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=$size:rate=$rate:duration=$seconds" \
         -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds" \
         "$@" -pix_fmt yuv420p -ac 2 -shortest "$file"
}

make_input "$work/in.avi" 640x360 25 6 -c:v mpeg4 -b:v 2M -c:a libmp3lame -b:a 128k
make_input "$work/in.mp4" 640x360 25 6 -c:v libx264 -preset veryfast -b:v 2M -c:a aac -b:a 128k
make_input "$work/in.mpg" 352x288 25 6 -c:v mpeg1video -b:v 2M -c:a mp2 -b:a 192k
# Odd geometry (a width that is no multiple of 4) at an NTSC rate: the frame rate changer repeats
# and drops, the scaler works on padded rows.
make_input "$work/odd.avi" 318x238 30000/1001 5 -c:v mpeg4 -b:v 1M -c:a libmp3lame -b:a 96k

run() {  # run CASE INPUT SPLIT-ARGS...
  local name=$1 input=$2
  shift 2
  local out=$work/out_$name
  mkdir -p "$out"
  "$split_run" --input "$input" --output "$out" "$@" >/dev/null
  local clip
  for clip in $(find "$out" -type f | sort); do
    printf '%s %s file=%s %s\n' "$name" "$(basename "$clip")" "$(md5sum <"$clip" | cut -c1-32)" \
      "$(ffmpeg -v error -i "$clip" -map 0 -c copy -f streamhash -hash md5 - | tr '\n' ' ')"
  done
}

run avi_count "$work/in.avi" --mode count --clips 3
run mp4_count "$work/in.mp4" --mode count --clips 3
run mpg_count "$work/in.mpg" --mode count --clips 3
run avi_selection "$work/in.avi" --mode selection --start 1.5 --stop 4.2
# (A scaled H.264 output is left out: the H.264 encoder's output at a scaled size was seen to
# change with the contents of freed memory, MALLOC_PERTURB_, even with the same build.)
run avi_keep "$work/in.avi" --mode duration --seconds 2 --resize keep --width 320 --height 320
run odd_count "$work/odd.avi" --mode count --clips 2
run odd_stretch "$work/odd.avi" --mode count --clips 2 --resize stretch --width 352 --height 288
