// The typeset configuration sheet over real typeset settings: the choices' edge cases as one
// table (each choice is one grouped change and one notification), the refresh showing the
// project's settings (and writing nothing back), selections outside a pop-up's list, the live
// and sandbox states, the summary table, the configuration item's heights, the presenter's
// begin and end, and the choice of the external distribution reaching the typeset controller's
// external route (a real pdflatex run when TeX Live is installed).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/texdist/TexliveTypesetter.h"
#include "core/typeset/TypesetConfigAutosensor.h"
#include "core/typeset/TypesetRuns.h"
#include "platform/appkit/ImageSupport.h"
#include "platform/appkit/Window.h"
#include "tests/core/typeset/TypesetControllerTestSupport.h"
#include "ui/editor/ZDOSXPopupButton.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/projectwindow/ZDOSXTypesetBar.h"
#include "ui/projectwindow/ZDOSXTypesetConfigSheet.h"
#include "ui/projectwindow/ZDOSXTypesetConfigViews.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/shared/ZDOSXTypesetBarViews.h"

namespace {

using zd::TypesetParams;
using zd::TypesetSettings;

// What the sheet asks of the application, answered by the test.
struct TypesetConfigTestWorld {
  // The callbacks read both flags at the moment they are called, so a test must set them before
  // the sheet asks. The table below does so before it makes the sheet.
  bool sandboxed = false;
  bool alwaysAutoTypeset = false;
  // Kept in order of opening, so a test can tell by position which button opened which address.
  std::vector<QUrl> openedURLs;
  int bundlePaneOpenings = 0;
  int distributionPaneOpenings = 0;

  // The callbacks capture this world by address. It must stay where it is and outlive each sheet
  // or presenter that holds them, which is why the tests declare the world before the rig or the
  // presenter.
  ZDOSXTypesetConfigSheetEnvironment environment() {
    ZDOSXTypesetConfigSheetEnvironment environment;
    environment.sandboxed = [this] { return sandboxed; };
    environment.alwaysAutoTypeset = [this] { return alwaysAutoTypeset; };
    // These two names appear in the build script pop-up after "None", in this order. The edges
    // that pick "latexmk" or start from "ePub" depend on them.
    environment.globalBuildScripts = [] { return std::vector<hxc::String>{"ePub", "latexmk"}; };
    environment.globalBuildScriptsFolder = [] { return hxc::String("/tmp/zendri-build-scripts"); };
    environment.openURL = [this](QUrl const& url) { openedURLs.push_back(url); };
    environment.openBundleManagerPane = [this] { ++bundlePaneOpenings; };
    environment.openTexDistributionPane = [this] { ++distributionPaneOpenings; };
    return environment;
  }
};

// Builds settings in the state a test starts from. The edit runs inside one change group and
// before the caller can add an observer, so nothing done here enters a test's notification count.
// Without an edit the settings stay as safeInit leaves them.
std::shared_ptr<TypesetSettings> typesetConfigTestSettings(std::function<void(TypesetSettings&, TypesetParams&)> const& edit = {}) {
  auto settings = std::make_shared<TypesetSettings>();
  settings->safeInit();
  if (edit) {
    settings->groupChanges([&] { edit(*settings, *settings->params()); });
  }
  return settings;
}

QStringList typesetConfigTitles(ZDOSXPopupButton const* popup) { return popup->choices(); }

// An index below zero or past the end gives a null string instead of reading outside the list. A
// test that compares it with a title then fails with a message and doesn't crash.
QString typesetConfigSelected(ZDOSXPopupButton const* popup) {
  int64_t const index = popup->selectedChoice();
  return index >= 0 && index < popup->choices().size() ? popup->choices()[static_cast<int>(index)] : QString();
}

// The user's pick of the entry with the title, as the combo box reports it.
void typesetConfigPick(ZDOSXPopupButton* popup, QString const& title) {
  // The title must match an entry exactly, as indexOf gives -1 otherwise. ASSERT_GE leaves only
  // this helper, not the calling test, so after a missing title the test goes on with nothing
  // picked.
  int const index = static_cast<int>(popup->choices().indexOf(title));
  ASSERT_GE(index, 0) << title.toStdString() << " is not among " << popup->choices().join(", ").toStdString();
  // Setting the index from code doesn't make a QComboBox emit activated, which is kept for the
  // user's own choice, so the signal is emitted by hand. It is also sent when the entry was
  // selected already, as when a user picks the same entry again.
  popup->popupButton()->setCurrentIndex(index);
  emit popup->popupButton()->activated(index);
}

// A click on the button's indicator (radio buttons and check boxes answer only there and on
// their titles).
void typesetConfigClick(ZDOSXTypesetConfigButton* button) {
  // The point is 8 pixels from the left edge and halfway down: for a button 20 high it is (8, 10).
  // A click in the centre of a wide button could miss both the indicator and the title.
  QTest::mouseClick(button->button(), Qt::LeftButton, {}, QPoint(8, button->button()->height() / 2));
}

// The sheet with a counter of the settings' notifications.
struct TypesetConfigRig {
  // The parameter is moved into the member, so the body has to use the member. The observer block
  // captures the rig by address, so a rig must not be copied or moved while it observes.
  explicit TypesetConfigRig(std::shared_ptr<TypesetSettings> settingsIn, TypesetConfigTestWorld& world)
      : settings(std::move(settingsIn)) {
    // The sheet is made before the observer is added, so changes made during creation aren't
    // counted here. The test of refreshes that write nothing needs those counted too, and so adds
    // its observer first and does without this rig.
    sheet = ZDOSXTypesetConfigSheet::create(settings, world.environment());
    token = settings->observable()->addObserverBlock([this] { ++notifications; });
  }
  // Members are destroyed from the last to the first, so the token and the sheet go before the rig
  // gives up its own hold on the settings.
  std::shared_ptr<TypesetSettings> settings;
  std::unique_ptr<ZDOSXTypesetConfigSheet> sheet;
  std::shared_ptr<hxc::Deferred> token;
  int notifications = 0;
};

// One edge of the sheet: the settings it starts from, the world, the user's action, and what
// must hold afterwards.
struct TypesetConfigEdge {
  // Given to SCOPED_TRACE, so a failure inside the shared loop or in a check names the edge it
  // belongs to.
  char const* name;
  // Runs inside the change group of the settings helper, before the sheet exists.
  std::function<void(TypesetSettings&, TypesetParams&)> start;
  // May be null, which leaves the world as it is by default: outside the sandbox and without
  // auto-typeset.
  std::function<void(TypesetConfigTestWorld&)> world;
  // Has to lead to exactly one notification in total, since the loop checks that count for each
  // edge. An action may make further calls on the sheet as long as these don't notify.
  std::function<void(ZDOSXTypesetConfigSheet&)> act;
  std::function<void(TypesetSettings const&, TypesetParams const&, ZDOSXTypesetConfigSheet&)> check;
};

// The usual start for edges about manual options. Auto-sensing disables the option pop-ups, and
// live typesetting cuts the engine list down to the built-in engines, so both are turned off. The
// signature is that of an edge's start, so the function can stand in the table directly.
void typesetConfigManual(TypesetSettings& s, TypesetParams& p) {
  s.setAutosenseRequirementsOn(false);
  p.setBehaviour(zd::TypesetBehaviourManual);
}

} // namespace

TEST(TypesetConfigSheet, EachEdgeIsOneGroupedChangeWithOneNotification) {
  std::vector<TypesetConfigEdge> const edges = {
      {"built-in typesetter: live, build script cleared, only the built-in engines and Local",
       [](TypesetSettings& s, TypesetParams& p) {
         // Starting from manual with a build script makes both effects of the click visible.
         // Behaviour and script change together, yet the loop accepts one notification only, so
         // the sheet has to group the two writes.
         typesetConfigManual(s, p);
         p.setBuildScript("latexmk");
       },
       nullptr, [](ZDOSXTypesetConfigSheet& sheet) { typesetConfigClick(sheet.internalTypesetterRadioButton()); },
       [](TypesetSettings const&, TypesetParams const& p, ZDOSXTypesetConfigSheet& sheet) {
         EXPECT_EQ(p.behaviour(), zd::TypesetBehaviourLive);
         EXPECT_EQ(p.buildScript(), hxc::String());
         EXPECT_TRUE(sheet.live());
         EXPECT_FALSE(sheet.externalTypesetterRadioButton()->state());
         EXPECT_EQ(typesetConfigTitles(sheet.typesetEnginePopUpButton()),
                   (QStringList{"ZendriTeX (Legacy Mode)", "ZendriTeX (Unicode Mode)"}));
         // The title "Local" is there for display only. The list of locations behind the pop-up is
         // empty, so an index into the titles must not be used as an index into the locations.
         EXPECT_EQ(typesetConfigTitles(sheet.typesetLocationPopUpButton()), QStringList{"Local"});
         EXPECT_FALSE(sheet.typesetLocationPopUpButton()->enabled());
         EXPECT_TRUE(sheet.currentlyDisplayedLocations().empty());
         EXPECT_FALSE(sheet.formatPopUpButton()->choices().contains("ConTeXt"));
         EXPECT_EQ(typesetConfigTitles(sheet.wovenRFlavourPopUpButton()), QStringList{"None"});
         EXPECT_FALSE(sheet.autoTypesetCheckbox()->isControlEnabled());
         EXPECT_FALSE(sheet.shellEscapeCheckbox()->isControlEnabled());
         EXPECT_TRUE(sheet.bibEnginePopUpButton()->choices().contains("ZendriTeX Bib"));
       }},
      {"external typesetter from live with auto-typeset by default: automatic and local",
       [](TypesetSettings&, TypesetParams& p) { p.setBehaviour(zd::TypesetBehaviourLive); },
       [](TypesetConfigTestWorld& w) { w.alwaysAutoTypeset = true; },
       [](ZDOSXTypesetConfigSheet& sheet) { typesetConfigClick(sheet.externalTypesetterRadioButton()); },
       [](TypesetSettings const&, TypesetParams const& p, ZDOSXTypesetConfigSheet& sheet) {
         // On leaving live, the auto-typeset flag decides the behaviour and the sandbox flag
         // decides the location. Here auto-typeset is on and the sandbox off, which gives
         // automatic and local. The next two edges give manual and cloud, then manual and local.
         EXPECT_EQ(p.behaviour(), zd::TypesetBehaviourAutomatic);
         EXPECT_EQ(p.location(), zd::TypesetLocationLocal);
         EXPECT_FALSE(sheet.live());
         EXPECT_TRUE(sheet.externalTypesetterRadioButton()->state());
         EXPECT_TRUE(sheet.autoTypesetCheckbox()->state());
       }},
      {"external typesetter from live in the sandbox without auto-typeset: manual in the cloud",
       [](TypesetSettings&, TypesetParams& p) { p.setBehaviour(zd::TypesetBehaviourLive); },
       [](TypesetConfigTestWorld& w) { w.sandboxed = true; },
       [](ZDOSXTypesetConfigSheet& sheet) { typesetConfigClick(sheet.externalTypesetterRadioButton()); },
       [](TypesetSettings const&, TypesetParams const& p, ZDOSXTypesetConfigSheet&) {
         EXPECT_EQ(p.behaviour(), zd::TypesetBehaviourManual);
         EXPECT_EQ(p.location(), zd::TypesetLocationCloud);
       }},
      {"external typesetter from live outside the sandbox without auto-typeset: manual and local",
       [](TypesetSettings&, TypesetParams& p) { p.setBehaviour(zd::TypesetBehaviourLive); }, nullptr,
       [](ZDOSXTypesetConfigSheet& sheet) { typesetConfigClick(sheet.externalTypesetterRadioButton()); },
       [](TypesetSettings const&, TypesetParams const& p, ZDOSXTypesetConfigSheet&) {
         EXPECT_EQ(p.behaviour(), zd::TypesetBehaviourManual);
         EXPECT_EQ(p.location(), zd::TypesetLocationLocal);
       }},
      {"external typesetter pressed again: the build script is cleared, nothing else moves",
       [](TypesetSettings& s, TypesetParams& p) {
         // The project is external already, with values a switch from live would not give in this
         // world: that would be manual and local. Finding automatic and cloud unchanged afterwards
         // shows that the defaults are applied on leaving live and not on each press.
         typesetConfigManual(s, p);
         p.setBehaviour(zd::TypesetBehaviourAutomatic);
         p.setLocation(zd::TypesetLocationCloud);
         p.setBuildScript("latexmk");
       },
       [](TypesetConfigTestWorld& w) { w.alwaysAutoTypeset = false; },
       [](ZDOSXTypesetConfigSheet& sheet) { typesetConfigClick(sheet.externalTypesetterRadioButton()); },
       [](TypesetSettings const&, TypesetParams const& p, ZDOSXTypesetConfigSheet& sheet) {
         EXPECT_EQ(p.buildScript(), hxc::String());
         EXPECT_EQ(p.behaviour(), zd::TypesetBehaviourAutomatic);
         EXPECT_EQ(p.location(), zd::TypesetLocationCloud);
         EXPECT_TRUE(sheet.externalTypesetterRadioButton()->state());
       }},
      {"format ConTeXt: the engine pop-up offers ConTeXt alone, disabled",
       typesetConfigManual, nullptr,
       [](ZDOSXTypesetConfigSheet& sheet) { typesetConfigPick(sheet.formatPopUpButton(), "ConTeXt"); },
       [](TypesetSettings const&, TypesetParams const& p, ZDOSXTypesetConfigSheet& sheet) {
         // The single title "ConTeXt" is again for display only: the list of engines behind it is
         // empty for this format, as the test of selections outside a list asserts.
         EXPECT_EQ(p.format(), zd::TypesetFormatContext);
         EXPECT_EQ(typesetConfigTitles(sheet.typesetEnginePopUpButton()), QStringList{"ConTeXt"});
         EXPECT_FALSE(sheet.typesetEnginePopUpButton()->enabled());
       }},
      {"engine XeLaTeX",
       [](TypesetSettings& s, TypesetParams& p) {
         // The format is fixed to LaTeX so that the engine pop-up holds "XeLaTeX". With ConTeXt
         // the entry would be missing and the pick would fail.
         typesetConfigManual(s, p);
         p.setFormat(zd::TypesetFormatLatex);
       },
       nullptr, [](ZDOSXTypesetConfigSheet& sheet) { typesetConfigPick(sheet.typesetEnginePopUpButton(), "XeLaTeX"); },
       [](TypesetSettings const&, TypesetParams const& p, ZDOSXTypesetConfigSheet& sheet) {
         EXPECT_EQ(p.typesetEngine(), zd::TypesetEngineXe);
         EXPECT_EQ(typesetConfigSelected(sheet.typesetEnginePopUpButton()), "XeLaTeX");
       }},
      {"bibliography None: no runs, engine auto-sense",
       [](TypesetSettings& s, TypesetParams& p) {
         // Two named runs and an explicit engine are set so that both resets show. "None" is
         // stored as an empty list of runs, and the engine goes back to auto-sense instead of
         // keeping Biber.
         typesetConfigManual(s, p);
         p.setBibliographyRuns({zd::BibliographyRun::namedMultibibRun("primary"), zd::BibliographyRun::namedMultibibRun("secondary")});
         p.setBibliographyEngine(zd::BibliographyEngineBiber);
       },
       nullptr, [](ZDOSXTypesetConfigSheet& sheet) { typesetConfigPick(sheet.bibEnginePopUpButton(), "None"); },
       [](TypesetSettings const&, TypesetParams const& p, ZDOSXTypesetConfigSheet&) {
         EXPECT_TRUE(p.bibliographyRuns().empty());
         EXPECT_EQ(p.bibliographyEngine(), zd::BibliographyEngineAutoSense);
       }},
      {"bibliography BibTeX8 replaces several named runs by the one default run",
       [](TypesetSettings& s, TypesetParams& p) {
         typesetConfigManual(s, p);
         p.setBibliographyRuns({zd::BibliographyRun::namedMultibibRun("primary"), zd::BibliographyRun::namedMultibibRun("secondary")});
         p.setBibliographyEngine(zd::BibliographyEngineBiber);
       },
       nullptr, [](ZDOSXTypesetConfigSheet& sheet) { typesetConfigPick(sheet.bibEnginePopUpButton(), "BibTeX8"); },
       [](TypesetSettings const&, TypesetParams const& p, ZDOSXTypesetConfigSheet& sheet) {
         // The size is asserted first because the next line reads element 0. Two named runs go in
         // and one comes out, so picking an engine replaces the list and doesn't add to it.
         ASSERT_EQ(p.bibliographyRuns().size(), 1u);
         // The runs are held through pointers, so both sides are dereferenced to compare what they
         // hold and not where they live.
         EXPECT_EQ(*p.bibliographyRuns()[0], *zd::BibliographyRun::defaultBibliographyRun());
         EXPECT_EQ(p.bibliographyEngine(), zd::BibliographyEngineBibtex8);
         EXPECT_EQ(typesetConfigSelected(sheet.bibEnginePopUpButton()), "BibTeX8");
       }},
      {"woven R None: no woven R, flavour auto-sense",
       [](TypesetSettings& s, TypesetParams& p) {
         // Woven R is stored in two fields, a flag and a flavour, and one pick has to write both.
         // "None" clears the flag and also takes the flavour from Knitr back to auto-sense, so no
         // old flavour stays behind.
         typesetConfigManual(s, p);
         p.setContainsWovenR(true);
         p.setWovenRFlavour(zd::WovenRFlavourKnitr);
       },
       nullptr, [](ZDOSXTypesetConfigSheet& sheet) { typesetConfigPick(sheet.wovenRFlavourPopUpButton(), "None"); },
       [](TypesetSettings const&, TypesetParams const& p, ZDOSXTypesetConfigSheet&) {
         EXPECT_FALSE(p.containsWovenR());
         EXPECT_EQ(p.wovenRFlavour(), zd::WovenRFlavourAutoSense);
       }},
      {"woven R Sweave", typesetConfigManual, nullptr,
       [](ZDOSXTypesetConfigSheet& sheet) { typesetConfigPick(sheet.wovenRFlavourPopUpButton(), "Sweave"); },
       [](TypesetSettings const&, TypesetParams const& p, ZDOSXTypesetConfigSheet&) {
         // Picking a flavour also turns the flag on, so the user needs no separate step to say
         // that the project contains woven R.
         EXPECT_TRUE(p.containsWovenR());
         EXPECT_EQ(p.wovenRFlavour(), zd::WovenRFlavourSweave);
       }},
      {"a build script disables location, format, engine, bibliography, woven R and the index runs",
       typesetConfigManual, nullptr,
       [](ZDOSXTypesetConfigSheet& sheet) { typesetConfigPick(sheet.buildScriptPopUpButton(), "latexmk"); },
       [](TypesetSettings const&, TypesetParams const& p, ZDOSXTypesetConfigSheet& sheet) {
         EXPECT_EQ(p.buildScript(), hxc::String("latexmk"));
         // The script takes over the choices made in these five pop-ups. The build script pop-up
         // itself must stay enabled, or the user couldn't get back to "None", and shell escape
         // stays open as well.
         for (auto* popup : {sheet.typesetLocationPopUpButton(), sheet.formatPopUpButton(), sheet.typesetEnginePopUpButton(),
                             sheet.bibEnginePopUpButton(), sheet.wovenRFlavourPopUpButton()}) {
           EXPECT_FALSE(popup->enabled());
         }
         for (auto* box : sheet.indexCheckboxes()) EXPECT_FALSE(box->isControlEnabled());
         EXPECT_TRUE(sheet.buildScriptPopUpButton()->enabled());
         EXPECT_TRUE(sheet.shellEscapeCheckbox()->isControlEnabled());
       }},
      {"build script None enables them again",
       [](TypesetSettings& s, TypesetParams& p) {
         // Starts with a script stored, so the options are disabled when the sheet is made. The
         // title "None" must end up as an empty string and not as a script with that name.
         typesetConfigManual(s, p);
         p.setBuildScript("ePub");
       },
       nullptr, [](ZDOSXTypesetConfigSheet& sheet) { typesetConfigPick(sheet.buildScriptPopUpButton(), "None"); },
       [](TypesetSettings const&, TypesetParams const& p, ZDOSXTypesetConfigSheet& sheet) {
         EXPECT_EQ(p.buildScript(), hxc::String());
         for (auto* popup : {sheet.typesetLocationPopUpButton(), sheet.formatPopUpButton(), sheet.typesetEnginePopUpButton(),
                             sheet.bibEnginePopUpButton(), sheet.wovenRFlavourPopUpButton()}) {
           EXPECT_TRUE(popup->enabled());
         }
         for (auto* box : sheet.indexCheckboxes()) EXPECT_TRUE(box->isControlEnabled());
       }},
      {"the local build script, once reported, stores the reserved name", typesetConfigManual, nullptr,
       [](ZDOSXTypesetConfigSheet& sheet) {
         EXPECT_FALSE(sheet.buildScriptPopUpButton()->choices().contains("Local .zdbuild Script"));
         // This call only records that the script exists. The pop-up keeps its old entries until
         // configChanged rebuilds them, so a caller who reports the script has to see to a refresh
         // as well.
         sheet.setLocalBuildScriptExists(true);
         EXPECT_FALSE(sheet.buildScriptPopUpButton()->choices().contains("Local .zdbuild Script")); // until a refresh
         // No setting has changed at this point, so the refresh is asked for by hand. The edge
         // still allows one notification in all, which the pick uses up, so neither the report nor
         // the refresh may notify.
         sheet.configChanged();
         EXPECT_EQ(sheet.buildScriptPopUpButton()->choices().last(), "Local .zdbuild Script");
         typesetConfigPick(sheet.buildScriptPopUpButton(), "Local .zdbuild Script");
       },
       [](TypesetSettings const&, TypesetParams const& p, ZDOSXTypesetConfigSheet&) {
         // What is stored is the reserved name and not the title the user sees, so the title can
         // be reworded without touching saved projects.
         EXPECT_EQ(p.buildScript(), TypesetParams::localBuildScriptReservedName());
       }},
      {"auto-sense on disables every manual option but keeps the stored choices shown",
       [](TypesetSettings& s, TypesetParams& p) {
         // Each option gets a value of its own, so the check can tell a control that is disabled
         // but still shows the stored value from one that was reset.
         typesetConfigManual(s, p);
         p.setFormat(zd::TypesetFormatLatex);
         p.setTypesetEngine(zd::TypesetEnginePdf);
         p.setBuildScript("ePub");
         p.setShellEscape(true);
       },
       nullptr, [](ZDOSXTypesetConfigSheet& sheet) { typesetConfigClick(sheet.autoSenseCheckbox()); },
       [](TypesetSettings const& s, TypesetParams const&, ZDOSXTypesetConfigSheet& sheet) {
         EXPECT_TRUE(s.autosenseRequirementsOn());
         for (auto* popup : {sheet.typesetLocationPopUpButton(), sheet.formatPopUpButton(), sheet.typesetEnginePopUpButton(),
                             sheet.bibEnginePopUpButton(), sheet.wovenRFlavourPopUpButton(), sheet.buildScriptPopUpButton()}) {
           EXPECT_FALSE(popup->enabled());
         }
         EXPECT_FALSE(sheet.shellEscapeCheckbox()->isControlEnabled());
         EXPECT_FALSE(sheet.hideIntermediateFilesCheckbox()->isControlEnabled());
         for (auto* box : sheet.indexCheckboxes()) EXPECT_FALSE(box->isControlEnabled());
         // Auto-sensing covers the options below it, not the choice of typesetter or when to
         // typeset. Its own check box must stay enabled too, or it couldn't be turned off again.
         EXPECT_TRUE(sheet.internalTypesetterRadioButton()->isControlEnabled());
         EXPECT_TRUE(sheet.externalTypesetterRadioButton()->isControlEnabled());
         EXPECT_TRUE(sheet.autoSenseCheckbox()->isControlEnabled());
         EXPECT_TRUE(sheet.autoTypesetCheckbox()->isControlEnabled());
         EXPECT_EQ(typesetConfigSelected(sheet.buildScriptPopUpButton()), "ePub");
         EXPECT_EQ(typesetConfigSelected(sheet.formatPopUpButton()), "LaTeX");
         EXPECT_TRUE(sheet.shellEscapeCheckbox()->state());
       }},
      {"auto-typeset on", typesetConfigManual, nullptr,
       [](ZDOSXTypesetConfigSheet& sheet) { typesetConfigClick(sheet.autoTypesetCheckbox()); },
       [](TypesetSettings const&, TypesetParams const& p, ZDOSXTypesetConfigSheet&) {
         // The check box has no flag of its own: it stands for the behaviour, which goes from
         // manual to automatic.
         EXPECT_EQ(p.behaviour(), zd::TypesetBehaviourAutomatic);
       }},
      {"shell escape on", typesetConfigManual, nullptr,
       [](ZDOSXTypesetConfigSheet& sheet) { typesetConfigClick(sheet.shellEscapeCheckbox()); },
       [](TypesetSettings const&, TypesetParams const& p, ZDOSXTypesetConfigSheet&) { EXPECT_TRUE(p.shellEscape()); }},
      {"hidden intermediate files off",
       [](TypesetSettings& s, TypesetParams& p) {
         // The value is set to true first because the click toggles it. The edge then shows the
         // way from on to off.
         typesetConfigManual(s, p);
         p.setHiddenDirectory(true);
       },
       nullptr, [](ZDOSXTypesetConfigSheet& sheet) { typesetConfigClick(sheet.hideIntermediateFilesCheckbox()); },
       [](TypesetSettings const&, TypesetParams const& p, ZDOSXTypesetConfigSheet&) { EXPECT_FALSE(p.hiddenDirectory()); }},
      {"the Glossaries index run on", typesetConfigManual, nullptr,
       [](ZDOSXTypesetConfigSheet& sheet) { typesetConfigClick(sheet.indexCheckboxes()[2]); },
       [](TypesetSettings const&, TypesetParams const& p, ZDOSXTypesetConfigSheet& sheet) {
         // Index boxes are found by position, and position 2 stands for glossaries. A new box put
         // in before the others would shift the positions this test and the refresh test use.
         ASSERT_EQ(p.indexerRuns().size(), 1u);
         EXPECT_EQ(*p.indexerRuns()[0], *zd::IndexerRun::glossaries());
         EXPECT_TRUE(sheet.indexCheckboxes()[2]->state());
       }},
      {"the Acronyms index run off",
       [](TypesetSettings& s, TypesetParams& p) {
         // Position 7 stands for acronyms. A second run is stored beside it to show that clearing
         // one box removes its run alone and leaves the symbols run in the list.
         typesetConfigManual(s, p);
         p.setIndexerRuns({zd::IndexerRun::acronyms(), zd::IndexerRun::symbols()});
       },
       nullptr, [](ZDOSXTypesetConfigSheet& sheet) { typesetConfigClick(sheet.indexCheckboxes()[7]); },
       [](TypesetSettings const&, TypesetParams const& p, ZDOSXTypesetConfigSheet&) {
         ASSERT_EQ(p.indexerRuns().size(), 1u);
         EXPECT_EQ(*p.indexerRuns()[0], *zd::IndexerRun::symbols());
       }},
  };
  // Each edge gets its own world, settings and sheet, so no edge depends on what an earlier one
  // left behind and the order in the table doesn't matter.
  for (auto const& edge : edges) {
    SCOPED_TRACE(edge.name);
    TypesetConfigTestWorld world;
    // Has to come before the rig, because the rig makes the sheet, which may ask for the flags
    // while it is being built.
    if (edge.world) edge.world(world);
    TypesetConfigRig rig(typesetConfigTestSettings(edge.start), world);
    ASSERT_NE(rig.sheet, nullptr);
    edge.act(*rig.sheet);
    // Zero would mean that the action changed nothing, and two or more that its writes were not
    // grouped. The count is read before the check runs, so only the action can have added to it.
    EXPECT_EQ(rig.notifications, 1);
    edge.check(*rig.settings, *rig.settings->params(), *rig.sheet);
  }
}

// Guards against a project's files going to a cloud typesetter nobody set: without one (the
// tests' deployment sets none) the location is shown as not configured, and choosing it changes
// nothing.
TEST(TypesetConfigSheet, AnUnconfiguredCloudTypesetterIsShownButNotTaken) {
  TypesetConfigTestWorld world;
  TypesetConfigRig rig(typesetConfigTestSettings(typesetConfigManual), world);
  ASSERT_NE(rig.sheet, nullptr);
  // The answer comes from the deployment and not from the test's world. It is checked first
  // because the rest of the test only holds when no cloud typesetter is set.
  EXPECT_FALSE(ZDOSXTypesetConfigSheet::cloudTypesetterConfigured());
  typesetConfigPick(rig.sheet->typesetLocationPopUpButton(), "Cloud (not configured)");
  EXPECT_EQ(rig.notifications, 0);
  EXPECT_EQ(rig.settings->params()->location(), zd::TypesetLocationLocal);
  // The helper has already moved the combo box to the cloud entry, and no notification came that
  // could have caused a refresh. The sheet must therefore put the selection back to "Local"
  // itself, or it would show a location that isn't stored.
  EXPECT_EQ(typesetConfigSelected(rig.sheet->typesetLocationPopUpButton()), "Local");
}

TEST(TypesetConfigSheet, TheRefreshShowsTheSettingsAndFollowsChangesMadeElsewhere) {
  TypesetConfigTestWorld world;
  TypesetConfigRig rig(typesetConfigTestSettings([](TypesetSettings& s, TypesetParams& p) {
                         typesetConfigManual(s, p);
                         p.setFormat(zd::TypesetFormatLatex);
                         p.setTypesetEngine(zd::TypesetEngineXe);
                         p.setShellEscape(true);
                         p.setHiddenDirectory(true);
                         p.setBibliographyRuns({zd::BibliographyRun::defaultBibliographyRun()});
                         p.setBibliographyEngine(zd::BibliographyEngineBiber);
                         p.setContainsWovenR(true);
                         p.setWovenRFlavour(zd::WovenRFlavourKnitr);
                         // The runs are stored in this order, but the boxes are shown by their own
                         // positions: nomenclature is position 3 and acronyms position 7, which
                         // gives the pattern expected further down.
                         p.setIndexerRuns({zd::IndexerRun::nomenclature(), zd::IndexerRun::acronyms()});
                       }),
                       world);
  auto& sheet = *rig.sheet;
  EXPECT_FALSE(sheet.live());
  EXPECT_TRUE(sheet.externalTypesetterRadioButton()->state());
  EXPECT_FALSE(sheet.autoSenseCheckbox()->state());
  EXPECT_FALSE(sheet.autoTypesetCheckbox()->state());
  EXPECT_TRUE(sheet.shellEscapeCheckbox()->state());
  EXPECT_TRUE(sheet.hideIntermediateFilesCheckbox()->state());
  EXPECT_EQ(typesetConfigTitles(sheet.typesetLocationPopUpButton()), (QStringList{"Local", "Cloud (not configured)"}));
  EXPECT_EQ(typesetConfigSelected(sheet.typesetLocationPopUpButton()), "Local");
  EXPECT_EQ(typesetConfigTitles(sheet.formatPopUpButton()), (QStringList{"Auto-Sense", "ConTeXt", "LaTeX", "Plain TeX"}));
  EXPECT_EQ(typesetConfigSelected(sheet.formatPopUpButton()), "LaTeX");
  // The list is compared as a whole, so the order counts too. With LaTeX outside live typesetting
  // the two built-in engines stand first and the external ones follow.
  EXPECT_EQ(typesetConfigTitles(sheet.typesetEnginePopUpButton()),
            (QStringList{"ZendriTeX (Legacy Mode)", "ZendriTeX (Unicode Mode)", "pdfLaTeX", "LaTeX→dvipdfm", "XeLaTeX",
                         "LaTeX→dvips→ps2pdf", "pLaTeX→dvipdfmx", "LuaLaTeX"}));
  EXPECT_EQ(typesetConfigSelected(sheet.typesetEnginePopUpButton()), "XeLaTeX");
  EXPECT_EQ(typesetConfigTitles(sheet.bibEnginePopUpButton()), (QStringList{"None", "Auto-Sense", "BibTeX", "Biber", "BibTeX8"}));
  EXPECT_EQ(typesetConfigSelected(sheet.bibEnginePopUpButton()), "Biber");
  EXPECT_EQ(typesetConfigTitles(sheet.wovenRFlavourPopUpButton()), (QStringList{"None", "Auto-Sense", "Sweave", "Knitr"}));
  EXPECT_EQ(typesetConfigSelected(sheet.wovenRFlavourPopUpButton()), "Knitr");
  EXPECT_EQ(typesetConfigTitles(sheet.buildScriptPopUpButton()), (QStringList{"None", "ePub", "latexmk"}));
  EXPECT_EQ(typesetConfigSelected(sheet.buildScriptPopUpButton()), "None");
  std::vector<bool> shown;
  // The states are gathered into one vector so that a wrong box shows up together with all its
  // neighbours in a single failure message.
  for (auto* box : sheet.indexCheckboxes()) shown.push_back(box->state());
  EXPECT_EQ(shown, (std::vector<bool>{false, false, false, true, false, false, false, true}));
  EXPECT_TRUE(sheet.typesetEnginePopUpButton()->enabled());

  // A change made elsewhere (the typeset menu, another window) shows at once.
  rig.settings->params()->setBehaviour(zd::TypesetBehaviourLive);
  // The change was made on the settings and configChanged is not called here, so the sheet must
  // observe the settings and refresh before the setter returns.
  EXPECT_TRUE(sheet.live());
  EXPECT_EQ(typesetConfigTitles(sheet.typesetEnginePopUpButton()),
            (QStringList{"ZendriTeX (Legacy Mode)", "ZendriTeX (Unicode Mode)"}));
  // "XeLaTeX" isn't in the shortened live list, so the pop-up can't go on showing it and falls to
  // the first entry. The bibliography pop-up likewise leaves "Biber" for the built-in entry.
  EXPECT_EQ(typesetConfigSelected(sheet.typesetEnginePopUpButton()), "ZendriTeX (Legacy Mode)");
  EXPECT_EQ(typesetConfigSelected(sheet.bibEnginePopUpButton()), "ZendriTeX Bib");
  EXPECT_FALSE(sheet.bibEnginePopUpButton()->enabled());
}

// The refresh moves pop-up selections and must not write them back: a project with several
// named bibliography runs keeps them when the sheet is made and refreshed.
TEST(TypesetConfigSheet, SelectionsOutsideAListAndRefreshesWriteNothing) {
  TypesetConfigTestWorld world;
  auto runs = TypesetParams::BibliographyRuns{zd::BibliographyRun::namedMultibibRun("primary"),
                                              zd::BibliographyRun::namedMultibibRun("secondary")};
  auto settings = typesetConfigTestSettings([&](TypesetSettings& s, TypesetParams& p) {
    typesetConfigManual(s, p);
    p.setBibliographyRuns(runs);
    p.setBibliographyEngine(zd::BibliographyEngineBibtex);
  });
  // The observer is added before the sheet is made, so a write during creation would be counted as
  // well as one during the two refreshes.
  int notifications = 0;
  auto token = settings->observable()->addObserverBlock([&] { ++notifications; });
  auto sheet = ZDOSXTypesetConfigSheet::create(settings, world.environment());
  sheet->configChanged();
  sheet->configChanged();
  EXPECT_EQ(notifications, 0);
  // Picking a bibliography engine replaces the named runs by one default run, as the table shows.
  // A refresh that passed for a pick would therefore lose these two runs, which is why they are
  // compared here and not just the engine.
  EXPECT_EQ(settings->params()->bibliographyRuns(), runs);
  EXPECT_EQ(typesetConfigSelected(sheet->bibEnginePopUpButton()), "BibTeX");

  // Live: the location pop-up shows "Local" with no location behind it.
  settings->params()->setBehaviour(zd::TypesetBehaviourLive);
  // Changing the behaviour notifies by itself, so the counter starts again from zero before the
  // selections are tried.
  notifications = 0;
  ASSERT_TRUE(sheet->currentlyDisplayedLocations().empty());
  ASSERT_EQ(sheet->typesetLocationPopUpButton()->choices().size(), 1);
  // Index 0 is valid for the titles but not for the empty list of locations. The selection is
  // tried through the signal and then by calling the handler directly, since the handler has to
  // check the index against the list it reads from.
  sheet->typesetLocationPopUpButton()->popupButton()->setCurrentIndex(0);
  emit sheet->typesetLocationPopUpButton()->popupButton()->activated(0);
  sheet->typesetLocationMenuSelected();
  // With ConTeXt (which live typesetting does not offer) the engine list is empty too.
  settings->groupChanges([&] {
    // Leaving live and choosing ConTeXt belong in one group, so observers see the final pair and
    // no state in between.
    settings->params()->setBehaviour(zd::TypesetBehaviourManual);
    settings->params()->setFormat(zd::TypesetFormatContext);
  });
  notifications = 0;
  // Remembered after the format has changed, so the comparison at the end covers the engine
  // selection alone.
  zd::TypesetEngine const engine = settings->params()->typesetEngine();
  ASSERT_TRUE(sheet->currentlyDisplayedEngines().empty());
  sheet->typesetEngineMenuSelected();
  // An empty pop-up's selection points nowhere.
  ZDOSXPopupButton empty(hxc::Rect(0, 0, 10, 24), {});
  // With no entries there is no index to give, so the pop-up answers with its constant for no
  // selection. Callers must test for it before they use the result as an index.
  EXPECT_EQ(empty.selectedChoice(), ZDOSXPopupButton::kNoSelection);
  empty.setChoices({});
  EXPECT_EQ(notifications, 0);
  EXPECT_EQ(settings->params()->format(), zd::TypesetFormatContext);
  EXPECT_EQ(settings->params()->typesetEngine(), engine);
}

TEST(TypesetConfigSheet, LiveTypesettingUnavailableAndTheSandboxedTexts) {
  TypesetConfigTestWorld world;
  TypesetConfigRig rig(typesetConfigTestSettings([](TypesetSettings&, TypesetParams& p) {
                         p.setBehaviour(zd::TypesetBehaviourLive);
                       }),
                       world);
  auto& sheet = *rig.sheet;
  EXPECT_EQ(sheet.builtinTypesetterLabel()->text(), sheet.liveTypesetAvailableText());
  // Only the control and its text change. The project's behaviour isn't touched, so a project that
  // is already live keeps its setting.
  sheet.setLiveTypesetAvailable(false);
  EXPECT_FALSE(sheet.internalTypesetterRadioButton()->isControlEnabled());
  EXPECT_EQ(sheet.builtinTypesetterLabel()->text(), sheet.liveTypesetUnavailableText());
  // The two spaces after the full stop are part of the expected text. Tidying them in the sheet
  // makes this line fail.
  EXPECT_TRUE(sheet.builtinTypesetterLabel()->text().contains("document.  We are"));
  EXPECT_TRUE(sheet.live()); // the project stays live until the user leaves it
  EXPECT_TRUE(sheet.externalTypesetterRadioButton()->isControlEnabled());
  // The way out of live must work even while live typesetting is unavailable. With both flags of
  // the world off, it leads to manual.
  typesetConfigClick(sheet.externalTypesetterRadioButton());
  EXPECT_EQ(rig.settings->params()->behaviour(), zd::TypesetBehaviourManual);
  sheet.setLiveTypesetAvailable(true);
  EXPECT_TRUE(sheet.internalTypesetterRadioButton()->isControlEnabled());
  EXPECT_EQ(sheet.externalTypesetterRadioButton()->button()->text(), "External Typesetter");
  // The sheet isn't shown in this test, so isVisible would be false for each child. isVisibleTo
  // asks whether the box would show if the sheet did.
  EXPECT_TRUE(sheet.autoTypesetCheckbox()->isVisibleTo(&sheet));

  TypesetConfigTestWorld sandbox;
  sandbox.sandboxed = true;
  TypesetConfigRig boxed(typesetConfigTestSettings(), sandbox);
  EXPECT_TRUE(boxed.sheet->sandboxed());
  EXPECT_EQ(boxed.sheet->externalTypesetterRadioButton()->button()->text(), "Cloud Typesetter");
  EXPECT_FALSE(boxed.sheet->autoTypesetCheckbox()->isVisibleTo(boxed.sheet.get()));
  std::vector<QString> texts;
  // A std::function is used because the lambda calls itself, which needs a name declared before
  // the body. The walk goes through all descendants, whether or not they are visible.
  std::function<void(QObject*)> collect = [&](QObject* object) {
    if (auto* label = dynamic_cast<ZDOSXLabel*>(object)) texts.push_back(label->text());
    for (QObject* child : object->children()) collect(child);
  };
  collect(boxed.sheet.get());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Traditional · Hosted in Cloud"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Texlive, hosted on our free cloud servers."), texts.end());
  // As the walk also gathers hidden labels, a missing text means that the sandboxed sheet has no
  // label with this explanation, not merely that one is hidden.
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "Automatically start a typeset when typing is paused."), texts.end());
}

TEST(TypesetConfigSheet, TheSummaryTableIsRebuiltOnlyForADifferentSummary) {
  TypesetConfigTestWorld world;
  TypesetConfigRig rig(typesetConfigTestSettings(), world);
  auto& sheet = *rig.sheet;
  // Making the sheet may already have counted rebuilds, so the test works with differences from
  // this value.
  uint64_t const start = sheet.summaryRebuilds();
  // A new sheet's summary is empty, so an empty one is no change and causes no rebuild.
  sheet.updateSummary({});
  EXPECT_EQ(sheet.summaryRebuilds(), start);
  ZDOSXTypesetConfigSheet::Summary const summary{"Typeset with pdfLaTeX", "Bibliography with BibTeX (1 run)", "Index with makeindex"};
  sheet.updateSummary(summary);
  sheet.updateSummary(summary);
  // A separate copy with equal lines must not cause a rebuild either, so the comparison goes by
  // content. Three calls with the same three lines add one to the counter.
  sheet.updateSummary(ZDOSXTypesetConfigSheet::Summary(summary));
  EXPECT_EQ(sheet.summaryRebuilds(), start + 1);
  auto const& rows = sheet.summaryTable()->rootRow()->childRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1]->primaryCell()->title(), "Bibliography with BibTeX (1 run)");
  EXPECT_FALSE(rows[1]->selectable());
  EXPECT_EQ(rows[1]->rowHeight(), (std::pair<bool, double>{true, 26}));
  // One line of three differs, and the whole table is rebuilt once: the counter goes from start +
  // 1 to start + 2. The single line that follows takes it to start + 3.
  sheet.updateSummary({"Typeset with pdfLaTeX", "Bibliography with Biber (1 run)", "Index with makeindex"});
  EXPECT_EQ(sheet.summaryRebuilds(), start + 2);
  sheet.updateSummary({"Typeset with pdfLaTeX"});
  EXPECT_EQ(sheet.summaryRebuilds(), start + 3);
  EXPECT_EQ(sheet.summaryTable()->rootRow()->childRows().size(), 1u);
  auto cell = std::make_shared<ZDOSXTypesetConfigSummaryCellData>("Typeset with pdfLaTeX");
  ZDOSXTypesetConfigSummaryCellView view(hxc::Rect(0, 0, 300, ZDOSXTypesetConfigSummaryCellView::defaultHeight()), cell);
  EXPECT_EQ(view.titleField()->text(), "Typeset with pdfLaTeX");
  EXPECT_EQ(view.data(), cell);
  // A cell of the general type isn't the kind this view shows. It is refused with false, and the
  // view keeps the cell it had, pointer and all.
  EXPECT_FALSE(view.setObjectValue(std::make_shared<ZDOSXTableCellData>("other", QImage())));
  EXPECT_EQ(view.data(), cell);
}

TEST(TypesetConfigSheet, ConfigurationItemHeights) {
  auto* control = new ZDOSXView(hxc::Rect(3, 4, 10, 20));
  ZDOSXTypesetConfigItemView plain("Engine", QString(), control, 600);
  // With no explanation to make room for, the item takes the least height, 40, although its
  // control is only 20 high.
  EXPECT_EQ(plain.requiredHeight(), 40);
  EXPECT_TRUE(plain.tessellation()->headTiles().empty());
  // The item sets the control's width itself: 600 / 2.5 - 10 = 230, whatever the control had
  // before, here 10.
  EXPECT_EQ(control->frame().size.width, 600 / 2.5 - 10);
  // An empty title makes no label at all, so callers must expect null from titleLabel. An
  // explanation of one word still fits into the least height.
  ZDOSXTypesetConfigItemView untitled(QString(), "Short.", new ZDOSXView(), 600);
  EXPECT_EQ(untitled.titleLabel(), nullptr);
  EXPECT_EQ(untitled.requiredHeight(), 40);
  QString const longText = QString("A long explanation that wraps onto many lines. ").repeated(12);
  ZDOSXTypesetConfigItemView wordy("Title", longText, new ZDOSXView(), 600);
  // The height is measured with the label's own font at the full width of 600, so the test holds
  // on machines whose fonts differ.
  double const expected = wordy.explanationLabel()->font()->heightOfTextWithWidth(longText, 600);
  // Makes sure that the text really needs more than the least height. Otherwise the comparison
  // below would say nothing about growing.
  EXPECT_GT(expected, 40);
  EXPECT_EQ(wordy.requiredHeight(), expected);
}

TEST(TypesetConfigSheet, ThePresenterBeginsOneSheetPerWindowAndItEndsAsDoneOrCancelled) {
  TypesetConfigTestWorld world;
  ZDOSXTypesetConfigSheetPresenter presenter(world.environment());
  auto settings = typesetConfigTestSettings();
  zdui::appkit::Window window(hxc::Rect(0, 0, 900, 700), zdui::appkit::kWindowStyleMaskTitled);
  window.show();
  // All completions write into this one vector. At the end it holds exactly two codes, which also
  // proves that the refused begin without a window didn't call its completion.
  std::vector<int64_t> codes;
  EXPECT_FALSE(presenter.beginSheetForWindow(nullptr, settings, [&](int64_t code) { codes.push_back(code); }));
  // No sheet exists yet. The presenter has to keep the summary and hand it to the sheet it makes
  // later, which is checked after the begin.
  presenter.updateSummary({"Typeset with ZendriTeX"});
  ASSERT_TRUE(presenter.beginSheetForWindow(&window, settings, [&](int64_t code) { codes.push_back(code); }));
  auto* sheet = presenter.sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(presenter.currentlyShowing());
  EXPECT_EQ(sheet->summary(), ZDOSXTypesetConfigSheet::Summary{"Typeset with ZendriTeX"});
  EXPECT_FALSE(presenter.beginSheetForWindow(&window, settings, nullptr)); // the window shows it already
  typesetConfigClick(sheet->closeButton());
  EXPECT_FALSE(presenter.currentlyShowing());
  ASSERT_TRUE(presenter.beginSheetForWindow(&window, settings, [&](int64_t code) { codes.push_back(code); }));
  // The presenter keeps its sheet after closing and begins the same one again, so the pointer
  // taken above stays valid for the rest of the test.
  EXPECT_EQ(presenter.sheet(), sheet);
  QTest::keyClick(sheet, Qt::Key_Escape);
  // The codes come in the order of the endings: the close button gives -1002 and the Escape key
  // -1001.
  EXPECT_EQ(codes, (std::vector<int64_t>{-1002, -1001}));

  // The sheet is closed by now but still alive in the presenter, so its actions can be called
  // directly. None of these four uses needs a sender, hence the null arguments.
  sheet->jumpToBundleManagerButtonPressed(nullptr);
  sheet->jumpToTexlivePreferencesButtonPressed(nullptr);
  sheet->buildScriptsLearnMoreButtonPressed(nullptr);
  sheet->addEditBuildScripts(nullptr);
  EXPECT_EQ(world.bundlePaneOpenings, 1);
  EXPECT_EQ(world.distributionPaneOpenings, 1);
  ASSERT_EQ(world.openedURLs.size(), 2u);
  // The help page was asked for first and the scripts folder second. The folder arrives as a plain
  // path from the world and is opened as a file URL.
  EXPECT_EQ(world.openedURLs[0], ZDOSXTypesetConfigSheet::buildScriptsHelpURL());
  EXPECT_EQ(world.openedURLs[1], QUrl::fromLocalFile("/tmp/zendri-build-scripts"));
}

// The typeset bar's settings button begins the sheet over the bar's settings on the bar's
// window; the bar's summary and flags reach the sheet.
TEST(TypesetConfigSheet, TheTypesetBarOpensTheSheetThroughThePresenter) {
  TypesetConfigTestWorld world;
  auto presenter = std::make_shared<ZDOSXTypesetConfigSheetPresenter>(world.environment());
  auto settings = typesetConfigTestSettings([](TypesetSettings&, TypesetParams& p) { p.setBehaviour(zd::TypesetBehaviourLive); });
  // The factory returns a raw pointer, so the test takes ownership here and keeps it even while
  // the bar sits inside the window.
  std::unique_ptr<ZDOSXTypesetBar> bar(ZDOSXTypesetBar::create(settings, false));
  ASSERT_NE(bar, nullptr);
  bar->setTypesetSettings(settings); // as the window controller does
  bar->setSheetHandler(presenter);
  bar->settingsButtonPressed(); // in no window: nothing
  EXPECT_EQ(presenter->sheet(), nullptr);
  // Set before any sheet exists, like the displayed configuration below. Both must still reach the
  // sheet when the button opens it, which the checks after the click show.
  bar->setLiveTypesetAvailable(false);
  auto config = std::make_shared<zd::TypesetConfig>();
  // Here init answers null on success and an error otherwise, so the assertion compares with
  // nullptr.
  ASSERT_EQ(config->init(settings->params(), true, true), nullptr);
  bar->setDisplayedConfiguration(config);

  zdui::appkit::Window window(hxc::Rect(100, 100, 900, 700), zdui::appkit::kWindowStyleMaskTitled);
  window.contentView()->addSubview(bar.get());
  bar->setFrame(hxc::Rect(10, 10, bar->currentWidth(), 24));
  window.show();
  QTest::mouseClick(bar->settingsView()->button(), Qt::LeftButton);
  ASSERT_NE(presenter->sheet(), nullptr);
  EXPECT_TRUE(presenter->configurationSheetShowing());
  EXPECT_EQ(presenter->sheet()->settings(), settings);
  EXPECT_EQ(presenter->sheet()->summary(), config->summary());
  EXPECT_FALSE(presenter->sheet()->internalTypesetterRadioButton()->isControlEnabled());
  EXPECT_EQ(presenter->sheet()->sheetParent(), &window);
  // Ends the sheet before the window it hangs on goes out of scope.
  presenter->sheet()->closeSheetAsDone();
  // The window is declared after the bar and so destroyed before it. A Qt parent deletes its
  // children, so the bar has to leave the window first, as the unique_ptr still owns it.
  bar->removeFromSuperview();
}

// Choosing the external distribution in the sheet turns a live project into one the typeset
// controller runs on TeX Live: the sensed engine is pdfLaTeX, the controller hands the run to
// its external job, and (with pdflatex installed) the PDF is written by TeX Live.
TEST(TypesetConfigSheet, ChoosingTheExternalDistributionMakesTheControllerRunTexLive) {
  zd::test::ScratchFolder folder;
  std::string const root = folder.path("paper.tex");
  zd::test::writeFile(root, "\\documentclass{article}\n\\begin{document}\nTypeset by the distribution.\n\\end{document}\n");
  auto settings = typesetConfigTestSettings([](TypesetSettings&, TypesetParams& p) { p.setBehaviour(zd::TypesetBehaviourLive); });
  // Decides only whether the real run at the end takes place. The route up to the sensed engine is
  // checked on every machine.
  bool const texlive = std::filesystem::exists("/usr/bin/pdflatex");

  auto delegate = std::make_shared<zd::test::ControllerRecordingDelegate>();
  auto workspace = std::make_shared<zd::test::ControllerHashWorkspace>();
  auto controller = std::make_shared<zd::TypesetController>();
  std::vector<zd::TypesetEngine> externalJobs;
  zd::TypesetControllerEnvironment environment;
  // Answered with true even where TeX Live is missing, so that the choice of route doesn't depend
  // on the machine.
  environment.texliveAvailable = [] { return true; };
  environment.jobFactory = [&](std::shared_ptr<zd::WorkspaceFileSet> const& fileSet,
                               std::shared_ptr<zd::TypesetConfig> const& config) -> std::shared_ptr<zd::TypesetJob> {
    // The engine is noted before the job is built, so the list shows how often the controller took
    // the external route and with which engine.
    externalJobs.push_back(config->params()->typesetEngine());
    auto job = std::make_shared<zd::LocalTypesetJob>();
    job->safeInit(fileSet, config);
    job->setTypesetter(std::make_shared<zd::TexliveTypesetter>());
    return job;
  };
  ASSERT_EQ(controller->safeInit(settings, delegate, environment), nullptr);
  auto traits = std::make_shared<zd::HandSetTypesetTraits>();
  // The traits are set by hand, so the sensor works from LaTeX alone and its answer doesn't depend
  // on a scan of the source.
  traits->require(zd::kTraitLatex);
  auto sensor = controller->typesetConfigAutosensor();
  sensor->setTraits(traits);
  sensor->setTexliveAvailableLocally(true);
  // The starting point for comparison: while the project is live, the sensor picks a built-in
  // engine. The pdfLaTeX found later is then due to the click and nothing else.
  EXPECT_TRUE(zd::typesetEngineIsZendriTeXFamily(sensor->config()->params()->typesetEngine()));

  TypesetConfigTestWorld world;
  TypesetConfigRig rig(settings, world);
  typesetConfigClick(rig.sheet->externalTypesetterRadioButton());
  EXPECT_EQ(rig.notifications, 1);
  // What the workspace controller stores in the project record, read back as a reopened project would.
  auto reread = std::make_shared<TypesetSettings>();
  // Goes through JSON into new settings, so the two values checked next are known to be saved and
  // not just held in memory.
  ASSERT_EQ(reread->initWithJSONRepresentation(settings->jsonRepresentation()), nullptr);
  EXPECT_EQ(reread->params()->behaviour(), zd::TypesetBehaviourManual);
  EXPECT_EQ(reread->params()->location(), zd::TypesetLocationLocal);

  // The workspace controller hands the sensor the changed settings and pushes the new configuration.
  sensor->setSettings(settings);
  auto const config = sensor->config();
  EXPECT_EQ(config->params()->typesetEngine(), zd::TypesetEnginePdf);
  EXPECT_EQ(config->params()->location(), zd::TypesetLocationLocal);
  if (!texlive) {
    // The skip leaves the test here, and failures recorded above still count.
    GTEST_SKIP() << "pdflatex is not installed: the route was checked, the run is not";
  }
  zd::TypesetControllerConfig controllerConfig;
  controllerConfig.typesetConfig = config;
  controllerConfig.fileSet = zd::test::typesetTestFileSet(workspace, {hxc::String(root)});
  controllerConfig.workspaceFolder = hxc::String(folder.root());
  controller->setConfiguration(controllerConfig);
  std::shared_ptr<zd::TypesetJob> finished;
  bool done = false;
  controller->initiateTypesetCompletion(zd::TypesetBehaviourManual, [&](std::shared_ptr<zd::TypesetJob> const& job) {
    // The job is stored before the flag is set, so whoever sees done as true also finds the job.
    finished = job;
    done = true;
  });
  // The loop has to be run for the completion to arrive, as a blocking wait would hold it up. The
  // limit is 25 seconds, and a timeout is recorded but doesn't end the test: the later assertion
  // on the finished job does.
  EXPECT_TRUE(zd::test::runMainLoopUntil([&] { return done; }, std::chrono::milliseconds(25000)));
  // The completion may come before the controller has dealt with the results, so the test waits
  // for that before it looks at the job and the PDF.
  controller->waitForResultHandling();
  // Exactly one entry is expected: a second run or another engine would fail here.
  ASSERT_EQ(externalJobs, std::vector<zd::TypesetEngine>{zd::TypesetEnginePdf});
  ASSERT_NE(finished, nullptr);
  EXPECT_EQ(finished->status(), zd::TypesetJobStatusCompleted);
  EXPECT_FALSE(zd::test::readFile(folder.path("paper.pdf")).empty());
}

// The buttons beside the typesetters' names (they open the typesetting preferences) showed the
// issue list's red "Log" badge, which read as a failed typeset: they show the preferences'
// typesetting picture.
TEST(TypesetConfigSheet, TheManageButtonsShowThePreferencesPicture) {
  TypesetConfigTestWorld world;
  TypesetConfigRig rig(typesetConfigTestSettings(), world);
  ASSERT_NE(rig.sheet, nullptr);
  auto image = zd::ArtworkManager::globalManager()->prefsTypesetPane();
  ASSERT_TRUE(image && image->platformImage());
  // The picture goes through a QIcon at 16 by 16 just like the buttons' own, so both are scaled in
  // the same way. Both are then converted to one format, since QImage comparison also depends on
  // the format.
  QImage const expected = QIcon(QPixmap::fromImage(zdui::appkit::imageFromPlatformImage(*image->platformImage())))
                              .pixmap(QSize(16, 16))
                              .toImage()
                              .convertToFormat(QImage::Format_ARGB32);
  int buttons = 0;
  for (auto* button : rig.sheet->findChildren<QToolButton*>()) {
    // The tool tip's beginning is what marks the buttons meant here. Other tool buttons in the
    // sheet are passed over.
    if (!button->toolTip().startsWith(QStringLiteral("Manage installation"))) continue;
    ++buttons;
    QImage const shown = button->icon().pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown, expected) << button->toolTip().toStdString();
  }
  // Without this count the test would pass if the tool tips were reworded and the loop compared
  // nothing.
  EXPECT_EQ(buttons, 2);
}

