#!/usr/bin/env bash
# Split benchmark: a 1280x720 and a 1920x1080 H.264/AAC input of about 60 seconds, each split into
# 3 clips by count with split_run and, side by side, with the ffmpeg command line doing the same
# work (same codecs, size, frame rate and bit rates, the segment muxer). Prints both wall times,
# the ratio ours/ffmpeg and both peak memory figures.
#
#   bench/split/split_bench.sh [BUILD_DIR] [SECONDS]
set -euo pipefail

build=${1:-build}
seconds=${2:-60}
split_run="$build/bin/split_run"
[ -x "$split_run" ] || { echo "no $split_run: run make first" >&2; exit 1; }
for tool in ffmpeg ffprobe /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/split-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Wall seconds and peak resident kilobytes of a command, from /usr/bin/time -v.
measure() {
  local log=$1; shift
  /usr/bin/time -v "$@" >"$log.out" 2>"$log.time" || { cat "$log.out" "$log.time" >&2; return 1; }
  local wall rss
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log.time" |
         awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log.time")
  echo "$wall $rss"
}

probe() {  # probe FILE STREAM FIELD
  ffprobe -v error -select_streams "$2" -show_entries "stream=$3" -of default=nw=1:nk=1 "$1" | head -n1
}

printf '%-10s %10s %10s %7s %12s %12s %6s %6s\n' size ours_s ffmpeg_s ratio ours_MB ffmpeg_MB files ff_files
for size in 1280x720 1920x1080; do
  input="$work/input_$size.mp4"
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=$size:rate=25:duration=$seconds" \
         -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds" \
         -c:v libx264 -preset veryfast -b:v 4M -pix_fmt yuv420p -c:a aac -b:a 128k -ac 2 -shortest "$input"

  ours="$work/ours_$size"; mkdir -p "$ours"
  read -r ours_wall ours_rss < <(measure "$work/ours_$size" "$split_run" --input "$input" --output "$ours" \
                                   --mode count --clips 3)

  # The same encoding as the split: the input's codecs, size, frame rate and bit rates, one thread
  # per encoder as the engine uses, cut into three equal clips by the segment muxer.
  vrate=$(probe "$input" v:0 bit_rate)
  arate=$(probe "$input" a:0 bit_rate)
  srate=$(probe "$input" a:0 sample_rate)
  dur=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$input")
  segment=$(awk -v d="$dur" 'BEGIN { printf "%.3f", d / 3 }')
  ref="$work/ffmpeg_$size"; mkdir -p "$ref"
  read -r ff_wall ff_rss < <(measure "$work/ffmpeg_$size" ffmpeg -v error -y -i "$input" \
                               -c:v libx264 -b:v "$vrate" -r 25 -s "$size" -threads 1 \
                               -c:a aac -b:a "$arate" -ar "$srate" -ac 2 \
                               -f segment -segment_time "$segment" -reset_timestamps 1 "$ref/clip_%d.mp4")

  ratio=$(awk -v a="$ours_wall" -v b="$ff_wall" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  printf '%-10s %10.2f %10.2f %7s %12.1f %12.1f %6d %6d\n' "$size" "$ours_wall" "$ff_wall" "$ratio" \
         "$(awk -v k="$ours_rss" 'BEGIN { print k / 1024 }')" "$(awk -v k="$ff_rss" 'BEGIN { print k / 1024 }')" \
         "$(ls "$ours" | wc -l)" "$(ls "$ref" | wc -l)"
done
