// The typeset bar and its views: the kind shown for each configuration and state, the chain of
// format, engine and runs, the error and warning counts with the tick, the bar's width and its
// observable, clicks on the counts and the settings button, and the live-mode notice.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>
#include <cmath>

#include "core/typeset/TypesetConfig.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetRuns.h"
#include "core/typeset/TypesetSettings.h"
#include "platform/appkit/Window.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/popovers/ZDOSXPopover.h"
#include "ui/projectwindow/ZDOSXTypesetBar.h"
#include "ui/shared/ZDOSXTypesetBarViews.h"

namespace {

// A log with given numbers of errors and other issues.
class TypesetBarCountedLog : public zd::TypesetLog {
public:
  // safeInit runs here, so a plain make_shared gives a log that is ready to hand to the bar.
  // typesetBarConfig has to make that call itself for its configurations.
  TypesetBarCountedLog(size_t errors, size_t warnings) : _errors(errors), _warnings(warnings) { safeInit(); }
  // The list has the requested number of entries, but none is filled with a real issue. The size
  // is the part that means anything, so this log suits code that counts issues and not code that
  // reads them.
  Issues errors() override { return Issues(_errors); }
  Issues nonErrors() override { return Issues(_warnings); }

private:
  size_t _errors, _warnings;
};

// Sets up the two parameters that pick the badge's kind and leaves the others as safeInit made
// them. The caller gets a fresh object each time and may go on changing its params() before
// handing it to a bar.
std::shared_ptr<zd::TypesetConfig> typesetBarConfig(zd::TypesetBehaviour behaviour, zd::TypesetLocation location = zd::TypesetLocationLocal) {
  auto config = std::make_shared<zd::TypesetConfig>();
  config->safeInit();
  config->params()->setBehaviour(behaviour);
  config->params()->setLocation(location);
  return config;
}

// Runs the badge's fades to their ends.
void typesetBarFinishFades(ZDOSXTypesetBarTypesetKindView* view) {
  // Ending one fade can start the next, as a fade-out is followed by the fade-in that brings the
  // new text, so the running fade is asked for again in each round. The bound of 8 keeps a badge
  // that went on starting fades from hanging the test.
  for (int i = 0; i < 8; ++i) {
    QVariantAnimation* fade = view->runningFade();
    if (!fade || fade->state() != QAbstractAnimation::Running) return;
    // Setting the time to the full duration ends the animation at once and runs its finishing
    // handlers within this call, so the tests need neither an event loop nor a real wait.
    fade->setCurrentTime(fade->duration());
  }
}

// Stands in for the configuration sheet. The field showing is an input, set by a test to claim
// that the sheet is open; the other fields record what the bar passed on. The tests hold it in a
// shared_ptr and drop it to see how the bar behaves once its handler is gone.
class TypesetBarSheetRecorder : public ZDOSXTypesetBarSheetHandler {
public:
  void typesetBarWantsConfigurationSheet(ZDOSXTypesetBar*) override { ++opened; }
  [[nodiscard]] bool configurationSheetShowing() const override { return showing; }
  // Summaries are appended, not overwritten, so a test can check how many were sent as well as the
  // latest one.
  void typesetBarUpdateSummary(std::vector<hxc::String> const& summary) override { summaries.push_back(summary); }
  void typesetBarSetLocalBuildScriptExists(bool exists) override { buildScript = exists; }
  void typesetBarSetLiveTypesetAvailable(bool available) override { live = available; }
  int opened = 0;
  bool showing = false;
  std::vector<std::vector<hxc::String>> summaries;
  bool buildScript = false;
  bool live = false;
};

} // namespace

TEST(TypesetBar, ANewBarShowsCachingTheInitialChainAndTheTick) {
  std::unique_ptr<ZDOSXTypesetBar> bar(ZDOSXTypesetBar::create(nullptr, false));
  ASSERT_TRUE(bar);
  auto* kind = bar->typesetKindView();
  // The text trails the status: the status is already caching here, while the label stays empty
  // until the fades have ended.
  EXPECT_EQ(kind->label()->text(), "") << "the badge names no kind before it has one";
  EXPECT_EQ(kind->status(), zd::TypesetKindCaching);
  typesetBarFinishFades(kind);
  EXPECT_EQ(kind->label()->text(), "CACHING");
  EXPECT_DOUBLE_EQ(kind->labelOpacity(), 1.0);
  auto* chain = bar->typesetChainsView();
  EXPECT_EQ(chain->texEngineLabel()->text(), "TEX");
  EXPECT_EQ(chain->bibRunsView()->label()->text(), "Bibliography");
  EXPECT_EQ(chain->indexRunsView()->countBadge()->text(), "-");
  // The tiles at the head of the chain are all in use before any configuration is given; update()
  // later switches them off one by one to suit the runs.
  for (auto const& tile : chain->headTiles()) EXPECT_TRUE(tile->active());
  EXPECT_TRUE(bar->errorStatusView()->cleanTypesetTile()->active());
  EXPECT_FALSE(bar->errorStatusView()->failedTypesetTile()->active());
  EXPECT_EQ(bar->errorStatusView()->tickAnimationsStarted(), 0) << "the tick shows without its animation";
  // The fixed parts come to 5 + 60 + 10 + 10 + 24 + 10 + 20 + 5 = 144 points, and the chain's own
  // width is added to that. The 20 is the status view showing its tick, the part that counts later
  // replace.
  EXPECT_DOUBLE_EQ(bar->currentWidth(), 5 + 60 + 10 + chain->requiredWidth() + 10 + 24 + 10 + 20 + 5);
  EXPECT_EQ(bar->ssbLockButton(), nullptr);
  EXPECT_EQ(bar->overflowMenuItem()->text(), "Typeset Configuration");

  // The second argument of create() decides whether the bar has the padlock: with false the button
  // is null, with true it exists and widens the bar.
  std::unique_ptr<ZDOSXTypesetBar> sandboxed(ZDOSXTypesetBar::create(nullptr, true));
  ASSERT_NE(sandboxed->ssbLockButton(), nullptr);
  sandboxed->setFrameSize(hxc::Size(sandboxed->currentWidth(), 24)); // the two content tiles follow on a resize
  // With a chain of width w the bar measures w + 144 + 35 = w + 179, and its tiles add up to w +
  // 174.
  double tiles = 0;
  for (auto const& tile : sandboxed->mainTessellation()->headTiles()) tiles += tile->size().width;
  EXPECT_DOUBLE_EQ(sandboxed->currentWidth(), bar->currentWidth() + 35) << "the padlock, its separator and a third padding";
  EXPECT_DOUBLE_EQ(sandboxed->currentWidth() - tiles, 5) << "in the sandbox the bar is 5 points wider than its tiles";
  int informed = 0;
  // click() emits its signal directly, so the count can be read on the next line without waiting.
  sandboxed->setSandboxInformationHandler([&informed] { ++informed; });
  sandboxed->ssbLockButton()->click();
  EXPECT_EQ(informed, 1);
}

// One bar goes through the whole table, so each row after the first also tests the change from the
// kind before it. Both calls are needed before the check: after the first alone, the bar would
// combine the new configuration with the previous row's state.
TEST(TypesetBar, KindFollowsConfigurationAndState) {
  std::unique_ptr<ZDOSXTypesetBar> bar(ZDOSXTypesetBar::create(nullptr, false));
  using S = zd::WorkspaceDisplayTypesetState;
  struct Case {
    zd::TypesetBehaviour behaviour;
    zd::TypesetLocation location;
    S state;
    zd::ETypesetKind kind;
    char const* title;
  };
  // The rows show which input wins. Cloud beats behaviour and flags: the first row has all five
  // flags set and still reads CLOUD. Manual on the local engine ignores the flags. For live, the
  // second flag alone gives CACHING, adding the third gives PAUSED, and adding the fourth as well
  // gives UPDATE. For automatic, the third flag alone gives PAUSED, while the second and fourth
  // without it leave AUTO.
  std::vector<Case> const cases{
      {zd::TypesetBehaviourAutomatic, zd::TypesetLocationCloud, S{true, true, true, true, true}, zd::TypesetKindCloud, "CLOUD"},
      {zd::TypesetBehaviourManual, zd::TypesetLocationCloud, S{}, zd::TypesetKindCloud, "CLOUD"},
      {zd::TypesetBehaviourLive, zd::TypesetLocationLocal, S{false, true, true, true, false}, zd::TypesetKindUpdate, "UPDATE"},
      {zd::TypesetBehaviourLive, zd::TypesetLocationLocal, S{false, true, true, false, false}, zd::TypesetKindPaused, "PAUSED"},
      {zd::TypesetBehaviourLive, zd::TypesetLocationLocal, S{false, true, false, false, false}, zd::TypesetKindCaching, "CACHING"},
      {zd::TypesetBehaviourLive, zd::TypesetLocationLocal, S{}, zd::TypesetKindLive, "LIVE"},
      {zd::TypesetBehaviourAutomatic, zd::TypesetLocationLocal, S{false, false, true, false, false}, zd::TypesetKindPaused, "PAUSED"},
      {zd::TypesetBehaviourAutomatic, zd::TypesetLocationLocal, S{false, true, false, true, false}, zd::TypesetKindAuto, "AUTO"},
      {zd::TypesetBehaviourManual, zd::TypesetLocationLocal, S{false, true, true, true, false}, zd::TypesetKindManual, "MANUAL"},
  };
  for (auto const& c : cases) {
    bar->setDisplayedConfiguration(typesetBarConfig(c.behaviour, c.location));
    bar->updateState(c.state);
    // These two checks stop the test if the bar did not take over the configuration, so that a
    // wrong kind below points to the choice of kind and not to its input.
    ASSERT_EQ(bar->displayedConfiguration()->params()->location(), c.location) << c.title;
    ASSERT_EQ(bar->displayedConfiguration()->params()->behaviour(), c.behaviour) << c.title;
    EXPECT_EQ(bar->typesetKind(), c.kind) << c.title;
    // Where a row has the same kind as the one before, as with the two cloud rows, no fade needs
    // to run and the helper returns at once; the label must then still hold the title.
    typesetBarFinishFades(bar->typesetKindView());
    EXPECT_EQ(bar->typesetKindView()->label()->text(), c.title);
  }
}

// Regression: the badge started at status 0 (live) with no text, and a first kind equal to it
// was taken for no change, so a badge whose project typeset live from the start stayed blank.
// The badge is as high as its font's line (Noto Sans's is 17 points at the normal size, and a
// 16-point badge showed nothing).
TEST(TypesetBar, AKindBadgeShowsItsFirstKindEvenLiveWholeInItsFont) {
  // Each kind gets a badge of its own, because what is tested is the very first status a badge
  // receives.
  for (auto const kind : {zd::TypesetKindLive, zd::TypesetKindManual}) {
    ZDOSXTypesetBarTypesetKindView badge;
    EXPECT_EQ(badge.label()->text(), "");
    badge.setStatus(kind);
    typesetBarFinishFades(&badge);
    QString const title = QString::fromStdString(zd::TypesetKindTitle(kind).getStdString());
    EXPECT_EQ(badge.label()->text(), title);
    // text() is what was set and shownText() is what is drawn after any truncation, so comparing
    // both catches a title that is cut short.
    EXPECT_EQ(badge.label()->shownText(), title);
    double const line = badge.label()->font()->oneLineHeight();
    EXPECT_GE(badge.frame().size.height, line);
    EXPECT_GE(badge.label()->frame().size.height, line);
    // The count is taken after the first kind's fades have ended, so any increase would come from
    // the repeated call.
    int const fades = badge.fadeOutCount();
    badge.setStatus(kind);
    EXPECT_EQ(badge.fadeOutCount(), fades) << "the same kind again changes nothing";
  }
}

// Before the document has been read the core's stand-in (LaTeX on pdfLaTeX, manual) is in force:
// the bar shows the project's own behaviour and no engine, then the sensed route once it comes.
TEST(TypesetBar, TheStandInBeforeSensingShowsTheProjectsBehaviourAndNoRoute) {
  // Two sources are in play: the settings hold the project's own choice, and the configuration
  // holds what is in force. An interim configuration makes the bar take the behaviour and location
  // from the settings; a sensed one is shown as it stands.
  std::unique_ptr<ZDOSXTypesetBar> bar(ZDOSXTypesetBar::create(nullptr, false));
  auto sheet = std::make_shared<TypesetBarSheetRecorder>();
  bar->setSheetHandler(sheet);
  auto settings = std::make_shared<zd::TypesetSettings>();
  settings->safeInit();
  bar->setTypesetSettings(settings);
  struct Case {
    zd::TypesetBehaviour behaviour;
    zd::TypesetLocation location;
    char const* title;
  };
  std::vector<Case> const cases{{zd::TypesetBehaviourLive, zd::TypesetLocationLocal, "LIVE"},
                                {zd::TypesetBehaviourAutomatic, zd::TypesetLocationLocal, "AUTO"},
                                {zd::TypesetBehaviourManual, zd::TypesetLocationCloud, "CLOUD"}};
  for (auto const& c : cases) {
    settings->params()->setBehaviour(c.behaviour);
    settings->params()->setLocation(c.location);
    // The interim configuration disagrees with the settings on purpose. A bar that read it
    // directly would show MANUAL in each case, an engine name and a bibliography run. In the first
    // case the settings say live, so the badge has to read LIVE.
    auto interim = typesetBarConfig(zd::TypesetBehaviourManual);
    interim->params()->setFormat(zd::TypesetFormatLatex);
    interim->params()->setTypesetEngine(zd::TypesetEnginePdf);
    interim->params()->setBibliographyRuns({zd::BibliographyRun::defaultBibliographyRun()});
    // The mark goes on before the bar receives the configuration, since the bar works out its
    // display when it is handed over.
    interim->setInterim(true);
    bar->setDisplayedConfiguration(interim);
    typesetBarFinishFades(bar->typesetKindView());
    EXPECT_EQ(bar->typesetKindView()->label()->text(), c.title);
    auto* chain = bar->typesetChainsView();
    EXPECT_EQ(chain->texEngineLabel()->text(), "Analysing document...") << c.title;
    EXPECT_FALSE(chain->bibRunsViewTile()->active()) << c.title;
    EXPECT_FALSE(chain->separator1Tile()->active()) << c.title;
    // With the runs and the first separator hidden, the chain shrinks to the label's tile and
    // keeps no gap for the hidden parts.
    EXPECT_DOUBLE_EQ(chain->requiredWidth(), chain->texEngineLabelTile()->size().width);
    // Calling back() on an empty vector is undefined, so the test stops here if no summary was
    // sent.
    ASSERT_FALSE(sheet->summaries.empty());
    EXPECT_EQ(sheet->summaries.back(), std::vector<hxc::String>{hxc::String("Analysing document...")})
        << "the sheet names no engine either";
  }

  // The sensed configuration replaces it.
  auto sensed = typesetBarConfig(zd::TypesetBehaviourLive);
  // The settings still say manual on the cloud from the last case. LIVE can therefore come only
  // from the sensed configuration, and a bar that still followed the settings would read CLOUD.
  sensed->params()->setFormat(zd::TypesetFormatLatex);
  sensed->params()->setTypesetEngine(zd::TypesetEngineZendriTeX);
  bar->setDisplayedConfiguration(sensed);
  typesetBarFinishFades(bar->typesetKindView());
  EXPECT_EQ(bar->typesetKindView()->label()->text(), "LIVE");
  EXPECT_EQ(bar->typesetChainsView()->texEngineLabel()->text(), "ZendriTeX");
  EXPECT_EQ(sheet->summaries.back(), sensed->summary());
}

TEST(TypesetBar, StateChangesOnlyRelayoutForTheBarsFlagsAndFadesCoalesce) {
  std::unique_ptr<ZDOSXTypesetBar> bar(ZDOSXTypesetBar::create(nullptr, false));
  bar->setDisplayedConfiguration(typesetBarConfig(zd::TypesetBehaviourLive));
  auto* kind = bar->typesetKindView();
  typesetBarFinishFades(kind);
  // Counts from here on, because giving the bar its configuration may already have caused
  // relayouts.
  uint64_t const before = bar->relayoutCount();
  bar->updateState(zd::WorkspaceDisplayTypesetState{false, false, false, false, true});
  EXPECT_EQ(bar->relayoutCount(), before) << "the fifth flag is not the bar's";
  // The fifth flag stays as it was, so the single relayout is due to the first flag alone.
  bar->updateState(zd::WorkspaceDisplayTypesetState{true, false, false, false, true});
  EXPECT_EQ(bar->relayoutCount(), before + 1) << "a run that starts shows in the bar";
  bar->updateState(zd::WorkspaceDisplayTypesetState{false, false, false, false, false});
  // The state was put back to all false first, so that the two changes below are the ones counted.
  int const fadesBefore = kind->fadeOutCount();
  bar->updateState(zd::WorkspaceDisplayTypesetState{false, true, false, false, false}); // CACHING
  // The third flag without the fourth means paused. The change arrives while the fade-out for
  // CACHING is still running, so it replaces the kind waiting to be shown and starts no second
  // fade-out.
  bar->updateState(zd::WorkspaceDisplayTypesetState{false, false, true, false, false}); // PAUSED, within the fade
  EXPECT_EQ(kind->fadeOutCount(), fadesBefore + 1) << "one fade-out for two quick changes";
  EXPECT_TRUE(kind->fadingOut());
  typesetBarFinishFades(kind);
  EXPECT_EQ(kind->label()->text(), "PAUSED") << "the fade-in shows the later kind";
}

// Regression: while a run was on (pdflatex's minutes, say), the bar kept the last run's green
// tick, as if the pages shown were the text's.
TEST(TypesetBar, WhileARunIsOnTheResultShowsItRunningInPlaceOfTheLastTickOrCounts) {
  std::unique_ptr<ZDOSXTypesetBar> bar(ZDOSXTypesetBar::create(nullptr, false));
  auto* status = bar->errorStatusView();
  auto* tick = status->tickIconView();
  ASSERT_FALSE(tick->running());
  ASSERT_EQ(tick->toolTip(), "Typeset Successful");
  // Kept for comparison during a run: the turning circle takes the tick's place, so the status
  // view must keep exactly this width even when the last run had left wider counts.
  double const cleanWidth = status->requiredWidth();

  struct Case {
    char const* name;
    size_t errors, warnings; // the last run's, before the next starts
    size_t nextErrors, nextWarnings;
  };
  // The cases share one bar, so each starts from the result of the one before. In the second, a
  // run starts over 3 errors and 1 warning and ends with 2 warnings, which covers both hiding old
  // counts and holding back new ones.
  for (Case const& c : {Case{"after a clean run", 0, 0, 0, 0}, Case{"after errors", 3, 1, 0, 2}, Case{"errors to clean", 2, 0, 0, 0}}) {
    SCOPED_TRACE(c.name);
    bar->updateTypesetLog(std::make_shared<TypesetBarCountedLog>(c.errors, c.warnings));
    // The first flag says that a run is on. Setting it after the log has put the last run's result
    // on the bar makes the change from result to circle visible to the checks.
    bar->updateState(zd::WorkspaceDisplayTypesetState{true});
    EXPECT_TRUE(status->typesetRunning());
    EXPECT_TRUE(tick->running()) << "the turning circle, not the tick";
    EXPECT_EQ(tick->toolTip(), "Typesetting...");
    EXPECT_TRUE(status->cleanTypesetTile()->active());
    EXPECT_FALSE(status->failedTypesetTile()->active()) << "the last run's counts are not this run's";
    EXPECT_DOUBLE_EQ(status->requiredWidth(), cleanWidth);
    int const angle = tick->runningAngle();
    // The circle turns by a timer, which needs the event loop; qWaitFor runs that loop and returns
    // as soon as the angle differs from the one read above.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tick->runningAngle() != angle; }, 5000)) << "it turns";

    // The log of the run that ends comes in before or with the end of the run: held until then.
    bar->updateTypesetLog(std::make_shared<TypesetBarCountedLog>(c.nextErrors, c.nextWarnings));
    // This counts in the second case: its new log already has 2 warnings, and showing them now
    // would present the run as finished.
    EXPECT_FALSE(status->failedTypesetTile()->active());
    // Read after the new log has come in and before the run ends, so the tick expected below has
    // to start at the end of the run and not on the log's arrival.
    int const ticks = status->tickAnimationsStarted();
    bar->updateState(zd::WorkspaceDisplayTypesetState{false});
    EXPECT_FALSE(tick->running());
    // Warnings alone are enough to make a result not clean: 0 errors and 2 warnings bring up the
    // counts instead of the tick.
    bool const clean = c.nextErrors == 0 && c.nextWarnings == 0;
    EXPECT_EQ(status->cleanTypesetTile()->active(), clean);
    EXPECT_EQ(status->failedTypesetTile()->active(), !clean);
    EXPECT_EQ(status->tickAnimationsStarted(), ticks + (clean ? 1 : 0)) << "a clean result ticks afresh";
    EXPECT_EQ(tick->toolTip(), "Typeset Successful");
    if (!clean) {
      EXPECT_EQ(status->warningsLabel()->text(), QString::number(c.nextWarnings));
    }
  }
}

// The chain view is tested by itself, without a bar. params points into config, so a change to it
// reaches the view only through the next update(config).
TEST(TypesetBar, ChainShowsEngineRunsAndBuildScript) {
  ZDOSXTypesetBarTypesetChainsView chain;
  auto config = typesetBarConfig(zd::TypesetBehaviourManual);
  auto params = config->params();
  params->setBibliographyRuns({});
  params->setIndexerRuns({zd::IndexerRun::glossaries()});
  chain.update(config);
  // The expected text comes from the same function that names engines elsewhere, so the check does
  // not depend on which engine a new configuration starts with.
  EXPECT_EQ(chain.texEngineLabel()->text().toStdString(),
            zd::shortFormatAndEngineDescription(params->format(), params->typesetEngine()).getStdString());
  EXPECT_TRUE(chain.texEngineLabelTile()->active());
  EXPECT_FALSE(chain.bibRunsViewTile()->active());
  // The separators belong to the runs shown, not to fixed places. With index runs alone the first
  // separator is used and the second is off; with bibliography and index runs the second comes on
  // too.
  EXPECT_TRUE(chain.separator1Tile()->active()) << "one chevron before the index view";
  EXPECT_FALSE(chain.separator2Tile()->active());
  EXPECT_TRUE(chain.indexRunsViewTile()->active());
  EXPECT_EQ(chain.indexRunsView()->label()->text(), "Index");
  EXPECT_FALSE(chain.indexRunsView()->countBadgeTile()->active());
  // The width is the engine label, 14 points for the one separator and the index view. The hidden
  // bibliography view and second separator add nothing.
  EXPECT_DOUBLE_EQ(chain.requiredWidth(), chain.texEngineLabelTile()->size().width + 14 + chain.indexRunsView()->requiredWidth());

  params->setIndexerRuns({zd::IndexerRun::glossaries(), zd::IndexerRun::nomenclature()});
  params->setBibliographyRuns({zd::BibliographyRun::defaultBibliographyRun()});
  chain.update(config);
  EXPECT_TRUE(chain.separator2Tile()->active());
  EXPECT_EQ(chain.bibRunsView()->label()->text(), "Bibliography");
  EXPECT_EQ(chain.indexRunsView()->label()->text(), "Indices");
  // A second indexer run changes two things together: the title turns to its plural and the badge
  // appears with the number.
  EXPECT_EQ(chain.indexRunsView()->countBadge()->text(), "x2");
  EXPECT_EQ(chain.indexRunsView()->countBadge()->toolTip(), "2 Indices calls during the typeset");

  // A document sent to another engine says why on the bar, not only in the configuration sheet
  // (regression: only the sheet and the tooltip named the packages).
  auto const engineBefore = params->typesetEngine();
  params->setTypesetEngine(zd::TypesetEngineXe);
  config->setNeedAnotherEngine({hxc::String("fontspec"), hxc::String("classicthesis")});
  chain.update(config);
  QString const engine = QString::fromStdString(zd::shortFormatAndEngineDescription(params->format(), params->typesetEngine()).getStdString());
  // The bar has room for one package, so it names the first and puts an ellipsis for the others;
  // the tooltip gives the full list.
  EXPECT_EQ(chain.texEngineLabel()->text(), engine + QStringLiteral(" (for fontspec, \u2026)"));
  EXPECT_TRUE(chain.texEngineLabel()->toolTip().contains("fontspec, classicthesis"));
  // Cleared, and the engine put back, so that the reason for another engine does not carry over
  // into the checks below.
  config->setNeedAnotherEngine({});
  params->setTypesetEngine(engineBefore);

  // The parameters still hold one bibliography run and two indexer runs. A build script takes over
  // the whole typeset, so the chain hides them and shows the script's title alone.
  params->setBuildScript(zd::TypesetParams::localBuildScriptReservedName());
  chain.update(config);
  EXPECT_EQ(chain.texEngineLabel()->text(), "Local Build Script");
  EXPECT_FALSE(chain.bibRunsViewTile()->active());
  EXPECT_FALSE(chain.indexRunsViewTile()->active());
  EXPECT_FALSE(chain.separator1Tile()->active());
  EXPECT_FALSE(chain.separator2Tile()->active());
  chain.update(nullptr);
  EXPECT_EQ(chain.texEngineLabel()->text(), "Local Build Script") << "a null configuration changes nothing";

  // In a bar, every run label gets the width its text needs, badge or not.
  std::unique_ptr<ZDOSXTypesetBar> bar(ZDOSXTypesetBar::create(nullptr, false));
  // One bibliography run gives a label without a badge and two indexer runs give one with a badge,
  // so both layouts are measured.
  auto withRuns = typesetBarConfig(zd::TypesetBehaviourManual);
  withRuns->params()->setBibliographyRuns({zd::BibliographyRun::defaultBibliographyRun()});
  withRuns->params()->setIndexerRuns({zd::IndexerRun::glossaries(), zd::IndexerRun::nomenclature()});
  bar->setDisplayedConfiguration(withRuns);
  // The width needed changes with the configuration, so it is read after that is set, and the
  // resize then lays the labels out in the room they asked for.
  bar->setFrameSize(hxc::Size(bar->currentWidth(), 24));
  for (auto* view : {bar->typesetChainsView()->bibRunsView(), bar->typesetChainsView()->indexRunsView()}) {
    auto* label = view->label();
    // The 0.01 allows for rounding between the laid-out width and the measured width of the text.
    EXPECT_GE(label->frame().size.width + 0.01, label->font()->widthOfText(label->text())) << label->text().toStdString();
    EXPECT_EQ(label->shownText(), label->text()) << "not truncated";
  }

  ZDOSXTypesetBarTypesetAuxRunsView runs("Bibliography", "Bibliographies");
  // Zero takes the plural title, one the singular, and from two on the plural comes with the
  // badge.
  for (auto [count, title, badge] : std::vector<std::tuple<uint64_t, char const*, bool>>{
           {0, "Bibliographies", false}, {1, "Bibliography", false}, {2, "Bibliographies", true}}) {
    runs.updateNumberOfRuns(count);
    EXPECT_EQ(runs.label()->text(), title) << count;
    EXPECT_EQ(runs.countBadgeTile()->active(), badge) << count;
  }
}

TEST(TypesetBar, CountsReplaceTheTickAndClicksJumpToTheIssues) {
  std::unique_ptr<ZDOSXTypesetBar> bar(ZDOSXTypesetBar::create(nullptr, false));
  std::vector<double> widths;
  // The observer reads the width from inside the notification, so a bar that notified before
  // updating its width would record an outdated value.
  auto token = bar->widthObservable()->addObserverBlock([&bar, &widths] { widths.push_back(bar->currentWidth()); });
  double const cleanWidth = bar->currentWidth();
  auto* status = bar->errorStatusView();
  auto const font = status->errorsLabel()->font();

  bar->updateTypesetLog(std::make_shared<TypesetBarCountedLog>(0, 5));
  EXPECT_FALSE(status->errorsLabelTile()->active());
  EXPECT_FALSE(status->errorGroupSubSeparator()->active());
  EXPECT_EQ(status->warningsLabel()->text(), "5");
  EXPECT_EQ(status->warningsLabel()->toolTip(), "5 warnings found in the last typeset");

  bar->updateTypesetLog(std::make_shared<TypesetBarCountedLog>(2, 5));
  EXPECT_TRUE(status->errorGroupSubSeparator()->active());
  // The two numbers' text widths plus 30 fixed points. If each digit were 8 points wide, that
  // would be 8 + 10 + 8 + 10 + 10 = 46.
  EXPECT_DOUBLE_EQ(status->requiredWidth(), font->widthOfText(QString("2")) + 10 + font->widthOfText(QString("5")) + 10 + 10);
  ASSERT_FALSE(widths.empty());
  // The tick's 20 points give way to the count group; with a group of 46 points the bar would grow
  // by 26.
  EXPECT_DOUBLE_EQ(widths.back(), cleanWidth - 20 + status->requiredWidth()) << "the bar follows the count group";

  bar->updateTypesetLog(std::make_shared<TypesetBarCountedLog>(1, 0));
  EXPECT_EQ(status->errorsLabel()->toolTip(), "1 errors found in the last typeset");
  int const ticks = status->tickAnimationsStarted();
  bar->updateTypesetLog(std::make_shared<TypesetBarCountedLog>(0, 0));
  EXPECT_EQ(status->tickAnimationsStarted(), ticks + 1) << "from counts to clean: the tick plays once";
  EXPECT_DOUBLE_EQ(bar->currentWidth(), cleanWidth);
  uint64_t const relayouts = bar->relayoutCount();
  bar->updateTypesetLog(std::make_shared<TypesetBarCountedLog>(0, 0));
  EXPECT_EQ(bar->relayoutCount(), relayouts + 1) << "a log always relayouts";
  EXPECT_EQ(status->tickAnimationsStarted(), ticks + 1) << "clean to clean plays nothing";

  // Errors are needed again here, because the label clicked below is hidden while the result is
  // clean.
  bar->updateTypesetLog(std::make_shared<TypesetBarCountedLog>(4, 0));
  zdui::appkit::Window window(hxc::Rect(100, 100, 500, 60), zdui::appkit::kWindowStyleMaskTitled);
  window.contentView()->addSubview(bar.get());
  bar->setFrame(hxc::Rect(10, 10, bar->currentWidth(), 24));
  window.show();
  QTest::mouseClick(status->errorsLabel(), Qt::LeftButton); // no callback yet: nothing
  int jumps = 0;
  bar->setJumptToTypesetIssuesCallback([&jumps] { ++jumps; });
  QTest::mouseClick(status->errorsLabel(), Qt::LeftButton);
  EXPECT_EQ(jumps, 1);
  // The window is declared after the bar and so is destroyed before it. A bar still inside it
  // would be deleted with the window and then once more by its unique_ptr.
  bar->removeFromSuperview();
}

TEST(TypesetBar, SheetHandlerGetsSummaryFlagsAndClicksAndTheLiveNoticeWaitsForIt) {
  std::unique_ptr<ZDOSXTypesetBar> bar(ZDOSXTypesetBar::create(nullptr, false));
  auto sheet = std::make_shared<TypesetBarSheetRecorder>();
  bar->settingsButtonPressed(); // no handler: nothing
  bar->setSheetHandler(sheet);
  bar->setLocalBuildScriptExists(true);
  EXPECT_TRUE(sheet->buildScript) << "passed on at once";
  uint64_t const relayouts = bar->relayoutCount();
  bar->setLiveTypesetAvailable(true);
  EXPECT_EQ(bar->relayoutCount(), relayouts) << "the flags do not relayout";
  bar->setDisplayedConfiguration(typesetBarConfig(zd::TypesetBehaviourLive));
  // Exactly one summary shows that neither setting the handler nor passing the two flags sends
  // one; the configuration does.
  ASSERT_EQ(sheet->summaries.size(), 1u);
  EXPECT_EQ(sheet->summaries[0], bar->displayedConfiguration()->summary());

  zdui::appkit::Window window(hxc::Rect(100, 100, 500, 60), zdui::appkit::kWindowStyleMaskTitled);
  window.contentView()->addSubview(bar.get());
  bar->setFrame(hxc::Rect(10, 10, bar->currentWidth(), 24));
  window.show();
  QTest::mouseClick(bar->settingsView()->button(), Qt::LeftButton);
  EXPECT_EQ(sheet->opened, 1);
  // The overflow menu's item takes the same path as the settings button, for when the bar itself
  // has no room.
  bar->overflowMenuItem()->trigger();
  EXPECT_EQ(sheet->opened, 2);

  // The bar asks the handler at the moment of the notification, so changing this field is enough
  // to switch the behaviour.
  sheet->showing = true;
  bar->notifySwitchingOutOfLiveMode();
  EXPECT_EQ(bar->liveModeNotice(), nullptr) << "not over the open sheet";
  sheet->showing = false;
  // The notice comes from a fresh call, made once the sheet reports that it is closed.
  bar->notifySwitchingOutOfLiveMode();
  ASSERT_NE(bar->liveModeNotice(), nullptr);
  EXPECT_TRUE(bar->liveModeNotice()->isShown());
  ZDOSXPopover::dismiss();
  bar->removeFromSuperview();

  // This drops the test's reference. The bar does not keep its handler alive, so the press below
  // has to cope with one that no longer exists.
  sheet.reset();
  bar->settingsButtonPressed(); // the handler is gone: nothing
}

// The notice showed an empty box: its text was never put in. It reads its message, wrapped to
// 320 points in its font, drawn inside the box.
TEST(TypesetBar, TheLiveNoticeShowsItsMessage) {
  std::unique_ptr<ZDOSXTypesetBar> bar(ZDOSXTypesetBar::create(nullptr, false));
  bar->setDisplayedConfiguration(typesetBarConfig(zd::TypesetBehaviourLive));
  zdui::appkit::Window window(hxc::Rect(100, 300, 500, 60), zdui::appkit::kWindowStyleMaskTitled);
  window.contentView()->addSubview(bar.get());
  bar->setFrame(hxc::Rect(10, 10, bar->currentWidth(), 24));
  window.show();
  // Positions and the picture taken later are dependable only once the windows are on screen, so
  // both the bar's window and the notice are waited for.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  bar->notifySwitchingOutOfLiveMode();
  ZDOSXPopover* notice = bar->liveModeNotice();
  ASSERT_NE(notice, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(notice));
  auto* content = dynamic_cast<ZDOSXMessageViewController*>(notice->contentWidget());
  ASSERT_NE(content, nullptr);
  ZDOSXLabel* label = content->label();
  ASSERT_NE(label, nullptr) << "the message was never put in";
  // The message has two spaces after its first sentence; the comparison is exact, so both must
  // stay.
  QString const message = QStringLiteral("Your current document is not compatible with live typeset.  It has been turned off.");
  EXPECT_EQ(label->text(), message);
  EXPECT_TRUE(label->isVisibleTo(notice));
  double const height = label->font()->heightOfTextWithWidth(message, 320);
  EXPECT_EQ(label->frame().size.height, height);
  EXPECT_GE(height, label->font()->lineHeight());
  // The box is the label plus 15 points in each direction, rounded to whole pixels for QSize. A
  // text 34 points high gives a box of 335 by 49.
  EXPECT_EQ(notice->size(), QSize(320 + 15, static_cast<int>(std::lround(height + 15))));
  // The label's area in the notice's own coordinates, used for the frame check here and for
  // placing the ink below.
  QRect const labelArea(label->mapTo(notice, QPoint(0, 0)), label->size());
  EXPECT_TRUE(notice->rect().contains(labelArea)) << "the whole text inside the box";

  // Ink: pixels far from the box's background, all within the label.
  QImage const picture = notice->grab().toImage();
  // The picture is in device pixels while labelArea is in logical ones, so the ratio is needed to
  // convert between them.
  double const ratio = picture.devicePixelRatio();
  // Rounded up for fractional scales: a ratio of 1.5 gives a band of 4 pixels. The loops leave
  // this band out on each side, or the box's border would count as ink outside the label.
  int const outline = 2 * static_cast<int>(std::ceil(ratio)); // the box's outline, smoothed at a scale
  QColor const background = picture.pixelColor(picture.width() / 2, picture.height() - 4 * outline);
  int inked = 0;
  int outside = 0;
  for (int y = outline; y < picture.height() - outline; ++y) {
    for (int x = outline; x < picture.width() - outline; ++x) {
      QColor const pixel = picture.pixelColor(x, y);
      // Lightness runs from 0 to 255. A difference under 80 is taken as background or as the faint
      // edge of a smoothed letter.
      if (std::abs(pixel.lightness() - background.lightness()) < 80) continue;
      ++inked;
      // Back to logical pixels by division: at a ratio of 2, the picture's column 301 falls in
      // column 150 of the notice.
      if (!labelArea.contains(QPoint(static_cast<int>(x / ratio), static_cast<int>(y / ratio)))) ++outside;
    }
  }
  // Asking for more than 100 pixels means that a few stray ones do not pass for text.
  EXPECT_GT(inked, 100) << "the text is drawn";
  EXPECT_EQ(outside, 0);
  ZDOSXPopover::dismiss();
  bar->removeFromSuperview();
}

TEST(TypesetBar, SettingsArrowBrightensUnderThePointer) {
  ZDOSXTypesetBarRevealView view(hxc::Rect(0, 0, 13, 13));
  EXPECT_DOUBLE_EQ(view.arrowOpacity(), 0.2);
  EXPECT_EQ(view.button()->toolTip(), "Tweak typeset settings...");
  // The point (6, 6) lies inside the 13 by 13 view and (40, 40) outside; the second argument says
  // whether the pointer is over it. Each call starts a fade, which is run to its end before the
  // opacity is read.
  view.trackPointer(hxc::Point(6, 6), true);
  ASSERT_NE(view.runningFade(), nullptr);
  view.runningFade()->setCurrentTime(view.runningFade()->duration());
  EXPECT_DOUBLE_EQ(view.arrowOpacity(), 0.5);
  view.trackPointer(hxc::Point(40, 40), false);
  view.runningFade()->setCurrentTime(view.runningFade()->duration());
  EXPECT_DOUBLE_EQ(view.arrowOpacity(), 0.2);
}

TEST(TypesetBar, TheBackdropIsOnlyDrawn) {
  zdui::appkit::Window window(hxc::Rect(100, 100, 500, 60), zdui::appkit::kWindowStyleMaskTitled);
  // A plain pointer, unlike in the other tests: the bar stays in the window as its child and is
  // deleted with it, so it is not taken out at the end.
  auto* bar = ZDOSXTypesetBar::create(nullptr, false);
  window.contentView()->addSubview(bar);
  bar->setFrame(hxc::Rect(10, 10, bar->currentWidth(), 24));
  window.show();
  ZDOSXDeadButton* backdrop = nullptr;
  for (QObject* child : bar->children()) { // (not findChildren: the class has no meta-object of its own)
    if (auto* button = dynamic_cast<ZDOSXDeadButton*>(child)) backdrop = button;
  }
  // The loop leaves the pointer null when no child has that class, so the test stops here before
  // using it.
  ASSERT_NE(backdrop, nullptr);
  EXPECT_FALSE(backdrop->isAccessibilityElement());
  EXPECT_EQ(backdrop->size(), bar->size()) << "it fills the bar";
  // A click where only the backdrop lies reaches the view behind it: the bar's own tessellation.
  QPoint const spot(2, 12); // the left padding tile
  // childAt passes over widgets that are transparent to the mouse, just as the delivery of a click
  // does. The spot is 2 points from the left edge, inside the first 5 points of padding, where no
  // control lies.
  EXPECT_NE(bar->childAt(spot), backdrop);
  // Accessible interfaces are looked up process-wide, so an ordinary button is checked too: hiding
  // the backdrop must not change the role reported for others.
  QToolButton plain;
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(&plain)->role() == QAccessible::Button) << "other buttons keep theirs";
}
