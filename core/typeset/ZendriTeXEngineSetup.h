// zd::ZendriTeXEngineSetup: how the application makes the built-in engine's objects for a
// TypesetterSpec: the search paths over the project's folder, our own macro files, the local
// TeX distribution's files (by name, through the distribution index's file map), the downloaded
// bundles' packed tree and the disk; the file-access set over them; the
// engine made from the format file built with the programs ("formats" among the resources); and
// the bibliography processor and indexer over the same search paths.
//
// Threads: makeToolbox and formatFile may run on any thread and never wait for the distribution:
// a run's first look-up among its files waits, on the run's thread.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "core/typeset/ZendriTeXTypesetJob.h"

namespace hxc {
class Data;
} // namespace hxc

namespace hxt {
class FileSystemProxyProvider;
class PathRewrites;
class SearchPaths;
class TexMFCacheStateSet;
} // namespace hxt

namespace zd {

class TexDistributionIndex;

// The file map of the installed TeX distribution: every file under the folders kpsewhich
// searches for macros, fonts, bibliographies and index styles, by name, as the process-wide
// distribution index keeps it (made in the background, once per machine state). Making one asks
// the index to check the machine again, in the background. Empty without a distribution.
class LocalDistributionFiles {
public:
  LocalDistributionFiles();
  explicit LocalDistributionFiles(std::shared_ptr<TexDistributionIndex> index);
  ~LocalDistributionFiles();
  // The file map; its state is published once the index is ready. Never blocks.
  [[nodiscard]] std::shared_ptr<hxt::TexMFCacheStateSet> stateSet();
  [[nodiscard]] std::shared_ptr<TexDistributionIndex> const& index() const { return _index; }
  // The folders scanned, as kpsewhich names them (a trailing "//": with every folder below),
  // ls-R marks and "." dropped, each once. Empty without kpsewhich. Blocks until known.
  [[nodiscard]] static std::vector<std::string> distributionFolders();

private:
  std::shared_ptr<TexDistributionIndex> _index;
};

// What the engine's objects are made over.
struct ZendriTeXEngineInputs {
  // The folder of the root file: what the engine's "." means.
  hxc::String projectFolder;
  // The settings "texinputs_path" and "bibinputs_path": folders separated by ":".
  hxc::String texinputsPath;
  hxc::String bibinputsPath;
  // The custom TeX packages folder (searched only off a desktop computer) and the custom BibTeX
  // folder; empty when there is none.
  hxc::String customTexFolder;
  hxc::String customBibtexFolder;
  bool desktop = true;
  // The downloaded bundles' packed tree; may be null.
  std::shared_ptr<hxt::FileSystemProxyProvider> bundleFiles;
  // The local distribution's files; may be null (then only the packed tree and our macros).
  std::shared_ptr<LocalDistributionFiles> distribution;
  // The project's open documents (their unsaved text), read before the project folder; may
  // be null.
  std::shared_ptr<hxt::FileSystemProxyProvider> workspaceFiles;
  // The disk by absolute path, through which the local distribution's files are read too; null:
  // the engine's plain folder provider (in the sandbox the typeset controller gives the
  // program's, which opens each path in the program's file systems first).
  std::shared_ptr<hxt::FileSystemProxyProvider> diskFiles;
  // Our own macro files; empty: the "tex" resource folder.
  hxc::String ownMacroFolder;
  // What the refusal of an EPS image advises; empty: epsAdvice() for this machine.
  hxc::String epsAdvice;
  // The formats; empty: the "formats" resource folder.
  hxc::String formatFolder;
};

class ZendriTeXEngineSetup {
public:
  // The whole format file the format names ("latex.dgst" or "plain.dgst", with a "u" in front in
  // Unicode mode) from the folder (empty: the "formats" resource folder). A missing folder or
  // an unreadable file is an error naming it, never the end of the process.
  [[nodiscard]] static std::pair<std::shared_ptr<hxc::Data>, std::shared_ptr<hxc::BaseError<>>> formatFile(
      FormatSpec spec, hxc::String const& formatFolder = {});
  // The format file's name for the format.
  [[nodiscard]] static hxc::String formatFileName(FormatSpec spec);
  // What the engine's refusal of an EPS image tells the user to do: typeset with the installed
  // distribution where there is one (its LaTeX, dvips and ps2pdf read them), else in the cloud
  // where a server is set, else convert them. Without arguments: for this machine (the platform
  // typesetter's TeX Live, the deployment's cloud server).
  [[nodiscard]] static hxc::String epsAdvice(bool installedDistribution, bool cloud);
  [[nodiscard]] static hxc::String epsAdvice();

  // The search paths of a typesetter; `layer` is read and written first (after the
  // bounding boxes made up from image sizes).
  [[nodiscard]] static std::pair<std::shared_ptr<hxt::SearchPaths>, std::shared_ptr<hxc::BaseError<>>> createSearchPaths(
      TypesetterSpec const& spec, ZendriTeXEngineInputs const& inputs,
      std::shared_ptr<hxt::ReadWriteFileSystemProxy> const& layer);
  // The path rewrites of the character mode: in Unicode mode "inputenc.sty" is served by our
  // Unicode variant, wherever it is looked for.
  [[nodiscard]] static hxt::PathRewrites pathRewrites(bool unicodeMode);

  // The engine, bibliography processor and indexer of a TypesetterSpec over fresh search paths and a
  // fresh write layer.
  [[nodiscard]] static std::pair<std::shared_ptr<ZendriTeXToolbox>, std::shared_ptr<hxc::BaseError<>>> makeToolbox(
      TypesetterSpec const& spec, ZendriTeXEngineInputs const& inputs);
};

} // namespace zd
