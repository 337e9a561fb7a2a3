// Helpers shared by the live-collaboration tests: byte sinks and sources and commit builders.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "collab/Commit.h"
#include "common/core/Reader.h"
#include "common/core/String.h"
#include "common/core/Writer.h"

namespace zdc::test {

// A listening socket on 127.0.0.1 with an ephemeral port, closed when it goes (or on close()).
// A failed set-up is reported and leaves `port` at 0.
class CollabLoopbackListener {
public:
  explicit CollabLoopbackListener(int backlog = 4) {
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(_fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bool const listening = _fd >= 0 && ::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                           ::listen(_fd, backlog) == 0 &&
                           ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    EXPECT_TRUE(listening) << "cannot listen on 127.0.0.1";
    if (listening) {
      port = ntohs(address.sin_port);
    }
  }
  CollabLoopbackListener(CollabLoopbackListener const&) = delete;
  CollabLoopbackListener& operator=(CollabLoopbackListener const&) = delete;
  ~CollabLoopbackListener() { close(); }

  int fd() const { return _fd; }
  int accept() { return ::accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC); }
  // The listener's address, for connecting to it.
  sockaddr_in address() const {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
  }
  void close() {
    if (_fd >= 0) {
      ::close(_fd);
      _fd = -1;
    }
  }
  int port = 0;

private:
  int _fd = -1;
};

// Collects bytes; refuses every byte once `limit` bytes are held.
class CollabVectorWriter : public hxc::Writer {
public:
  explicit CollabVectorWriter(uint64_t limit = UINT64_MAX) : _limit(limit) {}
  bool writeByte(uint8_t byte) override {
    if (bytes.size() >= _limit) {
      return false;
    }
    bytes.push_back(byte);
    return true;
  }
  std::vector<uint8_t> bytes;

private:
  uint64_t _limit;
};

// Reads a copy of the given bytes.
class CollabVectorReader : public hxc::Reader {
public:
  explicit CollabVectorReader(std::vector<uint8_t> bytes) : _bytes(std::move(bytes)) {}
  bool eof() override { return _position >= _bytes.size(); }
  uint8_t readByte() override { return _position < _bytes.size() ? _bytes[_position++] : 0; }
  uint64_t position() const { return _position; }

private:
  std::vector<uint8_t> _bytes;
  uint64_t _position = 0;
};

// A commit with only its index and strings set.
inline Commit collabMakeCommit(int64_t index, hxc::String const& replaced, hxc::String const& replacement) {
  Commit commit;
  commit.replacementIndex = index;
  commit.replacedString = replaced;
  commit.replacementString = replacement;
  return commit;
}

// A string from code points (handy for astral characters).
inline hxc::String collabStringFromCodepoints(std::u32string const& codepoints) {
  hxc::String text;
  for (char32_t c : codepoints) {
    text.appendCharacter(c);
  }
  return text;
}

// A random text over a small alphabet that includes astral and combining characters.
inline std::u32string collabRandomText(std::mt19937& random, size_t maxLength) {
  static constexpr char32_t kAlphabet[] = {U'a', U'b', U'c', U' ', U'\n', U'é', U'\U0001F600',
                                           U'\U0001D11E', U'\u0301', U'x'};
  std::uniform_int_distribution<size_t> lengthPick(0, maxLength);
  std::uniform_int_distribution<size_t> letterPick(0, std::size(kAlphabet) - 1);
  std::u32string text;
  size_t const length = lengthPick(random);
  for (size_t i = 0; i < length; ++i) {
    text.push_back(kAlphabet[letterPick(random)]);
  }
  return text;
}

} // namespace zdc::test
