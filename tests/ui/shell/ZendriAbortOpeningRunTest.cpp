// Abort Typesetting of the runs a project starts by itself, in a project window the program's own
// start-up made (offscreen): a document whose body loops for ever, opened in live typesetting,
// has the engine working from the opening (a live run, then the catch-up it asks for). While it
// works, Typeset ▸ Abort Typesetting is enabled; choosing it (or pressing Ctrl+. after Ctrl+T)
// stops every run, the engine and the processor go quiet, and no run starts again on that text.
//
// Regression: Abort only reached a full run. The opening's runs could not be aborted (the item
// was disabled while they ran), and after Ctrl+T and Ctrl+. the menu said nothing ran while the
// catch-up, bounded at ten times a live run's steps, went on burning a processor for a minute.
#include <sys/resource.h>

#include <QAction>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>

#include "core/typeset/TypesetController.h"
#include "core/workspace/WorkspaceController.h"
#include "platform/appkit/Responder.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "tex/host/Tex.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/shell/ZDOSXMainMenuManager.h"

namespace {

// The processor time this process has used, in seconds.
double abortTestProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto const seconds = [](timeval const& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class ZendriAbortOpeningRun : public ZendriApplicationFixture {
protected:
  QAction* abortItem() {
    for (QAction* item : app->delegate()->mainMenuManager()->allItems()) {
      if (item->objectName() == QStringLiteral("abortTypesetting")) {
        return item;
      }
    }
    ADD_FAILURE() << "no Abort Typesetting item";
    return nullptr;
  }
  // Whether Abort Typesetting is enabled, as its menu shows it when opened.
  bool abortEnabled() {
    QAction* item = abortItem();
    if (!item) {
      return false;
    }
    zdui::appkit::validateItems({item});
    return item->isEnabled();
  }
  static bool runInAChannel(zd::TypesetController& typesetter) {
    return typesetter.jobInChannel(zd::kFullTypeset) || typesetter.jobInChannel(zd::kLiveCatchup) ||
           typesetter.jobInChannel(zd::kLiveTypeset);
  }
  // Chooses it, as a click on it does; false when it is disabled.
  bool chooseAbort() {
    if (!abortEnabled()) {
      return false;
    }
    abortItem()->trigger();
    return true;
  }
};

TEST_F(ZendriAbortOpeningRun, AbortStopsEveryRunOfALoopingProjectFromItsOpening) {
  struct Case {
    char const* name;
    bool typesetFirst; // Ctrl+T, then Ctrl+.; else Abort from the menu
  };
  int index = 0;
  for (Case const& c : {Case{"the opening's runs, Abort from the menu", false}, Case{"Ctrl+T, then Ctrl+.", true}}) {
    SCOPED_TRACE(c.name);
    QString const root =
        writeFile(QStringLiteral("loop-%1/main.tex").arg(++index),
                  "\\documentclass{article}\n\\begin{document}\nHello.\n\\loop\\iftrue\\repeat\n\\end{document}\n");
    auto* window = openProject(root);
    ASSERT_NE(window, nullptr);
    auto typesetter = window->workspaceController()->typesetController();
    ASSERT_NE(typesetter, nullptr);

    // The engine works from the opening, and for as long as it does the menu offers Abort.
    ASSERT_TRUE(QTest::qWaitFor([] { return hxt::Tex::runsUnderway() > 0; }, 60000)) << "no run started";
    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < 1000 && hxt::Tex::runsUnderway() > 0) {
      EXPECT_TRUE(abortEnabled()) << "a run is under way and Abort Typesetting is disabled";
      QTest::qWait(50);
    }
    ASSERT_GT(hxt::Tex::runsUnderway(), 0u) << "the run ended by itself before it was aborted";
    if (c.typesetFirst) {
      pressKey(*window, Qt::Key_T, Qt::ControlModifier);
      ASSERT_TRUE(QTest::qWaitFor([&] { return typesetter->typesetInProgress(); }, 20000)) << "Ctrl+T started nothing";
      pressKey(*window, Qt::Key_Period, Qt::ControlModifier);
    } else {
      ASSERT_TRUE(chooseAbort());
    }
    QElapsedTimer stopping;
    stopping.start();
    // Within a second on a quiet machine; the bound here is for a loaded one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hxt::Tex::runsUnderway() == 0 && !runInAChannel(*typesetter); }, 30000))
        << "the engine still runs after Abort Typesetting";
    RecordProperty(c.typesetFirst ? "stopAfterTypesetMilliseconds" : "stopAtOpeningMilliseconds",
                   static_cast<int>(stopping.elapsed()));
    EXPECT_FALSE(abortEnabled()) << "nothing runs, and Abort Typesetting is enabled";

    // Quiet afterwards: no run starts again on the text it was stopped on, and the processor
    // rests (a run would take a whole one of the two seconds).
    double const before = abortTestProcessorSeconds();
    QElapsedTimer quiet;
    quiet.start();
    uint64_t most = 0;
    while (quiet.elapsed() < 2000) {
      most = std::max(most, hxt::Tex::runsUnderway());
      QTest::qWait(20);
    }
    double const used = abortTestProcessorSeconds() - before;
    EXPECT_EQ(most, 0u) << "a run started again on the aborted text";
    EXPECT_LT(used, 0.5 * static_cast<double>(quiet.elapsed()) / 1000) << "the processor kept working after the abort";
    auto const held = window->shared_from_this(); // not to go inside its own window's close
    held->performClose();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held->workspaceController() == nullptr; }, 20000));
  }
}

} // namespace
