// The editor view: the text storage's edits and translation, the mirror, typing through the
// text view into the editor controller and the document model, highlight colours, undo per
// document, copy and drops, the ruler and the theme's re-application.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTextBlock>
#include <QTextLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPixmap>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/editor/EditorController.h"
#include "core/editor/EditorTheme.h"
#include "core/settings/Settings.h"
#include "core/typeset/LatexLogParser.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/editor/AutocompleteTestSupport.h"
#include "core/editor/AutocompleteItem.h"
#include "core/editor/AutocompleteManager.h"
#include "ui/editor/ZDOSXAutocompletePopover.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/workspace/Workspace.h"
#include "ui/editor/ZDEditorDocumentLayout.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/projectwindow/ZDOSXDisplayAdaptors.h"
#include "ui/editor/ZDOSXEditorToolbar.h"
#include "ui/editor/ZDOSXLineNumberView.h"

namespace zd {
namespace {

// A file of the fixtures folder beside this source.
std::string evFixture(char const* name) {
  return (std::filesystem::absolute(__FILE__).parent_path() / "fixtures" / name).string();
}

std::u16string evU16(char const* utf8) { return QString::fromUtf8(utf8).toStdU16String(); }

class EditorViewRecordingDelegate : public TextViewTextStorageDelegate {
public:
  void didEnterCharactersInRange(hxc::String const& text, hxc::Range const& range) override {
    edits.emplace_back(text.getStdString(), range);
  }
  std::vector<std::pair<std::string, hxc::Range>> edits;
};

// One editor pane over a controller showing documents opened from a scratch folder.
struct EditorViewRig {
  EditorViewRig() {
    editor = std::make_unique<ZDOSXEditor>();
    editor->resize(600, 400);
    adaptor = std::make_shared<EditorDisplayProtocolCocoaAdaptor>(editor.get());
    controller = std::make_shared<EditorController>();
    controller->safeInit(adaptor);
    controller->setTimersImmediate(false);
  }
  ~EditorViewRig() { controller->setCurrentDocument(nullptr); }
  std::shared_ptr<DocumentCommon> open(std::string const& name, std::string const& text) {
    std::string const path = folder.path(name);
    test::writeFile(path, text);
    auto [document, error] = FileDocumentBackend::open(hxc::String(path.c_str()));
    EXPECT_EQ(error, nullptr);
    return document;
  }
  void show(std::shared_ptr<DocumentCommon> const& document) { controller->setCurrentDocument(document); }
  [[nodiscard]] std::string modelText() const {
    return controller->currentDocumentModel()->contents().getStdString();
  }
  [[nodiscard]] std::string viewText() const {
    return QString::fromStdU16String(editor->textStorage().string()).toStdString();
  }

  test::ScratchFolder folder;
  std::unique_ptr<ZDOSXEditor> editor;
  std::shared_ptr<EditorDisplayProtocolCocoaAdaptor> adaptor;
  std::shared_ptr<EditorController> controller;
};

// ---- The storage ----

TEST(EditorTextStorage, EditsKeepLinesTranslationAndForwarding) {
  struct Step {
    char const* name;
    int64_t location;
    uint64_t length;
    char const* text;
    char const* expected;
    int64_t breaks;
    hxc::Range forwarded; // code points of the old text
  };
  // One text edited in turn: each step starts from the text the previous one left.
  std::vector<Step> const steps = {
      {"plain insert", 0, 0, "ab", "ab", 0, hxc::Range(0, 0)},
      {"astral character", 1, 0, "😀", "a😀b", 0, hxc::Range(1, 0)},
      {"after the astral one", 3, 0, "c", "a😀cb", 0, hxc::Range(2, 0)},
      {"lone CR is a break", 4, 0, "\r", "a😀c\rb", 1, hxc::Range(3, 0)},
      {"LF typed after the CR joins it", 5, 0, "\n", "a😀c\r\nb", 1, hxc::Range(4, 0)},
      {"LF at the end", 7, 0, "\n", "a😀c\r\nb\n", 2, hxc::Range(6, 0)},
      {"deleting between CR and LF's text", 6, 1, "", "a😀c\r\n\n", 2, hxc::Range(5, 1)},
      {"deleting the LF of CR LF leaves a lone CR", 5, 1, "", "a😀c\r\n", 1, hxc::Range(4, 1)},
      {"deleting the astral character", 1, 2, "", "ac\r\n", 1, hxc::Range(1, 1)},
      {"CR before LF at the start", 0, 0, "\r", "\rac\r\n", 2, hxc::Range(0, 0)},
      {"removing text joins CR and LF", 1, 2, "", "\r\r\n", 2, hxc::Range(1, 2)},
      {"removing the middle CR", 1, 1, "", "\r\n", 1, hxc::Range(1, 1)},
  };
  ZDTextViewTextStorage storage;
  auto delegate = std::make_shared<EditorViewRecordingDelegate>();
  storage.setDataDelegate(delegate);
  std::vector<StorageDiff> diffs;
  auto token = storage.diffObservable().addObserverBlock([&](StorageDiff const& diff) { diffs.push_back(diff); });
  for (Step const& step : steps) {
    SCOPED_TRACE(step.name);
    storage.replaceCharactersInRange(hxc::Range(step.location, step.length), evU16(step.text));
    EXPECT_EQ(storage.string(), evU16(step.expected));
    EXPECT_EQ(storage.lineBreakCount(), step.breaks);
    ASSERT_FALSE(delegate->edits.empty());
    EXPECT_EQ(delegate->edits.back().first, step.text);
    EXPECT_EQ(delegate->edits.back().second, step.forwarded);
    ASSERT_FALSE(diffs.empty());
    EXPECT_EQ(diffs.back().range, hxc::Range(step.location, step.length));
    EXPECT_EQ(diffs.back().changeInLength,
              static_cast<int64_t>(evU16(step.text).size()) - static_cast<int64_t>(step.length));
    // The translation describes the new text.
    QString const text = QString::fromStdU16String(storage.string());
    EXPECT_EQ(storage.translationCache().utf32IndexFromutf16Index(storage.length()),
              static_cast<int64_t>(text.toUcs4().size()));
  }

  // Suspension nests: only the last resume forwards again; the diff observers hear everything.
  size_t const forwarded = delegate->edits.size();
  size_t const heard = diffs.size();
  storage.suspendChangeNotifications();
  storage.suspendChangeNotifications();
  storage.replaceCharactersInRange(hxc::Range(0, 0), u"x");
  storage.resumeChangeNotifications();
  storage.replaceCharactersInRange(hxc::Range(0, 0), u"y");
  EXPECT_EQ(delegate->edits.size(), forwarded);
  storage.resumeChangeNotifications();
  storage.replaceCharactersInRange(hxc::Range(0, 0), u"z");
  EXPECT_EQ(delegate->edits.size(), forwarded + 1);
  EXPECT_EQ(diffs.size(), heard + 3);
}

// The editor's text handed to the core (the backup, the typed text) is the UTF-8 Qt's conversion
// gives, a surrogate without its partner included, and counts its code points.
TEST(EditorTextStorage, TextForTheCoreIsQtsUtf8) {
  std::u16string const lone = {u'a', char16_t(0xD800), u'b', char16_t(0xDC00)};
  std::u16string const highAtEnd = {u'x', char16_t(0xDBFF)};
  std::u16string const swapped = {char16_t(0xDE00), char16_t(0xD83D), u'.'};
  struct Case {
    char const* name;
    std::u16string text;
    uint64_t codepoints;
  };
  std::vector<Case> const cases = {
      {"empty", u"", 0},
      {"ASCII with breaks", u"% Line 000001\n\r\n", 16},
      {"two-byte, three-byte and astral", u"caf\u00E9 \u20AC \U0001F600\u07FF\u0800\uFFFF", 11},
      {"lone surrogates", lone, 4},
      {"high surrogate at the end", highAtEnd, 2},
      {"low before high", swapped, 3},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    hxc::String const text = ZDTextViewTextStorage::stringFromUtf16(c.text);
    EXPECT_EQ(text.getStdString(), QString::fromStdU16String(c.text).toStdString());
    EXPECT_EQ(text.length(), c.codepoints);
  }
}

TEST(EditorTextStorage, LineLookupsAndLeadingSpaces) {
  ZDTextViewTextStorage storage;
  storage.replaceCharactersInRange(hxc::Range(0, 0), u"one\r\n\t  two\rthree\n    ");
  EXPECT_EQ(storage.numberOfLines(), 4);
  EXPECT_EQ(storage.lineForIndexInUtf16(3), 0);  // the CR
  EXPECT_EQ(storage.lineForIndexInUtf16(4), 0);  // the LF
  EXPECT_EQ(storage.lineForIndexInUtf16(5), 1);
  EXPECT_EQ(storage.characterIndexForLineNumberInUtf16(1), 5);
  EXPECT_EQ(storage.characterIndexForLineNumberInUtf16(2), 12);
  EXPECT_EQ(storage.characterIndexForLineNumberInUtf16(1), 5); // backwards resets the cursor
  EXPECT_EQ(storage.characterIndexForLineNumberInUtf16(9), storage.length());
  EXPECT_EQ(storage.rangeAround(1), hxc::Range(0, 5));
  EXPECT_EQ(storage.leadingSpacesAroundIndex(6), 6); // a tab to 4, two spaces
  EXPECT_EQ(storage.leadingSpacesAroundIndex(storage.length()), 4);
  std::u16string spaces(300, u' ');
  storage.replaceCharactersInRange(hxc::Range(0, 0), spaces + u"x\n");
  EXPECT_EQ(storage.leadingSpacesAroundIndex(0), 200);
}

TEST(EditorTextStorage, RememberedLineCountsFollowEditsAroundThem) {
  // Lookups near the last answer are counted from it: edits before, at and after it (a typed LF
  // joining a CR, a deletion splitting CR LF) must leave every answer equal to a count from the
  // start.
  ZDTextViewTextStorage storage;
  storage.replaceCharactersInRange(hxc::Range(0, 0), u"a\rb\r\nc\nd");
  auto const counted = [&storage](int64_t index) {
    int64_t lines = 0;
    for (int64_t i = 0; i < index; ++i) lines += storage.unitEndsLine(i) ? 1 : 0;
    return lines;
  };
  std::u16string const pieces[] = {u"x", u"\r", u"\n", u"\r\n", u"", u"yz\n"};
  uint32_t seed = 7;
  auto const next = [&seed](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  for (int step = 0; step < 600; ++step) {
    int64_t const n = storage.length();
    int64_t const probe = static_cast<int64_t>(next(static_cast<uint32_t>(n + 1)));
    ASSERT_EQ(storage.lineForIndexInUtf16(probe), counted(probe)) << "step " << step << " before the edit";
    // Edits land at the probe (the caret) half of the time, elsewhere otherwise.
    int64_t const at = next(2) == 0 ? probe : static_cast<int64_t>(next(static_cast<uint32_t>(n + 1)));
    uint64_t const removed = std::min<uint64_t>(next(3), static_cast<uint64_t>(n - at));
    storage.replaceCharactersInRange(hxc::Range(at, removed), pieces[next(6)]);
    for (int64_t index : {probe, at, at + 1, storage.length()}) {
      int64_t const clamped = std::clamp<int64_t>(index, 0, storage.length());
      ASSERT_EQ(storage.lineForIndexInUtf16(clamped), counted(clamped)) << "step " << step << " index " << clamped;
    }
  }
}

TEST(EditorTextStorage, BadRangeIsClampedNotFatal) {
  ZDTextViewTextStorage storage;
  storage.replaceCharactersInRange(hxc::Range(0, 0), u"abc");
  storage.replaceCharactersInRange(hxc::Range(2, 10), u"Z");
  EXPECT_EQ(storage.string(), u"abZ");
  storage.replaceCharactersInRange(hxc::Range(50, 0), u"!");
  EXPECT_EQ(storage.string(), u"abZ!");
}

// ---- The view over the controller ----

TEST(EditorView, TypingReachesTheModelAndIsColoured) {
  EditorViewRig rig;
  auto document = rig.open("main.tex", "\\documentclass{article}\n% a comment\n");
  rig.show(document);
  EXPECT_EQ(rig.viewText(), rig.modelText());
  ZDOSXTextView* view = rig.editor->textView();
  rig.editor->show();
  view->setFocus();
  rig.editor->setSelectedRange(hxc::Range(static_cast<int64_t>(rig.editor->textStorage().length()), 0));
  QTest::keyClicks(view, "$x^2$ and \\emph{y}");
  QTest::keyClick(view, Qt::Key_Return);
  // Keys beyond ASCII arrive as a key event carrying their text, as a keyboard layout sends them.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("é😀"));
  QApplication::sendEvent(view, &press);
  std::string const expected = "\\documentclass{article}\n% a comment\n$x^2$ and \\emph{y}\né😀";
  EXPECT_EQ(rig.modelText(), expected);
  EXPECT_EQ(rig.viewText(), expected);
  EXPECT_EQ(view->mirrorText().toStdString(), view->expectedMirrorText().toStdString());

  auto theme = Settings::sharedSettings()->resolvedEditorTheme();
  auto scheme = theme->colourScheme();
  auto colourOf = [&](uint8_t cls) {
    auto c = scheme->colourforSyntaxClass(cls);
    return QColor::fromRgbF(static_cast<float>(c->red()), static_cast<float>(c->green()), static_cast<float>(c->blue()),
                            static_cast<float>(c->alpha()));
  };
  QString const text = QString::fromStdU16String(rig.editor->textStorage().string());
  struct Probe {
    char const* what;
    int64_t index;
    uint8_t cls;
  };
  std::vector<Probe> const probes = {
      {"command", text.indexOf(QStringLiteral("\\documentclass")) + 1, 2},
      {"comment", text.indexOf(QStringLiteral("a comment")), 1},
      {"maths", text.indexOf(QStringLiteral("x^2")), 3},
      {"typed command", text.indexOf(QStringLiteral("\\emph")) + 2, 2},
  };
  for (Probe const& probe : probes) {
    SCOPED_TRACE(probe.what);
    EXPECT_EQ(view->syntaxClassAt(probe.index), probe.cls);
    EXPECT_EQ(view->displayedColourAt(probe.index), colourOf(probe.cls));
  }
}

// Alt+T (the Typeset menu's letter on other desktops) and a snippet key no snippet has typed
// their letters into the document. Keys with Alt or Super type nothing; AltGr's characters do.
TEST(EditorView, KeysWithAltOrSuperTypeNothing) {
  EditorViewRig rig;
  auto document = rig.open("main.tex", "Text");
  rig.show(document);
  ZDOSXTextView* view = rig.editor->textView();
  rig.editor->show();
  view->setFocus();
  rig.editor->setSelectedRange(hxc::Range(4, 0));
  struct Key {
    Qt::KeyboardModifiers modifiers;
    char const* text;
  };
  for (Key const& key : {Key{Qt::AltModifier, "t"}, Key{Qt::AltModifier | Qt::ShiftModifier, "X"},
                         Key{Qt::MetaModifier, "a"}}) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_T, key.modifiers, QString::fromUtf8(key.text));
    QApplication::sendEvent(view, &press);
  }
  EXPECT_EQ(rig.modelText(), "Text");
  QKeyEvent altGr(QEvent::KeyPress, Qt::Key_E, Qt::GroupSwitchModifier, QString::fromUtf8("€"));
  QApplication::sendEvent(view, &altGr);
  EXPECT_EQ(rig.modelText(), "Text€");
  EXPECT_EQ(rig.viewText(), "Text€");
}

// What an input method was composing showed nowhere until it was committed: someone typing
// Japanese saw nothing of the word they were building. The composition shows at the caret,
// underlined, as text of the layout only; once committed it is typed like any key.
TEST(EditorView, InputMethodCompositionShowsAtTheCaretUntilCommitted) {
  EditorViewRig rig;
  auto document = rig.open("main.tex", "one two\n");
  rig.show(document);
  ZDOSXTextView* view = rig.editor->textView();
  rig.editor->show();
  view->setFocus();
  rig.editor->setSelectedRange(hxc::Range(4, 0));
  std::string const before = rig.modelText();
  auto compose = [&](QString const& preedit) {
    QInputMethodEvent event(preedit, {});
    QApplication::sendEvent(view, &event);
  };
  auto shownInLayout = [&] {
    QTextBlock const block = view->document()->findBlock(4);
    return block.layout()->preeditAreaText();
  };
  for (QString const& step : {QString::fromUtf8("に"), QString::fromUtf8("にほ"), QString::fromUtf8("日本")}) {
    SCOPED_TRACE(step.toStdString());
    compose(step);
    EXPECT_EQ(view->compositionText(), step);
    EXPECT_EQ(shownInLayout(), step);
    EXPECT_EQ(view->document()->findBlock(4).layout()->preeditAreaPosition(), 4);
    EXPECT_TRUE(view->previewText().isEmpty()) << "a composition is no completion's preview";
    EXPECT_EQ(rig.modelText(), before) << "nothing is typed while it is composed";
    EXPECT_EQ(rig.viewText(), before);
  }
  bool underlined = false;
  for (QTextLayout::FormatRange const& range : view->document()->findBlock(4).layout()->formats()) {
    underlined = underlined || (range.start == 4 && range.format.fontUnderline());
  }
  EXPECT_TRUE(underlined);

  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("日本"));
  QApplication::sendEvent(view, &commit);
  EXPECT_TRUE(view->compositionText().isEmpty());
  EXPECT_TRUE(shownInLayout().isEmpty());
  EXPECT_EQ(rig.modelText(), "one 日本two\n");
  EXPECT_EQ(rig.viewText(), rig.modelText());
  EXPECT_EQ(view->selectedRangeInUtf16(), hxc::Range(6, 0));

  // A composition the method drops leaves no trace.
  compose(QString::fromUtf8("か"));
  EXPECT_EQ(view->compositionText(), QString::fromUtf8("か"));
  compose(QString());
  EXPECT_TRUE(view->compositionText().isEmpty());
  EXPECT_TRUE(view->document()->findBlock(6).layout()->preeditAreaText().isEmpty());
  EXPECT_EQ(rig.modelText(), "one 日本two\n");
}

// Regression: the core was told the editor never holds provisional text, so a hard wrap could
// break the line under a composition; and the text an input method asked to replace around the
// caret stayed, the committed text landing beside it. The composition is provisional text until
// it is committed, and a commit replaces what the method names.
TEST(EditorView, AnInputMethodsCompositionIsProvisionalAndItsCommitReplacesWhatItNames) {
  EditorViewRig rig;
  auto document = rig.open("main.tex", "one twp three\n");
  rig.show(document);
  ZDOSXTextView* view = rig.editor->textView();
  rig.editor->show();
  view->setFocus();
  rig.editor->setSelectedRange(hxc::Range(7, 0)); // after "twp"
  EXPECT_FALSE(rig.adaptor->editorContainsProvisionalText());
  QInputMethodEvent composing(QString::fromUtf8("o"), {});
  QApplication::sendEvent(view, &composing);
  EXPECT_TRUE(rig.adaptor->editorContainsProvisionalText()) << "a composition shows, not yet in the text";

  struct Case {
    char const* name;
    int caret;
    int start; // from the caret
    int length;
    char const* commit;
    char const* text;
    int caretAfter;
  };
  for (Case const& c : std::vector<Case>{
           {"the word before the caret corrected", 7, -3, 3, "two", "one two three\n", 7},
           {"text after the caret completed", 8, 0, 5, "thrice", "one twp thrice\n", 14},
           {"a replacement reaching past the end stops there", 8, 0, 99, "end", "one twp end", 11},
           {"a deletion with nothing committed", 3, -3, 3, "", " twp three\n", 0},
       }) {
    SCOPED_TRACE(c.name);
    // The first case commits the composition above, where it stands; the others start afresh.
    if (rig.modelText() != "one twp three\n") {
      rig.controller->enterCharactersInRange(hxc::String("one twp three\n"), hxc::Range(0, rig.modelText().size()));
    }
    if (view->selectedRangeInUtf16() != hxc::Range(c.caret, 0)) {
      rig.editor->setSelectedRange(hxc::Range(c.caret, 0));
    }
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8(c.commit), c.start, c.length);
    QApplication::sendEvent(view, &commit);
    EXPECT_EQ(rig.modelText(), c.text);
    EXPECT_EQ(rig.viewText(), rig.modelText());
    EXPECT_EQ(view->selectedRangeInUtf16(), hxc::Range(c.caretAfter, 0));
    EXPECT_FALSE(rig.adaptor->editorContainsProvisionalText()) << "committed";
  }
}

TEST(EditorView, MirrorFollowsTwoThousandRandomEdits) {
  EditorViewRig rig;
  auto document = rig.open("random.tex", "start\r\nline\r");
  rig.show(document);
  ZDOSXTextView* view = rig.editor->textView();
  std::vector<std::u16string> const pieces = {u"a",   u"\r", u"\n", u"\r\n", evU16("😀"), u"\\x", u" ",
                                              u"$",   u"%",  u"é",  u"\t",   u"",        u"{", u"\uFFFC"};
  std::mt19937 random(55);
  for (int i = 0; i < 2000; ++i) {
    int64_t const length = rig.editor->textStorage().length();
    int64_t at = static_cast<int64_t>(random() % static_cast<uint32_t>(length + 1));
    uint64_t removed = std::min<uint64_t>(random() % 3, static_cast<uint64_t>(length - at));
    view->insertText(pieces[random() % pieces.size()], hxc::Range(at, removed));
    if (i % 250 == 249) {
      SCOPED_TRACE(i);
      ASSERT_EQ(view->mirrorText().toStdString(), view->expectedMirrorText().toStdString());
      ASSERT_EQ(rig.viewText(), rig.modelText());
    }
  }
  // Lines agree three ways: storage flags, Qt blocks, and the model's counting.
  ZDTextViewTextStorage& storage = rig.editor->textStorage();
  EXPECT_EQ(view->document()->blockCount(), storage.numberOfLines());
  QString const text = QString::fromStdU16String(storage.string());
  int64_t breaks = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    breaks += text[i] == u'\n' || (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'));
  }
  EXPECT_EQ(storage.lineBreakCount(), breaks);
}

// A text of many lines was put into the layout's document whole before it showed (seconds for a
// million lines); it now shows from its start and the rest comes in steps. Edits made meanwhile
// (at the caret, at the seam of what has come, just past it, undone, far beyond it) and a
// selection beyond it keep the mirror unit for unit what the storage holds, with line endings of
// either kind across the steps' seams, and the model with it.
TEST(EditorView, AManyLineTextComesInStepsAndEditsMadeMeanwhileKeepTheMirrorExact) {
  for (std::string const ending : {"\n", "\r\n"}) {
    SCOPED_TRACE(ending == "\n" ? "LF" : "CR LF");
    std::string text;
    for (int i = 0; i < 100000; ++i) {
      text += "% line " + std::to_string(i) + ending;
    }
    EditorViewRig rig;
    rig.show(rig.open("many.tex", text));
    ZDOSXTextView* view = rig.editor->textView();
    ZDTextViewTextStorage& storage = rig.editor->textStorage();
    QTextDocument* mirror = view->document();
    ASSERT_LT(mirror->blockCount(), storage.numberOfLines());
    EXPECT_EQ(mirror->firstBlock().text(), QStringLiteral("% line 0") + (ending == "\n" ? "" : "\u200B"));
    std::vector<std::u16string> const pieces = {u"a", u"\r", u"\n", u"\r\n", u"", evU16("😀"), u"\uFFFC"};
    std::mt19937 random(7);
    for (int i = 0; i < 48; ++i) {
      if (i % 8 == 0) {
        QApplication::processEvents(); // a step
      }
      int64_t const seam = mirror->characterCount() - 1;
      int64_t at = 0;
      switch (i % 3) {
      case 0:
        at = static_cast<int64_t>(random() % 64);
        break;
      case 1:
        at = std::max<int64_t>(0, seam - 2 + static_cast<int64_t>(random() % 4));
        break;
      default:
        at = seam + static_cast<int64_t>(random() % 200);
        break;
      }
      at = std::min(at, storage.length());
      uint64_t const removed = std::min<uint64_t>(random() % 3, static_cast<uint64_t>(storage.length() - at));
      view->insertText(pieces[random() % pieces.size()], hxc::Range(at, removed));
    }
    EXPECT_LT(mirror->blockCount(), storage.numberOfLines()) << "the edits brought every line at once";
    for (int i = 0; i < 5; ++i) {
      EXPECT_TRUE(view->undo());
      QApplication::processEvents();
    }
    int64_t const middle = storage.length() / 2;
    view->insertText(u"middle", hxc::Range(middle, 1));
    rig.editor->setSelectedRange(hxc::Range(storage.length() - 7, 3));
    EXPECT_EQ(rig.editor->selectedRange(), hxc::Range(storage.length() - 7, 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return mirror->blockCount() == storage.numberOfLines(); }, 60000));
    EXPECT_EQ(view->mirrorText().toStdString(), view->expectedMirrorText().toStdString());
    EXPECT_EQ(rig.viewText(), rig.modelText());
  }
}

TEST(EditorView, UndoBelongsToTheShownDocument) {
  EditorViewRig rig;
  auto first = rig.open("a.tex", "first\n");
  auto second = rig.open("b.tex", "second\n");
  rig.show(first);
  ZDOSXTextView* view = rig.editor->textView();
  rig.editor->setSelectedRange(hxc::Range(0, 0));
  QTest::keyClicks(view, "AAA");
  EXPECT_EQ(rig.modelText(), "AAAfirst\n");
  rig.show(second);
  EXPECT_EQ(rig.viewText(), "second\n");
  EXPECT_FALSE(view->canUndo());
  QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(rig.modelText(), "second\n");
  rig.editor->setSelectedRange(hxc::Range(6, 0));
  QTest::keyClicks(view, "!");
  rig.show(first);
  QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(rig.modelText(), "first\n");
  EXPECT_EQ(rig.viewText(), "first\n");
  QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(rig.modelText(), "AAAfirst\n");
  rig.show(second);
  QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(rig.modelText(), "second\n");
}

TEST(EditorView, CopyDropsPlaceholdersAndFileDropInsertsAnInclusion) {
  EditorViewRig rig;
  auto document = rig.open("main.tex", "a\xEF\xBF\xBC" "b\xEF\xBF\xBC" "c\n");
  rig.show(document);
  ZDOSXTextView* view = rig.editor->textView();
  rig.editor->setSelectedRange(hxc::Range(0, 5));
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("abc"));

  std::string const chapter = rig.folder.path("chapter.tex");
  test::writeFile(chapter, "x\n");
  rig.editor->setSelectedRange(hxc::Range(6, 0));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(chapter))});
  QPoint const at = view->cursorRect().center();
  // A drag enters the text, then lets go, as the window system delivers it.
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &drop);
  EXPECT_NE(rig.modelText().find("chapter"), std::string::npos) << rig.modelText();
  EXPECT_EQ(rig.viewText(), rig.modelText());
}

TEST(EditorView, BadGeometryRangeIsClamped) {
  EditorViewRig rig;
  rig.show(rig.open("main.tex", "short\n"));
  QRect const rect = rig.editor->textView()->rectOfCharacterRangeInUtf16(hxc::Range(3, 1000));
  EXPECT_FALSE(rect.isNull());
  EXPECT_TRUE(rig.editor->textView()->rectOfCharacterRangeInUtf16(hxc::Range::kNotFound).isNull());
}

TEST(EditorView, ThemeIsAppliedOnlyWhenItsInputsChange) {
  auto settings = Settings::sharedSettings();
  auto const wrap = settings->editorWrapMode();
  EditorViewRig rig;
  rig.show(rig.open("main.tex", "text\n"));
  int const applied = rig.editor->themeApplications();
  rig.editor->settingsChanged();
  rig.adaptor->updateTextViewAttributes();
  settings->setAutoIndent(settings->autoIndent());
  EXPECT_EQ(rig.editor->themeApplications(), applied);
  settings->setEditorWrapMode(wrap == EditorWrapModeStandardSoftWrap ? EditorWrapModeHangingIndentSoftWrap
                                                                     : EditorWrapModeStandardSoftWrap);
  EXPECT_EQ(rig.editor->themeApplications(), applied + 1);
  settings->setEditorWrapMode(wrap);
  EXPECT_EQ(rig.editor->themeApplications(), applied + 2);
}

// ---- The ruler ----

TEST(EditorRuler, TypingMidLineRepaintsNoNumbersReturnDoes) {
  EditorViewRig rig;
  rig.show(rig.open("main.tex", "one\ntwo\nthree\n"));
  rig.editor->show();
  ZDOSXTextView* view = rig.editor->textView();
  ZDOSXLineNumberView* ruler = rig.editor->lineNumberView();
  QApplication::processEvents();
  rig.editor->setSelectedRange(hxc::Range(5, 0));
  QApplication::processEvents();
  int const before = ruler->numberRepaints();
  QTest::keyClicks(view, "xy");
  QApplication::processEvents();
  EXPECT_EQ(ruler->numberRepaints(), before);
  QTest::keyClick(view, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_GT(ruler->numberRepaints(), before);
}

// The line numbers found the first line in view by halving over the blocks' boxes, and the
// first box asked for, half-way down, had the layout lay out every line above it: with a million
// lines, seconds at the window's first paint. Their paint now lays out what shows, no more.
TEST(EditorRuler, APaintLaysOutOnlyTheLinesInView) {
  auto settings = Settings::sharedSettings();
  bool const before = settings->showLineNumbersInEditor();
  settings->setShowLineNumbersInEditor(true);
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    text += "line " + std::to_string(i) + "\n";
  }
  EditorViewRig rig;
  rig.show(rig.open("lines.tex", text));
  rig.editor->show();
  ZDOSXTextView* view = rig.editor->textView();
  ZDOSXLineNumberView* ruler = rig.editor->lineNumberView();
  auto* layout = dynamic_cast<ZDEditorDocumentLayout*>(view->document()->documentLayout());
  ASSERT_NE(layout, nullptr);
  // Painted at once, before the loop lays out anything of its own accord.
  QPixmap page(view->viewport()->size());
  view->viewport()->render(&page);
  int64_t const laid = layout->charactersLaidOut();
  int const paints = ruler->numberRepaints();
  QPixmap numbers(ruler->size());
  ruler->render(&numbers);
  EXPECT_GT(ruler->numberRepaints(), paints);
  EXPECT_LT(layout->charactersLaidOut() - laid, 2000);
  EXPECT_FALSE(layout->layoutFinished());
  settings->setShowLineNumbersInEditor(before);
}

// The preference "Show line numbers in the editor" did nothing: the ruler stayed whatever the
// setting said. The ruler now comes and goes with the setting, the text staying as it was.
TEST(EditorRuler, ComesAndGoesWithTheLineNumbersSetting) {
  auto settings = Settings::sharedSettings();
  bool const before = settings->showLineNumbersInEditor();
  EditorViewRig rig;
  rig.show(rig.open("main.tex", "one\ntwo\nthree\n"));
  rig.editor->show();
  ZDOSXLineNumberView* ruler = rig.editor->lineNumberView();
  for (bool const shown : {false, true, false, true}) {
    SCOPED_TRACE(shown ? "shown" : "hidden");
    settings->setShowLineNumbersInEditor(shown);
    EXPECT_EQ(rig.editor->lineNumbers(), shown);
    EXPECT_EQ(ruler->isVisibleTo(rig.editor.get()), shown);
    if (shown) {
      EXPECT_EQ(ruler->width(), ruler->requiredWidth());
    }
    EXPECT_EQ(rig.viewText(), rig.modelText());
  }
  settings->setShowLineNumbersInEditor(before);
}

// The ruler widened and narrowed with every edit that crossed a power of ten, so deleting the
// hundredth line shifted the whole text sideways. It now keeps the width of the most lines the
// text has had, until the text is replaced whole or line numbers are switched.
TEST(EditorRuler, WidensWithNewLinesAndNarrowsOnlyWhenTheTextIsReplaced) {
  auto settings = Settings::sharedSettings();
  bool const before = settings->showLineNumbersInEditor();
  settings->setShowLineNumbersInEditor(true);
  EditorViewRig rig;
  std::string text;
  for (int i = 0; i < 98; ++i) {
    text += "line\n";
  }
  rig.show(rig.open("main.tex", text)); // 99 lines, the last one empty
  rig.editor->show();
  ZDOSXLineNumberView* ruler = rig.editor->lineNumberView();
  int const twoDigits = ruler->requiredWidthForLineCount(99);
  int const threeDigits = ruler->requiredWidthForLineCount(100);
  ASSERT_GT(threeDigits, twoDigits);
  EXPECT_EQ(ruler->width(), twoDigits);

  int64_t const end = rig.editor->textStorage().length();
  rig.editor->replaceTextInRange(hxc::Range(end, 0), evU16("more\nmore\n")); // 101 lines
  EXPECT_EQ(ruler->width(), threeDigits);
  rig.editor->replaceTextInRange(hxc::Range(0, 50), std::u16string()); // 91 lines
  ASSERT_LT(rig.editor->textStorage().numberOfLines(), 100);
  EXPECT_EQ(ruler->width(), threeDigits);

  rig.show(rig.open("other.tex", "short\n"));
  EXPECT_EQ(ruler->width(), twoDigits);
  rig.editor->replaceTextInRange(hxc::Range(0, 0), evU16(text.c_str()));
  EXPECT_EQ(ruler->width(), threeDigits);
  rig.editor->replaceTextInRange(hxc::Range(0, 100), std::u16string());
  settings->setShowLineNumbersInEditor(false);
  settings->setShowLineNumbersInEditor(true);
  EXPECT_EQ(ruler->width(), twoDigits);
  settings->setShowLineNumbersInEditor(before);
}

// A range the core asks to select beyond the end of the text went to the text view clamped,
// leaving a selection where the core meant none; it now selects the empty range at the start.
TEST(EditorView, ASelectionBeyondTheTextBecomesTheEmptyRangeAtTheStart) {
  EditorViewRig rig;
  rig.show(rig.open("main.tex", "hello world\n")); // 12 units
  struct Case {
    hxc::Range asked;
    hxc::Range selected;
  };
  for (Case const& c : {Case{hxc::Range(2, 3), hxc::Range(2, 3)}, Case{hxc::Range(5, 10), hxc::Range(0, 0)},
                        Case{hxc::Range(12, 0), hxc::Range(12, 0)}, Case{hxc::Range(12, 1), hxc::Range(0, 0)},
                        Case{hxc::Range(4, 2), hxc::Range(4, 2)}}) {
    SCOPED_TRACE(c.asked.location);
    rig.editor->setSelectedRange(c.asked);
    EXPECT_EQ(rig.editor->selectedRange(), c.selected);
  }
  rig.editor->setSelectedRange(hxc::Range::kNotFound); // the selection stays
  EXPECT_EQ(rig.editor->selectedRange(), hxc::Range(4, 2));
}

TEST(EditorRuler, MarksTheLinesOfARealLog) {
  std::ifstream in(evFixture("undefined-macro.log"), std::ios::binary);
  std::stringstream log;
  log << in.rdbuf();
  std::string const bytes = log.str();
  ASSERT_FALSE(bytes.empty());
  LatexLogParser parser;
  parser.logText = LatexLogParser::decodeLogBytes(bytes.data(), bytes.size());
  parser.state = std::make_shared<LatexLogParserState>();
  parser.state->safeInit();
  parser.parse();

  EditorViewRig rig;
  std::ifstream source(evFixture("undefined-macro.tex"));
  std::stringstream text;
  text << source.rdbuf();
  rig.show(rig.open("main.tex", text.str()));
  rig.adaptor->pushErrors(parser.state->issues);
  ZDOSXLineNumberView* ruler = rig.editor->lineNumberView();
  EXPECT_EQ(ruler->markerOnLine(4), 0); // the undefined control sequence
  EXPECT_EQ(ruler->markerOnLine(5), 2); // the overfull box
  EXPECT_EQ(ruler->markerOnLine(3), -1);
  ASSERT_EQ(ruler->issuesOnLine(4).size(), 1u);
  EXPECT_NE(ruler->issuesOnLine(4)[0]->text().getStdString().find("Undefined control sequence"), std::string::npos);

  // A line inserted above moves the marks with their lines; one removed moves them back.
  rig.editor->setSelectedRange(hxc::Range(0, 0));
  rig.editor->textView()->insertText(u"% note\r\n", hxc::Range(0, 0));
  EXPECT_EQ(ruler->markerOnLine(5), 0);
  EXPECT_EQ(ruler->markerOnLine(6), 2);
  EXPECT_EQ(ruler->markerOnLine(4), -1);
  rig.editor->textView()->insertText(u"", hxc::Range(0, 8));
  EXPECT_EQ(ruler->markerOnLine(4), 0);
  EXPECT_EQ(ruler->markerOnLine(5), 2);
}

} // namespace
} // namespace zd

namespace zd {
namespace {

// ---- Completion ----

std::shared_ptr<AutocompleteItem> evItem(char const* title, int64_t priority) {
  auto item = std::make_shared<AutocompleteItem>();
  item->safeInit();
  item->setTitle(hxc::String(title));
  item->setPriority(priority);
  return item;
}

TEST(EditorCompletion, ScoringPicksTheLikelyItem) {
  struct Case {
    char const* name;
    std::vector<std::pair<char const*, int64_t>> items;
    char const* partial;
    int expected;
  };
  std::vector<Case> const cases = {
      {"a prefix match beats a higher priority", {{"alpha", 49}, {"beta", 10}}, "be", 1},
      {"priority counts at most 49", {{"gamma", 49}, {"delta", 500}}, "x", 0},
      {"equal scores take the first", {{"sigma", 5}, {"sine", 5}}, "si", 0},
      {"all zero and no match keeps row 0", {{"one", 0}, {"two", 0}}, "z", 0},
      {"case matters", {{"Section", 0}, {"section", 0}}, "sec", 1},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    ZDOSXAutocompletePopover popover;
    std::vector<std::shared_ptr<AutocompleteItem>> items;
    for (auto const& [title, priority] : c.items) {
      items.push_back(evItem(title, priority));
    }
    popover.setAutocompleteList(items, QString::fromUtf8(c.partial), 400);
    EXPECT_EQ(popover.selectedRow(), c.expected);
  }
  // Once the user moved the selection a new list keeps the same item.
  ZDOSXAutocompletePopover popover;
  std::vector<std::shared_ptr<AutocompleteItem>> items = {evItem("section", 0), evItem("subsection", 0),
                                                         evItem("subsubsection", 0)};
  popover.setAutocompleteList(items, QStringLiteral("s"), 400);
  popover.selectBelow();
  EXPECT_EQ(popover.selectedRow(), 1);
  popover.setAutocompleteList({items[1], items[2]}, QStringLiteral("su"), 400);
  EXPECT_EQ(popover.currentAutocompletion()->title().getStdString(), "subsection");
  popover.selectAbove();
  popover.selectAbove();
  EXPECT_EQ(popover.selectedRow(), 0);
}

// A partial word near the right edge of the screen put the list half off it: the list is pulled
// in so that its right edge meets the screen's, but never past the screen's left edge.
TEST(EditorCompletion, PlacementPrefersBelowThenAboveThenLessOverflow) {
  QRect const screen(0, 0, 1000, 800);
  struct Case {
    char const* name;
    QRect visible;
    QRect partial;
    int height;
    bool above;
    int left;
  };
  std::vector<Case> const cases = {
      {"room below", screen, QRect(100, 100, 50, 16), 200, false, 100},
      {"near the bottom", screen, QRect(100, 700, 50, 16), 200, true, 100},
      {"neither fits, less overflow above", screen, QRect(100, 500, 50, 16), 600, true, 100},
      {"neither fits, less overflow below", screen, QRect(100, 200, 50, 16), 700, false, 100},
      {"near the right edge", screen, QRect(900, 100, 50, 16), 200, false, 700},
      {"near the right edge and the bottom", screen, QRect(950, 700, 40, 16), 200, true, 700},
      {"a second screen to the right", QRect(1000, 0, 800, 600), QRect(1700, 100, 50, 16), 200, false, 1500},
      {"a screen narrower than the list", QRect(0, 0, 250, 800), QRect(100, 100, 50, 16), 200, false, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    auto [frame, above] = ZDOSXAutocompletePopover::placement(c.visible, c.partial, 300, c.height);
    EXPECT_EQ(above, c.above);
    EXPECT_EQ(frame.left(), c.left);
    EXPECT_EQ(frame.width(), 300);
    if (above) {
      EXPECT_EQ(frame.bottom() + 1, c.partial.top());
    } else {
      EXPECT_EQ(frame.top(), c.partial.bottom() + 1);
    }
  }
}

TEST(EditorCompletion, KeysDriveTheList) {
  auto settings = Settings::sharedSettings();
  bool const wasOn = settings->autoComplete();
  settings->setAutoComplete(true);
  test::ScratchPriorityStore scratch;
  auto base = test::containerFromText("section\nsubsection\nsectionmark\nnewline\nnewpage\nalpha\n", scratch.store);
  base->rebuildAll();
  auto manager = std::make_shared<AutocompleteManager>();
  manager->safeInit(nullptr, base, scratch.store);
  EditorViewRig rig;
  rig.controller->setAutocompleteManager(manager);
  rig.show(rig.open("main.tex", "\\documentclass{article}\n\\begin{document}\n\n\\end{document}\n"));
  rig.editor->show();
  ZDOSXTextView* view = rig.editor->textView();
  int64_t const line = static_cast<int64_t>(std::string("\\documentclass{article}\n\\begin{document}\n").size());
  rig.editor->setSelectedRange(hxc::Range(line, 0));
  QTest::keyClicks(view, "\\sectio");
  ASSERT_TRUE(view->autocompleteWindowShowing());
  // The preview is shown after the caret, and is no part of the text.
  EXPECT_FALSE(view->previewText().isEmpty());
  EXPECT_EQ(view->previewPosition(), view->selectedRangeInUtf16().location);
  EXPECT_NE(rig.modelText().find("\\sectio\n"), std::string::npos) << rig.modelText();
  EXPECT_EQ(rig.viewText(), rig.modelText());

  // Escape takes the preview away and hides; Escape again opens the list.
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_FALSE(view->autocompleteWindowShowing());
  EXPECT_NE(rig.viewText().find("\\sectio\n"), std::string::npos) << rig.viewText();
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_TRUE(view->autocompleteWindowShowing());
  int const row = view->autocompletePopover().selectedRow();
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(view->autocompletePopover().selectedRow(),
            std::min<int>(row + 1, static_cast<int>(view->autocompletePopover().autocompleteList().size()) - 1));
  QTest::keyClick(view, Qt::Key_Up);
  EXPECT_EQ(view->autocompletePopover().selectedRow(), row);
  // Left hides the list and forgets the preview.
  QTest::keyClick(view, Qt::Key_Left);
  EXPECT_FALSE(view->autocompleteWindowShowing());
  EXPECT_EQ(view->lastInsertionRangeInUtf16(), hxc::Range::kNotFound);

  // Left keeps the typed text as it stands, and takes the preview away.
  EXPECT_NE(rig.viewText().find("\\sectio\n"), std::string::npos) << rig.viewText();
  EXPECT_TRUE(view->previewText().isEmpty());

  // Return with the list showing accepts and types no newline.
  rig.editor->setSelectedRange(hxc::Range(line + 7, 0));
  QTest::keyClicks(view, " \\newp");
  ASSERT_TRUE(view->autocompleteWindowShowing());
  std::string const title = view->autocompletePopover().currentAutocompletion()->title().getStdString();
  std::string const before = rig.modelText();
  size_t const lines = static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  QTest::keyClick(view, Qt::Key_Return);
  std::string const text = rig.modelText();
  EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), lines);
  EXPECT_NE(text.find(title), std::string::npos) << text;
  EXPECT_EQ(rig.viewText(), text);
  // A space hides the list and keeps what was typed.
  view->hideAutocompleteWindow();
  QTest::keyClicks(view, " \\al");
  QTest::keyClick(view, Qt::Key_Space);
  EXPECT_FALSE(view->autocompleteWindowShowing());
  EXPECT_NE(rig.modelText().find(" \\al "), std::string::npos) << rig.modelText();
  settings->setAutoComplete(wasOn);
}

} // namespace
} // namespace zd

namespace zd {
namespace {

TEST(EditorView, HangingIndentIsReadBackFromTheLayout) {
  auto settings = Settings::sharedSettings();
  auto const wrap = settings->editorWrapMode();
  auto const size = settings->hangingIndentSize();
  settings->setEditorWrapMode(EditorWrapModeHangingIndentSoftWrap);
  settings->setHangingIndentSize(HangingIndentTabWidth);
  EditorViewRig rig;
  std::string line = "    ";
  for (int i = 0; i < 40; ++i) {
    line += "word ";
  }
  rig.show(rig.open("main.tex", "first\n" + line + "\n"));
  rig.editor->resize(400, 300);
  rig.editor->show();
  QApplication::processEvents();
  ZDOSXTextView* view = rig.editor->textView();
  QTextBlock const block = view->document()->findBlockByNumber(1);
  QTextLayout* layout = block.layout();
  ASSERT_GE(layout->lineCount(), 2);
  double const space = QFontMetricsF(view->document()->defaultFont()).horizontalAdvance(QLatin1Char(' '));
  double const first = layout->position().x() + layout->lineAt(0).x();
  double const wrapped = layout->position().x() + layout->lineAt(1).x();
  EXPECT_NEAR(wrapped - first, 4 * space + 4 * space, 0.5); // four leading spaces, one tab width more

  // Typing two more spaces at the line's start moves its continuation lines with it.
  rig.editor->setSelectedRange(hxc::Range(6, 0));
  QTest::keyClicks(view, "  ");
  QApplication::processEvents();
  QTextLayout* after = view->document()->findBlockByNumber(1).layout();
  EXPECT_NEAR((after->position().x() + after->lineAt(1).x()) - (after->position().x() + after->lineAt(0).x()),
              10 * space, 0.5);
  settings->setEditorWrapMode(wrap);
  settings->setHangingIndentSize(size);
}

} // namespace
} // namespace zd

namespace zd {
namespace {

// ---- The path bar ----

std::shared_ptr<FileSystemItem> evItemAt(char const* path) {
  auto item = std::make_shared<FileSystemItem>();
  item->safeInit(hxc::String(path), hxc::String("local"));
  return item;
}

TEST(EditorPathBar, ComponentsRunFromTheRootDocumentToTheShownOne) {
  auto root = evItemAt("proj/main.tex");
  struct Case {
    char const* name;
    char const* document;
    bool fileSystemKnown;
    std::vector<std::string> expected;
  };
  std::vector<Case> const cases = {
      {"the root document itself", "proj/main.tex", true, {"proj/main.tex"}},
      {"a document in a subfolder", "proj/chapters/parts/intro.tex", true,
       {"proj/main.tex", "proj/chapters", "proj/chapters/parts", "proj/chapters/parts/intro.tex"}},
      {"a document outside the root's folder", "other/notes.tex", true, {"proj/main.tex", "other/notes.tex"}},
      {"a leading slash is ignored", "/proj/a.tex", true, {"proj/main.tex", "/proj/a.tex"}},
      {"a file system that has gone", "proj/chapters/intro.tex", false, {"proj/chapters/intro.tex"}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> paths;
    for (auto const& item : ZDOSXEditorToolbar::breadcrumbsForItem(evItemAt(c.document), root, c.fileSystemKnown)) {
      paths.push_back(item->path.getStdString());
    }
    EXPECT_EQ(paths, c.expected);
  }
}

TEST(EditorPathBar, ShowsTheDocumentAndItsUnsavedState) {
  EditorViewRig rig;
  auto document = rig.open("main.tex", "text\n");
  auto workspace = std::make_shared<Workspace>();
  workspace->safeInit(document->fileSystemItem());
  ZDOSXEditorToolbar bar(workspace);
  EXPECT_FALSE(bar.showingUnsavedView());
  bar.setCurrentBarDocument(document);
  ASSERT_EQ(bar.componentTitles().size(), 1u);
  EXPECT_EQ(bar.componentTitles()[0], QStringLiteral("main.tex"));
  EXPECT_FALSE(bar.documentDirtyShown());
  rig.show(document);
  rig.editor->setSelectedRange(hxc::Range(0, 0));
  QTest::keyClicks(rig.editor->textView(), "x");
  EXPECT_EQ(bar.documentDirtyShown(), document->documentDirtyStateObservable()->value());

  auto unsaved = std::make_shared<Workspace>();
  unsaved->safeInit(nullptr);
  ZDOSXEditorToolbar empty(unsaved);
  EXPECT_TRUE(empty.showingUnsavedView());
  empty.setCurrentBarDocument(document);
  EXPECT_TRUE(empty.componentTitles().empty());
}

} // namespace
} // namespace zd

namespace zd {
namespace {

TEST(EditorView, ContextMenuEditsGoThroughTheStorage) {
  EditorViewRig rig;
  rig.show(rig.open("main.tex", "abc\n"));
  ZDOSXTextView* view = rig.editor->textView();
  QApplication::clipboard()->setText(QStringLiteral("XY"));
  rig.editor->setSelectedRange(hxc::Range(1, 1));
  std::unique_ptr<QMenu> menu(view->createEditorContextMenu());
  auto act = [&menu](char const* title) {
    for (QAction* action : menu->actions()) {
      if (action->text() == QString::fromUtf8(title)) {
        action->trigger();
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(act("Paste"));
  EXPECT_EQ(rig.modelText(), "aXYc\n");
  menu.reset(view->createEditorContextMenu()); // each opening builds the menu afresh
  ASSERT_TRUE(act("Undo"));
  EXPECT_EQ(rig.modelText(), "abc\n");
  EXPECT_EQ(rig.viewText(), rig.modelText());
  EXPECT_EQ(view->mirrorText().toStdString(), view->expectedMirrorText().toStdString());
}

} // namespace
} // namespace zd
