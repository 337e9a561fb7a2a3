/*
 * Checks proxy files over shared bytes, over a file on the disk and over a stream object, together
 * with the restoration id that the stream kind hands out. Each test builds its own files and
 * compares item counts, positions and end-of-file answers with exact values. Snapshot tests pass
 * through two helpers: serialised() turns an object into bytes, and proxyFileRestore() feeds those
 * bytes, or just their first part, to a new object. Cutting the input at a chosen length shows
 * which field's error comes back.
 */
#include "tex/files/ProxyFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/core/Creation.h"
#include "tests/common/system/TestHomeFolder.h"

namespace hxt {
namespace {

// The size travels beside the pointer, so a zero byte inside the text counts as content instead of
// ending it.
std::shared_ptr<hxc::Data> proxyFileBytes(std::string const& proxyFileText) {
  return std::make_shared<hxc::Data>(proxyFileText.data(), proxyFileText.size());
}

std::string proxyFileText(hxc::Data const& data) {
  return std::string(reinterpret_cast<char const*>(data.ptr()), data.size());
}

std::shared_ptr<ProxyDataFile> dataFile(std::string const& contents) {
  return hxc::make<ProxyDataFile>(proxyFileBytes(contents));
}

// A failed write marks the test as failed but does not stop it, so the caller still gets whatever
// had been written until then.
std::shared_ptr<hxc::Data> serialised(hxc::BinarySerialisable const& object) {
  auto data = std::make_shared<hxc::Data>();
  hxc::DataWriter writer;
  writer.initWithData(data);
  EXPECT_EQ(object.serialiseTo(writer), nullptr);
  return data;
}

// Passing a length below form.size() imitates a truncated snapshot. It must not exceed
// form.size(), because the reader gets a bare pointer and would run past the bytes.
std::shared_ptr<hxc::BaseError<>> proxyFileRestore(hxc::BinarySerialisable& object, hxc::Data const& form,
                                          uint64_t length) {
  hxc::BytesReader reader;
  (void)reader.safeInit(form.ptr(), length);
  return object.initWithReader(reader);
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes it, so the
// file is complete on return. Earlier contents of the path are replaced.
void proxyFileWriteFile(std::string const& path, std::string const& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

// A stream that answers its first `succeed` reads and fails the rest.
class FailingStream final : public ProxyCallbackFileProvider {
public:
  explicit FailingStream(int succeed) : _left(succeed) {}
  bool eof() override { return _left <= 0; }
  bool readData(void* buffer, uint64_t length) override {
    // Failing calls lower the counter too, so it can fall below zero; eof() therefore compares
    // with <= 0 and not with == 0.
    if (_left-- <= 0) {
      return false;
    }
    std::memset(buffer, 'x', length);
    _position += length;
    return true;
  }
  // Drops the bytes and only moves the position; writes do not use up the reads that may still
  // succeed.
  bool writeData(void const*, uint64_t length) override {
    _position += length;
    return true;
  }
  uint64_t currentPosition() override { return _position; }

private:
  int _left;
  // Starts away from zero so that a printed restoration id can be seen to carry the stream's own
  // position.
  uint64_t _position = 42;
};

TEST(ProxyDataFile, ReadsWholeItemsOnlyAndStopsAtTheEnd) {
  auto file = dataFile("0123456789");
  char buffer[16] = {};
  // Ten bytes hold two whole items of four. The remaining two bytes are not consumed, so the
  // position stops at 8 and not at 10.
  EXPECT_EQ(file->fread(buffer, 4, 3), 2u);
  EXPECT_EQ(file->currentPosition(), 8u);
  EXPECT_EQ(std::string(buffer, 8), "01234567");
  EXPECT_FALSE(file->feof());
  EXPECT_EQ(file->fread(buffer, 2, 1), 1u);
  // The end is reported as soon as the position reaches it, without a failed read first, unlike
  // feof() in C stdio.
  EXPECT_TRUE(file->feof());
  EXPECT_EQ(file->fread(buffer, 1, 1), 0u);
}

TEST(ProxyDataFile, AppendsAtTheEndWhateverThePosition) {
  auto file = dataFile("ab");
  char buffer[8] = {};
  EXPECT_EQ(file->fread(buffer, 2, 1), 1u);
  EXPECT_TRUE(file->feof());
  // Writing goes to the end and leaves the reading position at 2. The data is now five bytes long,
  // so the end-of-file answer turns back to false.
  EXPECT_EQ(file->fwrite("cde", 3, 1), 1u);
  EXPECT_EQ(file->currentPosition(), 2u);
  EXPECT_FALSE(file->feof());
  EXPECT_EQ(file->fread(buffer, 1, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "cde");
  EXPECT_TRUE(file->feof());
}

TEST(ProxyDataFile, SharesItsBytesWithItsMakerAndReadsAllFromThePosition) {
  auto data = proxyFileBytes("hello");
  auto file = hxc::make<ProxyDataFile>(data);
  file->setCurrentPosition(2);
  EXPECT_EQ(proxyFileText(*file->readAll()), "llo");
  EXPECT_TRUE(file->feof());
  // readAll() has moved the position to 5, the old end. The appended byte lands there, shows up in
  // the maker's data, and is the next one to be read.
  EXPECT_EQ(file->fwrite("!", 1, 1), 1u);
  EXPECT_EQ(proxyFileText(*data), "hello!");
  // The stream interface is the same file.
  char c = 0;
  EXPECT_TRUE(file->readData(&c, 1));
  EXPECT_EQ(c, '!');
  EXPECT_TRUE(file->eof());
  EXPECT_FALSE(file->readData(&c, 1));
}

TEST(ProxyDataFile, ClampsAPositionBeyondItsData) {
  auto file = dataFile("abc");
  // The position is cut down to the data's size, here from 1000 to 3, so later reads find the end
  // instead of an offset outside the bytes.
  file->setCurrentPosition(1000);
  EXPECT_EQ(file->currentPosition(), 3u);
  EXPECT_TRUE(file->feof());
  char c = 0;
  EXPECT_EQ(file->fread(&c, 1, 1), 0u);
}

TEST(ProxyDataFile, SnapshotRoundTripsIntoBytesOfItsOwn) {
  auto original = dataFile("snapshot");
  original->setCurrentPosition(3);
  auto form = serialised(*original);
  ProxyDataFile copy;
  ASSERT_EQ(proxyFileRestore(copy, *form, form->size()), nullptr);
  EXPECT_EQ(copy.currentPosition(), 3u);
  EXPECT_EQ(proxyFileText(*copy.data()), "snapshot");
  // Compares the pointers, not the contents: the restored file must own a separate Data, or
  // appending to one file would change the other.
  EXPECT_NE(copy.data(), original->data());
}

TEST(ProxyDataFile, RestoreFailsWithTheFieldsErrorOnTruncatedInput) {
  // The form is 8 bytes of position, 8 of data length and the 6 data bytes, 22 in all. A cut at 7
  // breaks the position, 8 leaves no length, 16 leaves no data, and 21 loses the last data byte.
  auto form = serialised(*dataFile("abcdef"));
  struct Case {
    uint64_t length;
    char const* message;
  } const cases[] = {
      {0, "Unable to read file position from the stream"},
      {7, "Unable to read file position from the stream"},
      {8, "Data::initWithReader: unable to read length"},
      {16, "Data::initWithReader: unable to read data"},
      {form->size() - 1, "Data::initWithReader: unable to read data"},
  };
  for (auto const& c : cases) {
    ProxyDataFile file;
    auto error = proxyFileRestore(file, *form, c.length);
    ASSERT_NE(error, nullptr) << c.length;
    EXPECT_EQ(error->message, c.message) << c.length;
  }
}

// Guards against trusting a snapshot's lengths: a huge data length must fail when the input runs
// out, not allocate it, and a position beyond the data must not survive to reads.
TEST(ProxyDataFile, RestoreRejectsHostileLengthsAndPositions) {
  // In the first two cases the input runs out before the claimed length. In the last one every
  // field reads well, and only comparing position 4 with 3 bytes of data can reject it.
  struct Case {
    uint64_t position;
    uint64_t length;
    std::string payload;
    char const* message;
  } const cases[] = {
      {0, uint64_t(1) << 62, "abc", "Data::initWithReader: unable to read data"},
      {0, ~uint64_t(0), "", "Data::initWithReader: unable to read data"},
      {4, 3, "abc", "ProxyDataFile::initWithReader: the file position lies beyond the data"},
  };
  for (auto const& c : cases) {
    hxc::Data form;
    for (uint64_t value : {c.position, c.length}) {
      for (int i = 0; i < 8; ++i) {
        // Lays each number out by hand, lowest byte first, as in the snapshot form: 4 becomes a
        // byte 4 followed by seven zeros. The position must come before the length.
        form.append(uint8_t(value >> (8 * i)));
      }
    }
    form.appendBytes(c.payload.data(), c.payload.size());
    ProxyDataFile file;
    auto error = proxyFileRestore(file, form, form.size());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message, c.message);
  }
}

TEST(ProxyRealFile, OpensForReadingAndReadsAllFromTheCurrentOffset) {
  hxc::test::TestHomeFolder home;
  proxyFileWriteFile(home.path("in.tex"), "0123456789");
  ProxyRealFile file;
  ASSERT_EQ(file.init(home.path("in.tex"), EFileSystemProxyMode::Read), nullptr);
  char buffer[4] = {};
  EXPECT_EQ(file.fread(buffer, 4, 1), 1u);
  EXPECT_FALSE(file.feof());
  EXPECT_EQ(proxyFileText(*file.readAll()), "456789");
  EXPECT_TRUE(file.feof());
  EXPECT_EQ(file.fwrite("x", 1, 1), 0u); // opened with "r"
}

TEST(ProxyRealFile, OpenedForWritingStartsEmptyAndAtItsEnd) {
  hxc::test::TestHomeFolder home;
  proxyFileWriteFile(home.path("out.log"), "old contents");
  ProxyRealFile file;
  ASSERT_EQ(file.init(home.path("out.log"), EFileSystemProxyMode::Write), nullptr);
  // Opening for writing has already dropped the old contents, so offset 0 is also the end.
  EXPECT_TRUE(file.feof());
  EXPECT_EQ(file.fwrite("abc", 1, 3), 3u);
  char c = 0;
  EXPECT_EQ(file.fread(&c, 1, 1), 0u);
}

TEST(ProxyRealFile, FailsToOpenMissingPathsAndFolders) {
  hxc::test::TestHomeFolder home;
  struct Case {
    std::string path;
    EFileSystemProxyMode mode;
  } const cases[] = {
      {home.path("missing.tex"), EFileSystemProxyMode::Read},
      {home.path("no/such/folder/out.log"), EFileSystemProxyMode::Write},
      // A folder "opens" through stdio on Linux and reports a bogus end offset.
      {home.root(), EFileSystemProxyMode::Read},
      {home.root(), EFileSystemProxyMode::Write},
  };
  for (auto const& c : cases) {
    ProxyRealFile file;
    auto error = file.init(c.path, c.mode);
    ASSERT_NE(error, nullptr) << c.path;
    EXPECT_EQ(error->message.getStdString(), "Failed to open file at path: " + c.path);
    // After a failed init() the object must still answer: it is at its end, and readAll() gives
    // empty data rather than null.
    EXPECT_TRUE(file.feof());
    EXPECT_EQ(proxyFileText(*file.readAll()), "");
  }
}

TEST(ProxyRealFile, RestoresAtItsOffsetWhateverTheFileSizeIsByThen) {
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("big.tex");
  proxyFileWriteFile(path, std::string(100, 'a') + "tail");
  // Declared outside the block so that the snapshot outlives the file it came from, which is
  // closed before the path is rewritten.
  std::shared_ptr<hxc::Data> form;
  {
    ProxyRealFile file;
    ASSERT_EQ(file.init(path, EFileSystemProxyMode::Read), nullptr);
    std::vector<char> skip(100);
    ASSERT_EQ(file.fread(skip.data(), 100, 1), 1u);
    form = serialised(file);
  }
  struct Case {
    std::string contents;
    std::string rest;
    bool atEnd;
  } const cases[] = {
      {std::string(100, 'b') + "TAIL!", "TAIL!", false},
      {std::string(50, 'c'), "", true}, // shrunk below the offset
  };
  for (auto const& c : cases) {
    // The path gets new contents between snapshot and restore. The saved offset is 100: with 105
    // bytes the reader finds "TAIL!", with 50 it finds nothing and stands at the end.
    proxyFileWriteFile(path, c.contents);
    ProxyRealFile file;
    ASSERT_EQ(proxyFileRestore(file, *form, form->size()), nullptr);
    EXPECT_EQ(file.feof(), c.atEnd);
    EXPECT_EQ(proxyFileText(*file.readAll()), c.rest);
  }
}

// Reopening a file open for writing with "w" would empty it; the restore keeps its bytes.
TEST(ProxyRealFile, RestoringAFileOpenForWritingKeepsItsBytes) {
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("out.aux");
  std::shared_ptr<hxc::Data> form;
  {
    ProxyRealFile file;
    ASSERT_EQ(file.init(path, EFileSystemProxyMode::Write), nullptr);
    EXPECT_EQ(file.fwrite("before", 1, 6), 6u);
    form = serialised(file);
  }
  {
    ProxyRealFile file;
    ASSERT_EQ(proxyFileRestore(file, *form, form->size()), nullptr);
    // The restored file continues at offset 6, right after "before", which is why the two pieces
    // join without a gap or an overwrite.
    EXPECT_EQ(file.fwrite("+after", 1, 6), 6u);
  }
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first argument keep the line from being parsed as a function
  // declaration.
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, "before+after");
}

TEST(ProxyRealFile, RestoreReportsEachFieldAndAnUnknownMode) {
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("gone.tex");
  proxyFileWriteFile(path, "x");
  ProxyRealFile original;
  ASSERT_EQ(original.init(path, EFileSystemProxyMode::Read), nullptr);
  auto form = serialised(original);
  // The form is a 4-byte mode, an 8-byte path length, the path and then the position. This is the
  // offset where the path ends, so adding 3 leaves the position with three of its bytes.
  uint64_t const pathEnd = 4 + 8 + path.size();
  struct Case {
    uint64_t length;
    std::string message;
  } const cases[] = {
      {2, "ProxyRealFile::initWithReader: unable to read mode"},
      {4, "ProxyRealFile::initWithReader: unable to read string: "
          "Data::initWithReader: unable to read length"},
      {pathEnd - 1, "ProxyRealFile::initWithReader: unable to read string: "
                    "Data::initWithReader: unable to read data"},
      {pathEnd + 3, "ProxyRealFile::initWithReader: Unable to read position"},
  };
  for (auto const& c : cases) {
    ProxyRealFile file;
    auto error = proxyFileRestore(file, *form, c.length);
    ASSERT_NE(error, nullptr) << c.length;
    EXPECT_EQ(error->message.getStdString(), c.message);
  }
  // With the file gone the full form still parses, so the error must now come from opening the
  // path.
  std::remove(path.c_str());
  ProxyRealFile reopened;
  auto error = proxyFileRestore(reopened, *form, form->size());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message.getStdString(), "Failed to open file at path: " + path);

  (*form)[0] = 7; // a mode the proxy never opens with would have reopened the path with "w"
  ProxyRealFile unknown;
  error = proxyFileRestore(unknown, *form, form->size());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "ProxyRealFile::initWithReader: unknown mode");
}

TEST(ProxyCallbackFile, CountsTheItemsReadBeforeTheStreamFails) {
  auto file =
      hxc::make<ProxyCallbackFile>(std::make_shared<FailingStream>(1), "test.stream", "a.tex");
  char buffer[6] = {};
  // The stream is asked once per item: the first two bytes use up its one good read, the second
  // item fails, and the count stays at 1. A single request for all six bytes would have given 3.
  EXPECT_EQ(file->fread(buffer, 2, 3), 1u);
  EXPECT_EQ(std::string(buffer, 2), "xx");
  EXPECT_EQ(file->fread(buffer, 0, 3), 0u);
  EXPECT_TRUE(file->feof());
}

TEST(ProxyCallbackFile, WritesAndReadsThroughADataStream) {
  auto data = proxyFileBytes("");
  auto file = hxc::make<ProxyCallbackFile>(hxc::make<ProxyDataFile>(data), "test.stream", "b.aux");
  // The write passes through the callback file and the data file into the shared bytes. It leaves
  // the reading position at 0, so readAll() returns all of it.
  EXPECT_EQ(file->fwrite("abcd", 2, 2), 2u);
  EXPECT_EQ(proxyFileText(*data), "abcd");
  EXPECT_EQ(proxyFileText(*file->readAll()), "abcd");
  EXPECT_TRUE(file->feof());
}

TEST(ProxyCallbackFileRestorationId, PrintsPathProviderAndStreamPosition) {
  auto file =
      hxc::make<ProxyCallbackFile>(std::make_shared<FailingStream>(0), "test.stream", "dir/a.tex");
  std::ostringstream printed;
  // The id prints path, provider, position, while the file's constructor takes the provider id
  // before the path.
  printed << file->restorationId();
  EXPECT_EQ(printed.str(), "(dir/a.tex, test.stream, 42)");
}

TEST(ProxyCallbackFileRestorationId, RoundTripsAndNamesTheFieldThatFails) {
  ProxyCallbackFileRestorationId const id("p.tex", "prov", 7);
  // The provider id comes first in the form although the constructor takes the path first. It ends
  // at 8 + 4 = 12 bytes, the path at 12 + 8 + 5 = 25, and the position at 33; the cuts at 3, 12
  // and 32 each hit a different field.
  auto form = serialised(id);
  ProxyCallbackFileRestorationId copy;
  ASSERT_EQ(proxyFileRestore(copy, *form, form->size()), nullptr);
  EXPECT_EQ(copy.path, "p.tex");
  EXPECT_EQ(copy.providerId, "prov");
  EXPECT_EQ(copy.position, 7u);
  std::string const prefix = "ProxyCallbackFileRestorationId::initWithReader: ";
  struct Case {
    uint64_t length;
    std::string message;
  } const cases[] = {
      {3,
       prefix + "cannot deserialise the provider id: Data::initWithReader: unable to read length"},
      {12, prefix + "cannot deserialise the path: Data::initWithReader: unable to read length"},
      {form->size() - 1, prefix + "cannot deserialise the position"},
  };
  for (auto const& c : cases) {
    ProxyCallbackFileRestorationId partial;
    auto error = proxyFileRestore(partial, *form, c.length);
    ASSERT_NE(error, nullptr) << c.length;
    EXPECT_EQ(error->message.getStdString(), c.message);
  }
}

} // namespace
} // namespace hxt
