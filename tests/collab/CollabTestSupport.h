// Helpers shared by the live-collaboration tests: byte sinks and sources and commit builders.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "collab/Commit.h"
#include "common/core/Reader.h"
#include "common/core/String.h"
#include "common/core/Writer.h"

namespace zdc::test {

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
