# Sourced by the Wine scripts: where prefixes live and which loader runs which build.
# TESSARO_WINE_ROOT overrides the place of the prefixes (default: ~/.cache/tessaro-wine).
TESSARO_WINE_ROOT=${TESSARO_WINE_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/tessaro-wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono/Gecko download prompts: the network is closed and the tests need neither.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY   # Wine follows them, even for 127.0.0.1

# wine_loader ARCH -> the loader binary (Debian's /usr/bin/wine picks the 32-bit one when wine32 is installed).
wine_loader() {
  case "$1" in
    x64) echo /usr/lib/wine/wine64 ;;
    x86) echo /usr/lib/wine/wine ;;
    *) echo "unknown arch $1" >&2; return 2 ;;
  esac
}
wine_server() { echo /usr/lib/wine/wineserver; }

# The recipe of a prefix: Windows version and Unix locale (Wine takes the ANSI code page and UI language from it).
prefix_recipe() {
  case "$1" in
    xp-chs)   echo "winxp zh_CN.UTF-8" ;;
    demo)     echo "winxp zh_CN.UTF-8" ;;  # the main job's own machine, apart from the tests' prefixes
    win7-enu) echo "win7 en_US.UTF-8" ;;
    *) echo "unknown prefix $1" >&2; return 2 ;;
  esac
}

# prefix_dir ARCH NAME: a new recipe (this file or prefix changed) gets a new folder.
prefix_dir() {
  local here; here=$(dirname "${BASH_SOURCE[0]}")
  local tag; tag=$(cat "$here/env.sh" "$here/prefix" | sha1sum | cut -c1-10)
  echo "$TESSARO_WINE_ROOT/$1-$2-$tag"
}
