# shellcheck shell=bash
# Sourced by the bench scripts that run the eigenmodel command (under their
# set -euo pipefail), so that they look for it in the same places and say the
# same when it is not built.
#
# find_eigenmodel [PATH]: prints the absolute path of PATH when one is given
# and not empty, else of build-run/eigenmodel of this repository (where the
# README's run command builds it), else of build/eigenmodel (the test
# command's). When that is no executable file, says so on standard error and
# fails with status 1: bin=$(find_eigenmodel ...) then ends the script.
find_eigenmodel() {
  local top
  top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  if [ -n "${1:-}" ]; then
    if [ -f "$1" ] && [ -x "$1" ]; then
      realpath "$1"
    else
      echo "$1 is not an executable eigenmodel" >&2
      return 1
    fi
  elif [ -f "$top/build-run/eigenmodel" ] && [ -x "$top/build-run/eigenmodel" ]; then
    echo "$top/build-run/eigenmodel"
  elif [ -f "$top/build/eigenmodel" ] && [ -x "$top/build/eigenmodel" ]; then
    echo "$top/build/eigenmodel"
  else
    cat >&2 <<EOF
No eigenmodel has been built in $top/build-run or $top/build.
Build it from $top with the README's command:
  cmake -S . -B build-run -DCMAKE_BUILD_TYPE=Release -DSHAPEKIT_TESTS=OFF && cmake --build build-run -j"\$(nproc)" --target eigenmodel
or give the path of one.
EOF
    return 1
  fi
}
