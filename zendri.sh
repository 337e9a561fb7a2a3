#!/usr/bin/env bash
# zendri.sh: set-up, build, test and run Zendri on a Debian machine.
#
#   ./zendri.sh setup            install the missing Debian packages (idempotent)
#   ./zendri.sh build            set-up, configure and build (library, tests, tools, benchmarks)
#   ./zendri.sh test [--sanitize]
#                                set-up, build and run every test; with --sanitize also build
#                                the common library's tests under ASan and UBSan and run them
#   ./zendri.sh run              set-up, build, then run the main job on a bundled example
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${ZENDRI_BUILD_DIR:-$root/build}"
jobs="$(nproc 2>/dev/null || echo 2)"

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libpcre2-dev zlib1g-dev libssl-dev libicu-dev
  libc-bin coreutils perl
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
  local sanitize=0
  for a in "$@"; do
    case "$a" in
      --sanitize) sanitize=1 ;;
      *) echo "zendri.sh: unknown test option '$a'" >&2; exit 2 ;;
    esac
  done
  build
  (cd "$build" && ctest --output-on-failure -j "$jobs")
  if ((sanitize)); then
    local san="$build-sanitize"
    setup
    configure_and_build "$san" -DZENDRI_SANITIZE=ON -DZENDRI_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
    (cd "$san" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --output-on-failure -j "$jobs" -L hxc)
  fi
}

run() {
  build
  "$build/zendri-demo" "$root/examples"
}

case "${1:-}" in
  setup) setup ;;
  build) build ;;
  test) shift; run_tests "$@" ;;
  run) run ;;
  *) echo "usage: $0 {setup|build|test [--sanitize]|run}" >&2; exit 2 ;;
esac
