// File-system items and metadata: identifiers, parents, equality, sorting, the mount-location
// prefix rule and the JSON form with its errors.
#include "core/filesystems/FileSystemItem.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/core/JSONObject.h"

namespace zd {
namespace {

using Item = std::shared_ptr<FileSystemItem>;

// Reduces items to their path strings, so that a whole order is compared in one expectation and
// printed when it differs.
std::vector<std::string> paths(std::vector<Item> const& items) {
  std::vector<std::string> result;
  for (auto const& item : items) {
    result.push_back(item->path.getStdString());
  }
  return result;
}

// Keeps the order of the list and puts each item on the same file system, so the path is all that
// can influence a sort.
std::vector<Item> itemsAt(std::vector<char const*> const& list) {
  std::vector<Item> items;
  for (char const* path : list) {
    items.push_back(makeFileSystemItem(path, "local"));
  }
  return items;
}

// The text is the file system in brackets followed by the path. A slash is put between them if the
// path is not empty and does not begin with one, so "Papers/a.tex" and "/Papers/a.tex" give the
// same identifier.
TEST(FileSystemItem, IdentifierTextIsComputedOnceAndJoinsWithOneSlash) {
  struct Case {
    char const* fileSystem;
    char const* path;
    char const* identifier;
  } const cases[] = {
      {"local", "", "[local]"},
      {"local", "Papers/a.tex", "[local]/Papers/a.tex"},
      {"local", "/Papers/a.tex", "[local]/Papers/a.tex"},
      {"shared", "Papers/a.tex", "[shared]/Papers/a.tex"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(makeFileSystemItem(c.path, c.fileSystem)->identifier().getStdString(), c.identifier) << c.path;
  }
  // Kept from the first call, even after the path loses its mount location.
  auto item = makeFileSystemItem("/Users/ann/a.tex", "local");
  // This call has to come before the path changes, since it is the one that stores the text
  // checked at the end.
  EXPECT_EQ(item->identifier().getStdString(), "[local]/Users/ann/a.tex");
  item->ensurePathDoesNotContainMountLocation("/Users");
  EXPECT_EQ(item->path.getStdString(), "/ann/a.tex");
  EXPECT_EQ(item->identifier().getStdString(), "[local]/Users/ann/a.tex");
}

// Both fields are compared exactly, including case and a leading slash. "a.tex" and "/a.tex" are
// therefore unequal although both have the identifier "[local]/a.tex", so matching identifiers do
// not prove equal items.
TEST(FileSystemItem, EqualityNeedsPathAndFileSystem) {
  auto a = makeFileSystemItem("a.tex", "local");
  // The items are dereferenced because comparing the shared pointers would compare addresses.
  EXPECT_TRUE(*a == *makeFileSystemItem("a.tex", "local"));
  EXPECT_FALSE(*a == *makeFileSystemItem("a.tex", "shared"));
  EXPECT_FALSE(*a == *makeFileSystemItem("A.tex", "local"));
  EXPECT_FALSE(*a == *makeFileSystemItem("/a.tex", "local"));
  EXPECT_NE(a->identifier(), makeFileSystemItem("a.tex", "shared")->identifier());

  std::ostringstream printed;
  // A null item can be streamed as well; it prints a marker and is not dereferenced.
  printed << Item() << " " << a;
  EXPECT_EQ(printed.str(), "(nullptr) [local]/a.tex");
}

// The path is cut at its last slash: "/a/b.tex" gives "/a", and "/a" or "b.tex" gives the empty
// path. After a trailing slash the last component is empty, so "a/b/" becomes "a/b". An item with
// an empty path has no parent, which ends a walk upwards.
TEST(FileSystemItem, ParentDropsTheLastComponent) {
  EXPECT_EQ(makeFileSystemItem("", "local")->parent(), nullptr);
  struct Case {
    char const* path;
    char const* parent;
  } const cases[] = {{"/a/b.tex", "/a"}, {"/a", ""}, {"b.tex", ""}, {"/thesis.tex", ""}, {"a/b/", "a/b"}};
  for (auto const& c : cases) {
    auto parent = makeFileSystemItem(c.path, "shared")->parent();
    ASSERT_NE(parent, nullptr) << c.path;
    EXPECT_EQ(parent->path.getStdString(), c.parent) << c.path;
    EXPECT_EQ(parent->fileSystemIdentifier.getStdString(), "shared");
  }
}

// The comparison is on characters, not on path components: taking "/Users" off "/Users2/a.tex"
// leaves "2/a.tex". With the mount "/" just the leading slash goes. A path that does not start
// with the mount, an empty mount and an empty path leave the text as it was.
TEST(FileSystemItem, MountLocationIsRemovedAsPlainTextPrefix) {
  struct Case {
    char const* path;
    char const* mount;
    char const* after;
  } const cases[] = {
      {"/Users2/a.tex", "/Users", "2/a.tex"},
      {"/Volumes/a.tex", "/Users", "/Volumes/a.tex"},
      {"/Users/ann/thesis.tex", "/", "Users/ann/thesis.tex"},
      {"/a.tex", "", "/a.tex"},
      {"", "/", ""},
  };
  for (auto const& c : cases) {
    auto item = makeFileSystemItem(c.path, "local");
    item->ensurePathDoesNotContainMountLocation(c.mount);
    EXPECT_EQ(item->path.getStdString(), c.after) << c.path << " under " << c.mount;
  }
}

// Bytes are compared after lower-casing, so "A.tex" sorts before "b.tex", "file10.tex" before
// "file2.tex" because '1' is less than '2', and "a" before the longer "a.tex". Items whose keys
// are equal keep their input order, in the descending case as well: "/x/Read.tex" stays ahead of
// "/y/read.tex".
TEST(FileSystemItem, SortGroupsEqualKeysAndComparesLowerCasedBytes) {
  struct Case {
    std::vector<char const*> input;
    // An int, so that the rows can pass 7 and -1, for which the input order is expected back.
    int criterion;
    std::vector<std::string> expected;
  } const cases[] = {
      {{"b.tex", "A.tex", "c.tex"}, FileSystemItem::nameAscending, {"A.tex", "b.tex", "c.tex"}},
      {{"b.tex", "A.tex", "c.tex"}, FileSystemItem::nameDescending, {"c.tex", "b.tex", "A.tex"}},
      {{"/x/Read.tex", "/y/read.tex"}, FileSystemItem::nameDescending, {"/x/Read.tex", "/y/read.tex"}},
      {{"/y/read.tex", "/z/a.tex", "/x/Read.tex"}, FileSystemItem::nameAscending,
       {"/z/a.tex", "/y/read.tex", "/x/Read.tex"}},
      {{"file2.tex", "file10.tex"}, FileSystemItem::nameAscending, {"file10.tex", "file2.tex"}},
      {{"a.tex", "a"}, FileSystemItem::nameAscending, {"a", "a.tex"}},
      {{"/b/a", "/a/z", "/A/y"}, FileSystemItem::pathAscending, {"/A/y", "/a/z", "/b/a"}},
      {{"/b/a", "/a/z"}, FileSystemItem::pathDescending, {"/b/a", "/a/z"}},
      {{"c", "a", "b"}, 7, {"c", "a", "b"}},
      {{"c", "a", "b"}, -1, {"c", "a", "b"}},
      {{}, FileSystemItem::nameAscending, {}},
  };
  for (auto const& c : cases) {
    auto sorted = FileSystemItem::sort(itemsAt(c.input), static_cast<FileSystemItem::ESortCriterion>(c.criterion));
    EXPECT_EQ(paths(sorted), c.expected) << "criterion " << c.criterion;
  }
}

// The JSON form is a dictionary with two string members, "path" and "file_system". Reading returns
// null on success and an error otherwise, and a failed read does not restore the fields the item
// had before.
TEST(FileSystemItem, JSONRoundTripAndReadErrors) {
  auto item = makeFileSystemItem("/Users/ann/a.tex", "local");
  auto json = item->jsonRepresentation();
  // This is a copy of the map. The lookups with [] below could add a missing key, and must not
  // alter the object that is read back afterwards.
  auto members = std::static_pointer_cast<hxc::JSONDictionary>(json)->members;
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(std::static_pointer_cast<hxc::JSONString>(members["path"])->value.getStdString(), "/Users/ann/a.tex");
  EXPECT_EQ(std::static_pointer_cast<hxc::JSONString>(members["file_system"])->value.getStdString(), "local");
  auto back = std::make_shared<FileSystemItem>();
  EXPECT_EQ(back->initWithJSONRepresentation(json), nullptr);
  EXPECT_TRUE(*back == *item);

  auto dictionary = [](std::vector<std::pair<char const*, std::shared_ptr<hxc::JSONObject>>> members) {
    auto result = std::make_shared<hxc::JSONDictionary>();
    for (auto const& [key, value] : members) {
      result->members[key] = value;
    }
    return result;
  };
  // Each row gives the fields expected after the failed read. The path is handled first: if it is
  // a number, it ends up empty and the file system stays "kept". If just "file_system" is missing,
  // the path is already "a.tex" and the file system is cleared.
  struct Case {
    std::shared_ptr<hxc::JSONObject> json;
    char const* error;
    char const* path;
    char const* fileSystem;
  } const cases[] = {
      {dictionary({{"path", std::make_shared<hxc::JSONString>("a.tex")}}),
       "JSON data does not contain key 'file_system'.", "a.tex", ""},
      {dictionary({{"path", std::make_shared<hxc::JSONNumber>(int64_t(3))},
                   {"file_system", std::make_shared<hxc::JSONString>("shared")}}),
       "Could not parse value for path into a string.", "", "kept"},
      {std::make_shared<hxc::JSONString>("x"), "Failed to parse object as a dictionary.", "", "kept"},
  };
  for (auto const& c : cases) {
    // Non-empty starting values tell a field that was cleared from one that was not touched.
    auto target = makeFileSystemItem("old", "kept");
    auto error = target->initWithJSONRepresentation(c.json);
    ASSERT_NE(error, nullptr) << c.error;
    EXPECT_EQ(error->message.getStdString(), c.error);
    EXPECT_EQ(target->path.getStdString(), c.path);
    EXPECT_EQ(target->fileSystemIdentifier.getStdString(), c.fileSystem);
  }
}

TEST(FileSystemItem, MetadataKeepsItsThreeFields) {
  FileSystemItemMetadata metadata;
  // The date and the size differ, so swapping the two arguments would show.
  metadata.safeInit(true, 1700000000, 4096);
  EXPECT_TRUE(metadata.isDirectory);
  EXPECT_EQ(metadata.modificationDate, 1700000000);
  EXPECT_EQ(metadata.size, 4096);
}

} // namespace
} // namespace zd
