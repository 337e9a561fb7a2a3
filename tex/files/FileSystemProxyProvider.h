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

protected:
  ~FileSystemProxyProvider() = default;
};

} // namespace hxt
