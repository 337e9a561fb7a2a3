// Abort Typesetting as a person gives it, in a project window the program's own start-up made
// (offscreen): Typeset, then Abort at seeded moments from the click to two seconds after it, on a
// document whose run would go on for minutes. After each abort no engine run is left (within the
// bound a cancel waits for a step, LocalTypesetJob::kDefaultCancelDeadlineSeconds), the next
// Typeset starts at once, the pane says the run was aborted (regression: it showed the notice
// of a fatal error), and Quit with a typeset running ends at once.
//
// Regression: an abort that came after the job's step had begun but before the engine had
// started its run was lost (the run cleared the engine's abort flag as it began), and the engine
// then ran the document to its end, holding the engine against the next typeset and the
// process's exit against quitting.
#include <QAction>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTextCursor>
#include <random>
#include <string_view>

#include "core/app/AppController.h"
#include "core/typeset/LocalTypesetJob.h"
#include "core/typeset/TypesetOperation.h"
#include "core/typeset/ZendriTeXTypesetJob.h"
#include "tests/ui/shell/ShellProjectWindowFixture.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/host/Tex.h"
#include "ui/kit/bars/ZDOSXShadowView.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/sidebar/ZDOSXProjectSidebarTypesetResultView.h"
#include "ui/projectwindow/ZDOSXProjectWindowToolbar.h"
#include "ui/projectwindow/ZDOSXTypesetBar.h"
#include "ui/shared/ZDOSXTypesetBarViews.h"
#include "ui/viewer/ZDOSXDisplayableView.h"
#include "ui/viewer/ZDOSXPDFViewToolbar.h"

namespace {

class ZendriAbortTypesetting : public ShellProjectWindowFixture {
protected:
  // A loop that never ends by itself; the runs' bound on steps without progress (set below)
  // ends it, so that a run the abort did not reach still ends in minutes rather than never.
  void prepareProject(QString const& projectFolder) override {
    QFile file(projectFolder + "/main.tex");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("\\documentclass{article}\n\\begin{document}\n\\section{Endless}\n"
               "\\count255=0 \\loop\\advance\\count255 by 1 \\iftrue\\repeat\n\\end{document}\n");
  }
  [[nodiscard]] QString loadedText() const override { return QStringLiteral("\\section{Endless}"); }

  void SetUp() override {
    ShellProjectWindowFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    // Some minutes of the loop, the sanitised build's pace included.
    workspace->typesetController()->setFullRunStallStepLimit(300'000'000);
    // Quitting stops the projects, but leaves the process's queues to the other tests.
    zd::AppController::thisApplication()->setQueueStopper([](std::function<void()> done) { done(); });
  }
  void TearDown() override {
    ShellProjectWindowFixture::TearDown();
    zd::AppController::thisApplication()->setQueueStopper({});
  }

  QAction* abortItem() const {
    for (QAction* item : menus->allItems()) {
      if (item->objectName() == QStringLiteral("abortTypesetting")) {
        return item;
      }
    }
    return nullptr;
  }

  // Typeset from the menu; true once the full run is under way, or has already come and gone.
  bool typeset() {
    auto typesetter = workspace->typesetController();
    // A short run may begin and end between two looks: its log shown counts as its start.
    auto const before = controller->shownLog();
    return choose("typesetTypesetItem") &&
           QTest::qWaitFor(
               [&] { return typesetter->typesetInProgress() || controller->shownLog() != before; },
               20000);
  }

  // Abort Typesetting from the menu; true once the run has ended and no engine run is left.
  bool abortAndSettle() {
    auto typesetter = workspace->typesetController();
    if (!choose(abortItem())) {
      return false;
    }
    bool const ended = QTest::qWaitFor([&] { return !typesetter->typesetInProgress(); }, 20000);
    EXPECT_TRUE(ended) << "the run did not end after Abort Typesetting";
    bool const idle = QTest::qWaitFor([] { return hxt::Tex::runsUnderway() == 0; }, kBoundMilliseconds);
    EXPECT_TRUE(idle) << "an engine run is still under way after the abort";
    return ended && idle;
  }

  [[nodiscard]] QString notice() const { return window->pdfViews()->primaryPDFView()->noticeText(); }

  [[nodiscard]] std::shared_ptr<zd::ZendriTeXTypesetJob> fullJob() const {
    return std::dynamic_pointer_cast<zd::ZendriTeXTypesetJob>(workspace->typesetController()->jobInChannel(zd::kFullTypeset));
  }

  // The cancel's own bound on waiting for a step, and as much again for the step's thread to be
  // scheduled on a loaded machine.
  static constexpr int kBoundMilliseconds = static_cast<int>(2 * 1000 * zd::LocalTypesetJob::kDefaultCancelDeadlineSeconds);
};

TEST_F(ZendriAbortTypesetting, AnAbortAtAnyMomentStopsTheEngineAndTheNextTypesetAndQuitGoAtOnce) {
  ASSERT_NE(abortItem(), nullptr);
  ASSERT_EQ(hxt::Tex::runsUnderway(), 0u);
  std::mt19937 random(89);
  std::uniform_int_distribution<int> after(0, 2000);
  std::vector<int> moments{0};
  for (int i = 0; i < 7; ++i) {
    moments.push_back(after(random));
  }
  std::shared_ptr<zd::ZendriTeXToolbox> toolbox;
  for (int const moment : moments) {
    SCOPED_TRACE("Abort Typesetting " + std::to_string(moment) + " ms after Typeset");
    ASSERT_TRUE(typeset()) << "the next Typeset did not start";
    if (auto job = fullJob(); job && !toolbox) {
      toolbox = job->toolbox();
    }
    if (moment > 0) {
      QTest::qWait(moment); // the moment itself, as a person's hand gives it
    }
    ASSERT_TRUE(abortAndSettle());
    // The pane says that the run was aborted, not that the document stopped at a fatal error.
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice().contains(QStringLiteral("Typesetting was aborted")); }, 10000))
        << notice().toStdString();
    EXPECT_FALSE(notice().contains(QStringLiteral("fatal error"))) << notice().toStdString();
  }

  // The moment the fault lived in, made certain: the step has begun and waits for the engine
  // (held here, as another run would hold it) when the abort comes. The run must not begin once
  // the engine is free.
  ASSERT_NE(toolbox, nullptr);
  std::shared_ptr<zd::TypesetOperation> step;
  {
    std::unique_lock hold(toolbox->runMutex);
    ASSERT_TRUE(typeset());
    auto job = fullJob();
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          auto const steps = job->operations();
          step = steps.empty() ? nullptr : steps.front();
          return step && step->outcome()->status() == zd::TypesetOperationOutcomeStatusRunning;
        },
        20000));
    ASSERT_TRUE(choose(abortItem()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !workspace->typesetController()->typesetInProgress(); }, 20000));
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return step->outcome()->status() != zd::TypesetOperationOutcomeStatusRunning; },
                              kBoundMilliseconds))
      << "the aborted step began its engine run once the engine was free";
  EXPECT_EQ(step->outcome()->status(), zd::TypesetOperationOutcomeStatusCancelled);
  EXPECT_EQ(hxt::Tex::runsUnderway(), 0u);

  // The next Typeset has the engine at once; Quit with it running ends at once, and with it
  // the run.
  ASSERT_TRUE(typeset());
  EXPECT_TRUE(QTest::qWaitFor([] { return hxt::Tex::runsUnderway() == 1; }, 20000)) << "the engine did not start";
  ASSERT_TRUE(chooseMenuItem("quitZendriMenuItem"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return app->hasEnded(); }, 20000)) << "Quit waited";
  EXPECT_TRUE(QTest::qWaitFor([] { return hxt::Tex::runsUnderway() == 0; }, kBoundMilliseconds));
}

// Regression: while a run was on, the typeset bar kept the last run's green tick. It shows the
// run going on, and the result once the run has ended (here aborted).
TEST_F(ZendriAbortTypesetting, WhileARunIsOnTheBarShowsItGoingOnInPlaceOfTheLastTick) {
  auto* status = window->projectToolbar()->typesetBar()->errorStatusView();
  ZDOSXTickIconView* tick = status->tickIconView();
  ASSERT_FALSE(tick->running());
  ASSERT_TRUE(typeset());
  EXPECT_TRUE(QTest::qWaitFor([&] { return tick->running(); }, 20000)) << "the bar shows the run";
  EXPECT_TRUE(status->cleanTypesetTile()->active());
  EXPECT_FALSE(status->failedTypesetTile()->active());
  EXPECT_EQ(tick->toolTip(), QStringLiteral("Typesetting..."));
  ASSERT_TRUE(abortAndSettle());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !tick->running(); }, 20000)) << "and its end";
  EXPECT_NE(tick->toolTip(), QStringLiteral("Typesetting..."));
}

// An abort before the run's step had the engine shows the issues of the run before it (one that
// ended), with the aborted run's own time: how long it ran, and when.
//
// Regression: it showed the duration of the run before it.
class ZendriAbortAfterARun : public ZendriAbortTypesetting {
protected:
  void prepareProject(QString const&) override {} // the example project, which typesets to its end
  [[nodiscard]] QString loadedText() const override { return QStringLiteral("\\section{Conclusion}"); }
};

TEST_F(ZendriAbortAfterARun, AnAbortedRunShowsItsOwnDurationAndTime) {
  ASSERT_TRUE(typeset());
  auto const toolbox = fullJob() ? fullJob()->toolbox() : nullptr; // the one the next run waits for
  ASSERT_NE(toolbox, nullptr);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !workspace->typesetController()->typesetInProgress() && controller->shownLog() != nullptr; }, 120000));
  double const first = controller->shownLog()->elapsedTime();

  std::shared_ptr<zd::TypesetLog> shown;
  QElapsedTimer clock;
  double const before = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
  {
    std::unique_lock hold(toolbox->runMutex);
    clock.start();
    auto const earlier = controller->shownLog();
    ASSERT_TRUE(typeset());
    ASSERT_TRUE(choose(abortItem()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !workspace->typesetController()->typesetInProgress(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (shown = controller->shownLog()) != earlier; }, 10000));
  }
  double const ran = static_cast<double>(clock.elapsed()) / 1000.0;
  ASSERT_NE(shown, nullptr);
  EXPECT_LE(shown->elapsedTime(), ran + 0.05) << "the run before took " << first << " s";
  EXPECT_GE(shown->finishedAt(), before);
  QString const label = window->sidebar()->typesetResultView()->lastTypesetDateLabel()->text();
  EXPECT_TRUE(label.endsWith(QStringLiteral("%1 seconds").arg(shown->elapsedTime(), 0, 'f', 1))) << label.toStdString();
}

} // namespace

namespace {

// A one-page document typeset, then one that ships pages without end, typeset and aborted once
// it has shipped some: the viewer keeps the pages of the last run that ended, and the pager
// counts the pages shown.
//
// Regression: the pager read "Page 1 of <the aborted run's pages>" over the one page shown.
class ZendriAbortAfterPagesShipped : public ZendriAbortTypesetting {
protected:
  void prepareProject(QString const& projectFolder) override {
    QFile file(projectFolder + "/main.tex");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("\\documentclass{article}\n\\begin{document}\n\\section{One Page}\nA page of its own.\n\\end{document}\n");
  }
  [[nodiscard]] QString loadedText() const override { return QStringLiteral("\\section{One Page}"); }
};

TEST_F(ZendriAbortAfterPagesShipped, ThePagerCountsThePagesShownNotThoseOfTheAbortedRun) {
  ASSERT_TRUE(typesetThroughTheMenu());
  auto* pdf = window->pdfViews()->primaryPDFView();
  ZDOSXLabel const* pager = pdf->toolbar()->pageLabel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pdf->displayView()->numberOfPages() == 1; }, 20000));
  EXPECT_TRUE(pager->text().endsWith(QStringLiteral("1 of 1"))) << pager->text().toStdString();

  // Pages without end, one a turn, each after a while of counting (so that the run is far from
  // its bound on pages when the abort comes).
  text->insertText(u"\\documentclass{article}\n\\begin{document}\n\\section{Endless}\n"
                   u"\\count255=0 \\loop\\advance\\count255 by 1 Page \\the\\count255.\\newpage\n"
                   u"{\\count254=0 \\loop\\advance\\count254 by 1 \\ifnum\\count254<20000 \\repeat}\\iftrue\\repeat\n"
                   u"\\end{document}\n",
                   hxc::Range(0, static_cast<int64_t>(text->document()->characterCount() - 1)));
  ASSERT_TRUE(typeset());
  QTest::qWait(2000); // the moment of the abort, as a person's hand gives it: pages have shipped
  ASSERT_TRUE(abortAndSettle());
  ASSERT_TRUE(QTest::qWaitFor([&] { return notice().contains(QStringLiteral("Typesetting was aborted")); }, 10000))
      << notice().toStdString();
  EXPECT_EQ(pdf->displayView()->numberOfPages(), 1u);
  EXPECT_TRUE(pager->text().endsWith(QStringLiteral("1 of 1"))) << pager->text().toStdString();
}

} // namespace
