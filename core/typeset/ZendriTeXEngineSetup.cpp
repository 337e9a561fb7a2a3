// zd::ZendriTeXEngineSetup: the built-in engine's search paths, file access and format files.
#include "core/typeset/ZendriTeXEngineSetup.h"

#include <array>
#include <cerrno>
#include <filesystem>
#include <map>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/core/Data.h"
#include "common/system/AppFolders.h"
#include "common/system/FileUtilities.h"
#include "tex/bibtex/Bibtex.h"
#include "tex/files/BoundingBoxProvider.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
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

// What kpsewhich prints for each fixed query "-show-path=<kind>", trimmed of the line end; empty
// for a kind whose query cannot run. The programs are started directly (no shell) and all at
// once, then read in turn: each spends tens of milliseconds reading the configuration, and run
// one after the other they held up the first typesetting of every document for some tenths of a
// second.
std::vector<std::string> engineSetupKpsewhichPaths(std::vector<char const*> const& kinds) {
  struct Query {
    pid_t child = -1;
    int output = -1;
  };
  std::vector<Query> queries(kinds.size());
  for (std::size_t index = 0; index < kinds.size(); ++index) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      continue;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::string option = std::string("-show-path=") + kinds[index];
    char* argv[] = {const_cast<char*>("kpsewhich"), option.data(), nullptr};
    if (::posix_spawnp(&queries[index].child, "kpsewhich", &actions, nullptr, argv, environ) != 0) {
      queries[index].child = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (queries[index].child < 0) {
      ::close(fds[0]);
    } else {
      queries[index].output = fds[0];
    }
  }
  std::vector<std::string> outputs(kinds.size());
  for (std::size_t index = 0; index < kinds.size(); ++index) {
    Query& query = queries[index];
    std::string& output = outputs[index];
    if (query.output >= 0) {
      std::array<char, 4096> buffer{};
      ssize_t count = 0;
      while ((count = ::read(query.output, buffer.data(), buffer.size())) != 0) {
        if (count < 0) {
          if (errno == EINTR) {
            continue;
          }
          break;
        }
        output.append(buffer.data(), static_cast<std::size_t>(count));
      }
      ::close(query.output);
    }
    if (query.child >= 0) {
      int status = 0;
      while (::waitpid(query.child, &status, 0) < 0 && errno == EINTR) {
      }
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
      output.pop_back();
    }
  }
  return outputs;
}

// The distribution's files by name, whatever number of "./" a search folder put in front of it:
// a font the output found among the fonts as "./cmr10.pfb" is looked for again among the
// inputs, as "././cmr10.pfb".
class EngineSetupDistributionProvider final : public hxt::FileSystemProxyProvider {
public:
  explicit EngineSetupDistributionProvider(std::shared_ptr<hxt::TexMFProxyProvider> files) : _files(std::move(files)) {}

  hxt::ProxyReadResult readFileAtPath(hxc::String const& path) override { return _files->readFileAtPath(_name(path)); }
  std::shared_ptr<hxt::ProxyWriteFile> writeFileForPath(hxc::String const&, bool) override { return nullptr; }
  std::shared_ptr<hxt::FSProxyMetadata> metadataAtPath(hxc::String const& path) override {
    return _files->metadataAtPath(_name(path));
  }
  std::shared_ptr<hxt::ProxyCallbackFileProvider> providerForId(hxt::ProxyCallbackFileRestorationId const& id) override {
    return _files->providerForId(id);
  }
  std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override { return nullptr; }

private:
  [[nodiscard]] static hxc::String _name(hxc::String const& path) {
    std::string text = path.getStdString();
    while (text.size() > 4 && text.compare(0, 4, "././") == 0) {
      text.erase(0, 2);
    }
    return hxc::String(text);
  }

  std::shared_ptr<hxt::TexMFProxyProvider> _files;
};

} // namespace

LocalDistributionFiles::LocalDistributionFiles() : _stateSet(std::make_shared<hxt::TexMFCacheStateSet>()) {}

LocalDistributionFiles::~LocalDistributionFiles() = default;

std::vector<std::string> LocalDistributionFiles::distributionFolders() {
  // The kinds in the order their files should win a clash of names: macros first.
  std::vector<char const*> const kinds{"tex",           "tfm",            "vf",  "type1 fonts", "enc files", "map",
                                       "opentype fonts", "truetype fonts", "bib", "bst",         "ist"};
  std::vector<std::string> folders;
  for (std::string const& paths : engineSetupKpsewhichPaths(kinds)) {
    size_t start = 0;
    while (start <= paths.size()) {
      size_t end = paths.find(':', start);
      if (end == std::string::npos) {
        end = paths.size();
      }
      std::string folder = paths.substr(start, end - start);
      start = end + 1;
      // The trees kpsewhich reads through their ls-R databases are scanned as any other.
      while (!folder.empty() && folder.front() == '!') {
        folder.erase(0, 1);
      }
      if (folder.empty() || folder == ".") {
        continue;
      }
      bool seen = false;
      for (std::string const& known : folders) {
        seen = seen || known == folder;
      }
      if (!seen) {
        folders.push_back(std::move(folder));
      }
    }
  }
  return folders;
}

std::shared_ptr<hxt::TexMFCacheStateSet> LocalDistributionFiles::stateSet() {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_scanned) {
    return _stateSet;
  }
  _scanned = true;
  // Name to full path; the first folder kpsewhich names keeps a name. Files reached through a
  // link count (the distribution links many of its files); linked folders are not entered.
  std::map<hxc::String, hxc::String> files;
  for (std::string folder : distributionFolders()) {
    bool const recursive = folder.size() >= 2 && folder.compare(folder.size() - 2, 2, "//") == 0;
    while (folder.size() > 1 && folder.back() == '/') {
      folder.pop_back();
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
      continue;
    }
    auto const add = [&](std::filesystem::directory_entry const& entry) {
      std::error_code statError;
      if (entry.is_regular_file(statError)) {
        std::string const path = entry.path().string();
        files.try_emplace(hxc::String(entry.path().filename().string()), hxc::String(path));
      }
    };
    if (recursive) {
      for (auto it = std::filesystem::recursive_directory_iterator(
               folder, std::filesystem::directory_options::skip_permission_denied, ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        add(*it);
      }
    } else {
      for (auto it = std::filesystem::directory_iterator(folder, ec);
           !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        add(*it);
      }
    }
  }
  _stateSet->setCurrentState(std::make_shared<hxt::TexMFCacheState const>(std::move(files)));
  return _stateSet;
}

hxc::String ZendriTeXEngineSetup::formatFileName(FormatSpec spec) {
  return hxc::String(std::string(spec.unicodeMode ? "u" : "") +
                     (spec.documentFormat == 0 ? "plain.dgst" : "latex.dgst"));
}

std::pair<std::shared_ptr<hxc::Data>, std::shared_ptr<hxc::BaseError<>>> ZendriTeXEngineSetup::formatFile(
    FormatSpec spec, hxc::String const& formatFolder) {
  hxc::String const folder = formatFolder.length() > 0 ? formatFolder : hxc::pathForResourceFolder("formats");
  if (folder.length() == 0) {
    return {nullptr, hxc::makeError("Format file missing")};
  }
  hxc::String const path = folder.stringByAppendingPathComponent(formatFileName(spec));
  auto data = hxc::readFromPath(path);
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
  // The project's folder: what the engine's "." means.
  if (inputs.projectFolder.length() > 0) {
    auto project = std::make_shared<hxt::FileSystemFSProxy>();
    (void)project->safeInit(inputs.projectFolder);
    providers.push_back(project);
  }
  // Our own macro files (the drivers of the engine's specials, the Unicode input encoding), in
  // front of the distribution's files of the same name.
  hxc::String const ownFolder =
      inputs.ownMacroFolder.length() > 0 ? inputs.ownMacroFolder : hxc::pathForResourceFolder("tex");
  if (ownFolder.length() > 0) {
    auto own = std::make_shared<hxt::FileSystemFSProxy>();
    (void)own->safeInit(ownFolder);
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
    providers.push_back(std::make_shared<EngineSetupDistributionProvider>(tree));
  }
  if (inputs.bundleFiles) {
    providers.push_back(inputs.bundleFiles);
  }
  providers.push_back(disk);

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
  hxc::String const packfile(hxt::Tex::packfilePath);
  // Fonts: by name among the project's and the distribution's files, then the packed tree's.
  hxt::SearchPaths::Folders fonts{".", packfile.stringByAppendingPathComponent("fonts").getStdString()};
  hxt::SearchPaths::Folders texInputs =
      hxt::SearchPaths::texInputFolders(inputs.desktop ? hxc::String() : inputs.customTexFolder, inputs.texinputsPath);
  hxt::SearchPaths::Folders bibInputs =
      hxt::SearchPaths::bibInputFolders(inputs.customBibtexFolder, inputs.bibinputsPath);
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
