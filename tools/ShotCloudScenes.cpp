// zendri-shot's cloud scenes: the application's own windows over the loopback services.
#include "tools/ShotCloudScenes.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <iostream>
#include <memory>

#include "platform/appkit/Application.h"
#include "platform/appkit/XvfbServer.h"
#include "tests/ui/cloud/ZendriDrivenProcess.h"

namespace zdshot {

namespace {

// The window name the sign-in and project-list steps pass as their first field; steps that fill in
// a form opened from a window pass "*" instead.
constexpr char const* kCloudShotOrganiser = "Zendri Organiser Window";

// Each step, or the scene ends with what went wrong.
struct CloudShotSteps {
  // Goes false at the first command that fails and is not set back within a scene, so it is both
  // the guard for later steps and the scene's result.
  bool ok = true;
  // One object serves both processes in the two-window scenes, so a failure in one also stops the
  // steps meant for the other.
  void operator()(zdtest::ZendriDrivenProcess& zendri, QStringList const& fields) {
    // Nothing is sent after a failure, so the remaining waits do not each run out in turn and only
    // the first failed step is printed.
    if (!ok) return;
    zdtest::DriverAnswer const answer = zendri.command(fields);
    if (!answer.ok) {
      std::cerr << "zendri-shot: " << fields.join(' ').toStdString() << ": " << answer.text.toStdString() << "\n";
      ok = false;
    }
  }
};

void cloudShotSignIn(CloudShotSteps& step, zdtest::ZendriDrivenProcess& zendri) {
  // The window has to exist before anything in it is clicked. The close after it does not go
  // through step: its answer is dropped, so a failure to close the guide does not end the scene.
  step(zendri, {"wait-window", kCloudShotOrganiser, "30"});
  (void)zendri.command({"close", "App Guide"});
  step(zendri, {"click", kCloudShotOrganiser, "Account"});
  step(zendri, {"type", kCloudShotOrganiser, "Username", "ada"});
  step(zendri, {"type", kCloudShotOrganiser, "Password", "correct horse"});
  step(zendri, {"click", kCloudShotOrganiser, "Sign in"});
  // The click only begins the sign-in; waiting for this label lets callers go straight on to the
  // cloud projects.
  step(zendri, {"wait-label", kCloudShotOrganiser, "", "You are currently signed into Zendri Vaneth.", "15"});
}

// Needs a signed-in Organiser, and returns once the new project's window is up, since callers
// address "root.tex" next.
void cloudShotCreateProject(CloudShotSteps& step, zdtest::ZendriDrivenProcess& zendri, QString const& title) {
  step(zendri, {"click", kCloudShotOrganiser, "Documents"});
  step(zendri, {"click", kCloudShotOrganiser, "Create a Vaneth project..."});
  step(zendri, {"type", "*", "Project Title", title});
  step(zendri, {"click", "*", "Create"});
  step(zendri, {"wait-window", "root.tex", "30"});
}

// The first installation (signed in) makes the project, the second signs in and opens it from
// its Organiser's list, and their windows stand side by side.
void cloudShotSharedPaperSideBySide(CloudShotSteps& step, zdtest::ZendriDrivenProcess& a,
                                    zdtest::ZendriDrivenProcess& b) {
  // Only the first installation is signed in by runCloudShotScene, so the second is signed in
  // here.
  cloudShotSignIn(step, b);
  cloudShotCreateProject(step, a, QStringLiteral("Shared Paper"));
  step(b, {"click", kCloudShotOrganiser, "Vaneth Projects"});
  // The project was made by the other installation, so its row must have reached this list before
  // Open can be clicked.
  step(b, {"wait-label", kCloudShotOrganiser, "", "Shared Paper", "15"});
  step(b, {"click", kCloudShotOrganiser, "Vaneth Project Shared Paper/Open"});
  step(b, {"wait-window", "root.tex", "30"});
  // The two widths and the gap fill the wide screen exactly: 798 + 4 + 798 = 1600.
  step(a, {"place", "root.tex", "0", "0", "798", "820"});
  step(b, {"place", "root.tex", "802", "0", "798", "820"});
}

// Waits for the question whose text holds the part, then answers it with the button.
void cloudShotAnswer(CloudShotSteps& step, zdtest::ZendriDrivenProcess& zendri, QString const& part,
                     QString const& button) {
  // Asks at most 300 times with 100 ms between, so about 30 seconds plus the commands' own time.
  // When the polls run out the answer is still sent, and its result decides whether the scene goes
  // on.
  for (int polls = 0; step.ok && polls < 300 && !zendri.command({"alerts"}).text.contains(part); ++polls) {
    QThread::msleep(100);
  }
  step(zendri, {"answer", button});
}

// Slides and fades of the views end before the picture is taken.
void cloudShotSettle() { QThread::msleep(1200); }

// The live-edit scene waits for the closing words "as it is typed." in the second editor, so a
// change to this text must keep the two in step.
QString const kCloudShotDocument = QStringLiteral(
    "\\documentclass{article}\n\\begin{document}\n\\section{Introduction}\n"
    "Written together: this paragraph was typed in one window and shows in the other as it is typed.\n");

} // namespace

// Each name here needs its branch in runCloudShotScene, whose last else takes every name not
// tested before it and makes the live-edit picture.
bool isCloudShotScene(std::string const& scene) {
  return scene == "cloud-projects" || scene == "cloud-sidebar" || scene == "cloud-live-edit" ||
         scene == "cloud-offline-close" || scene == "cloud-included-file";
}

int runCloudShotScene(std::string const& scene, std::string const& output, int argc, char** argv) {
  QCoreApplication application(argc, argv);
  // Whatever the scene leaves posted goes before the application does.
  zdui::appkit::PostedEventsDeliveryAtExit const deliveryAtExit;
  // Declared before the services and the driven processes, so the homes inside it outlast them;
  // the folder is removed on return.
  QTemporaryDir folder(QStringLiteral("/tmp/zendri-shot-cloud-XXXXXX"));
  if (!folder.isValid()) {
    std::cerr << "zendri-shot: cannot make a scratch folder\n";
    return 1;
  }
  // Decides the screen's size and whether a second home is made, so a scene that reads homes[1]
  // must be named here.
  bool const twoWindows = scene == "cloud-live-edit" || scene == "cloud-included-file";
  zdui::appkit::XvfbServer xvfb;
  if (auto error = xvfb.start(twoWindows ? 1600 : 1200, twoWindows ? 820 : 760)) {
    std::cerr << "zendri-shot: " << error << "\n";
    return 1;
  }
  // Handed to the driven processes only; this process opens no window and keeps its own
  // environment.
  std::map<QString, QString> const display{{"DISPLAY", QString::fromStdString(xvfb.display())},
                                           {"QT_QPA_PLATFORM", "xcb"}};
  QStringList homes{folder.filePath("a")};
  if (twoWindows) homes << folder.filePath("b");
  // Declared outside the block because step ends with it. Leaving the block destroys the driven
  // processes, then the services, before the display is stopped.
  bool saved = false;
  {
    // "Thesis" is the title the cloud-projects scene waits for in the list.
    zdtest::LoopbackServicesProcess services(homes, {"Lecture Notes", "Thesis"}, 300);
    if (!services.ready()) {
      std::cerr << "zendri-shot: the loopback services did not start\n" << services.output().toStdString();
      return 1;
    }
    CloudShotSteps step;
    QString const picture = QString::fromStdString(output);
    zdtest::ZendriDrivenProcess a({homes[0], {}, false, display});
    cloudShotSignIn(step, a);
    if (scene == "cloud-projects") {
      step(a, {"click", kCloudShotOrganiser, "Vaneth Projects"});
      step(a, {"wait-label", kCloudShotOrganiser, "", "Thesis", "15"});
      cloudShotSettle();
      step(a, {"grab", kCloudShotOrganiser, picture});
    } else if (scene == "cloud-sidebar") {
      cloudShotCreateProject(step, a, QStringLiteral("Shared Paper"));
      step(a, {"place", "root.tex", "0", "0", "1200", "760"});
      step(a, {"type", "root.tex", "Editor", zdtest::ZendriDrivenProcess::escaped(kCloudShotDocument)});
      step(a, {"click", "root.tex", "Vaneth"});
      step(a, {"wait-label", "root.tex", "", "Shared Paper", "10"});
      step(a, {"click", "root.tex", "Add"});
      step(a, {"type", "*", "Username", "grace@example.org"});
      step(a, {"click", "*", "Add"});
      step(a, {"wait-label", "root.tex", "", "grace@example.org", "10"});
      cloudShotSettle();
      step(a, {"grab", "root.tex", picture});
    } else if (scene == "cloud-offline-close") {
      // An edit typed while the service is away, then the window closed: the question that says
      // what becomes of the unsent edit stands over the window.
      cloudShotCreateProject(step, a, QStringLiteral("Shared Paper"));
      step(a, {"place", "root.tex", "0", "0", "1200", "760"});
      step(a, {"type", "root.tex", "Editor", zdtest::ZendriDrivenProcess::escaped(kCloudShotDocument)});
      // Comes after the first text is typed, so only the later line is written offline. This is
      // not a step, so it reports its own failure and returns at once.
      if (!services.command("offline 1")) {
        std::cerr << "zendri-shot: the loopback services did not go offline\n";
        return 1;
      }
      // Typing waits until the application itself shows that it is offline.
      step(a, {"wait-window", "Offline", "30"});
      step(a, {"key", "root.tex", "Editor", "Ctrl+End"});
      step(a, {"type", "root.tex", "Editor", zdtest::ZendriDrivenProcess::escaped(QStringLiteral("Typed offline.\n"))});
      step(a, {"close", "root.tex"});
      cloudShotSettle();
      step(a, {"grab", "screen", picture});
    } else if (scene == "cloud-included-file") {
      // The left window makes the file of a new include and writes a section into it: the right
      // one's project links the file at once (its SUB badge) and shows its text.
      zdtest::ZendriDrivenProcess b({homes[1], {}, false, display});
      cloudShotSharedPaperSideBySide(step, a, b);
      step(a, {"type", "root.tex", "Editor",
               zdtest::ZendriDrivenProcess::escaped(kCloudShotDocument + QStringLiteral("\\input{chapter}\n"))});
      // Seeing the include in the second editor shows that the edit has arrived there before the
      // first window's question is answered.
      step(b, {"wait-text", "root.tex", "Editor", "\\input{chapter}", "10"});
      cloudShotAnswer(step, a, QStringLiteral("'chapter'"), QStringLiteral("Create"));
      for (auto* zendri : {&a, &b}) step(*zendri, {"click", "root.tex", "File Browser"});
      // The second project must have linked the new file before its row is opened there.
      step(b, {"wait-label", "root.tex", "File Browser Table", "SUB", "30"});
      step(a, {"click", "root.tex", "File chapter.tex"});
      step(a, {"wait-window", "chapter.tex", "10"});
      step(a, {"type", "chapter.tex", "Editor",
               zdtest::ZendriDrivenProcess::escaped(QStringLiteral("\\section{The shared chapter}\nWritten in the included file.\n"))});
      step(b, {"click", "root.tex", "File chapter.tex"});
      step(b, {"wait-window", "chapter.tex", "10"});
      step(b, {"wait-text", "chapter.tex", "Editor", "Written in the included file.", "10"});
      cloudShotSettle();
      // Both processes draw on the same display, so one grab of the screen through either of them
      // holds both windows.
      step(a, {"grab", "screen", picture});
    } else {
      zdtest::ZendriDrivenProcess b({homes[1], {}, false, display});
      cloudShotSharedPaperSideBySide(step, a, b);
      step(a, {"type", "root.tex", "Editor", zdtest::ZendriDrivenProcess::escaped(kCloudShotDocument)});
      step(b, {"wait-text", "root.tex", "Editor", "as it is typed.", "10"});
      // Both windows typeset the text live; the picture waits (a while) for both pages.
      (void)a.command({"wait-no-label", "root.tex", "", "PDF does not exist!", "20"});
      (void)b.command({"wait-no-label", "root.tex", "", "PDF does not exist!", "20"});
      // The two waits above do not go through step, so running out of time there still leaves a
      // picture to be taken.
      cloudShotSettle();
      step(a, {"grab", "screen", picture});
    }
    saved = step.ok;
  }
  xvfb.stop();
  if (saved) std::cout << output << "\n";
  return saved ? 0 : 1;
}

} // namespace zdshot
