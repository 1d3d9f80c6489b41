#!/bin/sh
# Checks a built Debian package as a distribution would: lintian --pedantic
# with no error and no warning, every program stripped and hardened (the
# cross-built arm64 package too: both checks only read the ELF files).
# Usage: check_package.sh PACKAGE.deb
set -eu
deb=$1
fail() { echo "check_package: $*" >&2; exit 1; }

lintian --pedantic --fail-on error,warning "$deb" || fail "lintian reported errors or warnings for $deb"

tmp=$(mktemp -d /tmp/rulepaint-package-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp"
programs=$(find "$tmp/usr/bin" -type f)
[ -n "$programs" ] || fail "no programs in $deb"
for program in $programs; do
  name=${program#"$tmp"}
  # A stripped program has no symbol table and no debug sections.
  if readelf -S "$program" | grep -Eq '\.symtab|\.debug_'; then fail "$name is not stripped"; fi
  hardening-check --nocfprotection "$program" >"$tmp/hardening.txt" 2>/dev/null ||
    fail "$name is not hardened: $(grep -v ': yes' "$tmp/hardening.txt")"
done
# The checker draws its preview with libchafa where it was built with it:
# the package must then pull the library in.
if readelf -d "$tmp/usr/bin/rulepaint-check" | grep -q 'NEEDED.*libchafa'; then
  dpkg-deb -f "$deb" Depends | grep -q 'libchafa0' || fail "rulepaint-check links libchafa but $deb does not depend on libchafa0"
fi
echo "check_package: $deb is clean, stripped and hardened"
