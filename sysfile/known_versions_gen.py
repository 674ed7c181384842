#!/usr/bin/env python3
"""Generates the known-version table (C++) from its reviewed rows file.

Usage: known_versions_gen.py ROWS NAME_LISTS_CPP SYSTEM_KEY_CPP OUT_CPP

The names a row may carry and the keys it may stand under are read from the sources the program itself uses
(the system folder's examined list in name_lists.cpp, the indexed keys in system_key.cpp), so the table cannot
name a file the checks never look at or a release that has no index. Any malformed line fails the build with
"ROWS:LINE: reason"; nothing is written then.
"""
import re
import sys


def fail(message):
    sys.stderr.write(message + "\n")
    sys.exit(1)


def array_literals(source_path, function, pattern):
    with open(source_path, encoding="utf-8") as f:
        text = f.read()
    start = text.find(function + "()")
    if start < 0:
        fail(f"{source_path}: {function}() not found")
    end = text.find("};", start)
    values = re.findall(pattern, text[start:end])
    if not values:
        fail(f"{source_path}: no entries in {function}()")
    return values


def read_rows(rows_path, names, keys):
    try:
        with open(rows_path, "rb") as f:
            raw = f.read()
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        fail(f"{rows_path}: not UTF-8 ({e})")
    rows, seen, key = [], set(), None
    for number, line in enumerate(text.split("\n"), 1):
        where = f"{rows_path}:{number}"
        if line.endswith("\r"):
            fail(f"{where}: CR at the end of the line")
        if not line.strip() or line.startswith("#"):
            continue
        header = re.fullmatch(r"\[(.*)\]", line)
        if header:
            key = header.group(1)
            if not re.fullmatch(r"\d{4}\.\d{4}\.\d{4}", key):
                fail(f"{where}: bad key {key!r}: four digits, a dot, four digits, a dot, four digits")
            if key not in keys:
                fail(f"{where}: key {key} has no index; its rows would never be read")
            continue
        parts = line.split("\t")
        if len(parts) != 2:
            fail(f"{where}: not name<TAB>FileVersion text")
        name, version = parts
        if key is None:
            fail(f"{where}: a row before the first [key] line")
        if name not in names:
            fail(f"{where}: {name!r} is not in the system folder's examined list")
        if not version or any(ord(c) < 0x20 or ord(c) == 0x7F for c in version):
            fail(f"{where}: empty version text or a control character in it")
        if (key, name) in seen:
            fail(f"{where}: a second row for {key} {name}")
        seen.add((key, name))
        rows.append((key, name, version))
    if not rows:
        fail(f"{rows_path}: no rows")
    return rows


def wide_literal(text):
    out = []
    for c in text:
        if c in "\\\"":
            out.append("\\" + c)
        elif 0x20 <= ord(c) < 0x7F:
            out.append(c)
        elif ord(c) <= 0xFFFF:
            out.append(f"\\u{ord(c):04X}")
        else:
            out.append(f"\\U{ord(c):08X}")
    return 'L"' + "".join(out) + '"'


def main():
    if len(sys.argv) != 5:
        fail(__doc__.strip().splitlines()[2])
    rows_path, names_cpp, keys_cpp, out_path = sys.argv[1:]
    names = set(array_literals(names_cpp, "SystemFolderNames", r'L"([^"]*)"'))
    keys = set(array_literals(keys_cpp, "IndexedSystemKeys", r'L"([^"]*)"'))
    rows = read_rows(rows_path, names, keys)
    lines = [
        "// Generated from known_versions.txt by known_versions_gen.py at build time: edit the rows file.",
        '#include "sysfile/known_versions.h"',
        "",
        "namespace sysfile {",
        "namespace {",
        "",
        "const KnownVersionRow kRows[] = {",
    ]
    for key, name, version in rows:
        lines.append(f"    {{{wide_literal(key)}, {wide_literal(name)}, {wide_literal(version)}}},")
    lines += [
        "};",
        "",
        "}  // namespace",
        "",
        "KnownVersionTable KnownVersions() { return {kRows, sizeof kRows / sizeof kRows[0]}; }",
        "",
        "}  // namespace sysfile",
        "",
    ]
    text = "\n".join(lines)
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
