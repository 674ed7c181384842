#!/usr/bin/env bash
# damaged_file_next_start_test.sh TEST_EXE ARCH: runs sysfile_filefix_next_start_test in a throwaway xp-chs prefix
# made under the test's build folder (its schedule leaves a delayed move in the registry): the repair of a held
# file against the vendor server, the prefix stopped (wineserver -k) and started again, and what the start did.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
exe=$1 arch=$2

. "$here/throwaway_prefix.sh"

"$root/tests/http/with-servers" "$arch" xp-chs "$exe" --gtest_filter='FileFixNextStart.Schedule'
restart
"$root/tests/wine/run" "$arch" xp-chs "$exe" --gtest_filter='FileFixNextStart.Check'
