// Include lookup: search and extension order, exact letter case, ignored extensions, folders
// that cannot be listed, and the project boundary (nothing outside the project or a registered
// search folder is ever found).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"
#include "core/parser/IncludeFileLookup.h"
#include "core/settings/Settings.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/WholeDiskTestFileSystem.h"

namespace zd {
namespace {

char const* const kIncludeLookupFileSystem = "include-lookup-test";

class IncludeLookupTestDelegate : public IncludeFileLookupDelegate {
public:
  std::shared_ptr<SearchPaths> searchPaths() override { return paths; }
  std::shared_ptr<FileSystemItem> projectFolder() override { return project; }

  std::shared_ptr<SearchPaths> paths;
  std::shared_ptr<FileSystemItem> project;
};

class IncludeFileLookupTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { test::registerWholeDiskTestFileSystem(kIncludeLookupFileSystem, "Lookup"); }
  static void TearDownTestSuite() { test::retireWholeDiskTestFileSystem(kIncludeLookupFileSystem); }
  void SetUp() override {
    root = scratch.root();
    delegate = std::make_shared<IncludeLookupTestDelegate>();
    delegate->paths = std::make_shared<SearchPaths>();
    delegate->paths->safeInit();
    delegate->project = item("project");
    delegate->paths->addSearchPathForAllTypes(item("project"));
    lookup.safeInit(delegate);
    lookup.setClock([this] { return now; });
  }

  std::shared_ptr<FileSystemItem> item(std::string const& relative) {
    return makeFileSystemItem(hxc::String(root + "/" + relative), hxc::String(kIncludeLookupFileSystem));
  }
  void file(std::string const& relative) { test::writeFile(scratch.path(relative), "x"); }
  // The found file relative to the scratch folder; "" for not found.
  std::string find(std::string const& name, EZDDocumentIncludeFileType type = EZDDocumentIncludeFileTypeTex,
                   std::shared_ptr<FileSystemItem> const& rootFolder = nullptr) {
    auto const found = lookup.filePathForOfTypeSupplementaryPathEnableCreation(hxc::String(name), type, rootFolder);
    if (!found) {
      return "";
    }
    // Items of the local file system name their paths from the mount point, without a slash.
    std::string path = found->path.getStdString();
    std::string const base = root.substr(1) + "/";
    path = path.rfind("/", 0) == 0 ? path.substr(1) : path;
    return path.rfind(base, 0) == 0 ? path.substr(base.size()) : path;
  }

  test::ScratchFolder scratch;
  std::string root;
  std::shared_ptr<IncludeLookupTestDelegate> delegate;
  IncludeFileLookup lookup;
  int64_t now = 1000;
};

TEST_F(IncludeFileLookupTest, SearchOrderAndExactNames) {
  file("project/chapter.tex");
  file("project/chapter.dtx");
  file("project/plain");
  file("project/plain.tex");
  file("project/fig.png");
  file("project/fig.pdf");
  file("project/intro.tex");
  file("project/refs.bib");
  file("project/sub/part.tex");
  file("shared/common.tex");
  file("project/common.tex");
  struct Case {
    char const* name;
    EZDDocumentIncludeFileType type;
    char const* expected;
  };
  Case const cases[] = {
      {"chapter", EZDDocumentIncludeFileTypeTex, "project/chapter.dtx"},
      {"plain", EZDDocumentIncludeFileTypeTex, "project/plain"},
      {"fig", EZDDocumentIncludeFileTypeImage, "project/fig.png"},
      {"Intro", EZDDocumentIncludeFileTypeTex, ""},
      {"intro", EZDDocumentIncludeFileTypeTex, "project/intro.tex"},
      {"refs", EZDDocumentIncludeFileTypeBibliography, "project/refs.bib"},
      {"refs", EZDDocumentIncludeFileTypeTex, ""},
      {"sub/part", EZDDocumentIncludeFileTypeTex, "project/sub/part.tex"},
      {"./sub/../intro", EZDDocumentIncludeFileTypeTex, "project/intro.tex"},
      {"", EZDDocumentIncludeFileTypeTex, ""},
  };
  for (auto const& testCase : cases) {
    EXPECT_EQ(find(testCase.name, testCase.type), testCase.expected) << testCase.name;
  }
  // An earlier search folder hides a later one.
  delegate->paths->addSearchPathForType(item("shared"), EZDDocumentIncludeFileTypeTex);
  EXPECT_EQ(find("common"), "project/common.tex");
  EXPECT_EQ(std::string(), find("nothing-here"));
}

TEST_F(IncludeFileLookupTest, IncludesNeverLeaveTheProject) {
  file("project/main.tex");
  file("secret/config");
  file("secret/notes.tex");
  file("texmf/tex/latex/mine/mine.sty");
  std::filesystem::create_symlink(scratch.path("secret"), scratch.path("project/link"));
  std::filesystem::create_symlink(scratch.path("secret/notes.tex"), scratch.path("project/alias.tex"));
  std::string const absoluteSecret = scratch.path("secret/notes.tex");
  for (std::string const& name : {std::string("../secret/config"), std::string("../secret/notes"),
                                  std::string("../../") + root.substr(1) + "/secret/config", absoluteSecret,
                                  std::string("link/notes"), std::string("alias"), std::string("../../../../../../etc/passwd"),
                                  std::string("/etc/passwd")}) {
    EXPECT_EQ(find(name), "") << name;
  }
  // The root folder is searched last, but a root folder outside the project finds nothing either.
  EXPECT_EQ(find("notes", EZDDocumentIncludeFileTypeTex, item("secret")), "");
  // A registered search folder (the TeX tree) is allowed, and so is an absolute path inside it.
  delegate->paths->addSearchPathForType(item("texmf/tex/latex/mine"), EZDDocumentIncludeFileTypePackage);
  EXPECT_EQ(find("mine", EZDDocumentIncludeFileTypePackage), "texmf/tex/latex/mine/mine.sty");
  EXPECT_EQ(find(scratch.path("texmf/tex/latex/mine/mine.sty"), EZDDocumentIncludeFileTypePackage),
            "texmf/tex/latex/mine/mine.sty");
  EXPECT_EQ(find("main"), "project/main.tex");
  // Component by component: a sibling whose name merely begins with the project's is outside.
  EXPECT_TRUE(IncludeFileLookup::pathIsAtOrBelowFolder(hxc::String("/a/project/x"), hxc::String("/a/project")));
  EXPECT_FALSE(IncludeFileLookup::pathIsAtOrBelowFolder(hxc::String("/a/project2/x"), hxc::String("/a/project")));
  EXPECT_FALSE(IncludeFileLookup::pathIsAtOrBelowFolder(hxc::String("/a/project/../b"), hxc::String("/a/project")));
}

TEST_F(IncludeFileLookupTest, IgnoredExtensionsAndUnlistableFolders) {
  file("project/chapter.dtx");
  file("project/chapter.tex");
  auto const settings = Settings::sharedSettings();
  auto const before = settings->ignoredDocumentExtensions();
  settings->replaceIgnoredDocumentExtensionsWith({hxc::String("DTX")});
  EXPECT_EQ(find("chapter"), ""); // the first hit is ignored; the search stops there
  settings->replaceIgnoredDocumentExtensionsWith(before);
  EXPECT_EQ(find("chapter"), "project/chapter.dtx");

  // A folder that cannot be listed is not asked again for a minute.
  EXPECT_EQ(find("later/part"), "");
  file("project/later/part.tex");
  now += 30;
  EXPECT_EQ(find("later/part"), "");
  now += 31;
  EXPECT_EQ(find("later/part"), "project/later/part.tex");

  // Type values outside the known ones try only the name as written.
  EXPECT_TRUE(IncludeFileLookup::orderedExtensionsForType(static_cast<EZDDocumentIncludeFileType>(42)).empty());
}

} // namespace
} // namespace zd
