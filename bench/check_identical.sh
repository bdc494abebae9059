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
bench/gen_shapes.py, which mark a set complete with a file .done once its
last file is written). "save" keeps every output file under REF_DIR, with
the list of the set's input files and their checksums (a set that is
missing is skipped, and an earlier reference of it dropped); it refuses,
saving nothing, while a benchmark set has no completion mark (still being
made, or its making was stopped), or while REF_DIR holds files that no
save writes. The new reference is made in a folder beside REF_DIR, marked
complete (REF_DIR/.complete) once whole, and only then takes REF_DIR's
place, in two renames that no signal parts: a save stopped (Ctrl-C,
Ctrl-\\, kill, a closed terminal) leaves the earlier reference as it was
or the new one whole, and one killed outright (kill -9) leaves one of
them or none, with REF_DIR.saving.* or REF_DIR.earlier.* beside it. A save
that finds no set at all leaves the earlier reference as it was.
"compare" refuses a REF_DIR without the mark (a save stopped halfway by an
earlier version of this script, or a folder made otherwise), then checks
that each set's input files are those saved (and says which were added,
which are missing and which changed: the set is then not compared), then
runs again and compares each output file with the saved one byte for byte
(and the lists of files), printing where the first differing file first
differs: its byte and line, and a few characters around that byte on each
side. Exit status 1 when anything differs, when a set whose references
were saved can no longer be run (its folder has gone, holds no shape files
or is not complete) or has other input files or no list of them, or when
no set at all was saved or compared.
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
# The mark of a whole reference, written last into it.
mark_file=.complete
if [ "$mode" = compare ] && [ ! -f "$ref/$mark_file" ]; then
  echo "$ref is no complete reference (it has no mark $mark_file): a save stopped halfway, or one by an older version of this script; save again" >&2
  exit 1
fi

# Name, extension, directory and whether the set must carry the completion
# mark of a generated set, four words each: a directory may hold blanks.
cases=(
  landmarks vx "$here/../examples/landmarks" no
  outlines cv "$here/../examples/outlines" no
  spheres tm "$here/../examples/spheres" no
  P1 vx "$sets/P1" yes
  P2 vx "$sets/P2" yes
  P3 vx "$sets/P3" yes
  P4 cv "$sets/P4" yes
)
# A pattern that matches nothing gives no word, not itself.
shopt -s nullglob

# Whether the set in directory $1 is complete: a generated set once its
# generator has written the mark .done, after its last file.
complete() { [ "$2" = no ] || [ -f "$1/.done" ]; }

# Why a set in directory $1 is not used.
incomplete() {
  echo "$1 has no completion mark (.done): bench/gen_shapes.py, run by bench/run_yardstick.sh, is still making it or was stopped before it finished"
}

# The input files $2... (names in directory $1), one line each: a checksum
# and the name, in the order of the names.
input_list() {
  local dir=$1
  shift
  (cd "$dir" && LC_ALL=C md5sum -- "$@") | LC_ALL=C sort -k 2
}

# How the input list $2 (now) differs from the saved list $1: one line per
# kind of difference, with the count and up to five names.
input_changes() {
  LC_ALL=C awk '
    function name(l) { return substr(l, index(l, "  ") + 2) }
    function sum(l) { return substr(l, 1, index(l, "  ") - 1) }
    NR == FNR { saved[name($0)] = sum($0); next }
    {
      n = name($0); seen[n] = 1
      if (!(n in saved)) add("added", n); else if (saved[n] != sum($0)) add("changed", n)
    }
    END {
      for (n in saved) if (!(n in seen)) add("missing", n)
      split("added missing changed", kinds, " ")
      for (k = 1; k <= 3; ++k) if (count[kinds[k]]) print "  " count[kinds[k]] " " kinds[k] ":" names[kinds[k]] (count[kinds[k]] > 5 ? " ..." : "")
    }
    function add(kind, n) { if (++count[kind] <= 5) names[kind] = names[kind] " " n }
  ' "$1" "$2"
}

# Save nothing while a set is not complete: its reference would not be
# that of the set once it is; nor into a folder holding files of its own,
# which the new reference, taking the folder's place, would drop.
if [ "$mode" = save ]; then
  if [ -e "$ref" ] || [ -L "$ref" ]; then
    [ -d "$ref" ] || { echo "$ref is not a folder: NOTHING SAVED" >&2; exit 1; }
    declare -A known=(["$mark_file"]=1)
    for ((i = 0; i < ${#cases[@]}; i += 4)); do known[${cases[i]}]=1 known[${cases[i]}.inputs]=1; done
    foreign=()
    for f in "$ref"/* "$ref"/.[!.]* "$ref"/..?*; do
      [ -n "${known[${f##*/}]:-}" ] || foreign+=("${f##*/}")
    done
    if [ ${#foreign[@]} -gt 0 ]; then
      echo "$ref holds ${#foreign[@]} files that no save writes (${foreign[*]:0:3}): a save replaces the whole folder; give another REF_DIR or move them away: NOTHING SAVED" >&2
      exit 1
    fi
  fi
  refused=0
  for ((i = 0; i < ${#cases[@]}; i += 4)); do
    name=${cases[i]} ext=${cases[i + 1]} dir=${cases[i + 2]} mark=${cases[i + 3]}
    files=("$dir"/*."$ext")
    if [ ${#files[@]} -gt 0 ] && ! complete "$dir" "$mark"; then
      echo "$name: $(incomplete "$dir")"
      refused=1
    fi
  done
  if [ $refused -ne 0 ]; then
    echo "NOTHING SAVED: let the set be made to the end, or remove its folder (bench/run_yardstick.sh makes it again)"
    exit 1
  fi
fi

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
# The new reference until it takes REF_DIR's place, and the earlier one
# once it has given it up.
new=
old=
if [ "$mode" = save ]; then
  mkdir -p "$(dirname "$ref")"
  new=$(mktemp -d "$ref.saving.XXXXXX")
fi
cleanup() { rm -rf "$scratch" ${new:+"$new"} ${old:+"$old"}; }
trap cleanup EXIT
# Stopped by a signal: cleans up and ends by that signal. Bash ignores
# SIGQUIT whatever its traps say, so the signal is sent by a program that
# takes the shell's place.
# shellcheck disable=SC2317  # called by the traps
stopped() {
  trap - INT TERM HUP QUIT EXIT
  cleanup
  exec kill -s "$1" $$
}
for s in INT TERM HUP QUIT; do
  # shellcheck disable=SC2064
  trap "stopped $s" "$s"
done

# Puts the new reference, whole and marked, in REF_DIR's place, the earlier
# one (if any) renamed away first and then removed. A signal arriving
# between the two renames is held until both are done.
swap_in() {
  local pending=
  for s in INT TERM HUP QUIT; do
    # shellcheck disable=SC2064
    trap "pending=$s" "$s"
  done
  if [ -e "$ref" ]; then
    old=$(mktemp -d "$ref.earlier.XXXXXX")
    mv -T -- "$ref" "$old"
  fi
  if ! mv -T -- "$new" "$ref"; then
    if [ -n "$old" ]; then mv -T -- "$old" "$ref" && old=; fi
    echo "the new reference could not take the place of $ref: NOTHING SAVED" >&2
    exit 1
  fi
  new=
  for s in INT TERM HUP QUIT; do
    # shellcheck disable=SC2064
    trap "stopped $s" "$s"
  done
  [ -z "$pending" ] || stopped "$pending"
  rm -rf "$old"
  old=
}

status=0
done_sets=0
saved_sets=0  # sets with a reference
found_sets=0  # of these, sets whose files are there to run
for ((i = 0; i < ${#cases[@]}; i += 4)); do
  name=${cases[i]} ext=${cases[i + 1]} dir=${cases[i + 2]} mark=${cases[i + 3]}
  files=("$dir"/*."$ext")
  [ ! -d "$ref/$name" ] || saved_sets=$((saved_sets + 1))
  if [ ${#files[@]} -eq 0 ]; then
    if [ "$mode" = save ]; then
      # A reference of an earlier save would be compared later with the
      # outputs of another command: the new reference has none.
      if [ -e "$ref/$name" ] || [ -e "$ref/$name.inputs" ]; then
        echo "$name: no .$ext files in $dir, skipped (the new reference drops its earlier one)"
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
  if [ "$mode" = compare ]; then
    if [ ! -d "$ref/$name" ]; then
      echo "$name: no reference saved, skipped"
      continue
    fi
    found_sets=$((found_sets + 1))
    if ! complete "$dir" "$mark"; then
      status=1
      echo "$name: $(incomplete "$dir"): NOT COMPARED"
      continue
    fi
    # Outputs of other inputs would differ for that reason alone.
    if [ ! -f "$ref/$name.inputs" ]; then
      status=1
      echo "$name: the list of its input files is missing from the reference: NOT COMPARED"
      continue
    fi
    input_list "$dir" "${files[@]##*/}" >"$scratch/$name.inputs"
    changes=$(input_changes "$ref/$name.inputs" "$scratch/$name.inputs")
    if [ -n "$changes" ]; then
      status=1
      echo "$name: its input files in $dir are not those saved with the reference: NOT COMPARED"
      printf '%s\n' "$changes"
      echo "  (save again to take the set as it is now as the reference)"
      continue
    fi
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
    cp -r "$out" "$new/$name"
    input_list "$dir" "${files[@]##*/}" >"$new/$name.inputs"
    done_sets=$((done_sets + 1))
    echo "$name: $count files saved, with the list of its ${#files[@]} input files$failed"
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
if [ "$mode" = save ] && [ $done_sets -gt 0 ]; then
  : >"$new/$mark_file"
  swap_in
fi
if [ $done_sets -eq 0 ]; then
  status=1
  if [ "$mode" = save ]; then
    echo "NOTHING SAVED: no set was found ($ref left as it was)"
  elif [ $saved_sets -eq 0 ]; then
    echo "NOTHING COMPARED: no reference of any set is saved in $ref"
  elif [ $found_sets -eq 0 ]; then
    echo "NOTHING COMPARED: no set with a reference was found"
  else
    echo "NOTHING COMPARED: no set with a reference could be compared"
  fi
fi
exit $status
