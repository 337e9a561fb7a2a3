// hxt-tex: runs one job of the engine over a file, as `pdftex -ini` (or `pdftex -fmt=...`)
// would, and writes the files the run wrote (its transcript above all, the format of an
// initialisation run that ends with \dump, "<job>.dgst", and the pages it shipped out,
// "<job>.pdf") next to the file or into --output-dir.
//
//   hxt-tex [--ini | --fmt FORMAT.dgst] [--etex] [--unicode] [--no-statistics]
//           [--output-dir DIR] file.tex
//
// --ini runs an initialisation job; --fmt starts the job from a format written by such a job
// (the engine of the same character mode). Input files are found in the file's folder, then in
// the installed distribution's plain and generic TeX trees (plain.tex, hyphen.tex); fonts in the
// file's folder and the distribution's font trees (metric files, Type 1 fonts, encodings and the
// font map that pdftex uses). A format that is not found where --fmt says, as a relative name,
// is looked for in the file's folder too.
//
// The run reads from the file's folder and writes into an in-memory layer, which is copied to
// the disk afterwards (each file replaced atomically); the process's current folder is never
// changed. The pages go through the PDF writer straight into "<job>.pdf", replaced atomically
// once the file is complete; a run that ships no page writes none and leaves an earlier one in
// place. As tex does, the tool then says "Output written on <job>.pdf (N pages)." (or repeats
// the engine's "No pages of output.") before the transcript's name. Like tex, the job keeps its statistics and debugging information, so
// \tracingassigns, \tracinggroups, \tracingrestores and \tracingstats trace; --no-statistics
// runs the job as the application does, with those traces silent. The exit code is the run's
// result code (0: the run ended well, 1: otherwise), 2 for a usage or set-up error.
// Single-threaded.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/system/FileUtilities.h"
#include "tex/files/BoundingBoxProvider.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/ImageSizeProvider.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/host/FileAccessSet.h"
#include "tex/host/HXTexConfig.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/TexJob.h"
#include "tex/host/TexResult.h"
#include "tex/host/TypesetIssue.h"
#include "tex/nodes/NodeDocument.h"
#include "tex/output/CGPDFNodeOutput.h"

namespace {

struct Arguments {
  bool ini = false;
  std::string format;
  bool etex = false;
  bool unicode = false;
  bool statistics = true;
  std::string outputDir;
  std::string file;
};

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
  std::vector<std::pair<std::string, std::string>> names; // (name, folder)
};

// The catalogue from the distribution's own file database ("ls-R" at the top of the tree's
// texmf root, which the distribution keeps up to date as packages come and go): one file read
// instead of some thousands of folders. Empty when the tree has none.
std::optional<TreeCatalogue> catalogueFromDatabase(DistributionTree const& tree) {
  std::ifstream database(tree.root.parent_path() / "ls-R");
  std::string line;
  if (!database.is_open() || !std::getline(database, line) || line.rfind("% ls-R", 0) != 0) {
    return std::nullopt;
  }
  std::string const top = "./" + tree.root.filename().string() + "/";
  TreeCatalogue catalogue;
  std::string folder; // the current section's folder, empty outside the subtrees
  while (std::getline(database, line)) {
    if (!line.empty() && line.back() == ':') {
      folder.clear();
      std::string const path = line.substr(0, line.size() - 1);
      if (path.rfind(top, 0) != 0) {
        continue;
      }
      std::string const below = path.substr(top.size());
      for (std::string const& subtree : tree.subtrees) {
        if (below == subtree || below.rfind(subtree + "/", 0) == 0) {
          folder = "/" + below;
          catalogue.folders.push_back(folder);
          break;
        }
      }
    } else if (!line.empty() && !folder.empty()) {
      catalogue.names.emplace_back(line, folder);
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
  for (std::string const& folder : catalogue.folders) {
    if (auto const listing = tree.provider->listingOf(folder)) {
      for (std::string const& name : *listing) {
        catalogue.names.emplace_back(name, folder);
      }
    }
  }
  return catalogue;
}

// Where kpsewhich finds each of the names (empty for a name it does not find), from one run of
// it: its search depends on the configuration, the environment and the user's own trees, so the
// tool asks it rather than guessing the installation's layout. It lists the files it finds in
// the order of the names, one a line. The program is started directly (no shell between) when
// the tool starts, and read when the trees are needed, so that it runs while the format is read.
class KpsewhichQuery {
public:
  explicit KpsewhichQuery(std::vector<char const*> names) : _names(std::move(names)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv{const_cast<char*>("kpsewhich")};
    for (char const* name : _names) {
      argv.push_back(const_cast<char*>(name));
    }
    argv.push_back(nullptr);
    if (::posix_spawnp(&_child, "kpsewhich", &actions, nullptr, argv.data(), environ) != 0) {
      _child = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (_child < 0) {
      ::close(fds[0]);
      return;
    }
    _output = fds[0];
  }
  KpsewhichQuery(KpsewhichQuery const&) = delete;
  KpsewhichQuery& operator=(KpsewhichQuery const&) = delete;
  ~KpsewhichQuery() { (void)found(); }

  // One path a name, in the order of the names; waits for the program the first time.
  std::vector<std::string> const& found() {
    if (_output < 0 && _child < 0) {
      _found.resize(_names.size());
      return _found;
    }
    std::string output;
    if (_output >= 0) {
      char buffer[4096];
      ssize_t count = 0;
      while ((count = ::read(_output, buffer, sizeof buffer)) != 0) {
        if (count < 0) {
          if (errno == EINTR) {
            continue;
          }
          break;
        }
        output.append(buffer, static_cast<std::size_t>(count));
      }
      ::close(_output);
      _output = -1;
    }
    if (_child >= 0) {
      int status = 0;
      while (::waitpid(_child, &status, 0) < 0 && errno == EINTR) {
      }
      _child = -1;
    }
    _found = matched(output);
    return _found;
  }

private:
  // A name that is not found has no line: each line goes to the next name it ends with.
  std::vector<std::string> matched(std::string const& output) const {
    std::vector<std::string> found(_names.size());
    std::size_t next = 0;
    std::size_t start = 0;
    while (start < output.size() && next < _names.size()) {
      std::size_t end = output.find('\n', start);
      end = end == std::string::npos ? output.size() : end;
      std::string line = output.substr(start, end - start);
      start = end + 1;
      while (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      if (line.empty()) {
        continue;
      }
      while (next < _names.size() && std::filesystem::path(line).filename() != _names[next]) {
        ++next;
      }
      if (next < _names.size()) {
        found[next++] = std::move(line);
      }
    }
    return found;
  }

  std::vector<char const*> _names;
  pid_t _child = -1;
  int _output = -1;
  std::vector<std::string> _found;
};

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

// Appends the folders the list does not hold yet, in their order.
void appendFolders(hxt::SearchPaths::Folders& list, hxt::SearchPaths::Folders const& more) {
  std::set<std::string> held(list.begin(), list.end());
  for (std::string const& folder : more) {
    if (held.insert(folder).second) {
      list.push_back(folder);
    }
  }
}

// The folder of the resources built with the programs ("resources" beside this program).
std::filesystem::path resourcesFolder() {
  std::error_code ec;
  std::filesystem::path const self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self.parent_path() / "resources";
}

// A written file's name as the closing lines show it: relative to the current folder when it
// lies inside it (tex names its files as it opened them), else in full.
std::string shownName(std::filesystem::path const& path) {
  std::error_code ec;
  std::filesystem::path const here = std::filesystem::current_path(ec);
  if (!ec) {
    std::filesystem::path const relative = path.lexically_relative(here);
    if (!relative.empty() && *relative.begin() != "..") {
      return relative.string();
    }
  }
  return path.string();
}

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

int usage(char const* message) {
  std::cerr << "hxt-tex: " << message << "\n"
            << "usage: hxt-tex [--ini | --fmt FORMAT.dgst] [--etex] [--unicode] [--no-statistics] "
               "[--output-dir DIR] file.tex"
            << std::endl;
  return 2;
}

bool parseArguments(int argc, char** argv, Arguments& arguments, std::string& problem) {
  for (int i = 1; i < argc; ++i) {
    std::string const argument = argv[i];
    if (argument == "--ini" || argument == "-ini") {
      arguments.ini = true;
    } else if (argument == "--fmt" || argument == "-fmt") {
      if (++i >= argc) {
        problem = "--fmt needs a format file";
        return false;
      }
      arguments.format = argv[i];
    } else if (argument.rfind("--fmt=", 0) == 0 || argument.rfind("-fmt=", 0) == 0) {
      arguments.format = argument.substr(argument.find('=') + 1);
    } else if (argument == "--etex" || argument == "-etex") {
      arguments.etex = true;
    } else if (argument == "--unicode") {
      arguments.unicode = true;
    } else if (argument == "--no-statistics") {
      arguments.statistics = false;
    } else if (argument == "--output-dir" || argument == "-output-directory") {
      if (++i >= argc) {
        problem = "--output-dir needs a folder";
        return false;
      }
      arguments.outputDir = argv[i];
    } else if (argument.rfind("--output-dir=", 0) == 0) {
      arguments.outputDir = argument.substr(std::strlen("--output-dir="));
    } else if (!argument.empty() && argument[0] == '-') {
      problem = "unknown option " + argument;
      return false;
    } else if (arguments.file.empty()) {
      arguments.file = argument;
    } else {
      problem = "only one file may be given";
      return false;
    }
  }
  if (arguments.file.empty()) {
    problem = "no file given";
    return false;
  }
  if (arguments.ini == !arguments.format.empty()) {
    problem = arguments.ini ? "--ini and --fmt exclude each other" : "a run needs --ini or --fmt";
    return false;
  }
  return true;
}

// A name of the write layer that stays inside the output folder when joined to it.
bool isSafeRelativeName(std::filesystem::path const& name) {
  if (name.empty() || name.is_absolute()) {
    return false;
  }
  for (auto const& part : name) {
    if (part == "..") {
      return false;
    }
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  std::string problem;
  if (!parseArguments(argc, argv, arguments, problem)) {
    return usage(problem.c_str());
  }
  std::error_code ec;
  std::filesystem::path const file = std::filesystem::absolute(arguments.file, ec);
  if (ec || !std::filesystem::is_regular_file(file, ec)) {
    return usage(("cannot read " + arguments.file).c_str());
  }
  std::filesystem::path const folder = file.parent_path();
  // The distribution's trees are looked for while the format is read.
  KpsewhichQuery kpsewhich({"cmr10.tfm", "ec-lmr10.tfm", "pdftex.map", "plain.tex", "lmodern.sty",
                            "language.dat", hxt::PathRewrites::kInputencName});
  std::filesystem::path const resources = resourcesFolder();
  std::shared_ptr<hxc::Data> format;
  if (!arguments.format.empty()) {
    std::filesystem::path formatPath(arguments.format);
    if (!std::filesystem::is_regular_file(formatPath, ec) && formatPath.is_relative()) {
      // A bare name: beside the file, then among the formats built with the programs.
      for (std::filesystem::path const& candidate : {folder / formatPath, resources / "formats" / formatPath}) {
        if (std::filesystem::is_regular_file(candidate, ec)) {
          formatPath = candidate;
          break;
        }
      }
    }
    std::ifstream in(formatPath, std::ios::binary);
    if (!in.is_open()) {
      return usage(("cannot read the format " + arguments.format).c_str());
    }
    // Read whole, in one request (a byte-by-byte stream copy costs milliseconds on a format).
    std::uintmax_t const size = std::filesystem::file_size(formatPath, ec); // fails for a folder
    if (!ec) {
      format = std::make_shared<hxc::Data>(nullptr, size); // the bytes are read into it
      in.read(reinterpret_cast<char*>(format->ptr()), static_cast<std::streamsize>(size));
    }
    if (ec || !in || in.peek() != std::char_traits<char>::eof()) {
      return usage(("cannot read the format " + arguments.format).c_str());
    }
  }
  std::filesystem::path const outputFolder =
      arguments.outputDir.empty() ? folder : std::filesystem::absolute(arguments.outputDir, ec);

  auto layer = std::make_shared<hxt::ReadWriteFileSystemProxy>();
  auto folderProvider = std::make_shared<hxt::FileSystemFSProxy>();
  auto imageSizes = std::make_shared<hxt::ImageSizeCache>();
  auto boundingBoxes = std::make_shared<hxt::BoundingBoxProvider>();
  // The font trees: metrics, virtual fonts, the Type 1 fonts that draw them and their
  // encodings (the distribution's own tree and Debian's tree of separately packaged fonts); the
  // font map (pdftex.map) may lie in a tree of its own (the system's generated maps).
  std::vector<std::string> const found = kpsewhich.found();
  std::vector<std::string> const fontFolders{"tfm", "vf", "type1", "enc"};
  std::vector<DistributionTree> fontTrees = distinctTrees({
      distributionTree(found[0], "fonts", fontFolders),
      distributionTree(found[1], "fonts", fontFolders),
      distributionTree(found[2], "fonts", {"map"}),
  });
  // The macro trees: the distribution's plain, generic and LaTeX trees, Debian's tree of
  // separately packaged macros, and the system's generated configuration (language.dat). They
  // are walked only when a lookup first gets past the file's folder and our own macros.
  std::vector<DistributionTree> inputTrees = distinctTrees({
      distributionTree(found[3], "tex", {"plain", "generic", "latex"}, /*deferWalk=*/true),
      distributionTree(found[4], "tex", {"generic", "latex"}, /*deferWalk=*/true),
      distributionTree(found[5], "tex", {"generic"}, /*deferWalk=*/true),
  });
  // Our own macro files (the drivers of the engine's specials, the format's set-up files), found
  // before the distribution's files of the same name.
  DistributionTree const ownTree = distributionTree((resources / "tex" / ".").string(), "tex", {});
  // The system's OpenType and TrueType fonts (those fontconfig finds by name), where a native font
  // given by its file ("[DejaVuSans.ttf]") is looked for after the distribution's, as xetex does.
  DistributionTree const systemFonts =
      distributionTree("/usr/share/fonts/.", "fonts", {"opentype", "truetype"}, /*deferWalk=*/true);
  hxt::SearchPaths::Folders fontFolderList{"."};
  for (DistributionTree const& tree : fontTrees) {
    appendFolders(fontFolderList, tree.folders);
  }
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  auto paths = std::make_shared<hxt::SearchPaths>();
  auto fileAccessSet = std::make_shared<hxt::FileAccessSet>();
  std::shared_ptr<hxc::BaseError<>> error = layer->safeInit();
  if (!error) {
    // The run reads its folder through kept listings too: what the run writes goes to the
    // layer, so the folder changes under the run only by another program's hand.
    error = folderProvider->safeInit(hxc::String(folder.string()),
                                     hxt::FileSystemFSProxy::EListingPolicy::KeepListings);
  }
  if (!error) {
    // The layer first: what the run writes is read back from there.
    std::vector<std::shared_ptr<hxt::FileSystemProxyProvider>> providers{layer, folderProvider};
    if (!ownTree.root.empty()) {
      providers.push_back(ownTree.provider);
    }
    for (std::vector<DistributionTree> const* trees : {&fontTrees, &inputTrees}) {
      for (DistributionTree const& tree : *trees) {
        providers.push_back(tree.provider);
      }
    }
    if (!systemFonts.root.empty()) {
      providers.push_back(systemFonts.provider);
    }
    // Images are measured through the same providers; the graphics driver reads their sizes
    // from "<image>.bb" files that the bounding-box provider makes up in front of all others.
    error = imageSizes->init(providers);
    if (!error) {
      error = boundingBoxes->init(imageSizes);
    }
    providers.insert(providers.begin(), boundingBoxes);
    if (!error) {
      error = proxy->init(providers);
    }
  }
  if (!error) {
    error = paths->safeInit(proxy, imageSizes, fontFolderList, {"."}, {"."},
                            toolPathRewrites(arguments.unicode, found, inputTrees));
  }
  if (!error && !inputTrees.empty()) {
    // The macro trees, then the OpenType and TrueType fonts of the font trees and of the system,
    // among which native fonts given by their file ("[lmroman10-regular.otf]",
    // "[DejaVuSans.ttf]") are looked for, as xetex does.
    std::vector<DistributionTree> trees = inputTrees;
    for (DistributionTree tree : fontTrees) {
      tree.subtrees = {"opentype", "truetype"};
      trees.push_back(std::move(tree));
    }
    if (!systemFonts.root.empty()) {
      trees.push_back(systemFonts);
    }
    // Thousands of folders: a lookup asks only those that the trees' catalogues say hold the
    // name. Both are made at once, the first time a lookup gets past our own folders.
    auto catalogues = std::make_shared<std::vector<TreeCatalogue>>();
    paths->setDeferredFolders(
        hxt::ESearchPathSet::TexInputs,
        [trees, catalogues] {
          hxt::SearchPaths::Folders folders;
          for (DistributionTree const& tree : trees) {
            catalogues->push_back(catalogueOf(tree));
            appendFolders(folders, catalogues->back().folders);
          }
          return folders;
        },
        [catalogues](hxt::SearchPaths::Folders const&) {
          hxt::SearchPaths::NameIndex index;
          for (TreeCatalogue const& catalogue : *catalogues) {
            for (auto const& [name, folder] : catalogue.names) {
              std::vector<std::string>& holders = index[name];
              if (std::find(holders.begin(), holders.end(), folder) == holders.end()) {
                holders.push_back(folder);
              }
            }
          }
          catalogues->clear();
          return index;
        });
  }
  if (!error) {
    error = fileAccessSet->safeInit(paths);
  }
  hxt::HXTexConfig config;
  config.fileAccessSet = fileAccessSet;
  config.unicodeMode = arguments.unicode;
  config.format = format;
  auto core = std::make_shared<hxt::HXTexCore>();
  if (!error) {
    error = core->init(config);
  }
  auto job = std::make_shared<hxt::TexJob>();
  if (!error) {
    error =
        job->init(hxc::String(file.string()),
                  arguments.statistics ? hxt::TexJob::kDebugAndStatisticsFlag : 0, 1, {}, nullptr);
  }
  if (error) {
    std::cerr << "hxt-tex: cannot set up the engine: " << error->message << std::endl;
    return 2;
  }
  core->_enterExtendedMode = arguments.etex;

  std::shared_ptr<hxt::TexResult> const result = core->execute(job);

  for (auto const& issue : result->issues) {
    std::cerr << "hxt-tex: " << hxt::TypesetIssueTypeString(issue->type()) << ": " << issue->text()
              << std::endl;
  }
  std::filesystem::create_directories(outputFolder, ec);
  std::filesystem::path transcript;
  bool engineSaidNoPages = false;
  for (hxc::String const& name : layer->allFiles()) {
    std::filesystem::path const relative(name.getStdString());
    auto data = layer->fileAtPath(name);
    if (!data) {
      continue;
    }
    if (!isSafeRelativeName(relative)) {
      // A name that would leave the output folder is never written; the user hears of it.
      std::cerr << "hxt-tex: not writing " << relative.string() << " outside "
                << outputFolder.string() << std::endl;
      continue;
    }
    std::filesystem::path const target = outputFolder / relative;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (auto const failure = hxc::writeAtomicallyToPath(data, hxc::String(target.string()))) {
      std::cerr << "hxt-tex: cannot write " << target.string() << ": " << failure->message
                << std::endl;
      return 2;
    }
    if (target.extension() == ".log") {
      transcript = target;
      std::string const text(reinterpret_cast<char const*>(data->ptr()), data->size());
      engineSaidNoPages = text.find("\nNo pages of output.") != std::string::npos;
    }
  }

  // The shipped pages, as "<job>.pdf" beside the transcript (the job is named after it).
  std::shared_ptr<hxt::NodeDocument> const document = result->createDocument();
  size_t const pages = document ? document->pages().size() : 0;
  if (pages > 0) {
    std::string const jobName =
        transcript.empty() ? file.stem().string() : transcript.stem().string();
    std::filesystem::path const pdf = outputFolder / (jobName + ".pdf");
    hxt::CGPDFNodeOutput output;
    std::shared_ptr<hxc::BaseError<>> failure =
        output.init(result->fileAccessSet ? result->fileAccessSet : fileAccessSet, pdf.string(),
                    hxt::Metadata{});
    if (!failure) {
      document->writeToOutput(output);
      failure = output.writeToDiskAndCleanup();
    }
    if (failure) {
      std::cerr << "hxt-tex: cannot write " << pdf.string() << ": " << failure->message << std::endl;
      return 2;
    }
    std::cout << "Output written on " << shownName(pdf) << " (" << pages
              << (pages == 1 ? " page" : " pages") << ")." << std::endl;
  } else if (engineSaidNoPages) {
    // The engine's closing message, which tex shows on the terminal too; a run that ended
    // before its closing (a fatal error) says nothing of the kind.
    std::cout << "No pages of output." << std::endl;
  }
  if (!transcript.empty()) {
    std::cout << "Transcript written on " << shownName(transcript) << "." << std::endl;
  }
  // Every file of the run is on the disk: the process ends here, its streams flushed, without
  // taking the engine's tables and caches apart piece by piece (the system reclaims them whole).
  int const exitCode = result->resultCode == 0 ? 0 : 1;
  hxc::cout.flush();
  hxc::cerr.flush();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(exitCode);
}
