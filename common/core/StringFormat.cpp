// hxc::sprintF: cutting formats into segments and formatting one checked conversion per
// segment through the system's snprintf.
//
// Stateless; any thread. Each call works on its own copies of the format and arguments.
#include "common/core/StringFormat.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include <sys/types.h>

namespace hxc {

namespace {

enum class Length { None, HH, H, L, LL, J, Z, T, BigL };

enum class Family { Integer, Floating, Text, Pointer, Unknown };

enum class Problem { None, Incomplete, Unsupported, Unknown, TooWide };

// One conversion as the C formatted-print grammar reads it:
// '%' [N$] [flags] [width | *[N$]] [. [precision | *[N$]]] [length] letter.
struct Conversion {
  size_t begin = 0; // byte offset of the '%'
  size_t end = 0;   // byte offset just after the letter (after its whole UTF-8 sequence)
  std::string flags;
  bool hasPrecision = false;
  bool takesExtraValue = false; // a "*" field or a positional "N$"
  uint64_t width = 0;
  uint64_t precision = 0;
  Length length = Length::None;
  char letter = 0;
  Family family = Family::Unknown;
  Problem problem = Problem::None;
};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isFlag(char c) {
  return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\'';
}

bool isOneOf(char c, char const* set) {
  return c != '\0' && std::strchr(set, c) != nullptr;
}

// Reads digits at i; the value saturates just above kMaxFormatFieldWidth.
uint64_t readNumber(std::string const& bytes, size_t& i) {
  uint64_t value = 0;
  while (i < bytes.size() && isDigit(bytes[i])) {
    if (value <= kMaxFormatFieldWidth) {
      value = value * 10 + static_cast<uint64_t>(bytes[i] - '0');
    }
    ++i;
  }
  return value;
}

// Skips a positional "N$" at i; true when there was one.
bool skipPosition(std::string const& bytes, size_t& i) {
  size_t j = i;
  (void)readNumber(bytes, j);
  if (j > i && j < bytes.size() && bytes[j] == '$') {
    i = j + 1;
    return true;
  }
  return false;
}

// Skips a "*" or "*N$" field at i; true when there was one.
bool skipStarField(std::string const& bytes, size_t& i) {
  if (i >= bytes.size() || bytes[i] != '*') {
    return false;
  }
  ++i;
  (void)skipPosition(bytes, i);
  return true;
}

Length readLength(std::string const& bytes, size_t& i) {
  auto const at = [&](size_t k) { return k < bytes.size() ? bytes[k] : '\0'; };
  char const c = at(i);
  if ((c == 'h' || c == 'l') && at(i + 1) == c) {
    i += 2;
    return c == 'h' ? Length::HH : Length::LL;
  }
  Length length = Length::None;
  switch (c) {
  case 'h':
    length = Length::H;
    break;
  case 'l':
    length = Length::L;
    break;
  case 'q':
    length = Length::LL;
    break;
  case 'j':
    length = Length::J;
    break;
  case 'z':
    length = Length::Z;
    break;
  case 't':
    length = Length::T;
    break;
  case 'L':
    length = Length::BigL;
    break;
  default:
    return Length::None;
  }
  ++i;
  return length;
}

Family familyOfLetter(char letter) {
  if (isOneOf(letter, "diouxXc")) {
    return Family::Integer;
  }
  if (isOneOf(letter, "eEfFgGaA")) {
    return Family::Floating;
  }
  if (letter == 's') {
    return Family::Text;
  }
  if (letter == 'p') {
    return Family::Pointer;
  }
  return Family::Unknown;
}

// Whether the flags, precision and length modifier are ones the C standard defines for the
// letter; any other combination is undefined there and is refused here.
bool isDefinedCombination(Conversion const& c) {
  for (char const flag : c.flags) {
    if ((flag == '#' && !isOneOf(c.letter, "oxXaAeEfFgG")) ||
        (flag == '0' && !isOneOf(c.letter, "diouxXaAeEfFgG")) ||
        (flag == '\'' && !isOneOf(c.letter, "diufFgG"))) {
      return false;
    }
  }
  if (c.hasPrecision && (c.letter == 'c' || c.letter == 'p')) {
    return false;
  }
  switch (c.family) {
  case Family::Integer:
    return c.letter == 'c' ? c.length == Length::None : c.length != Length::BigL;
  case Family::Floating:
    return c.length == Length::None || c.length == Length::L || c.length == Length::BigL;
  default:
    return c.length == Length::None;
  }
}

// The number of bytes of the UTF-8 sequence that begins with lead.
size_t sequenceLength(char lead) {
  auto const byte = static_cast<unsigned char>(lead);
  return byte < 0xC0 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
}

Problem problemOf(Conversion const& c) {
  if (c.takesExtraValue || c.letter == 'n') {
    return Problem::Unsupported;
  }
  if (c.family == Family::Unknown) {
    return Problem::Unknown;
  }
  if (!isDefinedCombination(c)) {
    return Problem::Unsupported;
  }
  if (c.width > kMaxFormatFieldWidth || c.precision > kMaxFormatFieldWidth) {
    return Problem::TooWide;
  }
  return Problem::None;
}

Conversion parseConversion(std::string const& bytes, size_t percent) {
  Conversion c;
  c.begin = percent;
  size_t i = percent + 1;
  c.takesExtraValue = skipPosition(bytes, i);
  while (i < bytes.size() && isFlag(bytes[i])) {
    c.flags += bytes[i++];
  }
  if (skipStarField(bytes, i)) {
    c.takesExtraValue = true;
  } else {
    c.width = readNumber(bytes, i);
  }
  if (i < bytes.size() && bytes[i] == '.') {
    ++i;
    c.hasPrecision = true;
    if (skipStarField(bytes, i)) {
      c.takesExtraValue = true;
    } else {
      c.precision = readNumber(bytes, i);
    }
  }
  c.length = readLength(bytes, i);
  if (i >= bytes.size()) {
    c.end = bytes.size();
    c.problem = Problem::Incomplete;
    return c;
  }
  c.letter = bytes[i];
  c.end = std::min(bytes.size(), i + sequenceLength(c.letter));
  c.family = familyOfLetter(c.letter);
  c.problem = problemOf(c);
  return c;
}

// Writes "%!", the conversion text after its '%', and the reason in parentheses.
void appendMarker(std::string& out, std::string const& bytes, Conversion const& c,
                  char const* reason) {
  out += "%!";
  out.append(bytes, c.begin + 1, c.end - c.begin - 1);
  out += '(';
  out += reason;
  out += ')';
}

// Formats one value with one conversion text through the system formatter.
template <typename V>
void appendFormatted(std::string& out, std::string const& bytes, Conversion const& c, V value) {
  std::string const spec = bytes.substr(c.begin, c.end - c.begin);
  int const n = std::snprintf(nullptr, 0, spec.c_str(), value);
  if (n < 0) {
    appendMarker(out, bytes, c, "failed");
    return;
  }
  size_t const at = out.size();
  out.resize(at + static_cast<size_t>(n) + 1);
  std::snprintf(out.data() + at, static_cast<size_t>(n) + 1, spec.c_str(), value);
  out.resize(at + static_cast<size_t>(n));
}

// Passes the integer as the signed type S or the unsigned type U, whichever the conversion
// reads; converting the bits is exactly what a correct caller's cast would do.
template <typename S, typename U>
void appendIntegerAs(std::string& out, std::string const& bytes, Conversion const& c,
                     uint64_t bits) {
  if (c.letter == 'd' || c.letter == 'i') {
    appendFormatted(out, bytes, c, static_cast<S>(bits));
  } else {
    appendFormatted(out, bytes, c, static_cast<U>(bits));
  }
}

void appendInteger(std::string& out, std::string const& bytes, Conversion const& c, uint64_t bits) {
  switch (c.length) {
  case Length::HH:
    appendIntegerAs<signed char, unsigned char>(out, bytes, c, bits);
    break;
  case Length::H:
    appendIntegerAs<short, unsigned short>(out, bytes, c, bits);
    break;
  case Length::L:
    appendIntegerAs<long, unsigned long>(out, bytes, c, bits);
    break;
  case Length::LL:
    appendIntegerAs<long long, unsigned long long>(out, bytes, c, bits);
    break;
  case Length::J:
    appendIntegerAs<intmax_t, uintmax_t>(out, bytes, c, bits);
    break;
  case Length::Z:
    appendIntegerAs<ssize_t, size_t>(out, bytes, c, bits);
    break;
  case Length::T:
    appendIntegerAs<ptrdiff_t, std::make_unsigned_t<ptrdiff_t>>(out, bytes, c, bits);
    break;
  default:
    appendIntegerAs<int, unsigned>(out, bytes, c, bits);
    break;
  }
}

char const* kindName(FormatArgument::Kind kind) {
  switch (kind) {
  case FormatArgument::Kind::Integer:
    return "integer";
  case FormatArgument::Kind::Floating:
    return "double";
  case FormatArgument::Kind::StringValue:
    return "String";
  case FormatArgument::Kind::Text:
    return "text";
  default:
    return "pointer";
  }
}

bool isText(FormatArgument const& a) {
  return a.kind == FormatArgument::Kind::StringValue || a.kind == FormatArgument::Kind::Text;
}

// Formats a well-formed conversion; false when the argument's kind does not suit it.
bool appendValue(std::string& out, std::string const& bytes, Conversion const& c,
                 FormatArgument const& a) {
  switch (c.family) {
  case Family::Integer:
    if (a.kind != FormatArgument::Kind::Integer) {
      return false;
    }
    appendInteger(out, bytes, c, a.integerBits);
    return true;
  case Family::Floating:
    if (a.kind != FormatArgument::Kind::Floating) {
      return false;
    }
    if (c.length == Length::BigL) {
      appendFormatted(out, bytes, c, a.floating);
    } else {
      appendFormatted(out, bytes, c, static_cast<double>(a.floating));
    }
    return true;
  case Family::Text: {
    if (!isText(a)) {
      return false;
    }
    char const* const text = a.text != nullptr ? a.text : "(null)";
    if (c.end - c.begin == 2) {
      // A bare "%s" copies the bytes, embedded NULs included.
      out.append(text, a.text != nullptr ? a.textLength : std::strlen(text));
    } else {
      appendFormatted(out, bytes, c, text);
    }
    return true;
  }
  default:
    if (a.kind == FormatArgument::Kind::Pointer) {
      appendFormatted(out, bytes, c, a.pointer);
      return true;
    }
    if (a.kind == FormatArgument::Kind::Text) {
      appendFormatted(out, bytes, c, static_cast<void const*>(a.text));
      return true;
    }
    return false;
  }
}

void appendConversion(std::string& out, std::string const& bytes, Conversion const& c,
                      FormatArgument const& a) {
  switch (c.problem) {
  case Problem::Incomplete:
    appendMarker(out, bytes, c, "incomplete");
    return;
  case Problem::Unsupported:
    appendMarker(out, bytes, c, "unsupported");
    return;
  case Problem::Unknown:
    appendMarker(out, bytes, c, "unknown");
    return;
  case Problem::TooWide:
    appendMarker(out, bytes, c, "too wide");
    return;
  default:
    break;
  }
  if (!appendValue(out, bytes, c, a)) {
    appendMarker(out, bytes, c, kindName(a.kind));
  }
}

// Copies literal text from i on, "%%" as "%". With stopAtConversion, stops at the first
// other '%' that is not the last byte and returns its offset; otherwise copies every other
// '%' as it is. Returns npos when the end was reached.
size_t appendLiteral(std::string& out, std::string const& bytes, size_t i, bool stopAtConversion) {
  while (i < bytes.size()) {
    char const c = bytes[i];
    if (c != '%' || i + 1 == bytes.size()) {
      out += c;
      ++i;
    } else if (bytes[i + 1] == '%') {
      out += '%';
      i += 2;
    } else if (stopAtConversion) {
      return i;
    } else {
      out += c;
      ++i;
    }
  }
  return std::string::npos;
}

} // namespace

FormatArgument makeFormatArgument(char const* text) {
  FormatArgument argument;
  argument.kind = FormatArgument::Kind::Text;
  argument.text = text;
  argument.textLength = text != nullptr ? std::strlen(text) : 0;
  return argument;
}

FormatArgument makeFormatArgument(std::string const& text) {
  FormatArgument argument;
  argument.kind = FormatArgument::Kind::Text;
  argument.text = text.c_str();
  argument.textLength = text.size();
  return argument;
}

FormatArgument makeFormatArgument(void const* pointer) {
  FormatArgument argument;
  argument.kind = FormatArgument::Kind::Pointer;
  argument.pointer = pointer;
  return argument;
}

std::vector<String> formatStringSegments(String const& format) {
  // A private UTF-32 copy, so that "%@" can be rewritten in place and the segments can
  // share it as substrings.
  String copy(format);
  copy.prepareToMutate();
  auto const length = static_cast<int64_t>(copy.length());
  std::vector<uint64_t> conversions;
  for (int64_t i = 0; i < length - 1;) {
    if (copy.at(static_cast<uint64_t>(i)) != U'%') {
      ++i;
      continue;
    }
    char32_t const next = copy.at(static_cast<uint64_t>(i + 1));
    if (next == U'%') {
      i += 2;
      continue;
    }
    if (next == U'@') {
      copy[static_cast<uint64_t>(i + 1)] = U's';
    }
    conversions.push_back(static_cast<uint64_t>(i));
    ++i;
  }
  std::vector<String> segments;
  segments.reserve(conversions.empty() ? 1 : conversions.size());
  uint64_t start = 0;
  for (size_t k = 1; k < conversions.size(); ++k) {
    segments.push_back(copy.substring(start, conversions[k] - start));
    start = conversions[k];
  }
  segments.push_back(copy.substring(start, static_cast<uint64_t>(length) - start));
  return segments;
}

String formatSegmentWithArgument(String const& segment, FormatArgument const& argument) {
  std::string const bytes = segment.getStdString();
  std::string out;
  out.reserve(bytes.size() + 16);
  size_t const percent = appendLiteral(out, bytes, 0, true);
  if (percent != std::string::npos) {
    Conversion const conversion = parseConversion(bytes, percent);
    appendConversion(out, bytes, conversion, argument);
    (void)appendLiteral(out, bytes, conversion.end, false);
  }
  return String(out);
}

String sprintFCoreSegment(std::vector<String> const& segments, uint64_t index,
                          String const& value) {
  if (index >= segments.size()) {
    return String("!(Missing)");
  }
  std::string const bytes = value.getStdString();
  FormatArgument argument;
  argument.kind = FormatArgument::Kind::StringValue;
  argument.text = bytes.c_str();
  argument.textLength = bytes.size();
  return formatSegmentWithArgument(segments[index], argument);
}

void sprintFIterate(String& result, std::vector<String> const& segments, uint64_t index) {
  for (; index < segments.size(); ++index) {
    result.appendString(segments[index]);
  }
}

} // namespace hxc
