'use strict';
// rulepaint's rule file is always named config.txt, a name countless other files share, so a
// rule file is told by its content: lines 1 and 2 are file names, and from line 3 on (within
// the first 100 lines) stands an if line whose condition holds nothing but expression
// characters and at least one number or variable. The Vim detection in ../vim/ftdetect uses
// the same rule.
const IF_LINE = /^:*if:[ \t0-9xywh+\-*/()#<@>$=&|%]*[0-9xywh][ \t0-9xywh+\-*/()#<@>$=&|%]*\r?$/;

function isRuleFile(lines) {
  const end = Math.min(lines.length, 100);
  for (let i = 2; i < end; i++) {
    if (IF_LINE.test(lines[i])) return true;
  }
  return false;
}

module.exports = { isRuleFile };
