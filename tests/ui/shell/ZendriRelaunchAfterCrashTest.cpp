// The application killed while its engine typesets, then started again, as a person meets it:
// `zendri` in a process of its own (a private home, the driver preloaded), with two projects
// open. It is killed with SIGKILL while a run of one of them is under way (its marker is down) and
// the other's is not; the next launch restores both windows, the first with typesetting paused
// and a notice saying why and how to go on, the second typesetting as before (held too, should its
// run have begun in the instant before the kill). The user resumes
// with the pause button, the engine runs again, and a quit in order in the middle of that run
// leaves no crash behind: the launch after it typesets at once.
//
// Regression: the engine runs inside the process, so a document that crashed it crashed every
// later launch too (each restored the project and typeset it straight away), and the program
// could not be started until the file or the session was changed by hand.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "tests/ui/cloud/ZendriDrivenProcess.h"

namespace {

using zdtest::DriverAnswer;
using zdtest::ZendriDrivenProcess;

// Looks, on a thread of its own, for a condition that holds a while and then goes (a run marked
// for as long as its engine works), from the moment it is made: the test's commands to the
// program each wait for their answer, and on a busy machine the run could start and end while
// one of them waits.
class SeenWatch {
public:
  explicit SeenWatch(std::function<bool()> condition)
      : _thread([this, condition = std::move(condition)] {
          while (!_stop.load()) {
            if (condition()) {
              _seen.store(true);
              return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  SeenWatch(SeenWatch const&) = delete;
  SeenWatch& operator=(SeenWatch const&) = delete;
  ~SeenWatch() {
    _stop.store(true);
    _thread.join();
  }

  // Whether the condition held at some moment since the watch was made, waiting for it up to
  // the time given.
  bool seenWithin(int milliseconds) {
    return QTest::qWaitFor([this] { return _seen.load(); }, milliseconds);
  }

private:
  std::atomic<bool> _stop{false};
  std::atomic<bool> _seen{false};
  std::thread _thread;
};

// A step of the program that must succeed; on failure the test says what it showed and logged.
#define RELAUNCH_STEP(process, ...)                                                                 \
  do {                                                                                             \
    DriverAnswer const answer__ = (process).command({__VA_ARGS__});                               \
    ASSERT_TRUE(answer__.ok) << answer__.text.toStdString() << "\n" << (process).diagnostics().toStdString(); \
  } while (false)

class ZendriRelaunchAfterCrash : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    home = folder.filePath("home");
    looping = write("a/loop.tex",
                    "\\documentclass{article}\n\\begin{document}\nBefore the loop.\n\\loop\\iftrue\\repeat\n\\end{document}\n");
    plain = write("b/other.tex", "\\documentclass{article}\n\\begin{document}\nA quiet page.\n\\end{document}\n");
  }

  QString write(QString const& relative, QByteArray const& text) {
    QString const path = folder.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return QFileInfo(path).canonicalFilePath();
  }

  // The projects (their root files) whose engine runs are marked as under way now.
  QStringList markedRuns() const {
    QStringList roots;
    QDirIterator runs(home + "/.local/share/Zendri/EngineRuns", {"run-*"}, QDir::Files, QDirIterator::Subdirectories);
    while (runs.hasNext()) {
      QFile run(runs.next());
      if (run.open(QIODevice::ReadOnly)) {
        roots << QString::fromUtf8(run.readAll()).trimmed();
      }
    }
    return roots;
  }
  bool runMarked(QString const& root) const {
    return markedRuns().contains(root) || markedRuns().contains(QFileInfo(root).absoluteFilePath());
  }
  // Whether the session kept for the next launch (the open projects in the defaults) names the
  // project.
  bool sessionHolds(QString const& root) const {
    QFile defaults(home + "/.local/share/Zendri/user-defaults.json");
    if (!defaults.open(QIODevice::ReadOnly)) {
      return false;
    }
    QString const open = QJsonDocument::fromJson(defaults.readAll()).object().value("ZDOSXOpenProjects").toString();
    return open.split('\n').contains(root);
  }

  QTemporaryDir folder;
  QString home, looping, plain;
};

TEST_F(ZendriRelaunchAfterCrash, ALaunchAfterACrashDuringARunOpensThatProjectWithTypesettingPaused) {
  QString const loopWindow = QFileInfo(looping).fileName();
  QString const plainWindow = QFileInfo(plain).fileName();
  {
    ZendriDrivenProcess first({home, {looping, plain}, false, {}});
    ASSERT_TRUE(first.started());
    RELAUNCH_STEP(first, "wait-window", loopWindow, "60");
    RELAUNCH_STEP(first, "wait-window", plainWindow, "60");
    // Killed while the looping project's engine runs (its typeset bar says "CACHING", and its
    // run is marked: the bar says so from before the engine starts, while the run is made
    // ready), both projects in the session, and (looked at last, right before the kill) no run
    // of the other under way.
    bool const ready = QTest::qWaitFor(
        [&] {
          return sessionHolds(looping) && sessionHolds(plain) &&
                 first.command({"labels", loopWindow, ""}).text.contains("CACHING") && runMarked(looping) &&
                 !runMarked(plain);
        },
        90000);
    ASSERT_TRUE(ready) << "runs marked: " << markedRuns().join(", ").toStdString() << "\n"
                       << first.diagnostics().toStdString();
    ASSERT_TRUE(first.killAtOnce());
  }
  // What the process left behind says which runs it did not live through; the other project's
  // may have begun between the look and the kill (on a slow machine), and is then held too.
  EXPECT_TRUE(runMarked(looping)) << "the catch-up ran unmarked";
  bool const plainWasRunning = runMarked(plain);

  {
    ZendriDrivenProcess second({home, {}, false, {}});
    ASSERT_TRUE(second.started());
    RELAUNCH_STEP(second, "wait-window", loopWindow, "60");
    RELAUNCH_STEP(second, "wait-window", plainWindow, "60");
    // The crashed project opens held, saying why where its typesetting shows; the other one
    // typesets live as before.
    RELAUNCH_STEP(second, "wait-label", loopWindow, "", "Zendri ended unexpectedly while typesetting this project", "60");
    RELAUNCH_STEP(second, "wait-label", loopWindow, "", "PAUSED", "60");
    if (plainWasRunning) {
      RELAUNCH_STEP(second, "wait-label", plainWindow, "", "Zendri ended unexpectedly", "60");
    } else {
      RELAUNCH_STEP(second, "wait-label", plainWindow, "", "LIVE", "60");
      RELAUNCH_STEP(second, "wait-no-label", plainWindow, "", "Zendri ended unexpectedly", "5");
    }
    EXPECT_FALSE(runMarked(looping)) << "the held project typesets";

    // Resumed by hand: the engine runs again, and the notice goes.
    {
      SeenWatch resumedRun([&] { return runMarked(looping); });
      RELAUNCH_STEP(second, "click", loopWindow, "Pause Live Typeset");
      EXPECT_TRUE(resumedRun.seenWithin(60000)) << "resuming started no run";
    }
    RELAUNCH_STEP(second, "wait-no-label", loopWindow, "", "Zendri ended unexpectedly", "30");
    // A quit in order while a run of the looping project is under way (the one resumed, or the
    // catch-up after it).
    ASSERT_TRUE(QTest::qWaitFor([&] { return runMarked(looping); }, 60000)) << "no run is under way to quit in";
    EXPECT_EQ(second.terminate(), 0) << second.diagnostics().toStdString();
  }

  // The looping project's runs begin as the window opens and may have ended (each at its bound
  // on steps without progress) by the time the window is seen: they are looked for from the
  // launch on. Its typeset bar says "CACHING" while they run and "LIVE" after.
  SeenWatch launchRun([&] { return runMarked(looping); });
  ZendriDrivenProcess third({home, {}, false, {}});
  ASSERT_TRUE(third.started());
  RELAUNCH_STEP(third, "wait-window", loopWindow, "60");
  EXPECT_TRUE(launchRun.seenWithin(60000)) << "the launch after a quit in order did not typeset";
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        QString const shown = third.command({"labels", loopWindow, ""}).text;
        return shown.contains("LIVE") || shown.contains("CACHING");
      },
      60000))
      << third.command({"labels", loopWindow, ""}).text.toStdString();
  RELAUNCH_STEP(third, "wait-no-label", loopWindow, "", "Zendri ended unexpectedly", "5");
}

} // namespace
