# Sourced by the tests that need a prefix of their own, with root, exe and arch set: makes a new xp-chs prefix
# under the test program's build folder ($prefix), removes it with its wineserver stopped when the script exits,
# and gives restart (the prefix stopped and started again, which carries out delayed moves).
export TESSARO_WINE_ROOT
TESSARO_WINE_ROOT=$(mktemp -d "$(dirname "$exe")/$(basename "$exe" .exe)-prefix.XXXXXX")
. "$root/tests/wine/env.sh"
prefix=
cleanup() {
  [ -n "$prefix" ] && WINEPREFIX=$prefix "$(wine_server "$arch")" -k >/dev/null 2>&1 || true
  rm -rf "$TESSARO_WINE_ROOT"
}
trap cleanup EXIT
prefix=$("$root/tests/wine/prefix" "$arch" xp-chs)
restart() {
  WINEPREFIX=$prefix "$(wine_server "$arch")" -k
  WINEPREFIX=$prefix "$(wine_server "$arch")" -w
}
