// hxc::detail::CodepointCursor and CodepointView: internal read access to a String's code
// points for the search, comparison, splitting and line code (StringSearch.cpp, StringSplit.cpp).
//
// Both borrow the String's storage (the view may hold a converted copy): keep the String alive
// and unchanged while one is in use. One thread at a time per object.
#pragma once

#include <cstdint>
#include <memory>
#include <typeinfo>

#include "common/core/Latin1StringStorage.h"
#include "common/core/String.h"
#include "common/core/SubstringStorage.h"
#include "common/core/UTF32StringStorage.h"
#include "common/core/UTF8StringStorage.h"

namespace hxc::detail {

// Contiguous code points of a String span, without copying when the text already is held at
// random access (UTF-32 or one byte per code point, directly or under a window); otherwise a
// converted UTF-32 copy that the view keeps. For loops that index back and forth, such as
// substring search: visit hands the code points to a function as a pointer of either width.
class CodepointView {
public:
  explicit CodepointView(String const& string) {
    StringStorage const* storage = string.getStorage().get();
    if (storage == nullptr) {
      return;
    }
    StringStorage const* base = storage;
    uint64_t offset = 0;
    if (&typeid(*storage) == &typeid(SubstringStorage)) {
      auto const* window = static_cast<SubstringStorage const*>(storage);
      base = window->base().get();
      offset = window->offset();
    }
    if (base != nullptr && &typeid(*base) == &typeid(UTF32StringStorage)) {
      _wide = static_cast<UTF32StringStorage const*>(base)->data() + offset;
      _length = storage->length();
      return;
    }
    if (base != nullptr && &typeid(*base) == &typeid(Latin1StringStorage)) {
      _narrow = static_cast<Latin1StringStorage const*>(base)->data() + offset;
      _length = storage->length();
      return;
    }
    _copy = string.getU32Storage();
    _wide = _copy->data();
    _length = _copy->length();
  }

  [[nodiscard]] uint64_t length() const { return _length; }
  [[nodiscard]] char32_t operator[](uint64_t index) const {
    return _narrow != nullptr ? _narrow[index] : _wide[index];
  }
  // function(pointer) with a uint8_t or a char32_t pointer to the first code point.
  template <typename Function>
  decltype(auto) visit(Function&& function) const {
    if (_narrow != nullptr) {
      return function(_narrow);
    }
    return function(_wide);
  }

private:
  static constexpr char32_t kEmpty[1] = {0};

  std::shared_ptr<UTF32StringStorage> _copy;
  char32_t const* _wide = kEmpty;
  uint8_t const* _narrow = nullptr;
  uint64_t _length = 0;
};

// Reads a String's code points forward from an index, one at a time, without converting the
// storage: an array read for UTF-32 and the one-byte kind, the bytes for UTF-8 (each also under
// a window), the storage iterator otherwise. Reading at or past the end gives 0.
class CodepointCursor {
public:
  CodepointCursor(String const& string, uint64_t start) {
    _storage = string.getStorage().get();
    if (_storage == nullptr) {
      return;
    }
    _length = _storage->length();
    _index = start < _length ? start : _length;
    // Kinds told by the identity of their type_info objects (no comparison of names).
    StringStorage const* base = _storage;
    uint64_t offset = 0;
    if (&typeid(*_storage) == &typeid(SubstringStorage)) {
      auto const* window = static_cast<SubstringStorage const*>(_storage);
      base = window->base().get();
      offset = window->offset();
    }
    if (base != nullptr && &typeid(*base) == &typeid(UTF32StringStorage)) {
      _direct = static_cast<UTF32StringStorage const*>(base)->data() + offset;
      return;
    }
    if (base != nullptr && &typeid(*base) == &typeid(Latin1StringStorage)) {
      _narrow = static_cast<Latin1StringStorage const*>(base)->data() + offset;
      return;
    }
    if (base != nullptr && &typeid(*base) == &typeid(UTF8StringStorage)) {
      auto const* utf8 = static_cast<UTF8StringStorage const*>(base);
      _bytes = reinterpret_cast<uint8_t const*>(utf8->ptr());
      _position = utf8->byteOffsetOf(offset + _index);
      return;
    }
    _iterator = _storage->beginIterator();
    if (_index > 0) {
      _storage->advanceIterator(_iterator, static_cast<int64_t>(_index));
    }
  }

  [[nodiscard]] bool atEnd() const { return _index >= _length; }
  [[nodiscard]] uint64_t index() const { return _index; }

  // The code point at the cursor; then the cursor moves on by one.
  char32_t next() {
    if (_index >= _length) {
      return 0;
    }
    if (_direct != nullptr) {
      return _direct[_index++];
    }
    if (_narrow != nullptr) {
      return _narrow[_index++];
    }
    if (_bytes != nullptr) {
      ++_index;
      return _nextFromBytes();
    }
    char32_t const codepoint = _iterator.currentCodepoint;
    ++_index;
    _storage->advanceIterator(_iterator, 1);
    return codepoint;
  }

private:
  // The sequence at the byte position, validated when the storage was loaded.
  char32_t _nextFromBytes() {
    uint8_t const lead = _bytes[_position++];
    if (lead < 0x80) {
      return lead;
    }
    int const continuation = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t value = lead & (0x3F >> continuation);
    for (int i = 0; i < continuation; ++i) {
      value = (value << 6) | (_bytes[_position++] & 0x3F);
    }
    return value;
  }

  StringStorage const* _storage = nullptr;
  char32_t const* _direct = nullptr;
  uint8_t const* _narrow = nullptr;
  uint8_t const* _bytes = nullptr;
  uint64_t _position = 0;
  StringStorageIterator _iterator;
  uint64_t _index = 0;
  uint64_t _length = 0;
};

} // namespace hxc::detail
