// Tests of hxt::LineInput: line ends, blanks, both character modes, the encodings of
// \ZendriTeXFileEncoding, buffer overflow and the snapshot record; lines of a real file are
// compared with what pdftex reads from it.
#include "tex/host/LineInput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "common/system/FileUtilities.h"
#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"

namespace hxt {
namespace {

using Handle = FileSystemProxy::Handle;

struct Reading {
  std::shared_ptr<FileSystemProxy> proxy = std::make_shared<FileSystemProxy>();
  LineInput input;
  Handle file = 0;

  explicit Reading(std::string const& bytes, bool unicodeMode = true) {
    EXPECT_EQ(proxy->init({}), nullptr);
    EXPECT_EQ(input.safeInit(proxy, unicodeMode), nullptr);
    file = proxy->fopenBlobForRead(std::make_shared<hxc::Data>(bytes.data(), bytes.size()));
  }

  // The codes of the line from first to last, or nothing at the end of the file.
  std::optional<std::vector<int32_t>> line() {
    if (!input.cinput_ln(file, true)) {
      return std::nullopt;
    }
    return std::vector<int32_t>(input.buffer.begin() + input.first,
                                input.buffer.begin() + input.last);
  }

  std::vector<std::string> allLines() {
    std::vector<std::string> lines;
    while (auto codes = line()) {
      std::string text;
      for (int32_t c : *codes) {
        text.push_back(c < 128 ? char(c) : '?');
      }
      lines.push_back(text);
    }
    return lines;
  }
};

std::vector<int32_t> codes(std::u32string const& text) {
  return {text.begin(), text.end()};
}

TEST(LineInput, LinesEndAtLineFeedCarriageReturnOrBothInEitherMode) {
  struct Case {
    char const* name;
    std::string bytes;
    std::vector<std::string> lines;
  } const cases[] = {
      {"CR LF", "a\r\nb", {"a", "b"}},
      {"lone CR, next character pushed back", "a\rb", {"a", "b"}},
      {"CR at the end of the file", "a\r", {"a"}},
      {"LF and empty lines", "a\n\nb\n", {"a", "", "b"}},
      {"empty file", "", {}},
      {"trailing blanks and tabs", "x \t \t\ny", {"x", "y"}},
      {"only blanks", "   \n", {""}},
      {"leading blanks stay", "  z", {"  z"}},
      {"CR after CR", "a\r\rb\r", {"a", "", "b"}},
      {"lines longer than the reader's chunks", std::string(2500, 'x') + "\r\n" + std::string(1500, 'y'),
       {std::string(2500, 'x'), std::string(1500, 'y')}},
  };
  for (bool unicodeMode : {false, true}) {
    for (auto const& c : cases) {
      Reading reading(c.bytes, unicodeMode);
      EXPECT_EQ(reading.allLines(), c.lines) << c.name << (unicodeMode ? " (Unicode)" : " (8-bit)");
      // Asking again at the end keeps failing and leaves an empty line.
      EXPECT_FALSE(reading.input.cinput_ln(reading.file, false)) << c.name;
      EXPECT_EQ(reading.input.last, reading.input.first) << c.name;
    }
  }
}

TEST(LineInput, LineGoesToFirstAndIsFollowedByABlank) {
  Reading reading("ab  \ncd");
  reading.input.first = 10;
  reading.input.buffer[14] = 'X';
  ASSERT_TRUE(reading.input.cinput_ln(reading.file, false));
  EXPECT_EQ(reading.input.last, 12);
  EXPECT_EQ(reading.input.buffer[10], 'a');
  EXPECT_EQ(reading.input.buffer[14], ' '); // the blank after the unstripped line
  EXPECT_EQ(reading.input.max_buf_stack, 14);
  EXPECT_EQ(reading.input.currentBufferContents(), hxc::String("ab"));
}

TEST(LineInput, CharacterModeDecidesHowBytesBecomeCodes) {
  std::string const bytes = "\xC3\xA9\xF0\x9F\x98\x80z"; // e-acute, an emoji, z
  Reading unicode(bytes, true);
  // Above 0xFFFF: the character's surrogate pair, as the engine holds such characters.
  EXPECT_EQ(unicode.line(), (std::vector<int32_t>{0xE9, 0xD83D, 0xDE00, 'z'}));
  Reading eightBit(bytes, false);
  EXPECT_EQ(eightBit.line(), (std::vector<int32_t>{0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80, 'z'}));
  EXPECT_TRUE(unicode.input.unicodeMode());
  EXPECT_FALSE(eightBit.input.unicodeMode());
}

// Input that is not valid in its encoding reads as U+FFFD, never as its raw bytes, and the
// reading goes on: in UTF-8 a byte that cannot continue a sequence starts the next character
// (so a line end after a stray lead byte still ends the line). The first replacement in a file
// is reported once, with the encoding; the error handler (which ends the run) is not called.
TEST(LineInput, InvalidInputReadsAsReplacementCharacterReportedOncePerFile) {
  struct Case {
    char const* name;
    std::string bytes;
    int32_t encoding; // \ZendriTeXFileEncoding
    std::vector<std::u32string> lines;
  } const cases[] = {
      {"truncated at the end", "ok\nab\xE2\x82", 0, {U"ok", U"ab\uFFFD"}},
      {"Latin-1 bytes", "a\xE9t\xE9 b\n\xE9\nnext\n", 0, {U"a\uFFFDt\uFFFD b", U"\uFFFD", U"next"}},
      {"overlong form", "\xC0\xAFx", 0, {U"\uFFFD\uFFFDx"}},
      {"surrogate", "\xED\xA0\x80x", 0, {U"\uFFFDx"}},
      {"beyond Unicode", "\xF4\x90\x80\x80x", 0, {U"\uFFFDx"}},
      {"stray bytes", "\xFF\x80" "x\xC3\xA9", 0, {U"\uFFFD\uFFFDx\u00E9"}},
      {"byte undefined in Windows-1252", "a\x81" "b\x80", 141, {U"a\uFFFDb\u20AC"}},
      {"lone low surrogate in UTF-16", std::string("\x00\xDC" "a\x00", 4), 1, {U"\uFFFDa"}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    Reading reading(c.bytes);
    int32_t parameter = c.encoding;
    reading.input.encodingParameter = &parameter;
    int handled = 0;
    reading.input.errorHandler = [&handled] { ++handled; };
    std::vector<hxc::Encoding> reported;
    reading.input.invalidInputHandler = [&reported](hxc::Encoding encoding) {
      reported.push_back(encoding);
    };
    for (std::u32string const& line : c.lines) {
      EXPECT_EQ(reading.line(), codes(line));
    }
    EXPECT_EQ(reading.line(), std::nullopt);
    EXPECT_EQ(handled, 0);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported.front(), reading.input.inputEncoding());
  }
  // Another file is reported again, and so is the same file in the next run.
  Reading reading("\xFF\n\xFF\n");
  int reports = 0;
  reading.input.invalidInputHandler = [&reports](hxc::Encoding) { ++reports; };
  Handle const other = reading.proxy->fopenBlobForRead(std::make_shared<hxc::Data>("\xFE", 1));
  EXPECT_EQ(reading.line(), codes(U"\uFFFD"));
  EXPECT_EQ(reading.line(), codes(U"\uFFFD"));
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(reading.input.cinput_ln(other, true));
  EXPECT_EQ(reports, 2);
  reading.input.resetForRun();
  Handle const again = reading.proxy->fopenBlobForRead(std::make_shared<hxc::Data>("\xFE", 1));
  EXPECT_TRUE(reading.input.cinput_ln(again, true));
  EXPECT_EQ(reports, 3);
  // Without a handler the replacement still happens, with a diagnostic line.
  Reading bare("x\xFF");
  hxc::test::CerrCapture cerr;
  EXPECT_EQ(bare.line(), codes(U"x\uFFFD"));
  EXPECT_EQ(cerr.text(), "LineInput::_getUsv: input not valid in its encoding replaced by U+FFFD\n");
}

TEST(LineInput, EncodingValuesSelectTheirEncodings) {
  struct Case {
    int32_t value;
    hxc::Encoding encoding;
  } const cases[] = {
      {0, hxc::Encoding::UTF8},
      {1, hxc::Encoding::UTF16LE},
      {2, hxc::Encoding::UTF16BE},
      {3, hxc::isLittleEndian() ? hxc::Encoding::UTF16LE : hxc::Encoding::UTF16BE},
      {100, hxc::Encoding::MacRoman},
      {102, hxc::Encoding::MacCentralEurRoman},
      {103, hxc::Encoding::NextStepLatin},
      {104, hxc::Encoding::ISOLatin1},
      {120, hxc::Encoding::ISOLatin1},
      {121, hxc::Encoding::ISOLatin2},
      {122, hxc::Encoding::ISOLatin3},
      {123, hxc::Encoding::ISOLatin4},
      {124, hxc::Encoding::ISOLatin5},
      {128, hxc::Encoding::ISOLatin9},
      {129, hxc::Encoding::ISOLatin10},
      {140, hxc::Encoding::WindowsLatin2},
      {141, hxc::Encoding::WindowsLatin1},
      {142, hxc::Encoding::WindowsBalticRim},
      {160, hxc::Encoding::DOSLatinUS},
      {161, hxc::Encoding::DOSGreek},
      {162, hxc::Encoding::DOSLatin1},
      {163, hxc::Encoding::DOSLatin2},
      {164, hxc::Encoding::DOSLatin1Euro},
      {165, hxc::Encoding::DOSNordic},
  };
  LineInput input;
  EXPECT_EQ(input.inputEncoding(), hxc::Encoding::UTF8); // no parameter attached
  int32_t parameter = 0;
  input.encodingParameter = &parameter;
  hxc::test::CerrCapture cerr;
  for (auto const& c : cases) {
    parameter = c.value;
    EXPECT_EQ(input.inputEncoding(), c.encoding) << c.value;
  }
  EXPECT_EQ(cerr.text(), "");
}

// Guards against the diagnostic of an unknown encoding being written once per character read
// (and per character printed), which flooded the error log.
TEST(LineInput, UnknownEncodingIsReportedOncePerRunAndReadsAsMacRoman) {
  Reading reading("\x8A\x8A\n\x8A");
  int32_t parameter = 101;
  reading.input.encodingParameter = &parameter;
  hxc::test::CerrCapture cerr;
  EXPECT_EQ(reading.line(), codes(U"\u00E4\u00E4")); // Mac OS Roman 0x8A is a-diaeresis
  parameter = -1;
  EXPECT_EQ(reading.input.inputEncoding(), hxc::Encoding::MacRoman);
  EXPECT_EQ(reading.input.inputEncoding(), hxc::Encoding::MacRoman);
  EXPECT_EQ(cerr.text(), "LineInput::inputEncoding: do not recognise read encoding: 101\n"
                         "LineInput::inputEncoding: do not recognise read encoding: -1\n");
  reading.input.resetForRun();
  parameter = 101;
  EXPECT_EQ(reading.input.inputEncoding(), hxc::Encoding::MacRoman);
  EXPECT_EQ(cerr.text(), "LineInput::inputEncoding: do not recognise read encoding: 101\n"
                         "LineInput::inputEncoding: do not recognise read encoding: -1\n"
                         "LineInput::inputEncoding: do not recognise read encoding: 101\n");
}

TEST(LineInput, EightBitModeNeverConsultsTheEncoding) {
  Reading reading("\x8A\n", false);
  int32_t parameter = 101;
  reading.input.encodingParameter = &parameter;
  hxc::test::CerrCapture cerr;
  EXPECT_EQ(reading.line(), (std::vector<int32_t>{0x8A}));
  EXPECT_EQ(cerr.text(), "");
}

TEST(LineInput, ChangedEncodingAppliesFromTheNextLine) {
  Reading reading("\xC3\xA9\n\x80\xE9\n");
  int32_t parameter = 0;
  reading.input.encodingParameter = &parameter;
  EXPECT_EQ(reading.line(), codes(U"\u00E9"));
  parameter = 141; // Windows-1252
  EXPECT_EQ(reading.line(), codes(U"\u20AC\u00E9"));
}

TEST(LineInput, NativeUTF16ReadsTheProcessorsByteOrder) {
  if (!hxc::isLittleEndian()) {
    GTEST_SKIP() << "the case is written for a little-endian processor";
  }
  Reading reading(std::string("a\0\r\0\n\0\xAC\x20", 8));
  int32_t parameter = 3;
  reading.input.encodingParameter = &parameter;
  EXPECT_EQ(reading.line(), codes(U"a"));
  EXPECT_EQ(reading.line(), codes(U"\u20AC"));
  EXPECT_EQ(reading.line(), std::nullopt);
}

TEST(LineInput, LineReachingTheBufferEndOverflows) {
  struct Case {
    int32_t first;
    size_t length; // characters before the line feed
    bool overflows;
    char const* then; // the next line: an overflow leaves the line feed unread
  };
  int32_t const size = LineInput::kBufferSize;
  auto const length = [](int32_t n) { return static_cast<size_t>(n); };
  Case const cases[] = {
      {0, length(size - 1), false, "next"}, {0, length(size), true, ""},
      {size - 10, 9, false, "next"}, {size - 10, 10, true, ""}, // reaches the last cell even though a line feed follows
      {size, 0, true, ""},
  };
  for (auto const& c : cases) {
    Reading reading(std::string(c.length, 'x') + "\nnext", false);
    reading.input.first = c.first;
    int handled = 0;
    reading.input.errorHandler = [&handled] { ++handled; };
    hxc::test::CerrCapture cerr;
    ASSERT_TRUE(reading.input.cinput_ln(reading.file, false)) << c.first << "+" << c.length;
    EXPECT_EQ(handled, c.overflows ? 1 : 0) << c.first << "+" << c.length;
    EXPECT_EQ(cerr.text(), c.overflows ? "HXTexCore::cinputln ran out of buffer space\n" : "");
    EXPECT_EQ(reading.input.last, c.first + int32_t(c.length));
    EXPECT_EQ(reading.input.buffer[size_t(reading.input.last)], ' ');
    reading.input.first = 0;
    std::vector<std::string> const rest = reading.allLines();
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.front(), c.then) << c.first << "+" << c.length;
  }
}

// Guards against a first beyond the buffer (a corrupt state) making the reader write outside it.
TEST(LineInput, FirstOutsideTheBufferReadsNothing) {
  for (int32_t first : {-1, LineInput::kBufferSize + 1}) {
    Reading reading("abc\n", false);
    reading.input.first = first;
    hxc::test::CerrCapture cerr;
    EXPECT_FALSE(reading.input.cinput_ln(reading.file, false));
    EXPECT_EQ(reading.input.last, first);
    EXPECT_EQ(cerr.text(), "HXTexCore::cinputln ran out of buffer space\n");
  }
}

TEST(LineInput, HandleOutsideTheFileSystemReadsAsAnEmptyFile) {
  for (bool unicodeMode : {false, true}) {
    Reading reading("unused", unicodeMode);
    for (Handle standardInput : {Handle(0), Handle(12345)}) {
      EXPECT_FALSE(reading.input.cinput_ln(standardInput, false));
    }
  }
}

// Guards against a byte that the engine's end-of-file probe pushed back onto the last position of
// a file being lost in Unicode mode, where the proxy reports the end regardless of it.
TEST(LineInput, ByteProbedAndPushedBackAtTheEndIsStillRead) {
  Reading reading("x");
  int const probed = reading.proxy->fgetc(reading.file);
  ASSERT_EQ(probed, 'x');
  ASSERT_EQ(reading.proxy->ungetc(probed, reading.file), 'x');
  EXPECT_EQ(reading.line(), codes(U"x"));
  EXPECT_EQ(reading.line(), std::nullopt);
}

std::shared_ptr<hxc::Data> snapshotOf(LineInput const& input) {
  auto data = std::make_shared<hxc::Data>();
  hxc::DataWriter writer;
  writer.initWithData(data);
  EXPECT_EQ(input.serialiseTo(writer), nullptr);
  return data;
}

// Guards against the character read after a lone carriage return being lost when a run is
// restored from a snapshot (frames are in no snapshot; the proxy's file state is), which dropped
// the first character of the next line of files with CR line ends.
TEST(LineInput, CharacterAfterLoneCarriageReturnSurvivesASnapshot) {
  for (int32_t encoding : {0, 1, 141}) {
    std::string const bytes = encoding == 1   ? std::string("a\0\r\0\xAC\x20z\0", 8)
                              : encoding == 0 ? std::string("a\r\xE2\x82\xACz")
                                              : std::string("a\r\x80z");
    Reading reading(bytes);
    int32_t parameter = encoding;
    reading.input.encodingParameter = &parameter;
    EXPECT_EQ(reading.line(), codes(U"a")) << encoding;

    auto const proxyImage = std::make_shared<hxc::Data>();
    hxc::DataWriter proxyWriter;
    ASSERT_TRUE(proxyWriter.initWithData(proxyImage));
    ASSERT_EQ(reading.proxy->serialiseTo(proxyWriter), nullptr);
    auto const inputImage = snapshotOf(reading.input);

    Reading restored("");
    restored.file = reading.file;
    restored.input.encodingParameter = &parameter;
    hxc::DataReader proxyReader;
    ASSERT_TRUE(proxyReader.initWithData(proxyImage));
    ASSERT_EQ(restored.proxy->restoreFrom(proxyReader), nullptr);
    hxc::DataReader inputReader;
    ASSERT_TRUE(inputReader.initWithData(inputImage));
    ASSERT_EQ(restored.input.restoreFrom(inputReader), nullptr);
    EXPECT_EQ(restored.line(), codes(U"\u20ACz")) << encoding;

    // A new job forgets the frames but not the proxy's file state.
    reading.input.resetForRun();
    EXPECT_EQ(reading.line(), codes(U"\u20ACz")) << encoding;
  }
}

TEST(LineInput, UnicodeModeCommandAnswersTheMode) {
  for (bool unicodeMode : {false, true}) {
    Reading reading("", unicodeMode);
    auto command = reading.input.unicodeModeReadonlyCommand();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->commandName(), hxc::String("ZendriTeXUnicodeMode"));
    EXPECT_TRUE(command->requiredParameters().empty());
    EXPECT_EQ(command->execute({}),
              ReadonlyCommand::result(unicodeMode ? 1 : 0, ReadonlyCommand::kLevelInteger));
  }
}

TEST(LineInput, SnapshotRecordRoundTripsTheBufferAndItsIndices) {
  Reading reading("first line\nsecond\n");
  ASSERT_TRUE(reading.input.cinput_ln(reading.file, false));
  reading.input.first = reading.input.last + 1;
  ASSERT_TRUE(reading.input.cinput_ln(reading.file, false));
  reading.input.buffer[LineInput::kBufferSize - 1] = 0x20AC;
  reading.input.buffer[LineInput::kBufferSize] = 7; // not part of the record

  auto const data = snapshotOf(reading.input);
  ASSERT_EQ(data->size(), 4u * LineInput::kBufferSize + 12u);
  EXPECT_EQ(data->ptr()[0], 11); // first, little-endian
  EXPECT_EQ(data->ptr()[4], 17); // last

  Reading restored("");
  hxc::DataReader reader;
  ASSERT_TRUE(reader.initWithData(data));
  ASSERT_EQ(restored.input.restoreFrom(reader), nullptr);
  EXPECT_TRUE(reader.eof());
  EXPECT_EQ(restored.input.first, 11);
  EXPECT_EQ(restored.input.last, 17);
  EXPECT_EQ(restored.input.max_buf_stack, reading.input.max_buf_stack);
  EXPECT_EQ(restored.input.currentBufferContents(), hxc::String("second"));
  EXPECT_EQ(restored.input.buffer[LineInput::kBufferSize - 1], 0x20AC);
  EXPECT_EQ(restored.input.buffer[LineInput::kBufferSize], 0);
}

TEST(LineInput, SnapshotFailuresNameTheItem) {
  LineInput input;
  input.first = 1;
  input.last = 2;
  input.max_buf_stack = 3;
  struct Case {
    size_t bytes;
    std::string item;
  } const cases[] = {
      {0, "first"}, {4, "last"}, {8, "max_buf_stack"}, {12, "buffer"}, {400011, "buffer"}};
  auto const whole = snapshotOf(input);
  for (auto const& c : cases) {
    hxc::test::LimitedWriter writer(c.bytes);
    auto const writeError = input.serialiseTo(writer);
    ASSERT_NE(writeError, nullptr);
    EXPECT_EQ(writeError->message,
              hxc::String("LineInput::serialiseTo: Error writing '" + c.item + "'"));

    LineInput restored;
    auto const part = std::make_shared<hxc::Data>(whole->ptr(), c.bytes);
    hxc::DataReader reader;
    ASSERT_TRUE(reader.initWithData(part));
    auto const readError = restored.restoreFrom(reader);
    ASSERT_NE(readError, nullptr);
    EXPECT_EQ(readError->message,
              hxc::String("LineInput::restoreFrom: Error reading '" + c.item + "'"));
    EXPECT_EQ(restored.first, c.bytes >= 4 ? 1 : 0); // items before the failure keep their values
    EXPECT_EQ(restored.max_buf_stack, c.bytes >= 12 ? 3 : 0);
  }
}

// Guards against a damaged record putting first or last outside the buffer, where the engine
// would read and write beyond it.
TEST(LineInput, SnapshotWithIndexOutsideTheBufferIsRefused) {
  for (int field = 0; field < 2; ++field) {
    LineInput input;
    (field == 0 ? input.first : input.last) = LineInput::kBufferSize + 1;
    auto const data = snapshotOf(input);
    hxc::DataReader reader;
    ASSERT_TRUE(reader.initWithData(data));
    LineInput restored;
    EXPECT_NE(restored.restoreFrom(reader), nullptr) << field;
  }
}

// Lines of a real file, read through the file system proxy, against what pdftex's \readline gives
// for the same file (tabs are left out: unlike TeX, the reader strips them at line ends).
TEST(LineInput, RealFileLinesMatchPdftex) {
  if (std::system("command -v pdftex >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "pdftex is not installed";
  }
  hxc::test::TestHomeFolder home;
  std::string const folder = home.root() + "/peer";
  std::filesystem::create_directories(folder);
  std::string const text = "alpha\r\nbeta\rgamma  \n\n  delta \nx\\y{z}\r\rlast";
  {
    std::ofstream(folder + "/in.txt", std::ios::binary) << text;
    std::ofstream(folder + "/peer.tex")
        << "\\catcode`\\{=1 \\catcode`\\}=2 \\endlinechar=-1 "
           "\\immediate\\openout1=out.txt \\openin2=in.txt "
           "\\def\\next{\\ifeof2 \\else\\readline2to\\x\\ifeof2 \\else"
           "\\immediate\\write1{\\x}\\fi\\expandafter\\next\\fi}"
           "\\next\\immediate\\closeout1 \\end\n";
  }
  std::string const command =
      "cd '" + folder + "' && pdftex -ini -etex -interaction=nonstopmode peer.tex >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::vector<std::string> expected;
  {
    std::ifstream out(folder + "/out.txt");
    for (std::string line; std::getline(out, line);) {
      expected.push_back(line);
    }
  }

  auto provider = std::make_shared<FileSystemFSProxy>();
  ASSERT_EQ(provider->safeInit(hxc::String(folder)), nullptr);
  for (bool unicodeMode : {false, true}) {
    auto proxy = std::make_shared<FileSystemProxy>();
    ASSERT_EQ(proxy->init({provider}), nullptr);
    Reading reading("", unicodeMode);
    reading.proxy = proxy;
    ASSERT_EQ(reading.input.safeInit(proxy, unicodeMode), nullptr);
    reading.file = proxy->fopen("in.txt", EFileSystemProxyMode::Read);
    ASSERT_NE(reading.file, 0u);
    EXPECT_EQ(reading.allLines(), expected) << (unicodeMode ? "Unicode" : "8-bit");
  }
}

} // namespace
} // namespace hxt
