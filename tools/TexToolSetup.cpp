// hxt::tool::TexToolSetup: the search paths and the engine of the command-line tools.
#include "tools/TexToolSetup.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/core/Data.h"
#include "tex/files/BoundingBoxProvider.h"
#include "tex/files/DiskNames.h"
#include "tex/files/DocumentDiskProvider.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/FolderConfinement.h"
#include "tex/files/ImageSizeProvider.h"
#include "tex/files/PathRewrites.h"
#include "tex/files/ProxyFile.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/files/TreeNameDatabase.h"
#include "tex/host/FileAccessSet.h"
#include "tex/host/HXTexConfig.h"
#include "tex/host/HXTexCore.h"
#include "tex/nodes/NodeDocument.h"
#include "tex/nodes/PageNode.h"
#include "tools/KpsewhichAnswerCache.h"
#include "tools/KpsewhichQuery.h"

namespace hxt::tool {

// A transcript written straight to its file on the disk, as tex writes its transcript: the
// bytes gather in a block that goes to the file when it is full, when the set-up's flusher comes
// by (a few times a second, so a run that loops or is killed leaves its transcript as far as it
// got) and when the file is closed. The layer does not hold it: a transcript can grow as large
// as a run makes it.
//
// Threads: the run writes, the flusher flushes; a mutex of the file's own guards the block. The
// flusher only tries it (tryFlush), so the run never waits for the flusher for longer than a
// write to the disk, and never wakes it.
class LiveTranscriptFile final : public hxt::ProxyWriteFile {
public:
  explicit LiveTranscriptFile(int descriptor) : _descriptor(descriptor) { _pending.reserve(kBlock); }
  ~LiveTranscriptFile() {
    flush();
    (void)::close(_descriptor);
  }
  LiveTranscriptFile(LiveTranscriptFile const&) = delete;
  LiveTranscriptFile& operator=(LiveTranscriptFile const&) = delete;

  uint64_t fwrite(void const* buffer, uint64_t size, uint64_t count) override {
    if (size == 0 || count == 0) {
      return 0;
    }
    auto const* bytes = static_cast<char const*>(buffer);
    std::lock_guard lock(_mutex);
    _pending.insert(_pending.end(), bytes, bytes + size * count);
    if (_pending.size() >= kBlock) {
      _writePending();
    }
    return count;
  }

  void flush() override {
    std::lock_guard lock(_mutex);
    _writePending();
  }
  // Its own mutex guards it against the flusher and the provider's flushes.
  [[nodiscard]] bool stateIsItsOwn() const override { return true; }
  // flush, unless the run is writing just now (the next try will do).
  void tryFlush() {
    std::unique_lock lock(_mutex, std::try_to_lock);
    if (lock.owns_lock()) {
      _writePending();
    }
  }

private:
  // Writes the block (under _mutex); a transcript that cannot be written any more (a full
  // disk) is given up quietly, as tex's is: the run goes on.
  void _writePending() {
    char const* bytes = _pending.data();
    size_t left = _pending.size();
    while (left > 0 && !_failed) {
      ssize_t const written = ::write(_descriptor, bytes, left);
      if (written < 0) {
        _failed = errno != EINTR;
        continue;
      }
      bytes += written;
      left -= static_cast<size_t>(written);
    }
    _pending.clear();
  }

  static constexpr size_t kBlock = size_t(64) << 10;
  int const _descriptor;
  std::mutex _mutex;
  bool _failed = false;       // guarded by _mutex
  std::vector<char> _pending; // guarded by _mutex
};

// In front of the layer: a top-level ".log" file opened for writing becomes a LiveTranscriptFile
// in the folder, and reading it back reads what has reached the disk (everything written, since
// a read first flushes the proxy's files); everything else is left to the providers behind.
// Threads: the proxy's calls come under the proxy's mutex; flushOpen comes from the set-up's
// flusher, which never takes that mutex (the run's every lookup does). The table of transcripts
// has a mutex of its own, taken when a transcript is opened and by the flusher.
class LiveTranscriptProvider final : public hxt::FileSystemProxyProvider {
public:
  explicit LiveTranscriptProvider(std::filesystem::path folder) : _folder(std::move(folder)) {}

  hxt::ProxyReadResult readFileAtPath(hxc::String const& path) override {
    std::optional<std::string> const name = _writtenName(path);
    if (!name) {
      return {};
    }
    if (std::shared_ptr<LiveTranscriptFile> const open = _open(*name)) {
      open->flush();
    }
    auto file = std::make_shared<hxt::ProxyRealFile>();
    // The engine's text for the path, which stands for the name's bytes (hxt::diskPath).
    if (file->init(hxt::diskPathString((_folder / _diskName(*name)).string()), hxt::EFileSystemProxyMode::Read)) {
      return {};
    }
    return hxt::ProxyReadResult{std::move(file), hxt::EDataCachePolicy::NoCache};
  }
  std::shared_ptr<hxt::ProxyWriteFile> writeFileForPath(hxc::String const& path, bool) override {
    return writeFileForName(path, hxt::EWrittenNameForm::Text);
  }
  // A transcript whose name's bytes were not UTF-8 ("ab\xC3.log") is named by those bytes.
  std::shared_ptr<hxt::ProxyWriteFile> writeFileForName(hxc::String const& path,
                                                        hxt::EWrittenNameForm form) override {
    std::string name = path.getStdString();
    while (name.rfind("./", 0) == 0) {
      name.erase(0, 2);
    }
    std::string const diskName = hxt::diskWriteName(name, form);
    if (name.find('/') != std::string::npos || name.size() <= 4 ||
        name.compare(name.size() - 4, 4, ".log") != 0 || !mayWriteBelow(_folder, diskName)) {
      return nullptr;
    }
    std::error_code ec;
    std::filesystem::create_directories(_folder, ec);
    int const descriptor =
        ::open((_folder / diskName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) {
      return nullptr; // the layer takes it, and the tool reports it when writing it out
    }
    auto file = std::make_shared<LiveTranscriptFile>(descriptor);
    std::lock_guard lock(_mutex);
    _written[name] = Written{file, diskName};
    return file;
  }
  std::shared_ptr<hxt::FSProxyMetadata> metadataAtPath(hxc::String const& path) override {
    std::optional<std::string> const name = _writtenName(path);
    if (!name) {
      return nullptr;
    }
    if (std::shared_ptr<LiveTranscriptFile> const open = _open(*name)) {
      open->flush();
    }
    struct stat status {};
    if (::stat((_folder / _diskName(*name)).c_str(), &status) != 0) {
      return nullptr;
    }
    return std::make_shared<hxt::FSProxyMetadata>(
        hxt::FSProxyMetadata{status.st_mtime, status.st_ctime, static_cast<uint64_t>(status.st_size)});
  }
  std::shared_ptr<hxt::ProxyCallbackFileProvider> providerForId(hxt::ProxyCallbackFileRestorationId const&) override {
    return nullptr;
  }
  std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override { return nullptr; }
  // Only the transcripts it wrote, by names without a folder.
  bool mayServeBelow(std::string_view folder, std::string_view name) override {
    return (folder.empty() || folder == "." || folder == "./") && _writtenName(hxc::String(std::string(name))).has_value();
  }

  // Flushes the transcripts still open that the run is not writing to just now.
  void flushOpen() {
    std::vector<std::shared_ptr<LiveTranscriptFile>> open;
    {
      std::lock_guard lock(_mutex);
      for (auto const& [name, written] : _written) {
        if (auto file = written.file.lock()) {
          open.push_back(std::move(file));
        }
      }
    }
    for (auto const& file : open) {
      file->tryFlush();
    }
  }

private:
  struct Written {
    std::weak_ptr<LiveTranscriptFile> file; // while still open
    std::string diskName;                   // its name on the disk
  };

  // The name of a transcript this provider wrote, as the path asks for it.
  std::optional<std::string> _writtenName(hxc::String const& path) {
    std::string name = path.getStdString();
    if (!name.ends_with(".log")) {
      return std::nullopt; // what nearly every lookup asks for: no lock taken
    }
    while (name.rfind("./", 0) == 0) {
      name.erase(0, 2);
    }
    std::lock_guard lock(_mutex);
    if (_written.count(name) == 0) {
      return std::nullopt;
    }
    return name;
  }
  std::shared_ptr<LiveTranscriptFile> _open(std::string const& name) {
    std::lock_guard lock(_mutex);
    return _written.at(name).file.lock();
  }
  std::string _diskName(std::string const& name) {
    std::lock_guard lock(_mutex);
    return _written.at(name).diskName;
  }

  std::filesystem::path _folder;
  std::mutex _mutex;
  // Every transcript written so far, by the name the run wrote it under (guarded by _mutex).
  std::map<std::string, Written> _written;
};

// A format the run writes, straight into a fresh file beside its place in the output folder; the
// tool moves it into place once the run has ended (commit). Tens of megabytes that never pass
// through the in-memory layer: no buffer that grows (and is copied) as the dump proceeds, and
// no second copy when the layer's files are written.
class FormatFileOnDisk final : public hxt::ProxyWriteFile {
public:
  // Opens the fresh file; ready() says whether that worked.
  explicit FormatFileOnDisk(std::filesystem::path target) : _target(std::move(target)) {
    std::string const stem = _target.filename().string().substr(0, 64);
    for (int attempt = 0; attempt < 32 && _descriptor < 0; ++attempt) {
      _auxiliary = _target.parent_path() /
                   ("." + stem + "." + std::to_string(::getpid()) + "." + std::to_string(attempt) + ".tmp");
      _descriptor = ::open(_auxiliary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (_descriptor < 0 && errno != EEXIST) {
        break;
      }
    }
  }
  ~FormatFileOnDisk() { discard(); }
  FormatFileOnDisk(FormatFileOnDisk const&) = delete;
  FormatFileOnDisk& operator=(FormatFileOnDisk const&) = delete;

  [[nodiscard]] bool ready() const { return _descriptor >= 0; }

  uint64_t fwrite(void const* buffer, uint64_t size, uint64_t count) override {
    auto const* bytes = static_cast<char const*>(buffer);
    uint64_t left = size * count;
    while (left > 0 && _error == 0 && _descriptor >= 0) {
      ssize_t const written = ::write(_descriptor, bytes, left);
      if (written < 0) {
        if (errno != EINTR) {
          _error = errno;
        }
        continue;
      }
      bytes += written;
      left -= static_cast<uint64_t>(written);
    }
    return left == 0 ? count : 0;
  }

  // Makes the file durable and moves it into place; "" when done, else what went wrong.
  std::string commit() {
    if (_descriptor < 0) {
      return "the file was not written";
    }
    if (_error == 0 && ::fsync(_descriptor) != 0) {
      _error = errno;
    }
    if (::close(_descriptor) != 0 && _error == 0) {
      _error = errno;
    }
    _descriptor = -1;
    if (_error == 0 && ::rename(_auxiliary.c_str(), _target.c_str()) != 0) {
      _error = errno;
    }
    int const error = _error;
    if (error != 0) {
      (void)::unlink(_auxiliary.c_str());
      return std::strerror(error);
    }
    _auxiliary.clear();
    return {};
  }

  // Removes the fresh file unless it was moved into place.
  void discard() {
    if (_descriptor >= 0) {
      (void)::close(_descriptor);
      _descriptor = -1;
    }
    if (!_auxiliary.empty()) {
      (void)::unlink(_auxiliary.c_str());
      _auxiliary.clear();
    }
  }

  [[nodiscard]] std::filesystem::path const& target() const { return _target; }

private:
  std::filesystem::path _target;
  std::filesystem::path _auxiliary;
  int _descriptor = -1;
  int _error = 0;
};

// In front of the layer: a top-level ".dgst" file opened for writing becomes a FormatFileOnDisk
// in the output folder; everything else is left to the providers behind. A format written twice
// keeps its last writing.
class FormatFileProvider final : public hxt::FileSystemProxyProvider {
public:
  explicit FormatFileProvider(std::filesystem::path folder) : _folder(std::move(folder)) {}

  hxt::ProxyReadResult readFileAtPath(hxc::String const&) override { return {}; }
  std::shared_ptr<hxt::ProxyWriteFile> writeFileForPath(hxc::String const& path, bool) override {
    std::string name = path.getStdString();
    while (name.rfind("./", 0) == 0) {
      name.erase(0, 2);
    }
    if (name.find('/') != std::string::npos || name.size() <= 5 ||
        name.compare(name.size() - 5, 5, ".dgst") != 0 || !mayWriteBelow(_folder, name)) {
      return nullptr;
    }
    std::error_code ec;
    std::filesystem::create_directories(_folder, ec);
    auto file = std::make_shared<FormatFileOnDisk>(_folder / name);
    if (!file->ready()) {
      return nullptr; // the layer takes it, as any other file
    }
    std::shared_ptr<FormatFileOnDisk>& held = _files[name];
    if (held) {
      held->discard();
    }
    held = file;
    return file;
  }
  std::shared_ptr<hxt::FSProxyMetadata> metadataAtPath(hxc::String const&) override { return nullptr; }
  std::shared_ptr<hxt::ProxyCallbackFileProvider> providerForId(hxt::ProxyCallbackFileRestorationId const&) override {
    return nullptr;
  }
  std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override { return nullptr; }
  // It serves no reads.
  bool mayServeBelow(std::string_view, std::string_view) override { return false; }

  std::vector<std::pair<std::filesystem::path, std::string>> commit() {
    std::vector<std::pair<std::filesystem::path, std::string>> failures;
    for (auto& [name, file] : _files) {
      if (std::string problem = file->commit(); !problem.empty()) {
        failures.emplace_back(file->target(), std::move(problem));
      }
    }
    _files.clear();
    return failures;
  }

private:
  std::filesystem::path _folder;
  std::map<std::string, std::shared_ptr<FormatFileOnDisk>> _files;
};

namespace {

// A tree of the installed TeX distribution (the folder named `top` above the file where
// kpsewhich finds a probe) and the folders below it that are searched, as seen from that tree's
// root: the metric files ("tfm" above cmr10.tfm, every folder) or the macro files ("tex" above
// plain.tex, the folders under the listed subtrees). Without a distribution the tree is empty
// and files are found in the file's folder only. The tree's provider keeps the listings of the
// folders the walk reads, so that a lookup over the ~150 font folders asks the disk only about
// the names that are there (the installed tree does not change during the run). The macro tree
// (some 250 folders) is walked only when a lookup first gets past the file's folder.
struct DistributionTree {
  std::filesystem::path root;
  hxt::SearchPaths::Folders folders{"."};
  std::shared_ptr<hxt::FileSystemFSProxy> provider;
  std::vector<std::string> subtrees;

  // The folders below the tree's subtrees, walked now.
  [[nodiscard]] hxt::SearchPaths::Folders walk() const {
    hxt::SearchPaths::Folders walked;
    for (std::string const& subtree : subtrees) {
      for (std::string& folder : provider->foldersBelow(subtree)) {
        walked.push_back(std::move(folder));
      }
    }
    return walked;
  }
};

// The folders below a tree's subtrees and the names each holds.
struct TreeCatalogue {
  hxt::SearchPaths::Folders folders;
  std::vector<std::pair<std::string, std::uint32_t>> names; // (name, index of its folder)
};

// The catalogue from the distribution's own file database ("ls-R" at the top of the tree's
// texmf root, which the distribution keeps up to date as packages come and go): one file read
// instead of some thousands of folders. Empty when the tree has none. The file is read whole and
// its lines taken in place; each folder's name is kept once.
std::optional<TreeCatalogue> catalogueFromDatabase(DistributionTree const& tree) {
  std::string text;
  {
    std::ifstream database(tree.root.parent_path() / "ls-R", std::ios::binary | std::ios::ate);
    if (!database.is_open()) {
      return std::nullopt;
    }
    auto const size = static_cast<std::streamoff>(database.tellg());
    if (size <= 0) {
      return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(size));
    database.seekg(0);
    if (!database.read(text.data(), size)) {
      return std::nullopt;
    }
  }
  if (text.rfind("% ls-R", 0) != 0) {
    return std::nullopt;
  }
  std::string const top = "./" + tree.root.filename().string() + "/";
  TreeCatalogue catalogue;
  bool inSubtree = false; // the current section's folder is one of the subtrees'
  std::string_view const all(text);
  bool const withReturns = all.find('\r') != std::string_view::npos; // lines end in "\r\n"
  std::size_t start = all.find('\n');
  while (start != std::string_view::npos && start < all.size()) {
    ++start;
    std::size_t end = all.find('\n', start);
    std::string_view line = all.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end;
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (!line.empty() && line.back() == ':') {
      inSubtree = false;
      std::string_view const path = line.substr(0, line.size() - 1);
      if (path.substr(0, top.size()) == top) {
        std::string_view const below = path.substr(top.size());
        for (std::string const& subtree : tree.subtrees) {
          if (below == subtree || (below.size() > subtree.size() && below.substr(0, subtree.size()) == subtree &&
                                   below[subtree.size()] == '/')) {
            catalogue.folders.push_back("/" + std::string(below));
            inSubtree = true;
            break;
          }
        }
      }
      if (!inSubtree && !withReturns) {
        // On to the blank line that ends the folder's names, without looking at them: most of
        // a large database is folders outside the searched subtrees.
        start = all.find("\n\n", start);
      }
    } else if (!line.empty() && inSubtree) {
      catalogue.names.emplace_back(std::string(line), static_cast<std::uint32_t>(catalogue.folders.size() - 1));
    }
  }
  return catalogue;
}

// The catalogue of a tree: from its file database, else by walking it.
TreeCatalogue catalogueOf(DistributionTree const& tree) {
  if (std::optional<TreeCatalogue> fromDatabase = catalogueFromDatabase(tree)) {
    return std::move(*fromDatabase);
  }
  TreeCatalogue catalogue;
  catalogue.folders = tree.walk();
  for (std::size_t k = 0; k < catalogue.folders.size(); ++k) {
    if (auto const listing = tree.provider->listingOf(catalogue.folders[k])) {
      for (std::string const& name : *listing) {
        catalogue.names.emplace_back(name, static_cast<std::uint32_t>(k));
      }
    }
  }
  return catalogue;
}

DistributionTree distributionTree(std::string const& found, char const* top,
                                  std::vector<std::string> const& subtrees, bool deferWalk = false) {
  DistributionTree result;
  std::filesystem::path tree = std::filesystem::path(found).parent_path();
  while (!tree.empty() && tree != tree.root_path() && tree.filename() != top) {
    tree = tree.parent_path();
  }
  std::error_code ec;
  if (found.empty() || tree.filename() != top || !std::filesystem::is_directory(tree, ec)) {
    return result;
  }
  result.root = tree;
  result.provider = std::make_shared<hxt::FileSystemFSProxy>();
  (void)result.provider->safeInit(hxc::String(tree.string()),
                                  hxt::FileSystemFSProxy::EListingPolicy::KeepListings);
  result.subtrees = subtrees;
  if (!deferWalk) {
    hxt::SearchPaths::Folders walked = result.walk();
    result.folders.insert(result.folders.end(), walked.begin(), walked.end());
  }
  return result;
}

// The trees that were found, each root once.
std::vector<DistributionTree> distinctTrees(std::vector<DistributionTree> trees) {
  std::vector<DistributionTree> distinct;
  for (DistributionTree& tree : trees) {
    bool const seen = std::any_of(distinct.begin(), distinct.end(),
                                  [&](DistributionTree const& other) { return other.root == tree.root; });
    if (!tree.root.empty() && !seen) {
      distinct.push_back(std::move(tree));
    }
  }
  return distinct;
}

// Appends the folders the list does not hold yet, in their order; `held` holds the list's
// folders, and those appended.
void appendFolders(hxt::SearchPaths::Folders& list, std::unordered_set<std::string>& held,
                   hxt::SearchPaths::Folders const& more) {
  for (std::string const& folder : more) {
    if (held.insert(folder).second) {
      list.push_back(folder);
    }
  }
}

void appendFolders(hxt::SearchPaths::Folders& list, hxt::SearchPaths::Folders const& more) {
  std::unordered_set<std::string> held(list.begin(), list.end());
  appendFolders(list, held, more);
}


// The trees' font folders ("/tfm/public/cm" ...) as a tree of their components, for asking the
// providers about them a branch at a time.
struct FolderTree {
  struct Node {
    std::string path;            // "/tfm/public"
    bool listed = false;         // one of the folders, not only above some
    std::vector<std::size_t> children;
  };
  std::vector<Node> nodes; // the roots first ("/tfm", "/vf" ...), children after their parents
  std::size_t roots = 0;

  explicit FolderTree(hxt::SearchPaths::Folders const& folders) {
    std::unordered_map<std::string, std::size_t> places;
    std::vector<std::string> absolute;
    for (std::string const& folder : folders) {
      if (folder.size() > 1 && folder.front() == '/') {
        absolute.push_back(folder);
      }
    }
    // Every root first, so that the roots are the first nodes.
    for (std::string const& folder : absolute) {
      std::string root = folder.substr(0, folder.find('/', 1));
      if (places.emplace(root, nodes.size()).second) {
        nodes.push_back(Node{std::move(root), false, {}});
      }
    }
    roots = nodes.size();
    for (std::string const& folder : absolute) {
      std::size_t parent = places.at(folder.substr(0, folder.find('/', 1)));
      for (std::size_t end = folder.find('/', 1); end != std::string::npos;) {
        std::size_t const next = folder.find('/', end + 1);
        std::string path = folder.substr(0, next);
        auto [place, added] = places.emplace(path, nodes.size());
        if (added) {
          nodes[parent].children.push_back(nodes.size());
          nodes.push_back(Node{std::move(path), false, {}});
        }
        parent = place->second;
        end = next;
      }
      nodes[parent].listed = true;
    }
  }
};

// The distribution's trees and their providers, made once (make) from kpsewhich's answers, when
// ensure is first called.
struct DistributionTrees {
  std::function<void()> make;
  std::vector<DistributionTree> fontTrees;
  // Which font folders hold a name: the distribution's file databases kept on the disk as a
  // table read in place (the same time and memory however many fonts are installed), else the
  // index of the trees' catalogues (walked when a tree has no database).
  std::shared_ptr<hxt::TreeNameDatabase> fontDatabase;
  hxt::SearchPaths::NameIndex fontIndex;
  std::vector<DistributionTree> inputTrees;
  hxt::SearchPaths::Folders fontFolders{"."}; // the file's folder, then the font trees' folders
  std::shared_ptr<FolderTree const> fontFolderTree; // the same as a tree
  std::vector<std::shared_ptr<hxt::FileSystemProxyProvider>> providers; // font trees, then macro trees

  void ensure() {
    std::call_once(_once, [this] {
      make();
      _made = true;
    });
  }
  [[nodiscard]] bool made() const { return _made; }

private:
  std::once_flag _once;
  std::atomic<bool> _made{false};
};

// The distribution's trees' providers in their order, in the place they hold among the
// providers, made when a request first gets to them.
class DeferredTreesProvider final : public hxt::FileSystemProxyProvider {
public:
  explicit DeferredTreesProvider(std::shared_ptr<DistributionTrees> trees) : _trees(std::move(trees)) {}

  hxt::ProxyReadResult readFileAtPath(hxc::String const& path) override {
    return _first([&](hxt::FileSystemProxyProvider& provider) { return provider.readFileAtPath(path); });
  }
  std::shared_ptr<hxt::ProxyWriteFile> writeFileForPath(hxc::String const& path, bool truncate) override {
    return _first([&](hxt::FileSystemProxyProvider& provider) { return provider.writeFileForPath(path, truncate); });
  }
  std::shared_ptr<hxt::FSProxyMetadata> metadataAtPath(hxc::String const& path) override {
    return _first([&](hxt::FileSystemProxyProvider& provider) { return provider.metadataAtPath(path); });
  }
  std::shared_ptr<hxt::ProxyCallbackFileProvider> providerForId(hxt::ProxyCallbackFileRestorationId const& id) override {
    return _first([&](hxt::FileSystemProxyProvider& provider) { return provider.providerForId(id); });
  }
  // The trees never change during a run (their providers have no observable either).
  std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override { return nullptr; }
  void resetForRun() override {
    if (_trees->made()) { // trees not made yet have nothing to forget
      for (auto const& provider : _trees->providers) {
        provider->resetForRun();
      }
    }
  }
  bool mayServeBelow(std::string_view folder, std::string_view name) override {
    _trees->ensure();
    return std::any_of(_trees->providers.begin(), _trees->providers.end(),
                       [&](auto const& provider) { return provider->mayServeBelow(folder, name); });
  }

private:
  // The first answer that is not empty, asking the trees' providers in order.
  template <typename Ask> auto _first(Ask const& ask) -> decltype(ask(std::declval<hxt::FileSystemProxyProvider&>())) {
    _trees->ensure();
    for (auto const& provider : _trees->providers) {
      auto answer = ask(*provider);
      if (_isAnswer(answer)) {
        return answer;
      }
    }
    return {};
  }
  static bool _isAnswer(hxt::ProxyReadResult const& result) { return result.file != nullptr; }
  template <typename T> static bool _isAnswer(std::shared_ptr<T> const& answer) { return answer != nullptr; }

  std::shared_ptr<DistributionTrees> _trees;
};

// The engine's default rewrites of the mode, as this tool's folders see them: the packed tree's
// "tex" folder stands for the distribution's macro trees on the side of the request (the
// candidate under which the walk finds the file that kpsewhich found) and for our own macro
// folder's root on the side of the file served. A rewritten file that the distribution does not
// have needs no rewrite.
hxt::PathRewrites toolPathRewrites(bool unicodeMode, std::vector<std::string> const& found,
                                   std::vector<DistributionTree> const& inputTrees) {
  hxt::PathRewrites rewrites;
  hxt::PathRewrites const defaults = hxt::PathRewrites::defaultPathRewrites(unicodeMode);
  for (auto const& [from, to] : defaults.entries()) {
    std::string const name = from.lastPathComponent().getStdString();
    for (std::string const& path : found) {
      if (std::filesystem::path(path).filename() != name) {
        continue;
      }
      for (DistributionTree const& tree : inputTrees) {
        std::filesystem::path const relative = std::filesystem::path(path).lexically_relative(tree.root);
        if (!relative.empty() && *relative.begin() != "..") {
          rewrites.add(hxc::String("/" + relative.string()),
                       hxc::String("./" + to.lastPathComponent().getStdString()));
          break;
        }
      }
    }
  }
  return rewrites;
}

// Which folders hold each name, from the trees' catalogues; a folder is named once per name.
hxt::SearchPaths::NameIndex catalogueIndex(std::vector<TreeCatalogue> const& catalogues) {
  hxt::SearchPaths::NameIndex index;
  std::size_t names = 0;
  for (TreeCatalogue const& catalogue : catalogues) {
    names += catalogue.names.size();
  }
  index.reserve(names);
  for (TreeCatalogue const& catalogue : catalogues) {
    for (auto const& [name, folderIndex] : catalogue.names) {
      std::string const& folder = catalogue.folders[folderIndex];
      std::vector<std::string>& holders = index[name];
      if (std::find(holders.begin(), holders.end(), folder) == holders.end()) {
        holders.push_back(folder);
      }
    }
  }
  return index;
}

// Whether the provider may serve some candidate of the name below the node: the name in one of
// the folders, or in a class folder of one ("<folder>/tfm/<name>"). A branch the provider serves
// nothing below is left at once.
bool mayServeCandidate(hxt::FileSystemProxyProvider& provider, FolderTree const& tree, std::size_t node,
                       std::string_view name) {
  FolderTree::Node const& at = tree.nodes[node];
  if (!provider.mayServeBelow(at.path, name)) {
    return false;
  }
  if (at.listed) {
    std::string path = at.path + "/" + std::string(name);
    if (provider.mayServeBelow(path, name)) {
      return true;
    }
    for (char const* classFolder : hxt::SearchPaths::classFolderNames()) {
      path = at.path + "/" + classFolder + "/" + std::string(name);
      if (provider.mayServeBelow(path, name)) {
        return true;
      }
    }
  }
  return std::any_of(at.children.begin(), at.children.end(),
                     [&](std::size_t child) { return mayServeCandidate(provider, tree, child, name); });
}

// Whether the font trees' index (made from their catalogues) still answers as asking every
// folder would: the trees do not change during a run, so only another provider can serve a path
// below their folders, and each provider says itself whether it may (a write layer holding such
// a path, a document folder with a "tfm" folder of its own, the system's fonts, whose folder has
// a "type1" of its own, a disk whose root has one). The trees' own providers (`trees`) are the
// index's; `folders` gives the trees' folders as a tree.
hxt::SearchPaths::IndexCheck fontIndexCheck(std::vector<std::shared_ptr<hxt::FileSystemProxyProvider>> providers,
                                            std::vector<std::shared_ptr<hxt::FileSystemProxyProvider>> const& trees,
                                            std::function<FolderTree const&()> folders) {
  std::erase_if(providers, [&](auto const& provider) {
    return std::find(trees.begin(), trees.end(), provider) != trees.end();
  });
  return [providers = std::move(providers), folders = std::move(folders)](std::string_view name) {
    FolderTree const& tree = folders();
    for (auto const& provider : providers) {
      for (std::size_t root = 0; root < tree.roots; ++root) {
        if (mayServeCandidate(*provider, tree, root, name)) {
          return hxt::SearchPaths::EIndexState::Unusable;
        }
      }
    }
    return hxt::SearchPaths::EIndexState::Current;
  };
}

} // namespace

// kpsewhich runs in the root folder: started in the tool's current folder, it would find a copy
// of one of these names there first ("./plain.tex"), and no distribution tree lies above that.
// Its answers are kept in the user's caches folder for the next start while they hold.
TexToolSetup::TexToolSetup()
    : _kpsewhich(std::make_shared<KpsewhichQuery>(
          std::vector<std::string>{"cmr10.tfm", "ec-lmr10.tfm", "pdftex.map", "plain.tex", "lmodern.sty",
                                   "language.dat", hxt::PathRewrites::kInputencName,
                                   hxt::PathRewrites::kFontspecName, "glyphtounicode.tex"},
          std::vector<std::string>{}, KpsewhichAnswerCache::defaultFolder(), std::filesystem::path("/"))) {}

TexToolSetup::~TexToolSetup() {
  if (_flusher.joinable()) {
    uint64_t const one = 1;
    while (::write(_flusherStop, &one, sizeof one) < 0 && errno == EINTR) {
    }
    _flusher.join();
  }
  if (_flusherStop >= 0) {
    ::close(_flusherStop);
  }
}

void TexToolSetup::flushWrites() {
  if (_proxy) {
    _proxy->flushWrites();
  }
}

void TexToolSetup::_startFlusher() {
  // Often enough that a transcript looked at while the run waits, loops or is killed shows
  // everything but the last fraction of a second; seldom enough to cost nothing.
  constexpr int kIntervalMilliseconds = 200;
  _flusherStop = ::eventfd(0, EFD_CLOEXEC);
  if (_flusherStop < 0) {
    return; // no flusher: the transcripts reach the disk as their blocks fill, and at the end
  }
  // The transcripts are flushed on their own, never through the proxy: the run takes the proxy's
  // mutex for every lookup, and a flusher waiting for it would make the run wake it each time.
  _flusher = std::thread([stop = _flusherStop, transcripts = _transcripts] {
    ::pollfd signalled{stop, POLLIN, 0};
    for (;;) {
      int const ready = ::poll(&signalled, 1, kIntervalMilliseconds);
      if (ready == 0) {
        transcripts->flushOpen();
      } else if (ready > 0 || errno != EINTR) {
        return; // stopped (or the descriptor failed: the run's end flushes the transcripts)
      }
    }
  });
}

std::string TexToolSetup::distributionGlyphListPath() {
  std::vector<std::string> const& found = _kpsewhich->found();
  return found.size() > 8 ? found[8] : std::string();
}

std::filesystem::path TexToolSetup::resourcesFolder() {
  std::error_code ec;
  std::filesystem::path const self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self.parent_path() / "resources";
}

void TexToolSetup::useLargePagesForTheHeap() {
  constexpr std::size_t kLargePage = std::size_t(2) << 20;
  constexpr std::size_t kHeapStep = std::size_t(256) << 20;
  // The heap then grows by 256 MiB at a time (only address space until touched), keeps blocks
  // up to 32 MiB, and never shrinks back while the process runs.
  if (::mallopt(M_TOP_PAD, static_cast<int>(kHeapStep)) == 0 ||
      ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(std::size_t(32) << 20)) == 0 ||
      ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::size_t(1) << 30)) == 0) {
    return;
  }
  // A block larger than the heap's free top makes the heap grow now, by the step; the grown
  // part, untouched so far, is then asked to be backed by large pages.
  auto const before = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  void* volatile probe = std::malloc(2 * kLargePage); // volatile: the pair is not optimised away
  auto const after = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  std::free(probe);
  std::uintptr_t const start = (before + kLargePage - 1) / kLargePage * kLargePage;
  std::uintptr_t const end = after / kLargePage * kLargePage;
  if (end > start) {
    (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  }
}

std::shared_ptr<hxc::Data> TexToolSetup::readFormat(std::string const& name,
                                                    std::filesystem::path const& documentFolder,
                                                    std::string* problem, bool mapped) {
  std::error_code ec;
  std::filesystem::path formatPath(name);
  if (!std::filesystem::is_regular_file(formatPath, ec) && formatPath.is_relative()) {
    // A bare name: beside the file, then among the formats built with the programs.
    for (std::filesystem::path const& candidate :
         {documentFolder / formatPath, resourcesFolder() / "formats" / formatPath}) {
      if (std::filesystem::is_regular_file(candidate, ec)) {
        formatPath = candidate;
        break;
      }
    }
  }
  // Read whole, in one request, into memory of its own (Data::readFile), or mapped: a format is
  // tens of megabytes, read at every start of the tool.
  hxc::String const path(formatPath.string());
  std::shared_ptr<hxc::Data> format = mapped ? hxc::Data::mapFile(path) : hxc::Data::readFile(path);
  if (!format) {
    if (problem) {
      *problem = "cannot read the format " + name;
    }
    return nullptr;
  }
  return format;
}

std::shared_ptr<hxc::BaseError<>> TexToolSetup::setUp(
    std::filesystem::path const& documentFolder, bool unicodeMode, std::shared_ptr<hxc::Data> format,
    std::shared_ptr<FileSystemProxyProvider> sourceOverlay) {
  layer = std::make_shared<hxt::ReadWriteFileSystemProxy>();
  auto folderProvider = std::make_shared<hxt::FileSystemFSProxy>();
  auto imageSizes = std::make_shared<hxt::ImageSizeCache>();
  auto boundingBoxes = std::make_shared<hxt::BoundingBoxProvider>();
  // The distribution's trees come from kpsewhich's answers. A run of the pdfTeX-like engine
  // needs no rewrite made from them, so it waits for them only when a lookup first gets to the
  // trees: kpsewhich then runs while the engine reads its format. The Unicode engine's rewrites
  // are made from them, so it waits now.
  auto distribution = std::make_shared<DistributionTrees>();
  distribution->make = [distribution = distribution.get(), kpsewhich = _kpsewhich, unicodeMode] {
    std::vector<std::string> const& found = kpsewhich->found();
    // The font trees: metrics, virtual fonts, the Type 1 fonts that draw them and their
    // encodings (the distribution's own tree and Debian's tree of separately packaged fonts); the
    // font map (pdftex.map) may lie in a tree of its own (the system's generated maps).
    std::vector<std::string> const fontFolders{"tfm", "vf", "type1", "enc"};
    // Their folders come from the distribution's file databases: one file read for each tree,
    // where walking them would read every folder, thousands once a large font collection is
    // installed.
    distribution->fontTrees = distinctTrees({
        distributionTree(found[0], "fonts", fontFolders, /*deferWalk=*/true),
        distributionTree(found[1], "fonts", fontFolders, /*deferWalk=*/true),
        distributionTree(found[2], "fonts", {"map"}, /*deferWalk=*/true),
    });
    std::vector<hxt::TreeNameDatabase::Source> sources;
    for (DistributionTree const& tree : distribution->fontTrees) {
      sources.push_back({tree.root.parent_path() / "ls-R", "./" + tree.root.filename().string() + "/", tree.subtrees});
    }
    std::filesystem::path const caches = KpsewhichAnswerCache::defaultFolder();
    distribution->fontDatabase =
        hxt::TreeNameDatabase::open(sources, caches.empty() ? caches : caches.parent_path() / "trees");
    if (distribution->fontDatabase) {
      appendFolders(distribution->fontFolders, distribution->fontDatabase->folders());
    } else {
      std::vector<TreeCatalogue> catalogues;
      for (DistributionTree const& tree : distribution->fontTrees) {
        catalogues.push_back(catalogueOf(tree));
        appendFolders(distribution->fontFolders, catalogues.back().folders);
      }
      distribution->fontIndex = catalogueIndex(catalogues);
    }
    // The macro trees: the distribution's plain, generic and LaTeX trees, Debian's tree of
    // separately packaged macros, and the system's generated configuration (language.dat). They
    // are walked only when a lookup first gets past the file's folder and our own macros.
    // The Unicode engine also searches the trees of XeTeX's own macros, first, as the
    // distribution's lookup does for xetex and xelatex.
    std::vector<std::string> const macroSubtrees =
        unicodeMode ? std::vector<std::string>{"xelatex", "xetex", "plain", "generic", "latex"}
                    : std::vector<std::string>{"plain", "generic", "latex"};
    distribution->inputTrees = distinctTrees({
        distributionTree(found[3], "tex", macroSubtrees, /*deferWalk=*/true),
        distributionTree(found[4], "tex", {"generic", "latex"}, /*deferWalk=*/true),
        distributionTree(found[5], "tex", {"generic"}, /*deferWalk=*/true),
    });
    distribution->fontFolderTree = std::make_shared<FolderTree const>(distribution->fontFolders);
    for (std::vector<DistributionTree> const* trees : {&distribution->fontTrees, &distribution->inputTrees}) {
      for (DistributionTree const& tree : *trees) {
        distribution->providers.push_back(tree.provider);
      }
    }
  };
  bool const deferDistribution = !unicodeMode;
  if (!deferDistribution) {
    distribution->ensure();
  }
  // Our own macro files (the drivers of the engine's specials, the format's set-up files), found
  // before the distribution's files of the same name.
  DistributionTree const ownTree = distributionTree((resourcesFolder() / "tex" / ".").string(), "tex", {});
  // The system's OpenType and TrueType fonts (those fontconfig finds by name), where a native font
  // given by its file ("[DejaVuSans.ttf]") is looked for after the distribution's, as xetex does.
  DistributionTree const systemFonts =
      distributionTree("/usr/share/fonts/.", "fonts", {"opentype", "truetype"}, /*deferWalk=*/true);
  // The file's folder, then (deferred) the font trees' folders.
  hxt::SearchPaths::Folders const fontFolderList{"."};
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  std::vector<std::shared_ptr<hxt::FileSystemProxyProvider>> proxyProviders;
  std::vector<std::shared_ptr<hxt::FileSystemProxyProvider>> treeProviders; // the distribution's trees
  auto paths = std::make_shared<hxt::SearchPaths>();
  fileAccessSet = std::make_shared<hxt::FileAccessSet>();
  std::shared_ptr<hxc::BaseError<>> error = layer->safeInit();
  if (!error) {
    // The run reads its folder through kept listings too: what the run writes goes to the
    // layer, so the folder changes under the run only by another program's hand.
    error = folderProvider->safeInit(hxc::String(documentFolder.string()),
                                     hxt::FileSystemFSProxy::EListingPolicy::KeepListings);
    // A link in the document's folder never leads a run's writes elsewhere on the disk, and
    // what the run reads follows the read rule.
    folderProvider->confineToFolder();
  }
  if (!error) {
    // The layer first: what the run writes is read back from there.
    std::vector<std::shared_ptr<hxt::FileSystemProxyProvider>> providers{layer};
    if (sourceOverlay) {
      providers.push_back(std::move(sourceOverlay));
    }
    providers.push_back(folderProvider);
    if (!ownTree.root.empty()) {
      providers.push_back(ownTree.provider);
    }
    if (deferDistribution) {
      treeProviders.push_back(std::make_shared<DeferredTreesProvider>(distribution));
    } else {
      treeProviders = distribution->providers;
    }
    providers.insert(providers.end(), treeProviders.begin(), treeProviders.end());
    if (!systemFonts.root.empty()) {
      providers.push_back(systemFonts.provider);
    }
    // Last, what the document names beyond its folder: absolute paths and "../", as pdfTeX
    // reads them, under the read rule.
    auto disk = std::make_shared<hxt::FileSystemFSProxy>();
    (void)disk->safeInit(hxc::String());
    providers.push_back(std::make_shared<hxt::DocumentDiskProvider>(disk, documentFolder.string()));
    // Images are measured through the same providers; the graphics driver reads their sizes
    // from "<image>.bb" files that the bounding-box provider makes up in front of all others.
    error = imageSizes->init(providers);
    if (!error) {
      error = boundingBoxes->init(imageSizes);
    }
    providers.insert(providers.begin(), boundingBoxes);
    if (!formatFolder.empty()) {
      _formatFiles = std::make_shared<FormatFileProvider>(formatFolder);
      providers.insert(providers.begin(), _formatFiles);
    }
    if (!liveTranscriptFolder.empty()) {
      _transcripts = std::make_shared<LiveTranscriptProvider>(liveTranscriptFolder);
      providers.insert(providers.begin(), _transcripts);
    }
    if (!error) {
      error = proxy->init(providers);
    }
    proxyProviders = providers;
    if (!outputFolder.empty()) {
      proxy->setWriteCheck(hxt::writeCheckBelow({outputFolder}));
    }
    _proxy = proxy;
    if (!error && _transcripts && !_flusher.joinable()) {
      _startFlusher();
    }
  }
  if (!error) {
    // Without the trees yet, no rewrite: the pdfTeX-like engine's defaults have none.
    error = paths->safeInit(proxy, imageSizes, fontFolderList, {"."}, {"."},
                            deferDistribution ? hxt::PathRewrites{}
                                              : toolPathRewrites(unicodeMode, _kpsewhich->found(),
                                                                 distribution->inputTrees));
  }
  if (!error) {
    // The font trees' folders, after the file's folder, once the trees are there. Hundreds of
    // folders (thousands with a large font collection), each asked for every metric, virtual
    // font and Type 1 font the run looks up: a lookup asks only those that the trees'
    // catalogues say hold the name.
    hxt::SearchPaths::NameLookup lookup = [distribution](std::string_view name) {
      distribution->ensure();
      if (distribution->fontDatabase) {
        return distribution->fontDatabase->holders(name);
      }
      auto const found = distribution->fontIndex.find(std::string(name));
      return found == distribution->fontIndex.end() ? std::vector<std::string>{} : found->second;
    };
    paths->setDeferredFolders(
        hxt::ESearchPathSet::Fonts,
        [distribution] {
          distribution->ensure();
          return hxt::SearchPaths::Folders(distribution->fontFolders.begin() + 1, distribution->fontFolders.end());
        },
        std::move(lookup),
        fontIndexCheck(proxyProviders, treeProviders, [distribution]() -> FolderTree const& {
          distribution->ensure();
          return *distribution->fontFolderTree;
        }));
  }
  if (!error) {
    // The macro trees, then the OpenType and TrueType fonts of the font trees and of the system,
    // among which native fonts given by their file ("[lmroman10-regular.otf]",
    // "[DejaVuSans.ttf]") are looked for, as xetex does. None when the distribution has no macro
    // tree.
    // Thousands of folders: a lookup asks only those that the trees' file databases (kept as a
    // table read in place, see TreeNameDatabase) say hold the name; the system's fonts, which
    // have no such database, and any tree without one, through an index of their walk. Made at
    // once, the first time a lookup gets past our own folders.
    struct InputsIndex {
      std::shared_ptr<hxt::TreeNameDatabase> database; // the trees with a database, when all have one
      hxt::SearchPaths::NameIndex index;               // the rest
    };
    auto inputs = std::make_shared<InputsIndex>();
    paths->setDeferredFolders(
        hxt::ESearchPathSet::TexInputs,
        [distribution, systemFonts, inputs] {
          distribution->ensure();
          hxt::SearchPaths::Folders folders;
          if (distribution->inputTrees.empty()) {
            return folders;
          }
          std::vector<DistributionTree> trees = distribution->inputTrees;
          for (DistributionTree tree : distribution->fontTrees) {
            tree.subtrees = {"opentype", "truetype"};
            trees.push_back(std::move(tree));
          }
          std::vector<hxt::TreeNameDatabase::Source> sources;
          for (DistributionTree const& tree : trees) {
            sources.push_back({tree.root.parent_path() / "ls-R", "./" + tree.root.filename().string() + "/", tree.subtrees});
          }
          std::filesystem::path const caches = KpsewhichAnswerCache::defaultFolder();
          inputs->database = hxt::TreeNameDatabase::open(sources, caches.empty() ? caches : caches.parent_path() / "trees");
          std::vector<TreeCatalogue> catalogues;
          std::unordered_set<std::string> held;
          if (inputs->database) {
            appendFolders(folders, held, inputs->database->folders());
            trees.clear();
          }
          if (!systemFonts.root.empty()) {
            trees.push_back(systemFonts);
          }
          for (DistributionTree const& tree : trees) {
            catalogues.push_back(catalogueOf(tree));
            appendFolders(folders, held, catalogues.back().folders);
          }
          inputs->index = catalogueIndex(catalogues);
          return folders;
        },
        hxt::SearchPaths::NameLookup([inputs](std::string_view name) {
          std::vector<std::string> holders;
          if (inputs->database) {
            holders = inputs->database->holders(name);
          }
          auto const found = inputs->index.find(std::string(name));
          if (found != inputs->index.end()) {
            holders.insert(holders.end(), found->second.begin(), found->second.end());
          }
          return holders;
        }),
        nullptr);
  }
  if (!error) {
    error = fileAccessSet->safeInit(paths);
  }
  hxt::HXTexConfig config;
  config.fileAccessSet = fileAccessSet;
  config.unicodeMode = unicodeMode;
  config.format = format;
  core = std::make_shared<hxt::HXTexCore>();
  if (!error) {
    error = core->init(config);
  }
  return error;
}

std::vector<std::pair<std::filesystem::path, std::string>> TexToolSetup::commitFormatFiles() {
  return _formatFiles ? _formatFiles->commit() : std::vector<std::pair<std::filesystem::path, std::string>>{};
}

uint64_t pageShowingLine(NodeDocument const& document, std::string const& fileName, uint64_t line) {
  std::uint32_t const fileId = document.idForFileName(hxc::String(fileName));
  std::vector<std::shared_ptr<PageNode>> const& pages = document.pages();
  for (size_t index = 0; index < pages.size(); ++index) {
    for (SyncRect const& rect : pages[index]->syncRects()) {
      // Sync areas count lines from 0, as the line asked.
      if (rect.fileId == fileId && fileId != 0 && rect.lineNumber >= line) {
        return index;
      }
    }
  }
  return pages.empty() ? 0 : pages.size() - 1;
}

} // namespace hxt::tool
