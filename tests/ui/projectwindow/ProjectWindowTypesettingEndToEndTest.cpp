// The typesetting core through project windows made by the program's own start-up, with
// synthesised input: Markdown and plain-text roots typeset by our engine and by the installed
// distribution; the outline's marker follows the caret from section to section; a live edit
// that breaks a file read with \input lists the issue with that file and line; a project
// reopened shows the viewer's page and zoom it was closed with; an error in a file whose name is
// not ASCII is listed, jumped to and marked in its own file on both routes; a Latin-1 document with
// inputenc typesets with our engine from its own bytes; Export PDF writes the pages a manual run
// showed, on both routes.
#include <QAbstractButton>
#include <QDialog>
#include <QStandardPaths>
#include <QTextBlock>
#include <algorithm>

#include "common/system/AppFolders.h"
#include "core/documents/DocumentCommon.h"
#include "core/settings/AlertInstance.h"
#include "core/settings/Settings.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "platform/appkit/QtAlertPresenter.h"
#include "platform/appkit/Responder.h"
#include "tests/ui/projectwindow/ProjectWindowOpenFixture.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/sidebar/ZDOSXProjectSidebarContentsView.h"
#include "ui/sidebar/ZDOSXProjectSidebarStructureCells.h"
#include "ui/sidebar/ZDOSXProjectSidebarStructureView.h"
#include "ui/sidebar/ZDOSXProjectSidebarTypesetIssueList.h"
#include "ui/sidebar/ZDOSXProjectSidebarTypesetResultView.h"
#include "ui/editor/ZDOSXLineNumberView.h"

namespace {

class ProjectWindowTypesetting : public ProjectWindowOpenFixture {
protected:
  // Whether the outline's entry of that title lights its caret marker; nullopt without a
  // cell on screen for it.
  std::optional<bool> outlineMarkerLit(QString const& title) {
    auto* outline = window->sidebar()->contentsView()->structureView()->table()->underlyingOutlineView();
    // The cell classes have no meta-object of their own: each widget is asked by dynamic_cast.
    for (auto* widget : outline->findChildren<QWidget*>()) {
      auto* cell = dynamic_cast<ZDOSXProjectSidebarDocumentStructureCellView*>(widget);
      if (!cell) {
        continue;
      }
      auto const& data = cell->entryData();
      auto const& indicator = cell->currentCursorOccupancyIndicatorTile();
      if (cell->isVisible() && indicator && data && data->marker() &&
          QString::fromStdString(data->marker()->title().getStdString()) == title) {
        return indicator->active();
      }
    }
    return std::nullopt;
  }
};

TEST_F(ProjectWindowTypesetting, MarkdownAndPlainTextRootsTypesetWithOurEngineAndTheDistribution) {
  if (QStandardPaths::findExecutable(QStringLiteral("xelatex")).isEmpty()) {
    GTEST_SKIP() << "the distribution's XeLaTeX is not installed";
  }
  struct Root {
    char const* name;
    char const* contents;
    char const* shown;
    char const* words;
  };
  Root const roots[] = {
      {"notes.md", "# Field notes\n\nThe *quokka* smiles at dawn.\n", "quokka", "Thequokkasmilesatdawn."},
      {"letter.txt", "Dear reader,\nplain text & 100% kept_as written.\n", "Dear reader", "plaintext&100%kept_aswritten."},
  };
  for (Root const& root : roots) {
    QString const path = writeProjectFile(QString::fromLatin1(root.name), QByteArray(root.contents));
    ASSERT_TRUE(openProject(path, QString::fromLatin1(root.shown))) << root.name;
    for (bool const distribution : {false, true}) {
      SCOPED_TRACE(std::string(root.name) + (distribution ? " by the distribution" : " by our engine"));
      chooseRoute(distribution);
      QString const pdf = typesetToPDF();
      ASSERT_FALSE(pdf.isEmpty());
      EXPECT_TRUE(pdfWords(pdf).contains(QString::fromLatin1(root.words))) << pdfWords(pdf).toStdString();
      std::filesystem::remove(pdf.toStdString());
    }
    closeProject();
  }
}

// Guards the outline's marker never following the caret in the program (only the screenshot
// tool told the outline of selection changes).
TEST_F(ProjectWindowTypesetting, MovingTheCaretIntoAnotherSectionMovesTheOutlinesMarker) {
  ASSERT_TRUE(openProject(copyExampleProject(), QStringLiteral("\\section{Conclusion}")));
  window->setOutlineVisible(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return outlineMarkerLit(QStringLiteral("Conclusion")).has_value(); }, 20000));
  text->setFocus();
  // Keys, as the user moves: Ctrl+Home, then down into the introduction's paragraph.
  QTest::keyClick(text, Qt::Key_Home, Qt::ControlModifier);
  while (!text->textCursor().block().text().contains(QStringLiteral("This small project")) &&
         text->textCursor().block().next().isValid()) {
    QTest::keyClick(text, Qt::Key_Down);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return outlineMarkerLit(QStringLiteral("Introduction")) == true; }, 5000));
  EXPECT_EQ(outlineMarkerLit(QStringLiteral("Conclusion")), false);
  // Ctrl+End goes to the end, then up into the conclusion's paragraph.
  QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
  while (!text->textCursor().block().text().contains(QStringLiteral("Edit any paragraph")) &&
         text->textCursor().block().previous().isValid()) {
    QTest::keyClick(text, Qt::Key_Up);
  }
  ASSERT_TRUE(text->textCursor().block().text().contains(QStringLiteral("Edit any paragraph")))
      << text->textCursor().block().text().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return outlineMarkerLit(QStringLiteral("Conclusion")) == true; }, 5000));
  EXPECT_EQ(outlineMarkerLit(QStringLiteral("Introduction")), false);
}

// Guards a live run resumed from a saved engine state losing the file of its issues: the
// error typed into the chapter is listed with the chapter's name and line.
TEST_F(ProjectWindowTypesetting, ALiveEditThatBreaksAnInputFileListsTheIssueWithThatFileAndLine) {
  QByteArray chapter;
  for (int i = 1; i <= 90; ++i) {
    chapter += "Sentence " + QByteArray::number(i) + " of the chapter, on a line of its own.\n\n";
  }
  writeProjectFile(QStringLiteral("chapter.tex"), chapter);
  QString const main = writeProjectFile(
      QStringLiteral("main.tex"),
      "\\documentclass{article}\n\\begin{document}\nThe first page.\n\\input{chapter}\nThe end.\n\\end{document}\n");
  ASSERT_TRUE(openProject(main, QStringLiteral("The first page.")));
  editTypesetSettings([](zd::TypesetSettings& settings, zd::TypesetParams& params) {
    settings.setAutosenseRequirementsOn(false);
    params.setBehaviour(zd::TypesetBehaviourLive);
    params.setLocation(zd::TypesetLocationLocal);
    params.setFormat(zd::TypesetFormatLatex);
    params.setTypesetEngine(zd::TypesetEngineZendriTeX);
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->livePreviewMode(); }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->pdfViews()->primaryPDFView()->displayingDocument(); }, 60000));

  // The chapter in the editor; a word typed far into it, then the error on a later line.
  std::shared_ptr<zd::DocumentCommon> chapterDocument;
  for (auto const& document : workspace->allDocumentCommons()) {
    if (document->filePath().lastPathComponent() == hxc::String("chapter.tex")) {
      chapterDocument = document;
    }
  }
  ASSERT_NE(chapterDocument, nullptr);
  workspace->setDocumentCommon(chapterDocument);
  ASSERT_TRUE(QTest::qWaitFor([&] { return text->toPlainText().contains(QStringLiteral("Sentence 90 of")); }, 5000));
  // Live typesetting goes as far as the pages in view: the viewer shows the chapter's end.
  ASSERT_TRUE(window->pdfViews()->primaryPDFView()->displayView()->jumpToLastPage());
  ASSERT_TRUE(typeAfter(QStringLiteral("Sentence 60 of the chapter,"), QStringLiteral(" calm")));
  QTest::qWait(1500);
  ASSERT_TRUE(typeAfter(QStringLiteral("Sentence 61 of the chapter,"), QStringLiteral(" \\brokenmacro")));
  int64_t const line = 2 * 61 - 1; // the lines of sentence n are 2n - 1 and the blank 2n
  auto findIssue = [&]() -> std::shared_ptr<zd::ZendriTypesetIssue> {
    auto log = controller->shownLog();
    for (auto const& issue : log ? log->allIssues() : zd::TypesetLog::Issues{}) {
      if (issue->text().findSubstring("Undefined control sequence") >= 0) {
        return issue;
      }
    }
    return nullptr;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return findIssue() != nullptr; }, 60000));
  auto const issue = findIssue();
  EXPECT_EQ(issue->file().lastPathComponent().getStdString(), "chapter.tex") << issue->file().getStdString();
  EXPECT_EQ(issue->texLineNumber(), line);
}

// Regression: an error in a file whose name is not ASCII was listed against the root, with no
// line (the distribution's output read as Mac OS Roman, our 8-bit engine's transcript naming
// "th^^c3^^a8se.tex", a name with a blank not read as one file), so a click on it went to the
// root. On both routes the error is listed at its file and line, a click on it in the issue list
// opens that file there, and that file's ruler marks it.
TEST_F(ProjectWindowTypesetting, AnErrorInAFileWithANonAsciiNameIsListedThereAndMarksItsRuler) {
  writeProjectFile(QStringLiteral("\u00DCbung 1.tex"), "A line.\n\n\\undefinedSpaced here\n");
  QString const root = writeProjectFile(QStringLiteral("th\u00E8se.tex"),
                                        "\\documentclass{article}\n\\begin{document}\nThe first page.\n"
                                        "\\input{\"\xC3\x9c" "bung 1\"}\n\\end{document}\n");
  ASSERT_TRUE(openProject(root, QStringLiteral("The first page.")));
  for (bool const distribution : {false, true}) {
    SCOPED_TRACE(distribution ? "the distribution" : "our engine");
    chooseRoute(distribution);
    ASSERT_FALSE(typesetToPDF().isEmpty());
    auto* list = window->sidebar()->typesetResultView()->issueListView();
    auto* outline = list->table()->underlyingOutlineView();
    size_t row = outline->numberOfRows();
    std::shared_ptr<zd::ZendriTypesetIssue> issue;
    for (size_t i = 0; i < outline->numberOfRows(); ++i) {
      auto cell =
          std::dynamic_pointer_cast<ZDOSXProjectSidebarTypesetIssueListCellData>(outline->itemAtRow(i)->primaryCell());
      if (cell && cell->issue() && cell->issue()->text().findSubstring("Undefined control sequence") >= 0) {
        row = i;
        issue = cell->issue();
      }
    }
    ASSERT_NE(issue, nullptr);
    EXPECT_EQ(issue->file().lastPathComponent().getStdString(), "\xC3\x9c" "bung 1.tex")
        << issue->file().getStdString();
    EXPECT_EQ(issue->texLineNumber(), 3);
    // The issue clicked in the sidebar's list of the typeset result.
    window->sidebar()->showIssuesListTypesetErrorsPane();
    outline->scrollRowToVisible(row);
    auto* rowView = outline->rowViewAtRow(row);
    ASSERT_NE(rowView, nullptr);
    QTest::mouseClick(rowView, Qt::LeftButton, Qt::NoModifier, QPoint(20, rowView->height() / 2));
    auto const shows = [&](QString const& words) {
      return QTest::qWaitFor([&] { return textView(*controller)->toPlainText().contains(words); }, 5000);
    };
    ASSERT_TRUE(shows(QStringLiteral("\\undefinedSpaced"))) << workspace->documentCommon()->filePath().getStdString();
    text = textView(*controller);
    QTextCursor const cursor = text->textCursor();
    EXPECT_TRUE(text->document()->findBlock(cursor.selectionStart()).text().contains(QStringLiteral("\\undefinedSpaced")))
        << "the click goes to the error's line";
    auto const marked = window->editor()->lineNumberView()->issuesOnLine(3);
    ASSERT_EQ(marked.size(), 1u) << "the file's ruler marks its error";
    EXPECT_EQ(marked.front(), issue);
    workspace->setDocumentCommon(workspace->rootDocumentCommon());
    ASSERT_TRUE(shows(QStringLiteral("The first page.")));
  }
}

// Guards the viewer's place being lost when a project is closed.
TEST_F(ProjectWindowTypesetting, ClosingAndReopeningAProjectRestoresTheViewersPageAndZoom) {
  QString const main = copyExampleProject();
  ASSERT_TRUE(openProject(main, QStringLiteral("\\section{Conclusion}")));
  chooseRoute(false);
  ASSERT_FALSE(typesetToPDF().isEmpty());
  auto* views = window->pdfViews();
  auto* display = views->primaryPDFView()->displayView();
  ASSERT_GE(display->displayedDocument()->numberOfPages(), 2u);
  views->primaryPDFView()->setZoomScale(1.5);
  QTest::qWait(200);
  display->jumpToPage(1); // the second page (indices count from 0)
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        auto state = views->currentPDFState();
        return state && state->pageNumber() == 1 && std::abs(state->scaleFactor() - 1.5) < 0.01;
      },
      5000))
      << "page " << views->currentPDFState()->pageNumber() << ", zoom " << views->currentPDFState()->scaleFactor();
  closeProject();

  ASSERT_TRUE(openProject(main, QStringLiteral("\\section{Conclusion}")));
  views = window->pdfViews();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        auto state = views->primaryPDFView()->displayingDocument() ? views->currentPDFState() : nullptr;
        return state && state->pageNumber() == 1 && std::abs(state->scaleFactor() - 1.5) < 0.01;
      },
      20000))
      << "page " << (views->currentPDFState() ? views->currentPDFState()->pageNumber() : -1) << ", zoom "
      << (views->currentPDFState() ? views->currentPDFState()->scaleFactor() : 0.0);
}

// Guards our engine being given a Latin-1 document as UTF-8 ("Keyboard character used is
// undefined") and the unasked-for backup beside the file: the document opens in the encoding
// its inputenc names, typesets from its own bytes, saved and unsaved, and is kept in Latin-1.
TEST_F(ProjectWindowTypesetting, ALatin1DocumentTypesetsWithOurEngineFromItsOwnBytes) {
  // The core's alerts shown as the program shows them (the fixture's start-up leaves them out),
  // and the offer to open the file in the encoding its inputenc names is taken.
  zdui::appkit::QtAlertPresenter::install();
  struct PresenterRemoval {
    ~PresenterRemoval() { zd::AlertInstance::setPresenter(nullptr); }
  } const removal;
  answerNextDialog([](QDialog& dialog) {
    for (auto* button : dialog.findChildren<QAbstractButton*>()) {
      if (button->text().remove(QLatin1Char('&')).startsWith(QStringLiteral("Try with"))) {
        // Regression: the button's title ended in a full stop, as a sentence would.
        EXPECT_FALSE(button->text().endsWith(QLatin1Char('.'))) << button->text().toStdString();
        button->click();
        return;
      }
    }
    ADD_FAILURE() << "no offer to try another encoding";
    dialog.reject();
  });
  QString const path = writeProjectFile(QStringLiteral("latin.tex"),
                                        "\\documentclass{article}\n\\usepackage[T1]{fontenc}\n"
                                        "\\usepackage[latin1]{inputenc}\n\\begin{document}\n"
                                        "Caf\xe9 cr\xe8me br\xfbl\xe9" "e.\n\\end{document}\n");
  // The backups of this document; the folder is the test run's, shared by a repeated test.
  auto const backups = std::filesystem::path(hxc::applicationSupportDirectory().getStdString()) / "Encoding-Backups";
  auto const latinBackups = [&backups] {
    std::error_code error;
    return std::count_if(std::filesystem::directory_iterator(backups, error), std::filesystem::directory_iterator(),
                         [](auto const& entry) { return entry.path().filename().string().rfind("latin ", 0) == 0; });
  };
  auto const backupsBefore = latinBackups();
  ASSERT_TRUE(openProject(path, QStringLiteral("Caf\u00e9 cr\u00e8me")));
  ASSERT_TRUE(waitForAnswers());
  ASSERT_FALSE(shownDialogs.empty());
  EXPECT_TRUE(shownDialogs.front().contains(QStringLiteral("latin1"))) << shownDialogs.front().toStdString();
  EXPECT_EQ(zd::Settings::sharedSettings()->extendedEncoding(), hxc::kPlatformEncodingUTF8)
      << "the user's own encoding stays";

  chooseRoute(false);
  QString pdf = typesetToPDF();
  ASSERT_FALSE(pdf.isEmpty());
  EXPECT_TRUE(pdfWords(pdf).contains(QStringLiteral("Caf\u00e9cr\u00e8mebr\u00fbl\u00e9e."))) << pdfWords(pdf).toStdString();
  for (auto const& issue : controller->shownLog()->allIssues()) {
    EXPECT_NE(issue->type(), hxt::kError) << issue->text().getStdString();
  }

  ASSERT_TRUE(typeAfter(QStringLiteral("br\u00fbl\u00e9e."), QStringLiteral(" \u00c9t\u00e9 \u00e0 Paris.")));
  pdf = typesetToPDF();
  EXPECT_TRUE(pdfWords(pdf).contains(QStringLiteral("\u00c9t\u00e9\u00e0Paris."))) << pdfWords(pdf).toStdString();
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_TRUE(saved.readAll().contains("\xc9t\xe9 \xe0 Paris.")) << "saved in Latin-1";

  EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("project/latin-encoding-backup.tex"))));
  ASSERT_TRUE(std::filesystem::exists(backups));
  EXPECT_EQ(latinBackups(), backupsBefore + 1);
}


// Export PDF writes what the viewer shows. Regression: outside live typesetting (the default)
// it wrote only the live document, which manual runs never fill, and failed with "No document"
// while the typeset PDF lay beside the root.
TEST_F(ProjectWindowTypesetting, ExportPDFOfAManuallyTypesetProjectWritesThePagesShown) {
  QString const path = writeProjectFile(QStringLiteral("export.tex"),
                                        "\\documentclass{article}\n\\begin{document}\nExported pages of a manual run.\n"
                                        "\\end{document}\n");
  ASSERT_TRUE(openProject(path, QStringLiteral("Exported pages")));
  bool const distributionInstalled = !QStandardPaths::findExecutable(QStringLiteral("pdflatex")).isEmpty();
  for (bool const distribution : {false, true}) {
    if (distribution && !distributionInstalled) {
      continue;
    }
    SCOPED_TRACE(distribution ? "typeset by the distribution" : "typeset by our engine");
    chooseRoute(distribution);
    ASSERT_FALSE(typesetToPDF().isEmpty());
    QString const exported =
        folder.filePath(QStringLiteral("exported-%1.pdf").arg(distribution ? QStringLiteral("tl") : QStringLiteral("own")));
    activate(*controller);
    chooseInNextFilePanel(exported);
    ASSERT_TRUE(zdui::appkit::ResponderChain::shared().sendAction("exportPDF:", nullptr, text));
    ASSERT_TRUE(waitForAnswers());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(exported); }, 20000)) << "no PDF was exported";
    EXPECT_TRUE(pdfWords(exported).contains(QStringLiteral("Exportedpagesofamanualrun."))) << pdfWords(exported).toStdString();
  }
}

} // namespace
