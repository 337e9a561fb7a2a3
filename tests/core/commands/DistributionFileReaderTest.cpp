// The distribution's files as the package sensing reads them: each scanned once while it stays
// the same file (path, time and size), again once it changes; only the first part of a huge file
// read; names that are not plain file names, missing files and folders answer nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/commands/DistributionFileReader.h"
#include "core/commands/TexFileLoads.h"
#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

std::string distributionReaderFirstName(std::shared_ptr<TexFileLoads const> const& loads) {
  return loads && !loads->loads.empty() && !loads->loads.front().names.empty()
             ? loads->loads.front().names.front().getStdString()
             : std::string();
}

TEST(DistributionFileReader, ScansEachFileOnceWhileItStaysTheSame) {
  test::ScratchFolder folder;
  test::writeFile(folder.path("a.sty"), "\\RequirePackage{first}\n");
  DistributionFileReader reader(DistributionFileReader::folderLookup({folder.root()}));
  EXPECT_EQ(distributionReaderFirstName(reader.loadsOf("a.sty")), "first");
  EXPECT_EQ(distributionReaderFirstName(reader.loadsOf("a.sty")), "first");
  EXPECT_EQ(reader.statistics().reads, 1);
  // Another text of another size: read again.
  test::writeFile(folder.path("a.sty"), "\\RequirePackage{secondname}\n");
  EXPECT_EQ(distributionReaderFirstName(reader.loadsOf("a.sty")), "secondname");
  EXPECT_EQ(reader.statistics().reads, 2);
  // The same size, a later time: read again.
  test::writeFile(folder.path("a.sty"), "\\RequirePackage{thirdsname}\n");
  std::filesystem::last_write_time(folder.path("a.sty"),
                                   std::filesystem::last_write_time(folder.path("a.sty")) + std::chrono::seconds(5));
  EXPECT_EQ(distributionReaderFirstName(reader.loadsOf("a.sty")), "thirdsname");
  EXPECT_EQ(reader.statistics().reads, 3);
}

TEST(DistributionFileReader, ReadsOnlyTheFirstPartOfAHugeFile) {
  test::ScratchFolder folder;
  std::string text = "\\RequirePackage{early}\n";
  text += std::string(DistributionFileReader::kMostBytes, '%') + "\n\\RequirePackage{late}\n";
  test::writeFile(folder.path("huge.sty"), text);
  DistributionFileReader reader(DistributionFileReader::folderLookup({folder.root()}));
  auto const loads = reader.loadsOf("huge.sty");
  ASSERT_NE(loads, nullptr);
  ASSERT_EQ(loads->loads.size(), 1U);
  EXPECT_EQ(distributionReaderFirstName(loads), "early");
}

TEST(DistributionFileReader, AnswersNothingForWhatIsNoPlainFile) {
  test::ScratchFolder folder;
  std::filesystem::create_directories(folder.path("folder.sty"));
  test::writeFile(folder.path("sub/inner.sty"), "\\RequirePackage{x}\n");
  int lookups = 0;
  auto const inFolder = DistributionFileReader::folderLookup({folder.root()});
  DistributionFileReader reader([&](std::string const& name) {
    ++lookups;
    return inFolder(name);
  });
  for (char const* name : {"missing.sty", "folder.sty"}) {
    EXPECT_EQ(reader.loadsOf(name), nullptr) << name;
  }
  EXPECT_EQ(lookups, 2);
  for (char const* name : {"", "sub/inner.sty", "../sub/inner.sty", "/etc/hostname", ".", "..", ".hidden.sty",
                           "a b.sty", "caf\xC3\xA9.sty", "back\\slash.sty"}) {
    EXPECT_EQ(reader.loadsOf(name), nullptr) << name;
  }
  EXPECT_EQ(lookups, 2) << "names that are not plain file names are never looked up";
}

} // namespace
} // namespace zd
