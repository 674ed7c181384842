#!/usr/bin/env bash
# survey_publish_test.sh SURVEY_EXE ARCH xp-chs: runs sysfile-survey.exe under Wine in the test prefix into a
# fresh folder, checks the set it wrote against the prefix, then the native publish-content sysfiles must accept
# that set and publish an answer, a clean copy and the index entry source for every file of it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
survey=$1 arch=$2 prefix=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/sets"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The set folder as the Windows program sees it (Z: is the Unix root).
set_folder="Z:$(printf '%s' "$work/sets/survey" | tr / '\\')"
status=0
"$root/tests/wine/run" "$arch" "$prefix" "$survey" "$set_folder" >"$work/survey.out" 2>"$work/survey.err" || status=$?
tr -d '\r' <"$work/survey.out" >"$work/survey.txt"
cat "$work/survey.txt"
[ "$status" = 0 ] || fail "the survey exited with $status: $(cat "$work/survey.err")"
set=$work/sets/survey

# set.txt: what the prefix is (tests/wine/prefix: xp-chs is Windows XP SP3, Chinese; no browser update keys).
[ "$prefix" = xp-chs ] || fail "no expectation for prefix $prefix"
expected="version=5.1 sp=3 language=2052 arch=$arch browser=600"
[ "$(tr '\n' ' ' <"$set/set.txt")" = "$expected " ] || fail "set.txt reads: $(cat "$set/set.txt")"

# Every file is stored once, lower case, under default/gdr/, and has its versions.txt line.
(cd "$set" && find default -type f | sort) >"$work/files.txt"
[ -s "$work/files.txt" ] || fail "the set holds no file"
! grep -v '^default/gdr/[a-z0-9._/-]*$' "$work/files.txt" || fail "a stored path outside default/gdr/ or not lower case"
cut -f1 "$set/versions.txt" | sort >"$work/version-names.txt"
sed 's|.*/||' "$work/files.txt" | sort | diff - "$work/version-names.txt" || fail "versions.txt names other files"
! cut -f2 "$set/versions.txt" | grep -qx '' || fail "an empty FileVersion text in versions.txt"

# The lists as stored: the odd "npptools.dl" is looked for and missing; "msiexec.exe " with its trailing space
# finds msiexec.exe, which is stored; names listed twice are reported once.
grep -qx 'left out: C:\\windows\\system32\\npptools.dl: missing' "$work/survey.txt" || fail "npptools.dl not reported"
grep -qx 'default/gdr/system32/msiexec.exe' "$work/files.txt" || fail "msiexec.exe not stored"
! grep -qi 'msiexec' "$work/survey.txt" || fail "msiexec.exe reported as left out"
[ -z "$(grep '^left out: ' "$work/survey.txt" | sort | uniq -d)" ] || fail "a left-out line repeats"
! grep '^left out: ' "$work/survey.txt" |
  grep -v -e ': missing$' -e ': not a PE$' -e ': a PE for another architecture$' -e ': no version resource$' \
          -e ': no FileVersion text$' -e ': a folder$' || fail "a left-out line without a known reason"

# Published by the native tool.
. "$root/scripts/lib/publish.sh"
publish_prepare "$root"
"$publish_tool" sysfiles --key "$publish_key" --content "$work/content" "$work/sets" ||
  fail "publish-content sysfiles refused the survey's set"
suffix=; [ "$arch" = x64 ] && suffix=.x64
index=$work/content/file/wfile/common/crfile/0501.0300.2052${suffix}sysfix.idx
[ -s "$index" ] || fail "no index $(basename "$index")"
while read -r path; do
  name=${path##*/}
  md5=$(md5sum <"$set/$path" | cut -c1-32)
  [ -f "$work/content/file/wfile/sys3_common/$md5" ] || fail "$path: no sys3_common/$md5"
  grep -q "$md5" "$work/content/file/wfile/sys3_info/$name$suffix.json" || fail "$path: its answer lacks $md5"
done <"$work/files.txt"
# The index, by a second opinion with its own MD5 of each path ("\systemroot\" + the path, UTF-16LE): every stored
# file is found there with the MD5 of its bytes.
python3 "$root/server/publish/tests/check_index.py" "$publish_tool" "$publish_key" "$work/sets" ||
  fail "the index lacks a stored file"
echo "survey set of $(wc -l <"$work/files.txt") files accepted"
