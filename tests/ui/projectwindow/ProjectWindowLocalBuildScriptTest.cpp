// The project's local build script through a project window made by the program's own start-up,
// the example project typesetting live with our engine as it opens: Typeset ▸ Create/Open the
// Local Build Script makes an empty script, which is no build script (nothing asked, the route
// kept); a script with something in it is asked about once, by the typeset that would run it
// (never while it is being written), and, allowed, builds the project, which the typeset bar
// names; removed, the route is sensed as before, live with our engine, and a question still up
// goes. An allowed script is what Typeset runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <cstdio>
#include <memory>

#include "core/typeset/TypesetConfig.h"
#include "core/typeset/TypesetController.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetSettings.h"
#include "core/typeset/TypesetVocabulary.h"
#include "core/workspace/WorkspaceController.h"
#include "tests/ui/shell/TypesetterSettling.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/projectwindow/ZDOSXProjectWindowToolbar.h"
#include "ui/projectwindow/ZDOSXTypesetBar.h"
#include "ui/shared/ZDOSXTypesetBarViews.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "core/typeset/ZendriTypesetIssue.h"

namespace {

class ProjectWindowLocalBuildScript : public ZendriApplicationFixture {
protected:
  // The core's questions are put to the user as the program puts them.
  void adjustOptions(ZendriApplication::Options& options) override { options.delegate.installAlertRunner = true; }

  void SetUp() override {
    ZendriApplicationFixture::SetUp();
    main = copyExampleProject();
    script = QFileInfo(main).path() + QStringLiteral("/main.zdbuild");
    controller = openProject(main);
    ASSERT_NE(controller, nullptr);
    held = controller->shared_from_this();
    workspace = controller->workspaceController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->livePreviewMode(); }, 20000)) << "the example typesets live";
    bar = controller->zdWindow()->projectToolbar()->typesetBar();
    ASSERT_NE(bar, nullptr);
  }
  void TearDown() override {
    ZendriApplicationFixture::TearDown();
    held.reset();
  }

  [[nodiscard]] zd::TypesetBehaviour behaviour() const { return workspace->typesetSettings()->params()->behaviour(); }
  [[nodiscard]] bool onOurEngineLive() const {
    auto const configuration = workspace->currentTypesetConfiguration();
    return behaviour() == zd::TypesetBehaviourLive && workspace->livePreviewMode() &&
           zd::typesetEngineIsZendriTeXFamily(configuration->params()->typesetEngine()) &&
           configuration->params()->buildScript().length() == 0;
  }
  [[nodiscard]] QString barRoute() const { return bar->typesetChainsView()->texEngineLabel()->text(); }
  [[nodiscard]] int usagePolicyQuestions() const {
    int count = 0;
    for (auto const& shown : shownDialogs) {
      count += shown.contains(QStringLiteral("Confirm Usage Policy")) ? 1 : 0;
    }
    return count;
  }
  // The project senses its route again, as an edit's parse has it do; everything posted since
  // has run once this returns.
  void senseAgain() {
    workspace->updateTypesetConfiguration();
    bool done = false;
    QTimer::singleShot(0, [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
  }
  // Writes the script as an editor's save does: a new file renamed over the old.
  void writeScript(QByteArray const& text) {
    QString const fresh = script + QStringLiteral(".new");
    QFile file(fresh);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    ASSERT_EQ(std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(script).constData()), 0);
  }

  // Waits until no run is under way and the last one's results are shown.
  bool settle() { return zdtest::settleTypesetter(workspace->typesetController(), 60000); }
  // Whether the log shown lists an issue of that type whose text holds the words.
  [[nodiscard]] bool listed(hxt::ETypesetIssueType type, char const* words) const {
    auto const log = controller->shownLog();
    for (auto const& issue : log ? log->allIssues() : zd::TypesetLog::Issues{}) {
      if (issue->type() == type && issue->text().findSubstring(words) >= 0) {
        return true;
      }
    }
    return false;
  }
  [[nodiscard]] std::string listedIssues() const {
    std::string listed;
    auto const log = controller->shownLog();
    for (auto const& issue : log ? log->allIssues() : zd::TypesetLog::Issues{}) {
      listed += issue->text().getStdString() + "\n";
    }
    return listed;
  }
  // Typeset from the menu, the question it puts answered with the button; false when the
  // question did not come.
  bool typesetAnswering(QString const& button) {
    pressInNextAlert(button);
    activate(*controller);
    return chooseMenuItem("typesetTypesetItem") && waitForAnswers(20000);
  }
  [[nodiscard]] bool barShowsTheTick() const { return bar->errorStatusView()->cleanTypesetTile()->active(); }
  // The window is still the active one and the keys are still with the view that had them: what
  // the log's showing brought about has all been delivered.
  void expectTheWindowKeepsTheKeys(QWidget* focused) {
    QCoreApplication::processEvents();
    QWidget* const active = QApplication::activeWindow();
    EXPECT_EQ(active, controller->zdWindow())
        << "the active window is " << (active ? active->metaObject()->className() : "none");
    EXPECT_EQ(QGuiApplication::focusWindow(), controller->zdWindow()->windowHandle());
    QWidget* const now = QApplication::focusWidget();
    EXPECT_EQ(now, focused) << "the keys went to " << (now ? now->metaObject()->className() : "nothing");
  }

  QString main;
  QString script;
  ZDOSXProjectWindowController* controller = nullptr;
  std::shared_ptr<ZDOSXProjectWindowController> held;
  std::shared_ptr<zd::WorkspaceController> workspace;
  ZDOSXTypesetBar* bar = nullptr;
};

// Regression: the menu's empty script asked "Confirm Usage Policy" three times, took the project
// off our engine to pdfLaTeX with no reason shown, and deleting the script did not bring it back.
TEST_F(ProjectWindowLocalBuildScript, AnEmptyScriptIsNoneAndTheRouteFollowsTheScriptsRemoval) {
  QString const sensed = barRoute();
  ASSERT_TRUE(onOurEngineLive());

  // Made from the Typeset menu: an empty script, opened in a window of its own.
  activate(*controller);
  size_t const windows = projectWindows().size();
  ASSERT_TRUE(chooseMenuItem("createOpenLocalBuildScriptTypesetItem"));
  ASSERT_TRUE(QFileInfo::exists(script));
  EXPECT_EQ(QFileInfo(script).size(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return projectWindows().size() > windows; }, 20000)) << "the script's window";
  // Keys in the project's text, and its route sensed again: nothing asked, nothing changed.
  typeAtEnd(*controller, " ");
  senseAgain();
  EXPECT_TRUE(onOurEngineLive());
  EXPECT_EQ(barRoute(), sensed);
  EXPECT_EQ(usagePolicyQuestions(), 0);

  // Something to run, saved into the script: nothing asked yet, the route kept; the typeset
  // asks, and allowed, the script builds the project, and the bar says so.
  writeScript("pdflatex -interaction=nonstopmode main.tex\n");
  senseAgain();
  EXPECT_EQ(usagePolicyQuestions(), 0);
  EXPECT_TRUE(onOurEngineLive());
  EXPECT_TRUE(typesetAnswering(QStringLiteral("Allow"))) << "the typeset asks";
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return behaviour() == zd::TypesetBehaviourManual &&
               workspace->currentTypesetConfiguration()->params()->buildScript() ==
                   zd::TypesetParams::localBuildScriptReservedName();
      },
      20000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return barRoute() == QStringLiteral("Local Build Script"); }, 10000)) << barRoute().toStdString();
  senseAgain();
  EXPECT_EQ(usagePolicyQuestions(), 1);
  ASSERT_TRUE(settle());

  // Removed: the route is sensed as before the script, without a key typed.
  ASSERT_TRUE(QFile::remove(script));
  EXPECT_TRUE(QTest::qWaitFor([&] { return onOurEngineLive(); }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return barRoute() == sensed; }, 10000)) << barRoute().toStdString();
  EXPECT_EQ(usagePolicyQuestions(), 1);
}

// Regression: after "Forbid" the question never came again while the project stayed open, so a
// user who changed their mind had to close it. Forbidden, the question waits: the project's own
// recomputations do not put it again, the user's next typeset does.
TEST_F(ProjectWindowLocalBuildScript, AForbiddenScriptIsAskedAboutAgainAtTheNextTypeset) {
  QString const sensed = barRoute();
  writeScript("pdflatex -interaction=nonstopmode main.tex\n");
  ASSERT_TRUE(typesetAnswering(QStringLiteral("Forbid"))) << "the typeset asks";
  ASSERT_TRUE(settle());
  senseAgain();
  typeAtEnd(*controller, " ");
  senseAgain();
  EXPECT_EQ(usagePolicyQuestions(), 1) << "forbidden: not asked again by the project itself";
  EXPECT_TRUE(onOurEngineLive());
  EXPECT_EQ(barRoute(), sensed);

  ASSERT_TRUE(typesetAnswering(QStringLiteral("Allow"))) << "the user's typeset asks again";
  EXPECT_EQ(usagePolicyQuestions(), 2);
  EXPECT_TRUE(QTest::qWaitFor([&] { return barRoute() == QStringLiteral("Local Build Script"); }, 20000))
      << barRoute().toStdString();
  ASSERT_TRUE(settle());
  senseAgain();
  EXPECT_EQ(usagePolicyQuestions(), 2) << "allowed: never asked again";
}

// Regression: the user's "Allow" let the route change, but Typeset then refused the script as
// never allowed (the step asked another consent than the one the user gave).
TEST_F(ProjectWindowLocalBuildScript, TypesetRunsTheAllowedScript) {
  QString const folder = QFileInfo(main).path();
  writeScript("echo \"$(basename \"$ZENDRI_ROOTFILE\")\" > ran.txt\n");
  // The typeset that asks runs the script once it is allowed.
  ASSERT_TRUE(typesetAnswering(QStringLiteral("Allow"))) << "the typeset asks";
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(folder + QStringLiteral("/ran.txt")); }, 60000))
      << "the allowed script ran";
  EXPECT_EQ(readFile(folder + QStringLiteral("/ran.txt")), QByteArray("main.tex\n"));
  EXPECT_EQ(usagePolicyQuestions(), 1);
}

// Regression: a build script that failed left the log and issue list empty and the bar showed
// its green tick; Abort then cleared the log, with the tick again. The failure is an error that
// says what failed, and an aborted run keeps the log shown and says it was aborted.
TEST_F(ProjectWindowLocalBuildScript, AFailedBuildSaysWhyAndAnAbortedOneKeepsTheLogWithoutATick) {
  // The script calls a program that is not there; with "hold" beside it, it waits instead,
  // as a long build does, until it is stopped.
  writeScript("echo building\nif [ -e hold ]; then touch held; exec sleep 600; fi\nzdnosuchtool main.tex\n");
  activate(*controller);
  QWidget* const focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  // The typeset asks; allowed, it runs the script.
  ASSERT_TRUE(typesetAnswering(QStringLiteral("Allow"))) << "the typeset asks";
  EXPECT_TRUE(QTest::qWaitFor([&] { return barRoute() == QStringLiteral("Local Build Script"); }, 20000))
      << barRoute().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return listed(hxt::kError, "zdnosuchtool: command not found"); }, 60000))
      << listedIssues();
  ASSERT_TRUE(settle());
  // Regression: the issues' rows, as the list made them, put up a window of their own for a
  // moment, and the project window was left without the keys and with its menu items off.
  expectTheWindowKeepsTheKeys(focused);
  EXPECT_TRUE(listed(hxt::kError, "The build script main.zdbuild exited with status 127")) << listedIssues();
  std::string shownText;
  for (auto const& record : controller->shownLog()->plainLog()) {
    shownText += record.fullText().getStdString();
  }
  EXPECT_NE(shownText.find("building\n"), std::string::npos) << "the script's output is in the log\n" << shownText;
  EXPECT_GE(bar->errorCount(), 1u);
  EXPECT_FALSE(barShowsTheTick());

  QString const folder = QFileInfo(main).path();
  QFile hold(folder + QStringLiteral("/hold"));
  ASSERT_TRUE(hold.open(QIODevice::WriteOnly));
  hold.close();
  ASSERT_TRUE(chooseMenuItem("typesetTypesetItem"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(folder + QStringLiteral("/held")); }, 60000))
      << "the build did not begin";
  ASSERT_TRUE(chooseMenuItem("abortTypesettingTypesetItem"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return listed(hxt::kWarning, "Typesetting was aborted."); }, 20000))
      << listedIssues();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(listed(hxt::kError, "zdnosuchtool: command not found")) << "the log shown before stays\n" << listedIssues();
  EXPECT_GE(bar->warningCount(), 1u);
  EXPECT_FALSE(barShowsTheTick()) << "an aborted run is no success";
  expectTheWindowKeepsTheKeys(focused);
}

// Regression: the question came up by itself while the script was being typed, in the script's
// own window, at each of its autosaves. Typing asks nothing; the project's typeset asks, and its
// typeset runs the script once allowed.
TEST_F(ProjectWindowLocalBuildScript, TypingIntoTheScriptAsksNothingTheTypesetThatWouldRunItAsks) {
  activate(*controller);
  size_t const windows = projectWindows().size();
  ASSERT_TRUE(chooseMenuItem("createOpenLocalBuildScriptTypesetItem"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return projectWindows().size() > windows; }, 20000)) << "the script's window";
  ZDOSXProjectWindowController* scriptWindow = projectWindowFor(script);
  ASSERT_NE(scriptWindow, nullptr);
  typeAtEnd(*scriptWindow, QStringLiteral("echo typed > ran.txt\n"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(script) == QByteArray("echo typed > ran.txt\n"); }, 20000))
      << "the autosave wrote the script: " << readFile(script).toStdString();
  senseAgain();
  EXPECT_EQ(usagePolicyQuestions(), 0) << "asked while the script was typed";
  EXPECT_TRUE(onOurEngineLive());

  QString const ran = QFileInfo(main).path() + QStringLiteral("/ran.txt");
  ASSERT_TRUE(typesetAnswering(QStringLiteral("Allow"))) << "the typeset asks";
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(ran); }, 60000)) << "the typeset ran the allowed script";
  EXPECT_EQ(readFile(ran), QByteArray("typed\n"));
  EXPECT_EQ(usagePolicyQuestions(), 1);
}

// Regression: a question left up stayed after its script was deleted, and answering it then
// allowed a script that no longer was. Deleting the script takes the question down unanswered,
// and the typeset that waited for it goes on, on the route as sensed.
TEST_F(ProjectWindowLocalBuildScript, DeletingTheScriptWithdrawsItsQuestion) {
  QString const sensed = barRoute();
  writeScript("pdflatex -interaction=nonstopmode main.tex\n");
  QPointer<QDialog> question;
  answerNextDialog([&](QDialog& dialog) {
    question = &dialog;
    ASSERT_TRUE(QFile::remove(script)); // and no button pressed
  });
  activate(*controller);
  auto typesetter = workspace->typesetController();
  auto const before = controller->shownLog();
  ASSERT_TRUE(chooseMenuItem("typesetTypesetItem"));
  ASSERT_TRUE(waitForAnswers(20000)) << "the typeset asks";
  EXPECT_TRUE(QTest::qWaitFor([&] { return question.isNull() || !question->isVisible(); }, 20000))
      << "the question stayed up after its script was deleted";
  EXPECT_EQ(usagePolicyQuestions(), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return controller->shownLog() != before && !typesetter->typesetInProgress(); },
                              60000))
      << "the typeset that waited went on";
  EXPECT_TRUE(onOurEngineLive());
  EXPECT_EQ(barRoute(), sensed);
}

} // namespace
