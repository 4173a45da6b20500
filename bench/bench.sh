#!/usr/bin/env bash
# Benchmarks against the ffmpeg command line, on generated inputs:
#  1. Splits: AVI (MPEG-4 video, MP3 audio) and MP4 (H.264 video, AAC audio) inputs of SECONDS
#     seconds at 1280x720 and 1920x1080, each split into 3 clips by count with split_run and, side
#     by side, re-encoded the same way by ffmpeg with its segment muxer (the input's codecs, size,
#     frame rate, bit rates and GOP size, a key frame at each cut), once with ffmpeg's default threads and
#     once with one thread throughout. Wall time, CPU time (user + system) and peak resident memory
#     of each, medians of RUNS runs, then the ratios the split is judged by.
#  2. The D2V MPEG-2 decoder's frames per second against FFmpeg's decoder at 720x576.
#
#   bench/bench.sh [BUILD_DIR] [SECONDS]     (RUNS=3 by default; make bench runs it)
set -euo pipefail

build=${1:-build}
seconds=${2:-60}
runs=${RUNS:-3}
for program in split_run d2v_bench; do
  [ -x "$build/bin/$program" ] || { echo "no $build/bin/$program: build first (make bench does)" >&2; exit 1; }
done
split_run=$(realpath "$build/bin/split_run")
d2v_bench=$(realpath "$build/bin/d2v_bench")
for tool in ffmpeg ffprobe /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/scissel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs a command once; prints "wall cpu peak_kB" (seconds, seconds, kilobytes).
measure_once() {
  local log=$work/time.log
  if ! /usr/bin/time -o "$log" -f '%e %U %S %M' "$@" >"$work/out.log" 2>&1; then
    cat "$work/out.log" "$log" >&2
    echo "failed: $*" >&2
    return 1
  fi
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$log"
}

# Runs a command RUNS times, with OUT emptied before each run; prints the medians of each figure.
measure() {
  local out=$1; shift
  local samples=$work/samples
  : >"$samples"
  for ((run = 0; run < runs; run++)); do
    rm -rf "$out"; mkdir -p "$out"
    measure_once "$@" >>"$samples"
  done
  local column medians=()
  for column in 1 2 3; do
    medians+=("$(cut -d' ' -f"$column" "$samples" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')")
  done
  echo "${medians[*]}"
}

probe() {  # probe FILE STREAM FIELD
  ffprobe -v error -select_streams "$2" -show_entries "stream=$3" -of default=nw=1:nk=1 "$1" | head -n1
}

make_input() {  # make_input FILE SIZE KIND
  local codecs
  if [ "$3" = avi ]; then codecs=(-c:v mpeg4 -b:v 4M -c:a libmp3lame -b:a 128k)
  else codecs=(-c:v libx264 -preset veryfast -b:v 4M -c:a aac -b:a 128k); fi
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=$2:rate=25:duration=$seconds" \
         -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds" \
         "${codecs[@]}" -pix_fmt yuv420p -ac 2 -shortest "$1"
}

figures() {  # figures "wall cpu peak_kB" -> "wall s / cpu s / peak MB"
  awk '{ printf "%.2f s / %.1f s / %.0f MB", $1, $2, $3 / 1024 }' <<<"$1"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

table=$work/table
ratios=$work/ratios
echo "Split benchmark: ${seconds} s inputs into 3 clips, medians of $runs runs ($(nproc) cores)" >&2
for kind in avi mp4; do
  for size in 1280x720 1920x1080; do
    input=$work/input_$size.$kind
    echo "  generating $input" >&2
    make_input "$input" "$size" "$kind"
    label="$([ "$kind" = avi ] && echo "AVI MPEG-4/MP3" || echo "MP4 H.264/AAC") ${size#*x}p"

    echo "  $label: split_run" >&2
    ours=$(measure "$work/ours" "$split_run" --input "$input" --output "$work/ours" --mode count --clips 3)
    files=$(find "$work/ours" -type f | wc -l)
    [ "$files" -eq 3 ] || echo "  warning: split_run wrote $files files, not 3" >&2

    # The same encoding as the split: the input's codecs, size, frame rate and bit rates, the
    # split's GOP of 12 pictures, three equal clips from the segment muxer, each starting with a
    # key frame.
    vcodec=$(probe "$input" v:0 codec_name)
    acodec=$(probe "$input" a:0 codec_name)
    [ "$vcodec" = h264 ] && vcodec=libx264
    [ "$acodec" = mp3 ] && acodec=libmp3lame
    vrate=$(probe "$input" v:0 bit_rate)
    arate=$(probe "$input" a:0 bit_rate)
    srate=$(probe "$input" a:0 sample_rate)
    duration=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$input")
    segment=$(awk -v d="$duration" 'BEGIN { printf "%.3f", d / 3 }')
    encode=(-c:v "$vcodec" -b:v "$vrate" -r 25 -s "$size" -g 12 -force_key_frames "expr:gte(t,n_forced*$segment)"
            -c:a "$acodec" -b:a "$arate" -ar "$srate" -ac 2
            -f segment -segment_time "$segment" -reset_timestamps 1)
    echo "  $label: ffmpeg, default threads" >&2
    ffdefault=$(measure "$work/ff" ffmpeg -v error -y -i "$input" "${encode[@]}" "$work/ff/clip_%d.$kind")
    echo "  $label: ffmpeg, one thread" >&2
    ffone=$(measure "$work/ff" ffmpeg -v error -y -threads 1 -filter_threads 1 -filter_complex_threads 1 \
                    -i "$input" -threads 1 "${encode[@]}" "$work/ff/clip_%d.$kind")

    printf '| %s | %s | %s | %s |\n' "$label" "$(figures "$ours")" "$(figures "$ffdefault")" "$(figures "$ffone")" >>"$table"
    read -r ow oc op <<<"$ours"
    read -r dw dc dp <<<"$ffdefault"
    read -r sw sc sp <<<"$ffone"
    printf '| %s | %s | %s | %s |\n' "$label" "$(ratio "$ow" "$dw")" "$(ratio "$ow" "$sw")" "$(ratio "$op" "$dp")" >>"$ratios"
  done
done

echo
echo "| input | Scissel wall / CPU / peak | ffmpeg default threads | ffmpeg, one thread |"
echo "|---|---|---|---|"
cat "$table"
echo
echo "| input | wall / ffmpeg default | wall / ffmpeg one thread | peak / ffmpeg default peak |"
echo "|---|---|---|---|"
cat "$ratios"
echo
echo "MPEG-2 decoder, 720x576, 250 frames:"
(cd "$work" && SCISSEL_TEST_TMP="$work" "$d2v_bench" 720 576 250 1)
