// Cloud projects and live collaboration end to end: the loopback services (the test tool a
// person would use, zendri-loopback-services) and two installations of the application, each
// `zendri` in a process of its own with a private home whose endpoints file the tool wrote,
// driven from outside through their windows. A signs in from the Organiser, creates a cloud
// project from Quick Start, which opens; its sidebar's cloud tab shows the project, a
// collaborator added there and the history; B signs in and opens the project from the
// Organiser's list; a paragraph typed in A shows in B's editor within seconds; the same line
// edited in both while B is offline keeps both edits once B is back. A local project imports
// into a new cloud project, whose window takes the local one's place and which the Organiser
// lists (among the recent documents with the cloud-project badge); signing out is refused while
// the cloud project is open and goes through once it is closed. A window whose collaboration
// connection is lost says "Offline" in its title within seconds, keeps saying so through a long
// outage, and once the service is back both windows hold the same text within the reconnection
// bound (a retry at most every 5 s).
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <filesystem>
#include <iostream>

#include "tests/ui/cloud/ZendriDrivenProcess.h"

namespace {

using zdtest::DriverAnswer;
using zdtest::ZendriDrivenProcess;

constexpr char const* kOrganiser = "Zendri Organiser Window";

// How long a window or pane may take to open, fill or give way when that waits on the service:
// signing in or out, creating, opening or importing a project (its files go up or come down), a
// project window being built, the cloud pane and the Organiser's lists. A second or two on a quiet
// machine; over fifteen seconds for a sanitised build among other entries and CPU hogs, its main
// loop busy building a window all the while. The bound only keeps a hang from eating the entry's
// time; it is not a measure of speed.
constexpr char const* kServiceBound = "120";

// Every step must succeed; a failure names the step, what came back and what the program said.
#define CLOUD_STEP(zendri, ...)                                                                                \
  do {                                                                                                         \
    QElapsedTimer stepClock_;                                                                                  \
    stepClock_.start();                                                                                        \
    DriverAnswer const answer_ = (zendri).command(QStringList{__VA_ARGS__});                                   \
    ASSERT_TRUE(answer_.ok) << QStringList{__VA_ARGS__}.join(' ').toStdString() << ": "                       \
                            << answer_.text.toStdString() << " (after " << stepClock_.elapsed() << " ms)\n"   \
                            << (zendri).diagnostics().toStdString();                                           \
  } while (false)

void cloudSignIn(ZendriDrivenProcess& zendri) {
  CLOUD_STEP(zendri, "wait-window", kOrganiser, kServiceBound);
  // The guide shows at a first launch; the person closes it.
  (void)zendri.command({"close", "App Guide"});
  CLOUD_STEP(zendri, "click", kOrganiser, "Account");
  CLOUD_STEP(zendri, "type", kOrganiser, "Username", "ada");
  CLOUD_STEP(zendri, "type", kOrganiser, "Password", "correct horse");
  CLOUD_STEP(zendri, "click", kOrganiser, "Sign in");
  CLOUD_STEP(zendri, "wait-label", kOrganiser, "", "You are currently signed into Zendri Vaneth.", kServiceBound);
}

// Says, when the test has failed, what the services printed and whether they ended early.
class ServicesReportOnFailure {
public:
  explicit ServicesReportOnFailure(zdtest::LoopbackServicesProcess& services) : _services(services) {}
  ~ServicesReportOnFailure() {
    if (::testing::Test::HasFailure()) {
      std::cerr << _services.report().toStdString();
    }
  }

private:
  zdtest::LoopbackServicesProcess& _services;
};

QString cloudEditorText(ZendriDrivenProcess& zendri, QString const& window) {
  DriverAnswer const answer = zendri.command({"text", window, "Editor"});
  return answer.ok ? answer.text : QString();
}

// A makes a cloud project from Quick Start; its window opens on the root file.
void cloudCreateProject(ZendriDrivenProcess& a) {
  CLOUD_STEP(a, "click", kOrganiser, "Documents");
  CLOUD_STEP(a, "click", kOrganiser, "Create a Vaneth project...");
  CLOUD_STEP(a, "type", "*", "Project Title", "Shared Paper");
  CLOUD_STEP(a, "click", "*", "Create");
  CLOUD_STEP(a, "wait-window", "root.tex", kServiceBound);
}

// B finds it in the Organiser's list and opens it.
void cloudOpenInSecondInstance(ZendriDrivenProcess& b) {
  CLOUD_STEP(b, "click", kOrganiser, "Vaneth Projects");
  CLOUD_STEP(b, "wait-label", kOrganiser, "", "Shared Paper", kServiceBound);
  CLOUD_STEP(b, "click", kOrganiser, "Vaneth Project Shared Paper/Open");
  CLOUD_STEP(b, "wait-window", "root.tex", kServiceBound);
}

// The titles of the instance's visible windows, one a line.
QString cloudWindowTitles(ZendriDrivenProcess& zendri) {
  DriverAnswer const answer = zendri.command({"windows"});
  return answer.ok ? answer.text : QString();
}

TEST(CloudEndToEnd, TwoInstancesShareAProjectLive) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QString const homeA = folder.filePath("a");
  QString const homeB = folder.filePath("b");
  zdtest::LoopbackServicesProcess services({homeA, homeB});
  ASSERT_TRUE(services.ready()) << services.output().toStdString();
  ServicesReportOnFailure const servicesReport(services);
  ZendriDrivenProcess a({homeA, {}, false, {}});
  ZendriDrivenProcess b({homeB, {}, false, {}});
  ASSERT_TRUE(a.started() && b.started());
  ASSERT_NO_FATAL_FAILURE(cloudSignIn(a));
  ASSERT_NO_FATAL_FAILURE(cloudSignIn(b));

  ASSERT_NO_FATAL_FAILURE(cloudCreateProject(a));

  // The sidebar's cloud tab: the project, a collaborator added there, the history.
  CLOUD_STEP(a, "click", "root.tex", "Vaneth");
  CLOUD_STEP(a, "wait-label", "root.tex", "", "Shared Paper", kServiceBound);
  CLOUD_STEP(a, "click", "root.tex", "Add");
  CLOUD_STEP(a, "type", "*", "Username", "grace@example.org");
  CLOUD_STEP(a, "click", "*", "Add");
  CLOUD_STEP(a, "wait-label", "root.tex", "", "grace@example.org", kServiceBound);
  CLOUD_STEP(a, "click", "root.tex", "History");
  CLOUD_STEP(a, "wait-label", "root.tex", "", "Project created", kServiceBound);

  ASSERT_NO_FATAL_FAILURE(cloudOpenInSecondInstance(b));

  // A paragraph typed in A shows in B's editor. It takes a second or two on a quiet machine; the
  // bound only keeps a lost edit from hanging the test (a sanitised build on two busy cores is
  // several times slower), and the time taken is recorded with the result.
  CLOUD_STEP(a, "type", "root.tex", "Editor", ZendriDrivenProcess::escaped("The same line.\n\nA paragraph typed in A.\n"));
  QElapsedTimer clock;
  clock.start();
  CLOUD_STEP(b, "wait-text", "root.tex", "Editor", "A paragraph typed in A.", "30");
  ::testing::Test::RecordProperty("paragraph_shown_in_b_ms", static_cast<int>(clock.elapsed()));
  std::cout << "The paragraph typed in A showed in B after " << clock.elapsed() << " ms\n";

  // The same line edited in both while B is offline: once B is back, both edits are kept.
  ASSERT_TRUE(services.command("offline 2"));
  for (auto* zendri : {&a, &b}) {
    CLOUD_STEP(*zendri, "key", "root.tex", "Editor", "Ctrl+Home");
    CLOUD_STEP(*zendri, "key", "root.tex", "Editor", "End");
    CLOUD_STEP(*zendri, "key", "root.tex", "Editor", "Left");
  }
  CLOUD_STEP(a, "type", "root.tex", "Editor", " as A wrote it");
  CLOUD_STEP(b, "type", "root.tex", "Editor", " as B wrote it");
  EXPECT_EQ(cloudEditorText(b, "root.tex").section('\n', 0, 0), "The same line as B wrote it.");
  ASSERT_TRUE(services.command("online 2"));
  CLOUD_STEP(a, "wait-text", "root.tex", "Editor", "B wrote it", "20");
  CLOUD_STEP(b, "wait-text", "root.tex", "Editor", "A wrote it", "20");
  QString const merged = cloudEditorText(a, "root.tex");
  EXPECT_EQ(merged, cloudEditorText(b, "root.tex"));
  EXPECT_TRUE(merged.contains("as A wrote it") && merged.contains("as B wrote it")) << merged.toStdString();
  EXPECT_TRUE(merged.contains("A paragraph typed in A.")) << merged.toStdString();
}

TEST(CloudEndToEnd, ALocalProjectImportsIntoANewCloudProjectThenTheUserSignsOut) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QString const home = folder.filePath("a");
  zdtest::LoopbackServicesProcess services({home});
  ASSERT_TRUE(services.ready()) << services.output().toStdString();
  ServicesReportOnFailure const servicesReport(services);
  std::filesystem::path const example =
      std::filesystem::weakly_canonical(std::filesystem::absolute(__FILE__).parent_path() / ".." / ".." / ".." / "examples" / "project");
  std::filesystem::copy(example, std::filesystem::path(folder.filePath("local").toStdString()),
                        std::filesystem::copy_options::recursive);
  ZendriDrivenProcess a({home, {}, false, {}});
  ASSERT_TRUE(a.started());
  ASSERT_NO_FATAL_FAILURE(cloudSignIn(a));

  // The local project, handed over by a second launch as a file manager would, offers the
  // import in its cloud tab.
  auto launch = [&home](QStringList const& arguments) {
    QProcess second;
    second.setProcessEnvironment(ZendriDrivenProcess::homeEnvironment(home));
    second.start(ZendriDrivenProcess::programFolder() + "/zendri", arguments);
    return second.waitForFinished(30000) && second.exitCode() == 0;
  };
  ASSERT_TRUE(launch({folder.filePath("local/main.tex")}));
  CLOUD_STEP(a, "wait-window", "main.tex", kServiceBound);
  CLOUD_STEP(a, "click", "main.tex", "Vaneth");
  CLOUD_STEP(a, "wait-label", "main.tex", "", "Project not under Zendri Vaneth", kServiceBound);
  CLOUD_STEP(a, "mark", "main.tex", "local");
  CLOUD_STEP(a, "click", "main.tex", "Import to Vaneth");
  CLOUD_STEP(a, "answer", "Import");
  // The local project's window gives way to the new cloud project's, of the same title. That no
  // window of the title is shown lasts only until the new one shows, a few tenths of a second
  // of a busy main loop, in which the driver's polls may not get a turn: the test waits for the
  // local window itself to close.
  CLOUD_STEP(a, "wait-closed", "local", kServiceBound);
  CLOUD_STEP(a, "wait-window", "main.tex", kServiceBound);
  CLOUD_STEP(a, "click", "main.tex", "Vaneth");
  CLOUD_STEP(a, "wait-label", "main.tex", "", "Imported", kServiceBound);

  // The Organiser (brought up with its shortcut from the project window) lists the new project;
  // signing out is refused while its window is open.
  CLOUD_STEP(a, "key", "main.tex", "Editor", "Ctrl+Shift+O");
  CLOUD_STEP(a, "wait-window", kOrganiser, kServiceBound);
  CLOUD_STEP(a, "click", kOrganiser, "Vaneth Projects");
  CLOUD_STEP(a, "wait-label", kOrganiser, "", "Imported", kServiceBound);
  CLOUD_STEP(a, "click", kOrganiser, "Account");
  CLOUD_STEP(a, "click", kOrganiser, "Sign out");
  // The new project's first parse may run before its chapters have come down from the service:
  // the window waits for them rather than asking whether to create the "missing" include.
  QString alerts;
  QElapsedTimer waited;
  waited.start();
  while (!alerts.contains("Cannot sign out!") && waited.elapsed() < 120000) {
    alerts = a.command({"alerts"}).text;
    EXPECT_FALSE(alerts.contains("Included file does not exist!")) << alerts.toStdString();
    if (alerts.startsWith("Included file does not exist!")) (void)a.command({"answer", "No"});
    if (!alerts.contains("Cannot sign out!")) QThread::msleep(100);
  }
  EXPECT_TRUE(alerts.contains("Cannot sign out!")) << alerts.toStdString();
  CLOUD_STEP(a, "answer", "OK");
  CLOUD_STEP(a, "wait-label", kOrganiser, "", "You are currently signed into Zendri Vaneth.", kServiceBound);

  // Once its window is closed, the Organiser (brought back the same way) still lists it, and
  // signing out goes through.
  CLOUD_STEP(a, "close", "main.tex");
  CLOUD_STEP(a, "wait-gone", "main.tex", kServiceBound);
  ASSERT_TRUE(launch({}));
  CLOUD_STEP(a, "wait-window", kOrganiser, kServiceBound);
  CLOUD_STEP(a, "click", kOrganiser, "Vaneth Projects");
  CLOUD_STEP(a, "wait-label", kOrganiser, "", "Imported", kServiceBound);
  // Among the recent documents, the cloud project wears its badge.
  CLOUD_STEP(a, "click", kOrganiser, "Recent Documents");
  CLOUD_STEP(a, "find", kOrganiser, "A Zendri Vaneth project");
  CLOUD_STEP(a, "click", kOrganiser, "Account");
  CLOUD_STEP(a, "click", kOrganiser, "Sign out");
  CLOUD_STEP(a, "wait-label", kOrganiser, "", "You are not currently signed into Zendri Vaneth.", kServiceBound);
}

TEST(CloudEndToEnd, AWindowThatLosesTheServiceSaysSoAndCatchesUpWhenItReturns) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QString const homeA = folder.filePath("a");
  QString const homeB = folder.filePath("b");
  zdtest::LoopbackServicesProcess services({homeA, homeB});
  ASSERT_TRUE(services.ready()) << services.output().toStdString();
  ServicesReportOnFailure const servicesReport(services);
  ZendriDrivenProcess a({homeA, {}, false, {}});
  ZendriDrivenProcess b({homeB, {}, false, {}});
  ASSERT_TRUE(a.started() && b.started());
  ASSERT_NO_FATAL_FAILURE(cloudSignIn(a));
  ASSERT_NO_FATAL_FAILURE(cloudSignIn(b));
  ASSERT_NO_FATAL_FAILURE(cloudCreateProject(a));
  ASSERT_NO_FATAL_FAILURE(cloudOpenInSecondInstance(b));
  CLOUD_STEP(a, "type", "root.tex", "Editor", ZendriDrivenProcess::escaped("Written before the outage.\n"));
  CLOUD_STEP(b, "wait-text", "root.tex", "Editor", "Written before the outage.", "30");
  EXPECT_FALSE(cloudWindowTitles(b).contains("Offline")) << cloudWindowTitles(b).toStdString();

  // B's connection goes: its window says so within seconds (the bound only keeps the test from
  // hanging on a loaded machine; the time taken is recorded), A's does not.
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(services.command("offline 2"));
  CLOUD_STEP(b, "wait-window", "Offline", "30");
  qint64 const offlineShown = clock.elapsed();
  EXPECT_FALSE(cloudWindowTitles(a).contains("Offline")) << cloudWindowTitles(a).toStdString();

  // Both write while B is offline, A at the end, B at the start.
  CLOUD_STEP(a, "key", "root.tex", "Editor", "Ctrl+End");
  CLOUD_STEP(a, "type", "root.tex", "Editor", ZendriDrivenProcess::escaped("Written in A during the outage.\n"));
  CLOUD_STEP(b, "key", "root.tex", "Editor", "Ctrl+Home");
  CLOUD_STEP(b, "type", "root.tex", "Editor", ZendriDrivenProcess::escaped("Written in B during the outage.\n"));

  // A long outage (B's retries are at their longest interval by then), through which B's window
  // goes on saying that it is offline. Its length is part of the scenario, not a wait for
  // something to happen.
  while (clock.elapsed() < 25000) {
    ASSERT_TRUE(cloudWindowTitles(b).contains("Offline")) << "after " << clock.elapsed() << " ms";
    QThread::msleep(500);
  }

  // The service is back: B reconnects within its retry interval, its window drops "Offline", and
  // both windows hold both outage edits and the same text.
  clock.restart();
  ASSERT_TRUE(services.command("online 2"));
  CLOUD_STEP(b, "wait-gone", "Offline", "60");
  qint64 const reconnected = clock.elapsed();
  CLOUD_STEP(a, "wait-text", "root.tex", "Editor", "Written in B during the outage.", "60");
  CLOUD_STEP(b, "wait-text", "root.tex", "Editor", "Written in A during the outage.", "60");
  QString text = cloudEditorText(a, "root.tex");
  while (text != cloudEditorText(b, "root.tex") && clock.elapsed() < 60000) {
    QThread::msleep(100);
    text = cloudEditorText(a, "root.tex");
  }
  qint64 const converged = clock.elapsed();
  EXPECT_EQ(text, cloudEditorText(b, "root.tex"));
  EXPECT_TRUE(text.contains("Written before the outage.")) << text.toStdString();
  ::testing::Test::RecordProperty("offline_shown_ms", static_cast<int>(offlineShown));
  ::testing::Test::RecordProperty("reconnected_ms", static_cast<int>(reconnected));
  ::testing::Test::RecordProperty("converged_ms", static_cast<int>(converged));
  std::cout << "B showed Offline " << offlineShown << " ms after losing the service; once it was back, B was online after "
            << reconnected << " ms and both windows equal after " << converged << " ms\n";
}

} // namespace
