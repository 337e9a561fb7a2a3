// The hxt-tex tool on input a careless or hostile user gives it, with tex as the yardstick where
// tex has an answer: input that ends without \end, files that cannot be written, a run that is
// killed, symbolic links that lead out of the job's folder, more material on a page than 32-bit
// arithmetic holds, damaged images, expansion and material nested without end, and the fatal
// stops, which are written as tex writes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/LogComparison.h"
#include "tests/engine/PageComparison.h"
#include "tex/engine/constants/Nodes.h"

namespace hxt::test {
namespace {

std::string badInputQuoted(std::filesystem::path const& path) {
  return "'" + path.string() + "'";
}

std::filesystem::path badInputFormat(char const* name) {
  return builtTool("resources") / "formats" / name;
}

// Runs hxt-tex from the format over the file in nonstopmode, as the peers run (stopped after a
// minute at most), with the options, and answers its exit code.
int runBadInput(char const* format, std::filesystem::path const& file, std::string const& prefix = "timeout 60 ",
                std::string const& options = "") {
  std::string const command = prefix + badInputQuoted(builtTool("hxt-tex")) + " --interaction nonstopmode" + options + " --fmt " +
                              badInputQuoted(badInputFormat(format)) + " " + badInputQuoted(file) +
                              " >/dev/null 2>&1 </dev/null; echo $?";
  return std::stoi(hxc::test::commandLine(command.c_str()));
}

bool texIsInstalled() {
  return std::system("command -v tex >/dev/null 2>&1") == 0;
}

// Input that ends without \end, in nonstop interaction, is TeX's fatal error at once, whatever
// is pending; the transcript has no debugging prompt.
TEST(HxtTexBadInput, EndOfInputWithoutEndIsFatal) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("noend");
  std::filesystem::create_directories(folder);
  std::string const bodies[] = {
      "Hello world\n",
      "Hello world\n\n",
      "\\output={\\shipout\\box255}Hello\\par\\hbox{}\\penalty-10000 More text\n",
      "\\vbox{\\hbox{open box}\n",
      "\\def\\a#1{#1}\\a{unfinished argument\n",
  };
  for (std::string const& body : bodies) {
    std::ofstream(folder / "job.tex") << body;
    EXPECT_EQ(runBadInput("plain.dgst", folder / "job.tex"), 1) << body;
    std::string const log = readWholeFile(folder / "job.log");
    EXPECT_NE(log.find("! Emergency stop."), std::string::npos) << body << log;
    EXPECT_NE(log.find("*** (job aborted, no legal \\end found)"), std::string::npos) << body << log;
    EXPECT_EQ(log.find("debug #"), std::string::npos) << body << log;
    if (texIsInstalled()) {
      (void)std::system(("cd " + badInputQuoted(folder) +
                         " && tex -interaction=nonstopmode job.tex >/dev/null 2>&1 </dev/null")
                            .c_str());
      std::string const theirs = readWholeFile(folder / "job.log");
      EXPECT_NE(theirs.find("*** (job aborted, no legal \\end found)"), std::string::npos) << body << theirs;
    }
  }
}

// Regression: the empty first line the job's file was started from ended in a \par once the file
// had ended, and here that \par filled a page whose output routine adds material of its own, so
// the run looped for ever instead of stopping. Every interaction mode ends at once with the stop
// etex gives on the same file (in scroll and errorstop mode the terminal, which has ended, is
// asked first).
TEST(HxtTexBadInput, AnOutputRoutineAddingMaterialDoesNotHoldOffTheEndOfInput) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("noend-output");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "job.tex")
      << "\\vsize=0pt\\hsize=0pt t\\output{\\message{}{o}\\par m}\\detokenize\\showthe\\hsize\n";
  bool const etex = std::system("command -v etex >/dev/null 2>&1") == 0;
  struct Case {
    char const* mode;
    char const* stop;
  };
  for (Case const& c : {Case{"batchmode", "*** (job aborted, no legal \\end found)"},
                        Case{"nonstopmode", "*** (job aborted, no legal \\end found)"},
                        Case{"scrollmode", "End of file on the terminal!"},
                        Case{"errorstopmode", "End of file on the terminal!"}}) {
    EXPECT_EQ(runBadInput("plain.dgst", folder / "job.tex", "timeout 20 ",
                          std::string(" --interaction ") + c.mode),
              1)
        << c.mode;
    std::string const log = readWholeFile(folder / "job.log");
    EXPECT_NE(log.find("! Emergency stop."), std::string::npos) << c.mode << log;
    EXPECT_NE(log.find(c.stop), std::string::npos) << c.mode << log;
    EXPECT_EQ(log.find("\\output is active"), std::string::npos) << c.mode << log;
    if (etex) {
      (void)std::system(("cd " + badInputQuoted(folder) + " && timeout 20 etex -interaction=" +
                         c.mode + " job.tex >/dev/null 2>&1 </dev/null")
                            .c_str());
      std::string const theirs = readWholeFile(folder / "job.log");
      EXPECT_NE(theirs.find(c.stop), std::string::npos) << c.mode << theirs;
    }
  }
}

// The same in an initialisation job: its file's end is the end of input, as in etex -ini. The
// tool went on to a \dump of its own after the file, which here fired the output routine for
// ever (the routine resets the dead cycles and leaves \box255 full, a paragraph each turn), and
// wrote a gigabyte of transcript a minute; etex -ini stops at the file's end. A \dump given on
// the command line after the file still dumps.
TEST(HxtTexBadInput, AnInitialisationJobEndsWhereItsFileEndsAsEtex) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("initex-noend");
  std::filesystem::create_directories(folder);
  std::string const loop = "\\catcode`\\{=1 \\catcode`\\}=2 \\vsize=0pt\\hsize=0pt t"
                           "\\output{\\deadcycles=0 \\message{}{o}\\par m}\n";
  std::ofstream(folder / "job.tex") << loop;
  bool const etex = std::system("command -v etex >/dev/null 2>&1") == 0;
  struct Case {
    char const* mode;
    char const* stop;
  };
  for (Case const& c : {Case{"batchmode", "*** (job aborted, no legal \\end found)"},
                        Case{"scrollmode", "End of file on the terminal!"}}) {
    std::string const command = "cd " + badInputQuoted(folder) + " && timeout 60 " +
                                badInputQuoted(builtTool("hxt-tex")) + " --ini --etex --interaction " + c.mode +
                                " job.tex >/dev/null 2>&1 </dev/null; echo $?";
    EXPECT_EQ(hxc::test::commandLine(command.c_str()), "1") << c.mode;
    std::string const log = readWholeFile(folder / "job.log");
    EXPECT_LT(log.size(), 2000u) << c.mode;
    EXPECT_NE(log.find("(job.tex)\n"), std::string::npos) << c.mode << log;
    EXPECT_NE(log.find("\n! Emergency stop.\n"), std::string::npos) << c.mode << log;
    EXPECT_NE(log.find(c.stop), std::string::npos) << c.mode << log;
    EXPECT_FALSE(std::filesystem::exists(folder / "job.dgst")) << c.mode;
    if (etex) {
      (void)std::system(("cd " + badInputQuoted(folder) + " && timeout 60 etex -ini -interaction=" + c.mode +
                         " job.tex >/dev/null 2>&1 </dev/null")
                            .c_str());
      std::string const theirs = readWholeFile(folder / "job.log");
      EXPECT_NE(theirs.find(c.stop), std::string::npos) << c.mode << theirs;
    }
  }
  std::ofstream(folder / "job.tex") << "\\catcode`\\{=1 \\catcode`\\}=2 \\def\\fmtname{job}\n";
  std::string const dumping = "cd " + badInputQuoted(folder) + " && timeout 60 " + badInputQuoted(builtTool("hxt-tex")) +
                              " --ini --interaction batchmode job.tex '\\dump' >/dev/null 2>&1 </dev/null; echo $?";
  EXPECT_EQ(hxc::test::commandLine(dumping.c_str()), "0");
  EXPECT_TRUE(std::filesystem::exists(folder / "job.dgst"));
}

// A \openout of a name that cannot be written (".", a folder) ends a run in batch and nonstop
// interaction as tex ends it ("file error in nonstop mode"), with pdftex's exit code; in scroll
// mode another name is asked of the terminal, which has ended. Regression: the run went on to a
// PDF without the file.
TEST(HxtTexBadInput, UnwritableOpenoutEndsTheRunAsInPdftex) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("openout");
  std::filesystem::create_directories(folder / "x.tex");
  bool const pdftex = std::system("command -v pdftex >/dev/null 2>&1") == 0;
  struct Case {
    char const* name;
    char const* mode;
    char const* stop;
  };
  for (Case const& c : {Case{".", "nonstopmode", "*** (job aborted, file error in nonstop mode)"},
                        Case{"x.tex", "batchmode", "*** (job aborted, file error in nonstop mode)"},
                        Case{".", "scrollmode", "End of file on the terminal!"}}) {
    std::string const tag = std::string(c.name) + " in " + c.mode;
    std::ofstream(folder / "job.tex") << "\\immediate\\openout1=" << c.name << " \\immediate\\write1{first}\n"
                                      << "Never typeset.\\bye\n";
    std::filesystem::remove(folder / "job.pdf");
    EXPECT_EQ(runBadInput("plain.dgst", folder / "job.tex", "timeout 60 ", std::string(" --interaction ") + c.mode), 1)
        << tag;
    std::string const log = readWholeFile(folder / "job.log");
    EXPECT_NE(log.find(std::string("! I can't write on file `") + c.name + "'.\nl.1 \\immediate\\openout1="),
              std::string::npos)
        << tag << log;
    EXPECT_NE(log.find(c.stop), std::string::npos) << tag << log;
    EXPECT_NE(log.find("No pages of output."), std::string::npos) << tag << log;
    EXPECT_FALSE(std::filesystem::exists(folder / "job.pdf")) << tag;
    EXPECT_TRUE(std::filesystem::is_directory(folder / "x.tex"));
    if (pdftex) {
      std::string const command = "cd " + badInputQuoted(folder) + " && timeout 60 pdftex -interaction=" + c.mode +
                                  " job.tex >/dev/null 2>&1 </dev/null; echo $?";
      EXPECT_EQ(hxc::test::commandLine(command.c_str()), "1") << tag;
      EXPECT_NE(readWholeFile(folder / "job.log").find(c.stop), std::string::npos) << tag;
    }
  }
}

// The transcript reaches the disk as the run goes: a run killed while it loops leaves it.
TEST(HxtTexBadInput, KilledRunLeavesItsTranscript) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("killed");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "job.tex") << "\\immediate\\write-1{reached the loop}\\loop\\iftrue\\repeat\n";
  EXPECT_EQ(runBadInput("plain.dgst", folder / "job.tex", "timeout -s KILL 5 "), 137);
  std::string const log = readWholeFile(folder / "job.log");
  EXPECT_EQ(log.rfind("This is ZendriTeX", 0), 0u) << log;
  EXPECT_NE(log.find("\nreached the loop\n"), std::string::npos) << log;
}

// Killed at any moment, a run leaves the transcript as far as it got: a prefix of the whole run's
// (from its second line: the first holds the minute the run started), never a reordered or
// damaged one. The moments are when the transcript has grown past a few sizes.
TEST(HxtTexBadInput, ATranscriptKilledAtAnyMomentIsAPrefixOfTheWholeOne) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("killed-anywhere");
  std::filesystem::create_directories(folder);
  // 20,000 lines of the transcript, each after some work (a second or two of running).
  std::ofstream(folder / "job.tex")
      << "\\count1=0 \\def\\inner{\\count2=0 \\loop\\advance\\count2 by 1 \\ifnum\\count2<200 \\repeat}\n"
         "\\def\\outer{\\inner\\message{[line \\the\\count1]}\\advance\\count1 by 1 "
         "\\ifnum\\count1<20000 \\expandafter\\outer\\fi}\\outer\\bye\n";
  auto const afterFirstLine = [](std::string const& log) {
    size_t const end = log.find('\n');
    return end == std::string::npos ? std::string() : log.substr(end + 1);
  };
  ASSERT_EQ(runBadInput("plain.dgst", folder / "job.tex"), 0);
  std::string const complete = afterFirstLine(readWholeFile(folder / "job.log"));
  ASSERT_NE(complete.find("[line 19999]"), std::string::npos);
  for (int const size : {1, 20000, 150000}) {
    std::filesystem::remove(folder / "job.log");
    std::string const log = badInputQuoted(folder / "job.log");
    std::string const command =
        badInputQuoted(builtTool("hxt-tex")) + " --interaction nonstopmode --fmt " + badInputQuoted(badInputFormat("plain.dgst")) + " " +
        badInputQuoted(folder / "job.tex") + " >/dev/null 2>&1 </dev/null & run=$!; " +
        "for i in $(seq 6000); do [ $(stat -c %s " + log + " 2>/dev/null || echo 0) -ge " + std::to_string(size) +
        " ] && break; kill -0 $run 2>/dev/null || break; sleep 0.01; done; kill -KILL $run 2>/dev/null; wait $run; echo $?";
    std::string const status = hxc::test::commandLine(command.c_str());
    std::string const killed = afterFirstLine(readWholeFile(folder / "job.log"));
    EXPECT_EQ(complete.compare(0, killed.size(), killed), 0) << size << " (" << status << ")\n" << killed;
    if (status == "137") {
      EXPECT_LT(killed.size(), complete.size()) << size;
    }
  }
}

// Links inside the job's folder that lead outside it are read through, as pdftex reads them,
// but never written through; a link that stays inside works both ways. A refused write ends the
// run in nonstop interaction, as any unwritable \openout does: each is a run of its own.
TEST(HxtTexBadInput, LinksLeadingOutsideAreReadButNeverWrittenThrough) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const outside = home.path("outside");
  std::filesystem::path const folder = home.path("job");
  std::filesystem::create_directories(outside);
  std::filesystem::create_directories(folder / "inner");
  std::ofstream(outside / "secret.tex") << "SECRET\n";
  std::ofstream(folder / "inner" / "own.tex") << "OWN\n";
  std::filesystem::create_symlink(outside / "secret.tex", folder / "secret.tex");
  std::filesystem::create_symlink(outside, folder / "out");
  std::filesystem::create_symlink(outside / "new.tex", folder / "dangling.tex");
  std::filesystem::create_symlink(folder / "inner", folder / "in");
  std::ofstream(folder / "job.tex")
      << "\\def\\try#1{\\openin1=#1 \\ifeof1 \\message{[#1 refused]}\\else"
         "\\read1 to\\x \\message{[#1 read \\x]}\\closein1 \\fi}\n"
         "\\try{secret}\\try{out/secret}\\try{in/own}\n"
         "\\immediate\\openout4=in/written \\immediate\\write4{good}\\immediate\\closeout4\n"
         "\\end\n";
  EXPECT_EQ(runBadInput("plain.dgst", folder / "job.tex"), 0);
  std::string const log = readWholeFile(folder / "job.log");
  EXPECT_NE(log.find("[secret read SECRET ] [out/secret read SECRET ] [in/own read OWN ]"), std::string::npos) << log;
  EXPECT_EQ(readWholeFile(folder / "inner" / "written.tex"), "good\n");
  for (char const* name : {"dangling", "out/written"}) {
    std::ofstream(folder / "write.tex") << "\\immediate\\openout2=" << name << " \\immediate\\write2{bad}\n\\end\n";
    EXPECT_EQ(runBadInput("plain.dgst", folder / "write.tex"), 1) << name;
    std::string const written = readWholeFile(folder / "write.log");
    EXPECT_NE(written.find(std::string("! I can't write on file `") + name + ".tex'."), std::string::npos) << written;
    EXPECT_NE(written.find("*** (job aborted, file error in nonstop mode)"), std::string::npos) << written;
  }
  EXPECT_FALSE(std::filesystem::exists(outside / "new.tex"));
  EXPECT_FALSE(std::filesystem::exists(outside / "written.tex"));
}

// The part of a transcript from its first "### " line (the page shown) to the end.
std::string currentPageShown(std::string const& log) {
  size_t const start = log.find("\n### ");
  return start == std::string::npos ? log : log.substr(start);
}

// Some 64,000 pt of material with no break allowed: the page's running totals wrap as tex's do
// (never undefined arithmetic), and the page comes out as tex makes it.
TEST(HxtTexBadInput, PageTotalsBeyond32BitsAsTex) {
  if (!texIsInstalled()) {
    GTEST_SKIP() << "no tex";
  }
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("bigpage");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "big.tex")
      << "\\catcode`\\{=1 \\catcode`\\}=2 \\showboxdepth1 \\showboxbreadth5\n"
         "\\vsize=100pt \\maxdepth=2pt \\output={\\showbox255 \\global\\setbox1\\box255 \\deadcycles=0 }\n"
         "\\def\\b{\\hrule height 16000pt \\penalty10000 \\vskip 0pt plus 16000pt minus 16000pt }\n"
         "\\b\\b\\b\\b\\hrule height 5pt \\showlists \\penalty-10000\n"
         "\\message{done}\\end\n";
  std::string const command = badInputQuoted(builtTool("hxt-tex")) + " --interaction nonstopmode --ini " +
                              badInputQuoted(folder / "big.tex") + " >/dev/null 2>&1; echo $?";
  EXPECT_EQ(hxc::test::commandLine(command.c_str()), "1");
  std::string const ours = readWholeFile(folder / "big.log");
  EXPECT_NE(ours.find("done"), std::string::npos) << ours;
  (void)std::system(("cd " + badInputQuoted(folder) +
                     " && tex -ini -interaction=nonstopmode big.tex >/dev/null 2>&1 </dev/null")
                        .c_str());
  std::string const theirs = readWholeFile(folder / "big.log");
  EXPECT_EQ(currentPageShown(ours), currentPageShown(theirs));
  EXPECT_NE(currentPageShown(theirs).find("total height -"), std::string::npos) << theirs;
}

// A transcript from its file's opening on, without the file's name (written "(name.tex" by the
// engine, "(./name.tex" by etex) and the line naming the output file (PDF here, DVI for etex): the
// part that the engine and etex write alike.
std::string hostileSizesTranscript(std::string const& log, std::string const& name) {
  std::string text;
  for (std::string const& opening : {"(./" + name + ".tex", "(" + name + ".tex"}) {
    size_t const at = log.find("\n" + opening);
    if (at != std::string::npos) {
      text = log.substr(at + 1 + opening.size());
      break;
    }
  }
  std::string kept;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Output written on ", 0) != 0) {
      kept += line + "\n";
    }
  }
  return kept;
}

// Regression: material beyond 2^31 sp (rules, kerns and glue of \maxdimen and 16000pt, stacked
// and spread) overflowed the engine's 32-bit sums (undefined behaviour, a stop under UBSan): the
// badness of a page whose total wrapped round, vsplit's running heights, the packagers' widths
// and glue setting, the line breaker's widths and demerits, alignments and displays. Their sums
// now wrap as tex's do, and each of these inputs gives etex's transcript (page traces, boxes,
// bad-box reports) from the plain format.
// Regression, the same class: -2^31 negated (\romannumeral-\pageno once \pageno has wrapped,
// in plain's \folio; \hangafter and \hangindent at -2^31; a penalty of -2^31), the line
// breaker's room below awful_bad when the demerits are very negative, the glue setting of a
// spanned alignment entry, and the "\insert n adds" line of \showlists; and a negative \hfuzz,
// which gave every row of an alignment an overfull rule and sent fin_align round for ever.
TEST(HxtTexBadInput, HostileSizesGiveTexsTranscripts) {
  bool const etex = std::system("command -v etex >/dev/null 2>&1") == 0;
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("hostile-sizes");
  std::filesystem::create_directories(folder);
  for (char const* name : {"page-totals", "vsplit-heights", "box-widths", "line-widths", "alignment-widths",
                           "display-widths", "pageno-wrap", "hanging-indent", "demerits", "alignment-glue",
                           "insert-adds", "overfull-fuzz"}) {
    std::filesystem::copy_file(hxc::test::testDataFolder() / "hostile-sizes" / (std::string(name) + ".tex"),
                               folder / (std::string(name) + ".tex"),
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(runBadInput("plain.dgst", folder / (std::string(name) + ".tex")), 1) << name;
    std::string const ours = hostileSizesTranscript(readWholeFile(folder / (std::string(name) + ".log")), name);
    EXPECT_FALSE(ours.empty()) << name;
    if (!etex) {
      continue;
    }
    (void)std::system(("cd " + badInputQuoted(folder) + " && etex -interaction=nonstopmode " + name +
                       ".tex >/dev/null 2>&1 </dev/null")
                          .c_str());
    EXPECT_EQ(ours, hostileSizesTranscript(readWholeFile(folder / (std::string(name) + ".log")), name)) << name;
  }
}

// The lines of a transcript from the error on, the capacity in its first line left out (etex
// has its own), and TeX's empty line after a context line of exactly max_print_line characters
// dropped (ours does not write it yet).
std::vector<std::string> runawayTranscript(std::string const& log) {
  std::vector<std::string> lines;
  std::istringstream in(log.substr(std::min(log.find("\n! "), log.size())));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("! TeX capacity exceeded, sorry [main memory size=", 0) == 0) {
      line = "! TeX capacity exceeded, sorry [main memory size=N].";
    }
    if (!line.empty() || (!lines.empty() && lines.back().size() < 79)) {
      lines.push_back(line);
    }
  }
  return lines;
}

// Material that grows without end fills main memory and ends on TeX's capacity error, as in
// etex (whose memory is smaller): a paragraph of ten megabytes with no blank line, and a box
// doubled forty times (by two copies, and by a copy and the box). Each used to run for minutes
// while every allocation walked more freed blocks and memory was half a gigabyte.
TEST(HxtTexBadInput, RunawayMaterialEndsOnMainMemory) {
  bool const etex = std::system("command -v etex >/dev/null 2>&1") == 0;
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("runaway");
  std::filesystem::create_directories(folder);
  std::string paragraph;
  while (paragraph.size() < 10 * 1024 * 1024) {
    paragraph += "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor\n";
  }
  std::ofstream(folder / "paragraph.tex") << paragraph << "\\bye\n";
  // The box doubled by two copies (the old box freed each time), and by a copy and the box itself.
  for (auto const& [name, doubling] : {std::pair{"boxes", "\\copy0\\copy0"}, std::pair{"moved", "\\copy0\\box0"}}) {
    std::ofstream(folder / (std::string(name) + ".tex"))
        << "\\setbox0\\hbox{x}\\count1=0\n\\loop\\setbox0\\hbox{" << doubling
        << "}\\advance\\count1 by 1\n\\ifnum\\count1<40 \\repeat\n\\bye\n";
  }
  std::string const error = "! TeX capacity exceeded, sorry [main memory size=" +
                            std::to_string(hxt::kMainMemoryCapacity) + "].";
  for (char const* name : {"paragraph", "boxes", "moved"}) {
    EXPECT_EQ(runBadInput("plain.dgst", folder / (std::string(name) + ".tex")), 1) << name;
    std::string const log = readWholeFile(folder / (std::string(name) + ".log"));
    EXPECT_NE(log.find(error), std::string::npos) << name << log;
    EXPECT_NE(log.find("No pages of output."), std::string::npos) << name << log;
    EXPECT_FALSE(std::filesystem::exists(folder / (std::string(name) + ".pdf"))) << name;
    if (!etex) {
      continue;
    }
    std::vector<std::string> const ours = runawayTranscript(log);
    (void)std::system(("cd " + badInputQuoted(folder) + " && etex -interaction=nonstopmode " + name +
                       ".tex >/dev/null 2>&1 </dev/null")
                          .c_str());
    std::vector<std::string> const theirs = runawayTranscript(readWholeFile(folder / (std::string(name) + ".log")));
    ASSERT_GE(ours.size(), 3u) << name;
    ASSERT_GE(theirs.size(), 3u) << name;
    EXPECT_EQ(ours.front(), theirs.front()) << name;
    if (std::string(name) != "paragraph") {
      // The box runs out inside the same \\copy, whatever the capacity; the paragraph on the
      // line where each memory ends.
      EXPECT_EQ(ours, theirs) << name;
    }
  }
}

// The fragment n times, a hundred to a line (so that no line passes either program's buffer),
// and the ending.
std::string badInputChain(std::string const& fragment, int count, std::string const& ending) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += fragment;
    if (i % 100 == 99) {
      text += '\n';
    }
  }
  return text + ending;
}

// The error block of a transcript: from its line "! ..." to the empty line after the help.
std::string badInputErrorBlock(std::string const& log, std::string const& error) {
  size_t const at = log.find("\n" + error);
  if (at == std::string::npos) {
    return {};
  }
  size_t const end = log.find("\n\n", at + 1);
  return log.substr(at + 1, end == std::string::npos ? std::string::npos : end - at);
}

// Regression: expansion had no bound on its depth, so each of these ended hxt-tex with SIGSEGV
// (a 20-byte macro, chains of 100,000 expandable commands or a million \expandafter). Each ends
// as pdftex ends it, on the stack of the main thread of the usual 8 MiB: exit code 1, TeX's
// capacity error with the same context and help, and no pages.
TEST(HxtTexBadInput, DeepExpansionEndsOnTheCapacityErrorAsInPdftex) {
  bool const pdftex = std::system("command -v pdftex >/dev/null 2>&1") == 0;
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("deep-expansion");
  std::filesystem::create_directories(folder);
  std::pair<char const*, std::string> const cases[] = {
      {"macro", "\\def\\a{\\number\\a}\\a\n"},
      {"csname", badInputChain("\\csname", 100000, "\\end\n")},
      {"number", badInputChain("\\number", 100000, "0 \\end\n")},
      {"ifnum", badInputChain("\\ifnum", 100000, "\\end\n")},
      {"romannumeral", badInputChain("\\romannumeral", 100000, "0 \\end\n")},
      {"the", badInputChain("\\the", 100000, "\\count0 \\end\n")},
      {"expandafter", badInputChain("\\expandafter", 1000000, "\\end\n")},
  };
  std::string const error = "! TeX capacity exceeded, sorry [expansion depth=10000].";
  for (auto const& [name, body] : cases) {
    std::filesystem::path const file = folder / (std::string(name) + ".tex");
    std::ofstream(file) << body;
    EXPECT_EQ(runBadInput("plain.dgst", file, "ulimit -s 8192; timeout 60 "), 1) << name;
    std::string const ours = readWholeFile(folder / (std::string(name) + ".log"));
    std::string const block = badInputErrorBlock(ours, error);
    EXPECT_NE(
        block.find(
            "If you really absolutely need more capacity,\nyou can ask a wizard to enlarge me.\n"),
        std::string::npos)
        << name << ours;
    EXPECT_NE(ours.find("\nNo pages of output.\n"), std::string::npos) << name << ours;
    if (!pdftex) {
      continue;
    }
    std::string const command = "cd " + badInputQuoted(folder) +
                                " && ulimit -s 8192; timeout 60 pdftex -interaction=nonstopmode " +
                                name + ".tex >/dev/null 2>&1 </dev/null; echo $?";
    EXPECT_EQ(hxc::test::commandLine(command.c_str()), "1") << name;
    EXPECT_EQ(block,
              badInputErrorBlock(readWholeFile(folder / (std::string(name) + ".log")), error))
        << name;
  }
}

// Regression: a box nested 300,000 deep (\setbox in a loop, and leaders, an insertion, a
// discretionary and a \vadjust holding the box of the turn before) ended hxt-tex with SIGSEGV when
// it was copied, and pdftex ends likewise. It is copied, shown, shipped out (the levels beyond
// ship-out's bound left out with an error) and freed: the run ends as usual, its page written.
TEST(HxtTexBadInput, MaterialNestedThreeHundredThousandDeepIsCopiedShownShippedAndFreed) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("deep-material");
  std::filesystem::create_directories(folder);
  std::pair<char const*, char const*> const kinds[] = {
      {"hbox", "\\hbox{\\box0}"},
      {"vbox", "\\vbox{\\box0}"},
      {"leaders", "\\hbox{\\leaders\\box0\\hskip 5pt}"},
      {"insert", "\\vbox{\\insert100{\\box0}}"},
      {"discretionary", "\\hbox{\\discretionary{\\box0}{}{}}"},
      {"vadjust", "\\hbox{\\vadjust{\\box0}}"},
  };
  for (auto const& [name, turn] : kinds) {
    std::filesystem::path const file = folder / (std::string(name) + ".tex");
    std::ofstream(file) << "\\setbox0\\hbox{x}\\count1=0\n"
                        << "\\loop\\setbox0" << turn
                        << "\\advance\\count1 by 1 \\ifnum\\count1<300000 \\repeat\n"
                        << "\\setbox2\\copy0 \\message{[copied]}\n"
                        << "\\showboxdepth=3 \\showboxbreadth=2 \\showbox2\n"
                        << "\\setbox2\\box3 \\message{[freed]}\n"
                        << "\\shipout\\copy0 \\message{[shipped]}\n"
                        << "\\end\n";
    EXPECT_EQ(runBadInput("plain.dgst", file, "ulimit -s 8192; timeout 120 "), 1) << name;
    std::string const log = readWholeFile(folder / (std::string(name) + ".log"));
    EXPECT_NE(log.find("[copied]"), std::string::npos) << name << log;
    EXPECT_NE(log.find("\n> \\box2=\n"), std::string::npos) << name << log;
    EXPECT_NE(log.find("[freed]"), std::string::npos) << name << log;
    EXPECT_NE(log.find("[shipped]"), std::string::npos) << name << log;
    EXPECT_NE(log.find("/" + std::string(name) + ".pdf (1 page"), std::string::npos) << name << log;
  }
}

// Regression: the engine's fatal stops of its own were not written as TeX writes a stop, so a
// reader of the log found no error: a macro that begins with itself wrote "Fatal error in
// ZendriTeX: ..." without "! ", and a line longer than the buffer only a line on the error
// stream, leaving the log unfinished and the pages shipped before it lost. Each is a "! " line on
// the terminal and in the log, and the run ends as tex ends one after a fatal error: the log
// closed ("No pages of output." or the pages written), exit code 1. tex loops for ever on the
// first and says the second on its error stream only, with its own buffer's size; 200 kB of
// random bytes end on tex's hundredth error, as in tex.
TEST(HxtTexBadInput, FatalStopsAreWrittenAsTexWritesThem) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("fatal-stops");
  std::filesystem::create_directories(folder);
  std::string random;
  uint32_t state = 2463534242u; // xorshift: the same bytes on every run
  while (random.size() < 200000) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    random.push_back(static_cast<char>(state & 0xff));
  }
  struct Case {
    char const* name;
    std::string body;
    char const* stop;   // the stop as the log and the terminal have it
    char const* ending; // the last line of the log
  };
  Case const cases[] = {
      {"selfcall", "\\def\\a{\\a}\\a\n",
       "! Infinite loop detected in definition.\n\\a ->\\a \n        \nl.1 \\def\\a{\\a}\\a\n",
       "No pages of output."},
      {"longline", "\\shipout\\hbox{Before the line.}\n" + std::string(1000000, 'a') + "\n\\bye\n",
       "! Unable to read an entire line---bufsize=200000.\n",
       "Output written on longline.pdf (1 page"},
      {"random", random, "(That makes 100 errors; please try again.)\n",
       "Output written on random.pdf ("},
  };
  for (Case const& c : cases) {
    std::filesystem::path const file = folder / (std::string(c.name) + ".tex");
    std::ofstream(file, std::ios::binary) << c.body;
    std::string const command = "cd " + badInputQuoted(folder) + " && ulimit -s 8192; timeout 60 " +
                                badInputQuoted(builtTool("hxt-tex")) +
                                " --interaction nonstopmode --fmt " +
                                badInputQuoted(badInputFormat("plain.dgst")) + " " + c.name +
                                ".tex 2>/dev/null </dev/null; echo \"exit $?\"";
    std::string const terminal = hxc::test::commandOutput(command);
    std::string const log = readWholeFile(folder / (std::string(c.name) + ".log"));
    EXPECT_NE(terminal.find("exit 1"), std::string::npos) << c.name << terminal;
    EXPECT_NE(log.find(c.stop), std::string::npos)
        << c.name << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    EXPECT_NE(terminal.find(c.stop), std::string::npos)
        << c.name << terminal.substr(terminal.size() > 3000 ? terminal.size() - 3000 : 0);
    size_t const last = log.rfind('\n', log.size() - 2);
    EXPECT_EQ(log.compare(last + 1, std::string(c.ending).size(), c.ending), 0)
        << c.name << log.substr(last + 1);
  }
  if (std::system("command -v etex >/dev/null 2>&1") == 0) {
    std::string const said =
        hxc::test::commandOutput("cd " + badInputQuoted(folder) +
                                 " && timeout 60 etex -interaction=nonstopmode longline.tex "
                                 "2>&1 >/dev/null </dev/null; echo \"exit $?\"");
    EXPECT_NE(said.find("! Unable to read an entire line---bufsize="), std::string::npos) << said;
    EXPECT_NE(said.find("exit 1"), std::string::npos) << said;
    std::string const ours = readWholeFile(folder / "random.log");
    (void)std::system(
        ("cd " + badInputQuoted(folder) +
         " && timeout 60 etex -interaction=nonstopmode random.tex >/dev/null 2>&1 </dev/null")
            .c_str());
    std::string const theirs = readWholeFile(folder / "random.log");
    auto const lastError = [](std::string const& log) {
      size_t const end = log.rfind("\nOutput written on ");
      size_t const begin = log.rfind('\n', end == std::string::npos ? end : end - 1);
      return log.substr(begin + 1, end - begin);
    };
    EXPECT_EQ(lastError(ours), lastError(theirs));
  }
}

// A damaged image is an error naming the file and what is wrong with it, and an issue of the
// run; the rest of the page is still written.
TEST(HxtTexBadInput, DamagedImagesAreErrors) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("images");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "noise.png") << "this is not a picture at all";
  // A PNG signature and a header chunk whose checksum is wrong.
  std::ofstream(folder / "broken.png", std::ios::binary)
      << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0garbage", 33);
  std::ofstream(folder / "cut.pdf") << "%PDF-1.5\n1 0 obj << /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  std::ofstream(folder / "job.tex")
      << "\\documentclass{article}\\usepackage{graphicx}\\begin{document}\n"
         "Before \\includegraphics{noise.png} \\includegraphics{broken.png} "
         "\\includegraphics{cut.pdf} after.\n\\end{document}\n";
  std::string const command = "cd " + badInputQuoted(folder) + " && timeout 60 " +
                              badInputQuoted(builtTool("hxt-tex")) + " --interaction nonstopmode --fmt " +
                              badInputQuoted(badInputFormat("latex.dgst")) +
                              " job.tex 2>&1 >/dev/null </dev/null; echo \"exit $?\"";
  std::string const said = hxc::test::commandOutput(command);
  std::string const log = readWholeFile(folder / "job.log");
  for (char const* name : {"noise.png", "broken.png", "cut.pdf"}) {
    std::string const error = std::string("! Cannot use image `") + name + "': ";
    EXPECT_NE(log.find(error), std::string::npos) << name << log;
    EXPECT_NE(said.find("Error: Cannot use image `" + std::string(name) + "': "), std::string::npos)
        << name << said;
  }
  EXPECT_NE(log.find("cannot decode PNG"), std::string::npos) << log;
  EXPECT_NE(said.find("exit 1"), std::string::npos) << said;
  EXPECT_TRUE(std::filesystem::exists(folder / "job.pdf"));
}

} // namespace
} // namespace hxt::test
