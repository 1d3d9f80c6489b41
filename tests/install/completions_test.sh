#!/bin/bash
# The bash completions offer what each program takes, for words typed so far
# as bash splits them; the zsh ones at least parse. Usage: completions_test.sh SOURCE_DIR
set -u
dir=$1/tools/completions
failures=0
work=$(mktemp -d /tmp/rulepaint-completions-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" && touch config.txt rules.txt in.bmp notes.md && mkdir sub

# expect PROGRAM 'WORDS...' 'WANTED COMPLETIONS' (sorted, space-separated)
expect() {
  local program=$1 words=$2 want=$3
  local got
  got=$(bash --norc --noprofile -c '
    source "$1"
    read -r -a COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    func=$(complete -p "$3" | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
    COMPREPLY=()
    if [ -n "$func" ]; then "$func"; fi
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " " | sed "s/ *$//"
  ' sh "$dir/bash/$program" "$words" "$program" 2>&1)
  if [ "$got" != "$want" ]; then
    echo "FAIL: $program '$words': got '$got', want '$want'"
    failures=$((failures + 1))
  fi
}

expect rulepaint-check 'rulepaint-check --pre' '--preview --preview='
expect rulepaint-check 'rulepaint-check --preview = ' 'iterm kitty none sixel symbols'
expect rulepaint-check 'rulepaint-check --preview = s' 'sixel symbols'
expect rulepaint-check 'rulepaint-check --format = j' 'json'
expect rulepaint-check 'rulepaint-check --w' '--watch --werror'
expect rulepaint-check 'rulepaint-check --ex' '--exact-up-to= --explain'
expect rulepaint-check 'rulepaint-check --watch r' 'rules.txt'
expect rulepaint-template 'rulepaint-template --v' '--version'
expect rulepaint-template 'rulepaint-template 25' '256'
expect rulepaint-template 'rulepaint-template 256 256 ' 'in.bmp sub'
expect rulepaint-template 'rulepaint-template 256 256 x.bmp ' ''
# rulepaint takes nothing: no file names either.
got=$(bash --norc --noprofile -c 'source "$1"; complete -p rulepaint' sh "$dir/bash/rulepaint")
[ "$got" = "complete -W '' rulepaint" ] || { echo "FAIL: rulepaint: $got"; failures=$((failures + 1)); }

if command -v zsh >/dev/null; then
  for f in "$dir"/zsh/_*; do zsh -n "$f" || { echo "FAIL: zsh cannot read $f"; failures=$((failures + 1)); }; done
fi
[ "$failures" -eq 0 ] && echo "completions: all offered as expected"
exit "$failures"
