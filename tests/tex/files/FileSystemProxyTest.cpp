/*
 * Drives FileSystemProxy through its C-like handle calls, its whole-file calls, its snapshots and
 * its use from several threads. A test hands an ordered list of providers to proxyOver, and the
 * proxy asks them in turn until one answers; MemoryProvider stands for a provider with files in
 * memory and GateProvider for one that is slow to answer. Snapshots go out through snapshot and
 * come back through restore, into a proxy that has been initialised with its own providers first.
 * Handle 0 means failure throughout, and -1 is the end or error value of the byte calls.
 */
#include "tex/files/FileSystemProxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/core/Creation.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/ReadWriteFileSystemProxy.h"

namespace hxt {
namespace {

using Handle = FileSystemProxy::Handle;
constexpr auto kRead = EFileSystemProxyMode::Read;
constexpr auto kWrite = EFileSystemProxyMode::Write;

std::shared_ptr<hxc::Data> proxyBytes(std::string const& text) {
  return std::make_shared<hxc::Data>(text.data(), text.size());
}

std::string text(hxc::Data const& data) {
  return std::string(reinterpret_cast<char const*>(data.ptr()), data.size());
}

// An in-memory provider with its own lock (the proxy's mutex is the outer one), read counting,
// an optional content-update observable, and callback files it finds again by id.
class MemoryProvider final : public FileSystemProxyProvider {
public:
  // Without announces the observable stays null, so announceUpdate may be called only on a
  // provider built with announces set to true.
  MemoryProvider(std::string id, EDataCachePolicy policy, bool takesWrites, bool announces)
      : _id(std::move(id)), _policy(policy), _takesWrites(takesWrites),
        _observable(announces ? std::make_shared<hxc::BaseObservable<>>() : nullptr) {}

  // Puts a new Data object in the map instead of changing the old one, so a file opened earlier
  // goes on reading the bytes it was opened on.
  void add(std::string const& path, std::string const& contents) {
    std::lock_guard<std::mutex> lock(_mutex);
    _files[path] = proxyBytes(contents);
  }
  // Called without the provider's lock, as providers must.
  void announceUpdate() { _observable->notify(); }

  ProxyReadResult readFileAtPath(hxc::String const& path) override {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _files.find(path.getStdString());
    if (found == _files.end()) {
      return {};
    }
    // Counts only reads that found a file, so a test can tell a cache hit (count unchanged) from a
    // second trip to the provider.
    ++reads;
    return {_callbackFile(path, found->second), _policy};
  }
  std::shared_ptr<ProxyWriteFile> writeFileForPath(hxc::String const& path, bool) override {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_takesWrites) {
      return nullptr;
    }
    auto& data = _files[path.getStdString()];
    // Each open for writing starts from a fresh, empty Data. The map and the returned file share
    // it, so what is written through the handle shows up in later reads and in the metadata size.
    data = std::make_shared<hxc::Data>();
    return _callbackFile(path, data);
  }
  std::shared_ptr<FSProxyMetadata> metadataAtPath(hxc::String const& path) override {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _files.find(path.getStdString());
    if (found == _files.end()) {
      return nullptr;
    }
    auto metadata = std::make_shared<FSProxyMetadata>();
    metadata->size = found->second->size();
    return metadata;
  }
  // Answers only for its own id and for a path it holds, with a new stream over the current bytes
  // moved to the saved position. Null here makes the restore of a snapshot fail.
  std::shared_ptr<ProxyCallbackFileProvider>
  providerForId(ProxyCallbackFileRestorationId const& id) override {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _files.find(id.path.getStdString());
    if (id.providerId != _id.c_str() || found == _files.end()) {
      return nullptr;
    }
    auto stream = hxc::make<ProxyDataFile>(found->second);
    stream->setCurrentPosition(id.position);
    return stream;
  }
  std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override { return _observable; }
  bool mayServeBelow(std::string_view, std::string_view) override { return true; }

  std::atomic<int> reads{0};

private:
  // Labels the stream with this provider's id and the path, the two values that providerForId
  // checks when a snapshot is restored.
  std::shared_ptr<ProxyCallbackFile> _callbackFile(hxc::String const& path,
                                                   std::shared_ptr<hxc::Data> const& data) {
    return hxc::make<ProxyCallbackFile>(hxc::make<ProxyDataFile>(data), _id, path);
  }

  std::string const _id;
  EDataCachePolicy const _policy;
  bool const _takesWrites;
  std::shared_ptr<hxc::BaseObservable<>> const _observable;
  // Guards _files. The const members need no lock, and reads is atomic because tests look at it
  // without taking this mutex.
  std::mutex _mutex;
  std::map<std::string, std::shared_ptr<hxc::Data>> _files;
};

// The defaults give a provider that is read-only, is not cached and has no update observable.
std::shared_ptr<MemoryProvider> memory(std::string const& id = "test.memory",
                                       EDataCachePolicy policy = EDataCachePolicy::NoCache,
                                       bool takesWrites = false, bool announces = false) {
  return std::make_shared<MemoryProvider>(id, policy, takesWrites, announces);
}

// The proxy has to be owned by a shared_ptr before init runs, or init throws. The check is an
// EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
std::shared_ptr<FileSystemProxy> proxyOver(FileSystemProxy::Providers providers) {
  auto proxy = std::make_shared<FileSystemProxy>();
  EXPECT_EQ(proxy->init(std::move(providers)), nullptr);
  return proxy;
}

// Reads up to the first -1, so a byte 0xff has to arrive as 255 or the text would be cut short.
// Pushed-back bytes are included, and an unknown handle gives an empty string.
std::string readAll(FileSystemProxy& proxy, Handle handle) {
  std::string result;
  for (int c = proxy.fgetc(handle); c != -1; c = proxy.fgetc(handle)) {
    result.push_back(char(c));
  }
  return result;
}

std::shared_ptr<hxc::Data> snapshot(FileSystemProxy const& proxy) {
  auto data = std::make_shared<hxc::Data>();
  hxc::DataWriter writer;
  writer.initWithData(data);
  EXPECT_EQ(proxy.serialiseTo(writer), nullptr);
  return data;
}

// The length is passed apart from the form so that a test can offer just the first bytes of a
// snapshot.
std::shared_ptr<hxc::BaseError<>> restore(FileSystemProxy& proxy, hxc::Data const& form,
                                          uint64_t length) {
  hxc::BytesReader reader;
  (void)reader.safeInit(form.ptr(), length);
  return proxy.restoreFrom(reader);
}

// Writes the lowest byte first: 0x0102 becomes 02 01 followed by six zero bytes. Hand-built
// snapshots need this order to be read as the intended numbers.
void appendUInt64(hxc::Data& data, uint64_t value) {
  for (int i = 0; i < 8; ++i) {
    data.append(uint8_t(value >> (8 * i)));
  }
}

// ---- Handles ----

TEST(FileSystemProxy, HandlesCountOnAcrossMissesAndRuns) {
  auto files = memory();
  files->add("a.tex", "a");
  auto proxy = proxyOver({files});
  // A failed open gives 0 and uses up no number, which is why the first success below is still 1.
  EXPECT_EQ(proxy->fopen("missing.tex", kRead), 0u);
  EXPECT_EQ(proxy->fopen("a.tex", kWrite), 0u); // nobody takes the write
  EXPECT_EQ(proxy->fopen("a.tex", kRead), 1u);
  EXPECT_EQ(proxy->fopen("missing.tex", kRead), 0u);
  EXPECT_EQ(proxy->fopen("a.tex", kRead), 2u);
  proxy->resetForRun();
  EXPECT_EQ(proxy->fgetc(1), -1); // released by the reset
  // Blobs draw from the same counter as files, and the reset does not turn it back. A stale handle
  // from the earlier run therefore cannot come to mean a new file.
  EXPECT_EQ(proxy->fopenBlobForRead(proxyBytes("fmt")), 3u);
  EXPECT_EQ(proxy->fopen("a.tex", kRead), 4u);
}

TEST(FileSystemProxy, UnknownHandlesAnswerTheirNullValues) {
  auto files = memory();
  files->add("a.tex", "a");
  auto proxy = proxyOver({files});
  Handle const closed = proxy->fopen("a.tex", kRead);
  EXPECT_EQ(proxy->fclose(closed), 0);
  // Three ways to be unknown: the failure value, a handle that was valid until it was closed, and
  // a number that was not given out.
  for (Handle handle : {Handle(0), closed, Handle(999)}) {
    char buffer[4];
    EXPECT_EQ(proxy->fread(buffer, 1, 4, handle), 0u) << handle;
    EXPECT_EQ(proxy->fwrite("x", 1, 1, handle), 0u);
    EXPECT_EQ(proxy->fgetc(handle), -1);
    EXPECT_EQ(proxy->ungetc('x', handle), -1);
    EXPECT_EQ(proxy->eof(handle), -1);
    // Closing an unknown handle counts as success, so closing twice does no harm.
    EXPECT_EQ(proxy->fclose(handle), 0);
  }
}

TEST(FileSystemProxy, ReadAndWriteHandlesRefuseTheOtherDirection) {
  auto files = memory("test.memory", EDataCachePolicy::NoCache, true);
  files->add("in.tex", "abc");
  auto proxy = proxyOver({files});
  Handle const in = proxy->fopen("in.tex", kRead);
  Handle const out = proxy->fopen("out.aux", kWrite);
  char buffer[3];
  EXPECT_EQ(proxy->fwrite("x", 1, 1, in), 0u);
  EXPECT_EQ(proxy->fread(buffer, 1, 1, out), 0u);
  EXPECT_EQ(proxy->fgetc(out), -1);
  EXPECT_EQ(proxy->eof(out), -1);
  // The result counts items, not bytes: one item of three bytes gives 1.
  EXPECT_EQ(proxy->fwrite("xyz", 3, 1, out), 1u);
  EXPECT_EQ(proxy->fclose(out), 0);
  EXPECT_EQ(proxy->fclose(out), 0);
  EXPECT_EQ(text(*proxy->contentsAtPath("out.aux")), "xyz");
}

// ---- Reading and pushing back ----

TEST(FileSystemProxy, PushedBackBytesAreReadLastPushedFirst) {
  auto files = memory();
  files->add("a.tex", "xy");
  auto proxy = proxyOver({files});
  Handle const handle = proxy->fopen("a.tex", kRead);
  EXPECT_EQ(proxy->ungetc('a', handle), 'a');
  EXPECT_EQ(proxy->ungetc(0x162, handle), 0x162); // returned unchanged, pushed as 0x62 'b'
  EXPECT_EQ(readAll(*proxy, handle), "baxy");
}

TEST(FileSystemProxy, EofIgnoresPushedBackBytes) {
  auto files = memory();
  files->add("a.tex", "z");
  auto proxy = proxyOver({files});
  Handle const handle = proxy->fopen("a.tex", kRead);
  EXPECT_EQ(proxy->eof(handle), 0);
  EXPECT_EQ(proxy->fgetc(handle), 'z');
  // The end is reported as soon as the last byte has been taken, without a failed read first. The
  // feof of C would still give 0 here.
  EXPECT_EQ(proxy->eof(handle), 1);
  proxy->ungetc('q', handle);
  // The pushed-back 'q' can still be read although eof gives 1, so a loop that stops on eof would
  // lose it; only -1 from fgetc means that nothing is left.
  EXPECT_EQ(proxy->eof(handle), 1);
  EXPECT_EQ(proxy->fgetc(handle), 'q');
  EXPECT_EQ(proxy->fgetc(handle), -1);
}

TEST(FileSystemProxy, FreadCountsWholeItemsAndKeepsPushBackOfAnIncompleteItem) {
  // In the second case 'b' and then 'a' are pushed, so the stream reads "ab123456": two items of 2
  // bytes take "ab12" and leave "3456". In the third, two pushed bytes and one file byte make 3,
  // too few for an item of 4, so nothing is consumed. In the last, a size of 0 gives back the full
  // count of 5 without reading, where fread of C gives 0.
  struct Case {
    std::string contents;
    std::string pushed; // pushed in this order, so read back reversed
    uint64_t size, count, items;
    std::string read; // the bytes of the items counted
    std::string rest; // what fgetc reads afterwards
  } const cases[] = {
      {"123456", "", 4, 2, 1, "1234", "56"}, // a data file keeps an incomplete item's bytes
      {"123456", "ba", 2, 2, 2, "ab12", "3456"},
      {"1", "ba", 4, 1, 0, "", "ab1"}, // the item cannot complete: the push-back stays
      {"123", "", 0, 5, 5, "", "123"},
  };
  for (auto const& c : cases) {
    auto files = memory();
    files->add("f", c.contents);
    auto proxy = proxyOver({files});
    Handle const handle = proxy->fopen("f", kRead);
    for (char pushed : c.pushed) {
      proxy->ungetc(pushed, handle);
    }
    std::string buffer(c.size * c.count, '\0');
    EXPECT_EQ(proxy->fread(buffer.data(), c.size, c.count, handle), c.items) << c.contents;
    // Compares only the bytes of complete items; what the buffer holds after them is left open.
    EXPECT_EQ(buffer.substr(0, c.size * c.items), c.read);
    EXPECT_EQ(readAll(*proxy, handle), c.rest);
  }
}

// Line reads give the bytes that fgetc gives, chunk by chunk: each chunk ends after a line feed
// or a carriage return, where the capacity ends, or where fgetc would give -1. Over each kind of
// file (bytes in memory, a real file, a callback file of a provider), with pushed-back bytes.
TEST(FileSystemProxy, LineReadsGiveTheBytesThatFgetcGives) {
  // The chunks fgetc would make of the rest of the file.
  auto const chunksByByte = [](FileSystemProxy& proxy, Handle handle, uint64_t capacity) {
    std::vector<std::string> chunks;
    // Both helpers need the same bound and the same stop rule, or their lists would differ for
    // reasons that have nothing to do with the reads.
    for (int round = 0; round < 10000; ++round) {
      std::string chunk;
      int c = 0;
      // The capacity is tested before fgetc is called, so a full chunk does not swallow a byte
      // that belongs to the next one.
      while (chunk.size() < capacity && (c = proxy.fgetc(handle)) >= 0) {
        chunk.push_back(static_cast<char>(c));
        // A carriage return ends a chunk by itself, so "crlf\r\n" gives "crlf\r" and then "\n"
        // alone, provided the capacity allows it.
        if (c == '\n' || c == '\r') {
          break;
        }
      }
      chunks.push_back(chunk);
      // An empty chunk means the end only if there was room for a byte. With capacity 0 each chunk
      // is empty, so the loop makes five of them, rounds 0 to 4, and stops.
      if (chunk.empty() && (capacity > 0 || round > 3)) {
        break;
      }
    }
    return chunks;
  };
  auto const chunksByLine = [](FileSystemProxy& proxy, Handle handle, uint64_t capacity) {
    std::vector<std::string> chunks;
    for (int round = 0; round < 10000; ++round) {
      std::string chunk(capacity, '\0');
      // The whole capacity may be filled with file bytes; no place is kept for a closing zero as
      // fgets would. Shrinking to the returned count drops the unused part.
      chunk.resize(proxy.fgetLine(handle, reinterpret_cast<uint8_t*>(chunk.data()), capacity));
      chunks.push_back(chunk);
      if (chunk.empty() && (capacity > 0 || round > 3)) {
        break;
      }
    }
    return chunks;
  };
  // The explicit length of 9 keeps the zero byte inside the string, and \xff would look like -1 if
  // bytes were read as signed.
  std::string const contents[] = {
      "", "a", "one\ntwo\n", "cr\rcrlf\r\nlf\nlast", "\r", "\n\n\r\r\n",
      std::string("nul\0and\xff\n", 9), std::string(3000, 'x') + "\nshort\n",
      // Line ends on either side of where a real file's stream refills its buffer.
      std::string(4095, 'y') + "\r\n" + std::string(4094, 'z') + "\n\r" + std::string(5000, 'w') + "\rend",
  };
  hxc::test::TestHomeFolder home;
  for (std::string const& content : contents) {
    for (uint64_t capacity : {uint64_t(0), uint64_t(1), uint64_t(3), uint64_t(1024)}) {
      // The second value is pushed as '\n' and then 'b', so it reads back as "b\n": with enough
      // capacity the first line comes from pushed-back bytes alone and must end before the file's
      // own.
      for (std::string const pushed : {"", "\nb"}) {
        SCOPED_TRACE(testing::Message() << "\"" << content.substr(0, 20) << "\" capacity " << capacity
                                        << " pushed " << pushed.size());
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before any handle is opened on it.
        std::ofstream(home.path("line.tex"), std::ios::binary) << content;
        auto files = memory();
        files->add("line.tex", content);
        // The leading slash picks the provider: the memory provider comes first but knows only
        // "line.tex", so "/line.tex" misses there and falls through to the file on the disk.
        auto proxy = proxyOver({files, hxc::make<FileSystemFSProxy>(hxc::String(home.root()))});
        // Two handles on the same bytes of each kind: one read by bytes, one by lines.
        std::vector<std::pair<Handle, Handle>> const kinds = {
            {proxy->fopenBlobForRead(proxyBytes(content)), proxy->fopenBlobForRead(proxyBytes(content))},
            {proxy->fopen("/line.tex", kRead), proxy->fopen("/line.tex", kRead)},
            {proxy->fopen("line.tex", kRead), proxy->fopen("line.tex", kRead)},
        };
        for (auto const& [byBytes, byLines] : kinds) {
          // Both handles get the same push-back, so that they start from equal streams.
          for (char byte : pushed) {
            proxy->ungetc(byte, byBytes);
            proxy->ungetc(byte, byLines);
          }
          EXPECT_EQ(chunksByLine(*proxy, byLines, capacity), chunksByByte(*proxy, byBytes, capacity));
        }
      }
    }
  }
  auto proxy = proxyOver({});
  uint8_t byte = 0;
  EXPECT_EQ(proxy->fgetLine(99, &byte, 1), 0u); // an unknown handle
}

// A real file that grows while it is read: what was added is read by lines as by bytes.
TEST(FileSystemProxy, LineReadsOfARealFileSeeWhatIsAddedUnderThem) {
  hxc::test::TestHomeFolder home;
  std::ofstream(home.path("grow.tex"), std::ios::binary) << "first\n";
  auto proxy = proxyOver({hxc::make<FileSystemFSProxy>(hxc::String(""))});
  Handle const byBytes = proxy->fopen(home.path("grow.tex").c_str(), kRead);
  Handle const byLines = proxy->fopen(home.path("grow.tex").c_str(), kRead);
  uint8_t line[64];
  std::string bytes;
  for (int c = 0; (c = proxy->fgetc(byBytes)) != '\n';) {
    bytes.push_back(static_cast<char>(c));
  }
  EXPECT_EQ(bytes, "first");
  // Six bytes: "first" and its line feed, which is part of the line.
  EXPECT_EQ(proxy->fgetLine(byLines, line, sizeof line), 6u);
  std::ofstream(home.path("grow.tex"), std::ios::binary | std::ios::app) << "second\n";
  // Both handles have used up every byte that was there, but neither has tried to read past them.
  // No end has been met yet, so the added line is still seen.
  EXPECT_EQ(proxy->fgetc(byBytes), 's');
  uint64_t const got = proxy->fgetLine(byLines, line, sizeof line);
  EXPECT_EQ(std::string(reinterpret_cast<char const*>(line), got), "second\n");
  // Once the end was met, neither reads what is added after it (the stream's end stays).
  EXPECT_EQ(proxy->fgetLine(byLines, line, sizeof line), 0u);
  // Takes the rest of "second\n" up to the first -1, so that this handle has met the end as well
  // before the file grows again.
  while (proxy->fgetc(byBytes) >= 0) {
  }
  std::ofstream(home.path("grow.tex"), std::ios::binary | std::ios::app) << "third\n";
  EXPECT_EQ(proxy->fgetc(byBytes), -1);
  EXPECT_EQ(proxy->fgetLine(byLines, line, sizeof line), 0u);
}

TEST(FileSystemProxy, BlobsReadAsDataFiles) {
  auto proxy = proxyOver({});
  Handle const blob = proxy->fopenBlobForRead(proxyBytes("format"));
  Handle const empty = proxy->fopenBlobForRead(nullptr);
  EXPECT_EQ(readAll(*proxy, blob), "format");
  // Null data opens as an empty file. The answer 1 also shows that the handle is valid, since an
  // unknown one would give -1.
  EXPECT_EQ(proxy->eof(empty), 1);
}

// ---- Providers and whole files ----

TEST(FileSystemProxy, TheFirstProviderThatAnswersWins) {
  auto first = memory("first", EDataCachePolicy::NoCache, false);
  auto second = memory("second", EDataCachePolicy::NoCache, true);
  auto third = memory("third", EDataCachePolicy::NoCache, true);
  first->add("both.tex", "first");
  second->add("both.tex", "second");
  second->add("only.tex", "second!");
  // A null entry in the list is skipped, and the providers after it are still asked.
  auto proxy = proxyOver({first, nullptr, second, third});
  EXPECT_EQ(readAll(*proxy, proxy->fopen("both.tex", kRead)), "first");
  EXPECT_EQ(text(*proxy->contentsAtPath("only.tex")), "second!");
  // The size tells the providers apart: "first" has 5 bytes, "second" has 6.
  EXPECT_EQ(proxy->metadataAtPath("both.tex")->size, 5u);
  EXPECT_TRUE(proxy->fileExistsAtPath("only.tex"));
  EXPECT_FALSE(proxy->fileExistsAtPath("none.tex"));
  EXPECT_EQ(proxy->metadataAtPath("none.tex"), nullptr);
  // The first provider refuses writes by returning null, so the second takes the file and the
  // third gets nothing.
  Handle const out = proxy->fopen("new.aux", kWrite);
  EXPECT_EQ(proxy->fwrite("w", 1, 1, out), 1u);
  EXPECT_EQ(second->metadataAtPath("new.aux")->size, 1u);
  EXPECT_EQ(third->metadataAtPath("new.aux"), nullptr);
}

TEST(FileSystemProxy, ContentsAreCachedByPolicyUntilAProviderAnnouncesAnUpdate) {
  auto packed = memory("packed", EDataCachePolicy::Recent, false, true);
  auto plain = memory("plain", EDataCachePolicy::NoCache);
  packed->add("/hxtpackfile/a.sty", "packed");
  plain->add("b.tex", "plain");
  auto proxy = proxyOver({packed, plain});
  int resets = 0;
  auto token = proxy->cacheResetObservable()->addObserverBlock([&resets]() { ++resets; });

  EXPECT_EQ(text(*proxy->contentsAtPath("/hxtpackfile/a.sty")), "packed");
  EXPECT_EQ(text(*proxy->contentsAtPath("/hxtpackfile/a.sty")), "packed");
  // The second read came from the cache, since the provider was asked once.
  EXPECT_EQ(packed->reads, 1);
  EXPECT_EQ(text(*proxy->contentsAtPath("b.tex")), "plain");
  EXPECT_EQ(text(*proxy->contentsAtPath("b.tex")), "plain");
  EXPECT_EQ(plain->reads, 2); // policy 0 is never cached
  EXPECT_EQ(proxy->contentsAtPath("none.tex"), nullptr);
  EXPECT_EQ(proxy->readerForPath("none.tex"), nullptr);

  // Adding the file notifies nobody, so the cache would go on serving "packed". The announcement
  // on the next line is what empties it.
  packed->add("/hxtpackfile/a.sty", "changed");
  packed->announceUpdate();
  EXPECT_EQ(resets, 1);
  auto reader = proxy->readerForPath("/hxtpackfile/a.sty");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(text(hxc::Data(*reader)), "changed");
  // One more read than before the update: the reader had to go back to the provider for the new
  // bytes.
  EXPECT_EQ(packed->reads, 2);
}

TEST(FileSystemProxy, ObserversDieWithTheProxyAndWithAReinit) {
  auto packed = memory("packed", EDataCachePolicy::Recent, false, true);
  auto observable = packed->contentUpdateObservable();
  auto proxy = proxyOver({packed});
  EXPECT_EQ(observable->observerCount(), 1u);
  // A repeated init has to replace the earlier observer. If it added another, the count would be 2
  // and one update would clear the cache twice.
  ASSERT_EQ(proxy->init({packed}), nullptr);
  EXPECT_EQ(observable->observerCount(), 1u);
  // Drops the test's only reference, which destroys the proxy and has to take its observer off the
  // provider's observable.
  proxy.reset();
  EXPECT_EQ(observable->observerCount(), 0u);
  packed->announceUpdate(); // must not reach a dead proxy
}

TEST(FileSystemProxy, InitWithoutSharedOwnershipThrows) {
  // The proxy is on the stack, so no shared_ptr owns it, and asking it for a shared or weak
  // pointer to itself cannot work.
  FileSystemProxy proxy;
  EXPECT_THROW((void)proxy.init({}), std::bad_weak_ptr);
}

// ---- Snapshots ----

TEST(FileSystemProxy, SnapshotWithoutWriteLayerWritesFlagZeroAndRefusesALayerState) {
  auto proxy = proxyOver({memory()});
  auto form = snapshot(*proxy);
  // 8 bytes of rolling handle, 1 flag byte for the write layer at index 8, and 8 bytes for a file
  // count of zero.
  ASSERT_EQ(form->size(), 17u);
  EXPECT_EQ((*form)[8], 0);
  (*form)[8] = 1;
  // The form now claims to carry the state of a write layer, but the only provider here is a
  // MemoryProvider, which has none to take it.
  auto error = restore(*proxy, *form, form->size());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message,
            "FileSystemProxy::restoreFrom: No rw proxy layer found to deserialise into");
}

TEST(FileSystemProxy, SnapshotRestoresOpenFilesHandlesAndTheWriteLayer) {
  hxc::test::TestHomeFolder home;
  std::ofstream(home.path("disk.tex")) << "on disk";
  // Builds the same arrangement of providers for the original and for the restored proxy, and
  // hands the layer out so that the test can look into it directly.
  auto makeConfiguration = [](std::shared_ptr<ReadWriteFileSystemProxy>& layer) {
    layer = hxc::make<ReadWriteFileSystemProxy>();
    return proxyOver({layer, hxc::make<FileSystemFSProxy>(hxc::String(""))});
  };
  std::shared_ptr<ReadWriteFileSystemProxy> layer;
  auto proxy = makeConfiguration(layer);
  Handle const out = proxy->fopen("job.aux", kWrite);
  EXPECT_EQ(proxy->fwrite("\\relax", 1, 6, out), 6u);
  Handle const in = proxy->fopen("job.aux", kRead);
  EXPECT_EQ(proxy->fgetc(in), '\\');
  // The handle now stands at position 1 with one pushed-back byte; the snapshot has to carry both.
  proxy->ungetc('!', in);
  Handle const disk = proxy->fopen(home.path("disk.tex").c_str(), kRead);
  EXPECT_EQ(proxy->fgetc(disk), 'o');
  Handle const blob = proxy->fopenBlobForRead(proxyBytes("fmt"));
  EXPECT_EQ(proxy->fgetc(blob), 'f');
  auto form = snapshot(*proxy);

  std::shared_ptr<ReadWriteFileSystemProxy> restoredLayer;
  auto restored = makeConfiguration(restoredLayer);
  ASSERT_EQ(restore(*restored, *form, form->size()), nullptr);
  // The four handles opened above are 1 to 4, so the next one is 5: the counter was restored too,
  // and no restored handle is given out again.
  EXPECT_EQ(restored->fopen("late.aux", kWrite), blob + 1);
  EXPECT_EQ(text(*restoredLayer->fileAtPath("job.aux")), "\\relax");
  EXPECT_EQ(restored->fwrite("2", 1, 1, out), 1u);
  // The pushed-back '!' comes first, then the file from position 1, "relax", and then the "2" just
  // written. The restored reader and writer thus share the same bytes of job.aux again.
  EXPECT_EQ(readAll(*restored, in), "!relax2");
  // The disk file goes on after the 'o' that was read before the snapshot.
  EXPECT_EQ(readAll(*restored, disk), "n disk");
  EXPECT_EQ(readAll(*restored, blob), "mt");
  EXPECT_EQ(text(*layer->fileAtPath("job.aux")), "\\relax"); // the original is untouched
}

TEST(FileSystemProxy, RestoreOfACallbackFileNoProviderKnowsFails) {
  auto writer = memory("test.writer", EDataCachePolicy::NoCache, true);
  auto proxy = proxyOver({writer});
  Handle const out = proxy->fopen("a.log", kWrite);
  EXPECT_EQ(proxy->fwrite("12345", 1, 5, out), 5u);
  auto form = snapshot(*proxy);
  // This proxy's provider has another id, so its providerForId gives null for the saved file.
  auto other = proxyOver({memory("test.other")});
  auto error = restore(*other, *form, form->size());
  ASSERT_NE(error, nullptr);
  // The error names the path, the provider id and a last number, which is still 0 after five bytes
  // were written.
  EXPECT_EQ(error->message, "FileSystemProxy::restoreFrom: Failed to read the file pair: "
                            "FilePair::initWithReader: could not find id: (a.log, test.writer, 0)");
}

// Guards against reading past the end of a truncated snapshot: every prefix must fail cleanly.
TEST(FileSystemProxy, EveryTruncatedSnapshotFailsCleanly) {
  auto layer = hxc::make<ReadWriteFileSystemProxy>();
  auto proxy = proxyOver({layer});
  Handle const out = proxy->fopen("x.aux", kWrite);
  EXPECT_EQ(proxy->fwrite("abc", 1, 3, out), 3u);
  Handle const blob = proxy->fopenBlobForRead(proxyBytes("blob"));
  proxy->ungetc('u', blob);
  auto form = snapshot(*proxy);
  // Begins with no bytes at all and stops one short of the full form, which has to succeed further
  // down. Each length gets a new target, so a half-done restore cannot affect the next attempt.
  for (uint64_t length = 0; length < form->size(); ++length) {
    auto target = proxyOver({hxc::make<ReadWriteFileSystemProxy>()});
    EXPECT_NE(restore(*target, *form, length), nullptr) << length;
  }
  auto target = proxyOver({hxc::make<ReadWriteFileSystemProxy>()});
  EXPECT_EQ(restore(*target, *form, form->size()), nullptr);
  // The pushed-back 'u' comes before the blob's own bytes.
  EXPECT_EQ(readAll(*target, blob), "ublob");
}

// Guards against trusting a snapshot's numbers: huge lengths and counts must fail when the input
// runs dry, and handles the rolling handle has not passed would later be given out twice.
TEST(FileSystemProxy, RestoreRejectsHostileNumbers) {
  // With a rolling handle of 5 only the handles 1 to 4 are valid: 5 would be given out again by
  // the next open, and 0 means failure. The word after a handle is the length of its push-back,
  // then comes the file type. A null message marks a case that gets the tail below and takes its
  // text from expectedLast.
  struct Case {
    std::vector<uint64_t> words; // rolling handle, (flag byte 0 inserted), count, handle, ...
    char const* message;
  } const cases[] = {
      {{0, 0}, "FileSystemProxy::restoreFrom: the rolling handle is 0"},
      {{5, ~uint64_t(0)},
       "FileSystemProxy::restoreFrom: Failed to read the file hand off the disk"},
      {{5, 1, 5}, "FileSystemProxy::restoreFrom: file handle out of range"},
      {{5, 1, 0}, "FileSystemProxy::restoreFrom: file handle out of range"},
      {{5, 1, 1, uint64_t(1) << 62},
       "FileSystemProxy::restoreFrom: Failed to read the file pair: "
       "FilePair::initWithReader: unable to deserialise read buffer contents"},
      {{5, 1, 1, 0, 9}, nullptr}, // type 9, flags and state follow
      {{5, 1, 1, 0, 0}, nullptr}, // data file with a huge length follows
  };
  std::string const pairPrefix =
      "FileSystemProxy::restoreFrom: Failed to read the file pair: FilePair::initWithReader: ";
  std::string const expectedLast[] = {pairPrefix + "did not recognise file type",
                                      pairPrefix + "could not deserialise data file"};
  // Steps through expectedLast, so the cases without a message have to stay in the same order as
  // the texts there.
  int tail = 0;
  for (auto const& c : cases) {
    hxc::Data form;
    appendUInt64(form, c.words[0]);
    form.append(0); // no write layer
    for (size_t i = 1; i < c.words.size(); ++i) {
      appendUInt64(form, c.words[i]);
    }
    // The tail ends with a data length of 2^62 and not one byte of data, so reading the data has
    // to fail because the input runs out.
    if (!c.message) {
      form.append(1);                        // readable
      form.append(0);                        // writeable
      appendUInt64(form, 0);                 // data file position
      appendUInt64(form, uint64_t(1) << 62); // data length
    }
    auto proxy = proxyOver({});
    auto error = restore(*proxy, form, form.size());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message.getStdString(), c.message ? c.message : expectedLast[tail++]);
  }
}

TEST(FileSystemProxy, FilePairsThatCannotBeWrittenSayWhy) {
  auto data = hxc::make<ProxyDataFile>(proxyBytes("d"));
  auto other = hxc::make<ProxyDataFile>(proxyBytes("o"));
  // A valid read file of a type that the snapshot format has no constant for.
  struct ForeignFile final : ProxyReadFile {
    bool feof() override { return true; }
    uint64_t fread(void*, uint64_t, uint64_t) override { return 0; }
  };
  struct Case {
    FileSystemProxy::FilePair pair;
    char const* message;
  } const cases[] = {
      {{nullptr, nullptr, {}}, "FilePair::serialiseTo: neither file was non-nil"},
      {{data, other, {}}, "FilePair::serialiseTo: the files did not match"},
      {{std::make_shared<ForeignFile>(), nullptr, {}},
       "FilePair::serialiseTo: did not recognise the file type constant"},
  };
  for (auto const& c : cases) {
    hxc::DataWriter writer;
    writer.initWithData(std::make_shared<hxc::Data>());
    auto error = c.pair.serialiseTo(writer);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message, c.message);
  }
  // One object as both the read and the write side is a match; the two separate files of the same
  // type above were not.
  FileSystemProxy::FilePair same{data, data, {}};
  hxc::DataWriter writer;
  writer.initWithData(std::make_shared<hxc::Data>());
  EXPECT_EQ(same.serialiseTo(writer), nullptr);
}

// ---- Threads ----

TEST(FileSystemProxyThreads, TwoReadersAndAWriterShareOneProxy) {
  auto layer = hxc::make<ReadWriteFileSystemProxy>();
  auto packed = memory("packed", EDataCachePolicy::Recent);
  packed->add("/hxtpackfile/base.sty", std::string(256, 's'));
  auto proxy = proxyOver({layer, packed});
  constexpr int kRounds = 200;
  std::atomic<int> failures{0};
  auto reader = [&]() {
    for (int round = 0; round < kRounds; ++round) {
      // Each round opens its own handle, so the two readers do not move each other's position.
      Handle const handle = proxy->fopen("/hxtpackfile/base.sty", kRead);
      std::string const read = readAll(*proxy, handle);
      if (read.size() != 256 || proxy->fclose(handle) != 0) {
        ++failures;
      }
      auto contents = proxy->contentsAtPath("/hxtpackfile/base.sty");
      if (!contents || contents->size() != 256) {
        ++failures;
      }
      (void)proxy->fileExistsAtPath("out.log");
    }
  };
  auto writer = [&]() {
    for (int round = 0; round < kRounds; ++round) {
      // Opening for writing starts the file anew, so after 200 rounds it holds one line and not
      // 200.
      Handle const handle = proxy->fopen("out.log", kWrite);
      if (proxy->fwrite("line\n", 5, 1, handle) != 1) {
        ++failures;
      }
      proxy->fclose(handle);
      // Rounds 0, 50, 100 and 150 take a snapshot while the readers may be opening, reading and
      // closing files.
      if (round % 50 == 0) {
        auto form = snapshot(*proxy);
        if (form->size() == 0) {
          ++failures;
        }
      }
    }
  };
  std::thread threads[] = {std::thread(reader), std::thread(reader), std::thread(writer)};
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(text(*layer->fileAtPath("out.log")), "line\n");
}

// A provider whose metadata query for "/gate" holds its caller until the test opens the gate,
// saying when it has started.
class GateProvider final : public FileSystemProxyProvider {
public:
  // The flag is the wait condition, so this returns at once if the query came in before the test
  // began to wait.
  void waitUntilEntered() {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return _entered; });
  }
  void open() {
    {
      // The flag changes under the mutex. Otherwise a waiter could find it false, miss the
      // notification and then sleep for good.
      std::lock_guard lock(_mutex);
      _open = true;
    }
    _changed.notify_all();
  }

  ProxyReadResult readFileAtPath(hxc::String const&) override { return {}; }
  std::shared_ptr<ProxyWriteFile> writeFileForPath(hxc::String const&, bool) override { return nullptr; }
  std::shared_ptr<FSProxyMetadata> metadataAtPath(hxc::String const& path) override {
    // Only this one path blocks; a query for any other path is answered at once with null.
    if (path.getStdString() != "/gate") {
      return nullptr;
    }
    std::unique_lock lock(_mutex);
    _entered = true;
    _changed.notify_all();
    // Waiting releases _mutex, so waitUntilEntered and open can take it in the meantime. The
    // entered flag has to be set before this point, or the test would wait for it without end.
    _changed.wait(lock, [this] { return _open; });
    // Not null, so that the asking thread can tell a real answer from a missing file.
    return std::make_shared<FSProxyMetadata>();
  }
  std::shared_ptr<ProxyCallbackFileProvider> providerForId(ProxyCallbackFileRestorationId const&) override {
    return nullptr;
  }
  std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override { return nullptr; }
  bool mayServeBelow(std::string_view, std::string_view) override { return true; }

private:
  std::mutex _mutex;
  std::condition_variable _changed;
  // Neither flag goes back to false, so a gate works once: after open, later queries for "/gate"
  // pass straight through.
  bool _entered = false;
  bool _open = false;
};

// A file on the disk keeps its state its own, so that reading it does not wait for a provider
// call that another thread has under way (the engine reads its input while the page thread looks
// for fonts). Were the read to wait, the test would hang: the gate opens only after the reads.
TEST(FileSystemProxyThreads, AFileOnTheDiskIsReadWhileAProviderCallIsUnderWay) {
  hxc::test::TestHomeFolder home;
  std::ofstream(home.path("input.tex"), std::ios::binary) << "first\nsecond\n";
  auto gate = std::make_shared<GateProvider>();
  auto proxy = proxyOver({gate, hxc::make<FileSystemFSProxy>(hxc::String(home.root()))});
  // Opened before the other thread starts, because fopen itself asks the providers. The gate has
  // no file to read, so the disk provider answers.
  Handle const handle = proxy->fopen("input.tex", kRead);
  // A fatal check is possible only here. Once the thread runs, leaving the test early would
  // destroy a thread that can still be joined, and that ends the program.
  ASSERT_NE(handle, 0u);
  std::thread asker([&]() { EXPECT_NE(proxy->metadataAtPath("/gate"), nullptr); });
  // Makes sure that the provider call is under way; without this the reads might finish before it
  // begins and prove nothing.
  gate->waitUntilEntered();
  uint8_t line[16];
  uint64_t const count = proxy->fgetLine(handle, line, sizeof line);
  EXPECT_EQ(std::string(reinterpret_cast<char const*>(line), count), "first\n");
  EXPECT_EQ(proxy->ungetc('x', handle), 'x');
  EXPECT_EQ(proxy->fgetc(handle), 'x');
  EXPECT_EQ(proxy->eof(handle), 0);
  // Has to come before the join, since the asking thread cannot return until the gate is open.
  gate->open();
  asker.join();
  EXPECT_EQ(proxy->fclose(handle), 0);
}

// The cache-reset observers run outside the proxy's mutex, so they may read through the proxy
// again; notifying under the mutex would deadlock here.
TEST(FileSystemProxyThreads, AContentUpdateFromAnotherThreadClearsTheCacheWhileReadersRead) {
  auto packed = memory("packed", EDataCachePolicy::Recent, false, true);
  packed->add("/hxtpackfile/a.sty", "aaaa");
  auto proxy = proxyOver({packed});
  std::atomic<int> resets{0};
  std::atomic<int> failures{0};
  // Runs on the thread that announces the update and captures the proxy by reference; the proxy
  // outlives that thread because the test joins it.
  auto token = proxy->cacheResetObservable()->addObserverBlock([&]() {
    ++resets;
    if (!proxy->contentsAtPath("/hxtpackfile/a.sty")) {
      ++failures;
    }
  });
  constexpr int kUpdates = 50;
  std::atomic<bool> done{false};
  auto reader = [&]() {
    while (!done) {
      auto contents = proxy->contentsAtPath("/hxtpackfile/a.sty");
      Handle const handle = proxy->fopen("/hxtpackfile/a.sty", kRead);
      // Each read has to give the complete contents, whether it comes from the cache, from the
      // provider or in the middle of a reset.
      if (!contents || contents->size() != 4 || readAll(*proxy, handle) != "aaaa") {
        ++failures;
      }
      proxy->fclose(handle);
    }
  };
  std::thread readers[] = {std::thread(reader), std::thread(reader)};
  std::thread notifier([&]() {
    for (int update = 0; update < kUpdates; ++update) {
      packed->announceUpdate();
    }
    // Set after the last update, so the readers go on reading through all of them.
    done = true;
  });
  notifier.join();
  for (auto& thread : readers) {
    thread.join();
  }
  // One reset for each announcement: the notifier sends them one after another, and none may be
  // lost or merged with the next.
  EXPECT_EQ(resets, kUpdates);
  EXPECT_EQ(failures, 0);
}

} // namespace
} // namespace hxt
