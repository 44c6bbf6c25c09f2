#!/usr/bin/env python3
"""Writes "set.def", the factory defaults of the EXE playback settings, into
the folder given: the settings file's 130 lines, each holding the fallback
text of its row in the line table (shell/app/SettingsLines.h names the lines,
shell/app/SettingsLines.cpp holds the rows), code page 936 with CR LF. The
playback lines 10-28 are thus the settings form as designed. Lines the table
leaves unused hold "0", as the table's own unused rows do. A row that cannot
be read, a line named twice or a missing playback row stops the build."""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SHELL = os.path.dirname(HERE)

ENUM_ENTRY = re.compile(r"^\s*(\w+)\s*=\s*(\d+)\s*,", re.M)
ROW = re.compile(r'\{\s*(L::\w+|\d+)\s*,\s*"([^"]*)"\s*,\s*K::(\w+)\s*,\s*"([^"]*)"\s*,')


def read(name):
    with open(os.path.join(SHELL, name), encoding="utf-8") as f:
        return f.read()


def line_numbers():
    header = read("SettingsLines.h")
    body = header[header.index("enum : int {"):header.index("};", header.index("enum : int {"))]
    return {name: int(n) for name, n in ENUM_ENTRY.findall(body)}


def fallbacks():
    numbers = line_numbers()
    count = numbers.pop("count")
    source = read("SettingsLines.cpp")
    rows = source[source.index("kRows[] = {"):source.index("};", source.index("kRows[] = {"))]
    lines = ["0"] * count
    seen = set()
    for ref, _key, _kind, fallback in ROW.findall(rows):
        line = numbers[ref[3:]] if ref.startswith("L::") else int(ref)
        if line in seen or not 0 <= line < count:
            raise ValueError("SettingsLines.cpp: line %d given twice or out of range" % line)
        seen.add(line)
        lines[line] = fallback
    missing = [n for n in range(10, 29) if n not in seen]
    if missing or 67 not in seen:
        raise ValueError("SettingsLines.cpp: no row for playback lines %s" % (missing or [67]))
    return lines


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    os.makedirs(out, exist_ok=True)
    data = "".join(line + "\r\n" for line in fallbacks()).encode("gbk")
    with open(os.path.join(out, "set.def"), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
