// Tests of the PDF writer's pieces: the lexical forms (numbers above all: fixed notation, no
// "-0", no exponent), the object writer (a file qpdf finds clean, streams that inflate back),
// and content streams' text runs (glyphs land where they were asked, rounding not piling up
// along a line; a stream that grows large compresses itself a block at a time), with qpdf and
// pdftotext as peers.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/coregraphics/PDFContentStream.h"
#include "platform/coregraphics/PDFObjectWriter.h"
#include "platform/coregraphics/PDFSyntax.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/platform/coregraphics/GraphicsTestSupport.h"

namespace hxt::coregraphics {

namespace {

std::string pdfWriterInflate(std::string const& data) {
  std::string out(data.size() * 20 + 1024, '\0');
  uLongf length = uLongf(out.size());
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                 reinterpret_cast<Bytef const*>(data.data()), uLong(data.size())) != Z_OK) {
    return "(inflate failed)";
  }
  out.resize(length);
  return out;
}

// Writes a one-page document whose content is `content` and whose font /F1 is Helvetica (not
// embedded), answering its path.
std::string pdfWriterOnePage(hxc::test::TestHomeFolder const& home, std::string const& content) {
  PDFObjectWriter writer;
  int32_t const catalog = writer.reserveObject();
  int32_t const pages = writer.reserveObject();
  int32_t const page = writer.reserveObject();
  int32_t const stream = writer.reserveObject();
  int32_t const font = writer.reserveObject();
  int32_t const info = writer.reserveObject();
  EXPECT_TRUE(writer.writeStream(stream, "", content));
  EXPECT_TRUE(writer.writeObject(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                       "/Encoding /WinAnsiEncoding >>"));
  EXPECT_TRUE(writer.writeObject(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] "
                                       "/Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>"));
  EXPECT_TRUE(writer.writeObject(pages, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"));
  EXPECT_TRUE(writer.writeObject(catalog, "<< /Type /Catalog /Pages 2 0 R >>"));
  std::string title;
  appendPDFTextString(title, "Résumé (draft)");
  EXPECT_TRUE(writer.writeObject(info, "<< /Title " + title + " >>"));
  EXPECT_FALSE(writer.writeObject(info, "<< >>")) << "an object is written once";
  std::string file;
  EXPECT_EQ(writer.finish(catalog, info, std::string(16, 'a'), std::string(16, 'b'), file), nullptr);
  std::string const path = home.path("writer.pdf");
  std::ofstream(path, std::ios::binary) << file;
  return path;
}

} // namespace

TEST(PDFSyntax, RoundingGivesStdRoundsBits) {
  double const below = std::nextafter(0.5, 0.0); // 0.49999999999999994, which x + 0.5 would round up
  double const large = 4503599627370496.0;        // 2^52, from where every double is whole
  std::vector<double> values = {0.0,   -0.0,  0.4,   -0.4,         0.5,          -0.5,        1.5,
                                -1.5,  2.5,   -2.5,  below,        -below,       large - 0.5, -(large - 0.5),
                                large, large + 1.0, -large - 1.0, 1e18, -1e18,  std::nextafter(1.0, 0.0)};
  std::mt19937_64 generator(36);
  std::uniform_real_distribution<double> spread(-1e7, 1e7);
  for (int k = 0; k < 2000; ++k) {
    values.push_back(spread(generator));
  }
  for (double const value : values) {
    double const expected = std::round(value);
    double const rounded = pdfRoundedHalfAway(value);
    EXPECT_EQ(std::memcmp(&expected, &rounded, sizeof expected), 0) << value << ": " << rounded;
  }
}

TEST(PDFSyntax, NumbersAreFixedRoundedAndNeverNegativeZero) {
  struct Case {
    double value;
    int decimals;
    char const* expected;
  };
  double const nan = std::numeric_limits<double>::quiet_NaN();
  double const infinity = std::numeric_limits<double>::infinity();
  Case const cases[] = {
      {0.0, 4, "0"},           {-0.0, 4, "0"},          {-0.00004, 4, "0"},
      {-0.00005, 4, "-0.0001"}, {1.5, 4, "1.5"},        {-1.25, 4, "-1.25"},
      {2.0, 4, "2"},           {0.1 + 0.2, 4, "0.3"},   {1e-7, 4, "0"},
      {123456.789012, 4, "123456.789"}, {123456.789012, 6, "123456.789012"},
      {612.0000001, 4, "612"}, {9.96264, 4, "9.9626"},  {-9.96265, 3, "-9.963"},
      {2.5, 0, "3"},           {-2.5, 0, "-3"},         {1e20, 4, "1000000000000"},
      {-1e300, 2, "-1000000000000"}, {1e-300, 4, "0"},  {nan, 4, "0"},
      {infinity, 4, "0"},      {0.05, 1, "0.1"},        {7.0, 9, "7"},
  };
  for (Case const& test : cases) {
    EXPECT_EQ(pdfNumber(test.value, test.decimals), test.expected)
        << test.value << " with " << test.decimals << " decimals";
  }
  for (double const value : {1e11, -3e11, 0.000123}) {
    std::string const text = pdfNumber(value, 6);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
  }
  std::string integers;
  appendPDFInteger(integers, std::numeric_limits<int64_t>::min());
  integers += ' ';
  appendPDFInteger(integers, 0);
  EXPECT_EQ(integers, "-9223372036854775808 0");
}

TEST(PDFSyntax, ScaledIntegersWriteAsTheirValues) {
  // Every digit count of the whole part and of the fraction (trailing zeros dropped), both signs.
  std::vector<int64_t> units = {0, 1, -1, 9, 10, 11, 99, 100, 101, 1000, 1005, 10000, 10001, 99999, 100000};
  for (int64_t power = 10; power <= 100000000000000; power *= 10) {
    units.insert(units.end(), {power - 1, power, power + 1, -(power - 1), -power});
  }
  std::mt19937_64 generator(36);
  std::uniform_int_distribution<int64_t> spread(-10000000000, 10000000000);
  for (int k = 0; k < 500; ++k) {
    units.push_back(spread(generator));
  }
  for (int decimals = 0; decimals <= 6; ++decimals) {
    double const power = std::pow(10.0, decimals);
    for (int64_t const scaled : units) {
      double const value = double(scaled) / power;
      if (std::fabs(value) >= 1e12) {
        continue; // writePDFNumber keeps values below 1e12
      }
      ASSERT_LT(std::llabs(scaled), 1000000000000000); // where the division and product are exact
      char bytes[kPDFNumberLongest];
      std::string const written(bytes, size_t(writePDFScaled(bytes, scaled, decimals) - bytes));
      EXPECT_EQ(written, pdfNumber(value, decimals)) << scaled << " with " << decimals << " decimals";
    }
  }
  // The form with the decimals fixed writes the same bytes, below and from 10^9 units on.
  auto const writtenAs = [](int decimals, int64_t scaled) {
    char bytes[kPDFNumberLongest];
    char* const end = decimals == 1   ? writePDFScaledAs<1>(bytes, scaled)
                      : decimals == 2 ? writePDFScaledAs<2>(bytes, scaled)
                      : decimals == 3 ? writePDFScaledAs<3>(bytes, scaled)
                      : decimals == 4 ? writePDFScaledAs<4>(bytes, scaled)
                      : decimals == 5 ? writePDFScaledAs<5>(bytes, scaled)
                                      : writePDFScaledAs<6>(bytes, scaled);
    return std::string(bytes, size_t(end - bytes));
  };
  for (int decimals = 1; decimals <= 6; ++decimals) {
    for (int64_t const scaled : units) {
      char bytes[kPDFNumberLongest];
      std::string const expected(bytes, size_t(writePDFScaled(bytes, scaled, decimals) - bytes));
      EXPECT_EQ(writtenAs(decimals, scaled), expected) << scaled << " with " << decimals << " decimals";
    }
  }
}

TEST(PDFSyntax, NamesStringsAndDatesAreEscaped) {
  struct Case {
    std::string (*write)(std::string_view);
    std::string_view input;
    char const* expected;
  };
  auto name = [](std::string_view text) { std::string out; appendPDFName(out, text); return out; };
  auto literal = [](std::string_view text) {
    std::string out;
    appendPDFLiteralString(out, text);
    return out;
  };
  auto hex = [](std::string_view text) { std::string out; appendPDFHexString(out, text); return out; };
  auto textString = [](std::string_view text) {
    std::string out;
    appendPDFTextString(out, text);
    return out;
  };
  Case const cases[] = {
      {name, "F1", "/F1"},
      {name, "a b#(c)/", "/a#20b#23#28c#29#2F"},
      {name, "", "/"},
      {name, "#F1", "/#23F1"},
      {name, "\xC3\xA9", "/#C3#A9"},
      {literal, "a(b)\\c", "(a\\(b\\)\\\\c)"},
      {literal, std::string_view("\n\0x", 3), "(\\012\\000x)"},
      {hex, "\x01\xAB", "<01AB>"},
      {textString, "Plain title", "(Plain title)"},
      {textString, "\xC3\xA9", "<E9>"},                           // PDFDocEncoding
      {textString, "caf\xC3\xA9\xE2\x82\xAC", "<FEFF00630061006600E920AC>"},
      {textString, "\xF0\x9D\x94\x84", "<FEFFD835DD04>"},       // U+1D504, a surrogate pair
      {textString, "a\xFF", "<FEFF0061FFFD>"},                  // not UTF-8
      {textString, "\xE2\x82", "<FEFFFFFD>"},                   // cut short
  };
  for (Case const& test : cases) {
    EXPECT_EQ(test.write(test.input), test.expected) << test.input;
  }
  EXPECT_EQ(pdfDate(0), "D:19700101000000Z");
  EXPECT_EQ(pdfDate(1781524800), "D:20260615120000Z");
}

// A CID font's widths were written one by one, "19 [636.23 636.23 636.23 636.23 636.23]" for
// five digits of one width; a run of three or more is now a range.
TEST(PDFSyntax, CIDWidthsWriteRunsOfOneWidthAsRanges) {
  struct Case {
    std::map<uint32_t, double> widths;
    char const* expected;
  };
  Case const cases[] = {
      {{}, "[]"},
      {{{3, 500.0}}, "[3 [500]]"},
      {{{19, 636.23}, {20, 636.23}, {21, 636.231}, {22, 636.23}, {23, 636.23}}, "[19 23 636.23]"},
      {{{5, 300.0}, {6, 300.0}}, "[5 [300 300]]"},  // two: no shorter as a range
      {{{15, 317.87}, {16, 337.89}, {17, 317.87}}, "[15 [317.87 337.89 317.87]]"},
      {{{1, 250.0}, {2, 500.0}, {3, 500.0}, {4, 500.0}, {5, 600.0}, {9, 700.0}},
       "[1 [250] 2 4 500 5 [600] 9 [700]]"},
      {{{10, 400.0}, {11, 400.0}, {12, 400.0}, {40, 400.0}}, "[10 12 400 40 [400]]"}, // a gap ends a range
  };
  for (Case const& test : cases) {
    EXPECT_EQ(pdfCIDWidths(test.widths), test.expected);
  }
}

// Every code of a text map was a bfchar entry of its own; runs of codes whose texts go up with
// them are now one bfrange: single units only, never across a first byte or past a last byte of FF.
TEST(PDFSyntax, ToUnicodeMapsWriteRunsOfConsecutiveTextsAsRanges) {
  auto body = [](int codeBytes, std::vector<std::pair<uint32_t, std::string>> const& entries) {
    std::string const cmap = pdfToUnicodeCMap(codeBytes, entries);
    size_t const from = cmap.find("endcodespacerange\n") + 18;
    return cmap.substr(from, cmap.find("endcmap") - from);
  };
  struct Case {
    int codeBytes;
    std::vector<std::pair<uint32_t, std::string>> entries;
    char const* expected;
  };
  Case const cases[] = {
      {1, {{0x61, "0061"}, {0x62, "0062"}, {0x63, "0063"}, {0x65, "0065"}},
       "1 beginbfrange\n<61> <63> <0061>\nendbfrange\n1 beginbfchar\n<65> <0065>\nendbfchar\n"},
      {1, {{0x0C, "00660069"}, {0x0D, "0066006a"}, {0x0E, "0067"}, {0x0F, "0068"}}, // fi fj: single
       "1 beginbfrange\n<0E> <0F> <0067>\nendbfrange\n2 beginbfchar\n<0C> <00660069>\n<0D> <0066006a>\nendbfchar\n"},
      {1, {{0x20, "00fe"}, {0x21, "00ff"}, {0x22, "0100"}}, // no carry into the byte before
       "1 beginbfrange\n<20> <21> <00fe>\nendbfrange\n1 beginbfchar\n<22> <0100>\nendbfchar\n"},
      {2, {{0x00FF, "0041"}, {0x0100, "0042"}}, // no range across a first byte
       "2 beginbfchar\n<00FF> <0041>\n<0100> <0042>\nendbfchar\n"},
      {1, {{0x41, ""}, {0x42, ""}, {0x43, "0043"}}, // codes that read as nothing stay single
       "3 beginbfchar\n<41> <>\n<42> <>\n<43> <0043>\nendbfchar\n"},
      {2, {{0x0102, "D835DD04"}, {0x0103, "D835DD05"}}, // surrogate pairs: single
       "2 beginbfchar\n<0102> <D835DD04>\n<0103> <D835DD05>\nendbfchar\n"},
  };
  for (Case const& test : cases) {
    EXPECT_EQ(body(test.codeBytes, test.entries), test.expected) << test.entries.front().second;
  }
}

TEST(PDFObjectWriter, WritesAFileQpdfFindsCleanWithStreamsThatInflateBack) {
  if (!test::toolExists("qpdf") || !test::toolExists("pdftotext")) {
    GTEST_SKIP() << "qpdf and poppler-utils are needed as peers";
  }
  hxc::test::TestHomeFolder home;
  std::string const content = "BT /F1 12 Tf 20 100 Td (Hello, writer) Tj ET\n";
  std::string const path = pdfWriterOnePage(home, content);
  auto const check = test::runCommand("qpdf --check '" + path + "' 2>&1");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos) << check.output;
  EXPECT_EQ(test::runCommand("pdftotext -q '" + path + "' -").output, "Hello, writer\n\n\f");
  EXPECT_EQ(test::runCommand("pdfinfo '" + path + "' 2>/dev/null | grep '^Title'").output,
            "Title:           Résumé (draft)\n");
  // The content stream inflates back to the bytes given, and compresses the same way twice.
  std::string const compressed = PDFObjectWriter::deflate(content);
  EXPECT_EQ(pdfWriterInflate(compressed), content);
  EXPECT_EQ(PDFObjectWriter::deflate(content), compressed);
  EXPECT_EQ(pdfWriterInflate(PDFObjectWriter::deflate("")), "");
}

// Objects that are not streams go into object streams of at most kObjectsPerStream each, found
// through a cross-reference stream: every object reads back as written whichever stream holds
// it, an object asked to stand alone reads without inflating, and offsets past 16 bits (a big
// stream first) are found too.
TEST(PDFObjectWriter, PacksObjectsIntoObjectStreamsFoundThroughACrossReferenceStream) {
  if (!test::toolExists("qpdf")) {
    GTEST_SKIP() << "qpdf is needed as a peer";
  }
  PDFObjectWriter writer;
  int32_t const catalog = writer.reserveObject();
  int32_t const pages = writer.reserveObject();
  int32_t const big = writer.reserveObject();
  std::string noise(200000, '\0');
  std::mt19937 random(7);
  for (char& byte : noise) {
    byte = char(random() & 0xFF);
  }
  EXPECT_TRUE(writer.writeStream(big, "", noise, false));
  constexpr int kArrays = 250;
  std::vector<int32_t> arrays;
  for (int index = 0; index < kArrays; ++index) {
    arrays.push_back(writer.reserveObject());
  }
  // Written backwards: an object stream holds objects in the order they come, whatever their numbers.
  for (int index = kArrays - 1; index >= 0; --index) {
    EXPECT_TRUE(writer.writeObject(arrays[size_t(index)], "[/Entry " + std::to_string(index) + "]"));
  }
  EXPECT_FALSE(writer.writeObject(arrays[0], "[/Twice]")) << "an object is written once";
  int32_t const info = writer.reserveObject();
  EXPECT_TRUE(writer.writeObject(info, "<< /Producer (alone) >>", true));
  EXPECT_TRUE(writer.writeObject(pages, "<< /Type /Pages /Kids [] /Count 0 >>"));
  EXPECT_TRUE(writer.writeObject(catalog, "<< /Type /Catalog /Pages 2 0 R >>"));
  std::string file;
  ASSERT_EQ(writer.finish(catalog, info, std::string(16, 'a'), std::string(16, 'b'), file), nullptr);

  EXPECT_NE(file.find(std::to_string(info) + " 0 obj\n<< /Producer (alone) >>"), std::string::npos);
  EXPECT_EQ(file.find("[/Entry"), std::string::npos) << "packed objects are compressed";
  EXPECT_EQ(file.find("\nxref\n"), std::string::npos) << "no cross-reference table";
  size_t streams = 0;
  for (size_t at = file.find("/Type /ObjStm /N "); at != std::string::npos; at = file.find("/Type /ObjStm /N ", at + 1)) {
    ++streams;
    EXPECT_LE(std::stoul(file.substr(at + 17)), PDFObjectWriter::kObjectsPerStream);
  }
  EXPECT_EQ(streams, (kArrays + 2 + PDFObjectWriter::kObjectsPerStream - 1) / PDFObjectWriter::kObjectsPerStream);

  hxc::test::TestHomeFolder home;
  std::string const path = home.path("packed.pdf");
  std::ofstream(path, std::ios::binary) << file;
  auto const check = test::runCommand("qpdf --check '" + path + "' 2>&1");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos) << check.output;
  for (int index : {0, 1, 99, 100, 149, 150, 249}) {
    std::string const shown = test::runCommand("qpdf --show-object=" + std::to_string(arrays[size_t(index)]) +
                                               " '" + path + "' 2>&1").output;
    EXPECT_EQ(shown, "[ /Entry " + std::to_string(index) + " ]\n") << index;
  }
  EXPECT_EQ(test::runCommand("qpdf --show-object=" + std::to_string(big) + " --raw-stream-data '" + path + "'").output,
            noise);
}

TEST(PDFObjectWriter, RefusesObjectsNeverWrittenAndNumbersNeverReserved) {
  PDFObjectWriter writer;
  int32_t const catalog = writer.reserveObject();
  int32_t const lost = writer.reserveObject();
  EXPECT_FALSE(writer.writeObject(0, "null"));
  EXPECT_FALSE(writer.writeObject(lost + 1, "null"));
  EXPECT_FALSE(writer.writeStream(-4, "", "data"));
  EXPECT_TRUE(writer.writeObject(catalog, "<< /Type /Catalog >>"));
  std::string file;
  auto const error = writer.finish(catalog, 0, std::string(16, '\0'), std::string(16, '\0'), file);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message.getStdString(), "PDFObjectWriter::finish: object 2 was never written");
  EXPECT_TRUE(file.empty());
}

TEST(PDFObjectWriter, StreamsCompressedWhileTheCallerGoesOnLandInTurnOnceEach) {
  PDFObjectWriter writer;
  int32_t const catalog = writer.reserveObject();
  std::vector<int32_t> streams;
  for (int index = 0; index < 40; ++index) {
    streams.push_back(writer.reserveObject());
  }
  std::vector<std::string> texts;
  std::vector<size_t> sizes; // the file's size after each stream, as size() answers it then
  for (size_t index = 0; index < streams.size(); ++index) {
    std::string text;
    for (size_t line = 0; line < 20 + index * 37; ++line) {
      text += "BT /F1 12 Tf " + std::to_string(line * index) + " 0 Td (x) Tj ET\n";
    }
    texts.push_back(text);
    EXPECT_TRUE(writer.writeStream(streams[index], "/Stream " + std::to_string(index), text));
    EXPECT_FALSE(writer.writeStream(streams[index], "", "again")) << "a stream being compressed is written once";
    EXPECT_FALSE(writer.writeObject(streams[index], "null"));
    if (index % 3 == 0) {
      EXPECT_TRUE(writer.writeObject(writer.reserveObject(), "<< /Between " + std::to_string(index) + " >>", true));
    }
    sizes.push_back(writer.size());
  }
  EXPECT_TRUE(writer.writeObject(catalog, "<< /Type /Catalog >>"));
  std::string file;
  ASSERT_EQ(writer.finish(catalog, 0, std::string(16, 'a'), std::string(16, 'b'), file), nullptr);
  size_t at = 0;
  for (size_t index = 0; index < streams.size(); ++index) {
    std::string const head = "\n" + std::to_string(streams[index]) + " 0 obj\n<</Stream " + std::to_string(index) +
                             " /Filter /FlateDecode /Length ";
    size_t const found = file.find(head, at);
    ASSERT_NE(found, std::string::npos) << "stream " << index << " in the order written";
    size_t const length = std::stoul(file.substr(found + head.size()));
    size_t const data = file.find(">>\nstream\n", found) + 10;
    EXPECT_LE(data + length, sizes[index]) << "stream " << index << " is in the file once size() has answered";
    EXPECT_EQ(pdfWriterInflate(file.substr(data, length)), texts[index]) << "stream " << index;
    EXPECT_EQ(file.find(head, found + 1), std::string::npos) << "stream " << index << " is written once";
    at = data + length;
  }
}

TEST(PDFObjectWriter, RaisesItsVersionOnlyUpward) {
  struct Case {
    char const* required;
    char const* header;
  };
  Case const cases[] = {{"1.4", "%PDF-1.5\n"}, {"1.6", "%PDF-1.6\n"}, {"1.10", "%PDF-1.5\n"}, {"", "%PDF-1.5\n"}};
  for (Case const& test : cases) {
    PDFObjectWriter writer;
    writer.requireVersion(test.required);
    int32_t const catalog = writer.reserveObject();
    writer.writeObject(catalog, "<< /Type /Catalog >>");
    std::string file;
    ASSERT_EQ(writer.finish(catalog, 0, std::string(16, '0'), std::string(16, '0'), file), nullptr);
    EXPECT_EQ(file.substr(0, 9), test.header) << test.required;
  }
}

// A stream given with an owner of its bytes (an included picture's file) is not copied into the
// file: the finished file's part is a view of the owner's bytes, which the file keeps alive once
// the caller has let them go, and the file reads as one written whole would (offsets after it
// found, the header raised after it, a small body copied all the same). Before, every body was
// copied into the file's text, and the text copied again to be written out.
TEST(PDFObjectWriter, KeepsOwnedStreamBodiesWhereTheyAreAndTheirOffsetsRight) {
  if (!test::toolExists("qpdf")) {
    GTEST_SKIP() << "qpdf is needed as a peer";
  }
  std::mt19937 random(3);
  auto noise = [&random](size_t count) {
    auto bytes = std::make_shared<std::string>(count, '\0');
    for (char& byte : *bytes) {
      byte = char(random() & 0xFF);
    }
    return bytes;
  };
  std::shared_ptr<std::string> raw = noise(300000);
  std::string const rawCopy = *raw;
  std::string const text = *noise(200000);
  std::string const deflated = PDFObjectWriter::deflate(text);
  auto const parts = std::make_shared<std::vector<std::string_view>>();
  std::shared_ptr<std::string> small = noise(1000);
  std::string const smallCopy = *small;

  PDFObjectWriter writer;
  int32_t const catalog = writer.reserveObject();
  int32_t const image = writer.reserveObject();
  int32_t const zlib = writer.reserveObject();
  int32_t const tiny = writer.reserveObject();
  int32_t const after = writer.reserveObject();
  char const* const rawAt = raw->data();
  EXPECT_TRUE(writer.writeStreamData(image, "/Filter /DCTDecode", PDFStreamData(std::string_view(*raw)).ownedBy(raw)));
  // The compressed data in two views of one buffer, as a PNG's IDAT chunks are.
  auto const buffer = std::make_shared<std::string>(deflated);
  parts->assign({std::string_view(*buffer).substr(0, 1500), std::string_view(*buffer).substr(1500)});
  EXPECT_TRUE(writer.writeStreamData(zlib, "", PDFStreamData::compressedAs(*parts).ownedBy(buffer)));
  EXPECT_TRUE(writer.writeStreamData(tiny, "", PDFStreamData(std::string_view(*small)).ownedBy(small)));
  writer.requireVersion("1.7");
  EXPECT_TRUE(writer.writeObject(after, "<< /After true >>", true));
  int32_t const pages = writer.reserveObject();
  EXPECT_TRUE(writer.writeObject(pages, "<< /Type /Pages /Kids [] /Count 0 >>"));
  EXPECT_TRUE(writer.writeObject(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>"));
  raw.reset();
  small.reset();
  PDFFile file;
  ASSERT_EQ(writer.finish(catalog, 0, std::string(16, 'a'), std::string(16, 'b'), file), nullptr);
  std::vector<std::string_view> const views = file.parts();
  EXPECT_TRUE(std::any_of(views.begin(), views.end(), [rawAt](std::string_view part) {
    return part.data() == rawAt && part.size() == 300000;
  })) << "the owned body is a part of the file, not a copy";
  EXPECT_FALSE(std::any_of(views.begin(), views.end(), [](std::string_view part) { return part.size() == 1000; }))
      << "a small body is copied into the text";
  uint64_t total = 0;
  for (std::string_view const part : views) {
    total += part.size();
  }
  EXPECT_EQ(total, file.size());

  std::string const whole = std::move(file).joined();
  EXPECT_EQ(whole.substr(0, 9), "%PDF-1.7\n");
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("owned.pdf");
  std::ofstream(path, std::ios::binary) << whole;
  auto const check = test::runCommand("qpdf --check '" + path + "' 2>&1");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos) << check.output;
  auto const rawStream = [&path](int32_t object) {
    return test::runCommand("qpdf --show-object=" + std::to_string(object) + " --raw-stream-data '" + path + "'")
        .output;
  };
  EXPECT_EQ(rawStream(image), rawCopy);
  EXPECT_EQ(rawStream(zlib), deflated);
  EXPECT_EQ(rawStream(tiny), smallCopy);
  EXPECT_EQ(
      test::runCommand("qpdf --show-object=" + std::to_string(zlib) + " --filtered-stream-data '" + path + "'").output,
      text);
  EXPECT_EQ(test::runCommand("qpdf --show-object=" + std::to_string(after) + " '" + path + "'").output,
            "<< /After true >>\n");
}

namespace {

// Reads back the Td and TJ operators of a content stream of one-byte literal codes: the
// position of every glyph shown, in text space, given the advances (thousandths) per code.
std::vector<hxc::Point> pdfWriterPlacedGlyphs(std::string const& text, double size,
                                              std::vector<double> const& advances) {
  std::vector<hxc::Point> placed;
  double lineX = 0.0;
  double lineY = 0.0;
  double pen = 0.0;
  bool inArray = false;
  std::vector<double> operands;
  size_t index = 0;
  while (index < text.size()) {
    char const character = text[index];
    if (character == '[' || character == ']') {
      inArray = character == '[';
      ++index;
    } else if (character == '(') {
      for (++index; text[index] != ')';) {
        char code = text[index++];
        if (code == '\\') {
          code = text[index++];
          if (code >= '0' && code <= '7') {
            code = char((code - '0') * 64 + (text[index] - '0') * 8 + (text[index + 1] - '0'));
            index += 2;
          }
        }
        placed.emplace_back(pen, lineY);
        pen += advances[static_cast<unsigned char>(code)] * size / 1000.0;
      }
      ++index;
    } else if (character == '-' || character == '.' || (character >= '0' && character <= '9')) {
      size_t const end = text.find_first_not_of("-.0123456789", index);
      double const value = std::stod(text.substr(index, end - index));
      if (inArray) {
        pen -= value * size / 1000.0;
      } else {
        operands.push_back(value);
      }
      index = end;
    } else if (std::isalpha(static_cast<unsigned char>(character))) {
      size_t const end = text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", index);
      if (text.compare(index, end - index, "Td") == 0) {
        lineX += operands[operands.size() - 2];
        lineY += operands.back();
        pen = lineX;
      }
      operands.clear();
      index = end;
    } else {
      ++index;
    }
  }
  return placed;
}

} // namespace

TEST(PDFContentStream, TextRunsPlaceEveryGlyphWithoutAccumulatingRounding) {
  // A small case written out: a kern, a code that needs escaping, a second line.
  PDFContentStream simple;
  simple.beginText(AffineTransform::make(1, 0, 0, 1, 72, 700), "F1", 10);
  std::vector<PDFContentStream::RunGlyph> const line = {
      {'A', 0.0, 0.0, 500.0}, {'(', 5.0, 0.0, 500.0}, {'B', 12.5, 0.0, 500.0}, {'C', 0.0, -12.0, 500.0}};
  simple.showRun(line, false);
  simple.endText();
  EXPECT_EQ(simple.text(), "BT\n/F1 10 Tf\n72 700 Td\n[(A\\()-250(B)]TJ\n0 -12 Td\n[(C)]TJ\nET\n");

  // Every one-byte code in a literal string: printable ASCII as it is, the delimiters and the
  // backslash escaped, the other bytes in octal.
  PDFContentStream bytes;
  bytes.beginText(AffineTransform::identity(), "F1", 10);
  std::vector<PDFContentStream::RunGlyph> everyByte;
  std::string expectedBytes = "[(";
  for (int byte = 0; byte < 256; ++byte) {
    everyByte.push_back({uint16_t(byte), 5.0 * byte, 0.0, 500.0});
    if (byte == '(' || byte == ')' || byte == '\\') {
      expectedBytes += {'\\', char(byte)};
    } else if (byte >= 0x20 && byte < 0x7F) {
      expectedBytes += char(byte);
    } else {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", byte);
      expectedBytes += octal;
    }
  }
  bytes.showRun(everyByte, false);
  EXPECT_EQ(bytes.text(), "BT\n/F1 10 Tf\n" + expectedBytes + ")]TJ\n");

  // Glyphs a little off the grid of thousandths: each y rounds to its own place on it (A's to
  // the line at 0, D's to a line a thousandth above C's, where E stays).
  PDFContentStream offLine;
  offLine.beginText(AffineTransform::identity(), "F1", 10);
  offLine.showRun(std::vector<PDFContentStream::RunGlyph>{{'A', 0.0, 0.0003, 500.0},
                                                          {'B', 5.0, 0.0003, 500.0},
                                                          {'C', 0.0, -12.0003, 500.0},
                                                          {'D', 5.0, -11.9993, 500.0},
                                                          {'E', 10.0, -11.9993, 500.0}},
                  false);
  offLine.endText();
  EXPECT_EQ(offLine.text(), "BT\n/F1 10 Tf\n[(AB)]TJ\n0 -12 Td\n[(C)]TJ\n5 0.001 Td\n[(DE)]TJ\nET\n");

  // Fonts changing at one size and the size changing: each Tf as asked, and the adjustments
  // measured in the size in force.
  PDFContentStream fonts;
  fonts.beginText(AffineTransform::identity(), "F1", 10);
  fonts.setFont("F2", 10);
  fonts.setFont("F1", 7);
  fonts.showRun(std::vector<PDFContentStream::RunGlyph>{{'A', 0.0, 0.0, 500.0}, {'B', 5.0, 0.0, 500.0}}, false);
  fonts.setFont("F1", 10);
  fonts.setFont("F3", 9.96264);
  fonts.endText();
  EXPECT_EQ(fonts.text(), "BT\n/F1 10 Tf\n/F2 10 Tf\n/F1 7 Tf\n[(A)-214(B)]TJ\n/F1 10 Tf\n"
                          "/F3 9.9626 Tf\nET\n");

  // Shifts about half a unit of an adjustment (a hundredth of a point at 10 points: half a
  // thousandth of the size), both ways.
  struct Shift {
    double shift; // points
    char const* expected;
  } const shifts[] = {{0.004, "[(AB)]TJ\n"},      {0.0045, "[(AB)]TJ\n"},    {0.0049, "[(AB)]TJ\n"},
                      {0.0051, "[(A)-1(B)]TJ\n"}, {-0.0051, "[(A)1(B)]TJ\n"}, {-0.0049, "[(AB)]TJ\n"},
                      {0.016, "[(A)-2(B)]TJ\n"}};
  for (Shift const& test : shifts) {
    PDFContentStream shifted;
    shifted.beginText(AffineTransform::identity(), "F1", 10);
    shifted.showRun(
        std::vector<PDFContentStream::RunGlyph>{{'A', 0.0, 0.0, 500.0}, {'B', 5.0 + test.shift, 0.0, 500.0}}, false);
    EXPECT_EQ(shifted.text(), std::string("BT\n/F1 10 Tf\n") + test.expected) << test.shift;
  }

  // Many glyphs at positions that do not fall on the written grid: each lands within the
  // precision written (half a thousandth of the size, plus half a thousandth of a point for the
  // line's start), however long the line.
  std::mt19937 random(36);
  std::uniform_real_distribution<double> advance(200.0, 900.0);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  std::vector<double> advances(256);
  for (double& width : advances) {
    width = std::round(advance(random) * 100.0) / 100.0;
  }
  double const size = 9.96264;
  std::vector<PDFContentStream::RunGlyph> glyphs;
  double x = 0.0;
  double y = 0.0;
  for (int index = 0; index < 2000; ++index) {
    uint16_t const code = uint16_t(index * 7 % 256);
    if (index % 300 == 299) {
      x = 0.0;
      y -= 11.955168;
    }
    glyphs.push_back({code, x, y, advances[code]});
    x += advances[code] * size / 1000.0 + (index % 5 == 0 ? jitter(random) : 1.0 / 3.0);
  }
  PDFContentStream stream;
  stream.beginText(AffineTransform::identity(), "F1", size);
  stream.showRun(glyphs, false);
  stream.endText();
  std::vector<hxc::Point> const placed =
      pdfWriterPlacedGlyphs(stream.text(), std::round(size * 1e4) / 1e4, advances);
  ASSERT_EQ(placed.size(), glyphs.size());
  for (size_t index = 0; index < glyphs.size(); ++index) {
    EXPECT_NEAR(placed[index].x, glyphs[index].x, 0.5 * size / 1000.0 + 0.5e-3 + 1e-9) << "glyph " << index;
    EXPECT_NEAR(placed[index].y, glyphs[index].y, 0.5e-3 + 1e-9) << "glyph " << index;
  }
  for (size_t digit = stream.text().find_first_of("0123456789"); digit != std::string::npos;
       digit = stream.text().find_first_of("0123456789", digit + 1)) {
    EXPECT_NE(stream.text()[digit + 1], 'e') << "no exponent";
  }
}

// A reader that rebuilds lines from the glyphs (pdftotext's raw order) decides by the numbers
// written whether the text after a subscript goes on its line: the glyphs are placed on the
// page's grid of thousandths as pdftex places them, and the glyph after a change of font with a
// Td. Regression: a subscript written -1.4943 under a line that was not on the grid, and text
// after it continued with an adjustment, put the text after "K_{n_1...n_p}" on the line of its
// subscripts where pdflatex's file starts a new one.
TEST(PDFContentStream, GlyphsArePlacedOnThePagesGridAndAFontChangeMovesWithTd) {
  struct Case {
    char const* what;
    AffineTransform matrix;
    std::vector<PDFContentStream::RunGlyph> first; // in F1 at 10
    std::vector<PDFContentStream::RunGlyph> second; // in F2 at 7
    char const* expected;
  } const cases[] = {
      {"a subscript's place rounded on the page, not its distance from the line (-1.4948)",
       AffineTransform::make(1, 0, 0, 1, 72, 100.0004),
       {{'K', 0, 0, 800}},
       {{'n', 8.4613, -1.4948, 600}},
       "BT\n/F1 10 Tf\n72 100 Td\n[(K)]TJ\n/F2 7 Tf\n8.461 -1.494 Td\n[(n)]TJ\nET\n"},
      {"a change of font on the line moves with Td where an adjustment would do",
       AffineTransform::make(1, 0, 0, 1, 0, 0),
       {{'A', 10, 20, 500}},
       {{'B', 18.3336, 20, 500}},
       "BT\n/F1 10 Tf\n10 20 Td\n[(A)]TJ\n/F2 7 Tf\n8.334 0 Td\n[(B)]TJ\nET\n"},
      {"a text matrix that turns is kept, and places the glyphs in its own space",
       AffineTransform::make(0, 1, -1, 0, 300.5, 200.25),
       {{'A', 0, 0, 500}, {'A', 5, 0, 500}},
       {{'B', 10, 0, 500}},
       "BT\n0 1 -1 0 300.5 200.25 Tm\n/F1 10 Tf\n[(AA)]TJ\n/F2 7 Tf\n10 0 Td\n[(B)]TJ\nET\n"},
  };
  for (Case const& test : cases) {
    PDFContentStream stream;
    stream.beginText(test.matrix, "F1", 10);
    stream.showRun(test.first, false);
    stream.setFont("F2", 7);
    stream.showRun(test.second, false);
    stream.endText();
    EXPECT_EQ(stream.text(), test.expected) << test.what;
  }
}

TEST(PDFContentStream, AdjustmentsRoundHalfAwayFromZeroUpToTheLargestThenMoveTheLine) {
  // At 1000 points a thousandth of the size is a point: B stands `gap` points past A's advance.
  struct Gap {
    double gap;
    char const* expected;
  } const gaps[] = {{2.5, "[(A)-3(B)]TJ\n"},
                    {-2.5, "[(A)3(B)]TJ\n"},
                    {2.4, "[(A)-2(B)]TJ\n"},
                    {99999.4, "[(A)-99999(B)]TJ\n"},
                    {99999.5, "[(A)-100000(B)]TJ\n"},
                    {100000.5, "[(A)]TJ\n100500.5 0 Td\n[(B)]TJ\n"},
                    {-100000.5, "[(A)]TJ\n-99500.5 0 Td\n[(B)]TJ\n"}};
  for (Gap const& test : gaps) {
    PDFContentStream stream;
    stream.beginText(AffineTransform::identity(), "F1", 1000);
    stream.showRun(
        std::vector<PDFContentStream::RunGlyph>{{'A', 0.0, 0.0, 500.0}, {'B', 500.0 + test.gap, 0.0, 500.0}}, false);
    EXPECT_EQ(stream.text(), std::string("BT\n/F1 1000 Tf\n") + test.expected) << test.gap;
  }
}

TEST(PDFContentStream, PathsAndStateReadAsPDFOperators) {
  if (!test::toolExists("qpdf") || !test::toolExists("pdftotext")) {
    GTEST_SKIP() << "qpdf and poppler-utils are needed as peers";
  }
  PDFContentStream stream;
  stream.save();
  stream.concat(AffineTransform::make(0.5, 0, 0, -0.5, 10, 190));
  std::vector<double> const dash = {3, 1.5};
  stream.setDash(0.25, dash);
  stream.setLineWidth(-0.4);
  stream.setLineCap(LineCap::round);
  stream.setLineJoin(LineJoin::bevel);
  stream.setMiterLimit(4);
  stream.setStrokeColour(1, 0, 0);
  stream.setFillColour(0.5, 0.5, 0.5);
  stream.moveTo(0, 0);
  stream.lineTo(10, -0.00001);
  stream.curveTo(1, 2, 3, 4, 5, 6);
  stream.closePath();
  stream.fillStroke(FillRule::evenOdd);
  stream.rectangle(hxc::Rect(1, 2, 3, 4));
  stream.clip(FillRule::nonZero);
  stream.restore();
  stream.beginText(AffineTransform::make(1, 0, 0, 1, 20, 100), "F1", 12);
  stream.setTextRenderingMode(9);
  std::vector<PDFContentStream::RunGlyph> const word = {
      {'O', 0, 0, 778}, {'k', 9.336, 0, 500}};
  stream.showRun(word, false);
  stream.endText();
  EXPECT_EQ(stream.text(),
            "q\n0.5 0 0 -0.5 10 190 cm\n[3 1.5] 0.25 d\n0.4 w\n1 J\n2 j\n4 M\n1 0 0 RG\n0.5 g\n"
            "0 0 m\n10 0 l\n1 2 3 4 5 6 c\nh\nB*\n1 2 3 4 re\nW n\nQ\n"
            "BT\n/F1 12 Tf\n7 Tr\n20 100 Td\n[(Ok)]TJ\nET\n");
  hxc::test::TestHomeFolder home;
  std::string const path = pdfWriterOnePage(home, stream.text());
  EXPECT_EQ(test::runCommand("qpdf --check '" + path + "' >/dev/null 2>&1").exitCode, 0);
}

namespace {

// Writes the same operators, over many lines of text, paths and state, into the stream.
void pdfWriterManyOperators(PDFContentStream& stream, int lines) {
  for (int line = 0; line < lines; ++line) {
    stream.save();
    stream.setFillColour(line % 3 == 0 ? 1.0 : 0.25, 0.5, 0.75);
    stream.rectangle(hxc::Rect(line * 0.01, 2, 3, 4));
    stream.fill(FillRule::nonZero);
    stream.restore();
    stream.beginText(AffineTransform::make(1, 0, 0, 1, 20, 100 - line * 0.1), line % 2 == 0 ? "F1" : "F2", 12);
    std::vector<PDFContentStream::RunGlyph> const word = {
        {'O', 0, 0, 778}, {uint16_t('k' + line % 5), 9.336 + line * 0.001, 0, 500}, {')', 16, 0, 333}};
    stream.showRun(word, false);
    stream.endText();
    stream.appendRaw("% a raw comment\n");
  }
}

// The text of a compressed stream's parts, read with zlib's own one-call inflate (at most 64 MB).
std::string pdfWriterDeflatedText(PDFStreamData const& data) {
  std::string zlibStream;
  for (std::string const& part : data.deflatedParts) {
    zlibStream += part;
  }
  std::string out(std::size_t(64) << 20, '\0');
  uLongf length = uLongf(out.size());
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<Bytef const*>(zlibStream.data()),
                 uLong(zlibStream.size())) != Z_OK) {
    return "(inflate failed)";
  }
  out.resize(length);
  return out;
}

} // namespace

// A stream that grows past a block compresses its text as it goes and keeps only the compressed
// bytes (and the block being filled); the zlib stream it ends with inflates to the very text a
// stream kept whole holds, whatever the block, and a stream within its block stays text.
TEST(PDFContentStream, AStreamPastABlockCompressesAsItGrowsToTheSameText) {
  PDFContentStream whole(0);
  pdfWriterManyOperators(whole, 2000);
  std::string const text = whole.text();
  ASSERT_GT(text.size(), 100000u);
  EXPECT_FALSE(whole.compresses());
  PDFStreamData const kept = whole.finish();
  EXPECT_FALSE(kept.deflated);
  EXPECT_EQ(kept.bytes, text);

  for (std::size_t const block : {std::size_t(1), std::size_t(100), std::size_t(4096), std::size_t(65536)}) {
    PDFContentStream stream(block);
    pdfWriterManyOperators(stream, 2000);
    EXPECT_TRUE(stream.compresses()) << block;
    EXPECT_LE(stream.text().size(), block + 200) << "only the block being filled is text";
    EXPECT_FALSE(stream.empty());
    PDFStreamData const data = stream.finish();
    ASSERT_TRUE(data.deflated) << block;
    EXPECT_TRUE(data.bytes.empty());
    EXPECT_EQ(pdfWriterDeflatedText(data), text) << block;
    // Ending it again gives the same stream; a cleared stream starts a page of its own.
    EXPECT_EQ(pdfWriterDeflatedText(stream.finish()), text) << block;
    stream.clear();
    EXPECT_TRUE(stream.empty());
    EXPECT_FALSE(stream.compresses());
    pdfWriterManyOperators(stream, 1);
    PDFStreamData const next = stream.finish();
    std::string const oneLine = next.deflated ? pdfWriterDeflatedText(next) : std::string(next.bytes);
    EXPECT_EQ(oneLine, text.substr(0, oneLine.size())) << block;
    EXPECT_EQ(oneLine.find("% a raw comment\n"), oneLine.size() - 16) << block;
  }

  // The default block holds this page whole: its text goes to the writer as before.
  PDFContentStream small;
  pdfWriterManyOperators(small, 2000);
  EXPECT_FALSE(small.compresses());
  EXPECT_EQ(small.finish().bytes, text);
  // A page of many megabytes compresses, to a small part of its size.
  PDFContentStream large;
  pdfWriterManyOperators(large, 60000);
  EXPECT_TRUE(large.compresses());
  EXPECT_LT(large.text().size(), PDFContentStream::kBlockBytes + 200);
  PDFStreamData const largeData = large.finish();
  std::size_t compressed = 0;
  for (std::string const& part : largeData.deflatedParts) {
    compressed += part.size();
  }
  PDFContentStream largeWhole(0);
  pdfWriterManyOperators(largeWhole, 60000);
  EXPECT_GT(largeWhole.text().size(), 5 * PDFContentStream::kBlockBytes);
  EXPECT_LT(compressed, largeWhole.text().size() / 5);
  EXPECT_EQ(pdfWriterDeflatedText(largeData), largeWhole.text());
}

// A compressed stream is written as it comes, once, with its filter and length: qpdf reads it
// back to the text.
TEST(PDFObjectWriter, WritesStreamsAlreadyCompressedAsTheyAre) {
  if (!test::toolExists("qpdf")) {
    GTEST_SKIP() << "qpdf is needed as a peer";
  }
  PDFContentStream stream(256);
  pdfWriterManyOperators(stream, 300);
  PDFContentStream whole(0);
  pdfWriterManyOperators(whole, 300);
  PDFObjectWriter writer;
  int32_t const catalog = writer.reserveObject();
  int32_t const pages = writer.reserveObject();
  int32_t const page = writer.reserveObject();
  int32_t const contents = writer.reserveObject();
  int32_t const raw = writer.reserveObject();
  PDFStreamData const data = stream.finish();
  ASSERT_TRUE(data.deflated);
  EXPECT_TRUE(writer.writeStreamData(contents, "", data));
  EXPECT_FALSE(writer.writeStreamData(contents, "", data)) << "an object is written once";
  EXPECT_TRUE(writer.writeStreamData(raw, "", PDFStreamData("q Q\n")));
  EXPECT_TRUE(
      writer.writeObject(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents [4 0 R 5 0 R] >>"));
  EXPECT_TRUE(writer.writeObject(pages, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"));
  EXPECT_TRUE(writer.writeObject(catalog, "<< /Type /Catalog /Pages 2 0 R >>"));
  std::string file;
  ASSERT_EQ(writer.finish(catalog, 0, std::string(16, 'a'), std::string(16, 'b'), file), nullptr);
  std::string const unpacked = test::unpackedPDF(file);
  ASSERT_FALSE(unpacked.empty());
  EXPECT_NE(unpacked.find(whole.text()), std::string::npos);
  EXPECT_NE(unpacked.find("q Q\n"), std::string::npos);
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("compressed.pdf");
  std::ofstream(path, std::ios::binary) << file;
  auto const check = test::runCommand("qpdf --check '" + path + "' 2>&1");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos) << check.output;
}

} // namespace hxt::coregraphics
