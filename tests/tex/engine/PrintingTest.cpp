// Tests of the engine's printing: numbers (checked against pdfTeX where it is installed), the
// selectors, log line breaking, the character-mode shift of built-in strings, the two-caret
// forms, the escape character, direct file output and the scratch texts.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/system/TestHomeFolder.h"
#include "tests/tex/engine/PrintingTestSupport.h"
#include "tex/engine/StringPool.h"

namespace {

using hxt::test::LoggingCore;
using Str = hxt::HXTexCore::BuiltinString;

// What the core prints while f runs, read back from the log.
template <typename F>
std::string printingPrinted(LoggingCore& t, F&& f) {
  // The log is read back whole and cut at its earlier length, so the result holds just what f
  // wrote there. Text sent elsewhere by the selector, such as to the terminal or the string pool,
  // does not show up here.
  std::size_t const before = t.log().size();
  f();
  return t.log().substr(before);
}

// The value sp counts units of 1/65536 pt, so 65536 is "1.0" and 98304 is "1.5".
struct ScaledCase {
  int32_t sp;
  char const* text;
};

TEST(Printing, PrintScaledUsesTheFewestDigitsThatReadBack) {
  // Digits stop once the value is pinned down: 0.1 * 65536 = 6553.6 rounds to 6554, so 6554 needs
  // no more than "0.1". At least one digit follows the point, as in "10.0". INT_MIN is here
  // because its magnitude, 32768 * 65536, does not fit in an int32_t and cannot simply be negated.
  ScaledCase const cases[] = {
      {0, "0.0"},          {65536, "1.0"},           {98304, "1.5"},
      {-32768, "-0.5"},    {1, "0.00002"},           {-1, "-0.00002"},
      {2, "0.00003"},      {6554, "0.1"},            {65535, "0.99998"},
      {1073741823, "16383.99998"}, {INT_MAX, "32767.99998"}, {INT_MIN, "-32768.0"},
      {-65537, "-1.00002"}, {655360, "10.0"},
  };
  LoggingCore t(false);
  for (auto const& c : cases) {
    EXPECT_EQ(printingPrinted(t, [&] { t.core->print_scaled(c.sp); }), c.text) << c.sp;
  }
}

TEST(Printing, PrintIntCoversTheWholeRange) {
  // The values -99999999 and -100000000 lie on either side of the limit where TeX's algorithm
  // starts to split off the last digit before negating, which keeps INT_MIN from overflowing. A
  // last digit of 0 or 9 below that limit checks the carry of this split.
  struct {
    int32_t n;
    char const* text;
  } const cases[] = {{0, "0"},           {7, "7"},
                     {-7, "-7"},         {INT_MAX, "2147483647"},
                     {INT_MIN, "-2147483648"}, {-99999999, "-99999999"},
                     {-100000000, "-100000000"}, {-100000009, "-100000009"},
                     {-123456789, "-123456789"}};
  LoggingCore t(false);
  for (auto const& c : cases) {
    EXPECT_EQ(printingPrinted(t, [&] { t.core->print_int(c.n); }), c.text) << c.n;
  }
}

TEST(Printing, RomanTwoDigitAndHexForms) {
  LoggingCore t(false);
  // No letter stands for more than m, so 4000 becomes four of them. Zero and negative numbers have
  // no roman form and print nothing.
  struct {
    int32_t n;
    char const* text;
  } const roman[] = {{1984, "mcmlxxxiv"}, {4, "iv"},   {9, "ix"},   {49, "xlix"},
                     {3999, "mmmcmxcix"}, {4000, "mmmm"}, {0, ""}, {-5, ""}};
  for (auto const& c : roman) {
    EXPECT_EQ(printingPrinted(t, [&] { t.core->print_roman_int(c.n); }), c.text) << c.n;
  }
  // print_two writes the last two digits of the magnitude, padded with a zero: -1234 gives 34, and
  // INT_MIN, with magnitude 2147483648, gives 48.
  EXPECT_EQ(printingPrinted(t, [&] { t.core->print_two(7); }), "07");
  EXPECT_EQ(printingPrinted(t, [&] { t.core->print_two(-1234); }), "34");
  EXPECT_EQ(printingPrinted(t, [&] { t.core->print_two(INT_MIN); }), "48");
  // The double quote is TeX's own prefix for hexadecimal constants and belongs to the output.
  EXPECT_EQ(printingPrinted(t, [&] { t.core->print_hex(0); }), "\"0");
  EXPECT_EQ(printingPrinted(t, [&] { t.core->print_hex(0x1F2E); }), "\"1F2E");
}

// The same numbers through pdfTeX's \the, \number and \romannumeral.
TEST(Printing, NumbersMatchPdftex) {
  if (std::system("command -v pdftex >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "pdftex is not installed";
  }
  // The values stay within what TeX's scanner accepts: 1073741823sp, which is 2^30 - 1, is the
  // largest legal dimension, and integers reach 2147483647 in magnitude. That is why INT_MIN is
  // checked only in the tables above and not against pdftex.
  std::vector<int32_t> const scaled = {0,     1,      -1,        2,      3,     5,        6554,
                                       32768, -32768, 65535,     98304,  -65537, 123456789,
                                       1073741823, -1073741823, 13107, 43690, 21845, 7};
  std::vector<int32_t> const integers = {0, -1, 2147483647, -2147483647, -100000000, 99};
  std::vector<int32_t> const romans = {1, 4, 9, 14, 40, 90, 400, 944, 1984, 3999, 4000, 0, -3};
  hxc::test::TestHomeFolder home;
  std::string const folder = home.root();
  {
    // The stream lives in its own block so that it is flushed and closed before pdftex opens the
    // file.
    std::ofstream input(folder + "/numbers.tex");
    // INITEX starts without category codes for the braces, and \message needs them.
    input << "\\catcode`\\{=1 \\catcode`\\}=2\n";
    for (int32_t v : scaled) {
      input << "\\dimen0=" << v << "sp \\message{[\\the\\dimen0]}\n";
    }
    for (int32_t v : integers) {
      // The space after the value ends the number, so TeX does not scan on for more digits.
      input << "\\count0=" << v << " \\message{[\\number\\count0]}\n";
    }
    for (int32_t v : romans) {
      input << "\\message{[\\romannumeral" << v << "]}\n";
    }
    input << "\\end\n";
  }
  // With standard input taken from /dev/null, pdftex cannot wait for the keyboard. Its exit status
  // is dropped; a failed run shows up below as a wrong number of bracketed texts.
  std::string const command = "cd '" + folder +
                              "' && pdftex -ini -etex -interaction=nonstopmode numbers.tex "
                              "</dev/null >/dev/null 2>&1";
  (void)std::system(command.c_str());
  std::ifstream logFile(folder + "/numbers.log");
  std::stringstream contents;
  contents << logFile.rdbuf();
  // The log wraps \message text at 79 columns; join the lines before looking for the brackets.
  std::string text;
  for (char c : contents.str()) {
    if (c != '\n') {
      text += c;
    }
  }
  std::vector<std::string> peer;
  // Each \message wrote one bracketed text, and these are collected in file order. The job
  // typesets nothing, so no page number such as [1] gets in between.
  for (std::size_t at = text.find('['); at != std::string::npos; at = text.find('[', at + 1)) {
    std::size_t const end = text.find(']', at);
    ASSERT_NE(end, std::string::npos);
    peer.push_back(text.substr(at + 1, end - at - 1));
  }
  // This must hold before the loops below index peer, since they do no bounds check of their own.
  ASSERT_EQ(peer.size(), scaled.size() + integers.size() + romans.size()) << text;

  LoggingCore t(false);
  // One index runs through all three loops, so they must keep the order in which the input file
  // was written.
  std::size_t k = 0;
  for (int32_t v : scaled) {
    // print_scaled writes the bare number, while \the adds the unit to a dimension.
    EXPECT_EQ(printingPrinted(t, [&] { t.core->print_scaled(v); }) + "pt", peer[k++]) << v;
  }
  for (int32_t v : integers) {
    EXPECT_EQ(printingPrinted(t, [&] { t.core->print_int(v); }), peer[k++]) << v;
  }
  for (int32_t v : romans) {
    EXPECT_EQ(printingPrinted(t, [&] { t.core->print_roman_int(v); }), peer[k++]) << v;
  }
}

TEST(Printing, LogLinesBreakAfter2048Characters) {
  LoggingCore t(false);
  std::string const out = printingPrinted(t, [&] {
    for (int i = 0; i < 5000; ++i) {
      t.core->print_char('a');
    }
  });
  // 5000 characters make two full lines and a rest: 5000 - 2 * 2048 = 904. The offset afterwards
  // is the column in the open line, whereas tally counts all characters but not the inserted line
  // ends.
  std::string const expected = std::string(2048, 'a') + "\n" + std::string(2048, 'a') + "\n" +
                               std::string(904, 'a');
  EXPECT_EQ(out, expected);
  EXPECT_EQ(t.st().file_offset, 904);
  EXPECT_EQ(t.st().tally, 5000);
}

TEST(Printing, SelectorsWithoutTerminal) {
  LoggingCore t(false);
  for (int32_t selector : {hxt::no_print, hxt::term_only}) {
    t.st().selector = selector;
    EXPECT_EQ(printingPrinted(t, [&] { t.core->print(Str{hxt::kStrEmergencyStop}); }), "") << selector;
  }
  for (int32_t selector : {hxt::log_only, hxt::term_and_log}) {
    t.st().selector = selector;
    EXPECT_EQ(printingPrinted(t, [&] { t.core->print(Str{hxt::kStrEmergencyStop}); }), "Emergency stop");
  }

  // pseudo: the first trick_count characters go into trick_buf, by tally modulo error_line.
  t.st().selector = hxt::pseudo;
  // The tally doubles as the position in trick_buf, so it has to start from 0. With trick_count at
  // 3 only "Eme" is kept, yet tally runs on to 14, the full length of "Emergency stop".
  t.st().tally = 0;
  t.st().trick_count = 3;
  EXPECT_EQ(printingPrinted(t, [&] { t.core->print(Str{hxt::kStrEmergencyStop}); }), "");
  EXPECT_EQ(t.st().trick_buf[0], 'E');
  EXPECT_EQ(t.st().trick_buf[2], 'e');
  EXPECT_EQ(t.st().tally, 14);

  // new_string: characters build a pool string.
  t.st().selector = hxt::new_string;
  t.core->print_int(-42);
  EXPECT_EQ(t.core->getStringPoolTopString(), hxc::String("-42"));
}

TEST(Printing, NewLineCharacterEndsLogLinesButNotStrings) {
  LoggingCore t(false);
  t.core->new_line_char() = 10;
  t.st().tally = 0;
  EXPECT_EQ(printingPrinted(t, [&] {
              t.core->print_char('x');
              t.core->print_char(10);
              t.core->print_char('y');
            }),
            "x\ny");
  EXPECT_EQ(t.st().tally, 2); // the line end does not count
  // While a string is being built, the new-line character is stored like any other, both through
  // print_char and through print, which does not turn it into ^^J here.
  t.st().selector = hxt::new_string;
  t.core->print_char(10);
  t.core->print(10);
  EXPECT_EQ(t.core->getStringPoolTopString(), hxc::String("\n\n"));
}

// Built-in strings are named by their 8-bit numbers; the print layer shifts them in Unicode mode.
TEST(Printing, BuiltinStringsPrintTheSameInBothModes) {
  for (bool unicode : {false, true}) {
    LoggingCore t(unicode);
    EXPECT_EQ(printingPrinted(t, [&] { t.core->print(Str{hxt::kStrRomanDigits}); }), "m2d5c2l5x2v5i");
    // print_nl starts a new line only when the current one is not empty; the text printed just
    // before provides that.
    EXPECT_EQ(printingPrinted(t, [&] { t.core->print_nl(Str{hxt::kStrBufferSize}); }), "\nbuffer size");
    EXPECT_EQ(printingPrinted(t, [&] { t.core->print_esc(Str{hxt::kStrCsname}); }), "\\csname");
    EXPECT_EQ(printingPrinted(t, [&] { t.core->print_err(Str{hxt::kStrEmergencyStop}); }),
              "\n! Emergency stop");
  }
  // Unshifted, 257 is a character in Unicode mode: U+0101, not "buffer size".
  LoggingCore t(true);
  EXPECT_EQ(printingPrinted(t, [&] { t.core->print(257); }), "\xC4\x81");
}

TEST(Printing, SingleCharacterStringsByMode) {
  LoggingCore eight(false);
  // print takes 13 as the number of a string and writes its visible form, 13 + 64 = 77 being 'M'.
  // print_char sends the code itself. From 128 up the form has two lowercase hex digits, so 255 is
  // ^^ff.
  EXPECT_EQ(printingPrinted(eight, [&] { eight.core->print(13); }), "^^M");
  EXPECT_EQ(printingPrinted(eight, [&] { eight.core->print_char(13); }), "\r");
  EXPECT_EQ(printingPrinted(eight, [&] { eight.core->print(255); }), "^^ff");
  EXPECT_EQ(printingPrinted(eight, [&] { eight.core->print('A'); }), "A");

  LoggingCore unicode(true);
  // Control characters in their ^^ forms, as XeTeX prints them.
  EXPECT_EQ(printingPrinted(unicode, [&] { unicode.core->print(13); }), "^^M");
  EXPECT_EQ(printingPrinted(unicode, [&] { unicode.core->print(0x9F); }), "^^9f");
  EXPECT_EQ(printingPrinted(unicode, [&] { unicode.core->print_char(13); }), "\r");
  // The offset is cleared so that the check below sees this one character alone. Columns count
  // characters and logLength counts bytes, so U+00E9 moves them by 1 and 2.
  unicode.st().file_offset = 0;
  uint64_t const bytesBefore = unicode.core->_state->logLength;
  EXPECT_EQ(printingPrinted(unicode, [&] { unicode.core->print(233); }), "\xC3\xA9");
  EXPECT_EQ(unicode.st().file_offset, 1);                              // one character
  EXPECT_EQ(unicode.core->_state->logLength - bytesBefore, 2u);        // two bytes
}

TEST(Printing, NumbersThatAreNoStringPrintQuestionMarks) {
  LoggingCore t(false);
  // The two numbers lie just outside the valid range: one below 0, and str_ptr, the first number
  // not yet given to a string.
  EXPECT_EQ(printingPrinted(t, [&] { t.core->print(-1); }), "???");
  EXPECT_EQ(printingPrinted(t, [&] { t.core->print(t.core->str_ptr()); }), "???");
}

TEST(Printing, EscapeCharacterOnlyWhenItIsACharacter) {
  LoggingCore t(false);
  struct {
    // In 8-bit mode the escape character must lie in 0 to 255, otherwise nothing is put in front
    // of the name. 255 itself still counts and appears in its ^^ form.
    int32_t escape;
    char const* text;
  } const cases[] = {{'\\', "\\omit"}, {-1, "omit"}, {300, "omit"}, {255, "^^ffomit"}};
  for (auto const& c : cases) {
    t.core->escape_char() = c.escape;
    EXPECT_EQ(printingPrinted(t, [&] { t.core->print_esc(Str{hxt::kStrOmit}); }), c.text) << c.escape;
  }
}

TEST(Printing, ControlSequencesByRegion) {
  LoggingCore t(false);
  // The category decides on the space after a one-character name: a letter (11) gets one, as in
  // "\a ", because a following letter would otherwise join the name; "\1" needs none.
  t.core->cat_code('a') = 11;
  t.core->cat_code('1') = 12;
  EXPECT_EQ(printingPrinted(t, [&] { t.core->print_cs(hxt::null_cs); }), "\\csname\\endcsname ");
  EXPECT_EQ(printingPrinted(t, [&] { t.core->print_cs(hxt::single_base + 'a'); }), "\\a ");
  EXPECT_EQ(printingPrinted(t, [&] { t.core->print_cs(hxt::single_base + '1'); }), "\\1");
  EXPECT_EQ(printingPrinted(t, [&] { t.core->print_cs(hxt::active_base + '~'); }), "~");
  EXPECT_EQ(printingPrinted(t, [&] { t.core->print_cs(0); }), "\\IMPOSSIBLE.");
  EXPECT_EQ(printingPrinted(t, [&] { t.core->print_cs(hxt::undefined_control_sequence); }),
            "\\IMPOSSIBLE.");
  int32_t const p = hxt::hash_base + 5;
  // The hash entry is valid but its name points past the last string made, which gives NONEXISTENT
  // rather than IMPOSSIBLE.
  t.core->text(p) = t.core->str_ptr() + 3;
  EXPECT_EQ(printingPrinted(t, [&] { t.core->print_cs(p); }), "\\NONEXISTENT.");
  // The name must be a real pool number, so builtin converts the built-in number first. print_cs
  // then ends a name of several letters with a space, and sprint_cs leaves it off.
  t.core->text(p) = t.core->builtin(Str{hxt::kStrOmit});
  EXPECT_EQ(printingPrinted(t, [&] { t.core->print_cs(p); }), "\\omit ");
  EXPECT_EQ(printingPrinted(t, [&] { t.core->sprint_cs(p); }), "\\omit");
  EXPECT_EQ(printingPrinted(t, [&] { t.core->sprint_cs(hxt::null_cs); }), "\\csname\\endcsname");
  EXPECT_EQ(printingPrinted(t, [&] { t.core->print_size(16); }), "\\scriptfont");
}

// Guards against document text reaching a printf format: % sequences are written as they are.
TEST(Printing, WriteTakesTextLiterallyAndWriteLnAddsOneNewline) {
  LoggingCore t(false);
  std::string const out = printingPrinted(t, [&] {
    t.core->write_ln(t.st().log_file, "a", "b");
    // The null piece adds nothing to the output, and the piece after it is still written.
    t.core->write(t.st().log_file, "%s%n%d", nullptr, "%%");
  });
  EXPECT_EQ(out, "ab\n%s%n%d%%");
}

TEST(Printing, DiagnosticsGoToTheLogAndMarkAWarning) {
  LoggingCore t(false);
  t.st().selector = hxt::term_and_log;
  t.core->tracing_online() = 0;
  t.core->begin_diagnostic();
  EXPECT_EQ(t.st().selector, hxt::log_only);
  EXPECT_EQ(t.st().history, hxt::warning_issued);
  t.core->print(Str{hxt::kStrOmit});
  // The argument true asks for a blank line: the first newline ends "omit", the second is the
  // empty line.
  t.core->end_diagnostic(true);
  EXPECT_EQ(t.st().selector, hxt::term_and_log);
  EXPECT_EQ(t.log(), "omit\n\n");
}

// Scratch texts must stay valid while later ones are made (the list grows meanwhile).
TEST(Printing, RunTimeTextsStayValidUntilReleased) {
  LoggingCore t(false);
  char const* first = t.core->run_time_itoa(-12);
  char const* letter = t.core->run_time_ctoa('q');
  for (int i = 0; i < 1000; ++i) {
    (void)t.core->run_time_itoa(i);
  }
  EXPECT_STREQ(first, "-12");
  EXPECT_STREQ(letter, "q");
  // Releasing drops all scratch texts at once, so first and letter must not be read after this.
  t.core->releaseRunTimeStrings();
  EXPECT_TRUE(t.core->_runTimeStrings.empty());
}

} // namespace
