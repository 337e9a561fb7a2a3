// HXTexCore's string-pool procedures: making, dropping, comparing and reading pool strings in
// both character modes, starting the pool with the built-in strings, and entering host strings.
// Run on the engine's job thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/Data.h"
#include "common/core/EncodingWriter.h"
#include "common/core/Range.h"
#include "common/core/Streams.h"
#include "common/core/String.h"
#include "tex/engine/StringPool.h"
#include "tex/engine/SurrogatePairs.h"
#include "tex/engine/constants/Modes.h"
#include "tex/engine/constants/Nodes.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/LineInput.h"

namespace hxt {

namespace {

// The first string number that is a pool string in Unicode mode; below it the number is the
// character itself.
constexpr int32_t kProceduresUnicodeFirstPoolString = 65535;

} // namespace

StringPool& HXTexCore::stringPool() {
  return *_state->stringPool;
}

// A reference into the shared pool object, so assigning through it moves the pool's end for every
// user of the pool.
int32_t& HXTexCore::pool_ptr() {
  return _state->stringPool->pool_ptr;
}

int32_t& HXTexCore::str_ptr() {
  return _state->stringPool->str_ptr;
}

// The character joins the unfinished string at the top of the pool, which has no number until
// make_string closes it. Call str_room first, because nothing here makes room.
void HXTexCore::append_char(uint32_t c) {
  StringPool& pool = stringPool();
  pool.setPoolCharacter(pool.pool_ptr, c);
  ++pool.pool_ptr;
}

// Growth may move the array, but positions are kept as indices and stay valid.
void HXTexCore::str_room(int32_t n) {
  stringPool().ensureAllocated(n);
}

// Closes the unfinished string by recording its end, which is also the start of the next one. With
// str_ptr 300, its start at 1000 and pool_ptr 1005, entry 301 becomes 1005 and 300 is returned, a
// string of length 5. With nothing appended the result is an empty string.
int32_t HXTexCore::make_string() {
  StringPool& pool = stringPool();
  // Must come before the increment: it reserves the entry after the current str_ptr, which is
  // written below.
  pool.ensureAllocatedString(1);
  ++pool.str_ptr;
  stringStartPointer(pool.str_ptr) = pool.pool_ptr;
  return pool.str_ptr - 1;
}

// Drops the newest string and any unfinished characters after it by moving both ends back. Just
// the last string can be removed this way; the characters stay in the array until overwritten.
void HXTexCore::flush_string() {
  StringPool& pool = stringPool();
  --pool.str_ptr;
  pool.pool_ptr = stringStartPointer(pool.str_ptr);
}

// Maps a string number to its start entry; in Unicode mode number 65540 uses entry 5. Numbers
// below 65535 would give a negative index there, so callers must handle single characters first.
int32_t& HXTexCore::stringStartPointer(int32_t s) {
  return stringPool().stringStart(_unicodeMode ? s - kProceduresUnicodeFirstPoolString : s);
}

// A string's length is the distance to the next start, so s must be a finished string.
int32_t HXTexCore::length(int32_t s) {
  if (_unicodeMode && s < kProceduresUnicodeFirstPoolString) {
    return 1;
  }
  return stringStartPointer(s + 1) - stringStartPointer(s);
}

// Length of the unfinished string, which begins where the last finished one ended.
int32_t HXTexCore::cur_length() {
  return pool_ptr() - stringStartPointer(str_ptr());
}

// Tests whether the buffer holds string s starting at position k. Nothing after the match is
// examined, so "ab" matches a buffer holding "abc", and an empty pool string matches at any k; a
// caller that needs equal lengths must compare them itself.
bool HXTexCore::str_eq_buf(int32_t s, int32_t k) {
  LineInput::Buffer const& buffer = _lineInput->buffer;
  auto const inBuffer = [&buffer](int32_t position) {
    return position >= 0 && static_cast<size_t>(position) < buffer.size();
  };
  if (_unicodeMode && s < kProceduresUnicodeFirstPoolString) {
    // A character of Unicode mode compares as the one-character string it stands for.
    return inBuffer(k) && buffer[static_cast<size_t>(k)] == s;
  }
  StringPool const& pool = stringPool();
  int32_t const end = stringStartPointer(s + 1);
  for (int32_t j = stringStartPointer(s); j < end; ++j, ++k) {
    // A string that would run past the buffer cannot match what the buffer holds.
    if (!inBuffer(k) || pool.poolCharacter(j) != static_cast<uint32_t>(buffer[static_cast<size_t>(k)])) {
      return false;
    }
  }
  return true;
}

// Compares by content, not number: in Unicode mode character number 97 equals a pool string
// holding just 97. Lengths are checked first, so the loop cannot run past the shorter string.
bool HXTexCore::str_eq_str(int32_t s, int32_t t) {
  int32_t const count = length(s);
  if (count != length(t)) {
    return false;
  }
  StringPool const& pool = stringPool();
  auto const character = [&](int32_t string, int32_t i) -> uint32_t {
    if (_unicodeMode && string < kProceduresUnicodeFirstPoolString) {
      return static_cast<uint32_t>(string);
    }
    return pool.poolCharacter(stringStartPointer(string) + i);
  };
  for (int32_t i = 0; i < count; ++i) {
    if (character(s, i) != character(t, i)) {
      return false;
    }
  }
  return true;
}

bool HXTexCore::get_strings_started() {
  StringPool& pool = stringPool();
  pool.pool_ptr = 0;
  if (_unicodeMode) {
    // Grows just the start table; the request is within the limit that prepareForFormatLoad
    // enforces, so its result can be ignored.
    static_cast<void>(pool.prepareForFormatLoad(0, 65536));
    pool.str_ptr = kProceduresUnicodeFirstPoolString;
    stringStartPointer(kProceduresUnicodeFirstPoolString) = 0;
  } else {
    pool.str_ptr = 0;
    // Asking for 0 more strings still reserves one entry, which string 0's start needs.
    pool.ensureAllocatedString(0);
    pool.stringStart(0) = 0;
    static constexpr char kHexDigits[] = "0123456789abcdef";
    // Strings 0 to 255 are made in order so that each number equals its character code. Printable
    // codes stand for themselves and the rest are spelled with carets.
    for (uint32_t k = 0; k < 256; ++k) {
      if (k >= 32 && k <= 126) {
        str_room(1);
        append_char(k);
      } else {
        str_room(3);
        append_char('^');
        append_char('^');
        // Code 1 becomes ^^A (1 + 64 = 65), 127 becomes ^^?, and 200 becomes ^^c8, from 200 / 16 =
        // 12 and 200 % 16 = 8.
        if (k < 32) {
          append_char(k + 64);
        } else if (k == 127) {
          append_char('?');
        } else {
          append_char(static_cast<uint32_t>(kHexDigits[k / 16]));
          str_room(1);
          append_char(static_cast<uint32_t>(kHexDigits[k % 16]));
        }
      }
      static_cast<void>(make_string());
    }
  }
  // The built-in strings must follow directly, since their numbers are counted from the value
  // str_ptr has at this point.
  for (int32_t index = 0; index < kBuiltinStringCount; ++index) {
    std::string_view const text = builtinStringText(index);
    str_room(static_cast<int32_t>(text.size()));
    for (char const c : text) {
      // The cast keeps bytes above 127 in the range 128 to 255; a signed char would widen to a
      // huge value.
      append_char(static_cast<unsigned char>(c));
    }
    static_cast<void>(make_string());
  }
  return true;
}

// Makes a new string on each call, without looking for an equal one. With an encoding the pool
// receives its bytes, otherwise code points. Characters already waiting at the top of the pool
// would become the front of the result.
int32_t HXTexCore::insertStringIntoStringPool(hxc::String const& text,
                                              std::optional<hxc::Encoding> encoding) {
  if (encoding) {
    auto data = std::make_shared<hxc::Data>();
    auto sink = std::make_shared<hxc::DataWriter>();
    static_cast<void>(sink->initWithData(data));
    hxc::EncodingWriter writer;
    // Starting from kRefused sends a writer that fails to initialise through the same error report
    // as a failed write.
    int result = hxc::EncodingWriter::kRefused;
    if (!writer.safeInit(sink)) {
      writer.setCurrentEncoding(*encoding);
      result = writer.writeString(text);
    }
    if (result != hxc::EncodingWriter::kWritten) {
      hxc::cerr << "insertStringIntoStringPool() failed when inserting '" << text
                << "' with encoding " << static_cast<int32_t>(*encoding) << std::endl;
    }
    // The string is made from whatever was encoded, so a caller always gets a valid number.
    for (uint64_t i = 0; i < data->size(); ++i) {
      str_room(1);
      append_char(data->ptr()[i]);
    }
  } else if (text.length() > 0) {
    // Indexing a UTF-8 storage walks from its start; one UTF-32 view keeps this linear.
    auto const codepoints = text.getU32Storage();
    char32_t const* characters = codepoints->data();
    for (uint64_t i = 0; i < codepoints->length(); ++i) {
      auto const c = static_cast<int32_t>(characters[i]);
      // Pool strings hold a character above U+FFFF as its surrogate pair, as the input does.
      if (_unicodeMode && c >= kFirstSupplementaryCharacter && c <= kLargestUnicodeCharacter) {
        // U+1F600, for example, is stored as D83D and DE00, so it counts as two in length().
        str_room(2);
        append_char(static_cast<uint32_t>(highSurrogateOf(c)));
        append_char(static_cast<uint32_t>(lowSurrogateOf(c)));
        continue;
      }
      str_room(1);
      append_char(static_cast<uint32_t>(c));
    }
  }
  return make_string();
}

// In 8-bit mode a path is stored as UTF-8 bytes, so é takes two entries, C3 and A9;
// charactersOfPoolText reverses this.
int32_t HXTexCore::insertPathStringIntoStringPool(hxc::String const& path) {
  if (_unicodeMode) {
    return insertStringIntoStringPool(path, std::nullopt);
  }
  return insertStringIntoStringPool(path, hxc::Encoding::UTF8);
}

// Returns the pool's text as stored: in 8-bit mode number 10 gives the three characters ^^J, and
// UTF-8 bytes come back as one character each.
hxc::String HXTexCore::getStringPoolString(int32_t s) {
  if (_unicodeMode && s >= 0 && s < kProceduresUnicodeFirstPoolString) {
    return hxc::String(static_cast<char32_t>(s));
  }
  int32_t const first = _unicodeMode ? kProceduresUnicodeFirstPoolString : 0;
  // str_ptr itself is refused because the unfinished string has no end entry;
  // getStringPoolTopString reads that one.
  if (s < first || s >= str_ptr()) {
    // Reading the arrays for a number that names no string would go past their ends.
    return hxc::String("???");
  }
  std::vector<char32_t> units;
  StringPool const& pool = stringPool();
  int32_t const end = stringStartPointer(s + 1);
  for (int32_t j = stringStartPointer(s); j < end; ++j) {
    units.push_back(static_cast<char32_t>(pool.poolCharacter(j)));
  }
  // A surrogate pair of the pool is the one character above U+FFFF it stands for.
  std::u32string const characters = charactersOfCodeUnits(units.data(), units.size());
  hxc::String result;
  result.loadStorageFromUTF32(characters.data(), characters.size());
  return result;
}

// Reads the unfinished string up to pool_ptr without closing it, so the pool is left unchanged.
hxc::String HXTexCore::getStringPoolTopString() {
  std::vector<char32_t> units;
  StringPool const& pool = stringPool();
  for (int32_t j = stringStartPointer(str_ptr()); j < pool.pool_ptr; ++j) {
    units.push_back(static_cast<char32_t>(pool.poolCharacter(j)));
  }
  std::u32string const characters = charactersOfCodeUnits(units.data(), units.size());
  hxc::String result;
  result.loadStorageFromUTF32(characters.data(), characters.size());
  return result;
}

// Turns 8-bit pool text back into characters by treating each code point as a byte and decoding
// the bytes as UTF-8: C3 A9 becomes é. Text that does not decode, such as a lone E9, is returned
// as it was.
hxc::String HXTexCore::charactersOfPoolText(hxc::String const& text) const {
  if (_unicodeMode) {
    return text;
  }
  std::string bytes;
  bytes.reserve(text.length());
  bool ascii = true;
  text.iterateOverCodepoints(hxc::Range(0, text.length()), [&](uint64_t, char32_t c) {
    bytes.push_back(static_cast<char>(static_cast<uint8_t>(c)));
    ascii = ascii && c < 0x80;
    return true;
  });
  if (ascii) {
    return text;
  }
  auto [decoded, valid] = hxc::String::stringFromBytesWithEncoding(bytes.data(), bytes.size(), hxc::Encoding::UTF8);
  return valid ? decoded : text;
}

// Printing is redirected into the pool, so the token list's text collects as the unfinished string
// that make_string then closes. The old selector must be put back, or later output would also land
// in the pool.
int32_t HXTexCore::tokens_to_string(int32_t p) {
  int32_t const oldSetting = st().selector;
  st().selector = new_string;
  // link(p) skips the list's head node, and the limit is the room left below the pool's ceiling.
  show_token_list(link(p), null, static_cast<int32_t>(StringPool::kCeiling) - pool_ptr());
  st().selector = oldSetting;
  st().last_tokens_string = make_string();
  return st().last_tokens_string;
}

} // namespace hxt
