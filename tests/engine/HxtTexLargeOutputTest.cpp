// The hxt-tex tool on documents that write a great deal: a gigabyte \openout, a transcript of
// hundreds of megabytes, leaders of a box a scaled point wide across a line, and the same
// hyphenation exceptions said over and over (the table's size is HxtTexCapacityTest's). Each
// takes the memory of an ordinary run (the peak of the tool's process, measured as its parent
// sees it), ends, and writes what tex writes. Their speed beside pdftex's is
// bench/tex/large-output.sh's to show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/LogComparison.h"
#include "tests/engine/MeasuredRun.h"
#include "tests/engine/PageComparison.h"

namespace hxt::test {
namespace {

// The peak of a run that writes next to nothing, for the bounds below: the tool's own memory in
// this build (the sanitisers' runtimes take much more than the plain build).
long baselinePeakKiB(std::filesystem::path const& folder) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "nothing.tex") << "\\bye\n";
  MeasuredRun const run = runHxtTexMeasured(folder / "nothing.tex", "plain", 60);
  EXPECT_EQ(run.exitCode, 0);
  return run.peakKiB;
}

// A line of 40,020 characters that tex writes fast: ten control words of 4,000 letters, each
// written as its name and a space.
constexpr char kLongLineDefinitions[] =
    "\\def\\a{AAAAAAAAAA}\\edef\\b{\\a\\a\\a\\a\\a\\a\\a\\a\\a\\a}\\edef\\c{\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b}"
    "\\edef\\d{\\c\\c\\c\\c}\\expandafter\\let\\csname\\d\\endcsname\\relax\n"
    "\\edef\\w{\\expandafter\\noexpand\\csname\\d\\endcsname}\\edef\\w{\\w\\w\\w\\w\\w\\w\\w\\w\\w\\w}\n";
constexpr uint64_t kLongLineBytes = 10 * 4002 + 1;

constexpr long kMiB = 1024;

// How often the text stands in what the zlib stream inflates to, read a block at a time; -1 when
// the stream does not inflate to its end.
long inflatedCount(std::string_view zlibStream, std::string const& needle) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    return -1;
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zlibStream.data()));
  stream.avail_in = static_cast<uInt>(zlibStream.size());
  long count = 0;
  std::string carried; // the end of the last block, where the text may start
  std::vector<char> block(size_t(1) << 20);
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(block.data());
    stream.avail_out = static_cast<uInt>(block.size());
    status = inflate(&stream, Z_NO_FLUSH);
    std::string const text = carried + std::string(block.data(), block.size() - stream.avail_out);
    size_t at = 0;
    for (size_t found = text.find(needle); found != std::string::npos; found = text.find(needle, found + 1)) {
      ++count;
      at = found + needle.size();
    }
    size_t const keep = std::min(text.size() - at, needle.size() - 1);
    carried = text.substr(text.size() - keep);
  }
  inflateEnd(&stream);
  return status == Z_STREAM_END ? count : -1;
}

// count bytes of the file from offset on (fewer at its end).
std::string fileText(std::ifstream& in, uint64_t offset, uint64_t count) {
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  std::string text(count, '\0');
  in.read(text.data(), static_cast<std::streamsize>(count));
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

// Where the text first stands in the file, read a block at a time; the file's size when nowhere.
uint64_t findInFile(std::ifstream& in, std::string const& needle) {
  constexpr uint64_t kBlock = uint64_t(1) << 20;
  for (uint64_t offset = 0;; offset += kBlock) {
    std::string const block = fileText(in, offset, kBlock + needle.size());
    if (size_t const found = block.find(needle); found != std::string::npos) {
      return offset + found;
    }
    if (block.size() < kBlock + needle.size()) {
      return offset + block.size();
    }
  }
}

// Regression: the write layer held every file the run wrote in memory until the run ended, so a
// gigabyte \openout took 1.3 GB (pdftex: 29 MB). The file now goes to the disk as it grows: the
// run takes its ordinary memory and a little more, and the file is all there.
TEST(HxtTexLargeOutput, AGigabyteOpenoutTakesLittleMemory) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("openout");
  long const baseline = baselinePeakKiB(folder);
  constexpr uint64_t kLines = 25000;
  std::ofstream(folder / "big.tex") << kLongLineDefinitions
                                    << "\\newwrite\\out \\immediate\\openout\\out=big.txt\n"
                                       "\\count1=0 \\loop\\immediate\\write\\out{\\w}\\advance\\count1 1 \\ifnum\\count1<"
                                    << kLines << " \\repeat\\immediate\\closeout\\out\\bye\n";
  MeasuredRun const run = runHxtTexMeasured(folder / "big.tex", "plain", 280);
  EXPECT_EQ(run.exitCode, 0);
  std::filesystem::path const written = folder / "big.txt";
  std::error_code ec;
  EXPECT_EQ(std::filesystem::file_size(written, ec), kLines * kLongLineBytes);
  std::ifstream in(written, std::ios::binary);
  std::string first(kLongLineBytes, '\0');
  in.read(first.data(), static_cast<std::streamsize>(first.size()));
  std::string line;
  for (int word = 0; word < 10; ++word) {
    line += "\\" + std::string(4000, 'A') + " ";
  }
  EXPECT_EQ(first, line + "\n");
  in.seekg(-static_cast<std::streamoff>(kLongLineBytes), std::ios::end);
  std::string last(kLongLineBytes, '\0');
  in.read(last.data(), static_cast<std::streamsize>(last.size()));
  EXPECT_EQ(last, line + "\n");
  in.close();
  std::filesystem::remove(written, ec);
  EXPECT_LT(run.peakKiB - baseline, 150 * kMiB) << "peak " << run.peakKiB << " KiB, baseline " << baseline;
  if (kRunMemoryMeasured) {
    EXPECT_LT(run.peakKiB, 200 * kMiB);
  }
}

// Regression: the transcript was kept whole in the write layer beside its file on the disk, and
// each of its lines went to the disk in a call of its own: a transcript of 200 MB took as much
// memory. It now reaches its file in blocks and is held nowhere; reading it back in the run
// reads what has been written so far.
TEST(HxtTexLargeOutput, AHugeTranscriptTakesLittleMemoryAndReadsBack) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("transcript");
  long const baseline = baselinePeakKiB(folder);
  constexpr uint64_t kLines = 5000;
  std::ofstream(folder / "job.tex")
      << kLongLineDefinitions
      << "\\def\\lines#1{\\count1=0 \\loop\\immediate\\write-1{\\w}\\advance\\count1 1 \\ifnum\\count1<#1 \\repeat}\n"
         "\\lines{" << kLines / 2 << "}\n"
         "\\openin1=\\jobname.log \\ifeof1 \\immediate\\write-1{[transcript unreadable]}\\else"
         "\\read1 to\\first \\immediate\\write-1{[transcript readable]}\\fi\\closein1\n"
         "\\lines{" << kLines / 2 << "}\\bye\n";
  MeasuredRun const run = runHxtTexMeasured(folder / "job.tex", "plain", 280);
  EXPECT_EQ(run.exitCode, 0);
  std::error_code ec;
  uint64_t const size = std::filesystem::file_size(folder / "job.log", ec);
  EXPECT_GT(size, kLines * kLongLineBytes);
  // The transcript's start, the marker half way, the run's end at the end.
  std::ifstream in(folder / "job.log", std::ios::binary);
  std::string const start = fileText(in, 0, 100);
  EXPECT_EQ(start.rfind("This is ZendriTeX", 0), 0u) << start;
  uint64_t const marker = findInFile(in, "[transcript readable]");
  EXPECT_GT(marker, size / 3);
  EXPECT_LT(marker, size);
  std::string const end = fileText(in, size - 200, 200);
  EXPECT_NE(end.find("No pages of output."), std::string::npos) << end;
  in.close();
  std::filesystem::remove(folder / "job.log", ec);
  EXPECT_LT(run.peakKiB - baseline, 150 * kMiB) << "peak " << run.peakKiB << " KiB, baseline " << baseline;
}

// Regression: each copy of a leader box was a node of the page with a sync area of its own, and
// the page's boxes dropped their empty children one at a time: leaders of an empty box a scaled
// point wide across 1000pt (65 million copies) took gigabytes and minutes. The copies are one node
// now, and the page comes out at once.
TEST(HxtTexLargeOutput, LeadersOfATinyBoxTakeLittleMemory) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("leaders");
  long const baseline = baselinePeakKiB(folder);
  std::ofstream(folder / "job.tex") << "\\setbox1\\hbox to 1sp{}\\setbox2\\hbox to 2sp{\\vrule width 1sp height 1pt}\n"
                                       "\\shipout\\hbox{\\leaders\\copy1\\hskip 1000pt \\vrule width 1pt height 1pt}\n"
                                       "\\shipout\\vbox{\\leaders\\vbox to 1sp{}\\vskip 1000pt \\hrule}\n"
                                       "\\bye\n";
  MeasuredRun const run = runHxtTexMeasured(folder / "job.tex", "plain", 120);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(readWholeFile(folder / "job.log").find("Output written on job.pdf (2 pages"), std::string::npos)
      << readWholeFile(folder / "job.log");
  EXPECT_LT(run.peakKiB - baseline, 100 * kMiB) << "peak " << run.peakKiB << " KiB, baseline " << baseline;
}

// Regression: a page's content stream was built whole in memory and compressed only when the page
// ended, at some 160 bytes a drawn copy: a page of a million visible leader copies (a dot and
// the overfull rule of its box) took 415 MB where pdftex takes 24. The stream is compressed a
// block at a time as it grows: the run takes about the page's compressed size (some 18 MB) a few
// times over, the file and its copy as it is written included; the page holds every copy and
// reads as pdftex's.
TEST(HxtTexLargeOutput, AMillionVisibleLeaderCopiesTakeAboutTheirCompressedPage) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("dots");
  long const baseline = baselinePeakKiB(folder);
  std::ofstream(folder / "job.tex") << "\\setbox1\\hbox to 0.01pt{.}\n"
                                       "\\shipout\\hbox to 10000pt{\\leaders\\copy1\\hskip 10000pt}\n"
                                       "\\bye\n";
  MeasuredRun const run = runHxtTexMeasured(folder / "job.tex", "plain", 280);
  EXPECT_EQ(run.exitCode, 0);
  std::string const log = readWholeFile(folder / "job.log");
  EXPECT_NE(log.find("Output written on job.pdf (1 page"), std::string::npos) << log.substr(0, 2000);
  std::error_code ec;
  auto const pdfBytes = static_cast<long>(std::filesystem::file_size(folder / "job.pdf", ec));
  EXPECT_LT(run.peakKiB - baseline, 120 * kMiB)
      << "peak " << run.peakKiB << " KiB, baseline " << baseline << ", the file " << pdfBytes / 1024 << " KiB";
  // The page's stream inflates whole and shows the dot at every copy: 0.01pt is 655sp, and
  // 10000pt holds 1,000,549 of them.
  std::string const file = readWholeFile(folder / "job.pdf");
  std::string_view page;
  for (size_t at = file.find(">>\nstream\n"); at != std::string::npos; at = file.find(">>\nstream\n", at + 1)) {
    size_t const length = file.rfind("/Length ", at);
    size_t const bytes = length == std::string::npos ? 0 : std::strtoull(file.c_str() + length + 8, nullptr, 10);
    size_t const start = at + 10;
    if (bytes > page.size() && start + bytes <= file.size()) {
      page = std::string_view(file).substr(start, bytes);
    }
  }
  EXPECT_GT(page.size(), size_t(1) << 20);
  EXPECT_EQ(inflatedCount(page, "[(.)]TJ\n"), 1000549);
  // pdftotext reads it as it reads pdftex's page.
  if (std::system("command -v pdftex >/dev/null 2>&1") == 0 && std::system("command -v pdftotext >/dev/null 2>&1") == 0) {
    std::filesystem::create_directories(folder / "peer");
    std::filesystem::copy_file(folder / "job.tex", folder / "peer" / "job.tex");
    (void)std::system(("cd '" + (folder / "peer").string() +
                       "' && pdftex -interaction=batchmode job.tex >/dev/null 2>&1 </dev/null").c_str());
    std::string const ours = commandOutput("pdftotext '" + (folder / "job.pdf").string() + "' -");
    std::string const theirs = commandOutput("pdftotext '" + (folder / "peer" / "job.pdf").string() + "' -");
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours, theirs);
  }
}

// Regression: a word given to \hyphenation again took a second entry of the exception table, so
// a document that says its 5,000 exceptions twenty times over ended with "TeX capacity exceeded"
// where tex takes them all (each time in place of the last). The hyphens of the last saying win.
TEST(HxtTexLargeOutput, RepeatedHyphenationExceptionsTakeOneEntryEach) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("hyphenation");
  std::filesystem::create_directories(folder);
  // 5,000 words of eight letters, different from each other.
  std::vector<std::string> words;
  for (int index = 0; index < 5000; ++index) {
    std::string word = "zz";
    for (int value = index, place = 0; place < 6; ++place, value /= 26) {
      word += static_cast<char>('a' + value % 26);
    }
    words.push_back(word);
  }
  {
    std::ofstream file(folder / "job.tex");
    for (int round = 0; round < 20; ++round) {
      for (size_t index = 0; index < words.size(); index += 10) {
        file << "\\hyphenation{";
        for (size_t word = index; word < index + 10; ++word) {
          size_t const cut = 1 + static_cast<size_t>(round % 5);
          file << words[word].substr(0, cut) << "-" << words[word].substr(cut) << " ";
        }
        file << "}\n";
      }
    }
    file << "\\showhyphens{" << words[1234] << "}\\bye\n";
  }
  MeasuredRun const run = runHxtTexMeasured(folder / "job.tex", "plain", 60);
  std::string const log = readWholeFile(folder / "job.log");
  EXPECT_EQ(run.exitCode, 0) << log;
  EXPECT_EQ(log.find("capacity exceeded"), std::string::npos) << log;
  // The last round cut each word after its fifth letter.
  std::string const shown = "\\tenrm " + words[1234].substr(0, 5) + "-" + words[1234].substr(5);
  EXPECT_NE(log.find(shown), std::string::npos) << log;
  if (std::system("command -v tex >/dev/null 2>&1") == 0) {
    (void)std::system(("cd '" + folder.string() + "' && tex -interaction=batchmode job.tex >/dev/null 2>&1 </dev/null").c_str());
    std::string const theirs = readWholeFile(folder / "job.log");
    EXPECT_EQ(theirs.find("capacity exceeded"), std::string::npos) << theirs;
    EXPECT_NE(theirs.find(shown), std::string::npos) << theirs;
  }
}

} // namespace
} // namespace hxt::test
