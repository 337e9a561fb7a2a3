// The application's set-up of the built-in engine: format file names and errors, the folder
// lists of the search paths (settings, custom folders, desktop computers), the order of the
// providers (write layer, project folder, our macros, the distribution's files by name) and the
// Unicode input encoding.
#include <gtest/gtest.h>

#include "common/core/Data.h"
#include "tests/core/CoreTestSupport.h"
#include "core/typeset/ZendriTeXEngineSetup.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/PathRewrites.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/files/SearchPaths.h"

namespace zd::test {
namespace {

using hxt::ESearchPathSet;

TEST(ZendriTeXEngineSetup, FormatFilesAreNamedBySpecAndAMissingOneIsAnError) {
  struct Case {
    FormatSpec spec;
    char const* name;
  };
  // The first number picks the base name, 0 for plain and 1 for latex, and the flag puts a "u" in
  // front: {1, true} gives "ulatex.dgst".
  for (Case const& c : {Case{{1, false}, "latex.dgst"}, Case{{1, true}, "ulatex.dgst"}, Case{{0, false}, "plain.dgst"},
                        Case{{0, true}, "uplain.dgst"}}) {
    EXPECT_EQ(ZendriTeXEngineSetup::formatFileName(c.spec), hxc::String(c.name));
  }
  ScratchFolder folder;
  writeFile(folder.path("plain.dgst"), "format bytes");
  auto [data, error] = ZendriTeXEngineSetup::formatFile({0, false}, hxc::String(folder.root()));
  ASSERT_EQ(error, nullptr);
  // "format bytes" is 12 characters, so the file comes back whole and with no terminator added.
  EXPECT_EQ(data->size(), 12u);
  // Missing and empty files are errors naming the path, and the process goes on.
  writeFile(folder.path("latex.dgst"), "");
  // {0, true} asks for uplain.dgst, which was never written, and {1, false} for latex.dgst, which
  // was just written empty. Both must give null data along with an error.
  for (FormatSpec spec : {FormatSpec{0, true}, FormatSpec{1, false}}) {
    auto [none, problem] = ZendriTeXEngineSetup::formatFile(spec, hxc::String(folder.root()));
    EXPECT_EQ(none, nullptr);
    ASSERT_NE(problem, nullptr);
    EXPECT_NE(problem->message.getStdString().find(folder.root()), std::string::npos) << problem->message.getStdString();
  }
  // The formats built with the programs are found among the resources.
  auto [built, builtError] = ZendriTeXEngineSetup::formatFile({1, false});
  EXPECT_EQ(builtError, nullptr);
  EXPECT_NE(built, nullptr);
}

TEST(ZendriTeXEngineSetup, FolderListsFollowTheSettingsAndTheCustomFolders) {
  ScratchFolder folder;
  struct Case {
    bool desktop;
    char const* texinputs;
    hxt::SearchPaths::Folders tex;
    hxt::SearchPaths::Folders bib;
  };
  // The pack folders close every list, so anything from the settings or a custom folder comes
  // before them.
  std::string const packTex = "/hxtpackfile/tex";
  std::string const packBib = "/hxtpackfile/bibtex";
  // The first setting splits into " one ", " two", "" and "\n three ". Trimming, which removes the
  // line break too, and dropping the empty piece leave one, two and three.
  for (Case const& c : {
           // Off a desktop the custom packages folder comes first; the setting is split at every
           // ":", trimmed, empty pieces dropped.
           Case{false, " one : two::\n three ", {".", "/custom/tex", "one", "two", "three", packTex},
                {".", "/custom/bib", "refs", packBib}},
           // On a desktop computer only the custom BibTeX folder is searched.
           Case{true, "", {".", packTex}, {".", "/custom/bib", "refs", packBib}},
       }) {
    ZendriTeXEngineInputs inputs;
    inputs.projectFolder = hxc::String(folder.root());
    inputs.texinputsPath = hxc::String(c.texinputs);
    inputs.bibinputsPath = "refs";
    // Set in both cases, so its absence from the desktop row shows that the flag leaves it out,
    // not that it was missing.
    inputs.customTexFolder = "/custom/tex";
    inputs.customBibtexFolder = "/custom/bib";
    inputs.desktop = c.desktop;
    auto [paths, error] = ZendriTeXEngineSetup::createSearchPaths(TypesetterSpec{}, inputs, nullptr);
    ASSERT_EQ(error, nullptr);
    // List equality checks the order as well as the folders, and the order decides which of two
    // files with the same name is found.
    EXPECT_EQ(paths->folders(ESearchPathSet::TexInputs), c.tex) << c.texinputs;
    EXPECT_EQ(paths->folders(ESearchPathSet::BibInputs), c.bib);
    EXPECT_EQ(paths->folders(ESearchPathSet::Fonts), (hxt::SearchPaths::Folders{".", "/hxtpackfile/fonts"}));
  }
}

TEST(ZendriTeXEngineSetup, TheLayerThenTheProjectThenOurMacrosServeAName) {
  ScratchFolder folder;
  // Each file's text names its source. own.tex exists in both the project and the macro folder,
  // and shared.tex in the project and the layer, so the text returned shows which one won.
  writeFile(folder.path("project/shared.tex"), "project");
  writeFile(folder.path("project/own.tex"), "project");
  writeFile(folder.path("macros/own.tex"), "ours");
  writeFile(folder.path("macros/macros-only.tex"), "ours");
  // Stored under a longer name than documents ask for: in Unicode mode a request for inputenc.sty
  // has to lead to this file, and one for fontspec.sty to the next.
  writeFile(folder.path("macros/zendritex-unicode-inputenc.sty"), "unicode inputenc");
  writeFile(folder.path("macros/zendritex-unicode-fontspec.sty"), "unicode fontspec");
  auto layer = std::make_shared<hxt::ReadWriteFileSystemProxy>();
  // safeInit returns an error object, so null means success.
  ASSERT_EQ(layer->safeInit(), nullptr);
  layer->addTextFile("layer", "./shared.tex");
  ZendriTeXEngineInputs inputs;
  inputs.projectFolder = hxc::String(folder.path("project"));
  inputs.ownMacroFolder = hxc::String(folder.path("macros"));
  struct Case {
    bool unicode;
    char const* name;
    bool found;
  };
  // The style files appear in both modes. Without Unicode mode they are not found, because no
  // folder here holds a file with the plain name; this shows that the redirection depends on the
  // mode.
  for (Case const& c : {Case{false, "shared.tex", true}, Case{false, "own.tex", true},
                        Case{false, "macros-only.tex", true}, Case{false, "inputenc.sty", false},
                        Case{true, "inputenc.sty", true}, Case{false, "fontspec.sty", false},
                        Case{true, "fontspec.sty", true}, Case{false, "absent.tex", false}}) {
    TypesetterSpec spec;
    spec.formatSpec.unicodeMode = c.unicode;
    // The mode is part of the spec passed at creation, so each case needs search paths of its own.
    auto [paths, error] = ZendriTeXEngineSetup::createSearchPaths(spec, inputs, layer);
    ASSERT_EQ(error, nullptr);
    auto const [resolved, found] = paths->resolvePath(hxc::String(c.name), ESearchPathSet::TexInputs, nullptr);
    EXPECT_EQ(found, c.found) << c.name << " unicode " << c.unicode << " -> " << resolved.getStdString();
  }
  // Where a name is served from: the layer before the project, the project before our macros,
  // our Unicode input encoding and font selection in Unicode mode.
  TypesetterSpec unicode;
  unicode.formatSpec.unicodeMode = true;
  auto [paths, error] = ZendriTeXEngineSetup::createSearchPaths(unicode, inputs, layer);
  ASSERT_EQ(error, nullptr);
  auto contents = [&](char const* name) {
    auto const [resolved, found] = paths->resolvePath(hxc::String(name), ESearchPathSet::TexInputs, nullptr);
    auto data = found ? paths->fsProxy()->contentsAtPath(resolved) : nullptr;
    return data ? std::string(reinterpret_cast<char const*>(data->ptr()), data->size()) : std::string("<none>");
  };
  EXPECT_EQ(contents("shared.tex"), "layer");
  EXPECT_EQ(contents("own.tex"), "project");
  EXPECT_EQ(contents("macros-only.tex"), "ours");
  EXPECT_EQ(contents("inputenc.sty"), "unicode inputenc");
  EXPECT_EQ(contents("fontspec.sty"), "unicode fontspec");
}

TEST(ZendriTeXEngineSetup, TheDistributionSearchPathsComeFromKpsewhichWithoutLsRMarks) {
  std::string paths;
  for (std::string const& folder : LocalDistributionFiles::distributionFolders()) {
    paths += folder + ":";
  }
  // Each folder adds at least its ":", so an empty string means that no folder was reported.
  // GTEST_SKIP returns from the test, and nothing below runs without a distribution.
  if (paths.empty()) {
    GTEST_SKIP() << "no TeX distribution";
  }
  // Kpathsea puts "!!" before a folder that is to be looked up only in its ls-R database. Left in
  // place, the marks would become part of the folder's name.
  EXPECT_EQ(paths.find("!!"), std::string::npos);
  // Only fragments are compared, since the root of a TeX installation differs between machines.
  EXPECT_NE(paths.find("tex/latex"), std::string::npos) << paths;
  EXPECT_NE(paths.find("fonts/tfm"), std::string::npos) << paths;
  // No project, own macro folder or write layer is set, so none of them can supply the names
  // looked up below.
  ZendriTeXEngineInputs inputs;
  inputs.distribution = std::make_shared<LocalDistributionFiles>();
  auto [searchPaths, error] = ZendriTeXEngineSetup::createSearchPaths(TypesetterSpec{}, inputs, nullptr);
  ASSERT_EQ(error, nullptr);
  // Each name is looked up in the set for its kind: metrics, outlines and the font map under
  // Fonts, the bibliography style under BibInputs.
  for (auto const& [name, set] : {std::pair{"article.cls", ESearchPathSet::TexInputs},
                                  std::pair{"cmr10.tfm", ESearchPathSet::Fonts},
                                  std::pair{"cmr10.pfb", ESearchPathSet::Fonts},
                                  std::pair{"pdftex.map", ESearchPathSet::Fonts}, // a link on Debian
                                  std::pair{"plain.bst", ESearchPathSet::BibInputs}}) {
    auto const [path, found] = searchPaths->resolvePath(hxc::String(name), set, nullptr);
    EXPECT_TRUE(found) << name;
    // Resolving a name does not prove that it can be read, so the contents are fetched too; this
    // matters most for the map that may be a link. Expectations, unlike assertions, let the
    // remaining names be tried after a failure.
    EXPECT_NE(searchPaths->fsProxy()->contentsAtPath(path), nullptr) << name << " at " << path.getStdString();
  }
}

} // namespace
} // namespace zd::test
