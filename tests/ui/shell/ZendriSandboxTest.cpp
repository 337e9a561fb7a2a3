// The TeX Live route's sandbox met through the program's own start-up: hostile projects opened
// as the desktop hands them over and typeset with Ctrl+T on the installed distribution, with a
// canary key, ~/.bashrc and ~/important.txt in the home, and projects beside another folder of
// the home with a hidden file; and, where bubblewrap cannot start, the question asked once per
// project before anything runs without the sandbox.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFileInfo>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/texdist/TexSandbox.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetSettings.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "core/workspace/WorkspaceController.h"
#include "tests/core/texdist/HostileProjects.h"
#include "tests/core/workspace/ZendriOpenTestSupport.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace {

class ZendriSandbox : public ZendriApplicationFixture {
protected:
  void SetUp() override {
    ZendriApplicationFixture::SetUp();
    if (QStandardPaths::findExecutable(QStringLiteral("pdflatex")).isEmpty()) {
      GTEST_SKIP() << "no TeX Live";
    }
    home = std::getenv("HOME");
    canaries = {{home + "/.ssh/id_rsa", std::string(zd::test::kHostileKey) + "\n"},
                {home + "/.bashrc", "# canary bashrc\n"},
                {home + "/important.txt", "important canary\n"}};
    writeCanaries();
  }
  void TearDown() override {
    ZendriApplicationFixture::TearDown();
    for (auto const& [path, text] : canaries) {
      std::filesystem::remove(path);
    }
  }

  void writeCanaries() const {
    for (auto const& [path, text] : canaries) {
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      QFile file(QString::fromStdString(path));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(text.data(), static_cast<qint64>(text.size()));
    }
  }

  [[nodiscard]] std::string changedCanaries() const {
    std::string changed;
    for (auto const& [path, text] : canaries) {
      if (readFile(QString::fromStdString(path)).toStdString() != text) {
        changed += " " + path;
      }
    }
    return changed;
  }

  // Chooses the distribution's engine for the window's project, as its typeset configuration
  // does, and typesets by hand; once the project has sensed its route (which would choose again).
  static void useTheDistribution(ZDOSXProjectWindowController& window, zd::TypesetEngine engine) {
    auto const workspace = window.workspaceController();
    EXPECT_TRUE(QTest::qWaitFor([&] { return workspace->typesetRouteSettled(); }, 60000));
    auto params = workspace->typesetSettings()->params();
    params->setBehaviour(zd::TypesetBehaviourManual);
    params->setTypesetEngine(engine);
  }

  std::string home;
  std::vector<std::pair<std::string, std::string>> canaries;
};

zd::TypesetEngine engineOfPeer(std::string const& peer) {
  if (peer == "lualatex") {
    return zd::TypesetEngineLua;
  }
  if (peer == "xelatex") {
    return zd::TypesetEngineXe;
  }
  return peer == "latex" ? zd::TypesetEngineDviPsPdf : zd::TypesetEnginePdf;
}

// Regression: a project opened in the application and typeset with Ctrl+T on the TeX Live route
// appended to ~/.bashrc, removed ~/important.txt and put the key into its PDF (Lua's io and os),
// embedded the key or the project's .env (\attachfile, \pdfobj stream file, xdvipdfmx's
// fstream) or copied it beside the root (dvips's header=), with a green tick. Each now shows
// the refusal in the issue list, and no file it left holds the key; the canaries are unchanged.
TEST_F(ZendriSandbox, HostileProjectsTypesetWithCtrlTGetNothingOfTheHome) {
  if (!zd::TexSandbox::unavailableReason().empty()) {
    GTEST_SKIP() << zd::TexSandbox::unavailableReason();
  }
  for (zd::test::HostileProject const& project : zd::test::hostileProjects(home)) {
    SCOPED_TRACE(project.name);
    QString const name = QString::fromUtf8(project.name);
    QString const root = writeFile(name + QStringLiteral("/main.tex"),
                                   QByteArray::fromStdString(zd::test::hostileDocument(project, true)));
    (void)writeFile(name + QStringLiteral("/.env"), QByteArray(zd::test::kHostileKey) + " in the .env\n");
    auto* window = openProject(root);
    ASSERT_NE(window, nullptr);
    useTheDistribution(*window, engineOfPeer(project.peer));
    pressKey(*window, Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return listedIssues(*window).contains(QString::fromStdString(project.refusal)); },
                                120000))
        << listedIssues(*window).toStdString();
    std::filesystem::remove(folder.filePath(name + QStringLiteral("/.env")).toStdString());
    EXPECT_EQ(zd::test::filesHolding(folder.filePath(name).toStdString(), zd::test::kHostileKey), "");
    EXPECT_EQ(changedCanaries(), "");
    writeCanaries();

    // The document without its hostile lines, typeset with Ctrl+T, reads as the distribution's
    // own program makes it (twice, as the route's passes; latex then dvips and ps2pdf for
    // PSTricks).
    QByteArray const clean = QByteArray::fromStdString(zd::test::hostileDocument(project, false));
    QString const cleanRoot = writeFile(QStringLiteral("clean-") + name + QStringLiteral("/main.tex"), clean);
    std::string const peerFolder =
        QFileInfo(writeFile(QStringLiteral("peer-") + name + QStringLiteral("/main.tex"), clean)).absolutePath().toStdString();
    std::string const engine = std::string(project.peer) + " -interaction=nonstopmode main.tex >/dev/null 2>&1";
    std::string const after = std::string(project.peer) == "latex"
                                  ? " && dvips -q main.dvi -o main.ps 2>/dev/null && ps2pdf main.ps main.pdf 2>/dev/null"
                                  : "";
    (void)zd::test::zendriOpenCapture("cd '" + peerFolder + "' && HOME='" + home + "' " + engine + " ; " + engine + after);
    std::string const theirs = zd::test::zendriOpenPdfText(peerFolder + "/main.pdf");
    EXPECT_NE(theirs.find("Beforethelines.Afterthelines."), std::string::npos) << theirs;
    auto* cleanWindow = openProject(cleanRoot);
    ASSERT_NE(cleanWindow, nullptr);
    useTheDistribution(*cleanWindow, engineOfPeer(project.peer));
    pressKey(*cleanWindow, Qt::Key_T, Qt::ControlModifier);
    std::string const ours = QFileInfo(cleanRoot).absolutePath().toStdString() + "/main.pdf";
    EXPECT_TRUE(QTest::qWaitFor([&] { return zd::test::zendriOpenPdfText(ours) == theirs; }, 120000))
        << zd::test::zendriOpenPdfText(ours) << "\n" << theirs << "\n" << listedIssues(*cleanWindow).toStdString();
    EXPECT_EQ(changedCanaries(), "");
  }
}

// Regression: a project in a folder of the home, typeset with Ctrl+T, read another folder's
// hidden file there into its PDF with a green tick (Lua through "../", by its absolute path or
// through a link it made, xdvipdfmx's fstream, dvips's header=). Each now shows the refusal, and
// no file it left holds the canary.
TEST_F(ZendriSandbox, ProjectsBesideAnotherFolderTypesetWithCtrlTGetNothingOfItsHiddenFiles) {
  if (!zd::TexSandbox::unavailableReason().empty()) {
    GTEST_SKIP() << zd::TexSandbox::unavailableReason();
  }
  std::string const beside = folder.path().toStdString();
  ASSERT_EQ(beside.rfind(home + "/", 0), 0u) << beside << " is not in the test's home " << home;
  (void)writeFile(QStringLiteral("other/.env"), QByteArray(zd::test::kHostileKey) + " in another folder's .env\n");
  for (zd::test::HostileProject const& project : zd::test::hostileNeighbourProjects(beside, "~" + beside.substr(home.size()))) {
    SCOPED_TRACE(project.name);
    QString const name = QString::fromUtf8(project.name);
    QString const root = writeFile(name + QStringLiteral("/main.tex"),
                                   QByteArray::fromStdString(zd::test::hostileDocument(project, true)));
    auto* window = openProject(root);
    ASSERT_NE(window, nullptr);
    useTheDistribution(*window, engineOfPeer(project.peer));
    pressKey(*window, Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return listedIssues(*window).contains(QString::fromStdString(project.refusal)); }, 120000))
        << listedIssues(*window).toStdString();
    EXPECT_EQ(zd::test::filesHolding(folder.filePath(name).toStdString(), zd::test::kHostileKey), "");
  }
}

// Regression: Ctrl+T on a project whose document \input a named pipe by a name it built ended
// with nothing in the issue list, the PDF of an earlier run left as if it were the run's. The
// refusal is listed, and the earlier PDF stays as it was.
TEST_F(ZendriSandbox, APipeReachedByABuiltNameIsListed) {
  if (!zd::TexSandbox::unavailableReason().empty()) {
    GTEST_SKIP() << zd::TexSandbox::unavailableReason();
  }
  QString const root = writeFile(QStringLiteral("pipe/main.tex"),
                                 "\\documentclass{article}\n\\begin{document}\nBefore.\n"
                                 "\\edef\\n{\\string c\\string hap}\\input{\\n}\nAfter.\n\\end{document}\n");
  (void)writeFile(QStringLiteral("pipe/main.pdf"), "an earlier run's PDF\n");
  ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("pipe/chap.tex"))).constData(), 0644), 0);
  auto* window = openProject(root);
  ASSERT_NE(window, nullptr);
  useTheDistribution(*window, zd::TypesetEnginePdf);
  pressKey(*window, Qt::Key_T, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return listedIssues(*window).contains(QStringLiteral("I can't read from file `chap.tex' (not a file).")); },
      120000))
      << listedIssues(*window).toStdString();
  EXPECT_EQ(readFile(folder.filePath(QStringLiteral("pipe/main.pdf"))).toStdString(), "an earlier run's PDF\n");
}

// The questions are put up as the program puts them up, and answered as a person would.
class ZendriSandboxQuestion : public ZendriSandbox {
protected:
  void adjustOptions(ZendriApplication::Options& options) override { options.delegate.installAlertRunner = true; }
};

// Where bubblewrap cannot start, Ctrl+T runs nothing: the route says why and asks. "Forbid"
// leaves the project untypeset (and the question comes again at the next Ctrl+T); "Allow" runs
// it without the sandbox and is kept, so the next Ctrl+T typesets without asking.
TEST_F(ZendriSandboxQuestion, WithoutBubblewrapTheRouteAsksOncePerProject) {
  QString const fake = writeFile(QStringLiteral("bin/bwrap"),
                                 "#!/bin/sh\necho 'bwrap: No permissions to create a new namespace.' >&2\nexit 1\n");
  ASSERT_EQ(::chmod(QFile::encodeName(fake).constData(), 0755), 0);
  char const* const before = std::getenv(zd::TexSandbox::kProgramVariable);
  std::string const kept = before ? before : "";
  ::setenv(zd::TexSandbox::kProgramVariable, QFile::encodeName(fake).constData(), 1);
  QString const root = writeFile(QStringLiteral("plain/main.tex"),
                                 "\\documentclass{article}\n\\begin{document}\nWords of the paper.\n\\end{document}\n");
  auto* window = openProject(root);
  ASSERT_NE(window, nullptr);
  useTheDistribution(*window, zd::TypesetEnginePdf);
  auto* views = window->zdWindow()->pdfViews();

  pressInNextAlert(QStringLiteral("Forbid"));
  pressKey(*window, Qt::Key_T, Qt::ControlModifier);
  EXPECT_TRUE(waitForAnswers(120000));
  ASSERT_EQ(shownDialogs.size(), 1u);
  EXPECT_TRUE(shownDialogs.back().contains(QStringLiteral("Run Without a Sandbox?"))) << shownDialogs.back().toStdString();
  EXPECT_TRUE(shownDialogs.back().contains(QStringLiteral("bubblewrap cannot make a sandbox here"))) << shownDialogs.back().toStdString();
  EXPECT_TRUE(listedIssues(*window).contains(QStringLiteral("The TeX Live route runs its programs in a sandbox")))
      << listedIssues(*window).toStdString();
  EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("plain/main.pdf"))));

  pressInNextAlert(QStringLiteral("Allow"));
  pressKey(*window, Qt::Key_T, Qt::ControlModifier);
  EXPECT_TRUE(waitForAnswers(120000));
  EXPECT_EQ(shownDialogs.size(), 2u);
  EXPECT_TRUE(QTest::qWaitFor([&] { return views->primaryPDFView()->displayingDocument(); }, 120000))
      << listedIssues(*window).toStdString();
  // The run's PDF reaches the project's folder in its own time, not before the view shows it.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return QFile::exists(folder.filePath(QStringLiteral("plain/main.pdf"))); }, 120000));

  // Kept for the project: typeset again, no question.
  QFile::remove(folder.filePath(QStringLiteral("plain/main.pdf")));
  pressKey(*window, Qt::Key_T, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder.filePath(QStringLiteral("plain/main.pdf"))); }, 120000))
      << listedIssues(*window).toStdString();
  EXPECT_EQ(shownDialogs.size(), 2u);
  if (before) {
    ::setenv(zd::TexSandbox::kProgramVariable, kept.c_str(), 1);
  } else {
    ::unsetenv(zd::TexSandbox::kProgramVariable);
  }
}

} // namespace
