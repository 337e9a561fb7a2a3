// hxt-bibtex: runs one job of the engine's BibTeX on an .aux file, as `bibtex` would, and writes
// the .bbl and .blg files beside it.
//
//   hxt-bibtex [--trace] [--stats] [--line-length N] [--no-tree] job[.aux]
//
// Files are read through the search paths: the job's folder first, then the installed TeX
// tree's bibliography folders (from `kpsewhich -show-path`), unless --no-tree. What the run
// writes lands in an in-memory layer and is written to the disk atomically afterwards, so a
// stopped run leaves no half-written file; the process's working folder is never changed.
// The run's messages (its transcript without the statistics that --stats adds) are shown on the
// standard output as bibtex shows them, and the .bbl's lines are broken at 79 columns unless
// --line-length says otherwise. Exit code as bibtex's: 0 for a run with no more than warnings,
// 2 when it reported errors, 3 when it stopped on a fatal error, 1 when it could not start (the
// .aux file cannot be read) or for a usage or set-up error. Single-threaded.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "common/core/Data.h"
#include "common/system/FileUtilities.h"
#include "tex/bibtex/Bibtex.h"
#include "tex/bibtex/BibtexJob.h"
#include "tex/bibtex/BibtexResult.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/files/TexMFCacheManager.h"
#include "tex/files/TexMFProxyProvider.h"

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

// The transcript as bibtex shows it on the terminal: everything but the closing statistics.
std::string terminalText(std::string const& transcript) {
  std::string shown;
  bool inStatistics = false;
  std::size_t start = 0;
  while (start < transcript.size()) {
    std::size_t end = transcript.find('\n', start);
    end = end == std::string::npos ? transcript.size() : end + 1;
    std::string const line = transcript.substr(start, end - start);
    std::string const bare = line.substr(0, line.find_last_not_of("\r\n") + 1);
    start = end;
    if (bare.rfind("You've used ", 0) == 0) {
      inStatistics = true;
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

// The output of a command, or "" when it cannot be run.
std::string commandOutput(char const* command) {
  std::string output;
  FILE* pipe = ::popen(command, "r");
  if (pipe == nullptr) {
    return output;
  }
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
    output.append(chunk, got);
  }
  ::pclose(pipe);
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
    output.pop_back();
  }
  return output;
}

// The distribution's folders for styles and databases, with the ls-R-only marks dropped so
// that the tree itself is scanned.
std::string distributionFolders() {
  std::string folders = commandOutput("kpsewhich -show-path=bst 2>/dev/null") + ":" +
                        commandOutput("kpsewhich -show-path=bib 2>/dev/null");
  std::string cleaned;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (folders.compare(i, 2, "!!") == 0) {
      ++i;
      continue;
    }
    cleaned.push_back(folders[i]);
  }
  return cleaned;
}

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
  auto disk = std::make_shared<hxt::FileSystemFSProxy>();
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  auto paths = std::make_shared<hxt::SearchPaths>();
  std::shared_ptr<hxc::BaseError<>> error = layer->safeInit();
  if (!error) {
    error = disk->safeInit(hxc::String()); // absolute paths of the whole disk
  }
  hxt::FileSystemProxy::Providers providers{layer, disk};
  hxt::TexMFCacheManager tree;
  if (!error && arguments.tree) {
    error = tree.safeInit();
    auto treeProvider = std::make_shared<hxt::TexMFProxyProvider>();
    if (!error) {
      error = treeProvider->safeInit(disk, tree.stateSet());
    }
    if (!error) {
      tree.setKpseWhichString(hxc::String(distributionFolders()));
      providers.push_back(treeProvider);
    }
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
  std::cout << terminalText(result->log().getStdString()) << std::flush;
  if (status != 0) {
    return status;
  }
  if (result->code() != hxt::BibtexResult::Code::Finished) {
    if (result->log().length() == 0) {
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
