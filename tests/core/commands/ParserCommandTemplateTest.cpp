// The command families: their records, the shared splitters, and what each family's hooks add
// when the LaTeX parser meets its commands.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/commands/DistributionFileReader.h"
#include "core/commands/ParserCommandTemplate.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/editor/AutocompleteItem.h"
#include "core/editor/AutocompleteItemContainer.h"
#include "core/parser/LatexParser.h"
#include "core/parser/Marker.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ParserScopes.h"
#include "core/parser/ScopeTraits.h"
#include "core/typeset/TypesetRuns.h"

namespace zd {
namespace {

// One parsed snippet with the pieces the tests look into: the commands as the tree held them, and
// the results with markers, traits, runs and autocomplete items.
struct CommandFamilyParse {
  std::shared_ptr<DocumentModel> model;
  std::shared_ptr<LatexParser> parser;
  std::shared_ptr<ParseResults> results;
  // In the order the tree is walked, so front() is the first command of the snippet. The shared
  // pointers keep the commands usable after the tree has been pruned.
  std::vector<std::shared_ptr<ParserCommand>> commands;
};

// The common route for the tests below: text into a LaTeX model, a tolerant parse, the commands
// collected from the tree, then the results filled from the same parser. Traits, runs and markers
// are empty until that last step has run.
CommandFamilyParse commandFamilyParse(std::string const& text) {
  CommandFamilyParse run;
  run.model = std::make_shared<DocumentModelLatex>();
  run.model->safeInit();
  run.model->setContents(hxc::String(text));
  run.parser = std::make_shared<LatexParser>();
  run.parser->safeInit(run.model, false);
  // Must come before parseResult, so that the parse runs with it. The snippets are fragments, and
  // some leave a brace or a conditional's branch in odd places.
  run.parser->setTolerant(true);
  auto const root = run.parser->parseResult();
  // Before the results prune the tree.
  root->callWithSubscopes([&run](std::shared_ptr<ParserScope> const& scope) {
    if (auto command = std::dynamic_pointer_cast<ParserCommand>(scope)) {
      run.commands.push_back(command);
    }
    return true;
  });
  run.results = std::make_shared<ParseResults>();
  run.results->safeInit();
  run.parser->actOnParseResults(run.results);
  return run;
}

// Turns the strings into standard ones, so that whole lists can be compared with the expected
// values in the tables.
std::vector<std::string> commandFamilyStrings(std::vector<hxc::String> const& strings) {
  std::vector<std::string> out;
  for (auto const& string : strings) {
    out.push_back(string.getStdString());
  }
  return out;
}

// Pins down three ways of cutting an argument. Graphics paths are brace groups ending at the first
// closing brace, so {{a/}} gives "{a/"; an unclosed group after a complete one is dropped, but
// alone it is kept whole. Bibliography names are cut at commas, trimmed, and dropped when empty.
// The include splitter cuts at blanks and puts quoted parts first: one " two words " three gives
// "two words", "one", "three".
TEST(ParserCommandTemplate, SplittersFollowTheirRules) {
  struct Case {
    int splitter; // 0 graphics path, 1 bibliography style, 2 include style
    char const* text;
    std::vector<std::string> expected;
  };
  std::vector<Case> const cases = {
      {0, "{figures/}{ images/ }", {"figures/", "images/"}},
      {0, "  figures/ ", {"figures/"}},
      {0, "{}{a/}", {"a/"}},
      {0, "{figures/", {"{figures/"}},
      {0, "{a/}{b/", {"a/"}},
      {0, "{{a/}}", {"{a/"}},
      {0, "   ", {}},
      {1, "plain, alpha,,", {"plain", "alpha"}},
      {1, "refs, more ,", {"refs", "more"}},
      {2, "{{ a b }}", {"a", "b"}},
      {2, "one \" two words \" three", {"two words", "one", "three"}},
      {2, "un\"matched x", {"un\"matched", "x"}},
  };
  for (auto const& testCase : cases) {
    hxc::String const text(testCase.text);
    // Selects the splitter by the row's number; whatever is neither 0 nor 1 goes to the include
    // splitter.
    auto const got = testCase.splitter == 0   ? graphicsPathComponents(text)
                     : testCase.splitter == 1 ? splitBibliographyStyleComponents(text)
                                              : splitIncludeStyleComponents(text);
    EXPECT_EQ(commandFamilyStrings(got), testCase.expected) << testCase.text;
  }
}

// Covers what the families promise before any parse: exact names, one shared object per family,
// include types looked up by command name, and an include call that leaves its outputs alone when
// it cannot run.
TEST(ParserCommandTemplate, RecordsAreSharedAndExact) {
  auto const structure = ParserCommandTemplate::structureCommand();
  EXPECT_TRUE(structure->claimsCommand(hxc::String("section")));
  EXPECT_FALSE(structure->claimsCommand(hxc::String("section*")));
  EXPECT_TRUE(structure->toleratingStar());
  EXPECT_FALSE(ParserCommandTemplate::todoCommand()->toleratingStar());

  // The same object from every thread.
  std::shared_ptr<ParserCommandTemplate> fromThread;
  // Both threads ask for the same record at about the same time, so its creation may be contested.
  std::thread other([&fromThread] { fromThread = ParserCommandTemplate::newcommandCommand(); });
  auto const here = ParserCommandTemplate::newcommandCommand();
  // The join must precede the read of fromThread, which the other thread writes; without it the
  // comparison would be a data race.
  other.join();
  // Compares addresses, not contents. Other tests rely on this identity when they recognise a
  // command by comparing its template pointer.
  EXPECT_EQ(fromThread.get(), here.get());

  // The generic include family leaves \input and the bibliography commands to their families,
  // and loads packages and classes under their aliases too.
  auto const subfile = ParserCommandTemplate::subfileCommand();
  EXPECT_FALSE(subfile->claimsCommand(hxc::String("input")));
  EXPECT_FALSE(subfile->claimsCommand(hxc::String("bibliography")));
  for (char const* name : {"include", "usepackage", "RequirePackage", "documentclass", "documentstyle",
                           "includegraphics", "addbibresource"}) {
    EXPECT_TRUE(subfile->claimsCommand(hxc::String(name))) << name;
  }
  // The type follows from the command name alone, without a parse. Aliases share the type of the
  // command they stand for, and a name that includes nothing, such as emph, falls to Other.
  EXPECT_EQ(ParserCommandTemplate::typeForCommand(hxc::String("RequirePackage")), EZDDocumentIncludeFileTypePackage);
  EXPECT_EQ(ParserCommandTemplate::typeForCommand(hxc::String("documentstyle")),
            EZDDocumentIncludeFileTypeDocumentClass);
  EXPECT_EQ(ParserCommandTemplate::typeForCommand(hxc::String("addbibresource")),
            EZDDocumentIncludeFileTypeBibliography);
  EXPECT_EQ(ParserCommandTemplate::typeForCommand(hxc::String("nobibliography")),
            EZDDocumentIncludeFileTypeBibliography);
  EXPECT_EQ(ParserCommandTemplate::typeForCommand(hxc::String("emph")), EZDDocumentIncludeFileTypeOther);

  // Without an include hook, or without somewhere to write the adjustment, nothing is called.
  std::vector<hxc::String> paths{hxc::String("kept")};
  hxc::String adjustment("a");
  // An \input reports type 0 and no appending, so Image and true are starting values that a stray
  // write by its hook would change.
  auto type = EZDDocumentIncludeFileTypeImage;
  bool append = true;
  // The null command is acceptable because neither call gets as far as a hook: the label family
  // has none, and the input family is given no place for the adjustment.
  EXPECT_FALSE(ParserCommandTemplate::labelCommand()->extractInclude(nullptr, paths, &adjustment, &type, &append));
  EXPECT_FALSE(ParserCommandTemplate::inputCommand()->extractInclude(nullptr, paths, nullptr, &type, &append));
  EXPECT_EQ(paths.size(), 1u);
  EXPECT_EQ(adjustment, hxc::String("a"));
  EXPECT_EQ(type, EZDDocumentIncludeFileTypeImage);
  EXPECT_TRUE(append);
}

// Which traits a text requires (+n) or suppresses (-n), in trait order.
std::vector<std::string> commandFamilyTraitStates(std::string const& text) {
  auto const run = commandFamilyParse(text);
  std::vector<std::string> states;
  // The states come in trait order, not in the order of the text, so the expected lists must be
  // written in ascending trait numbers.
  for (auto const& [trait, state] : run.results->scopeTraits()->states()) {
    if (state == FuzzyYes) {
      states.push_back("+" + std::to_string(trait));
    } else if (state == FuzzyNo) {
      // A state that is neither yes nor no is left out, so an empty list also covers traits that
      // stay undecided.
      states.push_back("-" + std::to_string(trait));
    }
  }
  return states;
}

// Each row is a snippet and the traits it must settle, one way or the other. An empty list is an
// expectation too: the command was met but must not decide anything.
TEST(ParserCommandTemplate, TraitHooksPerFamily) {
  // The tables alone, whatever classes and packages this machine's distribution holds.
  DistributionFileReader::useAsShared(std::make_shared<DistributionFileReader>(nullptr));
  struct Case {
    char const* text;
    std::vector<std::string> expected;
  };
  std::vector<Case> const cases = {
      // engines and shell escape
      {"\\starttext x", {"+1"}},
      {"\\write18{ls}", {"+3"}},
      {"\\write\\outfile{x} \\write17{x}", {}},
      {"\\tikzexternalize", {"+3"}},
      {"\\usetikzlibrary{graphdrawing}", {"+2"}},
      {"\\usetikzlibrary{graphdrawing,graphs}\\usetikzlibrary{ graphdrawing}\\usetikzlibrary{GraphDrawing}", {}},
      {"\\tcbuselibrary{skins, minted}", {"+3", "-4"}},
      {"\\tcbuselibrary[x]{minted}", {"+3", "-4"}},
      {"\\tcbuselibrary{Minted}\\tcbuselibrary{skins}", {}},
      {"\\pdfliteral{a}\\pdfliteral{b}", {"+14"}},
      {"\\XeTeXlinebreaklocale \"th\"", {"+23"}},
      {"\\pdfminorversion=5", {"+13"}},
      {"\\directlua{x}", {"+2"}},
      {"\\pdfadjustspacing=2", {"+22"}},
      {"\\makenoidxglossaries", {"+20"}},
      {"\\SweaveOpts{echo=FALSE}", {"+11", "+17"}},
      // packages and classes
      {"\\usepackage[outputdir=.zendritmp]{minted}", {"+3"}},
      {"\\usepackage[OutputDir = .ZENDRITMP]{minted}", {"+3"}},
      {"\\usepackage{minted}", {"+3", "-4"}},
      {"\\usepackage{fontspec, unicode-math}", {"+5", "+22"}},
      {"\\usepackage{luatexja-fontspec}", {"+2"}},
      {"\\usepackage{pst-node}\\usepackage{pstricks-add}", {"+12"}},
      {"\\usepackage{PSTricks}", {}},
      {"\\usepackage{Sweave}", {"+11", "+17"}},
      {"\\usepackage{Microtype}", {}},
      {"\\usepackage[kerning]{microtype}", {"+13", "+15"}},
      {"\\usepackage[backend=bibtex8]{biblatex}", {"+8"}},
      {"\\usepackage[backend=biber]{biblatex}", {"+6"}},
      {"\\usepackage{biblatex-chicago}", {"+6"}},
      {"\\usepackage[dvipdfmx]{graphicx}", {"+18"}},
      {"\\usepackage[pdftex]{hyperref}", {"+13"}},
      {"\\usepackage[acronym,xindy]{glossaries}", {"+9"}},
      // Our engine serves tcolorbox's libraries and xespotcolor (XeTeX's on the distribution).
      {"\\usepackage[most]{tcolorbox}", {}},
      {"\\usepackage{xespotcolor}", {"+5"}},
      // microtype loaded through its show package or by a class.
      {"\\usepackage{microtype-show}", {"+15"}},
      {"\\documentclass[sigconf]{acmart}", {"+0", "+15"}},
      {"\\documentclass{moderncv}", {"+0", "+15"}},
      // What only another engine's branch loads rules nothing out; the pdfTeX branch counts.
      {"\\ifxetexorluatex\\usepackage{unicode-math}\\else\\usepackage[utf8]{inputenc}\\fi", {}},
      {"\\ifPDFTeX\\usepackage[kerning]{microtype}\\else\\usepackage{fontspec}\\fi", {"+13", "+15"}},
      {"\\iftutex\\ifx\\a\\b\\else\\fi\\usepackage{fontspec}\\else\\fi\\usepackage{xespotcolor}", {"+5"}},
      {"\\ifxetex\\else\\usepackage{microtype}\\fi", {"+15"}},
      {"\\usepackage{tcolorbox}", {}},
      {"\\usepackage[convert]{standalone}", {"+3"}},
      {"\\documentclass[convert]{standalone}", {"+0"}},
      {"\\documentclass{ ltjsarticle }", {"+0", "+2", "+21"}},
      {"\\documentclass{ctexart}", {"+0", "+5"}},
      {"\\usepackage{amsmath}\\include{chapter1}", {}},
      // The aliases load packages and classes the same way.
      {"\\RequirePackage{fontspec}", {"+5"}},
      {"\\RequirePackage[backend=bibtex]{biblatex}", {"+7"}},
      {"\\documentstyle{article}", {"+0"}},
  };
  for (auto const& testCase : cases) {
    // A mismatch does not end the loop, so the remaining rows still run and the shared reader is
    // still reset afterwards.
    EXPECT_EQ(commandFamilyTraitStates(testCase.text), testCase.expected) << testCase.text;
  }
  // The shared reader outlives this test, so it is taken back here; otherwise later tests would
  // read packages through the empty one.
  DistributionFileReader::useAsShared(nullptr);
}

// Checks which index and bibliography runs a snippet asks for, and the index style file. Requests
// for the same run merge: three \index commands leave one "index/", and \bibliography with
// \nobibliography share the default bibliography run.
TEST(ParserCommandTemplate, RunHooksPerFamily) {
  struct Case {
    char const* text;
    std::vector<std::string> indexerRuns;      // label/sub-index
    // A list holding one empty name expects the default run, whereas an empty list expects no run
    // at all, as for \bibliography{ , }, which names no database.
    std::vector<std::string> bibliographyRuns; // names ("" the default)
    char const* styleFile;
  };
  // An option with an equals sign is a setting, not an index name: \printindex[style=foo.ist]
  // stays on the main index and sets the style, but \printindex[style] asks for an index called
  // style. \makeindex[name=names] and a \newindex without file extensions bring the main index
  // along; a \newindex with its own extensions does not. \newcites takes its first argument whole,
  // so {a,b} is one run, and an empty one adds none. With two \istfilename commands the later
  // wins.
  std::vector<Case> const cases = {
      {"\\index{a}\\index{b}\\index{c}", {"index/"}, {}, ""},
      {"\\index[names]{entry}", {"index/names"}, {}, ""},
      {"\\index[]{x}", {"index/"}, {}, ""},
      {"\\sindex[names]{x}", {"index/names"}, {}, ""},
      {"\\printindex", {"index/"}, {}, ""},
      {"\\printindex[names]", {"index/names"}, {}, ""},
      {"\\printindex[style=foo.ist]", {"index/"}, {}, "foo.ist"},
      {"\\printindex[style]", {"index/style"}, {}, ""},
      {"\\printindex[names,style=foo.ist]", {"index/"}, {}, ""},
      {"\\printindex[names, style=foo.ist]", {"index/names,"}, {}, "foo.ist"},
      {"\\makeindex[name=names]", {"index/", "index/names"}, {}, ""},
      {"\\makeindex[title=Names]", {"index/"}, {}, ""},
      // splitidx's \newindex[title]{name}; the index package's \newindex{tag}{in}{out}{title}
      // names its own files (below), and its idx and ind are the main index.
      {"\\newindex[Names]{names}", {"index/", "index/names"}, {}, ""},
      {"\\newindex{names}", {"index/", "index/names"}, {}, ""},
      {"\\newindex{names}{ndx}{nnd}{Names}", {"index/names"}, {}, ""},
      {"\\newindex[page]{default}{idx}{ind}{Index}", {"index/"}, {}, ""},
      {"\\newindex{names}{ndx}{nnd}{Names}\\index[names]{x}\\printindex[names]", {"index/names"}, {}, ""},
      {"\\index[names]{x}\\newindex{names}{ndx}{nnd}{Names}", {"index/names"}, {}, ""},
      {"\\makeglossaries\\printglossaries", {"glossaries/"}, {}, ""},
      {"\\newglossary{notation}{not}{ntn}{Notation}", {"notation/"}, {}, ""},
      {"\\newcites{math}{Math readings}\\newcites{}{x}\\newcites{a,b}{A,B}", {}, {"math", "a,b"}, ""},
      {"\\nomenclature{c}{Speed}\\printnomenclature", {"nomenclature/"}, {}, ""},
      {"\\usepackage[acronym,xindy]{glossaries}", {"glossaries/", "acronyms/"}, {}, ""},
      {"\\usepackage{glossaries,glossaries-extra}", {"glossaries/"}, {}, ""},
      {"\\usepackage[noindex]{glossaries-extra}", {"glossaries/", "index/"}, {}, ""},
      {"\\usepackage{makeidx}\\usepackage{nomencl}", {"index/", "nomenclature/"}, {}, ""},
      // The glossaries package's index is the job's index, sorted with the package's style: a
      // plain index beside it (\printindex, \makeindex) would sort the same file without it.
      {"\\usepackage[index]{glossaries}\\printindex", {"glossaries/", "index/"}, {}, ""},
      {"\\makeindex\\usepackage[index]{glossaries}\\printindex", {"glossaries/", "index/"}, {}, ""},
      {"\\istfilename{a.ist}\\istfilename{b.ist}", {}, {}, "b.ist"},
      {"\\usepackage{biblatex}", {}, {""}, ""},
      {"\\bibliographystyle{plain}\\bibliography{a}\\nobibliography{b}", {}, {""}, ""},
      {"\\bibliography{}\\bibliography{ , }", {}, {}, ""},
  };
  for (auto const& testCase : cases) {
    auto const run = commandFamilyParse(testCase.text);
    auto const& traits = run.results->scopeTraits();
    std::vector<std::string> indexers;
    // The runs are listed in the order the traits hold them, so a row also fixes that the main
    // index comes before a named one.
    for (auto const& indexer : traits->indexerRuns()) {
      indexers.push_back(indexer->label().getStdString() + "/" + indexer->subIndexIdentifier().getStdString());
    }
    std::vector<std::string> bibliographies;
    for (auto const& bibliography : traits->bibliographyRuns()) {
      bibliographies.push_back(bibliography->bibliographyName().getStdString());
    }
    EXPECT_EQ(indexers, testCase.indexerRuns) << testCase.text;
    EXPECT_EQ(bibliographies, testCase.bibliographyRuns) << testCase.text;
    EXPECT_EQ(traits->indexerStyleFile().getStdString(), testCase.styleFile) << testCase.text;
  }
  // The index kept beside the glossaries' index option is the package's, with its style.
  for (char const* text : {"\\usepackage[index]{glossaries}\\printindex", "\\makeindex\\usepackage[index]{glossaries}"}) {
    // Held by value, because the parse it is taken from is a temporary that is gone after this
    // statement.
    auto const runs = commandFamilyParse(text).results->scopeTraits()->indexerRuns();
    ASSERT_EQ(runs.size(), 2u) << text;
    // Compares the runs by value. Together the two texts cover the plain index asked for after the
    // package and before it; in both cases the package's own run must be the one that stays.
    EXPECT_TRUE(*runs.back() == *IndexerRun::glossariesBasedIndex()) << text;
  }
  auto const glossary = commandFamilyParse("\\newglossary[nlg]{notation}{not}{ntn}{Notation}");
  ASSERT_EQ(glossary.results->scopeTraits()->indexerRuns().size(), 1u);
  auto const run = glossary.results->scopeTraits()->indexerRuns().front();
  // The bracketed argument names the log. The next two arguments are output first and input
  // second: {not}{ntn} makes the indexer read ntn and write not. Without the brackets the log
  // extension is glg, as checked below.
  EXPECT_EQ(run->logExtension(), hxc::String("nlg"));
  EXPECT_EQ(run->infileExtension(), hxc::String("ntn"));
  EXPECT_EQ(run->outfileExtension(), hxc::String("not"));
  EXPECT_EQ(commandFamilyParse("\\newglossary{n}{a}{b}{N}").results->scopeTraits()->indexerRuns().front()->logExtension(),
            hxc::String("glg"));
  // The index package's index was looked for as names.idx or <job>-names.idx, while the package
  // writes <job>.ndx: its run reads and writes the job's files of its own extensions.
  auto const named = commandFamilyParse("\\newindex{names}{ndx}{nnd}{Names}").results->scopeTraits()->indexerRuns();
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named.front()->infileExtension(), hxc::String("ndx"));
  EXPECT_EQ(named.front()->outfileExtension(), hxc::String("nnd"));
  // The log extension is the input extension with .ilg added, here ndx and then ndx.ilg.
  EXPECT_EQ(named.front()->logExtension(), hxc::String("ndx.ilg"));
  // The callbacks answer yes to whatever name they are asked about and give back an empty string,
  // and the base name must still be the job's. The sub-index name has no part in the file names of
  // such a run.
  EXPECT_EQ(named.front()->indexBaseName("job", true, [](hxc::String const&) { return true; },
                                         [](hxc::String const&) { return hxc::String(); }),
            hxc::String("job"));
  // The paths are trimmed and kept as a set, so the second figs/ disappears and two of the three
  // groups remain.
  auto const paths = commandFamilyParse("\\graphicspath{{figs/}{ img/ }{figs/}}").results->scopeTraits()->graphicsPaths();
  EXPECT_EQ(paths, (std::set<hxc::String>{hxc::String("figs/"), hxc::String("img/")}));
  // The later \title replaces the earlier one, and commands inside it are kept as written instead
  // of being reduced to plain text.
  EXPECT_EQ(commandFamilyParse("\\title{A}\\title{B \\emph{C}}").results->scopeTraits()->title(),
            hxc::String("B \\emph{C}"));
}

// Checks the include record of a snippet's first command: the paths, the type number, and the
// folder adjustment with its append flag.
TEST(ParserCommandTemplate, IncludeHooksPerFamily) {
  struct Case {
    char const* text;
    std::vector<std::string> paths;
    int type;
    // The folder argument of the import commands, for example "parts/" from
    // \import{parts/}{intro}. It stays apart from the path, which is just "intro".
    char const* adjustment;
    // True for \subimport and \subincludefrom, false for \import, although the three give the same
    // path and adjustment.
    bool append;
  };
  std::vector<Case> const cases = {
      {"\\input{chapters/intro}", {"chapters/intro"}, 0, "", false},
      {"\\input intro more", {"intro"}, 0, "", false},
      {"\\input supp-mis.tex\\relax", {"supp-mis.tex"}, 0, "", false},
      {"\\input{\"my file\"}", {"my file"}, 0, "", false},
      {"\\input{\"a}", {"\"a"}, 0, "", false},
      {"\\include{ch1}", {"ch1"}, 0, "", false},
      {"\\import{parts/}{intro}", {"intro"}, 0, "parts/", false},
      {"\\subimport{parts/}{intro}", {"intro"}, 0, "parts/", true},
      {"\\subincludefrom{parts/}{intro}", {"intro"}, 0, "parts/", true},
      {"\\photo[64pt][0.4pt]{portrait}", {"portrait"}, 8, "", false},
      {"\\cvsection[education]{Education}", {"education"}, 0, "", false},
      {"\\loadrandomproblems[prob]{5}{problems}", {"problems"}, 0, "", false},
      {"\\loadallproblems{problems}", {"problems"}, 0, "", false},
      {"\\usepackage{amsmath,graphicx}", {"amsmath,graphicx"}, 3, "", false},
      {"\\RequirePackage{amsmath}", {"amsmath"}, 3, "", false},
      {"\\documentstyle{article}", {"article"}, 4, "", false},
      {"\\includegraphics[width=3cm]{fig}", {"fig"}, 8, "", false},
      {"\\bibliography{refs, more ,}", {"refs", "more"}, 1, "", false},
      {"\\bibliography*{refs}", {"refs"}, 1, "", false},
      {"\\bibliography[opts]{refs}", {"refs"}, 1, "", false},
      {"\\nobibliography{refs}", {"refs"}, 1, "", false},
      {"\\bibliographystyle{plain}", {"plain"}, 5, "", false},
      {"\\addbibresource{refs.bib}", {"refs.bib"}, 1, "", false},
  };
  for (auto const& testCase : cases) {
    auto const run = commandFamilyParse(testCase.text);
    // Guards the front() below. It ends the whole test, so rows after a snippet without commands
    // would not run.
    ASSERT_FALSE(run.commands.empty()) << testCase.text;
    auto const& include = run.commands.front()->include();
    EXPECT_EQ(commandFamilyStrings(include.paths), testCase.paths) << testCase.text;
    EXPECT_EQ(include.type, testCase.type) << testCase.text;
    EXPECT_EQ(include.adjustment.getStdString(), testCase.adjustment) << testCase.text;
    EXPECT_EQ(include.appendAdjustment, testCase.append) << testCase.text;
  }
  // Not includes: a missing required argument, or nothing named.
  for (char const* text : {"\\photo{portrait}", "\\cvsection{Education}", "\\input{}", "\\bibliography{ , }"}) {
    auto const run = commandFamilyParse(text);
    // Looks at whatever commands were found, since here a snippet may also pass by yielding none.
    // \photo needs its bracketed arguments and \cvsection its file option before the braces count
    // as an include.
    for (auto const& command : run.commands) {
      EXPECT_TRUE(command->include().paths.empty()) << text;
    }
  }
}

// Item markers as "kind:title:reference", TODO markers as "T:text".
std::vector<std::string> commandFamilyMarkers(std::string const& text) {
  auto const run = commandFamilyParse(text);
  std::vector<std::string> seen;
  for (auto const& marker : run.results->markers()) {
    if (auto item = std::dynamic_pointer_cast<ItemMarker>(marker)) {
      seen.push_back(std::to_string(item->type()) + ":" + item->storedTitle().getStdString() + ":" +
                     item->referenceText().getStdString());
    } else if (auto todo = std::dynamic_pointer_cast<TODOMarker>(marker)) {
      seen.push_back("T:" + todo->title().getStdString());
    }
  }
  return seen;
}

TEST(ParserCommandTemplate, MarkerHooksPerFamily) {
  struct Case {
    char const* text;
    std::vector<std::string> expected;
  };
  std::vector<Case> const cases = {
      {"\\todo[inline]{Fix \\emph{this}}", {"T:Fix \\emph{this}"}},
      {"\\missingfigure{A plot}", {"T:A plot"}},
      {"\\todo*{x} \\todo", {}},
      {"\\label{sec:intro}\\label{ a }", {"1:sec:intro:\\ref{sec:intro}", "1: a :\\ref{ a }"}},
      {"\\label*{x}", {}},
      {"\\bibitem[Ref. 7]{ref7}\\bibitem{ref8}", {"7:ref7:\\ref{ref7}", "7:ref8:\\ref{ref8}"}},
      {"\\abstract", {"4:\\abstract:"}},
      {"\\bibliography{refs, more ,}", {"3:Bibliography: refs, more ,:"}},
      {"\\nobibliography{refs}", {"3:Bibliography: refs:"}},
      {"\\bibliographystyle{plain}", {"3:Bibliography Style: plain:"}},
      {"\\bibliography{}", {}},
  };
  for (auto const& testCase : cases) {
    EXPECT_EQ(commandFamilyMarkers(testCase.text), testCase.expected) << testCase.text;
  }
}

// In the first text the span is "a{\label{x", up to the brace that closes the label. The rest,
// "b}c} ", is read as ordinary text, so y is the one label found.
TEST(ParserCommandTemplate, DetokenizedTextStaysUnparsed) {
  // The span ends at the first closing brace; the label inside is never read.
  auto const run = commandFamilyParse("\\detokenize{a{\\label{x}b}c} \\label{y}");
  std::vector<std::string> labels;
  for (auto const& command : run.commands) {
    // Comparing pointers is enough to recognise a label command, because a family has one shared
    // record.
    if (command->commandTemplate() == ParserCommandTemplate::labelCommand()) {
      labels.push_back(command->argumentAsString(0).getStdString());
    }
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"y"}));
  ASSERT_FALSE(run.commands.empty());
  // The detokenize command itself still appears in the tree, as the first command; what it hides
  // is its content.
  EXPECT_EQ(run.commands.front()->commandTemplate(), ParserCommandTemplate::detokenizeCommand());
  // Without an opening brace it is an ordinary command and the text after it is read.
  auto const plain = commandFamilyParse("\\detokenize x\\label{z}");
  bool found = false;
  for (auto const& command : plain.commands) {
    found = found || command->commandTemplate() == ParserCommandTemplate::labelCommand();
  }
  EXPECT_TRUE(found);
  // The first closing brace ends it, even one that closes an inner group.
  EXPECT_EQ(commandFamilyMarkers("\\detokenize{\\label{w}"), (std::vector<std::string>{}));
  // Text that never closes is no detokenize scope: the parse goes on as before.
  EXPECT_EQ(commandFamilyMarkers("\\label{v}\\detokenize{abc"), (std::vector<std::string>{"1:v:\\ref{v}"}));
}

// One snippet declares labels, citations, commands and environments in accepted and refused forms,
// and the container is then queried by kind. Because they share one parse, an added declaration
// can change the counts checked further down.
TEST(ParserCommandTemplate, AutocompleteHooksPerFamily) {
  auto const run = commandFamilyParse(
      "\\section{Intro}\\label{sec:a}\\label{a#b}\\label{a\\#b}\\bibitem{ref7}"
      "\\def\\foo{bar}\\let\\x\\y\\def x\\def{}"
      "\\DeclareMathOperator{\\Tr}{Tr}\\DeclareMathOperator*{\\argmax}{arg\\,max}\\DeclareMathOperator\\No{No}"
      "\\newcommand{\\R}{\\mathbb{R}}\\newcommand{\\pair}[2][x]{(#1,#2)}\\newcommand*{\\short}[1]{#1}"
      "\\renewcommand*\\tmp{t}\\newcommand{\\many}[12]{x}\\newcommand{\\z}[two]{z}\\newcommand{ \\sp }{x}"
      "\\newenvironment{proofsketch}{a}{b}\\newtheorem{lemma}{Lemma}\\newtheorem*{remark}{Remark}");
  auto const& container = run.results->autocompleteItems();
  // Keyed by name, so the checks do not depend on the container's order.
  std::map<std::string, std::shared_ptr<AutocompleteItem>> refs;
  for (auto const& item : container->refItems()) {
    refs[item->key().getStdString()] = item;
  }
  // Three labels are declared but two are offered: "a#b" with a bare # is refused, and the escaped
  // "a\#b" is kept with its backslash.
  EXPECT_EQ(refs.size(), 2u);
  // Needed before the lookup below, since indexing a map with a missing key would insert a null
  // item and then dereference it.
  ASSERT_TRUE(refs.count("sec:a"));
  ASSERT_TRUE(refs.count("a\\#b"));
  auto const& segments = refs["sec:a"]->displayedDescription().segments();
  // A reference is described by its label followed by the section it stands in, here Intro. The
  // count is asserted because both segments are indexed next.
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].text, hxc::String("Label: sec:a"));
  EXPECT_EQ(segments[1].text, hxc::String("Section: Intro\n"));
  ASSERT_EQ(container->citeItems().size(), 1u);
  EXPECT_EQ(container->citeItems().front()->key(), hxc::String("ref7"));

  std::map<std::string, std::shared_ptr<AutocompleteItem>> commands;
  for (auto const& item : container->commandItems()) {
    // Narrows the items to commands whose title starts with a backslash and whose key does not
    // start with "begin", so that environment items stay out of the count.
    if (item->type() == AutocompleteItem::Command && item->title().hasPrefix(hxc::String("\\")) &&
        !item->key().hasPrefix(hxc::String("begin"))) {
      commands[item->key().getStdString()] = item;
    }
  }
  for (char const* key : {"foo", "x", "Tr", "argmax", "R", "pair", "short", "tmp", "many", "z"}) {
    EXPECT_TRUE(commands.count(key)) << key;
  }
  // \DeclareMathOperator wants its name in braces, so \No is passed over, and blanks around a name
  // inside the braces rule out \sp. An unbraced name does work for \renewcommand*, as tmp shows.
  EXPECT_FALSE(commands.count("No"));
  EXPECT_FALSE(commands.count("sp"));
  std::string keys;
  for (auto const& [key, item] : commands) {
    keys += key + " ";
  }
  // Ten matches the list of keys above, so nothing beyond it was added, for instance by \def x or
  // \def{}. The joined keys appear in the message when the count is off.
  EXPECT_EQ(commands.size(), 10u) << keys;
  EXPECT_EQ(commands["foo"]->title(), hxc::String("\\foo"));
  // The [2] gives the number of arguments. The [x] after it, a default for the first one, does not
  // reduce them, so both get a placeholder.
  EXPECT_EQ(commands["pair"]->templateInsert(), hxc::String("\\pair{arg 1}{arg 2}"));
  EXPECT_EQ(commands["short"]->templateInsert(), hxc::String("\\short{arg 1}"));
  EXPECT_EQ(commands["R"]->templateInsert(), hxc::String());
  // An argument count that is not a number is treated as no arguments, and the command is still
  // offered, with no template, like \R.
  EXPECT_EQ(commands["z"]->templateInsert(), hxc::String());
  // A declared count of 12 is cut to nine placeholders, which is as many parameters as a TeX macro
  // can have.
  EXPECT_EQ(commands["many"]->templateInsert(),
            hxc::String("\\many{arg 1}{arg 2}{arg 3}{arg 4}{arg 5}{arg 6}{arg 7}{arg 8}{arg 9}"));
  // The description carries the body of the definition. This holds for \renewcommand and
  // \DeclareMathOperator, whereas foo, made with \def, has no description segments.
  EXPECT_EQ(commands["tmp"]->displayedDescription().segments().front().text, hxc::String("Expands to:\nt"));
  EXPECT_EQ(commands["Tr"]->displayedDescription().segments().front().text, hxc::String("Expands to:\nTr"));
  EXPECT_TRUE(commands["foo"]->displayedDescription().segments().empty());

  std::set<std::string> environments;
  // Environments are second-stage items: they are offered once "begin" has been chosen, and their
  // lookup key joins the two, as in begin:lemma.
  for (auto const& item : container->secondStageItemsForFirstStage(hxc::String("begin"))) {
    environments.insert(item->key().getStdString());
    EXPECT_EQ(item->lookupKey(), hxc::String("begin:") + item->key());
  }
  // The set ignores order. Theorem declarations, starred or not, count as environments alongside
  // \newenvironment.
  EXPECT_EQ(environments, (std::set<std::string>{"lemma", "proofsketch", "remark"}));
}

} // namespace
} // namespace zd
