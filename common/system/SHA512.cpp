// SHA-512 digests of text, data and files (hxc::SHA2Stream).
#include "common/system/SHA512.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "common/core/RegularFile.h"
#include "common/core/SHA2Stream.h"
#include "common/system/SystemErrorText.h"

namespace hxc {

namespace {

constexpr std::size_t kDigestLength = 64;
// Files are digested one block at a time, so memory stays constant whatever their size. Blocks
// of 1024 bytes halve the throughput (a read call and a digest update per kilobyte); 16 KiB
// reach the speed of larger blocks and still sit safely on a pool thread's stack.
constexpr std::size_t kFileBlockSize = 16 * 1024;

// Lower-case hexadecimal, first byte first; empty unless the digest has its full length.
String hexDigest(unsigned char const* bytes, std::size_t length) {
  if (bytes == nullptr || length != kDigestLength) {
    return String();
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (std::size_t i = 0; i < length; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0f]);
  }
  return String(text);
}

DigestResult digestResult(String const& hex) {
  if (hex.length() == 0) {
    return {String(), makeError("Could not encode the data as an SHA512 hash.")};
  }
  return {hex, nullptr};
}

struct SHA512FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

DigestResult sha512FromString(String const& text) {
  // Hashes the UTF-8 form in place rather than copying it into a Data first.
  std::shared_ptr<UTF8StringStorage> const utf8 = text.length() > 0 ? text.getU8Storage() : nullptr;
  char const* bytes = utf8 ? utf8->ptr() : "";
  std::size_t const count = utf8 ? utf8->storageSize() : 0;
  std::vector<uint8_t> const digest = SHA2Stream::of(SHA2Stream::Kind::SHA512, bytes, count);
  return digestResult(hexDigest(digest.data(), digest.size()));
}

DigestResult sha512FromData(std::shared_ptr<Data> const& data) {
  if (!data) {
    return {String(), makeError("Data is nil.")};
  }
  Data const digest = data->sha512();
  return digestResult(hexDigest(digest.ptr(), digest.size()));
}

DigestResult sha512FromBlocks(uint64_t size, DigestBlockRead const& read) {
  if (!read) {
    return digestResult(String());
  }
  SHA2Stream digest(SHA2Stream::Kind::SHA512);
  unsigned char block[kFileBlockSize];
  for (uint64_t offset = 0; offset < size;) {
    uint64_t const count = std::min<uint64_t>(sizeof block, size - offset);
    if (!read(offset, block, count)) {
      return {String(), makeError("Failed to read the bytes.")};
    }
    digest.add(block, count);
    offset += count;
  }
  std::vector<uint8_t> const out = digest.finish();
  return digestResult(hexDigest(out.data(), out.size()));
}

DigestResult sha512FromPath(String const& path) {
  if (path.length() == 0) {
    return {String(), makeError("Path is blank.")};
  }
  // A path holding U+0000 would reach the system cut short, naming another file. Only a regular
  // file is read: a named pipe would block the open until something wrote to it.
  std::string native;
  if (!nativePath(path, native)) {
    return {String(), makeError("Failed to open file handle to the given path.")};
  }
  if (!nonRegularFileKindAtPath(native.c_str()).empty()) {
    // Something is there (a folder, a pipe, a device), but no file to read.
    return {String(), makeError("Failed to read the file at the given path.")};
  }
  int const descriptor = openRegularFileForReading(native.c_str());
  std::unique_ptr<std::FILE, SHA512FileCloser> file(descriptor >= 0 ? ::fdopen(descriptor, "rb") : nullptr);
  if (descriptor >= 0 && !file) {
    ::close(descriptor);
  }
  if (!file) {
    return {String(), makeError("Failed to open file handle to the given path.")};
  }
  SHA2Stream digest(SHA2Stream::Kind::SHA512);
  unsigned char block[kFileBlockSize];
  std::size_t count = 0;
  while ((count = std::fread(block, 1, sizeof block, file.get())) > 0) {
    digest.add(block, count);
  }
  // A read error (a folder, an I/O fault) would otherwise yield the digest of whatever came
  // before it, indistinguishable from the file's real digest.
  if (std::ferror(file.get()) != 0) {
    return {String(), makeError("Failed to read the file at the given path.")};
  }
  std::vector<uint8_t> const out = digest.finish();
  return digestResult(hexDigest(out.data(), out.size()));
}

} // namespace hxc
