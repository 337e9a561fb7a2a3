// hxt::ReadWriteFileSystemProxy, the write layer of the file-system proxy: every file a
// typesetting run writes lands here, is read back from here, and never reaches the disk through
// the proxy. A file's bytes are an hxt::WrittenBytes: held in memory while the file is small, in
// an unnamed temporary file past a size (so the layer's memory stays bounded whatever a run
// writes); the layer's operations are the same either way.
//
// Ownership: the layer owns its file table; the entries are shared (by clones made with
// cloneFrom, and by the open files whose streams read or append their contents), so an entry
// lives while anything holds it. Made with a shared pointer and safeInit.
//
// Threads: every public operation holds the layer's mutex for its whole duration. Called
// through the proxy, that mutex is always taken inside the proxy's (the layer's mutex is the
// inner one). Because clones share entries, each entry guards its own fields with a mutex of
// its own, taken innermost and never held while anything else is locked; the bytes of an
// entry's contents are not guarded: the typeset controller compares, clones and resets layers
// between runs, not while a run appends to them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "tex/files/FileSystemProxyProvider.h"

namespace hxc {
class Data;
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

class WrittenBytes;

class ReadWriteFileSystemProxy final : public FileSystemProxyProvider {
public:
  // Marks the restoration ids of the layer's callback files; shared by every write layer, so a
  // snapshot taken from one layer restores into any layer at the same place in the provider list.
  static constexpr char const kProviderId[] = "com.zendri.hxt.readwritelayer";

  // One file of the layer. Several layers (clones) and open files may hold the same entry, so
  // its fields are guarded by the entry's own mutex rather than by any one layer's.
  class FileEntry {
  public:
    // The three fields read together, so that a snapshot never pairs one contents object with
    // the times of another.
    struct State {
      std::shared_ptr<WrittenBytes> contents;
      int64_t creationTime = 0;
      int64_t modificationTime = 0;
    };

    FileEntry(std::shared_ptr<WrittenBytes> contents, int64_t creationTime, int64_t modificationTime);

    [[nodiscard]] std::shared_ptr<WrittenBytes> contents() const;
    [[nodiscard]] State state() const;
    // (modification time, creation time, size of the contents).
    [[nodiscard]] FSProxyMetadata metadata() const;

    // Gives the entry another contents object; files opened on the old one keep reading it.
    void replaceContents(std::shared_ptr<WrittenBytes> contents, int64_t modificationTime);
    void setModificationTime(int64_t modificationTime);

  private:
    mutable std::mutex _mutex;
    std::shared_ptr<WrittenBytes> _contents; // never null
    int64_t _creationTime;                // whole seconds since 1970
    int64_t _modificationTime;            // whole seconds since 1970
  };

  ReadWriteFileSystemProxy() = default;
  ReadWriteFileSystemProxy(ReadWriteFileSystemProxy const&) = delete;
  ReadWriteFileSystemProxy& operator=(ReadWriteFileSystemProxy const&) = delete;

  // Empties the layer. Cannot fail: the result is always null.
  std::shared_ptr<hxc::BaseError<>> safeInit();

  // ---- Provider operations ----
  // A callback file over the entry's contents at position 0 (policy 0); a null file when the
  // layer does not hold the path, so that the proxy asks the next provider.
  ProxyReadResult readFileAtPath(hxc::String const& path) override;
  // Always accepted: creates the entry when needed, stamps its modification time and, when
  // truncate is set, gives it new empty contents; every write appends to the entry's contents.
  std::shared_ptr<ProxyWriteFile> writeFileForPath(hxc::String const& path, bool truncate) override;
  // The same, truncating, the layer noting the name's form for whoever writes the file out.
  std::shared_ptr<ProxyWriteFile> writeFileForName(hxc::String const& path, EWrittenNameForm form) override;
  std::shared_ptr<FSProxyMetadata> metadataAtPath(hxc::String const& path) override;
  // A data file over the entry's contents (shared, not copied), at the id's position; null for
  // another provider's id, a path the layer does not hold, or a position past the contents.
  std::shared_ptr<ProxyCallbackFileProvider> providerForId(ProxyCallbackFileRestorationId const& id) override;
  // Null: a layer announces no changes, so writing into it never clears the proxy's cache.
  std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override;
  // Whether the layer holds a path below the folder (flattened as the layer keeps its paths).
  bool mayServeBelow(std::string_view folder, std::string_view name) override;

  // ---- Files ----
  // The data becomes the entry's contents (shared, not copied, while it stays in memory).
  void addFile(std::shared_ptr<hxc::Data> data, hxc::String const& path);
  // The bytes become the entry's contents (shared, not copied).
  void addWrittenBytes(std::shared_ptr<WrittenBytes> bytes, hxc::String const& path);
  // addFile of the text's UTF-8 bytes.
  void addTextFile(hxc::String const& text, hxc::String const& path);
  // The flattened paths, ascending.
  [[nodiscard]] std::vector<hxc::String> allFiles();
  // The form of the name the file was last opened for writing by (hxt::diskWriteName): the
  // bytes a file written out from the layer is named by. Text for a file added by hand.
  [[nodiscard]] EWrittenNameForm writtenNameForm(hxc::String const& path);
  // Whether a flattened path of the layer begins with the text.
  [[nodiscard]] bool holdsPathWithPrefix(hxc::String const& prefix);
  // The entry's contents as one object, or null: for a file held in memory the contents object
  // itself (shared), for one on the disk a copy read back (null when the disk fails to give it).
  // A caller that writes or digests a file of any size uses writtenBytesAtPath instead.
  [[nodiscard]] std::shared_ptr<hxc::Data> fileAtPath(hxc::String const& path);
  // The entry's contents (shared), or null.
  [[nodiscard]] std::shared_ptr<WrittenBytes> writtenBytesAtPath(hxc::String const& path);
  // Empties the table; entries live on while a clone or an open file holds them.
  void reset();

  // ---- Clones and comparison ----
  // A new layer holding the same entries.
  [[nodiscard]] std::shared_ptr<ReadWriteFileSystemProxy> createClone();
  // The table becomes a copy of the other's, with the same shared entries. Both mutexes are
  // taken together (deadlock-free whatever order two callers use); the layer itself is a no-op.
  void cloneFrom(ReadWriteFileSystemProxy& other);
  // True when every file of this layer, except ".pdf" and ".log" files (extension compared
  // lower-cased), is in the other layer with at least as many bytes and the same bytes over
  // this file's length. Files only the other holds do not matter.
  [[nodiscard]] bool matchesAsFarAsWritten(ReadWriteFileSystemProxy& other);

  // ---- Snapshot ----
  // The entry count, then per entry in ascending path order: the path (UTF-8 data block),
  // creation time, modification time, contents (data block).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  // Replaces the table with the snapshot's entries, each new and owned by this layer alone.
  // When the count cannot be read the table is untouched; a later failure keeps the entries
  // read so far. Lengths are never trusted: buffers grow only as bytes arrive.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> restoreFrom(hxc::Reader& reader);

private:
  using FileTable = std::map<hxc::String, std::shared_ptr<FileEntry>>;

  // The path with every leading "./" removed; nothing else is normalised.
  [[nodiscard]] static hxc::String _flattenPath(hxc::String const& path);
  // Requires _mutex. The entry of the flattened path; with create, a new empty one is stored.
  std::shared_ptr<FileEntry> _entryAtPath(hxc::String const& flatPath, bool create);
  // Requires _mutex.
  std::shared_ptr<ProxyCallbackFileProvider> _providerForId(ProxyCallbackFileRestorationId const& id);
  // Requires _mutex of this layer and of other.
  [[nodiscard]] bool _matches(ReadWriteFileSystemProxy const& other) const;

  mutable std::mutex _mutex;
  FileTable _files; // guarded by _mutex; keys are flattened paths
  // The flattened paths written by names held as Latin-1 bytes; guarded by _mutex.
  std::set<hxc::String> _latin1Names;
};

} // namespace hxt
