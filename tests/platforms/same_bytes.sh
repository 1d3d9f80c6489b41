#!/bin/sh
# Runs the shipped examples and random rule sets once with a native rulepaint
# and once with a build for another platform, and checks that both print the
# same, end with the same status and leave the same files, byte for byte.
# Usage: same_bytes.sh NATIVE_BUILD EXAMPLES FIRST_SEED COUNT COMMAND...
#   NATIVE_BUILD      a native build folder: its rulepaint, its
#                     tools/rulepaint-template and tests/random_inputs
#   EXAMPLES          the examples folder, or - for none
#   FIRST_SEED COUNT  the random rule sets FIRST_SEED .. FIRST_SEED+COUNT-1
#   COMMAND...        starts the other platform's rulepaint (emulator, program)
set -eu
native=$1
examples=$2
first=$3
count=$4
shift 4
for program in rulepaint tools/rulepaint-template tests/random_inputs; do
  if [ ! -x "$native/$program" ]; then
    echo "same bytes: $native/$program is missing; build the native dev preset first" >&2
    exit 1
  fi
done
work=$(mktemp -d /tmp/rulepaint-same-bytes-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/cases"

if [ "$examples" != - ]; then
  for config in "$examples"/*/config.txt; do
    folder=$(dirname "$config")
    case_dir=$work/cases/example-$(basename "$folder")
    mkdir "$case_dir"
    for file in "$folder"/*; do
      # A picture left by an earlier run, or the preview, is no input.
      case $file in *out.bmp | */preview.png) continue ;; esac
      [ -f "$file" ] && cp "$file" "$case_dir/"
    done
  done
fi

seed=$first
while [ "$seed" -lt $((first + count)) ]; do
  case_dir=$work/cases/random-$seed
  mkdir "$case_dir"
  "$native/tests/random_inputs" config "$seed" >"$case_dir/config.txt"
  # Mostly small pictures; every tenth two long rows, painted in many runs of
  # lanes, and now and then one that takes more than one output block.
  if [ $((seed % 30)) = 15 ]; then
    width=$((600 + seed % 100)) height=$((300 + seed % 50))
  elif [ $((seed % 10)) = 0 ]; then
    width=$((1000 + seed * 7 % 1500)) height=2
  else
    width=$((1 + seed * 31 % 96)) height=$((1 + seed * 17 % 60))
  fi
  "$native/tools/rulepaint-template" "$width" "$height" "$case_dir/in.bmp" >/dev/null 2>&1
  seed=$((seed + 1))
done

cases=0
failed=0
for case_dir in "$work"/cases/*; do
  name=$(basename "$case_dir")
  rm -rf "$work/native" "$work/other"
  cp -R "$case_dir" "$work/native"
  cp -R "$case_dir" "$work/other"
  native_status=0
  (cd "$work/native" && "$native/rulepaint" >"$work/native.out" 2>"$work/native.err") || native_status=$?
  other_status=0
  (cd "$work/other" && "$@" >"$work/other.out" 2>"$work/other.err") || other_status=$?
  problem=
  [ "$native_status" = "$other_status" ] || problem="$problem; status $other_status, natively $native_status"
  cmp -s "$work/native.out" "$work/other.out" || problem="$problem; standard output differs"
  cmp -s "$work/native.err" "$work/other.err" || problem="$problem; standard error differs"
  diff -r "$work/native" "$work/other" >"$work/files.diff" 2>&1 || problem="$problem; files differ: $(cat "$work/files.diff")"
  problem=${problem#; }
  if [ -n "$problem" ]; then
    failed=$((failed + 1))
    echo "$name: $problem"
    echo "  native said: $(cat "$work/native.out" "$work/native.err")"
    echo "  other said:  $(cat "$work/other.out" "$work/other.err")"
    echo "  config.txt:"
    sed 's/^/    /' "$case_dir/config.txt"
  fi
  cases=$((cases + 1))
done
echo "same bytes: $((cases - failed)) of $cases cases alike"
[ "$failed" = 0 ]
