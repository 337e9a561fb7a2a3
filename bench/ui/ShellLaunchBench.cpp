// The application's launch under a private Xvfb: from starting the zendri program (found beside
// the benchmark) in a fresh home to its first window on the screen, and to its main loop's first
// wait after that (idle); and from starting it on the bundled example project to the first
// pixels of the project's PDF: on a machine it has never run on (a fresh home, nothing cached),
// on one where it has run before (its caches kept, a fresh copy of the project, which has no
// PDF yet), and reopening a project whose PDF an earlier run left beside its root. The program reports each moment on its
// output when ZENDRI_LAUNCH_TIMING is set ("pdf": the first PDF pixels), then ends by itself.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/appkit/XvfbServer.h"

namespace {

struct ShellLaunchTimes {
  double firstWindow = -1;
  double idle = -1;
  double firstPdfPixels = -1;
};

std::filesystem::path shellLaunchExampleProject() {
  return std::filesystem::weakly_canonical(std::filesystem::absolute(__FILE__).parent_path() / ".." / ".." /
                                           "examples" / "project");
}

// One run of the program with its home in the folder and these arguments.
ShellLaunchTimes shellLaunchOnce(std::string const& display, QString const& home, QStringList const& arguments,
                                 bool toFirstPdfPixels) {
  ShellLaunchTimes times;
  QDir(home).mkpath("run");
  QFile::setPermissions(home + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home);
  environment.insert("XDG_RUNTIME_DIR", home + "/run");
  environment.insert("XDG_CONFIG_HOME", home + "/config");
  environment.insert("XDG_DATA_HOME", home + "/data");
  environment.insert("XDG_CACHE_HOME", home + "/cache");
  environment.insert("DISPLAY", QString::fromStdString(display));
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("ZENDRI_LAUNCH_TIMING", toFirstPdfPixels ? "pdf" : "1");
  program.setProcessEnvironment(environment);
  program.setProcessChannelMode(QProcess::SeparateChannels);
  QElapsedTimer clock;
  clock.start();
  program.start(QCoreApplication::applicationDirPath() + "/zendri", arguments);
  auto const done = [&] { return toFirstPdfPixels ? times.firstPdfPixels >= 0 : times.idle >= 0; };
  while (!done() && program.waitForReadyRead(60000)) {
    while (program.canReadLine()) {
      QByteArray const line = program.readLine().trimmed();
      double const now = static_cast<double>(clock.nsecsElapsed()) / 1e9;
      if (line == "first-window") {
        times.firstWindow = now;
      } else if (line == "idle") {
        times.idle = now;
      } else if (line == "first-pdf-pixels") {
        times.firstPdfPixels = now;
      }
    }
  }
  if (!program.waitForFinished(30000)) {
    program.kill();
    program.waitForFinished(5000);
  }
  return times;
}

void shellLaunch(benchmark::State& state, bool toIdle) {
  zdui::appkit::XvfbServer xvfb;
  if (auto error = xvfb.start(1280, 800)) {
    state.SkipWithError("no Xvfb");
    return;
  }
  for (auto _ : state) {
    QTemporaryDir home;
    auto const times = shellLaunchOnce(xvfb.display(), home.path(), {}, false);
    double const seconds = toIdle ? times.idle : times.firstWindow;
    if (seconds < 0) {
      state.SkipWithError("the program reported no launch");
      break;
    }
    state.SetIterationTime(seconds);
  }
  xvfb.stop();
}

void BM_ShellLaunchToFirstWindow(benchmark::State& state) { shellLaunch(state, false); }
void BM_ShellLaunchToIdle(benchmark::State& state) { shellLaunch(state, true); }

enum class ShellLaunchMachine { fresh, used, reopened };

// Launch to the first pixels of the example's PDF; the first window's time is a counter.
void shellLaunchToFirstPdfPixels(benchmark::State& state, ShellLaunchMachine machine) {
  zdui::appkit::XvfbServer xvfb;
  if (auto error = xvfb.start(1280, 800)) {
    state.SkipWithError("no Xvfb");
    return;
  }
  QTemporaryDir kept;
  QString const project = kept.filePath("project");
  auto const copyProject = [&] {
    std::filesystem::remove_all(project.toStdString());
    std::filesystem::copy(shellLaunchExampleProject(), project.toStdString(), std::filesystem::copy_options::recursive);
  };
  if (machine != ShellLaunchMachine::fresh) {
    // The machine has run the program on the project once already.
    copyProject();
    (void)shellLaunchOnce(xvfb.display(), kept.filePath("home"), {project + "/main.tex"}, true);
  }
  if (machine == ShellLaunchMachine::reopened) {
    // The PDF of an earlier run beside the root, as a typeset run with the engine leaves it.
    QProcess tex;
    tex.setWorkingDirectory(project);
    tex.start(QCoreApplication::applicationDirPath() + "/hxt-tex", {"--fmt", "latex", "--interaction", "batchmode", "main.tex"});
    if (!tex.waitForFinished(120000) || !QFile::exists(project + "/main.pdf")) {
      state.SkipWithError("no PDF made for the project");
      return;
    }
  }
  std::vector<double> windows;
  for (auto _ : state) {
    QTemporaryDir fresh;
    QString const home = machine == ShellLaunchMachine::fresh ? fresh.path() : kept.filePath("home");
    if (machine != ShellLaunchMachine::reopened) {
      copyProject();
    }
    auto const times = shellLaunchOnce(xvfb.display(), home, {project + "/main.tex"}, true);
    if (times.firstPdfPixels < 0) {
      state.SkipWithError("the program showed no PDF pixels");
      break;
    }
    windows.push_back(times.firstWindow);
    state.SetIterationTime(times.firstPdfPixels);
  }
  if (!windows.empty()) {
    std::sort(windows.begin(), windows.end());
    state.counters["first_window_s"] = windows[windows.size() / 2];
  }
  xvfb.stop();
}

void BM_ShellLaunchToFirstPdfPixelsOnAFreshMachine(benchmark::State& state) {
  shellLaunchToFirstPdfPixels(state, ShellLaunchMachine::fresh);
}
void BM_ShellLaunchToFirstPdfPixelsOnAUsedMachine(benchmark::State& state) {
  shellLaunchToFirstPdfPixels(state, ShellLaunchMachine::used);
}
void BM_ShellLaunchToFirstPdfPixelsReopeningTheProject(benchmark::State& state) {
  shellLaunchToFirstPdfPixels(state, ShellLaunchMachine::reopened);
}

} // namespace

BENCHMARK(BM_ShellLaunchToFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ShellLaunchToIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ShellLaunchToFirstPdfPixelsOnAFreshMachine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ShellLaunchToFirstPdfPixelsOnAUsedMachine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ShellLaunchToFirstPdfPixelsReopeningTheProject)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
