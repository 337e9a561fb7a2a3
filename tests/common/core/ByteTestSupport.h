// Helpers shared by the byte-stream and byte-data tests: byte vectors, temporary files, the
// message of an error and running a command-line peer over the same bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/core/BaseError.h"
#include "common/core/Data.h"
#include "common/core/Reader.h"
#include "common/core/String.h"

namespace hxc::test {

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(Data const& data) { return Bytes(data.ptr(), data.ptr() + data.size()); }

inline std::string messageOf(std::shared_ptr<BaseError<>> const& error) {
  return error ? error->message.getStdString() : std::string("(no error)");
}

inline Bytes randomBytes(size_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes bytes(count);
  for (auto& byte : bytes) {
    byte = static_cast<uint8_t>(generator());
  }
  return bytes;
}

// A file in the test's temporary folder, removed when the object dies.
class TempFile {
public:
  explicit TempFile(Bytes const& contents = {}) {
    std::string pattern = testing::TempDir() + "hxc-bytes-XXXXXX";
    int const fd = mkstemp(pattern.data());
    EXPECT_GE(fd, 0);
    if (fd >= 0) {
      if (!contents.empty()) {
        EXPECT_EQ(write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
      }
      close(fd);
    }
    _path = pattern;
  }
  ~TempFile() { std::remove(_path.c_str()); }
  TempFile(TempFile const&) = delete;
  TempFile& operator=(TempFile const&) = delete;

  std::string const& path() const { return _path; }

  Bytes contents() const {
    Bytes bytes;
    if (std::FILE* file = std::fopen(_path.c_str(), "rb")) {
      for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        bytes.push_back(static_cast<uint8_t>(c));
      }
      std::fclose(file);
    }
    return bytes;
  }

private:
  std::string _path;
};

// Runs `command < file-holding-input` and returns its standard output.
inline std::string runPeer(std::string const& command, Bytes const& input) {
  TempFile file(input);
  std::string output;
  std::FILE* pipe = popen((command + " < '" + file.path() + "'").c_str(), "r");
  EXPECT_NE(pipe, nullptr) << command;
  if (!pipe) {
    return output;
  }
  char buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    output.append(buffer, got);
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return output;
}

// Takes only the base readData, so the base loop over eof and readByte is what runs.
class ByteLoopReader : public Reader {
public:
  explicit ByteLoopReader(Bytes bytes) : _bytes(std::move(bytes)) {}
  bool eof() override { return _position >= _bytes.size(); }
  uint8_t readByte() override { return eof() ? 0 : _bytes[_position++]; }

private:
  Bytes _bytes;
  size_t _position = 0;
};

// One reader kind over given bytes, with the filler value its readByte gives at the end. What
// the reader reads from (a copy of the bytes, a stream, a file) is parked in `keep`.
struct ReaderKind {
  char const* name;
  uint8_t filler;
  // A short readData consumes the bytes left (the base contract); DataReader consumes none.
  bool shortReadConsumes;
  std::function<std::unique_ptr<Reader>(Bytes const&, std::vector<std::shared_ptr<void>>& keep)> make;
};

inline std::vector<ReaderKind> readerKinds() {
  using Keep = std::vector<std::shared_ptr<void>>;
  return {
      {"ByteLoopReader", 0, true, [](Bytes const& bytes, Keep&) { return std::make_unique<ByteLoopReader>(bytes); }},
      {"BytesReader", 0xFF, true,
       [](Bytes const& bytes, Keep& keep) {
         auto copy = std::make_shared<Bytes>(bytes);
         keep.push_back(copy);
         auto reader = std::make_unique<BytesReader>();
         (void)reader->safeInit(copy->data(), copy->size());
         return reader;
       }},
      {"DataReader", 0, false,
       [](Bytes const& bytes, Keep&) {
         auto reader = std::make_unique<DataReader>();
         reader->initWithData(std::make_shared<Data>(bytes.data(), bytes.size()));
         return reader;
       }},
      {"CStreamReader", 0, true,
       [](Bytes const& bytes, Keep& keep) {
         std::FILE* stream = std::tmpfile();
         EXPECT_NE(stream, nullptr);
         if (!bytes.empty()) {
           EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), stream), bytes.size());
         }
         std::rewind(stream);
         keep.push_back(std::shared_ptr<std::FILE>(stream, std::fclose));
         return std::make_unique<CStreamReader>(stream);
       }},
      {"FileReader", 0, true,
       [](Bytes const& bytes, Keep& keep) {
         auto file = std::make_shared<TempFile>(bytes);
         keep.push_back(file);
         auto reader = std::make_unique<FileReader>();
         EXPECT_TRUE(reader->initWithPath(String(file->path())));
         return reader;
       }},
  };
}

} // namespace hxc::test
