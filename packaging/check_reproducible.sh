#!/bin/sh
# Builds the package from a fresh clone of the last commit, with
# SOURCE_DATE_EPOCH unset (so the packaging takes the commit's date), and
# compares it byte for byte with PACKAGE, built the same way in another
# folder; without PACKAGE it builds twice, in two folders of different depth.
# Usage: check_reproducible.sh [PACKAGE.deb]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/rulepaint-repro-XXXXXX)
trap 'rm -rf "$work"' EXIT
[ $# -ge 1 ] || unset SOURCE_DATE_EPOCH  # a given package was built under the same environment

build() {
  git clone --quiet "$root" "$1"
  (cd "$1" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null &&
    cd build/release && cpack -G DEB >/dev/null)
}
if [ $# -ge 1 ]; then
  first=$1
else
  build "$work/a/rulepaint"
  first=$(ls "$work"/a/rulepaint/build/release/rulepaint_*.deb)
fi
build "$work/second/folder/rulepaint"
second=$(ls "$work"/second/folder/rulepaint/build/release/rulepaint_*.deb)
if ! cmp "$first" "$second"; then
  echo "check_reproducible: the two packages differ" >&2
  exit 1
fi
echo "check_reproducible: $(basename "$first") built twice, identical"
