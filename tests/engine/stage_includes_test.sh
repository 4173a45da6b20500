#!/bin/sh
# The stage include check on a generated engine tree: includes of a stage's own folder and of the
# stages it uses pass; an include of any other stage fails with its file, line and header named.
# Usage: stage_includes_test.sh <check script> <scratch folder>
set -u
check=$1
tree=$2/stage_includes_test
rm -rf "$tree"
mkdir -p "$tree/engine/planning/deep" "$tree/engine/building"
failures=0

expect() {  # expect <want: pass|fail> <text the message must hold or ""> <check arguments...>
  want=$1 text=$2
  shift 2
  if out=$(sh "$check" "$tree" "$@" 2>&1); then got=pass; else got=fail; fi
  if [ "$got" != "$want" ] || { [ -n "$text" ] && ! printf '%s' "$out" | grep -qF -- "$text"; }; then
    echo "FAILED: check $* gave $got, wanted $want with '$text'; output: $out"
    failures=$((failures + 1))
  fi
}

printf '#include "engine/planning/SplitPlan.h"\n#include "engine/shared/WaveFormat.h"\n' > "$tree/engine/planning/Good.cpp"
printf '#include "engine/planning/SplitPlan.h"\n' > "$tree/engine/building/Good.cpp"
expect pass "" planning shared
expect pass "" building planning shared
expect fail 'engine/planning/Good.cpp:2: error: engine/planning may not include "engine/shared/WaveFormat.h"' planning

printf '// one above\n\n  #  include <engine/building/GraphSplitter.h>  // why not\n' > "$tree/engine/planning/deep/Bad.h"
expect fail 'engine/planning/deep/Bad.h:3: error: engine/planning may not include <engine/building/GraphSplitter.h>; the stages it may include: shared' planning shared
expect pass "" planning shared building
expect fail "no folder engine/running" running planning

rm -rf "$tree"
[ "$failures" -eq 0 ] && echo "all stage include checks behave"
exit "$failures"
