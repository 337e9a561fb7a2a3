// hxc::String: construction, storage choice, access, iteration support and mutation.
#include "common/core/String.h"

#include <charconv>
#include <cstring>

#include "common/core/BaseError.h"
#include "common/core/ExactType.h"
#include "common/core/SingleCharacterStorage.h"
#include "common/core/Streams.h"
#include "common/core/SubstringStorage.h"

namespace hxc {

namespace {

template <typename Integer>
void loadDecimal(String& string, Integer value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof(digits), value);
  (void)string.loadDataToUTF8Storage(digits, static_cast<uint64_t>(result.ptr - digits));
}

// The out-of-range panic of the UTF-32 storage, shared by every mutation that checks early.
[[noreturn]] void panicOutOfRange() {
  panic(makeError("UTF32StringStorage::replaceCodepointsInRange: out of range"));
}

} // namespace

String const& String::directorySeparatorString() {
  // Never destroyed: threads still running while the process exits (a typesetting run) join
  // paths after static destruction has begun.
  static String const& separator = *new String([] {
    String text;
    text.appendCharacter(kDirectorySeparatorCharacter);
    return text;
  }());
  return separator;
}

String::String(std::shared_ptr<StringStorage> storage) : _storage(std::move(storage)) {}

String::String(char const* text) {
  if (text != nullptr) {
    (void)loadDataToUTF8Storage(text, std::strlen(text));
  }
}

String::String(char const* text, uint64_t byteLength) {
  if (text == nullptr) {
    return;
  }
  if (byteLength == static_cast<uint64_t>(-1)) {
    byteLength = std::strlen(text);
  }
  (void)loadDataToUTF8Storage(text, byteLength);
}

String::String(std::string const& text) { (void)loadDataToUTF8Storage(text.data(), text.size()); }

String::String(int value) { loadDecimal(*this, value); }
String::String(unsigned int value) { loadDecimal(*this, value); }
String::String(long value) { loadDecimal(*this, value); }
String::String(unsigned long value) { loadDecimal(*this, value); }
String::String(long long value) { loadDecimal(*this, value); }
String::String(unsigned long long value) { loadDecimal(*this, value); }

String::String(double value) {
  // to_chars gives the text of printf's "%f" without depending on the process locale.
  char text[512];
  auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 6);
  std::size_t size = static_cast<std::size_t>(result.ptr - text);
  if (std::memchr(text, '.', size) != nullptr) {
    while (size > 0 && text[size - 1] == '0') {
      --size;
    }
    if (size > 0 && text[size - 1] == '.') {
      --size;
    }
  }
  (void)loadDataToUTF8Storage(text, size);
}

String::String(char32_t codepoint) { loadStorageFromUTF32(&codepoint, 1); }

bool String::loadDataToUTF8Storage(void const* bytes, uint64_t byteCount) {
  _storage.reset();
  if (byteCount == 0) {
    return true;
  }
  auto storage = std::make_shared<UTF8StringStorage>();
  if (storage->loadFromData(byteCount, bytes)) {
    _storage = std::move(storage);
    return true;
  }
  auto const* data = static_cast<uint8_t const*>(bytes);
  cerr << "start" << std::endl;
  for (uint64_t i = 0; i < byteCount; ++i) {
    cerr << "  " << static_cast<unsigned>(data[i]) << std::endl;
  }
  cerr << "String::loadDataToUTF8Storage: loading from invalid UTF-8, setting empty string"
       << std::endl;
  return false;
}

void String::loadStorageFromUTF32(char32_t const* codepoints, uint64_t count) {
  _storage.reset();
  if (count == 0) {
    return;
  }
  auto storage = std::make_shared<UTF32StringStorage>();
  storage->loadFromUTF32Data(count, codepoints);
  _storage = std::move(storage);
}

std::shared_ptr<UTF8StringStorage> String::getU8Storage() const {
  if (isExactly<UTF8StringStorage>(_storage)) {
    return std::static_pointer_cast<UTF8StringStorage>(_storage);
  }
  auto storage = std::make_shared<UTF8StringStorage>();
  if (_storage) {
    // A code point UTF-8 cannot carry becomes U+FFFD; the storage stays consistent either way.
    (void)storage->loadFromStorage(*_storage);
  } else {
    (void)storage->loadFromData(0, "");
  }
  return storage;
}

std::shared_ptr<UTF32StringStorage> String::getU32Storage() const {
  if (_asUTF32(_storage.get()) != nullptr) {
    return std::static_pointer_cast<UTF32StringStorage>(_storage);
  }
  auto storage = std::make_shared<UTF32StringStorage>();
  if (_storage) {
    storage->loadFromStorage(*_storage);
  }
  return storage;
}

void String::hint(Hint hint) {
  switch (hint) {
  case Compact:
  case Sequential:
    _storage = getU8Storage();
    break;
  case RandomAccess: {
    if (!_storage || _asUTF32(_storage.get()) != nullptr || _asLatin1(_storage.get()) != nullptr) {
      break;
    }
    auto narrow = std::make_shared<Latin1StringStorage>();
    if (narrow->loadFromStorage(*_storage)) {
      _storage = std::move(narrow);
    } else {
      _storage = getU32Storage();
    }
    break;
  }
  case Mutable:
    _storage = getU32Storage();
    break;
  default:
    break;
  }
}

CodepointArray String::randomAccessArray() {
  hint(RandomAccess);
  if (Latin1StringStorage const* narrow = _asLatin1(_storage.get())) {
    return CodepointArray(narrow->data(), narrow->length());
  }
  if (UTF32StringStorage const* u32 = _asUTF32(_storage.get())) {
    return CodepointArray(u32->data(), u32->length());
  }
  return CodepointArray();
}

CodepointArray String::heldRandomAccessArray() const {
  if (Latin1StringStorage const* narrow = _asLatin1(_storage.get())) {
    return CodepointArray(narrow->data(), narrow->length());
  }
  if (UTF32StringStorage const* u32 = _asUTF32(_storage.get())) {
    return CodepointArray(u32->data(), u32->length());
  }
  return CodepointArray();
}

char const* String::utf8Ptr() {
  if (!_storage) {
    return "";
  }
  std::shared_ptr<UTF8StringStorage> storage = getU8Storage();
  _storage = storage;
  return storage->ptr();
}

std::string String::getStdString() const {
  if (!_storage) {
    return std::string();
  }
  std::shared_ptr<UTF8StringStorage> storage = getU8Storage();
  return std::string(storage->ptr(), storage->storageSize());
}

char32_t String::_atSlow(uint64_t index) const {
  if (!_storage || index >= _storage->length()) {
    return 0;
  }
  // UTF-8 text, directly or through a window, is read by its own bounded lookup: a walk from
  // the start made every reader that goes through the text by index quadratic.
  // The kinds are told by the identity of their type_info objects, as _asUTF32 tells them: a
  // comparison of type_info objects may compare their names.
  StringStorage const* storage = _storage.get();
  uint64_t offset = 0;
  if (&typeid(*storage) == &typeid(SubstringStorage)) {
    auto const* window = static_cast<SubstringStorage const*>(storage);
    offset = window->offset();
    storage = window->base().get();
    if (UTF32StringStorage const* u32 = _asUTF32(storage)) {
      return u32->data()[offset + index];
    }
    if (Latin1StringStorage const* narrow = _asLatin1(storage)) {
      return narrow->data()[offset + index];
    }
  }
  if (storage != nullptr && &typeid(*storage) == &typeid(UTF8StringStorage)) {
    return static_cast<UTF8StringStorage const*>(storage)->codepointAt(offset + index);
  }
  StringStorageIterator iterator = _storage->beginIterator();
  if (index > 0) {
    _storage->advanceIterator(iterator, static_cast<int64_t>(index));
  }
  return iterator.currentCodepoint;
}

char32_t& String::operator[](uint64_t index) {
  if (index >= length()) {
    panic(makeError("String::operator[]: index beyond the end of the text"));
  }
  return _mutableUTF32()->data()[index];
}

void String::prepareToMutate() {
  if (_storage && _storage.use_count() == 1 && _storage->isMutable() &&
      _asUTF32(_storage.get()) != nullptr) {
    return;
  }
  auto storage = std::make_shared<UTF32StringStorage>();
  if (_storage) {
    storage->loadFromStorage(*_storage);
  }
  _storage = std::move(storage);
}

Latin1StringStorage* String::_privateLatin1() {
  if (_storage.use_count() != 1) {
    // A copy of a one-byte text made to be changed stays one byte, so that an edit while a
    // reader (a parse) still shares the text does not widen it.
    auto storage = std::make_shared<Latin1StringStorage>();
    (void)storage->loadFromStorage(*_storage);
    _storage = std::move(storage);
  }
  return static_cast<Latin1StringStorage*>(_storage.get());
}

void String::_replaceInRange(Range const& range, StringStorage const& source,
                             StringStorageIterator begin, StringStorageIterator const& end) {
  if (Latin1StringStorage const* narrow = _asLatin1(_storage.get())) {
    // The range is checked before anything is copied, with the message every kind gives.
    uint64_t const currentLength = narrow->length();
    if (range.location < 0 || static_cast<uint64_t>(range.location) > currentLength ||
        range.length > currentLength - static_cast<uint64_t>(range.location)) {
      panicOutOfRange();
    }
    if (Latin1StringStorage::fits(source, begin, end)) {
      _privateLatin1()->replaceCodepointsInRange(range, begin, end, source);
      return;
    }
  }
  _mutableUTF32()->replaceCodepointsInRange(range, begin, end, source);
}

void String::appendString(String const& other) {
  if (!other._storage) {
    return;
  }
  if (!_storage) {
    _storage = other._storage;
    return;
  }
  // Appending this String to itself: an extra reference makes the mutation copy first and keeps
  // the source alive and unchanged. Another String's storage stays alive through that String.
  std::shared_ptr<StringStorage> keepAlive;
  if (&other == this) {
    keepAlive = _storage;
  }
  StringStorage const& source = *other._storage;
  _replaceInRange(Range(static_cast<int64_t>(length()), 0), source, source.beginIterator(),
                  source.endIterator());
}

void String::erase(uint64_t index, uint64_t count) {
  SingleCharacterStorage nothing;
  _replaceInRange(Range(static_cast<int64_t>(index), count), nothing, nothing.beginIterator(),
                  nothing.beginIterator());
}

void String::eraseFromIndex(uint64_t index) {
  uint64_t const currentLength = length();
  if (index > currentLength) {
    panicOutOfRange();
  }
  erase(index, currentLength - index);
}

void String::eraseToIndex(uint64_t index) { erase(0, index); }

void String::replace(uint64_t index, uint64_t count, String const& other) {
  // The extra reference makes prepareToMutate copy when other shares (or is) this text, so
  // the source is read from the unchanged text.
  std::shared_ptr<StringStorage> source = other._storage;
  if (!source) {
    erase(index, count);
    return;
  }
  _replaceInRange(Range(static_cast<int64_t>(index), count), *source, source->beginIterator(),
                  source->endIterator());
}

void String::replaceRangeWithString(Range const& range, String other) {
  if (range.location < 0) {
    panicOutOfRange();
  }
  replace(static_cast<uint64_t>(range.location), range.length, other);
}

} // namespace hxc
