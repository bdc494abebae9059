#!/usr/bin/env bash
# Times eigenmodel against the numpy yardstick (bench/peer_numpy.py) on the
# benchmark sets P1 to P4 (made by bench/gen_shapes.py). Not run in CI.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

usage() {
  cat >&2 <<EOF
usage: bench/run_yardstick.sh [-n PAIRS] [-b BUILD_DIR] [-w WORK_DIR] [SET...]

BUILD_DIR holds the built eigenmodel and, for P4, bench/matrix_bench (default
build/ of this repository). The sets (default: P1 P2 P3 P4) are generated
once by bench/gen_shapes.py into WORK_DIR (default /tmp/yardstick) and kept
there:
  P1    100 point sets of 5,000 3-D vertices
  P2    400 point sets of 2,000 3-D vertices
  P3  2,000 point sets of 30 3-D vertices
  P4  1,000 closed curves of 200 2-D vertices
For P1 to P3 eigenmodel and bench/peer_numpy.py run alternately PAIRS times
(default 5) on the same files, each in an output directory of its own; the
script prints every pair and the median of the pairwise ratios
eigenmodel / numpy, with eigenmodel's peak memory: absolute, and net of the
process baseline (the peak on a set of two one-vertex point sets) as a
multiple of the set's raw float data. For P4 it times the float Jacobi
decomposition of the set's covariance matrix against numpy's eigh on the same
matrix. Needs Debian's python3-numpy (/usr/bin/python3) and GNU time.
EOF
  exit 2
}

pairs=5
build="$here/../build"
work=/tmp/yardstick
while getopts "n:b:w:h" opt; do
  case $opt in
    n) pairs=$OPTARG ;;
    b) build=$OPTARG ;;
    w) work=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(P1 P2 P3 P4)
py=/usr/bin/python3
bin="$(realpath "$build/eigenmodel")"
[ -x "$bin" ] || { echo "no eigenmodel in $build (build first)" >&2; exit 1; }
"$py" -c 'import numpy' 2>/dev/null || { echo "$py has no numpy (apt-get install python3-numpy)" >&2; exit 1; }
mkdir -p "$work"

# name: arguments of gen_shapes.py after the directory
declare -A gen_args=(
  [P1]="100 5000 3"
  [P2]="400 2000 3"
  [P3]="2000 30 3"
  [P4]="1000 200 2 cv"
)

make_set() {
  local name=$1
  if [ ! -f "$work/$name/.done" ]; then
    echo "generating $name (${gen_args[$name]})"
    rm -rf "${work:?}/$name"
    # shellcheck disable=SC2086
    "$py" "$here/gen_shapes.py" "$work/$name" ${gen_args[$name]}
    touch "$work/$name/.done"
  fi
}

# Seconds of wall time of one run in directory $1; the command follows.
# GNU time writes "<seconds> <peak KB>" to $1/.time.
timed() {
  local dir=$1
  shift
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && echo r | /usr/bin/time -f "%e %M" -o .time "$@" >/dev/null)
  cat "$dir/.time"
}

# Peak memory in KB of eigenmodel on a trivial set: what the process takes
# whatever the data (code, libraries, stream buffers). The median of a few runs.
baseline_kb() {
  local dir="$work/baseline" k
  mkdir -p "$dir/set"
  printf '# 6\n# 3\n# 1\n0 0 0\n' >"$dir/set/a.vx"
  printf '# 6\n# 3\n# 1\n1 2 3\n' >"$dir/set/b.vx"
  for ((k = 0; k < 3; ++k)); do
    timed "$dir/out" "$bin" "$dir/set/a.vx" "$dir/set/b.vx" | cut -d' ' -f2
  done | median
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

run_pairs() {
  local name=$1 ext
  # The first file's extension; no pipe, whose early close would end the
  # script under pipefail.
  ext=$(find "$work/$name" -maxdepth 1 -type f ! -name '.*' -print -quit)
  ext=${ext##*.}
  local files=("$work/$name"/*."$ext")
  local ratios="" mem=""
  echo "$name: ${#files[@]} files, $(du -sh "$work/$name" | cut -f1); $pairs pairs"
  for ((k = 1; k <= pairs; ++k)); do
    read -r te me < <(timed "$work/out-$name-eigenmodel" "$bin" "${files[@]}")
    read -r tp _ < <(timed "$work/out-$name-numpy" "$py" "$here/peer_numpy.py" "${files[@]}")
    local r
    r=$(awk -v a="$te" -v b="$tp" 'BEGIN { printf "%.3f", a / b }')
    printf '  pair %d: eigenmodel %6.2f s (%d MB)  numpy %6.2f s  ratio %s\n' "$k" "$te" $((me / 1024)) "$tp" "$r"
    ratios+="$r"$'\n'
    mem+="$me"$'\n'
  done
  # Raw float data: four bytes per coordinate, from the headers' counts.
  local raw
  raw=$(awk 'FNR == 2 { d = $2 } FNR == 3 { s += d * $2; nextfile } END { printf "%.4f", 4 * s / 1048576 }' "${files[@]}")
  local peak
  peak=$(printf '%s' "$mem" | median)
  printf '  %s median ratio %s (goal <= 0.5); peak memory %.1f MB for %.2f MB of float data\n' "$name" \
    "$(printf '%s' "$ratios" | median)" "$(awk -v p="$peak" 'BEGIN { print p / 1024 }')" "$raw"
  awk -v p="$peak" -v b="$base" -v r="$raw" 'BEGIN {
    net = (p - b) / 1024
    printf "  net of the %.1f MB baseline: %.1f MB = %.2f x the float data (goal <= 3)\n", b / 1024, net, net / r }'
}

# The covariance of P4 (full form, d = 400) as numpy forms it, written as a
# SquareMatrix text file for the C++ side, and numpy's eigh timed on it.
run_p4() {
  local cov="$work/P4.cov"
  local jb="$build/bench/matrix_bench"
  [ -x "$jb" ] || { echo "  P4 needs $jb (configure with -DSHAPEKIT_BENCHMARKS=ON)" >&2; return; }
  "$py" - "$work/P4" "$cov" <<'EOF'
import glob, sys, time
import numpy as np
files = sorted(glob.glob(sys.argv[1] + "/*.cv"))
X = np.stack([np.loadtxt(f, skiprows=3, dtype=np.float32).reshape(-1) for f in files])
C = X - X.mean(0)
A = (C.T @ C / len(files)).astype(np.float32)
with open(sys.argv[2], "w") as f:
    f.write("%d\n" % A.shape[0])
    np.savetxt(f, A, fmt="%.9g")
times = []
for _ in range(15):
    t = time.perf_counter(); np.linalg.eigh(A); times.append(time.perf_counter() - t)
times.sort()
print("  numpy eigh on the P4 covariance (n = %d, float32): median %.1f ms" % (A.shape[0], 1000 * times[len(times) // 2]))
EOF
  SHAPEKIT_JACOBI_MATRIX="$cov" "$jb" --benchmark_filter=BM_EigenJacobiFile --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E 'median' | sed 's/^/  /'
}

for s in "${sets[@]}"; do
  [ -n "${gen_args[$s]:-}" ] || { echo "unknown set $s" >&2; usage; }
  make_set "$s"
done
base=0
for s in "${sets[@]}"; do
  if [ "$s" != P4 ]; then
    base=$(baseline_kb)
    echo "baseline: peak memory $(awk -v b="$base" 'BEGIN { printf "%.1f", b / 1024 }') MB on two one-vertex point sets"
    break
  fi
done
for s in "${sets[@]}"; do
  if [ "$s" = P4 ]; then run_p4; else run_pairs "$s"; fi
done
