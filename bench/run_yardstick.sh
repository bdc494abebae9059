#!/usr/bin/env bash
# Times eigenmodel against the numpy yardstick (bench/peer_numpy.py) on the
# benchmark sets P1 to P4 (made by bench/gen_shapes.py). Not run in CI.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

usage() {
  cat >&2 <<EOF
usage: bench/run_yardstick.sh [-n PAIRS] [-e EIGENMODEL] [-b BUILD_DIR] [-w WORK_DIR] [-i SET] [SET...]

Runs EIGENMODEL (default: build-run/eigenmodel of this repository, where
the README's run command builds it, else build/eigenmodel). BUILD_DIR holds
bench/matrix_bench for P4 (default build/ of this repository, configured
with -DSHAPEKIT_BENCHMARKS=ON). The sets (default: P1 P2 P3 P4) are
generated once by bench/gen_shapes.py into WORK_DIR (default /tmp/yardstick)
and kept there:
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
matrix. Every run of the command and of matrix_bench has its kernels pinned
to the instruction set SET (sse2, avx2 or avx512; default: the widest that
/proc/cpuinfo lists), through SHAPEKIT_INSTRUCTION_SET, and the script
prints it first: a set the processor lacks makes each run of the command
and of matrix_bench fail, with the error that says so. numpy runs
on one thread, as the command does (OPENBLAS_NUM_THREADS, OMP_NUM_THREADS
and MKL_NUM_THREADS set to 1). A run that fails is reported as such, with
no figure from it, and the script goes on with the next set; the exit
status is then 1. Needs Debian's python3-numpy (/usr/bin/python3) and GNU
time.
EOF
  exit 2
}

pairs=5
eigenmodel=
build="$here/../build"
work=/tmp/yardstick
isa=
while getopts "n:e:b:w:i:h" opt; do
  case $opt in
    n) pairs=$OPTARG ;;
    e) eigenmodel=$OPTARG ;;
    b) build=$OPTARG ;;
    w) work=$OPTARG ;;
    i) isa=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
# A count of runs: a positive whole number (leading zeros read as decimal,
# no more digits than shell arithmetic holds with ease).
[[ $pairs =~ ^0*[1-9][0-9]{0,8}$ ]] || { echo "-n takes a positive whole number of pairs, not '$pairs'" >&2; usage; }
pairs=$((10#$pairs))
sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(P1 P2 P3 P4)
if [ -z "$isa" ]; then
  flags=$(grep -m1 '^flags' /proc/cpuinfo || true)
  case " $flags " in
    *" avx512f "*) isa=avx512 ;;
    *" avx2 "*) isa=avx2 ;;
    *) isa=sse2 ;;
  esac
fi
case $isa in sse2 | avx2 | avx512) ;; *) echo "-i takes sse2, avx2 or avx512, not '$isa'" >&2; usage ;; esac
export SHAPEKIT_INSTRUCTION_SET=$isa
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 MKL_NUM_THREADS=1
py=/usr/bin/python3
# shellcheck source=bench/find_eigenmodel.sh
. "$here/find_eigenmodel.sh"
bin=$(find_eigenmodel "$eigenmodel")
"$py" -c 'import numpy' 2>/dev/null || { echo "$py has no numpy (apt-get install python3-numpy)" >&2; exit 1; }
# Each run starts in an output folder of its own: the paths it is given must
# be absolute.
mkdir -p "$work"
work="$(cd "$work" && pwd)"
build="$(realpath -m "$build")"

# name: arguments of gen_shapes.py after the directory
declare -A gen_args=(
  [P1]="100 5000 3"
  [P2]="400 2000 3"
  [P3]="2000 30 3"
  [P4]="1000 200 2 cv"
)

# gen_shapes.py marks a set complete with a file .done, written last; a set
# without it is made again.
make_set() {
  local name=$1
  if [ ! -f "$work/$name/.done" ]; then
    echo "generating $name (${gen_args[$name]})"
    rm -rf "${work:?}/$name"
    # shellcheck disable=SC2086
    "$py" "$here/gen_shapes.py" "$work/$name" ${gen_args[$name]}
  fi
}

# One run in directory $1 of the command that follows: prints "<seconds of
# wall time> <peak KB>" when it succeeds; when it fails, prints nothing (its
# error text goes to standard error) and returns its status.
timed() {
  local dir=$1 rc=0
  shift
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && echo r | /usr/bin/time -f "%e %M" -o .time "$@" >/dev/null) || rc=$?
  [ $rc -eq 0 ] || return $rc
  cat "$dir/.time"
}

# Peak memory in KB of eigenmodel on a trivial set: what the process takes
# whatever the data (code, libraries, stream buffers). The median of a few
# runs; fails with the status of the first that fails.
baseline_kb() {
  local dir="$work/baseline" k run peaks=""
  mkdir -p "$dir/set"
  printf '# 6\n# 3\n# 1\n0 0 0\n' >"$dir/set/a.vx"
  printf '# 6\n# 3\n# 1\n1 2 3\n' >"$dir/set/b.vx"
  for ((k = 0; k < 3; ++k)); do
    run=$(timed "$dir/out" "$bin" "$dir/set/a.vx" "$dir/set/b.vx") || return
    peaks+="${run#* }"$'\n'
  done
  printf '%s' "$peaks" | median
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
  local k run te me tp
  for ((k = 1; k <= pairs; ++k)); do
    run=$(timed "$work/out-$name-eigenmodel" "$bin" "${files[@]}") ||
      { echo "  pair $k: eigenmodel FAILED with status $?; $name not measured"; return 1; }
    read -r te me <<<"$run"
    run=$(timed "$work/out-$name-numpy" "$py" "$here/peer_numpy.py" "${files[@]}") ||
      { echo "  pair $k: numpy FAILED with status $?; $name not measured"; return 1; }
    read -r tp _ <<<"$run"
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
  if [ -n "$base" ]; then
    awk -v p="$peak" -v b="$base" -v r="$raw" 'BEGIN {
      net = (p - b) / 1024
      printf "  net of the %.1f MB baseline: %.1f MB = %.2f x the float data (goal <= 3)\n", b / 1024, net, net / r }'
  else
    echo "  net of the baseline: not known (the baseline failed)"
  fi
}

# The covariance of P4 (full form, d = 400) as numpy forms it, written as a
# SquareMatrix text file for the C++ side, and numpy's eigh timed on it.
run_p4() {
  local cov="$work/P4.cov"
  local jb="$build/bench/matrix_bench"
  echo "P4: the float Jacobi decomposition of its covariance and numpy's eigh"
  [ -x "$jb" ] || { echo "  NOT RUN: it needs $jb (configure $build with -DSHAPEKIT_BENCHMARKS=ON)"; return 1; }
  "$py" - "$work/P4" "$cov" <<'EOF' || { echo "  the numpy side FAILED with status $?"; return 1; }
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
  local report rc=0
  report=$(SHAPEKIT_JACOBI_MATRIX="$cov" "$jb" --benchmark_filter=BM_EigenJacobiFile --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>&1) || rc=$?
  # A benchmark that skips itself with an error exits 0 but reports no median.
  if [ $rc -ne 0 ] || ! grep -q median <<<"$report"; then
    echo "  $(basename "$jb") FAILED (status $rc):"
    printf '%s\n' "$report" | tail -n 5 | sed 's/^/    /'
    return 1
  fi
  grep median <<<"$report" | sed 's/^/  /'
}

for s in "${sets[@]}"; do
  [ -n "${gen_args[$s]:-}" ] || { echo "unknown set $s" >&2; usage; }
  make_set "$s"
done
echo "instruction set of the command's kernels: $isa (SHAPEKIT_INSTRUCTION_SET=$isa, every run)"
status=0
base=
for s in "${sets[@]}"; do
  if [ "$s" != P4 ]; then
    if base=$(baseline_kb); then
      echo "baseline: peak memory $(awk -v b="$base" 'BEGIN { printf "%.1f", b / 1024 }') MB on two one-vertex point sets"
    else
      echo "baseline: eigenmodel FAILED with status $? on two one-vertex point sets"
      base=
      status=1
    fi
    break
  fi
done
for s in "${sets[@]}"; do
  if [ "$s" = P4 ]; then run_p4 || status=1; else run_pairs "$s" || status=1; fi
done
exit $status
