// hxt-bibtex: runs one job of the engine's BibTeX on an .aux file, as `bibtex` would, and writes
// the .bbl and .blg files beside it.
//
//   hxt-bibtex [--trace] [--stats] [--line-length N] [--no-tree] job[.aux]
//
// Files are read through the search paths: the job's folder first, then the installed TeX
// distribution's styles and databases where kpsewhich finds them, unless --no-tree (its answers
// are kept in the user's caches folder and taken while they hold). What the job names beyond its
// folder is read as hxt-tex reads it (one folder up, at absolute paths, through links), but
// never a file whose name, as written or once its links are followed, passes through a name
// beginning with ".". What the run
// writes lands in an in-memory layer and is written to the disk atomically afterwards, so a
// stopped run leaves no half-written file; the process's working folder is never changed.
// The run's messages (its transcript without the statistics that --stats adds) are shown on the
// standard output as bibtex shows them, byte for byte, and the .bbl's lines are broken at 79
// columns unless --line-length says otherwise. Exit code as bibtex's: 0 for a run with no more
// than warnings, 2 when it reported errors, 3 when it stopped on a fatal error, 1 when it could
// not start (the .aux file cannot be read) or for a usage or set-up error. Single-threaded.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/Data.h"
#include "common/system/FileUtilities.h"
#include "tex/bibtex/Bibtex.h"
#include "tex/bibtex/BibtexJob.h"
#include "tex/bibtex/BibtexResult.h"
#include "tex/files/DocumentDiskProvider.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tools/KpsewhichAnswerCache.h"
#include "tools/KpsewhichQuery.h"

namespace {

struct Arguments {
  bool trace = false;
  bool stats = false;
  bool tree = true;
  int lineLength = 79; // bibtex's
  std::string job;
};

int usage(std::string const& message) {
  std::cerr << "hxt-bibtex: " << message << "\n"
            << "usage: hxt-bibtex [--trace] [--stats] [--line-length N] [--no-tree] job[.aux]" << std::endl;
  return 1;
}

// Whether a transcript line belongs to the closing statistics ("You've used N entries," and
// what follows, down to the built-in functions' call counts), which bibtex writes to its
// transcript only.
bool isBuiltInCountLine(std::string const& line) {
  std::size_t const dashes = line.find(" -- ");
  return dashes != std::string::npos && dashes > 0 && line.find(' ') == dashes &&
         line.find_first_not_of("0123456789", dashes + 4) == std::string::npos && line.size() > dashes + 4;
}

// Whether a transcript line names a nested .aux file ("A level-2 auxiliary file: b.aux"), which
// bibtex writes to its transcript only.
bool isNestedAuxLine(std::string const& line) {
  return line.rfind("A level-", 0) == 0 && line.find(" auxiliary file: ") != std::string::npos;
}

// The transcript as bibtex shows it on the terminal: everything but the closing statistics and
// the names of nested .aux files.
std::string terminalText(std::string_view transcript) {
  std::string shown;
  shown.reserve(transcript.size());
  bool inStatistics = false;
  std::size_t start = 0;
  while (start < transcript.size()) {
    std::size_t end = transcript.find('\n', start);
    end = end == std::string_view::npos ? transcript.size() : end + 1;
    std::string_view const line = transcript.substr(start, end - start);
    std::size_t const bareEnd = line.find_last_not_of("\r\n");
    std::string const bare(line.substr(0, bareEnd == std::string_view::npos ? 0 : bareEnd + 1));
    start = end;
    if (bare.rfind("You've used ", 0) == 0) {
      inStatistics = true;
      continue;
    }
    if (isNestedAuxLine(bare)) {
      continue;
    }
    if (inStatistics) {
      if (bare.rfind("(There w", 0) == 0 || (!isBuiltInCountLine(bare) && bare.rfind(" ", 0) != 0 &&
                                             bare.rfind("and the built_in", 0) != 0)) {
        inStatistics = false;
      } else {
        continue;
      }
    }
    shown += line;
  }
  if (!shown.empty() && shown.back() != '\n') {
    shown += '\n';
  }
  return shown;
}

bool parseArguments(int argc, char** argv, Arguments& arguments, std::string& problem) {
  for (int i = 1; i < argc; ++i) {
    std::string const argument = argv[i];
    if (argument == "--trace") {
      arguments.trace = true;
    } else if (argument == "--stats") {
      arguments.stats = true;
    } else if (argument == "--no-tree") {
      arguments.tree = false;
    } else if (argument == "--line-length") {
      if (++i >= argc) {
        problem = "--line-length needs a number";
        return false;
      }
      arguments.lineLength = std::atoi(argv[i]);
    } else if (!argument.empty() && argument[0] == '-') {
      problem = "unknown option " + argument;
      return false;
    } else if (arguments.job.empty()) {
      arguments.job = argument;
    } else {
      problem = "only one job may be given";
      return false;
    }
  }
  if (arguments.job.empty()) {
    problem = "no job given";
    return false;
  }
  return true;
}

// The names the job will look up in the distribution: the style and the databases that its
// .aux files (the job's, and those it inputs, in the job's folder) name, as the run asks for
// them (".bst" and ".bib" added; a name given with its extension is asked for as given too).
// Names with a folder part, and those in the job's folder (searched first), are left out.
std::vector<std::string> bibtexTreeNames(std::filesystem::path const& job) {
  constexpr std::string_view kStyleCommand = "\\bibstyle{";
  constexpr std::string_view kDataCommand = "\\bibdata{";
  constexpr std::string_view kInputCommand = "\\@input{";
  std::vector<std::string> names;
  std::filesystem::path const folder = job.parent_path();
  auto addName = [&](std::string name, char const* extension) {
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) {
      name.pop_back();
    }
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front()))) {
      name.erase(0, 1);
    }
    auto consider = [&](std::string const& candidate) {
      std::error_code ec;
      if (!candidate.empty() && candidate.find('/') == std::string::npos &&
          !std::filesystem::exists(folder / candidate, ec) &&
          std::find(names.begin(), names.end(), candidate) == names.end()) {
        names.push_back(candidate);
      }
    };
    consider(name + extension);
    if (name.ends_with(extension)) {
      consider(name);
    }
  };
  std::vector<std::filesystem::path> pending{std::filesystem::path(job.string() + ".aux")};
  std::vector<std::filesystem::path> seen;
  while (!pending.empty() && seen.size() < 64) {
    std::filesystem::path const aux = pending.back();
    pending.pop_back();
    if (std::find(seen.begin(), seen.end(), aux) != seen.end()) {
      continue;
    }
    seen.push_back(aux);
    std::ifstream in(aux, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      for (std::string_view const command : {kStyleCommand, kDataCommand, kInputCommand}) {
        std::size_t const at = line.find(command);
        if (at == std::string::npos) {
          continue;
        }
        std::size_t const first = at + command.size();
        std::size_t const close = line.find('}', first);
        std::string const argument = line.substr(first, close == std::string::npos ? std::string::npos : close - first);
        if (command == kStyleCommand) {
          addName(argument, ".bst");
        } else if (command == kDataCommand) {
          std::size_t start = 0;
          while (start <= argument.size()) {
            std::size_t const comma = std::min(argument.find(',', start), argument.size());
            addName(argument.substr(start, comma - start), ".bib");
            start = comma + 1;
          }
        } else {
          pending.push_back(folder / argument);
        }
      }
    }
  }
  return names;
}

// The installed distribution's styles and databases by bare name, where kpsewhich finds them.
// The names the job's .aux files announce are asked for in one run of kpsewhich, started when
// the provider is made; any other ".bst" or ".bib" name the run asks for is asked for on its
// own. Answers (found or not) are kept for the rest of the run, and the files are read through
// the disk's provider.
class BibtexTreeProvider final : public hxt::FileSystemProxyProvider {
public:
  BibtexTreeProvider(std::shared_ptr<hxt::FileSystemFSProxy> disk, std::vector<std::string> const& names)
      : _disk(std::move(disk)), _announced(std::make_unique<hxt::tool::KpsewhichQuery>(
                                    names, kOptions, _cacheFolder(), std::filesystem::path("/"))),
        _announcedNames(names) {}

  hxt::ProxyReadResult readFileAtPath(hxc::String const& path) override {
    std::string const full = _fullPath(path);
    return full.empty() ? hxt::ProxyReadResult{} : _disk->readFileAtPath(hxc::String(full));
  }
  std::shared_ptr<hxt::ProxyWriteFile> writeFileForPath(hxc::String const&, bool) override { return nullptr; }
  std::shared_ptr<hxt::FSProxyMetadata> metadataAtPath(hxc::String const& path) override {
    std::string const full = _fullPath(path);
    return full.empty() ? nullptr : _disk->metadataAtPath(hxc::String(full));
  }
  std::shared_ptr<hxt::ProxyCallbackFileProvider> providerForId(hxt::ProxyCallbackFileRestorationId const& id) override {
    std::string const full = _fullPath(id.path);
    if (full.empty()) {
      return nullptr;
    }
    hxt::ProxyCallbackFileRestorationId forwarded = id;
    forwarded.path = hxc::String(full);
    return _disk->providerForId(forwarded);
  }
  std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override { return nullptr; }
  // Bare ".bst" and ".bib" names only.
  bool mayServeBelow(std::string_view folder, std::string_view name) override {
    return !folder.starts_with('/') && (name.ends_with(".bst") || name.ends_with(".bib"));
  }

private:
  // kpsewhich's search as bibtex's: a file that the distribution's file databases do not list is
  // looked for on the disk too.
  inline static std::vector<std::string> const kOptions{"-must-exist"};

  // kpsewhich's answers are kept for the next run while everything they depend on holds; it
  // runs in the root folder, whose files are never the job's.
  static std::filesystem::path _cacheFolder() { return hxt::tool::KpsewhichAnswerCache::defaultFolder(); }

  // The file's absolute path, or "" when the name is not one of ours or is not found.
  std::string _fullPath(hxc::String const& path) {
    std::string name = path.getStdString();
    while (name.rfind("./", 0) == 0) {
      name.erase(0, 2);
    }
    if (name.empty() || name.find('/') != std::string::npos || !(name.ends_with(".bst") || name.ends_with(".bib"))) {
      return {};
    }
    if (_announced) {
      std::vector<std::string> const& found = _announced->found();
      for (std::size_t i = 0; i < _announcedNames.size(); ++i) {
        _paths.emplace(_announcedNames[i], found[i]);
      }
      _announced.reset();
    }
    auto known = _paths.find(name);
    if (known == _paths.end()) {
      hxt::tool::KpsewhichQuery single({name}, kOptions, _cacheFolder(), std::filesystem::path("/"));
      known = _paths.emplace(name, single.found().front()).first;
    }
    // kpsewhich also searches the folder it runs in, which is not the job's: only absolute paths.
    return known->second.rfind('/', 0) == 0 ? known->second : std::string();
  }

  std::shared_ptr<hxt::FileSystemFSProxy> _disk;
  std::unique_ptr<hxt::tool::KpsewhichQuery> _announced;
  std::vector<std::string> _announcedNames;
  std::map<std::string, std::string> _paths;
};

} // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  std::string problem;
  if (!parseArguments(argc, argv, arguments, problem)) {
    return usage(problem);
  }
  std::error_code ec;
  std::filesystem::path job = std::filesystem::absolute(arguments.job, ec);
  if (ec) {
    return usage("cannot resolve " + arguments.job);
  }
  if (job.extension() == ".aux") {
    job.replace_extension();
  }
  std::filesystem::path const folder = job.parent_path();

  auto layer = std::make_shared<hxt::ReadWriteFileSystemProxy>();
  auto jobFolder = std::make_shared<hxt::FileSystemFSProxy>();
  auto disk = std::make_shared<hxt::FileSystemFSProxy>();
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  auto paths = std::make_shared<hxt::SearchPaths>();
  std::shared_ptr<hxc::BaseError<>> error = layer->safeInit();
  if (!error) {
    error = jobFolder->safeInit(hxc::String(folder.string()));
    // What the job's files name is read under the engine's read rule: "../", absolute paths and
    // links, never a hidden name or a link through one ("I can't read from database file (a
    // hidden file)"), nor a pipe or a device.
    jobFolder->confineToFolder();
  }
  if (!error) {
    error = disk->safeInit(hxc::String()); // absolute paths of the whole disk
  }
  hxt::FileSystemProxy::Providers providers{layer, jobFolder,
                                            std::make_shared<hxt::DocumentDiskProvider>(disk, folder.string())};
  if (!error && arguments.tree) {
    providers.push_back(std::make_shared<BibtexTreeProvider>(disk, bibtexTreeNames(job)));
  }
  if (!error) {
    // The layer first: what the run writes is read back from there.
    error = proxy->init(providers);
  }
  if (!error) {
    error = paths->safeInit(proxy, nullptr, {}, {"."}, {"."}, hxt::PathRewrites{});
  }
  if (error) {
    std::cerr << "hxt-bibtex: cannot set up the file access: " << error->message << std::endl;
    return 1;
  }

  auto bibtexJob = std::make_shared<hxt::BibtexJob>();
  (void)bibtexJob->safeInit(hxc::String(job.string()), arguments.trace, arguments.stats);
  if (arguments.lineLength > 0) {
    bibtexJob->setOutputLineLength(arguments.lineLength);
  }
  std::shared_ptr<hxt::Bibtex> bibtex = hxt::Bibtex::create(paths);
  std::shared_ptr<hxt::BibtexResult> result = bibtex->execute(bibtexJob);

  int status = 0;
  for (hxc::String const& name : layer->allFiles()) {
    std::filesystem::path const target(name.getStdString());
    auto data = layer->fileAtPath(name);
    // Only the job's own files, in the job's folder.
    if (!data || target.parent_path() != folder) {
      continue;
    }
    if (auto failure = hxc::writeAtomicallyToPath(data, name)) {
      std::cerr << "hxt-bibtex: cannot write " << target.string() << ": " << failure->message << std::endl;
      status = 3;
    }
  }
  // The transcript's bytes as they stand (bibtex quotes a database's bytes, UTF-8 or not), taken
  // from the layer the run wrote it to.
  std::shared_ptr<hxc::Data> const transcript = layer->fileAtPath(result->transcriptPath());
  std::string const transcriptBytes =
      transcript ? std::string(reinterpret_cast<char const*>(transcript->ptr()), transcript->size()) : std::string();
  std::cout << terminalText(transcriptBytes) << std::flush;
  if (status != 0) {
    return status;
  }
  if (result->code() != hxt::BibtexResult::Code::Finished) {
    if (transcriptBytes.empty()) {
      std::cout << "I couldn't open file name `" << job.filename().string() << ".aux'" << std::endl;
    }
    return 1;
  }
  switch (result->history()) {
  case hxt::BibtexResult::History::Fatal:
    return 3;
  case hxt::BibtexResult::History::Errors:
    return 2;
  default:
    return 0;
  }
}
