// The template library over scratch folders and the built-in templates.
#include "core/libraries/TemplateManager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/system/AppFolders.h"
#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

// The titles are not sorted here, so the tests see the manager's own order.
std::vector<std::string> titles(TemplateManager const& manager) {
  std::vector<std::string> result;
  for (auto const& item : manager.templates()) {
    result.push_back(item->templateTitle().getStdString());
  }
  return result;
}

hxc::String builtIn() { return hxc::pathForResourceFolder("Templates"); }

TEST(TemplateLibrary, FirstStartCopiesTheBuiltInTemplatesInTitleOrder) {
  ASSERT_NE(builtIn().length(), 0U);
  test::ScratchFolder folder;
  TemplateManager manager;
  // The target folder doesn't exist yet; safeInit has to create it before copying.
  manager.safeInit(folder.path("Templates"), builtIn(), hxc::kPlatformEncodingUTF8);
  // The order is not alphabetical. Shorter titles come first, and alphabetical order decides
  // between equal lengths: Basic Letter and Basic Report have 12 characters each and precede Basic
  // Article with 13.
  EXPECT_EQ(titles(manager), (std::vector<std::string>{"Basic Book", "Basic Letter", "Basic Report", "Basic Article",
                                                       "Beamer Presentation", "Blank LaTeX Document",
                                                       "Blank Markdown Document"}));
  EXPECT_NE(manager.templates()[0]->templateContents().getStdString().find("\\documentclass[11pt]{book}"),
            std::string::npos);
  EXPECT_EQ(manager.blankLatexTemplate()->fileExtension().getStdString(), "tex");
}

TEST(TemplateLibrary, UserFilesKeepTheirEditsAndJoinInOrder) {
  test::ScratchFolder folder;
  std::string const root = folder.path("Templates");
  // This file shares its name with a built-in template. The copying must leave it alone, which is
  // checked through the loaded contents and on disk.
  test::writeFile(root + "/Basic Book.tex", "my own book");
  test::writeFile(root + "/x", "no extension");
  test::writeFile(root + "/b.TEX", "upper-case extension");
  test::writeFile(root + "/a.md", "markdown");
  test::writeFile(root + "/.hidden.tex", "hidden");
  TemplateManager manager;
  manager.safeInit(root, builtIn(), hxc::kPlatformEncodingUTF8);
  auto const all = manager.templates();
  std::vector<std::string> const order = titles(manager);
  // Seven built-in names plus a, b and x make ten. Basic Book counts once and the hidden file not
  // at all.
  ASSERT_EQ(order.size(), 10U);
  // One-character titles are the shortest, so they lead the list and Basic Book follows at index
  // 3.
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3), (std::vector<std::string>{"a", "b", "x"}));
  EXPECT_EQ(all[0]->fileExtension().getStdString(), "md");
  // "TEX" is reported in lower case, and the file without an extension counts as "tex".
  EXPECT_EQ(all[1]->fileExtension().getStdString(), "tex");
  EXPECT_EQ(all[2]->fileExtension().getStdString(), "tex");
  EXPECT_EQ(all[3]->templateContents().getStdString(), "my own book");
  EXPECT_EQ(test::readFile(root + "/Basic Book.tex"), "my own book");
}

TEST(TemplateLibrary, AFolderThatCannotBeMadeFallsBackToTheBuiltInTemplates) {
  test::ScratchFolder folder;
  // A regular file stands where a parent folder is needed, so "file/Templates" can't be created
  // and the templates come straight from the built-in folder.
  test::writeFile(folder.path("file"), "in the way");
  TemplateManager manager;
  manager.safeInit(folder.path("file/Templates"), builtIn(), hxc::kPlatformEncodingUTF8);
  EXPECT_EQ(manager.templates().size(), 7U);
  EXPECT_EQ(titles(manager)[0], "Basic Book");
}

TEST(TemplateLibrary, SharedLibraryUsesTheUsersFolder) {
  auto manager = TemplateManager::sharedManager();
  EXPECT_EQ(manager, TemplateManager::sharedManager());
  // A minimum is used because the user's folder may hold templates beyond the seven built-in ones.
  EXPECT_GE(manager->templates().size(), 7U);
  EXPECT_TRUE(std::filesystem::exists(TemplateManager::defaultTemplateLibraryPath().getStdString() +
                                      "/Beamer Presentation.tex"));
}

} // namespace
} // namespace zd
