#!/usr/bin/env bash
# Checks that eigenmodel's output files stay byte-identical across a change.
# Not run in CI.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

usage() {
  cat >&2 <<EOF
usage: bench/check_identical.sh save    REF_DIR [EIGENMODEL] [SETS_DIR]
       bench/check_identical.sh compare REF_DIR [EIGENMODEL] [SETS_DIR]

Runs EIGENMODEL (default: build-run/eigenmodel of this repository, where
the README's run command builds it, else build/eigenmodel) on the example
sets under examples/ and on the benchmark sets P1 to P4 found in SETS_DIR
(default /tmp/yardstick, made by bench/run_yardstick.sh or
bench/gen_shapes.py). "save" keeps every output file under REF_DIR (a set
that is missing is skipped, and an earlier reference of it removed);
"compare" runs again and compares each file with the saved one byte for byte
(and the lists of files), printing where the first differing file first
differs: its byte and line, and a few characters around that byte on each
side. Exit status 1 when anything differs, when a set whose references
were saved can no longer be run (its folder has gone or holds no shape
files), or when no set at all was saved or compared.
EOF
  exit 2
}

mode=${1:-}
ref=${2:-}
sets=${4:-/tmp/yardstick}
case $mode in save | compare) ;; *) usage ;; esac
[ -n "$ref" ] || { echo "no reference directory given" >&2; usage; }
# shellcheck source=bench/find_eigenmodel.sh
. "$here/find_eigenmodel.sh"
bin=$(find_eigenmodel "${3:-}")
# Each run starts in its own output folder, so every path it is given must be
# absolute: relative ones would no longer resolve there.
ref="$(realpath -m "$ref")"
[ "$mode" = save ] || [ -d "$ref" ] || { echo "no references saved in $ref" >&2; exit 1; }
sets="$(realpath -m "$sets")"

# Name, extension and directory, three words each: a directory may hold
# blanks.
cases=(
  landmarks vx "$here/../examples/landmarks"
  outlines cv "$here/../examples/outlines"
  spheres tm "$here/../examples/spheres"
  P1 vx "$sets/P1"
  P2 vx "$sets/P2"
  P3 vx "$sets/P3"
  P4 cv "$sets/P4"
)
# A pattern that matches nothing gives no word, not itself.
shopt -s nullglob

# Text made printable on one line: control characters as cat -v shows them,
# line ends and tabs as \n and \t.
visible() { LC_ALL=C cat -v | LC_ALL=C sed -z 's/\n/\\n/g; s/\t/\\t/g'; }

# $3 bytes of file $1 from byte $2 (counted from 1), made visible. Read by
# dd, not by a pipe closed early, which would end the script under pipefail.
bytes_at() { dd if="$1" iflag=skip_bytes,count_bytes skip=$(($2 - 1)) count="$3" status=none | visible; }

# Where files $1 (saved) and $2 (new) first differ, with up to 30 bytes on
# either side of the first differing byte, that byte in brackets, from each.
# Output files can be long single lines: never the whole line.
first_difference() {
  local a=$1 b=$2 msg at from line w=30
  msg=$(cmp "$a" "$b" 2>&1 || true)
  if [[ $msg =~ byte\ ([0-9]+) ]]; then at=${BASH_REMATCH[1]}; else at=0; fi
  # "EOF on X after byte N": the shorter file ends there, the other goes on.
  [[ $msg != *EOF* ]] || at=$((at + 1))
  from=$((at > w ? at - w : 1))
  line=$(($(head -c $((at - 1)) "$a" | tr -cd '\n' | wc -c) + 1))
  echo "  $(basename "$a"): first difference at byte $at, line $line"
  local side file size pre byte post
  for side in saved now; do
    if [ $side = saved ]; then file=$a; else file=$b; fi
    size=$(stat -c %s "$file")
    pre=$(bytes_at "$file" "$from" $((at - from)))
    [ "$from" -eq 1 ] || pre="...$pre"
    if [ "$at" -le "$size" ]; then
      byte=$(bytes_at "$file" "$at" 1)
    else
      byte="end of file"
    fi
    post=$(bytes_at "$file" $((at + 1)) $w)
    [ $((at + w)) -ge "$size" ] || post="$post..."
    printf '    %-6s %s[%s]%s\n' "$side:" "$pre" "$byte" "$post"
  done
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
done_sets=0
for ((i = 0; i < ${#cases[@]}; i += 3)); do
  name=${cases[i]} ext=${cases[i + 1]} dir=${cases[i + 2]}
  files=("$dir"/*."$ext")
  if [ ${#files[@]} -eq 0 ]; then
    if [ "$mode" = save ]; then
      # A reference of an earlier save would be compared later with the
      # outputs of another command.
      if [ -e "$ref/$name" ]; then
        rm -rf "${ref:?}/$name"
        echo "$name: no .$ext files in $dir, skipped (its earlier reference removed)"
      else
        echo "$name: no .$ext files in $dir, skipped"
      fi
    elif [ -d "$ref/$name" ]; then
      status=1
      echo "$name: references saved, but no .$ext files in $dir to run: NOT COMPARED"
    else
      echo "$name: no .$ext files in $dir and no reference saved, skipped"
    fi
    continue
  fi
  out="$scratch/$name"
  mkdir -p "$out"
  # A run that fails (a shape kind not read yet, say) is kept as its status
  # and error text, which must then stay the same as well.
  rc=0
  (cd "$out" && echo run | "$bin" "${files[@]}" >/dev/null 2>"$scratch/$name.err") || rc=$?
  failed=
  if [ $rc -ne 0 ]; then
    { echo "status $rc"; cat "$scratch/$name.err"; } >"$out/failed.txt"
    failed=" (the run failed with status $rc: see $ref/$name/failed.txt)"
  fi
  count=$(find "$out" -mindepth 1 -maxdepth 1 | wc -l)
  if [ "$mode" = save ]; then
    rm -rf "${ref:?}/$name" && mkdir -p "$ref"
    cp -r "$out" "$ref/$name"
    done_sets=$((done_sets + 1))
    echo "$name: $count files saved$failed"
  elif [ ! -d "$ref/$name" ]; then
    echo "$name: no reference saved, skipped"
  elif diff <(ls "$ref/$name") <(ls "$out") >/dev/null && diff -r -q "$ref/$name" "$out" >/dev/null; then
    done_sets=$((done_sets + 1))
    echo "$name: $count files identical$failed"
  else
    done_sets=$((done_sets + 1))
    status=1
    echo "$name: DIFFERENT"
    diff -r -q "$ref/$name" "$out" | head -5 || true
    for f in "$ref/$name"/*; do
      g="$out/$(basename "$f")"
      if [ -f "$g" ] && ! cmp -s "$f" "$g"; then
        first_difference "$f" "$g"
        break
      fi
    done
  fi
done
if [ $done_sets -eq 0 ]; then
  status=1
  if [ "$mode" = save ]; then echo "NOTHING SAVED: no set was found"; else echo "NOTHING COMPARED: no set with a reference was found"; fi
fi
exit $status
