// hxc::sprintF: the printf-style formatter of the whole system, type-driven and safe for
// formats that arrive as run-time data.
//
// The format is cut into segments that hold at most one conversion each; every argument
// formats exactly one segment, so arguments of mixed types travel one at a time. Only a
// single, checked conversion ever reaches the system formatter: a conversion that does not
// suit its argument, or that would read more than the one value given, is replaced by a
// visible marker instead (see below). Stateless; any number of threads at once.
//
// Markers, written in place of the conversion text (the text after the '%'):
//   "%!d(String)"        conversion and argument kinds differ; the parenthesis names the
//                        argument: String, text (char const* or std::string), integer,
//                        double or pointer
//   "%!n(unsupported)"   the character-count store "%n", a width or precision given as
//                        "*", a positional "N$", or a flag, precision or length modifier
//                        that the conversion does not take ("%ls", "%#d", "%.3c", "%Ld")
//   "%!y(unknown)"       not a conversion of the C formatted-print functions ("%m", "%C")
//   "%!-(incomplete)"    the segment ends before a conversion character
//   "%!9999999d(too wide)" a width or precision above kMaxFormatFieldWidth
//   "%!d(failed)"        the system formatter reported an error
// Within the integer conversions the value is converted to the exact type the conversion
// reads ("%hhu" reads an unsigned char, "%ld" a long), as a correct call would pass it, so
// integer widths and signedness never mismatch. "%s" with a null char const* gives "(null)".
// Text outside the conversion is copied as it is, "%%" reading "%"; it never passes
// through the system formatter, so it may hold any code point including U+0000.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "common/core/String.h"

namespace hxc {

// Widths and precisions above this are refused: no useful text needs them, and a format
// from outside could otherwise ask for gigabytes.
inline constexpr uint64_t kMaxFormatFieldWidth = 100000;

// One argument of one conversion, with the kind the conversion is checked against. Holds
// pointers into the caller's values, so it lives only for the call that formats it.
struct FormatArgument {
  enum class Kind { Integer, Floating, StringValue, Text, Pointer };

  Kind kind = Kind::Integer;
  uint64_t integerBits = 0;      // Integer: the value's two's-complement bits
  long double floating = 0;      // Floating
  char const* text = nullptr;    // StringValue, Text: the bytes (null only for a null Text)
  uint64_t textLength = 0;       // StringValue, Text: the byte count
  void const* pointer = nullptr; // Pointer
};

template <typename T>
requires std::is_arithmetic_v<T>
[[nodiscard]] FormatArgument makeFormatArgument(T value) {
  FormatArgument argument;
  if constexpr (std::is_floating_point_v<T>) {
    argument.kind = FormatArgument::Kind::Floating;
    argument.floating = value;
  } else {
    argument.kind = FormatArgument::Kind::Integer;
    // Sign-extends signed values, zero-extends unsigned ones (an unsigned char stays 0-255).
    if constexpr (std::is_signed_v<T>) {
      argument.integerBits = static_cast<uint64_t>(static_cast<int64_t>(value));
    } else {
      argument.integerBits = static_cast<uint64_t>(value);
    }
  }
  return argument;
}
[[nodiscard]] FormatArgument makeFormatArgument(char const* text);
[[nodiscard]] FormatArgument makeFormatArgument(std::string const& text);
[[nodiscard]] FormatArgument makeFormatArgument(void const* pointer);

// The segments of a format: the first runs to just before the second conversion, every
// later one from its conversion's '%' to just before the next. "%%" never starts a
// segment, nor does a '%' that ends the format; every "%@" reads "%s". The segments share
// one private UTF-32 copy of the format.
[[nodiscard]] std::vector<String> formatStringSegments(String const& format);

// One segment formatted with one argument, under the rules and markers above.
[[nodiscard]] String formatSegmentWithArgument(String const& segment,
                                               FormatArgument const& argument);

// Segment number index formatted with value; "!(Missing)" when there is no such segment.
[[nodiscard]] String sprintFCoreSegment(std::vector<String> const& segments, uint64_t index,
                                        String const& value);

template <typename T>
[[nodiscard]] String sprintFCoreSegment(std::vector<String> const& segments, uint64_t index,
                                        T const& value) {
  if (index >= segments.size()) {
    return String("!(Missing)");
  }
  return formatSegmentWithArgument(segments[index], makeFormatArgument(value));
}

// Appends every segment from index on, unchanged: the conversions no argument reached.
void sprintFIterate(String& result, std::vector<String> const& segments, uint64_t index);

template <typename T, typename... Rest>
void sprintFIterate(String& result, std::vector<String> const& segments, uint64_t index,
                    T const& first, Rest const&... rest) {
  result.appendString(sprintFCoreSegment(segments, index, first));
  sprintFIterate(result, segments, index + 1, rest...);
}

// The format with each conversion filled from the argument of the same position. Fewer
// arguments leave the later conversions as text; each surplus argument adds "!(Missing)".
template <typename... Args>
[[nodiscard]] String sprintF(String const& format, Args const&... args) {
  std::vector<String> const segments = formatStringSegments(format);
  String result;
  sprintFIterate(result, segments, 0, args...);
  return result;
}

} // namespace hxc
