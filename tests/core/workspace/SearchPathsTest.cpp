// Include search paths: the order of folders per kind, image folders with their suffixes, and
// merging without duplicates.
#include <gtest/gtest.h>

#include "core/workspace/SearchPaths.h"

namespace zd {
namespace {

// Fills small sets of include folders and compares what they answer for one kind of file with a
// list written out in full. Each test starts from a set that has already been through safeInit,
// adds folders for all kinds, all TeX kinds or one kind, and then asks per kind. Folders are
// compared as strings such as "[local]/a", so one check covers the file system, the path and the
// order together.
std::shared_ptr<SearchPaths> makeSearchPathsSet() {
  auto set = std::make_shared<SearchPaths>();
  set->safeInit();
  return set;
}

std::vector<std::string> searchPathsIdentifiers(SearchPaths::Folders const& folders) {
  std::vector<std::string> result;
  for (auto const& folder : folders) {
    result.push_back(folder->identifier().getStdString());
  }
  return result;
}

TEST(SearchPaths, ImageFoldersAreFollowedByTheirSuffixes) {
  auto const set = makeSearchPathsSet();
  set->addSearchPathForAllTypes(makeFileSystemItem("/a", "local"));
  set->addSearchPathForType(makeFileSystemItem("/b/", "local"), EZDDocumentIncludeFileTypeImage);
  // A slash is put in only where neither side has one: "/a" with "figs" gives "/a/figs", while
  // "/b/" with "/img" keeps both slashes and gives "/b//img".
  set->setGraphicsPathSuffixes({"figs", "/img"});
  EXPECT_EQ(searchPathsIdentifiers(set->searchPathsForType(EZDDocumentIncludeFileTypeImage)),
            (std::vector<std::string>{"[local]/a", "[local]/a/figs", "[local]/a/img", "[local]/b/", "[local]/b/figs",
                                      "[local]/b//img"}));
  EXPECT_EQ(searchPathsIdentifiers(set->searchPathsForType(EZDDocumentIncludeFileTypePackage)),
            (std::vector<std::string>{"[local]/a"}));
}

TEST(SearchPaths, AllTexTypesLeaveTheBibliographyKindsAlone) {
  auto const set = makeSearchPathsSet();
  auto const folder = makeFileSystemItem("/custom", "local");
  set->addSearchPathForAllTexTypes(folder);
  // Adding does not look for duplicates, so the same folder counts twice for TeX files, once from
  // each call.
  set->addSearchPathForType(folder, EZDDocumentIncludeFileTypeTex);
  EXPECT_EQ(set->searchPathsForType(EZDDocumentIncludeFileTypeTex).size(), 2u);
  for (auto const type : {EZDDocumentIncludeFileTypeBibliography, EZDDocumentIncludeFileTypeBibliographySecondary,
                          EZDDocumentIncludeFileTypeBibliographyStyle}) {
    EXPECT_TRUE(set->searchPathsForType(type).empty());
  }
  EXPECT_EQ(set->searchPathsForType(EZDDocumentIncludeFileTypeOther).size(), 1u);
}

TEST(SearchPaths, MergingComparesPathsForAllKindsAndIdentifiersPerKind) {
  auto const set = makeSearchPathsSet();
  set->addSearchPathForAllTypes(makeFileSystemItem("/x", "local"));
  set->addSearchPathForType(makeFileSystemItem("/y", "local"), EZDDocumentIncludeFileTypeBibliography);
  set->setGraphicsPathSuffixes({"figs"});
  auto const other = makeSearchPathsSet();
  other->addSearchPathForAllTypes(makeFileSystemItem("/x", "shared")); // same path: not added
  other->addSearchPathForAllTypes(makeFileSystemItem("/z", "local"));
  other->addSearchPathForType(makeFileSystemItem("/y", "shared"), EZDDocumentIncludeFileTypeBibliography); // added
  other->addSearchPathForType(makeFileSystemItem("/y", "local"), EZDDocumentIncludeFileTypeBibliography);  // held
  other->addSearchPathForType(makeFileSystemItem("/w", "local"), EZDDocumentIncludeFileTypeBibliographyStyle);
  other->addSearchPathForType(makeFileSystemItem("/w", "local"), EZDDocumentIncludeFileTypeBibliographyStyle);
  other->setGraphicsPathSuffixes({"figs", "pics"});
  set->addSearchPaths(other);
  set->addSearchPaths(nullptr);
  // Null and the set itself must both leave the lists as they are; the exact lists and counts
  // below would show a folder added twice.
  set->addSearchPaths(set);
  // Folders for all kinds come before those of the one kind, so "/z" stands ahead of "/y" although
  // it was merged in later.
  EXPECT_EQ(searchPathsIdentifiers(set->searchPathsForType(EZDDocumentIncludeFileTypeBibliography)),
            (std::vector<std::string>{"[local]/x", "[local]/z", "[local]/y", "[shared]/y"}));
  // Both equal folders of the other set's list come over when neither was held before.
  EXPECT_EQ(set->searchPathsForType(EZDDocumentIncludeFileTypeBibliographyStyle).size(), 4u);
  // Each of "/x" and "/z" gives itself and its two suffixed folders, 2 x 3 = 6; "figs", set on
  // both sides, counts once.
  EXPECT_EQ(set->searchPathsForType(EZDDocumentIncludeFileTypeImage).size(), 6u); // two folders, two suffixes
}

} // namespace
} // namespace zd
