// The log parser and every other pattern of the program run on hxc::Regex (PCRE2): libstdc++'s
// <regex> recurses per character and overflows a job's stack on one long log line. No source
// file of the program's libraries and tools includes it (tests and benchmarks may, to compare).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zd {
namespace {

TEST(NoStdRegex, NoSourceFileIncludesRegex) {
  // The source tree: beside the test data (under ctest), or where this file was compiled from.
  std::vector<std::filesystem::path> candidates;
  if (char const* data = std::getenv("ZENDRI_TEST_DATA")) {
    candidates.push_back(std::filesystem::path(data).parent_path().parent_path());
  }
  candidates.push_back(
      std::filesystem::absolute(__FILE__).parent_path().parent_path().parent_path().parent_path());
  candidates.push_back(std::filesystem::current_path());
  candidates.push_back(std::filesystem::current_path().parent_path());
  std::filesystem::path root;
  for (auto const& candidate : candidates) {
    if (std::filesystem::exists(candidate / "core" / "typeset" / "LatexLogParser.h")) {
      root = candidate;
      break;
    }
  }
  ASSERT_FALSE(root.empty()) << "source tree not found";
  std::string const banned = std::string("#include <") + "regex>";
  int scanned = 0;
  for (auto const* top : {"common", "tex", "core", "platform", "web", "ui", "tools", "collab"}) {
    if (!std::filesystem::exists(root / top)) {
      continue;
    }
    for (auto const& entry : std::filesystem::recursive_directory_iterator(root / top)) {
      auto extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp" && extension != ".hpp")) {
        continue;
      }
      ++scanned;
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line)) {
        auto start = line.find_first_not_of(" \t");
        EXPECT_FALSE(start != std::string::npos && line.compare(start, banned.size(), banned) == 0)
            << entry.path() << " includes <regex>";
      }
    }
  }
  EXPECT_GT(scanned, 100);
}

} // namespace
} // namespace zd
