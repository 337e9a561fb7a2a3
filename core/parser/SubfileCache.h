// zd::SubfileCache: the included files of one open project. While a document of the project is
// parsed, each include command asks the workspace controller, which asks this cache, for an
// include scope. The cache remembers the subfile found for each distinct include (keyed on the
// include file type, the exact file name and the supplementary path), otherwise finds the file
// (zd::IncludeFileLookup: the project's search folders, never outside the project) and obtains
// its shared subfile from the application subfile pool; it refuses an include that would close a
// cycle, and keeps the workspace's count of pending subfile work.
//
// It also passes included files whose text encoding cannot be read to the workspace, gives the
// pool back the subfiles nothing uses any more, and at close gives every subfile back and tells
// the caller, on a thread of its own, once all of them have been released (or once a bounded wait
// has passed, which is logged).
//
// Ownership: shared pointers (std::make_shared, then safeInit); the workspace controller holds it
// for its whole life, and it holds its delegate weakly.
// Threads: the workspace controller calls it under its own lock; the cache also takes a lock of
// its own, so that its table is never read and changed at once. Lock order: the workspace's lock,
// this cache's, the pool's. Load handlers run on the application queue and touch only the
// delegate.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "common/core/String.h"
#include "core/parser/IncludeFileLookup.h"
#include "core/parser/SubfilePool.h"
#include "core/parser/SubfileProvider.h"

namespace zd {

class SubfileCache : public SubfileProvider, public std::enable_shared_from_this<SubfileCache> {
public:
  using BadEncodingHandler = SubfilePool::BadEncodingHandler;
  // How long a close waits for the releases of its subfiles before it gives up and completes.
  static constexpr std::chrono::seconds kCloseReleaseWait{20};

  SubfileCache() = default;
  SubfileCache(SubfileCache const&) = delete;
  SubfileCache& operator=(SubfileCache const&) = delete;

  // Stores the delegate weakly, empties the table and takes the application pool (or the one
  // given, for tests).
  void safeInit(std::shared_ptr<SubfileCacheDelegate> const& delegate, std::shared_ptr<SubfilePool> pool = nullptr);
  // Requests made later forward encoding failures to this handler.
  void setBadEncodingHandler(BadEncodingHandler handler);

  [[nodiscard]] SubfileScopeAnswer tryCreateSubfileScope(
      hxc::String const& fileName, hxc::String const& supplementaryPath, bool appendAdjustment,
      std::shared_ptr<DocumentModelLocation> const& location, EZDDocumentIncludeFileType type,
      std::shared_ptr<ParserSubfile> const& originatingSubfile) override;
  // A scope for the include at the location, or null when the include would close a cycle or
  // the location has no model with a document to check that against.
  [[nodiscard]] std::shared_ptr<ParserSubfileScope> safelyCreateScopeForLocationSubfile(
      std::shared_ptr<DocumentModelLocation> const& location, std::shared_ptr<ParserSubfile> const& subfile);
  // Gives back to the pool every subfile that no scope references and no tab shows; how many.
  int64_t closeUnreferencedDocuments();
  // Gives every subfile back and empties the table; returns at once. The completion runs on a
  // thread of its own once every release has completed, or after kCloseReleaseWait (logged).
  void closeSubfileCacheWithCompletion(std::function<void()> const& completion);
  // Forgets the folder listings and the folders that could not be listed, and resolves every
  // include again at its next request (the search paths have changed). The table keeps holding
  // its subfiles until then: an include that resolves to the same file keeps its one request and
  // its open document; one that now resolves elsewhere gives the old subfile back.
  void clearCache();
  // In key order; a subfile stored under two keys is listed twice.
  [[nodiscard]] std::vector<std::shared_ptr<ParserSubfile>> allSubfiles() const;
  // The lower-cased extensions of every loaded included file.
  [[nodiscard]] std::set<hxc::String> allImageExtensions() const;

  // The include file lookup (IncludeFileLookup.h).
  [[nodiscard]] std::shared_ptr<FileSystemItem> filePathForOfTypeSupplementaryPathEnableCreation(
      hxc::String const& name, EZDDocumentIncludeFileType type, std::shared_ptr<FileSystemItem> const& rootFolder);
  [[nodiscard]] static std::vector<hxc::String> orderedExtensionsForType(EZDDocumentIncludeFileType type) {
    return IncludeFileLookup::orderedExtensionsForType(type);
  }
  [[nodiscard]] static bool pathIsSuppressed(hxc::String const& path) { return IncludeFileLookup::pathIsSuppressed(path); }
  // The key of an include: "<type>_<name>_<supplementary path>", the name exactly as cleaned.
  [[nodiscard]] static hxc::String cacheKey(EZDDocumentIncludeFileType type, hxc::String const& name,
                                            hxc::String const& supplementaryPath);
  // The name without U+FFFC and without surrounding white space and line ends.
  [[nodiscard]] static hxc::String cleanedFileName(hxc::String const& name);

  // Tests: the lookup's clock, and a shorter close wait.
  [[nodiscard]] IncludeFileLookup& lookup() { return _lookup; }
  void setCloseReleaseWait(std::chrono::milliseconds wait) { _closeReleaseWait = wait; }

private:
  // Whether the file lies in the project folder (else it opens read-only).
  [[nodiscard]] static bool itemIsInsideProject(std::shared_ptr<SubfileCacheDelegate> const& delegate,
                                                std::shared_ptr<FileSystemItem> const& item);

  mutable std::recursive_mutex _mutex;
  // Each entry stands for one pool request the cache holds, given back when the entry leaves.
  std::map<hxc::String, std::shared_ptr<ParserSubfile>> _subfiles;
  // Keys of the table that a clearing left to be resolved again before they are hit again.
  std::set<hxc::String> _keysToResolveAgain;
  std::weak_ptr<SubfileCacheDelegate> _delegate;
  std::shared_ptr<SubfilePool> _pool;
  IncludeFileLookup _lookup;
  BadEncodingHandler _badEncodingHandler;
  std::chrono::milliseconds _closeReleaseWait = kCloseReleaseWait;
};

} // namespace zd
