// hxc::BlobDB: the interface of the content-addressed blob stores (FSBlobDB, one file per blob
// in a folder; SqliteBlobDB, one compressed row per blob in an SQLite database), and the hash
// that names a blob.
//
// A blob's key is the SHA-1 digest of its bytes as 40 upper-case hexadecimal characters. Every
// store keeps an in-memory index of the hashes it holds (so a miss costs no I/O), treats the
// empty blob as always present, and runs each operation under its own mutex: one store may be
// used from any number of threads at once. Stores are owned by shared pointers made for their
// concrete type, which is why the destructor here is protected rather than virtual.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/core/Observable.h"
#include "common/core/String.h"

namespace hxc {

class Data;

class BlobDB {
public:
  // The blob, or null when the store does not hold it or cannot read it. The empty blob's hash
  // always gives an empty, non-null Data. Hashes are matched without regard to case.
  [[nodiscard]] virtual std::shared_ptr<Data> getBlob(std::string const& hash) = 0;
  // Removes the blobs with these hashes; the empty blob is never removed.
  virtual void removeBlobs(std::set<std::string> const& hashes) = 0;
  // A copy of the index: every hash held, the empty blob's included.
  [[nodiscard]] virtual std::set<std::string> allHashes() = 0;
  // Stores the blobs and adds to `hashes` the hash of each blob that is now held; a blob that
  // could not be stored is logged and left out of both the index and `hashes`.
  virtual void insertBlobs(std::vector<std::shared_ptr<Data>> blobs, std::set<String>& hashes) = 0;
  // Fires when the store's contents were (re)loaded; takes no lock.
  [[nodiscard]] virtual std::shared_ptr<BaseObservable<>> contentUpdateObservable() = 0;

  // The SHA-1 of the bytes as 40 upper-case hexadecimal characters; a null blob counts as
  // empty.
  [[nodiscard]] static std::string hashBlob(std::shared_ptr<Data> const& blob);
  // DA39A3EE5E6B4B0D3255BFEF95601890AFD80709, computed once per process.
  [[nodiscard]] static std::string const& emptyBlobHash();

protected:
  BlobDB() = default;
  ~BlobDB() = default;
  BlobDB(BlobDB const&) = default;
  BlobDB& operator=(BlobDB const&) = default;
};

namespace blob_detail {
// ASCII upper case: hashes are hexadecimal text, so no locale may change how they compare.
[[nodiscard]] std::string upperCased(std::string const& text);
} // namespace blob_detail

} // namespace hxc
