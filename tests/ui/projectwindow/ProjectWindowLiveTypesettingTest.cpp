// Live typesetting with our engine through project windows made by the program's own start-up,
// on copies of the example project: a project that opens with a LaTeX error shows its pages
// (as pdflatex in nonstop mode gives them) with the error listed; citations that resolved stay
// resolved through live edits and when an error is taken out; each editor's ruler marks the
// issues of its own file only. On documents of their own: a contents list four pages long
// settles, left idle, at latexmk's page numbers, and Export PDF writes them; a document whose
// passes never settle stops at the bound with the issue listed, and typing goes on.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>
#include <QTextBlock>
#include <string_view>

#include "core/display/Displayable.h"
#include "core/documents/DocumentCommon.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "platform/appkit/Responder.h"
#include "tests/ui/projectwindow/ProjectWindowOpenFixture.h"
#include "ui/editor/ZDOSXLineNumberView.h"

namespace {

class ProjectWindowLiveTypesetting : public ProjectWindowOpenFixture {
protected:
  // The example project copied, with the text put at the start of a (one-based) line of one of
  // its files; the root's path.
  QString exampleWith(QString const& copy, QString const& file, int line, QByteArray const& inserted) {
    QString const root = copyExampleProject(copy);
    QString const path = QFileInfo(root).dir().filePath(file);
    QList<QByteArray> lines = readFile(path).split('\n');
    lines[line - 1].prepend(inserted);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(lines.join('\n'));
    return root;
  }

  // The text of every page the viewer shows now, pages joined by a line feed (the pages' text
  // has no spaces: compare with words run together).
  QString shownPagesText() {
    auto* view = window->pdfViews()->primaryPDFView();
    if (!view->displayingDocument()) {
      return {};
    }
    auto const& document = view->displayView()->displayedDocument();
    QString text;
    for (uint64_t index = 1; document && index <= document->numberOfPages(); ++index) {
      auto page = document->pageAtIndex(index);
      auto characters = page ? page->characterInformation() : nullptr;
      for (uint64_t i = 0; characters && i < characters->numberOfCharacters(); ++i) {
        char32_t const c = characters->characterAtIndex(i);
        text += QString::fromUcs4(&c, 1);
      }
      text += '\n';
    }
    return text;
  }

  // Waits until no typeset run of the project is underway and what the last one gave is shown,
  // noting meanwhile whether the pages ever showed an unresolved citation ("[?").
  bool settle() {
    auto typesetter = workspace->typesetController();
    auto idle = std::make_shared<std::atomic<bool>>(false);
    typesetter->queueBlockUntilTypesetterIdle([idle] { idle->store(true); });
    bool const settled = QTest::qWaitFor(
        [&] {
          watchCitations();
          return idle->load();
        },
        120000);
    typesetter->waitForResultHandling();
    QCoreApplication::processEvents();
    watchCitations();
    return settled;
  }
  void watchCitations() {
    if (shownPagesText().contains(QStringLiteral("[?"))) {
      sawUnresolved = true;
    }
  }
  // Waits for the pages to show the text, watching the citations meanwhile.
  bool pagesShow(QString const& wanted) {
    return QTest::qWaitFor(
        [&] {
          watchCitations();
          return shownPagesText().contains(QString(wanted).remove(' '));
        },
        60000);
  }
  bool sawUnresolved = false;

  // The listed issue whose text holds the words, or null.
  std::shared_ptr<zd::ZendriTypesetIssue> listedIssue(char const* words) {
    auto log = controller->shownLog();
    for (auto const& issue : log ? log->allIssues() : zd::TypesetLog::Issues{}) {
      if (issue->text().findSubstring(words) >= 0) {
        return issue;
      }
    }
    return nullptr;
  }
};

// Guards a project that opens with an error showing "PDF does not exist!" until a full typeset:
// the live run that meets the error gives its pages, and the error is in the issue list.
TEST_F(ProjectWindowLiveTypesetting, AProjectThatOpensWithAnErrorShowsItsPagesAndListsTheError) {
  struct Case {
    char const* file;
    char const* shown;
  };
  for (Case const& each : {Case{"chapters/typesetting.tex", "\\section{Typesetting}"}, Case{"main.tex", "\\badcmd"}}) {
    SCOPED_TRACE(each.file);
    QString const root = exampleWith(QString::fromLatin1(each.file).section('/', -1), QString::fromLatin1(each.file), 9, "\\badcmd ");
    ASSERT_TRUE(openProject(root, QString::fromLatin1(each.shown)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->livePreviewMode(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownPagesText().contains(QStringLiteral("Conclusion")); }, 60000))
        << "the pages, down to the conclusion, show";
    EXPECT_TRUE(QTest::qWaitFor([&] { return listedIssue("Undefined control sequence") != nullptr; }, 20000));
    closeProject();
  }
}

// Guards live citations turning to "[?, ?]" after an edit until a full typeset: once the
// references are settled, live edits (a new citation, a label typed with its brace closed a
// while later, an error taken out) never show a resolved citation unresolved.
TEST_F(ProjectWindowLiveTypesetting, CitationsStayResolvedThroughLiveEdits) {
  ASSERT_TRUE(openProject(copyExampleProject(), QStringLiteral("\\section{Conclusion}")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->livePreviewMode(); }, 10000));
  ASSERT_TRUE(pagesShow(QStringLiteral("[1, 2]."))) << shownPagesText().toStdString();
  ASSERT_TRUE(settle());
  sawUnresolved = false;
  // Live typesetting goes as far as the pages in view: the viewer shows the last page.
  ASSERT_TRUE(window->pdfViews()->primaryPDFView()->displayView()->jumpToLastPage());

  ASSERT_TRUE(typeAfter(QStringLiteral("lamport94}."), QStringLiteral(" See \\cite{knuth84}.")));
  EXPECT_TRUE(pagesShow(QStringLiteral("See [1].")));
  ASSERT_TRUE(settle());
  EXPECT_FALSE(sawUnresolved) << "a live page showed an unresolved citation after a citation was added";
  // The label's open argument runs on to the end of the file, taking the bibliography with it;
  // a citation added meanwhile has the whole document typeset again in that state.
  ASSERT_TRUE(typeAfter(QStringLiteral("follow the source.\n"), QStringLiteral("\\label{sec:concl")));
  ASSERT_TRUE(settle());
  ASSERT_TRUE(typeAfter(QStringLiteral("See \\cite{knuth84}."), QStringLiteral(" Also \\cite{lamport94}.")));
  ASSERT_TRUE(settle());
  // The brace closed: the references the bibliography settled before come back at once.
  sawUnresolved = false;
  ASSERT_TRUE(typeAfter(QStringLiteral("\\label{sec:concl"), QStringLiteral("}")));
  ASSERT_TRUE(settle());
  QString const shown = shownPagesText();
  EXPECT_TRUE(shown.contains(QStringLiteral("[1,2].See[1].Also[2]."))) << shown.toStdString();
  EXPECT_FALSE(sawUnresolved) << "a live page showed an unresolved citation";
}

// The label typed as a person types it, each key's live runs (and the catch-ups they ask for)
// over before the next key: on the way the text passes through an undefined command, a label
// that takes the next line's command for its argument and a brace left open to the end of the
// file, each of which swallows the bibliography. None of these states may leave the settled
// references behind: the citations above the label stay resolved throughout and after the brace
// is closed.
TEST_F(ProjectWindowLiveTypesetting, CitationsStayResolvedWhileALabelIsTypedKeyByKey) {
  ASSERT_TRUE(openProject(copyExampleProject(), QStringLiteral("\\section{Conclusion}")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->livePreviewMode(); }, 10000));
  ASSERT_TRUE(pagesShow(QStringLiteral("[1, 2]."))) << shownPagesText().toStdString();
  ASSERT_TRUE(settle());
  ASSERT_TRUE(window->pdfViews()->primaryPDFView()->displayView()->jumpToLastPage());
  sawUnresolved = false;
  // Typed at the caret, as the keys come: the editor's completion of a command name is taken
  // over by the keys that follow.
  ASSERT_TRUE(typeAfter(QStringLiteral("follow the source.\n"), QString()));
  QString typed;
  for (QChar const key : QStringLiteral("\\label{sec:concl}")) {
    QTest::keyClick(text, key.toLatin1());
    typed += key;
    ASSERT_TRUE(settle());
    EXPECT_FALSE(sawUnresolved) << "after typing " << typed.toStdString() << ": "
                                << shownPagesText().toStdString();
    sawUnresolved = false;
  }
  ASSERT_TRUE(text->toPlainText().contains(QStringLiteral("source.\n\\label{sec:concl}\n\\bibliographystyle")))
      << text->toPlainText().toStdString();
  QString const shown = shownPagesText();
  EXPECT_TRUE(shown.contains(QStringLiteral("[1,2]."))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("References"))) << shown.toStdString();
}

// Guards the live pages showing "[?, ?]" for a moment (while the caching mark is up) before
// "[1, 2]" comes back, in a project reopened after a typeset: the viewer first shows the
// project's PDF, and the first live run, from the start of the text with no references settled
// yet, must not replace it with pages that lack them. Every document the viewer holds whenever
// the application handles anything at all (a repaint included) is looked at, from the opening
// to the settling of the edits.
TEST_F(ProjectWindowLiveTypesetting, EveryPageShownKeepsItsCitationsFromTheOpening) {
  QString const root = copyExampleProject();
  ASSERT_TRUE(openProject(root, QStringLiteral("\\section{Conclusion}")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->livePreviewMode(); }, 10000));
  ASSERT_TRUE(pagesShow(QStringLiteral("[1, 2]."))) << shownPagesText().toStdString();
  ASSERT_FALSE(typesetToPDF().isEmpty());
  closeProject();

  // Looks at the viewer's document before every event the application delivers: a document
  // handed to the viewer can be neither drawn nor replaced without one.
  struct EveryEvent : QObject {
    std::function<void()> look;
    bool eventFilter(QObject*, QEvent*) override {
      look();
      return false;
    }
  } watcher;
  std::shared_ptr<zd::DisplayableDocument> seen;
  bool resolved = false;
  QString unresolved;
  watcher.look = [&] {
    auto* view = window ? window->pdfViews()->primaryPDFView() : nullptr;
    auto const shown = view && view->displayingDocument() ? view->displayView()->displayedDocument() : nullptr;
    if (!shown || shown == seen) {
      return;
    }
    seen = shown;
    QString const pages = shownPagesText();
    resolved = resolved || pages.contains(QStringLiteral("[1,2]."));
    if (resolved && unresolved.isEmpty() && pages.contains(QStringLiteral("[?"))) {
      unresolved = pages;
    }
  };
  qApp->installEventFilter(&watcher);
  ASSERT_TRUE(openProject(root, QStringLiteral("\\section{Conclusion}")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->livePreviewMode(); }, 10000));
  ASSERT_TRUE(pagesShow(QStringLiteral("[1, 2]."))) << shownPagesText().toStdString();
  struct Edit {
    char const* after;
    char const* typed;
    char const* shown;
  };
  for (Edit const& each : {Edit{"This small", " big", "Thissmallbigproject"},
                           Edit{"The figures", " new", "newofthesecond"}}) {
    SCOPED_TRACE(each.typed);
    // A key each time a run has listed its log: the first keys come while the first catch-up
    // settles the references, so that live runs of newer text than its own end before it.
    ASSERT_TRUE(typeAfter(QString::fromLatin1(each.after), QString()));
    for (char const key : std::string_view(each.typed)) {
      auto const before = controller->shownLog();
      QTest::keyClick(text, key);
      (void)QTest::qWaitFor([&] { return controller->shownLog() != before; }, 10000);
    }
    EXPECT_TRUE(pagesShow(QString::fromLatin1(each.shown))) << shownPagesText().toStdString();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(shownPagesText().contains(QStringLiteral("[1,2]."))) << shownPagesText().toStdString();
  }
  qApp->removeEventFilter(&watcher);
  EXPECT_TRUE(unresolved.isEmpty()) << "the viewer was handed pages with an unresolved citation:\n"
                                    << unresolved.toStdString();
}

TEST_F(ProjectWindowLiveTypesetting, CitationsStayResolvedWhenAnErrorIsTakenOut) {
  struct Case {
    char const* file;
    char const* shown;
  };
  for (Case const& each : {Case{"chapters/typesetting.tex", "\\section{Typesetting}"}, Case{"main.tex", "\\badcmd"}}) {
    SCOPED_TRACE(each.file);
    QString const root = exampleWith(QString::fromLatin1(each.file).section('/', -1), QString::fromLatin1(each.file), 9, "\\badcmd ");
    ASSERT_TRUE(openProject(root, QString::fromLatin1(each.shown)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->livePreviewMode(); }, 10000));
    ASSERT_TRUE(pagesShow(QStringLiteral("[1, 2]."))) << shownPagesText().toStdString();
    ASSERT_TRUE(settle());
    sawUnresolved = false;
    if (QString::fromLatin1(each.file) != QStringLiteral("main.tex")) {
      std::shared_ptr<zd::DocumentCommon> chapter;
      for (auto const& document : workspace->allDocumentCommons()) {
        if (document->filePath().lastPathComponent() == hxc::String("typesetting.tex")) {
          chapter = document;
        }
      }
      ASSERT_NE(chapter, nullptr);
      workspace->setDocumentCommon(chapter);
      ASSERT_TRUE(QTest::qWaitFor([&] { return text->toPlainText().contains(QStringLiteral("\\badcmd")); }, 5000));
    }
    int const at = text->toPlainText().indexOf(QStringLiteral("\\badcmd "));
    ASSERT_GE(at, 0);
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(at);
    text->setTextCursor(cursor);
    text->setFocus();
    for (int i = 0; i < 8; ++i) {
      QTest::keyClick(text, Qt::Key_Delete);
    }
    ASSERT_TRUE(settle());
    EXPECT_TRUE(QTest::qWaitFor([&] { return listedIssue("Undefined control sequence") == nullptr; }, 20000));
    QString const shown = shownPagesText();
    EXPECT_TRUE(shown.contains(QStringLiteral("[1,2]."))) << shown.toStdString();
    EXPECT_FALSE(sawUnresolved) << "a live page showed an unresolved citation";
    closeProject();
  }
}

// Guards the issues of a file read with \input being marked in the root's ruler at the same
// line numbers: each editor's ruler marks the issues of its own file only.
TEST_F(ProjectWindowLiveTypesetting, EachRulerMarksTheIssuesOfItsOwnFile) {
  QString const root = exampleWith(QStringLiteral("ruler"), QStringLiteral("chapters/typesetting.tex"), 9, "\\badcmd ");
  ASSERT_TRUE(openProject(root, QStringLiteral("\\section{Typesetting}")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return listedIssue("Undefined control sequence") != nullptr; }, 60000));
  ASSERT_TRUE(settle());
  auto const issue = listedIssue("Undefined control sequence");
  ASSERT_NE(issue, nullptr);
  EXPECT_EQ(issue->texLineNumber(), 9);
  auto* ruler = window->editor()->lineNumberView();
  EXPECT_TRUE(ruler->issuesOnLine(9).empty()) << "main.tex's ruler marks the chapter's error at its own line 9";

  std::shared_ptr<zd::DocumentCommon> chapter;
  for (auto const& document : workspace->allDocumentCommons()) {
    if (document->filePath().lastPathComponent() == hxc::String("typesetting.tex")) {
      chapter = document;
    }
  }
  ASSERT_NE(chapter, nullptr);
  workspace->setDocumentCommon(chapter);
  ASSERT_TRUE(QTest::qWaitFor([&] { return text->toPlainText().contains(QStringLiteral("\\badcmd")); }, 5000));
  auto const marked = window->editor()->lineNumberView()->issuesOnLine(9);
  ASSERT_EQ(marked.size(), 1u) << "the chapter's ruler marks its error at its line";
  EXPECT_EQ(marked.front(), issue);

  // Back in the root, its ruler is clear again.
  workspace->setDocumentCommon(workspace->rootDocumentCommon());
  ASSERT_TRUE(QTest::qWaitFor([&] { return text->toPlainText().contains(QStringLiteral("\\section{Conclusion}")); }, 5000));
  EXPECT_TRUE(window->editor()->lineNumberView()->issuesOnLine(9).empty());
}

// An article whose contents list runs over four pages: the live pages listed section 1 on page 2
// where it stands on page 5, and every other entry as far off, however long the user waited,
// and Export PDF wrote those numbers; only a full typeset put them right. Left idle, the live
// pages show latexmk's contents; after an edit that moves the pages on, Export PDF and Email PDF
// (before the pause a settling pass waits for) write latexmk's contents of the edited text.
TEST_F(ProjectWindowLiveTypesetting, ALiveDocumentShowsAndExportsLatexmksSettledContents) {
  if (QStandardPaths::findExecutable(QStringLiteral("latexmk")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("pdflatex")).isEmpty()) {
    GTEST_SKIP() << "latexmk or pdflatex is not installed (Debian packages latexmk, texlive-latex-base)";
  }
  auto const title = [](int n) {
    return QStringLiteral("A long section title number %1 that runs on over the width of one line of the contents").arg(n);
  };
  QByteArray source = "\\documentclass{article}\n\\begin{document}\n\\tableofcontents\n\\newpage\n";
  for (int n = 1; n <= 60; ++n) {
    source += "\\section{" + title(n).toUtf8() + "}\nText of section " + QByteArray::number(n) + ".\n";
  }
  source += "\\end{document}\n";
  // latexmk's contents of the text: every entry with its page, the contents pages' own numbers
  // among them (the words run together, as the pages' text and pdftotext's are compared).
  int references = 0;
  auto const latexmkContents = [&](QByteArray const& text) {
    QString const tex = writeFile(QStringLiteral("reference%1/contents.tex").arg(++references), text);
    QProcess latexmk;
    latexmk.setWorkingDirectory(QFileInfo(tex).absolutePath());
    latexmk.start(QStringLiteral("latexmk"), {QStringLiteral("-pdf"), QStringLiteral("-interaction=nonstopmode"),
                                              QStringLiteral("contents.tex")});
    EXPECT_TRUE(latexmk.waitForFinished(120000));
    QString const words = pdfWords(QFileInfo(tex).absolutePath() + QStringLiteral("/contents.pdf"));
    QString const firstHeading = QString(QStringLiteral("1") + title(1) + QStringLiteral("Text of section 1.")).remove(' ');
    return words.indexOf(firstHeading) > 0 ? words.left(words.indexOf(firstHeading)) : QString();
  };
  QString const contents = latexmkContents(source);
  ASSERT_TRUE(contents.startsWith(QString(QStringLiteral("Contents1") + title(1) + QStringLiteral("5")).remove(' ')))
      << "section 1 stands on page 5: " << contents.toStdString();
  QString const root = writeProjectFile(QStringLiteral("contents/contents.tex"), source);

  ASSERT_TRUE(openProject(root, QStringLiteral("number 60 that")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->livePreviewMode(); }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownPagesText().remove('\n').contains(contents); }, 120000))
      << shownPagesText().left(2000).toStdString();
  ASSERT_TRUE(settle());

  // A user who goes on typing: the pass the edit's catch-up owes waits for a pause.
  workspace->typesetController()->setLiveSettlingPauseSeconds(3600);
  ASSERT_TRUE(typeAfter(QStringLiteral("Text of section 1."), QStringLiteral("\\newpage")));
  ASSERT_TRUE(settle());
  QString const moved = latexmkContents(source.replace("Text of section 1.", "Text of section 1.\\newpage"));
  ASSERT_FALSE(moved.isEmpty());
  ASSERT_NE(moved, contents);
  ASSERT_FALSE(shownPagesText().remove('\n').contains(moved)) << "the live pages are not settled yet";

  QString const exported = folder.filePath(QStringLiteral("exported.pdf"));
  activate(*controller);
  chooseInNextFilePanel(exported);
  ASSERT_TRUE(zdui::appkit::ResponderChain::shared().sendAction("exportPDF:", nullptr, text));
  ASSERT_TRUE(waitForAnswers());
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(exported); }, 60000)) << "no PDF was exported";
  EXPECT_TRUE(pdfWords(exported).contains(moved)) << pdfWords(exported).left(2000).toStdString();

  // Email PDF hands over the project's PDF, written from the settled live document.
  struct Mail {
    QString attached;
    Mail() {
      ZDOSXProjectWindowController::Services services;
      services.mailAttachment = [this](QString const& path) -> std::shared_ptr<hxc::BaseError<>> {
        attached = path;
        return nullptr;
      };
      ZDOSXProjectWindowController::setServices(services);
    }
    ~Mail() { ZDOSXProjectWindowController::setServices({}); }
  } mail;
  ASSERT_TRUE(typeAfter(QStringLiteral("Text of section 2."), QStringLiteral("\\newpage")));
  ASSERT_TRUE(settle());
  QString const movedAgain = latexmkContents(source.replace("Text of section 2.", "Text of section 2.\\newpage"));
  ASSERT_NE(movedAgain, moved);
  ASSERT_FALSE(shownPagesText().remove('\n').contains(movedAgain)) << "the live pages are not settled yet";
  ASSERT_TRUE(zdui::appkit::ResponderChain::shared().sendAction("emailProjectOutputPDF:", nullptr, text));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !mail.attached.isEmpty(); }, 60000)) << "nothing was e-mailed";
  EXPECT_TRUE(pdfWords(mail.attached).contains(movedAgain)) << pdfWords(mail.attached).left(2000).toStdString();
}

// A counter written to the .aux that grows by one on every pass: the passes never settle. The
// live document stops at the bound with the issue listed, and typing still answers.
TEST_F(ProjectWindowLiveTypesetting, ALiveDocumentWhosePassesNeverSettleStopsWithTheIssueListed) {
  QString const root = writeProjectFile(
      QStringLiteral("grow/grow.tex"),
      "\\documentclass{article}\n\\makeatletter\n\\newcount\\passcount\n\\AtBeginDocument{%\n"
      "  \\global\\passcount=\\ifdefined\\lastpass\\lastpass\\else0\\fi\\relax\n"
      "  \\global\\advance\\passcount by 1\n"
      "  \\immediate\\write\\@auxout{\\gdef\\string\\lastpass{\\the\\passcount}}}\n\\makeatother\n"
      "\\begin{document}\nThis is pass \\the\\passcount.\n\\end{document}\n");
  char const* const unsettled = "Typesetting did not settle in 5 engine passes";
  ASSERT_TRUE(openProject(root, QStringLiteral("This is pass")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->livePreviewMode(); }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return listedIssue(unsettled) != nullptr; }, 60000));
  ASSERT_TRUE(settle());
  EXPECT_NE(listedIssue(unsettled), nullptr) << "still listed once the live runs after it have ended";
  EXPECT_TRUE(shownPagesText().contains(QStringLiteral("Thisispass5."))) << shownPagesText().toStdString();

  ASSERT_TRUE(typeAfter(QStringLiteral("This is pass"), QStringLiteral(" typed")));
  EXPECT_TRUE(pagesShow(QStringLiteral("This is pass typed"))) << shownPagesText().toStdString();
  ASSERT_TRUE(settle());
  EXPECT_NE(listedIssue(unsettled), nullptr);
}

} // namespace
