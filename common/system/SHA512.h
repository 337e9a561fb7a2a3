// hxc::sha512FromString, hxc::sha512FromData, hxc::sha512FromPath: SHA-512 digests (FIPS 180-4)
// as 128 lower-case hexadecimal digits, used to name saved project state, address assets and
// fingerprint typesetting inputs.
//
// Stateless free functions; any number of threads at once. Files are read one fixed-size block
// at a time, so a digest of a file of any size needs constant memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxc {

class Data;

// The digest text, or the empty String and an error.
using DigestResult = std::pair<String, std::shared_ptr<BaseError<>>>;

// The digest of the text's UTF-8 bytes; the empty String gives the digest of no bytes.
[[nodiscard]] DigestResult sha512FromString(String const& text);

// The digest of the bytes; a null pointer gives "Data is nil.".
[[nodiscard]] DigestResult sha512FromData(std::shared_ptr<Data> const& data);

// Copies count bytes from offset on into the buffer; false when they cannot be given.
using DigestBlockRead = std::function<bool(uint64_t offset, void* buffer, uint64_t count)>;
// The digest of size bytes that are read a block at a time (bytes that are not in memory whole);
// a read that fails gives "Failed to read the bytes.", never the digest of part of them.
[[nodiscard]] DigestResult sha512FromBlocks(uint64_t size, DigestBlockRead const& read);

// The digest of the file's contents. Errors: "Path is blank.", "Failed to open file handle to
// the given path." (also for a path holding U+0000), and "Failed to read the file at the given path." when a read fails part
// way, so that a damaged read never passes for the digest of the file.
[[nodiscard]] DigestResult sha512FromPath(String const& path);

} // namespace hxc
