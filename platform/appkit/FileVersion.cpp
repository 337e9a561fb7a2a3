/*
 * Reduces a file's bytes to a length and a SHA-256 digest, so that later bytes can be compared
 * with the held version without keeping a copy.
 */
#include "platform/appkit/FileVersion.h"

#include "common/core/SHA2Stream.h"

namespace zdui::appkit {

namespace {
std::vector<uint8_t> fileVersionDigest(QByteArray const& bytes) {
  return hxc::SHA2Stream::of(hxc::SHA2Stream::Kind::SHA256, bytes.constData(), static_cast<uint64_t>(bytes.size()));
}
} // namespace

bool FileVersion::Held::holds(QByteArray const& bytes) const {
  // The length is compared first, so bytes of another size are never hashed; the initial length of
  // -1 matches no bytes.
  return length == static_cast<int64_t>(bytes.size()) && digest == fileVersionDigest(bytes);
}

void FileVersion::set(hxc::FileStamp const& stamp, QByteArray const& bytes) {
  // Hashed before the lock is taken, so other threads reading the version do not wait for the
  // digest of a large file.
  Held made{stamp, static_cast<int64_t>(bytes.size()), fileVersionDigest(bytes)};
  std::lock_guard lock(_mutex);
  _held = std::move(made);
}

} // namespace zdui::appkit
