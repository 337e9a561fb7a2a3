// Tests of the packed-tree builder: where files land in the packed tree, and that the databases
// it writes serve the installed TeX files byte for byte through the packed tree and the search
// paths (compared with kpsewhich and sha1sum).
#include "tex/files/PackTreeBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/core/Data.h"
#include "common/system/FSBlobDB.h"
#include "common/system/FileUtilities.h"
#include "common/system/SqliteBlobDB.h"
#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/tex/files/PackTreeTestSupport.h"
#include "tex/files/BlobbedPackfile.h"
#include "tex/files/BlobbedPackfileIndex.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/host/Tex.h"

namespace {

using hxt::ESearchPathSet;
using hxt::PackTreeBuilder;
using hxt::SearchPaths;

// Follows the builder from its path mapping, through the databases it writes, to lookups made over
// them. Two tests lay out small source trees with this helper in a temporary home folder, while
// another packs part of the installed TeX tree and is skipped without one. The builder takes a
// root, then items, then a build call; PackedTree opens the result behind a proxy and search
// paths, so the assertions read files along the route a lookup takes.
void makeFile(std::string const& path, std::string const& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

// The packed tree over one index and blob store, behind a proxy and the default search paths.
struct PackedTree {
  // Serves both kinds of build. For a built-in one the caller passes the built-in store and its
  // index path; for a bundle, the mutable store and an empty path, and hands the index to the
  // packfile afterwards. The checks are EXPECT because gtest's ASSERT macros return from the
  // function, which a constructor does not allow.
  PackedTree(std::shared_ptr<hxc::BlobDB> mutableStore, std::shared_ptr<hxc::BlobDB> builtInStore,
             std::string const& builtInIndexPath) {
    std::shared_ptr<hxt::BlobbedPackfileIndex> index;
    if (!builtInIndexPath.empty()) {
      index = std::make_shared<hxt::BlobbedPackfileIndex>();
      EXPECT_EQ(index->init(hxc::String(builtInIndexPath)), nullptr);
    }
    packfile = std::make_shared<hxt::BlobbedPackfile>();
    EXPECT_EQ(packfile->init(mutableStore, builtInStore, index, hxt::Tex::packfilePath), nullptr);
    auto proxy = std::make_shared<hxt::FileSystemProxy>();
    EXPECT_EQ(proxy->init({packfile}), nullptr);
    EXPECT_EQ(paths.safeInit(proxy, nullptr, SearchPaths::fontFolders(), SearchPaths::texInputFolders("", ""),
                             SearchPaths::bibInputFolders("", ""), {}),
              nullptr);
  }
  // The search paths hold the proxy and the proxy holds the packfile, so both members must let go
  // before the wait; with either one kept, the weak pointer would not expire and the wait would
  // run out after its 20 seconds. The tests declare their home folder before the tree, so it
  // outlives this wait.
  ~PackedTree() {
    std::weak_ptr<hxt::BlobbedPackfile> weak = packfile;
    packfile.reset();
    paths = SearchPaths();
    EXPECT_TRUE(hxt::test::waitUntilReleased(weak));
  }

  // Folds the found flag into the text, so a single string comparison covers both a hit and a
  // miss.
  std::string resolve(char const* name, ESearchPathSet set) const {
    auto const [path, found] = paths.resolvePath(name, set);
    return found ? path.getStdString() : "<not found>";
  }

  std::shared_ptr<hxt::BlobbedPackfile> packfile;
  SearchPaths paths;
};

TEST(PackTreeBuilder, FilesLandInThePackedFolderTheSearchPathsLookIn) {
  struct Case {
    char const* texmfPath;
    char const* packedPath; // null: not packed
  };
  // Folders between the top one and the file name are dropped: tex/latex/base/article.cls becomes
  // tex/article.cls. Files of one name from different source folders can therefore claim the same
  // packed path, which the bundle test exercises with same.sty.
  Case const cases[] = {
      {"tex/latex/base/article.cls", "tex/article.cls"},
      {"tex/generic/config/pdftexconfig.tex", "tex/pdftexconfig.tex"},
      {"makeindex/base/gind.ist", "tex/gind.ist"},
      {"bibtex/bst/base/plain.bst", "bibtex/plain.bst"},
      {"fonts/tfm/public/cm/cmr10.tfm", "fonts/tfm/cmr10.tfm"},
      {"fonts/vf/public/x/ptmr7t.vf", "fonts/vf/ptmr7t.vf"},
      {"fonts/opentype/public/lm/lmroman10-regular.otf", "fonts/ttf/lmroman10-regular.otf"},
      {"fonts/truetype/a/b.TTF", "fonts/b.TTF"}, // extension classes are case-sensitive
      {"fonts/type1/public/amsfonts/cm/cmr10.pfb", "fonts/cmr10.pfb"},
      {"fonts/enc/dvips/base/8r.enc", "fonts/8r.enc"},
      {"doc/latex/base/README.md", nullptr},
      {"ls-R", nullptr},
      {"tex/", nullptr},
  };
  for (auto const& c : cases) {
    auto const [packed, ok] = PackTreeBuilder::packedPathForTexmfPath(c.texmfPath);
    EXPECT_EQ(ok, c.packedPath != nullptr) << c.texmfPath;
    // For a refused path only the flag is checked, not the string that comes with it.
    if (c.packedPath) {
      EXPECT_EQ(packed, c.packedPath) << c.texmfPath;
    }
  }
}

TEST(PackTreeBuilder, ArticleClsResolvesToThePackedTreeWithTheInstalledBytes) {
  std::string const installed = hxc::test::commandLine("kpsewhich article.cls 2>/dev/null");
  std::string const root = hxt::test::kpsewhichVariable("TEXMFDIST");
  if (installed.empty() || root.empty() || !std::filesystem::is_directory(root + "/tex/latex/base")) {
    GTEST_SKIP() << "no installed TeX tree with tex/latex/base (kpsewhich)";
  }
  // sha1sum prints 40 hex digits and then the file name, so the cut keeps the digest alone. A
  // failed command gives a shorter text, which the size check below catches.
  std::string const peerDigest = hxc::test::commandLine("sha1sum \"$(kpsewhich article.cls)\" 2>/dev/null").substr(0, 40);
  ASSERT_EQ(peerDigest.size(), 40u);

  hxc::test::TestHomeFolder home;
  PackTreeBuilder builder;
  ASSERT_EQ(builder.safeInit(hxc::String(root)), nullptr);
  ASSERT_EQ(builder.addItem("tex/latex/base"), nullptr);
  PackTreeBuilder::Summary summary;
  ASSERT_EQ(builder.buildBuiltIn(hxc::String(home.path("app")), summary), nullptr);
  EXPECT_EQ(summary.fileCount, builder.entries().size());
  // The exact number depends on the installed distribution, so a floor is checked to rule out a
  // nearly empty build.
  EXPECT_GT(summary.fileCount, 50u);

  auto store = std::make_shared<hxc::SqliteBlobDB>();
  ASSERT_EQ(store->init(home.path("app/packinblob.db")), nullptr);
  PackedTree tree(nullptr, store, home.path("app/packinindex.db"));
  EXPECT_EQ(tree.resolve("article.cls", ESearchPathSet::TexInputs), "/hxtpackfile/tex/article.cls");
  // The same name must miss here: the packed tex folder is not among the folders searched for
  // bibliography inputs.
  EXPECT_EQ(tree.resolve("article.cls", ESearchPathSet::BibInputs), "<not found>");

  auto contents = tree.paths.fsProxy()->contentsAtPath("/hxtpackfile/tex/article.cls");
  ASSERT_TRUE(contents);
  std::string digest = contents->sha1().encodeAsHex();
  for (char& c : digest) {
    // sha1sum writes lower-case digits, so ours are folded to match. The cast to unsigned char
    // matters because tolower is undefined for negative values other than EOF.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  EXPECT_EQ(digest, peerDigest);
}

TEST(PackTreeBuilder, BundleIsNamedByItsHashAndServedAsABundleIndex) {
  hxc::test::TestHomeFolder home;
  std::string const root = home.path("texmf");
  makeFile(root + "/tex/latex/a/same.sty", "from a\n");
  makeFile(root + "/tex/latex/b/same.sty", "from b\n");
  makeFile(root + "/tex/latex/b/copy.sty", "from a\n"); // same bytes: one blob
  makeFile(root + "/fonts/tfm/public/x/xfont.tfm", "tfm bytes");
  makeFile(root + "/bibtex/bst/x/x.bst", "ENTRY");
  makeFile(root + "/doc/readme.txt", "not packed");

  PackTreeBuilder builder;
  // The root is given with a trailing slash, yet the skipped paths below must still come out
  // relative, with no leading slash.
  ASSERT_EQ(builder.safeInit(hxc::String(root + "/")), nullptr);
  for (char const* item : {"tex", "fonts/tfm/public/x/xfont.tfm", "bibtex/bst", "doc"}) {
    ASSERT_EQ(builder.addItem(item), nullptr) << item;
  }
  // The order of the items decides who wins: a/same.sty takes tex/same.sty first, so the one from
  // b is skipped. A folder with nothing to pack, such as doc, is no error; its file is just listed
  // here.
  EXPECT_EQ(builder.skippedFiles(), std::vector<hxc::String>({"tex/latex/b/same.sty", "doc/readme.txt"}));
  PackTreeBuilder::Summary summary;
  ASSERT_EQ(builder.buildBundle(hxc::String(home.path("Bundles")), summary), nullptr);
  // The four are same.sty from a, copy.sty, xfont.tfm and x.bst. The first two hold the same
  // bytes, which leaves three blobs.
  EXPECT_EQ(summary.fileCount, 4u);
  EXPECT_EQ(summary.blobCount, 3u);
  ASSERT_EQ(summary.indexHash.size(), 40u);
  EXPECT_EQ(summary.indexPath, hxc::String(home.path("Bundles/" + summary.indexHash)));
  // Hashing the finished index file again must give its own file name.
  EXPECT_EQ(hxc::BlobDB::hashBlob(hxc::readFromPath(summary.indexPath)), summary.indexHash);

  auto blobs = std::make_shared<hxc::FSBlobDB>();
  ASSERT_EQ(blobs->init(hxc::String(home.path("Bundles/Blobs"))), nullptr);
  PackedTree tree(blobs, nullptr, "");
  auto index = std::make_shared<hxt::BlobbedPackfileIndex>();
  ASSERT_EQ(index->init(summary.indexPath), nullptr);
  // The tree was opened without an index, so nothing from the bundle can resolve until this call
  // supplies it together with its hash.
  tree.packfile->updateIndices({{index, summary.indexHash}});
  EXPECT_TRUE(tree.packfile->requiredBlobHashes().empty());
  EXPECT_EQ(tree.resolve("same.sty", ESearchPathSet::TexInputs), "/hxtpackfile/tex/same.sty");
  // The bytes confirm that the first file added was the one kept, not merely that the name
  // resolves.
  EXPECT_EQ(hxt::test::textOf(tree.paths.fsProxy()->contentsAtPath("/hxtpackfile/tex/same.sty")), "from a\n");
  EXPECT_EQ(tree.resolve("xfont.tfm", ESearchPathSet::Fonts), "/hxtpackfile/fonts/tfm/xfont.tfm");
  EXPECT_EQ(tree.resolve("x.bst", ESearchPathSet::BibInputs), "/hxtpackfile/bibtex/x.bst");
}

TEST(PackTreeBuilder, ReportsWhatItCannotPackAndNeverOverwritesAnIndex) {
  hxc::test::TestHomeFolder home;
  makeFile(home.path("texmf/doc/readme.txt"), "x");
  makeFile(home.path("texmf/tex/plain/p.tex"), "x");
  PackTreeBuilder builder;
  EXPECT_EQ(builder.safeInit(hxc::String(home.path("nowhere")))->message,
            hxc::String("PackTreeBuilder: not a folder: " + home.path("nowhere")));
  // The same builder is used again after the failed call, so an error from safeInit must not spoil
  // a later one.
  ASSERT_EQ(builder.safeInit(hxc::String(home.path("texmf"))), nullptr);
  EXPECT_EQ(builder.addItem("tex/missing")->message,
            hxc::String("PackTreeBuilder: nothing at " + home.path("texmf/tex/missing")));
  // Naming an unpackable file directly is an error, unlike meeting it while adding its folder,
  // where it is only skipped.
  EXPECT_EQ(builder.addItem("doc/readme.txt")->message, "PackTreeBuilder: no packed folder for doc/readme.txt");
  // The two refused items must leave the builder usable, since this one is added and built after
  // them.
  ASSERT_EQ(builder.addItem("tex/plain/p.tex"), nullptr);

  PackTreeBuilder::Summary summary;
  ASSERT_EQ(builder.buildBuiltIn(hxc::String(home.path("app")), summary), nullptr);
  auto again = builder.buildBuiltIn(hxc::String(home.path("app")), summary);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->message,
            hxc::String("PackTreeBuilder: index database already exists: " + home.path("app/packinindex.db")));
  // A refused build must not leave a partial index beside the finished one.
  EXPECT_FALSE(hxc::itemExistsAtPath(hxc::String(home.path("app/packinindex.db.partial"))));
}

} // namespace
