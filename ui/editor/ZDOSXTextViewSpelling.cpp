// ZDOSXTextView's continuous spell checking: the visible paragraphs' misspelt words, underlined
// as extra selections (drawn over the syntax colours, never stored in the document).
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "core/settings/Settings.h"
#include "platform/appkit/SpellChecker.h"
#include "ui/editor/ZDOSXTextView.h"

namespace zd {

bool ignoreMisspeltWord(std::u16string const& text, int64_t index, int64_t length) {
  (void)length;
  return index > 0 && static_cast<size_t>(index) <= text.size() && text[static_cast<size_t>(index - 1)] == u'\\';
}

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
    _spellTimer->stop();
    setExtraSelections({});
  }
}

void ZDOSXTextView::setSpellChecker(std::shared_ptr<SpellChecker> checker) {
  _spellChecker = std::move(checker);
  _spellCheckerChosen = true;
  _spellingCache.clear();
  _scheduleSpellCheck();
}

void ZDOSXTextView::_scheduleSpellCheck() {
  if (_spellCheckingOn && _spellTimer && !_spellTimer->isActive()) {
    _spellTimer->start();
  }
}

void ZDOSXTextView::checkSpellingOfVisibleText() {
  _spellTimer->stop();
  if (!_spellCheckingOn) {
    return;
  }
  if (!_spellCheckerChosen) {
    _spellChecker = SpellChecker::sharedSpellChecker();
    _spellCheckerChosen = true;
  }
  QList<QTextEdit::ExtraSelection> selections;
  if (_spellChecker && _spellChecker->available()) {
    QTextCharFormat mark;
    mark.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    mark.setUnderlineColor(QColor(Qt::red));
    QRect const visible = viewport()->rect();
    QTextDocument* doc = document();
    QTextBlock block = cursorForPosition(visible.topLeft()).block();
    int const lastPosition = cursorForPosition(visible.bottomRight()).position();
    // Paragraph texts not seen for a while are forgotten, in one go, to bound the cache.
    if (_spellingCache.size() > 4096) {
      _spellingCache.clear();
    }
    for (; block.isValid() && block.position() <= lastPosition; block = block.next()) {
      QString const text = block.text();
      auto found = _spellingCache.find(text);
      if (found == _spellingCache.end()) {
        found = _spellingCache.insert(text, _spellChecker->misspeltWords(text));
      }
      for (auto const& [index, length] : *found) {
        hxc::Range const range(block.position() + index, static_cast<uint64_t>(length));
        int64_t const state =
            _spellingStateFilter ? _spellingStateFilter(kSpellingStateSpellingFlag, range) : kSpellingStateSpellingFlag;
        if ((state & kSpellingStateSpellingFlag) == 0) {
          continue;
        }
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(doc);
        selection.cursor.setPosition(static_cast<int>(range.location));
        selection.cursor.setPosition(static_cast<int>(range.location + static_cast<int64_t>(range.length)),
                                     QTextCursor::KeepAnchor);
        selection.format = mark;
        selections.push_back(selection);
      }
    }
  }
  // Setting the same marks again would only repaint the view.
  QList<QTextEdit::ExtraSelection> const current = extraSelections();
  bool same = current.size() == selections.size();
  for (qsizetype i = 0; same && i < current.size(); ++i) {
    same = current[i].cursor.selectionStart() == selections[i].cursor.selectionStart() &&
           current[i].cursor.selectionEnd() == selections[i].cursor.selectionEnd();
  }
  if (!same) {
    setExtraSelections(selections);
  }
}

std::vector<hxc::Range> ZDOSXTextView::spellingMarks() const {
  std::vector<hxc::Range> marks;
  for (auto const& selection : extraSelections()) {
    marks.emplace_back(selection.cursor.selectionStart(),
                       static_cast<uint64_t>(selection.cursor.selectionEnd() - selection.cursor.selectionStart()));
  }
  return marks;
}

} // namespace zd
