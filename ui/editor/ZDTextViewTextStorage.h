// ZDTextViewTextStorage: the editor's text storage, the store of record of the text the editor
// view shows. It counts UTF-16 units, as the view does, and keeps:
//  - the break count (a unit ends a line when it is a line feed, or a carriage return not
//    followed by a line feed, so CR LF counts as one break), read from the text itself where a
//    flag a unit was kept before (14 MB for a source of a million lines);
//  - the UTF-16 to code-point translation of the text, for every caller that converts between
//    the view's ranges and the core's;
//  - the diff observable that the line-number ruler listens to.
// Every replacement goes: text and line flags, translation, diff observers, then (unless
// suspended) the data delegate (the editor controller) with the code-point range of the old
// text. The view mirrors the text into its layout only after this returns.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/core/Observable.h"
#include "common/core/Range.h"
#include "common/core/String.h"
#include "core/editor/EditorDisplayProtocol.h"
#include "core/settings/UTF16TranslationCache.h"

namespace zd {

// One replacement: the UTF-16 range of the old text and the change in length.
struct StorageDiff {
  hxc::Range range;
  int64_t changeInLength = 0;
};

class ZDTextViewTextStorage {
public:
  ZDTextViewTextStorage();
  ZDTextViewTextStorage(ZDTextViewTextStorage const&) = delete;
  ZDTextViewTextStorage& operator=(ZDTextViewTextStorage const&) = delete;

  [[nodiscard]] std::u16string const& string() const { return _text; }
  [[nodiscard]] int64_t length() const { return static_cast<int64_t>(_text.size()); }

  // The edit path. A range outside the text is clamped to it (and logged).
  void replaceCharactersInRange(hxc::Range const& range, std::u16string const& text);
  // The storage-internal half: text, flags, translation and diff observers only.
  void internalReplaceCharactersInRange(hxc::Range const& range, std::u16string const& text);

  void suspendChangeNotifications() { ++_suspendChangeNotifications; }
  void resumeChangeNotifications() { --_suspendChangeNotifications; }
  [[nodiscard]] bool delegateUpdatesSuspended() const { return _suspendChangeNotifications > 0; }

  [[nodiscard]] std::shared_ptr<TextViewTextStorageDelegate> dataDelegate() const { return _dataDelegate.lock(); }
  void setDataDelegate(std::weak_ptr<TextViewTextStorageDelegate> const& delegate) { _dataDelegate = delegate; }

  [[nodiscard]] hxc::BaseObservable<StorageDiff>& diffObservable() { return _diffObservable; }
  [[nodiscard]] UTF16TranslationCache& translationCache() { return _utf16Cache; }

  // Lines, 0-based, in UTF-16 indices.
  [[nodiscard]] int64_t numberOfLines() const { return _lineBreakCount + 1; }
  [[nodiscard]] int64_t lineBreakCount() const { return _lineBreakCount; }
  // Counted from the last answer (edits after it keep it), so questions about the caret's
  // neighbourhood cost the distance moved, not the text before it.
  [[nodiscard]] int64_t lineForIndexInUtf16(int64_t index) const;
  // The first unit of the line, or the length when the text has fewer lines. Increasing
  // questions are answered from a cursor that every edit resets.
  [[nodiscard]] int64_t characterIndexForLineNumberInUtf16(int64_t line);
  // The range of the source line holding the index, its terminator included.
  [[nodiscard]] hxc::Range rangeAround(int64_t index) const;
  // The spaces before the first other character of the line holding the index (a tab counts up
  // to the next multiple of the tab width), at most 200.
  [[nodiscard]] int64_t leadingSpacesAroundIndex(int64_t index) const;
  [[nodiscard]] bool unitEndsLine(int64_t index) const {
    return index >= 0 && index < length() && _endsLine(static_cast<size_t>(index));
  }
  void setTabWidthInSpaces(int64_t width) { _tabWidth = width > 0 ? width : 4; }

  // The substring of a UTF-16 range, clamped to the text.
  [[nodiscard]] std::u16string substring(hxc::Range const& range) const;
  // The clamped form of a range: inside the text, never splitting nothing.
  [[nodiscard]] hxc::Range clampedRange(hxc::Range const& range) const;
  // The range an edit really replaces: clamped, and widened so that it splits no surrogate
  // pair (the core counts code points and could not follow half a character).
  [[nodiscard]] hxc::Range editableRange(hxc::Range const& range) const;

  [[nodiscard]] static std::u16string utf16FromString(hxc::String const& text);
  [[nodiscard]] static hxc::String stringFromUtf16(std::u16string const& text);

private:
  [[nodiscard]] bool _endsLine(size_t index) const {
    char16_t const unit = _text[index];
    return unit == u'\n' || (unit == u'\r' && (index + 1 >= _text.size() || _text[index + 1] != u'\n'));
  }
  // The units in [from, to) that end a line.
  [[nodiscard]] int64_t _breaksIn(size_t from, size_t to) const;

  int64_t _suspendChangeNotifications = 0;
  std::u16string _text;
  int64_t _lineBreakCount = 0;
  int64_t _tabWidth = 4;
  UTF16TranslationCache _utf16Cache;
  std::weak_ptr<TextViewTextStorageDelegate> _dataDelegate;
  int64_t _cursorCharacter = 0;
  int64_t _cursorLine = 0;
  // The last answer of lineForIndexInUtf16: the line breaks among the units before the index.
  mutable int64_t _lineMemoIndex = 0;
  mutable int64_t _lineMemoLine = 0;
  hxc::BaseObservable<StorageDiff> _diffObservable;
};

} // namespace zd
