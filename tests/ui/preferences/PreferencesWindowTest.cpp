// The preferences window: every control written by a synthesised click and read back from a
// fresh store over the saved file, repeated choices writing nothing, reloads after a factory
// reset and a restore, the pane remembered across controllers, backups, restores and the
// workspace reset, the ignored-extension rules, and reloads from a worker thread's change.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFile>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <thread>

#include "core/settings/Action.h"
#include "platform/appkit/Toolbar.h"
#include "tests/ui/kit/FontFacts.h"
#include "tests/ui/preferences/PreferencesTestSupport.h"
#include "ui/editor/ZDTextFormatting.h"
#include "ui/preferences/ZDOSXPreferences.h"
#include "ui/preferences/ZDOSXPreferencesEditorPane.h"
#include "ui/preferences/ZDOSXPreferencesGeneralPane.h"
#include "ui/preferences/ZDOSXPreferencesViewerPanes.h"
#include "ui/shared/ZDOSXGlobals.h"

namespace {

// Sets up the test stores and a preferences controller over their context, and offers short ways
// to a pane's object, its view or its toolbar button. Tests change a setting through a control or
// through the store, then look at the other side.
struct PreferencesWindowFixture {
  // Reading stores.context here is sound because stores is declared before preferences, and
  // members are constructed in declaration order.
  PreferencesWindowFixture() : preferences(std::make_unique<ZDOSXPreferences>(stores.context)) {}
  template <typename Pane>
  Pane* pane(char const* identifier) {
    // The cast gives null when the identifier belongs to a pane of another class. The helpers
    // below call view() on the result unchecked, so the identifier and the template type must name
    // the same pane.
    return dynamic_cast<Pane*>(preferences->paneObject(QString::fromLatin1(identifier)));
  }
  // Goes through a click on the toolbar instead of calling the controller, so the toolbar is
  // exercised too. A failed ASSERT leaves this function but not the test that called it; the
  // caller carries on with whichever pane was showing.
  void show(char const* identifier) {
    preferences->showWindow();
    auto* strip = preferences->preferencesWindow()->toolbarStrip();
    ASSERT_NE(strip, nullptr);
    // The click lands in the middle of the item's own rectangle, so the item order and widths can
    // change without touching this helper.
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->itemRect(QString::fromLatin1(identifier)).center());
    ASSERT_EQ(preferences->lastPreferencesPaneIdentifier(), QString::fromLatin1(identifier));
  }
  // These three reach a view whether or not its pane is showing, which lets a test check that
  // hidden panes follow a change as well.
  ZDOSXPreferencesGeneralPaneView* general() { return pane<ZDOSXPreferencesGeneralPane>("ZDOSXPreferencesGeneralPane")->view(); }
  ZDOSXPreferencesSidebarPaneView* sidebar() { return pane<ZDOSXPreferencesSidebarPane>("ZDOSXPreferencesSidebarPane")->view(); }
  ZDOSXPreferencesPDFViewerPaneView* pdf() { return pane<ZDOSXPreferencesPDFViewerPane>("ZDOSXPreferencesPDFViewerPane")->view(); }

  // Keep this above preferences: members are destroyed in reverse order, so the controller goes
  // first while the stores behind its context still exist.
  PreferencesTestStores stores;
  std::unique_ptr<ZDOSXPreferences> preferences;
};

void preferencesClick(ZDOSXPreferenceCheckbox* box) {
  // Aims six pixels from the left edge at half height, where the check mark stands in a
  // left-to-right layout. The middle of a wide button may lie beyond the end of its label, where a
  // check box does not take clicks.
  QTest::mouseClick(box->button(), Qt::LeftButton, {}, QPoint(6, box->button()->height() / 2));
}

// A copy of a TrueType font under another family name: its name table replaced by one naming
// the family (Windows Unicode names), appended at the end of the file. Empty when the source
// cannot be read.
QByteArray preferencesFontRenamed(QString const& source, QString const& family) {
  QFile file(source);
  // The empty result is the signal the dyslexic-font test uses to skip itself when the source font
  // is absent.
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray font = file.readAll();
  // Font files are big-endian. Each byte goes through uint8_t first, because a plain char may be
  // signed and a byte of 0x80 or more would otherwise spread its sign over the upper bits.
  auto u16 = [&font](qsizetype at) { return static_cast<uint32_t>(static_cast<uint8_t>(font[at]) << 8 | static_cast<uint8_t>(font[at + 1])); };
  // Overwrites four bytes in place, highest first: 0x0001F400 becomes 00 01 F4 00. The four
  // positions must already exist in the array.
  auto put32 = [](QByteArray& bytes, qsizetype at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
  };
  // Appends the low 16 bits, high byte first; anything above 65535 would lose its upper part, so
  // counts, lengths and offsets in the name table have to stay below that.
  auto append16 = [](QByteArray& bytes, uint32_t value) {
    bytes.append(static_cast<char>(value >> 8));
    bytes.append(static_cast<char>(value));
  };
  // A PostScript name may not contain spaces, so "Zendri Dyslexic Mono" becomes
  // "ZendriDyslexicMono".
  QString const postscript = QString(family).remove(QLatin1Char(' '));
  // Pairs of name ID and text: family, style, full name, PostScript name and typographic family.
  // The format wants records sorted by ID, so a new entry has to go in its numeric place.
  std::vector<std::pair<uint32_t, QString>> const names{{1, family}, {2, QStringLiteral("Regular")},
                                                        {4, family}, {6, postscript}, {16, family}};
  // The records and the texts grow separately and are joined at the end, since each record needs
  // its text's offset within the text area.
  QByteArray table;
  QByteArray strings;
  append16(table, 0);
  append16(table, static_cast<uint32_t>(names.size()));
  // The offset of the text area: a header of 6 bytes plus 12 for each record. With five names that
  // is 6 + 60 = 66.
  append16(table, static_cast<uint32_t>(6 + 12 * names.size()));
  for (auto const& [id, text] : names) {
    QByteArray encoded;
    for (QChar unit : text) append16(encoded, unit.unicode());
    // strings.size() is read before this text is appended, so it is the offset where the text will
    // start. For "Zendri Dyslexic Mono" the first record gets length 40 and offset 0, and
    // "Regular" then gets length 14 and offset 40.
    for (uint32_t field : {3u, 1u, 0x409u, id, static_cast<uint32_t>(encoded.size()), static_cast<uint32_t>(strings.size())}) {
      append16(table, field);
    }
    strings.append(encoded);
  }
  // The texts must come directly after the last record, where the header's offset points. The font
  // is then padded with zero bytes because its tables start at multiples of four.
  table.append(strings);
  while (font.size() % 4 != 0) font.append('\0');
  // The number of tables stands at byte 4 of the file header, and the directory has one entry for
  // each of them.
  uint32_t const tables = u16(4);
  for (uint32_t i = 0; i < tables; ++i) {
    // The directory follows a 12-byte header and has 16 bytes per entry, so entry 2 starts at 44.
    // In an entry the tag comes first, the table's offset is at +8 and its length at +12.
    qsizetype const record = 12 + 16 * static_cast<qsizetype>(i);
    if (font.mid(record, 4) == "name") {
      // The font's present size is the offset the new table will have, so this must run after the
      // padding and before the append below. The old name table's bytes stay in the file with no
      // directory entry pointing at them.
      put32(font, record + 8, static_cast<uint32_t>(font.size()));
      put32(font, record + 12, static_cast<uint32_t>(table.size()));
    }
  }
  font.append(table);
  return font;
}

} // namespace

// Runs a table of controls through one fixture. Every case shows its pane, acts on the control,
// and compares the setting in memory and in the saved file with the expected value. Changes pile
// up from case to case, and the last part relies on what the loop left behind.
TEST(PreferencesWindow, EveryControlWritesItsSettingAndARepeatedChoiceWritesNoFile) {
  PreferencesWindowFixture f;
  using Read = std::function<int64_t(zd::Settings const&)>;
  // Flags and enumerations are both read as int64_t so that one table can hold them. The expected
  // value is the stored one, which can differ from the index chosen: entry 1 of the toolbar pop-up
  // stores mode 0.
  struct Case {
    char const* name;
    char const* pane;
    std::function<void(PreferencesWindowFixture&)> act;
    Read read;
    int64_t expected;
  } const cases[] = {
      {"suppress localisation", "ZDOSXPreferencesGeneralPane", [](auto& f) { preferencesClick(f.general()->suppressLocalisationCheckbox()); },
       [](zd::Settings const& s) { return s.suppressLocalisation(); }, 1},
      {"organiser at launch", "ZDOSXPreferencesGeneralPane", [](auto& f) { preferencesClick(f.general()->showOrganiserOnLaunchCheckbox()); },
       [](zd::Settings const& s) { return s.osxShowOrganiserOnLaunch(); }, 0},
      {"power save: full capacity", "ZDOSXPreferencesGeneralPane", [](auto& f) { f.general()->powerSavePolicyPopup()->chooseIndex(1); },
       [](zd::Settings const& s) { return static_cast<int64_t>(s.powerSavePolicy()); }, 1},
      {"toolbar: icons and titles is mode 0", "ZDOSXPreferencesGeneralPane", [](auto& f) { f.general()->toolbarSettingPopup()->chooseIndex(1); },
       [](zd::Settings const& s) { return static_cast<int64_t>(s.toolbarMode()); }, 0},
      {"single-click sync", "ZDOSXPreferencesPDFViewerPane", [](auto& f) { preferencesClick(f.pdf()->useSingleClickToSyncCheckbox()); },
       [](zd::Settings const& s) { return s.osxUseSingleClickToSyncPDFToEditor(); }, 1},
      {"hide outline", "ZDOSXPreferencesSidebarPane", [](auto& f) { preferencesClick(f.sidebar()->hideOutlineCheckbox()); },
       [](zd::Settings const& s) { return s.hideOutlineOnDocumentOpen(); }, 1},
      {"subsections", "ZDOSXPreferencesSidebarPane", [](auto& f) { preferencesClick(f.sidebar()->subsectionCheckbox()); },
       [](zd::Settings const& s) { return s.showSubSectionsInOutlineOfNewProjects(); }, 0},
      {"subsubsections", "ZDOSXPreferencesSidebarPane", [](auto& f) { preferencesClick(f.sidebar()->subsubsectionCheckbox()); },
       [](zd::Settings const& s) { return s.showSubSubSectionsInOutlineOfNewProjects(); }, 1},
      {"paragraphs", "ZDOSXPreferencesSidebarPane", [](auto& f) { preferencesClick(f.sidebar()->paragraphCheckbox()); },
       [](zd::Settings const& s) { return s.showParagraphsInOutlineOfNewProjects(); }, 1},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    f.show(c.pane);
    // Taken before the action so that a case whose expected value is already in place fails.
    // Without it, a control that does nothing would pass whenever the default happened to match.
    int64_t const before = c.read(*f.stores.settings);
    c.act(f);
    EXPECT_EQ(c.read(*f.stores.settings), c.expected);
    EXPECT_NE(before, c.expected) << "the click changed the value";
    EXPECT_EQ(c.read(*f.stores.reread()), c.expected) << "saved";
  }
  // Choosing the entry already chosen stores nothing: the file, removed, is not written again.
  ASSERT_TRUE(QFile::remove(f.stores.settingsPath));
  // Showing the pane comes after the removal, so the final check also covers a pane switch writing
  // the settings file. Both pop-ups already stand at index 1 from the loop, which makes the two
  // choices below repeats.
  f.show("ZDOSXPreferencesGeneralPane");
  f.general()->powerSavePolicyPopup()->chooseIndex(1);
  f.general()->toolbarSettingPopup()->chooseIndex(1);
  EXPECT_FALSE(QFile::exists(f.stores.settingsPath));
}

// Changes settings behind the controls' backs in three ways, by direct setters, factory reset and
// restore, and after each looks at controls on three panes while General is the one showing.
TEST(PreferencesWindow, FactoryResetAndRestoreReloadEveryControl) {
  PreferencesWindowFixture f;
  f.show("ZDOSXPreferencesGeneralPane");
  // The four values differ from what the factory reset gives, as the checks after the reset show,
  // so each control has to move both when these are set and when they are reset.
  f.stores.settings->setSuppressLocalisation(true);
  f.stores.settings->setToolbarMode(zd::ToolbarModeIconsAndTitles);
  f.stores.settings->setShowParagraphsInOutlineOfNewProjects(true);
  f.stores.settings->setOsxUseSingleClickToSyncPDFToEditor(true);
  // The controls are read straight after the setters with no event processing between, so a change
  // made on the main thread must reach them at once.
  EXPECT_TRUE(f.general()->suppressLocalisationCheckbox()->state());
  EXPECT_EQ(f.general()->toolbarSettingPopup()->selectedIndex(), 1);
  EXPECT_TRUE(f.sidebar()->paragraphCheckbox()->state()) << "hidden panes follow too";
  EXPECT_TRUE(f.pdf()->useSingleClickToSyncCheckbox()->state());

  // Backed up, then the factory reset through its alert: Cancel changes nothing, the other resets.
  f.stores.savePath = f.stores.folder.filePath("backup.json");
  QTest::mouseClick(f.general()->backupButton()->button(), Qt::LeftButton);
  ASSERT_TRUE(QFile::exists(f.stores.savePath));
  QTest::mouseClick(f.general()->restoreFactoryButton()->button(), Qt::LeftButton);
  // Alerts are collected in the stores instead of being shown, and the test answers one by running
  // an action's block itself.
  ASSERT_EQ(f.stores.alerts.size(), 1U);
  // The same recorded alert is answered twice. Cancel has to come first, because the values it
  // must leave alone are gone once the other action has run.
  f.stores.alerts[0].secondAction->block()();
  EXPECT_TRUE(f.stores.settings->suppressLocalisation()) << "Cancel";
  f.stores.alerts[0].firstAction->block()();
  EXPECT_FALSE(f.general()->suppressLocalisationCheckbox()->state());
  EXPECT_EQ(f.general()->toolbarSettingPopup()->selectedIndex(), 0);
  EXPECT_FALSE(f.sidebar()->paragraphCheckbox()->state());
  EXPECT_FALSE(f.pdf()->useSingleClickToSyncCheckbox()->state());

  // Restored from the backup: every control shows it again, and a restart reads it.
  f.stores.openPath = f.stores.savePath;
  QTest::mouseClick(f.general()->restoreFromFileButton()->button(), Qt::LeftButton);
  EXPECT_TRUE(f.general()->suppressLocalisationCheckbox()->state());
  EXPECT_EQ(f.general()->toolbarSettingPopup()->selectedIndex(), 1);
  EXPECT_TRUE(f.sidebar()->paragraphCheckbox()->state());
  EXPECT_TRUE(f.pdf()->useSingleClickToSyncCheckbox()->state());
  EXPECT_TRUE(f.stores.reread()->showParagraphsInOutlineOfNewProjects());
  // The first alert is the factory reset's question and the second came from the restore; the
  // backup added none.
  EXPECT_EQ(f.stores.alerts.size(), 2U) << "the backup held the policies, which were kept: said so";
}

TEST(PreferencesWindow, BackupAndRestoreFailuresAreReportedAndChangeNothing) {
  PreferencesWindowFixture f;
  auto* general = f.general();
  // The parent folder does not exist, so the file cannot be created and the write has to fail.
  f.stores.savePath = f.stores.folder.filePath("no-such-folder/zendri.settings.json");
  general->backupSettingsToFileButtonPressed();
  ASSERT_EQ(f.stores.alerts.size(), 1U) << "a failed write is reported";
  // An empty path stands for a panel closed without a choice. The alert count staying at 1 shows
  // that this is not treated as a failed write.
  f.stores.savePath.clear();
  general->backupSettingsToFileButtonPressed();
  EXPECT_EQ(f.stores.alerts.size(), 1U) << "a cancelled panel writes nothing and says nothing";

  // False is not the default, so a restore that fell back to the defaults would show up as true.
  // The first bad file also names this setting with a broken "true", which would catch a parser
  // applying what it had read so far.
  f.stores.settings->setAutoComplete(false);
  struct Case {
    char const* name;
    // Raw bytes, because one case holds 0xFF 0xFE, which is not valid UTF-8 and has to reach the
    // file unconverted.
    QByteArray bytes;
  } const cases[] = {
      {"invalid JSON", "{ \"auto_complete\": tru"},
      {"an array", "[true]"},
      {"no settings", "{\"colour\": \"blue\"}"},
      {"not UTF-8", QByteArray("{\"font_name\": \"\xff\xfe\"}")},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    QString const path = f.stores.folder.filePath("bad.json");
    QFile file(path);
    // Each case reuses the same path, and truncating keeps the tail of a longer earlier case out
    // of a shorter one.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.bytes);
    // Closing flushes the buffered bytes; the restore opens the path by itself and could otherwise
    // find an empty file.
    file.close();
    // Counted afresh for each case, so that each bad file must bring exactly one more alert.
    size_t const before = f.stores.alerts.size();
    general->restoreSettingsFromPath(path);
    EXPECT_EQ(f.stores.alerts.size(), before + 1) << "a clear error";
    EXPECT_FALSE(f.stores.settings->autoComplete());
  }
  general->restoreSettingsFromPath(f.stores.folder.filePath("missing.json"));
  EXPECT_FALSE(f.stores.settings->autoComplete());
}

TEST(PreferencesWindow, WorkspaceResetRemovesOnlyTheWorkspacesFolderOfApplicationSupport) {
  // The first table tests the rule on paths alone. A trailing slash is accepted, while an empty
  // folder, an empty support path and the support folder itself are refused. The path with
  // "x/../../" begins inside Zendri but resolves to /home/ada/.local/share/Workspaces, outside it,
  // so comparing prefixes is not enough.
  struct Case {
    char const* folder;
    char const* support;
    bool removable;
  } const cases[] = {
      {"/home/ada/.local/share/Zendri/Workspaces", "/home/ada/.local/share/Zendri", true},
      {"/home/ada/.local/share/Zendri/Workspaces/", "/home/ada/.local/share/Zendri/", true},
      {"", "/home/ada/.local/share/Zendri", false},
      {"Workspaces", "", false},
      {"/home/ada/.local/share/Zendri", "/home/ada/.local/share/Zendri", false},
      {"/home/ada/Workspaces", "/home/ada/.local/share/Zendri", false},
      {"/home/ada/.local/share/Zendri/x/../../Workspaces", "/home/ada/.local/share/Zendri", false},
      {"/home/ada/.local/share/Zendri/Workspaces", "", false},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(ZDOSXPreferencesGeneralPaneView::isRemovableWorkspacesFolder(hxc::String(c.folder), hxc::String(c.support)), c.removable)
        << c.folder << " in " << c.support;
  }
  PreferencesWindowFixture f;
  QDir root(f.stores.folder.path());
  // A project folder inside makes the later removal work on a folder that is not empty.
  ASSERT_TRUE(root.mkpath("Workspaces/project-1"));
  // An empty folder path removes nothing (the application-support folder stays whole).
  ZDOSXPreferencesContext empty = f.stores.context;
  // Changes a copy, so the fixture's own context keeps its real folder for the click further down.
  empty.workspacesFolder = hxc::String();
  ZDOSXPreferencesGeneralPaneView guarded(hxc::Rect(0, 0, 700, 550), empty);
  guarded.resetWorkspaceCacheButtonPressed();
  EXPECT_TRUE(root.exists("Workspaces/project-1"));
  // The same action with a real path removes the folder and the project in it, and the check after
  // it makes sure that the parent folder survives.
  QTest::mouseClick(f.general()->resetWorkspaceCacheButton()->button(), Qt::LeftButton);
  EXPECT_FALSE(root.exists("Workspaces"));
  EXPECT_TRUE(QDir(f.stores.folder.path()).exists());
}

// Two controllers live one after the other over the same stores. The inner scopes matter: the
// first controller is gone before the second is made, so what the second knows of the last pane
// comes from the stores.
TEST(PreferencesWindow, ThePaneShownLastIsRememberedAndTabsWrap) {
  PreferencesTestStores stores;
  {
    ZDOSXPreferences preferences(stores.context);
    // This order is also the tab order: General is index 0, Sidebar 1 and Typesetting 4.
    EXPECT_EQ(preferences.paneIdentifiers().join(","),
              "ZDOSXPreferencesGeneralPane,ZDOSXPreferencesSidebarPane,ZDOSXPreferencesEditorPane,ZDOSXPreferencesPDFViewerPane,ZDOSXPreferencesTypesettingPane");
    EXPECT_EQ(preferences.lastPreferencesPaneIdentifier(), "ZDOSXPreferencesGeneralPane") << "first run: General";
    auto* toolbar = zdui::appkit::Toolbar::toolbarOfWindow(preferences.preferencesWindow());
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->identifier(), "com.hexmoor.zendri.prefstoolbar");
    EXPECT_EQ(preferences.preferencesWindow()->windowTitle(), "Zendri Preferences - General");
    ASSERT_TRUE(toolbar->performItemClick("ZDOSXPreferencesSidebarPane"));
    // Tags are not tab indexes: Sidebar has tag 3 but stands at index 1.
    EXPECT_EQ(preferences.getPaneByTag(3), preferences.getPaneByIdentifier("ZDOSXPreferencesSidebarPane"));
    // The pane on show is recognised as the front subview of the window's content view.
    EXPECT_EQ(preferences.preferencesWindow()->contentView()->subviews().front(), preferences.getPaneByTag(3));
    preferences.preferencesWindow()->close();
  }
  {
    ZDOSXPreferences again(stores.context);
    EXPECT_EQ(again.lastPreferencesPaneIdentifier(), "ZDOSXPreferencesSidebarPane");
    EXPECT_EQ(again.preferencesWindow()->contentView()->subviews().front(), again.getPaneByTag(3)) << "reopens on Sidebar";
    EXPECT_EQ(again.preferencesWindow()->windowTitle(), "Zendri Preferences - Sidebar");
    // Starting from Sidebar at index 1, one step back gives 0, the next wraps to Typesetting at 4,
    // and one step forward wraps to 0 again.
    again.goToPreviousTab();
    EXPECT_EQ(again.currentTabIndex(), 0);
    again.goToPreviousTab();
    EXPECT_EQ(again.lastPreferencesPaneIdentifier(), "ZDOSXPreferencesTypesettingPane") << "wraps to the last";
    again.goToNextTab();
    EXPECT_EQ(again.currentTabIndex(), 0) << "and back to the first";
  }
  // Stores an identifier that no pane has, as if a remembered pane no longer existed. The
  // controller must then open on its main pane instead of showing nothing.
  stores.defaults->setString(hxc::String("lastPreferencesPaneIdentifier"), hxc::String("ZDOSXPreferencesNoSuchPane"));
  ZDOSXPreferences stale(stores.context);
  EXPECT_EQ(stale.preferencesWindow()->contentView()->subviews().front(), stale.getMainPane());
}

// Regression: the window crept up a few pixels at every pane switch (its top edge was placed
// from a toolbar height measured before the window had its frame).
TEST(PreferencesWindow, SwitchingPanesKeepsTheTopEdgeWhereItWas) {
  PreferencesTestStores stores;
  ZDOSXPreferences preferences(stores.context);
  auto* window = preferences.preferencesWindow();
  preferences.showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  auto* toolbar = zdui::appkit::Toolbar::toolbarOfWindow(window);
  ASSERT_NE(toolbar, nullptr);
  // Switches to General before measuring, so the reference frame is itself the result of a pane
  // switch and can be compared with the last one.
  ASSERT_TRUE(toolbar->performItemClick("ZDOSXPreferencesGeneralPane"));
  // Lets pending layout and resize events run, so that the frame read next is the settled one.
  QApplication::processEvents();
  hxc::Rect const first = window->frame();
  // The frame's origin is its bottom edge with y growing upwards, so the top is origin plus
  // height. With a top of 600, a pane whose frame is 400 high needs its origin at 200, and one 500
  // high at 100.
  double const top = first.origin.y + first.size.height;
  for (char const* pane : {"ZDOSXPreferencesSidebarPane", "ZDOSXPreferencesEditorPane", "ZDOSXPreferencesPDFViewerPane",
                           "ZDOSXPreferencesTypesettingPane", "ZDOSXPreferencesGeneralPane"}) {
    ASSERT_TRUE(toolbar->performItemClick(pane));
    QApplication::processEvents();
    hxc::Rect const now = window->frame();
    // Compared with the first top edge, not with the previous pane's, so a small drift at each
    // switch adds up and is caught. The tolerance of half a unit allows for rounding.
    EXPECT_NEAR(now.origin.y + now.size.height, top, 0.5) << pane;
    EXPECT_EQ(now.origin.x, first.origin.x) << pane;
  }
  EXPECT_EQ(window->frame(), first) << "five switches back to General: the same frame";
  window->close();
}

TEST(PreferencesSidebar, ExtensionsAreCleanedAndTexIsRefused) {
  // The stored list is the outcome of splitting, trimming, dropping leading dots, lower-casing and
  // removing duplicates. "bak, log bak;LOG" splits into bak, log, bak and LOG; the second bak and
  // the lower-cased LOG are repeats, which leaves bak and log in the order first typed.
  struct Case {
    char const* typed;
    std::vector<std::string> stored;
    bool refused;
  } const cases[] = {
      // Typed after the stored token ("def"), each piece a token of its own.
      {"  bib  ", {"def", "bib"}, false},
      {".LOG, ..aux", {"def", "log", "aux"}, false},
      {"bak, log bak;LOG", {"def", "bak", "log"}, false},
      {"TEX, sty", {"def", "sty"}, true},
      {" , ", {"def"}, false},
      {".tex", {"def"}, true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.typed);
    // New stores for each case, so that each starts from the single extension "def" and an alert
    // count of zero.
    PreferencesTestStores stores;
    ZDOSXPreferencesSidebarPane pane(3, stores.context);
    auto* field = pane.view()->extensionsField();
    field->lineEdit()->setText(QString::fromUtf8(c.typed));
    // setText does not emit editingFinished, which Qt sends on Return or loss of focus, so the
    // test emits it to commit the text.
    emit field->lineEdit()->editingFinished();
    std::vector<std::string> stored;
    for (auto const& extension : stores.reread()->ignoredDocumentExtensions()) stored.push_back(extension.getStdString());
    EXPECT_EQ(stored, c.stored);
    // Refusing tex brings one alert but does not discard the rest of the entry: "TEX, sty" still
    // stores sty.
    EXPECT_EQ(stores.alerts.size(), c.refused ? 1U : 0U);
    EXPECT_FALSE(stores.settings->shouldIgnoreExtension(hxc::String("tex")));
  }
  // Text with nothing left after trimming makes no token at all, instead of an empty extension.
  EXPECT_FALSE(ZDFileExtensionToken::withExtension("   ").has_value());
  EXPECT_EQ(ZDFileExtensionToken::withExtension(" .Bib ")->description(), "extension:bib");
}

TEST(PreferencesSidebar, AReloadLeavesAFieldBeingEditedAlone) {
  PreferencesTestStores stores;
  ZDOSXPreferencesSidebarPane pane(3, stores.context);
  QWidget* const window = pane.view()->window();
  window->show();
  window->activateWindow();
  // A widget has keyboard focus only while its window is active, so the focus check below depends
  // on this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  auto* edit = pane.view()->extensionsField()->lineEdit();
  edit->setFocus();
  ASSERT_TRUE(edit->hasFocus());
  // The text is set without editingFinished, so it is an unfinished edit that the settings do not
  // know about.
  edit->setText("bi");
  stores.settings->setHideOutlineOnDocumentOpen(true);
  EXPECT_EQ(edit->text(), "bi") << "typing goes on undisturbed";
  // Shows that the reload really took place; without this, the untouched text above would prove
  // nothing.
  EXPECT_TRUE(pane.view()->hideOutlineCheckbox()->state());
}

// The counterpart of the direct setters in the other tests: a change from another thread must wait
// for the main thread's event loop, because widgets may be touched only there.
TEST(PreferencesSetThreads, AChangeOnAWorkerThreadReloadsOnTheMainThread) {
  PreferencesTestStores stores;
  ZDOSXPreferencesPDFViewerPane pane(4, stores.context);
  auto* box = pane.view()->useSingleClickToSyncCheckbox();
  ASSERT_FALSE(box->state());
  std::thread worker([&stores] { stores.settings->setOsxUseSingleClickToSyncPDFToEditor(true); });
  // Joining first means the setting is already changed when the box is read. The box is still off
  // because the main thread has not processed events since, so the check does not depend on
  // timing.
  worker.join();
  EXPECT_FALSE(box->state()) << "not from the worker";
  // Runs the reload that was queued for the main thread.
  QCoreApplication::processEvents();
  EXPECT_TRUE(box->state());
}

TEST(PreferencesEditor, EditingAidsWriteTheirSettingsAndTheHangingIndentFollowsTheWrapMode) {
  PreferencesWindowFixture f;
  f.show("ZDOSXPreferencesEditorPane");
  auto* editor = f.preferences->editorPane();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(f.preferences->preferencesWindow()->windowTitle(), "Zendri Preferences - Editor");
  // The view pointer is copied into the cases' lambdas, so it has to stay valid until the loop is
  // over.
  auto* aids = editor->editingAidsTab()->tabView();
  // Expected values are the stored ones, not pop-up indexes: entry 3 of the indent sizes stores 4,
  // and entry 0 of the hanging indents stores 2. The order counts too, as the hanging indent is
  // chosen before the hard wrap that disables its pop-up.
  struct Case {
    char const* name;
    std::function<void()> act;
    std::function<int64_t(zd::Settings const&)> read;
    int64_t expected;
  } const cases[] = {
      {"line numbers", [aids] { preferencesClick(aids->showLineNumbersCheckbox()); }, [](auto const& s) { return int64_t{s.showLineNumbersInEditor()}; }, 0},
      {"completion", [aids] { preferencesClick(aids->autoCompleteCheckbox()); }, [](auto const& s) { return int64_t{s.autoComplete()}; }, 0},
      {"indent", [aids] { preferencesClick(aids->autoIndentCheckbox()); }, [](auto const& s) { return int64_t{s.autoIndent()}; }, 0},
      {"\\end after \\begin", [aids] { preferencesClick(aids->autoMatchBeginWithEndCheckbox()); }, [](auto const& s) { return int64_t{s.autoMatchBeginWithEnd()}; }, 0},
      {"four spaces is 4, not 3", [aids] { aids->indentSizePopup()->chooseIndex(3); }, [](auto const& s) { return static_cast<int64_t>(s.editorIndentSize()); }, 4},
      {"flush is 2", [aids] { aids->hangingIndentPopup()->chooseIndex(0); }, [](auto const& s) { return static_cast<int64_t>(s.hangingIndentSize()); }, 2},
      {"hard wrap", [aids] { aids->wrapModePopup()->chooseIndex(2); }, [](auto const& s) { return static_cast<int64_t>(s.editorWrapMode()); }, 3},
      {"snippet hot key: Ctrl", [aids] { aids->snippetsHotkeyPopup()->chooseIndex(1); }, [](auto const& s) { return static_cast<int64_t>(s.osxSnippetsBaseHotkey()); }, 1},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    EXPECT_EQ(c.read(*f.stores.reread()), c.expected);
  }
  // The loop's wrap-mode case left entry 2 chosen, the hard wrap; going back to entry 1 must
  // enable the pop-up again.
  EXPECT_FALSE(aids->hangingIndentPopup()->comboBox()->isEnabled()) << "a hard wrap has no hanging indent";
  aids->wrapModePopup()->chooseIndex(1);
  EXPECT_TRUE(aids->hangingIndentPopup()->comboBox()->isEnabled());
  // The first case switched line numbers off, so finding the box ticked afterwards shows that the
  // tab was reloaded.
  f.stores.settings->restoreDefaults();
  EXPECT_TRUE(aids->showLineNumbersCheckbox()->state()) << "a factory reset reloads the tab";
}

// Regression: the font list offered fonts this machine does not have, which the editor then drew
// in another. Every font offered is installed (or is the desktop's monospaced font); the stored
// one, installed or not, stands last.
TEST(PreferencesEditor, TheFontListOffersOnlyInstalledFonts) {
  PreferencesWindowFixture f;
  auto* look = f.preferences->editorPane()->lookNFeelTab()->tabView();
  f.stores.settings->setFontName("No Such Mono Font");
  auto* box = look->fontNamePopup()->comboBox();
  // Waits with the event loop running, since the list may be filled after the pane is made. The
  // stored font standing last is the sign that the list is complete.
  ASSERT_TRUE(QTest::qWaitFor([&] { return box->count() >= 2 && box->itemText(box->count() - 1) == "No Such Mono Font"; }, 5000));
  QStringList offered;
  // Stops one short of the end, because the last entry is the stored font, which is allowed to be
  // missing from the machine.
  for (int i = 0; i + 1 < box->count(); ++i) {
    offered.append(box->itemText(i));
    EXPECT_TRUE(box->itemText(i) == "Monospace" || QFontDatabase::hasFamily(box->itemText(i))) << box->itemText(i).toStdString();
  }
  EXPECT_TRUE(offered.contains("Monospace"));
  // The other direction: the loop above shows that nothing uninstalled is offered, and this one
  // that no installed family of the program's list is left out. The "-" entries are separators,
  // not fonts.
  for (QString const& font : ZDOSXGlobals::editorFonts()) {
    if (font != "-" && QFontDatabase::hasFamily(font)) {
      EXPECT_TRUE(offered.contains(font)) << font.toStdString();
    }
  }
}

// Regression: the font list was eight fixed families, so a font made for readers with dyslexia
// was never offered. Every installed family named "dyslexic" (any case) follows a separator at
// the end, with "OpenDyslexic" among them whether installed or not.
TEST(PreferencesEditor, TheFontListEndsWithTheDyslexicFonts) {
  struct Case {
    QStringList installed;
    QStringList tail;
  };
  // The installed families are passed in, so these results do not depend on the machine. In the
  // third case "Dyslexie" and "Lexend" do not contain "dyslexic" and stay out, the upper-case name
  // matches, and OpenDyslexic is added at the end because it is not installed.
  for (Case const& c : std::vector<Case>{
           {{}, {"-", "OpenDyslexic"}},
           {{"DejaVu Sans", "OpenDyslexic", "OpenDyslexic Mono"}, {"-", "OpenDyslexic", "OpenDyslexic Mono"}},
           {{"Dyslexie", "Lexend", "Zendri DYSLEXIC Mono"}, {"-", "Zendri DYSLEXIC Mono", "OpenDyslexic"}},
       }) {
    QStringList const fonts = ZDOSXGlobals::editorFontsAmong(c.installed);
    // Fatal on purpose: a list shorter than the tail would give mid() a negative start.
    ASSERT_GE(fonts.size(), c.tail.size());
    EXPECT_EQ(fonts.mid(fonts.size() - c.tail.size()), c.tail) << c.installed.join(", ").toStdString();
    // The program's own list leads, whatever is installed; the Linux desktops' families follow.
    EXPECT_EQ(fonts.mid(0, 19), (QStringList{"Lucida Grande", "Arial", "Helvetica", "Gill Sans", "Source Sans Pro", "-",
                                             "Garamond", "Georgia", "Times", "Times New Roman", "-", "Courier",
                                             "Courier New", "Menlo", "Monaco", "Andale Mono", "Consolas",
                                             "Source Code Pro", "-"}));
    EXPECT_TRUE(fonts.contains("DejaVu Sans Mono"));
  }

  // Installed on this machine (here for this process): listed through fontconfig, and offered.
  QString const source = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
  QByteArray const renamed = preferencesFontRenamed(source, QStringLiteral("Zendri Dyslexic Mono"));
  if (renamed.isEmpty()) GTEST_SKIP() << "needs fonts-dejavu-core (" << source.toStdString() << ")";
  // Registers the font for this process alone and returns -1 when the data cannot be loaded, so
  // this also tests that the rebuilt name table is readable.
  int const id = QFontDatabase::addApplicationFontFromData(renamed);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(QFontDatabase::applicationFontFamilies(id).contains("Zendri Dyslexic Mono"));
  QStringList const fonts = ZDOSXGlobals::editorFonts();
  EXPECT_EQ(fonts.mid(fonts.size() - 3), (QStringList{"-", "Zendri Dyslexic Mono", "OpenDyslexic"}));
  // Made after the font is registered, so the pop-up is built with the new family already known.
  PreferencesWindowFixture f;
  auto* box = f.preferences->editorPane()->lookNFeelTab()->tabView()->fontNamePopup()->comboBox();
  EXPECT_TRUE(QTest::qWaitFor([&] { return box->findText("Zendri Dyslexic Mono") >= 0; }, 5000));
  // Takes the family out again so that later tests in the same process do not find it in their
  // font lists.
  QFontDatabase::removeApplicationFont(id);
}

TEST(PreferencesEditor, LookAndFeelStoresThemeAndFontAndNamesTheFontReallyDrawn) {
  PreferencesWindowFixture f;
  auto* look = f.preferences->editorPane()->lookNFeelTab()->tabView();
  EXPECT_EQ(look->themesPopup()->comboBox()->count(), 8);
  look->themesPopup()->chooseIndex(4);
  EXPECT_EQ(static_cast<int64_t>(f.stores.reread()->editorThemeType()), 4);
  QColor const solarizedDark("#002b36");
  EXPECT_EQ(look->themePreview()->palette().color(QPalette::Base), solarizedDark) << "the preview follows the theme";
  {
    // The preview is the editor's highlighting of the sample: every run in the colour the
    // editor gives its syntax class. Regression: a hand-made sample in four colours of its own.
    auto const sample = zd::editorThemeSampler(f.stores.settings->resolvedEditorTheme());
    QTextDocument* shown = look->themePreview()->document();
    EXPECT_EQ(shown->toPlainText(), sample.text);
    for (auto const& range : sample.formats) {
      QTextCursor at(shown);
      // charFormat() describes the character before the cursor, so the position is one past the
      // start: for a range starting at 0, position 1 reads character 0.
      at.setPosition(range.start + 1);
      EXPECT_EQ(at.charFormat().foreground().color(), range.format.foreground().color())
          << sample.text.mid(range.start, range.length).toStdString();
    }
  }
  EXPECT_EQ(look->fontPanelButton()->button()->text(), "Choose a custom font...");
  // Looks the entry up by its text, so the test does not depend on where 16 stands in the list of
  // sizes.
  look->fontSizePopup()->chooseIndex(look->fontSizePopup()->comboBox()->findText("16"));
  EXPECT_EQ(f.stores.reread()->fontPointSize(), 16);
  // A monospaced font the pop-up offers and the machine has (DejaVu Sans Mono on a bare Debian,
  // Noto Sans Mono or Cantarell's companion elsewhere).
  QComboBox const* names = look->fontNamePopup()->comboBox();
  int offered = -1;
  for (int i = 0; i < names->count() && offered < 0; ++i) {
    QString const family = names->itemText(i);
    // Three conditions: the family is installed, Qt resolves it to itself and not to a substitute,
    // and it draws with a fixed width. The loop ends at the first family that meets them all.
    if (QFontDatabase::hasFamily(family) && QFontInfo(QFont(family)).family() == family && zd::test::drawsMonospaced(QFont(family))) {
      offered = i;
    }
  }
  if (offered < 0) GTEST_SKIP() << "no monospaced font the pop-up offers is installed (Debian's fonts-dejavu-core has one)";
  QString const offeredFamily = names->itemText(offered);
  look->fontNamePopup()->chooseIndex(offered);
  EXPECT_EQ(f.stores.reread()->fontName(), hxc::String(offeredFamily.toStdString()));
  // The size in the summary is the 16 points chosen above, so theme, size and family have to be
  // kept together.
  EXPECT_TRUE(look->currentFontSummary()->text().startsWith(offeredFamily + QStringLiteral(" (16 pt)"))) << look->currentFontSummary()->text().toStdString();
  // A font that is not installed falls back to a monospaced one (where the machine has one),
  // and the summary names it.
  f.stores.settings->setFontName("No Such Mono Font");
  QString const used = look->familyInUse();
  EXPECT_NE(used, "No Such Mono Font");
  // Kept for the end of the test as well: without a monospaced font the checks that do not need
  // one still run, and the test is then marked as skipped.
  bool const monospaced = zd::test::machineHasMonospacedFont();
  if (monospaced) {
    EXPECT_TRUE(zd::test::drawsMonospaced(QFont(used))) << used.toStdString();
  }
  EXPECT_EQ(look->currentFontSummary()->text(), QStringLiteral("No Such Mono Font (16 pt), shown in %1").arg(used));
  EXPECT_EQ(look->fontNamePopup()->comboBox()->currentText(), "No Such Mono Font") << "listed after the offered fonts";
  // The font dialog writes its choice and closes with the window.
  look->fontPanelButtonPressed();
  ASSERT_NE(look->fontPanel(), nullptr);
  EXPECT_TRUE(look->fontPanel()->isVisible());
  QFont chosen("DejaVu Sans Mono");
  // A half point tells cutting from rounding: 13.5 is stored as 13, where rounding would give 14.
  chosen.setPointSizeF(13.5);
  // Hands the choice straight to the handler, with no clicks in the dialog. The check after it
  // concerns the size, so it does not matter whether this family is installed.
  look->fontSelectedInFontPanel(chosen);
  EXPECT_EQ(f.stores.reread()->fontPointSize(), 13) << "a size from the font dialog is cut, not rounded";
  // This test has not shown the preferences window so far; it is opened here so that the close
  // below acts on a visible window and must take the font dialog with it.
  f.preferences->showWindow();
  f.preferences->preferencesWindow()->close();
  EXPECT_FALSE(look->fontPanel()->isVisible());
  if (!monospaced) GTEST_SKIP() << "no monospaced font is installed: the fallback's monospacing was not checked";
}
