#!/usr/bin/env python3
"""Writes the Debian changelog of the package from CHANGELOG.md.

Usage: debian_changelog.py CHANGELOG.md VERSION EPOCH MAINTAINER

Each "## [X] - DATE" section becomes one entry; an unreleased section (no
date, or "Unreleased" in place of it or of the version) is the version being
built and is dated from EPOCH (SOURCE_DATE_EPOCH), released ones from their
own date. The newest section must be VERSION, so that the two cannot drift.
"""
import calendar
import re
import sys
import textwrap
import time

HEADING = re.compile(r"^## \[([^\]]+)\](?:\s+-\s+(.*))?$")


def rfc2822(epoch):
    return time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime(epoch))


def main():
    path, version, epoch, maintainer = sys.argv[1:5]
    sections = []  # [version, epoch, [(kind, text)]]
    kind = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            m = HEADING.match(line)
            if m:
                name, date = m.group(1), (m.group(2) or "").strip()
                released = re.fullmatch(r"\d{4}-\d{2}-\d{2}", date) is not None
                if name.lower() == "unreleased":
                    name = version
                when = calendar.timegm(time.strptime(date, "%Y-%m-%d")) if released else int(epoch)
                sections.append([name, when, []])
                kind = None
            elif not sections:
                continue
            elif line.startswith("### "):
                kind = line[4:].strip()
            elif line.startswith("- "):
                sections[-1][2].append([kind, line[2:].strip()])
            elif line.startswith("  ") and line.strip() and sections[-1][2]:
                sections[-1][2][-1][1] += " " + line.strip()
    if not sections or sections[0][0] != version:
        sys.exit(f"{path}: the newest section is {sections[0][0] if sections else 'missing'}, "
                 f"the build is {version}")
    out = []
    for name, when, items in sections:
        out.append(f"rulepaint ({name}) unstable; urgency=medium\n")
        for item_kind, text in items or [(None, "No changes noted.")]:
            text = text.replace("`", "")
            if item_kind:
                text = f"{item_kind}: {text}"
            out.append(textwrap.fill(text, width=78, initial_indent="  * ",
                                     subsequent_indent="    ", break_on_hyphens=False))
        out.append(f"\n -- {maintainer}  {rfc2822(when)}\n")
    sys.stdout.write("\n".join(out))


main()
