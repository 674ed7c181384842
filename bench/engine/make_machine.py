#!/usr/bin/env python3
"""Writes the benchmark's machine: COUNT synthetic browser helper objects.

make_machine.py --template DLL --files DIR --windows-dir 'C:\\...' --reg OUT.reg [--count N] [--fake-script OUT]

- DIR receives bench_bho_NNNN.dll: the template DLL (a version resource only) followed by 8 to 64 KiB of
  bytes drawn from a generator seeded with N, so every file has its own size and digest and a rerun writes
  the same bytes.
- OUT.reg ("Windows Registry Editor Version 5.00", UTF-16LE with a BOM and CRLF lines, as regedit writes it)
  registers each one: HKLM\\...\\Explorer\\Browser Helper Objects\\{clsid} and
  HKLM\\Software\\Classes\\CLSID\\{clsid}\\InprocServer32, whose default value is the DLL's path under the
  Windows folder given (DIR as the benchmark's prefix sees it).
- --fake-script writes the scripted stand-in engine's script reporting the same plug-ins, so that a run
  against it exercises the callback path with the same count.

The CLSIDs are synthetic ({b7e4c000-0000-4b00-8a00-<N as 12 hex digits>}) and unknown to the library, so each
plug-in takes the whole look-up: CLSID, digest, then file-name patterns.
"""
import argparse
import os
import random
import sys

BHO_KEY = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Explorer\Browser Helper Objects"
CLSID_KEY = r"HKEY_LOCAL_MACHINE\Software\Classes\CLSID"
MIN_TAIL, MAX_TAIL = 8 * 1024, 64 * 1024


def clsid(n):
    return "{b7e4c000-0000-4b00-8a00-%012x}" % n


def reg_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--template", required=True)
    parser.add_argument("--files", required=True)
    parser.add_argument("--windows-dir", required=True)
    parser.add_argument("--reg", required=True)
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--fake-script")
    args = parser.parse_args()
    if not 1 <= args.count <= 0xFFFF:
        sys.exit("make_machine.py: --count must be 1 to 65535")

    with open(args.template, "rb") as f:
        template = f.read()
    os.makedirs(args.files, exist_ok=True)
    windows_dir = args.windows_dir.rstrip("\\")
    lines = ["Windows Registry Editor Version 5.00", ""]
    script = []
    for n in range(1, args.count + 1):
        name = "bench_bho_%04d.dll" % n
        tail = random.Random(n)
        body = tail.randbytes(tail.randint(MIN_TAIL, MAX_TAIL))
        with open(os.path.join(args.files, name), "wb") as f:
            f.write(template + body)
        path = windows_dir + "\\" + name
        lines += ["[%s\\%s]" % (BHO_KEY, clsid(n)), '@="bench helper %04d"' % n, ""]
        lines += ["[%s\\%s]" % (CLSID_KEY, clsid(n)), '@="bench helper %04d"' % n, ""]
        lines += ["[%s\\%s\\InprocServer32]" % (CLSID_KEY, clsid(n)), "@=" + reg_string(path),
                  '"ThreadingModel"="Apartment"', ""]
        script.append("plugin %d 3 bench helper %04d|Synthetic browser helper|BHO|Tessaro benchmark|%s"
                      % (-n, n, path))
    with open(args.reg, "wb") as f:
        f.write(b"\xff\xfe" + "\r\n".join(lines + [""]).encode("utf-16-le"))
    if args.fake_script:
        with open(args.fake_script, "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(script) + "\n")


if __name__ == "__main__":
    main()
