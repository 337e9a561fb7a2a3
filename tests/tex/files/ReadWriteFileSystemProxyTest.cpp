// Tests of the in-memory write layer: path flattening, truncation and open readers, metadata,
// comparison, clones, the snapshot form and its behaviour on truncated or hostile input, and
// its use from several threads.
#include "tex/files/ReadWriteFileSystemProxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/core/Data.h"
#include "common/core/Reader.h"
#include "common/core/Time.h"
#include "tests/common/TestSupport.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/ProxyFile.h"
#include "tex/files/WrittenBytes.h"

namespace {

using hxt::ReadWriteFileSystemProxy;

// Uses EXPECT rather than ASSERT because a fatal gtest assertion can only return from a void
// function; a failed init marks the test and the layer is returned all the same.
std::shared_ptr<ReadWriteFileSystemProxy> makeLayer() {
  auto layer = std::make_shared<ReadWriteFileSystemProxy>();
  EXPECT_EQ(layer->safeInit(), nullptr);
  return layer;
}

std::shared_ptr<hxc::Data> proxyDataOf(std::string const& text) {
  return std::make_shared<hxc::Data>(text.data(), text.size());
}

// The "<null>" marker keeps missing data apart from data that is there but empty.
std::string readWriteFileSystemProxyTextOf(std::shared_ptr<hxc::Data> const& data) {
  return data ? std::string(reinterpret_cast<char const*>(data->ptr()), data->size()) : "<null>";
}

// Opens with truncation, so earlier contents of the path are replaced. A fatal failure here leaves
// only this helper, and the calling test goes on.
void write(ReadWriteFileSystemProxy& layer, char const* path, std::string const& text) {
  auto file = layer.writeFileForPath(path, true);
  ASSERT_NE(file, nullptr);
  // Opening alone creates an entry without bytes, so an empty text needs no write.
  if (!text.empty()) {
    ASSERT_EQ(file->fwrite(text.data(), text.size(), 1), 1u);
  }
}

std::string readWriteFileSystemProxyReadAll(ReadWriteFileSystemProxy& layer, char const* path) {
  auto result = layer.readFileAtPath(path);
  return result.file ? readWriteFileSystemProxyTextOf(result.file->readAll()) : "<none>";
}

// A failed serialisation marks the test and still returns the bytes written so far, so comparisons
// on the result fail as well.
std::vector<uint8_t> snapshotOf(ReadWriteFileSystemProxy const& layer) {
  hxc::test::LimitedWriter writer;
  EXPECT_EQ(layer.serialiseTo(writer), nullptr);
  return writer.bytes;
}

// Restores into the given layer itself and hands the error back unchecked, so tests can look at
// both the message and the entries that are left.
std::shared_ptr<hxc::BaseError<>> readWriteFileSystemProxyRestore(ReadWriteFileSystemProxy& layer,
                                          std::vector<uint8_t> const& bytes) {
  hxc::BytesReader reader;
  (void)reader.safeInit(bytes.data(), bytes.size());
  return layer.restoreFrom(reader);
}

// Lowest byte first, whatever the machine's own order: 258 becomes 2, 1 and six zeros.
void appendU64(std::vector<uint8_t>& bytes, uint64_t value) {
  for (int index = 0; index < 8; ++index) {
    bytes.push_back(static_cast<uint8_t>(value >> (8 * index)));
  }
}

// The form shared by paths and file contents: an 8-byte length, then the raw bytes with no
// terminator. "AUX" takes 8 + 3 = 11 bytes.
void appendBlock(std::vector<uint8_t>& bytes, std::string const& text) {
  appendU64(bytes, text.size());
  bytes.insert(bytes.end(), text.begin(), text.end());
}

// ---- Paths ----

TEST(ReadWriteFileSystemProxy, FlattenedPathsAddressTheSameFileOnlyWhenOnlyLeadingDotSlashDiffers) {
  // Flattening strips "./" from the front as often as it occurs and does nothing else. Inner "./",
  // doubled slashes and ".." stay as written, and ".a.tex" keeps its dot because no slash follows
  // it.
  struct Case {
    char const* written;
    char const* asked;
    bool same;
  };
  Case const cases[] = {
      {"./a.tex", "a.tex", true},
      {"a.tex", "./a.tex", true},
      {"././a.tex", "a.tex", true},
      {"./sub/a.tex", "sub/a.tex", true},
      {".//a.tex", "/a.tex", true}, // "./" dropped leaves the absolute path
      {"a.tex", "/a.tex", false},
      {"sub/./a.tex", "sub/a.tex", false},
      {"sub//a.tex", "sub/a.tex", false},
      {"../a.tex", "a.tex", false},
      {".a.tex", "a.tex", false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.written) + " / " + c.asked);
    auto layer = makeLayer();
    write(*layer, c.written, "x");
    // Metadata, data and reading are three separate lookups, and all must agree on whether two
    // spellings name one file.
    EXPECT_EQ(layer->metadataAtPath(c.asked) != nullptr, c.same);
    EXPECT_EQ(layer->fileAtPath(c.asked) != nullptr, c.same);
    EXPECT_EQ(readWriteFileSystemProxyReadAll(*layer, c.asked), c.same ? "x" : "<none>");
  }
}

// Ascending is hxc::String's order: shorter paths first, then code point by code point.
TEST(ReadWriteFileSystemProxy, AllFilesListsFlattenedPathsInAscendingOrder) {
  auto layer = makeLayer();
  layer->addTextFile("b", "./b.aux");
  layer->addTextFile("a", "a.tex");
  layer->addTextFile("c", "/abs.log");
  layer->addTextFile("e", "/a.log");
  layer->addFile(proxyDataOf("d"), "././b.aux");
  // Five additions give four files, because "./b.aux" and "././b.aux" flatten to one path and the
  // later addition wins. The two five-character paths come first, then the six-character "/a.log",
  // then "/abs.log".
  std::vector<hxc::String> const expected{"a.tex", "b.aux", "/a.log", "/abs.log"};
  EXPECT_EQ(layer->allFiles(), expected);
  EXPECT_EQ(readWriteFileSystemProxyTextOf(layer->fileAtPath("b.aux")), "d");
}

// ---- Writing and reading ----

TEST(ReadWriteFileSystemProxy, SecondWriteEmptiesTheFileButEarlierReaderKeepsFirstContents) {
  auto layer = makeLayer();
  write(*layer, "a.aux", "first");
  auto reader = layer->readFileAtPath("a.aux").file;
  ASSERT_NE(reader, nullptr);
  // Truncating must give the entry new contents instead of clearing the bytes in place, since the
  // open reader still holds the first ones. The new size of 0 shows at once, before anything is
  // written.
  auto second = layer->writeFileForPath("a.aux", true);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(layer->metadataAtPath("a.aux")->size, 0u);
  EXPECT_EQ(readWriteFileSystemProxyTextOf(reader->readAll()), "first");
  ASSERT_EQ(second->fwrite("2nd", 3, 1), 1u);
  EXPECT_EQ(readWriteFileSystemProxyReadAll(*layer, "a.aux"), "2nd");
}

TEST(ReadWriteFileSystemProxy, ReaderOpenedWhileWriterIsOpenSeesLaterBytes) {
  auto layer = makeLayer();
  auto writer = layer->writeFileForPath("out.toc", true);
  ASSERT_EQ(writer->fwrite("ab", 1, 2), 2u);
  auto reader = layer->readFileAtPath("out.toc").file;
  ASSERT_NE(reader, nullptr);
  char buffer[4] = {};
  ASSERT_EQ(reader->fread(buffer, 2, 1), 1u);
  // The end is worked out from the current size on each call and does not stick: two more bytes
  // from the writer turn the answer back to false, and the reader goes on at position 2.
  EXPECT_TRUE(reader->feof());
  ASSERT_EQ(writer->fwrite("cd", 2, 1), 1u);
  EXPECT_FALSE(reader->feof());
  ASSERT_EQ(reader->fread(buffer + 2, 1, 2), 2u);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
}

TEST(ReadWriteFileSystemProxy, WriteWithoutTruncateKeepsBytesAndAppends) {
  auto layer = makeLayer();
  write(*layer, "a.txt", "ab");
  // Passing false keeps the two bytes that are there, and the write lands after them.
  auto writer = layer->writeFileForPath("a.txt", false);
  ASSERT_EQ(writer->fwrite("c", 1, 1), 1u);
  EXPECT_EQ(readWriteFileSystemProxyReadAll(*layer, "a.txt"), "abc");
}

TEST(ReadWriteFileSystemProxy, MetadataIsNullBeforeWritingAndZeroSizedWithTimesAfterOpening) {
  auto layer = makeLayer();
  EXPECT_EQ(layer->metadataAtPath("never.tex"), nullptr);
  // The clock is read on both sides of the opening, so the entry's times can be checked against a
  // range instead of an exact value.
  int64_t const before = static_cast<int64_t>(hxc::currentTimestamp());
  ASSERT_NE(layer->writeFileForPath("never.tex", true), nullptr);
  int64_t const after = static_cast<int64_t>(hxc::currentTimestamp());
  auto metadata = layer->metadataAtPath("never.tex");
  ASSERT_NE(metadata, nullptr);
  EXPECT_EQ(metadata->size, 0u);
  EXPECT_GE(metadata->creationDate, before);
  EXPECT_LE(metadata->creationDate, after);
  EXPECT_GE(metadata->modificationDate, metadata->creationDate);
  EXPECT_LE(metadata->modificationDate, after);
}

TEST(ReadWriteFileSystemProxy, ProviderAnswersNullForWhatItDoesNotHold) {
  auto layer = makeLayer();
  EXPECT_EQ(layer->readFileAtPath("missing").file, nullptr);
  EXPECT_EQ(layer->fileAtPath("missing"), nullptr);
  EXPECT_EQ(layer->contentUpdateObservable(), nullptr);
  auto read = layer->readFileAtPath("missing");
  // The cache policy is set even when no file is found, so a caller can read it without looking at
  // the file first.
  EXPECT_EQ(read.cachePolicy, hxt::EDataCachePolicy::NoCache);
}

TEST(ReadWriteFileSystemProxy, AddFileSharesTheGivenData) {
  auto layer = makeLayer();
  auto data = proxyDataOf("abc");
  layer->addFile(data, "shared.bin");
  // Compares pointers: the layer keeps the very object it was given, so later changes to that
  // object are visible through the layer.
  EXPECT_EQ(layer->fileAtPath("shared.bin"), data);
  // Text is stored as UTF-8, so this one character takes two bytes, C2 B5.
  layer->addTextFile(hxc::String("µ"), "text.tex");
  EXPECT_EQ(readWriteFileSystemProxyTextOf(layer->fileAtPath("text.tex")), "\xC2\xB5");
}

TEST(ReadWriteFileSystemProxy, ProviderForIdPositionsStreamAndRefusesForeignOrStaleIds) {
  auto layer = makeLayer();
  layer->addTextFile("hello", "./a.tex");
  // Both the path and the provider id must fit before a stream is given. Position 5 is the end of
  // "hello" and still valid, giving a stream with nothing left to read; 6 lies past it and gives
  // none.
  struct Case {
    char const* path;
    char const* providerId;
    uint64_t position;
    char const* expectedRest; // null: no stream
  };
  Case const cases[] = {
      {"a.tex", ReadWriteFileSystemProxy::kProviderId, 0, "hello"},
      {"./a.tex", ReadWriteFileSystemProxy::kProviderId, 3, "lo"},
      {"a.tex", ReadWriteFileSystemProxy::kProviderId, 5, ""},
      // Regression: a position past the contents (file truncated after the reader opened it)
      // used to give a reader silently placed elsewhere.
      {"a.tex", ReadWriteFileSystemProxy::kProviderId, 6, nullptr},
      {"a.tex", "com.example.other", 0, nullptr},
      {"b.tex", ReadWriteFileSystemProxy::kProviderId, 0, nullptr},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " at " + std::to_string(c.position));
    auto stream = layer->providerForId(hxt::ProxyCallbackFileRestorationId(c.path, c.providerId, c.position));
    if (!c.expectedRest) {
      EXPECT_EQ(stream, nullptr);
      continue;
    }
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->currentPosition(), c.position);
    std::string rest;
    char byte = 0;
    // Reads single bytes until the stream refuses, so the collected text also shows that the
    // stream ends where the contents end.
    while (stream->readData(&byte, 1)) {
      rest.push_back(byte);
    }
    EXPECT_EQ(rest, c.expectedRest);
  }
}

// ---- Comparison ----

TEST(ReadWriteFileSystemProxy, MatchesAsFarAsWrittenFollowsPrefixAndIgnoredExtensions) {
  using Files = std::vector<std::pair<char const*, std::string>>;
  // The question is asked of `mine`: each of its files must exist in `theirs` and be a prefix of
  // the file there. So "abc" matches "abcdef" but not the other way round, and extra files in
  // `theirs` do not count. Files ending in .log or .pdf, in either letter case, are skipped even
  // when absent; "a.xlog" is compared, as its extension is not log.
  struct Case {
    char const* name;
    Files mine;
    Files theirs;
    bool matches;
  };
  Case const cases[] = {
      {"longer other", {{"a.aux", "abc"}}, {{"a.aux", "abcdef"}}, true},
      {"shorter other", {{"a.aux", "abcdef"}}, {{"a.aux", "abc"}}, false},
      {"different bytes", {{"a.aux", "abc"}}, {{"a.aux", "abd"}}, false},
      {"only log differs", {{"a.log", "x"}, {"a.aux", "1"}}, {{"a.log", "y"}, {"a.aux", "1"}}, true},
      {"only PDF differs", {{"out.PDF", "x"}}, {{"out.PDF", "y"}}, true},
      {"log missing in other", {{"a.log", "x"}}, {}, true},
      {"extension ending in log", {{"a.xlog", "x"}}, {{"a.xlog", "y"}}, false},
      {"file missing in other", {{"a.aux", "abc"}, {"b.toc", ""}}, {{"a.aux", "abc"}}, false},
      {"extra file in other", {{"a.aux", "abc"}}, {{"a.aux", "abc"}, {"b.toc", "z"}}, true},
      {"empty layer", {}, {{"a.aux", "abc"}}, true},
      {"both empty", {}, {}, true},
      {"empty file against any", {{"a.aux", ""}}, {{"a.aux", "zz"}}, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    auto mine = makeLayer();
    auto theirs = makeLayer();
    for (auto const& [path, text] : c.mine) {
      mine->addFile(proxyDataOf(text), path);
    }
    for (auto const& [path, text] : c.theirs) {
      theirs->addFile(proxyDataOf(text), path);
    }
    EXPECT_EQ(mine->matchesAsFarAsWritten(*theirs), c.matches);
    // Also covers a call in which both sides are the same object.
    EXPECT_TRUE(mine->matchesAsFarAsWritten(*mine));
  }
}

// ---- Clones ----

TEST(ReadWriteFileSystemProxy, ClonesShareEntriesUntilRestoredOrReset) {
  auto original = makeLayer();
  original->addTextFile("old", "a.aux");
  auto clone = original->createClone();
  // Both layers return the same data object, so creating a clone copies the table and not the
  // contents.
  EXPECT_EQ(clone->fileAtPath("a.aux"), original->fileAtPath("a.aux"));

  // A write through the clone to a path both hold empties the file in both.
  auto writer = clone->writeFileForPath("a.aux", true);
  EXPECT_EQ(original->metadataAtPath("a.aux")->size, 0u);
  ASSERT_EQ(writer->fwrite("new", 3, 1), 1u);
  EXPECT_EQ(readWriteFileSystemProxyReadAll(*original, "a.aux"), "new");

  // A path only the clone creates stays the clone's.
  write(*clone, "b.aux", "b");
  EXPECT_EQ(original->fileAtPath("b.aux"), nullptr);

  // After a restore the clone's entries are its own.
  auto const bytes = snapshotOf(*clone);
  // Restoring the clone from its own snapshot changes no contents but builds new entries. That
  // cuts the link to the original, so the next write stays in the clone.
  ASSERT_EQ(readWriteFileSystemProxyRestore(*clone, bytes), nullptr);
  write(*clone, "a.aux", "restored");
  EXPECT_EQ(readWriteFileSystemProxyReadAll(*original, "a.aux"), "new");

  // Reset drops the table only: the entries live on in the other layer.
  original->cloneFrom(*clone);
  clone->reset();
  EXPECT_TRUE(clone->allFiles().empty());
  EXPECT_EQ(readWriteFileSystemProxyReadAll(*original, "a.aux"), "restored");
}

TEST(ReadWriteFileSystemProxy, CloneFromItselfChangesNothing) {
  auto layer = makeLayer();
  layer->addTextFile("x", "a.tex");
  // Source and target are one table here, so an implementation that emptied the target before
  // copying would lose the entry.
  layer->cloneFrom(*layer);
  EXPECT_EQ(layer->allFiles(), std::vector<hxc::String>{"a.tex"});
  EXPECT_EQ(readWriteFileSystemProxyReadAll(*layer, "a.tex"), "x");
}

// ---- Snapshot ----

TEST(ReadWriteFileSystemProxy, SnapshotOfEmptyLayerIsEightZeroBytesAndRestoringItEmpties) {
  auto layer = makeLayer();
  // The count is the first field and takes 8 bytes, so a layer without entries is the number zero
  // and nothing more.
  EXPECT_EQ(snapshotOf(*layer), std::vector<uint8_t>(8, 0));
  auto full = makeLayer();
  full->addTextFile("x", "a.tex");
  ASSERT_EQ(readWriteFileSystemProxyRestore(*full, std::vector<uint8_t>(8, 0)), nullptr);
  EXPECT_TRUE(full->allFiles().empty());
}

TEST(ReadWriteFileSystemProxy, SnapshotHasTheDocumentedByteLayoutAndRoundTrips) {
  // After the count, each entry is a path block, the creation time, the modification time and a
  // data block. The bytes are built by hand so that a change of the format fails here, which a
  // plain round trip would not show.
  std::vector<uint8_t> bytes;
  appendU64(bytes, 2);
  appendBlock(bytes, "a.aux");
  appendU64(bytes, 100);
  appendU64(bytes, 200);
  appendBlock(bytes, "AUX");
  appendBlock(bytes, "b.toc");
  appendU64(bytes, static_cast<uint64_t>(-1)); // times are signed
  appendU64(bytes, 7);
  appendBlock(bytes, "");

  auto layer = makeLayer();
  ASSERT_EQ(readWriteFileSystemProxyRestore(*layer, bytes), nullptr);
  EXPECT_EQ(readWriteFileSystemProxyReadAll(*layer, "a.aux"), "AUX");
  auto metadata = layer->metadataAtPath("b.toc");
  ASSERT_NE(metadata, nullptr);
  EXPECT_EQ(metadata->creationDate, -1);
  EXPECT_EQ(metadata->modificationDate, 7);
  EXPECT_EQ(metadata->size, 0u);
  // Equality holds only because entries are written in ascending path order, the order in which
  // they were put together above.
  EXPECT_EQ(snapshotOf(*layer), bytes);
}

TEST(ReadWriteFileSystemProxy, RestoreKeepsLaterEntryOfARepeatedPath) {
  std::vector<uint8_t> bytes;
  appendU64(bytes, 2);
  // Both entries carry the same path, so the count of 2 in the input must end as one file in the
  // table.
  for (char const* text : {"first", "second"}) {
    appendBlock(bytes, "a.aux");
    appendU64(bytes, 1);
    appendU64(bytes, 1);
    appendBlock(bytes, text);
  }
  auto layer = makeLayer();
  ASSERT_EQ(readWriteFileSystemProxyRestore(*layer, bytes), nullptr);
  EXPECT_EQ(layer->allFiles().size(), 1u);
  EXPECT_EQ(readWriteFileSystemProxyReadAll(*layer, "a.aux"), "second");
}

// Every prefix of a valid snapshot fails with the error of the field it cuts, keeps the entries
// completed before the cut, and never reads past the input.
TEST(ReadWriteFileSystemProxy, TruncatedSnapshotFailsWithTheFieldsErrorAndKeepsEarlierEntries) {
  auto source = makeLayer();
  source->addTextFile("one", "a.aux");
  source->addTextFile("two", "b.toc");
  auto const bytes = snapshotOf(*source);
  // Field ends: count 8; per entry path 8+5, times 8+8, data 8+3 = 40 bytes.
  struct Span {
    // The offset just past the field. A cut below it damages this field, while a cut exactly at it
    // leaves the field whole and makes the next one fail: cutting at 21 keeps the first path and
    // fails on the creation time.
    size_t end;
    char const* error;
  };
  Span const spans[] = {
      {8, "ReadWriteFileSystemProxy::restoreFrom: failed to read count"},
      {21, "ReadWriteFileSystemProxy::restoreFrom: failed to init string"},
      {29, "ReadWriteFileSystemProxy::restoreFrom: failed to read creation time"},
      {37, "ReadWriteFileSystemProxy::restoreFrom: failed to read modification time"},
      {48, "ReadWriteFileSystemProxy::restoreFrom: failed to init file blob"},
      {61, "ReadWriteFileSystemProxy::restoreFrom: failed to init string"},
      {69, "ReadWriteFileSystemProxy::restoreFrom: failed to read creation time"},
      {77, "ReadWriteFileSystemProxy::restoreFrom: failed to read modification time"},
      {88, "ReadWriteFileSystemProxy::restoreFrom: failed to init file blob"},
  };
  ASSERT_EQ(bytes.size(), 88u);
  size_t spanIndex = 0;
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    // Moves on once the cut has reached the end of a field. Cuts stay below 88, the last end, so
    // the index cannot leave the array.
    while (cut >= spans[spanIndex].end) {
      ++spanIndex;
    }
    SCOPED_TRACE("cut at " + std::to_string(cut));
    auto layer = makeLayer();
    // This entry is not in the snapshot, so its presence afterwards tells whether the restore had
    // already emptied the table.
    layer->addTextFile("untouched", "z.tex");
    auto error = readWriteFileSystemProxyRestore(*layer, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message.getStdString(), spans[spanIndex].error);
    // Stays empty for cuts from 8 to 47: the count was read, which dropped the old entries, but
    // the first new entry is not complete yet.
    std::vector<hxc::String> expected;
    if (spanIndex == 0) {
      expected = {"z.tex"}; // the count could not be read: the table is untouched
    } else if (spanIndex >= 5) {
      // From a cut at 48 on, the first entry is whole and is kept although the restore as a whole
      // fails.
      expected = {"a.aux"};
    }
    EXPECT_EQ(layer->allFiles(), expected);
  }
}

TEST(ReadWriteFileSystemProxy, HostileLengthsFailWithoutAllocatingFromThem) {
  struct Case {
    char const* name;
    std::vector<uint8_t> bytes;
    char const* error;
  };
  // Claims the largest possible number of entries with no bytes behind it, so the loop must stop
  // at the first path it cannot read.
  std::vector<uint8_t> hugeCount;
  appendU64(hugeCount, UINT64_MAX);
  std::vector<uint8_t> hugePath;
  appendU64(hugePath, 1);
  appendU64(hugePath, UINT64_MAX / 2);
  hugePath.push_back('a');
  std::vector<uint8_t> hugeData;
  appendU64(hugeData, 1);
  appendBlock(hugeData, "a.aux");
  appendU64(hugeData, 0);
  appendU64(hugeData, 0);
  // All earlier fields are valid, so the failure comes from the contents: 2^62 bytes are promised
  // and a single one follows.
  appendU64(hugeData, uint64_t(1) << 62);
  hugeData.push_back('x');
  std::vector<uint8_t> badUTF8;
  appendU64(badUTF8, 1);
  // The block's length is correct and the bytes are all there; neither 0xFF nor 0xFE can occur in
  // UTF-8, so decoding the path is what fails.
  appendBlock(badUTF8, "\xFF\xFE");
  Case const cases[] = {
      {"count", hugeCount, "ReadWriteFileSystemProxy::restoreFrom: failed to init string"},
      {"path length", hugePath, "ReadWriteFileSystemProxy::restoreFrom: failed to init string"},
      {"data length", hugeData, "ReadWriteFileSystemProxy::restoreFrom: failed to init file blob"},
      {"path not UTF-8", badUTF8, "ReadWriteFileSystemProxy::restoreFrom: failed to init string"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    auto layer = makeLayer();
    auto error = readWriteFileSystemProxyRestore(*layer, c.bytes);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message.getStdString(), c.error);
  }
}

TEST(ReadWriteFileSystemProxy, SerialiseReportsTheFieldThatCouldNotBeWritten) {
  auto layer = makeLayer();
  layer->addTextFile("abc", "a.aux");
  struct Case {
    // The number of bytes the writer accepts. The whole form takes 48: count to 8, path to 21,
    // times to 29 and 37, data to 48. A capacity at one of these ends makes the next field fail,
    // and one byte less makes the field itself fail.
    size_t capacity;
    char const* error;
  };
  Case const cases[] = {
      {0, "ReadWriteFileSystemProxy::serialiseTo: failed to write count"},
      {7, "ReadWriteFileSystemProxy::serialiseTo: failed to write count"},
      {8, "ReadWriteFileSystemProxy::serialiseTo: failed to write file table path: "
          "Data::serialiseTo: unable to write length"},
      {20, "ReadWriteFileSystemProxy::serialiseTo: failed to write file table path: "
           "Data::serialiseTo: unable to write data"},
      {21, "ReadWriteFileSystemProxy::serialiseTo: failed to write entries creation time"},
      {29, "ReadWriteFileSystemProxy::serialiseTo: failed to write entries modification time"},
      {37, "ReadWriteFileSystemProxy::serialiseTo: failed to write file table data: "
           "Data::serialiseTo: unable to write length"},
      {47, "ReadWriteFileSystemProxy::serialiseTo: failed to write file table data: "
           "Data::serialiseTo: unable to write data"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.capacity);
    hxc::test::LimitedWriter writer(c.capacity);
    auto error = layer->serialiseTo(writer);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message.getStdString(), c.error);
  }
  // Exactly the size of the form, which confirms the offsets used above and shows that a full
  // writer is not an error.
  hxc::test::LimitedWriter enough(48);
  EXPECT_EQ(layer->serialiseTo(enough), nullptr);
}

// The layer inside a proxy: an open callback file over one of its entries is found again after
// the proxy's snapshot is restored into a fresh proxy and layer, at the same position.
TEST(ReadWriteFileSystemProxy, OpenFileSurvivesProxySnapshotThroughProviderForId) {
  auto layer = makeLayer();
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  ASSERT_EQ(proxy->init({layer}), nullptr);
  // The two spellings flatten to one path, so the reading file opened below sees the bytes written
  // through this handle.
  auto out = proxy->fopen("./job.aux", hxt::EFileSystemProxyMode::Write);
  ASSERT_NE(out, 0u);
  ASSERT_EQ(proxy->fwrite("abcdef", 1, 6, out), 6u);
  auto in = proxy->fopen("job.aux", hxt::EFileSystemProxyMode::Read);
  ASSERT_NE(in, 0u);
  EXPECT_EQ(proxy->fgetc(in), 'a');
  EXPECT_EQ(proxy->fgetc(in), 'b');
  hxc::test::LimitedWriter snapshot;
  ASSERT_EQ(proxy->serialiseTo(snapshot), nullptr);

  auto restoredLayer = makeLayer();
  auto restored = std::make_shared<hxt::FileSystemProxy>();
  // The proxy must know its layer before the restore, because open files are found again by asking
  // the layers for a stream by provider id.
  ASSERT_EQ(restored->init({restoredLayer}), nullptr);
  hxc::BytesReader reader;
  (void)reader.safeInit(snapshot.bytes.data(), snapshot.bytes.size());
  ASSERT_EQ(restored->restoreFrom(reader), nullptr);
  EXPECT_EQ(readWriteFileSystemProxyTextOf(restoredLayer->fileAtPath("job.aux")), "abcdef");
  // The handle values from the first proxy are used on the restored one, so the snapshot must keep
  // them. The reader had taken 'a' and 'b' and goes on with 'c'.
  EXPECT_EQ(restored->fgetc(in), 'c');
  // The writing handle comes back too, and appends after the six restored bytes.
  ASSERT_EQ(restored->fwrite("g", 1, 1, out), 1u);
  EXPECT_EQ(readWriteFileSystemProxyTextOf(restoredLayer->fileAtPath("job.aux")), "abcdefg");
}

// ---- Files held on the disk ----

// Replaces the process's limits of write-layer files for the life of the object.
class ScopedLayerLimits {
public:
  // setLimits() returns the limits it replaces; keeping them lets the destructor put them back.
  // Nested objects unwind correctly, as C++ destroys locals in reverse order.
  explicit ScopedLayerLimits(hxt::WrittenBytes::Limits limits) : _former(hxt::WrittenBytes::setLimits(limits)) {}
  ~ScopedLayerLimits() { (void)hxt::WrittenBytes::setLimits(_former); }
  // A copy would put the former limits back a second time, possibly while another object's limits
  // should hold.
  ScopedLayerLimits(ScopedLayerLimits const&) = delete;
  ScopedLayerLimits& operator=(ScopedLayerLimits const&) = delete;

private:
  hxt::WrittenBytes::Limits _former;
};

// The process's resident memory now (VmRSS), in KiB; 0 when it cannot be read.
long residentMemoryKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      // Skips the six characters of the label. std::stol passes over the blanks before the number
      // and stops at the unit after it.
      return std::stol(line.substr(6));
    }
  }
  return 0;
}

std::string numberedLines(int first, int count) {
  std::string text;
  for (int line = first; line < first + count; ++line) {
    text += "line " + std::to_string(line) + " of the file, long enough to cross a few blocks\n";
  }
  return text;
}

// A file the layer keeps on the disk (it grew past the limit) is the same file to everything a
// run and the controller do with it: read back line by line while it is still being written,
// compared, cloned, kept in a snapshot and restored, listed and read whole.
TEST(ReadWriteFileSystemProxy, AFileHeldOnTheDiskBehavesAsOneInMemory) {
  // Declared before the layers and proxies, so it is destroyed after them and the small limits
  // hold for their whole life. A line has more than fifty bytes, so 500 of them pass 25,000, far
  // above the 4096 set here.
  ScopedLayerLimits const limits({4096, 512, uint64_t(1) << 30, 1024});
  auto layer = makeLayer();
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  ASSERT_EQ(proxy->init({layer}), nullptr);
  std::string const first = numberedLines(0, 500);
  std::string const second = numberedLines(500, 500);
  auto out = proxy->fopen("job.toc", hxt::EFileSystemProxyMode::Write);
  ASSERT_NE(out, 0u);
  ASSERT_EQ(proxy->fwrite(first.data(), 1, first.size(), out), first.size());
  auto in = proxy->fopen("job.toc", hxt::EFileSystemProxyMode::Read);
  ASSERT_NE(in, 0u);
  // Collects lines until the wanted number of bytes is there. A result of 0 ends the loop early,
  // so missing bytes give a short text and a failed comparison rather than an endless loop.
  auto const readLines = [&](size_t bytes) {
    std::string text;
    uint8_t line[200];
    while (text.size() < bytes) {
      uint64_t const got = proxy->fgetLine(in, line, sizeof line);
      if (got == 0) {
        break;
      }
      text.append(reinterpret_cast<char const*>(line), got);
    }
    return text;
  };
  EXPECT_EQ(readLines(first.size()), first);
  // The reader has used up all that was written so far. This end must not stick, because the same
  // handle reads the second half below.
  EXPECT_EQ(proxy->fgetc(in), -1);
  ASSERT_EQ(proxy->fwrite(second.data(), 1, second.size(), out), second.size());
  EXPECT_EQ(readLines(second.size()), second); // the reader sees what was written after it opened
  // Makes sure the test covers what it is meant to: if the file had stayed in memory, the other
  // checks would pass without touching the disk path.
  ASSERT_TRUE(layer->writtenBytesAtPath("job.toc")->isOnDisk());

  // A snapshot in the middle of the run restores the file and both open files.
  hxc::test::LimitedWriter snapshot;
  ASSERT_EQ(proxy->serialiseTo(snapshot), nullptr);
  auto restoredLayer = makeLayer();
  auto restored = std::make_shared<hxt::FileSystemProxy>();
  ASSERT_EQ(restored->init({restoredLayer}), nullptr);
  hxc::BytesReader reader;
  (void)reader.safeInit(snapshot.bytes.data(), snapshot.bytes.size());
  ASSERT_EQ(restored->restoreFrom(reader), nullptr);
  EXPECT_EQ(readWriteFileSystemProxyTextOf(restoredLayer->fileAtPath("job.toc")), first + second);
  // The restored writing handle continues at the end of the file. The extra line goes to the
  // restored layer alone, and the first layer is later still expected to hold just the two halves.
  ASSERT_EQ(restored->fwrite("end\n", 1, 4, out), 4u);
  EXPECT_EQ(readWriteFileSystemProxyTextOf(restoredLayer->fileAtPath("job.toc")), first + second + "end\n");

  // Comparison and clones, with the other side in memory or on the disk.
  auto clone = layer->createClone();
  EXPECT_TRUE(layer->matchesAsFarAsWritten(*clone));
  auto shorter = makeLayer();
  shorter->addTextFile(first, "job.toc");
  // The in-memory file is the first half of the one on the disk, so it matches as a prefix; asked
  // the other way round, the longer file does not.
  EXPECT_TRUE(shorter->matchesAsFarAsWritten(*layer));
  EXPECT_FALSE(layer->matchesAsFarAsWritten(*shorter));
  std::string changed = first + second;
  // Changes one byte in the second half and keeps the length, so only a comparison of the bytes
  // that runs past the first half can notice it.
  changed[first.size() + 10] = '#';
  auto different = makeLayer();
  different->addTextFile(changed, "job.toc");
  EXPECT_FALSE(different->matchesAsFarAsWritten(*layer));
  EXPECT_EQ(layer->allFiles(), std::vector<hxc::String>{"job.toc"});
  // The size must count the bytes on the disk as well, and the path is flattened as for any other
  // file.
  EXPECT_EQ(layer->metadataAtPath("./job.toc")->size, first.size() + second.size());
  EXPECT_EQ(readWriteFileSystemProxyReadAll(*layer, "job.toc"), first + second);
}

// Writing half a gigabyte into the layer (an \openout filled in a loop) keeps the process's
// memory far below what was written: the file goes to the disk as it grows. The writing runs in
// a child process, whose peak memory is its own.
TEST(ReadWriteFileSystemProxy, WritingHalfAGigabyteKeepsLittleInMemory) {
  // 512 MiB, that is 536,870,912 bytes.
  constexpr size_t kTotal = size_t(512) << 20;
  // The child starts with the pages of this process, which count towards its peak.
  long const residentKiB = residentMemoryKiB();
  // Zero means the value could not be read. Nothing would then be subtracted from the child's
  // peak, and the bound at the end would measure something else.
  ASSERT_GT(residentKiB, 0);
  pid_t const child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports through its exit code, since gtest results recorded here would never reach
  // the parent: 2 for a failed proxy setup, 3 for a file that is missing or too small, 0 for
  // success. _Exit skips destructors and exit handlers, so the parent's test state is not torn
  // down twice.
  if (child == 0) {
    auto layer = std::make_shared<ReadWriteFileSystemProxy>();
    (void)layer->safeInit();
    auto proxy = std::make_shared<hxt::FileSystemProxy>();
    if (proxy->init({layer})) {
      std::_Exit(2);
    }
    std::string const line(999, 'x');
    std::string const text = line + "\n";
    auto out = proxy->fopen("big.out", hxt::EFileSystemProxyMode::Write);
    // Each round writes 1000 bytes, so 536,871 rounds reach 536,871,000, slightly over the total;
    // the size check uses >= for that reason. The counter moves on even if a write fails, and the
    // same check catches the loss.
    for (size_t written = 0; written < kTotal; written += text.size()) {
      (void)proxy->fwrite(text.data(), 1, text.size(), out);
    }
    (void)proxy->fclose(out);
    auto const metadata = layer->metadataAtPath("big.out");
    std::_Exit(metadata && metadata->size >= kTotal ? 0 : 3);
  }
  int status = 0;
  struct rusage usage {};
  // wait4() gives the resource usage of this one child, so other children of the test process
  // cannot affect the figure.
  ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
  // The exit code has a meaning only if the child ended by itself, so a death by signal has to be
  // ruled out first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // ru_maxrss is in KiB: what the child added to what it started with.
  EXPECT_LT(usage.ru_maxrss - residentKiB, 128L * 1024) << "KiB added by writing " << kTotal << " bytes";
}

// ---- Threads ----

// Regression: cloning two layers from each other on two threads took the mutexes in opposite
// orders and could deadlock.
TEST(ReadWriteFileSystemProxyThreads, CloningInBothDirectionsAtOnceDoesNotDeadlock) {
  auto first = makeLayer();
  auto second = makeLayer();
  first->addTextFile("1", "a.aux");
  second->addTextFile("2", "b.aux");
  constexpr int kRounds = 2000;
  // This thread always names the layers in the order first, second, and the other thread in the
  // opposite order. Both the clone and the comparison involve two layers, so both are repeated
  // against each other.
  std::thread one([&] {
    for (int round = 0; round < kRounds; ++round) {
      first->cloneFrom(*second);
      (void)first->matchesAsFarAsWritten(*second);
    }
  });
  std::thread two([&] {
    for (int round = 0; round < kRounds; ++round) {
      second->cloneFrom(*first);
      (void)second->matchesAsFarAsWritten(*first);
    }
  });
  // A deadlock would show here as a join that never returns, not as a failed expectation.
  one.join();
  two.join();
  // Whichever clone finishes first makes the two tables equal, and later ones copy equal tables.
  // Which of the two files survives depends on the threads, so only equality is checked.
  EXPECT_EQ(first->allFiles(), second->allFiles());
}

// Clones share entries but not mutexes: replacing an entry's contents through one layer while
// another layer reads the same entry must not race on the entry's fields.
TEST(ReadWriteFileSystemProxyThreads, SharedEntryReplacedThroughOneLayerWhileCloneReadsIt) {
  auto writerLayer = makeLayer();
  writerLayer->addTextFile("start", "a.aux");
  // Cloned after the file was added, so that both layers hold the same entry while each has its
  // own mutex.
  auto readerLayer = writerLayer->createClone();
  constexpr int kRounds = 2000;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int round = 0; round < kRounds; ++round) {
      // Alternates the two ways of replacing contents: even rounds put in a new data object, odd
      // rounds open the file with truncation.
      if (round % 2 == 0) {
        writerLayer->addFile(proxyDataOf(std::to_string(round)), "a.aux");
      } else {
        (void)writerLayer->writeFileForPath("a.aux", true); // new empty contents, nothing written
      }
    }
    done = true;
  });
  int reads = 0;
  // Goes on while the writer runs and makes at least ten passes even if the writer has finished
  // before the first one.
  while (!done || reads < 10) {
    auto metadata = readerLayer->metadataAtPath("a.aux");
    ASSERT_NE(metadata, nullptr);
    auto file = readerLayer->readFileAtPath("a.aux").file;
    ASSERT_NE(file, nullptr);
    (void)file->readAll();
    // Metadata, reading, the snapshot and the comparison each reach the shared entry by a
    // different way, so one pass tries them all against the writer.
    hxc::test::LimitedWriter snapshot;
    ASSERT_EQ(readerLayer->serialiseTo(snapshot), nullptr);
    (void)readerLayer->matchesAsFarAsWritten(*writerLayer);
    ++reads;
  }
  writer.join();
  // The same data object is seen from both layers, so the replacements went into the shared entry
  // and did not give the writing layer an entry of its own.
  EXPECT_EQ(readerLayer->fileAtPath("a.aux"), writerLayer->fileAtPath("a.aux"));
}

} // namespace
