/*
 * Builds a window with the project sidebar over a LaTeX document and brings up one of its panes:
 * the outline, the search results or the result of a typeset run. The constructor loads the text
 * into a document model, passes the parse results to the project metadata, builds the sidebar on
 * them and then hands over to the method for the scene. The same text goes to the model and to the
 * scene methods, so offsets found in the string can be used as places in the model. Stub editor
 * and jump objects take the place of a project window.
 */
#include "tools/ZendriShotSidebar.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cctype>
#include <cstdlib>

#include "core/editor/EditorController.h"
#include "core/commands/DocumentStructure.h"
#include "core/commands/ProjectMetadata.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/editor/EditorDisplayProtocol.h"
#include "core/parser/Marker.h"
#include "core/parser/ParseResults.h"
#include "core/typeset/TypesetOperationOutcome.h"
#include "core/workspace/Workspace.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/sidebar/ZDOSXProjectSidebarContentsView.h"
#include "ui/sidebar/ZDOSXProjectSidebarSearchView.h"
#include "ui/sidebar/ZDOSXProjectSidebarStructureView.h"
#include "ui/sidebar/ZDOSXProjectSidebarTypesetResultView.h"
#include "ui/sidebar/ZDProjectSidebarSearchCore.h"

namespace {

// The project window, reduced to a jump delegate that goes nowhere.
class ShotSidebarJumps : public ZDProjectSidebarJumpDelegate {
public:
  void synchronisePDFWithLocation(std::shared_ptr<zd::DocumentModelLocation> const&) override {}
  void jumpToLocation(std::shared_ptr<zd::DocumentModelLocation> const&, bool, std::function<void(bool)> done) override {
    // Reports success at once, so that code waiting for the end of a jump carries on. An empty
    // callback is allowed.
    if (done) done(true);
  }
  void jumpToLineOfFile(int64_t, hxc::String const&) override {}
  void jumpToFileSystemItem(std::shared_ptr<zd::FileSystemItem> const&) override {}
  void switchFocusToEditor() override {}
  void jumpToLastLocationVisitedInModel(std::shared_ptr<zd::DocumentModel> const&) override {}
};

// An editor whose caret sits where the scene puts it.
class ShotSidebarEditor : public zd::EditorDisplayProtocol {
public:
  // The one piece of state in this editor. It stands for "no selection" until showOutline() or
  // setSelectedRange() sets it, and selectedRange() hands it back; the other methods do nothing or
  // answer null, zero, false or empty.
  hxc::Range caret = hxc::Range::kNotFound;
  std::shared_ptr<zd::SyncTexHubProtocol> synctexController() override { return nullptr; }
  void setSynctexController(std::shared_ptr<zd::SyncTexHubProtocol> const&) override {}
  std::shared_ptr<zd::EditorController> controller() override { return nullptr; }
  void setController(std::weak_ptr<zd::EditorController> const&) override {}
  double interpolatedLineAtTopOfEditor() override { return 0; }
  void setInterpolatedLineAtTopOfEditor(double) override {}
  void willRehighlight() override {}
  void didRehighlight() override {}
  void replaceTextInRangeWithString(hxc::Range const&, hxc::String const&) override {}
  void highlightRangeAs(hxc::Range const&, zd::EditorDisplaySyntaxClass) override {}
  hxc::Range selectedRange() override { return caret; }
  void setSelectedRange(hxc::Range const& range) override { caret = range; }
  void setDisplayedText(hxc::String const&) override {}
  hxc::String displayedText() override { return hxc::String(); }
  void initiateAutocompletesAtStage(zd::AutocompleteItem::Stage) override {}
  void breakUndoCoalescing() override {}
  void updateTextViewAttributes() override {}
  bool autocompleteVisible() override { return false; }
  void setLatexAutoCompleteEnabled(bool) override {}
  std::shared_ptr<zdc::DocumentMerger> vanethDocumentMerger() override { return nullptr; }
  void flashFindIndicatorForRange(hxc::Range const&) override {}
  bool capableOfDisplayingTypesetErrors() override { return false; }
  void pushErrors(std::vector<std::shared_ptr<zd::ZendriTypesetIssue>> const&) override {}
  std::shared_ptr<zd::AutocompleteItem> infoBoxItem() override { return nullptr; }
  void displayInfoBoxItem(std::shared_ptr<zd::AutocompleteItem> const&, std::shared_ptr<zd::AutocompletePartial> const&) override {}
  void ensureAutocompleteInvisible() override {}
  uint64_t lineForIndex(uint64_t) override { return 0; }
  bool editorContainsProvisionalText() override { return false; }
};

// A file that cannot be opened and an empty one both give an empty string, which callers take as
// the sign to use their next source.
std::string shotSidebarRead(std::string const& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

// The last resort when neither file can be read. Its figure has a caption and a label, so the
// outline has something to list besides the sections.
constexpr char const* kShotSidebarArticle =
    "\\documentclass{article}\n\\begin{document}\n\\section{Introduction}\\label{sec:intro}\nText.\n"
    "\\section{Method}\n\\subsection{Data}\nMore text.\n\\section{Results}\n"
    "\\begin{figure}\\caption{A plot}\\label{fig:plot}\\end{figure}\n\\end{document}\n";

constexpr char const* kShotSidebarFaulty =
    "\\documentclass{article}\n\\usepackage{graphicx}\n\\begin{document}\nSome text\\undefinedcommandhere\n\n"
    "\\hbox to 20pt{This box is far too wide for its twenty points}\n\n\\includegraphics{no-such-picture}\n"
    "\\end{document}\n";

class SidebarShotWindow : public zdui::appkit::Window {
public:
  SidebarShotWindow(std::string const& scene, double width, double height)
      : Window(hxc::Rect(0, 0, width, height), zdui::appkit::kWindowStyleMaskTitled | zdui::appkit::kWindowStyleMaskClosable) {
    setWindowTitle("Zendri project sidebar");
    _metadata = std::make_shared<zd::ProjectMetadata>();
    (void)_metadata->init(hxc::String("btxdoc.tex"), nullptr);
    _workspace = std::make_shared<zd::Workspace>();
    _workspace->safeInit(nullptr);
    _workspace->setShowSubSectionsInOutline(true);
    _model = std::make_shared<zd::DocumentModelLatex>();
    _model->safeInit();
    _model->setNormalParseMode(false);
    // The editor is attached before the contents arrive, so the model has it from its first parse
    // on.
    _model->setEditor(_editor);
    // BibTeX's documentation from the tests' fixtures (beside the build folder), else sample2e.tex.
    std::string text = shotSidebarRead(QCoreApplication::applicationDirPath().toStdString() +
                                       "/../tests/data/knowledge/btxdoc.tex");
    if (text.empty()) text = shotSidebarRead("/usr/share/texlive/texmf-dist/tex/latex/base/sample2e.tex");
    if (text.empty()) text = kShotSidebarArticle;
    _model->setContents(hxc::String(text));
    _model->notifyFirstLoad();
    // The metadata takes the parse results before the sidebar is built on it, so the panes start
    // with a parsed document. The word count is skipped when there are no results.
    _metadata->updateParseResultsOfModel(_model);
    if (_model->parseResults()) _metadata->updateWordCount(_model->parseResults()->wordCount());
    _sidebar = new ZDOSXProjectSidebar(contentView()->bounds(), _metadata, _workspace, _jumps);
    _sidebar->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
    contentView()->addSubview(_sidebar);
    _sidebar->documentLoadingDidComplete();
    // The scene is not checked here: a name that matches none of the comparisons gets the outline.
    // isSidebarShotScene() is the place that tells known names from unknown ones.
    if (scene == "sidebar-typeset" || scene == "sidebar-typeset-log") {
      showTypesetResult(scene == "sidebar-typeset-log");
    } else if (scene == "sidebar-search") {
      showSearch(text);
    } else {
      showOutline(text);
    }
  }

private:
  void showOutline(std::string const& text) {
    _sidebar->showContentsPane();
    // The caret in the second section's text: its entry lights up (the selection stays on the
    // first section, so the indicator is seen against the plain background).
    auto const second = text.find("\\section", text.find("\\section") + 1);
    // The first paragraph of that section: past its heading and the lines right under it.
    auto const paragraph = second == std::string::npos ? std::string::npos : text.find("\n\n", second);
    // If the blank line starts at 100, the two line breaks are 100 and 101, the paragraph's first
    // character is 102 and the caret goes to 103, just inside the text. Without a second section
    // or a blank line after it, the caret is at 0; the built-in article, which has no blank line,
    // takes that way.
    auto const caret = paragraph == std::string::npos ? 0 : paragraph + 3;
    _editor->caret = hxc::Range(static_cast<uint64_t>(caret), 0);
    // Told after the caret is in place, so a listener that asks the editor for its selection gets
    // the new one.
    zd::EditorController::selectionChangeObservable()->notify(); // as the editor controller tells it
    auto* structure = _sidebar->contentsView()->structureView();
    auto* outline = structure->table()->underlyingOutlineView();
    for (size_t i = 0; i < outline->numberOfRows(); ++i) {
      // Rows of another cell type give null from the cast and are passed over, as are entries of
      // another kind or without a scope marker. The first row to pass all the tests is selected,
      // and the search stops there.
      auto entry = std::dynamic_pointer_cast<ZDOSXProjectSidebarDocumentStructureCellData>(outline->itemAtRow(i)->primaryCell());
      if (entry && entry->kind().getStdString() == "Table of Contents entry" && entry->marker() &&
          std::dynamic_pointer_cast<zd::ScopeStructureMarker>(entry->marker())) {
        outline->selectRowIndexes({i}, false);
        break;
      }
    }
    // The lists open too, so that their entries' pictures show beside the contents' (citations
    // have their own; figures, tables and labels the generic one).
    for (auto const& group : {structure->lofRow(), structure->lotRow(), structure->lolRow(), structure->citationsRow()}) {
      // A group may be missing or have no entries, depending on the text. Expanding waits until
      // the row has been selected, so that row numbers do not shift during the loop above.
      if (group && !group->childRows().empty()) structure->table()->expandRow(group, false);
    }
  }

  // The outcome a search for "bibtex", ignoring case, finds in the two documents.
  void showSearch(std::string const& text) {
    std::string sample = shotSidebarRead("/usr/share/texlive/texmf-dist/tex/latex/base/sample2e.tex");
    auto second = std::make_shared<zd::DocumentModelLatex>();
    second->safeInit();
    second->setNormalParseMode(false);
    second->setContents(hxc::String(sample.empty() ? std::string(kShotSidebarArticle) : sample));
    // Kept in a member so that the second document lives as long as the window, whatever the
    // search results hold on to.
    _otherModel = second;
    // No search is run: the matches are gathered by hand and given to the sidebar as a finished
    // outcome. The first document is matched for "bibtex", the second for "latex".
    auto outcome = std::make_shared<zd::GlobalSearchOutcome>();
    outcome->safeInit();
    zd::GlobalSearchConfiguration const configuration;
    auto addMatches = [&](std::shared_ptr<zd::DocumentModel> const& model, std::string const& contents,
                          char const* name, std::string const& needle) {
      zd::GlobalSearchDocumentSnapshot document{model, hxc::String(contents), hxc::String(name),
                                                hxc::String(std::string("/home/user/thesis/") + name)};
      std::string lower = contents;
      // Lowering byte by byte keeps the length, so an offset in the copy is also the offset in the
      // contents. The cast is needed because tolower() is undefined for negative values other than
      // EOF, which a plain char may hold.
      for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // The needle must be lower case, to match the lowered copy, and not empty, or the position
      // would not advance. Matches do not overlap: "bibtexbibtex" gives the ranges at 0 and 6,
      // each 6 long.
      for (size_t at = lower.find(needle); at != std::string::npos; at = lower.find(needle, at + needle.size())) {
        auto result = std::make_shared<zd::GlobalSearchResult>();
        result->safeInit(document, hxc::Range(static_cast<int64_t>(at), static_cast<int64_t>(needle.size())), configuration, {});
        outcome->addResult(result);
      }
    };
    addMatches(_model, text, "btxdoc.tex", "bibtex");
    addMatches(second, sample, "sample2e.tex", "latex");
    _sidebar->showTextSearchPaneFocusingSearchField(false);
    auto* search = _sidebar->searchView()->textSearchView();
    search->searchField()->setText(QStringLiteral("bibtex"));
    search->replacementField()->setText(QStringLiteral("BibTeX"));
    _sidebar->setGlobalSearchResultOutcome(outcome);
    auto* outline = search->table()->underlyingOutlineView();
    // Row 2 is the third row, so with fewer than three rows nothing is selected.
    if (outline->numberOfRows() > 2) outline->selectRowIndexes({2}, false);
  }

  void showTypesetResult(bool showLog) {
    std::string log;
    // The shell's "command -v" exits with 0 when pdflatex is on the path. Without it the log stays
    // empty and the built-in one below is used.
    if (std::system("command -v pdflatex > /dev/null 2>&1") == 0) {
      std::string const folder = _folder.path().toStdString();
      QFile main(QString::fromStdString(folder + "/main.tex"));
      if (main.open(QIODevice::WriteOnly)) {
        main.write(kShotSidebarFaulty);
        main.close();
        // max_print_line keeps TeX from breaking long log lines at its usual width, which would
        // split messages and paths. Nonstop mode runs on past the errors, the empty input leaves
        // nothing to wait for, and timeout ends a run that hangs after 60 seconds. The exit status
        // is ignored, as a faulty document makes pdflatex fail by design; the log is what counts.
        std::string const command = "cd '" + folder +
                                    "' && max_print_line=2048 timeout 60 pdflatex -interaction=nonstopmode main.tex "
                                    "< /dev/null > /dev/null 2>&1";
        (void)std::system(command.c_str());
        log = shotSidebarRead(folder + "/main.log");
      }
    }
    if (log.empty()) {
      // Shaped like a real log: the parenthesis opens main.tex and the last line closes it, so
      // both messages fall inside that file.
      log = "This is pdfTeX\n(./main.tex\n! Undefined control sequence.\nl.4 Some text\\undefinedcommandhere\n\n"
            "Overfull \\hbox (113.1pt too wide) in paragraph at lines 6--6\n)\n";
    }
    auto typesetLog = std::make_shared<zd::TypesetLog>();
    typesetLog->safeInit();
    // Level and project directory are set before the outcome is logged, so they are in force when
    // it comes in.
    typesetLog->setTypesetIssueLevel(zd::TypesetIssueLevelAll);
    typesetLog->setProjectDirectory(hxc::String(_folder.path().toStdString()));
    // A fixed figure, not the time the run took, so it is the same in each shot.
    typesetLog->setElapsedTime(0.8);
    auto outcome = std::make_shared<zd::TypesetOperationOutcome>();
    outcome->safeInit(zd::TexToolPdflatex);
    outcome->appendToLog(hxc::String(log));
    typesetLog->logTypesetOperationOutcome(outcome);
    _sidebar->setTypesetLog(typesetLog);
    _sidebar->showIssuesListTypesetErrorsPane();
    auto const issues = typesetLog->allIssues();
    // The log scene starts from the same issues list and goes on to the first issue's place in the
    // raw log. With no issues it stays on the list.
    if (showLog && !issues.empty()) _sidebar->typesetResultView()->jumpToIssueInRawLog(issues.front());
  }

  // Holds the files of the pdflatex run and serves as the log's project directory, also when the
  // built-in log is used. It is removed from disk with the window.
  QTemporaryDir _folder;
  std::shared_ptr<zd::ProjectMetadata> _metadata;
  std::shared_ptr<zd::Workspace> _workspace;
  std::shared_ptr<zd::DocumentModelLatex> _model;
  std::shared_ptr<zd::DocumentModelLatex> _otherModel;
  std::shared_ptr<ShotSidebarEditor> _editor = std::make_shared<ShotSidebarEditor>();
  std::shared_ptr<ShotSidebarJumps> _jumps = std::make_shared<ShotSidebarJumps>();
  ZDOSXProjectSidebar* _sidebar = nullptr;
};

} // namespace

// These names have to agree with the ones the window's constructor compares.
bool isSidebarShotScene(std::string const& scene) {
  return scene == "sidebar-outline" || scene == "sidebar-search" || scene == "sidebar-typeset" ||
         scene == "sidebar-typeset-log";
}

std::unique_ptr<zdui::appkit::Window> makeSidebarShotWindow(std::string const& scene, double width, double height) {
  return std::make_unique<SidebarShotWindow>(scene, width, height);
}
