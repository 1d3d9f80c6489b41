#!/bin/sh
# Builds the package twice from fresh clones of the last commit in two
# folders of different depth, with SOURCE_DATE_EPOCH unset (so the packaging
# takes the commit's date), and compares the two files byte for byte.
# Usage: check_reproducible.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/rulepaint-repro-XXXXXX)
trap 'rm -rf "$work"' EXIT
unset SOURCE_DATE_EPOCH

build() {
  git clone --quiet "$root" "$1"
  (cd "$1" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null &&
    cd build/release && cpack -G DEB >/dev/null)
}
build "$work/a/rulepaint"
build "$work/second/folder/rulepaint"
first=$(ls "$work"/a/rulepaint/build/release/rulepaint_*.deb)
second=$(ls "$work"/second/folder/rulepaint/build/release/rulepaint_*.deb)
if ! cmp "$first" "$second"; then
  echo "check_reproducible: the two packages differ" >&2
  exit 1
fi
echo "check_reproducible: $(basename "$first") built twice, identical"
