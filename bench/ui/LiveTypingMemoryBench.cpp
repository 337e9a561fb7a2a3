// The program's memory while a person types into the 2 MB document: the project window as the
// program's own start-up makes it (offscreen, a fresh home), with live typesetting on as it is by
// default, opened on the article that bench/ui/large-document.sh writes (795 pages). Once the
// opened document has settled, 500 keys are synthesised into the editor's text view at the end
// of a line of running text, one every 100 ms as a brisk typist types (words and spaces, a
// Backspace every 25th key), the live runs going on meanwhile; then the program is left idle.
// Two places: the first page, where the document opens, and half-way down.
//
// Figures, each in MiB: resident memory (rss_*) after opening, right after the last key and after
// the idle time (each reading once it has stayed within 1 MiB for 10 s; the idle one after 30 s
// at least), with the allocator's own counts beside them: what the program's blocks take
// (heap_used_*) and what the allocator holds free (heap_free_*, resident or not). heap_used tells
// memory kept from memory freed; heap_used_per_key_kib is its growth per key from the 100th key
// to the last, past what the first keys settle.
//
//   taskset -c 3-5 build/zdui_bench --benchmark_filter=LiveTypingMemory
//
// Run it several times: on a loaded machine the resident figures vary by about 5 MiB from run
// to run.
//
// Figures (December 2026, load 10-14, four cores, MiB; open / after 500 keys / after idle):
//                          before                       after
//   first page, rss        433-435 / 457-459 / 476-477  399-401 / 412-414 / 339-342
//   first page, heap_used  293 / 236 / 236              291-293 / 235-238 / 235-238
//   half-way, rss          434 / 455-456 / 475          405-409 / 419-425 / 353-357
// What grew was not the program's blocks (heap_used fell as the opening's work was freed, and
// of the 4 GiB allocated while typing, 33 MiB were alive after the last key: the text, the live
// pages and the states current then) but what the allocator kept free: a few megabytes a key for
// a moment (the text encoded for each live run, 2.1 MB, then copied into its Data; autosaves) on the engine's
// and the main thread, which glibc, once the first such block was freed, took from the threads'
// arenas instead of mappings of their own, and kept there. The program itself, typed into under
// Xvfb with xdotool at the same pace on the first page, went 441 / 479 / 498 MiB, 368 once the
// allocator was trimmed by hand; after, 408-409 / 423 / 348 (the growth while typing all in
// the first 100 keys, and given back once the program has been quiet for five seconds).
#include <benchmark/benchmark.h>

#include <QTextBlock>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/ui/LiveTypingRig.h"
#include "common/platform/MemoryAllocator.h"

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kKeyPace(100);
constexpr double kMiB = 1024.0 * 1024.0;

struct LtmFigures {
  double residentMiB = 0;
  double heapUsedMiB = 0;
  double heapFreeMiB = 0;
};

double ltmResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
  }
  return 0;
}

LtmFigures ltmFigures() {
  hxc::AllocatorFigures const allocator = hxc::allocatorFigures();
  LtmFigures figures;
  figures.residentMiB = ltmResidentMiB();
  figures.heapUsedMiB = static_cast<double>(allocator.usedBytes) / kMiB;
  figures.heapFreeMiB = static_cast<double>(allocator.freeHeldBytes) / kMiB;
  return figures;
}

// Runs the program for at least `least` and until its resident memory has stayed within 1 MiB
// for ten seconds (at most five minutes); answers the figures then.
LtmFigures ltmSettled(std::chrono::seconds least) {
  auto const start = std::chrono::steady_clock::now();
  double last = -1;
  int same = 0;
  while (std::chrono::steady_clock::now() - start < 300s) {
    (void)zdbench::waitFor([] { return false; }, 1s);
    double const now = ltmResidentMiB();
    same = (last >= 0 && now - last <= 1.0 && last - now <= 1.0) ? same + 1 : 0;
    last = now;
    if (same >= 10 && std::chrono::steady_clock::now() - start >= least) {
      break;
    }
  }
  return ltmFigures();
}

void ltmReport(benchmark::State& state, char const* when, LtmFigures const& figures) {
  state.counters[std::string("rss_") + when + "_mib"] = figures.residentMiB;
  state.counters[std::string("heap_used_") + when + "_mib"] = figures.heapUsedMiB;
  state.counters[std::string("heap_free_") + when + "_mib"] = figures.heapFreeMiB;
}

// Arguments: the number of keys, and where to type, in percent of the document's lines.
void BM_LiveTypingMemoryLargeDocument(benchmark::State& state) {
  int const keys = static_cast<int>(state.range(0));
  zdbench::LiveTypingRig rig;
  std::string const path = rig.folder("large/large.tex");
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::string const command =
      "'" + (zdbench::sourceRoot() / "bench" / "ui" / "large-document.sh").string() + "' '" + path + "'";
  if (!rig.problem.empty() || std::system(command.c_str()) != 0) {
    state.SkipWithError(rig.problem.empty() ? "the document was not written" : rig.problem.c_str());
    return;
  }
  if (!rig.open(path) || !rig.settle()) {
    state.SkipWithError(rig.problem.empty() ? "the project did not settle" : rig.problem.c_str());
    return;
  }
  int const lines = rig.text->document()->blockCount();
  int const line = rig.runningLine(static_cast<int>(state.range(1) * lines / 100));
  if (line < 0 || !rig.placeCaret(line)) {
    state.SkipWithError("no line to type on");
    return;
  }
  LtmFigures const opened = ltmSettled(0s);

  QString const words = QStringLiteral(" the garden by the river was quiet in the morning light");
  int typed = 0;
  LtmFigures atHundred;
  for (auto _ : state) {
    auto const start = std::chrono::steady_clock::now();
    for (int index = 0; index < keys; ++index) {
      if (index % 25 == 24) {
        rig.key(Qt::Key_Backspace, QString());
      } else {
        QChar const character = words.at(typed++ % words.size());
        rig.key(character == ' ' ? Qt::Key_Space : Qt::Key_A + (character.unicode() - 'a'), QString(character));
      }
      (void)zdbench::waitFor([] { return false; }, kKeyPace);
      if (index + 1 == 100) {
        atHundred = ltmFigures();
      }
    }
    (void)rig.settle(); // the last key's live page
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  LtmFigures const afterKeys = ltmFigures();
  // Whatever the program does once typing stops (the reparse of the whole text, an autosave,
  // a catch-up run and its PDF) has half a minute at least.
  LtmFigures const idle = ltmSettled(30s);

  ltmReport(state, "open", opened);
  ltmReport(state, "keys", afterKeys);
  ltmReport(state, "idle", idle);
  if (keys > 100) {
    state.counters["heap_used_per_key_kib"] = (afterKeys.heapUsedMiB - atHundred.heapUsedMiB) * 1024.0 / (keys - 100);
  }
  state.counters["line"] = line;
  state.counters["pages"] = static_cast<double>(rig.shownPages());
}

} // namespace

BENCHMARK(BM_LiveTypingMemoryLargeDocument)
    ->Args({500, 0})
    ->Args({500, 50})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
