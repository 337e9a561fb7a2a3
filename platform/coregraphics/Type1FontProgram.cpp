// hxt::coregraphics::Type1FontProgram: see Type1FontProgram.h.
//
// A PFB file is a run of segments (0x80, a type, a little-endian length): text, then the
// encrypted part in binary, then the trailer's text. A PFA file is all text, the encrypted
// part written in hexadecimal after "eexec". Decrypted, the private part holds /lenIV, the
// Subrs and the CharStrings dictionary, each charstring written "/name <length> RD <bytes> ND"
// (RD and ND being whatever the font defined for them, often "-|" and "|-").
#include "platform/coregraphics/Type1FontProgram.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/core/HexDigit.h"

namespace hxt::coregraphics {

namespace {

bool type1IsSpace(char character) {
  return character == ' ' || character == '\t' || character == '\r' || character == '\n' ||
         character == '\f' || character == '\0';
}

bool type1IsDelimiter(char character) {
  return type1IsSpace(character) || std::strchr("()<>[]{}/%", character) != nullptr;
}

size_t type1SkipSpace(std::string_view text, size_t index) {
  while (index < text.size() && type1IsSpace(text[index])) {
    ++index;
  }
  return index;
}

// The token (a run of bytes up to a delimiter) at index, which must not be a space.
std::string_view type1Token(std::string_view text, size_t index) {
  size_t end = index;
  while (end < text.size() && !type1IsDelimiter(text[end])) {
    ++end;
  }
  return text.substr(index, end - index);
}

// A non-negative decimal integer at index; false when there is none (or it is absurd).
bool type1ReadCount(std::string_view text, size_t& index, size_t& value) {
  size_t const start = index;
  value = 0;
  while (index < text.size() && text[index] >= '0' && text[index] <= '9' && index - start < 9) {
    value = value * 10 + size_t(text[index] - '0');
    ++index;
  }
  return index > start && (index >= text.size() || type1IsDelimiter(text[index]));
}

// Where `key` occurs as a whole token, from `from`; npos when it does not.
size_t type1FindToken(std::string_view text, std::string_view key, size_t from = 0) {
  while (true) {
    size_t const found = text.find(key, from);
    if (found == std::string_view::npos) {
      return found;
    }
    size_t const after = found + key.size();
    if (after >= text.size() || type1IsDelimiter(text[after])) {
      return found;
    }
    from = found + 1;
  }
}

std::shared_ptr<hxc::BaseError<>> type1Error(std::string const& problem) {
  return hxc::makeError(hxc::String("Type1FontProgram: ") + hxc::String(problem));
}

// The clear text and the encrypted bytes of a PFB or PFA file; false with `problem` set.
bool type1SplitFile(std::string_view file, std::string& clear, std::string& cipher,
                    std::string& problem) {
  if (!file.empty() && static_cast<unsigned char>(file[0]) == 0x80) {
    size_t index = 0;
    while (index < file.size()) {
      if (index + 2 > file.size() || static_cast<unsigned char>(file[index]) != 0x80) {
        problem = "a PFB segment is damaged";
        return false;
      }
      int const type = static_cast<unsigned char>(file[index + 1]);
      if (type == 3) {
        break;
      }
      if (index + 6 > file.size() || (type != 1 && type != 2)) {
        problem = "a PFB segment is damaged";
        return false;
      }
      size_t length = 0;
      for (int byte = 3; byte >= 0; --byte) {
        length = length * 256 + static_cast<unsigned char>(file[index + 2 + size_t(byte)]);
      }
      index += 6;
      if (length > file.size() - index) {
        problem = "a PFB segment is cut short";
        return false;
      }
      if (type == 2) {
        cipher.append(file.substr(index, length));
      } else if (cipher.empty()) {
        clear.append(file.substr(index, length));
      }
      index += length;
    }
  } else {
    size_t const eexec = type1FindToken(file, "eexec");
    if (eexec == std::string_view::npos) {
      problem = "no eexec part";
      return false;
    }
    size_t const start = type1SkipSpace(file, eexec + 5);
    clear = std::string(file.substr(0, start));
    bool hex = file.size() >= start + 4;
    for (size_t index = start; hex && index < start + 4; ++index) {
      hex = hxc::hexDigitValue(file[index]) >= 0;
    }
    if (!hex) {
      cipher = std::string(file.substr(start));
    } else {
      int high = -1;
      for (size_t index = start; index < file.size(); ++index) {
        int const value = hxc::hexDigitValue(file[index]);
        if (value < 0) {
          if (!type1IsSpace(file[index])) {
            break; // the trailer's cleartomark
          }
          continue;
        }
        if (high < 0) {
          high = value;
        } else {
          cipher += char(high * 16 + value);
          high = -1;
        }
      }
    }
  }
  if (clear.empty() || type1FindToken(clear, "eexec") == std::string::npos) {
    problem = "no clear-text part ending in eexec";
    return false;
  }
  if (cipher.size() < 4) {
    problem = "the encrypted part is missing";
    return false;
  }
  if (!type1IsSpace(clear.back())) {
    clear += '\n';
  }
  return true;
}

// Type 1's decryption of the bytes with the key, written at `out` (room for as many bytes).
void type1Decrypt(std::string_view cipher, uint16_t key, char* out) {
  uint16_t r = key;
  for (size_t index = 0; index < cipher.size(); ++index) {
    auto const c = static_cast<unsigned char>(cipher[index]);
    out[index] = char(c ^ (r >> 8));
    r = uint16_t((c + r) * 52845u + 22719u);
  }
}

// The charstring's bytes decrypted, without its lenIV leading bytes; decrypted into `plain`,
// whose room serves every charstring of a font.
std::string_view type1PlainCharString(std::string_view data, int lenIV, std::string& plain) {
  if (lenIV < 0) {
    return data;
  }
  if (data.size() < size_t(lenIV)) {
    return {};
  }
  plain.resize(data.size());
  type1Decrypt(data, Type1FontProgram::kCharStringKey, plain.data());
  return std::string_view(plain).substr(size_t(lenIV));
}

// A number of a charstring at `index` (whose byte is 32 or above), moved past; false when it
// runs past the end.
bool type1ReadNumber(std::string_view plain, size_t& index, int32_t& value) {
  int const v = static_cast<unsigned char>(plain[index]);
  if (v <= 246) {
    value = v - 139;
    index += 1;
  } else if (v <= 254) {
    if (index + 1 >= plain.size()) {
      return false;
    }
    int const w = static_cast<unsigned char>(plain[index + 1]);
    value = v <= 250 ? (v - 247) * 256 + w + 108 : -(v - 251) * 256 - w - 108;
    index += 2;
  } else {
    if (index + 4 >= plain.size()) {
      return false;
    }
    uint32_t bits = 0;
    for (size_t byte = 1; byte <= 4; ++byte) {
      bits = bits << 8 | static_cast<unsigned char>(plain[index + byte]);
    }
    value = static_cast<int32_t>(bits);
    index += 5;
  }
  return true;
}

// The base and accent codes of every seac in the charstring; false when it runs past its end.
// Only the last two operands before an operator count.
bool type1SeacCodes(std::string_view plain, std::vector<int>& codes) {
  int32_t last = 0;
  int32_t beforeLast = 0;
  size_t operands = 0; // since the last operator
  size_t index = 0;
  while (index < plain.size()) {
    int const v = static_cast<unsigned char>(plain[index]);
    if (v >= 32) {
      int32_t value = 0;
      if (!type1ReadNumber(plain, index, value)) {
        return false;
      }
      beforeLast = last;
      last = value;
      ++operands;
      continue;
    }
    if (v == 12) {
      if (index + 1 >= plain.size()) {
        return false;
      }
      if (plain[index + 1] == 6 && operands >= 2) { // seac: asb adx ady bchar achar
        codes.push_back(beforeLast);
        codes.push_back(last);
      }
      index += 2;
    } else {
      index += 1;
    }
    operands = 0;
  }
  return true;
}

// Follows a subset's charstrings into the Subrs they call, marking each. The operand stack is
// kept across calls (a Subr may take its caller's operands, as hint replacement's "n 1 3
// callothersubr pop callsubr" does), and what OtherSubr 3 hands back through `pop` is its
// argument: the number of the Subr of hints to use. A call whose number is not a constant so
// followed, a Subr the font lacks, calls nested too deep or too many: walk answers false, and
// the subset keeps every Subr.
class Type1SubrWalk {
public:
  Type1SubrWalk(std::string_view privatePart, int lenIV, std::vector<Type1FontProgram::Subr> const& subrs)
      : _private(privatePart), _lenIV(lenIV), _subrs(subrs), _used(subrs.size(), false), _plain(kDeepest) {}

  [[nodiscard]] std::vector<bool> const& used() const { return _used; }

  [[nodiscard]] bool walk(std::string_view plain, size_t depth = 0) {
    size_t index = 0;
    while (index < plain.size()) {
      int const v = static_cast<unsigned char>(plain[index]);
      if (v >= 32) {
        int32_t value = 0;
        if (!type1ReadNumber(plain, index, value)) {
          return false;
        }
        _stack.push_back(value);
        continue;
      }
      index += v == 12 ? 2 : 1;
      if (v == 12) {
        if (index > plain.size()) {
          return false;
        }
        int const escaped = static_cast<unsigned char>(plain[index - 1]);
        if (escaped == 16) { // callothersubr: args... n othersubr#
          int64_t const other = pop();
          int64_t const count = pop();
          if (count < 0 || size_t(count) > _stack.size()) {
            _stack.clear();
            _results.clear();
            continue;
          }
          std::vector<int64_t> const arguments(_stack.end() - count, _stack.end());
          _stack.resize(_stack.size() - size_t(count));
          _results.assign(size_t(count), kUnknown);
          if (other == 3 && count == 1) {
            _results[0] = arguments[0];
          }
        } else if (escaped == 17) { // pop: what the OtherSubr handed back
          _stack.push_back(_results.empty() ? kUnknown : _results.back());
          if (!_results.empty()) {
            _results.pop_back();
          }
        } else if (escaped == 12) { // div
          pop();
          pop();
          _stack.push_back(kUnknown);
        } else {
          _stack.clear();
        }
      } else if (v == 10) { // callsubr
        int64_t const number = pop();
        if (number < 0 || size_t(number) >= _subrs.size() || _subrs[size_t(number)].begin == 0 ||
            depth >= kDeepest || ++_calls > kMostCalls) {
          return false;
        }
        _used[size_t(number)] = true;
        Type1FontProgram::Subr const& subr = _subrs[size_t(number)];
        std::string_view const body =
            type1PlainCharString(_private.substr(subr.data, subr.length), _lenIV, _plain[depth]);
        if (!walk(body, depth + 1)) {
          return false;
        }
      } else if (v == 11 || v == 14) { // return, endchar
        return true;
      } else {
        _stack.clear();
      }
    }
    return true;
  }

private:
  static constexpr int64_t kUnknown = -1;
  static constexpr size_t kDeepest = 16;          // the format allows 10
  static constexpr size_t kMostCalls = 1u << 20;  // over a whole subset

  int64_t pop() {
    if (_stack.empty()) {
      return kUnknown;
    }
    int64_t const value = _stack.back();
    _stack.pop_back();
    return value;
  }

  std::string_view _private;
  int _lenIV;
  std::vector<Type1FontProgram::Subr> const& _subrs;
  std::vector<bool> _used;
  std::vector<int64_t> _stack;
  std::vector<int64_t> _results; // of the last OtherSubr, the next `pop`'s last
  // A Subr decrypted, per depth of calls: made once at the deepest size, since a caller reads
  // its own depth's text while deeper calls run (growing the vector would move short strings'
  // text out from under it).
  std::vector<std::string> _plain;
  size_t _calls = 0;
};

// The Subrs array from `key` (its "/Subrs"): its count's place and its entries, "dup <n>
// <length> RD <bytes> NP" (NP being "NP", "|" or "noaccess put"). False when they cannot be
// read apart.
bool type1ReadSubrs(std::string_view text, size_t key, size_t& countBegin, size_t& countEnd,
                    std::vector<Type1FontProgram::Subr>& subrs) {
  constexpr size_t kMostSubrs = 1u << 16;
  size_t index = type1SkipSpace(text, key + 6);
  countBegin = index;
  size_t count = 0;
  if (!type1ReadCount(text, index, count) || count > kMostSubrs) {
    return false;
  }
  countEnd = index;
  index = type1SkipSpace(text, index);
  if (type1Token(text, index) != "array") {
    return false;
  }
  index += 5;
  subrs.assign(count, Type1FontProgram::Subr{});
  size_t next = 0; // the entries come in the order of their numbers
  while (true) {
    index = type1SkipSpace(text, index);
    if (index >= text.size() || type1Token(text, index) != "dup") {
      return true;
    }
    Type1FontProgram::Subr entry;
    entry.begin = index;
    index = type1SkipSpace(text, index + 3);
    size_t number = 0;
    if (!type1ReadCount(text, index, number) || number >= count || number < next) {
      return false;
    }
    next = number + 1;
    index = type1SkipSpace(text, index);
    entry.lengthBegin = index;
    if (!type1ReadCount(text, index, entry.length)) {
      return false;
    }
    entry.lengthEnd = index;
    index = type1SkipSpace(text, index);
    std::string_view const readToken = type1Token(text, index);
    index += readToken.size() + 1;
    if (readToken.empty() || index > text.size() || entry.length > text.size() - index) {
      return false;
    }
    entry.data = index;
    index = type1SkipSpace(text, index + entry.length);
    std::string_view const put = type1Token(text, index);
    if (put.empty()) {
      return false;
    }
    index += put.size();
    if (put == "noaccess") {
      index = type1SkipSpace(text, index);
      index += type1Token(text, index).size();
    }
    entry.end = index;
    subrs[number] = entry;
  }
}

// The "dup <code> /<name> put" entries of the font's own /Encoding array in the clear text, each
// with the blanks and line end after it; none when the encoding is StandardEncoding or an array
// of another form, or when its closing "def" is not found before the encrypted part.
std::vector<Type1FontProgram::EncodingEntry> type1EncodingEntries(std::string_view clear) {
  std::vector<Type1FontProgram::EncodingEntry> entries;
  size_t const key = type1FindToken(clear, "/Encoding");
  if (key == std::string_view::npos) {
    return {};
  }
  // The token after `index` (blanks and comments skipped), a name with its slash; empty at
  // the end or at a delimiter that starts no name.
  auto next = [clear](size_t& index) {
    while (true) {
      index = type1SkipSpace(clear, index);
      if (index >= clear.size() || clear[index] != '%') {
        break;
      }
      while (index < clear.size() && clear[index] != '\n' && clear[index] != '\r') {
        ++index;
      }
    }
    size_t const start = index;
    if (index < clear.size() && clear[index] == '/') {
      ++index;
    }
    index += type1Token(clear, index).size();
    return clear.substr(start, index - start);
  };
  size_t index = key + 9;
  while (index < clear.size()) {
    size_t const blank = type1SkipSpace(clear, index);
    if (blank < clear.size() && clear[blank] == '{') {
      // The loop that fills the array with .notdef first: its own "put" is no entry.
      index = clear.find('}', blank);
      if (index == std::string_view::npos) {
        return {};
      }
      ++index;
      continue;
    }
    std::string_view const token = next(index);
    size_t const begin = index - token.size();
    if (token == "def") {
      return entries;
    }
    if (token == "StandardEncoding" || token == "eexec" || token == "currentfile") {
      return {};
    }
    if (token.empty()) {
      ++index; // a delimiter such as "[" or "("
      continue;
    }
    if (token != "dup") {
      continue;
    }
    size_t after = type1SkipSpace(clear, index);
    size_t value = 0;
    if (!type1ReadCount(clear, after, value) || value > 255) {
      continue;
    }
    std::string_view const name = next(after);
    if (name.size() < 2 || name[0] != '/' || next(after) != "put") {
      continue;
    }
    while (after < clear.size() && (clear[after] == ' ' || clear[after] == '\t')) {
      ++after;
    }
    after += after < clear.size() && clear[after] == '\r' ? 1 : 0;
    after += after < clear.size() && clear[after] == '\n' ? 1 : 0;
    entries.push_back({begin, after, std::string(name.substr(1))});
    index = after;
  }
  return {};
}

} // namespace

std::string Type1FontProgram::decrypt(std::string_view cipher, uint16_t key) {
  std::string plain(cipher.size(), '\0');
  type1Decrypt(cipher, key, plain.data());
  return plain;
}

std::string Type1FontProgram::encrypt(std::string_view plain, uint16_t key) {
  std::string cipher(plain.size(), '\0');
  uint16_t r = key;
  for (size_t index = 0; index < plain.size(); ++index) {
    auto const c = static_cast<unsigned char>(static_cast<unsigned char>(plain[index]) ^ (r >> 8));
    cipher[index] = char(c);
    r = uint16_t((c + r) * 52845u + 22719u);
  }
  return cipher;
}

std::string_view Type1FontProgram::standardEncodingName(int code) {
  static char const* const kLow[] = {
      "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright",
      "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero",
      "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon",
      "less", "equal", "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I",
      "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
      "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "quoteleft", "a",
      "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s",
      "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde"};
  static std::pair<int, char const*> const kHigh[] = {
      {161, "exclamdown"}, {162, "cent"}, {163, "sterling"}, {164, "fraction"}, {165, "yen"},
      {166, "florin"}, {167, "section"}, {168, "currency"}, {169, "quotesingle"},
      {170, "quotedblleft"}, {171, "guillemotleft"}, {172, "guilsinglleft"},
      {173, "guilsinglright"}, {174, "fi"}, {175, "fl"}, {177, "endash"}, {178, "dagger"},
      {179, "daggerdbl"}, {180, "periodcentered"}, {182, "paragraph"}, {183, "bullet"},
      {184, "quotesinglbase"}, {185, "quotedblbase"}, {186, "quotedblright"},
      {187, "guillemotright"}, {188, "ellipsis"}, {189, "perthousand"}, {191, "questiondown"},
      {193, "grave"}, {194, "acute"}, {195, "circumflex"}, {196, "tilde"}, {197, "macron"},
      {198, "breve"}, {199, "dotaccent"}, {200, "dieresis"}, {202, "ring"}, {203, "cedilla"},
      {205, "hungarumlaut"}, {206, "ogonek"}, {207, "caron"}, {208, "emdash"}, {225, "AE"},
      {227, "ordfeminine"}, {232, "Lslash"}, {233, "Oslash"}, {234, "OE"}, {235, "ordmasculine"},
      {241, "ae"}, {245, "dotlessi"}, {248, "lslash"}, {249, "oslash"}, {250, "oe"},
      {251, "germandbls"}};
  if (code >= 32 && code <= 126) {
    return kLow[code - 32];
  }
  for (auto const& [number, name] : kHigh) {
    if (number == code) {
      return name;
    }
  }
  return {};
}

std::pair<std::unique_ptr<Type1FontProgram>, std::shared_ptr<hxc::BaseError<>>>
Type1FontProgram::parse(std::string_view file) {
  std::unique_ptr<Type1FontProgram> font(new Type1FontProgram);
  std::string cipher;
  std::string problem;
  if (!type1SplitFile(file, font->_clearText, cipher, problem)) {
    return {nullptr, type1Error(problem)};
  }
  font->_private = decrypt(cipher, kEexecKey).substr(4);
  std::string_view const text = font->_private;

  size_t const nameKey = type1FindToken(font->_clearText, "/FontName");
  if (nameKey != std::string::npos) {
    size_t const slash = type1SkipSpace(font->_clearText, nameKey + 9);
    if (slash < font->_clearText.size() && font->_clearText[slash] == '/') {
      font->_fontName = std::string(type1Token(font->_clearText, slash + 1));
    }
  }
  if (font->_fontName.empty()) {
    return {nullptr, type1Error("no /FontName")};
  }
  size_t const lenIV = type1FindToken(text, "/lenIV");
  if (lenIV != std::string::npos) {
    size_t index = type1SkipSpace(text, lenIV + 6);
    bool const negative = index < text.size() && text[index] == '-';
    size_t value = 0;
    index += negative ? 1 : 0;
    if (type1ReadCount(text, index, value) && value <= 64) {
      font->_lenIV = negative ? -1 : int(value);
    }
  }

  size_t const key = type1FindToken(text, "/CharStrings");
  if (key == std::string::npos) {
    return {nullptr, type1Error("no CharStrings")};
  }
  size_t index = type1SkipSpace(text, key + 12);
  font->_countBegin = index;
  size_t declared = 0;
  if (!type1ReadCount(text, index, declared)) {
    return {nullptr, type1Error("the CharStrings have no count")};
  }
  font->_countEnd = index;
  size_t const begin = type1FindToken(text, "begin", index);
  if (begin == std::string::npos) {
    return {nullptr, type1Error("the CharStrings dictionary does not begin")};
  }
  index = begin + 5;
  std::string plain; // a charstring decrypted
  while (true) {
    index = type1SkipSpace(text, index);
    if (index >= text.size()) {
      return {nullptr, type1Error("the CharStrings dictionary does not end")};
    }
    if (text[index] != '/') {
      break; // "end"
    }
    CharString entry;
    entry.begin = index;
    entry.name = std::string(type1Token(text, index + 1));
    index = type1SkipSpace(text, index + 1 + entry.name.size());
    size_t const readAt = index;
    if (entry.name.empty() || !type1ReadCount(text, index, entry.length)) {
      return {nullptr, type1Error("the charstring of /" + entry.name + " has no length at " +
                                  std::to_string(readAt))};
    }
    index = type1SkipSpace(text, index);
    std::string_view const readToken = type1Token(text, index);
    if (readToken.empty()) {
      return {nullptr, type1Error("the charstring of /" + entry.name + " is damaged")};
    }
    index += readToken.size() + 1; // one space after RD, then the bytes
    if (index > text.size() || entry.length > text.size() - index) {
      return {nullptr, type1Error("the charstring of /" + entry.name + " is cut short")};
    }
    entry.data = index;
    index = type1SkipSpace(text, index + entry.length);
    std::string_view token = type1Token(text, index);
    if (token.empty()) {
      return {nullptr, type1Error("the charstring of /" + entry.name + " does not end")};
    }
    index += token.size();
    if (token == "noaccess") {
      index = type1SkipSpace(text, index);
      token = type1Token(text, index);
      index += token.size();
    }
    entry.end = index;
    // Every charstring is read now: a damaged one makes the font unusable before it is used.
    std::vector<int> codes;
    if (!type1SeacCodes(type1PlainCharString(text.substr(entry.data, entry.length), font->_lenIV, plain), codes)) {
      return {nullptr, type1Error("the charstring of /" + entry.name + " runs past its end")};
    }
    for (int const code : codes) {
      if (std::string_view const component = standardEncodingName(code); !component.empty()) {
        entry.components.emplace_back(component);
      }
    }
    font->_indexes.emplace(entry.name, font->_charStrings.size());
    font->_charStrings.push_back(std::move(entry));
  }
  if (font->_charStrings.empty()) {
    return {nullptr, type1Error("the CharStrings dictionary is empty")};
  }
  // Subrs that cannot be read apart are kept whole in every subset (the font may still load).
  size_t const subrs = type1FindToken(text, "/Subrs");
  if (subrs != std::string::npos && subrs < key &&
      !type1ReadSubrs(text, subrs, font->_subrsCountBegin, font->_subrsCountEnd, font->_subrs)) {
    font->_subrs.clear();
  }
  font->_encodingEntries = type1EncodingEntries(font->_clearText);
  // What follows the private part's closefile (the trailer's zeros, decrypted) is not the font's.
  size_t const closefile = type1FindToken(text, "closefile", index);
  if (closefile != std::string::npos) {
    font->_private.resize(closefile + 9);
    font->_private += '\n';
  }
  return {std::move(font), nullptr};
}

std::vector<std::string> Type1FontProgram::glyphNames() const {
  std::vector<std::string> names;
  names.reserve(_charStrings.size());
  for (CharString const& entry : _charStrings) {
    names.push_back(entry.name);
  }
  return names;
}

bool Type1FontProgram::hasGlyph(std::string const& name) const {
  return _indexes.find(name) != _indexes.end();
}

void Type1FontProgram::addSubrEdits(std::vector<bool> const& keptCharStrings, std::vector<Edit>& edits) const {
  if (_subrs.empty()) {
    return;
  }
  Type1SubrWalk walk(_private, _lenIV, _subrs);
  std::string plain;
  for (size_t index = 0; index < _charStrings.size(); ++index) {
    if (!keptCharStrings[index]) {
      continue;
    }
    CharString const& entry = _charStrings[index];
    if (!walk.walk(type1PlainCharString(std::string_view(_private).substr(entry.data, entry.length), _lenIV, plain))) {
      return; // a call not followed: every Subr stays
    }
  }
  // Flex and hint replacement call Subrs 0 to 3 from the interpreter's own OtherSubrs.
  constexpr size_t kAlwaysKept = 4;
  std::vector<bool> used = walk.used();
  size_t last = 0;
  for (size_t number = 0; number < used.size(); ++number) {
    if (number < kAlwaysKept || used[number]) {
      used[number] = _subrs[number].begin != 0;
      last = number;
    }
  }
  edits.push_back({_subrsCountBegin, _subrsCountEnd, std::to_string(last + 1)});
  // An entry not kept goes with the space up to the next entry: the array keeps only what is
  // called, its other elements never set (and never called).
  size_t dropFrom = std::string::npos;
  for (size_t number = 0; number < _subrs.size(); ++number) {
    Subr const& subr = _subrs[number];
    if (subr.begin == 0) {
      continue;
    }
    if (dropFrom != std::string::npos) {
      edits.push_back({dropFrom, subr.begin, std::string()});
      dropFrom = std::string::npos;
    }
    if (!used[number]) {
      dropFrom = subr.begin;
      if (number > last) {
        // The last entries: up to the end of the last one, so that what closes the array stays.
        size_t end = subr.end;
        for (size_t later = number + 1; later < _subrs.size(); ++later) {
          end = std::max(end, _subrs[later].end);
        }
        edits.push_back({dropFrom, end, std::string()});
        return;
      }
    }
  }
}

Type1FontProgram::Subset Type1FontProgram::subset(std::set<std::string> const& glyphs,
                                                  std::string_view tag) const {
  Subset result;
  std::vector<bool> kept(_charStrings.size(), false);
  std::vector<std::string> pending(glyphs.begin(), glyphs.end());
  pending.push_back(".notdef");
  while (!pending.empty()) {
    std::string const name = std::move(pending.back());
    pending.pop_back();
    auto const index = _indexes.find(name);
    if (index == _indexes.end() || kept[index->second]) {
      continue;
    }
    kept[index->second] = true;
    for (std::string const& component : _charStrings[index->second].components) {
      pending.push_back(component);
    }
  }

  // The private part with these pieces replaced, in their order.
  std::vector<Edit> edits;
  size_t const count = size_t(std::count(kept.begin(), kept.end(), true));
  edits.push_back({_countBegin, _countEnd, std::to_string(count)});
  std::string entries;
  for (size_t index = 0; index < _charStrings.size(); ++index) {
    if (kept[index]) {
      CharString const& entry = _charStrings[index];
      entries.append(_private, entry.begin, entry.end - entry.begin);
      entries += '\n';
      result.glyphs.insert(entry.name);
    }
  }
  edits.push_back({_charStrings.front().begin, _charStrings.back().end, std::move(entries)});
  addSubrEdits(kept, edits);
  std::sort(edits.begin(), edits.end(), [](Edit const& a, Edit const& b) { return a.begin < b.begin; });
  std::string plain;
  size_t at = 0;
  for (Edit const& edit : edits) {
    plain.append(_private, at, edit.begin - at);
    plain += edit.text;
    at = edit.end;
  }
  plain.append(_private, at, std::string::npos);

  // Four leading bytes chosen so that the encrypted part cannot be taken for hexadecimal
  // (its first byte no space, its first four not all hex digits).
  std::string cipher;
  for (unsigned seed = 0; seed < 256; ++seed) {
    std::string const lead = {char(seed), char(seed), char(seed), char(seed)};
    cipher = encrypt(lead + plain, kEexecKey);
    bool const allHex = std::all_of(cipher.begin(), cipher.begin() + 4,
                                    [](char byte) { return hxc::hexDigitValue(byte) >= 0; });
    if (!type1IsSpace(cipher[0]) && !allHex) {
      break;
    }
  }

  // The clear text renamed, its encoding left with the kept glyphs' codes alone.
  std::vector<Edit> clearEdits;
  size_t const nameKey = type1FindToken(_clearText, "/FontName");
  size_t const slash = type1SkipSpace(_clearText, nameKey + 9);
  if (!tag.empty()) {
    clearEdits.push_back({slash + 1, slash + 1, std::string(tag) + "+"});
  }
  for (EncodingEntry const& entry : _encodingEntries) {
    if (!result.glyphs.contains(entry.name)) {
      clearEdits.push_back({entry.begin, entry.end, std::string()});
    }
  }
  std::sort(clearEdits.begin(), clearEdits.end(),
            [](Edit const& a, Edit const& b) { return a.begin < b.begin; });
  std::string clear;
  at = 0;
  for (Edit const& edit : clearEdits) {
    if (edit.begin < at) {
      continue; // within an entry already left out (a name in a damaged encoding)
    }
    clear.append(_clearText, at, edit.begin - at);
    clear += edit.text;
    at = edit.end;
  }
  clear.append(_clearText, at, std::string::npos);

  result.bytes = clear + cipher;
  result.length1 = clear.size();
  result.length2 = cipher.size();
  std::string trailer;
  for (int line = 0; line < 8; ++line) {
    trailer += std::string(64, '0') + "\n";
  }
  trailer += "cleartomark\n";
  result.length3 = trailer.size();
  result.bytes += trailer;
  return result;
}

} // namespace hxt::coregraphics
