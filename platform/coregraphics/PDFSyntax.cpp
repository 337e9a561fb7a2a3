// The lexical pieces of a PDF file: see PDFSyntax.h.
#include "platform/coregraphics/PDFSyntax.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "common/core/HexDigit.h"

namespace hxt::coregraphics {

namespace {

// Writes the small pieces of PDF syntax (numbers, names, strings, dates, width arrays and
// ToUnicode maps) as bytes, mostly appended to a caller's string. Numbers are scaled to integers
// first and then written digit by digit, so neither locale nor exponent notation can enter the
// output. Text goes from UTF-8 to code points, then to PDFDocEncoding or UTF-16BE, and last to a
// literal or hexadecimal string. The map and width writers build on these pieces and shorten their
// output by joining consecutive codes. Nothing here keeps state between calls.
constexpr int64_t kPDFSyntaxPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
// Beyond this magnitude the scaled value would no longer be an exact integer of a double.
constexpr double kPDFSyntaxLargest = 1e12;

char const kPDFSyntaxHexDigits[] = "0123456789ABCDEF";

// Writes the digits of the value, zero-padded to at least minimumDigits, at `out`; returns the end.
char* writePDFUnsigned(char* out, uint64_t value, int minimumDigits) {
  // A 64-bit value has at most 20 digits; minimumDigits must not exceed the 24 places here.
  char digits[24];
  int count = 0;
  // Digits come out lowest first and are copied back in reverse below. The do loop gives zero its
  // one digit.
  do {
    digits[count++] = char('0' + value % 10);
    value /= 10;
  } while (value != 0 || count < minimumDigits);
  while (count > 0) {
    *out++ = digits[--count];
  }
  return out;
}

void appendPDFUnsigned(std::string& out, uint64_t value, int minimumDigits) {
  char digits[24];
  out.append(digits, static_cast<std::size_t>(writePDFUnsigned(digits, value, minimumDigits) - digits));
}

// Tells whether a byte may stand as it is in a name. '#' may not, because it opens an escape;
// delimiters and white space would end the name.
bool isPDFRegularNameByte(unsigned char byte) {
  if (byte <= 0x20 || byte >= 0x7F || byte == '#') {
    return false;
  }
  switch (byte) {
  case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
    return false;
  default:
    return true;
  }
}

// Decodes one UTF-8 sequence at `index`, advancing it; U+FFFD for a malformed one.
char32_t decodePDFSyntaxUTF8(std::string_view text, size_t& index) {
  auto const lead = static_cast<unsigned char>(text[index++]);
  if (lead < 0x80) {
    return lead;
  }
  // The number of continuation bytes, or -1 for a byte that cannot lead: a continuation byte, C0
  // and C1 (which only start overlong forms), and F5 upward (beyond U+10FFFF).
  int const extra = lead >= 0xF5 ? -1 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
  if (extra < 0) {
    return U'\uFFFD';
  }
  // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three continuation
  // bytes.
  char32_t value = lead & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    // The offending byte is not consumed, so decoding resumes with it: E2 82 41 gives U+FFFD and
    // then "A".
    if (index >= text.size() || (static_cast<unsigned char>(text[index]) & 0xC0) != 0x80) {
      return U'\uFFFD';
    }
    value = (value << 6) | (static_cast<unsigned char>(text[index++]) & 0x3F);
  }
  // Two-byte overlong forms need no test here, as their lead bytes were refused above.
  bool const overlong = (extra == 2 && value < 0x800) || (extra == 3 && value < 0x10000);
  if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return U'\uFFFD';
  }
  return value;
}

// High byte first, the big-endian order that PDF text strings and ToUnicode targets use.
void appendPDFSyntaxUnit(std::string& bytes, uint32_t unit) {
  bytes += char(unit >> 8);
  bytes += char(unit & 0xFF);
}

} // namespace

void appendPDFInteger(std::string& out, int64_t value) {
  if (value < 0) {
    out += '-';
    // Negating in unsigned arithmetic also holds for the smallest int64_t, whose magnitude has no
    // signed counterpart.
    appendPDFUnsigned(out, uint64_t(0) - uint64_t(value), 1);
  } else {
    appendPDFUnsigned(out, uint64_t(value), 1);
  }
}

namespace {

// The number of decimal digits of the value (1 for 0).
[[gnu::always_inline]] inline int pdfSyntaxDigitCount(uint64_t value) {
  int count = 1;
  // The limit on count ends the loop at 20 digits, where the next power of ten would no longer fit
  // 64 bits.
  for (uint64_t limit = 10; count < 20 && value >= limit; limit *= 10) {
    ++count;
  }
  return count;
}

// Writes the value's digits at `out` (exactly `count` of them, zero-padded); returns the end.
[[gnu::always_inline]] inline char* writePDFSyntaxDigits(char* out, uint64_t value, int count) {
  // Each number from 00 to 99 as two characters, so one division yields two digits.
  static char const kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";
  // Filled from the end backwards, which puts the zero padding in front: value 7 with count 3
  // gives "007".
  char* const end = out + count;
  char* at = end;
  while (at - out >= 2) {
    unsigned const pair = unsigned(value % 100);
    value /= 100;
    at -= 2;
    at[0] = kPairs[2 * pair];
    at[1] = kPairs[2 * pair + 1];
  }
  // One place is left over when count is odd.
  if (at > out) {
    *--at = char('0' + value % 10);
  }
  return end;
}

// The magnitude of a number scaled by 10^Decimals, its integer part and its fraction without
// trailing zeros; the power is a constant so that the divisions are multiplications.
template <int Decimals>
char* writePDFSyntaxScaled(char* out, uint64_t magnitude) {
  constexpr uint64_t kPower = uint64_t(kPDFSyntaxPowers[Decimals]);
  uint64_t const whole = magnitude / kPower;
  out = writePDFSyntaxDigits(out, whole, pdfSyntaxDigitCount(whole));
  if constexpr (Decimals > 0) {
    // For 1250 at two decimals the whole part is 12 and the fraction 50; dropping its zero leaves
    // 5 in one digit, so "12.5". For 5 the fraction keeps two digits, so "0.05".
    uint64_t fraction = magnitude - whole * kPower;
    if (fraction != 0) {
      int digits = Decimals;
      while (fraction % 10 == 0) {
        fraction /= 10;
        digits -= 1;
      }
      *out++ = '.';
      out = writePDFSyntaxDigits(out, fraction, digits);
    }
  }
  return out;
}

} // namespace

// Writes scaled / 10^decimals without a terminator and returns the end; the caller provides the
// room.
char* writePDFScaled(char* out, int64_t scaled, int decimals) {
  // Answered before the sign is looked at; a tiny negative number that rounded to zero arrives
  // here as plain 0, so "-0" is never written.
  if (scaled == 0) {
    *out++ = '0';
    return out;
  }
  uint64_t const magnitude = scaled < 0 ? uint64_t(0) - uint64_t(scaled) : uint64_t(scaled);
  if (scaled < 0) {
    *out++ = '-';
  }
  switch (decimals) {
  case 0: return writePDFSyntaxScaled<0>(out, magnitude);
  case 1: return writePDFSyntaxScaled<1>(out, magnitude);
  case 2: return writePDFSyntaxScaled<2>(out, magnitude);
  case 3: return writePDFSyntaxScaled<3>(out, magnitude);
  case 4: return writePDFSyntaxScaled<4>(out, magnitude);
  case 5: return writePDFSyntaxScaled<5>(out, magnitude);
  // Six decimals, and also any count outside 0 to 5; writePDFNumber clamps its own count
  // beforehand.
  default: return writePDFSyntaxScaled<6>(out, magnitude);
  }
}

char* writePDFNumber(char* out, double value, int decimals) {
  decimals = std::clamp(decimals, 0, 6);
  // PDF has no notation for infinity or NaN, and converting either to an integer is undefined.
  // Infinity thus becomes 0 and not the largest number.
  if (!std::isfinite(value)) {
    value = 0.0;
  }
  value = std::clamp(value, -kPDFSyntaxLargest, kPDFSyntaxLargest);
  // Whole and below 1e18 in magnitude: exactly what llround gives.
  auto const scaled = static_cast<int64_t>(pdfRoundedHalfAway(value * double(kPDFSyntaxPowers[decimals])));
  return writePDFScaled(out, scaled, decimals);
}

void appendPDFNumber(std::string& out, double value, int decimals) {
  char text[kPDFNumberLongest];
  out.append(text, static_cast<std::size_t>(writePDFNumber(text, value, decimals) - text));
}

// Gives the entries without the enclosing << and >>, so the caller can add its own before closing
// the dictionary. The corners are written in the order given.
std::string pdfFormDictionaryHead(double minX, double minY, double maxX, double maxY) {
  std::string head = "/Type /XObject /Subtype /Form /BBox [";
  appendPDFNumber(head, minX);
  head += ' ';
  appendPDFNumber(head, minY);
  head += ' ';
  appendPDFNumber(head, maxX);
  head += ' ';
  appendPDFNumber(head, maxY);
  head += ']';
  return head;
}

std::string pdfNumber(double value, int decimals) {
  std::string out;
  appendPDFNumber(out, value, decimals);
  return out;
}

// Takes the name without its slash; "A B" becomes "/A#20B".
void appendPDFName(std::string& out, std::string_view name) {
  out += '/';
  for (char const character : name) {
    auto const byte = static_cast<unsigned char>(character);
    if (isPDFRegularNameByte(byte)) {
      out += character;
    } else {
      out += '#';
      out += kPDFSyntaxHexDigits[byte >> 4];
      out += kPDFSyntaxHexDigits[byte & 0xF];
    }
  }
}

void appendPDFLiteralString(std::string& out, std::string_view bytes) {
  out += '(';
  for (char const character : bytes) {
    auto const byte = static_cast<unsigned char>(character);
    // Parentheses are escaped even when balanced, so the text need not be searched for pairs.
    if (character == '(' || character == ')' || character == '\\') {
      out += '\\';
      out += character;
    } else if (byte < 0x20 || byte == 0x7F) {
      // Control bytes take three octal digits in full, so a digit that follows is not read as part
      // of the escape: a line feed before "1" gives \0121. A raw carriage return would be read
      // back as a line feed.
      out += '\\';
      out += char('0' + (byte >> 6));
      out += char('0' + ((byte >> 3) & 7));
      out += char('0' + (byte & 7));
    } else {
      out += character;
    }
  }
  out += ')';
}

void appendPDFHexString(std::string& out, std::string_view bytes) {
  out += '<';
  for (char const character : bytes) {
    auto const byte = static_cast<unsigned char>(character);
    out += kPDFSyntaxHexDigits[byte >> 4];
    out += kPDFSyntaxHexDigits[byte & 0xF];
  }
  out += '>';
}

namespace {

// Whether `text` and `next` are single UTF-16 units and `next` is `text` with its last byte
// one higher (the step of a bfrange's target). Ranges of longer texts (ligatures, surrogate
// pairs) are left out: readers have not always stepped those alike.
bool pdfToUnicodeFollows(std::string_view text, std::string_view next) {
  // The texts are hexadecimal, so four characters make one unit. The first two are compared as
  // characters: "0041" and "0042" follow each other, "00ff" and "0100" do not.
  if (text.size() != 4 || next.size() != 4 || text.substr(0, 2) != next.substr(0, 2)) {
    return false;
  }
  auto byteAtEnd = [](std::string_view hex) {
    int const high = hxc::hexDigitValue(hex[hex.size() - 2]);
    int const low = hxc::hexDigitValue(hex.back());
    return high < 0 || low < 0 ? -1 : high * 16 + low;
  };
  int const last = byteAtEnd(text);
  // An unreadable digit gives -1, which the test on last keeps from matching a next byte of 00.
  return last >= 0 && byteAtEnd(next) == last + 1;
}

// The width has to agree with the codespace range of the map: one byte, or two for any other
// codeBytes. Higher bits of the code are dropped.
void appendPDFToUnicodeCode(std::string& cmap, int codeBytes, uint32_t code) {
  std::string codeText;
  if (codeBytes != 1) {
    codeText += char((code >> 8) & 0xFF);
  }
  codeText += char(code & 0xFF);
  appendPDFHexString(cmap, codeText);
}

} // namespace

std::string pdfToUnicodeCMap(int codeBytes,
                             std::vector<std::pair<uint32_t, std::string>> const& hexTexts) {
  std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n";
  cmap += codeBytes == 1 ? "1 begincodespacerange\n<00> <ff>\nendcodespacerange\n"
                         : "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // Consecutive codes (of one first byte) whose one-unit texts go up by one in their last byte
  // form a range, written as its first code, its last and the first text; the others stay single.
  struct Range {
    // Positions in hexTexts, not codes; both ends are included.
    size_t first;
    size_t last;
  };
  std::vector<Range> ranges;
  std::vector<size_t> singles;
  // Compares neighbours only, so ranges are found when the codes come in ascending order; in any
  // other order the entries are still written, but singly. Codes 41 to 43 with texts 0041 to 0043
  // become "<41> <43> <0041>".
  for (size_t index = 0; index < hexTexts.size();) {
    size_t last = index;
    while (last + 1 < hexTexts.size() && hexTexts[last + 1].first == hexTexts[last].first + 1 &&
           (hexTexts[last + 1].first & 0xFF) != 0 &&
           pdfToUnicodeFollows(hexTexts[last].second, hexTexts[last + 1].second)) {
      ++last;
    }
    if (last > index) {
      ranges.push_back({index, last});
    } else {
      singles.push_back(index);
    }
    index = last + 1;
  }
  // The CMap format allows at most 100 entries in a section, so 250 ranges give sections of 100,
  // 100 and 50. Without ranges no section is written.
  for (size_t start = 0; start < ranges.size(); start += 100) {
    size_t const end = std::min(ranges.size(), start + 100);
    appendPDFInteger(cmap, int64_t(end - start));
    cmap += " beginbfrange\n";
    for (size_t index = start; index < end; ++index) {
      appendPDFToUnicodeCode(cmap, codeBytes, hexTexts[ranges[index].first].first);
      cmap += ' ';
      appendPDFToUnicodeCode(cmap, codeBytes, hexTexts[ranges[index].last].first);
      cmap += " <" + hexTexts[ranges[index].first].second + ">\n";
    }
    cmap += "endbfrange\n";
  }
  for (size_t start = 0; start < singles.size(); start += 100) {
    size_t const end = std::min(singles.size(), start + 100);
    appendPDFInteger(cmap, int64_t(end - start));
    cmap += " beginbfchar\n";
    for (size_t index = start; index < end; ++index) {
      appendPDFToUnicodeCode(cmap, codeBytes, hexTexts[singles[index]].first);
      cmap += " <" + hexTexts[singles[index]].second + ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return cmap;
}

// Builds the W array of a CID font in its two forms, "first last width" and "first [w1 w2 ...]".
// CIDs 1 to 3 of width 500, then 4 of 600 and 5 of 250, give "[1 3 500 4 [600 250]]".
std::string pdfCIDWidths(std::map<uint32_t, double> const& widths) {
  // Runs of consecutive CIDs, each a list of (CID, width as written).
  std::vector<std::vector<std::pair<uint32_t, std::string>>> runs;
  for (auto const& [cid, width] : widths) {
    std::string number;
    // Widths are compared as written, so two that differ only beyond the second decimal count as
    // equal.
    appendPDFNumber(number, width, 2);
    // A gap in the CIDs starts a new run, since neither form can skip one. The map's order makes
    // the CIDs ascend.
    if (runs.empty() || runs.back().back().first + 1 != cid) {
      runs.emplace_back();
    }
    runs.back().emplace_back(cid, std::move(number));
  }
  std::string text = "[";
  for (auto const& run : runs) {
    size_t index = 0;
    bool open = false; // a "first [..." list is being written
    while (index < run.size()) {
      size_t same = index + 1;
      while (same < run.size() && run[same].second == run[index].second) {
        ++same;
      }
      // From three equal widths on, the range form is used, and an open list has to be closed
      // before it. Two equal widths stay in the list.
      if (same - index >= 3) {
        text += open ? "] " : "";
        open = false;
        appendPDFInteger(text, run[index].first);
        text += ' ';
        appendPDFInteger(text, run[same - 1].first);
        text += ' ' + run[index].second + ' ';
        index = same;
        continue;
      }
      if (!open) {
        appendPDFInteger(text, run[index].first);
        text += " [";
        open = true;
      } else {
        text += ' ';
      }
      text += run[index].second;
      ++index;
    }
    text += open ? "] " : "";
  }
  // Each piece ends in a space, so the last one is removed; an empty map keeps its "[" and gives
  // "[]".
  if (text.size() > 1) {
    text.pop_back();
  }
  return text + "]";
}

std::string pdfTextStringBytes(std::string_view utf8) {
  std::u32string codes;
  size_t index = 0;
  while (index < utf8.size()) {
    codes += decodePDFSyntaxUTF8(utf8, index);
  }
  // The characters whose PDFDocEncoding byte equals their code point. A0 is the euro sign there
  // and AD is undefined, so both are left out. One character outside the set, including the U+FFFD
  // of malformed input, sends the whole text to UTF-16.
  bool const documentEncoding = std::all_of(codes.begin(), codes.end(), [](char32_t code) {
    return (code >= 0x20 && code < 0x7F) || code == '\t' || code == '\n' || code == '\r' ||
           (code >= 0xA1 && code <= 0xFF && code != 0xAD);
  });
  std::string bytes;
  if (documentEncoding) {
    for (char32_t const code : codes) {
      bytes += char(code);
    }
    return bytes;
  }
  // The byte-order mark is what tells a reader that UTF-16BE follows and not PDFDocEncoding.
  bytes = "\xFE\xFF";
  for (char32_t const code : codes) {
    appendPDFUTF16(bytes, code);
  }
  return bytes;
}

void appendPDFUTF16(std::string& bytes, char32_t code) {
  if (code >= 0x10000) {
    // Taking off 0x10000 leaves 20 bits, ten for each surrogate: U+1F600 gives 0xF600, hence D83D
    // and DE00. The code must not exceed U+10FFFF.
    uint32_t const offset = uint32_t(code) - 0x10000;
    appendPDFSyntaxUnit(bytes, 0xD800 + (offset >> 10));
    appendPDFSyntaxUnit(bytes, 0xDC00 + (offset & 0x3FF));
  } else {
    appendPDFSyntaxUnit(bytes, uint32_t(code));
  }
}

// Gives bare digits without angle brackets, the form pdfToUnicodeCMap takes its texts in: U+FB01
// appends "fb01".
void appendPDFUTF16Hex(std::string& hex, char32_t code) {
  static char const kLowerDigits[] = "0123456789abcdef";
  std::string bytes;
  appendPDFUTF16(bytes, code);
  for (char const character : bytes) {
    auto const byte = static_cast<unsigned char>(character);
    hex += kLowerDigits[byte >> 4];
    hex += kLowerDigits[byte & 0xF];
  }
}

void appendPDFTextString(std::string& out, std::string_view utf8) {
  std::string const bytes = pdfTextStringBytes(utf8);
  // Looks at the encoded bytes: UTF-16 starts with FE and so is always written in hexadecimal, as
  // is PDFDocEncoding with an accented letter or a line break.
  bool const plain = std::all_of(bytes.begin(), bytes.end(), [](char character) {
    auto const byte = static_cast<unsigned char>(character);
    return byte >= 0x20 && byte < 0x7F;
  });
  if (plain) {
    appendPDFLiteralString(out, bytes);
  } else {
    appendPDFHexString(out, bytes);
  }
}

std::string pdfDate(int64_t secondsSince1970) {
  std::time_t const time = static_cast<std::time_t>(secondsSince1970);
  std::tm parts{};
  // Broken down as UTC, which the closing Z states; local time would need an offset in its place.
  // Second 0 gives "D:19700101000000Z".
  gmtime_r(&time, &parts);
  std::string out = "D:";
  // tm_year counts from 1900 and tm_mon from 0, hence the additions. The padding matters because
  // the fields have no separators.
  appendPDFUnsigned(out, uint64_t(parts.tm_year + 1900), 4);
  appendPDFUnsigned(out, uint64_t(parts.tm_mon + 1), 2);
  appendPDFUnsigned(out, uint64_t(parts.tm_mday), 2);
  appendPDFUnsigned(out, uint64_t(parts.tm_hour), 2);
  appendPDFUnsigned(out, uint64_t(parts.tm_min), 2);
  appendPDFUnsigned(out, uint64_t(parts.tm_sec), 2);
  out += 'Z';
  return out;
}

} // namespace hxt::coregraphics
