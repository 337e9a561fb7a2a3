// Opening a 14 MB source of a million short lines in the project window, as the program's own
// start-up makes it (offscreen, a fresh home, live typesetting on as it is by default), beside
// zendri-open on the same file. Three shapes of the same million lines of 14 bytes: in a comment
// block inside the document ("comment"), after \end{document} ("after"), and as one paragraph of
// running text ("paragraph", which our engine stops at with TeX's capacity error, as pdflatex
// does). A key is posted to the editor as soon as the window is made, as a person types while
// the file opens.
//
// Figures: the iteration time is the open, from the open request until the editor holds the whole
// text with the key in it and the first parse is adopted; window_s when the window was made;
// key_s when the key reached the text and key_shown_s when the editor was painted after that;
// layout_s when the editor's layout had measured every line; typeset_s when the live
// typesetting of the opening was done; stall_ms the longest the main loop went without serving
// its 5 ms timer from the open request on (what a key typed then waits at worst); peak_mib the
// largest resident memory of the benchmark from the open request until the typesetting was done,
// added_mib what that is above its memory before the request. The zendri program itself on the
// same file, offscreen in a fresh home, until its memory settles, then ended as a person closes
// it: program_peak_mib, its peak resident memory, its close included. zendri-open on the same
// file: zendri_open_s and zendri_open_mib (its peak).
//
//   taskset -c 3-5 build/zdui_bench --benchmark_filter=LargeSourceOpenComment
//
// Run one shape a process for in-process memory figures worth comparing (what a shape before
// leaves with the allocator counts in the next one's).
//
// Figures (December 2026, load 4-11 on 15 cores, one iteration each; s, ms, MiB):
//                 open   window  key   key shown  stall  layout done  zendri's peak  zendri-open
//   comment
//     before      8.15   4.56    4.77  4.86       4827   11.4         1034           2.10 s, 289
//     after       6.63   0.74    0.78  0.87        833    6.63          609           1.91 s, 289
//   after \end{document}
//     before      7.74   4.21    4.46  4.56       4523   11.1         1035           1.10 s, 349
//     after       6.92   0.72    0.77  0.89        832    6.93          610           1.09 s, 349
//   paragraph
//     before      9.62   5.03    5.25  5.35       5318   13.7         1213           2.18 s, 373
//     after       7.71   0.93    1.04  1.17       1112    7.71          787           2.33 s, 373
// Before, the window was made after Qt had taken the whole text into the editor's document (4 s),
// its first paint had the line numbers lay out half of it (3.6 s under perf), and every line
// then kept its Qt layout (750 MB). After, the longest wait is the reading, colouring and parse
// set-up before the window is made; the rest of the text comes into the editor in steps of 8 ms,
// its lines measured as it comes. Of zendri's 609 MiB: the editor's document in Qt (235: two
// fragments and a block a line), the model's highlight states (8 bytes a character, 112) and text
// (UTF-32, 56), the editor's own text, line flags and colours (56), the empty window (about 150).
// The paragraph's extra is the live typesetting's saved states over the 420,000 lines the engine
// reads before TeX's capacity error (526 MiB in the benchmark's window without live runs).
// Since the highlight states take a byte a character and the line flags are gone, and the
// engine's start-up is leaner: zendri's peak 479 / 479 / 657 MiB for the three shapes, zendri-open
// 137 / 184 / 196, the key shown after 1.3-1.5 s on a machine at load 10-15. Qt's document (235)
// is now most of what the text costs.
// Since the text goes to the backup as the window closes straight into UTF-8 (it held 84 MB at
// once for the 14 MB text, through a QString and Qt's UTF-8) and the layout keeps the top of every
// 64th line only, comment shape, three runs, cores 6-8: zendri's peak with its close 368.5 /
// 368.4 / 368.5 MiB where /usr/bin/time -v gave 416 for the same run before (370 / 370 / 372
// without the close before, 362 after), zendri-open 73.3 / 73.5 / 73.4. Of that peak, by
// heaptrack: Qt's document 156 resident (a block 72 bytes and its two fragments 64 a line, the
// text 2 bytes a character; 224 of address space), the editor's own text (UTF-16, 27), its
// colour classes, the model's text and its highlight states (14 each), the layout's heights (8),
// the backup's copy as the window closes (13), and the empty window (about 108 settled, 155 at
// its start).
// Since a highlighting pass reads the text's own array and its window slides without moving its
// characters, the editor's text is widened from the one-byte text in one copy and SHA-256 (the
// file's version) runs on the processor's SHA instructions, comment shape, cores 3-5, alternating
// with the build before (in brackets): window made after 0.42 s (0.70-0.76), key shown after
// 0.52-0.53 s (0.78-0.86), longest wait 484-493 ms (738-825), zendri's peak 355.2-356.2 MiB
// (358.3-358.5); zendri-open 58.2-59.1 MiB, 1.3-1.5 s, in both (the build before already read 58.7
// where the 73 above was read earlier). The benchmark's own peak read 357.8-360.5 MiB (350.5)
// though heaptrack gave its heap's peak as 402.4 MB against 404.5: the allocator's pages, not
// more held.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/ui/LiveTypingRig.h"
#include "common/platform/MemoryAllocator.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/typeset/TypesetController.h"
#include "core/workspace/WorkspaceController.h"
#include "ui/editor/ZDEditorDocumentLayout.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/shell/ZendriApplication.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr double kLsoMiB = 1024.0;

enum class LsoShape { comment, after, paragraph };

// The source: a million lines of 14 bytes in the shape's place.
void lsoWriteSource(std::string const& path, LsoShape shape) {
  std::ofstream out(path, std::ios::binary);
  out << "\\documentclass{article}\n\\begin{document}\n";
  if (shape != LsoShape::paragraph) {
    out << "Hello.\n";
  }
  if (shape == LsoShape::after) {
    out << "\\end{document}\n";
  }
  char line[32];
  for (int i = 1; i <= 1000000; ++i) {
    std::snprintf(line, sizeof line, shape == LsoShape::comment ? "%% Line %06d\n" : "Line %06d a\n", i);
    out << line;
  }
  if (shape != LsoShape::after) {
    out << "\\end{document}\n";
  }
}

// A line of a /proc status file in KiB (0 when there is none).
double lsoStatusKiB(std::string const& file, char const* key) {
  std::ifstream status(file);
  std::string name;
  while (status >> name) {
    if (name == key) {
      double value = 0;
      status >> value;
      return value;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

// A program beside the benchmark run on the file as a child (its output dropped): its wall time
// (s) and peak resident memory (MiB), read from its status every few milliseconds (its rusage
// would count the benchmark's own memory, which the spawn shares until the program is loaded).
// One that does not end by itself (settle > 0) is ended once its resident memory has stayed
// within 1 MiB for that many seconds, 15 s at the least, and read until it is gone.
std::pair<double, double> lsoPeakOfProgram(char const* name, std::string const& path, std::vector<std::string> const& environment,
                                           int settle) {
  std::string const program = QCoreApplication::applicationDirPath().toStdString() + "/" + name;
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()), nullptr};
  std::vector<char*> envp;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    std::string_view const inherited(*variable);
    bool const replaced = std::any_of(environment.begin(), environment.end(), [&](std::string const& own) {
      return inherited.substr(0, inherited.find('=') + 1) == own.substr(0, own.find('=') + 1);
    });
    if (!replaced) {
      envp.push_back(*variable);
    }
  }
  for (std::string const& variable : environment) {
    envp.push_back(const_cast<char*>(variable.c_str()));
  }
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  QElapsedTimer clock;
  clock.start();
  pid_t pid = 0;
  int const spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return {-1, -1};
  }
  std::string const status = "/proc/" + std::to_string(pid) + "/status";
  double peak = 0;
  double last = -1;
  qint64 steadySince = 0;
  qint64 endedAt = -1;
  int code = 0;
  while (waitpid(pid, &code, WNOHANG) == 0) {
    peak = std::max(peak, lsoStatusKiB(status, "VmHWM:"));
    if (settle > 0 && endedAt < 0) {
      double const resident = lsoStatusKiB(status, "VmRSS:");
      if (std::abs(resident - last) > kLsoMiB) {
        last = resident;
        steadySince = clock.elapsed();
      }
      if ((clock.elapsed() - steadySince >= settle * 1000 && clock.elapsed() >= 15000) || clock.elapsed() >= 300000) {
        // Ended as a person closes it: its close (the backup of the text among it) counts too.
        ::kill(pid, SIGTERM);
        endedAt = clock.elapsed();
      }
    } else if (endedAt >= 0 && clock.elapsed() - endedAt >= 60000) {
      ::kill(pid, SIGKILL);
      (void)waitpid(pid, &code, 0);
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  return {static_cast<double>(clock.nsecsElapsed()) / 1e9, peak / kLsoMiB};
}

// Notes the first paint of the editor's text area once the key is in the text.
class LsoKeyPaint : public QObject {
public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint && object == area && armed && shownSeconds < 0) {
      shownSeconds = static_cast<double>(clock->nsecsElapsed()) / 1e9;
    }
    return false;
  }
  QObject* area = nullptr;
  QElapsedTimer const* clock = nullptr;
  bool armed = false;
  double shownSeconds = -1;
};

void lsoOpen(benchmark::State& state, LsoShape shape) {
  zdbench::LiveTypingRig rig;
  if (!rig.problem.empty()) {
    state.SkipWithError(rig.problem.c_str());
    return;
  }
  std::string const folder = rig.folder("large");
  std::string const path = folder + "/large.tex";
  auto const fresh = [&] {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    lsoWriteSource(path, shape);
  };
  fresh();
  auto const [zendriOpenSeconds, zendriOpenMiB] = lsoPeakOfProgram("zendri-open", path, {}, 0);
  // The program itself on the file, offscreen in a home of its own.
  fresh();
  std::string const home = rig.folder("program-home");
  std::filesystem::create_directories(home + "/run");
  std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
  double const programMiB =
      lsoPeakOfProgram("zendri", path,
                       {"HOME=" + home, "XDG_RUNTIME_DIR=" + home + "/run", "XDG_CONFIG_HOME=" + home + "/config",
                        "XDG_DATA_HOME=" + home + "/data", "XDG_CACHE_HOME=" + home + "/cache", "QT_QPA_PLATFORM=offscreen"},
                       5)
          .second;
  fresh();

  for (auto _ : state) {
    // The longest wait of the main loop for its timer.
    QElapsedTimer sinceBeat;
    qint64 stall = 0;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { stall = std::max(stall, sinceBeat.restart()); });
    double windowSeconds = -1;
    double keySeconds = -1;
    QElapsedTimer clock;
    std::shared_ptr<hxc::Deferred> keyToken;
    LsoKeyPaint keyPaint;
    keyPaint.clock = &clock;
    qApp->installEventFilter(&keyPaint);
    ZDOSXProjectWindowController::setWindowCreatedObserver([&](ZDOSXProjectWindowController& made) {
      rig.controller = made.shared_from_this();
      windowSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
      zd::ZDOSXTextView* view = made.zdWindow()->editor()->textView();
      keyPaint.area = view->viewport();
      keyToken = view->textStorage().diffObservable().addObserverBlock([&](zd::StorageDiff const& diff) {
        if (keySeconds < 0 && diff.changeInLength == 1) {
          keySeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
          keyPaint.armed = true;
        }
      });
      QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
      QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
    });
    (void)hxc::returnFreeMemoryToSystem();
    {
      std::ofstream reset("/proc/self/clear_refs");
      reset << "5";
    }
    double const before = lsoStatusKiB("/proc/self/status", "VmRSS:");
    clock.start();
    sinceBeat.start();
    heartbeat.start();
    rig.app->delegate()->openURLs({QUrl::fromLocalFile(QString::fromStdString(path))});
    if (!zdbench::waitFor([&] { return rig.controller && rig.controller->zdWindow(); }, 120s)) {
      state.SkipWithError("no project window");
      break;
    }
    rig.workspace = rig.controller->workspaceController();
    zd::ZDOSXTextView* view = rig.controller->zdWindow()->editor()->textView();
    auto* layout = dynamic_cast<zd::ZDEditorDocumentLayout*>(view->document()->documentLayout());
    auto const model = rig.workspace->rootDocumentCommon()->model();
    bool const opened = zdbench::waitFor(
        [&] {
          return keySeconds >= 0 && view->document()->blockCount() == view->textStorage().numberOfLines() &&
                 model->firstParseComplete() && model->parseResults() != nullptr;
        },
        300s);
    double const openSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    (void)zdbench::waitFor([&] { return layout == nullptr || layout->layoutFinished(); }, 300s);
    double const layoutSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    bool const settled = rig.settle();
    double const typesetSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    heartbeat.stop();
    qApp->removeEventFilter(&keyPaint);
    double const peak = lsoStatusKiB("/proc/self/status", "VmHWM:");
    if (!opened || !settled) {
      state.SkipWithError("the file did not open and settle");
      break;
    }
    state.SetIterationTime(openSeconds);
    state.counters["window_s"] = windowSeconds;
    state.counters["key_s"] = keySeconds;
    state.counters["key_shown_s"] = keyPaint.shownSeconds;
    state.counters["layout_s"] = layoutSeconds;
    state.counters["typeset_s"] = typesetSeconds;
    state.counters["stall_ms"] = static_cast<double>(stall);
    state.counters["peak_mib"] = peak / kLsoMiB;
    state.counters["added_mib"] = (peak - before) / kLsoMiB;
    state.counters["program_peak_mib"] = programMiB;
    state.counters["zendri_open_s"] = zendriOpenSeconds;
    state.counters["zendri_open_mib"] = zendriOpenMiB;
    keyToken.reset();
    rig.controller->performClose();
    (void)zdbench::waitFor([&] { return rig.controller->workspaceController() == nullptr; }, 60s);
    rig.controller.reset();
    rig.workspace.reset();
  }
  ZDOSXProjectWindowController::setWindowCreatedObserver({});
}

void BM_LargeSourceOpenComment(benchmark::State& state) { lsoOpen(state, LsoShape::comment); }
void BM_LargeSourceOpenAfterTheDocument(benchmark::State& state) { lsoOpen(state, LsoShape::after); }
void BM_LargeSourceOpenParagraph(benchmark::State& state) { lsoOpen(state, LsoShape::paragraph); }

} // namespace

BENCHMARK(BM_LargeSourceOpenComment)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeSourceOpenAfterTheDocument)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeSourceOpenParagraph)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
