#!/usr/bin/env bash
# kelvo.sh: set up, build, test and show Kelvo on a Debian machine.
#
#   ./kelvo.sh build          release build into build/release
#   ./kelvo.sh deb            the Debian package build/deb/kelvo_VERSION_ARCH.deb
#   ./kelvo.sh test           sanitized build into build/test, then every test
#   ./kelvo.sh demo           sample BBS tree in scratch/demo, Kelvo run on it
#   ./kelvo.sh network        a small FTN network on loopback, step by step
#   ./kelvo.sh bench [ARGS]   release build in build/bench, benchmarks against
#                             crashmail and the disk (--quick: a tenth of the sizes)
#   ./kelvo.sh fuzz SECONDS   every fuzz target for SECONDS each (build/fuzz);
#                             names after SECONDS pick targets
#
# Whatever a command needs and the machine lacks is installed first (as root,
# or through sudo).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$ROOT"
JOBS="${KELVO_JOBS:-$(nproc)}"

BUILD_PKGS=(cmake g++ make ninja-build ccache libgtest-dev libgmock-dev)
ARCHIVER_PKGS=(zip unzip p7zip-full arj lhasa unrar-free)
PEER_PKGS=(crashmail binkd tmux)
I386_PKGS=(jamnntpd:i386)
FUZZ_PKGS=(clang libclang-rt-14-dev llvm)
# The manual pages' checks render them as man(1) does and with mandoc.
DOC_PKGS=(mandoc groff-base)
# The Debian package: its build, and lintian for the package test.
DEB_PKGS=(dpkg-dev fakeroot file lintian)

log() { printf '== %s\n' "$*" >&2; }

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"
  elif command -v sudo >/dev/null 2>&1; then sudo "$@"
  else echo "kelvo.sh: root is needed to install: $*" >&2; exit 1
  fi
}

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

APT_UPDATED=0
apt_install() {
  local missing=() p
  for p in "$@"; do installed "$p" || missing+=("$p"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing ${missing[*]}"
  if [ "$APT_UPDATED" = 0 ]; then as_root apt-get update -qq; APT_UPDATED=1; fi
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

need_build() { apt_install "${BUILD_PKGS[@]}"; }
need_archivers() { apt_install "${ARCHIVER_PKGS[@]}"; }
need_fuzz() { apt_install "${FUZZ_PKGS[@]}"; }
need_doc() { apt_install "${DOC_PKGS[@]}"; }
need_deb() { apt_install "${DEB_PKGS[@]}"; }
need_peers() {
  apt_install "${PEER_PKGS[@]}"
  local p missing=0
  for p in "${I386_PKGS[@]}"; do installed "$p" || missing=1; done
  if [ "$missing" = 1 ]; then
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      as_root dpkg --add-architecture i386
      APT_UPDATED=0
    fi
    apt_install "${I386_PKGS[@]}"
  fi
}

configure() {  # dir, extra cmake arguments...
  local dir="$1"; shift
  local gen=() launcher=()
  command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Several checkouts of the tree share one cache.
    export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
  fi
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$dir" "${gen[@]}" "${launcher[@]}" "$@" >/dev/null
  else
    cmake -S "$ROOT" -B "$dir" "$@" >/dev/null
  fi
}

build_release() {
  need_build
  configure build/release -DCMAKE_BUILD_TYPE=Release -DKELVO_TESTS=OFF
  cmake --build build/release -j "$JOBS"
}

# The Debian package of the two programs, with the manual pages and the
# examples: a build with Debian's hardening flags, packed by CPack.
build_deb() {
  need_build; need_deb
  configure build/deb -DCMAKE_BUILD_TYPE=None -DKELVO_TESTS=OFF \
    "-DCMAKE_CXX_FLAGS=-O2 -fstack-protector-strong -Wformat -Werror=format-security -D_FORTIFY_SOURCE=2" \
    "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro -Wl,-z,now"
  cmake --build build/deb -j "$JOBS"
  rm -f build/deb/kelvo_*.deb
  (cd build/deb && cpack -G DEB >/dev/null)
  log "the package: $(ls build/deb/kelvo_*.deb)"
}

build_test() {
  need_build
  # -O1 with line tables: the sanitizers still name file and line, and the
  # suite compiles about three times faster than at -O2 with full debug info.
  configure build/test -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
    -DKELVO_SANITIZE=ON -DKELVO_TESTS=ON -DKELVO_WERROR=ON
  cmake --build build/test -j "$JOBS"
}

cmd_test() {
  need_build; need_archivers; need_peers; need_doc
  build_test
  # The package test installs the package that this makes.
  build_deb
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  log "running the tests"
  ctest --test-dir build/test -j "$JOBS" --output-on-failure --no-tests=error "$@"
  # The part of the toss that runs on a thread of its own, under
  # ThreadSanitizer: a small build of just that.
  log "the packet read ahead under ThreadSanitizer"
  configure build/tsan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
    -DKELVO_TSAN=ON -DKELVO_TESTS=OFF
  cmake --build build/tsan -j "$JOBS" --target tsan_pkt_prefetch
  TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}" build/tsan/tsan_pkt_prefetch --gtest_brief=1
  # A short run of every fuzz target (KELVO_FUZZ_SECONDS=0 leaves it out).
  local seconds="${KELVO_FUZZ_SECONDS:-10}"
  if [ "$seconds" != 0 ]; then cmd_fuzz "$seconds"; fi
}

build_fuzz() {
  need_build; need_fuzz
  configure build/fuzz -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DKELVO_FUZZ=ON -DKELVO_TESTS=OFF
  cmake --build build/fuzz -j "$JOBS" --target kelvo_fuzzers
}

# The seeds of one target: the program writes them itself (from the sample
# tree and the tests' fixtures) when started with KELVO_FUZZ_MAKE_SEEDS.
fuzz_seeds() {  # name
  local name="$1" out="$ROOT/build/fuzz"
  rm -rf "$out/seeds/$name" "$out/tmp/seeds-$name"
  mkdir -p "$out/seeds/$name" "$out/tmp/seeds-$name"
  TMPDIR="$out/tmp/seeds-$name" KELVO_FUZZ_MAKE_SEEDS="$out/seeds/$name" \
    KELVO_FUZZ_SAMPLE="$out/sample" "$out/fuzzers/fuzz_$name" >"$out/logs/$name.seeds.log" 2>&1 || {
    printf '== fuzz target %s: making its seeds failed (%s)\n' "$name" "$out/logs/$name.seeds.log" >&2
    return 1
  }
  rm -rf "$out/tmp/seeds-$name"
}

# One target for its time: the corpus in build/fuzz/corpus/NAME grows from
# run to run; a finding goes to build/fuzz/findings/NAME/.
fuzz_one() {  # name, seconds
  local name="$1" seconds="$2" out="$ROOT/build/fuzz"
  local corpus="$out/corpus/$name" findings="$out/findings/$name" scratch="$out/tmp/$name"
  mkdir -p "$corpus" "$findings"
  rm -rf "$scratch"; mkdir -p "$scratch"
  local rc=0
  TMPDIR="$scratch" "$out/fuzzers/fuzz_$name" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$corpus" "$out/seeds/$name" >"$out/logs/$name.log" 2>&1 || rc=$?
  rm -rf "$scratch"
  if [ "$rc" != 0 ]; then
    local found; found="$(ls -t "$findings"/* 2>/dev/null | head -1 || true)"
    printf '== fuzz target %s: FINDING (exit %s), input %s\n' "$name" "$rc" "${found:-none written}" >&2
    grep -m1 -E 'ERROR|runtime error|check failed' "$out/logs/$name.log" >&2 || true
    printf '   log %s; again: %s %s\n' "$out/logs/$name.log" "$out/fuzzers/fuzz_$name" "${found:-}" >&2
    return 1
  fi
  printf '== fuzz target %s: clean, %s\n' "$name" \
    "$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$out/logs/$name.log" | grep -o '[0-9]*$') runs" >&2
}

cmd_fuzz() {  # seconds per target, then the targets (all when none is named)
  local seconds="${1:-}"
  case "$seconds" in ''|*[!0-9]*) echo "usage: ./kelvo.sh fuzz SECONDS [TARGET...]" >&2; exit 2 ;; esac
  shift
  build_fuzz
  local out="$ROOT/build/fuzz" src name
  mkdir -p "$out/logs"
  rm -rf "$out/sample"
  "$out/kelvo-data" init "$out/sample" >/dev/null || log "no sample tree: seeds without it"
  local names=("$@")
  if [ ${#names[@]} = 0 ]; then
    for src in fuzz/*_fuzz.cpp; do names+=("$(basename "$src" _fuzz.cpp)"); done
  fi
  for name in "${names[@]}"; do
    if [ ! -x "$out/fuzzers/fuzz_$name" ]; then echo "kelvo.sh: no fuzz target $name" >&2; exit 2; fi
    fuzz_seeds "$name"
  done
  # The findings of the run before move aside.
  rm -rf "$out/findings.old"
  if [ -d "$out/findings" ]; then mv "$out/findings" "$out/findings.old"; fi
  log "fuzzing ${#names[@]} targets for ${seconds}s each, $JOBS at a time"
  local failed=0 running=0
  for name in "${names[@]}"; do
    if [ "$running" -ge "$JOBS" ]; then wait -n || failed=1; running=$((running - 1)); fi
    fuzz_one "$name" "$seconds" &
    running=$((running + 1))
  done
  while [ "$running" -gt 0 ]; do wait -n || failed=1; running=$((running - 1)); done
  if [ "$failed" != 0 ]; then log "fuzzing found faults (see above)"; return 1; fi
  log "fuzzing: every target clean"
}

cmd_demo() {
  need_archivers
  build_release
  local tree="$ROOT/scratch/demo"
  rm -rf "$tree"
  build/release/kelvo-data init "$tree"
  # The status screen, then a moment to look at it before the log follows.
  (cd "$tree" && "$ROOT/build/release/kelvo" kelvo.ini) || true
  if [ -t 1 ]; then sleep "${KELVO_DEMO_PAUSE:-3}"; fi
  log "the log: $(ls "$tree"/logs/*.log)"
  cat "$tree"/logs/*.log
}

# The network suite's whole scenario, told step by step: hub A (Kelvo),
# uplink B (crashmail) and downlink C (Kelvo), each with binkd on loopback.
# The three systems are kept afterwards for a look at their files.
cmd_network() {
  need_build; need_archivers; need_peers
  build_test
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  local dir="${KELVO_NETWORK_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/kelvo-network.XXXXXX")}"
  local status=0
  KELVO_NETWORK_VERBOSE=1 KELVO_NETWORK_DIR="$dir" build/test/test_network \
    --gtest_filter=NetworkTest.WholeScenarioThenANightlyRun --gtest_brief=1 || status=$?
  log "the systems are kept in $dir: a/ (hub A), b/ (uplink B), c/ (downlink C), binkd-*/ (their mailers)"
  return "$status"
}

cmd_bench() {
  need_build
  apt_install crashmail
  configure build/bench -DCMAKE_BUILD_TYPE=Release -DKELVO_TESTS=OFF
  cmake --build build/bench -j "$JOBS" --target kelvo kelvo-bench
  build/bench/kelvo-bench --out build/bench/results.txt "$@"
}

case "${1:-}" in
  build) shift; build_release ;;
  deb) shift; build_deb ;;
  test) shift; cmd_test "$@" ;;
  demo) shift; cmd_demo "$@" ;;
  network) shift; cmd_network "$@" ;;
  bench) shift; cmd_bench "$@" ;;
  fuzz) shift; cmd_fuzz "$@" ;;
  *)
    sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
    exit 2 ;;
esac
