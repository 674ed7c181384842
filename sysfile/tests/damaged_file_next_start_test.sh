#!/usr/bin/env bash
# damaged_file_next_start_test.sh TEST_EXE ARCH: runs sysfile_filefix_next_start_test in a throwaway xp-chs prefix
# made under the test's build folder (its schedule leaves a delayed move in the registry): the repair of a held
# file against the vendor server, the prefix stopped (wineserver -k) and started again, and what the start did.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
exe=$1 arch=$2

export TESSARO_WINE_ROOT
TESSARO_WINE_ROOT=$(mktemp -d "$(dirname "$exe")/filefix-prefix.XXXXXX")
. "$root/tests/wine/env.sh"
prefix=
cleanup() {
  [ -n "$prefix" ] && WINEPREFIX=$prefix "$(wine_server "$arch")" -k >/dev/null 2>&1 || true
  rm -rf "$TESSARO_WINE_ROOT"
}
trap cleanup EXIT
prefix=$("$root/tests/wine/prefix" "$arch" xp-chs)

"$root/tests/http/with-servers" "$arch" xp-chs "$exe" --gtest_filter='FileFixNextStart.Schedule'
WINEPREFIX=$prefix "$(wine_server "$arch")" -k
WINEPREFIX=$prefix "$(wine_server "$arch")" -w
"$root/tests/wine/run" "$arch" xp-chs "$exe" --gtest_filter='FileFixNextStart.Check'
