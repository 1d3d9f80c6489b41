#!/usr/bin/env python3
"""Makes docs/terminal-preview.png, the README's picture of a terminal: the
text rulepaint-check --preview=symbols prints for examples/basic on a 72 x 40
terminal, drawn as a terminal draws its cells (24-bit colours, block
characters) and photographed by headless Chromium.

Usage: docs/terminal_picture.py CHECKER OUTPUT.png"""
import html
import os
import re
import subprocess
import sys
import tempfile

COLUMNS, LINES = 72, 40
SGR = re.compile(r"\x1b\[([0-9;]*)m")


def cells_html(text):
    out, fg, bg, reverse = [], None, None, False
    at = 0
    for match in SGR.finditer(text):
        out.append(span(text[at:match.start()], fg, bg, reverse))
        params = [int(p) if p else 0 for p in match.group(1).split(";")]
        k = 0
        while k < len(params):
            p = params[k]
            if p == 0:
                fg, bg, reverse = None, None, False
            elif p == 7:
                reverse = True
            elif p in (38, 48) and k + 4 < len(params) and params[k + 1] == 2:
                colour = "rgb(%d,%d,%d)" % tuple(params[k + 2:k + 5])
                fg, bg = (colour, bg) if p == 38 else (fg, colour)
                k += 4
            k += 1
        at = match.end()
    out.append(span(text[at:], fg, bg, reverse))
    return "".join(out)


def span(text, fg, bg, reverse):
    if not text:
        return ""
    if reverse:
        fg, bg = bg or "#1e1e1e", fg or "#d0d0d0"
    style = ""
    if fg:
        style += "color:%s;" % fg
    if bg:
        style += "background:%s;" % bg
    return '<span style="%s">%s</span>' % (style, html.escape(text)) if style else html.escape(text)


def main():
    checker, output = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    example = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "basic")
    env = dict(os.environ, COLUMNS=str(COLUMNS), LINES=str(LINES), TERM="xterm-256color")
    printed = subprocess.run([checker, "--preview=symbols"], cwd=example, env=env,
                             capture_output=True, text=True).stdout
    lines = printed.rstrip("\n").split("\n")
    body = "\n".join(cells_html(line) for line in ["$ rulepaint-check --preview"] + lines)
    page = """<!doctype html><meta charset="utf-8"><style>
body { margin: 0; background: #1e1e1e; }
pre { margin: 0; padding: 12px 14px; color: #d0d0d0; font: 16px/18px 'DejaVu Sans Mono';
      white-space: pre; }
</style><pre>%s</pre>""" % body
    with tempfile.TemporaryDirectory() as work:
        page_path = os.path.join(work, "terminal.html")
        with open(page_path, "w") as f:
            f.write(page)
        width = 14 * 2 + int(COLUMNS * 9.63) + 2
        height = 12 * 2 + 18 * (len(lines) + 1)
        subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu",
                        "--hide-scrollbars", "--screenshot=" + output,
                        "--window-size=%d,%d" % (width, height), "file://" + page_path],
                       check=True, capture_output=True, cwd=work)


if __name__ == "__main__":
    main()
