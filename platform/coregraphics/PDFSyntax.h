// The lexical pieces of a PDF file as this layer writes them: numbers, names, strings and
// dates, appended to a byte buffer. Private to platform/coregraphics/ (the PDF writer and its
// content streams).
//
// Numbers are written in fixed notation, rounded to a given number of decimals (4 unless
// said), without trailing zeros, never as "-0" and never with an exponent; a value that is not
// finite is written 0, and magnitudes are kept below 1e12 so that the integer part stays
// exact. The same value always gives the same bytes, whatever the process's locale.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hxt::coregraphics {

inline constexpr int kPDFDefaultDecimals = 4;

// Appends the number; decimals from 0 to 6.
void appendPDFNumber(std::string& out, double value, int decimals = kPDFDefaultDecimals);
// The head of a form XObject's dictionary: "/Type /XObject /Subtype /Form /BBox [x0 y0 x1 y1]".
[[nodiscard]] std::string pdfFormDictionaryHead(double minX, double minY, double maxX, double maxY);
// The longest number appendPDFNumber writes: a sign, 13 digits, a point and 6 decimals.
inline constexpr int kPDFNumberLongest = 21;
// The same bytes as appendPDFNumber, written at `out` (room for kPDFNumberLongest); returns
// the end. For callers that assemble a run of a content stream before appending it whole.
char* writePDFNumber(char* out, double value, int decimals = kPDFDefaultDecimals);
// The number `scaled` / 10^decimals written exactly (`scaled` below 1e18 in magnitude): the
// bytes writePDFNumber writes for that quotient when `scaled` is below 1e15 in magnitude, for
// callers that keep their rounded numbers as such integers.
char* writePDFScaled(char* out, int64_t scaled, int decimals);
// "00" to "99", the two digits of each number below 100.
inline constexpr char kPDFDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                         "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                         "8081828384858687888990919293949596979899";
// writePDFScaled with the decimals known to the compiler, for the numbers of text runs: those
// below 10^9 units (nearly all) are written here, in 32-bit steps and pairs of digits; the
// others by writePDFScaled.
template <int Decimals>
[[gnu::always_inline]] inline char* writePDFScaledAs(char* out, int64_t scaled) {
  static_assert(Decimals >= 0 && Decimals <= 6);
  constexpr uint32_t kPower = Decimals == 0   ? 1u
                              : Decimals == 1 ? 10u
                              : Decimals == 2 ? 100u
                              : Decimals == 3 ? 1000u
                              : Decimals == 4 ? 10000u
                              : Decimals == 5 ? 100000u
                                              : 1000000u;
  uint64_t const magnitude = scaled < 0 ? uint64_t(0) - uint64_t(scaled) : uint64_t(scaled);
  if (magnitude >= 1000000000u) [[unlikely]] {
    return writePDFScaled(out, scaled, Decimals);
  }
  if (scaled < 0) {
    *out++ = '-';
  }
  auto const units = uint32_t(magnitude);
  uint32_t whole = units / kPower;
  uint32_t fraction = units - whole * kPower;
  if (whole < 10) {
    *out++ = char('0' + whole);
  } else if (whole < 100) {
    out[0] = kPDFDigitPairs[2 * whole];
    out[1] = kPDFDigitPairs[2 * whole + 1];
    out += 2;
  } else if (whole < 1000) {
    uint32_t const hundreds = whole / 100;
    uint32_t const rest = whole - hundreds * 100;
    out[0] = char('0' + hundreds);
    out[1] = kPDFDigitPairs[2 * rest];
    out[2] = kPDFDigitPairs[2 * rest + 1];
    out += 3;
  } else {
    int const count = whole < 10000     ? 4
                      : whole < 100000    ? 5
                      : whole < 1000000   ? 6
                      : whole < 10000000  ? 7
                      : whole < 100000000 ? 8
                                          : 9;
    char* at = out + count;
    out = at;
    do {
      *--at = char('0' + whole % 10);
      whole /= 10;
    } while (whole != 0);
  }
  if (Decimals > 0 && fraction != 0) {
    *out++ = '.';
    if constexpr (Decimals <= 1) {
      *out++ = char('0' + fraction);
    } else {
      int digits = Decimals;
      while (fraction % 10 == 0) {
        fraction /= 10;
        --digits;
      }
      char* at = out + digits;
      out = at;
      for (int k = 0; k < digits; ++k) {
        *--at = char('0' + fraction % 10);
        fraction /= 10;
      }
    }
  }
  return out;
}
// std::round of a finite value (halves away from zero, a zero's sign kept), bit for bit,
// without the library call: positions and numbers are rounded for every glyph.
[[nodiscard, gnu::always_inline]] inline double pdfRoundedHalfAway(double value) {
  // From 2^52 up every double is whole already.
  if (!(value < 4503599627370496.0 && value > -4503599627370496.0)) {
    return value;
  }
  double const whole = static_cast<double>(static_cast<int64_t>(value)); // toward zero
  double const rest = value - whole;                                      // exact
  double rounded = whole;
  if (rest >= 0.5) {
    rounded += 1.0;
  } else if (rest <= -0.5) {
    rounded -= 1.0;
  }
  return rounded == 0.0 ? (std::signbit(value) ? -0.0 : 0.0) : rounded;
}
void appendPDFInteger(std::string& out, int64_t value);
[[nodiscard]] std::string pdfNumber(double value, int decimals = kPDFDefaultDecimals);

// "/" and the name; bytes outside printable ASCII, and the delimiters, as #xx.
void appendPDFName(std::string& out, std::string_view name);

// A literal string "( ... )" of the bytes, with \, ( and ) escaped and control bytes written
// as octal escapes.
void appendPDFLiteralString(std::string& out, std::string_view bytes);
// A hexadecimal string "< ... >" of the bytes.
void appendPDFHexString(std::string& out, std::string_view bytes);
// The bytes of a text string (document information, destination names): PDFDocEncoding when
// every character is ASCII or Latin-1 where that encoding agrees with it (U+00A1 to U+00FF
// but the soft hyphen), otherwise UTF-16BE with its byte order mark. Invalid UTF-8 bytes read
// as U+FFFD.
[[nodiscard]] std::string pdfTextStringBytes(std::string_view utf8);
// The text string as a literal string when it is printable ASCII, as a hexadecimal one otherwise.
void appendPDFTextString(std::string& out, std::string_view utf8);

// A character's UTF-16BE form: two bytes, or four (a surrogate pair) above U+FFFF.
void appendPDFUTF16(std::string& bytes, char32_t code);
// The same as four or eight lower-case hexadecimal digits (how text maps give text).
void appendPDFUTF16Hex(std::string& hex, char32_t code);

// A /ToUnicode character map of codes of `codeBytes` bytes (1 or 2): each entry's code and its
// text as hexadecimal digits of UTF-16BE (none: the code maps to nothing), the entries in the
// order of their codes. Consecutive codes whose texts are single UTF-16 units one apart ("a",
// "b", "c"), within one last byte, are written as one bfrange; the others as bfchar entries; each in blocks of at
// most a hundred.
[[nodiscard]] std::string pdfToUnicodeCMap(int codeBytes,
                                           std::vector<std::pair<uint32_t, std::string>> const& hexTexts);

// A CID font's /W array of these widths (by CID, each written with two decimals): a run of
// three or more consecutive CIDs of one width as "first last width", other consecutive CIDs
// as "first [w1 w2 ...]".
[[nodiscard]] std::string pdfCIDWidths(std::map<uint32_t, double> const& widths);

// A date "D:YYYYMMDDHHmmSS+HH'mm'" of a time in seconds since 1970, in UTC written as Z.
[[nodiscard]] std::string pdfDate(int64_t secondsSince1970);

} // namespace hxt::coregraphics
