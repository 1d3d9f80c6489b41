#!/bin/sh
# Installs the build into a fresh prefix and checks that a user gets the
# programs, their manual pages, the shell completions, the examples and the Vim files, and that the installed
# programs run from there. Usage: install_test.sh CMAKE BUILD_DIR [EMULATOR...]
# A cross build names the emulator that starts its programs.
set -eu
cmake=$1
build=$2
shift 2
prefix=$(mktemp -d /tmp/rulepaint-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

for program in rulepaint rulepaint-template rulepaint-check; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program missing or not executable"
done
# One version everywhere: the companions print it and every page's footer names it.
version=$("$@" "$prefix/bin/rulepaint-template" --version | sed -n 's/^rulepaint-template //p')
[ -n "$version" ] || fail "rulepaint-template --version printed no version"
[ "$("$@" "$prefix/bin/rulepaint-check" --version)" = "rulepaint-check $version" ] ||
  fail "rulepaint-check --version does not say $version"
for page in rulepaint rulepaint-template rulepaint-check; do
  man_page=$prefix/share/man/man1/$page.1.gz
  [ -f "$man_page" ] || fail "$man_page missing"
  # The compressed page must still read as that page.
  man -l "$man_page" 2>/dev/null | grep -q "$page" || fail "$man_page does not render"
  zcat "$man_page" | head -n 1 | grep -q "\"rulepaint $version\"" || fail "$man_page does not name version $version"
done
doc=$prefix/share/doc/rulepaint
grep -q '^License: Expat' "$doc/copyright" || fail "the copyright file names no licence"
zcat "$doc/changelog.gz" | head -n 1 | grep -qF "rulepaint ($version)" ||
  fail "the changelog does not start with version $version"
examples=$prefix/share/doc/rulepaint/examples
[ -f "$examples/basic/config.txt" ] || fail "examples/basic/config.txt missing"
[ -f "$examples/basic/template.bmp" ] || fail "examples/basic/template.bmp missing"
if find "$examples" -name '*out.bmp' | grep -q .; then fail "a rendered out.bmp was installed"; fi
for vim_file in syntax/rulepaint.vim ftdetect/rulepaint.vim compiler/rulepaint.vim; do
  [ -f "$prefix/share/vim/vimfiles/$vim_file" ] || fail "share/vim/vimfiles/$vim_file missing"
  [ -f "$prefix/share/nvim/site/$vim_file" ] || fail "share/nvim/site/$vim_file missing"
done
[ -f "$prefix/share/nvim/site/ftplugin/rulepaint.lua" ] || fail "share/nvim/site/ftplugin/rulepaint.lua missing"
[ -f "$prefix/share/emacs/site-lisp/rulepaint-mode.el" ] || fail "share/emacs/site-lisp/rulepaint-mode.el missing"
for program in rulepaint rulepaint-template rulepaint-check; do
  [ -f "$prefix/share/bash-completion/completions/$program" ] || fail "bash completion of $program missing"
  [ -f "$prefix/share/zsh/vendor-completions/_$program" ] || fail "zsh completion of $program missing"
done

# Into ~/.local of a new user: with ~/.local/bin on PATH, man finds the pages, and Vim and
# Neovim, with no settings of their own, take an example's config.txt for a rule file.
home=$prefix/home
mkdir -p "$home"
HOME=$home "$cmake" --install "$build" --prefix "$home/.local" >/dev/null
user() { env -u MANPATH -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_DATA_DIRS -u VIMINIT HOME="$home" PATH="$home/.local/bin:/usr/bin:/bin" "$@"; }
[ "$(user man -w rulepaint 2>/dev/null)" = "$home/.local/share/man/man1/rulepaint.1.gz" ] ||
  fail "man -w rulepaint with ~/.local/bin on PATH said: $(user man -w rulepaint 2>&1)"
example=$home/.local/share/doc/rulepaint/examples/basic/config.txt
if command -v vim >/dev/null; then
  user vim -N -u NONE -i NONE -n -es -c 'filetype on' -c "edit $example" \
    -c 'if &filetype !=# "rulepaint" | cquit | endif' -c 'qall!' </dev/null ||
    fail "Vim with ~/.vim did not take an installed config.txt for a rule file"
fi
if command -v nvim >/dev/null; then
  user nvim --headless -u NORC -i NONE -n -c "edit $example" \
    -c 'if &filetype !=# "rulepaint" | cquit | endif' -c 'qall!' </dev/null >/dev/null 2>&1 ||
    fail "Neovim with ~/.local/share/nvim/site did not take an installed config.txt for a rule file"
fi

# The installed companion reproduces the installed templates.
templates=$(find "$examples/templates" -name '*x*.bmp' | sort)
[ -n "$templates" ] || fail "no templates installed"
for t in $templates; do
  size=$(basename "$t" .bmp)
  "$@" "$prefix/bin/rulepaint-template" "${size%x*}" "${size#*x}" "$prefix/made.bmp" \
    || fail "installed rulepaint-template failed for $size"
  cmp -s "$t" "$prefix/made.bmp" || fail "installed template $size differs from the program's"
done

# The installed checker finds no error in an installed example and forecasts it.
cp -R "$examples/basic" "$prefix/run"
(cd "$prefix/run" && "$@" "$prefix/bin/rulepaint-check" >"$prefix/check.out") \
  || fail "installed rulepaint-check on examples/basic: status $?, said: $(cat "$prefix/check.out")"
grep -q "rulepaint will paint the picture (196662 bytes)" "$prefix/check.out" \
  || fail "installed rulepaint-check said: $(cat "$prefix/check.out")"

# The installed rulepaint runs on an installed example and ends cleanly.
(cd "$prefix/run" && "$@" "$prefix/bin/rulepaint" >"$prefix/run.out") \
  || fail "installed rulepaint on examples/basic: status $?, said: $(cat "$prefix/run.out")"
[ -s "$prefix/run.out" ] && fail "installed rulepaint printed: $(cat "$prefix/run.out")"
[ "$(wc -c <"$prefix/run/out.bmp")" = 196662 ] || fail "installed rulepaint did not render the 256 x 256 example"
exit 0
