#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build over its seed corpus.
#   run-fuzz.sh BUILD FUZZ_BUILD SECONDS [RUNS]
# RUNS, when given, is a fixed number of executions per target (CI); otherwise each target runs
# SECONDS seconds. Exits non-zero when a target finds a fault; its input is kept in
# FUZZ_BUILD/crashes/<target>/.
set -euo pipefail
build=$1 fuzz_build=$2 seconds=$3 runs=${4:-}
corpus=$fuzz_build/corpus
"$build/bin/fuzz_seeds" "$corpus" >/dev/null
limit=(-max_total_time="$seconds") what="$seconds s"
if [ -n "$runs" ]; then limit=(-runs="$runs") what="$runs runs"; fi
status=0
shopt -s nullglob
targets=("$fuzz_build"/bin/*_fuzz)
[ ${#targets[@]} -gt 0 ] || { echo "run-fuzz: no fuzz targets in $fuzz_build/bin" >&2; exit 1; }
for target in "${targets[@]}"; do
  name=$(basename "$target" _fuzz)
  mkdir -p "$corpus/$name" "$fuzz_build/crashes/$name"
  log=$fuzz_build/fuzz-$name.log
  echo "fuzz: $name ($what)"
  if ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 \
     "$target" "${limit[@]}" -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
     -artifact_prefix="$fuzz_build/crashes/$name/" "$corpus/$name" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$log" | sed "s/^/  $name /" || true
  else
    echo "fuzz: $name found a fault; see $log and $fuzz_build/crashes/$name/" >&2
    tail -40 "$log" >&2
    status=1
  fi
done
exit $status
