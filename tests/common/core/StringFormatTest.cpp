// Tests of hxc::sprintF and its segment functions.
#include "common/core/StringFormat.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Compares the bytes of the text as a `std::string`, so an embedded NUL counts instead of ending
// the comparison.
std::string formatText(hxc::String const& s) {
  return s.getStdString();
}

// What the system's snprintf makes of one correctly typed value: the peer for the cases in
// which the formatter must pass the value through unchanged.
template <typename V> std::string stringFormatPeer(char const* format, V value) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

} // namespace

TEST(StringFormat, FillsConversionsOfSystemFormats) {
  EXPECT_EQ(formatText(hxc::sprintF("%@ (%ld pt)", hxc::String("Menlo"), 12L)), "Menlo (12 pt)");
  EXPECT_EQ(formatText(hxc::sprintF("%@.%f.%@", hxc::String("a"), 1.5, hxc::String("b"))),
            "a.1.500000.b");
  // A precision written as "01" means one decimal.
  EXPECT_EQ(formatText(hxc::sprintF("%.01fMB", 2.345)), "2.3MB");
  EXPECT_EQ(formatText(hxc::sprintF("subscribe zdc.v1.user.%ld", 42L)), "subscribe zdc.v1.user.42");
  EXPECT_EQ(formatText(hxc::sprintF("workspace_temporary_path_%llu", ~0ULL)),
            "workspace_temporary_path_18446744073709551615");
  // Small integer types are accepted for `%X`, and the zero flag pads each to two digits: 0 gives
  // "00" and 26 gives "1A".
  unsigned char const mac[6] = {0, 26, 43, 60, 77, 94};
  EXPECT_EQ(formatText(hxc::sprintF("%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3],
                              mac[4], mac[5])),
            "00:1A:2B:3C:4D:5E");
  EXPECT_EQ(formatText(hxc::sprintF("%@: Build %i, running on '%@', os version '%@'", hxc::String("Mon"),
                              7, hxc::String("host"), hxc::String("14.1"))),
            "Mon: Build 7, running on 'host', os version '14.1'");
  EXPECT_EQ(formatText(hxc::sprintF("%s and %@", "text", std::string("std"))), "text and std");
  // Characters of several bytes must survive both in the literal text and in an argument.
  EXPECT_EQ(formatText(hxc::sprintF("%@ – %i", hxc::String("€ é"), 3)), "€ é – 3");
}

TEST(StringFormat, PercentPairsAndTrailingPercentStayText) {
  EXPECT_EQ(formatText(hxc::sprintF("100%% of %i", 5)), "100% of 5");
  EXPECT_EQ(formatText(hxc::sprintF("%i%%", 7)), "7%");
  // The first two percent signs form a literal one and the third starts the conversion; pairing is
  // decided from left to right.
  EXPECT_EQ(formatText(hxc::sprintF("%%%d", 5)), "%5");
  // The lone percent sign at the end is kept as text, and the unused argument adds no marker
  // because the single segment takes it.
  EXPECT_EQ(formatText(hxc::sprintF("abc%", 1)), "abc%");
  EXPECT_EQ(formatText(hxc::sprintF("%i abc%", 1)), "1 abc%");
  EXPECT_EQ(formatText(hxc::sprintF("a%%b", 1)), "a%b"); // no conversion: formatted once
}

TEST(StringFormat, MismatchedArgumentCountsShowInTheText) {
  // The unfilled conversion shows as `%s`, since `%@` is rewritten before any argument is placed.
  EXPECT_EQ(formatText(hxc::sprintF("%@ (%@)", hxc::String("x"))), "x (%s)");
  // Segments left without an argument are appended untouched, so the doubled percent sign is not
  // reduced here.
  EXPECT_EQ(formatText(hxc::sprintF("%i %i 100%%", 1)), "1 %i 100%%");
  // Each argument uses up one segment, even one without a conversion. "abc" takes the 1, and only
  // the 2 earns a marker.
  EXPECT_EQ(formatText(hxc::sprintF("abc", 1, 2)), "abc!(Missing)");
  EXPECT_EQ(formatText(hxc::sprintF("%i", 1, hxc::String("x"), 2.0)), "1!(Missing)!(Missing)");
  EXPECT_EQ(formatText(hxc::sprintF("", 1)), "");
  EXPECT_EQ(formatText(hxc::sprintF("%@", hxc::String())), "");
  EXPECT_EQ(formatText(hxc::sprintF(" [%@]", hxc::String())), " []");
  EXPECT_EQ(formatText(hxc::sprintF("plain")), "plain");
}

TEST(StringFormat, SegmentsSplitBeforeEachLaterConversion) {
  struct Case {
    char const* format;
    std::vector<std::string> segments;
  };
  // Text before the first conversion joins its segment, and a new segment starts at each later
  // conversion. In the third case `%%` does not count as one, so the "d" after it is plain text
  // and no third segment begins.
  std::vector<Case> const cases = {
      {"", {""}},
      {"abc", {"abc"}},
      {"a%db%@c%%d%", {"a%db", "%sc%%d%"}},
      {"%i%i", {"%i", "%i"}},
      {"x%% %@ y %ld z", {"x%% %s y ", "%ld z"}},
      {"%", {"%"}},
      {"é%@ü", {"é%sü"}},
  };
  for (Case const& c : cases) {
    std::vector<hxc::String> const segments = hxc::formatStringSegments(c.format);
    std::vector<std::string> got;
    for (hxc::String const& segment : segments) {
      got.push_back(formatText(segment));
    }
    EXPECT_EQ(got, c.segments) << c.format;
  }
}

TEST(StringFormat, FormatIsNotChangedByRewritingItsCopy) {
  // Both strings are checked after the call: if the rewriting of `%@` reached text they hold in
  // common, they would read "%s!".
  hxc::String format("%@!");
  hxc::String const shared = format;
  EXPECT_EQ(formatText(hxc::sprintF(format, hxc::String("hi"))), "hi!");
  EXPECT_EQ(formatText(format), "%@!");
  EXPECT_EQ(formatText(shared), "%@!");
}

// The formatter must pass each value as exactly the type the conversion reads; the system
// formatter given the correctly typed value is the reference.
TEST(StringFormat, IntegersArePassedAsTheTypeTheConversionReads) {
  // The value is narrowed to the width the conversion names: 257 keeps its low eight bits and
  // prints as 1, and 255 read as a signed char is -1.
  EXPECT_EQ(formatText(hxc::sprintF("%hhu", 257)), stringFormatPeer("%hhu", static_cast<unsigned char>(1)));
  EXPECT_EQ(formatText(hxc::sprintF("%hhd", 255)), stringFormatPeer("%hhd", static_cast<signed char>(-1)));
  // 70000 minus 65536 leaves 4464 for a short.
  EXPECT_EQ(formatText(hxc::sprintF("%hd", 70000)), stringFormatPeer("%hd", static_cast<short>(70000 - 65536)));
  // Only the low 32 bits remain, so the high part vanishes and 5 is printed.
  EXPECT_EQ(formatText(hxc::sprintF("%d", (int64_t(1) << 32) + 5)), stringFormatPeer("%d", 5));
  EXPECT_EQ(formatText(hxc::sprintF("%lu", -1)), stringFormatPeer("%lu", ~0UL));
  EXPECT_EQ(formatText(hxc::sprintF("%llu", ~0UL)), stringFormatPeer("%llu", ~0ULL));
  EXPECT_EQ(formatText(hxc::sprintF("%x", -1)), stringFormatPeer("%x", ~0U));
  EXPECT_EQ(formatText(hxc::sprintF("%#o", 8)), stringFormatPeer("%#o", 8U));
  // The ints -3 and 4 must be widened to the types that `j` and `t` read.
  EXPECT_EQ(formatText(hxc::sprintF("%zu %jd %td", size_t(9), -3, 4)), "9 -3 4");
  EXPECT_EQ(formatText(hxc::sprintF("%c%c", 'A', 98)), "Ab");
  EXPECT_EQ(formatText(hxc::sprintF("%u", true)), "1");
  EXPECT_EQ(formatText(hxc::sprintF("%i", static_cast<unsigned char>(200))), "200");
}

TEST(StringFormat, FlagsWidthsAndPrecisionsMatchTheSystemFormatter) {
  EXPECT_EQ(formatText(hxc::sprintF("%-5s|", "ab")), stringFormatPeer("%-5s|", "ab"));
  // Precision cuts the text to "x" first, then the width pads it on the left to five characters.
  EXPECT_EQ(formatText(hxc::sprintF("%5.1s|", hxc::String("xyz"))), stringFormatPeer("%5.1s|", "xyz"));
  EXPECT_EQ(formatText(hxc::sprintF("%05.1f", 3.14159)), stringFormatPeer("%05.1f", 3.14159));
  // The space flag puts a blank before the second 4, in addition to the literal one between the
  // conversions.
  EXPECT_EQ(formatText(hxc::sprintF("%+d % d", 4, 4)), "+4  4");
  EXPECT_EQ(formatText(hxc::sprintF("%e", 12345.678)), stringFormatPeer("%e", 12345.678));
  EXPECT_EQ(formatText(hxc::sprintF("%g", 0.0001)), stringFormatPeer("%g", 0.0001));
  EXPECT_EQ(formatText(hxc::sprintF("%Lf", 1.25L)), stringFormatPeer("%Lf", 1.25L));
  EXPECT_EQ(formatText(hxc::sprintF("%lf", 1.25f)), stringFormatPeer("%f", 1.25));
  EXPECT_EQ(formatText(hxc::sprintF("%'d", 1234567)), "1234567"); // the POSIX locale groups nothing
  int const local = 0;
  // The printed form of an address differs between platforms and runs, so the peer supplies the
  // expected text.
  EXPECT_EQ(formatText(hxc::sprintF("%p", static_cast<void const*>(&local))),
            stringFormatPeer("%p", static_cast<void const*>(&local)));
}

// Format strings are run-time data: a conversion that would read a second value, store a
// count or read the wrong type must never reach the system formatter.
TEST(StringFormat, UnsafeOrMismatchedConversionsBecomeMarkers) {
  struct Case {
    hxc::String result;
    char const* expected;
  };
  int count = 0;
  // A marker is "%!", the conversion without its percent sign, and a reason in brackets: bad
  // syntax, the argument's kind, an unknown letter, a format that ends too early, or a number that
  // is too large. Text around the marker is kept, as the "b" in the first case shows. `%@` is
  // reported as `s` because it has already been rewritten.
  std::vector<Case> const cases = {
      {hxc::sprintF("a%nb", &count), "a%!n(unsupported)b"},
      {hxc::sprintF("%n", 1), "%!n(unsupported)"},
      {hxc::sprintF("x%*d", 5), "x%!*d(unsupported)"},
      {hxc::sprintF("%.*f", 1.0), "%!.*f(unsupported)"},
      {hxc::sprintF("%-*2$d", 3), "%!-*2$d(unsupported)"},
      {hxc::sprintF("%1$d", 3), "%!1$d(unsupported)"},
      {hxc::sprintF("%ls", "abc"), "%!ls(unsupported)"},
      {hxc::sprintF("%lc", 65), "%!lc(unsupported)"},
      {hxc::sprintF("%Ld", 1), "%!Ld(unsupported)"},
      {hxc::sprintF("%hf", 1.0), "%!hf(unsupported)"},
      {hxc::sprintF("%#d", 1), "%!#d(unsupported)"},
      {hxc::sprintF("%0s", "a"), "%!0s(unsupported)"},
      {hxc::sprintF("%.3c", 65), "%!.3c(unsupported)"},
      {hxc::sprintF("%d!", hxc::String("s")), "%!d(String)!"},
      {hxc::sprintF("%s", 5), "%!s(integer)"},
      {hxc::sprintF("%@", 2.5), "%!s(double)"},
      {hxc::sprintF("%f", 5), "%!f(integer)"},
      {hxc::sprintF("%x", "t"), "%!x(text)"},
      {hxc::sprintF("%p", hxc::String("s")), "%!p(String)"},
      {hxc::sprintF("%s", static_cast<void const*>(&count)), "%!s(pointer)"},
      {hxc::sprintF("%y", 1), "%!y(unknown)"},
      {hxc::sprintF("%m", 1), "%!m(unknown)"},
      {hxc::sprintF("%5é", 1), "%!5é(unknown)"},
      {hxc::sprintF("%-", 1), "%!-(incomplete)"},
      {hxc::sprintF("%ll", 1), "%!ll(incomplete)"},
      {hxc::sprintF("%99999999d", 1), "%!99999999d(too wide)"},
      {hxc::sprintF("%.200000f", 1.0), "%!.200000f(too wide)"},
      {hxc::sprintF("%999999999999999999999999d", 1), "%!999999999999999999999999d(too wide)"},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(formatText(c.result), c.expected);
  }
  // The first case passed the address of `count`, so a stored character count would have changed
  // it.
  EXPECT_EQ(count, 0);
}

// Formats from outside may hold any sequence of conversion syntax; run under the sanitizers,
// this walks many of them with arguments of every kind. A count stored through the pointer
// argument would show that "%n" reached the system formatter.
TEST(StringFormat, ArbitraryFormatsNeverStoreOrCrash) {
  // The percent sign appears four times so that random formats contain many conversions.
  std::string const alphabet = "%%%%dsi@*n$1.9lhLqjzt-+ #0'xXcfgeapé";
  std::vector<std::string> letters;
  for (size_t i = 0; i < alphabet.size(); ++i) {
    // A lead byte of the form 110xxxxx starts a two-byte character. For é, C3 & E0 is C0, so both
    // of its bytes are kept as one letter.
    size_t const length = (static_cast<unsigned char>(alphabet[i]) & 0xE0) == 0xC0 ? 2 : 1;
    letters.push_back(alphabet.substr(i, length));
    i += length - 1;
  }
  // The fixed seed makes each run try the same formats, so a failing one comes up again.
  uint32_t state = 12345;
  auto const next = [&state] {
    state = state * 1103515245u + 12345u;
    // The low bits of this kind of generator repeat quickly, so the upper half is used.
    return state >> 16;
  };
  int count = 0;
  testing::internal::CaptureStderr(); // "%c" of -1 gives invalid UTF-8, which is logged
  for (int round = 0; round < 4000; ++round) {
    std::string format;
    // Formats have zero to eight letters, so the empty format is covered too.
    for (uint32_t k = next() % 9; k > 0; --k) {
      format += letters[next() % letters.size()];
    }
    // The pointer comes first, so it is paired with the first segment, where an accepted `%n`
    // would store into `count`.
    hxc::String const result = hxc::sprintF(hxc::String(format), static_cast<void*>(&count), 7,
                                            hxc::String("s"), 2.5, "t", -1L);
    EXPECT_EQ(count, 0) << format;
    (void)result.length();
  }
  (void)testing::internal::GetCapturedStderr();
}

TEST(StringFormat, NullTextPrintsNullMarker) {
  char const* const nothing = nullptr;
  EXPECT_EQ(formatText(hxc::sprintF("[%s]", nothing)), "[(null)]");
  // The marker has six characters and so already exceeds the width of 5; no padding is added.
  EXPECT_EQ(formatText(hxc::sprintF("[%5s]", nothing)), "[(null)]");
}

// Literal text never passes through the system formatter, so a U+0000 in the format or a
// String argument does not cut the result short.
TEST(StringFormat, KeepsEmbeddedNulsInFormatAndArguments) {
  // Assembled in pieces because a C string literal would end at the first NUL.
  hxc::String format("a");
  format.appendCharacter(U'\0');
  format.appendString(hxc::String("%@|%i"));
  format.appendCharacter(U'\0');
  hxc::String argument("x");
  argument.appendCharacter(U'\0');
  argument.appendCharacter(U'y');
  hxc::String const result = hxc::sprintF(format, argument, 5);
  // The eight characters are a, NUL, x, NUL, y, the bar, 5 and the final NUL.
  EXPECT_EQ(formatText(result), std::string("a\0x\0y|5\0", 8));
  EXPECT_EQ(result.length(), 8u);
}

TEST(StringFormat, InvalidUTF8SegmentIsDroppedAndOthersKept) {
  testing::internal::CaptureStderr();
  // 200 is the byte C8, which in UTF-8 needs a continuation byte, but "b" follows. The whole first
  // segment goes, including its valid "a" and "b", and the second still prints 5.
  hxc::String const result = hxc::sprintF("a%cb %i", 200, 5);
  std::string const log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(formatText(result), "5");
  EXPECT_NE(log.find("invalid UTF-8"), std::string::npos) << log;
}
