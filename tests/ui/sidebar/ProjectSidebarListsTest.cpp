// The sidebar's lists: subfiles (file tree, placeholder before the first tree), TODOs, and the
// typeset result pane with its issue list and raw log over real pdflatex logs.
#include <gtest/gtest.h>

#include <QDateTime>

#include <QApplication>
#include <QPointer>
#include <functional>
#include <map>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWindow>
#include <QTest>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/typeset/TypesetOperationOutcome.h"
#include "platform/appkit/Pasteboard.h"
#include "tests/ui/sidebar/ProjectSidebarTestSupport.h"
#include "ui/kit/fields/ZDOSXFilterField.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/shared/ZDOSXSSBUtils.h"
#include "ui/sidebar/ZDOSXProjectSidebarStructureCells.h"
#include "ui/sidebar/ZDOSXProjectSidebarSubfilesView.h"
#include "ui/sidebar/ZDOSXProjectSidebarTODOsView.h"
#include "ui/sidebar/ZDOSXProjectSidebarTypesetResultView.h"

namespace {

std::shared_ptr<zd::DocumentMarker> sidebarDocumentMarker(std::shared_ptr<zd::DocumentModel> const& model, bool root) {
  auto marker = std::make_shared<zd::DocumentMarker>();
  marker->safeInit(model, root);
  return marker;
}

std::shared_ptr<zd::TypesetOperationOutcome> sidebarStep(zd::TexTool tool, std::string const& text) {
  auto outcome = std::make_shared<zd::TypesetOperationOutcome>();
  outcome->safeInit(tool);
  outcome->appendToLog(hxc::String(text));
  return outcome;
}

// Our own engine's tool, built beside the test binary with its formats; empty when it is not.
std::string sidebarOwnEngine() {
  std::error_code error;
  auto const folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  return !error && std::filesystem::exists(folder / "hxt-tex") && std::filesystem::exists(folder / "resources/formats/latex.dgst")
             ? (folder / "hxt-tex").string()
             : std::string();
}

// Typesets the text in a fresh folder with pdflatex, or with our own engine ("hxt-tex"); the
// log, or nothing when that engine is not there.
std::string sidebarEngineLog(QTemporaryDir const& dir, std::string const& text, std::string const& engine) {
  std::string command;
  std::string const folder = dir.path().toStdString();
  if (engine == "hxt-tex") {
    std::string const tool = sidebarOwnEngine();
    if (tool.empty()) return {};
    command = "cd '" + folder + "' && timeout 60 '" + tool + "' --interaction nonstopmode --fmt latex.dgst main.tex < /dev/null > /dev/null 2>&1";
  } else {
    if (std::system(("command -v " + engine + " > /dev/null 2>&1").c_str()) != 0) return {};
    command = "cd '" + folder + "' && max_print_line=2048 timeout 60 " + engine +
              " -interaction=nonstopmode main.tex < /dev/null > /dev/null 2>&1";
  }
  {
    QFile main(QString::fromStdString(folder + "/main.tex"));
    if (!main.open(QIODevice::WriteOnly)) return {};
    main.write(text.c_str());
  }
  (void)std::system(command.c_str());
  return sidebarReadFixture(folder + "/main.log");
}

constexpr char const* kSidebarFaultyDocument =
    "\\documentclass{article}\n"
    "\\usepackage{graphicx}\n"
    "\\begin{document}\n"
    "Some text\\undefinedcommandhere\n"
    "\n"
    "\\hbox to 20pt{This box is far too wide for its twenty points}\n"
    "\n"
    "\\includegraphics{no-such-picture}\n"
    "\\end{document}\n";

} // namespace

TEST(ProjectSidebarSubfiles, TreeRowsPlaceholderAndClicks) {
  // The included documents outlive the pane and its tree.
  std::vector<std::shared_ptr<zd::DocumentModelLatex>> models;
  SidebarParsedProject project("\\documentclass{article}\\begin{document}x\\end{document}", "/p/thesis/main.tex");
  auto delegate = std::make_shared<SidebarRecordingJumpDelegate>();
  ZDOSXProjectSidebarSubfilesView pane(hxc::Rect(0, 0, 300, 400), project.metadata, delegate);
  pane.show();
  // No tree yet (the root not analysed): the placeholder, no failure.
  EXPECT_FALSE(pane.placeholderView()->isHidden());
  EXPECT_TRUE(pane.table()->isHidden());
  EXPECT_EQ(pane.placeholderView()->messages()[1]->title().toStdString(), "Root file main.tex does not include any subfiles.");
  pane.documentTreeDidChange(nullptr);
  EXPECT_FALSE(pane.placeholderView()->isHidden());

  auto modelNode = [&models](bool root) {
    auto model = std::make_shared<zd::DocumentModelLatex>();
    model->safeInit();
    models.push_back(model);
    auto node = std::make_shared<ZDProjectSidebarFileTreeNode>();
    node->marker = sidebarDocumentMarker(model, root);
    return node;
  };
  auto root = modelNode(true);
  auto chapter = modelNode(false);
  chapter->children = {modelNode(false), modelNode(false)};
  root->children = {chapter};
  pane.documentTreeDidChange(std::make_shared<ZDProjectSidebarFileTree>(root));
  EXPECT_TRUE(pane.placeholderView()->isHidden());
  EXPECT_FALSE(pane.table()->isHidden());
  auto* outline = pane.table()->underlyingOutlineView();
  ASSERT_EQ(outline->numberOfRows(), 4u) << "header and three files, all expanded";
  EXPECT_EQ(outline->levelForRow(2), outline->levelForRow(1) + 1);
  EXPECT_EQ(pane.headerCell()->badge().toStdString(), "4");
  EXPECT_EQ(pane.headerCell()->title().toStdString(), "main.tex");

  outline->selectRowIndexes({1}, false);
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"model"});
  EXPECT_EQ(delegate->lastModel, models[1]);
  QTest::keyClick(outline, Qt::Key_Return);
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"model", "model", "focus"}));
  // The last include removed: the placeholder again.
  root->children.clear();
  pane.documentTreeDidChange(std::make_shared<ZDProjectSidebarFileTree>(root));
  EXPECT_FALSE(pane.placeholderView()->isHidden());
  EXPECT_TRUE(pane.table()->isHidden());
}

TEST(ProjectSidebarSubfiles, FollowsTheCoresFileTreeFromBeforeTheFirstAnalysis) {
  // No analysis yet: the structure has no file tree, and the pane shows its placeholder.
  auto model = std::make_shared<zd::DocumentModelLatex>();
  auto metadata = std::make_shared<zd::ProjectMetadata>();
  ASSERT_EQ(metadata->init(hxc::String("/p/main.tex"), nullptr), nullptr);
  ASSERT_EQ(metadata->documentStructure()->documentTree(), nullptr);
  auto delegate = std::make_shared<SidebarRecordingJumpDelegate>();
  ZDOSXProjectSidebarSubfilesView pane(hxc::Rect(0, 0, 300, 400), metadata, delegate);
  EXPECT_FALSE(pane.placeholderView()->isHidden());
  EXPECT_EQ(pane.documentTree(), nullptr);
  EXPECT_EQ(pane.headerCell()->badge().toStdString(), "ROOT");
  // The first analysis of a root that includes nothing: a tree of the root alone, still no rows.
  model->safeInit();
  model->setNormalParseMode(false);
  model->setContents(hxc::String("\\documentclass{article}\\begin{document}x\\end{document}"));
  model->notifyFirstLoad();
  metadata->updateParseResultsOfModel(model);
  if (metadata->documentStructure()->documentTree()) {
    ASSERT_NE(pane.documentTree(), nullptr);
    EXPECT_EQ(pane.headerCell()->badge().toStdString(), "1");
  }
  EXPECT_FALSE(pane.placeholderView()->isHidden());
  EXPECT_TRUE(pane.table()->isHidden());
}

TEST(ProjectSidebarTODOs, ListFollowsTheProjectAndJumps) {
  SidebarParsedProject project("\\documentclass{article}\\begin{document}Nothing to do.\\end{document}");
  auto delegate = std::make_shared<SidebarRecordingJumpDelegate>();
  ZDOSXProjectSidebarTODOsView pane(hxc::Rect(0, 0, 300, 400), project.metadata, delegate);
  pane.show();
  EXPECT_FALSE(pane.placeholderView()->isHidden());
  EXPECT_TRUE(pane.tableContainer()->isHidden());
  EXPECT_EQ(pane.placeholderView()->messages()[0]->title().toStdString(), "No outstanding TODOs");

  project.setText("\\documentclass{article}\\begin{document}\n% TODO check the proof\nText.\n"
                  "% TODO cite the survey\n\\end{document}\n");
  ASSERT_EQ(project.metadata->projectTODOList()->todos().size(), 2u);
  EXPECT_TRUE(pane.placeholderView()->isHidden());
  EXPECT_FALSE(pane.tableContainer()->isHidden());
  EXPECT_EQ(pane.summaryView()->summaryLabel()->text().toStdString(), "2 TODOs");
  auto* outline = pane.table()->underlyingOutlineView();
  ASSERT_EQ(outline->numberOfRows(), 2u);
  EXPECT_NE(outline->itemAtRow(0)->primaryCell()->title().toStdString().find("check the proof"), std::string::npos);
  outline->selectRowIndexes({1}, false);
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"jump+history"});
  EXPECT_EQ(delegate->locations[0], project.metadata->projectTODOList()->todos()[1]);
  QTest::keyClick(outline, Qt::Key_Return);
  EXPECT_EQ(delegate->calls.size(), 1u) << "keyboard activation does nothing";
  // A filter that matches nothing keeps the table (the placeholder is for an empty list).
  pane.table()->applyFilterText(QStringLiteral("zzz"));
  EXPECT_EQ(outline->numberOfRows(), 0u);
  EXPECT_FALSE(pane.tableContainer()->isHidden());
  pane.table()->applyFilterText(QString());
  project.setText("\\documentclass{article}\\begin{document}\n% TODO one left\n\\end{document}\n");
  EXPECT_EQ(pane.summaryView()->summaryLabel()->text().toStdString(), "1 TODO");
  project.setText("\\documentclass{article}\\begin{document}Done.\\end{document}\n");
  EXPECT_FALSE(pane.placeholderView()->isHidden());
}

class ProjectSidebarEngineIssues : public ::testing::TestWithParam<std::string> {};

TEST_P(ProjectSidebarEngineIssues, IssuesOfARealLogFilterCopyAndJump) {
  QTemporaryDir dir;
  std::string const text = sidebarEngineLog(dir, kSidebarFaultyDocument, GetParam());
  if (text.empty()) GTEST_SKIP() << GetParam() << " is not there (hxt-tex: cmake --build build --target hxt-tex zendri_formats)";
  auto log = std::make_shared<zd::TypesetLog>();
  log->safeInit();
  log->setTypesetIssueLevel(zd::TypesetIssueLevelAll);
  log->setProjectDirectory(hxc::String(dir.path().toStdString()));
  log->setElapsedTime(1.24);
  log->logTypesetOperationOutcome(sidebarStep(zd::TexToolPdflatex, text));

  auto delegate = std::make_shared<SidebarRecordingJumpDelegate>();
  ZDOSXProjectSidebarTypesetResultView pane(hxc::Rect(0, 0, 320, 600), delegate);
  pane.setDateTextProvider([] { return QStringLiteral("15-Dec-2026 10:00:00"); });
  pane.show();
  EXPECT_FALSE(pane.placeholderView()->isHidden()) << "no log yet";
  pane.setTypesetLog(log);
  EXPECT_TRUE(pane.placeholderView()->isHidden());
  EXPECT_EQ(pane.lastTypesetDateLabel()->text().toStdString(), "Last typeset on 15-Dec-2026 10:00:00\u20281.2 seconds");
  {
    // Regression: in a narrow sidebar the date's line wrapped and the time it took was cut off.
    ZDOSXProjectSidebarTypesetResultView narrow(hxc::Rect(0, 0, 200, 600), delegate);
    narrow.setDateTextProvider([] { return QStringLiteral("15-Dec-2026 10:00:00"); });
    narrow.show();
    narrow.setTypesetLog(log);
    EXPECT_TRUE(narrow.lastTypesetDateLabel()->shownText().endsWith(QStringLiteral("1.2 seconds")))
        << narrow.lastTypesetDateLabel()->shownText().toStdString();
  }

  auto* list = pane.issueListView();
  auto* outline = list->table()->underlyingOutlineView();
  auto const issues = log->allIssues();
  ASSERT_GE(issues.size(), 3u) << "undefined command, missing picture, overfull box\n" << text.substr(0, 4000);
  ASSERT_EQ(outline->numberOfRows(), issues.size());
  EXPECT_FALSE(list->table()->isHidden());
  auto const errors = log->errors().size();
  auto const warnings = log->nonErrors().size();
  EXPECT_EQ(list->summaryLabel()->text().toStdString(),
            std::to_string(errors) + " error" + (errors == 1 ? "" : "s") + " and " + std::to_string(warnings) + " warning" +
                (warnings == 1 ? "" : "s"));

  // The undefined command: filtered by its text, clicked to its line, copied.
  size_t undefinedRow = outline->numberOfRows();
  for (size_t i = 0; i < outline->numberOfRows(); ++i) {
    auto cell = std::dynamic_pointer_cast<ZDOSXProjectSidebarTypesetIssueListCellData>(outline->itemAtRow(i)->primaryCell());
    if (cell->issue()->text().getStdString().find("Undefined control sequence") != std::string::npos) undefinedRow = i;
  }
  ASSERT_LT(undefinedRow, outline->numberOfRows());
  auto cell = std::dynamic_pointer_cast<ZDOSXProjectSidebarTypesetIssueListCellData>(outline->itemAtRow(undefinedRow)->primaryCell());
  EXPECT_EQ(cell->issue()->texLineNumber(), 4);
  outline->selectRowIndexes({undefinedRow}, false);
  ASSERT_EQ(delegate->calls.size(), 1u);
  EXPECT_EQ(delegate->calls[0].substr(0, 7), "line 3 ");
  EXPECT_NE(delegate->calls[0].find("main.tex"), std::string::npos);
  list->copyRowToClipboardPressed(cell);
  EXPECT_EQ(zdui::appkit::Pasteboard::string().value_or(QString()).toStdString(),
            cell->title().toStdString() + "\n" + cell->issue()->text().getStdString());
  list->table()->applyFilterText(QStringLiteral("UNDEFINED"));
  ASSERT_GE(outline->numberOfRows(), 1u);
  EXPECT_EQ(outline->itemAtRow(0)->primaryCell(), cell);
  list->table()->applyFilterText(QString());

  // Shown in the log: the Log tab, with the issue's log line selected.
  cell->rawTypesetLogJumpCallback()(cell->issue());
  EXPECT_EQ(pane.tabContainerView()->currentTabIndex(), pane.logViewTabIndex());
  QString const selected = pane.logView()->logTextView()->textCursor().selectedText();
  EXPECT_NE(selected.toStdString().find("Undefined control sequence"), std::string::npos) << selected.toStdString();

  // A log without issues swaps the table for "Typeset Successful".
  auto clean = std::make_shared<zd::TypesetLog>();
  clean->safeInit();
  clean->logTypesetOperationOutcome(sidebarStep(zd::TexToolPdflatex, "This is pdfTeX\nOutput written on main.pdf.\n"));
  pane.setTypesetLog(clean);
  EXPECT_TRUE(list->table()->isHidden());
  EXPECT_FALSE(list->placeholderView()->isHidden());
  EXPECT_EQ(list->summaryLabel()->text().toStdString(), "0 errors and 0 warnings");
}

INSTANTIATE_TEST_SUITE_P(Engines, ProjectSidebarEngineIssues, ::testing::Values(std::string("pdflatex"), std::string("hxt-tex")));

TEST(ProjectSidebarTypesetResult, LogLinesAreFoundInsideTheEngineStepOfALongRoute) {
  // latex, then dvips, then ps2pdf: the issue's line counts in the latex log, which is not the
  // tail of the text on show.
  std::string latex;
  for (int i = 1; i <= 40; ++i) latex += "latex line " + std::to_string(i) + "\n";
  auto log = std::make_shared<zd::TypesetLog>();
  log->safeInit();
  log->logTypesetOperationOutcome(sidebarStep(zd::TexToolLatex, latex));
  log->logTypesetOperationOutcome(sidebarStep(zd::TexToolDviPs, "dvips line 1\ndvips line 2\n"));
  log->logTypesetOperationOutcome(sidebarStep(zd::TexToolPs2Pdf, "ps2pdf line 1\n"));
  ZDOSXProjectSidebarTypesetLogView view(hxc::Rect(0, 0, 300, 300));
  view.setLog(log);
  QString const shown = view.logTextView()->toPlainText();
  for (int line : {1, 17, 40}) {
    auto const range = view.logRangeInLogView(line);
    ASSERT_NE(range.location, ZDOSXProjectSidebarTypesetLogView::kNotFound) << line;
    EXPECT_EQ(shown.mid(static_cast<int>(range.location), static_cast<int>(range.length)).toStdString(),
              "latex line " + std::to_string(line) + "\n");
  }
  EXPECT_EQ(view.logRangeInLogView(41).location, ZDOSXProjectSidebarTypesetLogView::kNotFound);
  EXPECT_EQ(view.logRangeInLogView(0).location, ZDOSXProjectSidebarTypesetLogView::kNotFound);
  auto issue = zd::ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, hxc::String("x"), 3, 17,
                                                                               hxc::String("main.tex"));
  view.highlightIssueInRawLog(issue);
  EXPECT_EQ(view.logTextView()->textCursor().selectedText().toStdString(), "latex line 17\u2029");
}

// Regression: the date was the moment the log was shown, so a click on an issue (which shows the
// log again) moved "Last typeset on" to the time of the click.
TEST(ProjectSidebarTypesetResult, TheDateIsWhenTheRunEndedHoweverOftenTheLogIsShown) {
  QDateTime const ended(QDate(2026, 12, 15), QTime(10, 0, 5));
  auto log = std::make_shared<zd::TypesetLog>();
  log->safeInit();
  log->setElapsedTime(2.04);
  log->setFinishedAt(static_cast<double>(ended.toMSecsSinceEpoch()) / 1000.0);
  auto delegate = std::make_shared<SidebarRecordingJumpDelegate>();
  ZDOSXProjectSidebarTypesetResultView pane(hxc::Rect(0, 0, 320, 600), delegate);
  pane.show();
  for (int shown = 0; shown < 2; ++shown) {
    pane.setTypesetLog(shown == 0 ? log : log->copy());
    EXPECT_EQ(pane.lastTypesetDateLabel()->text().toStdString(), "Last typeset on 15-Dec-2026 10:00:05\u20282.0 seconds");
  }
}

TEST(ProjectSidebarTypesetResult, RowsOfferTheButtonOfTheirKind) {
  struct Case {
    hxt::ETypesetIssueType type;
    bool showInLog;
    bool download;
  };
  for (auto const& c : std::vector<Case>{{hxt::kError, true, false},
                                         {hxt::kWarning, true, false},
                                         {hxt::kSplitHairs, true, false},
                                         {hxt::kMissingBundle, false, true},
                                         {hxt::kFolderNotAccessible, false, false}}) {
    auto issue = zd::ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(c.type, hxc::String("text"), 3, 7,
                                                                                 hxc::String("/p/main.tex"));
    auto data = std::make_shared<ZDOSXProjectSidebarTypesetIssueListCellData>(issue, 3);
    ZDOSXProjectSidebarTypesetIssueListCellView cell(hxc::Rect(0, 0, 300, 50), data);
    EXPECT_EQ(cell.showInLogTile()->active(), c.showInLog) << c.type;
    EXPECT_EQ(cell.downloadTile()->active(), c.download) << c.type;
    EXPECT_EQ(cell.accessibleName().toStdString(), "Typeset Issue Number 3");
    // The title (file and line) in bold over the issue's text (regression: neither was bold).
    EXPECT_TRUE(cell.titleField()->font()->platformFont().bold()) << c.type;
    ASSERT_NE(cell.detailField(), nullptr);
    EXPECT_FALSE(cell.detailField()->font()->platformFont().bold()) << c.type;
  }
  // An unknown bundle is reported and nothing is selected.
  ZDOSXProjectSidebarTypesetIssueListView::showBundleInBundleManager(hxc::String("no-such-bundle"));
  // Copying without data names an unknown issue.
  EXPECT_EQ(ZDOSXProjectSidebarTypesetIssueListView::clipboardTextForCell(nullptr).toStdString(), "Unknown typeset issue");
}

// A log of the program's own issues: one per (type, text), on lines 1, 2, ... of main.tex.
std::shared_ptr<zd::TypesetLog> sidebarIssueLog(std::vector<std::pair<hxt::ETypesetIssueType, std::string>> const& issues) {
  auto log = std::make_shared<zd::TypesetLog>();
  log->safeInit();
  log->logTypesetOperationOutcome(sidebarStep(zd::TexToolPdflatex, "This is pdfTeX\n"));
  std::vector<std::shared_ptr<zd::ZendriTypesetIssue>> made;
  int64_t line = 1;
  for (auto const& [type, text] : issues) {
    made.push_back(zd::ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(type, hxc::String(text), line, line,
                                                                                  hxc::String("/p/main.tex")));
    ++line;
  }
  log->addZendriCreatedTypesetIssues(made);
  return log;
}

std::vector<std::pair<hxt::ETypesetIssueType, std::string>> sidebarWarnings(size_t count, std::string const& stem) {
  std::vector<std::pair<hxt::ETypesetIssueType, std::string>> issues;
  for (size_t i = 0; i < count; ++i) issues.emplace_back(hxt::kWarning, stem + " " + std::to_string(i + 1));
  return issues;
}

// The issue list's cell views on screen, by row.
std::map<size_t, ZDOSXProjectSidebarTypesetIssueListCellView*> sidebarShownIssueCells(ZDOSXProjectSidebarTypesetIssueListView& list) {
  std::map<size_t, ZDOSXProjectSidebarTypesetIssueListCellView*> cells;
  for (auto const& [index, row] : list.table()->underlyingOutlineView()->visibleRowViews()) {
    if (row->cellViews().empty()) continue;
    cells[index] = dynamic_cast<ZDOSXProjectSidebarTypesetIssueListCellView*>(row->cellViews()[0]);
  }
  return cells;
}

// Regression: every layout of the list (a new log, the same log again, a change of width) made a
// new cell view for every row on screen, with its labels, buttons and tiles. Laid out again, the
// rows keep their views, each on its own row.
TEST(ProjectSidebarTypesetResult, LayingOutTheSameIssuesAgainKeepsTheRowViews) {
  auto delegate = std::make_shared<SidebarRecordingJumpDelegate>();
  ZDOSXProjectSidebarTypesetIssueListView list(hxc::Rect(0, 0, 320, 600), delegate);
  list.show();
  auto const log = sidebarIssueLog(sidebarWarnings(40, "Reference undefined on input line"));
  list.updateIssues(log);
  ASSERT_EQ(list.table()->underlyingOutlineView()->numberOfRows(), 40u);
  std::map<size_t, QPointer<ZDOSXProjectSidebarTypesetIssueListCellView>> before;
  for (auto const& [index, cell] : sidebarShownIssueCells(list)) before[index] = cell;
  ASSERT_GE(before.size(), 2u);
  ASSERT_LT(before.size(), 40u) << "only the rows on screen have views";

  struct Relayout {
    char const* name;
    std::function<void()> run;
  };
  for (auto const& relayout : std::vector<Relayout>{
           {"the same log again", [&] { list.updateIssues(log); }},
           {"the table reloaded", [&] { list.reloadTable(); }},
           {"a narrower list", [&] { list.setFrame(hxc::Rect(0, 0, 280, 600)); }},
           {"a wider list", [&] { list.setFrame(hxc::Rect(0, 0, 360, 600)); }},
       }) {
    SCOPED_TRACE(relayout.name);
    relayout.run();
    auto const after = sidebarShownIssueCells(list);
    ASSERT_EQ(after.size(), before.size());
    for (auto const& [index, cell] : after) {
      ASSERT_TRUE(before.contains(index)) << index;
      EXPECT_TRUE(before[index]) << "the view of row " << index << " was deleted";
      EXPECT_EQ(cell, before[index].data()) << "row " << index << " has a new view";
      auto const data = list.table()->underlyingOutlineView()->itemAtRow(index)->primaryCell();
      EXPECT_EQ(cell->objectValue(), data) << index;
      EXPECT_EQ(cell->detailField()->text().toStdString(), "Reference undefined on input line " + std::to_string(index + 1));
    }
  }
}

// The views a list reuses show the issues of the new list: its titles, texts (a view that showed a
// text and now has an issue without one, and the other way round), buttons and accessible names.
// No view is made while one a row left can serve.
TEST(ProjectSidebarTypesetResult, ReusedRowViewsShowTheIssuesOfTheNewList) {
  auto delegate = std::make_shared<SidebarRecordingJumpDelegate>();
  QWidget window;
  window.resize(320, 600);
  auto* list = new ZDOSXProjectSidebarTypesetIssueListView(hxc::Rect(0, 0, 320, 600), delegate);
  list->setParent(&window);
  window.show();

  std::vector<std::pair<hxt::ETypesetIssueType, std::string>> mixed;
  for (size_t i = 0; i < 20; ++i) {
    // Missing bundles without a text (the list shows them first, in views that had one), errors
    // and warnings with one.
    hxt::ETypesetIssueType const type = i % 3 == 0 ? hxt::kMissingBundle : i % 3 == 1 ? hxt::kError : hxt::kWarning;
    mixed.emplace_back(type, type == hxt::kMissingBundle ? std::string() : "Issue of another kind " + std::to_string(i + 1));
  }
  struct Step {
    char const* name;
    std::vector<std::pair<hxt::ETypesetIssueType, std::string>> issues;
  };
  std::vector<Step> const steps = {
      {"many", sidebarWarnings(30, "Overfull hbox in paragraph")},
      {"fewer", sidebarWarnings(3, "Underfull vbox")},
      {"more", sidebarWarnings(25, "Font shape undefined")},
      {"different kinds", mixed},
      {"the texts back", sidebarWarnings(25, "Citation undefined")},
      {"none", {}},
      {"some again", sidebarWarnings(5, "Label multiply defined")},
  };
  std::vector<QPointer<ZDOSXProjectSidebarTypesetIssueListCellView>> made;
  size_t mostOnScreen = 0;
  for (auto const& step : steps) {
    SCOPED_TRACE(step.name);
    list->updateIssues(sidebarIssueLog(step.issues));
    auto* outline = list->table()->underlyingOutlineView();
    ASSERT_EQ(outline->numberOfRows(), step.issues.size());
    auto const cells = sidebarShownIssueCells(*list);
    mostOnScreen = std::max(mostOnScreen, cells.size());
    size_t withoutText = 0;
    for (auto const& [index, cell] : cells) {
      SCOPED_TRACE(index);
      ASSERT_NE(cell, nullptr);
      if (std::find(made.begin(), made.end(), cell) == made.end()) made.emplace_back(cell);
      auto const data = std::dynamic_pointer_cast<ZDOSXProjectSidebarTypesetIssueListCellData>(outline->itemAtRow(index)->primaryCell());
      ASSERT_TRUE(data);
      EXPECT_EQ(cell->objectValue(), data);
      // The list orders the issues by kind (missing bundles, errors, warnings).
      std::string const text = data->issue()->text().getStdString();
      hxt::ETypesetIssueType const type = data->issue()->type();
      EXPECT_EQ(cell->titleField()->text(), data->title());
      EXPECT_TRUE(cell->titleField()->isVisibleTo(cell));
      EXPECT_EQ(cell->detailField()->text().toStdString(), text);
      EXPECT_EQ(cell->detailField()->isVisibleTo(cell), !text.empty());
      EXPECT_EQ(cell->detailField()->window(), &window) << "the text sits in the row";
      if (text.empty()) {
        ++withoutText;
        // The title alone takes the row's height.
        QRect const title(cell->titleField()->mapTo(cell, QPoint(0, 0)), cell->titleField()->size());
        EXPECT_NEAR(title.center().y(), cell->height() / 2, cell->height() / 4);
      } else {
        QRect const title(cell->titleField()->mapTo(cell, QPoint(0, 0)), cell->titleField()->size());
        QRect const detail(cell->detailField()->mapTo(cell, QPoint(0, 0)), cell->detailField()->size());
        EXPECT_LE(title.bottom(), detail.top()) << "the title over the text";
      }
      EXPECT_EQ(cell->showInLogTile()->active(), type != hxt::kMissingBundle);
      EXPECT_EQ(cell->downloadTile()->active(), type == hxt::kMissingBundle);
      EXPECT_EQ(cell->accessibleName().toStdString(), "Typeset Issue Number " + std::to_string(data->index()));
    }
    if (std::string(step.name) == "different kinds") {
      EXPECT_GE(withoutText, 2u) << "rows without a text on screen";
    }
    for (auto const& view : made) EXPECT_TRUE(view) << "a view a row left was deleted";
    EXPECT_EQ(made.size(), mostOnScreen) << "views made while others could be reused";
  }
}

// Regression: each issue row, as the list made it, showed its text's label before the label sat
// in the row, as a window of its own for a moment; the window the pane was in lost the keys and
// stopped being the active one (its menu items went off).
TEST(ProjectSidebarTypesetResult, ShowingIssuesLeavesTheWindowActiveAndTheKeysWhereTheyWere) {
  QWidget window;
  window.resize(400, 700);
  auto* field = new QLineEdit(&window);
  field->setGeometry(0, 0, 400, 30);
  auto delegate = std::make_shared<SidebarRecordingJumpDelegate>();
  auto* pane = new ZDOSXProjectSidebarTypesetResultView(hxc::Rect(0, 0, 320, 600), delegate);
  pane->setParent(&window);
  pane->move(0, 40);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 5000));
  field->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), field);

  auto log = std::make_shared<zd::TypesetLog>();
  log->safeInit();
  log->logTypesetOperationOutcome(sidebarStep(zd::TexToolPdflatex, "This is pdfTeX\n"));
  log->addZendriCreatedTypesetIssues(
      {zd::ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, hxc::String("The build script exited with status 127"), -1, -1, hxc::String()),
       zd::ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kWarning, hxc::String("Typesetting was aborted."), -1, -1, hxc::String())});
  pane->setTypesetLog(log);
  ASSERT_EQ(pane->issueListView()->table()->underlyingOutlineView()->numberOfRows(), 2u);
  QCoreApplication::processEvents(); // what the showing brought about is delivered
  EXPECT_EQ(QApplication::activeWindow(), &window);
  EXPECT_EQ(QGuiApplication::focusWindow(), window.windowHandle());
  EXPECT_EQ(QApplication::focusWidget(), field);
  // The rows still show their texts.
  int shown = 0;
  for (QWidget* child : pane->findChildren<QWidget*>()) {
    if (auto* cell = dynamic_cast<ZDOSXProjectSidebarTypesetIssueListCellView*>(child)) {
      ASSERT_NE(cell->detailField(), nullptr);
      EXPECT_EQ(cell->detailField()->window(), &window);
      shown += cell->detailField()->isVisible() ? 1 : 0;
    }
  }
  EXPECT_EQ(shown, 2);
}

// With the sandbox switch forced on, an inaccessible folder's row offers "Fix", which asks for a
// grant to the issue's folder (folders only, one of them); outside the sandbox there is no Fix.
TEST(ProjectSidebarTypesetResult, AnInaccessibleFolderOffersAGrantOnlyInTheSandbox) {
  auto issue = zd::ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kFolderNotAccessible, hxc::String("text"),
                                                                               -1, -1, hxc::String("main.pdf"));
  issue->setSuggestedPath(hxc::String("/papers/thesis"));
  auto data = std::make_shared<ZDOSXProjectSidebarTypesetIssueListCellData>(issue, 1);
  {
    ZDOSXProjectSidebarTypesetIssueListCellView cell(hxc::Rect(0, 0, 300, 50), data);
    EXPECT_EQ(cell.fixTile(), nullptr);
  }
  std::vector<ZDOSXSSBUtils::PanelRequest> panels;
  ZDOSXSSBUtils::Environment environment;
  environment.sandboxed = [] { return true; };
  environment.openPanel = [&](ZDOSXSSBUtils::PanelRequest const& request, std::function<void(bool, QStringList)> done) {
    panels.push_back(request);
    done(false, {});
  };
  ZDOSXSSBUtils::setEnvironment(environment);
  for (auto const type : {hxt::kFolderNotAccessible, hxt::kError}) {
    auto other = zd::ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(type, hxc::String("text"), 3, 7, hxc::String("/p/main.tex"));
    ZDOSXProjectSidebarTypesetIssueListCellView cell(hxc::Rect(0, 0, 300, 50), std::make_shared<ZDOSXProjectSidebarTypesetIssueListCellData>(other, 2));
    ASSERT_NE(cell.fixTile(), nullptr);
    EXPECT_EQ(cell.fixTile()->active(), type == hxt::kFolderNotAccessible) << type;
  }
  ZDOSXProjectSidebarTypesetIssueListCellView cell(hxc::Rect(0, 0, 300, 50), data);
  cell.fixButton()->click();
  ZDOSXSSBUtils::setEnvironment({});
  ASSERT_EQ(panels.size(), 1U);
  EXPECT_EQ(panels[0].startFolder, QStringLiteral("/papers/thesis"));
  EXPECT_FALSE(panels[0].canSelectFiles);
  EXPECT_TRUE(panels[0].canSelectFolders);
  EXPECT_FALSE(panels[0].allowsMultipleSelection);
}

// A selected outline row shows its badge white with the letter in the selection's colour.
// Regression: the whole badge was whited out, letter and all: a blank disc.
TEST(ProjectSidebarStructure, ASelectedRowsBadgeKeepsItsLetter) {
  QImage badge(9, 9, QImage::Format_ARGB32);
  badge.fill(Qt::transparent);
  for (int y = 1; y < 8; ++y) {
    for (int x = 1; x < 8; ++x) badge.setPixelColor(x, y, QColor(40, 50, 70)); // the disc
  }
  badge.setPixelColor(4, 4, Qt::white); // its letter
  QImage const shown = zdosxStructureSelectedIcon(badge);
  EXPECT_EQ(shown.pixelColor(2, 2), QColor(255, 255, 255, 255 - QColor(40, 50, 70).lightness())) << "the disc is white";
  EXPECT_EQ(shown.pixelColor(4, 4).alpha(), 0) << "the letter is clear, so the selection's colour shows through";
  EXPECT_EQ(shown.pixelColor(0, 0).alpha(), 0) << "around the disc nothing is drawn";
}
