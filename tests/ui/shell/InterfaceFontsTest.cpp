// The program's windows on the interface fonts people have: Noto Sans (KDE Plasma, and Debian
// desktops with fonts-noto-core), Cantarell (GNOME) and DejaVu Sans (a bare Debian), each made
// the application's font before the program's own start-up, as a desktop whose interface font
// it is. The Organiser, the project window (typesetting by hand and live, at each size scale of
// the appearance, every tab of its tab views), the typeset configuration sheet, the symbol
// palette and every pane and tab of the preferences are opened as a person opens them, and every
// visible label, badge, button and field that holds a text must show it whole.
//
// Regression: the typeset bar's kind badge, the palette's group headers and the sheet's "LIVE"
// badge were 16 points high; Noto Sans's line at the normal size is 17, and a label whose frame
// is shorter than its line showed nothing at all. The sidebar's word count read "1..." once a
// few words were typed under Noto Sans: its tile was as wide as the advance of "164", and the 4
// reaches past it.
//
// Each case runs in a process of its own (one CTest entry per case), so that the font is the
// application's from the first view on. A font the machine lacks skips its case, saying so.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPointer>
#include <QTest>
#include <QTextCursor>
#include <set>
#include <string>
#include <vector>

#include "core/settings/Settings.h"
#include "core/typeset/TypesetController.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetSettings.h"
#include "core/workspace/WorkspaceController.h"
#include "tests/ui/kit/ShownTextWalk.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXEditorToolbar.h"
#include "ui/editor/ZDOSXPalette.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/multipane/ZDOSXMultipaneView.h"
#include "ui/kit/popovers/ZDOSXPopover.h"
#include "ui/kit/tabs/ZDOSXTabView.h"
#include "ui/organiser/ZDOSXOrganiser.h"
#include "ui/preferences/ZDOSXPreferences.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/projectwindow/ZDOSXProjectWindowToolbar.h"
#include "ui/projectwindow/ZDOSXTypesetBar.h"
#include "ui/projectwindow/ZDOSXTypesetConfigSheet.h"
#include "ui/shared/ZDOSXPreferencesSet.h"
#include "ui/shared/ZDOSXTypesetBarViews.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/sidebar/ZDOSXProjectSidebarContentsView.h"
#include "ui/sidebar/ZDOSXProjectSidebarStats.h"
#include "ui/sidebar/ZDOSXProjectSidebarSearchView.h"
#include "ui/sidebar/ZDOSXProjectTextSearchView.h"

namespace {

using zd::ui::AppAppearance;

class InterfaceFonts : public ZendriApplicationFixture {
protected:
  void TearDown() override {
    ZendriApplicationFixture::TearDown();
    if (_changedFont) {
      QGuiApplication::setFont(_previousFont);
      AppAppearance::defaultAppearance().recalulateFontsForNewSizeScale();
    }
  }

  // Makes the family the application's font; false when the machine does not have it.
  bool useFont(QString const& family) {
    if (!QFontDatabase::hasFamily(family) || QFontInfo(QFont(family)).family() != family) {
      return false;
    }
    _previousFont = QGuiApplication::font();
    _changedFont = true;
    QFont font = _previousFont;
    font.setFamily(family);
    QGuiApplication::setFont(font);
    AppAppearance::defaultAppearance().recalulateFontsForNewSizeScale();
    EXPECT_EQ(QFontInfo(AppAppearance::defaultAppearance().normalFont()->platformFont()).family(), family);
    return true;
  }

  // The texts of the window that are not shown whole, each reported once, with the moment it
  // was first seen.
  void walk(QWidget* window, std::string const& moment) {
    ASSERT_NE(window, nullptr) << moment;
    QApplication::processEvents();
    for (auto const& problem : zd::test::shownTextProblems(window)) {
      if (_reported.insert(problem).second) ADD_FAILURE() << moment << ": " << problem;
    }
  }

  // Walks the window, then again with each tab of each of its tab views chosen, as a click on
  // the tab's header chooses it; the tabs shown first are chosen again at the end.
  void walkWithEveryTab(QWidget* window, std::string const& moment) {
    walk(window, moment);
    // A tab's content may hold tab views of its own, made and dropped as tabs change. (The kit's
    // views have no meta-objects of their own: findChildren would take every widget for one.)
    std::vector<QPointer<ZDOSXTabView>> tabViews;
    for (QWidget* view : window->findChildren<QWidget*>()) {
      if (auto* tabs = dynamic_cast<ZDOSXTabView*>(view)) tabViews.emplace_back(tabs);
    }
    for (auto const& tabs : tabViews) {
      if (!tabs || !tabs->isVisibleTo(window)) continue;
      int64_t const shown = tabs->currentTabIndex();
      for (size_t i = 0; tabs && i < tabs->tabs().size(); ++i) {
        ZDOSXTabViewTab* tab = tabs->tabs()[i];
        if (static_cast<int64_t>(i) == shown || !tab->isVisibleTo(window)) continue;
        QWidget* header = tab->titleField() && tab->titleField()->isVisibleTo(window) ? static_cast<QWidget*>(tab->titleField())
                                                                                     : static_cast<QWidget*>(tab->iconView());
        if (header == nullptr) continue;
        std::string const title = tab->title().toStdString();
        QTest::mouseClick(header, Qt::LeftButton);
        QTest::qWait(0);
        walk(window, moment + ", tab \"" + title + "\"");
      }
      if (tabs && shown >= 0) tabs->setCurrentTabIndex(shown);
    }
  }

  static void setBehaviour(zd::WorkspaceController& workspace, zd::TypesetBehaviour behaviour) {
    auto settings = workspace.typesetSettings();
    settings->groupChanges([&] {
      settings->setAutosenseRequirementsOn(false);
      auto params = settings->params();
      params->setBehaviour(behaviour);
      params->setLocation(zd::TypesetLocationLocal);
      params->setFormat(zd::TypesetFormatLatex);
      params->setTypesetEngine(zd::TypesetEngineZendriTeX);
    });
  }

  // Waits until the typeset bar's badge names the kind, the fade between kinds ended.
  static bool badgeReads(ZDOSXTypesetBar& bar, QString const& kind) {
    auto* badge = bar.typesetKindView();
    return QTest::qWaitFor([&] { return badge->label()->text() == kind && !badge->runningFade() && !badge->label()->shownText().isEmpty(); },
                           10000);
  }

  // Every window of the program, as a person opens each.
  void walkTheProgram() {
    zd::Settings::sharedSettings()->setZendriTeXSwitchedOffForNewProjects(true);
    zd::Settings::sharedSettings()->setAlwaysAutoTypeset(false);

    // Launched with nothing to open: the Organiser.
    launch();
    ASSERT_TRUE(app);
    auto* organisers = app->delegate()->organiserManager();
    ASSERT_TRUE(QTest::qWaitFor([&] { return organisers->organiser() && organisers->organiser()->window()->isVisible(); }, 10000));
    walkWithEveryTab(organisers->organiser()->window(), "the Organiser");

    // The example project, typeset by hand, then live.
    ZDOSXProjectWindowController* controller = openProject(copyExampleProject());
    ASSERT_NE(controller, nullptr);
    auto workspace = controller->workspaceController();
    ZDOSXProjectWindow* window = controller->zdWindow();
    ZDOSXTypesetBar* bar = window->projectToolbar()->typesetBar();
    ASSERT_NE(bar, nullptr);
    setBehaviour(*workspace, zd::TypesetBehaviourManual);
    EXPECT_TRUE(badgeReads(*bar, QStringLiteral("MANUAL"))) << bar->typesetKindView()->label()->text().toStdString();
    // The size scales of the appearance (which the settings store sets from the sidebar's
    // display scale); the preferences offer no control of their own for it.
    for (auto scale : {AppAppearance::ESizeScale::SizeScaleSmall, AppAppearance::ESizeScale::SizeScaleLarge,
                       AppAppearance::ESizeScale::SizeScaleMedium}) {
      AppAppearance::defaultAppearance().setNewSizeScale(scale);
      walk(window, "the project window at size scale " + std::to_string(static_cast<int>(scale)));
    }
    walkWithEveryTab(window, "the project window typesetting by hand");
    // Words typed at the start of the text, one at a time: the sidebar's word count shows each
    // count whole (the last digit of some counts reaches past its advance, the 4 in Noto Sans,
    // the 6 and the 8 in Cantarell).
    {
      zd::ZDOSXTextView* text = textView(*controller);
      ASSERT_NE(text, nullptr);
      auto const wordCount = workspace->metadata()->wordCount();
      auto* stats = window->sidebar()->contentsView()->statsView();
      ASSERT_TRUE(stats->isVisible());
      activate(*controller);
      QTextCursor cursor = text->textCursor();
      qsizetype const title = text->toPlainText().indexOf(QStringLiteral("\\maketitle\n"));
      ASSERT_GE(title, 0);
      cursor.setPosition(static_cast<int>(title + 11));
      text->setTextCursor(cursor);
      text->setFocus();
      for (int i = 0; i < 12; ++i) {
        int64_t const before = wordCount->value();
        QTest::keyClicks(text, QStringLiteral("word "));
        ASSERT_TRUE(QTest::qWaitFor([&] { return wordCount->value() != before; }, 20000)) << "at " << before;
        walk(stats, "the word count at " + std::to_string(wordCount->value()));
      }
    }
    // A search of the project, as Find in Project starts it: the results' rows.
    activate(*controller);
    ASSERT_TRUE(chooseMenuItem("globalSearchMenuItem"));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("the"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    auto* search = window->sidebar()->searchView()->textSearchView();
    EXPECT_TRUE(QTest::qWaitFor([&] { return search->outcome() != nullptr; }, 20000));
    walk(window, "the project window with the results of a search");
    setBehaviour(*workspace, zd::TypesetBehaviourLive);
    EXPECT_TRUE(badgeReads(*bar, QStringLiteral("LIVE"))) << bar->typesetKindView()->label()->text().toStdString();
    walk(window, "the project window typesetting live");
    // By hand again, the live run ended: the rest needs no typesetting.
    setBehaviour(*workspace, zd::TypesetBehaviourManual);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          auto typesetter = workspace->typesetController();
          return !typesetter || !typesetter->typesetInProgress();
        },
        120000));

    // The typeset configuration sheet, from the bar's settings button.
    auto presenter = controller->typesetConfigSheetPresenter();
    ASSERT_NE(presenter, nullptr);
    QTest::mouseClick(bar->settingsView()->button(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter->currentlyShowing(); }, 5000));
    walkWithEveryTab(presenter->sheet()->window(), "the typeset configuration sheet");
    if (presenter->sheet()->window() != window) walk(window, "the project window under its sheet");
    QTest::mouseClick(presenter->sheet()->closeButton()->button(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter->currentlyShowing(); }, 5000));

    // The symbol palette, from the editor's bar.
    zd::ZDOSXPaletteButton* paletteButton = window->editor()->toolbar()->paletteButton();
    QTest::mouseClick(paletteButton, Qt::LeftButton);
    ASSERT_NE(paletteButton->popover(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return paletteButton->popover()->isShown(); }, 5000));
    walk(paletteButton->paletteController()->window(), "the symbol palette");
    ZDOSXPopover::dismiss();

    // The preferences, each pane chosen as its item in the window's toolbar chooses it.
    ASSERT_TRUE(chooseMenuItem("preferencesMenuItem"));
    auto& preferences = ZDOSXPreferences::sharedPreferences();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preferences.preferencesWindow() && preferences.preferencesWindow()->isVisible(); }, 5000));
    for (QString const& identifier : preferences.paneIdentifiers()) {
      ZDOSXPreferencesSetPane* pane = preferences.paneObject(identifier);
      ASSERT_NE(pane, nullptr) << identifier.toStdString();
      preferences.multipaneView()->changePanes(pane->pane()->tag());
      walkWithEveryTab(preferences.preferencesWindow(), "the preferences' " + identifier.toStdString());
    }
    preferences.preferencesWindow()->close();
  }

private:
  QFont _previousFont;
  bool _changedFont = false;
  std::set<std::string> _reported;
};

TEST_F(InterfaceFonts, EveryWindowShowsItsTextsWholeUnderNotoSans) {
  if (!useFont(QStringLiteral("Noto Sans"))) GTEST_SKIP() << "Noto Sans is not installed (Debian's fonts-noto-core)";
  walkTheProgram();
}

TEST_F(InterfaceFonts, EveryWindowShowsItsTextsWholeUnderCantarell) {
  if (!useFont(QStringLiteral("Cantarell"))) GTEST_SKIP() << "Cantarell is not installed (Debian's fonts-cantarell)";
  walkTheProgram();
}

TEST_F(InterfaceFonts, EveryWindowShowsItsTextsWholeUnderDejaVuSans) {
  if (!useFont(QStringLiteral("DejaVu Sans"))) GTEST_SKIP() << "DejaVu Sans is not installed (Debian's fonts-dejavu-core)";
  walkTheProgram();
}

} // namespace
