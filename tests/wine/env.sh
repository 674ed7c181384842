# Sourced by the Wine scripts: where prefixes live and which loader runs which build.
# TESSARO_WINE_ROOT overrides the place of the prefixes (default: ~/.cache/tessaro-wine).
#
# TESSARO_I686_RUN says how the i686 build (ARCH x86) runs; the x86-64 build always runs under the host's wine64:
#   win32      32-bit prefixes under the host's 32-bit Wine: the build as on 32-bit Windows (the default)
#   wow64      the 64-bit prefixes, started by the host's 32-bit loader: a 32-bit process on 64-bit Windows
#   sid-wow64  64-bit prefixes of the Debian sid chroot (tests/wine/sid-chroot), whose Wine runs 32-bit Windows
#              code inside a 64-bit process: WOW64 on machines whose kernel refuses 32-bit programs
TESSARO_WINE_ROOT=${TESSARO_WINE_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/tessaro-wine}
TESSARO_I686_RUN=${TESSARO_I686_RUN:-win32}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono/Gecko download prompts: the network is closed and the tests need neither.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY   # Wine follows them, even for 127.0.0.1

# The sid chroot lives in the build tree of the checkout these scripts belong to (never committed).
sid_chroot_dir() { echo "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/sid-chroot"; }

# wine_flavour ARCH -> which Wine and which kind of prefix: host32 (32-bit prefix), host64 or sid64.
wine_flavour() {
  case "$1" in
    x64) echo host64 ;;
    x86)
      case "$TESSARO_I686_RUN" in
        win32) echo host32 ;;
        wow64) echo host64 ;;
        sid-wow64) echo sid64 ;;
        *) echo "unknown TESSARO_I686_RUN $TESSARO_I686_RUN" >&2; return 2 ;;
      esac ;;
    *) echo "unknown arch $1" >&2; return 2 ;;
  esac
}

# wine_loader ARCH -> the loader that starts a program of that build (Debian's /usr/bin/wine picks the 32-bit
# one whenever wine32 is installed, so the 64-bit one is named).
wine_loader() {
  local here; here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  case "$1:$(wine_flavour "$1")" in
    x64:*) echo /usr/lib/wine/wine64 ;;
    x86:host32 | x86:host64) echo /usr/lib/wine/wine ;;
    x86:sid64) echo "$here/sid-wine" ;;
    *) return 2 ;;
  esac
}
# wine_prefix_loader ARCH -> the loader that makes and keeps that build's prefixes.
wine_prefix_loader() {
  local here; here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  case "$(wine_flavour "$1")" in
    host32) echo /usr/lib/wine/wine ;;
    host64) echo /usr/lib/wine/wine64 ;;
    sid64) echo "$here/sid-wine" ;;
  esac
}
# wine_server [ARCH] -> the wineserver of that build's prefixes.
wine_server() {
  local here; here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  if [ "${1:-x64}" = x86 ] && [ "$(wine_flavour x86)" = sid64 ]; then
    echo "$here/sid-wineserver"
  else
    echo /usr/lib/wine/wineserver
  fi
}

# The recipe of a prefix: Windows version and Unix locale (Wine takes the ANSI code page and UI language from it).
prefix_recipe() {
  case "$1" in
    xp-chs)   echo "winxp zh_CN.UTF-8" ;;
    demo)     echo "winxp zh_CN.UTF-8" ;;  # the main job's own machine, apart from the tests' prefixes
    win7-enu) echo "win7 en_US.UTF-8" ;;
    *) echo "unknown prefix $1" >&2; return 2 ;;
  esac
}

# prefix_dir ARCH NAME: a new recipe (this file or prefix changed) gets a new folder. The x86-64 build and the
# i686 build under WOW64 share the 64-bit prefixes; the sid chroot's Wine keeps prefixes of its own.
prefix_dir() {
  local here; here=$(dirname "${BASH_SOURCE[0]}")
  local tag; tag=$(cat "$here/env.sh" "$here/prefix" | sha1sum | cut -c1-10)
  local kind
  case "$(wine_flavour "$1")" in
    host32) kind=x86 ;;
    host64) kind=x64 ;;
    sid64) kind=sid64 ;;
  esac
  echo "$TESSARO_WINE_ROOT/$kind-$2-$tag"
}
