# Shared by the scripts/fuzz-* scripts: each fuzzes one parser with clang's libFuzzer (ASan + UBSan) for a
# bounded time, builds its target into build/fuzz, keeps its corpus there between runs (seeded once by the
# script) and fails on any crash, leak, time-out or abort.
#
#   . "$(dirname "$0")/lib/fuzz.sh"
#   fuzz_prepare NAME SECONDS [PACKAGE...]   sets root, seconds, out, corpus ($out/NAME-corpus); installs
#                                            clang-14, libFuzzer and the packages given when missing
#   fuzz_debian_source PACKAGE MARKER        unpacks Debian's source package PACKAGE (patches applied) once into
#                                            $out/PACKAGE-source (MARKER: a file at its top) and prints that path
#   fuzz_build BINARY ARG...                 compiles the target (sources and flags) into $out/BINARY
#   fuzz_corpus_empty                        true while the corpus has no seed yet
#   fuzz_run BINARY MAX_LEN [LIBFUZZER-OPTION...]

fuzz_prepare() {
  fuzz_name=$1
  seconds=${2:-60}
  shift 2 || shift $#
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  out="$root/build/fuzz"
  corpus="$out/$fuzz_name-corpus"
  local sudo="" p missing=()
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  for p in clang-14 libfuzzer-14-dev libclang-rt-14-dev "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "fuzz-$fuzz_name: installing ${missing[*]}"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  mkdir -p "$corpus"
}

fuzz_debian_source() {
  local dest="$out/$1-source"
  cmake -DPACKAGE="$1" -DDEST="$dest" -DMARKER="$2" -P "$root/cmake/DebianSource.cmake" >&2
  echo "$dest"
}

fuzz_build() {
  local binary=$1
  shift
  clang++-14 -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I"$root" "$@" \
    -o "$out/$binary"
}

fuzz_corpus_empty() { [ -z "$(ls -A "$corpus")" ]; }

fuzz_run() {
  local binary=$1 max_len=$2 status=0 log="$out/fuzz-$fuzz_name.log"
  shift 2
  echo "fuzz-$fuzz_name: running for ${seconds}s"
  "$out/$binary" "$corpus" -artifact_prefix="$out/$fuzz_name-" -max_total_time="$seconds" -max_len="$max_len" \
    -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 "$@" >"$log" 2>&1 || status=$?
  grep -E '^(Done|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)|ERROR|SUMMARY|crash-|timeout-' \
    "$log" || true
  if [ $status -ne 0 ]; then
    echo "fuzz-$fuzz_name: FAILED (exit $status); see $log" >&2
    exit $status
  fi
  echo "fuzz-$fuzz_name: no crash, no hang"
}
