#!/usr/bin/env bash
# Runs every built harness (the readers' and the operations') for a bounded
# time.
#
#   fuzz/run.sh BUILD_DIR SECONDS [HARNESS...]
#   fuzz/run.sh BUILD_DIR runs=N [HARNESS...]    (N executions each)
#
# BUILD_DIR is a tree configured with -DSHAPEKIT_FUZZ=ON and clang. Each
# harness keeps its corpus in BUILD_DIR/fuzz-corpus/<harness> (seeded from
# examples/, tests/fixtures/ and fuzz/seeds/ on the first run) and writes the
# inputs it fails on to BUILD_DIR/fuzz-findings/. Exits non-zero when any
# harness failed or is not built; the last lines of its log are printed.
# A finding worth keeping goes into tests/fixtures/fuzz/, where the replay
# tests of the ordinary test suite run it from then on.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?build directory}" && pwd)"
limit="${2:?seconds or runs=N}"
shift 2

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  harnesses=(pointset_fuzzer trimesh_fuzzer stack_fuzzer dataset_fuzzer loadfile_fuzzer operations_fuzzer
    stream_fuzzer)
fi

case "$limit" in
  runs=*) bound=(-runs="${limit#runs=}") ;;
  *) bound=(-max_total_time="$limit") ;;
esac

# The same folders as the replay tests of fuzz/CMakeLists.txt.
seeds=("$root/examples" "$root/tests/fixtures" "$root/fuzz/seeds")
findings="$build/fuzz-findings"
mkdir -p "$findings"
# The loading harness writes a file per execution: memory-backed when possible.
scratch="$(mktemp -d /dev/shm/shapekit-fuzz.XXXXXX 2>/dev/null || mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=()
for h in "${harnesses[@]}"; do
  bin="$build/fuzz/$h"
  if [ ! -x "$bin" ]; then
    echo "== $h: no program $bin (configure with -DSHAPEKIT_FUZZ=ON and build)"
    failed+=("$h")
    continue
  fi
  corpus="$build/fuzz-corpus/$h"
  mkdir -p "$corpus"
  log="$build/fuzz-$h.log"
  echo "== $h (${limit})"
  # -timeout catches hangs, -malloc_limit_mb any single allocation sized from a
  # claim rather than from the input, -rss_limit_mb a slow build-up.
  if (cd "$findings" && TMPDIR="$scratch" "$bin" "${bound[@]}" -timeout=10 -rss_limit_mb=2048 \
        -malloc_limit_mb=512 -max_len=8192 -dict="$root/fuzz/shapes.dict" -print_final_stats=1 \
        -artifact_prefix="$findings/$h-" "$corpus" "${seeds[@]}") >"$log" 2>&1; then
    grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|Done)" "$log" || true
    grep -E "^#[0-9]+ +DONE" "$log" | tail -1 || true
  else
    failed+=("$h")
    tail -n 60 "$log"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "failing harnesses: ${failed[*]} (inputs in $findings)"
  exit 1
fi
