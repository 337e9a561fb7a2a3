// hxt::FileSystemProxyProvider: one layer of the file-system proxy's provider stack, and the
// values it answers with (read result and cache policy, metadata).
//
// Ownership: providers are held by shared pointers made for their concrete class, so the
// interface declares only a protected destructor.
// Threads: the proxy calls every operation with its own mutex held, so a provider's own locks
// are always taken inside the proxy's, never around it. A provider notifies its content-update
// observable on any thread, but never while holding a lock that its read, write or metadata
// operations take (the proxy's observer takes the proxy's mutex).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "common/core/Observable.h"
#include "common/core/String.h"
#include "tex/files/DiskNames.h"
#include "tex/files/ProxyFile.h"

namespace hxt {

// What the proxy's contents cache does with a whole-file read (any other value: as NoCache).
enum class EDataCachePolicy : int32_t {
  NoCache = 0,   // not cached
  Permanent = 1, // held until the cache is cleared
  Recent = 2,    // held as a recently used entry until the cache is cleared (or evicted)
};

struct ProxyReadResult {
  std::shared_ptr<ProxyReadFile> file; // null when the provider does not serve the path
  EDataCachePolicy cachePolicy = EDataCachePolicy::NoCache;
};

// A provider without dates gives 0 for them.
struct FSProxyMetadata {
  int64_t modificationDate = 0; // whole seconds since 1970
  int64_t creationDate = 0;     // whole seconds since 1970
  uint64_t size = 0;            // bytes
};

// Why a run may not read a file it asked for (hxt::readRefusal decides; the proxy passes its
// providers' answers on, so that the engine, BibTeX and the indexer say why a read failed).
enum class EReadRefusal : uint8_t {
  None = 0,
  HiddenName,   // its name, as written, passes through a name beginning with "."
  HiddenTarget, // a symbolic link on its way leads through such a name
  NotAFile,     // a pipe, socket or device: reading it could wait, or run, for ever
};

// Providers are asked in list order and the first non-null answer wins; null means "not mine,
// ask the next".
class FileSystemProxyProvider {
public:
  [[nodiscard]] virtual ProxyReadResult readFileAtPath(hxc::String const& path) = 0;
  // Null when this provider takes no write for the path. The proxy always passes truncate true.
  [[nodiscard]] virtual std::shared_ptr<ProxyWriteFile> writeFileForPath(hxc::String const& path,
                                                                         bool truncate) = 0;
  // The same for a name in the form given (hxt::diskWriteName). A provider that keeps what it
  // writes by name keeps the form for whoever writes it to the disk; by default the name is
  // written as its text.
  [[nodiscard]] virtual std::shared_ptr<ProxyWriteFile> writeFileForName(hxc::String const& path, EWrittenNameForm form) {
    (void)form;
    return writeFileForPath(path, true);
  }
  [[nodiscard]] virtual std::shared_ptr<FSProxyMetadata>
  metadataAtPath(hxc::String const& path) = 0;
  // For an id this provider issued: a stream over the same file positioned at the id's
  // position; otherwise null.
  [[nodiscard]] virtual std::shared_ptr<ProxyCallbackFileProvider>
  providerForId(ProxyCallbackFileRestorationId const& id) = 0;
  // Fires when the provider's contents change; null when they never change.
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() = 0;
  // A job is about to start (the proxy's resetForRun): a provider that keeps what it learnt of
  // its files forgets it here. Nothing by default.
  virtual void resetForRun() {}
  // Why this provider refuses to read the path when it does (a provider that serves the run's
  // own documents applies hxt::readRefusal); None when it serves the path or it is not its own.
  // Asked only after a read failed. Nothing by default.
  [[nodiscard]] virtual EReadRefusal readRefusal(hxc::String const& /*path*/) { return EReadRefusal::None; }
  // What the provider can serve, as it says itself: whether a read or a metadata query of some
  // path below the folder whose last component is the name may be answered here. The folder
  // is written as the proxy passes paths: "/tfm/public" below a TeX tree's provider is the
  // tree's own folder, not the disk's. False only when the provider knows it serves no such
  // path. An index that stands in for asking a tree's folders one by one (which of them hold a
  // name) answers as the providers would only while no provider but the tree's may serve below
  // them, so it is asked before each lookup through such an index: it answers from what the
  // provider holds or kept for the run, without asking the disk each time. Every provider
  // answers: one that could not say would leave such an index no choice but to stay unused.
  [[nodiscard]] virtual bool mayServeBelow(std::string_view folder, std::string_view name) = 0;

protected:
  ~FileSystemProxyProvider() = default;
};

// Whether the path, taken as written, is the folder or lies below it ("/tfm/public/cm" below
// "/tfm", everything absolute below "/"); a trailing "/" of the folder does not count.
[[nodiscard]] inline bool pathIsBelow(std::string_view path, std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') {
    folder.remove_suffix(1);
  }
  if (folder == "/") {
    return path.starts_with('/');
  }
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

} // namespace hxt
