// hxc::SHA2Stream over OpenSSL's SHA256_* and SHA512_* functions.
#include "common/core/SHA2Stream.h"

// The digest functions are marked deprecated in favour of EVP, whose first use is what they
// spare a process (see the header).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

namespace hxc {

struct SHA2Stream::State {
  SHA256_CTX sha256;
  SHA512_CTX sha512;
};

SHA2Stream::SHA2Stream(Kind kind) : _kind(kind), _state(std::make_unique<State>()) {
  if (_kind == Kind::SHA256) {
    SHA256_Init(&_state->sha256);
  } else {
    SHA512_Init(&_state->sha512);
  }
}

SHA2Stream::~SHA2Stream() = default;

void SHA2Stream::add(void const* bytes, uint64_t count) {
  if (count == 0) {
    return;
  }
  if (_kind == Kind::SHA256) {
    SHA256_Update(&_state->sha256, bytes, count);
  } else {
    SHA512_Update(&_state->sha512, bytes, count);
  }
}

std::vector<uint8_t> SHA2Stream::finish() {
  if (_kind == Kind::SHA256) {
    std::vector<uint8_t> out(SHA256_DIGEST_LENGTH);
    SHA256_Final(out.data(), &_state->sha256);
    return out;
  }
  std::vector<uint8_t> out(SHA512_DIGEST_LENGTH);
  SHA512_Final(out.data(), &_state->sha512);
  return out;
}

std::vector<uint8_t> SHA2Stream::of(Kind kind, void const* bytes, uint64_t count) {
  SHA2Stream stream(kind);
  stream.add(bytes, count);
  return stream.finish();
}

} // namespace hxc
