// hxt-indexer: runs one job of the engine's index processor over an index-entry file, as
// `makeindex` would, and writes the formatted index.
//
//   hxt-indexer [-l] [-g] [-s style.ist] [-o output.ind] [-t transcript.ilg] file[.idx]
//
// -l asks for letter ordering, -g for german ordering. As makeindex, a name without an
// extension that names no file is taken with ".idx". The output defaults to the input's name
// with the extension "ind". Files are read from the disk through the engine's file-system proxy;
// the index is written into an in-memory layer and then replaces the output file atomically, so
// a failed run never leaves half an index behind. Every record of the run's result is printed
// on the error stream as "hxt-indexer: <code>: <line>: <message>", and with -t written to the
// transcript file as well (replaced atomically, as the index is). The exit code is 1 when a
// file could not be read or written, 0 otherwise, 2 for a usage or set-up error.
//
// Every file the tool opens, read or written, is judged by the engine's read rule
// (hxt::documentReadRefusal, taken from the working folder) before the run: never a name with a
// hidden component (".latexmkrc", ".git/j.ind", "-s .sty.ist", "-t .log") nor a link to one,
// nor a pipe or a device. A refused name stops the run with "I can't read from file `NAME' (a
// hidden file)." or "I can't write on file `NAME' (a hidden file)." and the exit code 1, as
// makeindex stops for a file it may not open; nothing is written. The disk is read through the
// same rule.
// Single-threaded.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "common/core/Data.h"
#include "common/system/FileUtilities.h"
#include "tex/files/DocumentDiskProvider.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/FolderConfinement.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/indexer/Indexer.h"

namespace {

struct Arguments {
  bool letterOrdering = false;
  bool germanOrdering = false;
  std::string style;
  std::string output;
  std::string transcript;
  std::string input;
};

int usage(std::string const& message) {
  std::cerr << "hxt-indexer: " << message << "\n"
            << "usage: hxt-indexer [-l] [-g] [-s style.ist] [-o output.ind] [-t transcript.ilg] file[.idx]"
            << std::endl;
  return 2;
}

bool parseArguments(int argc, char** argv, Arguments& arguments, std::string& problem) {
  for (int i = 1; i < argc; ++i) {
    std::string const argument = argv[i];
    if (argument == "-l") {
      arguments.letterOrdering = true;
    } else if (argument == "-g") {
      arguments.germanOrdering = true;
    } else if (argument == "-s" || argument == "-o" || argument == "-t") {
      if (++i >= argc) {
        problem = argument + " needs a file name";
        return false;
      }
      (argument == "-s" ? arguments.style : argument == "-o" ? arguments.output : arguments.transcript) = argv[i];
    } else if (!argument.empty() && argument[0] == '-') {
      problem = "unknown option " + argument;
      return false;
    } else if (arguments.input.empty()) {
      arguments.input = argument;
    } else {
      problem = "only one input file may be given";
      return false;
    }
  }
  if (arguments.input.empty()) {
    problem = "no input file given";
    return false;
  }
  return true;
}

// The input as makeindex finds it: the name as given, or, when no file has that name and its
// last component has no extension, the name with ".idx".
std::string indexFileName(std::string const& name) {
  std::filesystem::path const path(name);
  std::error_code error;
  if (std::filesystem::exists(path, error) || path.has_extension() || !path.has_filename()) {
    return name;
  }
  return name + ".idx";
}

// Absolute, so that the search paths take the name as it stands.
std::string absolutePath(std::string const& name) {
  std::error_code error;
  std::filesystem::path const path = std::filesystem::absolute(name, error);
  return error ? name : path.lexically_normal().string();
}

// Whether the engine's read rule lets the tool open the file of that name (as given, taken from
// the working folder); otherwise says why on the error stream.
bool mayOpen(std::string const& name, bool write) {
  std::error_code error;
  std::string const folder = std::filesystem::current_path(error).string();
  hxt::EReadRefusal const refusal = hxt::documentReadRefusal(folder, hxt::realFolder(folder), name);
  if (refusal == hxt::EReadRefusal::None) {
    return true;
  }
  std::cerr << "hxt-indexer: I can't " << (write ? "write on" : "read from") << " file `" << name << "' ("
            << hxt::readRefusalReason(refusal) << ")." << std::endl;
  return false;
}

} // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  std::string problem;
  if (!parseArguments(argc, argv, arguments, problem)) {
    return usage(problem);
  }
  std::string const inputName = indexFileName(arguments.input);
  std::string const outputName =
      arguments.output.empty() ? std::filesystem::path(inputName).replace_extension("ind").string() : arguments.output;
  if (!mayOpen(inputName, false) || (!arguments.style.empty() && !mayOpen(arguments.style, false)) ||
      !mayOpen(outputName, true) || (!arguments.transcript.empty() && !mayOpen(arguments.transcript, true))) {
    return 1;
  }
  std::string const input = absolutePath(inputName);
  std::string const output = absolutePath(outputName);

  // The layer first, so that it takes the write; the disk (absolute paths) for reading, under the
  // read rule.
  auto layer = std::make_shared<hxt::ReadWriteFileSystemProxy>();
  auto disk = std::make_shared<hxt::FileSystemFSProxy>();
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  auto paths = std::make_shared<hxt::SearchPaths>();
  std::shared_ptr<hxc::BaseError<>> error = layer->safeInit();
  if (!error) {
    error = disk->safeInit(hxc::String());
  }
  if (!error) {
    std::error_code folderError;
    std::string const folder = std::filesystem::current_path(folderError).string();
    error = proxy->init({layer, std::make_shared<hxt::DocumentDiskProvider>(disk, folder)});
  }
  if (!error) {
    error = paths->safeInit(proxy, nullptr, {}, {"."}, {"."}, hxt::PathRewrites{});
  }
  if (error) {
    std::cerr << "hxt-indexer: cannot set up the file access: " << error->message << std::endl;
    return 2;
  }

  hxc::String const layerName("index-output");
  auto job = std::make_shared<hxt::IndexerJob>();
  job->inputFileName = hxc::String(input);
  job->outputFileName = layerName;
  job->styleFileName =
      arguments.style.empty() ? hxc::String() : hxc::String(absolutePath(arguments.style));
  job->options.letterOrdering = arguments.letterOrdering;
  job->options.germanOrdering = arguments.germanOrdering;
  std::shared_ptr<hxt::IndexerResult> const result = hxt::Indexer::create(paths)->execute(job);

  std::string records;
  for (hxt::IndexError const& record : result->errors) {
    records += "hxt-indexer: " + std::to_string(static_cast<int>(record.code)) + ": " + std::to_string(record.line) +
               ": " + record.message.getStdString() + "\n";
  }
  std::cerr << records;
  if (!arguments.transcript.empty()) {
    std::string const transcript = absolutePath(arguments.transcript);
    if (auto const writeError = hxc::writeAtomicallyToPath(
            std::make_shared<hxc::Data>(records.data(), records.size()), hxc::String(transcript))) {
      std::cerr << "hxt-indexer: cannot write " << transcript << ": " << writeError->message.getStdString()
                << std::endl;
      return 1;
    }
  }
  std::shared_ptr<hxc::Data> const written = layer->fileAtPath(layerName);
  if (!written) {
    return result->hasFileError() ? 1 : 2;
  }
  if (auto const writeError = hxc::writeAtomicallyToPath(written, hxc::String(output))) {
    std::cerr << "hxt-indexer: cannot write " << output << ": "
              << writeError->message.getStdString() << std::endl;
    return 1;
  }
  return result->hasFileError() ? 1 : 0;
}
