'use strict';
// rulepaint's rules are always named config.txt, a name countless other files share, so
// a config.txt is taken for a rule file by what it holds: a line from line 3 on (within
// the first 1000) that starts with if:, after any leading colons, written right
// or not, or first two lines that both end in .bmp. Written by
// editors/language/generate.js from vocabulary.json.
const FILE_NAME = "config.txt";
const LINES_LOOKED = 1000;
const RULE_LINE = /^:*if:/;
const IMAGE_NAME = /\.bmp\r?$/i;

// `name` is the file's name without its folder, `lines` its first lines (more do no harm).
function isRuleFile(name, lines) {
  if (name !== FILE_NAME) return false;
  if (lines.length >= 2 && IMAGE_NAME.test(lines[0]) && IMAGE_NAME.test(lines[1])) return true;
  const end = Math.min(lines.length, LINES_LOOKED);
  for (let i = 2; i < end; i++) {
    if (RULE_LINE.test(lines[i])) return true;
  }
  return false;
}

module.exports = { isRuleFile, LINES_LOOKED };
