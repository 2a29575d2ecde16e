#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Puts the licence line at the top of every tracked source file that lacks it.

    python3 tools/spdx_headers.py          # add the line where it is missing
    python3 tools/spdx_headers.py --check  # name the files without it; status 1 if any

The line goes first, or right after a "#!" line. Data files (skins, help, registry
files, fixtures) carry none: the package's copyright file covers them.
"""
import subprocess
import sys
from pathlib import Path

TAG = "SPDX-License-Identifier: GPL-3.0-or-later"
COMMENT = {".cpp": "//", ".h": "//", ".c": "//", ".py": "#", ".sh": "#", ".cmake": "#"}


def comment_for(path: Path):
    if path.name == "CMakeLists.txt":
        return "#"
    return COMMENT.get(path.suffix)


def has_tag(lines):
    return any("SPDX-License-Identifier:" in line for line in lines[:3])


def main(argv):
    check = "--check" in argv[1:]
    top = Path(subprocess.check_output(["git", "rev-parse", "--show-toplevel"], text=True).strip())
    files = subprocess.check_output(["git", "ls-files", "-z"], cwd=top, text=True).split("\0")
    missing = []
    for name in filter(None, files):
        path = top / name
        comment = comment_for(path)
        if comment is None or not path.is_file():
            continue
        text = path.read_text(encoding="utf-8")
        lines = text.splitlines(keepends=True)
        if has_tag(lines):
            continue
        missing.append(name)
        if check:
            continue
        at = 1 if lines and lines[0].startswith("#!") else 0
        lines.insert(at, f"{comment} {TAG}\n")
        path.write_text("".join(lines), encoding="utf-8")
    if check:
        for name in missing:
            print(name)
        return 1 if missing else 0
    print(f"{len(missing)} files given the licence line")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
