// Cloud projects and live collaboration end to end: the loopback services (the test tool a
// person would use, zendri-loopback-services) and two installations of the application, each
// `zendri` in a process of its own with a private home whose endpoints file the tool wrote,
// driven from outside through their windows. A signs in from the Organiser, creates a cloud
// project from Quick Start, which opens; its sidebar's cloud tab shows the project, a
// collaborator added there and the history; B signs in and opens the project from the
// Organiser's list; a paragraph typed in A shows in B's editor within seconds; the same line
// edited in both while B is offline keeps both edits once B is back. A local project imports
// into a new cloud project named after its folder, whose window takes the local one's place and
// which the Organiser lists (among the recent documents with the cloud-project badge); signing out is refused while
// the cloud project is open and goes through once it is closed. A window whose collaboration
// connection is lost says "Offline" in its title within seconds, keeps saying so through a long
// outage, and once the service is back both windows hold the same text within the reconnection
// bound (a retry at most every 5 s).
//
// Edits are never lost: one made offline in a window that is then closed reaches the other
// instance once the service is back, with no window showing its document (closing said what
// would become of it, and the Organiser takes the window's place); one made offline before the
// process is ended as a log-out ends it (SIGTERM) is sent by the next launch once the user has
// signed in again (no keyring keeps the sign-in here, and signing in says so). A cloud project's
// window open at Quit comes back at the next launch as the cloud project once signed in, the
// Organiser saying meanwhile that it waits for the sign-in, also from a session an earlier
// version kept, which named it by its working copy. A service that
// hangs (SIGSTOP) is shown as offline within seconds, though every socket to it stays open, and
// once it resumes both windows agree. No cloud session makes Qt warn of a timer or object used
// off its thread. "Create" for a missing input makes the file in the cloud project, where the
// other instance finds it, and is asked of whoever typed the include. A cloud project chosen
// among the Organiser's recent documents before the sign-in waits for it too; its text stays
// UTF-8 whatever encoding is preferred; and its window, closed and opened again, loads its
// included files each time. An imported project's included file shows its text and headings in
// both instances and takes the typing of both; a file one instance makes for an include joins
// the other's project at once.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <filesystem>
#include <iostream>

#include "tests/common/TestSupport.h"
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

// Two users' homes in a folder of the test's and the loopback services serving both; the
// services' report is printed when the test failed.
struct TwoHomes {
  QTemporaryDir folder;
  QString const homeA = folder.filePath("a");
  QString const homeB = folder.filePath("b");
  zdtest::LoopbackServicesProcess services{QStringList{homeA, homeB}};
  ServicesReportOnFailure const report{services};

  [[nodiscard]] bool ready() const { return folder.isValid() && services.ready(); }
};

// The application started in each of the two homes.
struct TwoInstances {
  TwoHomes cloud;
  ZendriDrivenProcess a{{cloud.homeA, {}, false, {}}};
  ZendriDrivenProcess b{{cloud.homeB, {}, false, {}}};

  [[nodiscard]] bool ready() const { return cloud.ready() && a.started() && b.started(); }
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

// B finds it in the Organiser's list and opens it; its window is named after its root file.
void cloudOpenInSecondInstance(ZendriDrivenProcess& b, QString const& title = "Shared Paper",
                               QString const& root = "root.tex") {
  CLOUD_STEP(b, "click", kOrganiser, "Vaneth Projects");
  CLOUD_STEP(b, "wait-label", kOrganiser, "", title, kServiceBound);
  CLOUD_STEP(b, "click", kOrganiser, "Vaneth Project " + title + "/Open");
  CLOUD_STEP(b, "wait-window", root, kServiceBound);
}

// A second launch in the home, which hands its arguments to the instance running there.
bool cloudLaunchAgain(QString const& home, QStringList const& arguments) {
  QProcess second;
  second.setProcessEnvironment(ZendriDrivenProcess::homeEnvironment(home));
  second.start(ZendriDrivenProcess::programFolder() + "/zendri", arguments);
  return second.waitForFinished(30000) && second.exitCode() == 0;
}

// The local project's root, handed to the instance by a second launch as a file manager would,
// is imported from its window's cloud tab: the new cloud project's window, named after the same
// root file, takes the local one's place.
void cloudImportLocalProject(ZendriDrivenProcess& zendri, QString const& home, QString const& root) {
  ASSERT_TRUE(cloudLaunchAgain(home, {root})) << root.toStdString();
  QString const window = QFileInfo(root).fileName();
  CLOUD_STEP(zendri, "wait-window", window, kServiceBound);
  CLOUD_STEP(zendri, "click", window, "Vaneth");
  CLOUD_STEP(zendri, "wait-label", window, "", "Project not under Zendri Vaneth", kServiceBound);
  CLOUD_STEP(zendri, "mark", window, "local");
  CLOUD_STEP(zendri, "click", window, "Import to Vaneth");
  CLOUD_STEP(zendri, "answer", "Import");
  // That no window of the title is shown lasts only until the new one shows, a few tenths of a
  // second of a busy main loop, in which the driver's polls may not get a turn: the test waits
  // for the local window itself to close.
  CLOUD_STEP(zendri, "wait-closed", "local", kServiceBound);
  CLOUD_STEP(zendri, "wait-window", window, kServiceBound);
}

// The titles of the instance's visible windows, one a line.
QString cloudWindowTitles(ZendriDrivenProcess& zendri) {
  DriverAnswer const answer = zendri.command({"windows"});
  return answer.ok ? answer.text : QString();
}

// Waits until an alert whose text holds the part is shown; the alerts shown then, or empty.
QString cloudWaitForAlert(ZendriDrivenProcess& zendri, QString const& part, int seconds) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < seconds * 1000) {
    QString const alerts = zendri.command({"alerts"}).text;
    if (alerts.contains(part)) return alerts;
    QThread::msleep(100);
  }
  return QString();
}

// Ends the instance as a desktop's log-out does and says whether Qt warned, meanwhile, of an
// object or timer used off its thread.
void cloudExpectNoQtThreadWarnings(ZendriDrivenProcess& zendri) {
  EXPECT_EQ(zendri.terminate(), 0);
  QStringList const warnings = zendri.qtThreadWarnings();
  EXPECT_TRUE(warnings.isEmpty()) << warnings.size() << " Qt thread warnings, the first: "
                                  << warnings.value(0).toStdString();
}

// Thaws the services however the test ends, so that they can end too.
class ServicesThawOnExit {
public:
  explicit ServicesThawOnExit(zdtest::LoopbackServicesProcess& services) : _services(services) {}
  ~ServicesThawOnExit() { (void)_services.signal(SIGCONT); }

private:
  zdtest::LoopbackServicesProcess& _services;
};

// Two instances signed in, A's new project open in both, a first line typed in A shown in B.
void cloudSharedProjectOpenInBoth(ZendriDrivenProcess& a, ZendriDrivenProcess& b) {
  for (auto* zendri : {&a, &b}) {
    DriverAnswer const signedIn = zendri->command({"labels", kOrganiser, ""});
    if (!signedIn.ok || !signedIn.text.contains("You are currently signed into Zendri Vaneth.")) {
      ASSERT_NO_FATAL_FAILURE(cloudSignIn(*zendri));
    }
  }
  ASSERT_NO_FATAL_FAILURE(cloudCreateProject(a));
  ASSERT_NO_FATAL_FAILURE(cloudOpenInSecondInstance(b));
  CLOUD_STEP(a, "type", "root.tex", "Editor", ZendriDrivenProcess::escaped("Written before the outage.\n"));
  CLOUD_STEP(b, "wait-text", "root.tex", "Editor", "Written before the outage.", "30");
}

// A loses its connection and says so; then types a line at the end of the text.
void cloudTypeOfflineInA(ZendriDrivenProcess& a, zdtest::LoopbackServicesProcess& services, QString const& line) {
  ASSERT_TRUE(services.command("offline 1"));
  CLOUD_STEP(a, "wait-window", "Offline", "30");
  CLOUD_STEP(a, "key", "root.tex", "Editor", "Ctrl+End");
  CLOUD_STEP(a, "type", "root.tex", "Editor", ZendriDrivenProcess::escaped(line + "\n"));
}

TEST(CloudEndToEnd, TwoInstancesShareAProjectLive) {
  TwoInstances two;
  ASSERT_TRUE(two.ready()) << two.cloud.services.output().toStdString();
  auto& [cloud, a, b] = two;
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
  ASSERT_TRUE(cloud.services.command("offline 2"));
  for (auto* zendri : {&a, &b}) {
    CLOUD_STEP(*zendri, "key", "root.tex", "Editor", "Ctrl+Home");
    CLOUD_STEP(*zendri, "key", "root.tex", "Editor", "End");
    CLOUD_STEP(*zendri, "key", "root.tex", "Editor", "Left");
  }
  CLOUD_STEP(a, "type", "root.tex", "Editor", " as A wrote it");
  CLOUD_STEP(b, "type", "root.tex", "Editor", " as B wrote it");
  EXPECT_EQ(cloudEditorText(b, "root.tex").section('\n', 0, 0), "The same line as B wrote it.");
  ASSERT_TRUE(cloud.services.command("online 2"));
  CLOUD_STEP(a, "wait-text", "root.tex", "Editor", "B wrote it", "20");
  CLOUD_STEP(b, "wait-text", "root.tex", "Editor", "A wrote it", "20");
  QString const merged = cloudEditorText(a, "root.tex");
  EXPECT_EQ(merged, cloudEditorText(b, "root.tex"));
  EXPECT_TRUE(merged.contains("as A wrote it") && merged.contains("as B wrote it")) << merged.toStdString();
  EXPECT_TRUE(merged.contains("A paragraph typed in A.")) << merged.toStdString();

  // A whole cloud session went by without Qt warning of a timer or object used off its thread.
  cloudExpectNoQtThreadWarnings(a);
  cloudExpectNoQtThreadWarnings(b);
}

// Regression: "Create" for a missing \input in a cloud project wrote a blank file into this
// computer's copy of the project and never asked the cloud, so no other instance ever saw it.
// The file is made in the cloud project: the other instance, opening the project afterwards,
// lists it and is not asked to create it again.
TEST(CloudEndToEnd, CreatingAMissingInputMakesTheFileInTheCloudProject) {
  TwoInstances two;
  ASSERT_TRUE(two.ready()) << two.cloud.services.output().toStdString();
  auto& [cloud, a, b] = two;
  ASSERT_NO_FATAL_FAILURE(cloudSignIn(a));
  ASSERT_NO_FATAL_FAILURE(cloudSignIn(b));
  ASSERT_NO_FATAL_FAILURE(cloudCreateProject(a));

  CLOUD_STEP(a, "key", "root.tex", "Editor", "Ctrl+Home");
  CLOUD_STEP(a, "type", "root.tex", "Editor", ZendriDrivenProcess::escaped("\\input{chapter}\n"));
  QString const question = cloudWaitForAlert(a, "Included file does not exist!", 120);
  ASSERT_TRUE(question.contains("The file 'chapter' does not exist.")) << question.toStdString();
  CLOUD_STEP(a, "answer", "Create");
  CLOUD_STEP(a, "click", "root.tex", "File Browser");
  CLOUD_STEP(a, "wait-label", "root.tex", "", "chapter.tex", kServiceBound);

  ASSERT_NO_FATAL_FAILURE(cloudOpenInSecondInstance(b));
  CLOUD_STEP(b, "wait-text", "root.tex", "Editor", "input{chapter}", "30");
  CLOUD_STEP(b, "click", "root.tex", "File Browser");
  CLOUD_STEP(b, "wait-label", "root.tex", "", "chapter.tex", kServiceBound);
  EXPECT_FALSE(b.command({"alerts"}).text.contains("Included file does not exist!"));
}

// Regression: with the project open in two instances, "Create" for a missing \input was asked
// in both, and the second Create failed with "not able to create the included file
// 'p1000/second.tex'", naming the project's internal id. It is asked of the one who typed the
// include; asked of both (both typed it), the second Create finds the file made and needs none.
TEST(CloudEndToEnd, CreatingAMissingInputIsAskedOfWhoeverTypedItAndAFileMadeMeanwhileNeedsNoCreate) {
  TwoInstances two;
  ASSERT_TRUE(two.ready()) << two.cloud.services.output().toStdString();
  auto& [cloud, a, b] = two;
  ASSERT_NO_FATAL_FAILURE(cloudSharedProjectOpenInBoth(a, b));

  // A types an include: A is asked, B (whose own include comes after) only about its own.
  CLOUD_STEP(a, "key", "root.tex", "Editor", "Ctrl+Home");
  CLOUD_STEP(a, "type", "root.tex", "Editor", ZendriDrivenProcess::escaped("\\input{second}\n"));
  EXPECT_FALSE(cloudWaitForAlert(a, "The file 'second' does not exist.", 120).isEmpty());
  CLOUD_STEP(b, "wait-text", "root.tex", "Editor", "\\input{second}", "30");
  CLOUD_STEP(b, "key", "root.tex", "Editor", "Ctrl+End");
  CLOUD_STEP(b, "type", "root.tex", "Editor", ZendriDrivenProcess::escaped("\\input{third}\n"));
  QString const asked = cloudWaitForAlert(b, "The file 'third' does not exist.", 120);
  EXPECT_FALSE(asked.isEmpty()) << b.command({"alerts"}).text.toStdString();
  EXPECT_FALSE(asked.contains("'second'")) << asked.toStdString();
  CLOUD_STEP(b, "answer", "No");

  // B types the same include: both are asked; A's Create makes the file, B's finds it made.
  CLOUD_STEP(b, "type", "root.tex", "Editor", ZendriDrivenProcess::escaped("\\input{second}\n"));
  EXPECT_FALSE(cloudWaitForAlert(b, "The file 'second' does not exist.", 120).isEmpty());
  CLOUD_STEP(a, "answer", "Create");
  CLOUD_STEP(a, "click", "root.tex", "File Browser");
  CLOUD_STEP(a, "wait-label", "root.tex", "", "second.tex", kServiceBound);
  CLOUD_STEP(b, "click", "root.tex", "File Browser");
  CLOUD_STEP(b, "wait-label", "root.tex", "", "second.tex", kServiceBound);
  CLOUD_STEP(b, "answer", "Create");
  // Alerts come one at a time, in order: a failure of that Create would stand before the question
  // about an include typed afterwards.
  CLOUD_STEP(b, "type", "root.tex", "Editor", ZendriDrivenProcess::escaped("\\input{fourth}\n"));
  QString const after = cloudWaitForAlert(b, "The file 'fourth' does not exist.", 120);
  EXPECT_FALSE(after.isEmpty()) << b.command({"alerts"}).text.toStdString();
  EXPECT_FALSE(after.contains("Could not create file!")) << after.toStdString();
  CLOUD_STEP(b, "answer", "No");
  for (auto* zendri : {&a, &b}) {
    EXPECT_FALSE(zendri->command({"alerts"}).text.contains("Could not create file!")) << zendri->command({"alerts"}).text.toStdString();
  }
}

TEST(CloudEndToEnd, ALocalProjectImportsIntoANewCloudProjectThenTheUserSignsOut) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QString const home = folder.filePath("a");
  zdtest::LoopbackServicesProcess services({home});
  ASSERT_TRUE(services.ready()) << services.output().toStdString();
  ServicesReportOnFailure const servicesReport(services);
  std::filesystem::path const example = hxc::test::exampleProjectFolder();
  std::filesystem::copy(example, std::filesystem::path(folder.filePath("Thesis Draft").toStdString()),
                        std::filesystem::copy_options::recursive);
  ZendriDrivenProcess a({home, {}, false, {}});
  ASSERT_TRUE(a.started());
  ASSERT_NO_FATAL_FAILURE(cloudSignIn(a));

  // The local project, handed over by a second launch as a file manager would, offers the
  // import in its cloud tab.
  ASSERT_NO_FATAL_FAILURE(cloudImportLocalProject(a, home, folder.filePath("Thesis Draft/main.tex")));
  CLOUD_STEP(a, "click", "main.tex", "Vaneth");
  // The new project is named after the folder.
  CLOUD_STEP(a, "wait-label", "main.tex", "", "Thesis Draft", kServiceBound);
  // Its Files tab's top item and its File > Recent Documents entry name it so too, never by the
  // folder of its working copy.
  CLOUD_STEP(a, "click", "main.tex", "File Browser");
  CLOUD_STEP(a, "wait-text", "main.tex", "File Browser File", "main.tex", kServiceBound);
  EXPECT_EQ(a.command({"text", "main.tex", "File Browser Folder"}).text.toStdString(), "Thesis Draft");
  DriverAnswer const recentMenu = a.command({"menu-items", "main.tex", "File/Recent Documents"});
  ASSERT_TRUE(recentMenu.ok) << recentMenu.text.toStdString();
  EXPECT_TRUE(recentMenu.fields().contains("Thesis Draft")) << recentMenu.text.toStdString();
  EXPECT_FALSE(recentMenu.text.contains("temporary_files") || recentMenu.text.contains("root.tex"))
      << recentMenu.text.toStdString();

  // The Organiser (brought up with its shortcut from the project window) lists the new project;
  // signing out is refused while its window is open.
  CLOUD_STEP(a, "key", "main.tex", "Editor", "Ctrl+Shift+O");
  CLOUD_STEP(a, "wait-window", kOrganiser, kServiceBound);
  CLOUD_STEP(a, "click", kOrganiser, "Vaneth Projects");
  CLOUD_STEP(a, "wait-label", kOrganiser, "", "Thesis Draft", kServiceBound);
  CLOUD_STEP(a, "click", kOrganiser, "Account");
  CLOUD_STEP(a, "click", kOrganiser, "Sign out");
  // The import was asked for straight after the local window opened: it waited for the chapter and
  // the bibliography to open, so the new project has them, and its window asks about no
  // "missing" include.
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
  ASSERT_TRUE(cloudLaunchAgain(home, {}));
  CLOUD_STEP(a, "wait-window", kOrganiser, kServiceBound);
  CLOUD_STEP(a, "click", kOrganiser, "Vaneth Projects");
  CLOUD_STEP(a, "wait-label", kOrganiser, "", "Thesis Draft", kServiceBound);
  // Among the recent documents, the cloud project wears its badge.
  CLOUD_STEP(a, "click", kOrganiser, "Recent Documents");
  CLOUD_STEP(a, "find", kOrganiser, "A Zendri Vaneth project");
  // It is listed by its name, the local project it came from by its file's.
  DriverAnswer const recentList = a.command({"labels", kOrganiser, "Recent Documents Table"});
  ASSERT_TRUE(recentList.ok) << recentList.text.toStdString();
  EXPECT_TRUE(recentList.fields().contains("Thesis Draft")) << recentList.text.toStdString();
  EXPECT_FALSE(recentList.text.contains("temporary_files")) << recentList.text.toStdString();
  CLOUD_STEP(a, "click", kOrganiser, "Account");
  CLOUD_STEP(a, "click", kOrganiser, "Sign out");
  CLOUD_STEP(a, "wait-label", kOrganiser, "", "You are not currently signed into Zendri Vaneth.", kServiceBound);
}

// Regression: a cloud project with an included file, its window closed and opened again from
// the Organiser, said "Analysing document..." in its outline for good from the second time on,
// and a third open brought no window: the first window's document had given the included file
// back, but the file system still held the file for it, and the new window's open of the file
// waited for that hold. Each time, the outline's wait ends as the project loads, and the outline
// is the parse of the text as it was left.
// A local project of a root that inputs a chapter with a heading, imported by A and opened by B,
// both signed in.
void cloudImportedProjectWithAChapterOpenInBoth(TwoInstances& two, QString const& title) {
  auto& [cloud, a, b] = two;
  QString const project = cloud.folder.filePath(title);
  ASSERT_TRUE(QDir().mkpath(project));
  for (auto const& [name, text] : {std::pair<QString, QByteArray>{"main.tex", "\\documentclass{article}\n"
                                                                              "\\begin{document}\n"
                                                                              "\\section{Opening}\n"
                                                                              "\\input{chapter}\n"
                                                                              "\\end{document}\n"},
                                   {"chapter.tex", "\\section{Heading in the chapter}\nText of the chapter.\n"}}) {
    QFile file(project + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
  }
  ASSERT_NO_FATAL_FAILURE(cloudSignIn(a));
  ASSERT_NO_FATAL_FAILURE(cloudSignIn(b));
  ASSERT_NO_FATAL_FAILURE(cloudImportLocalProject(a, cloud.homeA, project + "/main.tex"));
  ASSERT_NO_FATAL_FAILURE(cloudOpenInSecondInstance(b, title, "main.tex"));
}

TEST(CloudEndToEnd, AReopenedCloudWindowsOutlineFillsOnceItsIncludedFilesHaveLoaded) {
  TwoHomes cloud;
  ASSERT_TRUE(cloud.ready()) << cloud.services.output().toStdString();
  ZendriDrivenProcess a({cloud.homeA, {}, false, {}});
  ASSERT_TRUE(a.started());
  ASSERT_NO_FATAL_FAILURE(cloudSignIn(a));
  ASSERT_NO_FATAL_FAILURE(cloudCreateProject(a));
  CLOUD_STEP(a, "key", "root.tex", "Editor", "Ctrl+End");
  CLOUD_STEP(a, "type", "root.tex", "Editor", ZendriDrivenProcess::escaped("\\input{chapter}\n"));
  EXPECT_FALSE(cloudWaitForAlert(a, "The file 'chapter' does not exist.", 120).isEmpty());
  CLOUD_STEP(a, "answer", "Create");
  CLOUD_STEP(a, "click", "root.tex", "File Browser");
  CLOUD_STEP(a, "wait-label", "root.tex", "File Browser Table", "chapter.tex", kServiceBound);

  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    QString const heading = QStringLiteral("Written before closing %1").arg(round);
    CLOUD_STEP(a, "key", "root.tex", "Editor", "Ctrl+End");
    CLOUD_STEP(a, "type", "root.tex", "Editor", ZendriDrivenProcess::escaped("\\section{" + heading + "}\n"));
    CLOUD_STEP(a, "mark", "root.tex", "shown");
    CLOUD_STEP(a, "menu", "root.tex", "File/Close Window");
    CLOUD_STEP(a, "wait-closed", "shown", kServiceBound);
    CLOUD_STEP(a, "wait-window", kOrganiser, kServiceBound);
    CLOUD_STEP(a, "click", kOrganiser, "Vaneth Projects");
    CLOUD_STEP(a, "wait-label", kOrganiser, "", "Shared Paper", kServiceBound);
    CLOUD_STEP(a, "click", kOrganiser, "Vaneth Project Shared Paper/Open");
    CLOUD_STEP(a, "wait-window", "root.tex", kServiceBound);
    CLOUD_STEP(a, "click", "root.tex", "Document Contents");
    // The outline's wait ends when the project has loaded, its included file among it; what it
    // lists then is the parse of the text the window was closed with.
    CLOUD_STEP(a, "wait-no-label", "root.tex", "", "Analysing document...", kServiceBound);
    DriverAnswer const outline = a.command({"labels", "root.tex", "Document Structure Table"});
    EXPECT_TRUE(outline.fields().contains(heading)) << outline.text.toStdString();
    EXPECT_TRUE(a.command({"labels", "root.tex", "Document Subfiles Table"}).fields().contains("chapter.tex"));
  }
}

// Regression: a cloud project's included file opened read-only and empty in both instances,
// though its working copy held its text: its folder, found from the root's working copy, began
// with a "/" that the file's own item did not, so the file counted as outside the project. Its
// headings never reached the outline, and a click on it in the Files tab left the editor where
// it was. Each instance shows its text, its headings and the other's typing in it.
TEST(CloudEndToEnd, AnImportedProjectsIncludedFileShowsItsTextInBothInstancesAndTakesTheirTyping) {
  TwoInstances two;
  ASSERT_TRUE(two.ready()) << two.cloud.services.output().toStdString();
  auto& [cloud, a, b] = two;
  ASSERT_NO_FATAL_FAILURE(cloudImportedProjectWithAChapterOpenInBoth(two, "Thesis Draft"));

  // Both outlines hold the included file's heading, both lists the file.
  for (auto* zendri : {&a, &b}) {
    CLOUD_STEP(*zendri, "click", "main.tex", "Document Contents");
    CLOUD_STEP(*zendri, "wait-label", "main.tex", "Document Structure Table", "Heading in the chapter", kServiceBound);
    EXPECT_TRUE(zendri->command({"labels", "main.tex", "Document Subfiles Table"}).fields().contains("chapter.tex"));
  }
  // A click on the file in the Files tab shows its text; what B types there reaches A's, and
  // what A types B's.
  for (auto* zendri : {&b, &a}) {
    CLOUD_STEP(*zendri, "click", "main.tex", "File Browser");
    CLOUD_STEP(*zendri, "click", "main.tex", "File chapter.tex");
    CLOUD_STEP(*zendri, "wait-window", "chapter.tex", kServiceBound);
    CLOUD_STEP(*zendri, "wait-text", "chapter.tex", "Editor", "Text of the chapter.", "30");
  }
  CLOUD_STEP(b, "key", "chapter.tex", "Editor", "Ctrl+End");
  CLOUD_STEP(b, "type", "chapter.tex", "Editor", ZendriDrivenProcess::escaped("Typed in B into the chapter.\n"));
  CLOUD_STEP(a, "wait-text", "chapter.tex", "Editor", "Typed in B into the chapter.", "30");
  CLOUD_STEP(a, "key", "chapter.tex", "Editor", "Ctrl+Home");
  CLOUD_STEP(a, "type", "chapter.tex", "Editor", ZendriDrivenProcess::escaped("Typed in A into the chapter.\n"));
  CLOUD_STEP(b, "wait-text", "chapter.tex", "Editor", "Typed in A into the chapter.", "30");
  EXPECT_EQ(cloudEditorText(a, "chapter.tex"), cloudEditorText(b, "chapter.tex"));
  EXPECT_TRUE(cloudEditorText(b, "chapter.tex").contains("Text of the chapter."));
}

// A heading the collaborator types into an included file reaches the outline of an instance that
// shows only the root: the included file's text comes in through the service, not an editor.
TEST(CloudEndToEnd, AHeadingTypedIntoAnIncludedFileReachesTheOutlineOfAnInstanceShowingOnlyTheRoot) {
  TwoInstances two;
  ASSERT_TRUE(two.ready()) << two.cloud.services.output().toStdString();
  auto& [cloud, a, b] = two;
  ASSERT_NO_FATAL_FAILURE(cloudImportedProjectWithAChapterOpenInBoth(two, "Outline Draft"));
  CLOUD_STEP(b, "click", "main.tex", "Document Contents");
  CLOUD_STEP(b, "wait-label", "main.tex", "Document Structure Table", "Heading in the chapter", kServiceBound);

  CLOUD_STEP(a, "click", "main.tex", "File Browser");
  CLOUD_STEP(a, "click", "main.tex", "File chapter.tex");
  CLOUD_STEP(a, "wait-window", "chapter.tex", kServiceBound);
  CLOUD_STEP(a, "wait-text", "chapter.tex", "Editor", "Text of the chapter.", "30");
  CLOUD_STEP(a, "key", "chapter.tex", "Editor", "Ctrl+End");
  CLOUD_STEP(a, "type", "chapter.tex", "Editor", ZendriDrivenProcess::escaped("\\section{Typed by A}\n"));
  CLOUD_STEP(b, "wait-label", "main.tex", "Document Structure Table", "Typed by A", kServiceBound);
  EXPECT_TRUE(b.command({"labels", "main.tex", "Document Structure Table"}).fields().contains("Heading in the chapter"));
}

// Regression: a file that A made for an include ("Create") was listed in B's window, but B's
// project did not link it (no SUB badge, not among its included files) until B edited something.
// B's project looks for its missing included files again when a file appears where one would be.
TEST(CloudEndToEnd, AFileTheOtherInstanceMakesForAnIncludeJoinsTheProjectAtOnce) {
  TwoInstances two;
  ASSERT_TRUE(two.ready()) << two.cloud.services.output().toStdString();
  auto& [cloud, a, b] = two;
  ASSERT_NO_FATAL_FAILURE(cloudSharedProjectOpenInBoth(a, b));
  CLOUD_STEP(a, "key", "root.tex", "Editor", "Ctrl+End");
  CLOUD_STEP(a, "type", "root.tex", "Editor", ZendriDrivenProcess::escaped("\\input{chapter}\n"));
  EXPECT_FALSE(cloudWaitForAlert(a, "The file 'chapter' does not exist.", 120).isEmpty());
  CLOUD_STEP(b, "wait-text", "root.tex", "Editor", "\\input{chapter}", "30");
  CLOUD_STEP(b, "click", "root.tex", "File Browser");
  CLOUD_STEP(a, "answer", "Create");
  CLOUD_STEP(b, "wait-label", "root.tex", "File Browser Table", "chapter.tex", kServiceBound);
  CLOUD_STEP(b, "wait-label", "root.tex", "File Browser Table", "SUB", kServiceBound);
  CLOUD_STEP(b, "click", "root.tex", "Document Contents");
  CLOUD_STEP(b, "wait-label", "root.tex", "Document Subfiles Table", "chapter.tex", kServiceBound);
}

TEST(CloudEndToEnd, AWindowThatLosesTheServiceSaysSoAndCatchesUpWhenItReturns) {
  TwoInstances two;
  ASSERT_TRUE(two.ready()) << two.cloud.services.output().toStdString();
  auto& [cloud, a, b] = two;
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
  ASSERT_TRUE(cloud.services.command("offline 2"));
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
  ASSERT_TRUE(cloud.services.command("online 2"));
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

// Fault guarded: a window closed while offline took its unsent edit with it; nothing sent it
// once the service was back, the commit staying in the account's storage.
TEST(CloudEndToEnd, AnEditMadeOfflineInAWindowThenClosedReachesTheOtherInstanceOnceTheServiceIsBack) {
  TwoInstances two;
  ASSERT_TRUE(two.ready()) << two.cloud.services.output().toStdString();
  auto& [cloud, a, b] = two;
  ASSERT_NO_FATAL_FAILURE(cloudSharedProjectOpenInBoth(a, b));
  ASSERT_NO_FATAL_FAILURE(cloudTypeOfflineInA(a, cloud.services, "Written in A offline, then closed."));

  // Closing says that the edit has not been sent and what becomes of it; the Organiser takes the
  // window's place, so that the application is never left running with no window.
  CLOUD_STEP(a, "close", "root.tex");
  QString const alert = cloudWaitForAlert(a, "not reached Zendri Vaneth", 60);
  EXPECT_FALSE(alert.isEmpty()) << "no word of the unsent edit: " << a.diagnostics().toStdString();
  EXPECT_TRUE(alert.contains("sent as soon as")) << alert.toStdString();
  if (!alert.isEmpty()) CLOUD_STEP(a, "answer", "Close");
  CLOUD_STEP(a, "wait-gone", "root.tex", kServiceBound);
  CLOUD_STEP(a, "wait-window", kOrganiser, kServiceBound);

  // The service is back: the edit reaches B with no window of A showing its document, within
  // the retry bound (a retry at most every 5 s; the bound here only keeps a loaded machine from
  // failing it, and the time taken is recorded).
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(cloud.services.command("online 1"));
  CLOUD_STEP(b, "wait-text", "root.tex", "Editor", "Written in A offline, then closed.", "60");
  ::testing::Test::RecordProperty("closed_edit_reached_b_ms", static_cast<int>(clock.elapsed()));
  std::cout << "The edit of the closed window reached B " << clock.elapsed() << " ms after the service was back\n";
  EXPECT_TRUE(cloudEditorText(b, "root.tex").contains("Written before the outage."));

  // Reopened from the Organiser in the same session, twice, the project shows its text.
  for (int round = 0; round < 2; ++round) {
    CLOUD_STEP(a, "click", kOrganiser, "Vaneth Projects");
    CLOUD_STEP(a, "wait-label", kOrganiser, "", "Shared Paper", kServiceBound);
    CLOUD_STEP(a, "click", kOrganiser, "Vaneth Project Shared Paper/Open");
    CLOUD_STEP(a, "wait-window", "root.tex", kServiceBound);
    CLOUD_STEP(a, "wait-text", "root.tex", "Editor", "Written in A offline, then closed.", "60");
    CLOUD_STEP(a, "close", "root.tex");
    CLOUD_STEP(a, "wait-gone", "root.tex", kServiceBound);
    CLOUD_STEP(a, "wait-window", kOrganiser, kServiceBound);
  }
  cloudExpectNoQtThreadWarnings(a);
  cloudExpectNoQtThreadWarnings(b);
}

// Fault guarded: an edit made offline did not survive the process being ended (SIGTERM, as a
// log-out ends it) and a relaunch that signs in again: the sign-in deleted the account's stored
// documents, the unsent commit with them.
TEST(CloudEndToEnd, AnEditMadeOfflineBeforeTheProcessEndsIsSentAfterARelaunchAndSignIn) {
  TwoHomes cloud;
  ASSERT_TRUE(cloud.ready()) << cloud.services.output().toStdString();
  ZendriDrivenProcess b({cloud.homeB, {}, false, {}});
  ASSERT_TRUE(b.started());
  {
    ZendriDrivenProcess a({cloud.homeA, {}, false, {}});
    ASSERT_TRUE(a.started());
    // No keyring here: signing in says that it will not be remembered.
    ASSERT_NO_FATAL_FAILURE(cloudSignIn(a));
    EXPECT_TRUE(a.command({"wait-label", kOrganiser, "", "Zendri cannot remember this sign-in", "30"}).ok)
        << "no word that the sign-in is not remembered";
    ASSERT_NO_FATAL_FAILURE(cloudSharedProjectOpenInBoth(a, b));
    ASSERT_NO_FATAL_FAILURE(cloudTypeOfflineInA(a, cloud.services, "Written in A offline before the end."));
    EXPECT_EQ(a.terminate(), 0) << a.diagnostics().toStdString();
  }
  ASSERT_TRUE(cloud.services.command("online 1"));

  // The next launch, signed in again to the same account, sends it.
  ZendriDrivenProcess again({cloud.homeA, {}, false, {}});
  ASSERT_TRUE(again.started());
  // It reopens the project's window, or shows the Organiser; from the window, the Organiser is
  // brought up with its shortcut.
  QString windows;
  QElapsedTimer launched;
  launched.start();
  while (!windows.contains("root.tex") && !windows.contains(kOrganiser) && launched.elapsed() < 120000) {
    QThread::msleep(100);
    windows = cloudWindowTitles(again);
  }
  if (!windows.contains(kOrganiser)) {
    CLOUD_STEP(again, "key", "root.tex", "Editor", "Ctrl+Shift+O");
  }
  ASSERT_NO_FATAL_FAILURE(cloudSignIn(again));
  QElapsedTimer clock;
  clock.start();
  CLOUD_STEP(b, "wait-text", "root.tex", "Editor", "Written in A offline before the end.", "60");
  ::testing::Test::RecordProperty("relaunched_edit_reached_b_ms", static_cast<int>(clock.elapsed()));
  std::cout << "The edit made before the end reached B " << clock.elapsed() << " ms after the sign-in\n";
}

// Fault guarded: a cloud project's window open at Quit came back at the next launch as its
// working copy opened as a local file: never offline, never sent, what was typed there lost. It
// comes back as the cloud project once the user has signed in again (no keyring keeps the
// sign-in here); until then the Organiser says which project waits for the sign-in. So too when
// the session was kept by an earlier version, which named the project by its working copy's root.
void cloudProjectOpenAtQuitComesBackOnceSignedIn(bool keptByAnEarlierVersion) {
  TwoHomes cloud;
  ASSERT_TRUE(cloud.ready()) << cloud.services.output().toStdString();
  ZendriDrivenProcess b({cloud.homeB, {}, false, {}});
  ASSERT_TRUE(b.started());
  {
    ZendriDrivenProcess a({cloud.homeA, {}, false, {}});
    ASSERT_TRUE(a.started());
    ASSERT_NO_FATAL_FAILURE(cloudSharedProjectOpenInBoth(a, b));
    CLOUD_STEP(a, "menu", "root.tex", "File/Quit Zendri");
    EXPECT_EQ(a.terminate(), 0) << a.diagnostics().toStdString();
  }
  if (keptByAnEarlierVersion) {
    // The session as an earlier version kept it: the root's working copy among the open projects.
    QFile file(cloud.homeA + "/.local/share/Zendri/user-defaults.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject defaults = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QStringList const kept = defaults.value("ZDOSXOpenCloudProjects").toString().split('\t');
    ASSERT_GE(kept.size(), 2) << defaults.value("ZDOSXOpenCloudProjects").toString().toStdString();
    QString const copy = cloud.homeA + "/.local/share/Zendri/.Vaneth/" + kept[0] + "/projects/temporary_files/" + kept[1] + "/root.tex";
    ASSERT_TRUE(QFile::exists(copy)) << copy.toStdString();
    defaults.insert("ZDOSXOpenProjects", copy);
    defaults.remove("ZDOSXOpenCloudProjects");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(defaults).toJson());
  }

  // The next launch: the Organiser says the project waits for the sign-in, and no window shows a
  // copy of it.
  ZendriDrivenProcess again({cloud.homeA, {}, false, {}});
  ASSERT_TRUE(again.started());
  CLOUD_STEP(again, "wait-label", kOrganiser, "", "\u201CShared Paper\u201D was open when Zendri last ended", kServiceBound);
  EXPECT_FALSE(cloudWindowTitles(again).contains("root.tex")) << cloudWindowTitles(again).toStdString();

  // Signed in, it opens as the cloud project: what is typed there reaches the other instance.
  ASSERT_NO_FATAL_FAILURE(cloudSignIn(again));
  CLOUD_STEP(again, "wait-window", "root.tex", kServiceBound);
  CLOUD_STEP(again, "wait-text", "root.tex", "Editor", "Written before the outage.", "60");
  CLOUD_STEP(again, "key", "root.tex", "Editor", "Ctrl+End");
  CLOUD_STEP(again, "type", "root.tex", "Editor", ZendriDrivenProcess::escaped("Typed in the restored window.\n"));
  QElapsedTimer clock;
  clock.start();
  CLOUD_STEP(b, "wait-text", "root.tex", "Editor", "Typed in the restored window.", "60");
  ::testing::Test::RecordProperty("restored_edit_reached_b_ms", static_cast<int>(clock.elapsed()));
  std::cout << "The edit typed in the restored window reached B after " << clock.elapsed() << " ms\n";
  cloudExpectNoQtThreadWarnings(again);
}

TEST(CloudEndToEnd, ACloudProjectOpenAtQuitComesBackAsTheCloudProjectOnceSignedIn) {
  cloudProjectOpenAtQuitComesBackOnceSignedIn(false);
}

TEST(CloudEndToEnd, ACloudProjectKeptAsItsWorkingCopyByAnEarlierVersionComesBackAsTheCloudProject) {
  cloudProjectOpenAtQuitComesBackOnceSignedIn(true);
}

// Fault guarded: a cloud project chosen from the Organiser's recent documents before signing in
// opened its working copy as a disconnected window ("Folder Unavailable"), whose text never
// reached the other instance and was replaced by the service's at the next open. It opens
// nothing and says that it waits for the sign-in; once signed in it opens as the cloud project.
TEST(CloudEndToEnd, ACloudProjectChosenAmongTheRecentDocumentsBeforeSigningInOpensAsTheCloudProjectOnceSignedIn) {
  TwoHomes cloud;
  ASSERT_TRUE(cloud.ready()) << cloud.services.output().toStdString();
  ZendriDrivenProcess b({cloud.homeB, {}, false, {}});
  ASSERT_TRUE(b.started());
  {
    ZendriDrivenProcess a({cloud.homeA, {}, false, {}});
    ASSERT_TRUE(a.started());
    ASSERT_NO_FATAL_FAILURE(cloudSharedProjectOpenInBoth(a, b));
    // Closed before the end, the project is among the recent documents only, not in the session.
    CLOUD_STEP(a, "close", "root.tex");
    CLOUD_STEP(a, "wait-window", kOrganiser, kServiceBound);
    EXPECT_EQ(a.terminate(), 0) << a.diagnostics().toStdString();
  }

  ZendriDrivenProcess again({cloud.homeA, {}, false, {}});
  ASSERT_TRUE(again.started());
  CLOUD_STEP(again, "wait-window", kOrganiser, kServiceBound);
  CLOUD_STEP(again, "click", kOrganiser, "Recent Documents");
  CLOUD_STEP(again, "wait-label", kOrganiser, "Recent Documents Table", "Last Modified", kServiceBound);
  CLOUD_STEP(again, "double-click", kOrganiser, "Recent Item 1");
  CLOUD_STEP(again, "wait-label", kOrganiser, "", "\u201CShared Paper\u201D is a cloud project. Sign in to open it.",
             kServiceBound);
  EXPECT_FALSE(cloudWindowTitles(again).contains("root.tex")) << cloudWindowTitles(again).toStdString();

  ASSERT_NO_FATAL_FAILURE(cloudSignIn(again));
  CLOUD_STEP(again, "wait-window", "root.tex", kServiceBound);
  CLOUD_STEP(again, "wait-text", "root.tex", "Editor", "Written before the outage.", "60");
  CLOUD_STEP(again, "key", "root.tex", "Editor", "Ctrl+End");
  CLOUD_STEP(again, "type", "root.tex", "Editor", ZendriDrivenProcess::escaped("Typed after choosing it among the recent documents.\n"));
  CLOUD_STEP(b, "wait-text", "root.tex", "Editor", "Typed after choosing it among the recent documents.", "60");

  // Chosen again once signed in, it comes to the front as the same window.
  CLOUD_STEP(again, "key", "root.tex", "Editor", "Ctrl+Shift+O");
  CLOUD_STEP(again, "wait-window", kOrganiser, kServiceBound);
  CLOUD_STEP(again, "click", kOrganiser, "Recent Documents");
  CLOUD_STEP(again, "double-click", kOrganiser, "Recent Item 1");
  CLOUD_STEP(again, "wait-gone", kOrganiser, kServiceBound);
  EXPECT_EQ(cloudWindowTitles(again).count("root.tex"), 1) << cloudWindowTitles(again).toStdString();
  cloudExpectNoQtThreadWarnings(again);
}

// The bytes of the file of B's working copy of the project (its root file), or empty.
QByteArray cloudWorkingCopyBytes(QString const& home) {
  QDirIterator files(home + "/.local/share/Zendri/.Vaneth", {"root.tex"}, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QString const path = files.next();
    if (!path.contains("/projects/temporary_files/")) continue;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) return file.readAll();
  }
  return {};
}

// Fault guarded: a cloud project's files are UTF-8, as its session writes them, but its documents
// were read and written in the encoding the user prefers. With ISO Latin 1 chosen, converting
// the open files rewrote the cloud file in Latin 1 (its next save was refused, and the project
// would not open again), a cloud file holding "é" read as "Ã©", and a newly typed "é" was
// written in Latin 1. Cloud documents are UTF-8 whatever the preference.
TEST(CloudEndToEnd, ACloudProjectsTextStaysUTF8WithISOLatin1Preferred) {
  TwoInstances two;
  ASSERT_TRUE(two.ready()) << two.cloud.services.output().toStdString();
  auto& [cloud, a, b] = two;
  ASSERT_NO_FATAL_FAILURE(cloudSignIn(a));
  ASSERT_NO_FATAL_FAILURE(cloudSignIn(b));
  ASSERT_NO_FATAL_FAILURE(cloudCreateProject(a));
  CLOUD_STEP(a, "key", "root.tex", "Editor", "Ctrl+End");
  CLOUD_STEP(a, "type", "root.tex", "Editor", ZendriDrivenProcess::escaped("Caf\u00E9 au lait.\n"));
  ASSERT_NO_FATAL_FAILURE(cloudOpenInSecondInstance(b));
  CLOUD_STEP(b, "wait-text", "root.tex", "Editor", "Caf\u00E9 au lait.", "30");

  // B prefers ISO Latin 1 from now on; the open cloud file is left as it is.
  CLOUD_STEP(b, "menu", "root.tex", "File/File Encoding/Western (ISO Latin 1)");
  ASSERT_FALSE(cloudWaitForAlert(b, "Please verify", 30).isEmpty());
  CLOUD_STEP(b, "answer", "Yes");
  CLOUD_STEP(b, "close", "root.tex");
  CLOUD_STEP(b, "wait-gone", "root.tex", kServiceBound);
  EXPECT_TRUE(b.command({"alerts"}).text.isEmpty()) << b.command({"alerts"}).text.toStdString();

  // Opened again, the file reads as it is, and what B types is written in UTF-8 and reaches A.
  ASSERT_NO_FATAL_FAILURE(cloudOpenInSecondInstance(b));
  CLOUD_STEP(b, "wait-text", "root.tex", "Editor", "Caf\u00E9 au lait.", "30");
  EXPECT_FALSE(cloudEditorText(b, "root.tex").contains("\u00C3")) << cloudEditorText(b, "root.tex").toStdString();
  CLOUD_STEP(b, "key", "root.tex", "Editor", "Ctrl+End");
  CLOUD_STEP(b, "type", "root.tex", "Editor", ZendriDrivenProcess::escaped("Cr\u00E8me br\u00FBl\u00E9e.\n"));
  CLOUD_STEP(a, "wait-text", "root.tex", "Editor", "Cr\u00E8me br\u00FBl\u00E9e.", "30");
  QByteArray const typed = QStringLiteral("Cr\u00E8me br\u00FBl\u00E9e.").toUtf8();
  QElapsedTimer clock;
  clock.start();
  while (!cloudWorkingCopyBytes(cloud.homeB).contains(typed) && clock.elapsed() < 60000) QThread::msleep(100);
  QByteArray const bytes = cloudWorkingCopyBytes(cloud.homeB);
  EXPECT_TRUE(bytes.contains(typed) && bytes.contains(QStringLiteral("Caf\u00E9").toUtf8())) << bytes.toStdString();
  CLOUD_STEP(b, "close", "root.tex");
  CLOUD_STEP(b, "wait-gone", "root.tex", kServiceBound);
  EXPECT_TRUE(b.command({"alerts"}).text.isEmpty()) << b.command({"alerts"}).text.toStdString();
}

// Fault guarded: a service that hangs (its process stopped, every socket to it still open) was
// never shown as offline: the only guard was the kernel's keepalive of two hours.
TEST(CloudEndToEnd, AServiceThatHangsIsShownOfflineAndTheWindowsAgreeOnceItResumes) {
  TwoInstances two;
  ASSERT_TRUE(two.ready()) << two.cloud.services.output().toStdString();
  auto& [cloud, a, b] = two;
  ASSERT_NO_FATAL_FAILURE(cloudSharedProjectOpenInBoth(a, b));

  // Frozen: both windows say Offline within 30 s (the time taken is recorded).
  ServicesThawOnExit const thaw(cloud.services);
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(cloud.services.signal(SIGSTOP));
  CLOUD_STEP(a, "wait-window", "Offline", "30");
  CLOUD_STEP(b, "wait-window", "Offline", "30");
  qint64 const offlineShown = clock.elapsed();
  EXPECT_LT(offlineShown, 30000);

  // Both write while it hangs.
  CLOUD_STEP(a, "key", "root.tex", "Editor", "Ctrl+End");
  CLOUD_STEP(a, "type", "root.tex", "Editor", ZendriDrivenProcess::escaped("Written in A while the service hung.\n"));
  CLOUD_STEP(b, "key", "root.tex", "Editor", "Ctrl+Home");
  CLOUD_STEP(b, "type", "root.tex", "Editor", ZendriDrivenProcess::escaped("Written in B while the service hung.\n"));

  // It resumes: both reconnect, and both windows hold both edits and the same text.
  clock.restart();
  ASSERT_TRUE(cloud.services.signal(SIGCONT));
  CLOUD_STEP(a, "wait-gone", "Offline", "60");
  CLOUD_STEP(b, "wait-gone", "Offline", "60");
  CLOUD_STEP(a, "wait-text", "root.tex", "Editor", "Written in B while the service hung.", "60");
  CLOUD_STEP(b, "wait-text", "root.tex", "Editor", "Written in A while the service hung.", "60");
  QString text = cloudEditorText(a, "root.tex");
  while (text != cloudEditorText(b, "root.tex") && clock.elapsed() < 60000) {
    QThread::msleep(100);
    text = cloudEditorText(a, "root.tex");
  }
  EXPECT_EQ(text, cloudEditorText(b, "root.tex"));
  EXPECT_TRUE(text.contains("Written before the outage.")) << text.toStdString();
  ::testing::Test::RecordProperty("hung_service_offline_shown_ms", static_cast<int>(offlineShown));
  ::testing::Test::RecordProperty("hung_service_converged_ms", static_cast<int>(clock.elapsed()));
  std::cout << "Both showed Offline " << offlineShown << " ms after the service hung; both equal "
            << clock.elapsed() << " ms after it resumed\n";
}

} // namespace
