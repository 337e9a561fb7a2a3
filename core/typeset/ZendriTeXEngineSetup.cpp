// zd::ZendriTeXEngineSetup: the built-in engine's search paths, file access and format files.
#include "core/typeset/ZendriTeXEngineSetup.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/Data.h"
#include "common/system/AppFolders.h"
#include "common/platform/MainLoop.h"
#include "common/system/FileUtilities.h"
#include "common/system/Log.h"
#include "core/texdist/TexDistributionIndex.h"
#include "core/typeset/CloudTypesetJob.h"
#include "core/typeset/Typesetter.h"
#include "platform/coretext/DistributionGlyphList.h"
#include "tex/bibtex/Bibtex.h"
#include "tex/files/BoundingBoxProvider.h"
#include "tex/files/DocumentDiskProvider.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/FolderConfinement.h"
#include "tex/files/ImageSizeProvider.h"
#include "tex/files/PathRewrites.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/files/TexMFCacheManager.h"
#include "tex/files/TexMFProxyProvider.h"
#include "tex/host/FileAccessSet.h"
#include "tex/host/HXTexConfig.h"
#include "tex/host/Tex.h"
#include "tex/indexer/Indexer.h"

namespace zd {
namespace {

// The distribution's files by name, whatever number of "./" a search folder put in front of it:
// a font the output found among the fonts as "./cmr10.pfb" is looked for again among the
// inputs, as "././cmr10.pfb". The first question of a run waits, on the run's thread, for the
// distribution's file map, which is made in the background from the start of the application.
class EngineSetupDistributionProvider final : public hxt::FileSystemProxyProvider {
public:
  EngineSetupDistributionProvider(std::shared_ptr<hxt::TexMFProxyProvider> files, std::shared_ptr<TexDistributionIndex> index)
      : _files(std::move(files)), _index(std::move(index)) {}

  hxt::ProxyReadResult readFileAtPath(hxc::String const& path) override {
    _waitForFiles();
    return _files->readFileAtPath(_name(path));
  }
  std::shared_ptr<hxt::ProxyWriteFile> writeFileForPath(hxc::String const&, bool) override { return nullptr; }
  std::shared_ptr<hxt::FSProxyMetadata> metadataAtPath(hxc::String const& path) override {
    _waitForFiles();
    return _files->metadataAtPath(_name(path));
  }
  std::shared_ptr<hxt::ProxyCallbackFileProvider> providerForId(hxt::ProxyCallbackFileRestorationId const& id) override {
    _waitForFiles();
    return _files->providerForId(id);
  }
  std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override { return nullptr; }
  // Names by the file map: no path below an absolute folder.
  bool mayServeBelow(std::string_view folder, std::string_view name) override { return _files->mayServeBelow(folder, name); }

private:
  void _waitForFiles() {
    if (!_index || _index->filesReady()) {
      return;
    }
    if (hxc::MainLoop::isMainThread()) {
      ZDErr("EngineSetupDistributionProvider: the main thread waits for the distribution's files");
    }
    _index->waitForFiles();
  }
  [[nodiscard]] static hxc::String _name(hxc::String const& path) {
    std::string text = path.getStdString();
    while (text.size() > 4 && text.compare(0, 4, "././") == 0) {
      text.erase(0, 2);
    }
    return hxc::String(text);
  }

  std::shared_ptr<hxt::TexMFProxyProvider> _files;
  std::shared_ptr<TexDistributionIndex> _index;
};

// The disk for the user's own search folders (the custom folders and the "texinputs_path" and
// "bibinputs_path" settings): a path is served when it really lies below one of them. What the
// document names beyond its folder (an absolute path, "../") is the document disk's, behind
// this one, under the run's read rule.
class EngineSetupSearchFolderDisk final : public hxt::FileSystemProxyProvider {
public:
  EngineSetupSearchFolderDisk(std::shared_ptr<hxt::FileSystemProxyProvider> disk, std::filesystem::path projectFolder,
                              std::vector<std::filesystem::path> folders)
      : _disk(std::move(disk)), _projectFolder(std::move(projectFolder)) {
    for (std::filesystem::path const& folder : folders) {
      std::error_code ec;
      std::filesystem::path real = std::filesystem::weakly_canonical(folder, ec);
      _folders.push_back(folder.lexically_normal());
      _realFolders.push_back(ec ? _folders.back() : real);
    }
  }

  hxt::ProxyReadResult readFileAtPath(hxc::String const& path) override {
    return _serves(path) ? _disk->readFileAtPath(path) : hxt::ProxyReadResult{};
  }
  std::shared_ptr<hxt::ProxyWriteFile> writeFileForPath(hxc::String const& path, bool truncate) override {
    return _serves(path) ? _disk->writeFileForPath(path, truncate) : nullptr;
  }
  std::shared_ptr<hxt::FSProxyMetadata> metadataAtPath(hxc::String const& path) override {
    return _serves(path) ? _disk->metadataAtPath(path) : nullptr;
  }
  std::shared_ptr<hxt::ProxyCallbackFileProvider> providerForId(hxt::ProxyCallbackFileRestorationId const& id) override {
    return _disk->providerForId(id);
  }
  std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override { return _disk->contentUpdateObservable(); }
  void resetForRun() override { _disk->resetForRun(); }
  // A folder that lies inside one of the user's folders, or holds one.
  bool mayServeBelow(std::string_view folder, std::string_view /*name*/) override {
    std::filesystem::path const named = _absolute(folder);
    return !named.empty() && std::any_of(_folders.begin(), _folders.end(), [&](std::filesystem::path const& user) {
             return hxt::pathIsBelow(named.string(), user.string()) || hxt::pathIsBelow(user.string(), named.string());
           });
  }

  // The user's search folders among the folders of the search paths: neither the job's folder
  // nor the packed tree; a relative one is taken below the project's folder.
  [[nodiscard]] static std::vector<std::filesystem::path> userFolders(hxt::SearchPaths::Folders const& folders,
                                                                      std::filesystem::path const& projectFolder) {
    std::vector<std::filesystem::path> result;
    std::string const packed = hxc::String(hxt::Tex::packfilePath).getStdString();
    for (std::string folder : folders) {
      while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
      }
      if (folder.empty() || folder == "." || folder.rfind(packed, 0) == 0) {
        continue;
      }
      std::filesystem::path const named(folder);
      if (named.is_absolute()) {
        result.push_back(named);
      } else if (!projectFolder.empty()) {
        result.push_back(projectFolder / named);
      }
    }
    return result;
  }

private:
  // The path as an absolute one (a relative one below the project's folder), lexically simple;
  // empty when it cannot be one.
  [[nodiscard]] std::filesystem::path _absolute(std::string_view path) const {
    std::filesystem::path named(path);
    if (named.empty()) {
      return {};
    }
    if (!named.is_absolute()) {
      if (_projectFolder.empty()) {
        return {};
      }
      named = _projectFolder / named;
    }
    return named.lexically_normal();
  }

  // Every search path's candidates come here that no provider before served (the packed tree's
  // "/hxtpackfile/..." among them): a path that does not lie below one of the folders as written
  // or as its real path is settled without the disk; one that does must really lie below it.
  [[nodiscard]] bool _serves(hxc::String const& path) const {
    std::filesystem::path const named = _absolute(path.getStdString());
    if (named.empty()) {
      return false;
    }
    for (std::size_t k = 0; k < _folders.size(); ++k) {
      bool const below = hxt::pathIsBelow(named.string(), _folders[k].string()) ||
                         hxt::pathIsBelow(named.string(), _realFolders[k].string());
      if (below && hxt::reallyLiesBelow(_folders[k], named)) {
        return true;
      }
    }
    return false;
  }

  std::shared_ptr<hxt::FileSystemProxyProvider> _disk;
  std::filesystem::path _projectFolder;
  std::vector<std::filesystem::path> _folders;     // lexically simple
  std::vector<std::filesystem::path> _realFolders; // theirs, every link followed
};

} // namespace

LocalDistributionFiles::LocalDistributionFiles() : LocalDistributionFiles(TexDistributionIndex::shared()) {}

LocalDistributionFiles::LocalDistributionFiles(std::shared_ptr<TexDistributionIndex> index) : _index(std::move(index)) {
  // A project opened after a package was installed sees its files.
  _index->refresh();
  // The distribution's glyph list for PDF text is one of its files: taken from the file map
  // rather than from a kpsewhich of its own at every run's first page written.
  std::weak_ptr<TexDistributionIndex> const weak = _index;
  hxt::coretext::useDistributionGlyphListFinder([weak]() -> std::optional<std::string> {
    auto const index = weak.lock();
    // The map is made at start-up; a thread that may not wait (the main thread) asks only a
    // map that is ready, and kpsewhich is asked when there is none.
    constexpr std::chrono::milliseconds kWait{15000};
    if (!index || !(index->filesReady() || (!hxc::MainLoop::isMainThread() && index->waitForFilesFor(kWait)))) {
      return std::nullopt;
    }
    auto const state = index->stateSet()->currentState();
    if (!state) {
      return std::nullopt;
    }
    auto const [path, found] = state->lookupPath(hxc::String("glyphtounicode.tex"));
    return found ? path.getStdString() : std::string();
  });
}

LocalDistributionFiles::~LocalDistributionFiles() = default;

std::vector<std::string> LocalDistributionFiles::distributionFolders() { return TexDistributionIndex::shared()->folders(); }

std::shared_ptr<hxt::TexMFCacheStateSet> LocalDistributionFiles::stateSet() { return _index->stateSet(); }

hxc::String ZendriTeXEngineSetup::formatFileName(FormatSpec spec) {
  return hxc::String(std::string(spec.unicodeMode ? "u" : "") +
                     (spec.documentFormat == 0 ? "plain.dgst" : "latex.dgst"));
}

hxc::String ZendriTeXEngineSetup::epsAdvice(bool installedDistribution, bool cloud) {
  if (installedDistribution) {
    return hxc::String("Please typeset with the installed TeX distribution, whose LaTeX, dvips and ps2pdf read them.");
  }
  if (cloud) {
    return hxc::String("Please use the Cloud Typesetters.");
  }
  return hxc::String("Please convert them to PDF, or install a TeX distribution, which reads them.");
}

hxc::String ZendriTeXEngineSetup::epsAdvice() {
  auto const typesetter = Typesetter::platformTypesetter();
  auto const server = CloudTypesetServer::shared();
  return epsAdvice(typesetter && typesetter->typesetterSupportsTexlive(), server && server->configured());
}

std::pair<std::shared_ptr<hxc::Data>, std::shared_ptr<hxc::BaseError<>>> ZendriTeXEngineSetup::formatFile(
    FormatSpec spec, hxc::String const& formatFolder) {
  hxc::String const folder = formatFolder.length() > 0 ? formatFolder : hxc::pathForResourceFolder("formats");
  if (folder.length() == 0) {
    return {nullptr, hxc::makeError("Format file missing")};
  }
  hxc::String const path = folder.stringByAppendingPathComponent(formatFileName(spec));
  // Mapped, not read: the system's cached pages of the file serve every engine made from it (a
  // format is tens of megabytes, and each project makes two engines), with no copy to wait for.
  auto data = hxc::Data::mapFile(path);
  if (!data || data->size() == 0) {
    return {nullptr, hxc::makeError(hxc::String("Unable to read format file '") + path + "' from disk")};
  }
  return {data, nullptr};
}

hxt::PathRewrites ZendriTeXEngineSetup::pathRewrites(bool unicodeMode) {
  hxt::PathRewrites rewrites = hxt::PathRewrites::defaultPathRewrites(unicodeMode);
  if (unicodeMode) {
    // The distribution's files are found by name in the job's own folder list.
    for (auto const& [original, variant] : hxt::PathRewrites::kUnicodeVariants) {
      rewrites.add(hxc::String("./") + original, hxc::String("./") + variant);
    }
  }
  return rewrites;
}

std::pair<std::shared_ptr<hxt::SearchPaths>, std::shared_ptr<hxc::BaseError<>>> ZendriTeXEngineSetup::createSearchPaths(
    TypesetterSpec const& spec, ZendriTeXEngineInputs const& inputs,
    std::shared_ptr<hxt::ReadWriteFileSystemProxy> const& layer) {
  std::vector<std::shared_ptr<hxt::FileSystemProxyProvider>> providers;
  if (layer) {
    providers.push_back(layer);
  }
  // The open documents' text as the editor holds it, in front of the same files on disk.
  if (inputs.workspaceFiles) {
    providers.push_back(inputs.workspaceFiles);
  }
  // The project's folder: what the engine's "." means. Reads follow its links as pdfTeX does,
  // under the read rule (never a hidden name, however reached: a received project must not copy
  // ~/.ssh or .git into its PDF), as hxt-tex reads them.
  if (inputs.projectFolder.length() > 0) {
    auto project = std::make_shared<hxt::FileSystemFSProxy>();
    (void)project->safeInit(inputs.projectFolder);
    project->confineToFolder();
    providers.push_back(project);
  }
  // Our own macro files (the drivers of the engine's specials, the Unicode input encoding), in
  // front of the distribution's files of the same name. They never change while the program
  // runs: the folder's listing, kept for the run, answers the search paths' every candidate
  // (the packed tree's paths among them) without the disk.
  hxc::String const ownFolder =
      inputs.ownMacroFolder.length() > 0 ? inputs.ownMacroFolder : hxc::pathForResourceFolder("tex");
  if (ownFolder.length() > 0) {
    auto own = std::make_shared<hxt::FileSystemFSProxy>();
    (void)own->safeInit(ownFolder, hxt::FileSystemFSProxy::EListingPolicy::KeepListings);
    providers.push_back(own);
  }
  // The disk by absolute path, and the local distribution's files by name through it.
  std::shared_ptr<hxt::FileSystemProxyProvider> disk = inputs.diskFiles;
  if (!disk) {
    auto plain = std::make_shared<hxt::FileSystemFSProxy>();
    (void)plain->safeInit(hxc::String());
    disk = plain;
  }
  if (inputs.distribution) {
    auto tree = std::make_shared<hxt::TexMFProxyProvider>();
    (void)tree->safeInit(disk, inputs.distribution->stateSet());
    providers.push_back(std::make_shared<EngineSetupDistributionProvider>(tree, inputs.distribution->index()));
  }
  if (inputs.bundleFiles) {
    providers.push_back(inputs.bundleFiles);
  }
  hxt::SearchPaths::Folders texInputs =
      hxt::SearchPaths::texInputFolders(inputs.desktop ? hxc::String() : inputs.customTexFolder, inputs.texinputsPath);
  hxt::SearchPaths::Folders bibInputs =
      hxt::SearchPaths::bibInputFolders(inputs.customBibtexFolder, inputs.bibinputsPath);
  std::filesystem::path const projectFolder(inputs.projectFolder.getStdString());
  std::vector<std::filesystem::path> userFolders = EngineSetupSearchFolderDisk::userFolders(texInputs, projectFolder);
  for (std::filesystem::path& folder : EngineSetupSearchFolderDisk::userFolders(bibInputs, projectFolder)) {
    userFolders.push_back(std::move(folder));
  }
  providers.push_back(std::make_shared<EngineSetupSearchFolderDisk>(disk, projectFolder, std::move(userFolders)));
  // Last, what the document names beyond its folder, as pdfTeX reads it: absolute paths and
  // "../" (a shared preamble one folder up, a bibliography exported to an absolute path).
  providers.push_back(std::make_shared<hxt::DocumentDiskProvider>(disk, projectFolder.string()));

  auto imageSizes = std::make_shared<hxt::ImageSizeCache>();
  if (auto error = imageSizes->init(providers)) {
    return {nullptr, error};
  }
  auto boundingBoxes = std::make_shared<hxt::BoundingBoxProvider>();
  if (auto error = boundingBoxes->init(imageSizes)) {
    return {nullptr, error};
  }
  providers.insert(providers.begin(), boundingBoxes);
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  if (auto error = proxy->init(providers)) {
    return {nullptr, error};
  }
  // A run writes below the project's folder only, as hxt-tex writes below the document's: a
  // name that leaves it (an absolute path, "../", a link leading outside) or names a pipe is
  // refused when the run opens it, so the run says "I can't write on file" instead of the file
  // vanishing after the run.
  if (inputs.projectFolder.length() > 0) {
    proxy->setWriteCheck(hxt::writeCheckBelow({std::filesystem::path(inputs.projectFolder.getStdString())}));
  }
  hxc::String const packfile(hxt::Tex::packfilePath);
  // Fonts: by name among the project's and the distribution's files, then the packed tree's.
  hxt::SearchPaths::Folders fonts{".", packfile.stringByAppendingPathComponent("fonts").getStdString()};
  auto paths = std::make_shared<hxt::SearchPaths>();
  if (auto error = paths->safeInit(proxy, imageSizes, std::move(fonts), std::move(texInputs), std::move(bibInputs),
                                   pathRewrites(spec.formatSpec.unicodeMode))) {
    return {nullptr, error};
  }
  return {paths, nullptr};
}

std::pair<std::shared_ptr<ZendriTeXToolbox>, std::shared_ptr<hxc::BaseError<>>> ZendriTeXEngineSetup::makeToolbox(
    TypesetterSpec const& spec, ZendriTeXEngineInputs const& inputs) {
  auto [format, formatError] = formatFile(spec.formatSpec, inputs.formatFolder);
  if (formatError) {
    return {nullptr, formatError};
  }
  auto layer = std::make_shared<hxt::ReadWriteFileSystemProxy>();
  if (auto error = layer->safeInit()) {
    return {nullptr, error};
  }
  auto [paths, pathsError] = createSearchPaths(spec, inputs, layer);
  if (pathsError) {
    return {nullptr, pathsError};
  }
  auto fileAccessSet = std::make_shared<hxt::FileAccessSet>();
  if (auto error = fileAccessSet->safeInit(paths)) {
    return {nullptr, error};
  }
  hxt::HXTexConfig config;
  config.fileAccessSet = fileAccessSet;
  config.format = format;
  config.unicodeMode = spec.formatSpec.unicodeMode;
  config.epsAdvice = inputs.epsAdvice.length() != 0 ? inputs.epsAdvice : epsAdvice();
  // Every window has engines of its own (live runs, catch-ups, full runs), each holding the
  // main memory of its last run, a dozen megabytes and more: an engine idle for a pause longer
  // than typing's gives it back, and its next run takes it again.
  config.releaseIdleMemoryAfter = std::chrono::seconds(2);
  auto [tex, texError] = hxt::Tex::create(config);
  if (texError) {
    return {nullptr, texError};
  }
  auto toolbox = std::make_shared<ZendriTeXToolbox>();
  toolbox->tex = tex;
  toolbox->bibtex = hxt::Bibtex::create(paths);
  toolbox->indexer = hxt::Indexer::create(paths);
  toolbox->fileAccessSet = fileAccessSet;
  toolbox->layer = layer;
  return {toolbox, nullptr};
}

} // namespace zd
