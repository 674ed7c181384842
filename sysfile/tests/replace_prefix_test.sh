#!/usr/bin/env bash
# replace_prefix_test.sh TEST_EXE HOLDER_EXE ARCH: runs sysfile_replace_prefix_test in a throwaway xp-chs prefix
# made under the test's build folder (it puts a program in system32 and a link at C:\VlqaRecycle, and leaves
# delayed moves in the registry): the critical-process rule and the link first, then a replacement scheduled,
# the prefix stopped (wineserver -k) and started again, and what the start carried out.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
exe=$1 holder=$2 arch=$3

. "$here/throwaway_prefix.sh"

run() { SYSFILE_HOLDER_EXE=$holder "$root/tests/wine/run" "$arch" xp-chs "$exe" --gtest_filter="$1"; }
run 'Critical.*:RecycleLink.*'
run 'NextStart.Schedule'
restart
run 'NextStart.Check'
