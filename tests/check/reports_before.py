#!/usr/bin/env python3
"""The checker's JSON on the shipped examples and on the case tables, as the
checker before the run's record gave it (data/reports_before.json), against
what rulepaint-check gives now: every field that was there is there with the
same value (new fields may appear), every diagnostic in the same order.

Usage: reports_before.py RULEPAINT_CHECK [DATA]"""
import base64
import json
import os
import subprocess
import sys
import tempfile


# What the record of the run mends, and so may appear where it did not: a
# condition whose compiled program is the same at every pixel although its
# text names x or y; a forecast that cannot be sure.
MENDS = ("has the same value at every pixel", "cannot be forecast without writing")


# Kinds the checker did not have: an operator without its right operand, and
# what the painting shows (values that wrap, colours the same everywhere or
# only 0 and 1, conditions no pixel meets, rules and else lines serving none).
NEW_CODES = ("missing-operand", "colour-wraps", "constant-colour", "comparison-colour",
             "never-met", "serves-no-pixel", "utf-16", "huge-output", "output-not-bmp",
             "backslash-name")


def is_mend(diagnostic):
    return any(m in diagnostic.get("message", "") for m in MENDS)


# The mistakes named as written: such a diagnostic keeps its line and code,
# and only its message and columns (now the mistake's own) may change, and
# only to a message holding one of these words for its code.
WORDED = {
    "bad-character": (
        "the variables are lower case x, y, w and h; write '",
        "is no operator in an expression: write",
        "is no operator in an expression: write the opposite test",
        "there is no name '",
        "there is no function '",
        "there is no '!=' (not equal)",
        "there is no '^' (power)",
        ") cannot stand in an expression",
        "does not start a comment here",
        "a whole rule on one line",
        "two parts of a rule on one line",
        "is a colour name",
        "is a hex colour",
        "the three values are separated by commas",
        "this line starts with 'if:', so rulepaint reads it as a rule",
        "a colour is three values without brackets",
    ),
    "after-hash": ("does not start a comment here", "is a hex colour"),
    "field-count": ("the three values need commas between them", "is a hex colour",
                    "is a colour name"),
    "comparison-fault": ("is no operator: it is", "the blank inside"),
    "bracket-fault": ("a colour is three values without brackets",),
    "template-header": ("picture, not a bitmap: rulepaint copies its first 54 bytes",),
    "template-unopenable": ("; the first two lines name the files",),
    "config-unreadable": ("' twice (file managers often hide the last one)",),
}


def worded(old, new):
    """`new` with the fields a better wording may change taken from `old`."""
    if not (isinstance(old, dict) and isinstance(new, dict)):
        return new
    if old.get("code") != new.get("code") or old.get("line") != new.get("line"):
        return new
    words = WORDED.get(new.get("code"), ())
    if old.get("message") == new.get("message") or not any(
            w in new.get("message", "") for w in words):
        return new
    new = dict(new)
    for key in ("message", "column", "end_column"):
        if key in old:
            new[key] = old[key]
    return new


def contains(old, new, where):
    """None when `new` holds everything `old` held, else where it differs."""
    if isinstance(old, dict):
        if not isinstance(new, dict):
            return where
        for key, value in old.items():
            if key not in new:
                return f"{where}.{key} missing"
            found = contains(value, new[key], f"{where}.{key}")
            if found:
                return found
        return None
    if isinstance(old, list):
        if where.endswith(".diagnostics") and isinstance(new, list):
            # A mended reach finding stands where the rule's old one stood.
            mended = {d["line"] for d in new if is_mend(d)}
            old = [d for d in old if not (d["code"] == "unreachable-rule" and d["line"] in mended)]
            new = [d for d in new if not is_mend(d) and d.get("code") not in NEW_CODES]
        if not isinstance(new, list) or len(old) != len(new):
            return f"{where}: {len(old)} entries before, {len(new) if isinstance(new, list) else '-'} now"
        reworded = False
        for i, (a, b) in enumerate(zip(old, new)):
            if where.endswith(".diagnostics"):
                # The note where rulepaint stops stands at its error's place.
                if reworded and b.get("code") == "stops-here" and a.get("line") == b.get("line"):
                    b = dict(b, column=a.get("column"), end_column=a.get("end_column"))
                c = worded(a, b)
                reworded = c is not b
                b = c
            found = contains(a, b, f"{where}[{i}]")
            if found:
                return found
        return None
    return None if old == new else f"{where}: {old!r} before, {new!r} now"


def main():
    checker = sys.argv[1]
    data = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(__file__), "data", "reports_before.json")
    cases = json.load(open(data))
    failures = 0
    for n, case in enumerate(cases):
        with tempfile.TemporaryDirectory(prefix="rulepaint-before-") as folder:
            for name, bytes64 in case["files"].items():
                with open(os.path.join(folder, name), "wb") as out:
                    out.write(base64.b64decode(bytes64))
            if case["folder"]:
                argument = os.path.join(folder, case["file"])
                expected = case["expected"].replace(case["folder"] + "/", folder + "/")
            else:
                argument = case["file"]
                expected = case["expected"]
            run = subprocess.run([checker, "--format=json", argument], cwd=folder,
                                 capture_output=True, timeout=60)
            now = json.loads(run.stdout.decode("latin-1"))
            found = contains(json.loads(expected), now, "report")
            if found:
                failures += 1
                config = base64.b64decode(case["files"].get("config.txt", "")).decode("latin-1")
                print(f"case {n} ({case['file']!r}, config {config[:200]!r}): {found}")
    print(f"{len(cases) - failures} of {len(cases)} reports as before")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
