#!/usr/bin/env bash
# Times the eigenmodel command end to end on large synthetic sets. Not run in
# CI.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

usage() {
  cat >&2 <<EOF
usage: bench/run_eigenmodel.sh [EIGENMODEL [WORK_DIR]]
       bench/run_eigenmodel.sh "" WORK_DIR

Runs EIGENMODEL (default, and when it is given as "": build-run/eigenmodel
of this repository, where the README's run command builds it, else
build/eigenmodel) once on each of three sets: 200 point sets of 10,000 3-D
vertices (reduced form), 2,000 closed curves of 50 2-D vertices (full form)
and 100 triangle meshes of 2,000 vertices (reduced form). The sets are
generated once by bench/gen_shapes.py into WORK_DIR (default
/tmp/eigenmodel-bench) and kept there; each run writes its outputs in a
directory of its own there. The first argument is always EIGENMODEL: to give
only a work folder, give "" before it, as in the second form. Each set is
labelled with the number of shapes run. A run that fails does not stop the
others and is reported with no time; the exit status is then 1. Stopped
(Ctrl-C, kill, a closed terminal), the script stops the generator or the
command it is waiting for, removes a set it had not finished making, and
ends by the signal. Needs Debian's python3-numpy (/usr/bin/python3).
EOF
  exit 2
}

case ${1:-} in -h | --help | -*) usage ;; esac
[ $# -le 2 ] || usage

# The process the script waits for (the generator or the command), and the
# set folder it is making: when the script is stopped, the one is stopped
# and the other removed, then the script ends by the signal. Children started
# in the background ignore Ctrl-C, so they get SIGTERM; the command then
# removes the temporary of the file it is writing, and the generator what it
# wrote. The traps are set before the checks, whose own children would
# otherwise keep a Ctrl-C from ending the script. Bash ignores SIGQUIT
# itself whatever its traps say, so the signal that ends the script is sent
# by a program that takes the shell's place: sent by the shell, SIGQUIT
# left the script running on to the next set.
child=
making=
# shellcheck disable=SC2317  # called by the traps
stopped() {
  trap - INT TERM HUP QUIT
  if [ -n "$child" ]; then
    kill -TERM "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  fi
  if [ -n "$making" ]; then
    rm -rf "$making"
    echo "run_eigenmodel.sh: stopped; the unfinished set $making removed" >&2
  else
    echo "run_eigenmodel.sh: stopped" >&2
  fi
  exec kill -s "$1" $$
}
for s in INT TERM HUP QUIT; do
  # shellcheck disable=SC2064
  trap "stopped $s" "$s"
done

# shellcheck source=bench/find_eigenmodel.sh
. "$here/find_eigenmodel.sh"
bin=$(find_eigenmodel "${1:-}")
work="${2:-/tmp/eigenmodel-bench}"
py=/usr/bin/python3
"$py" -c 'import numpy' 2>/dev/null || { echo "$py has no numpy (apt-get install python3-numpy)" >&2; exit 1; }
mkdir -p "$work"
# Each run starts in its own output folder: the sets' paths must be absolute.
work="$(cd "$work" && pwd)"

# Runs a command in the background and waits for it, so that a signal to
# the script is handled at once rather than when the command ends; returns
# its status.
run_child() {
  "$@" &
  child=$!
  local rc=0
  wait "$child" || rc=$?
  child=
  return $rc
}

# Runs the command that follows in folder $1, answering its prompt with the
# run id "run", as the process itself: run in the background, the subshell
# becomes the command, which the script then waits for and can stop.
# shellcheck disable=SC2317  # called through run_child
command_in() { cd "$1" && shift && exec "$@" <<<run >/dev/null; }

# name count vertices dimension kind
cases=(
  "points 200 10000 3 vx"
  "curves 2000 50 2 cv"
  "meshes 100 2000 3 tm"
)

status=0
for c in "${cases[@]}"; do
  read -r name count vertices dimension kind <<<"$c"
  set_dir="$work/$name-$count-$vertices-$dimension"
  # gen_shapes.py writes .done once the set is complete.
  if [ ! -f "$set_dir/.done" ]; then
    echo "generating $name: $count shapes, $vertices vertices, dimension $dimension ($kind)"
    making=$set_dir
    rm -rf "$set_dir"
    run_child "$py" "$here/gen_shapes.py" "$set_dir" "$count" "$vertices" "$dimension" "$kind"
    making=
  fi
  out="$work/out-$name"
  rm -rf "$out" && mkdir -p "$out"
  # Labelled with what the command is given: the number of files, and the
  # vertices and dimension of the first one's header, which a set made
  # otherwise than by this script may not share with the table above.
  files=()
  for f in "$set_dir"/s[0-9]*; do [ -f "$f" ] && files+=("$f"); done
  if [ ${#files[@]} -eq 0 ]; then
    echo "$name: no shape files in $set_dir: FAILED"
    status=1
    continue
  fi
  { read -r _ && read -r _ dimension && read -r _ vertices; } <"${files[0]}" || true
  label=$(printf '%-8s %5d shapes x %6s vertices x %s' "$name" "${#files[@]}" "$vertices" "$dimension")
  start=$(date +%s.%N)
  rc=0
  run_child command_in "$out" "$bin" "${files[@]}" || rc=$?
  end=$(date +%s.%N)
  if [ $rc -ne 0 ]; then
    echo "$label: eigenmodel FAILED with status $rc"
    status=1
    continue
  fi
  printf '%s: %8.2f s, %d files written\n' "$label" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" \
    "$(find "$out" -mindepth 1 -maxdepth 1 | wc -l)"
done
exit $status
