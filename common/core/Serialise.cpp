// Prefixed strings, the primitives' errors and hxc::copyReader of the binary serialisation format.
#include "common/core/Serialise.h"

#include <vector>

#include "common/core/Range.h"

namespace hxc {

namespace detail {

// Writes and reads strings as a count followed by fixed-width code points, and copies a reader
// into a writer byte by byte. Failures travel as returned errors, where null means success, and
// the string functions wrap the primitive's error as the cause of their own.
std::shared_ptr<BaseError<>> makeWriteBinaryError() { return makeError("Unable to write to writer"); }

std::shared_ptr<BaseError<>> makeReadBinaryError() { return makeError("Insufficient bytes left to read"); }

} // namespace detail

// The string "ab" takes 8 + 2 * 4 = 16 bytes. On failure, what was already written stays in the
// writer.
std::shared_ptr<BaseError<>> writePrefixedString(String const& string, Writer& writer) {
  uint64_t const length = string.length();
  if (auto error = writeBinary<uint64_t>(length, writer)) {
    return makeError("writePrefixedString: Unable to write length prefix", error);
  }
  // Lives outside the callback, which can only return a bool, so that the error itself reaches the
  // caller.
  std::shared_ptr<BaseError<>> failure;
  string.iterateOverCodepoints(Range(0, length), [&](uint64_t, char32_t codepoint) {
    failure = writeBinary<uint32_t>(static_cast<uint32_t>(codepoint), writer);
    return failure == nullptr;
  });
  if (failure) {
    return makeError("writePrefixedString: Unable to write character", failure);
  }
  return nullptr;
}

namespace {

String stringFromCodepoints(std::vector<char32_t> const& codepoints) {
  String result;
  result.loadStorageFromUTF32(codepoints.data(), codepoints.size());
  return result;
}

} // namespace

std::pair<String, std::shared_ptr<BaseError<>>> readPrefixedString(Reader& reader) {
  auto [count, countError] = readBinary<uint64_t>(reader);
  if (countError) {
    return {String(), makeError("Error reading prefix for string", countError)};
  }
  // The vector grows only as code points arrive: the count is untrusted.
  std::vector<char32_t> codepoints;
  for (uint64_t i = 0; i < count; ++i) {
    auto [codepoint, error] = readBinary<uint32_t>(reader);
    if (error) {
      // The code points before the failure are returned along with the error, so callers must
      // check the error and not the string.
      return {stringFromCodepoints(codepoints), makeError("Error reading prefix for string", error)};
    }
    codepoints.push_back(static_cast<char32_t>(codepoint));
  }
  return {stringFromCodepoints(codepoints), nullptr};
}

// The end is tested before each read, so an empty reader succeeds with nothing written. A refused
// byte has already been taken from the reader.
bool copyReader(Reader& reader, Writer& writer) {
  while (!reader.eof()) {
    if (!writer.writeByte(reader.readByte())) {
      return false;
    }
  }
  return true;
}

} // namespace hxc
