// hxc::String: the code-point string value of the whole system, and its storages.
//
// A String is one shared pointer to a StringStorage; copies share the storage. A mutation edits
// a private mutable storage in place: a one-byte text (Latin1StringStorage) stays one byte when
// the new code points are all below 0x100, and a UTF-32 text stays UTF-32. A shared storage is
// copied first (a one-byte text to one byte when the edit fits); a read-only storage, or a
// one-byte text given a code point of 0x100 or more, is copied into a private UTF-32 array.
// Not synchronised: one thread at a time per String object; distinct Strings that
// share a storage may be used on different threads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/core/Encoding.h"
#include "common/core/Latin1StringStorage.h"
#include "common/core/Range.h"
#include "common/core/StringStorage.h"
#include "common/core/SubstringStorage.h"
#include "common/core/UTF32StringStorage.h"
#include "common/core/UTF8StringStorage.h"

namespace hxc {

class Data;
class DataReader;
class CharacterCompareOptions;
class CharacterSet;
class Regex;
class String;

// Orders by length first (shorter sorts first, so 'b' < 'aa'), then by code point (unsigned).
// Every std::map and std::set keyed by String iterates in this order.
[[nodiscard]] bool operator<(String const& a, String const& b);
// The NUL-terminated UTF-8 text followed by the String; a null or empty text gives the String.
[[nodiscard]] String operator+(char const* text, String const& string);
// The strings with the separator between neighbours; an empty list gives the empty String.
[[nodiscard]] String stringByJoiningStrings(std::vector<String> const& strings,
                                            String const& separator);

// Code points by index, borrowed from a String held one byte or one UTF-32 unit per code point
// (String::randomAccessArray); element length reads 0. Keep the String alive and unchanged.
class CodepointArray {
public:
  CodepointArray() = default;
  CodepointArray(uint8_t const* narrow, uint64_t length) : _narrow(narrow), _length(length) {}
  CodepointArray(char32_t const* wide, uint64_t length) : _wide(wide), _length(length) {}

  [[nodiscard]] char32_t operator[](uint64_t index) const {
    return _narrow != nullptr ? _narrow[index] : _wide[index];
  }
  [[nodiscard]] uint64_t length() const { return _length; }
  // Exactly one of the two is set.
  [[nodiscard]] uint8_t const* narrow() const { return _narrow; }
  [[nodiscard]] char32_t const* wide() const { return _narrow != nullptr ? nullptr : _wide; }

private:
  static constexpr char32_t kEmpty[1] = {0};

  uint8_t const* _narrow = nullptr;
  char32_t const* _wide = kEmpty;
  uint64_t _length = 0;
};

class String {
public:
  // ---- Storage, construction, access and mutation ----

  // What hint() switches the storage to: UTF-8 for Compact and Sequential; for RandomAccess
  // (loops that index by position) a random-access kind, one byte per code point when every
  // code point is below 0x100 and UTF-32 otherwise (a text already held in either stays as it
  // is); UTF-32 for Mutable (what the writable operator[] hands out). Other values do nothing.
  enum Hint : int { Compact = 0, Sequential = 1, RandomAccess = 2, Mutable = 3 };

  static constexpr char32_t kDirectorySeparatorCharacter = U'/';
  // A process-wide String holding just the separator, built once on first use.
  [[nodiscard]] static String const& directorySeparatorString();

  // Empty input (a null pointer, no bytes) gives the empty String, which holds no storage.
  // Invalid UTF-8 also gives the empty String and logs the bytes to hxc::cerr.
  String() = default;
  String(String const& other) = default;
  String& operator=(String const& other) = default;
  explicit String(std::shared_ptr<StringStorage> storage);
  String(char const* text);
  // A byteLength of all ones (-1) reads up to the first NUL.
  String(char const* text, uint64_t byteLength);
  String(std::string const& text);
  // Decimal text: a leading minus for negative values, no padding or grouping.
  explicit String(int value);
  explicit String(unsigned int value);
  explicit String(long value);
  explicit String(unsigned long value);
  explicit String(long long value);
  explicit String(unsigned long long value);
  // Fixed notation with six decimals, then trailing zeros and a trailing full stop dropped.
  explicit String(double value);
  // A UTF-32 storage holding that one code point (not checked).
  explicit String(char32_t codepoint);

  // False (and the String empty, the bytes logged) when the bytes are not valid UTF-8.
  [[nodiscard]] bool loadDataToUTF8Storage(void const* bytes, uint64_t byteCount);
  void loadStorageFromUTF32(char32_t const* codepoints, uint64_t count);
  void createDefaultStorage() { _storage.reset(); }

  // The storage of that kind holding this text: the own storage when it already is of the
  // kind, otherwise a converted copy. The String is not changed.
  [[nodiscard]] std::shared_ptr<UTF8StringStorage> getU8Storage() const;
  // A full copy unless the text is UTF-32 already: a reader of a large text that may be held
  // one byte per code point reads through at(), iterateOverCodepoints or randomAccessArray().
  [[nodiscard]] std::shared_ptr<UTF32StringStorage> getU32Storage() const;
  [[nodiscard]] std::shared_ptr<StringStorage> const& getStorage() const { return _storage; }
  void hint(Hint hint);
  // Takes hint(RandomAccess), then the code points of the own storage by index, without a copy;
  // valid while this String is alive and unchanged.
  [[nodiscard]] CodepointArray randomAccessArray();
  // The same array when the own storage already is one of those kinds, without converting it;
  // otherwise an empty array (so is a text's of no characters).
  [[nodiscard]] CodepointArray heldRandomAccessArray() const;
  // NUL-terminated UTF-8; keeps the UTF-8 form, valid until this String changes or dies.
  char const* utf8Ptr();
  [[nodiscard]] std::string getStdString() const;
  [[nodiscard]] uint64_t length() const { return _storage ? _storage->length() : 0; }

  // At or beyond the length these read 0 (the UTF-32 terminator), whatever the storage kind.
  [[nodiscard]] char32_t at(uint64_t index) const;
  [[nodiscard]] char32_t operator[](uint64_t index) const { return at(index); }
  // Copies the text into a private UTF-32 array first (a one-byte text is widened); an index at
  // or beyond the length panics.
  char32_t& operator[](uint64_t index);

  // Calls function(offset, codepoint) for each code point of range (offset counted from the
  // range's location) until it returns false. The range is cut to the text.
  template <typename Function>
  void iterateOverCodepoints(Range const& range, Function&& function) const;

  void appendCharacter(char32_t codepoint);
  void appendString(String const& other);
  // Positions beyond the text stop the process with the storage's "out of range" panic.
  void erase(uint64_t index, uint64_t count);
  void eraseFromIndex(uint64_t index);
  void eraseToIndex(uint64_t index);
  void replace(uint64_t index, uint64_t count, String const& other);
  void replaceRangeWithString(Range const& range, String other);
  // Makes the storage private and UTF-32, copying when shared or of another kind (a one-byte
  // text too), so that operator[] and the UTF-32 array may be written in place.
  void prepareToMutate();

  // ---- Search, comparison and case ----
  // (StringSearch.cpp.) Indexes, lengths and ranges count code points; a search that finds
  // nothing answers -1 or Range::kNotFound. Bounds are the caller's to keep: a location or
  // range beyond the text is cut to it, never read outside it.

  // Same length and the same code point at every index.
  [[nodiscard]] bool operator==(String const& other) const;
  [[nodiscard]] bool operator!=(String const& other) const { return !(*this == other); }
  // Compares with NUL-terminated UTF-8 text (never null); text that is not valid UTF-8 is
  // never equal.
  [[nodiscard]] bool operator==(char const* text) const;
  [[nodiscard]] bool operator!=(char const* text) const { return !(*this == text); }
  // Plain code-point order without case folding: 'B' before 'a', a proper prefix first.
  [[nodiscard]] static bool orderedAlphabetically(String const& a, String const& b);
  [[nodiscard]] String operator+(String const& other) const;

  [[nodiscard]] int64_t findCharacter(char32_t codepoint) const;
  [[nodiscard]] int64_t findFirstCharacterInSet(CharacterSet const& set) const;
  [[nodiscard]] int64_t findLastCharacterInSet(CharacterSet const& set) const;
  // Where the first occurrence lying wholly inside the range begins. Code points compare
  // through options.areEquivalent(receiver's, target's). An empty target is found at the
  // range's location.
  [[nodiscard]] int64_t findSubstringInRangeOptions(String const& target, Range const& range,
                                                    CharacterCompareOptions const& options) const;
  [[nodiscard]] int64_t findSubstringInRange(String const& target, Range const& range) const;
  [[nodiscard]] int64_t findSubstring(String const& target) const;
  [[nodiscard]] bool hasPrefix(String const& prefix) const;
  [[nodiscard]] bool hasSuffix(String const& suffix) const;

  // Shares this String's storage through a substring storage (no copy); a length of -1 means
  // to the end, and an empty result is the empty String.
  [[nodiscard]] String substring(unsigned long location, unsigned long length) const;
  [[nodiscard]] String substringToIndex(unsigned long index) const;
  [[nodiscard]] String substringFromIndex(unsigned long index) const;
  [[nodiscard]] String substringFromRange(Range const& range) const;

  // Regular expressions: ECMAScript syntax over the UTF-8 bytes of the text (see Regex.h).
  // Element 0 of a result is the whole match, element k the k-th group; an empty list means no
  // match, or a match that starts or ends inside a multi-byte character. A pattern given as
  // text that does not compile logs one line to hxc::cerr and gives the empty result.
  [[nodiscard]] std::vector<Range> findRangesOfPrecompiledRegexInRange(Regex const& regex,
                                                                       Range const& range) const;
  [[nodiscard]] std::vector<Range> findRangesOfRegexInRange(String const& pattern,
                                                            Range const& range) const;
  [[nodiscard]] std::vector<Range> findRangesOfRegex(String const& pattern) const;
  [[nodiscard]] Range findRangeOfRegexInRange(String const& pattern, Range const& range) const;
  [[nodiscard]] Range findRangeOfRegex(String const& pattern) const;
  [[nodiscard]] int64_t findRegexInRange(String const& pattern, Range const& range) const;
  [[nodiscard]] int64_t findRegex(String const& pattern) const;
  // Every successive match; each search starts afresh where the previous match ended ('^'
  // matches there), and an empty match moves on by one character.
  [[nodiscard]] std::vector<std::vector<Range>> findAllRangesOfRegexInRange(
      String const& pattern, Range const& range) const;

  // Case mapping of the POSIX locale: only ASCII letters change.
  [[nodiscard]] static char32_t toUpperChar(char32_t codepoint);
  [[nodiscard]] static char32_t toLowerChar(char32_t codepoint);
  [[nodiscard]] String uppercase() const;
  [[nodiscard]] String lowercase() const;
  // h = 0; per code point h = h * 0x811C9DC5 (mod 2^32), h ^= code point. Stored with commits
  // by live collaboration, so the values must never change.
  [[nodiscard]] uint32_t fnvHash() const;

  // ---- Trimming, splitting, lines and replacement ----
  // (StringSplit.cpp.) Only trim, trimSetLeft and trimSetRight change the receiver (copying a
  // shared storage first); the rest return new values.

  // Removes leading and trailing members of CharacterSet::whitespaceNewlineSet().
  void trim();
  void trimSetLeft(CharacterSet const& set);
  void trimSetRight(CharacterSet const& set);
  // The receiver itself when nothing is trimmed; the empty String when everything is.
  [[nodiscard]] String stringByTrimming(CharacterSet const& set) const;
  [[nodiscard]] String stringByKeepingOnlyCharactersIn(CharacterSet const& set) const;
  [[nodiscard]] String stringByDeletingPrefix(String const& prefix) const;
  [[nodiscard]] String stringByDeletingSuffix(String const& suffix) const;

  // The non-empty pieces between non-overlapping occurrences, leftmost first; an empty
  // receiver or separator gives the empty list.
  [[nodiscard]] std::vector<String> splitOnSeparator(String const& separator) const;
  // The maximal runs of non-members.
  [[nodiscard]] std::vector<String> splitOnSet(CharacterSet const& set) const;
  // Split on ',' and each piece trimmed of tabs and spaces; emptied pieces stay.
  [[nodiscard]] std::vector<String> commaSeparatedComponents() const;

  // Lines end at LF only; each range leaves its LF out, and a last line is kept only when it
  // is not empty.
  [[nodiscard]] std::vector<Range> lineRanges() const;
  [[nodiscard]] std::vector<String> lines() const;
  // The whole lines that the range touches (any newlineSet() member ends a line), with the
  // terminator of the last one (CR LF counts as one).
  [[nodiscard]] Range lineRangeAround(Range const& range) const;
  // Line number (from 0) of an index, counting LF, CR and CR LF; an index on a terminator
  // belongs to the line it ends. -1 beyond the length.
  [[nodiscard]] int64_t lineForIndex(unsigned long index) const;
  // The range of a line (from 0), its terminator included, or Range::kNotFound.
  [[nodiscard]] Range rangeOfLine(unsigned long line) const;

  // Numbers read as atol/atoi/atof read them (leading white space, a sign, the longest number;
  // no number gives 0), except that integers saturate at the limits of their type instead of
  // overflowing. boolValue is integerValue() != 0, so "true" is false.
  [[nodiscard]] bool boolValue() const;
  [[nodiscard]] int64_t integerValue() const;
  [[nodiscard]] int32_t intValue() const;
  [[nodiscard]] double floatingValue() const;

  // The range is cut to the text.
  [[nodiscard]] String stringByReplacingRange(Range const& range, String const& replacement) const;
  // Non-overlapping occurrences, leftmost first; inserted text is never searched again. An
  // empty target occurs nowhere: the receiver is returned unchanged.
  [[nodiscard]] String stringByReplacingAllOccurences(String const& target,
                                                      String const& replacement) const;
  // An empty target matches at 0, so the replacement goes in front. found (may be null) tells
  // whether anything was replaced.
  [[nodiscard]] String stringByReplacingFirstOccurence(String const& target,
                                                       String const& replacement,
                                                       bool* found = nullptr) const;

  // ---- Path strings ----
  // The separator is '/' alone; components are the non-empty runs between separators. Only
  // the two tilde operations look outside the text (at the home folder, StringPath.h).

  // Joins with exactly one separator where each side brought at most one; an empty receiver
  // becomes the component, an empty component changes nothing.
  void appendPathComponent(String const& component);
  [[nodiscard]] String stringByAppendingPathComponent(String const& component) const;
  // Leading, trailing and repeated separators give nothing: "/" and "" give no components.
  [[nodiscard]] std::vector<String> pathComponents() const;
  // The text after the last separator (empty when the path ends with one).
  [[nodiscard]] String lastPathComponent() const;
  // The text before the last separator; empty when that separator is the first code point.
  [[nodiscard]] String stringByDeletingLastPathComponent() const;
  // The text after the last '.' of the last component, without the dot.
  [[nodiscard]] String pathExtension() const;
  // Cuts from the last '.' when no separator follows it and it is not the path's first code
  // point ("a/.bashrc" gives "a/", ".bashrc" stays).
  [[nodiscard]] String stringByDeletingPathExtension() const;
  [[nodiscard]] String stringByAppendingPathExtension(String const& extension) const;
  [[nodiscard]] bool pathIsAbsolute() const;
  // "~/" at the start becomes the home folder; "~" alone and "~name/" stay.
  [[nodiscard]] String stringByExpandingTilde() const;
  // Drops "." components and cancels "name/.."; a leading '~' is replaced by the home
  // folder; keeps a leading and a trailing separator.
  [[nodiscard]] String stringBySimplifyingPath() const;
  // The path relative to this folder, by comparing components as text; the path unchanged
  // when not even the first component is shared.
  [[nodiscard]] String relativePathWithRespectTo(String const& path) const;

  // ---- URL strings and other conversions ----
  // Percent-encodes every code point except the RFC 3986 unreserved characters
  // (A-Z a-z 0-9 - _ . ~), byte by byte of its UTF-8 form in upper-case hexadecimal; with
  // spaceAsPlus a space becomes '+'. Code points UTF-8 cannot carry go as U+FFFD.
  [[nodiscard]] String urlEncodedString(bool spaceAsPlus) const;
  // Query text without "?": key "=" value items joined by "&" in key order (shorter keys
  // first). Keys go in as they are; String values percent-encoded with spaces as '+',
  // integers in decimal, doubles as String(double), booleans as "true" or "false".
  [[nodiscard]] static String stringByCombiningURLParams(std::map<String, String> const& parameters);
  [[nodiscard]] static String stringByCombiningURLParams(std::map<String, int64_t> const& parameters);
  [[nodiscard]] static String stringByCombiningURLParams(std::map<String, double> const& parameters);
  [[nodiscard]] static String stringByCombiningURLParams(std::map<String, bool> const& parameters);
  // This text, then "&" when it holds a '?' anywhere or "?" otherwise, then the query; an
  // empty map leaves the text unchanged.
  [[nodiscard]] String stringByAppendingURLParams(std::map<String, String> const& parameters) const;
  [[nodiscard]] String stringByAppendingURLParams(std::map<String, int64_t> const& parameters) const;
  [[nodiscard]] String stringByAppendingURLParams(std::map<String, double> const& parameters) const;
  [[nodiscard]] String stringByAppendingURLParams(std::map<String, bool> const& parameters) const;
  // "n bytes" up to 1023 (negative counts included), then KB, MB and GB (powers of 1024)
  // with one decimal and '.' as the decimal point whatever the locale.
  [[nodiscard]] static String stringFromFileSize(int64_t byteCount);
  // Replaces the file at the path with the UTF-8 bytes, never leaving a half-written file:
  // a complete temporary file in the same folder is renamed over it. False when the folder
  // does not exist or the file cannot be written; nothing is logged.
  [[nodiscard]] bool writeToPath(String const& path) const;
  // The UTF-8 bytes without a terminating NUL (no bytes for the empty String).
  [[nodiscard]] std::shared_ptr<Data> utf8Data() const;
  // A reader at the first of those bytes.
  [[nodiscard]] std::shared_ptr<DataReader> utf8Reader() const;

  // ---- Formatting ----

  // ---- Text encodings ----

  // Decodes bytes in an encoding: (the text, true), or (empty, false) when the bytes are not
  // valid in it or the encoding is outside the enumeration. UTF-8 input is validated and kept as
  // UTF-8; every other encoding decodes into UTF-32. A successful decode holds a storage even
  // when it is empty. Nothing is logged.
  [[nodiscard]] static std::pair<String, bool> stringFromBytesWithEncoding(void const* bytes,
                                                                           uint64_t byteCount,
                                                                           Encoding encoding);
  [[nodiscard]] static std::pair<String, bool> stringFromDataWithEncoding(Data const& data,
                                                                          Encoding encoding);
  // A null Data gives (empty, false).
  [[nodiscard]] static std::pair<String, bool>
  stringFromDataWithEncoding(std::shared_ptr<Data> const& data, Encoding encoding);
  // Bytes as the Linux tools write them: UTF-8 where they are valid UTF-8 (no overlong forms,
  // surrogates or values past U+10FFFF), each other byte as the Latin-1 character of its value,
  // so decoding never fails. With `byteLengths`, the number of input bytes behind each code
  // point, in order.
  [[nodiscard]] static String stringFromUTF8WithLatin1Fallback(char const* bytes, uint64_t byteCount,
                                                               std::vector<uint8_t>* byteLengths = nullptr);
  // The text's bytes in an encoding (no byte-order mark, no terminator), or null when a code
  // point cannot be encoded. An encoding outside the enumeration encodes as ISOLatin1.
  [[nodiscard]] std::shared_ptr<Data> dataWithEncoding(Encoding encoding) const;

  // ---- Byte data ----

  // The bytes taken as UTF-8, exactly as String(char const*, uint64_t): empty Data gives the
  // empty String, invalid UTF-8 the empty String and the diagnostic lines.
  explicit String(Data const& data);

  // ---- Platform encodings and normalisation ----

  // The text's bytes in a platform text-encoding number (PlatformEncodings.h): the library's
  // own dataWithEncoding when the number stands for an Encoding, else the platform converter,
  // which never substitutes. An empty String gives an empty Data whatever the number; null
  // when a code point cannot be encoded or the number has no converter.
  [[nodiscard]] std::shared_ptr<Data>
  dataWithPlatformEncoding(PlatformEncoding platformEncoding) const;
  // Decodes bytes in a platform text-encoding number: (the text, true), or (empty, false) when
  // the bytes are not valid in it, the number has no converter or the Data is null.
  [[nodiscard]] static std::pair<String, bool>
  stringFromDataWithPlatformEncoding(std::shared_ptr<Data> const& data,
                                     PlatformEncoding platformEncoding);
  // The text in Unicode Normalization Form C.
  [[nodiscard]] String platformUnicodeNormalisation() const;

private:
  // Storage, construction, access and mutation.
  // Every storage kind but the two random-access ones; UTF-8 text (also under a window) in a
  // bounded number of steps (UTF8StringStorage::codepointAt).
  [[nodiscard]] char32_t _atSlow(uint64_t index) const;
  // The private UTF-32 storage, after prepareToMutate when it is not already so.
  [[nodiscard]] UTF32StringStorage* _mutableUTF32() {
    if (_storage.use_count() != 1 || _asUTF32(_storage.get()) == nullptr) {
      prepareToMutate();
    }
    return static_cast<UTF32StringStorage*>(_storage.get());
  }
  // The one-byte storage made private (copied when shared); only for a one-byte text.
  [[nodiscard]] Latin1StringStorage* _privateLatin1();
  void _replaceInRange(Range const& range, StringStorage const& source,
                       StringStorageIterator begin, StringStorageIterator const& end);
  // Identity of the type_info object (unique: the classes have key functions) keeps these
  // tests cheap enough to hoist out of loops. A miss only costs speed: it falls back to the
  // storage interface.
  [[nodiscard]] static UTF32StringStorage const* _asUTF32(StringStorage const* storage) {
    if (storage != nullptr && &typeid(*storage) == &typeid(UTF32StringStorage)) {
      return static_cast<UTF32StringStorage const*>(storage);
    }
    return nullptr;
  }
  [[nodiscard]] static Latin1StringStorage const* _asLatin1(StringStorage const* storage) {
    if (storage != nullptr && &typeid(*storage) == &typeid(Latin1StringStorage)) {
      return static_cast<Latin1StringStorage const*>(storage);
    }
    return nullptr;
  }

  std::shared_ptr<StringStorage> _storage;
};

inline char32_t String::at(uint64_t index) const {
  StringStorage const* storage = _storage.get();
  if (storage != nullptr) {
    std::type_info const& kind = typeid(*storage);
    if (&kind == &typeid(UTF32StringStorage)) {
      auto const* u32 = static_cast<UTF32StringStorage const*>(storage);
      return index < u32->length() ? u32->data()[index] : 0;
    }
    if (&kind == &typeid(Latin1StringStorage)) {
      auto const* narrow = static_cast<Latin1StringStorage const*>(storage);
      return index < narrow->length() ? narrow->data()[index] : 0;
    }
  }
  return _atSlow(index);
}

inline void String::appendCharacter(char32_t codepoint) {
  // Same effect as replacing (length, 0) by a single-character source, without the detour.
  if (codepoint < 0x100 && _asLatin1(_storage.get()) != nullptr) {
    _privateLatin1()->appendCodepoint(codepoint);
    return;
  }
  _mutableUTF32()->appendCodepoint(codepoint);
}

template <typename Function>
void String::iterateOverCodepoints(Range const& range, Function&& function) const {
  StringStorage const* storage = _storage.get();
  if (storage == nullptr) {
    return;
  }
  uint64_t const length = storage->length();
  uint64_t const location = static_cast<uint64_t>(range.location);
  uint64_t first = range.location < 0 ? 0 : (location < length ? location : length);
  uint64_t last = length;
  if (range.location >= 0 && range.length < length - first) {
    last = first + range.length;
  } else if (range.location < 0) {
    uint64_t const skipped = 0 - location;
    last = range.length > skipped ? (range.length - skipped < length ? range.length - skipped
                                                                     : length)
                                  : 0;
  }
  // The random-access kinds, directly or under a window, are read as arrays.
  StringStorage const* base = storage;
  uint64_t offset = 0;
  if (&typeid(*storage) == &typeid(SubstringStorage)) {
    auto const* window = static_cast<SubstringStorage const*>(storage);
    if (window->base()) {
      base = window->base().get();
      offset = window->offset();
    }
  }
  if (UTF32StringStorage const* u32 = _asUTF32(base)) {
    char32_t const* codepoints = u32->data() + offset;
    for (uint64_t i = first; i < last; ++i) {
      if (!function(i - location, codepoints[i])) {
        return;
      }
    }
    return;
  }
  if (Latin1StringStorage const* narrow = _asLatin1(base)) {
    uint8_t const* bytes = narrow->data() + offset;
    for (uint64_t i = first; i < last; ++i) {
      if (!function(i - location, static_cast<char32_t>(bytes[i]))) {
        return;
      }
    }
    return;
  }
  StringStorageIterator iterator = storage->beginIterator();
  storage->advanceIterator(iterator, static_cast<int64_t>(first));
  for (uint64_t i = first; i < last; ++i) {
    if (!function(i - location, iterator.currentCodepoint)) {
      return;
    }
    if (i + 1 < last) {
      storage->advanceIterator(iterator, 1);
    }
  }
}

} // namespace hxc
