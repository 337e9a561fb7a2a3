// hxt::DocumentDiskProvider: what a run's documents name beyond their own folder, read from the
// disk under the run's read rule (hxt::readRefusal): absolute paths, and relative ones that
// climb out of the document's folder ("../outside/shared.tex"). It stands behind every other
// provider, so the document's folder, the run's written files, our macros and the TeX trees
// are asked first; it never takes a write.
//
// The provider is asked about every path no provider before it serves, most of them no disk
// path at all ("/tfm/public/cm/cmr10.tfm" in a TeX tree's provider, "/hxtpackfile/..." in the
// packed tree): what the disk's root holds is listed once a run, and a path whose first folder
// is not there is answered without the disk. The rule's verdict on a path that leads to a file
// is kept for the run, so a file the run looks up and then opens is walked once.
//
// Ownership: shares the provider it reads the disk through (the engine's plain disk provider,
// or in the sandbox the application's). Threads: what it keeps for the run is guarded by a
// mutex of its own, held around no other call; the rest is fixed at construction.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "tex/files/FileSystemProxyProvider.h"

namespace hxt {

class DocumentDiskProvider final : public FileSystemProxyProvider {
public:
  // `disk` opens absolute paths; `documentFolder` (may be empty: then only absolute paths are
  // served) is what relative names are taken against.
  DocumentDiskProvider(std::shared_ptr<FileSystemProxyProvider> disk,
                       std::string const& documentFolder);

  ProxyReadResult readFileAtPath(hxc::String const& path) override;
  // Null: a run's writes are never this provider's.
  std::shared_ptr<ProxyWriteFile> writeFileForPath(hxc::String const& path, bool truncate) override;
  std::shared_ptr<FSProxyMetadata> metadataAtPath(hxc::String const& path) override;
  std::shared_ptr<ProxyCallbackFileProvider>
  providerForId(ProxyCallbackFileRestorationId const& id) override;
  std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override;
  // Forgets what it kept for the run, then passes the reset on.
  void resetForRun() override;
  EReadRefusal readRefusal(hxc::String const& path) override;
  // Names that climb out of the document's folder, and absolute paths whose first folder the
  // disk's root holds.
  bool mayServeBelow(std::string_view folder, std::string_view name) override;

private:
  // The real path of the file the provider serves for the requested path ("" when it serves
  // none) and why the rule refuses it. An absolute path below the document's folder is judged
  // by its part below the folder, as the relative name it stands for.
  [[nodiscard]] std::pair<std::string, EReadRefusal> _served(hxc::String const& path);
  // A relative name as the bytes it stands for on the disk, below the document's folder.
  [[nodiscard]] std::string _diskRelative(std::string const& name) const;

  // Whether the disk's root holds the first component of the absolute path (its listing read
  // once a run; a root that cannot be listed holds everything).
  [[nodiscard]] bool _rootHolds(std::string_view path);

  std::shared_ptr<FileSystemProxyProvider> _disk;
  std::string _folder;     // as given, without a trailing "/"
  std::string _realFolder; // its real path, "" when it has none
  // Kept for the run (guarded by _mutex): the root's names once listed, and the rule's verdicts
  // (the real path, why refused) on the disk paths that lead to something.
  std::mutex _mutex;
  bool _rootListed = false;
  bool _rootUnreadable = false;
  std::unordered_set<std::string> _rootNames;
  std::unordered_map<std::string, std::pair<std::string, EReadRefusal>> _verdicts;
};

} // namespace hxt
