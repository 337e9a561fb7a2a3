// The symbol table over scratch files and over the application's own table with its rendered
// pictures.
#include "core/libraries/SymbolTable.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/settings/Image.h"
#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

// Each category as "Name: latex latex ...".
std::vector<std::string> describe(SymbolTable const& table) {
  // Categories without symbols still give a line, such as "Empty:", so the comparison shows that
  // they were kept.
  std::vector<std::string> result;
  for (auto const& category : table.categories()) {
    std::string line = category->name().getStdString() + ":";
    for (auto const& symbol : category->symbols()) {
      line += " " + symbol->latexEquivalent().getStdString();
    }
    result.push_back(line);
  }
  return result;
}

TEST(SymbolTable, ReadsSectionsAndEntries) {
  test::ScratchFolder folder;
  // An entry before the first section is dropped, and so is one under the empty name "[]". Lines
  // with no equals sign, no key or no value are skipped, as is an indented semicolon comment.
  // "[broken = \bracket" lacks the closing bracket, so it is read as an entry with the key
  // "[broken". The last line has no line feed and still counts.
  test::writeFile(folder.path("symboltable.ini"), "lost.png = \\lost\n"
                                                  "[Empty]\r\n"
                                                  "[ Greek ]\n"
                                                  "a.png = \\alpha\n"
                                                  "  ; c.png = \\comment\n"
                                                  "[broken = \\bracket\n"
                                                  "no equals here\n"
                                                  "= \\nokey\n"
                                                  "novalue.png =\n"
                                                  "sub/eq.png = a=b\n"
                                                  "[]\n"
                                                  "gone.png = \\gone\n"
                                                  "[Greek]\n"
                                                  "b.png = \\beta");
  SymbolTable table;
  table.safeInit(folder.root());
  // A section name that comes up again opens a second category instead of adding to the first. In
  // "a=b" only the first equals sign of the line was taken as the separator.
  EXPECT_EQ(describe(table), (std::vector<std::string>{"Empty:", "Greek: \\alpha \\bracket a=b", "Greek: \\beta"}));
  auto const symbols = table.categories()[1]->symbols();
  // Picture paths are the entry's key joined to the table's folder, subfolders included. These
  // files don't exist, so reading the table does not require the pictures.
  EXPECT_EQ(symbols[0]->imagePath().getStdString(), folder.path("a.png"));
  EXPECT_EQ(symbols[2]->imagePath().getStdString(), folder.path("sub/eq.png"));
  // The pointers are compared: repeated calls hand out the same category object.
  EXPECT_EQ(table.categories()[0], table.categories()[0]);
}

TEST(SymbolTable, AMissingTableGivesAnEmptyTable) {
  test::ScratchFolder folder;
  SymbolTable table;
  // No symboltable.ini was written, and safeInit copes with that by leaving the table without
  // categories.
  table.safeInit(folder.root());
  EXPECT_TRUE(table.categories().empty());
}

TEST(SymbolTable, SharedTableLoadsEveryCategoryWithItsPictures) {
  auto table = SymbolTable::sharedTable();
  ASSERT_NE(table, nullptr);
  auto const categories = table->categories();
  ASSERT_GE(categories.size(), 4U);
  for (auto const& category : categories) {
    EXPECT_FALSE(category->symbols().empty()) << category->name().getStdString();
    for (auto const& symbol : category->symbols()) {
      auto image = symbol->image();
      ASSERT_NE(image, nullptr);
      EXPECT_NE(image->platformImage(), nullptr) << symbol->imagePath().getStdString();
      // A second call must return the very same object, so the picture is kept after its first
      // load.
      EXPECT_EQ(symbol->image(), image);
    }
  }
}

TEST(SymbolTableThreads, APictureIsLoadedOnceWhateverTheThreads) {
  auto table = SymbolTable::sharedTable();
  ASSERT_FALSE(table->categories().empty());
  // The threads use this list by reference, so it has to outlive the joins below.
  auto symbols = table->categories().back()->symbols();
  std::vector<std::thread> threads;
  // One slot per thread is made before any thread starts. Each thread appends only to its own
  // inner vector and the outer one never grows, so no lock is needed here.
  std::vector<std::vector<std::shared_ptr<Image>>> seen(4);
  for (std::size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&symbols, &seen, t] {
      for (auto const& symbol : symbols) {
        seen[t].push_back(symbol->image());
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (std::size_t t = 1; t < seen.size(); ++t) {
    // Comparing shared pointers compares addresses. Two separately loaded copies of one picture
    // would fail, even with equal pixels.
    EXPECT_EQ(seen[t], seen[0]);
  }
}

} // namespace
} // namespace zd
