#!/usr/bin/env python3
"""The known-version generator refuses every malformed rows file (the build fails then) and writes the rows it
accepts as C++ literals. Usage: known_versions_gen_test.py GENERATOR NAME_LISTS_CPP SYSTEM_KEY_CPP"""
import os
import subprocess
import sys
import tempfile

generator, names_cpp, keys_cpp = sys.argv[1:4]
failures = []


def run(rows_bytes, folder):
    rows = os.path.join(folder, "rows.txt")
    out = os.path.join(folder, "out.cpp")
    if os.path.exists(out):
        os.remove(out)
    with open(rows, "wb") as f:
        f.write(rows_bytes)
    done = subprocess.run([sys.executable, generator, rows, names_cpp, keys_cpp, out], capture_output=True, text=True)
    text = open(out, encoding="utf-8").read() if os.path.exists(out) else None
    return done.returncode, done.stderr, text


GOOD = "[0501.0300.2052]\nkernel32.dll\t5.1.2600.5512 (xpsp.080413-2111)\n"
REFUSED = [
    # (what, rows file, words the reason must hold)
    ("bad key form", "[501.0300.2052]\nkernel32.dll\t5.1\n", "bad key"),
    ("key with letters", "[0501.0300.20x2]\nkernel32.dll\t5.1\n", "bad key"),
    ("key without index", "[0601.0100.0000]\nkernel32.dll\t6.1\n", "has no index"),
    ("row before a key", "kernel32.dll\t5.1\n[0501.0300.2052]\n", "before the first"),
    ("name not examined", "[0501.0300.2052]\nnotepad.exe\t5.1\n", "not in the system folder"),
    ("name in another case", "[0501.0300.2052]\nKERNEL32.DLL\t5.1\n", "not in the system folder"),
    ("Windows folder name", "[0501.0300.2052]\nexplorer.exe\t6.0\n", "not in the system folder"),
    ("duplicate key and name", GOOD + "[0600.0000.0000]\nkernel32.dll\t6.0\n[0501.0300.2052]\nkernel32.dll\t5.2\n",
     "a second row"),
    ("no tab", "[0501.0300.2052]\nkernel32.dll 5.1\n", "not name<TAB>"),
    ("two tabs", "[0501.0300.2052]\nkernel32.dll\t5.1\tx\n", "not name<TAB>"),
    ("empty text", "[0501.0300.2052]\nkernel32.dll\t\n", "empty version"),
    ("control character", "[0501.0300.2052]\nkernel32.dll\t5.1\x01\n", "control character"),
    ("CR LF", GOOD.replace("\n", "\r\n"), "CR at the end"),
    ("no rows", "# nothing\n[0501.0300.2052]\n", "no rows"),
]

with tempfile.TemporaryDirectory() as folder:
    for what, rows, reason in REFUSED:
        code, err, text = run(rows.encode("utf-8"), folder)
        if code == 0 or reason not in err or text is not None:
            failures.append(f"{what}: exit {code}, stderr {err!r}, output written: {text is not None}")
    code, err, text = run(b"[0501.0300.2052]\nkernel32.dll\t\xff\n", folder)
    if code == 0 or "not UTF-8" not in err:
        failures.append(f"not UTF-8: exit {code}, stderr {err!r}")

    # Accepted: every row in file order, odd names and texts kept exactly, quotes and non-ASCII escaped.
    rows = ("# comment\n\n[0501.0300.2052]\nmsiexec.exe \t5.1 \"q\" \\ \u00e9\n"
            "kernel32.dll\t5.1.2600.5512 (xpsp.080413-2111)\n[0601.0000.0000]\nkernel32.dll\t6.1\n")
    code, err, text = run(rows.encode("utf-8"), folder)
    expected = [
        '{L"0501.0300.2052", L"msiexec.exe ", L"5.1 \\"q\\" \\\\ \\u00E9"},',
        '{L"0501.0300.2052", L"kernel32.dll", L"5.1.2600.5512 (xpsp.080413-2111)"},',
        '{L"0601.0000.0000", L"kernel32.dll", L"6.1"},',
    ]
    if code != 0 or text is None:
        failures.append(f"good rows refused: {err}")
    else:
        got = [line.strip() for line in text.splitlines() if line.strip().startswith("{L\"")]
        if got != expected:
            failures.append(f"good rows written as {got}")

for failure in failures:
    print("FAIL", failure)
print("known_versions_gen:", "FAILED" if failures else "ok")
sys.exit(1 if failures else 0)
