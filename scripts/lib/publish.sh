# Shared by tests/http/with-servers and scripts/vendor-server: fills a vendor-server content folder with what this
# tree built, signed as a release would be.
#
#   . "$root/scripts/lib/publish.sh"
#   publish_prepare ROOT        builds publish-content, the plug-in library and the throwaway keys (native
#                               preset) when missing; sets publish_tool, publish_key, publish_another_key
#   publish_content ROOT DIR    the engine DLLs of build/windows-x86 and build/windows-x64, the native
#                               pluginlib.dat and a signed crfile/manifest.txt (publish-content engine), and each
#                               build's bin/Tessaro.exe (publish-content release); the synthetic online games of
#                               tests/content/games.txt (publish-content games), their files as installed in
#                               DIR's sibling games-installed/ (sets publish_games_installed); the runtime
#                               installers' stand-ins of one Windows build (publish-content installers; x64's when
#                               it has bin/standins/, else x86's: both builds' stand-ins behave alike); the
#                               system-file fixture sets the native build made in build/native/tests/sysfiles/sets
#                               (publish-content sysfiles: file/wfile/sys3_info, sys3_common, def_sys, the crfile
#                               indexes, file/sysfiles2/files). A build tree that lacks them is named on stderr and
#                               left out; a refusal of the tool fails.

publish_prepare() {
  local root=$1
  publish_tool=${TESSARO_PUBLISH_CONTENT:-$root/build/native/server/publish/publish-content}
  publish_key=$root/build/native/keys/signing.key.pem
  publish_another_key=$root/build/native/keys/another.key.pem
  publish_pluginlib=$root/build/native/engine/data/pluginlib.dat
  publish_sysfile_sets=$root/build/native/tests/sysfiles/sets
  if [ ! -x "$publish_tool" ] || [ ! -f "$publish_key" ] || [ ! -f "$publish_pluginlib" ] ||
     [ ! -f "$publish_sysfile_sets/xp-chs-sp3-x86/set.txt" ]; then
    (cd "$root" && cmake --preset native >/dev/null &&
       cmake --build --preset native --target publish-content pluginlib_dat sysfile_sets -j2 >/dev/null)
  fi
}

publish_content() {
  local root=$1 content=$2 arch tree builds=()
  for arch in x86 x64; do
    tree=$root/build/windows-$arch
    if [ -f "$tree/bin/engine/vplugeng.dll" ] && [ -f "$tree/bin/engine/vplugext.dll" ]; then
      builds+=("--$arch" "$tree")
    else
      echo "publish: build/windows-$arch has no bin/engine/vplugeng.dll and vplugext.dll (build the targets" \
           "vplugeng vplugext there): its engine files are not published" >&2
    fi
    if [ -f "$tree/bin/Tessaro.exe" ]; then
      "$publish_tool" release --content "$content" --arch "$arch" "$tree/bin/Tessaro.exe" >/dev/null || return 1
    else
      echo "publish: build/windows-$arch has no bin/Tessaro.exe: the download server has no program for" \
           "$arch" >&2
    fi
  done
  publish_games_installed=$(dirname "$content")/games-installed
  "$publish_tool" games --key "$publish_key" --content "$content" --installed "$publish_games_installed" \
    "$root/tests/content/games.txt" >/dev/null || return 1
  publish_installers "$root" "$content" || return 1
  "$publish_tool" sysfiles --key "$publish_key" --content "$content" "$publish_sysfile_sets" >/dev/null || return 1
  if [ ${#builds[@]} -eq 0 ]; then
    echo "publish: no Windows build has engine DLLs: crfile holds the system-file indexes only" >&2
    return 0
  fi
  "$publish_tool" engine --key "$publish_key" --content "$content" "${builds[@]}" \
    --pluginlib "$publish_pluginlib" >/dev/null
}

publish_installers() {
  local root=$1 content=$2 arch
  for arch in x64 x86; do
    if [ -d "$root/build/windows-$arch/bin/standins" ]; then
      "$publish_tool" installers --key "$publish_key" --content "$content" "$root/build/windows-$arch" >/dev/null
      return
    fi
  done
  echo "publish: no Windows build has bin/standins/ (build the target standins there): the file server's DX/DX" \
       "folder stays empty" >&2
}
