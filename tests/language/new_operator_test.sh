#!/bin/sh
# Adds a made-up operator (`^`, also written `^^`, exclusive or) as one row of the
# operator table in a scratch copy of the source, and checks that this row is
# the only edit by hand: regenerating writes the vocabulary and the editors'
# grammars, and the built tool, the checker, the differential tests and the
# page's highlighter take the operator without another change.
# Usage: new_operator_test.sh SOURCE_DIR
set -eu
source_dir=$1
scratch=$(mktemp -d /tmp/rulepaint-new-operator-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "new operator test: $*" >&2; exit 1; }

# The tracked and new files as they stand, without build outputs.
if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar cf - 2>/dev/null) |
    (cd "$scratch" && tar xf -)
else
  (cd "$source_dir" && tar cf - --exclude=./build --exclude=node_modules .) | (cd "$scratch" && tar xf -)
fi
cd "$scratch"
git init -q && git add -A && git -c user.name=t -c user.email=t@t commit -qm before

# The one edit by hand: a row after the last one of the table.
python3 - <<'PY'
import re
p = 'src/expr/operators.h'
s = open(p).read()
last = re.search(r'(  BINARY\(pass, rem,[^\n]*?)\n', s)
assert last, 'no remainder row in the operator table'
row = ('  BINARY(pass, exclusive_or, kExclusiveOr, \'^\', static_cast<int32_t>((l != 0) != (r != 0)), "^^", '
       'kLogical, 1, kLeftToRight, "exclusive or")')
s = s[:last.start()] + last.group(1) + ' \\\n' + row + '\n' + s[last.end():]
open(p, 'w').write(s)
PY
[ "$(git status --porcelain)" = " M src/expr/operators.h" ] || fail "the edit touched more than the table"

build=$scratch/build
export CCACHE_BASEDIR="$scratch"
launcher=
if command -v ccache >/dev/null; then launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache; fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  -DRULEPAINT_WERROR=ON $launcher >/dev/null ||
  fail "configuring failed"
cmake --build "$build" --target rulepaint rulepaint-check vocabulary_json rulepaint_tests >"$scratch.log" 2>&1 ||
  { tail -n 30 "$scratch.log"; rm -f "$scratch.log"; fail "building with the new row failed"; }
rm -f "$scratch.log"
cmake --build "$build" --target vocabulary >/dev/null || fail "regenerating failed"

# Derived, not edited: exactly the generated files follow the row. The
# editors' grammars are written by Node; without it only the vocabulary is.
if command -v node >/dev/null; then
  expected=$(printf '%s\n' editors/emacs/rulepaint-mode.el editors/language/vocabulary.json \
    editors/vim/syntax/rulepaint.vim editors/vscode/syntaxes/rulepaint.tmLanguage.json src/expr/operators.h)
else
  echo "node not found: the editors' grammars and the page are not checked here"
  expected=$(printf '%s\n' editors/language/vocabulary.json src/expr/operators.h)
fi
changed=$(git status --porcelain | sed 's/^...//' | sort)
[ "$changed" = "$expected" ] || fail "changed files: $(echo $changed), expected: $(echo $expected)"
grep -q '"meaning": "exclusive or", "spellings": \["^", "^^"\]' editors/language/vocabulary.json ||
  fail "vocabulary.json does not list the new operator"
if command -v node >/dev/null; then
  grep -qF '"match": "&&|\\^\\^|' editors/vscode/syntaxes/rulepaint.tmLanguage.json ||
    fail "the TextMate grammar does not colour ^^ as a logical operator"
fi

# The tool paints with it in both spellings; the checker finds nothing wrong.
folder=$scratch/run
mkdir "$folder"
python3 - "$folder" <<'PY'
import struct, sys
header = b'BM' + struct.pack('<IHHIIiiHHIIiiII', 54 + 12, 0, 0, 54, 40, 4, 1, 1, 24, 0, 12, 0, 0, 0, 0)
open(sys.argv[1] + '/t.bmp', 'wb').write(header)
open(sys.argv[1] + '/config.txt', 'w').write('t.bmp\nout.bmp\nif:x<2 ^^ x>0\nthen:5,5,5\nif:x^1\nthen:9,9,9\nelse:0,0,0\n')
PY
(cd "$folder" && "$build/rulepaint" >stdout) || fail "rulepaint failed: $(cat "$folder/stdout")"
pixels=$(tail -c 12 "$folder/out.bmp" | od -An -tu1 | tr -s ' ' | sed 's/^ //')
[ "$pixels" = "5 5 5 0 0 0 5 5 5 5 5 5" ] || fail "painted $pixels"
(cd "$folder" && "$build/tools/rulepaint-check" >check.txt 2>&1) || fail "rulepaint-check: $(cat "$folder/check.txt")"
# Its words list the new operator among the others.
printf 't.bmp\nout.bmp\nif:x~1\nthen:1,2,3\n' >"$folder/config.txt"
(cd "$folder" && "$build/tools/rulepaint-check" >check.txt 2>&1) && fail "rulepaint-check took '~'"
grep -qF '& | ^ @ $ #' "$folder/check.txt" || fail "the checker's list of operators: $(cat "$folder/check.txt")"

# The compiled form, the rows and the reader against the reference, with the
# new operator among the random texts.
"$build/tests/rulepaint_tests" --gtest_brief=1 \
  --gtest_filter='Operators.*:*DifferentialTest.*:RowProgram.*:*NormalizeTest.*:*RuleReaderTest.*' \
  >"$scratch/tests.txt" 2>&1 || { tail -n 30 "$scratch/tests.txt"; fail "the differential tests failed"; }
grep -q '^\[  PASSED  \] [1-9]' "$scratch/tests.txt" || fail "no differential test ran"

# The page's highlighter, when its packages are installed.
if command -v node >/dev/null && [ -d "$source_dir/web/node_modules/@codemirror" ]; then
  ln -s "$source_dir/web/node_modules" web/node_modules
  node --input-type=module -e "
    import { lineTokens } from '$scratch/web/src/language.js';
    const t = lineTokens('if:x^^1', 3).find(([s]) => s === 4);
    if (!t || t[1] !== 6 || t[2] !== 'keyword.operator.logical') { console.error(JSON.stringify(t)); process.exit(1); }
  " || fail "the page does not colour ^^ as a logical operator"
fi
echo "one row in the table; everything else followed"
