// The entries of a project import (Project::PathImport): the sync-file extension tests, folder
// detection when an entry is made, and one level of children of a folder on disk.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/system/FileUtilities.h"
#include "tests/web/WebTestSupport.h"
#include "web/Project.h"

namespace zdw {
namespace {

using PathImport = Project::PathImport;

// The two tests cover separate halves of an entry's behaviour. The first calls the static
// extension predicates on literal paths, touching no disk, and checks that the list behind them is
// one shared object. The second builds a real folder tree, turns paths in it into entries through
// this helper, and compares what children() returns with an independent listing of the same
// folder. It depends on order: the locked folder must be gone before the root is listed, or it
// would count as a fifth visible child.
std::shared_ptr<PathImport> pathImportEntry(std::string const& source,
                                            std::string const& destination, PathImport::Type type) {
  auto entry = std::make_shared<PathImport>();
  entry->safeInit(hxc::String(source), hxc::String(destination), type);
  return entry;
}

// The stream is a temporary, so the file is closed and its one byte written by the time this
// returns. The parent folder must already exist; a failed open is not reported here.
void pathImportTouch(std::filesystem::path const& path) {
  std::ofstream(path) << "x";
}

TEST(PathImport, AssetTestsGoByTheSyncFileExtensionsIgnoringCase) {
  struct Case {
    char const* path;
    bool asset;
  };
  // Only the last extension counts, so archive.tar.gz is judged by "gz". Makefile has none and is
  // not an asset, which matches the empty extension in the second table.
  Case const paths[] = {
      {"/p/main.tex", false},     {"/p/Refs.BIB", false},
      {"/p/analysis.Rnw", false}, {"/p/notes.zdmarkdown", false},
      {"/p/Makefile", false},     {"/p/figure.pdf", true},
      {"/p/photo.PNG", true},     {"/p/archive.tar.gz", true},
      {"/p/data.R", false},       {"/p/run.r", false},
      {"/p/notes.TXT", false},
  };
  for (Case const& c : paths) {
    EXPECT_EQ(PathImport::isPathAssetPath(hxc::String(c.path)), c.asset) << c.path;
  }
  struct Extension {
    char const* extension;
    bool asset;
  };
  Extension const extensions[] = {
      {"", false}, {"tex", false}, {"TXT", false}, {"pdf", true}, {"zdbuild", false}};
  for (Extension const& c : extensions) {
    EXPECT_EQ(PathImport::isExtensionAssetExtension(hxc::String(c.extension)), c.asset)
        << c.extension;
  }
  auto const& list = zd::syncFileExtensions();
  // The exact size is asserted first because front() and back() are undefined on an empty list.
  // Adding or removing an extension means updating this number.
  ASSERT_EQ(list.size(), 32u);
  EXPECT_EQ(list.front().getStdString(), "R");
  EXPECT_EQ(list.back().getStdString(), "txt");
  // Addresses are compared, so returning an equal copy would fail; the next line compares contents
  // only.
  EXPECT_EQ(&list, &zd::syncFileExtensions());
  EXPECT_EQ(PathImport::_syncFileExtensions, list);
  // Made from several threads at once, the list is one and the same.
  std::vector<std::thread> threads;
  // Sized before the threads start, so each thread writes its own slot without a lock or a
  // reallocation. The slots are read only after every join, and one left null fails the
  // comparison.
  std::vector<std::vector<hxc::String> const*> seen(4, nullptr);
  for (size_t index = 0; index < seen.size(); ++index) {
    threads.emplace_back([&seen, index] { seen[index] = &zd::syncFileExtensions(); });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (auto const* one : seen) {
    EXPECT_EQ(one, &list);
  }
}

TEST(PathImport, EntriesBecomeFoldersWhereAFolderIsAndListOneLevel) {
  // The process id keeps test processes running side by side out of each other's tree.
  std::filesystem::path const root = std::filesystem::path(test::WebTestEnvironment::home()) /
                                     ("path-import-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "figures" / "deep");
  // A folder despite its file-like name: what is on disk must win over the extension.
  std::filesystem::create_directories(root / "data.csv");
  pathImportTouch(root / "main.tex");
  pathImportTouch(root / ".DS_Store");
  pathImportTouch(root / "logo.png");
  pathImportTouch(root / "figures" / "plot.pdf");

  // safeInit: a folder on disk makes a folder entry; a file keeps its type.
  EXPECT_EQ(pathImportEntry((root / "figures").string(), "f", PathImport::kSyncFile)->type(),
            PathImport::kFolder);
  EXPECT_EQ(pathImportEntry((root / "main.tex").string(), "m", PathImport::kTypesetOutput)->type(),
            PathImport::kTypesetOutput);

  // No children: a file entry, a vanished source, a folder that cannot be listed.
  EXPECT_TRUE(pathImportEntry((root / "main.tex").string(), "main.tex", PathImport::kSyncFile)
                  ->children()
                  .empty());
  auto const gone = pathImportEntry((root / "gone").string(), "gone", PathImport::kFolder);
  EXPECT_FALSE(gone->exists());
  EXPECT_TRUE(gone->children().empty());
  std::filesystem::create_directories(root / "locked");
  // With a file inside, an empty children() result can only come from the failed listing, not from
  // an empty folder.
  pathImportTouch(root / "locked" / "a.tex");
  auto const locked = pathImportEntry((root / "locked").string(), "locked", PathImport::kFolder);
  std::filesystem::permissions(root / "locked", std::filesystem::perms::none);
  bool const listable =
      hxc::contentsOfDirectoryAtPath(hxc::String((root / "locked").string())).second == nullptr;
  if (!listable) { // a privileged user can list it anyway
    EXPECT_TRUE(locked->children().empty());
  }
  // Access has to come back first, since remove_all must list the folder to delete a.tex.
  std::filesystem::permissions(root / "locked", std::filesystem::perms::owner_all);
  std::filesystem::remove_all(root / "locked");

  // One level, in listing order, hidden items left out; the same with a trailing slash.
  auto const [listed, error] = hxc::contentsOfDirectoryAtPath(hxc::String(root.string()));
  ASSERT_EQ(error, nullptr);
  std::vector<std::string> expected;
  for (auto const& path : listed) {
    std::string const name = path.lastPathComponent().getStdString();
    if (name[0] != '.') {
      expected.push_back(name);
    }
  }
  // Five items are in the root; without .DS_Store, main.tex, logo.png, figures and data.csv
  // remain.
  ASSERT_EQ(expected.size(), 4u);
  for (std::string const& source : {root.string(), root.string() + "/"}) {
    SCOPED_TRACE(source);
    auto const folder = pathImportEntry(source, "import", PathImport::kFolder);
    EXPECT_TRUE(folder->exists());
    auto const children = folder->children();
    ASSERT_EQ(children.size(), expected.size());
    for (size_t index = 0; index < children.size(); ++index) {
      std::string const& name = expected[index];
      EXPECT_EQ(children[index]->destinationPath().getStdString(), "import/" + name);
      // For the source ending in a slash this also proves that no double slash gets into the
      // child's path.
      EXPECT_EQ(children[index]->sourcePath().getStdString(), (root / name).string());
      PathImport::Type const type = name == "main.tex"   ? PathImport::kSyncFile
                                    : name == "logo.png" ? PathImport::kAsset
                                                         : PathImport::kFolder; // figures, data.csv
      EXPECT_EQ(children[index]->type(), type) << name;
      if (name == "figures") {
        // Destinations build up level by level: import, import/figures, import/figures/deep. The
        // two entries may come in either order, so each is recognised by its path; the other one
        // is plot.pdf, an asset.
        auto const deeper = children[index]->children();
        ASSERT_EQ(deeper.size(), 2u);
        for (auto const& entry : deeper) {
          bool const isFolder = entry->destinationPath().getStdString() == "import/figures/deep";
          EXPECT_EQ(entry->type(), isFolder ? PathImport::kFolder : PathImport::kAsset);
        }
      }
    }
  }
  std::filesystem::remove_all(root);
}

} // namespace
} // namespace zdw
