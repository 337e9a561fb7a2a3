// hxt-tex: runs one job of the engine over a file, as `pdftex -ini` (or `pdftex -fmt=...`)
// would, and writes the files the run wrote (its transcript above all, the format of an
// initialisation run that ends with \dump, "<job>.dgst", and the pages it shipped out,
// "<job>.pdf") next to the file or into --output-dir.
//
//   hxt-tex [--ini | --fmt FORMAT] [--etex] [--unicode] [--no-statistics]
//           [--interaction MODE] [--jobname NAME] [--halt-on-error] [--file-line-error]
//           [--output-dir DIR] [&FORMAT] [file[.tex] | first line...]
//
// Options take one dash or two and their values after "=" or as the next argument, as tex's
// do. The file is looked for with ".tex" added first, then as given. With neither --ini nor
// --fmt the run starts from the plain format built with the programs (uplain with --unicode),
// as tex starts from plain TeX's; a format named without an extension gets ".dgst". Any other
// arguments (ones that begin with a backslash, a name that names no file, a name followed by
// more) are, joined by spaces, the run's first line, as tex's are ("\nonstopmode\input story",
// "story \bye"), and the run reads from the current folder: a line that does not begin with a
// control sequence starts with the file it names, and one that names no file is reported as tex
// reports it ("! I can't find file"), asking for another name on the terminal in scrollmode and
// errorstopmode and ending the run in batchmode and nonstopmode. With neither file nor first line
// (options alone, or none), the tool asks for the first line on the terminal as tex does: the
// banner, then "**" until a line that is not blank, which may begin with "&name" to name the
// format; at the end of the terminal's input it says "! End of file on the terminal... why?" and
// exits with 1, writing nothing. The transcript's "**" line shows the first line as the command
// line gave it ("story.tex", "&plain story"), also for a file the tool starts itself; a name whose
// bytes are not UTF-8 ("ab\xC3.tex") is found by those bytes and, in 8-bit mode, names the job,
// its transcript and its PDF by them, as pdftex does.
// --interaction starts the run in batchmode, nonstopmode, scrollmode or errorstopmode (the
// default, as tex's); --jobname names the job (and so
// its transcript and PDF) instead of the file; --halt-on-error ends the run at its first error;
// --file-line-error begins an error read from a file with "file:line: " instead of "! ".
// --ini runs an initialisation job, which dumps a format at \dump; as in tex, a file that ends
// without \end or \dump is the end of input ("hxt-tex --ini plain.tex '\dump'" dumps plain's
// format); --fmt starts the job from a format written by such a job (the engine of the same
// character mode). Input files are found in the file's folder, then in
// the installed distribution's plain and generic TeX trees (plain.tex, hyphen.tex); fonts in the
// file's folder and the distribution's font trees (metric files, Type 1 fonts, encodings and the
// font map that pdftex uses). A format that is not found where --fmt says, as a relative name,
// is looked for in the file's folder too.
//
// The run reads from the file's folder and writes into an in-memory layer, which is copied to
// the disk afterwards (each file replaced atomically, all made durable together); the process's
// current folder is never changed. The pages go through the PDF writer into "<job>.pdf" as they are shipped (none is
// kept once written), and the file replaces the old one atomically once it is complete, as the
// run closes its files; a run that ships no page writes none and leaves an earlier one in place.
// As tex does, the run then says "Output written on <job>.pdf (N pages, B bytes)." (or "No pages
// of output.") before the transcript's name, in the transcript too, and in batchmode says nothing
// more on the terminal. Like tex, the job keeps its statistics and debugging information, so
// \tracingassigns, \tracinggroups, \tracingrestores and \tracingstats trace; --no-statistics
// runs the job as the application does, with those traces silent. The exit code is the run's
// result code (0: the run ended well, 1: otherwise), 2 for a usage or set-up error.
// The process's standard output and input are the run's terminal, as tex's are, whether or not
// they are an interactive terminal: the banner and what tex shows on its terminal go to standard
// output, and in errorstopmode or scrollmode the error dialogue, the "*" prompt and \read from the
// terminal take their lines from standard input; at its end a request for a line ends the run
// ("End of file on the terminal!"), so a run given no input stops at its first error, as tex
// does. The transcript reaches the disk as the run writes it, a block at a time and at least a few
// times a second; it is never held whole in memory, nor is any file the run writes past a few
// megabytes (the write layer keeps those in a temporary file).
// Single-threaded but for the set-up's thread that flushes the transcript.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/core/BaseError.h"
#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/system/FileUtilities.h"
#include "platform/coretext/DistributionGlyphList.h"
#include "tex/files/DiskNames.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/files/WrittenBytes.h"
#include "tex/host/FileAccessSet.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/SourceDate.h"
#include "tex/host/TexJob.h"
#include "tex/host/TexResult.h"
#include "tex/host/TexTerminal.h"
#include "tex/host/TypesetIssue.h"
#include "tex/nodes/BoxCreator.h"
#include "tex/nodes/PageNode.h"
#include "tex/output/CGPDFNodeOutput.h"
#include "tools/OrderedWork.h"
#include "tools/TexToolSetup.h"

namespace {

struct Arguments {
  bool ini = false;
  std::string format;
  bool etex = false;
  bool unicode = false;
  bool statistics = true;
  std::string outputDir;
  std::vector<std::string> names; // the arguments that are no options, in their order
  std::string firstLine; // the first line made of them when they name no file: "\input story"
  std::string formatWord; // "&name" when the format was named so, as on tex's first line
  int interaction = -1; // -1: the engine's own
  std::string jobName;
  bool haltOnError = false;
  bool fileLineErrors = false;
  bool help = false;
  bool version = false;
};

constexpr char kUsage[] =
    "usage: hxt-tex [--ini | --fmt FORMAT] [--etex] [--unicode] [--no-statistics]\n"
    "               [--interaction MODE] [--jobname NAME] [--halt-on-error] [--file-line-error]\n"
    "               [--output-dir DIR] [&FORMAT] [file[.tex] | first line...]";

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
  std::cerr << "hxt-tex: " << message << "\n" << kUsage << std::endl;
  return 2;
}

// The interaction modes by the names tex's -interaction takes (and \interactionmode's numbers).
constexpr int kBatchMode = 0;
constexpr int kErrorStopMode = 3;

int interactionNamed(std::string const& name) {
  static constexpr char const* kModes[] = {"batchmode", "nonstopmode", "scrollmode",
                                           "errorstopmode"};
  for (int mode = 0; mode < 4; ++mode) {
    if (name == kModes[mode]) {
      return mode;
    }
  }
  return -1;
}

// Options are read as tex reads them: one dash or two, the value after "=" or as the next
// argument. A first argument "&name" names the format, as on tex's first line.
bool parseArguments(int argc, char** argv, Arguments& arguments, std::string& problem) {
  for (int i = 1; i < argc; ++i) {
    std::string const argument = argv[i];
    if (argument.size() > 1 && argument[0] == '-') {
      std::string option = argument.substr(argument[1] == '-' ? 2 : 1);
      std::optional<std::string> value;
      if (size_t const equals = option.find('='); equals != std::string::npos) {
        value = option.substr(equals + 1);
        option.resize(equals);
      }
      auto const takeValue = [&](char const* what) -> bool {
        if (!value) {
          if (i + 1 >= argc) {
            problem = "--" + option + " needs " + what;
            return false;
          }
          value = argv[++i];
        }
        return true;
      };
      bool const flag = !value.has_value();
      if (option == "ini" && flag) {
        arguments.ini = true;
      } else if (option == "fmt") {
        if (!takeValue("a format")) {
          return false;
        }
        arguments.format = *value;
      } else if (option == "etex" && flag) {
        arguments.etex = true;
      } else if (option == "unicode" && flag) {
        arguments.unicode = true;
      } else if (option == "no-statistics" && flag) {
        arguments.statistics = false;
      } else if (option == "output-dir" || option == "output-directory") {
        if (!takeValue("a folder")) {
          return false;
        }
        arguments.outputDir = *value;
      } else if (option == "interaction") {
        if (!takeValue("a mode")) {
          return false;
        }
        arguments.interaction = interactionNamed(*value);
        if (arguments.interaction < 0) {
          problem = "unknown interaction mode " + *value +
                    " (batchmode, nonstopmode, scrollmode or errorstopmode)";
          return false;
        }
      } else if (option == "jobname") {
        if (!takeValue("a name") || value->empty()) {
          problem = "--jobname needs a name";
          return false;
        }
        arguments.jobName = *value;
      } else if (option == "halt-on-error" && flag) {
        arguments.haltOnError = true;
      } else if (option == "file-line-error" && flag) {
        arguments.fileLineErrors = true;
      } else if (option == "no-file-line-error" && flag) {
        arguments.fileLineErrors = false;
      } else if ((option == "help" || option == "h") && flag) {
        arguments.help = true;
      } else if (option == "version" && flag) {
        arguments.version = true;
      } else {
        problem = "unknown option " + argument;
        return false;
      }
    } else if (argument.size() > 1 && argument[0] == '&' && arguments.names.empty() &&
               arguments.format.empty()) {
      // "&name" names the format; what follows it in the same argument ("&plain story") is the
      // rest of the first line, as tex reads it.
      size_t const blank = argument.find(' ');
      arguments.formatWord = argument.substr(0, blank);
      arguments.format = arguments.formatWord.substr(1);
      if (blank != std::string::npos) {
        if (size_t const rest = argument.find_first_not_of(' ', blank); rest != std::string::npos) {
          arguments.names.push_back(argument.substr(rest));
        }
      }
    } else {
      arguments.names.push_back(argument);
    }
  }
  if (arguments.help || arguments.version) {
    return true;
  }
  if (arguments.ini && !arguments.format.empty()) {
    problem = "--ini and --fmt exclude each other";
    return false;
  }
  if (!arguments.ini && arguments.format.empty()) {
    // As tex starts from plain TeX's format when given none.
    arguments.format = arguments.unicode ? "uplain" : "plain";
  }
  return true;
}

// The format named NAME: as given, or with ".dgst" added when it has no extension.
std::string formatFileName(std::string const& name) {
  return std::filesystem::path(name).has_extension() ? name : name + ".dgst";
}

// The file a user named, as tex looks for it: the name with ".tex" added first (unless it
// already ends so), then as given.
std::optional<std::filesystem::path> inputFileNamed(std::string const& name) {
  std::error_code ec;
  std::filesystem::path const given = std::filesystem::absolute(name, ec);
  if (ec) {
    return std::nullopt;
  }
  if (given.extension() != ".tex") {
    std::filesystem::path withTex = given;
    withTex += ".tex";
    if (std::filesystem::is_regular_file(withTex, ec)) {
      return withTex;
    }
  }
  if (std::filesystem::is_regular_file(given, ec)) {
    return given;
  }
  return std::nullopt;
}

// The first line tex makes of the arguments that are no options: they are joined by blanks, and
// a first name that holds a blank is put in double quotes (any it held dropped), so that it is
// read as one file name ("my paper" is "\"my paper\"").
std::string firstLineOf(std::vector<std::string> const& names) {
  std::string line;
  for (size_t k = 0; k < names.size(); ++k) {
    std::string name = names[k];
    if (k == 0 && !name.empty() && name[0] != '\\' && name.find(' ') != std::string::npos) {
      std::erase(name, '"');
      name = '"' + name + '"';
    }
    line += (k == 0 ? "" : " ") + name;
  }
  return line;
}

// Asks for the run's first line on the terminal, as tex does when its command line gives none:
// the banner, then "**" until a line that is not blank ("Please type the name of your input
// file." after a blank one), its leading blanks dropped. At the end of the terminal's input the
// run ends before it starts, as tex's does, with no transcript: false then.
bool askForFirstLine(hxt::TexTerminal& terminal, bool unicode, bool ini, std::string& line) {
  std::string const banner = hxt::HXTexCore::terminalBanner(unicode, ini).getStdString() + "\n";
  terminal.write(banner.data(), banner.size());
  while (true) {
    terminal.write("**", 2);
    terminal.flush();
    if (!terminal.readLine(line)) {
      static constexpr char kEnd[] = "\n! End of file on the terminal... why?\n";
      terminal.write(kEnd, sizeof kEnd - 1);
      terminal.flush();
      return false;
    }
    line.erase(0, line.find_first_not_of(' '));
    if (line.find_first_not_of(' ') != std::string::npos) {
      return true;
    }
    static constexpr char kAgain[] = "Please type the name of your input file.\n";
    terminal.write(kAgain, sizeof kAgain - 1);
  }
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
  if (arguments.version) {
    std::cout << "hxt-tex, the Zendri TeX engine (TeX with e-TeX, writing PDF)" << std::endl;
    return 0;
  }
  if (arguments.help) {
    std::cout << kUsage << "\n"
              << "Typesets FILE (FILE.tex first) from the plain format unless another is named;\n"
                 "writes <job>.pdf and <job>.log beside it or into the output folder." << std::endl;
    return 0;
  }
  // A run from a format builds pages; an initialisation job builds none, and a heap that keeps
  // what it grew would only raise its peak memory.
  if (!arguments.ini) {
    hxt::tool::TexToolSetup::useLargePagesForTheHeap();
  }
  std::error_code ec;
  std::filesystem::path file;
  std::vector<std::string> const& names = arguments.names;
  std::optional<std::filesystem::path> named;
  if (names.size() == 1 && names[0][0] != '\\') {
    named = inputFileNamed(names[0]);
  }
  // Standard output and input are the terminal, as tex's are, also when they are a pipe or a
  // file: a build script or an editor that runs the tool sees what tex would show it.
  auto const terminal = std::make_shared<hxt::StandardStreamsTerminal>();
  bool bannerShown = false;
  if (named) {
    file = *named;
  } else {
    // The run reads what its first line names from the current folder; no file is started.
    arguments.firstLine = firstLineOf(names);
    if (!arguments.formatWord.empty() && !arguments.firstLine.empty()) {
      // As tex's first line, which names the format the run has loaded already.
      arguments.firstLine = arguments.formatWord + " " + arguments.firstLine;
    }
    if (arguments.firstLine.find_first_not_of(' ') == std::string::npos) {
      // No first line given: the terminal is asked for it.
      if (!askForFirstLine(*terminal, arguments.unicode, arguments.ini, arguments.firstLine)) {
        return 1;
      }
      bannerShown = true;
      if (arguments.firstLine[0] == '&') {
        // "&name" names the format the run starts from; the engine reads the line on after it.
        if (arguments.ini) {
          terminal->write("\n", 1);
          terminal->flush();
          return usage("--ini and a format (&name) exclude each other");
        }
        arguments.format = arguments.firstLine.substr(1, arguments.firstLine.find(' ') - 1);
      }
    }
    file = std::filesystem::current_path(ec) / "texput.tex";
  }
  std::filesystem::path const folder = file.parent_path();
  // The distribution's trees are looked for while the format is read.
  hxt::tool::TexToolSetup setup;
  std::shared_ptr<hxc::Data> format;
  if (!arguments.format.empty()) {
    format = hxt::tool::TexToolSetup::readFormat(formatFileName(arguments.format), folder, &problem,
                                                  true);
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
  // A file name whose bytes are not UTF-8 (a Latin-1 "ab\xC3.tex") reaches the engine as the
  // Latin-1 characters of its bytes, which stand for those bytes on the disk (hxt::diskPath); in
  // 8-bit mode the job is named by the bytes, as pdftex names it.
  hxc::String const fileText = hxt::diskPathString(file.string());
  if (!error) {
    error = job->init(fileText, arguments.statistics ? hxt::TexJob::kDebugAndStatisticsFlag : 0, 1,
                      {}, nullptr);
  }
  if (error) {
    std::cerr << "hxt-tex: cannot set up the engine: " << error->message << std::endl;
    return 2;
  }
  core->_jobFileNameIsLatin1Bytes =
      !arguments.unicode && fileText.lastPathComponent().getStdString() != file.filename().string();
  core->_enterExtendedMode = arguments.etex;
  core->_startingInteraction = arguments.interaction;
  core->_startingJobName = hxc::String(arguments.jobName);
  core->_haltOnError = arguments.haltOnError;
  core->_fileLineErrors = arguments.fileLineErrors;
  core->_firstLine = arguments.firstLine;
  // As tex: the file's end is the end of input, not a \dump.
  core->_dumpAfterTheJobsFile = false;
  if (named) {
    // The transcript's "**" line shows the file's name as the command line gave it, as tex's
    // shows its first line ("story", "&plain story.tex").
    core->_typedFirstLine = firstLineOf(names);
    if (!arguments.formatWord.empty()) {
      core->_typedFirstLine = arguments.formatWord + " " + core->_typedFirstLine;
    }
  }
  core->_terminal = terminal;
  core->_bannerShown = bannerShown;
  if (arguments.interaction < 0) {
    core->_startingInteraction = kErrorStopMode; // tex's own start
  }

  // The pages go into "<job>.pdf" as they are shipped, each dropped once it is written, so a
  // long document costs no more memory than its longest page; the file is finished and moved
  // into place after the run.
  hxt::CGPDFNodeOutput output;
  std::filesystem::path pdf;
  // The file the PDF is written into before it takes its place: the PDF itself, or, for a name
  // whose bytes are not UTF-8 (the PDF writer takes UTF-8 paths), a stand-in beside it that is
  // renamed to it once complete.
  std::filesystem::path pdfWritten;
  size_t pages = 0;
  // Written by the page work; read once it is finished.
  std::shared_ptr<hxc::BaseError<>> failure;
  // The PDF output is used on the page work's thread alone, from init to finish: each page is
  // drawn there while the engine typesets the next (a page's tree is the handler's alone once
  // handed over). Declared after what its closures use, so that it finishes first.
  hxt::tool::OrderedWork pageWork;
  auto const writePage = [&](std::shared_ptr<hxt::PageNode> const& page) {
    if (pages++ == 0) {
      // The job's name is settled by the first ship-out.
      // The job's name on the disk: in 8-bit mode its characters are the bytes of the name.
      int32_t const jobName = core->st().job_name;
      pdf = outputFolder /
            ((jobName != 0 ? hxt::diskWriteName(core->getStringPoolString(jobName).getStdString(),
                                                arguments.unicode ? hxt::EWrittenNameForm::Text
                                                                  : hxt::EWrittenNameForm::Latin1Bytes)
                           : file.stem().string()) +
             ".pdf");
      std::filesystem::create_directories(outputFolder, ec);
      pdfWritten = pdf;
      if (hxt::diskPathString(pdf.string()).getStdString() != pdf.string()) {
        pdfWritten = outputFolder / (".hxt-tex-" + std::to_string(::getpid()) + ".pdf");
      }
      hxt::Metadata metadata;
      metadata.creationTime = hxt::outputCreationTimeFromEnvironment();
      pageWork.give([&output, &failure, files = core->_fileAccessSet ? core->_fileAccessSet : fileAccessSet,
                     path = pdfWritten.string(), metadata] { failure = output.init(files, path, metadata); });
    }
    pageWork.give([&output, &failure, page] {
      if (!failure) {
        output.addPage(page);
      }
    });
  };
  if (core->_boxCreator) {
    core->_boxCreator->setFinishedPageHandler(writePage);
  }
  // The PDF is finished as the run closes its files, so that the line about it comes before the
  // transcript's name, on the terminal and in the transcript, as tex's line about its DVI file
  // does. A file that could not be finished is not said to be written.
  bool finished = false;
  std::string outputLine;
  auto const finishOutput = [&]() {
    if (finished) {
      return;
    }
    finished = true;
    if (core->_boxCreator) {
      core->_boxCreator->handOverFinishedPages();
    }
    if (pages == 0) {
      return;
    }
    pageWork.give([&output, &failure, glyphList = setup.distributionGlyphListPath()] {
      if (!failure) {
        // Finishing the file reads the glyph list, which the set-up's kpsewhich run has found.
        hxt::coretext::useDistributionGlyphListAt(glyphList);
        failure = output.writeToDiskAndCleanup();
      }
    });
    pageWork.finish();
    if (pdfWritten != pdf) {
      std::error_code renameError;
      if (!failure) {
        std::filesystem::rename(pdfWritten, pdf, renameError);
        if (renameError) {
          failure = hxc::makeError(hxc::String("cannot rename " + pdfWritten.string() + ": " + renameError.message()));
        }
      }
      if (failure) {
        std::filesystem::remove(pdfWritten, renameError);
      }
    }
    if (!failure) {
      std::error_code sizeError;
      auto const bytes = std::filesystem::file_size(pdf, sizeError);
      outputLine = "Output written on " + shownName(pdf) + " (" + std::to_string(pages) +
                   (pages == 1 ? " page" : " pages") +
                   (sizeError ? std::string() : ", " + std::to_string(bytes) + " bytes") + ").";
    }
  };
  core->_outputWrittenLine = [&]() {
    finishOutput();
    return outputLine;
  };
  std::shared_ptr<hxt::TexResult> const result = core->execute(job);
  bool const saidOutput = finished; // the engine closed its files and said it
  finishOutput();
  // What the run's open files hold back (a transcript the run did not get to close) goes out.
  setup.flushWrites();
  // In batch mode tex shows nothing more on the terminal; nor does the tool.
  bool const quiet = core->st().interaction == kBatchMode;
  std::fflush(stdout); // the terminal's text before the tool's own lines

  for (auto const& issue : result->issues) {
    // "file:line: " in front where the engine knows the place, as compilers say it.
    std::cerr << "hxt-tex: ";
    if (issue->file().length() > 0) {
      std::cerr << issue->file() << ":";
      if (issue->line() > 0) {
        std::cerr << issue->line() << ":";
      }
      std::cerr << " ";
    }
    std::cerr << hxt::TypesetIssueTypeString(issue->type()) << ": " << issue->text() << std::endl;
  }
  std::filesystem::create_directories(outputFolder, ec);
  bool writeFailed = false;
  // Each file goes to a temporary file beside its place, streamed from wherever the layer holds
  // it; the files are made durable together and then moved into place, each replacing what is
  // there: a run that writes thousands of files waits for the disk once, not once for each.
  hxc::BatchedFileWrites writes(/*replace=*/true);
  for (hxc::String const& name : layer->allFiles()) {
    // A name whose bytes were not UTF-8 is written by those bytes, as pdftex writes it.
    std::filesystem::path const relative(hxt::diskWriteName(name.getStdString(), layer->writtenNameForm(name)));
    std::shared_ptr<hxt::WrittenBytes> const bytes = layer->writtenBytesAtPath(name);
    if (!bytes) {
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
    auto const fill = [&bytes](int descriptor) { return bytes->writeToDescriptor(descriptor); };
    if (auto const failure = writes.addFromNativePath(fill, target.string())) {
      // The other files (the transcript above all) are still written.
      std::cerr << "hxt-tex: cannot write " << target.string() << ": " << failure->message
                << std::endl;
      writeFailed = true;
      continue;
    }
  }
  if (auto const failure = writes.finish()) {
    std::cerr << "hxt-tex: cannot write the files of the run: " << failure->message << std::endl;
    writeFailed = true;
  }

  for (auto const& [target, formatFailure] : setup.commitFormatFiles()) {
    std::cerr << "hxt-tex: cannot write " << target.string() << ": " << formatFailure << std::endl;
    writeFailed = true;
  }

  if (pages > 0 && failure) {
    std::cerr << "hxt-tex: cannot write " << pdf.string() << ": " << failure->message << std::endl;
    return 2;
  }
  // The engine has said its closing lines on the terminal; a PDF it did not get to name (the
  // run ended before closing its files) is named here.
  if (!quiet && !saidOutput && pages > 0) {
    std::cout << outputLine << std::endl;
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
