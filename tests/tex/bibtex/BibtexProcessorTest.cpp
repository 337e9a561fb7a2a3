// The processor's facade: result codes, missing files, transcripts, job names, runs one after
// another on one container, and runs at the same time in different folders.
#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

#include "tests/common/TestSupport.h"
#include "tests/tex/bibtex/BibtexTestSupport.h"
#include "tex/files/ReadWriteFileSystemProxy.h"

namespace hxt::bibtest {
namespace {

Files plainFiles(std::string const& citations = "\\citation{*}\n") {
  return {
      {"j.aux", citations + "\\bibstyle{plain}\n\\bibdata{xampl}\n"},
      {"plain.bst", "tree:plain.bst"},
      {"xampl.bib", "tree:xampl.bib"},
  };
}

std::string currentFolder() {
  char* text = ::getcwd(nullptr, 0);
  std::string folder = text != nullptr ? text : "";
  std::free(text);
  return folder;
}

TEST(BibtexProcessor, MissingAuxFileGivesUpWithoutMissingNames) {
  TemporaryFolder folder;
  RunOutput const run = runOurs(folder.path(), "absent");
  EXPECT_EQ(run.result->code(), BibtexResult::Code::GaveUp);
  EXPECT_TRUE(run.result->missingFileNames().empty());
  EXPECT_EQ(run.result->log(), "");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "absent.blg"));
}

TEST(BibtexProcessor, MissingStyleAndDatabaseAreListedAndReported) {
  TemporaryFolder folder;
  materialise({{"j.aux", "\\citation{a}\n\\bibstyle{nostyle}\n\\bibdata{refs.bib,other}\n"}}, folder.path());
  RunOutput const run = runOurs(folder.path());
  EXPECT_EQ(run.result->code(), BibtexResult::Code::Finished);
  // A database named with its extension is looked up again without it; the name recorded is
  // the one first asked for. The error ends the line, so "other" is never asked for.
  std::vector<hxc::String> const expected = {"nostyle.bst", "refs.bib.bib"};
  EXPECT_EQ(run.result->missingFileNames(), expected);
  EXPECT_NE(run.blg.find("I couldn't open style file nostyle.bst\n"), std::string::npos) << run.blg;
  EXPECT_NE(run.blg.find("I found no style file---while reading file j.aux\n"), std::string::npos) << run.blg;
  EXPECT_EQ(run.result->history(), BibtexResult::History::Errors);
  EXPECT_EQ(run.bbl, "");
  EXPECT_EQ(run.result->log().getStdString(), run.blg);
}

TEST(BibtexProcessor, DatabaseNamedWithItsExtensionIsFound) {
  TemporaryFolder folder;
  Files files = plainFiles();
  files["j.aux"] = "\\citation{*}\n\\bibstyle{plain}\n\\bibdata{xampl.bib}\n";
  materialise(files, folder.path());
  RunOutput const run = runOurs(folder.path());
  EXPECT_TRUE(run.result->missingFileNames().empty());
  EXPECT_NE(run.blg.find("Database file #1: xampl.bib.bib\n"), std::string::npos);
  EXPECT_NE(run.bbl.find("\\bibitem{article-full}"), std::string::npos);
}

TEST(BibtexProcessor, JobNameWithADotReadsAndWritesItsOwnFiles) {
  TemporaryFolder folder;
  Files files = plainFiles();
  files["my.thesis.aux"] = files["j.aux"];
  files.erase("j.aux");
  materialise(files, folder.path());
  RunOutput const run = runOurs(folder.path(), "my.thesis");
  EXPECT_EQ(run.result->code(), BibtexResult::Code::Finished);
  EXPECT_NE(run.bbl.find("\\begin{thebibliography}"), std::string::npos);
  EXPECT_EQ(run.result->log().getStdString(), run.blg);
  EXPECT_NE(run.blg.find("The top-level auxiliary file: my.thesis.aux\n"), std::string::npos);
}

// Nothing of one run reaches the next: a macro the first database defined is undefined in the
// second run, and only the traced run writes trace lines.
TEST(BibtexProcessor, RunsOnOneContainerShareNothing) {
  TemporaryFolder first;
  TemporaryFolder second;
  std::string const style = "ENTRY { note } {} {}\nFUNCTION {misc} { note write$ newline$ }\nREAD\nITERATE {call.type$}\n";
  materialise({{"j.aux", "\\citation{*}\n\\bibstyle{s}\n\\bibdata{d}\n"},
               {"s.bst", style},
               {"d.bib", "@string{mac = \"Macro\"}\n@misc{a, note = mac}\n"}},
              first.path());
  materialise({{"j.aux", "\\citation{*}\n\\bibstyle{s}\n\\bibdata{d}\n"},
               {"s.bst", style},
               {"d.bib", "@misc{a, note = mac # {!}}\n"}},
              second.path());
  auto bibtex = Bibtex::create(diskSearchPaths());
  RunOutput const traced = runOurs(first.path(), "j", {.stats = false, .trace = true}, bibtex);
  RunOutput const plain = runOurs(second.path(), "j", {.stats = false, .trace = false}, bibtex);
  EXPECT_EQ(traced.bbl, "Macro\n");
  EXPECT_NE(traced.blg.find("execute_fn `misc'"), std::string::npos);
  EXPECT_NE(traced.blg.find("The string pool is\n"), std::string::npos);
  EXPECT_EQ(plain.bbl, "!\n");
  EXPECT_NE(plain.blg.find("Warning--string name \"mac\" is undefined\n"), std::string::npos) << plain.blg;
  EXPECT_EQ(plain.blg.find("execute_fn"), std::string::npos);
  EXPECT_EQ(plain.blg.find("You've used"), std::string::npos);
}

TEST(BibtexProcessor, RunWithErrorsStillFinishesAndCountsThem) {
  TemporaryFolder folder;
  materialise({{"j.aux", "\\citation{*}\n\\bibstyle{plain}\n\\bibdata{d}\n"},
               {"plain.bst", "tree:plain.bst"},
               {"d.bib", "@misc{a note={x}}\n@misc{b, note={y}}\n@misc{b, note={z}}\n"}},
              folder.path());
  RunOutput const run = runOurs(folder.path());
  EXPECT_EQ(run.result->code(), BibtexResult::Code::Finished);
  EXPECT_EQ(run.result->history(), BibtexResult::History::Errors);
  EXPECT_EQ(run.result->messageCount(), 2);
  EXPECT_NE(run.blg.find("(There were 2 error messages)\n"), std::string::npos);
}

// Two projects typesetting at once must not write each other's .bbl: no run changes the
// working folder, which every thread of the process shares.
TEST(BibtexProcessorThreads, TwoJobsInTwoFoldersAtOnceWriteTheirOwnFiles) {
  TemporaryFolder first;
  TemporaryFolder second;
  materialise(plainFiles("\\citation{article-full}\n"), first.path());
  materialise(plainFiles("\\citation{book-full}\n"), second.path());
  std::string const before = currentFolder();
  RunOutput firstRun;
  RunOutput secondRun;
  for (int round = 0; round < 3; ++round) {
    std::thread one([&] { firstRun = runOurs(first.path()); });
    std::thread two([&] { secondRun = runOurs(second.path()); });
    one.join();
    two.join();
    EXPECT_NE(firstRun.bbl.find("\\bibitem{article-full}"), std::string::npos);
    EXPECT_EQ(firstRun.bbl.find("\\bibitem{book-full}"), std::string::npos);
    EXPECT_NE(secondRun.bbl.find("\\bibitem{book-full}"), std::string::npos);
    EXPECT_EQ(secondRun.bbl.find("\\bibitem{article-full}"), std::string::npos);
    EXPECT_EQ(firstRun.result->log().getStdString(), firstRun.blg);
    EXPECT_EQ(secondRun.result->log().getStdString(), secondRun.blg);
  }
  EXPECT_EQ(currentFolder(), before);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(before) / "j.bbl"));
}

// Names longer than a disk allows: the files live in an in-memory layer. A job name of 1020
// bytes leaves room for ".aux"; one of 1021 gives up before any transcript exists.
TEST(BibtexProcessor, JobNamesUpTo1020BytesRun) {
  for (std::size_t length : {std::size_t(1020), std::size_t(1021)}) {
    auto layer = std::make_shared<ReadWriteFileSystemProxy>();
    auto proxy = std::make_shared<FileSystemProxy>();
    auto paths = std::make_shared<SearchPaths>();
    ASSERT_EQ(layer->safeInit(), nullptr);
    ASSERT_EQ(proxy->init({layer}), nullptr);
    ASSERT_EQ(paths->safeInit(proxy, nullptr, {}, {"."}, {"."}, PathRewrites{}), nullptr);
    std::string const name(length, 'n');
    layer->addTextFile("\\citation{a}\n", hxc::String("/v/" + name + ".aux"));
    auto job = std::make_shared<BibtexJob>();
    ASSERT_EQ(job->safeInit(hxc::String("/v/" + name), false, false), nullptr);
    auto result = Bibtex::create(paths)->execute(job);
    if (length == 1020) {
      EXPECT_EQ(result->code(), BibtexResult::Code::Finished);
      EXPECT_NE(result->log().getStdString().find("I found no \\bibdata command"), std::string::npos);
    } else {
      EXPECT_EQ(result->code(), BibtexResult::Code::GaveUp);
      EXPECT_EQ(result->log(), "");
    }
  }
}

// The reader's line ends: line feed, carriage return and both; a last line without an end.
TEST(BibtexProcessor, LineEndsOfEveryKindSplitLinesAlike) {
  TemporaryFolder folder;
  materialise({{"j.aux", "\\citation{*}\r\n\\bibstyle{s}\r\\bibdata{d}"},
               {"s.bst", "ENTRY { note } {} {}\r\nFUNCTION {misc} { cite$ write$ note write$ newline$ }\rREAD\nITERATE {call.type$}"},
               {"d.bib", "@misc{a,\r\n note = {x\r\n  y}}\r@misc{b, note = {z}}"}},
              folder.path());
  RunOutput const run = runOurs(folder.path(), "j", {.stats = false});
  EXPECT_EQ(run.bbl, "ax y\nbz\n");
  EXPECT_EQ(run.result->history(), BibtexResult::History::Spotless) << run.blg;
}

} // namespace
} // namespace hxt::bibtest

namespace hxt::bibtest {
namespace {

// A file name that is not UTF-8 is still opened, each byte taken as one character (so the
// Latin-1 byte 233 names the file whose UTF-8 name is U+00E9), and the error stream says so.
TEST(BibtexProcessor, FileNameThatIsNotUtf8IsOpenedByteForCharacter) {
  TemporaryFolder folder;
  materialise({{"j.aux", "\\citation{*}\n\\bibstyle{s}\n\\bibdata{\xe9}\n"},
               {"s.bst", "ENTRY { note } {} {}\nFUNCTION {misc} { note write$ newline$ }\nREAD\nITERATE {call.type$}\n"},
               {"\xc3\xa9.bib", "@misc{a, note = {found}}\n"}},
              folder.path());
  hxc::test::CerrCapture errors;
  RunOutput const run = runOurs(folder.path(), "j", {.stats = false});
  EXPECT_EQ(run.bbl, "found\n");
  EXPECT_NE(errors.text().find("ZendriBibTeXRuntime::getNameOfFile: Unable to decode the filename as utf8\n"),
            std::string::npos);
}

} // namespace
} // namespace hxt::bibtest
