// ZDOSXTextView's spelling: continuous checking (the visible paragraphs' misspelt words,
// underlined as extra selections, drawn over the syntax colours and never stored in the
// document), Check Document Now and the spelling panel.
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>

#include "core/settings/Settings.h"
#include "platform/appkit/SpellChecker.h"
#include "ui/editor/ZDOSXTextView.h"

namespace zd {

namespace {

// Paragraphs up to this length are checked whole (and remembered by their text); a longer one
// only where it shows.
constexpr qsizetype kSpellWholeParagraphLength = 16384;
// How far the shown part of a long paragraph is widened to take in the words cut at its ends.
constexpr qsizetype kSpellWordReach = 256;

} // namespace

// True when the character just before the word is a backslash, so in "\alpha" a word reported at
// index 1 is passed over as a command. An index of 0 has nothing before it and gives false. An
// index equal to the text's size is still accepted, because only index - 1 is read.
bool ignoreMisspeltWord(std::u16string const& text, int64_t index, int64_t length) {
  (void)length;
  return index > 0 && static_cast<size_t>(index) <= text.size() && text[static_cast<size_t>(index - 1)] == u'\\';
}

namespace {

// The commands whose braced arguments hold names, not prose.
bool zdSpellingNameCommand(std::u16string_view name) {
  // Names are compared whole and with case, which is why cref and Cref both appear. They stand
  // without backslash or star, since misspeltWordIsAName() strips both before it asks.
  static constexpr std::u16string_view kNames[] = {
      u"usepackage", u"RequirePackage", u"RequirePackageWithOptions", u"documentclass", u"LoadClass",
      u"LoadClassWithOptions", u"PassOptionsToPackage", u"PassOptionsToClass", u"usetikzlibrary",
      u"usepgflibrary", u"usepgfplotslibrary", u"tcbuselibrary", u"begin", u"end", u"label", u"ref",
      u"eqref", u"pageref", u"autoref", u"nameref", u"cref", u"Cref", u"vref", u"cite", u"citep",
      u"citet", u"citealp", u"citealt", u"citeauthor", u"citeyear", u"nocite", u"parencite",
      u"textcite", u"autocite", u"footcite", u"fullcite", u"input", u"include", u"includeonly",
      u"subfile", u"includegraphics", u"includepdf", u"graphicspath", u"bibliography",
      u"bibliographystyle", u"addbibresource", u"url", u"href", u"setmainfont", u"setsansfont",
      u"setmonofont", u"newfontfamily", u"fontspec", u"setmainlanguage", u"setotherlanguage",
      u"selectlanguage", u"newenvironment", u"renewenvironment", u"newtheorem", u"pagestyle",
      u"thispagestyle", u"pagenumbering"};
  for (std::u16string_view candidate : kNames) {
    if (candidate == name) {
      return true;
    }
  }
  return false;
}

bool zdSpellingLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Whether the word at the index lies in the options in brackets of a command that loads a
// package or a class (\usepackage[backend=biber,style=apa]{biblatex}): option names, not prose.
bool zdSpellingInPackageOptions(std::u16string const& text, int64_t index) {
  // Bounds the walk back, so that a text without brackets costs at most 400 steps for each word. A
  // word deeper than that in its options counts as prose.
  constexpr int64_t kReach = 400;
  int64_t at = index - 1;
  for (; at >= 0 && index - at <= kReach; --at) {
    char16_t const c = text[static_cast<size_t>(at)];
    if (c == u'[') {
      break;
    }
    if (c == u']' || c == u'\\' || c == u'%' || c == u'{' || c == u'}' ||
        (c == u'\n' && at > 0 && text[static_cast<size_t>(at - 1)] == u'\n')) {
      return false;
    }
  }
  // At -1 no bracket was found, and at 0 the bracket opens the text, so no command name can stand
  // before it.
  if (at <= 0 || index - at > kReach) {
    return false;
  }
  int64_t end = at;
  while (end > 0 && (text[static_cast<size_t>(end - 1)] == u' ' || text[static_cast<size_t>(end - 1)] == u'\t')) {
    --end;
  }
  int64_t start = end;
  while (start > 0 && zdSpellingLetter(text[static_cast<size_t>(start - 1)])) {
    --start;
  }
  // The letters must be there and must follow a backslash. "see [x]" yields the letters "see" but
  // no backslash, so its bracket is ordinary text.
  if (start == end || start == 0 || text[static_cast<size_t>(start - 1)] != u'\\') {
    return false;
  }
  static constexpr std::u16string_view kLoaders[] = {u"usepackage", u"RequirePackage", u"RequirePackageWithOptions",
                                                     u"documentclass", u"LoadClass", u"LoadClassWithOptions"};
  std::u16string_view const name = std::u16string_view(text).substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
  return std::find(std::begin(kLoaders), std::end(kLoaders), name) != std::end(kLoaders);
}

} // namespace

// Tells whether the word at the index sits in an argument that holds names. In "\cite{knuth}" the
// word starts at 6 and the walk back finds the brace at 5. The letters before it run from 1 to 5,
// a backslash stands at 0, and "cite" is in the list, so the result is true. Commas and spaces do
// not stop the walk, so later keys in a list are recognised as well. An index of 0 or beyond the
// text gives false.
bool misspeltWordIsAName(std::u16string const& text, int64_t index) {
  if (index <= 0 || static_cast<size_t>(index) > text.size()) {
    return false;
  }
  if (zdSpellingInPackageOptions(text, index)) {
    return true;
  }
  // Back to the brace that opens the argument, over what names hold (no nested group, no
  // paragraph break), within a bounded stretch.
  constexpr int64_t kReach = 400;
  int64_t at = index - 1;
  for (; at >= 0 && index - at <= kReach; --at) {
    char16_t const c = text[static_cast<size_t>(at)];
    if (c == u'{') {
      break;
    }
    if (c == u'}' || c == u'\\' || c == u'%' || (c == u'\n' && at > 0 && text[static_cast<size_t>(at - 1)] == u'\n')) {
      return false;
    }
  }
  // The loop ends without a brace either by running off the start of the text or by using up its
  // reach. Both count as prose, and the first must be caught before the position is used below.
  if (at < 0 || index - at > kReach) {
    return false;
  }
  // Before it: optional arguments in brackets and a star, then the command's name.
  int64_t end = at;
  // Each turn drops blanks and one bracketed argument, so both brackets of "\cite[see][p. 3]{key}"
  // are passed before the name is read.
  for (;;) {
    while (end > 0 && (text[static_cast<size_t>(end - 1)] == u' ' || text[static_cast<size_t>(end - 1)] == u'\t')) {
      --end;
    }
    if (end > 0 && text[static_cast<size_t>(end - 1)] == u']') {
      int64_t open = end - 1;
      while (open > 0 && text[static_cast<size_t>(open)] != u'[' && end - open <= kReach) {
        --open;
      }
      // The loop above can also stop at the start of the text or at the end of its reach, so the
      // bracket has to be tested again before end moves to it.
      if (text[static_cast<size_t>(open)] != u'[') {
        return false;
      }
      end = open;
      continue;
    }
    if (end > 0 && text[static_cast<size_t>(end - 1)] == u'}') {
      // The second argument of \PassOptionsToPackage{options}{name} or \href{url}{text}: only
      // a name command's first argument is skipped over this way.
      return false;
    }
    break;
  }
  // Only one star is dropped, so "\includegraphics*{fig}" is looked up as includegraphics.
  if (end > 0 && text[static_cast<size_t>(end - 1)] == u'*') {
    --end;
  }
  int64_t start = end;
  while (start > 0 && zdSpellingLetter(text[static_cast<size_t>(start - 1)])) {
    --start;
  }
  if (start == end || start == 0 || text[static_cast<size_t>(start - 1)] != u'\\') {
    return false;
  }
  return zdSpellingNameCommand(std::u16string_view(text).substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

// The shared setting is brought into line first, even when this view is already in the wanted
// state. The view's own state is then compared apart from it, so a setting that was already
// changed still switches this view.
void ZDOSXTextView::setContinuousSpellCheckingEnabled(bool on) {
  auto settings = Settings::sharedSettings();
  if (settings && settings->continuousSpellCheck() != on) {
    settings->setContinuousSpellCheck(on);
  }
  if (_spellCheckingOn == on) {
    return;
  }
  _spellCheckingOn = on;
  if (on) {
    _scheduleSpellCheck();
  } else {
    // A pending check is cancelled and the marks are taken off at once, since no later pass would
    // remove them while checking is off.
    _spellTimer->stop();
    _spellingSelections.clear();
    _applyExtraSelections();
  }
}

// Marking the checker as chosen keeps the shared one from being fetched later, even when a null
// pointer is passed, which leaves the view without spelling. The cache must go because its answers
// came from the former checker.
void ZDOSXTextView::setSpellChecker(std::shared_ptr<SpellChecker> checker) {
  _spellChecker = std::move(checker);
  _spellCheckerChosen = true;
  _spellingCache.clear();
  _scheduleSpellCheck();
}

// A running timer is left alone, because start() would begin its interval again and steady typing
// could put the check off without end. Several requests thus end in one pass.
void ZDOSXTextView::_scheduleSpellCheck() {
  if (_spellCheckingOn && _spellTimer && !_spellTimer->isActive()) {
    _spellTimer->start();
  }
}

// Rebuilds the marks for the paragraphs in the viewport. The checker's answers are cached by the
// text checked, so an edited paragraph is checked afresh and equal paragraphs share one answer.
// The state filter and the ignored words are applied after the cache, so a change in either needs
// no clearing of it.
void ZDOSXTextView::checkSpellingOfVisibleText() {
  // A direct call, as from ignoreWord(), also does the work of the pending one, so the timer is
  // stopped before anything else.
  _spellTimer->stop();
  if (!_spellCheckingOn) {
    return;
  }
  if (!_spellCheckerChosen) {
    _spellChecker = SpellChecker::sharedSpellChecker();
    _spellCheckerChosen = true;
  }
  // Stays empty when there is no usable checker. The comparison at the end then removes the marks
  // left from an earlier pass.
  QList<QTextEdit::ExtraSelection> selections;
  if (_spellChecker && _spellChecker->available()) {
    QTextCharFormat mark;
    mark.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    mark.setUnderlineColor(QColor(Qt::red));
    QRect const visible = viewport()->rect();
    QTextDocument* doc = document();
    QTextCursor const firstVisible = cursorForPosition(visible.topLeft());
    QTextBlock block = firstVisible.block();
    int const firstPosition = firstVisible.position();
    int const lastPosition = cursorForPosition(visible.bottomRight()).position();
    // Paragraph texts not seen for a while are forgotten, in one go, to bound the cache.
    if (_spellingCache.size() > 4096) {
      _spellingCache.clear();
    }
    for (; block.isValid() && block.position() <= lastPosition; block = block.next()) {
      QString const whole = block.text();
      // A paragraph too long to check on each pass (a line of a megabyte gave thousands of marks
      // and held the window for minutes) is checked where it shows, the ends widened to the
      // spaces around the words cut there.
      qsizetype from = 0;
      qsizetype to = whole.size();
      if (whole.size() > kSpellWholeParagraphLength) {
        // With a block at 5000 and the first visible position at 45000, from becomes 40000. A
        // block that starts below the top of the view gives a negative difference, which is
        // clamped to 0. The lower bound of to is from, so the slice cannot have a negative length.
        from = std::clamp<qsizetype>(firstPosition - block.position(), 0, whole.size());
        to = std::clamp<qsizetype>(lastPosition - block.position(), from, whole.size());
        // Steps back to a space so that the first word is not checked as a fragment. A run without
        // spaces longer than the reach is still cut, which keeps the slice bounded.
        for (qsizetype widened = 0; from > 0 && !whole[from - 1].isSpace() && widened < kSpellWordReach; ++widened) {
          --from;
        }
        for (qsizetype widened = 0; to < whole.size() && !whole[to].isSpace() && widened < kSpellWordReach; ++widened) {
          ++to;
        }
      }
      // For a long paragraph the cache key is the slice, so scrolling inside it usually leads to a
      // new check.
      QString const text = from == 0 && to == whole.size() ? whole : whole.mid(from, to - from);
      auto found = _spellingCache.find(text);
      if (found == _spellingCache.end()) {
        found = _spellingCache.insert(text, _spellChecker->misspeltWords(text));
      }
      for (auto const& [index, length] : *found) {
        // The index counts from the start of the checked slice, so both offsets are needed: a
        // block at 1000, a slice from 200 and an index of 5 give document position 1205.
        hxc::Range const range(block.position() + from + index, static_cast<uint64_t>(length));
        int64_t const state =
            _spellingStateFilter ? _spellingStateFilter(kSpellingStateSpellingFlag, range) : kSpellingStateSpellingFlag;
        // A word is marked only if the filter leaves the spelling flag set and the user has not
        // ignored it. Without a filter the flag stands.
        if ((state & kSpellingStateSpellingFlag) == 0 ||
            (!_ignoredWords.isEmpty() && _ignoredWords.contains(text.mid(index, length)))) {
          continue;
        }
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(doc);
        // The first call sets the anchor and the second, with KeepAnchor, moves only the position,
        // so the cursor spans the word.
        selection.cursor.setPosition(static_cast<int>(range.location));
        selection.cursor.setPosition(static_cast<int>(range.location + static_cast<int64_t>(range.length)),
                                     QTextCursor::KeepAnchor);
        selection.format = mark;
        selections.push_back(selection);
      }
    }
  }
  // Setting the same marks again would only repaint the view.
  QList<QTextEdit::ExtraSelection> const& current = _spellingSelections;
  // The stored cursors move with edits to the document, so their present positions are compared.
  // Text typed above a mark shifts it without making it count as changed.
  bool same = current.size() == selections.size();
  for (qsizetype i = 0; same && i < current.size(); ++i) {
    same = current[i].cursor.selectionStart() == selections[i].cursor.selectionStart() &&
           current[i].cursor.selectionEnd() == selections[i].cursor.selectionEnd();
  }
  if (!same) {
    _spellingSelections = selections;
    _applyExtraSelections();
  }
}

// The ranges are read from live cursors, so they follow edits made since the last pass. Only words
// in paragraphs seen by that pass are included.
std::vector<hxc::Range> ZDOSXTextView::spellingMarks() const {
  std::vector<hxc::Range> marks;
  for (auto const& selection : _spellingSelections) {
    marks.emplace_back(selection.cursor.selectionStart(),
                       static_cast<uint64_t>(selection.cursor.selectionEnd() - selection.cursor.selectionStart()));
  }
  return marks;
}

} // namespace zd

namespace zd {

// ---- The spelling commands ----

namespace {

// The spelling panel: the misspelt word found, the dictionary's guesses, and what to do.
class ZDTextViewSpellingPanel : public QWidget {
public:
  // The view is the parent, so the panel is destroyed with it, while Qt::Tool makes it a window of
  // its own.
  explicit ZDTextViewSpellingPanel(ZDOSXTextView* view)
      : QWidget(view, Qt::Tool), _view(view), _word(new QLineEdit(this)), _guesses(new QListWidget(this)),
        _status(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Spelling"));
    // Closing only hides the panel, because the view keeps its pointer and shows the same panel
    // again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* column = new QVBoxLayout(this);
    column->addWidget(_status);
    column->addWidget(_word);
    column->addWidget(_guesses, 1);
    auto* buttons = new QHBoxLayout();
    auto* change = new QPushButton(QStringLiteral("Change"), this);
    auto* next = new QPushButton(QStringLiteral("Find Next"), this);
    auto* ignore = new QPushButton(QStringLiteral("Ignore"), this);
    buttons->addWidget(change);
    buttons->addWidget(next);
    buttons->addWidget(ignore);
    column->addLayout(buttons);
    QObject::connect(_guesses, &QListWidget::currentTextChanged, _word, [this](QString const& guess) {
      // The text is empty when the list has no current item, and that must not wipe the word
      // field.
      if (!guess.isEmpty()) {
        _word->setText(guess);
      }
    });
    QObject::connect(change, &QPushButton::clicked, this, [this] {
      hxc::Range const selection = _view->selectedRangeInUtf16();
      // Without a selection, a found word and a replacement nothing is inserted, and the button
      // only moves on to the next word.
      if (selection.length > 0 && !_found.isEmpty() && !_word->text().isEmpty()) {
        _view->breakUndoCoalescing();
        _view->insertText(_word->text().toStdU16String(), selection);
        _view->breakUndoCoalescing();
      }
      findNext();
    });
    QObject::connect(next, &QPushButton::clicked, this, [this] { findNext(); });
    QObject::connect(ignore, &QPushButton::clicked, this, [this] {
      // The word has to be ignored before the search, or the search could stop at the same word
      // elsewhere.
      if (!_found.isEmpty()) {
        _view->ignoreWord(_found);
      }
      findNext();
    });
    resize(260, 300);
  }

  // Shows the selected word when it is misspelt, else looks for the next one.
  void showSelectionOrNext() {
    QString const selected = QString::fromStdU16String(_view->textStorage().substring(_view->selectedRangeInUtf16()));
    bool const misspelt = !selected.isEmpty() && _view->isMisspeltWord(selected);
    // The order matters: for a misspelt selection the first operand is false, so the search does
    // not run and the selection stays. Otherwise the search moves the selection, and the panel
    // reports that there is none only if it fails.
    _showFound(!misspelt && !_view->selectNextMisspeltWord());
  }

  void findNext() {
    if (!_view->selectNextMisspeltWord()) {
      _found.clear();
      _showFound(true);
      return;
    }
    _showFound();
  }

private:
  void _showFound(bool none = false) {
    // The word is read from the view's selection, so the selection must already be on the word
    // when this is called.
    _found = none ? QString() : QString::fromStdU16String(_view->textStorage().substring(_view->selectedRangeInUtf16()));
    _guesses->clear();
    if (_found.isEmpty()) {
      _status->setText(QStringLiteral("No misspelt words"));
      _word->clear();
      return;
    }
    _status->setText(QStringLiteral("Not in the dictionary: %1").arg(_found));
    _word->setText(_found);
    _guesses->addItems(_view->spellingGuesses(_found));
  }

  ZDOSXTextView* _view;
  QLineEdit* _word;
  QListWidget* _guesses;
  QLabel* _status;
  // The word shown last, or empty when none was found. Change and Ignore do nothing to the text or
  // the ignored words while it is empty.
  QString _found;
};

} // namespace

// Suggestions are asked for only when the checker rejects the word, so a correct word, or a view
// without a checker, gives an empty list.
QStringList ZDOSXTextView::spellingGuesses(QString const& word) {
  QStringList guesses;
  if (_checker() && _checker()->isMisspelt(word)) {
    for (QString const& guess : _checker()->suggestions(word)) {
      guesses.push_back(guess);
    }
  }
  return guesses;
}

// Empty and repeated words are dropped. With continuous checking on, the pass runs at once so that
// the word's marks disappear without waiting for the timer.
void ZDOSXTextView::ignoreWord(QString const& word) {
  if (!word.isEmpty() && !_ignoredWords.contains(word)) {
    _ignoredWords.push_back(word);
    if (_spellCheckingOn) {
      checkSpellingOfVisibleText();
    }
  }
}

// Fetches the shared checker on first use only. The result may be null and is then kept, so
// callers test it.
std::shared_ptr<SpellChecker> const& ZDOSXTextView::_checker() {
  if (!_spellCheckerChosen) {
    _spellChecker = SpellChecker::sharedSpellChecker();
    _spellCheckerChosen = true;
  }
  return _spellChecker;
}

bool ZDOSXTextView::isMisspeltWord(QString const& word) {
  return _checker() && !_ignoredWords.contains(word) && _checker()->isMisspelt(word);
}

// Applies the same filter and ignored words as the visible pass, but checks the whole block and
// bypasses the cache. It uses the checker without a test, so the caller must have made sure there
// is one.
std::vector<hxc::Range> ZDOSXTextView::_misspeltWordsOfBlock(QTextBlock const& block) {
  std::vector<hxc::Range> words;
  QString const text = block.text();
  for (auto const& [index, length] : _checker()->misspeltWords(text)) {
    hxc::Range const range(block.position() + index, static_cast<uint64_t>(length));
    int64_t const state =
        _spellingStateFilter ? _spellingStateFilter(kSpellingStateSpellingFlag, range) : kSpellingStateSpellingFlag;
    if ((state & kSpellingStateSpellingFlag) != 0 && !_ignoredWords.contains(text.mid(index, length))) {
      words.push_back(range);
    }
  }
  return words;
}

// Searches from the end of the selection and wraps round once. With 4 characters selected at 10
// the search starts at 14, and a word beginning exactly there counts. A false result leaves the
// selection as it was.
bool ZDOSXTextView::selectNextMisspeltWord() {
  if (!_checker() || !_checker()->available()) {
    return false;
  }
  hxc::Range const selection = selectedRangeInUtf16();
  int64_t const from = selection.location + static_cast<int64_t>(selection.length);
  QTextBlock const first = document()->findBlock(static_cast<int>(from));
  auto take = [this](hxc::Range const& range) {
    setSelectedRangeInUtf16(range);
    scrollCaretIntoView();
    return true;
  };
  // The rest of the selection's line, the lines after it, the lines from the start, and last
  // the part of its line before the selection.
  for (hxc::Range const& range : _misspeltWordsOfBlock(first)) {
    if (range.location >= from) {
      return take(range);
    }
  }
  for (QTextBlock block = first.next(); block.isValid(); block = block.next()) {
    std::vector<hxc::Range> const words = _misspeltWordsOfBlock(block);
    if (!words.empty()) {
      return take(words.front());
    }
  }
  for (QTextBlock block = document()->begin(); block.isValid() && block != first; block = block.next()) {
    std::vector<hxc::Range> const words = _misspeltWordsOfBlock(block);
    if (!words.empty()) {
      return take(words.front());
    }
  }
  // Completes the circle with the words before the starting point. If the selected word is the
  // only misspelt one, it is found again here, so the result is still true.
  std::vector<hxc::Range> const words = _misspeltWordsOfBlock(first);
  if (!words.empty() && words.front().location < from) {
    return take(words.front());
  }
  return false;
}

void ZDOSXTextView::showSpellingPanel() {
  if (!_spellingPanel) {
    _spellingPanel = new ZDTextViewSpellingPanel(this);
  }
  // The cast holds because the pointer is filled just above with this class. The contents are
  // refreshed on each call, before the panel is shown.
  static_cast<ZDTextViewSpellingPanel*>(_spellingPanel)->showSelectionOrNext();
  _spellingPanel->show();
  _spellingPanel->raise();
}

} // namespace zd
