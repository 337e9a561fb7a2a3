// hxc::SHA2Stream: the SHA-256 or SHA-512 digest (FIPS 180-4) of bytes given in pieces, computed
// here rather than by OpenSSL: the project's digests (names of saved state, fingerprints of
// typesetting inputs, the files a cloud project syncs) are of kilobytes to a few megabytes, and
// the library, linked for them alone, cost every process (a typesetting through the application
// core, the command-line tools) its mapping and relocation, 1.6 MB. Its TLS users (the
// collaboration client, the tests' servers) link it themselves. SHA-256 runs on the processor's
// SHA instructions where it has them, as fast as OpenSSL there (common/core/SHA256Blocks.h).
//
// A plain value; one thread at a time per object.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace hxc {

class SHA2Stream {
public:
  enum class Kind { SHA256, SHA512 };

  explicit SHA2Stream(Kind kind);
  ~SHA2Stream();
  SHA2Stream(SHA2Stream const&) = delete;
  SHA2Stream& operator=(SHA2Stream const&) = delete;

  void add(void const* bytes, uint64_t count);
  // The digest of everything added (32 or 64 bytes); nothing may be added afterwards.
  [[nodiscard]] std::vector<uint8_t> finish();

  // The digest of the bytes in one call.
  [[nodiscard]] static std::vector<uint8_t> of(Kind kind, void const* bytes, uint64_t count);

private:
  struct State;
  Kind _kind;
  std::unique_ptr<State> _state;
};

} // namespace hxc
