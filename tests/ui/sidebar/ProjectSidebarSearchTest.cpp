// The sidebar's Search pane over the core's project search: outcomes of real searches grouped by
// file, replace and replace all, the outcome dropped when the search text is edited, an outcome
// stopped at its limit, recent searches kept in the user defaults; and the tag search over the
// tags of a parsed project, driven by keys.
#ifdef foreach
#pragma push_macro("foreach")
#undef foreach
#include "tests/core/workspace/GlobalSearchTestDoubles.h"
#pragma pop_macro("foreach")
#else
#include "tests/core/workspace/GlobalSearchTestDoubles.h"
#endif

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "tests/ui/sidebar/ProjectSidebarTestSupport.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/sidebar/ZDOSXProjectSidebarSearchView.h"

namespace {

// Joins the search view to a real search controller. Return in the search field calls the
// initiator, which starts the search, runs the main loop until it completes and hands the outcome
// back to the view. A test can therefore check rows and labels as soon as search() returns.
struct SidebarTextSearchFixture {
  SidebarTextSearchFixture() : defaults(hxc::String((dir.path() + "/defaults.json").toStdString())) {
    delegate = std::make_shared<SidebarRecordingJumpDelegate>();
    view = std::make_unique<ZDOSXProjectTextSearchView>(hxc::Rect(0, 0, 320, 600), delegate, &defaults);
    view->setGlobalSearchInitiator([this](zd::GlobalSearchInput const& input) {
      // Recorded before the search starts, so a test can check what the view asked for separately
      // from what the search found.
      inputs.push_back(input);
      rig.controller->startSearch(input);
      int const before = rig.display->completions;
      (void)zd::test::runMainLoopUntil([&] { return rig.display->completions > before; });
      view->setGlobalSearchResultOutcome(rig.lastOutcome());
    });
    view->show();
    // The two documents hold three matches of alpha, two here and one in the appendix. This one is
    // added first although it sorts second, so the row order a test sees can't come from the order
    // of adding.
    rig.addDocument("main.tex", "alpha beta\nalpha gamma\n");
    rig.addDocument("appendix.tex", "more alpha here\n");
  }
  void search(QString const& text) {
    view->searchField()->setFocus();
    // Selecting the old text makes the typed text replace it. Without this a second search would
    // append to the first one's text.
    view->searchField()->selectAll();
    QTest::keyClicks(view->searchField(), text);
    QTest::keyClick(view->searchField(), Qt::Key_Return);
  }
  // Reads the outline as it is shown, top to bottom, so file rows and match rows share one list
  // and a row's number is also its index here.
  std::vector<std::string> rowTitles() const {
    std::vector<std::string> titles;
    auto* outline = view->table()->underlyingOutlineView();
    for (size_t i = 0; i < outline->numberOfRows(); ++i) titles.push_back(outline->itemAtRow(i)->primaryCell()->title().toStdString());
    return titles;
  }
  // Declared before the defaults, whose path is built from it: members are initialised in this
  // order and destroyed in reverse, so the directory outlasts the store. The view comes after both
  // because it is given a pointer to the defaults.
  QTemporaryDir dir;
  hxc::UserDefaults defaults;
  zd::test::SearchRig rig;
  std::shared_ptr<SidebarRecordingJumpDelegate> delegate;
  std::unique_ptr<ZDOSXProjectTextSearchView> view;
  std::vector<zd::GlobalSearchInput> inputs;
};

} // namespace

TEST(ProjectSidebarTextSearch, OutcomesGroupByFileAndMatchesReplace) {
  SidebarTextSearchFixture f;
  EXPECT_FALSE(f.view->placeholderView()->isHidden());
  f.search(QStringLiteral("alpha"));
  ASSERT_EQ(f.inputs.size(), 1u);
  EXPECT_EQ(f.inputs[0].searchText.getStdString(), "alpha");
  EXPECT_FALSE(f.inputs[0].treatAsRegex);
  EXPECT_TRUE(f.view->placeholderView()->isHidden());
  EXPECT_EQ(f.view->summaryLabel()->text().toStdString(), "3 results in 2 files");
  // Files by lower-cased name, matches by line, all expanded.
  auto const titles = f.rowTitles();
  // Two file rows and three match rows: appendix.tex at 0 with its match at 1, main.tex at 2 with
  // its matches at 3 and 4.
  ASSERT_EQ(titles.size(), 5u);
  EXPECT_EQ(titles[0], "appendix.tex");
  EXPECT_EQ(titles[2], "main.tex");
  auto* outline = f.view->table()->underlyingOutlineView();
  auto firstOfMain = std::dynamic_pointer_cast<ZDOSXProjectTextSearchResultsCellData>(outline->itemAtRow(3)->primaryCell());
  ASSERT_NE(firstOfMain, nullptr);
  // The appendix's match comes first, so this one is the second of the outcome; the count starts
  // at one and isn't reset for a new file.
  EXPECT_EQ(firstOfMain->resultIndex(), 2u) << "indexes run on across files";
  // A click jumps to the match.
  outline->selectRowIndexes({3}, false);
  ASSERT_EQ(f.delegate->calls, std::vector<std::string>{"jump+history"});
  // Shared pointers are compared, so the delegate has to receive the row's own result object and
  // not an equal copy.
  EXPECT_EQ(f.delegate->locations[0], firstOfMain->result());
  // Row 3 is still selected from the jump. Clearing it lets the replace steps below start from the
  // first match instead of a chosen one.
  outline->deselectAll();

  // Replace stays disabled until there is a replacement text.
  EXPECT_FALSE(f.view->replaceButton()->isEnabled());
  QTest::keyClicks(f.view->replacementField(), QStringLiteral("omega"));
  EXPECT_TRUE(f.view->replaceButton()->isEnabled());
  EXPECT_TRUE(f.view->replaceAllButton()->isEnabled());
  // Without a selection: the first match not yet replaced, then the next.
  QTest::mouseClick(f.view->replaceButton(), Qt::LeftButton);
  // The two clicks take rows 1 and 3, crossing from one file to the next; row 4 is left
  // unreplaced. The recorded texts are equal, so the ticks checked below show which matches were
  // taken.
  QTest::mouseClick(f.view->replaceButton(), Qt::LeftButton);
  EXPECT_EQ(f.rig.delegate->replacements, (std::vector<std::string>{"omega", "omega"}));
  auto const first = std::dynamic_pointer_cast<ZDOSXProjectTextSearchResultsCellData>(outline->itemAtRow(1)->primaryCell());
  EXPECT_TRUE(first->result()->ticked());
  EXPECT_TRUE(firstOfMain->result()->ticked());
  auto* rowView = outline->rowViewAtRow(1);
  ASSERT_NE(rowView, nullptr);
  auto* cell = dynamic_cast<ZDOSXProjectTextSearchResultsCellView*>(rowView->cellViews()[0]);
  ASSERT_NE(cell, nullptr);
  EXPECT_TRUE(cell->ticked()) << "the replaced row shows its tick";
  // The row's line: the context around the match, the match (the text now at its place) alone on
  // a highlight.
  auto const& title = cell->titleField()->attributedString();
  EXPECT_EQ(title.plainText().toStdString(), first->result()->plainTitle().getStdString());
  // Collecting every run that has a background also catches a second highlight or a missing one,
  // since the list must hold exactly the match's text.
  std::vector<std::string> highlighted;
  for (auto const& run : title.runs) {
    if (run.background) highlighted.push_back(run.text.toStdString());
  }
  EXPECT_EQ(highlighted, std::vector<std::string>{first->result()->modelText().getStdString()});

  // Editing the search text drops the outcome: no rows, nothing to replace until a new search.
  f.view->searchField()->setFocus();
  QTest::keyClick(f.view->searchField(), Qt::Key_Backspace);
  EXPECT_EQ(f.view->outcome(), nullptr);
  EXPECT_EQ(outline->numberOfRows(), 0u);
  EXPECT_FALSE(f.view->replaceButton()->isEnabled());
  EXPECT_FALSE(f.view->replaceAllButton()->isEnabled());
  // replaceAll() is called directly because a click on the disabled button would not reach it. The
  // unchanged count shows that the method itself does nothing without an outcome.
  size_t const replaced = f.rig.delegate->replacements.size();
  f.view->replaceAll();
  EXPECT_EQ(f.rig.delegate->replacements.size(), replaced);
  // A new search brings the buttons back.
  f.search(QStringLiteral("gamma"));
  EXPECT_EQ(f.view->summaryLabel()->text().toStdString(), "1 result in 1 file");
  // The replacement field still holds omega from before, so the new outcome alone is enough to
  // enable the button.
  EXPECT_TRUE(f.view->replaceAllButton()->isEnabled());
}

TEST(ProjectSidebarTextSearch, AnOutcomeStoppedAtItsLimitSaysSoAndReplaceAllAsks) {
  SidebarTextSearchFixture f;
  // A limit of 2 lies below the three matches of alpha, so the search has to end early.
  f.rig.controller->setConfiguration(zd::GlobalSearchConfiguration{false, 2});
  std::vector<std::tuple<QString, QString, bool>> asked;
  bool answer = false;
  // Stands in for a dialog and replies at once. It reads answer by reference at the time of the
  // call, so the test can decline first and accept later with the same presenter.
  f.view->setConfirmationPresenter([&](QString const& title, QString const& text, std::function<void(bool)> reply) {
    asked.emplace_back(title, text, answer);
    reply(answer);
  });
  f.search(QStringLiteral("alpha"));
  ASSERT_TRUE(f.view->outcome() && f.view->outcome()->endedEarly());
  EXPECT_EQ(f.view->summaryLabel()->text().toStdString(), "2+ results (stopped at the limit)");
  QTest::keyClicks(f.view->replacementField(), QStringLiteral("x"));
  QTest::mouseClick(f.view->replaceAllButton(), Qt::LeftButton);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(f.rig.delegate->replacements.empty()) << "declined: nothing replaced";
  answer = true;
  // Asks again, this time accepted. The replacement is awaited on the main loop, not expected
  // straight after the click.
  QTest::mouseClick(f.view->replaceAllButton(), Qt::LeftButton);
  (void)zd::test::runMainLoopUntil([&] { return !f.rig.delegate->replacements.empty(); });
  EXPECT_FALSE(f.rig.delegate->replacements.empty());
  // The arguments are the file count, the result count, whether the search ended early, and the
  // limit.
  EXPECT_EQ(ZDOSXProjectTextSearchView::summaryText(2, 3, false, 500).toStdString(), "3 results in 2 files");
  EXPECT_EQ(ZDOSXProjectTextSearchView::summaryText(1, 1, false, 500).toStdString(), "1 result in 1 file");
  EXPECT_EQ(ZDOSXProjectTextSearchView::summaryText(0, 0, false, 500).toStdString(), "0 results");
  // An early end shows the limit and not the number found: 501 results with a limit of 500 read
  // 500+, and the file count is left out.
  EXPECT_EQ(ZDOSXProjectTextSearchView::summaryText(9, 501, true, 500).toStdString(), "500+ results (stopped at the limit)");
}

TEST(ProjectSidebarTextSearch, MenuSwitchesRecentsAndEscape) {
  SidebarTextSearchFixture f;
  std::vector<bool> caseSettings;
  f.view->setCaseSensitivitySetter([&caseSettings](bool sensitive) { caseSettings.push_back(sensitive); });
  int escapes = 0;
  f.view->setEscapeKeyHandler([&escapes] { ++escapes; });
  auto* field = f.view->searchField();
  EXPECT_TRUE(field->ignoreCase());
  field->searchFieldMenuItemSelected(ZDOSXProjectTextSearchSearchField::kIgnoreCaseMenuItemTag);
  field->searchFieldMenuItemSelected(ZDOSXProjectTextSearchSearchField::kIgnoreCaseMenuItemTag);
  // The setter receives case sensitivity, the opposite of the menu item: ignoring case starts on,
  // so the first switch reports true and the second false.
  EXPECT_EQ(caseSettings, (std::vector<bool>{true, false}));
  field->searchFieldMenuItemSelected(ZDOSXProjectTextSearchSearchField::kRegularExpressionMenuItemTag);
  // As a regular expression this matches the same three places as alpha; taken literally it would
  // match nothing in the two documents.
  f.search(QStringLiteral("al+pha"));
  ASSERT_FALSE(f.inputs.empty());
  EXPECT_TRUE(f.inputs.back().treatAsRegex);
  EXPECT_EQ(f.view->summaryLabel()->text().toStdString(), "3 results in 2 files");
  f.search(QStringLiteral("beta"));
  auto const menu = field->searchMenu()->actions();
  ASSERT_GE(menu.size(), 2);
  // Ignoring case was switched twice and is on again, regular expressions were switched once, so
  // both items are checked.
  EXPECT_TRUE(menu[0]->isChecked());
  EXPECT_TRUE(menu[1]->isChecked());
  // Recents, newest first, kept in the store.
  EXPECT_EQ(field->recentSearches(), (QStringList{"beta", "al+pha"}));
  ASSERT_EQ(f.defaults.synchronize(), nullptr);
  // A second store on the same path can only know the value from the file, which is why the first
  // one is synchronised beforehand.
  hxc::UserDefaults reread(f.defaults.path());
  // The list is stored as one string, newest first, with a line break between entries. The key
  // must match letter for letter, its spelling included.
  EXPECT_EQ(reread.stringForKey(hxc::String("Project Text Search Menu Recent Austosaves")).getStdString(), "beta\nal+pha");
  // Twelve new terms on top of the two already kept exceed the maximum, so the list has to be cut
  // to it.
  for (int i = 0; i < 12; ++i) field->addRecentSearch(QStringLiteral("term %1").arg(i));
  EXPECT_EQ(field->recentSearches().size(), ZDOSXProjectTextSearchSearchField::kMaximumRecentSearches);
  field->setFocus();
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(escapes, 1);
}

namespace {

class SidebarTagProvider : public zd::TagSearchDatabaseProvider {
public:
  std::shared_ptr<zd::TagSearchDatabase> database;
  int asked = 0;
  std::shared_ptr<zd::TagSearchDatabase> tagSearchDatabase() override {
    ++asked;
    return database;
  }
};

} // namespace

TEST(ProjectSidebarTagSearch, KeysFindAndChooseTags) {
  SidebarParsedProject project("\\documentclass{article}\n\\begin{document}\n\\section{Section Two}\nText.\n"
                               "\\section{Scene}\n\\begin{figure}\\caption{Setup}\\end{figure}\n\\end{document}\n");
  auto provider = std::make_shared<SidebarTagProvider>();
  provider->database = std::make_shared<zd::TagSearchDatabase>();
  // The tags come from the structure of the parsed text, so the project must be built before the
  // database is filled.
  provider->database->safeInit(zd::TagSearchDatabase::itemsForProject({}, project.structure(), nullptr), project.model);
  auto delegate = std::make_shared<SidebarRecordingJumpDelegate>();
  QTemporaryDir dir;
  hxc::UserDefaults defaults(hxc::String((dir.path() + "/defaults.json").toStdString()));
  ZDOSXProjectSidebarSearchView pane(hxc::Rect(0, 0, 320, 600), provider, delegate, &defaults);
  pane.show();
  pane.showTagSearchPaneFocusingSearchField(true);
  auto* tags = pane.tagSearchView();
  int escapes = 0;
  tags->setEscapeKeyHandler([&escapes] { ++escapes; });
  auto* field = tags->searchField();
  auto* outline = tags->table()->underlyingOutlineView();
  EXPECT_FALSE(tags->placeholderView()->isHidden());
  QTest::keyClicks(field, QStringLiteral("s"));
  EXPECT_FALSE(tags->placeholderView()->isHidden()) << "one letter searches nothing";
  // The field now holds sec, and the search runs as the text changes, without Return.
  QTest::keyClicks(field, QStringLiteral("ec"));
  EXPECT_TRUE(tags->placeholderView()->isHidden());
  std::vector<std::string> titles;
  for (size_t i = 0; i < outline->numberOfRows(); ++i) titles.push_back(outline->itemAtRow(i)->primaryCell()->title().toStdString());
  // Letters match in order but need not be adjacent: Section Two has s, e, c, while in Scene the
  // only c stands before the first e.
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Section Two"), titles.end());
  EXPECT_EQ(std::find(titles.begin(), titles.end(), "Scene"), titles.end()) << "no c after the e of Scene";
  EXPECT_EQ(tags->summaryLabel()->text().toStdString(), std::to_string(titles.size()) + (titles.size() == 1 ? " result" : " results"));
  // Down selects the first result and moves the editor there; Up on the first keeps it.
  QTest::keyClick(field, Qt::Key_Down);
  ASSERT_EQ(delegate->calls.size(), 1u);
  EXPECT_EQ(delegate->calls[0], "jump+history");
  QTest::keyClick(field, Qt::Key_Up);
  // The first result was already selected, so Up causes no second jump.
  EXPECT_EQ(delegate->calls.size(), 1u);
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(escapes, 1);
  // Nothing matches: the table with "0 results", not the placeholder.
  field->clear();
  QTest::keyClicks(field, QStringLiteral("zzq"));
  EXPECT_TRUE(tags->placeholderView()->isHidden());
  EXPECT_EQ(tags->summaryLabel()->text().toStdString(), "0 results");
  // A line number of the current document.
  field->clear();
  QTest::keyClicks(field, QStringLiteral("3"));
  ASSERT_GE(outline->numberOfRows(), 1u);
  EXPECT_EQ(tags->summaryLabel()->text().toStdString(), "1 result");
  // The project gone: typing changes nothing.
  provider.reset();
  // The test has just given up its pointer to the provider, and the pane must not keep it alive.
  // The field now reads 3x, yet the summary of the search for 3 stays.
  QTest::keyClicks(field, QStringLiteral("x"));
  EXPECT_EQ(tags->summaryLabel()->text().toStdString(), "1 result");
}
