// hxc::BlobDB: the blob hash shared by both stores.
#include "common/system/BlobDB.h"

#include "common/core/Data.h"

namespace hxc {

std::string BlobDB::hashBlob(std::shared_ptr<Data> const& blob) {
  if (!blob) {
    // A null blob and a zero-length one share this key, so callers need no null check before
    // hashing.
    return emptyBlobHash();
  }
  return blob->sha1().encodeAsHex();
}

std::string const& BlobDB::emptyBlobHash() {
  static std::string const hash = Data().sha1().encodeAsHex();
  return hash;
}

namespace blob_detail {

std::string upperCased(std::string const& text) {
  std::string result = text;
  for (char& c : result) {
    // Only a to z shift: "da39" becomes "DA39", while digits and bytes outside that range pass
    // through.
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return result;
}

} // namespace blob_detail

} // namespace hxc
