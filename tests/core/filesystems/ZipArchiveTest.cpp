// The zip writer checked with Debian's unzip and zipinfo: the archive tests good, lists exactly
// the names and Unix modes added, keeps UTF-8 names and dates, extracts to the sources' bytes,
// and appears only after a good close; unsafe names and unreadable sources add nothing.
#include "core/filesystems/ZipArchive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// The command's standard output and its exit status.
std::pair<std::string, int> run(std::string const& command) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    return {"", -1};
  }
  char buffer[4096];
  size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    output.append(buffer, count);
  }
  int const status = ::pclose(pipe);
  return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string quoted(std::string const& path) { return "'" + path + "'"; }

class ZipArchiveTest : public ::testing::Test {
protected:
  void SetUp() override { _zip.safeInit(); }
  std::string path(std::string const& name) const { return _scratch.path(name); }
  std::vector<std::string> scratchNames() const {
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(_scratch.root())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  test::ScratchFolder _scratch;
  ZipArchive _zip;
};

TEST_F(ZipArchiveTest, ArchiveTestsGoodAndKeepsNamesModesAndBytes) {
  writeFile(path("src/main.tex"), "\\documentclass{article}\n");
  writeFile(path("src/build.sh"), "#!/bin/sh\necho hi\n");
  writeFile(path("src/empty.txt"), "");
  writeFile(path("src/ü.tex"), std::string(100000, 'z'));
  ::chmod(path("src/main.tex").c_str(), 0644);
  ::chmod(path("src/build.sh").c_str(), 0755);
  struct tm when {};
  when.tm_year = 2024 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 5;
  when.tm_hour = 14;
  when.tm_min = 30;
  when.tm_sec = 20;
  when.tm_isdst = -1;
  time_t const stamp = std::mktime(&when);
  fs::last_write_time(path("src/main.tex"),
                      fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(stamp)));

  ASSERT_TRUE(_zip.CreateZipFile2(path("out.zip").c_str()));
  struct Entry {
    char const* source;
    char const* name;
  } const entries[] = {
      {"src/main.tex", "Thesis/main.tex"},
      {"src/build.sh", "Thesis/tools/build.sh"},
      {"src/empty.txt", "Thesis/empty.txt"},
      {"src/ü.tex", "Thesis/Überblick/ç.tex"},
  };
  for (auto const& e : entries) {
    EXPECT_TRUE(_zip.addFileToZipNewname(path(e.source).c_str(), e.name)) << e.name;
  }
  EXPECT_FALSE(fs::exists(path("out.zip")));
  ASSERT_TRUE(_zip.CloseZipFile2());
  EXPECT_FALSE(_zip.CloseZipFile2());

  // The first local header's flags carry the UTF-8 bit (bit 11).
  std::string const archive = readFile(path("out.zip"));
  ASSERT_GT(archive.size(), 8u);
  EXPECT_EQ(archive.substr(0, 4), std::string("PK\x03\x04"));
  EXPECT_NE(static_cast<unsigned char>(archive[7]) & 0x08, 0);

  auto [tested, testStatus] = run("unzip -t " + quoted(path("out.zip")));
  EXPECT_EQ(testStatus, 0) << tested;
  auto [names, namesStatus] = run("zipinfo -1 " + quoted(path("out.zip")));
  EXPECT_EQ(namesStatus, 0);
  EXPECT_EQ(names, "Thesis/main.tex\nThesis/tools/build.sh\nThesis/empty.txt\nThesis/Überblick/ç.tex\n");
  auto [listing, listingStatus] = run("zipinfo -T " + quoted(path("out.zip")));
  EXPECT_NE(listing.find("-rw-r--r--  2.0 unx       24 t- defN 20240305.143020 Thesis/main.tex"), std::string::npos)
      << listing;
  EXPECT_NE(listing.find("-rwxr-xr-x  2.0 unx"), std::string::npos) << listing;

  auto [extracted, extractStatus] = run("unzip -q " + quoted(path("out.zip")) + " -d " + quoted(path("x")));
  ASSERT_EQ(extractStatus, 0) << extracted;
  for (auto const& e : entries) {
    EXPECT_EQ(readFile(path(std::string("x/") + e.name)), readFile(path(e.source))) << e.name;
  }
  EXPECT_EQ(scratchNames().size(), 3u) << "a temporary archive stayed behind";
}

// An unreadable source once left an empty entry, and names with ".." or a leading "/" were
// stored as given (an archive that writes outside the folder it is unpacked in).
TEST_F(ZipArchiveTest, RefusalsAndFailedAddsLeaveNoEntry) {
  writeFile(path("a.tex"), "a");
  EXPECT_FALSE(_zip.addFileToZipNewname(path("a.tex").c_str(), "a.tex"));
  EXPECT_FALSE(_zip.CloseZipFile2());
  writeFile(path("out.zip"), "the previous export");
  ASSERT_TRUE(_zip.CreateZipFile2(path("out.zip").c_str()));
  EXPECT_FALSE(_zip.CreateZipFile2(path("other.zip").c_str()));
  for (char const* name : {"", "/etc/passwd", "../up.tex", "a/../../up.tex", "..", "a\\..\\b"}) {
    EXPECT_FALSE(_zip.addFileToZipNewname(path("a.tex").c_str(), name)) << name;
  }
  EXPECT_FALSE(_zip.addFileToZipNewname(path("missing.tex").c_str(), "missing.tex"));
  EXPECT_FALSE(_zip.addFileToZipNewname(_scratch.root().c_str(), "folder"));
  EXPECT_TRUE(_zip.addFileToZipNewname(path("a.tex").c_str(), "a.tex"));
  EXPECT_TRUE(_zip.addFileToZipNewname(path("a.tex").c_str(), "a/..b/c.tex"));
  EXPECT_EQ(readFile(path("out.zip")), "the previous export");
  ASSERT_TRUE(_zip.CloseZipFile2());
  auto [names, status] = run("zipinfo -1 " + quoted(path("out.zip")));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(names, "a.tex\na/..b/c.tex\n");
  EXPECT_EQ(scratchNames().size(), 2u);
}

// A failed or abandoned export once left a half-written archive under the final name.
TEST_F(ZipArchiveTest, AnUnfinishedArchiveNeverAppears) {
  EXPECT_FALSE(_zip.CreateZipFile2(path("no/such/folder/out.zip").c_str()));
  writeFile(path("a.tex"), "a");
  {
    ZipArchive abandoned;
    abandoned.safeInit();
    ASSERT_TRUE(abandoned.CreateZipFile2(path("out.zip").c_str()));
    EXPECT_TRUE(abandoned.addFileToZipNewname(path("a.tex").c_str(), "a.tex"));
  }
  EXPECT_EQ(scratchNames(), std::vector<std::string>{"a.tex"});
}

} // namespace
} // namespace zd
