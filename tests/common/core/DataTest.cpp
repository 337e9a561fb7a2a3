// Tests of hxc::Data (editing, zlib, Base64, hex, digests, binary form) and its reader and writer.
#include "common/core/Data.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/common/core/ByteTestSupport.h"

namespace hxc {
namespace {

using test::Bytes;
using test::bytesOf;
using test::messageOf;
using test::randomBytes;
using test::runPeer;
using test::TempFile;

std::shared_ptr<Data> dataOf(Bytes const& bytes) { return std::make_shared<Data>(bytes.data(), bytes.size()); }

std::string lowerHex(Data const& data) {
  std::string hex = data.encodeAsHex();
  std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return std::tolower(c); });
  return hex;
}

// A mix of text-like repetition and noise, so that deflate does real work.
Bytes compressibleBytes(size_t count) {
  Bytes bytes(count);
  Bytes const noise = randomBytes(count / 16 + 1, 7);
  for (size_t i = 0; i < count; ++i) {
    bytes[i] = i % 64 == 0 ? noise[i / 16] : static_cast<uint8_t>("\\begin{document} "[i % 17]);
  }
  return bytes;
}

// ---- Construction, access and editing ----

TEST(Data, ConstructsFromBytesNullPointerAndReader) {
  uint8_t const bytes[] = {1, 2, 3};
  EXPECT_EQ(bytesOf(Data(bytes, 3)), (Bytes{1, 2, 3}));
  EXPECT_EQ(bytesOf(Data(nullptr, 4)), (Bytes{0, 0, 0, 0}));

  // The reader constructor takes every byte to the end; it does not read a binary form.
  auto source = dataOf({8, 0, 0, 0, 0, 0, 0, 0, 9});
  DataReader reader;
  reader.initWithData(source);
  EXPECT_EQ(bytesOf(Data(reader)), bytesOf(*source));
  EXPECT_TRUE(reader.eof());
  EXPECT_EQ(Data(reader).size(), 0u) << "a reader already at its end gives an empty buffer";
}

TEST(Data, EditsBytesInPlace) {
  Data data(reinterpret_cast<uint8_t const*>("abcdefg"), 7);
  data.eraseRange(2, 0);
  EXPECT_EQ(bytesOf(data), bytesOf(Data("abcdefg", 7)));
  data.eraseRange(2, 3);
  EXPECT_EQ(bytesOf(data), bytesOf(Data("abfg", 4)));
  data.replaceDataInRange(Range(1, 2), Data("XYZ", 3));
  EXPECT_EQ(bytesOf(data), bytesOf(Data("aXYZg", 5)));
  data.replaceDataInRange(Range(5, 0), Data("!", 1));
  EXPECT_EQ(bytesOf(data), bytesOf(Data("aXYZg!", 6)));
  data.append('?');
  data.appendBytes("..", 2);
  data[0] = 'A';
  EXPECT_EQ(bytesOf(data), bytesOf(Data("AXYZg!?..", 9)));
  data.clear();
  EXPECT_EQ(data.size(), 0u);
}

// Regression: appending a Data's own bytes read from a buffer that the growth had just freed.
TEST(Data, AppendBytesFromItselfKeepsTheBytes) {
  Data data("0123456789", 10);
  for (int i = 0; i < 6; ++i) {
    data.appendBytes(data.ptr(), data.size());
  }
  ASSERT_EQ(data.size(), 640u);
  for (uint64_t i = 0; i < data.size(); ++i) {
    ASSERT_EQ(data[i], '0' + i % 10) << i;
  }
}

// Regression: a span reaching past the end erased memory outside the buffer.
TEST(Data, EraseRangePastTheEndStopsAtTheEnd) {
  Data data("abcdef", 6);
  data.eraseRange(4, 100);
  EXPECT_EQ(bytesOf(data), bytesOf(Data("abcd", 4)));
  data.eraseRange(10, 1);
  data.eraseRange(1, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(bytesOf(data), bytesOf(Data("a", 1)));
}

TEST(Data, FindDataAnswersTheFirstOccurrence) {
  struct Case {
    char const* haystack;
    char const* needle;
    uint64_t offset;
    bool found;
  };
  Case const cases[] = {
      {"abcabc", "", 0, true},     {"", "", 0, true},        {"abcabc", "abcabc", 0, true},
      {"abcabc", "cab", 2, true},  {"abcabc", "bc", 1, true}, {"abc", "abcd", 0, false},
      {"abcabc", "cba", 0, false}, {"aab", "ab", 1, true},    {"abc", "c", 2, true},
  };
  for (auto const& c : cases) {
    Data const haystack(c.haystack, std::strlen(c.haystack));
    Data const needle(c.needle, std::strlen(c.needle));
    auto const [offset, found] = haystack.findData(needle);
    EXPECT_EQ(found, c.found) << c.haystack << " / " << c.needle;
    EXPECT_EQ(offset, c.offset) << c.haystack << " / " << c.needle;
  }
}

TEST(Data, NotEqualComparesSizesAndBytes) {
  EXPECT_FALSE(Data("ab", 2) != Data("ab", 2));
  EXPECT_TRUE(Data("ab", 2) != Data("abc", 3));
  EXPECT_TRUE(Data("ab", 2) != Data("ac", 2));
  EXPECT_FALSE(Data() != Data(nullptr, 0));
}

TEST(Data, WriteToPathWritesEveryByteOrReportsFailure) {
  TempFile file({'o', 'l', 'd', ' ', 't', 'e', 'x', 't'});
  Bytes const bytes = randomBytes(100000, 1);
  EXPECT_TRUE(dataOf(bytes)->writeToPath(String(file.path())));
  EXPECT_EQ(file.contents(), bytes);
  EXPECT_TRUE(Data().writeToPath(String(file.path())));
  EXPECT_TRUE(file.contents().empty());
  EXPECT_FALSE(Data("x", 1).writeToPath(String("/nonexistent-folder/file")));
  // Regression: the bytes fit the stream's buffer and only the flush at close fails; that
  // failure was reported as success.
  EXPECT_FALSE(Data("x", 1).writeToPath(String("/dev/full")));
}

// Small files land in the ordinary buffer, large ones in a block of their own: both read every
// byte, and a block behaves as any Data (copies own their bytes, edits that change the size
// leave the block, a move leaves the source empty).
TEST(Data, ReadFileReadsSmallAndLargeFilesWhole) {
  for (size_t const size : {size_t(0), size_t(5), size_t(3) << 20}) {
    SCOPED_TRACE(size);
    Bytes const bytes = randomBytes(size, 3);
    TempFile file(bytes);
    std::string problem;
    std::shared_ptr<Data> const read = Data::readFile(String(file.path()), &problem);
    ASSERT_NE(read, nullptr) << problem;
    EXPECT_EQ(*read, *dataOf(bytes));
    if (size == 0) {
      continue;
    }
    Data copy = *read;
    copy[0] = static_cast<uint8_t>(copy[0] + 1); // the copy's bytes are its own
    EXPECT_EQ((*read)[0], bytes[0]);
    EXPECT_EQ(read->sha256(), dataOf(bytes)->sha256());
    Data edited = *read;
    edited.ptr()[1] = 'x';
    Data moved = std::move(edited);
    EXPECT_EQ(edited.size(), 0u);
    moved.appendBytes(moved.ptr(), 2); // from its own bytes, while leaving the block
    ASSERT_EQ(moved.size(), size + 2);
    EXPECT_EQ(moved[1], 'x');
    EXPECT_EQ(moved[size + 1], 'x');
    EXPECT_EQ(moved[size], bytes[0]);
    moved.eraseRange(0, size);
    EXPECT_EQ(moved.size(), 2u);
  }
}

TEST(Data, ReadFileRefusesMissingFilesAndFolders) {
  std::string problem;
  EXPECT_EQ(Data::readFile(String("/nonexistent-folder/file"), &problem), nullptr);
  EXPECT_NE(problem.find("cannot open"), std::string::npos);
  EXPECT_EQ(Data::readFile(String("/tmp"), &problem), nullptr);
  EXPECT_NE(problem.find("not a regular file"), std::string::npos);
}

// A mapped file reads as the file; its bytes written through ptr() are its own (the file keeps
// its bytes), pages given back read again from the file, pages read ahead are the file's, and
// what it cannot map it reads.
TEST(Data, MapFileReadsTheFileAndGivesBackItsPages) {
  Bytes const bytes = randomBytes(size_t(3) << 20, 4);
  TempFile file(bytes);
  std::string problem;
  std::shared_ptr<Data> const mapped = Data::mapFile(String(file.path()), &problem);
  ASSERT_NE(mapped, nullptr) << problem;
  EXPECT_EQ(*mapped, *dataOf(bytes));
  mapped->releaseResidentBytesBefore(size_t(2) << 20);
  mapped->releaseResidentBytesBefore(uint64_t(1) << 40); // past the end: every page
  EXPECT_EQ(*mapped, *dataOf(bytes)) << "pages given back are read again from the file";
  mapped->readAheadResidentBytes(12345, size_t(1) << 20);
  mapped->readAheadResidentBytes(size_t(2) << 20, uint64_t(1) << 40); // up to the end
  mapped->readAheadResidentBytes(uint64_t(1) << 40, uint64_t(1) << 41); // past the end: none
  EXPECT_EQ(*mapped, *dataOf(bytes)) << "pages read ahead are the file's";
  mapped->ptr()[7] = static_cast<uint8_t>(bytes[7] + 1);
  EXPECT_EQ((*mapped)[7], static_cast<uint8_t>(bytes[7] + 1));
  EXPECT_EQ(file.contents(), bytes) << "the mapping is private";
  Data copy = *mapped;
  copy.appendBytes("x", 1);
  EXPECT_EQ(copy.size(), bytes.size() + 1);
  EXPECT_EQ(copy[7], static_cast<uint8_t>(bytes[7] + 1));

  TempFile empty(Bytes{});
  std::shared_ptr<Data> const none = Data::mapFile(String(empty.path()), &problem);
  ASSERT_NE(none, nullptr) << problem;
  EXPECT_EQ(none->size(), 0u);
  none->releaseResidentBytesBefore(10); // nothing to give back
  EXPECT_EQ(Data::mapFile(String("/nonexistent-folder/file"), &problem), nullptr);
  EXPECT_NE(problem.find("cannot open"), std::string::npos);
  EXPECT_EQ(Data::mapFile(String("/tmp"), &problem), nullptr);
  EXPECT_NE(problem.find("not a regular file"), std::string::npos);
}

TEST(Data, StringFromDataTakesTheBytesAsUTF8) {
  EXPECT_EQ(String(Data("a\xC3\xA9", 3)).length(), 2u);
  EXPECT_EQ(String(Data("a\xC3\xA9", 3)).getStdString(), "a\xC3\xA9");
  EXPECT_EQ(String(Data()).length(), 0u);
  EXPECT_EQ(String(Data("a\0b", 3)).length(), 3u) << "NUL bytes are code points";
  EXPECT_EQ(String(Data("a\xE9", 2)).length(), 0u) << "invalid UTF-8 gives the empty String";
}

// ---- Compression ----

TEST(Data, DeflateAndInflateOfEmptyBufferGiveEmptyData) {
  auto deflated = Data().zlibDeflate();
  auto inflated = Data().zlibInflate();
  ASSERT_NE(deflated, nullptr);
  ASSERT_NE(inflated, nullptr);
  EXPECT_EQ(deflated->size(), 0u);
  EXPECT_EQ(inflated->size(), 0u);
}

TEST(Data, DeflateWritesTheZlibStreamAtTheDefaultLevel) {
  // zlib's own compress() at level 6 over the same bytes, and its RFC 1950 header 78 9C.
  auto deflated = Data("hello", 5).zlibDeflate();
  ASSERT_NE(deflated, nullptr);
  EXPECT_EQ(deflated->encodeAsHex(), "789CCB48CDC9C90700062C0215");

  Bytes const input = compressibleBytes(3 * 16384 + 123);
  deflated = dataOf(input)->zlibDeflate();
  ASSERT_NE(deflated, nullptr);
  uLongf referenceSize = compressBound(input.size());
  Bytes reference(referenceSize);
  ASSERT_EQ(compress2(reference.data(), &referenceSize, input.data(), input.size(), 6), Z_OK);
  reference.resize(referenceSize);
  EXPECT_EQ(bytesOf(*deflated), reference);
}

TEST(Data, InflateGivesBackWhatWasDeflated) {
  Bytes const inputs[] = {
      Bytes{'x'},
      randomBytes(16384, 2),      // exactly one piece
      randomBytes(16385, 3),      // one byte into the second piece
      compressibleBytes(1 << 20), // many pieces, ratio of about 10
      Bytes(4 << 20, 0),          // about a thousand times larger than its stream
  };
  for (auto const& input : inputs) {
    auto deflated = dataOf(input)->zlibDeflate();
    ASSERT_NE(deflated, nullptr) << input.size();
    auto inflated = deflated->zlibInflate();
    ASSERT_NE(inflated, nullptr) << input.size();
    EXPECT_TRUE(bytesOf(*inflated) == input) << input.size();

    // zlib itself reads what we wrote.
    uLongf size = input.size();
    Bytes check(input.size());
    ASSERT_EQ(uncompress(check.data(), &size, deflated->ptr(), deflated->size()), Z_OK);
    EXPECT_EQ(size, input.size());
  }
}

TEST(Data, InflateRejectsCorruptTruncatedAndRandomStreams) {
  Bytes const input = compressibleBytes(100000);
  Bytes const stream = bytesOf(*dataOf(input)->zlibDeflate());

  Bytes truncated(stream.begin(), stream.end() - 5);
  EXPECT_EQ(dataOf(truncated)->zlibInflate(), nullptr) << "missing checksum";
  truncated.resize(stream.size() / 2);
  EXPECT_EQ(dataOf(truncated)->zlibInflate(), nullptr) << "cut in the middle";
  Bytes corrupt = stream;
  corrupt[corrupt.size() - 1] ^= 0x01;
  EXPECT_EQ(dataOf(corrupt)->zlibInflate(), nullptr) << "bad checksum";
  EXPECT_EQ(dataOf(randomBytes(5000, 4))->zlibInflate(), nullptr) << "random bytes";
  EXPECT_EQ(dataOf({0x78})->zlibInflate(), nullptr) << "one byte";
}

TEST(Data, InflateFailsCleanlyWhenOutputExceedsItsLimit) {
  // A decompression bomb in miniature: 8 MiB of zeros held in about 8 KiB.
  auto bomb = dataOf(Bytes(8 << 20, 0))->zlibDeflate();
  ASSERT_NE(bomb, nullptr);
  EXPECT_EQ(bomb->zlibInflate(1 << 20), nullptr);
  EXPECT_EQ(bomb->zlibInflate((8 << 20) - 1), nullptr);
  auto exact = bomb->zlibInflate(8 << 20);
  ASSERT_NE(exact, nullptr) << "output of exactly the limit is allowed";
  EXPECT_EQ(exact->size(), uint64_t(8) << 20);
  EXPECT_GE(Data::kDefaultInflateLimit, uint64_t(256) << 20);
}

// ---- Base64 ----

TEST(Data, EncodeAsBase64PadsToGroupsOfFour) {
  struct Case {
    char const* bytes;
    char const* base64;
  };
  // RFC 4648 section 10.
  Case const cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (auto const& c : cases) {
    EXPECT_EQ(Data(c.bytes, std::strlen(c.bytes)).encodeAsBase64().getStdString(), c.base64);
  }
  EXPECT_EQ(dataOf({0xFB, 0xFF})->encodeAsBase64().getStdString(), "+/8=");
}

TEST(Data, Base64MatchesCoreutils) {
  for (size_t size : {1u, 2u, 3u, 57u, 1000u, 76u * 1000u + 1u}) {
    Bytes const bytes = randomBytes(size, static_cast<uint32_t>(size));
    std::string const peer = runPeer("base64 -w 0", bytes);
    EXPECT_EQ(dataOf(bytes)->encodeAsBase64().getStdString(), peer) << size;
    // The peer's default output has a line break every 76 characters; the decoder skips them.
    std::string const wrapped = runPeer("base64", bytes);
    auto decoded = Data::dataFromBase64(String(wrapped));
    ASSERT_NE(decoded, nullptr) << size;
    EXPECT_TRUE(bytesOf(*decoded) == bytes) << size;
  }
}

TEST(Data, DataFromBase64DecodesLeniently) {
  struct Case {
    std::string text;
    bool decodes;
    std::string bytes;
  };
  Case const cases[] = {
      {"Zm9v", true, "foo"},
      {"Zm 9v\n", true, "foo"},
      {"\tZ\rm\x0C" "9v ", true, "foo"},
      {"Zg", true, "f"},
      {"Zm8", true, "fo"},
      {"Zm8=", true, "fo"},
      {"Z", true, ""},
      {"Z=", false, ""},
      {"Zm9vZ=", false, ""},
      {"Zm=8", true, "fo"},
      {"Zg==Zm9v", true, "f\x06" "f\xF6"}, // "=" between groups is skipped; the digits run on
      {"Zm9v=Zm9v", true, "foofoo"},
      {"", true, ""},
      {"====", true, ""},
      {"Zm-9v", false, ""},
      {"Zm_9v", false, ""},
      {"Zm9v\x0B", false, ""},
      {"Zm\xC3\xA9" "9v", false, ""},
      {std::string("Zg==\0!!!", 8), true, "f"}, // the input ends at the first NUL
  };
  for (auto const& c : cases) {
    auto decoded = Data::dataFromBase64(String(c.text));
    if (!c.decodes) {
      EXPECT_EQ(decoded, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(decoded, nullptr) << c.text;
    EXPECT_EQ(std::string(decoded->ptr(), decoded->ptr() + decoded->size()), c.bytes) << c.text;
  }
}

// ---- Hexadecimal ----

TEST(Data, HexEncodesUpperCaseAndDecodesEitherCase) {
  EXPECT_EQ(dataOf({0x00, 0xAB, 0xFF})->encodeAsHex(), "00ABFF");
  EXPECT_EQ(Data().encodeAsHex(), "");
  Bytes const bytes = randomBytes(4096, 5);
  std::string peer = runPeer("od -An -v -tx1", bytes);
  peer.erase(std::remove_if(peer.begin(), peer.end(), [](unsigned char c) { return std::isspace(c); }), peer.end());
  std::transform(peer.begin(), peer.end(), peer.begin(), [](unsigned char c) { return std::toupper(c); });
  EXPECT_EQ(dataOf(bytes)->encodeAsHex(), peer);

  struct Case {
    char const* text;
    bool decodes;
  };
  Case const cases[] = {{"00ABFF", true}, {"00abff", true}, {"00aBfF", true}, {"", true},
                        {"00A", false},   {"0x", false},    {"00 AB", false}, {"0g", false},
                        {"\xC3\xA9", false}};
  for (auto const& c : cases) {
    auto decoded = Data::dataFromHex(String(c.text));
    EXPECT_EQ(decoded != nullptr, c.decodes) << c.text;
    if (decoded && *c.text) {
      EXPECT_EQ(bytesOf(*decoded), (Bytes{0x00, 0xAB, 0xFF})) << c.text;
    }
  }
}

// ---- Digests ----

TEST(Data, DigestsMatchCoreutils) {
  // Sizes around the end of a block, where the padding takes one block or two.
  for (size_t size : {0u, 3u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 100000u}) {
    Bytes const bytes = randomBytes(size, static_cast<uint32_t>(size + 11));
    auto const data = dataOf(bytes);
    Data const sha1 = data->sha1(), sha256 = data->sha256(), sha512 = data->sha512();
    EXPECT_EQ(sha1.size(), 20u);
    EXPECT_EQ(sha256.size(), 32u);
    EXPECT_EQ(sha512.size(), 64u);
    EXPECT_EQ(lowerHex(sha1), runPeer("sha1sum", bytes).substr(0, 40)) << size;
    EXPECT_EQ(lowerHex(sha256), runPeer("sha256sum", bytes).substr(0, 64)) << size;
    EXPECT_EQ(lowerHex(sha512), runPeer("sha512sum", bytes).substr(0, 128)) << size;
  }
  EXPECT_EQ(Data().sha1().encodeAsHex(), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}

// ---- Binary form ----

TEST(Data, BinaryFormIsAByteCountThenTheBytes) {
  struct Case {
    Bytes bytes;
    std::string form;
  };
  Case const cases[] = {{{}, "0000000000000000"},
                        {{0xAA, 0xBB, 0xCC}, "0300000000000000AABBCC"},
                        {Bytes(258, 0x5A), "0201000000000000"}};
  for (auto const& c : cases) {
    auto form = std::make_shared<Data>();
    DataWriter writer;
    writer.initWithData(form);
    ASSERT_EQ(dataOf(c.bytes)->serialiseTo(writer), nullptr);
    // The fixture gives the count in full and the bytes when there are few of them.
    std::string const hex = form->encodeAsHex();
    EXPECT_EQ(hex.substr(0, c.form.size()), c.form);
    EXPECT_EQ(form->size(), 8 + c.bytes.size());

    DataReader reader;
    reader.initWithData(form);
    Data back("junk", 4);
    ASSERT_EQ(back.initWithReader(reader), nullptr);
    EXPECT_EQ(bytesOf(back), c.bytes);
    EXPECT_TRUE(reader.eof());
  }
}

// A reader that records the largest block asked of it.
class MeasuringReader : public Reader {
public:
  explicit MeasuringReader(Bytes bytes) : _bytes(std::move(bytes)) {}
  bool eof() override { return _position >= _bytes.size(); }
  uint8_t readByte() override { return eof() ? 0 : _bytes[_position++]; }
  bool readData(void* destination, uint64_t count) override {
    largestRequest = std::max(largestRequest, count);
    return Reader::readData(destination, count);
  }
  uint64_t largestRequest = 0;

private:
  Bytes _bytes;
  size_t _position = 0;
};

// Regression: the 64-bit count from the input sized the buffer up front, so a corrupt count
// allocated without bound before the read failed.
TEST(Data, InitWithReaderGrowsOnlyAsBytesArrive) {
  Bytes input = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3};
  MeasuringReader corrupt(input);
  Data data;
  EXPECT_EQ(messageOf(data.initWithReader(corrupt)), "Data::initWithReader: unable to read data");
  EXPECT_LE(corrupt.largestRequest, uint64_t(64) << 10);

  // A count of 2^40 over 300 KiB of real bytes: the requests stay within twice what arrived.
  input = Bytes{0, 0, 0, 0, 0, 1, 0, 0};
  Bytes const body = randomBytes(300 << 10, 6);
  input.insert(input.end(), body.begin(), body.end());
  MeasuringReader large(input);
  EXPECT_EQ(messageOf(data.initWithReader(large)), "Data::initWithReader: unable to read data");
  EXPECT_LE(large.largestRequest, uint64_t(600) << 10);

  // A count that matches the bytes reads them all, across several chunks.
  input = {0, 0, 0x10, 0, 0, 0, 0, 0}; // 1 MiB
  Bytes const megabyte = randomBytes(1 << 20, 8);
  input.insert(input.end(), megabyte.begin(), megabyte.end());
  MeasuringReader exact(input);
  ASSERT_EQ(data.initWithReader(exact), nullptr);
  EXPECT_TRUE(bytesOf(data) == megabyte);
}

TEST(Data, SerialiseToReportsTheFieldTheWriterRefused) {
  // A writer that takes a fixed number of bytes.
  struct LimitedWriter : Writer {
    explicit LimitedWriter(uint64_t room) : room(room) {}
    bool writeByte(uint8_t) override { return room > 0 && room-- > 0; }
    uint64_t room;
  };
  LimitedWriter noRoom(4);
  EXPECT_EQ(messageOf(Data("abc", 3).serialiseTo(noRoom)), "Data::serialiseTo: unable to write length");
  LimitedWriter lengthOnly(9);
  EXPECT_EQ(messageOf(Data("abc", 3).serialiseTo(lengthOnly)), "Data::serialiseTo: unable to write data");
  LimitedWriter enough(11);
  EXPECT_EQ(Data("abc", 3).serialiseTo(enough), nullptr);
}

// ---- DataReader and DataWriter ----

TEST(DataReader, EmptyDataIsAtItsEndAtOnce) {
  DataReader reader;
  EXPECT_TRUE(reader.initWithData(std::make_shared<Data>()));
  EXPECT_TRUE(reader.eof());
  EXPECT_EQ(reader.readByte(), 0);
  EXPECT_TRUE(reader.readData(nullptr, 0));
  uint8_t byte = 7;
  EXPECT_FALSE(reader.readData(&byte, 1));
  EXPECT_EQ(byte, 7);
  DataReader unset;
  EXPECT_TRUE(unset.eof());
  EXPECT_EQ(unset.readByte(), 0);
}

TEST(DataReader, ShortReadCopiesAndConsumesNothing) {
  DataReader reader;
  reader.initWithData(dataOf({1, 2, 3}));
  EXPECT_EQ(reader.readByte(), 1);
  uint8_t out[4] = {9, 9, 9, 9};
  EXPECT_FALSE(reader.readData(out, 3));
  EXPECT_EQ(out[0], 9);
  EXPECT_TRUE(reader.readData(out, 2));
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 3);
  EXPECT_TRUE(reader.eof());
}

TEST(DataWriter, AppendsToTheSharedDataSeenByAReader) {
  auto shared = std::make_shared<Data>("a", 1);
  DataWriter writer;
  ASSERT_TRUE(writer.initWithData(shared));
  DataReader reader;
  reader.initWithData(shared);
  EXPECT_EQ(reader.readByte(), 'a');
  EXPECT_TRUE(reader.eof());
  EXPECT_TRUE(writer.writeByte('b'));
  EXPECT_TRUE(writer.writeData("cd", 2));
  EXPECT_TRUE(writer.writeData(nullptr, 0));
  EXPECT_FALSE(reader.eof());
  char rest[3];
  EXPECT_TRUE(reader.readData(rest, 3));
  EXPECT_EQ(std::string(rest, 3), "bcd");

  DataWriter unset;
  EXPECT_FALSE(unset.initWithData(nullptr));
  EXPECT_FALSE(unset.writeByte(1));
  EXPECT_FALSE(unset.writeData("x", 1));
}

} // namespace
} // namespace hxc
