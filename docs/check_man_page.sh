#!/bin/sh
# Fails when formatting a manual page gives any warning: the same check that
# Debian's package checker runs, so a page that passes here renders cleanly
# in a package too. Usage: check_man_page.sh PAGE
set -u
page=$1
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
  man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
status=$?
if [ "$status" -ne 0 ] || [ -n "$warnings" ]; then
  echo "man reported (status $status) for $page:"
  echo "$warnings"
  exit 1
fi
