#!/usr/bin/env python3
"""Second opinion on publish-content sysfiles' indexes, with its own key rules and Python's MD5.

usage: check_index.py PUBLISH-CONTENT KEYFILE SETS

Publishes SETS into a scratch folder, then for every set whose system key has an index: every file under
default/<branch>/ is found in the index under the MD5 of its normalised path ("\\systemroot\\" + path, lower
case, UTF-16LE) with the MD5 of its bytes; the records are sorted by path key; and no other key got an index.
"""
import hashlib
import os
import subprocess
import sys
import tempfile

INDEXED = {
    "0501.0000.1033", "0501.0000.2052", "0501.0100.1033", "0501.0100.2052", "0501.0200.1033", "0501.0200.2052",
    "0501.0300.1033", "0501.0300.2052", "0502.0000.1033", "0502.0000.2052", "0502.0100.1033", "0502.0100.2052",
    "0502.0200.1033", "0502.0200.2052", "0600.0000.0000", "0600.0100.0000", "0601.0000.0000", "0600.0200.0000",
}


def index_name(key, x64):
    if key == "0600.0200.0000":
        return key + (".x64.idx" if x64 else ".idx")
    return key + (".x64sysfix.idx" if x64 else "sysfix.idx")


def system_key(values):
    major, minor = (int(p) for p in values["version"].split("."))
    language = int(values["language"]) if major <= 5 else 0
    return "%02d%02d.%02d%02d.%04d" % (major, minor, int(values["sp"]), 0, language)


def main():
    tool, key, sets = sys.argv[1:4]
    failures = []
    checked = 0
    with tempfile.TemporaryDirectory() as content:
        subprocess.run([tool, "sysfiles", "--key", key, "--content", content, sets], check=True,
                       stdout=subprocess.DEVNULL)
        crfile = os.path.join(content, "file", "wfile", "common", "crfile")
        expected_names = set()
        for name in sorted(os.listdir(sets)):
            folder = os.path.join(sets, name)
            with open(os.path.join(folder, "set.txt")) as f:
                values = dict(line.rstrip("\n").split("=", 1) for line in f)
            skey = system_key(values)
            if skey not in INDEXED:
                continue
            idx = index_name(skey, values["arch"] == "x64")
            expected_names.add(idx)
            data = open(os.path.join(crfile, idx), "rb").read()
            records = {data[i:i + 16]: data[i + 16:i + 32] for i in range(0, len(data) - len(data) % 32, 32)}
            keys = [data[i:i + 16] for i in range(0, len(data) - len(data) % 32, 32)]
            if keys != sorted(keys):
                failures.append(idx + ": records not sorted by path key")
            default = os.path.join(folder, "default")
            for branch in sorted(os.listdir(default)):
                for top, _, files in os.walk(os.path.join(default, branch)):
                    for file_name in files:
                        path = os.path.join(top, file_name)
                        below = os.path.relpath(path, os.path.join(default, branch))
                        normalised = ("\\systemroot\\" + below.replace("/", "\\")).lower()
                        path_key = hashlib.md5(normalised.encode("utf-16-le")).digest()
                        content_md5 = hashlib.md5(open(path, "rb").read()).digest()
                        if records.get(path_key) != content_md5:
                            failures.append("%s: %s not found with its MD5" % (idx, normalised))
                        checked += 1
        written = {n for n in os.listdir(crfile) if n.endswith(".idx")}
        if written != expected_names:
            failures.append("indexes written %s, expected %s" % (sorted(written), sorted(expected_names)))
    if checked == 0:
        failures.append("no set with an index was checked")
    for failure in failures:
        print("check_index: " + failure, file=sys.stderr)
    print("check_index: %d paths found" % checked)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
