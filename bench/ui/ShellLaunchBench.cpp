// The application's launch under a private Xvfb: from starting the zendri program (found beside
// the benchmark) in a fresh home to its first window on the screen, and to its main loop's first
// wait after that (idle). The program reports both moments on its output when
// ZENDRI_LAUNCH_TIMING is set, then ends by itself.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/appkit/XvfbServer.h"

namespace {

struct ShellLaunchTimes {
  double firstWindow = -1;
  double idle = -1;
};

ShellLaunchTimes shellLaunchOnce(std::string const& display) {
  ShellLaunchTimes times;
  QTemporaryDir home;
  QDir(home.path()).mkdir("run");
  QFile::setPermissions(home.filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home.path());
  environment.insert("XDG_RUNTIME_DIR", home.filePath("run"));
  environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
  environment.insert("XDG_DATA_HOME", home.filePath("data"));
  environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
  environment.insert("DISPLAY", QString::fromStdString(display));
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("ZENDRI_LAUNCH_TIMING", "1");
  program.setProcessEnvironment(environment);
  program.setProcessChannelMode(QProcess::SeparateChannels);
  QElapsedTimer clock;
  clock.start();
  program.start(QCoreApplication::applicationDirPath() + "/zendri", {});
  while (times.idle < 0 && program.waitForReadyRead(30000)) {
    while (program.canReadLine()) {
      QByteArray const line = program.readLine().trimmed();
      double const now = static_cast<double>(clock.nsecsElapsed()) / 1e9;
      if (line == "first-window") {
        times.firstWindow = now;
      } else if (line == "idle") {
        times.idle = now;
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
    auto const times = shellLaunchOnce(xvfb.display());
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

} // namespace

BENCHMARK(BM_ShellLaunchToFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ShellLaunchToIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
