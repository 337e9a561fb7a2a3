// The editor's document layout against Qt's own: the same text, formats and width must give the
// same lines in the same places (so the editor looks exactly as it did), the same answers to
// points, and the same again after edits that keep, grow or shrink a block, split or join blocks,
// and after a new width. Each document is compared with a fresh Qt layout of the same text.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "ui/editor/ZDEditorDocumentLayout.h"

namespace {

// Lines of running text that wrap, hanging-indented lines, tabs, empty lines, a word longer than
// the line, a line separator inside a line and a right-to-left word.
QString dlText() {
  QString text;
  for (int i = 0; i < 40; ++i) {
    text += QString(static_cast<qsizetype>(i % 4) * 2, QLatin1Char(' '));
    text += QStringLiteral("\\section{Part %1} the quick brown fox jumps over the lazy dog").arg(i);
    if (i % 3 == 0) {
      text += QStringLiteral(" and keeps running through the meadow until the evening comes, and further");
    }
    if (i % 7 == 0) {
      text += QStringLiteral("\tafter\ta\ttab");
    }
    if (i == 11) {
      text += QStringLiteral(" ") + QString(140, QLatin1Char('x'));
    }
    if (i == 17) {
      text += QStringLiteral(" one\u2028two");
    }
    if (i == 23) {
      text += QStringLiteral(" \u05E9\u05DC\u05D5\u05DD");
    }
    text += QLatin1Char('\n');
    if (i % 5 == 0) {
      text += QLatin1Char('\n');
    }
  }
  return text;
}

struct DlPair {
  QWidget device;
  QTextDocument ours;
  QTextDocument theirs;

  explicit DlPair(QString const& text) {
    for (QTextDocument* doc : {&ours, &theirs}) {
      if (doc == &ours) {
        doc->setDocumentLayout(new zd::ZDEditorDocumentLayout(doc));
      }
      doc->documentLayout()->setPaintDevice(&device);
      doc->setDocumentMargin(4);
      QTextOption option = doc->defaultTextOption();
      option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      option.setTextDirection(Qt::LeftToRight);
      doc->setDefaultTextOption(option);
      doc->setPageSize(QSizeF(420, -1));
      doc->setPlainText(text);
    }
    indent();
  }

  // The editor's hanging indent: each line's wrapped part under its first non-blank character.
  void indent() {
    for (QTextDocument* doc : {&ours, &theirs}) {
      QTextCursor edit(doc);
      edit.beginEditBlock();
      for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QString const line = block.text();
        int spaces = 0;
        while (spaces < line.size() && line.at(spaces) == QLatin1Char(' ')) {
          ++spaces;
        }
        double const margin = spaces * 6.53 + (line.isEmpty() ? 0 : 9.25);
        QTextBlockFormat format = block.blockFormat();
        format.setLeftMargin(margin);
        format.setTextIndent(-margin);
        edit.setPosition(block.position());
        edit.setBlockFormat(format);
      }
      edit.endEditBlock();
    }
  }

  void edit(std::function<void(QTextCursor&)> const& change) {
    for (QTextDocument* doc : {&ours, &theirs}) {
      QTextCursor cursor(doc);
      change(cursor);
    }
  }

  // Ours against a fresh Qt layout of the same document (theirs, laid out from its start).
  void expectSameLayout(char const* when) {
    SCOPED_TRACE(when);
    theirs.setPageSize(theirs.pageSize() + QSizeF(1, 0));
    theirs.setPageSize(ours.pageSize());
    ASSERT_EQ(ours.blockCount(), theirs.blockCount());
    ASSERT_EQ(ours.toPlainText(), theirs.toPlainText());
    QAbstractTextDocumentLayout* a = ours.documentLayout();
    QAbstractTextDocumentLayout* b = theirs.documentLayout();
    // (The rows an edit moved far down a long line are laid out as they are shown, or once the
    // event loop idles: here all of them.)
    static_cast<zd::ZDEditorDocumentLayout*>(a)->finishLayout();
    for (QTextBlock x = ours.begin(), y = theirs.begin(); x.isValid() && y.isValid(); x = x.next(), y = y.next()) {
      SCOPED_TRACE(x.blockNumber());
      ASSERT_EQ(a->blockBoundingRect(x), b->blockBoundingRect(y));
      QTextLayout const* p = x.layout();
      QTextLayout const* q = y.layout();
      ASSERT_EQ(p->position(), q->position());
      // Ours as laid out: a long line's rows are in runs of their own, not in the block's layout.
      std::vector<zd::ZDEditorLongLine::Row> const rows = static_cast<zd::ZDEditorDocumentLayout*>(a)->rowsOf(x);
      ASSERT_EQ(static_cast<int>(rows.size()), q->lineCount());
      for (int i = 0; i < q->lineCount(); ++i) {
        auto const& row = rows[static_cast<size_t>(i)];
        EXPECT_EQ(row.textStart, q->lineAt(i).textStart());
        EXPECT_EQ(row.textLength, q->lineAt(i).textLength());
        EXPECT_EQ(row.position, q->lineAt(i).position());
        EXPECT_EQ(row.width, q->lineAt(i).width());
      }
    }
    EXPECT_EQ(a->documentSize(), b->documentSize());
    for (double y = -3; y < b->documentSize().height() + 20; y += 7.5) {
      for (double x : {0.0, 3.0, 5.0, 30.5, 200.0, 415.0, 430.0}) {
        for (Qt::HitTestAccuracy accuracy : {Qt::FuzzyHit, Qt::ExactHit}) {
          ASSERT_EQ(a->hitTest(QPointF(x, y), accuracy), b->hitTest(QPointF(x, y), accuracy))
              << "at " << x << ", " << y << (accuracy == Qt::ExactHit ? " exact" : " fuzzy");
        }
      }
    }
  }
};

TEST(EditorDocumentLayout, LinesAndPlacesMatchQtsLayoutBeforeAndAfterEdits) {
  DlPair pair(dlText());
  pair.expectSameLayout("a new text");

  int const inside = pair.ours.findBlockByNumber(5).position() + 12;
  pair.edit([&](QTextCursor& cursor) {
    cursor.setPosition(inside);
    cursor.insertText(QStringLiteral("q"));
  });
  pair.expectSameLayout("a letter typed");

  pair.edit([&](QTextCursor& cursor) {
    cursor.setPosition(inside);
    cursor.insertText(QStringLiteral(" with enough words to need another line of the view, and then some more"));
  });
  pair.expectSameLayout("a block grown by a line");

  pair.edit([&](QTextCursor& cursor) {
    cursor.setPosition(inside);
    cursor.setPosition(inside + 40, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  });
  pair.expectSameLayout("a block shrunk");

  pair.edit([&](QTextCursor& cursor) {
    cursor.setPosition(pair.ours.findBlockByNumber(9).position() + 20);
    cursor.insertText(QStringLiteral("\nnew line\n\nand more"));
  });
  pair.expectSameLayout("blocks split");

  pair.edit([&](QTextCursor& cursor) {
    int const start = cursor.document()->findBlockByNumber(3).position() + 4;
    cursor.setPosition(start);
    cursor.setPosition(cursor.document()->findBlockByNumber(8).position() + 2, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  });
  pair.expectSameLayout("blocks joined");

  pair.indent();
  pair.expectSameLayout("margins set again");

  pair.edit([&](QTextCursor& cursor) {
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("the end, without a line break"));
  });
  pair.expectSameLayout("text at the end");

  pair.ours.setPageSize(QSizeF(260, -1));
  pair.theirs.setPageSize(QSizeF(260, -1));
  pair.expectSameLayout("a narrower view");

  // Without wrapping the text edit sets a width of nothing (Qt's layout reports no aligned
  // content, and so does ours).
  EXPECT_EQ(pair.ours.documentLayout()->property("contentHasAlignment"), QVariant(false));
  pair.ours.setPageSize(QSizeF(0, -1));
  pair.theirs.setPageSize(QSizeF(0, -1));
  pair.expectSameLayout("no wrapping");
}

// A text of some hundreds of blocks: the tops kept for every 64th block, and the blocks between
// them, give every block's place and answer every point as Qt's layout does, also after edits
// that grow a block before such a block, split and join blocks across them, and move them all.
TEST(EditorDocumentLayout, ManyBlocksKeepTheirPlacesAcrossEditsAsInQtsLayout) {
  DlPair pair(dlText() + dlText() + dlText() + dlText() + dlText());
  ASSERT_GT(pair.ours.blockCount(), 3 * 64);
  pair.expectSameLayout("a new text");

  pair.edit([&](QTextCursor& cursor) {
    cursor.setPosition(cursor.document()->findBlockByNumber(63).position());
    cursor.insertText(QStringLiteral("words enough to need more rows of the view than the line had before, and then some more"));
  });
  pair.expectSameLayout("the block before the second kept top grown");

  pair.edit([&](QTextCursor& cursor) {
    cursor.setPosition(cursor.document()->findBlockByNumber(64).position() + 3);
    cursor.insertText(QStringLiteral("\nsplit\n\n"));
  });
  pair.expectSameLayout("blocks split at a kept top");

  pair.edit([&](QTextCursor& cursor) {
    cursor.setPosition(cursor.document()->findBlockByNumber(120).position() + 2);
    cursor.setPosition(cursor.document()->findBlockByNumber(131).position() + 5, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  });
  pair.expectSameLayout("blocks joined across a kept top");

  pair.edit([&](QTextCursor& cursor) {
    cursor.setPosition(0);
    cursor.setPosition(cursor.document()->findBlockByNumber(2).position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  });
  pair.expectSameLayout("the first blocks taken away");

  pair.ours.setPageSize(QSizeF(300, -1));
  pair.theirs.setPageSize(QSizeF(300, -1));
  pair.expectSameLayout("a narrower view");
}

// A long line holding words wider than the view (data pasted on one line): Qt measured such a
// word to its end again for every row it filled, minutes for a megabyte. Ours breaks those rows
// at once, in the same places as Qt.
TEST(EditorDocumentLayout, ALongLineOfWordsWiderThanTheViewMatchesQtsLayout) {
  QString line = QStringLiteral("  \\data{");
  for (int i = 0; i < 3; ++i) {
    line += QString(3000 + 977 * i, QChar(u'a' + i)) + QStringLiteral(" then a few words ");
  }
  line += QStringLiteral("and a word wider than the view but short: ") + QString(200, QLatin1Char('z')) + QStringLiteral(" end}");
  ASSERT_GT(line.size(), 9000);
  DlPair pair(QStringLiteral("before\n") + line + QStringLiteral("\nafter\n"));
  pair.expectSameLayout("a long line");
  pair.edit([&](QTextCursor& cursor) {
    cursor.setPosition(pair.ours.findBlockByNumber(1).position() + 4500);
    cursor.insertText(QStringLiteral("q r"));
  });
  pair.expectSameLayout("typed into a wide word");
  // Edits that make and take away places to break, the line's breaks found again only around
  // each: two words joined into one wider than the view, a word split, the start and the end.
  struct Edit {
    char const* what;
    int at;
    int removed;
    char const* inserted;
  };
  for (Edit const edit : {Edit{"two wide words joined", 3000 + 8, 18, ""}, Edit{"a wide word split", 1500, 0, " "},
                          Edit{"a space taken out", 1500, 1, ""}, Edit{"typed at the start", 0, 0, "ab cd "},
                          Edit{"a run of spaces", 5000, 0, "      "}, Edit{"a stretch replaced", 2000, 2500, "x y z"},
                          Edit{"typed at the end", -1, 0, " the end"}}) {
    pair.edit([&](QTextCursor& cursor) {
      QTextBlock const block = cursor.document()->findBlockByNumber(1);
      int const at = edit.at < 0 ? block.length() - 1 : edit.at;
      cursor.setPosition(block.position() + at);
      cursor.setPosition(block.position() + at + edit.removed, QTextCursor::KeepAnchor);
      cursor.insertText(QString::fromUtf8(edit.inserted));
    });
    pair.expectSameLayout(edit.what);
  }
  pair.ours.setPageSize(QSizeF(170, -1));
  pair.theirs.setPageSize(QSizeF(170, -1));
  pair.expectSameLayout("a narrower view");
}

// A key typed into a long line laid out the whole line again (Qt shapes and breaks a block whole):
// a quarter of a second a key in a line of a megabyte. Ours lays out the runs of rows around the
// edit, a few thousand characters whatever the line's length, and the rows, places and points
// stay Qt's; so does the paint, caret and marks included, at an edit and where two runs meet.
TEST(EditorDocumentLayout, AnEditInALongLineLaysOutOnlyTheRowsAroundItAsQtWould) {
  QString line = QStringLiteral("% ");
  while (line.size() < 40000) {
    line += QStringLiteral("lorem ipsum \\dolor{sit} amet, ");
  }
  DlPair pair(QStringLiteral("before\n") + line + QStringLiteral("\nafter\n"));
  auto* layout = static_cast<zd::ZDEditorDocumentLayout*>(pair.ours.documentLayout());
  pair.expectSameLayout("a long line");
  QTextBlock const block = pair.ours.findBlockByNumber(1);
  ASSERT_TRUE(layout->laysOutInRuns(block));
  struct Edit {
    char const* what;
    int at;
    int removed;
    char const* inserted;
  };
  for (Edit const edit : {Edit{"a letter typed", 20000, 0, "q"}, Edit{"a letter deleted", 20000, 1, ""},
                          Edit{"a word that moves the rows after it", 10001, 0, "unbreakablewordsareheretostay "},
                          Edit{"a row's worth taken out", 30000, 70, ""}, Edit{"typed at the start", 0, 0, "x "}}) {
    int64_t const before = layout->charactersLaidOut();
    pair.edit([&](QTextCursor& cursor) {
      QTextBlock const at = cursor.document()->findBlockByNumber(1);
      cursor.setPosition(at.position() + edit.at);
      cursor.setPosition(at.position() + edit.at + edit.removed, QTextCursor::KeepAnchor);
      cursor.insertText(QString::fromUtf8(edit.inserted));
    });
    (void)layout->documentSize();
    EXPECT_LT(layout->charactersLaidOut() - before, 12 * zd::ZDEditorLongLine::kRunLength) << edit.what;
    pair.expectSameLayout(edit.what);
  }
  // Painted where the rows of an edit meet the runs after it, and at the caret.
  auto const paint = [&pair](QTextDocument& doc, int from) {
    QImage image(440, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QTextBlock const at = doc.findBlockByNumber(1);
    QRectF const row = doc.documentLayout()->blockBoundingRect(at);
    QAbstractTextDocumentLayout::PaintContext context;
    double const top = row.top() + std::floor((row.height() * from) / at.length());
    context.clip = QRectF(0, top, 440, 400);
    context.cursorPosition = at.position() + from + 5;
    // A selection within a row (one over a row's break Qt paints to the right as far as its
    // layout's widest row, which a run's rows and the whole line's need not share).
    QTextLine const selected = pair.theirs.findBlockByNumber(1).layout()->lineForTextPosition(from);
    QAbstractTextDocumentLayout::Selection selection;
    selection.cursor = QTextCursor(&doc);
    selection.cursor.setPosition(at.position() + selected.textStart() + 2);
    selection.cursor.setPosition(at.position() + selected.textStart() + selected.textLength() - 3, QTextCursor::KeepAnchor);
    selection.format.setBackground(Qt::yellow);
    context.selections.append(selection);
    painter.translate(0, -top);
    doc.documentLayout()->draw(&painter, context);
    return image;
  };
  // Colours on the line, as the editor's highlighter sets them (in an edit, whose end tells the
  // layout): the runs' rows stay Qt's.
  for (QTextDocument* doc : {&pair.ours, &pair.theirs}) {
    QTextCursor edit(doc);
    edit.beginEditBlock();
    QList<QTextLayout::FormatRange> colours;
    for (int at = 100; at < 39000; at += 997) {
      QTextLayout::FormatRange range;
      range.start = at;
      range.length = 12;
      range.format.setForeground(Qt::blue);
      colours.append(range);
    }
    doc->findBlockByNumber(1).layout()->setFormats(colours);
    edit.endEditBlock();
  }
  pair.expectSameLayout("coloured");
  (void)pair.theirs.documentLayout()->documentSize();
  for (int from : {2000, 10000, 19900, 35000}) {
    SCOPED_TRACE(from);
    EXPECT_TRUE(paint(pair.ours, from) == paint(pair.theirs, from));
  }
}

TEST(EditorDocumentLayout, PaintsWhatQtsLayoutPaints) {
  DlPair pair(dlText());
  auto const paint = [](QTextDocument& doc) {
    QImage image(440, 700, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, 100, 440, 600);
    context.cursorPosition = doc.findBlockByNumber(12).position() + 3;
    QAbstractTextDocumentLayout::Selection selection;
    selection.cursor = QTextCursor(&doc);
    selection.cursor.setPosition(doc.findBlockByNumber(10).position() + 5);
    selection.cursor.setPosition(doc.findBlockByNumber(14).position() + 9, QTextCursor::KeepAnchor);
    selection.format.setBackground(Qt::yellow);
    context.selections.append(selection);
    QAbstractTextDocumentLayout::Selection line;
    line.cursor = QTextCursor(&doc);
    line.cursor.setPosition(doc.findBlockByNumber(18).position() + 2);
    line.format.setBackground(Qt::cyan);
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    context.selections.append(line);
    painter.translate(0, -100);
    doc.documentLayout()->draw(&painter, context);
    return image;
  };
  (void)pair.theirs.documentLayout()->documentSize();
  QImage const ours = paint(pair.ours);
  QImage blank(ours.size(), ours.format());
  blank.fill(Qt::white);
  EXPECT_NE(ours, blank);
  EXPECT_TRUE(ours == paint(pair.theirs));
}

// A long line with a mark under each of its misspelt words, a selection over some of its rows, a
// coloured word and the caret's row marked across: painted as Qt's layout paints it, to the
// pixel, though ours paints such a line in strips of rows, each with its own marks.
TEST(EditorDocumentLayout, PaintsALongLineWithManyMarksAsQtsLayoutPaintsIt) {
  QString line = QStringLiteral("% ");
  while (line.size() < 6000) {
    line += QStringLiteral("lorem ipsum \\dolor{sit} amet, ");
  }
  DlPair pair(QStringLiteral("before\n") + line + QStringLiteral("\nafter\n"));
  auto const paint = [&line](QTextDocument& doc, double dy) {
    QImage image(440, 500, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, 300, 440, 500);
    int const start = doc.findBlockByNumber(1).position();
    context.cursorPosition = start + 2900;
    auto const select = [&](int from, int to, QTextCharFormat const& format) {
      QAbstractTextDocumentLayout::Selection selection;
      selection.cursor = QTextCursor(&doc);
      selection.cursor.setPosition(start + from);
      selection.cursor.setPosition(start + to, QTextCursor::KeepAnchor);
      selection.format = format;
      context.selections.append(selection);
    };
    QTextCharFormat mark;
    mark.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    mark.setUnderlineColor(QColor(Qt::red));
    for (qsizetype at = line.indexOf(QStringLiteral("ipsum")); at >= 0; at = line.indexOf(QStringLiteral("ipsum"), at + 1)) {
      select(static_cast<int>(at), static_cast<int>(at) + 5, mark);
    }
    QTextCharFormat found;
    found.setBackground(Qt::yellow);
    select(2400, 2700, found);
    QTextCharFormat coloured;
    coloured.setForeground(Qt::blue);
    select(2750, 2760, coloured);
    QAbstractTextDocumentLayout::Selection caretRow;
    caretRow.cursor = QTextCursor(&doc);
    caretRow.cursor.setPosition(start + 2900);
    caretRow.format.setBackground(Qt::cyan);
    caretRow.format.setProperty(QTextFormat::FullWidthSelection, true);
    context.selections.append(caretRow);
    painter.translate(0, dy);
    doc.documentLayout()->draw(&painter, context);
    return image;
  };
  (void)pair.theirs.documentLayout()->documentSize();
  pair.expectSameLayout("a long line");
  ASSERT_GT(pair.ours.findBlockByNumber(1).layout()->lineCount(), 60);
  for (double dy : {-300.0, -317.0, -299.5}) {
    SCOPED_TRACE(dy);
    QImage const ours = paint(pair.ours, dy);
    QImage blank(ours.size(), ours.format());
    blank.fill(Qt::white);
    EXPECT_NE(ours, blank);
    EXPECT_TRUE(ours == paint(pair.theirs, dy));
  }
}

TEST(EditorDocumentLayout, ALongTextIsLaidOutAsItIsNeededThenInTheBackground) {
  QString text;
  for (int i = 0; i < 6000; ++i) {
    text += QStringLiteral("line %1 of a long text with words enough to wrap once in a narrow view of it\n").arg(i);
  }
  DlPair pair(text);
  auto* layout = static_cast<zd::ZDEditorDocumentLayout*>(pair.ours.documentLayout());
  EXPECT_FALSE(layout->layoutFinished());
  // A question about a block far down lays out what is above it and gives Qt's answer.
  QTextBlock const far = pair.ours.findBlockByNumber(4000);
  EXPECT_EQ(layout->blockBoundingRect(far),
            pair.theirs.documentLayout()->blockBoundingRect(pair.theirs.findBlockByNumber(4000)));
  for (int i = 0; i < 2000 && !layout->layoutFinished(); ++i) {
    QApplication::processEvents();
  }
  EXPECT_TRUE(layout->layoutFinished());
  EXPECT_EQ(layout->documentSize(), pair.theirs.documentLayout()->documentSize());
}

// Laid out in the background, each line kept its Qt layout with its rows (some 750 bytes a line,
// most of a gigabyte for a million lines). The background now measures a line and keeps its
// height only (a short plain line as high as a row of its font, without laying it out); a line
// gets rows of its own once it is shown or asked about, the same as Qt's, and the heights
// measured are Qt's.
TEST(EditorDocumentLayout, ALongTextMeasuredInTheBackgroundKeepsRowsOnlyForTheLinesAskedAbout) {
  QString text;
  for (int i = 0; i < 1500; ++i) {
    // Lines of running text, with a tab, that wrap; plain short lines; and empty ones.
    text += i % 3 == 0   ? QStringLiteral("  line %1 of a long text with words enough to wrap once in a narrow view\tof it\n").arg(i)
            : i % 3 == 1 ? QStringLiteral("%% Line %1 here.\n").arg(i)
                         : QStringLiteral("\n");
  }
  DlPair pair(text);
  auto* layout = static_cast<zd::ZDEditorDocumentLayout*>(pair.ours.documentLayout());
  for (int i = 0; i < 2000 && !layout->layoutFinished(); ++i) {
    QApplication::processEvents();
  }
  ASSERT_TRUE(layout->layoutFinished());
  EXPECT_EQ(layout->documentSize(), pair.theirs.documentLayout()->documentSize());
  for (int number : {300, 900, 1499}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(pair.ours.findBlockByNumber(number).layout()->lineCount(), 0);
  }
  pair.expectSameLayout("every line asked about");
}

} // namespace

// Two long lines, each with the places it may break of its own: rows an edit left pending in
// one are laid out with its own, not with those of the line laid out last (here a word without
// a break, whose rows Qt breaks anywhere).
TEST(EditorDocumentLayout, APendingLongLineKeepsItsOwnBreaksWhenAnotherIsEdited) {
  QString words = QStringLiteral("% ");
  while (words.size() < 40000) {
    words += QStringLiteral("lorem ipsum \\dolor{sit} amet, ");
  }
  QString const word(30000, QLatin1Char('y'));
  DlPair pair(QStringLiteral("before\n") + words + QStringLiteral("\n") + word + QStringLiteral("\nafter\n"));
  auto* layout = static_cast<zd::ZDEditorDocumentLayout*>(pair.ours.documentLayout());
  pair.expectSameLayout("two long lines");
  ASSERT_TRUE(layout->laysOutInRuns(pair.ours.findBlockByNumber(1)));
  ASSERT_TRUE(layout->laysOutInRuns(pair.ours.findBlockByNumber(2)));
  auto const typeInto = [&pair](int number, int at, char const* text) {
    pair.edit([&](QTextCursor& cursor) {
      cursor.setPosition(cursor.document()->findBlockByNumber(number).position() + at);
      cursor.insertText(QString::fromUtf8(text));
    });
  };
  // A word that moves every row after it: the rest of the line is left pending.
  typeInto(1, 101, "unbreakablewordsareheretostay ");
  (void)layout->documentSize();
  ASSERT_FALSE(layout->layoutFinished());
  // Then a letter in the other line, laid out after it.
  typeInto(2, 15000, "z");
  (void)layout->documentSize();
  pair.expectSameLayout("the pending rows laid out after the other line's edit");
}

// The editor colours a long line through the layout's formats provider and tells it what changed
// colour inside the edit that changed the text (the layout sees the edit only at its end): the
// runs after the edit, laid out before it and kept, take the colours of the text they hold.
TEST(EditorDocumentLayout, ColoursChangedWithinAnEditReachTheRunsAfterIt) {
  QString line = QStringLiteral("% ");
  while (line.size() < 40000) {
    line += QStringLiteral("lorem ipsum \\dolor{sit} amet, ");
  }
  DlPair pair(QStringLiteral("before\n") + line + QStringLiteral("\nafter\n"));
  auto* layout = static_cast<zd::ZDEditorDocumentLayout*>(pair.ours.documentLayout());
  // Every 'd' blue, read from the text as it stands (as the editor's classes follow each edit).
  auto const colours = [](QString const& text, int from, int to) {
    QList<QTextLayout::FormatRange> found;
    for (int at = std::max(from, 0); at < std::min(to, static_cast<int>(text.size())); ++at) {
      if (text.at(at) == QLatin1Char('d')) {
        QTextLayout::FormatRange range;
        range.start = at;
        range.length = 1;
        range.format.setForeground(Qt::blue);
        found.append(range);
      }
    }
    return found;
  };
  layout->setFormatsProvider([&](QTextBlock const& block, int from, int to) { return colours(block.text(), from, to); });
  pair.expectSameLayout("a long line");
  ASSERT_TRUE(layout->laysOutInRuns(pair.ours.findBlockByNumber(1)));
  // A letter typed, and the rest of the line coloured again in the same edit (a comment begun).
  int const at = 20000;
  for (QTextDocument* doc : {&pair.ours, &pair.theirs}) {
    QTextCursor edit(doc);
    edit.beginEditBlock();
    QTextBlock const block = doc->findBlockByNumber(1);
    edit.setPosition(block.position() + at);
    edit.insertText(QStringLiteral("q"));
    if (doc == &pair.ours) {
      layout->coloursChanged(block.position() + at, block.position() + block.length());
    } else {
      block.layout()->setFormats(colours(block.text(), 0, block.length()));
    }
    edit.endEditBlock();
  }
  pair.expectSameLayout("a letter typed");
  auto const paint = [](QTextDocument& doc, int from) {
    QImage image(440, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QTextBlock const block = doc.findBlockByNumber(1);
    QRectF const rect = doc.documentLayout()->blockBoundingRect(block);
    double const top = rect.top() + std::floor((rect.height() * from) / block.length());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, top, 440, 300);
    painter.translate(0, -top);
    doc.documentLayout()->draw(&painter, context);
    return image;
  };
  for (int from : {at + 1000, at + 5000, at + 12000, 39000}) {
    SCOPED_TRACE(from);
    EXPECT_TRUE(paint(pair.ours, from) == paint(pair.theirs, from));
  }
}
