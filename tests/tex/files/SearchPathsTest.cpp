// Tests of the search paths: the candidate order of each set, extension classes, rewrites,
// checks, absolute names, deferred folders, the default folder lists and name cleaning, through a real proxy over
// a provider that records every metadata query.
#include "tex/files/SearchPaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "tests/common/TestSupport.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/ReadWriteFileSystemProxy.h"

namespace {

using hxt::ESearchPathSet;
using hxt::PathRewrites;
using hxt::SearchPaths;
using Strings = std::vector<std::string>;

// Serves metadata for a fixed set of paths and records every path it is asked about.
class RecordingProvider final : public hxt::FileSystemProxyProvider {
public:
  explicit RecordingProvider(std::set<std::string> existing) : _existing(std::move(existing)) {}

  // Reads come back empty and writes get no file, because lookups through this provider are judged
  // by metadata alone. Tests that need file contents put a ReadWriteFileSystemProxy in the proxy
  // instead.
  hxt::ProxyReadResult readFileAtPath(hxc::String const&) override { return {}; }
  std::shared_ptr<hxt::ProxyWriteFile> writeFileForPath(hxc::String const&, bool) override { return nullptr; }
  // A non-null result means the file exists. The path is recorded before the set is consulted, so
  // misses show up in the list as well as hits. Matching is on exact text: "./x.sty" and "x.sty"
  // are different files here, and a case must list a path in the very spelling the lookup builds.
  std::shared_ptr<hxt::FSProxyMetadata> metadataAtPath(hxc::String const& path) override {
    std::string const text = path.getStdString();
    // The thread tests resolve from four threads at once, so the append must be guarded.
    std::lock_guard lock(_mutex);
    asked.push_back(text);
    return _existing.count(text) ? std::make_shared<hxt::FSProxyMetadata>() : nullptr;
  }
  std::shared_ptr<hxt::ProxyCallbackFileProvider> providerForId(hxt::ProxyCallbackFileRestorationId const&) override {
    return nullptr;
  }
  std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override { return nullptr; }
  // Answers true for any arguments, so this provider does not rule itself out for a folder and the
  // recorded questions stay complete.
  bool mayServeBelow(std::string_view, std::string_view) override { return true; }

  // Paths in the order they were asked. Tests read and clear it without the lock, which is fine
  // only while no lookup is running.
  Strings asked;

private:
  std::mutex _mutex;
  std::set<std::string> _existing;
};

// Keeps the provider beside the proxy that shares it, so a test can inspect the recorded questions
// after a lookup.
struct SearchPathsFixture {
  std::shared_ptr<RecordingProvider> provider;
  std::shared_ptr<hxt::FileSystemProxy> proxy;
  SearchPaths paths;
};

// Builds a proxy and initialises the search paths over it with the default font and BibTeX
// folders; the TeX folders and the rewrites vary by argument. Providers in "before" are placed
// ahead of the recording one.
std::unique_ptr<SearchPathsFixture> makeSearchPaths(std::set<std::string> existing, bool unicodeMode = false,
                                         SearchPaths::Folders texInputs = SearchPaths::texInputFolders("", ""),
                                         std::vector<std::shared_ptr<hxt::FileSystemProxyProvider>> before = {}) {
  auto fixture = std::make_unique<SearchPathsFixture>();
  fixture->provider = std::make_shared<RecordingProvider>(std::move(existing));
  fixture->proxy = std::make_shared<hxt::FileSystemProxy>();
  before.push_back(fixture->provider);
  // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot be used
  // in a function that returns one. A null error means success.
  EXPECT_EQ(fixture->proxy->init(before), nullptr);
  EXPECT_EQ(fixture->paths.safeInit(fixture->proxy, nullptr, SearchPaths::fontFolders(), std::move(texInputs),
                                    SearchPaths::bibInputFolders("", ""),
                                    PathRewrites::defaultPathRewrites(unicodeMode)),
            nullptr);
  return fixture;
}

// A lookup makes one pass over the set's folders with the plain name, then a second pass with the
// subfolder that the extension selects. So "cmr10.tfm" in TexInputs asks "./cmr10.tfm",
// "/hxtpackfile/tex/cmr10.tfm", "./tfm/cmr10.tfm" and "/hxtpackfile/tex/tfm/cmr10.tfm", in that
// order.
TEST(SearchPaths, ResolvesInFolderOrderThenClassFolders) {
  struct Case {
    char const* name;
    ESearchPathSet set;
    std::set<std::string> existing;
    char const* resolved; // "" when not found
    // The complete expected list of questions, in order. Comparing all of it also proves that the
    // search stops at its first hit.
    Strings asked;
  };
  // Edge cases worth keeping: blanks around a name are trimmed; ".otf" shares the "ttf" folder;
  // extensions are matched by case, so "Font.OTF" gets no second pass; an extension inside a
  // folder part, as in "dir.tfm/x", does not count. Set values 3 and -1 and blank names fail
  // without asking the provider anything, even where "./a.tex" exists.
  Case const cases[] = {
      {" cmr10.tfm\n", ESearchPathSet::Fonts, {"/hxtpackfile/fonts/tfm/cmr10.tfm"},
       "/hxtpackfile/fonts/tfm/cmr10.tfm",
       {"/hxtpackfile/fonts/cmr10.tfm", "/hxtpackfile/fonts/tfm/cmr10.tfm"}},
      {"cmr10.tfm", ESearchPathSet::Fonts, {"/hxtpackfile/fonts/cmr10.tfm", "/hxtpackfile/fonts/tfm/cmr10.tfm"},
       "/hxtpackfile/fonts/cmr10.tfm", {"/hxtpackfile/fonts/cmr10.tfm"}},
      {"Font.otf", ESearchPathSet::Fonts, {}, "",
       {"/hxtpackfile/fonts/Font.otf", "/hxtpackfile/fonts/ttf/Font.otf"}},
      {"Font.OTF", ESearchPathSet::Fonts, {}, "", {"/hxtpackfile/fonts/Font.OTF"}},
      {"x.vf", ESearchPathSet::Fonts, {}, "", {"/hxtpackfile/fonts/x.vf", "/hxtpackfile/fonts/vf/x.vf"}},
      {"x.gf", ESearchPathSet::Fonts, {}, "", {"/hxtpackfile/fonts/x.gf", "/hxtpackfile/fonts/gf/x.gf"}},
      {"x.k2u", ESearchPathSet::Fonts, {}, "", {"/hxtpackfile/fonts/x.k2u", "/hxtpackfile/fonts/k2u/x.k2u"}},
      {"x.ttf", ESearchPathSet::Fonts, {}, "", {"/hxtpackfile/fonts/x.ttf", "/hxtpackfile/fonts/ttf/x.ttf"}},
      {"cmr10", ESearchPathSet::Fonts, {}, "", {"/hxtpackfile/fonts/cmr10"}}, // no default extension
      {"dir.tfm/x", ESearchPathSet::Fonts, {}, "", {"/hxtpackfile/fonts/dir.tfm/x"}},
      {"article.cls", ESearchPathSet::TexInputs, {"/hxtpackfile/tex/article.cls"}, "/hxtpackfile/tex/article.cls",
       {"./article.cls", "/hxtpackfile/tex/article.cls"}},
      {"main.tex", ESearchPathSet::TexInputs, {"./main.tex", "/hxtpackfile/tex/main.tex"}, "./main.tex",
       {"./main.tex"}},
      {"cmr10.tfm", ESearchPathSet::TexInputs, {}, "",
       {"./cmr10.tfm", "/hxtpackfile/tex/cmr10.tfm", "./tfm/cmr10.tfm", "/hxtpackfile/tex/tfm/cmr10.tfm"}},
      {"refs.bib", ESearchPathSet::BibInputs, {"/hxtpackfile/bibtex/refs.bib"}, "/hxtpackfile/bibtex/refs.bib",
       {"./refs.bib", "/hxtpackfile/bibtex/refs.bib"}},
      {"/abs/a.tex", ESearchPathSet::Fonts, {"/abs/a.tex"}, "/abs/a.tex", {"/abs/a.tex"}},
      {"/abs/x.tfm", ESearchPathSet::Fonts, {}, "", {"/abs/x.tfm"}}, // no folder, no class folder
      {"a.tex", static_cast<ESearchPathSet>(3), {"./a.tex"}, "", {}},
      {"a.tex", static_cast<ESearchPathSet>(-1), {"./a.tex"}, "", {}},
      {" \t\n", ESearchPathSet::TexInputs, {}, "", {}},
      {"", ESearchPathSet::TexInputs, {}, "", {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string("[") + c.name + "] in set " + std::to_string(static_cast<int>(c.set)));
    // A new fixture for each case, so the recorded list starts empty.
    auto fixture = makeSearchPaths(c.existing);
    auto const [path, found] = fixture->paths.resolvePath(c.name, c.set);
    // Success is reported apart from the path, and a failed lookup must also give an empty path.
    EXPECT_EQ(found, *c.resolved != '\0');
    EXPECT_EQ(path.getStdString(), c.resolved);
    EXPECT_EQ(fixture->provider->asked, c.asked);
  }
}

// Rewrites apply to the finished candidate path, not to the requested name. "./inputenc.sty" has
// no rewrite and is asked as it stands, while the packed candidate is replaced before the provider
// sees it.
TEST(SearchPaths, UnicodeModeRewritesPackedInputencUnlessTheJobHasItsOwn) {
  // Must outlive the table below, which keeps a pointer into this string.
  std::string const rewritten = "/hxtpackfile/tex/zendritex-unicode-inputenc.sty";
  struct Case {
    bool unicodeMode;
    std::set<std::string> existing;
    char const* resolved;
    Strings asked;
  };
  // In the third case the packed original exists but its replacement does not. The lookup fails,
  // so a rewrite replaces the candidate and does not fall back to the original path.
  Case const cases[] = {
      {true, {"./inputenc.sty", rewritten}, "./inputenc.sty", {"./inputenc.sty"}},
      {true, {rewritten}, rewritten.c_str(), {"./inputenc.sty", rewritten}},
      {true, {"/hxtpackfile/tex/inputenc.sty"}, "", {"./inputenc.sty", rewritten}},
      {false, {"/hxtpackfile/tex/inputenc.sty"}, "/hxtpackfile/tex/inputenc.sty",
       {"./inputenc.sty", "/hxtpackfile/tex/inputenc.sty"}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.resolved);
    auto fixture = makeSearchPaths(c.existing, c.unicodeMode);
    auto const [path, found] = fixture->paths.resolvePath("inputenc.sty", ESearchPathSet::TexInputs);
    EXPECT_EQ(path.getStdString(), c.resolved);
    EXPECT_EQ(fixture->provider->asked, c.asked);
  }
}

// Unicode mode is on and this exact path has a rewrite, so the test would fail if absolute names
// went through the rewrites.
TEST(SearchPaths, AbsoluteNameIsNeverRewrittenButIsChecked) {
  auto fixture = makeSearchPaths({"/hxtpackfile/tex/inputenc.sty"}, true);
  auto [path, found] = fixture->paths.resolvePath("/hxtpackfile/tex/inputenc.sty", ESearchPathSet::TexInputs);
  EXPECT_TRUE(found);
  EXPECT_EQ(path.getStdString(), "/hxtpackfile/tex/inputenc.sty");

  // Cleared so that the emptiness check below speaks of the second lookup alone.
  fixture->provider->asked.clear();
  auto refuse = [](hxc::String const&) { return false; };
  std::tie(path, found) = fixture->paths.resolvePath("/hxtpackfile/tex/inputenc.sty", ESearchPathSet::TexInputs, refuse);
  EXPECT_FALSE(found);
  EXPECT_EQ(path.length(), 0u);
  // The file exists, yet the provider was not asked: the caller's check runs before the metadata
  // query.
  EXPECT_TRUE(fixture->provider->asked.empty());
}

// The order for each candidate is build, rewrite, check, then ask the provider. A refusal skips
// that one candidate and the search goes on with the next.
TEST(SearchPaths, CheckSeesRewrittenCandidatesAndSkipsRefusedOnes) {
  auto fixture = makeSearchPaths({"./pgfsys-zendri.def", "/hxtpackfile/tex/pgfsys-zendri.def",
                                  "/hxtpackfile/tex/zendritex-unicode-inputenc.sty"},
                                 true);
  Strings checked;
  // Refuses whatever lies below "./" and notes each candidate it is shown, in order.
  auto refuseJobFolder = [&](hxc::String const& candidate) {
    checked.push_back(candidate.getStdString());
    return !candidate.hasPrefix("./");
  };
  auto [path, found] = fixture->paths.resolvePath("pgfsys-zendri.def", ESearchPathSet::TexInputs, refuseJobFolder);
  EXPECT_EQ(path.getStdString(), "/hxtpackfile/tex/pgfsys-zendri.def");
  // "./pgfsys-zendri.def" exists too but was refused, so it is missing from the questions.
  EXPECT_EQ(fixture->provider->asked, Strings{"/hxtpackfile/tex/pgfsys-zendri.def"});

  checked.clear();
  std::tie(path, found) = fixture->paths.resolvePath("inputenc.sty", ESearchPathSet::TexInputs, refuseJobFolder);
  // The second entry is the replacement path, not "/hxtpackfile/tex/inputenc.sty", so a check
  // decides about the file that would really be opened.
  EXPECT_EQ(checked, (Strings{"./inputenc.sty", "/hxtpackfile/tex/zendritex-unicode-inputenc.sty"}));
  EXPECT_TRUE(found);

  auto refuseAll = [](hxc::String const&) { return false; };
  std::tie(path, found) = fixture->paths.resolvePath("pgfsys-zendri.def", ESearchPathSet::TexInputs, refuseAll);
  EXPECT_FALSE(found);
}

// The candidates are built by plain concatenation with prepared prefixes; they must be exactly
// what joining with hxc::String's path operations gives, whatever the folder looks like.
TEST(SearchPaths, CandidatesEqualJoiningThePathComponents) {
  // Shapes where joining can go wrong: an empty folder, the root, one or two trailing slashes, a
  // relative prefix and non-ASCII names.
  SearchPaths::Folders const folders{"", ".", "/", "a/", "a//", "./sub", "/hxtpackfile/fonts", "ü/é"};
  Strings expected;
  for (auto const& folder : folders) {
    expected.push_back(hxc::String(folder).stringByAppendingPathComponent("x.vf").getStdString());
  }
  // A separate loop, because the plain pass runs over the whole folder list before the "vf" pass
  // begins. Merging the two loops would give the wrong order.
  for (auto const& folder : folders) {
    expected.push_back(hxc::String(folder)
                           .stringByAppendingPathComponent("vf")
                           .stringByAppendingPathComponent("x.vf")
                           .getStdString());
  }
  // Set up by hand because makeSearchPaths fixes the font folders to the default list.
  auto fixture = std::make_unique<SearchPathsFixture>();
  fixture->provider = std::make_shared<RecordingProvider>(std::set<std::string>{});
  fixture->proxy = std::make_shared<hxt::FileSystemProxy>();
  ASSERT_EQ(fixture->proxy->init({fixture->provider}), nullptr);
  ASSERT_EQ(fixture->paths.safeInit(fixture->proxy, nullptr, folders, {}, {}, {}), nullptr);
  // Nothing exists, so the lookup runs through all sixteen candidates: eight folders in two
  // passes.
  EXPECT_FALSE(fixture->paths.resolvePath("x.vf", ESearchPathSet::Fonts).second);
  EXPECT_EQ(fixture->provider->asked, expected);
}

// The job folder "." comes first where a list has it, then the custom folder, then the entries of
// the setting, and the packed tree last. Empty custom folders and settings add no entry.
TEST(SearchPaths, DefaultFolderListsAreBuiltOnThePackedTree) {
  struct Case {
    char const* name;
    SearchPaths::Folders folders;
    Strings expected;
  };
  // Settings are split at colons, each piece is trimmed and empty pieces are dropped: " ~/tex :
  // /opt/in ::\n" gives "~/tex" and "/opt/in". Blanks inside a piece stay, and "~" is left
  // unexpanded.
  Case const cases[] = {
      {"fonts", SearchPaths::fontFolders(), {"/hxtpackfile/fonts"}},
      {"tex, nothing set", SearchPaths::texInputFolders("", ""), {".", "/hxtpackfile/tex"}},
      {"tex, setting", SearchPaths::texInputFolders("", " ~/tex : /opt/in ::\n"),
       {".", "~/tex", "/opt/in", "/hxtpackfile/tex"}},
      {"tex, custom", SearchPaths::texInputFolders("/custom", "a"), {".", "/custom", "a", "/hxtpackfile/tex"}},
      {"bibtex, nothing set", SearchPaths::bibInputFolders("", ""), {".", "/hxtpackfile/bibtex"}},
      {"bibtex, custom and setting", SearchPaths::bibInputFolders("/bib", ":b1:\tb2\t"),
       {".", "/bib", "b1", "b2", "/hxtpackfile/bibtex"}},
      {"split, only separators and blanks", SearchPaths::splitPathSetting(" : \n:"), {}},
      {"split, inner blanks kept", SearchPaths::splitPathSetting("My Folder:x"), {"My Folder", "x"}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.folders, c.expected);
  }
}

// Blanks are trimmed first, then a quote is removed from both ends for as long as both ends have
// one. Blanks uncovered by that stay, so "\" x \"" keeps its inner blanks. Three quotes lose one
// pair and leave a single quote, which is no pair and remains.
TEST(SearchPaths, GetCleanNameOfFileTrimsAndStripsEnclosingQuotePairs) {
  struct Case {
    char const* name;
    char const* clean;
  };
  Case const cases[] = {
      {"  plain.tex \n", "plain.tex"}, {"\"a b.tex\"", "a b.tex"}, {"\"\"a.tex\"\"", "a.tex"},
      {"\"\"", ""},                     {"\"", "\""},               {"\"a.tex", "\"a.tex"},
      {" \"x\" ", "x"},                 {"\" x \"", " x "},         {"\"\"\"", "\""},
      {"", ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SearchPaths::getCleanNameOfFile(c.name).getStdString(), c.clean);
  }
}

TEST(SearchPaths, VirtualFontReaderTakesFirstFontFolderServingTheFile) {
  auto layer = std::make_shared<hxt::ReadWriteFileSystemProxy>();
  (void)layer->safeInit();
  // The two files differ in content, so the bytes read back tell which one was chosen.
  layer->addTextFile("second", "/b/cmr10.vf");
  layer->addTextFile("class folder", "/a/vf/cmr10.vf");
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  ASSERT_EQ(proxy->init({layer}), nullptr);
  SearchPaths paths;
  ASSERT_EQ(paths.safeInit(proxy, nullptr, {"/a", "/b"}, {}, {}, {}), nullptr);
  // The call adds ".vf" itself and looks directly in the font folders. Although "/a" comes first,
  // its copy sits in the "vf" subfolder and is passed over, so "/b/cmr10.vf" is taken. For the
  // same reason a name that already ends in ".vf" finds nothing below.
  auto reader = paths.readerForVirtualFontFile("cmr10");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(hxc::Data(*reader), hxc::Data("second", 6));
  EXPECT_EQ(paths.readerForVirtualFontFile("cmr10.vf"), nullptr);
  EXPECT_EQ(paths.readerForVirtualFontFile("missing"), nullptr);
}

// Saving through the search paths must give the same bytes as saving through the proxy, and
// restoring through them must reach the layers behind the proxy.
TEST(SearchPaths, SnapshotCallsPassThroughToTheProxy) {
  auto layer = std::make_shared<hxt::ReadWriteFileSystemProxy>();
  (void)layer->safeInit();
  layer->addTextFile("x", "a.aux");
  auto fixture = makeSearchPaths({}, false, SearchPaths::texInputFolders("", ""), {layer});
  hxc::test::LimitedWriter direct;
  hxc::test::LimitedWriter passed;
  ASSERT_EQ(fixture->proxy->serialiseTo(direct), nullptr);
  ASSERT_EQ(fixture->paths.serialiseTo(passed), nullptr);
  EXPECT_EQ(passed.bytes, direct.bytes);

  // Emptied before restoring, so that finding "a.aux" afterwards shows the snapshot brought it
  // back.
  layer->reset();
  hxc::BytesReader reader;
  (void)reader.safeInit(passed.bytes.data(), passed.bytes.size());
  ASSERT_EQ(fixture->paths.restoreFrom(reader), nullptr);
  EXPECT_NE(layer->fileAtPath("a.aux"), nullptr);
}

TEST(SearchPaths, SafeInitRefusesMissingProxy) {
  SearchPaths paths;
  auto error = paths.safeInit(nullptr, nullptr, {}, {}, {}, {});
  // Fatal, because the next line dereferences the error.
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message.getStdString(), "SearchPaths::safeInit: no file-system proxy");
  // After a refused initialisation the object can still be asked: it reports "not found" instead
  // of using the missing proxy.
  EXPECT_FALSE(paths.resolvePath("a.tex", ESearchPathSet::TexInputs).second);
}

// Deferred folders follow the set's own in every pass (plain, then class folders), exactly as if
// given whole; they are computed only when a lookup gets past the own folders, and only once.
TEST(SearchPaths, DeferredFoldersAreComputedOnFirstNeedAndKeepTheOrder) {
  struct Case {
    char const* name;
    std::set<std::string> existing;
    char const* resolved;
    bool computed; // whether the lookup needed the deferred folders
    Strings asked;
  };
  // For "x.tfm" the hit is in an own folder, "/own/tfm", yet the deferred folders were needed: the
  // plain pass has to finish with "/d1" and "/d2" before the class pass starts. Only "main.tex",
  // found at once in ".", leaves them uncomputed.
  Case const cases[] = {
      {"main.tex", {"./main.tex", "/d1/main.tex"}, "./main.tex", false, {"./main.tex"}},
      {"x.sty", {"/d2/x.sty"}, "/d2/x.sty", true, {"./x.sty", "/own/x.sty", "/d1/x.sty", "/d2/x.sty"}},
      {"x.tfm", {"/own/tfm/x.tfm", "/d1/tfm/x.tfm"}, "/own/tfm/x.tfm", true,
       {"./x.tfm", "/own/x.tfm", "/d1/x.tfm", "/d2/x.tfm", "./tfm/x.tfm", "/own/tfm/x.tfm"}},
      {"x.vf", {"/d2/vf/x.vf"}, "/d2/vf/x.vf", true,
       {"./x.vf", "/own/x.vf", "/d1/x.vf", "/d2/x.vf", "./vf/x.vf", "/own/vf/x.vf", "/d1/vf/x.vf", "/d2/vf/x.vf"}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    auto fixture = makeSearchPaths(c.existing, false, {".", "/own"});
    int computed = 0;
    fixture->paths.setDeferredFolders(ESearchPathSet::TexInputs, [&computed] {
      ++computed;
      // The trailing slash of "/d2/" is deliberate input: candidates get a single slash, as in
      // "/d2/x.sty", while the folder list returns the entry as given.
      return SearchPaths::Folders{"/d1", "/d2/"};
    });
    auto const [path, found] = fixture->paths.resolvePath(c.name, ESearchPathSet::TexInputs);
    EXPECT_TRUE(found);
    EXPECT_EQ(path.getStdString(), c.resolved);
    EXPECT_EQ(fixture->provider->asked, c.asked);
    // Must come before the calls below, which force the computation even in the "main.tex" case.
    EXPECT_EQ(computed, c.computed ? 1 : 0);
    // Other sets are untouched; a second lookup and the folder list reuse the one computation.
    EXPECT_EQ(fixture->paths.folders(ESearchPathSet::Fonts), SearchPaths::fontFolders());
    (void)fixture->paths.resolvePath("missing.tfm", ESearchPathSet::TexInputs);
    EXPECT_EQ(fixture->paths.folders(ESearchPathSet::TexInputs), (Strings{".", "/own", "/d1", "/d2/"}));
    EXPECT_EQ(computed, 1);
  }
  // A new initialisation drops the deferred folders.
  auto fixture = makeSearchPaths({}, false, {"."});
  fixture->paths.setDeferredFolders(ESearchPathSet::TexInputs, [] { return SearchPaths::Folders{"/d1"}; });
  // Initialises the same object again over the same proxy; the folder list afterwards holds just
  // the new own folder.
  EXPECT_EQ(fixture->paths.safeInit(fixture->proxy, nullptr, {}, {"."}, {}, PathRewrites{}), nullptr);
  EXPECT_EQ(fixture->paths.folders(ESearchPathSet::TexInputs), (Strings{"."}));
}

// With a name index, a plain name past the own folders is asked only of the deferred folders
// that hold it, in the list's order (class folders as in the plain pass); a name with a folder
// part is still tried below every deferred folder. An image's made-up bounding-box file (here
// served beside the image as the bounding-box provider does) is found beside the image the index
// finds.
TEST(SearchPaths, IndexedDeferredFoldersAskOnlyTheFoldersThatHoldTheName) {
  struct Case {
    char const* name;
    std::set<std::string> existing;
    char const* resolved; // "" when not found
    Strings asked;
  };
  // "x.tfm" is indexed under "/d2/tfm", which is no folder of the list itself, so it waits for the
  // class pass and comes after "./tfm/x.tfm". "missing.sty" ends after its own folder, since an
  // index without the name means no deferred folder is tried. For "icon.pdf.bb" the lookup finds
  // "icon.pdf" first and then asks for the box file in that same folder, "/d2".
  Case const cases[] = {
      {"x.sty", {"/d1/x.sty", "/d3/x.sty"}, "/d1/x.sty", {"./x.sty", "/d1/x.sty"}},
      {"late.sty", {"/d3/late.sty"}, "/d3/late.sty", {"./late.sty", "/d3/late.sty"}},
      {"x.tfm", {"/d2/tfm/x.tfm"}, "/d2/tfm/x.tfm", {"./x.tfm", "./tfm/x.tfm", "/d2/tfm/x.tfm"}},
      {"missing.sty", {}, "", {"./missing.sty"}},
      // Below "./" the name is its folder's own: the index is asked, not every folder.
      {"./late.sty", {"/d3/./late.sty"}, "/d3/./late.sty", {"././late.sty", "/d3/./late.sty"}},
      {"./missing.sty", {}, "", {"././missing.sty"}},
      {"sub/y.sty", {"/d2/sub/y.sty"}, "/d2/sub/y.sty", {"./sub/y.sty", "/d1/sub/y.sty", "/d2/sub/y.sty"}},
      {"icon.pdf.bb", {"/d2/icon.pdf", "/d2/icon.pdf.bb"}, "/d2/icon.pdf.bb",
       {"./icon.pdf.bb", "./icon.pdf", "/d2/icon.pdf", "/d2/icon.pdf.bb"}},
      {"gone.pdf.bb", {"/d2/icon.pdf.bb"}, "", {"./gone.pdf.bb", "./gone.pdf"}},
  };
  // Listed out of order on purpose: the list's order decides. x.tfm lies in a class folder.
  SearchPaths::NameIndex const index{
      {"x.sty", {"/d3", "/d1"}}, {"late.sty", {"/d3"}}, {"x.tfm", {"/d2/tfm"}}, {"icon.pdf", {"/d2"}}};
  // The same index made whole, and asked a name at a time (as an index kept on the disk is).
  for (bool const byName : {false, true}) {
    for (Case const& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (byName ? " (asked by name)" : ""));
      if (byName && std::string_view(c.name).ends_with(".bb")) {
        continue; // made-up bounding-box files are never looked up through an index asked by name
      }
      auto fixture = makeSearchPaths(c.existing, false, {"."});
      auto more = [] { return SearchPaths::Folders{"/d1", "/d2", "/d3"}; };
      if (byName) {
        fixture->paths.setDeferredFolders(
            ESearchPathSet::TexInputs, more,
            SearchPaths::NameLookup([&index](std::string_view name) {
              auto const found = index.find(std::string(name));
              // An empty answer means that no deferred folder holds the name.
              return found == index.end() ? Strings{} : found->second;
            }),
            [](std::string_view) { return SearchPaths::EIndexState::Current; });
      } else {
        fixture->paths.setDeferredFolders(ESearchPathSet::TexInputs, more,
                                          [&index](SearchPaths::Folders const& folders) {
                                            // The index maker receives the three deferred folders,
                                            // without the set's own ".".
                                            EXPECT_EQ(folders.size(), 3u);
                                            return index;
                                          });
      }
      auto const [path, found] = fixture->paths.resolvePath(c.name, ESearchPathSet::TexInputs);
      EXPECT_EQ(found, *c.resolved != 0);
      EXPECT_EQ(path.getStdString(), c.resolved);
      EXPECT_EQ(fixture->provider->asked, c.asked);
    }
  }
}

// An index asked by name that its check finds of no use now is not asked: every deferred folder
// is, as without an index.
TEST(SearchPaths, IndexAskedByNameIsBypassedWhileUnusable) {
  // The file is in the last deferred folder, so a lookup without the index has to ask about all of
  // them.
  auto fixture = makeSearchPaths({"/d3/x.sty"}, false, {"."});
  int asked = 0;
  SearchPaths::EIndexState state = SearchPaths::EIndexState::Unusable;
  fixture->paths.setDeferredFolders(
      ESearchPathSet::TexInputs, [] { return SearchPaths::Folders{"/d1", "/d2", "/d3"}; },
      SearchPaths::NameLookup([&asked](std::string_view) {
        ++asked;
        // A correct answer on purpose: a bypass then shows in the counter and the questions, not
        // in the resolved path.
        return Strings{"/d3"};
      }),
      [&state](std::string_view) { return state; });
  EXPECT_EQ(fixture->paths.resolvePath("x.sty", ESearchPathSet::TexInputs).first.getStdString(), "/d3/x.sty");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(fixture->provider->asked, (Strings{"./x.sty", "/d1/x.sty", "/d2/x.sty", "/d3/x.sty"}));
  // The state is asked for again on a later lookup, so an index can become usable without setting
  // the folders again. The questions then shrink from four to two.
  state = SearchPaths::EIndexState::Current;
  fixture->provider->asked.clear();
  EXPECT_EQ(fixture->paths.resolvePath("x.sty", ESearchPathSet::TexInputs).first.getStdString(), "/d3/x.sty");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(fixture->provider->asked, (Strings{"./x.sty", "/d3/x.sty"}));
}

// Resolution keeps no state of its own, so threads may resolve through one object at once.
TEST(SearchPathsThreads, ConcurrentResolutionsAgree) {
  auto fixture = makeSearchPaths({"/hxtpackfile/fonts/tfm/cmr10.tfm", "/hxtpackfile/tex/zendritex-unicode-inputenc.sty"},
                                 true);
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int thread = 0; thread < 4; ++thread) {
    threads.emplace_back([&] {
      for (int round = 0; round < 500; ++round) {
        // Three different routes at once: a hit in a class folder, a hit through a rewrite, and a
        // miss that runs through all candidates.
        if (fixture->paths.resolvePath("cmr10.tfm", ESearchPathSet::Fonts).first != "/hxtpackfile/fonts/tfm/cmr10.tfm" ||
            !fixture->paths.resolvePath("inputenc.sty", ESearchPathSet::TexInputs).second ||
            fixture->paths.resolvePath("missing.otf", ESearchPathSet::Fonts).second) {
          ++wrong;
        }
      }
    });
  }
  // The threads use the fixture and the counter by reference, so they must end before the result
  // is read and the locals go away.
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong, 0);
}

// Threads that reach a set's deferred folders at once compute them once and all see them whole.
TEST(SearchPathsThreads, DeferredFoldersAreComputedOnceUnderConcurrentLookups) {
  auto fixture = makeSearchPaths({"/d3/late.sty", "./here.tex"}, false, {"."});
  std::atomic<int> computed{0};
  fixture->paths.setDeferredFolders(ESearchPathSet::TexInputs, [&computed] {
    ++computed;
    // Gives other threads a chance to arrive while the folders are still being computed.
    std::this_thread::yield();
    return SearchPaths::Folders{"/d1", "/d2", "/d3"};
  });
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int thread = 0; thread < 4; ++thread) {
    // The thread number is captured by value because the loop goes on changing the variable; the
    // rest is shared by reference.
    threads.emplace_back([&, thread] {
      for (int round = 0; round < 100; ++round) {
        // Even threads need the deferred folders to find "late.sty". Odd threads read the list,
        // which must have four entries, "." and three deferred, so a half-filled list counts as
        // wrong; they also resolve "here.tex", which its own folder answers.
        bool const ok = thread % 2 == 0
                            ? fixture->paths.resolvePath("late.sty", ESearchPathSet::TexInputs).first == "/d3/late.sty"
                            : fixture->paths.folders(ESearchPathSet::TexInputs).size() == 4 &&
                                  fixture->paths.resolvePath("here.tex", ESearchPathSet::TexInputs).second;
        if (!ok) {
          ++wrong;
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong, 0);
  // Exactly one computation for all 400 rounds, whichever thread got there first.
  EXPECT_EQ(computed, 1);
}

TEST(PathRewrites, DefaultMapsTheUnicodeVariantsOnlyInUnicodeMode) {
  EXPECT_TRUE(PathRewrites::defaultPathRewrites(false).empty());
  auto const rewrites = PathRewrites::defaultPathRewrites(true);
  std::pair<char const*, char const*> const expected[] = {
      {"/hxtpackfile/tex/inputenc.sty", "/hxtpackfile/tex/zendritex-unicode-inputenc.sty"},
      {"/hxtpackfile/tex/fontspec.sty", "/hxtpackfile/tex/zendritex-unicode-fontspec.sty"},
  };
  // Comparing the size first means that finding both expected entries proves there are no others.
  ASSERT_EQ(rewrites.size(), std::size(expected));
  for (auto const& [from, to] : expected) {
    hxc::String const* target = rewrites.find(from);
    // Fatal, since the target is dereferenced next; the message names the path whose rewrite was
    // not found.
    ASSERT_NE(target, nullptr) << from;
    EXPECT_EQ(target->getStdString(), to);
  }
  EXPECT_EQ(rewrites.find("/hxtpackfile/tex//inputenc.sty"), nullptr); // exact paths only
}

} // namespace
