// ZDOSXTextView: completion, the list at the caret, its preview and accepting a suggestion.
//
// The preview is shown, never written: the rest of the selected suggestion stands after the
// partial word in the pre-edit area of its line's layout, dimmed, and every edit, move of the
// caret, hiding of the list or new text takes it away. The storage, the document the controller
// keeps, the undo stack, the saved file, the live typesetter and a collaboration session see
// only what the user typed, and, once a suggestion is accepted, the accepted text as one edit of
// one undo step.
#include "ui/editor/ZDOSXTextView.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

#include "core/documents/DocumentModel.h"
#include "core/editor/AutocompleteManager.h"
#include "core/editor/AutocompletePartial.h"
#include "core/editor/EditorController.h"

namespace zd {

bool ZDOSXTextView::_escapeTriggersAutocomplete() const {
  // With a Chinese input method Escape belongs to the input method.
  QInputMethod const* method = QGuiApplication::inputMethod();
  return method == nullptr || !method->locale().name().startsWith(QStringLiteral("zh"));
}

void ZDOSXTextView::showCompletesAtStage(int stage) {
  auto controller = _editorController.lock();
  if (!controller) {
    return;
  }
  auto suggestions = controller->completionsForCurrentSelectionAtStage(static_cast<AutocompleteItem::Stage>(stage));
  if (suggestions && suggestions->partial() && !suggestions->suggestions().empty()) {
    _partialRangeInUtf16 = _storage->translationCache().utf16RangeFromUtf32Range(suggestions->partial()->partialRange());
    _autocompletePopover->updateTheme(font(), palette());
    _autocompletePopover->setAutocompleteList(
        suggestions->suggestions(), QString::fromStdString(suggestions->partial()->partialText().getStdString()),
        viewport()->width());
    if (QWidget* const own = window(); own != _watchedWindow) {
      if (_watchedWindow) {
        _watchedWindow->removeEventFilter(this);
      }
      _watchedWindow = own;
      own->installEventFilter(this);
    }
    _updateAutocompleteWindowPosition();
    _autocompletePopover->show();
  } else {
    hideAutocompleteWindow();
  }
}

void ZDOSXTextView::hideAutocompleteWindow() {
  _autocompletePopover->hide();
  _clearPreview();
  _lastInsertionRangeInUtf16 = hxc::Range::kNotFound;
}

void ZDOSXTextView::cancelAutocomplete() {
  if (!autocompleteWindowShowing()) {
    return;
  }
  // What the user typed stays as it is: the preview was never part of it.
  _clearPreview();
  _lastInsertionRangeInUtf16 = hxc::Range::kNotFound;
}

void ZDOSXTextView::_updateAutocompleteWindowPosition() {
  QRect const caret = rectOfCharacterRangeInUtf16(hxc::Range(selectedRangeInUtf16().location, 0));
  QRect const partial = rectOfCharacterRangeInUtf16(_storage->clampedRange(_partialRangeInUtf16));
  QPoint const origin = viewport()->mapToGlobal(QPoint(0, 0));
  QRect const visible = screen() != nullptr ? screen()->availableGeometry() : QRect();
  _autocompletePopover->setVisibleRectOfWindow(visible, caret.translated(origin), partial.translated(origin));
}

void ZDOSXTextView::_followAutocompleteWindow() {
  if (!autocompleteWindowShowing()) {
    return;
  }
  QRect const partial = rectOfCharacterRangeInUtf16(_storage->clampedRange(_partialRangeInUtf16));
  if (!viewport()->rect().intersects(partial)) {
    hideAutocompleteWindow();
    return;
  }
  _updateAutocompleteWindowPosition();
}

void ZDOSXTextView::_newAutocompleteSuggestion(QString const& title) {
  int64_t const start = _partialRangeInUtf16.location;
  int64_t const partialEnd = start + static_cast<int64_t>(_partialRangeInUtf16.length);
  _lastInsertionRangeInUtf16 = hxc::Range(start, static_cast<uint64_t>(title.size()));
  // The suggestion past what was typed of it, shown after the partial word. A suggestion that
  // does not go on from the typed letters (matched inside, or in another case) shows in the
  // list only: after the partial word it would read as a word never typed nor suggested.
  QString const typed = QString::fromStdU16String(_storage->substring(_storage->clampedRange(_partialRangeInUtf16)));
  if (title.startsWith(typed)) {
    _showPreview(partialEnd, title.mid(typed.size()));
  } else {
    _clearPreview();
  }
}

void ZDOSXTextView::_showPreview(int64_t position, QString const& text, bool composition) {
  _clearPreview();
  if (text.isEmpty() || position < 0 || position > _storage->length()) {
    return;
  }
  _composing = composition;
  QTextBlock block = document()->findBlock(static_cast<int>(position));
  if (!block.isValid() || block.layout() == nullptr) {
    return;
  }
  _previewPosition = position;
  _previewText = text;
  block.layout()->setPreeditArea(static_cast<int>(position) - block.position(), text);
  _colourBlock(block, position, position + 1);
  // The block is laid out again with the preview in its line (no character of it changed).
  document()->markContentsDirty(block.position(), block.length());
}

void ZDOSXTextView::_showComposition(QString const& text) {
  if (text.isEmpty()) {
    if (_composing) {
      _clearPreview();
    }
    return;
  }
  // A composition takes the place of a completion's preview: the list is for what was typed.
  if (!_composing) {
    hideAutocompleteWindow();
  }
  _showPreview(selectedRangeInUtf16().location, text, true);
}

void ZDOSXTextView::_clearPreview() {
  if (_previewPosition < 0) {
    return;
  }
  int64_t const position = std::min(_previewPosition, _storage->length());
  _previewPosition = -1;
  _previewText.clear();
  _composing = false;
  QTextBlock block = document()->findBlock(static_cast<int>(position));
  if (!block.isValid() || block.layout() == nullptr || block.layout()->preeditAreaText().isEmpty()) {
    return;
  }
  block.layout()->setPreeditArea(-1, QString());
  _colourBlock(block, position, position + 1);
  document()->markContentsDirty(block.position(), block.length());
}

QList<QTextLayout::FormatRange> ZDOSXTextView::_formatsAroundPreview(QList<QTextLayout::FormatRange> const& formats,
                                                                     int at, int length) const {
  // The layout's formats count the preview's units in its text, which the block's do not.
  QList<QTextLayout::FormatRange> shifted;
  for (QTextLayout::FormatRange range : formats) {
    if (range.start >= at) {
      range.start += length;
      shifted.append(range);
    } else if (range.start + range.length > at) {
      QTextLayout::FormatRange after = range;
      after.start = at + length;
      after.length = range.start + range.length - at;
      range.length = at - range.start;
      shifted.append(range);
      shifted.append(after);
    } else {
      shifted.append(range);
    }
  }
  QTextLayout::FormatRange preview;
  preview.start = at;
  preview.length = length;
  if (_composing) {
    // What an input method composes reads as text not yet typed: underlined.
    preview.format.setForeground(palette().color(QPalette::Text));
    preview.format.setFontUnderline(true);
  } else {
    QColor dimmed = palette().color(QPalette::Text);
    dimmed.setAlphaF(0.45F);
    preview.format.setForeground(dimmed);
  }
  shifted.append(preview);
  return shifted;
}

void ZDOSXTextView::_runAsOneUndoStep(std::function<void()> const& block) {
  if (_undoGroupDepth++ == 0) {
    _undoRun = UndoRun::none;
    _undoGroupStarted = false;
  }
  block();
  if (--_undoGroupDepth == 0) {
    _undoGroupStarted = false;
    _undoRun = UndoRun::none;
  }
}

int ZDOSXTextView::_acceptCompletion(std::shared_ptr<EditorController> const& controller) {
  auto item = _autocompletePopover->currentAutocompletion();
  auto model = controller->currentDocumentModel();
  _clearPreview();
  if (!item || !model) {
    return 0;
  }
  UTF16TranslationCache& cache = _storage->translationCache();
  // The accepted text takes the partial word's place: the text around it is the document's.
  hxc::Range const partial = _storage->clampedRange(_partialRangeInUtf16);
  int64_t const end = cache.utf32IndexFromutf16Index(partial.location + static_cast<int64_t>(partial.length));
  auto [text, mark, caretOffset] = item->finalisedInsertText(model->substringFromIndex(end), model->substringToIndex(end));
  int const next = AutocompleteItem::nextStageFromStage(item->stage());
  std::u16string const insertedText = ZDTextViewTextStorage::utf16FromString(text);
  _runAsOneUndoStep([&] {
    insertText(insertedText, partial);
    if (item->templateInsert().length() > 0) {
      // A template fills the inserted text in with its argument slots as placeholders.
      insertFancyCommand(QString::fromStdString(item->templateInsert().getStdString()),
                         hxc::Range(partial.location, static_cast<uint64_t>(insertedText.size())));
    }
  });
  if (auto manager = controller->autocompleteManager()) {
    manager->bumpItemPriority(item);
  }
  int64_t const partialStart = cache.utf32IndexFromutf16Index(partial.location);
  if (caretOffset >= 0) {
    setSelectedRangeInUtf16(hxc::Range(cache.utf16IndexFromutf32Index(partialStart + caretOffset), 0));
  } else if (item->templateInsert().length() == 0) {
    setSelectedRangeInUtf16(hxc::Range(partial.location + static_cast<int64_t>(insertedText.size()), 0));
  }
  if (!(mark == hxc::Range::kNotFound)) {
    controller->markPreferentialDelete(hxc::Range(mark.location + partialStart, mark.length));
  }
  _lastInsertionRangeInUtf16 = hxc::Range::kNotFound;
  _autocompletePopover->hide();
  return next;
}

} // namespace zd
