#!/usr/bin/env python3
"""Lists the DLL imports of a PE file (through objdump -p) and fails on any that is not in a reviewed list of
functions that Windows XP SP3 provides. Usage: check_imports.py OBJDUMP LIST PE..."""
import re
import subprocess
import sys


def imports(objdump, pe):
    out = subprocess.run([objdump, '-p', pe], check=True, capture_output=True, text=True).stdout
    dll, found = None, set()
    for line in out.splitlines():
        m = re.match(r'\s*DLL Name:\s*(\S+)', line)
        if m:
            dll = m.group(1).lower()
            continue
        m = re.match(r'\s+[0-9a-f]+\s+<none>\s+([0-9a-f]+)\s*$', line)  # import by ordinal
        if dll and m:
            found.add(f'{dll}!#{int(m.group(1), 16)}')
            continue
        m = re.match(r'\s+[0-9a-f]+\s+[0-9a-f]+\s+(\S+)\s*$', line)
        if dll and m:
            found.add(f'{dll}!{m.group(1)}')
    return found


def main():
    objdump, listfile, pes = sys.argv[1], sys.argv[2], sys.argv[3:]
    allowed = set()
    for raw in open(listfile, encoding='utf-8'):
        line = raw.strip()
        if line and not line.startswith('#'):
            allowed.add(line.split()[0].lower())  # "dll!Function" or "dll!#ordinal", then an optional remark
    bad = []
    for pe in pes:
        got = imports(objdump, pe)
        if not got:
            print(f'{pe}: no imports read', file=sys.stderr)
            return 1
        bad += [f'{pe}: {i}' for i in sorted(got) if i.lower() not in allowed]
        print(f'{pe}: {len(got)} imports checked')
    if bad:
        print('Imports not on the reviewed Windows XP SP3 list (review, then add them to the list if XP has them):')
        print('\n'.join(bad))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
