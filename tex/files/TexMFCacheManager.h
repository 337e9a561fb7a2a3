// hxt::TexMFCacheManager: the local TeX distribution's folders, taken from its kpsewhich
// search-path string and scanned once into a map from file name to full path, published as an
// immutable hxt::TexMFCacheState through a shared hxt::TexMFCacheStateSet.
//
// Threads: setKpseWhichString and stateSet hold the manager's mutex, and the scan runs inside
// it on the caller's thread, so a second call waits for the first. Readers (the providers) never
// take it: they take the state set's current state, which is swapped whole under the set's own
// small mutex; a state is never changed once published.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "tex/files/NameTable.h"

namespace hxt {

// One folder of the search-path string; a recursive folder is scanned with all its sub-folders.
struct TexMFFolderEntry {
  hxc::String path;
  bool recursive = false;

  bool operator==(TexMFFolderEntry const& other) const = default;
};

// File name (last path component) -> full path. Immutable; shared by whoever reads it. Held as a
// map (a scan of this manager's), or as a name table read in place (a distribution's index kept
// in a mapped file, whose memory does not grow with the installed tree): each name once, its
// path the folder and the name.
class TexMFCacheState {
public:
  TexMFCacheState() = default;
  explicit TexMFCacheState(std::map<hxc::String, hxc::String> files) : _files(std::move(files)) {}
  explicit TexMFCacheState(std::shared_ptr<NameTable const> table) : _table(std::move(table)) {}

  // One leading "./" is dropped, then the rest is matched exactly (case-sensitive, whole text):
  // a name with a folder part, or an absolute path, is never found. (empty, false) when absent.
  [[nodiscard]] std::pair<hxc::String, bool> lookupPath(hxc::String const& name) const;
  [[nodiscard]] std::size_t fileCount() const { return _table ? _table->nameCount() : _files.size(); }

private:
  std::map<hxc::String, hxc::String> const _files{};
  std::shared_ptr<NameTable const> const _table;
};

// The current state, shared by the manager and every provider made from it; null until the
// first scan.
class TexMFCacheStateSet {
public:
  [[nodiscard]] std::shared_ptr<TexMFCacheState const> currentState() const;
  void setCurrentState(std::shared_ptr<TexMFCacheState const> state);

private:
  mutable std::mutex _mutex; // only around the pointer swap and copy
  std::shared_ptr<TexMFCacheState const> _current;
};

class TexMFCacheManager {
public:
  // Makes the empty state set. Cannot fail: the answer is always null.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit();

  // Replaces the folder list by the folders of the string, scans them and publishes the new
  // state (see foldersFromKpseWhichString for what is kept of the string).
  void setKpseWhichString(hxc::String const& searchPaths);
  [[nodiscard]] std::shared_ptr<TexMFCacheStateSet> stateSet();
  // The folder list of the last string given.
  [[nodiscard]] std::vector<TexMFFolderEntry> folders();

  // The string cut at every ":"; of each component, leading "!" and trailing "/" are removed
  // and counted. A component that had a "!" (it is served through ls-R databases only), or that
  // was exactly ".", is dropped; the rest are folders, recursive when two or more "/" ended
  // them. Nothing else is interpreted: braces, "$" and "~" stay as written.
  [[nodiscard]] static std::vector<TexMFFolderEntry> foldersFromKpseWhichString(hxc::String const& searchPaths);

private:
  void _updateCache();

  std::mutex _mutex;
  std::vector<TexMFFolderEntry> _folders;       // guarded by _mutex
  std::shared_ptr<TexMFCacheStateSet> _stateSet = std::make_shared<TexMFCacheStateSet>(); // guarded by _mutex
};

} // namespace hxt
