// The sidebar's frame, the Contents pane's counts and the structure outline, over documents parsed
// by the real core: groups and numbering, clicks that jump and sync, copying, the detail switches,
// collapse memory, placeholders, and the caret indicator's cost.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTest>

#include "core/editor/EditorController.h"
#include "core/filesystems/FileSystemItem.h"
#include "platform/appkit/Pasteboard.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/ui/sidebar/ProjectSidebarTestSupport.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/sidebar/ZDOSXProjectSidebarContentsView.h"
#include "ui/sidebar/ZDOSXProjectSidebarStructureView.h"
#include "ui/sidebar/ZDOSXProjectSidebarSubfilesView.h"
#include "ui/sidebar/ZDOSXProjectSidebarTODOsView.h"
#include "ui/sidebar/ZDOSXProjectSidebarTypesetResultView.h"
#include "ui/sidebar/ZDProjectSidebarSupport.h"

namespace {

// Lists the rows the outline currently shows, from top to bottom, so entries under a collapsed row
// are absent. Each title gets two spaces per level in front: "Deep", at level 3 under the header,
// a chapter and a section, comes out with six. One comparison of the vector therefore checks
// order, nesting and open state together.
std::vector<std::string> sidebarOutlineTitles(ZDOSXTableView* table) {
  std::vector<std::string> titles;
  auto* outline = table->underlyingOutlineView();
  for (size_t i = 0; i < outline->numberOfRows(); ++i) {
    titles.push_back(std::string(outline->levelForRow(i) * 2, ' ') + outline->itemAtRow(i)->primaryCell()->title().toStdString());
  }
  return titles;
}

// The cast gives null when the row's cell data is of another type, and most callers use the result
// at once, so pass the row of an entry and not of a group header.
std::shared_ptr<ZDOSXProjectSidebarDocumentStructureCellData> sidebarEntry(ZDOSXTableView* table, size_t row) {
  return std::dynamic_pointer_cast<ZDOSXProjectSidebarDocumentStructureCellData>(
      table->underlyingOutlineView()->itemAtRow(row)->primaryCell());
}

// Compares whole titles without indentation and returns the first match, so of two equal titles
// the upper one is found. The result -1 means the title is not among the shown rows, which covers
// both a missing entry and one hidden under a collapsed parent. Check it before casting to size_t,
// where -1 turns into a huge row number.
int64_t sidebarRowTitled(ZDOSXTableView* table, std::string const& title) {
  auto* outline = table->underlyingOutlineView();
  for (size_t i = 0; i < outline->numberOfRows(); ++i) {
    if (outline->itemAtRow(i)->primaryCell()->title().toStdString() == title) return static_cast<int64_t>(i);
  }
  return -1;
}

// Several tests count on this exact shape: two chapters, sections One and Two under Alpha with
// Deep inside One, one figure, one citation, two labels (sec:one and fig:plot) and no table. A
// heading added before Two shifts the numbers and rows those tests expect.
constexpr char const* kSidebarSmallDocument =
    "\\documentclass{book}\n\\begin{document}\n"
    "\\chapter{Alpha}\n\\section{One}\\label{sec:one}\n\\subsection{Deep}\nText.\n\\section{Two}\n"
    "\\chapter{Beta}\nSee \\cite{knuth}.\n"
    "\\begin{figure}\\caption{A plot}\\label{fig:plot}\\end{figure}\n"
    "\\begin{thebibliography}{9}\\bibitem{knuth} Knuth.\\end{thebibliography}\n"
    "\\end{document}\n";

// Members are destroyed in reverse order of declaration, so the view goes first, while the
// delegate and the project it was built from still exist. Keep view as the last member.
struct SidebarOutlineFixture {
  explicit SidebarOutlineFixture(std::string const& text = kSidebarSmallDocument) : project(text) {
    delegate = std::make_shared<SidebarRecordingJumpDelegate>();
    view = std::make_unique<ZDOSXProjectSidebarStructureView>(hxc::Rect(0, 0, 300, 600), project.workspace,
                                                             project.metadata, delegate);
    view->show();
    // Until this call the pane shows its waiting placeholder and hides the table, so tests that
    // read rows need it done first.
    view->documentLoadingDidComplete();
  }
  SidebarParsedProject project;
  std::shared_ptr<SidebarRecordingJumpDelegate> delegate;
  std::unique_ptr<ZDOSXProjectSidebarStructureView> view;
};

} // namespace

TEST(ProjectSidebarFrame, TabRowFollowsTheProjectRecord) {
  SidebarParsedProject project("\\documentclass{article}\\begin{document}x\\end{document}");
  auto delegate = std::make_shared<SidebarRecordingJumpDelegate>();
  ZDOSXProjectSidebar sidebar(hxc::Rect(0, 0, 300, 600), project.metadata, project.workspace, delegate);
  auto* tabs = sidebar.tabContainerView();
  // An assertion and not an expectation, because the tests of single tabs further down index into
  // this list.
  ASSERT_EQ(tabs->tabs().size(), 5u) << "an unsaved project has no Files tab";
  EXPECT_EQ(sidebar.fileBrowserViewTabIndex(), ZDOSXProjectSidebar::kNotFound);
  EXPECT_EQ(sidebar.typesetResultViewTabIndex(), 3);
  EXPECT_EQ(sidebar.searchViewTabIndex(), 4);
  sidebar.showTODOsPane();
  EXPECT_EQ(tabs->currentTabIndex(), 1);
  sidebar.showFileBrowserPane();
  EXPECT_EQ(tabs->currentTabIndex(), 1) << "no Files tab: nothing changes";
  // Two levels of tabs move here: the outer row goes to Typeset Result (3), and inside that pane
  // the issues list is tab 0 while the raw log is tab 1.
  sidebar.showIssuesListTypesetErrorsPane();
  EXPECT_EQ(tabs->currentTabIndex(), 3);
  EXPECT_EQ(sidebar.typesetResultView()->tabContainerView()->currentTabIndex(), 0);
  sidebar.showRawLogTypesetErrorsPane();
  EXPECT_EQ(sidebar.typesetResultView()->tabContainerView()->currentTabIndex(), 1);
  EXPECT_EQ(tabs->tabs()[0]->title().toStdString(), "Contents");
  EXPECT_FALSE(tabs->tabs()[0]->icon().isNull()) << "icon header buttons";

  // Saved: Files goes in between Vaneth and Typeset Result; the current number stays.
  auto item = std::make_shared<zd::FileSystemItem>();
  // The path is filled in before the item is handed over, since the tab row is expected to have
  // changed as soon as setItem returns.
  item->path = hxc::String("/tmp/zendri-sidebar/main.tex");
  project.workspace->setItem(item);
  ASSERT_EQ(tabs->tabs().size(), 6u);
  EXPECT_EQ(sidebar.fileBrowserViewTabIndex(), 3);
  EXPECT_EQ(sidebar.typesetResultViewTabIndex(), 4);
  EXPECT_EQ(sidebar.searchViewTabIndex(), 5);
  // Number 3 meant Typeset Result before the insertion and means Files after it. What survives the
  // insertion is the index, not the pane that was in front.
  EXPECT_EQ(tabs->currentTabIndex(), 3);
  EXPECT_EQ(tabs->tabs()[3], sidebar.fileBrowserTab());
  sidebar.showTypesetErrorsPane();
  EXPECT_EQ(tabs->currentTabIndex(), 4);
}

TEST(ProjectSidebarContents, CountsShowAndHideTheirLines) {
  SidebarParsedProject project("\\documentclass{article}\\begin{document}Hello\\end{document}");
  auto delegate = std::make_shared<SidebarRecordingJumpDelegate>();
  ZDOSXProjectSidebarContentsView pane(hxc::Rect(0, 0, 250, 500), project.workspace, project.metadata, delegate);
  auto* stats = pane.statsView();
  EXPECT_EQ(project.metadata->fileCount()->value(), 1);
  // Entry 0 is the file count and entry 1 the word count. An inactive tile takes no height: one
  // active line gives 20, and both give 40 once the file count reaches 2.
  EXPECT_FALSE(stats->tileOfEntry(0)->active()) << "one file: no file count line";
  EXPECT_TRUE(stats->tileOfEntry(1)->active());
  EXPECT_EQ(stats->height(), 20);
  // The tile that holds the statistics must follow their height, or the pane would keep a gap or
  // cut a line off. Both heights are checked for that reason.
  EXPECT_EQ(pane.statsViewTile()->size().height, 20);

  project.metadata->fileCount()->setValue(2);
  EXPECT_TRUE(stats->tileOfEntry(0)->active());
  EXPECT_EQ(pane.statsViewTile()->size().height, 40);
  auto* fileLine = dynamic_cast<ZDOSXProjectSidebarStatsDataEntryView*>(stats->tileOfEntry(0)->payload());
  ASSERT_NE(fileLine, nullptr);
  EXPECT_EQ(fileLine->valueLabel()->text().toStdString(), "2");
  EXPECT_EQ(fileLine->titleLabel()->text().toStdString(), "Files");
  EXPECT_EQ(fileLine->titleLabel()->accessibleName().toStdString(), "File Count Label");
  // The singular is used for exactly 1, so 0 has to read "Words". The pair with 1234 also fixes
  // that the number is printed as plain digits, without a thousands separator.
  for (auto [words, title] : std::vector<std::pair<int64_t, std::string>>{{1, "Word"}, {0, "Words"}, {1234, "Words"}}) {
    project.metadata->updateWordCount(words);
    auto* wordLine = dynamic_cast<ZDOSXProjectSidebarStatsDataEntryView*>(stats->tileOfEntry(1)->payload());
    EXPECT_EQ(wordLine->titleLabel()->text().toStdString(), title) << words;
    EXPECT_EQ(wordLine->valueLabel()->text().toStdString(), std::to_string(words));
  }
  // The same value again notifies nobody.
  int fired = 0;
  auto token = stats->heightObservable()->addObserverBlock([&fired] { ++fired; });
  // The last pass of the loop stored 1234, which makes this call a repeat. Reordering the pairs
  // above would turn it into a real change.
  project.metadata->updateWordCount(1234);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(pane.tabContainerView()->tabs().size(), 2u);
  EXPECT_EQ(pane.tabContainerView()->tabs()[0]->title().toStdString(), "Structure");
}

// Regression: after a few words were typed into the example project under Noto Sans, the word
// count read "1..." (164 words: the 4 reaches past its advance, and the value's tile was as wide
// as the advance). Each interface font the machine has, made the application's as a desktop
// makes it, with counts whose last digits overhang in one font or another.
TEST(ProjectSidebarContents, TheCountsShowWholeUnderEveryInterfaceFont) {
  // The fonts come back whatever the test's outcome.
  struct FontRestorer {
    QFont previous = QGuiApplication::font();
    ~FontRestorer() {
      // The application font has to be back before the appearance recalculates, because the
      // recalculation is what carries the new font into the interface's own fonts.
      QGuiApplication::setFont(previous);
      zd::ui::AppAppearance::defaultAppearance().recalulateFontsForNewSizeScale();
    }
  } const restorer;
  QFont const& previous = restorer.previous;
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  // Together with the loop below this makes 55 counts for each font: five picked ones and the run
  // from 150 to 199, which ends in every digit from 0 to 9.
  std::vector<int64_t> counts{1234, 99999, 100000, 7, 47};
  for (int64_t words = 150; words < 200; ++words) counts.push_back(words);
  for (QString const& family : {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Cantarell")}) {
    // Being listed is not enough, as Qt may answer a request for one family with another. A family
    // that does not resolve to itself is skipped, so the test also passes on a machine that has
    // none of the three.
    if (!QFontDatabase::hasFamily(family) || QFontInfo(QFont(family)).family() != family) continue;
    // Starting from the previous font keeps its size and style, so the family is the one thing
    // that differs between passes.
    QFont font = previous;
    font.setFamily(family);
    QGuiApplication::setFont(font);
    appearance.recalulateFontsForNewSizeScale();
    // The project and the pane are built after the recalculation, so that their labels are created
    // and measured with the new font.
    SidebarParsedProject project("\\documentclass{article}\\begin{document}Hello\\end{document}");
    auto delegate = std::make_shared<SidebarRecordingJumpDelegate>();
    ZDOSXProjectSidebarContentsView pane(hxc::Rect(0, 0, 250, 500), project.workspace, project.metadata, delegate);
    auto* stats = pane.statsView();
    auto* wordLine = dynamic_cast<ZDOSXProjectSidebarStatsDataEntryView*>(stats->tileOfEntry(1)->payload());
    ASSERT_NE(wordLine, nullptr);
    // Proves that the label really draws with the family under test. Without this, a pass could
    // measure a different font and still succeed.
    ASSERT_EQ(QFontInfo(wordLine->valueLabel()->font()->platformFont()).family(), family);
    for (int64_t words : counts) {
      project.metadata->updateWordCount(words);
      // shownText is compared with the full digits because it is the text as displayed: a value
      // cut to "1..." fails here. The title beside it gets the same check, since room given to the
      // value could be taken from the title.
      EXPECT_EQ(wordLine->valueLabel()->shownText().toStdString(), std::to_string(words)) << family.toStdString();
      EXPECT_EQ(wordLine->titleLabel()->shownText(), wordLine->titleLabel()->text()) << family.toStdString() << " " << words;
    }
  }
}

TEST(ProjectSidebarOutline, GroupsNumberingAndClicks) {
  SidebarOutlineFixture f;
  auto* table = f.view->table();
  // Set explicitly so that "Deep" has a row whatever the switch's default is. The table pointer
  // taken above stays in use across the rebuild this causes.
  f.project.workspace->setShowSubSectionsInOutline(true);
  auto const titles = sidebarOutlineTitles(table);
  // The list groups start collapsed; the table of contents is open.
  std::vector<std::string> const expected{"Table of Contents", "  Begin Document", "  Alpha", "    One", "      Deep",
                                          "    Two", "  Beta", "  Bibliography", "  End Document", "Figures", "Labels", "Citations"};
  EXPECT_EQ(titles, expected);
  // The row object of the tables group exists even when the group is not shown, so its lack of
  // children can be asked directly.
  EXPECT_EQ(f.view->lotRow()->childRows().size(), 0u) << "no tables: no group";
  // Depth-first numbers, parents first.
  int64_t const two = sidebarRowTitled(table, "Two");
  ASSERT_GE(two, 0);
  // Begin Document is 1, Alpha 2, One 3, Deep 4, and so Two is 5. The number equals the row here
  // because the group header occupies row 0.
  EXPECT_EQ(sidebarEntry(table, static_cast<size_t>(two))->index(), 5u);
  // The badge of the table of contents counts every marker of its set.
  auto header = std::dynamic_pointer_cast<ZDOSXProjectSidebarStructureHeaderCellData>(f.view->tocRow()->primaryCell());
  EXPECT_EQ(header->badge().toStdString(), std::to_string(f.project.structure()->tableOfContents()->markers().size()));

  // A click jumps (into the history) and syncs the viewer; a double click focuses the editor.
  auto* outline = table->underlyingOutlineView();
  // The click below goes to a point of the widget, so the row must first be inside the visible
  // part.
  outline->scrollRowToVisible(static_cast<size_t>(two));
  // topOfRow counts from the top of the whole outline, while a mouse event needs a position in the
  // widget. Subtracting the scroll offset converts it, and 10 more lands inside the row and not on
  // its edge. The 150 is the middle of the 300 wide view.
  QTest::mouseClick(outline, Qt::LeftButton, {},
                    QPoint(150, static_cast<int>(outline->topOfRow(static_cast<size_t>(two)) - outline->scrollOffset() + 10)));
  // The order matters: the jump is recorded as one that enters the history, and the viewer is
  // synced after it. Asserting the list first also guarantees that a location exists to be read
  // below.
  ASSERT_EQ(f.delegate->calls, (std::vector<std::string>{"jump+history", "sync"}));
  EXPECT_EQ(f.delegate->locations[0], sidebarEntry(table, static_cast<size_t>(two))->marker());
  QTest::keyClick(outline, Qt::Key_Return);
  EXPECT_EQ(f.delegate->calls.back(), "focus");
  // A header does nothing; neither does anything once the project is gone.
  f.delegate->calls.clear();
  // Row 0 is the "Table of Contents" header, which has no marker to jump to.
  outline->selectRowIndexes({0}, false);
  EXPECT_TRUE(f.delegate->calls.empty());
  // The row is looked up before the delegate goes, and it is an entry's row, because a header
  // would do nothing in either case.
  auto const entryRow = static_cast<size_t>(sidebarRowTitled(table, "Alpha"));
  // Drops the fixture's own pointer to the delegate. The selection that follows has no expectation
  // after it: the check is that it returns without needing a delegate.
  f.delegate.reset();
  outline->selectRowIndexes({entryRow}, false);
}

// Regression: the outline gave its entries the tag search's pictures ("Fig" for a figure, "B" for
// a citation) as the markers had no picture of their own. Each entry shows its marker's picture,
// and an entry whose marker has none (a figure, a label) the generic one.
TEST(ProjectSidebarOutline, EntriesShowTheirMarkersPictures) {
  SidebarOutlineFixture f;
  auto* artwork = zd::ArtworkManager::globalManager();
  auto entryOf = [](ZDOSXTableRowDataPtr const& row) {
    return std::dynamic_pointer_cast<ZDOSXProjectSidebarDocumentStructureCellData>(row->primaryCell());
  };
  auto const table = f.view->table();
  // A flat group's entries are rows once it is open.
  auto firstChild = [&](ZDOSXTableRowDataPtr const& group) {
    table->underlyingOutlineView()->expandItem(group, false);
    return group->childRows().empty() ? nullptr : entryOf(group->childRows().front());
  };
  auto entryTitled = [&](std::string const& title) {
    int64_t const row = sidebarRowTitled(table, title);
    return row < 0 ? nullptr : sidebarEntry(table, static_cast<size_t>(row));
  };
  struct Case {
    char const* what;
    std::shared_ptr<ZDOSXProjectSidebarDocumentStructureCellData> entry;
    std::shared_ptr<zd::Image> picture;
  };
  // The list is evaluated from top to bottom, so the three groups are already open when the titles
  // are searched. Each title is looked up at that moment, and no row number is kept across an
  // expansion.
  std::vector<Case> const cases{
      {"a figure", firstChild(f.view->lofRow()), artwork->tocMarkerGeneric()},
      {"a label", firstChild(f.view->lolRow()), artwork->tocMarkerGeneric()},
      {"a citation", firstChild(f.view->citationsRow()), artwork->citationsMarkerGeneric()},
      {"the bibliography", entryTitled("Bibliography"), artwork->tocMarkerAddBibliography()},
      {"the document's begin", entryTitled("Begin Document"), artwork->tocMarkerDocumentBegin()},
      {"the document's end", entryTitled("End Document"), artwork->tocMarkerDocumentEnd()},
      {"a chapter", entryTitled("Alpha"), artwork->tocMarkerChapter()},
      {"a section", entryTitled("One"), artwork->tocMarkerSection()},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.entry, nullptr);
    // Both sides are checked for null before the comparison, so a picture missing from the artwork
    // shows up as such and cannot match an entry that has no icon.
    ASSERT_NE(c.picture, nullptr);
    EXPECT_EQ(c.entry->icon(), zdSidebarImage(c.picture));
  }
}

TEST(ProjectSidebarOutline, CopiesEntriesAsTheRulesSay) {
  SidebarOutlineFixture f;
  auto* table = f.view->table();
  auto* outline = table->underlyingOutlineView();
  auto const one = static_cast<size_t>(sidebarRowTitled(table, "One"));
  auto const beta = static_cast<size_t>(sidebarRowTitled(table, "Beta"));
  auto const begin = static_cast<size_t>(sidebarRowTitled(table, "Begin Document"));
  // Nothing selected: the pressed entry alone, a section as its command.
  EXPECT_EQ(f.view->clipboardTextForPressedEntry(sidebarEntry(table, one)).toStdString(), "\\section{One}");
  // Several selected, pressed among them: all, one per line, in table order; items by title.
  outline->selectRowIndexes({beta, one, begin}, false);
  EXPECT_EQ(f.view->clipboardTextForPressedEntry(sidebarEntry(table, one)).toStdString(),
            "Begin Document\n\\section{One}\n\\chapter{Beta}");
  // Pressed outside the selection: that entry alone.
  auto const alpha = static_cast<size_t>(sidebarRowTitled(table, "Alpha"));
  EXPECT_EQ(f.view->clipboardTextForPressedEntry(sidebarEntry(table, alpha)).toStdString(), "\\chapter{Alpha}");
  // The calls before this one only build the text. This one puts it on the pasteboard, under the
  // same rule: Alpha is outside the selection, so the three selected rows are left out.
  f.view->copyRowToClipboardPressed(sidebarEntry(table, alpha));
  EXPECT_EQ(zdui::appkit::Pasteboard::string().value_or(QString()).toStdString(), "\\chapter{Alpha}");
}

TEST(ProjectSidebarOutline, DetailSwitchesFollowTheirRules) {
  SidebarOutlineFixture f;
  auto& w = *f.project.workspace;
  using V = ZDOSXProjectSidebarStructureView;
  // The triples hold the switches in the order subsections, subsubsections, paragraphs, before and
  // after one click on the menu item with the given tag.
  struct Case {
    std::tuple<bool, bool, bool> before;
    int tag;
    std::tuple<bool, bool, bool> after;
  };
  // A level can be switched on only while the one above it is on. Switching subsections off takes
  // subsubsections along but leaves paragraphs as they were. With subsections off, a click on
  // subsubsections turns nothing on and clears paragraphs, so {false, false, true} becomes all
  // false. With subsubsections off, a click on paragraphs changes nothing.
  for (auto const& c : std::vector<Case>{
           {{false, false, false}, V::kTagSubSections, {true, false, false}},
           {{true, true, true}, V::kTagSubSections, {false, false, true}},
           {{true, true, true}, V::kTagSubSubSections, {true, false, true}},
           {{false, false, true}, V::kTagSubSubSections, {false, false, false}},
           {{true, false, false}, V::kTagParagraphs, {true, false, false}},
           {{true, true, false}, V::kTagParagraphs, {true, true, true}},
       }) {
    // The starting state is written straight into the workspace record, which allows combinations
    // that the menu's own rules would not lead to.
    w.setShowSubSectionsInOutline(std::get<0>(c.before));
    w.setShowSubSubSectionsInOutline(std::get<1>(c.before));
    w.setShowParagraphsInOutline(std::get<2>(c.before));
    f.view->outlineConfigurationMenuClicked(c.tag);
    EXPECT_EQ(std::make_tuple(w.showSubSectionsInOutline(), w.showSubSubSectionsInOutline(), w.showParagraphsInOutline()),
              c.after)
        << "tag " << c.tag;
  }
  // The menu shows the stored switches.
  w.setShowSubSectionsInOutline(true);
  w.setShowSubSubSectionsInOutline(false);
  auto const actions = f.view->utilityBar()->settingsMenu()->actions();
  // Item 0 is disabled and carries no switch, so the three switches sit at 1 to 3 in the order of
  // the triples.
  ASSERT_EQ(actions.size(), 4);
  EXPECT_FALSE(actions[0]->isEnabled());
  EXPECT_TRUE(actions[1]->isChecked());
  EXPECT_FALSE(actions[2]->isChecked());
  // Subsections off hides the subsection entry but the badge still counts it.
  EXPECT_GE(sidebarRowTitled(f.view->table(), "Deep"), 0);
  f.view->outlineConfigurationMenuClicked(V::kTagSubSections);
  EXPECT_EQ(sidebarRowTitled(f.view->table(), "Deep"), -1);
}

TEST(ProjectSidebarOutline, RecordChangesRebuildOnlyForSwitchesKeepingSelection) {
  SidebarOutlineFixture f;
  auto* table = f.view->table();
  auto* outline = table->underlyingOutlineView();
  auto const two = static_cast<size_t>(sidebarRowTitled(table, "Two"));
  outline->selectRowIndexes({two}, false);
  // Selecting a row can itself record a jump. Clearing here makes the final check speak of the
  // rebuild alone.
  f.delegate->calls.clear();
  uint64_t const before = f.view->tocRecomputations();
  // A change of the record that feeds nothing in the outline (the outline's width) rebuilds nothing.
  f.project.workspace->setOsxOutlineWidth(321);
  EXPECT_EQ(f.view->tocRecomputations(), before);
  // A switch does, and the selected entry stays selected, without a jump.
  f.project.workspace->setShowSubSectionsInOutline(!f.project.workspace->showSubSectionsInOutline());
  EXPECT_EQ(f.view->tocRecomputations(), before + 1);
  auto selected = table->selectedRows();
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0]->primaryCell()->title().toStdString(), "Two");
  EXPECT_TRUE(f.delegate->calls.empty()) << "keeping the selection is no click";
}

TEST(ProjectSidebarOutline, CollapseMemorySurvivesRebuilds) {
  SidebarOutlineFixture f("\\documentclass{article}\\begin{document}\\section{Introduction}\\subsection{A}"
                          "\\section{Introduction}\\subsection{B}\\section{End}\\label{x}\\end{document}");
  // Without subsections, A and B would have no rows at all, and the checks for -1 below would hold
  // for the wrong reason.
  f.project.workspace->setShowSubSectionsInOutline(true);
  auto* table = f.view->table();
  auto* outline = table->underlyingOutlineView();
  // Two sections are called Introduction, and the search returns the upper one, which holds A.
  // Only that one is collapsed by hand.
  auto const first = outline->itemAtRow(static_cast<size_t>(sidebarRowTitled(table, "Introduction")));
  outline->collapseItem(first, false);
  EXPECT_EQ(sidebarRowTitled(table, "A"), -1);
  // A rebuild (a switch change) keeps both same-titled sections closed.
  f.project.workspace->setShowSubSubSectionsInOutline(true);
  // B was not under the collapsed section, yet it is hidden after the rebuild. The remembered
  // state does not tell sections with the same title apart, so closing one closes its namesakes at
  // the next rebuild.
  EXPECT_EQ(sidebarRowTitled(table, "A"), -1);
  EXPECT_EQ(sidebarRowTitled(table, "B"), -1);
  // The labels group starts closed after a full reload; once expanded, refreshes keep it open.
  EXPECT_EQ(sidebarRowTitled(table, "x"), -1);
  outline->expandItem(f.view->lolRow(), false);
  EXPECT_GE(sidebarRowTitled(table, "x"), 0);
  // The new text differs by the label y alone. Finding y proves two things at once: the outline
  // took in the new text, and the labels group stayed open through the refresh.
  f.project.setText("\\documentclass{article}\\begin{document}\\section{Introduction}\\subsection{A}"
                    "\\section{Introduction}\\subsection{B}\\section{End}\\label{x}\\label{y}\\end{document}");
  EXPECT_GE(sidebarRowTitled(table, "y"), 0);
}

// Follows two views through loading. An empty project goes from the waiting placeholder to the
// "empty" one, and a project with entries goes from waiting to the table.
TEST(ProjectSidebarOutline, PlaceholdersFollowLoadingAndContent) {
  SidebarParsedProject project("\\documentclass{article}\\begin{document}Plain words only.\\end{document}");
  auto delegate = std::make_shared<SidebarRecordingJumpDelegate>();
  ZDOSXProjectSidebarStructureView view(hxc::Rect(0, 0, 300, 400), project.workspace, project.metadata, delegate);
  // Begin and End Document exist even here: strip them by an empty project.
  SidebarParsedProject empty("");
  ZDOSXProjectSidebarStructureView blank(hxc::Rect(0, 0, 300, 400), empty.workspace, empty.metadata, delegate);
  ASSERT_NE(blank.firstParseWaitLargePlaceholder(), nullptr) << "analysing until the first load completes";
  EXPECT_TRUE(blank.tableContainer()->isHidden());
  // Completion swaps the placeholders: the waiting one must be gone, not merely covered, and the
  // empty one takes its place. The small waiting placeholder is separate and must be absent too.
  blank.documentLoadingDidComplete();
  EXPECT_EQ(blank.firstParseWaitLargePlaceholder(), nullptr);
  ASSERT_NE(blank.blankStructurePlaceholder(), nullptr);
  EXPECT_EQ(blank.blankStructurePlaceholder()->messages()[0]->title().toStdString(), "Table of Contents Empty");
  EXPECT_EQ(blank.firstParseWaitMiniPlaceholder(), nullptr);
  // A document with structure: the table alone once loaded.
  view.documentLoadingDidComplete();
  EXPECT_EQ(view.blankStructurePlaceholder(), nullptr);
  EXPECT_FALSE(view.tableContainer()->isHidden());
}

TEST(ProjectSidebarOutline, CaretLightsOnlyItsSectionAndCostsOnlyRowsOnScreen) {
  // 2,000 sections: a caret move asks only the entries on screen (only their markers watch it).
  std::string text = "\\documentclass{article}\n\\begin{document}\n";
  for (int i = 0; i < 2000; ++i) text += "\\section{S" + std::to_string(i) + "}\nWords here.\n";
  text += "\\end{document}\n";
  auto const selectionMoved = zd::EditorController::selectionChangeObservable();
  // The observable is shared by the whole process, so others may be watching already. The count is
  // taken before the fixture exists and later checks use the difference.
  size_t const observers = selectionMoved->observerCount();
  SidebarOutlineFixture f(text);
  auto* outline = f.view->table()->underlyingOutlineView();
  auto tracker = f.view->cursorTracker();
  size_t const onScreen = tracker->installedHandlerCount();
  // Zero would mean that no visible entry could ever light up, and a number near 2000 that
  // off-screen rows are watching too. The limit of 100 leaves room for rows of different heights.
  EXPECT_GT(onScreen, 0u);
  EXPECT_LT(onScreen, 100u);
  // Scroll through the whole outline: cells that leave the screen drop their handlers.
  for (double offset = 0; offset < outline->documentHeight(); offset += 300) outline->setScrollOffset(offset);
  EXPECT_LT(tracker->installedHandlerCount(), 100u);
  // Each installed handler accounts for exactly one observer, so neither side can leak without the
  // other showing it.
  EXPECT_EQ(selectionMoved->observerCount() - observers, tracker->installedHandlerCount());
  // The outline pointer refers to something inside the view and must not be used after this line.
  f.view.reset();
  EXPECT_EQ(selectionMoved->observerCount(), observers) << "a closed outline leaves no marker watching";
}

TEST(ProjectSidebarOutline, CaretIndicatorFollowsTheSelection) {
  SidebarOutlineFixture f;
  auto* table = f.view->table();
  std::string const text = kSidebarSmallDocument;
  // Moves the caret three characters into the command itself, so a caret within the heading
  // already belongs to that section. The offset is valid in the editor because the fixture was
  // built from the same text.
  auto const inTwo = text.find("\\section{Two}") + 3;
  auto* outline = table->underlyingOutlineView();
  // Gives false as well when the row has no view or its cell is of another type. The wait for true
  // further down shows that Two does have a cell to light.
  auto indicatorOf = [&](std::string const& title) {
    auto const row = static_cast<size_t>(sidebarRowTitled(table, title));
    auto* rowView = outline->rowViewAtRow(row);
    auto* cell = rowView ? dynamic_cast<ZDOSXProjectSidebarDocumentStructureCellView*>(rowView->cellViews()[0]) : nullptr;
    return cell ? cell->currentCursorOccupancyIndicatorTile()->active() : false;
  };
  EXPECT_FALSE(indicatorOf("Two"));
  // Assigning the selection tells nobody by itself, so the notification has to follow it.
  f.project.editor->selection = hxc::Range(inTwo, 0);
  zd::EditorController::selectionChangeObservable()->notify(); // as the editor controller tells every caret move
  ASSERT_TRUE(zd::test::runMainLoopUntil([&] { return indicatorOf("Two"); })) << "told on the next turn";
  {
    // The lit indicator lies inside its cell, at the right edge.
    auto const row = static_cast<size_t>(sidebarRowTitled(table, "Two"));
    auto* cell = dynamic_cast<ZDOSXProjectSidebarDocumentStructureCellView*>(outline->rowViewAtRow(row)->cellViews()[0]);
    auto* indicator = cell->currentCursorOccupancyIndicatorTile()->payload();
    EXPECT_TRUE(indicator->isVisible());
    // The right edges must coincide exactly: a larger sum would put part of the indicator outside
    // the cell.
    EXPECT_EQ(indicator->x() + indicator->width(), cell->contentView()->width());
  }
  EXPECT_FALSE(indicatorOf("One"));
  EXPECT_FALSE(indicatorOf("Alpha")) << "a chapter lights only outside its sections";
  // This text stands under Deep, inside One, so the caret has left Two and its indicator must go
  // out, again after a turn of the main loop.
  f.project.editor->selection = hxc::Range(text.find("Text."), 0);
  zd::EditorController::selectionChangeObservable()->notify(); // as the editor controller tells every caret move
  EXPECT_TRUE(zd::test::runMainLoopUntil([&] { return !indicatorOf("Two"); }));
}

TEST(ProjectSidebarOutline, RealDocumentsParsedByTheCore) {
  struct Source {
    std::filesystem::path path;
    std::vector<std::string> sections;
  };
  for (auto const& source : std::vector<Source>{
           {"/usr/share/texlive/texmf-dist/tex/latex/base/sample2e.tex", {"Ordinary Text", "Displayed Text"}},
           {hxc::test::testDataFolder() / "knowledge" / "btxdoc.tex", {"Overview", "Changes"}},
           {"/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.tex.gz", {"Introduction", "Installation"}}}) {
    std::string const text = sidebarReadFixture(source.path);
    // A missing document fails the test but does not end it, so the remaining documents are still
    // checked.
    if (text.empty()) {
      ADD_FAILURE() << "missing fixture " << source.path;
      continue;
    }
    SidebarOutlineFixture f(text);
    auto* table = f.view->table();
    for (auto const& section : source.sections) {
      bool found = false;
      // A part of the title is enough, as the listed titles begin with their indentation.
      for (auto const& title : sidebarOutlineTitles(table)) found = found || title.find(section) != std::string::npos;
      EXPECT_TRUE(found) << source.path << " lacks " << section;
    }
    EXPECT_EQ(f.view->blankStructurePlaceholder(), nullptr);
    // The TODOs and Subfiles panes of the same project: one row per TODO the core found; the
    // included files are not loaded here, so the file tree is the root alone.
    ZDOSXProjectSidebarTODOsView todos(hxc::Rect(0, 0, 300, 400), f.project.metadata, f.delegate);
    auto const found = f.project.metadata->projectTODOList()->todos().size();
    EXPECT_EQ(todos.table()->underlyingOutlineView()->numberOfRows(), found) << source.path;
    EXPECT_EQ(todos.placeholderView()->isHidden(), found > 0);
    ZDOSXProjectSidebarSubfilesView subfiles(hxc::Rect(0, 0, 300, 400), f.project.metadata, f.delegate);
    EXPECT_FALSE(subfiles.placeholderView()->isHidden()) << source.path;
  }
}

TEST(ProjectSidebarOutline, ASwitchChangeKeepsTheScrollPosition) {
  std::string text = "\\documentclass{article}\n\\begin{document}\n";
  for (int i = 0; i < 200; ++i) text += "\\section{S" + std::to_string(i) + "}\n\\subsection{T" + std::to_string(i) + "}\nx\n";
  text += "\\end{document}\n";
  SidebarOutlineFixture f(text);
  // Hiding the subsections before scrolling settles the outline at its 200 section rows, so the
  // height does not change between the two readings.
  f.project.workspace->setShowSubSectionsInOutline(false);
  auto* outline = f.view->table()->underlyingOutlineView();
  outline->setScrollOffset(1500);
  double const before = outline->scrollOffset();
  // At offset 0 the comparison at the end would hold even if the rebuild threw the position away.
  ASSERT_GT(before, 0);
  // The document has no paragraph headings, so this switch forces a rebuild that yields the same
  // rows, and the offset can be compared exactly.
  f.project.workspace->setShowParagraphsInOutline(!f.project.workspace->showParagraphsInOutline());
  EXPECT_EQ(outline->scrollOffset(), before);
}
