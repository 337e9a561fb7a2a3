// hxc::FSBlobDB: a blob store keeping one file per blob in a folder, named by the blob's hash
// (40 upper-case hexadecimal characters, no extension) and holding its bytes unchanged.
//
// Owns its index and observable; the files outlive it. Every operation but
// contentUpdateObservable holds the store's mutex for its whole run, so any thread may call
// it. The index is loaded by init and afterwards kept in step by the store's own operations;
// files added by others are not seen until a new store is made.
//
// Invariants (under _mutex):
//   1. The index always holds the empty blob's hash.
//   2. Every other hash in the index names a file that was written or listed by this store;
//      getBlob drops a hash whose file has disappeared, so that the index never promises a
//      blob that cannot be read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Observable.h"
#include "common/core/String.h"
#include "common/system/BlobDB.h"

namespace hxc {

class FSBlobDB final : public BlobDB {
public:
  FSBlobDB() = default;
  FSBlobDB(FSBlobDB const&) = delete;
  FSBlobDB& operator=(FSBlobDB const&) = delete;
  ~FSBlobDB() = default;

  // Creates the folder when missing (a failure shows up as the listing error), then indexes
  // every regular file named by an upper-case hash. Error: "FSBlobDB::fillIndex: Could not
  // open directory".
  [[nodiscard]] std::shared_ptr<BaseError<>> init(String const& folder);

  // Null, after a log line, when the file cannot be read: an unreadable blob is never passed
  // off as the empty one.
  [[nodiscard]] std::shared_ptr<Data> getBlob(std::string const& hash) override;
  void removeBlobs(std::set<std::string> const& hashes) override;
  [[nodiscard]] std::set<std::string> allHashes() override;
  // Each blob is written atomically (a crash leaves either no file or the whole blob).
  void insertBlobs(std::vector<std::shared_ptr<Data>> blobs, std::set<String>& hashes) override;
  // Never fires.
  [[nodiscard]] std::shared_ptr<BaseObservable<>> contentUpdateObservable() override { return _observable; }

private:
  // A hash as the index holds it: its 20 bytes, not its 40 characters.
  using Key = std::array<uint8_t, 20>;

  [[nodiscard]] std::shared_ptr<BaseError<>> _fillIndex();
  [[nodiscard]] String _blobPath(std::string const& hash) const;
  [[nodiscard]] bool _indexHolds(Key const& key) const;
  void _indexAdd(std::vector<Key> keys);

  std::mutex _mutex;
  String _folder;
  // Sorted, without repeats: a bundle folder holds thousands of blobs, each a few bytes here
  // rather than a tree node and a string. Guarded by _mutex.
  std::vector<Key> _index;
  std::shared_ptr<BaseObservable<>> _observable;
};

} // namespace hxc
