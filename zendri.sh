#!/usr/bin/env bash
# zendri.sh: set-up, build, test and run Zendri on a Debian machine.
#
#   ./zendri.sh setup            install the missing Debian packages (idempotent)
#   ./zendri.sh build            set-up, configure and build (library, tests, tools, benchmarks)
#   ./zendri.sh test [--sanitize] [--tsan]
#                                set-up, build and run every test; with --sanitize also build
#                                the libraries' tests under ASan and UBSan and run them;
#                                with --tsan run the threaded tests under TSan
#   ./zendri.sh run              set-up, build, then run the main job on a bundled example
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${ZENDRI_BUILD_DIR:-$root/build}"
jobs="$(nproc 2>/dev/null || echo 2)"

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libpcre2-dev zlib1g-dev libssl-dev libicu-dev
  libcurl4-openssl-dev libsqlite3-dev libsecret-1-dev openssl
  dbus dbus-daemon gnome-keyring libsecret-tools
  libc-bin coreutils perl
  libpoppler-glib-dev libpng-dev libjpeg-dev libtiff-dev libgif-dev
  libfreetype-dev libharfbuzz-dev libfontconfig-dev libcairo2-dev libqpdf-dev
  texlive-binaries texlive-base texlive-latex-base texlive-fonts-recommended fonts-lmodern lmodern
  poppler-utils qpdf libharfbuzz-bin
  qt6-base-dev qt6-qpa-plugins xvfb xauth
)

setup() {
  local missing=()
  for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]})); then
    echo "zendri.sh: installing ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

configure_and_build() { # build-dir [cmake args...]
  local dir="$1"; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  fi
  cmake --build "$dir" -j "$jobs"
}

build() {
  setup
  configure_and_build "$build"
}

run_tests() {
  local sanitize=0 tsan=0
  for a in "$@"; do
    case "$a" in
      --sanitize) sanitize=1 ;;
      --tsan) tsan=1 ;;
      *) echo "zendri.sh: unknown test option '$a'" >&2; exit 2 ;;
    esac
  done
  build
  local log passed=0
  log="$(mktemp)"
  trap 'rm -f "$log"' RETURN
  (cd "$build" && ctest --output-on-failure -j "$jobs") | tee "$log"
  passed=$(count_passed "$log")
  if ((sanitize)); then
    local san="$build-sanitize"
    setup
    configure_and_build "$san" -DZENDRI_SANITIZE=ON -DZENDRI_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
    (cd "$san" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --output-on-failure -j "$jobs" -L 'hxc|hxt|zdui') | tee "$log"
    passed=$((passed + $(count_passed "$log")))
  fi
  if ((tsan)); then
    # The suites of the system services and their platform layer: the threaded code.
    local suites
    suites="$(grep -rhoE '^TEST(_F)?\(\w+' "$root/tests/common/system" "$root/tests/common/platform" |
      sed -E 's/^TEST(_F)?\(//' | sort -u | sed 's/$/.*/' | paste -sd: -)"
    configure_and_build "$build-tsan" -DZENDRI_TSAN=ON -DZENDRI_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
    echo "zendri.sh: system services' tests under ThreadSanitizer"
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
      "$build-tsan/hxc_tests" --gtest_filter="$suites" --gtest_brief=1 | tee "$log"
    passed=$((passed + $(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?\.$/\1/p' "$log" | tail -n 1)))
    # The TeX library's threaded suites are named <Class>Threads.
    echo "zendri.sh: the TeX library's threaded tests under ThreadSanitizer"
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
      "$build-tsan/hxt_tests" --gtest_filter='*Threads.*' --gtest_brief=1 | tee "$log"
    passed=$((passed + $(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?\.$/\1/p' "$log" | tail -n 1)))
  fi
  # Any failure has ended the script above (pipefail); this line sums up every run.
  echo "zendri.sh: ${passed} passed, 0 failed"
}

# The number of tests a ctest run reports as passed.
count_passed() {
  sed -nE 's/^100% tests passed, 0 tests failed out of ([0-9]+)$/\1/p' "$1" | tail -n 1
}

run() {
  build
  "$build/zendri-demo" "$root/examples"
  # The engine's first runs: an initialisation job over a small file, whose transcript is shown.
  local out
  out="$(mktemp -d)"
  trap 'rm -rf "$out"' RETURN
  echo
  echo "== hxt-tex --ini --etex examples/engine/first-run.tex"
  "$build/hxt-tex" --ini --etex --output-dir "$out" "$root/examples/engine/first-run.tex" || true
  cat "$out/first-run.log"
}

case "${1:-}" in
  setup) setup ;;
  build) build ;;
  test) shift; run_tests "$@" ;;
  run) run ;;
  *) echo "usage: $0 {setup|build|test [--sanitize]|run}" >&2; exit 2 ;;
esac
