// The hxt-tex tool tried as a user of tex would: the tracing that needs TeX's statistics is
// there by default and silent with --no-statistics (as the application runs jobs), the files a
// run writes with \openout land on the disk beside the transcript, shipped pages become
// "<job>.pdf" with tex's closing lines, a plain format made with --ini and \dump starts a run
// with --fmt, the exit codes, and the run's date, and the PDF's, as pdftex takes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/LogComparison.h"
#include "tests/engine/PageComparison.h"
#include "tests/tex/fonts/FontPeerSupport.h"

namespace hxt::test {
namespace {

std::string hxtTexTool() {
  return builtTool("hxt-tex").string();
}

// The tool's exit code, given no terminal input (as tex, a run stops at its first error then,
// unless the arguments choose a mode that does not ask).
int exitCode(std::string const& arguments) {
  std::string const command = "'" + hxtTexTool() + "' " + arguments + " >/dev/null 2>&1 </dev/null; echo $?";
  return std::stoi(hxc::test::commandLine(command.c_str()));
}

TEST(HxtTexTool, TracesLikeTexUnlessAskedToRunAsTheApplication) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("job");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "job.tex")
      << "\\catcode`\\{=1 \\catcode`\\}=2 \\tracingonline=1\n"
         "\\tracingassigns=1 \\tracinggroups=1 \\tracingrestores=1\n"
         "\\begingroup\\count1=5 \\endgroup\n"
         "\\immediate\\openout3=written \\immediate\\write3{one}\\immediate\\write3{two}\n"
         "\\immediate\\closeout3\n\\end\n";
  std::string const job = "'" + (folder / "job.tex").string() + "'";

  EXPECT_EQ(exitCode("--ini --etex " + job), 0);
  std::string const traced = readWholeFile(folder / "job.log");
  EXPECT_NE(traced.find("{into \\count1=5}"), std::string::npos) << traced;
  EXPECT_NE(traced.find("{entering semi simple group (level 1) at line 3}"), std::string::npos)
      << traced;
  EXPECT_NE(traced.find("{restoring \\count1=0}"), std::string::npos) << traced;
  EXPECT_EQ(readWholeFile(folder / "written.tex"), "one\ntwo\n");

  EXPECT_EQ(exitCode("--ini --etex --no-statistics " + job), 0);
  std::string const quiet = readWholeFile(folder / "job.log");
  EXPECT_EQ(quiet.find("{into \\count1=5}"), std::string::npos) << quiet;
  EXPECT_EQ(quiet.find("{restoring"), std::string::npos) << quiet;

  // --output-dir receives the transcript and the written file.
  std::filesystem::path const out = home.path("out");
  EXPECT_EQ(exitCode("--ini --etex --output-dir '" + out.string() + "' " + job), 0);
  EXPECT_TRUE(std::filesystem::exists(out / "job.log"));
  EXPECT_EQ(readWholeFile(out / "written.tex"), "one\ntwo\n");
}

// Shipped pages go to "<job>.pdf" beside the transcript, and the tool says so as tex does; a
// run that ships nothing writes no PDF (an earlier one stays) and says "No pages of output."; a
// run with errors, or one aborted, still writes its pages and exits with 1. What the run shows
// reaches standard output also when it is not a terminal (here a pipe), as tex's does.
TEST(HxtTexTool, WritesTheShippedPagesAsPdf) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("pages");
  std::filesystem::create_directories(folder);
  std::string const prologue = "\\catcode`\\{=1 \\catcode`\\}=2 \\font\\r=cmr10 \\r\n";
  struct Case {
    std::string body;
    int exitCode;
    std::string said; // the line before the transcript's, up to the file's size; empty: no line
    int pages;        // in the PDF afterwards
  };
  std::string const written = "Output written on job.pdf";
  Case const cases[] = {
      {"\\shipout\\hbox{One page}\\end\n", 0, written + " (1 page, ", 1},
      {"\\shipout\\hbox{A}\\shipout\\vbox{\\hbox{B}}\\end\n", 0, written + " (2 pages, ", 2},
      {"\\message{nothing}\\end\n", 0, "No pages of output.", 2},
      {"\\nonstopmode\\undefined\\shipout\\hbox{Error}\\end\n", 1, written + " (1 page, ", 1},
      // The pages shipped before a run is aborted are in the PDF all the same; in batch mode
      // nothing is said of them on the terminal, as tex says nothing.
      {"\\shipout\\hbox{A}\\shipout\\hbox{B}\\batchmode\\input no-such-file \\end\n", 1, "", 2},
  };
  for (Case const& c : cases) {
    std::ofstream(folder / "job.tex") << prologue << c.body;
    std::string const output = hxc::test::commandOutput(
        "cd '" + folder.string() + "' && '" + hxtTexTool() + "' --ini job.tex 2>/dev/null </dev/null; echo \"exit $?\"");
    std::string const closing = "Transcript written on job.log.\nexit " + std::to_string(c.exitCode);
    if (c.said.empty()) {
      // What was shown before batch mode, and nothing after.
      EXPECT_NE(output.find("(job.tex [0] [0]\nexit " + std::to_string(c.exitCode) + "\n"), std::string::npos)
          << c.body << output;
    } else if (c.pages > 0 && c.said != "No pages of output.") {
      // The size said is the file's.
      std::string const size = std::to_string(std::filesystem::file_size(folder / "job.pdf"));
      EXPECT_NE(output.find(c.said + size + " bytes).\n" + closing), std::string::npos) << c.body << output;
      // The transcript says it too, before its end, as tex's does.
      EXPECT_NE(readWholeFile(folder / "job.log").find("\nOutput written on "), std::string::npos) << c.body;
    } else {
      EXPECT_NE(output.find(c.said + "\n" + closing), std::string::npos) << c.body << output;
    }
    std::string const info = hxc::test::commandOutput(
        "pdfinfo '" + (folder / "job.pdf").string() + "' 2>/dev/null | grep '^Pages:'");
    EXPECT_NE(info.find(" " + std::to_string(c.pages) + "\n"), std::string::npos) << c.body << info;
  }
  std::vector<std::string> left;
  for (auto const& entry : std::filesystem::directory_iterator(folder)) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"job.log", "job.pdf", "job.tex"}));
}

TEST(HxtTexTool, ExitCodes) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("codes");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "bad.tex") << "\\undefined\\end\n";
  EXPECT_EQ(exitCode("--ini --etex '" + (folder / "bad.tex").string() + "'"), 1);
  EXPECT_TRUE(std::filesystem::exists(folder / "bad.log"));
  // Without a file the first line is asked for, and the input has ended, as tex's.
  EXPECT_EQ(exitCode("--ini"), 1);
  EXPECT_EQ(exitCode("--interaction=sometimes '" + (folder / "bad.tex").string() + "'"), 2);
  EXPECT_EQ(exitCode("--jobname= '" + (folder / "bad.tex").string() + "'"), 2);
  EXPECT_EQ(exitCode("--ini --frobnicate '" + (folder / "bad.tex").string() + "'"), 2);
  // A file that is not there is reported by the run, as tex reports it.
  EXPECT_EQ(exitCode("--ini '" + (folder / "missing.tex").string() + "'"), 1);
  // A run takes at most one of --ini and --fmt (none: the plain format), and a format that can
  // be read.
  EXPECT_EQ(exitCode("'" + (folder / "bad.tex").string() + "'"), 1);
  EXPECT_EQ(exitCode("--ini --fmt x.dgst '" + (folder / "bad.tex").string() + "'"), 2);
  EXPECT_EQ(exitCode("--fmt '" + (folder / "none.dgst").string() + "' '" +
                     (folder / "bad.tex").string() + "'"),
            2);
  // A folder is no format (it opens as a stream on this system, but has no bytes to read).
  EXPECT_EQ(exitCode("--fmt '" + folder.string() + "' '" + (folder / "bad.tex").string() + "'"), 2);
  // An empty file is read as a format and refused by the engine.
  std::ofstream(folder / "empty.dgst").close();
  EXPECT_EQ(exitCode("--fmt '" + (folder / "empty.dgst").string() + "' '" +
                     (folder / "bad.tex").string() + "'"),
            1);
}

// The run's \time, \day, \month and \year as pdftex gives them to a command-line user: the local
// clock in the user's time zone, or SOURCE_DATE_EPOCH in universal time when FORCE_SOURCE_DATE
// is 1; a SOURCE_DATE_EPOCH that is no number stops the run before it starts. (A corpus run
// that straddled midnight printed different dates, which led here.)
TEST(HxtTexTool, TakesTheDateAsPdftexDoes) {
  if (!havePeer("pdftex")) {
    GTEST_SKIP() << "pdftex (texlive-binaries) is not installed";
  }
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("date");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "date.tex")
      << "\\catcode`\\{=1 \\catcode`\\}=2 \\immediate\\write16{[date "
         "\\the\\year-\\the\\month-\\the\\day/\\the\\time]}\\end\n";
  std::string const cd = "cd '" + folder.string() + "' && ";
  // The date the run wrote to its transcript (none without one) and the run's exit code.
  auto shown = [&](std::string const& environment, std::string const& program) {
    std::filesystem::remove(folder / "date.log");
    std::string const exit =
        hxc::test::commandOutput(cd + environment + " " + program +
                                 " date.tex </dev/null >/dev/null 2>&1; echo \"exit $?\"");
    std::string const log =
        std::filesystem::exists(folder / "date.log") ? readWholeFile(folder / "date.log") : "";
    std::size_t const at = log.find("[date ");
    std::string const date = at == std::string::npos ? std::string("(none)")
                                                     : log.substr(at, log.find(']', at) + 1 - at);
    return date + " " + exit;
  };
  for (char const* environment :
       {"TZ=Pacific/Kiritimati SOURCE_DATE_EPOCH=1000000000 FORCE_SOURCE_DATE=1",
        "TZ=America/Los_Angeles SOURCE_DATE_EPOCH=-5 FORCE_SOURCE_DATE=1",
        "TZ=UTC SOURCE_DATE_EPOCH= FORCE_SOURCE_DATE=1",
        "TZ=Pacific/Kiritimati SOURCE_DATE_EPOCH=1000000000 FORCE_SOURCE_DATE=yes",
        "TZ=America/Los_Angeles", "TZ=Pacific/Kiritimati", "TZ=UTC SOURCE_DATE_EPOCH=12x"}) {
    // The clock's minute may turn between the two runs: then the two are run again.
    std::string ours;
    std::string theirs;
    for (int attempt = 0; attempt < 3 && (attempt == 0 || ours != theirs); ++attempt) {
      ours = shown(environment, "'" + hxtTexTool() + "' --ini");
      theirs = shown(environment, "pdftex -ini -interaction=nonstopmode");
    }
    EXPECT_EQ(ours, theirs) << environment;
  }
}

// The PDF's /CreationDate as pdftex writes it for a reproducible build: with SOURCE_DATE_EPOCH
// set, that moment in universal time whatever FORCE_SOURCE_DATE and the time zone say, so that
// two runs of the same document give the same bytes, pages drawn through cairo included. (Our
// PDFs carried the clock's time whatever the environment said, and qpdf, which puts the pages
// cairo drew into the file, made the second half of the /ID from the clock.)
TEST(HxtTexTool, DatesThePdfFromSourceDateEpochAsPdftexDoes) {
  if (!havePeer("pdftex")) {
    GTEST_SKIP() << "pdftex (texlive-binaries) is not installed";
  }
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("pdfdate");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "dated.tex") << "Dated.\n\\bye\n";
  std::filesystem::path const pdf = folder / "dated.pdf";
  // Runs the program on the file; the PDF's bytes ("(none)" without a file).
  auto run = [&](std::string const& environment, std::string const& program) {
    std::filesystem::remove(pdf);
    (void)hxc::test::commandOutput("cd '" + folder.string() + "' && " + environment + " " +
                                   program + " dated.tex </dev/null >/dev/null 2>&1");
    return std::filesystem::exists(pdf) ? readWholeFile(pdf) : std::string("(none)");
  };
  auto creationDate = [&](std::string const& bytes) {
    if (bytes == "(none)") {
      return bytes;
    }
    std::ofstream(folder / "read.pdf", std::ios::binary) << bytes;
    return hxc::test::commandOutput("pdfinfo -rawdates '" + (folder / "read.pdf").string() +
                                        "' | sed -n 's/^CreationDate: *//p'",
                                    true);
  };
  std::string const ours = "'" + hxtTexTool() + "'";
  struct Case {
    char const* environment;
    char const* date;
  };
  for (Case const& c :
       {Case{"SOURCE_DATE_EPOCH=1234567890", "D:20090213233130Z"},
        Case{"TZ=Asia/Tokyo SOURCE_DATE_EPOCH=1234567890 FORCE_SOURCE_DATE=1", "D:20090213233130Z"},
        Case{"TZ=America/Los_Angeles SOURCE_DATE_EPOCH=-5", "D:19691231235955Z"},
        Case{"SOURCE_DATE_EPOCH=", "D:19700101000000Z"}, Case{"SOURCE_DATE_EPOCH=12x", "(none)"}}) {
    EXPECT_EQ(creationDate(run(c.environment, "pdftex -interaction=nonstopmode")), c.date)
        << c.environment;
    EXPECT_EQ(creationDate(run(c.environment, ours)), c.date) << c.environment;
  }

  // The same bytes from runs a second apart in other time zones, whether the page is drawn
  // straight into our writer or through cairo.
  for (char const* drawing : {"", "ZENDRI_PDF_CAIRO_PAGES=1"}) {
    std::string const first =
        run(std::string(drawing) + " TZ=UTC SOURCE_DATE_EPOCH=1234567890", ours);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    std::string const second =
        run(std::string(drawing) + " TZ=Asia/Tokyo SOURCE_DATE_EPOCH=1234567890", ours);
    EXPECT_NE(first, "(none)") << drawing;
    EXPECT_TRUE(first == second) << drawing;
  }
}

// The command line as tex reads it: a file named without ".tex", no format (plain TeX's), "&name"
// and a format named without its extension, -jobname, -interaction and -halt-on-error, options
// with one dash or two and their values after "=" or apart, -file-line-error, and a first line
// given instead of a file or after its name.
TEST(HxtTexTool, ReadsTheCommandLineAsTex) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("line");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "story.tex") << "Hello.\n\\bye\n";
  std::ofstream(folder / "story") << "not this one\n";
  std::ofstream(folder / "bad.tex") << "\\undefined\n\\undefined\n\\bye\n";
  auto const run = [&](std::string const& arguments) {
    return exitCode("-output-directory '" + folder.string() + "' " + arguments + " </dev/null");
  };
  auto const read = [&](char const* name) { return readWholeFile(folder / name); };
  struct Case {
    std::string arguments;
    char const* pdf;
  };
  for (Case const& c : std::vector<Case>{
           {"'" + (folder / "story").string() + "'", "story.pdf"},
           {"'&plain' '" + (folder / "story").string() + "'", "story.pdf"},
           {"--fmt=plain '" + (folder / "story.tex").string() + "'", "story.pdf"},
           {"-jobname other --interaction=batchmode '" + (folder / "story").string() + "'",
            "other.pdf"},
       }) {
    std::filesystem::remove(folder / c.pdf);
    EXPECT_EQ(run(c.arguments), 0) << c.arguments;
    EXPECT_TRUE(std::filesystem::exists(folder / c.pdf)) << c.arguments;
  }
  EXPECT_NE(read("other.log").find("(story.tex [1]"), std::string::npos);
  // Arguments from a control sequence on are the first line, read from the current folder.
  std::filesystem::remove(folder / "story.pdf");
  EXPECT_EQ(hxc::test::commandLine(("cd '" + folder.string() + "' && '" + hxtTexTool() +
                                    "' '\\nonstopmode\\input' story </dev/null >/dev/null 2>&1;"
                                    " echo $?")
                                       .c_str()),
            "0");
  EXPECT_TRUE(std::filesystem::exists(folder / "story.pdf"));
  EXPECT_NE(read("story.log").find("\n**\\nonstopmode\\input story\n(story.tex [1]"),
            std::string::npos);
  // So are a name and what follows it: the file is read, then the rest of the line.
  std::ofstream(folder / "notes.tex") << "Notes.\n";
  EXPECT_EQ(hxc::test::commandLine(("cd '" + folder.string() + "' && '" + hxtTexTool() +
                                    "' notes '\\bye' </dev/null >/dev/null 2>&1; echo $?")
                                       .c_str()),
            "0");
  EXPECT_NE(read("notes.log").find("\n**notes \\bye\n(notes.tex) [1]"), std::string::npos);

  std::string const bad = "'" + (folder / "bad.tex").string() + "'";
  auto const errors = [&] {
    std::string const log = read("bad.log");
    size_t count = 0;
    for (size_t at = log.find("\n! "); at != std::string::npos; at = log.find("\n! ", at + 1)) {
      ++count;
    }
    return count;
  };
  EXPECT_EQ(run("-interaction nonstopmode " + bad), 1);
  EXPECT_EQ(errors(), 2u);
  EXPECT_EQ(run("-interaction nonstopmode -halt-on-error " + bad), 1);
  EXPECT_EQ(errors(), 1u);
  EXPECT_EQ(run("-interaction=nonstopmode --file-line-error " + bad), 1);
  EXPECT_NE(read("bad.log").find("\nbad.tex:2: Undefined control sequence."), std::string::npos);
  EXPECT_EQ(errors(), 0u);
  // In errorstopmode, tex's default also when its input is not a terminal, the first error asks
  // the terminal, whose input has ended.
  for (char const* mode : {"", "-interaction errorstopmode "}) {
    EXPECT_EQ(run(mode + bad), 1) << mode;
    EXPECT_EQ(errors(), 2u) << mode; // the first error and the emergency stop
    EXPECT_NE(read("bad.log").find("! Emergency stop."), std::string::npos) << mode;
    EXPECT_NE(read("bad.log").find("End of file on the terminal!"), std::string::npos) << mode;
  }
}

// With no file or first line on the command line (options alone, or none) the first line is
// asked for at the "**" prompt, from standard input also when it is no terminal: blank lines are
// asked for again, and the end of the input ends the run before it starts (no transcript, exit
// code 1), as tex's and etex's. What follows the prompt, on the terminal and in the transcript,
// is the peer's. The tool said "no file given" instead.
TEST(HxtTexTool, AsksForTheFirstLineOnStandardInputAsTex) {
  if (!havePeer("tex") || !havePeer("etex")) {
    GTEST_SKIP() << "tex and etex (texlive-binaries) are not installed";
  }
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("prompt");
  std::filesystem::create_directories(folder);
  // What the program showed from its first prompt on, its exit code and the transcript's lines
  // from the "**" line on (none: "(no transcript)").
  auto const outcome = [&](std::string const& program, std::string const& input) {
    std::filesystem::remove(folder / "texput.log");
    std::ofstream(folder / "input.txt") << input;
    std::string const shown = hxc::test::commandOutput(
        "cd '" + folder.string() + "' && " + program + " <" + (input.empty() ? "/dev/null" : "input.txt") +
        " 2>&1; echo \"exit $?\"");
    std::string const log = std::filesystem::exists(folder / "texput.log")
                                ? readWholeFile(folder / "texput.log")
                                : std::string("(no transcript)");
    size_t const prompt = shown.find("\n**");
    size_t const firstLine = log.find("\n**");
    return (prompt == std::string::npos ? shown : shown.substr(prompt)) + "\n" +
           (firstLine == std::string::npos ? log : log.substr(firstLine));
  };
  std::string const tool = "'" + hxtTexTool() + "'";
  struct Case {
    std::string arguments; // hxt-tex's
    std::string peer;      // the program with the same start
  };
  for (Case const& c : {Case{"", "tex"}, Case{"--ini", "etex -ini"},
                        Case{"--interaction=nonstopmode", "tex -interaction=nonstopmode"}}) {
    for (std::string const input : {"", "\n  \n", "\\relax\n", "\n\\message{[typed]}\n\\end\n"}) {
      std::string const ours = outcome(tool + " " + c.arguments, input);
      EXPECT_EQ(ours, outcome(c.peer, input)) << c.arguments << " given " << input;
      EXPECT_EQ(ours.find("usage:"), std::string::npos) << ours;
    }
  }
}

// A name on the command line that names no file is tex's first line naming a missing file: "! I
// can't find file", the request for another name, which the end of the terminal's input (or
// batchmode and nonstopmode) turns into the end of the run, texput.log (or the --jobname's log)
// and exit code 1, as etex's. Two differences are TeX's own: the name is reported with the
// ".tex" it was looked for with, and there is no retry hint (the distribution adds one).
// The tool stopped on a usage error instead.
TEST(HxtTexTool, AMissingFileIsReportedAsTexReportsIt) {
  hxc::test::TestHomeFolder home;
  struct Case {
    char const* arguments;
    char const* log;
    char const* stop; // in the log
  };
  Case const cases[] = {
      {"nonexist", "texput.log", "<*> \n    \nEnd of file on the terminal!"},
      {"nonexist.tex", "texput.log", "<*> \n    \nEnd of file on the terminal!"},
      {"-interaction=batchmode nonexist", "texput.log",
       "**nonexist\n! Emergency stop.\n<*> nonexist\n            \n*** (job aborted, file error"},
      {"-interaction nonstopmode nonexist '\\bye'", "texput.log",
       "<*> nonexist \n             \\bye\n*** (job aborted, file error in nonstop mode)"},
      {"-interaction=nonstopmode 'my \"paper\"' more", "texput.log", "**\"my paper\" more\n"},
      {"-jobname=other -interaction=nonstopmode nonexist", "other.log", "<*> nonexist\n"},
  };
  bool const peer = havePeer("etex");
  // From the first error on, with TeX's own differences taken out of the peer's text.
  auto const fromFirstError = [](std::string const& text, bool ours) {
    size_t const at = text.find("! ");
    std::string part = at == std::string::npos ? std::string() : text.substr(at);
    if (!ours) {
      static std::regex const hint("\\(Press Enter to retry, or Control-D to exit\\)\n");
      static std::regex const bare("I can't find file `\"?([^'\".]*)\"?'");
      part = std::regex_replace(std::regex_replace(part, hint, ""), bare, "I can't find file `$1.tex'");
    }
    return part;
  };
  int n = 0;
  for (Case const& c : cases) {
    std::filesystem::path const folder = home.path("missing" + std::to_string(++n));
    std::filesystem::create_directories(folder / "peer");
    auto const run = [&](std::filesystem::path const& where, std::string const& program) {
      return hxc::test::commandOutput("cd '" + where.string() + "' && timeout 60 " + program + " " +
                                      c.arguments + " </dev/null 2>/dev/null; echo \"exit $?\"");
    };
    std::string const shown = run(folder, "'" + hxtTexTool() + "'");
    std::string const log = readWholeFile(folder / c.log);
    EXPECT_NE(shown.find("exit 1"), std::string::npos) << c.arguments << shown;
    EXPECT_NE(log.find(c.stop), std::string::npos) << c.arguments << log;
    if (!peer) {
      continue;
    }
    std::string const theirs = run(folder / "peer", "etex");
    EXPECT_EQ(fromFirstError(shown, true), fromFirstError(theirs, false)) << c.arguments;
    std::string const theirLog = readWholeFile(folder / "peer" / c.log);
    EXPECT_EQ(log.substr(std::min(log.find("\n**"), log.size())),
              theirLog.substr(std::min(theirLog.find("\n**"), theirLog.size())))
        << c.arguments;
  }
  if (!peer) {
    GTEST_SKIP() << "etex (texlive-binaries) is not installed: compared with nothing";
  }
}

// The distribution's trees are found wherever the tool is started: copies of plain.tex and
// cmr10.tfm in the current folder once hid them (kpsewhich, asked there, answered "./plain.tex"),
// so a job elsewhere found neither Knuth's story.tex nor cmr12. kpsewhich's answers are kept in
// the user's caches folder, and the second run takes them from there.
TEST(HxtTexTool, FindsTheDistributionWhateverTheCurrentFolderHolds) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const here = home.path("here");
  std::filesystem::path const folder = home.path("job");
  std::filesystem::create_directories(here);
  std::filesystem::create_directories(folder);
  std::ofstream(here / "plain.tex") << "\\endinput\n";
  std::ofstream(here / "cmr10.tfm").close();
  std::ofstream(folder / "job.tex")
      << "\\catcode`\\{=1 \\catcode`\\}=2 \\openin1=story "
         "\\ifeof1 \\message{MISSING}\\else\\message{FOUND}\\fi \\font\\x=cmr12 \\end\n";
  for (int run = 0; run < 2; ++run) {
    std::string const output = hxc::test::commandOutput("cd '" + here.string() + "' && '" + hxtTexTool() +
                                                        "' --ini '" + (folder / "job.tex").string() +
                                                        "' >/dev/null 2>&1; echo \"exit $?\"");
    EXPECT_NE(output.find("exit 0"), std::string::npos) << run << output;
    std::ifstream log(folder / "job.log");
    std::string const transcript((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(transcript.find("FOUND"), std::string::npos) << run << transcript;
  }
  std::error_code ec;
  bool kept = false;
  for (auto const& entry : std::filesystem::directory_iterator(home.path(".cache/zendri/kpsewhich"), ec)) {
    kept = kept || entry.path().extension() == ".answers";
  }
  EXPECT_TRUE(kept);
}

TEST(HxtTexTool, MakesThePlainFormatAndRunsFromIt) {
  std::string const plain = kpsewhich("plain.tex");
  if (plain.empty()) {
    GTEST_SKIP() << "no TeX distribution (plain.tex)";
  }
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("fmt");
  std::filesystem::create_directories(folder);
  // The distribution's plain.tex, read in place, and \dump after it, as with tex; hyphen.tex and
  // the fonts are found in the distribution's trees; the format and the transcript go to the
  // output folder.
  EXPECT_EQ(exitCode("--ini --etex --output-dir '" + folder.string() + "' '" + plain + "' '\\dump'"), 0);
  std::string const dumped = readWholeFile(folder / "plain.log");
  EXPECT_NE(dumped.find("Beginning to dump on file plain.dgst"), std::string::npos) << dumped;
  EXPECT_NE(dumped.find("\\font\\preloaded=manfnt"), std::string::npos) << dumped;
  ASSERT_TRUE(std::filesystem::exists(folder / "plain.dgst"));

  std::ofstream(folder / "hello.tex") << "\\message{[\\fmtname]}\\showhyphens{hyphenation}\\end\n";
  std::string const format = "'" + (folder / "plain.dgst").string() + "'";
  EXPECT_EQ(exitCode("--fmt " + format + " '" + (folder / "hello.tex").string() + "'"), 0);
  std::string const log = readWholeFile(folder / "hello.log");
  EXPECT_NE(log.find("(preloaded format=plain "), std::string::npos) << log;
  EXPECT_NE(log.find("[plain]"), std::string::npos) << log;
  EXPECT_NE(log.find("\\tenrm hy-phen-ation"), std::string::npos) << log;

  // Several pages through plain's own output routine, with footnotes, a \topinsert and a
  // headline taken from the marks: no error, and the three pages pdftex makes of it in the PDF.
  {
    std::ofstream pages(folder / "pages.tex");
    pages << "\\vsize=3in \\headline={\\hfil\\firstmark}\n";
    for (int k = 1; k <= 12; ++k) {
      pages << "\\mark{Part " << k << "}\\noindent Paragraph " << k
            << ": the quick brown fox jumps over the lazy dog, and then it runs far away into "
               "the dark forest where nobody can ever find it again.";
      if (k % 4 == 0) {
        pages << "\\footnote*{A footnote long enough to take two lines at the foot of the "
                 "page where it was made.}";
      }
      if (k == 5) {
        pages << "\\topinsert\\hrule height 1in\\endinsert";
      }
      pages << "\\par\n";
    }
    pages << "\\bye\n";
  }
  std::string const shipped = hxc::test::commandOutput(
      "'" + hxtTexTool() + "' --fmt " + format + " '" + (folder / "pages.tex").string() +
      "' 2>&1; echo \" exit $?\"");
  EXPECT_NE(shipped.find("(3 pages, "), std::string::npos) << shipped;
  EXPECT_NE(shipped.find(" exit 0"), std::string::npos) << shipped;
  std::string const pagesLog = readWholeFile(folder / "pages.log");
  EXPECT_EQ(pagesLog.find("\n! "), std::string::npos) << pagesLog;
  EXPECT_NE(pagesLog.find("[1] [2] [3] )"), std::string::npos) << pagesLog;
  EXPECT_TRUE(std::filesystem::exists(folder / "pages.pdf"));

  // A format of the other character mode is refused: exit code 1 and the fatal report on
  // standard output.
  std::string const output = hxc::test::commandOutput(
      "'" + hxtTexTool() + "' --unicode --fmt " + format + " '" +
      (folder / "hello.tex").string() + "' 2>/dev/null; echo \" exit $?\"");
  EXPECT_NE(output.find("(Fatal format file error; I'm stymied)\n exit 1"), std::string::npos)
      << output;
}

// A format goes to its file as the run dumps it: it replaces the format that was there, and no
// scratch file is left beside it; a run that dumps twice keeps its last dump.
TEST(HxtTexTool, DumpReplacesTheFormatAndLeavesNothingElse) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("dump");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "mini.tex") << "\\catcode`\\{=1 \\catcode`\\}=2 \\def\\fmtname{mini}\\dump\n";
  std::ofstream(folder / "mini.dgst") << "an older format";
  EXPECT_EQ(exitCode("--ini '" + (folder / "mini.tex").string() + "'"), 0);
  std::string const format = readWholeFile(folder / "mini.dgst");
  EXPECT_GT(format.size(), 1000u);
  EXPECT_EQ(format.find("an older format"), std::string::npos);
  std::vector<std::string> names;
  for (auto const& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"mini.dgst", "mini.log", "mini.tex"}));
  // The format starts a run.
  std::ofstream(folder / "hello.tex") << "\\message{[\\fmtname]}\\end\n";
  EXPECT_EQ(exitCode("--fmt '" + (folder / "mini.dgst").string() + "' '" + (folder / "hello.tex").string() + "'"), 0);
  EXPECT_NE(readWholeFile(folder / "hello.log").find("[mini]"), std::string::npos);
}

// \input and \openin of a name with another extension than ".tex" try the name with ".tex"
// added first, then as given, as tex's file lookup does.
TEST(HxtTexTool, InputTriesTheTexExtensionAddedFirstAsTex) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("lookup");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "notes.ltd.tex") << "\\message{[notes.ltd.tex]}";
  std::ofstream(folder / "notes.ltd") << "\\message{[notes.ltd]}";
  std::ofstream(folder / "table.dat") << "\\message{[table.dat]}";
  std::ofstream(folder / "plain.tex") << "\\message{[plain.tex]}";
  std::ofstream(folder / "job.tex") << "\\catcode`\\{=1 \\catcode`\\}=2\n"
                                       "\\input notes.ltd \\input table.dat \\input plain.tex\n"
                                       "\\openin1=notes.ltd \\read1 to\\x \\message{read \\x}"
                                       "\\openin1=table.dat \\read1 to\\x \\message{read \\x}\\end\n";
  EXPECT_EQ(exitCode("--ini '" + (folder / "job.tex").string() + "'"), 0);
  std::string const ours = readWholeFile(folder / "job.log");
  EXPECT_NE(ours.find("(notes.ltd.tex [notes.ltd.tex]) (table.dat [table.dat]) (plain.tex [plain.tex])"),
            std::string::npos)
      << ours;
  for (char const* read : {"read \\message {[notes.ltd.tex]}", "read \\message {[table.dat]}"}) {
    EXPECT_NE(ours.find(read), std::string::npos) << ours;
  }
  // \pdffilesize too, as pdftex's: expl3 asks for a file's size before it inputs the file.
  std::ofstream(folder / "size.tex") << "\\catcode`\\{=1 \\catcode`\\}=2\n"
                                        "\\message{sizes \\pdffilesize{notes.ltd} \\pdffilesize{table.dat}}\\end\n";
  EXPECT_EQ(exitCode("--ini '" + (folder / "size.tex").string() + "'"), 0);
  std::string const sizes = readWholeFile(folder / "size.log");
  EXPECT_NE(sizes.find("sizes 25 21"), std::string::npos) << sizes;
  if (std::system("command -v tex >/dev/null 2>&1") == 0) {
    (void)std::system(("cd '" + folder.string() + "' && tex -ini -interaction=nonstopmode job.tex >/dev/null 2>&1").c_str());
    std::string const theirs = readWholeFile(folder / "job.log");
    // (tex breaks its transcript's lines at 79 columns)
    for (char const* opened : {"(./notes.ltd.tex [notes.ltd.tex])", "(./table.dat [table.dat])", "(./plain.tex [plain.tex])",
                               "read \\message {[notes.ltd.tex]}"}) {
      EXPECT_NE(theirs.find(opened), std::string::npos) << theirs;
    }
  }
}

// A name written without an extension is tried with ".tex" added, then as written, as tex's file
// lookup does: "\input version" reads "version" when there is no "version.tex" (and
// "version.tex" when there is), by an absolute path too, and \openin likewise. It was "I can't
// find file `version.tex'".
TEST(HxtTexTool, InputOfANameWithoutExtensionReadsItAsWrittenAfterTheTexName) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("bare");
  std::filesystem::create_directories(folder / "both");
  std::ofstream(folder / "version") << "\\message{[version]}";
  std::ofstream(folder / "both" / "name") << "\\message{[both/name]}";
  std::ofstream(folder / "both" / "name.tex") << "\\message{[both/name.tex]}";
  std::string const absolute = (folder / "version").string();
  std::ofstream(folder / "job.tex") << "\\catcode`\\{=1 \\catcode`\\}=2\n"
                                       "\\input version \\input both/name \\input " << absolute << "\n"
                                       "\\openin1=version \\read1 to\\x \\message{read \\x}"
                                       "\\openin1=both/name \\read1 to\\x \\message{read \\x}\\end\n";
  EXPECT_EQ(exitCode("--ini '" + (folder / "job.tex").string() + "'"), 0);
  std::string const ours = readWholeFile(folder / "job.log");
  for (std::string const& seen : {std::string("(version [version]) (both/name.tex [both/name.tex]) (") + absolute +
                                      " [version])",
                                  std::string("read \\message {[version]}"),
                                  std::string("read \\message {[both/name.tex]}")}) {
    EXPECT_NE(ours.find(seen), std::string::npos) << seen << "\n" << ours;
  }
  if (std::system("command -v tex >/dev/null 2>&1") == 0) {
    (void)std::system(("cd '" + folder.string() + "' && tex -ini -interaction=nonstopmode job.tex >/dev/null 2>&1").c_str());
    std::string const theirs = readWholeFile(folder / "job.log");
    for (char const* seen : {"(./version [version])", "(./both/name.tex [both/name.tex])", "read \\message {[version]}",
                             "read \\message {[both/name.tex]}"}) {
      EXPECT_NE(theirs.find(seen), std::string::npos) << seen << "\n" << theirs;
    }
  }
}

// A name between braces is the whole braced text, expanded and with its blanks, as tex reads
// it: "\input{/etc/hostname}" under plain TeX was the name "{/etc/hostname}". The brace ends
// the name (a blank after it is not taken), and \openin, \openout and \font take the same form.
TEST(HxtTexTool, ABracedNameIsTheExpandedTextBetweenTheBraces) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("braced");
  std::filesystem::create_directories(folder / "sub dir");
  std::ofstream(folder / "a b.tex") << "\\message{[a b]}";
  std::ofstream(folder / "sub dir" / "plain") << "\\message{[sub dir/plain]}";
  std::ofstream(folder / "empty.tex") << "\\endinput\n";
  std::string const absolute = (folder / "sub dir" / "plain").string();
  std::ofstream(folder / "job.tex")
      << "\\catcode`\\{=1 \\catcode`\\}=2 \\catcode`\\#=6 \\def\\space{ }\\def\\x{a b}\n"
         "\\input{a b}\\input {\\x}\\input{\"a\" b}\\input{a\\space b}\\input{" << absolute << "}\n"
         "\\immediate\\openout1={out file.txt}\\immediate\\write1{written}\\immediate\\closeout1\n"
         "\\openin2={out file.txt}\\read2 to\\y \\message{read \\y}\n"
         "\\font\\f={cmr10} at 12pt \\message{font \\fontname\\f}\n"
         "\\setbox0\\hbox{\\f\\input{empty} x}\\setbox2\\hbox{\\f x}\\message{blank \\ifdim\\wd0>\\wd2 kept\\else taken\\fi}\n"
         "\\input{a{ }b}\\end\n";
  EXPECT_NE(exitCode("--ini --interaction=nonstopmode '" + (folder / "job.tex").string() + "'"), 0);
  std::string const ours = readWholeFile(folder / "job.log");
  std::vector<std::string> const seen{"(a b.tex [a b]) (a b.tex [a b]) (a b.tex [a b]) (a b.tex [a b]) (" + absolute +
                                          " [sub dir/plain])",
                                      "read written", "font cmr10 at 12.0pt", "blank kept",
                                      "I can't find file `a{ }b"};
  for (std::string const& text : seen) {
    EXPECT_NE(ours.find(text), std::string::npos) << text << "\n" << ours;
  }
  if (std::system("command -v tex >/dev/null 2>&1") == 0) {
    (void)std::system(("cd '" + folder.string() + "' && tex -ini -interaction=nonstopmode job.tex >/dev/null 2>&1").c_str());
    std::string const theirs = readWholeFile(folder / "job.log");
    // (tex breaks its transcript's lines at 79 columns)
    for (char const* text : {"(./a b.tex [a b]) (./a b.tex [a b]) (./a b.tex [a b])", "sub dir/plain [sub dir/plain]", "read written",
                             "font cmr10 at 12.0pt", "blank kept", "I can't find file `\"a{ }b"}) {
      EXPECT_NE(theirs.find(text), std::string::npos) << text << "\n" << theirs;
    }
  }
}

// Mathematics copied out of our PDF reads as mathematics: the text layer names the glyphs of the
// TeX fonts that the standard glyph list lacks (cmex's integral and summation signs, cmtt's
// visible space) by their characters, cmsy's arrows as they are, and the glyphs the standard
// list reads otherwise by what TeX's fonts mean (\phi the straight U+03D5, \varphi the curly
// U+03C6, as PDF readers read pdflatex's file; \jmath U+0237).
TEST(HxtTexTool, CopiedMathReadsAsMath) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("copy");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "job.tex") << "\\documentclass{article}\\begin{document}\n"
                                       "$\\int_0^1 f \\quad \\sum_i x_i \\quad A \\Rightarrow B$ "
                                       "\\verb*|a b|\n\\[ \\int x\\,dx + \\sum_k k \\]\n"
                                       "$\\phi\\varphi \\jmath$\n\\end{document}\n";
  std::filesystem::path const format = builtTool("resources") / "formats" / "latex.dgst";
  EXPECT_EQ(exitCode("--fmt '" + format.string() + "' '" + (folder / "job.tex").string() + "'"), 0);
  std::string const text =
      hxc::test::commandOutput("pdftotext -enc UTF-8 '" + (folder / "job.pdf").string() + "' - 2>/dev/null");
  for (char const* wanted : {"\u222B", "\u2211", "\u21D2", "\u2423", "\u03D5\u03C6", "\u0237"}) {
    EXPECT_NE(text.find(wanted), std::string::npos) << wanted << " in " << text;
  }
  EXPECT_EQ(text.find("\uFFFD"), std::string::npos) << text;

  // Glyphs read as the distribution's glyph list (glyphtounicode.tex) gives their names, as in
  // pdflatex's files: T1's SS, TS1's old-style dollar (cairo's private-use code before), txfonts'
  // white suits (cairo's black ones); the picture-mode line and circle fonts' numbered pieces read
  // as nothing, not as cairo's dingbats.
  struct Case {
    char const* body;
    char const* wanted; // the copied text of the page, blanks removed
  };
  Case const cases[] = {
      {"\\usepackage[T1]{fontenc}\\begin{document}X\\SS{}Y\\end{document}", "XSSY"},
      {"\\usepackage{textcomp}\\begin{document}X\\textdollaroldstyle{}Y\\end{document}", "X$Y"},
      // The list's entries for one font: txfonts' suits are the white ones.
      {"\\usepackage{txfonts}\\begin{document}X$\\diamondsuit\\heartsuit$Y\\end{document}", "X\u2662\u2661Y"},
      {"\\begin{document}X\\setlength{\\unitlength}{1pt}\\begin{picture}(30,20)\\put(0,0){\\line(1,2){10}}"
       "\\put(20,0){\\circle{10}}\\end{picture}Y\\end{document}",
       "XY"},
  };
  for (Case const& c : cases) {
    std::filesystem::path const glyphsFolder = home.path("glyphs");
    std::filesystem::remove_all(glyphsFolder);
    std::filesystem::create_directories(glyphsFolder);
    std::ofstream(glyphsFolder / "job.tex") << "\\documentclass{article}\\pagestyle{empty}" << c.body << "\n";
    EXPECT_EQ(exitCode("--fmt '" + format.string() + "' '" + (glyphsFolder / "job.tex").string() + "'"), 0) << c.body;
    std::string copied =
        hxc::test::commandOutput("pdftotext -enc UTF-8 '" + (glyphsFolder / "job.pdf").string() + "' - 2>/dev/null");
    std::erase_if(copied, [](char ch) { return std::isspace(static_cast<unsigned char>(ch)); });
    EXPECT_EQ(copied, c.wanted) << c.body;
  }
}

// A \fontdimen past a font's parameters lengthens the most recently loaded font, read or
// assigned, and is an error for any other font: a text font read at \fontdimen22 serves as the
// math symbol font, and an older font refuses parameter 30. The error lines of the transcript
// and the exit code as pdftex's.
TEST(HxtTexTool, FontParametersGrowAsPdftexGrowsThem) {
  if (!havePeer("pdftex")) {
    GTEST_SKIP() << "pdftex (texlive-binaries) is not installed";
  }
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("fontdimen");
  std::filesystem::create_directories(folder);
  std::string const start = "\\catcode`\\{=1 \\catcode`\\}=2 \\catcode`\\$=3\n";
  std::vector<std::pair<std::string, std::string>> const inputs = {
      {"symbols", start + "\\font\\x=cmr10 \\dimen0=\\fontdimen22\\x\n"
                          "\\textfont2=\\x \\scriptfont2=\\x \\scriptscriptfont2=\\x\n"
                          "\\textfont3=\\x \\scriptfont3=\\x \\scriptscriptfont3=\\x\n"
                          "\\setbox0\\hbox{$\\mathchar\"241$}\\message{[\\the\\wd0]}\\end\n"},
      {"older", start + "\\font\\x=cmr10 \\dimen0=\\fontdimen22\\x \\font\\y=cmr12\n"
                        "\\fontdimen30\\x=5pt \\message{[\\the\\fontdimen30\\x]}\\end\n"},
  };
  // The lines of the transcript that begin with "!" or "[", and the exit code.
  auto outcome = [&](std::string const& program, std::string const& name) {
    std::string const exit = hxc::test::commandOutput(
        "cd '" + folder.string() + "' && " + program + " " + name +
        ".tex </dev/null >/dev/null 2>&1; echo $?");
    std::string shown;
    std::istringstream log(readWholeFile(folder / (name + ".log")));
    for (std::string line; std::getline(log, line);) {
      std::size_t const bracket = line.find('[');
      if (line.rfind("!", 0) == 0) {
        shown += line + "\n";
      } else if (bracket != std::string::npos) {
        shown += line.substr(bracket) + "\n";
      }
    }
    return shown + "exit " + exit;
  };
  for (auto const& [name, text] : inputs) {
    std::ofstream(folder / (name + ".tex")) << text;
    std::string const theirs = outcome("pdftex -ini -etex -interaction=nonstopmode", name);
    std::string const ours = outcome("'" + hxtTexTool() + "' --ini --etex --interaction nonstopmode", name);
    EXPECT_EQ(ours, theirs) << name;
  }
}

// A file whose name on the disk is not UTF-8 (named in Latin-1: "ab\xC3.tex") is read as pdftex
// reads it, its name's bytes passed through: by \input, below a folder so named, one folder up,
// by \openin and by \pdffilesize, and the transcript names it by those bytes. Such a name was
// never found ("! I can't find file `ab^^c3.tex'.").
TEST(HxtTexTool, ReadsANameThatIsNotUtf8AsPdftexDoes) {
  if (!havePeer("pdftex")) {
    GTEST_SKIP() << "pdftex (texlive-binaries) is not installed";
  }
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("latin1/project");
  std::filesystem::create_directories(folder / "d\xE9");
  std::filesystem::create_directories(home.path("latin1/sub\xE9"));
  std::ofstream(folder / "ab\xC3.tex") << "\\message{[one]}";
  std::ofstream(folder / "d\xE9" / "x.tex") << "\\message{[two]}";
  std::ofstream(home.path("latin1/sub\xE9/y.tex")) << "\\message{[three]}";
  std::ofstream(folder / "job.tex") << "\\input ab\xC3 \\input d\xE9/x \\input ../sub\xE9/y\n"
                                       "\\openin1=ab\xC3 \\ifeof1 \\message{[closed]}\\else\\read1 to\\x \\message{[read \\x]}\\fi\n"
                                       "\\message{[size \\pdffilesize{ab\xC3.tex}]}\\end\n";
  // The files the transcript names as opened ("./" dropped) and the messages, in their order,
  // whatever the line breaks; and the exit code.
  auto outcome = [&](std::string const& program) {
    std::string const exit = hxc::test::commandOutput("cd '" + folder.string() + "' && " + program +
                                                      " job.tex </dev/null >/dev/null 2>&1; echo $?");
    std::string log = readWholeFile(folder / "job.log");
    // From the job's file to the end of the run, what follows being statistics.
    std::size_t const start = std::min(log.find("(job.tex"), log.find("(./job.tex"));
    log = start == std::string::npos ? std::string() : log.substr(start, log.find("No pages of output") - start);
    std::erase(log, '\n');
    std::string shown;
    for (std::size_t at = 0; at < log.size(); ++at) {
      if (log[at] == '(' || log[at] == '[') {
        std::size_t const end = log.find_first_of(log[at] == '(' ? " ()" : "]", at + 1);
        std::string item = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (item.rfind("(./", 0) == 0) {
          item.erase(1, 2);
        }
        shown += item + "\n";
      }
    }
    return shown + "exit " + exit;
  };
  std::string const theirs = outcome("pdftex -interaction=nonstopmode");
  std::string const ours = outcome("'" + hxtTexTool() + "' --interaction nonstopmode");
  EXPECT_EQ(ours, theirs);
  EXPECT_NE(ours.find("(ab\xC3.tex\n[one"), std::string::npos) << ours;
  EXPECT_NE(ours.find("[size 15"), std::string::npos) << ours;
}

// A file written by a name that is not UTF-8 (a Latin-1 "caf\xE9.txt", typed as ^^e9) is
// named by those bytes, as pdftex names it: in the folder, in a folder so named, and read back
// by the run; a UTF-8 name stays UTF-8. Such a file was named "caf\xC3\xA9.txt". Writes stay
// confined: a Latin-1 name that leads through a link out of the folder is refused.
TEST(HxtTexTool, WritesANameThatIsNotUtf8AsPdftexDoes) {
  if (!havePeer("pdftex")) {
    GTEST_SKIP() << "pdftex (texlive-binaries) is not installed";
  }
  hxc::test::TestHomeFolder home;
  std::string const source = "\\immediate\\openout1=caf^^e9.txt \\immediate\\write1{one}\\immediate\\closeout1\n"
                             "\\immediate\\openout2=d^^e9/n^^e9.txt \\immediate\\write2{two}\\immediate\\closeout2\n"
                             "\\immediate\\openout3=utf\xC3\xA9.txt \\immediate\\write3{three}\\immediate\\closeout3\n"
                             "\\openin4=caf^^e9.txt \\read4 to\\x \\message{[read \\x]}\\end\n";
  // The files below the folder by their bytes with their contents, then the messages and the
  // exit code.
  auto outcome = [&](std::string const& name, std::string const& program) {
    std::filesystem::path const folder = home.path(name);
    std::filesystem::create_directories(folder / "d\xE9");
    std::ofstream(folder / "job.tex") << source;
    std::string const exit = hxc::test::commandOutput("cd '" + folder.string() + "' && " + program +
                                                      " job.tex </dev/null >/dev/null 2>&1; echo $?");
    std::vector<std::string> files;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(folder)) {
      std::string const relative = entry.path().lexically_relative(folder).string();
      if (entry.is_regular_file() && relative.rfind("job.", 0) != 0) {
        files.push_back(relative + ": " + readWholeFile(entry.path()));
      }
    }
    std::sort(files.begin(), files.end());
    std::string shown;
    for (std::string const& file : files) {
      shown += file;
    }
    std::string const log = readWholeFile(folder / "job.log");
    std::size_t const read = log.find("[read ");
    return shown + (read == std::string::npos ? std::string("(not read)") : log.substr(read, log.find(']', read) - read + 1)) +
           "\nexit " + exit;
  };
  std::string const theirs = outcome("pdftex", "pdftex -interaction=nonstopmode");
  std::string const ours = outcome("ours", "'" + hxtTexTool() + "' --interaction nonstopmode");
  EXPECT_EQ(ours, theirs);
  EXPECT_NE(ours.find("caf\xE9.txt: one\n"), std::string::npos) << ours;
  EXPECT_NE(ours.find("d\xE9/n\xE9.txt: two\n"), std::string::npos) << ours;

  // A Latin-1 folder name that is a link out of the folder: nothing is written there.
  std::filesystem::path const linked = home.path("linked");
  std::filesystem::path const outside = home.path("outside");
  std::filesystem::create_directories(linked);
  std::filesystem::create_directories(outside);
  std::filesystem::create_directory_symlink(outside, linked / "d\xE9");
  std::filesystem::create_directories(linked / "d\xC3\xA9");
  std::ofstream(linked / "job.tex") << "\\immediate\\openout1=d^^e9/x.txt \\immediate\\write1{out}\\immediate\\closeout1 \\end\n";
  std::string const output = hxc::test::commandOutput("cd '" + linked.string() + "' && '" + hxtTexTool() +
                                                      "' --interaction nonstopmode job.tex </dev/null 2>&1");
  EXPECT_NE(output.find("! I can't write on file `d"), std::string::npos) << output;
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  EXPECT_TRUE(std::filesystem::is_empty(linked / "d\xC3\xA9"));
}

// What a command line names reaches the run as tex's first line: the transcript's "**" line
// shows it as given ("s.tex", "&plain s"), and a file name whose bytes are not UTF-8
// ("ab\xC3") is typeset and names the transcript and the PDF by those bytes, as pdftex does.
// The tool said "**" alone for a named file, took "&plain s" for a format's name, ended a
// Latin-1 name in "End of file on the terminal" with texput.log, and dumped the name's bytes on
// its standard error.
TEST(HxtTexTool, CommandLineIsTheFirstLineAsPdftexTakesIt) {
  bool const havePdftex = havePeer("pdftex");
  struct Case {
    std::string arguments; // hxt-tex's
    std::string peer;      // pdftex's, the format named by its name there
    std::string shown;     // the transcript's "**" line after "**"
    int exitCode;
    std::string files;     // the files the run wrote
  };
  std::string const latin1 = "ab\xC3";
  Case const cases[] = {
      {"s", "s", "s", 0, "s.log s.pdf"},
      {"s.tex", "s.tex", "s.tex", 0, "s.log s.pdf"},
      {"'\\input s'", "'\\input s'", "\\input s", 0, "s.log s.pdf"},
      {"'&plain s'", "'&pdftex s'", "&plain s", 0, "s.log s.pdf"},
      {"'&plain' s.tex", "'&pdftex' s.tex", "&plain s.tex", 0, "s.log s.pdf"},
      {"--interaction nonstopmode nofile", "-interaction nonstopmode nofile", "nofile", 1, "texput.log"},
      // tex shows the byte as "^^c3" on the "**" line, as the engine prints it; pdftex as it is.
      {latin1, latin1, "ab^^c3", 0, latin1 + ".log " + latin1 + ".pdf"},
      {"'\\input " + latin1 + "'", "'\\input " + latin1 + "'", "\\input ab^^c3", 0, latin1 + ".log " + latin1 + ".pdf"},
  };
  hxc::test::TestHomeFolder home;
  int index = 0;
  // Runs the program in a fresh folder holding s.tex and ab\xC3.tex: the "**" line, the exit
  // code, the files written and what the program wrote on its standard error.
  auto run = [&](std::string const& program, std::string const& arguments, std::string& files,
                 std::string& errors) {
    std::filesystem::path const folder = home.path("line" + std::to_string(index++));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "s.tex") << "Hello.\n\\bye\n";
    std::ofstream(folder / (latin1 + ".tex")) << "Bytes.\n\\bye\n";
    std::string const exit = hxc::test::commandOutput("cd '" + folder.string() + "' && " + program + " " +
                                                      arguments + " </dev/null >/dev/null 2>errors.txt; echo $?");
    errors = readWholeFile(folder / "errors.txt");
    std::filesystem::remove(folder / "errors.txt");
    std::vector<std::string> names;
    std::string shown = "(no transcript)";
    for (auto const& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().filename() == "s.tex" || entry.path().filename() == latin1 + ".tex") {
        continue;
      }
      names.push_back(entry.path().filename().string());
      if (entry.path().extension() == ".log") {
        std::string const log = readWholeFile(entry.path());
        size_t const line = log.find("\n**");
        shown = line == std::string::npos ? "(no ** line)" : log.substr(line + 3, log.find('\n', line + 1) - line - 3);
      }
    }
    std::sort(names.begin(), names.end());
    files.clear();
    for (std::string const& name : names) {
      files += (files.empty() ? "" : " ") + name;
    }
    return std::make_pair(shown, std::stoi(exit));
  };
  for (Case const& c : cases) {
    std::string files;
    std::string errors;
    auto const [shown, exit] = run("'" + hxtTexTool() + "'", c.arguments, files, errors);
    EXPECT_EQ(shown, c.shown) << c.arguments;
    EXPECT_EQ(exit, c.exitCode) << c.arguments;
    EXPECT_EQ(files, c.files) << c.arguments;
    // Nothing but the engine's own note of a name read as Latin-1 reaches the error stream (no
    // dump of the name's bytes).
    std::string const note = "pack_file_name() was not able to interpret file name as utf8, failing over to latin 1\n";
    for (size_t at = errors.find(note); at != std::string::npos; at = errors.find(note)) {
      errors.erase(at, note.size());
    }
    EXPECT_EQ(errors, "") << c.arguments;
    if (!havePdftex) {
      continue;
    }
    std::string peerFiles;
    std::string peerErrors;
    auto [peerShown, peerExit] = run("pdftex", c.peer, peerFiles, peerErrors);
    for (size_t at = peerShown.find("\xC3"); at != std::string::npos; at = peerShown.find("\xC3", at)) {
      peerShown.replace(at, 1, "^^c3");
    }
    EXPECT_EQ(peerShown, c.peer.rfind("'&pdftex", 0) == 0 ? "&pdftex" + c.shown.substr(6) : c.shown) << c.peer;
    EXPECT_EQ(peerExit, c.exitCode) << c.peer;
    EXPECT_EQ(peerFiles, c.files) << c.peer;
  }
  if (!havePdftex) {
    GTEST_SKIP() << "pdftex (texlive-binaries) is not installed: compared with nothing";
  }
}

} // namespace
} // namespace hxt::test
