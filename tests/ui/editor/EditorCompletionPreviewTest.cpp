// The completion list's preview in a project window made by the program's own start-up, typing
// live: the selected suggestion is shown after the caret but is none of the text. Shown and
// dismissed, it leaves the file on disk, the undo history and the live pages as the typed keys
// made them; accepted, it is one edit, taken back by one Undo.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <atomic>
#include <memory>

#include "core/display/Displayable.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/typeset/TypesetController.h"
#include "core/workspace/WorkspaceController.h"
#include "tests/ui/shell/TypesetterSettling.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/shell/ZDOSXMainMenuManager.h"
#include "ui/viewer/ZDOSXDisplayableView.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace {

// A command of the document's own and a citable work, whose words the pages show only once a
// run has them.
QByteArray const kPreviewRoot = "\\documentclass{article}\n"
                                "\\newcommand{\\zedphrase}{Quillon Zedworth}\n"
                                "\\begin{document}\n"
                                "Opening words.\n"
                                "\n"
                                "\\bibliographystyle{plain}\n"
                                "\\bibliography{refs}\n"
                                "\\end{document}\n";
QByteArray const kPreviewBibliography =
    "@book{zedkey,\n  author = {Ulla Bookwright},\n  title = {Previews},\n  publisher = {Nobody},\n  year = {2001}\n}\n";

class EditorCompletionPreview : public ZendriApplicationFixture {
protected:
  void SetUp() override {
    ZendriApplicationFixture::SetUp();
    writeFile(QStringLiteral("preview/refs.bib"), kPreviewBibliography);
    root = writeFile(QStringLiteral("preview/main.tex"), kPreviewRoot);
    controller = openProject(root);
    ASSERT_NE(controller, nullptr);
    held = controller->shared_from_this();
    workspace = controller->workspaceController();
    document = controller->rootDocument();
    window = controller->zdWindow();
    text = textView(*controller);
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->livePreviewMode(); }, 20000)) << "the project typesets live";
    ASSERT_TRUE(pagesShow(QStringLiteral("Openingwords")));
    // Autosaves follow the keys closely, as on a machine where the user pauses.
    app->delegate()->documentController()->setAutosaveDelay(std::chrono::milliseconds(50));
    activate(*controller);
  }
  void TearDown() override {
    ZendriApplicationFixture::TearDown();
    held.reset();
  }

  [[nodiscard]] QString model() const {
    return QString::fromStdString(workspace->rootDocumentModel()->contents().getStdString());
  }
  // The text of every page the viewer shows, white space taken out.
  [[nodiscard]] QString pagesText() const {
    auto* view = window->pdfViews()->primaryPDFView();
    if (!view->displayingDocument()) {
      return {};
    }
    auto const& shown = view->displayView()->displayedDocument();
    QString words;
    for (uint64_t index = 1; shown && index <= shown->numberOfPages(); ++index) {
      auto page = shown->pageAtIndex(index);
      auto characters = page ? page->characterInformation() : nullptr;
      for (uint64_t i = 0; characters && i < characters->numberOfCharacters(); ++i) {
        char32_t const c = characters->characterAtIndex(i);
        words += QString::fromUcs4(&c, 1);
      }
    }
    return words.remove(QLatin1Char(' '));
  }
  bool pagesShow(QString const& words) {
    return QTest::qWaitFor([&] { return pagesText().contains(words); }, 60000);
  }
  // Until no live run is under way and what the last one gave is shown.
  bool settle() { return zdtest::settleTypesetter(workspace->typesetController(), 120000); }
  // Until the file holds what the editor has.
  bool autosaved() {
    return QTest::qWaitFor([&] { return !document->hasUnautosavedChanges() && document->writesInFlight() == 0; },
                           10000);
  }
  // The Edit menu's item chosen as from its open menu of the window, as a person clicks into
  // the editor and then opens the menu; false when the item is disabled.
  bool choose(char const* name) {
    activate(*controller);
    QAction* entry = app->delegate()->mainMenuManager()->item(name);
    for (QObject* owner : entry ? entry->associatedObjects() : QObjectList{}) {
      if (auto* menu = qobject_cast<QMenu*>(owner)) {
        emit menu->aboutToShow();
        bool const enabled = entry->isEnabled();
        if (enabled) {
          entry->trigger();
        }
        emit menu->aboutToHide();
        return enabled;
      }
    }
    return false;
  }

  QString root;
  ZDOSXProjectWindowController* controller = nullptr;
  std::shared_ptr<ZDOSXProjectWindowController> held;
  std::shared_ptr<zd::WorkspaceController> workspace;
  std::shared_ptr<ZDOSXDocument> document;
  ZDOSXProjectWindow* window = nullptr;
  zd::ZDOSXTextView* text = nullptr;
};

// Regression: the preview was written into the text. After only "See \cite{" the file read
// "See \cite{zedkey}" (autosaved), the live run typeset the suggestion, and Undo after a
// completion went through the preview's edits again.
TEST_F(EditorCompletionPreview, AShownPreviewIsNoneOfTheTextAndAnAcceptedOneIsOneUndoStep) {
  struct Case {
    char const* typed;
    char const* previewed; // how the preview begins
    char const* accepted;  // what accepting adds after the keys
    char const* pageWords; // what the live pages show once it is accepted (none for a citation:
                           // a new one waits for the full typeset's bibliography run)
  };
  for (Case const& c : {Case{"See Zedmark \\cite{", "zedkey", "zedkey}", ""},
                        Case{"See Zedmark \\zedphr", "ase", "ase", "QuillonZedworth"}}) {
    SCOPED_TRACE(c.typed);
    QString const opened = model();
    QString const typed = QString::fromUtf8(c.typed);
    int const at = static_cast<int>(opened.indexOf(QStringLiteral("Opening words.")) + 14);
    text->setSelectedRangeInUtf16(hxc::Range(at, 0));
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral(" ") + typed);
    QString const expected = QString(opened).insert(at, QStringLiteral(" ") + typed);
    int const end = at + 1 + static_cast<int>(typed.size());
    ASSERT_TRUE(text->autocompleteWindowShowing());
    EXPECT_TRUE(text->previewText().startsWith(QString::fromUtf8(c.previewed))) << text->previewText().toStdString();

    // Shown: the document, the file and the live pages have the keys, not the suggestion.
    EXPECT_EQ(model(), expected);
    ASSERT_TRUE(autosaved());
    EXPECT_EQ(readFile(root), expected.toUtf8());
    ASSERT_TRUE(pagesShow(QStringLiteral("SeeZedmark")));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(pagesText().contains(QStringLiteral("Zedworth"))) << "the live run typeset the preview";
    EXPECT_TRUE(text->autocompleteWindowShowing());

    // Other suggestions of the list are previews too; Escape takes the preview away.
    QTest::keyClick(text, Qt::Key_Down);
    QTest::keyClick(text, Qt::Key_Up);
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_FALSE(text->autocompleteWindowShowing());
    EXPECT_TRUE(text->previewText().isEmpty());
    EXPECT_EQ(model(), expected);
    ASSERT_TRUE(autosaved());
    EXPECT_EQ(readFile(root), expected.toUtf8());

    // Undo goes back through the typed keys only, to the text as it was; Redo brings the keys
    // back.
    int undos = 0;
    while (model() != opened && text->canUndo() && undos < 100) {
      ASSERT_TRUE(choose("undoMenuItem"));
      ++undos;
      // Each step holds the opened text with the first keys typed, and nothing else.
      QString const keys = model().mid(at, model().size() - opened.size());
      EXPECT_TRUE(model() == QString(opened).insert(at, keys) && (QStringLiteral(" ") + typed).startsWith(keys))
          << "undo step " << undos << ": " << model().toStdString();
    }
    EXPECT_EQ(model(), opened);
    for (int redos = 0; redos < undos; ++redos) {
      ASSERT_TRUE(choose("redoMenuItem"));
    }
    EXPECT_EQ(model(), expected);

    // Accepted: one edit, which the live pages show.
    text->setSelectedRangeInUtf16(hxc::Range(end, 0));
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Escape); // opens the list at the caret
    ASSERT_TRUE(text->autocompleteWindowShowing());
    ASSERT_TRUE(text->previewText().startsWith(QString::fromUtf8(c.previewed)));
    QTest::keyClick(text, Qt::Key_Return);
    text->hideAutocompleteWindow();
    QString const accepted = QString(expected).insert(end, QString::fromUtf8(c.accepted));
    EXPECT_EQ(model(), accepted);
    EXPECT_EQ(QString::fromStdU16String(text->textStorage().string()), accepted);
    if (*c.pageWords != 0) {
      EXPECT_TRUE(pagesShow(QString::fromUtf8(c.pageWords))) << pagesText().toStdString();
    }
    ASSERT_TRUE(choose("undoMenuItem"));
    EXPECT_EQ(model(), expected) << "one Undo takes the whole completion back";
    ASSERT_TRUE(choose("redoMenuItem"));
    EXPECT_EQ(model(), accepted);
    ASSERT_TRUE(autosaved());
    EXPECT_EQ(readFile(root), accepted.toUtf8());

    // The next case starts from the text as it was opened.
    while (model() != opened && text->canUndo()) {
      ASSERT_TRUE(choose("undoMenuItem"));
    }
    ASSERT_EQ(model(), opened);
    ASSERT_TRUE(pagesShow(QStringLiteral("Openingwords.References")) || pagesShow(QStringLiteral("Openingwords.")));
    ASSERT_TRUE(settle());
  }
}

} // namespace
