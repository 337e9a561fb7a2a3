// hxt::DocumentDiskProvider: what a run's documents name beyond their own folder, read from the
// disk under the run's read rule (hxt::readRefusal): absolute paths, and relative ones that
// climb out of the document's folder ("../outside/shared.tex"). It stands behind every other
// provider, so the document's folder, the run's written files, our macros and the TeX trees
// are asked first; it never takes a write.
//
// Ownership: shares the provider it reads the disk through (the engine's plain disk provider,
// or in the sandbox the application's). Threads: as its wrapped provider; it keeps nothing that
// changes after construction.
#pragma once

#include <memory>
#include <string>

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
  void resetForRun() override;
  EReadRefusal readRefusal(hxc::String const& path) override;

private:
  // The real path of the file the provider serves for the requested path ("" when it serves
  // none) and why the rule refuses it. An absolute path below the document's folder is judged
  // by its part below the folder, as the relative name it stands for.
  [[nodiscard]] std::pair<std::string, EReadRefusal> _served(hxc::String const& path) const;
  // A relative name as the bytes it stands for on the disk, below the document's folder.
  [[nodiscard]] std::string _diskRelative(std::string const& name) const;

  std::shared_ptr<FileSystemProxyProvider> _disk;
  std::string _folder;     // as given, without a trailing "/"
  std::string _realFolder; // its real path, "" when it has none
};

} // namespace hxt
