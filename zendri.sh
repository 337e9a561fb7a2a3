#!/usr/bin/env bash
# zendri.sh: set-up, build, test and run Zendri on a Debian machine.
#
#   ./zendri.sh setup            install the missing Debian packages (idempotent)
#   ./zendri.sh build            set-up, configure and build (library, tests, tools, benchmarks)
#   ./zendri.sh test [--sanitize] [--tsan]
#                                set-up, build and run every test (what CI runs, .ci/run) with
#                                DejaVu Sans as the interface font, then the interface suite once
#                                more with Noto Sans (the font sets below); with --sanitize every
#                                test runs in a build under ASan and UBSan instead of the plain
#                                one, and with --tsan the threaded suites also run under TSan:
#                                the deeper check before landing a change
#   ./zendri.sh run              set-up, build, then run the main job on a bundled example
#   ./zendri.sh speed [--baseline OTHER_BUILD]
#                                build, then the speed guard (bench/tex/speed/speed-check.py): our
#                                command-line engine beside pdflatex and pdftex on a 65-page article
#                                and a 668-page plain book, whole processes in turn, the median of the
#                                rounds' ratios; with a baseline build (the change without the edit)
#                                in the same rounds. Run it before calling a change to the engine,
#                                its files or its fonts done: it fails when a ratio got worse
#   ./zendri.sh fontsets         write the font sets into build/fontsets: the tests' two (DejaVu Sans,
#                                Noto Sans, over the system's fonts) and two desktops' own, which see
#                                no other font: cantarell-only.conf (GNOME's Cantarell with DejaVu
#                                Sans Mono) and noto-only.conf; FONTCONFIG_FILE=build/fontsets/X.conf
#                                ctest -L zdui_tests runs the interface suite on one of them
#   ./zendri.sh fuzz [NAME [SECONDS]]
#                                set-up, build the fuzz target NAME (fuzz/) with clang's libFuzzer,
#                                ASan and UBSan, and run it for SECONDS (60) on one core; without
#                                a name, list the targets
#
# ZENDRI_JOBS sets how many compiles run at once (all cores by default). ZENDRI_FONT_DIRS, folders
# separated by ':', adds fonts to the tests' font sets, for a machine where the font packages
# cannot be installed system-wide (their .deb files unpacked there with dpkg -x).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${ZENDRI_BUILD_DIR:-$root/build}"
jobs="${ZENDRI_JOBS:-$(nproc 2>/dev/null || echo 2)}"

packages=(
  build-essential cmake ninja-build pkg-config ccache mold lld
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libpcre2-dev zlib1g-dev libssl-dev libicu-dev
  libcurl4-openssl-dev libsqlite3-dev libsecret-1-dev openssl
  dbus dbus-daemon gnome-keyring libsecret-tools
  libc-bin coreutils perl
  libpoppler-glib-dev libpng-dev libjpeg-dev libtiff-dev libgif-dev
  libfreetype-dev libharfbuzz-dev libfontconfig-dev libcairo2-dev libqpdf-dev libdeflate-dev
  texlive-binaries texlive-base texlive-latex-base texlive-fonts-recommended fonts-lmodern lmodern
  poppler-utils qpdf libharfbuzz-bin python3
  libudev-dev libgdk-pixbuf-2.0-dev libminizip-dev zip unzip
  texlive-bibtex-extra texlive-latex-recommended texlive-pictures texlive-lang-german cm-super texlive-xetex
  texlive-lang-greek texlive-lang-cyrillic texlive-science
  fonts-dejavu-core fonts-noto-core fonts-noto-mono fonts-cantarell fontconfig libsynctex-dev python3-diff-match-patch pandoc ghostscript latexmk biber xindy texlive-luatex texlive-pstricks
  qt6-base-dev qt6-qpa-plugins xvfb xauth dbus-daemon
  clang-19 libclang-rt-19-dev llvm-19
  libhunspell-dev hunspell-en-us hunspell-en-gb hunspell-en-au hunspell-en-ca
  context r-base-core bubblewrap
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

# Every build compiles with clang, which compiles the sanitised builds about twice as fast as GCC,
# and the plain one in about half GCC's time (the libraries at -O2, the tests at -O0 with
# precompiled headers, where GCC compiles them at -Og without: 828 s against 1575 s, cold on two
# cores). GCC still builds the tree (cmake
# without these options), and its warnings are kept.
compilers=(-DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19)
# Where the sanitizers' runtimes find the symbolizer that puts names and lines in their reports.
symbolizer=external_symbolizer_path=/usr/lib/llvm-19/bin/llvm-symbolizer

configure_and_build() { # build-dir [cmake args...] [--target names...]
  local dir="$1"; shift
  local args=() targets=()
  while (($#)); do
    if [ "$1" = --target ]; then
      shift; targets=("$@"); break
    fi
    args+=("$1"); shift
  done
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" >/dev/null
  fi
  cmake --build "$dir" -j "$jobs" ${targets[@]+--target "${targets[@]}"}
}

# The bundle data the own engine reads, made once from the installed Debian TeX tree: the bundle
# list and the built-in tree ("base", LaTeX's own package) in resources/ beside the programs, and
# the other bundles' indices and blobs in bundle-server/ for a bundle server to serve.
bundle_packages=(texlive-latex-base texlive-base texlive-fonts-recommended texlive-bibtex-extra)
bundle_data() {
  if [ ! -f "$build/resources/BundleList.txt" ] && [ -x "$build/hxt-bundles" ]; then
    echo "zendri.sh: building the bundle data from the Debian TeX tree"
    "$build/hxt-bundles" --base texlive-latex-base /usr/share/texlive/texmf-dist "$build/bundle-data" \
      "${bundle_packages[@]}" >/dev/null &&
      cp -r "$build/bundle-data/resources/." "$build/resources/" &&
      rm -rf "$build/bundle-server" && mv "$build/bundle-data/server" "$build/bundle-server" &&
      rm -rf "$build/bundle-data"
  fi
}

build() {
  setup
  configure_and_build "$build" "${compilers[@]}"
  bundle_data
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
  setup
  local log passed=0 dir tsan_build_log=""
  log="$(mktemp)"
  trap 'rm -f "$log" ${tsan_build_log:+"$tsan_build_log"}' RETURN
  local fonts="$build/fontsets"
  font_sets
  export FONTCONFIG_FILE="$fonts/dejavu.conf"
  if ((sanitize)); then
    # Every test, once, under AddressSanitizer and UndefinedBehaviorSanitizer.
    dir="$build-sanitize"
    phase "build under ASan and UBSan"
    configure_and_build "$dir" "${compilers[@]}" -DZENDRI_SANITIZE=ON -DZENDRI_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug \
      --target zendri_test_programs
    if ((tsan)); then
      # The TSan build runs beside the tests, scheduled only on processor time they leave idle
      # (entries waiting on their children, peers and loopback servers, the last long entries
      # alone), in a process group of its own, stopped if the script ends before it.
      tsan_build_log="$(mktemp)"
      trap stop_tsan_builder EXIT
      set -m
      # Where the idle class is refused, the build runs at the normal priority all the same.
      ( chrt --idle -p 0 "$BASHPID" >/dev/null 2>&1 || true; build_tsan ) >"$tsan_build_log" 2>&1 &
      tsan_builder=$!
      set +m
    fi
    phase "every test under ASan and UBSan"
    ASAN_OPTIONS="detect_leaks=1 $symbolizer" UBSAN_OPTIONS="print_stacktrace=1 $symbolizer" \
      run_ctest "$dir" "$log"
  else
    dir="$build"
    phase "build"
    # What the tests run, without the benchmarks and the other programs (./zendri.sh build makes those).
    configure_and_build "$dir" "${compilers[@]}" --target zendri_test_programs
    phase "every test"
    run_ctest "$dir" "$log"
    passed=$(count_passed "$log")
    phase "the interface suite under Noto Sans"
    FONTCONFIG_FILE="$fonts/noto.conf" run_ctest "$dir" "$log" -L zdui_tests
  fi
  passed=$((passed + $(count_passed "$log")))
  if ((tsan)); then
    dir="$build-tsan"
    if [ -n "$tsan_builder" ]; then
      phase "the rest of the build of the threaded tests under TSan"
      local status=0
      wait "$tsan_builder" || status=$?
      tsan_builder=""
      grep -vE '^\[[0-9]+/[0-9]+\] ' "$tsan_build_log" || true
      if ((status)); then
        tail -n 50 "$tsan_build_log"
        echo "zendri.sh: the build under TSan failed" >&2
        exit "$status"
      fi
    else
      phase "build of the threaded tests under TSan"
      build_tsan
    fi
    phase "threaded suites under TSan"
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 $symbolizer" run_ctest "$dir" "$log" -L threads
    passed=$((passed + $(count_passed "$log")))
  fi
  phase "done"
  # Any failure has ended the script above (pipefail); this line sums up every run.
  echo "zendri.sh: ${passed} passed, 0 failed"
}

# The TSan build started beside the ASan tests, when this script ends before it does.
tsan_builder=""
stop_tsan_builder() {
  if [ -n "$tsan_builder" ]; then
    kill -- -"$tsan_builder" 2>/dev/null || true
  fi
}

# Only the binaries that hold threaded suites are built, and only those suites run: the system
# services' and platform layer's suites, and every suite named <Something>Threads.
build_tsan() {
  configure_and_build "$build-tsan" "${compilers[@]}" -DZENDRI_TSAN=ON -DZENDRI_BENCHMARKS=OFF \
    -DCMAKE_BUILD_TYPE=Debug --target zendri_threaded_tests
}

# Marks the start of a phase with the seconds since the script started.
phase() {
  echo "zendri.sh: [$((SECONDS))s] $*"
}

# The font sets the tests run under: private fontconfig files over the system's own fonts (so the
# TeX tests find every font they find without one) that name the sans-serif and monospaced
# families. Every test runs under DejaVu Sans, whatever the machine's default: the suite holds on
# any font, but Debian prefers Noto Sans as soon as a package brings it in, and a default that
# follows what happens to be installed would make one run differ from the next; the interface
# suite then runs again under Noto Sans (KDE Plasma's font, and Debian desktops' with
# fonts-noto-core), whose lines are a fifth taller than DejaVu Sans's.
write_font_set() { # file sans mono
  local folder extra="" d dirs=()
  folder="$(dirname "$1")"
  IFS=: read -ra dirs <<<"${ZENDRI_FONT_DIRS:-}"
  for d in ${dirs[@]+"${dirs[@]}"}; do
    [ -n "$d" ] && extra+="  <dir>$d</dir>"$'\n'
  done
  mkdir -p "$folder/cache"
  {
    echo '<?xml version="1.0"?>'
    echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
    echo "<!-- Written by zendri.sh: the tests' font set with $2 and $3. -->"
    echo '<fontconfig>'
    echo "  <cachedir>$folder/cache</cachedir>"
    echo '  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>'
    printf '%s' "$extra"
    echo "  <alias binding=\"strong\"><family>sans-serif</family><prefer><family>$2</family></prefer></alias>"
    echo "  <alias binding=\"strong\"><family>monospace</family><prefer><family>$3</family></prefer></alias>"
    echo '</fontconfig>'
  } >"$1"
  local family
  for family in "$2" "$3"; do
    if [ "$(FONTCONFIG_FILE="$1" fc-match -f '%{family[0]}' "$family")" != "$family" ]; then
      echo "zendri.sh: the font $family is not installed (./zendri.sh setup installs it; or see ZENDRI_FONT_DIRS)" >&2
      exit 1
    fi
  done
}

# A desktop's font set: a private fontconfig file that sees only the fonts of the named families
# (symlinked into a folder beside it; the system's font folders are left out), with the first as
# the sans-serif family and the second as the monospaced one. A GNOME desktop with Cantarell and
# DejaVu Sans Mono, or a desktop with Noto only, where tests that assume DejaVu meet the fonts a
# person has: ctest with FONTCONFIG_FILE naming one of them runs the interface suite there.
write_private_font_set() { # file sans mono family-pattern...
  local file="$1" sans="$2" mono="$3"; shift 3
  local folder name fonts
  folder="$(dirname "$file")"
  name="$(basename "$file" .conf)"
  fonts="$folder/$name-fonts"
  rm -rf "$fonts"
  mkdir -p "$fonts" "$folder/cache-$name"
  local pattern path
  for pattern in "$@"; do
    while IFS= read -r path; do
      [ -n "$path" ] && ln -sf "$path" "$fonts/$(basename "$path")"
    done < <(env -u FONTCONFIG_FILE fc-list -f '%{file}\n' | grep -E "/$pattern[^/]*\.(ttf|otf|ttc)$" || true)
  done
  if [ -z "$(ls -A "$fonts")" ]; then
    echo "zendri.sh: none of the fonts $* is installed (./zendri.sh setup installs them)" >&2
    exit 1
  fi
  {
    echo '<?xml version="1.0"?>'
    echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
    echo "<!-- Written by zendri.sh: a desktop's font set, $sans and $mono and nothing else. -->"
    echo '<fontconfig>'
    echo "  <cachedir>$folder/cache-$name</cachedir>"
    echo '  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>'
    echo '  <selectfont><rejectfont><glob>/usr/share/fonts/*</glob><glob>/usr/local/share/fonts/*</glob>'
    echo '    <glob>/usr/share/texlive/*</glob><glob>/usr/share/texmf/*</glob><glob>'"$HOME"'/.local/share/fonts/*</glob>'
    echo '  </rejectfont></selectfont>'
    echo "  <dir>$fonts</dir>"
    echo "  <alias binding=\"strong\"><family>sans-serif</family><prefer><family>$sans</family></prefer></alias>"
    echo "  <alias binding=\"strong\"><family>monospace</family><prefer><family>$mono</family></prefer></alias>"
    echo '</fontconfig>'
  } >"$file"
}

# Every font set: the two the tests run under, and the two desktops' ones.
font_sets() {
  local fonts="$build/fontsets"
  write_font_set "$fonts/dejavu.conf" "DejaVu Sans" "DejaVu Sans Mono"
  write_font_set "$fonts/noto.conf" "Noto Sans" "Noto Sans Mono"
  write_private_font_set "$fonts/cantarell-only.conf" "Cantarell" "DejaVu Sans Mono" "Cantarell" "DejaVuSansMono"
  write_private_font_set "$fonts/noto-only.conf" "Noto Sans" "Noto Sans Mono" "Noto"
  echo "zendri.sh: font sets in $fonts: dejavu.conf, noto.conf, cantarell-only.conf (GNOME's Cantarell and DejaVu Sans Mono only), noto-only.conf (Noto only)"
}

# ctest in the build tree DIR, its output shown and kept in LOG, with ctest's further arguments.
# When tests fail, the run ends with what each failure said, a line each, so that the end of the
# output (all a CI report may keep) tells why and not only which.
run_ctest() {
  local dir="$1" log="$2" status=0
  shift 2
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@") | tee "$log" || status=$?
  if ((status)); then
    echo "zendri.sh: what the failures said (the whole output is above, and in $dir/Testing/Temporary/LastTest.log):"
    failure_digest "$log" || true
    exit "$status"
  fi
}

# Each failure a test printed (GoogleTest's "file:line: Failure" and the lines after it up to its
# trace's first entries, a sanitizer's report, a test that timed out or ended otherwise, named by
# the last test it began), a line each, at most 40 lines.
failure_digest() {
  awk '
    function flush() { if (text != "" && shown < 40) { print substr(text, 1, 1200); shown++ } ; text = ""; taken = 0 }
    function entry(line) { flush(); text = "  " test ": " line; told[test] = 1 }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
      flush(); test = $4
      if ($0 ~ /\*\*\*(Failed|Timeout|Exception|Not Run)/) { ended = $0; sub(/^.*\*\*\*/, "***", ended) } else { ended = "" }
      if (ended ~ /^\*\*\*(Timeout|Exception|Not Run)/) { pending[test] = ended }
      else if (ended != "") { failed[test] = 1 }
      next
    }
    /^\[ RUN +\] / { flush(); began = $0; sub(/^\[ RUN +\] /, "", began); last[test] = began; next }
    /: Failure$|: runtime error: |^==[0-9]+==ERROR|WARNING: ThreadSanitizer/ { entry($0); taken = 1; next }
    /^SUMMARY: / { entry($0); flush(); next }
    taken && (/^\[  FAILED  \]|^\[       OK|^ *[0-9]+% tests passed/ || taken > 12) { flush(); next }
    taken { sub(/^ +/, ""); text = text " | " $0; taken++ }
    END {
      flush()
      for (t in pending) if (shown < 40) { print "  " t ": " pending[t] (last[t] != "" ? " in " last[t] : ""); shown++ }
      for (t in failed) if (!(t in told) && !(t in pending) && shown < 40) { print "  " t ": failed (its output above)"; shown++ }
    }
  ' "$1"
}

# The number of tests a ctest run reports as passed.
count_passed() {
  sed -nE 's/^100% tests passed, 0 tests failed out of ([0-9]+)$/\1/p' "$1" | tail -n 1
}

# One fuzz target under libFuzzer, in a build tree of its own (every library compiled with the
# fuzzer's coverage, ASan and UBSan). The corpus grows in build-fuzz/corpus/NAME; the seeds in
# fuzz/seeds/NAME are read too but never written; a crash, leak or hang is written to
# build-fuzz/crashes/NAME/ (copy it into the seed folder once mended: the tests replay the seeds).
fuzz() {
  local targets
  targets="$(sed -n '/^set(zendri_fuzz_targets/,/)/p' "$root/CMakeLists.txt" |
    sed -E 's/^set\(zendri_fuzz_targets//; s/\)//' | awk 'NF >= 3 { print $1 }')"
  if (($# == 0)); then
    echo "zendri.sh: fuzz targets:" $targets
    return 0
  fi
  local name="$1" seconds="${2:-60}"
  if ! grep -qx -- "$name" <<<"$targets"; then
    echo "zendri.sh: no fuzz target '$name' (targets: $(echo $targets))" >&2
    exit 2
  fi
  setup
  local dir="$build-fuzz"
  configure_and_build "$dir" "${compilers[@]}" -DZENDRI_SANITIZE=ON -DZENDRI_FUZZ=ON \
    -DZENDRI_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug --target "fuzz-$name"
  local corpus="$dir/corpus/$name" crashes="$dir/crashes/$name"
  mkdir -p "$corpus" "$crashes"
  local options=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1
    -artifact_prefix="$crashes/")
  if [ -f "$root/fuzz/dictionaries/$name.dict" ]; then
    options+=(-dict="$root/fuzz/dictionaries/$name.dict")
  fi
  local seeds=()
  [ -d "$root/fuzz/seeds/$name" ] && seeds=("$root/fuzz/seeds/$name")
  phase "fuzzing $name for $seconds s"
  ASAN_OPTIONS="detect_leaks=1 $symbolizer" UBSAN_OPTIONS="print_stacktrace=1 $symbolizer" \
    "$dir/fuzz-$name" "${options[@]}" "$corpus" "${seeds[@]}"
}

run() {
  build
  # The bundled example project opens in the application's project window and is typeset with
  # our own engine. A fresh copy in build/run/project keeps the sources clean.
  local runs="$build/run"
  rm -rf "$runs/project"
  mkdir -p "$runs"
  cp -r "$root/examples/project" "$runs/project"
  local main="$runs/project/main.tex"
  if [ -n "${DISPLAY:-}" ]; then
    # A display: the application starts on the project (which typesets itself) and stays with
    # the person; this script returns at once.
    echo "zendri.sh: starting zendri on $main"
    nohup "$build/zendri" "$main" >"$runs/zendri.log" 2>&1 &
    echo "zendri.sh: zendri runs as process $! (its output goes to $runs/zendri.log)"
    return 0
  fi
  # No display: the application runs on a private Xvfb server, typesets the project, saves a
  # picture of its window, prints the picture's path and the typeset log's issues, and ends
  # through its orderly shut-down.
  echo "zendri.sh: no display: opening $main in the project window under Xvfb"
  "$build/zendri-shot" --scene project-window --project "$main" --output "$runs/project-window.png" \
    2> >(grep -vE '^(DocumentModelRegistry::|Lookup::safeInit|Could not find packin|LibsecretSecretStore::|Vaneth account manager)' >&2)
}

case "${1:-}" in
  setup) setup ;;
  build) build ;;
  test) shift; run_tests "$@" ;;
  run) run ;;
  fuzz) shift; fuzz "$@" ;;
  fontsets) font_sets ;;
  speed) shift; build; python3 "$root/bench/tex/speed/speed-check.py" "$build" "$@" ;;
  *) echo "usage: $0 {setup|build|test [--sanitize] [--tsan]|run|speed [--baseline BUILD]|fuzz [NAME [SECONDS]]|fontsets}" >&2; exit 2 ;;
esac
