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
// changed. The pages go through the PDF writer into "<job>.pdf" as they are shipped (none is
// kept once written), and the file replaces the old one atomically once it is complete; a run that ships no page writes none and leaves an earlier one in
// place. As tex does, the tool then says "Output written on <job>.pdf (N pages)." (or repeats
// the engine's "No pages of output.") before the transcript's name. Like tex, the job keeps its statistics and debugging information, so
// \tracingassigns, \tracinggroups, \tracingrestores and \tracingstats trace; --no-statistics
// runs the job as the application does, with those traces silent. The exit code is the run's
// result code (0: the run ended well, 1: otherwise), 2 for a usage or set-up error.
// At an interactive terminal (standard input is one), the run has it as TeX's terminal: what tex
// shows on its terminal is shown, and when the document asks for \errorstopmode or \scrollmode,
// the error dialogue, the "*" prompt and \read from the terminal take their lines from it.
// Otherwise the run works as the application's runs do, with no terminal. The transcript reaches
// the disk line by line as the run writes it.
// Single-threaded.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include <unistd.h>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/system/FileUtilities.h"
#include "platform/coretext/DistributionGlyphList.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/host/FileAccessSet.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/TexJob.h"
#include "tex/host/TexResult.h"
#include "tex/host/TexTerminal.h"
#include "tex/host/TypesetIssue.h"
#include "tex/nodes/BoxCreator.h"
#include "tex/nodes/PageNode.h"
#include "tex/output/CGPDFNodeOutput.h"
#include "tools/TexToolSetup.h"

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
  // A run from a format builds pages; an initialisation job builds none, and a heap that keeps
  // what it grew would only raise its peak memory.
  if (!arguments.ini) {
    hxt::tool::TexToolSetup::useLargePagesForTheHeap();
  }
  std::error_code ec;
  std::filesystem::path const file = std::filesystem::absolute(arguments.file, ec);
  if (ec || !std::filesystem::is_regular_file(file, ec)) {
    return usage(("cannot read " + arguments.file).c_str());
  }
  std::filesystem::path const folder = file.parent_path();
  // The distribution's trees are looked for while the format is read.
  hxt::tool::TexToolSetup setup;
  std::shared_ptr<hxc::Data> format;
  if (!arguments.format.empty()) {
    format = hxt::tool::TexToolSetup::readFormat(arguments.format, folder, &problem, true);
    if (!format) {
      return usage(problem.c_str());
    }
  }
  std::filesystem::path const outputFolder =
      arguments.outputDir.empty() ? folder : std::filesystem::absolute(arguments.outputDir, ec);
  // The transcript reaches the disk as the run writes it, as tex's does; names that cannot be
  // written into the output folder are refused when the run opens them.
  setup.liveTranscriptFolder = outputFolder;
  setup.outputFolder = outputFolder;
  // A format goes straight to its file as the run dumps it.
  setup.formatFolder = outputFolder;

  std::shared_ptr<hxc::BaseError<>> error = setup.setUp(folder, arguments.unicode, format);
  std::shared_ptr<hxt::ReadWriteFileSystemProxy> const& layer = setup.layer;
  std::shared_ptr<hxt::FileAccessSet> const& fileAccessSet = setup.fileAccessSet;
  std::shared_ptr<hxt::HXTexCore> const& core = setup.core;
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
  bool const atTerminal = ::isatty(STDIN_FILENO) == 1;
  if (atTerminal) {
    core->_terminal = std::make_shared<hxt::StandardStreamsTerminal>();
  }

  // The pages go into "<job>.pdf" as they are shipped, each dropped once it is written, so a
  // long document costs no more memory than its longest page; the file is finished and moved
  // into place after the run.
  hxt::CGPDFNodeOutput output;
  std::filesystem::path pdf;
  size_t pages = 0;
  std::shared_ptr<hxc::BaseError<>> failure;
  auto const writePage = [&](std::shared_ptr<hxt::PageNode> const& page) {
    if (pages++ == 0) {
      // The job's name is settled by the first ship-out.
      int32_t const jobName = core->st().job_name;
      pdf = outputFolder / ((jobName != 0 ? core->getStringPoolString(jobName).getStdString()
                                          : file.stem().string()) +
                            ".pdf");
      std::filesystem::create_directories(outputFolder, ec);
      failure = output.init(core->_fileAccessSet ? core->_fileAccessSet : fileAccessSet, pdf.string(), hxt::Metadata{});
    }
    if (!failure) {
      output.addPage(page);
    }
  };
  if (core->_boxCreator) {
    core->_boxCreator->setFinishedPageHandler(writePage);
  }
  std::shared_ptr<hxt::TexResult> const result = core->execute(job);
  if (core->_boxCreator) {
    core->_boxCreator->handOverFinishedPages();
  }
  std::fflush(stdout); // the terminal's text before the tool's own lines

  for (auto const& issue : result->issues) {
    std::cerr << "hxt-tex: " << hxt::TypesetIssueTypeString(issue->type()) << ": " << issue->text()
              << std::endl;
  }
  std::filesystem::create_directories(outputFolder, ec);
  std::filesystem::path transcript;
  bool engineSaidNoPages = false;
  bool writeFailed = false;
  for (hxc::String const& name : layer->allFiles()) {
    std::filesystem::path const relative(name.getStdString());
    auto data = layer->fileAtPath(name);
    if (!data) {
      continue;
    }
    if (!isSafeRelativeName(relative) || !hxt::tool::mayWriteBelow(outputFolder, relative.string())) {
      // A name that would leave the output folder is never written; the user hears of it.
      std::cerr << "hxt-tex: not writing " << relative.string() << " outside "
                << outputFolder.string() << std::endl;
      continue;
    }
    std::filesystem::path const target = outputFolder / relative;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (auto const failure = hxc::writeAtomicallyToPath(data, hxc::String(target.string()))) {
      // The other files (the transcript above all) are still written.
      std::cerr << "hxt-tex: cannot write " << target.string() << ": " << failure->message
                << std::endl;
      writeFailed = true;
      continue;
    }
    if (target.extension() == ".log") {
      transcript = target;
      std::string const text(reinterpret_cast<char const*>(data->ptr()), data->size());
      engineSaidNoPages = text.find("\nNo pages of output.") != std::string::npos;
    }
  }

  for (auto const& [target, formatFailure] : setup.commitFormatFiles()) {
    std::cerr << "hxt-tex: cannot write " << target.string() << ": " << formatFailure << std::endl;
    writeFailed = true;
  }

  if (pages > 0) {
    if (!failure) {
      // Finishing the file reads the glyph list, which the set-up's kpsewhich run has found.
      hxt::coretext::useDistributionGlyphListAt(setup.distributionGlyphListPath());
      failure = output.writeToDiskAndCleanup();
    }
    if (failure) {
      std::cerr << "hxt-tex: cannot write " << pdf.string() << ": " << failure->message << std::endl;
      return 2;
    }
    std::cout << "Output written on " << shownName(pdf) << " (" << pages
              << (pages == 1 ? " page" : " pages") << ")." << std::endl;
  } else if (engineSaidNoPages && !atTerminal) {
    // The engine's closing message, which tex shows on the terminal too (the engine has shown
    // it already when the run has the terminal); a run that ended before its closing (a fatal
    // error) says nothing of the kind.
    std::cout << "No pages of output." << std::endl;
  }
  if (!transcript.empty() && !atTerminal) { // at the terminal the engine has said so
    std::cout << "Transcript written on " << shownName(transcript) << "." << std::endl;
  }
  // Every file of the run is on the disk: the process ends here, its streams flushed, without
  // taking the engine's tables and caches apart piece by piece (the system reclaims them whole).
  int const exitCode = result->resultCode == 0 && !writeFailed ? 0 : 1;
  hxc::cout.flush();
  hxc::cerr.flush();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(exitCode);
}
