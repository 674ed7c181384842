#!/usr/bin/env bash
# planted_prefix_test.sh TEST_EXE ARCH: runs sysfile_sweep_prefix_test in a throwaway xp-chs prefix made under
# the test's build folder. Drive letters n:, o: and p: are mapped to empty folders as a network, a floppy and a
# CD drive (Wine reads the types when the prefix starts), then a held planted file is scheduled, the prefix
# stopped (wineserver -k) and started again, and what the start carried out is checked.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
exe=$1 arch=$2

. "$here/throwaway_prefix.sh"

loader=$(wine_prefix_loader "$arch")
for drive in n:network o:floppy p:cdrom; do
  letter=${drive%%:*} type=${drive#*:}
  mkdir -p "$TESSARO_WINE_ROOT/drive-$letter"
  ln -sfn "$TESSARO_WINE_ROOT/drive-$letter" "$prefix/dosdevices/$letter:"
  WINEPREFIX=$prefix "$loader" reg add 'HKLM\Software\Wine\Drives' /v "$letter:" /d "$type" /f >/dev/null 2>&1
done
restart

run() { "$root/tests/wine/run" "$arch" xp-chs "$exe" --gtest_filter="$1"; }
run 'Drives.*'
run 'NextStart.Schedule'
restart
run 'NextStart.Check'
