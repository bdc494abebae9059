#!/usr/bin/env bash
# Times the eigenmodel command end to end on large synthetic sets.
#
#   bench/run_eigenmodel.sh [EIGENMODEL_BINARY] [WORK_DIRECTORY]
#
# Defaults: build/eigenmodel and /tmp/eigenmodel-bench. The sets are generated
# once by bench/gen_shapes.py and kept in the work directory; each run writes
# its outputs in a directory of its own there. Not run in CI.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$(realpath "${1:-$here/../build/eigenmodel}")"
work="${2:-/tmp/eigenmodel-bench}"
[ -x "$bin" ] || { echo "no eigenmodel binary at $bin (build first)" >&2; exit 1; }
mkdir -p "$work"

# name count vertices dimension kind: what the run exercises
cases=(
  "points 200 10000 3 vx"   # 200 point sets of 30,000 coordinates: reduced form
  "curves 2000 50 2 cv"     # 2,000 curves of 100 coordinates: full form
  "meshes 100 2000 3 tm"    # 100 triangle meshes of 6,000 coordinates: reduced form
)

for c in "${cases[@]}"; do
  read -r name count vertices dimension kind <<<"$c"
  set_dir="$work/$name-$count-$vertices-$dimension"
  if [ ! -f "$set_dir/.done" ]; then
    echo "generating $name: $count shapes, $vertices vertices, dimension $dimension ($kind)"
    rm -rf "$set_dir"
    python3 "$here/gen_shapes.py" "$set_dir" "$count" "$vertices" "$dimension" "$kind"
    touch "$set_dir/.done"
  fi
  out="$work/out-$name"
  rm -rf "$out" && mkdir -p "$out"
  start=$(date +%s.%N)
  if ! (cd "$out" && echo run | "$bin" "$set_dir"/shape_* >/dev/null); then
    echo "$name: eigenmodel failed (status above)" >&2
    continue
  fi
  end=$(date +%s.%N)
  printf '%-8s %5d shapes x %6d vertices x %d: %8.2f s, %d files written\n' \
    "$name" "$count" "$vertices" "$dimension" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" "$(ls "$out" | wc -l)"
done
