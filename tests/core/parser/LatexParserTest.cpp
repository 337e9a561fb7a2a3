// The LaTeX parser: the scope tree of the block rule (sectioning blocks, environments, groups,
// stray braces), word counting through backtracking, the cost of malformed nesting, what the
// scopes add to the parse results, and magic comments.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/editor/AutocompleteItemContainer.h"
#include "core/editor/EditorController.h"
#include "core/editor/EditorDisplayProtocol.h"
#include "core/filesystems/FileSystemItem.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/editor/NullEditorDisplay.h"
#include "core/parser/LatexParser.h"
#include "core/parser/Marker.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ParserScopes.h"
#include "core/parser/ParserSubfile.h"
#include "core/parser/ParserSubfileScope.h"
#include "core/parser/ScopeTraits.h"
#include "core/settings/LocalisationManager.h"

namespace zd {
namespace {

struct LatexParserRunForTest {
  std::shared_ptr<DocumentModel> model;
  std::shared_ptr<LatexParser> parser;
  std::shared_ptr<ParserScope> root;
};

LatexParserRunForTest latexParserRunForTest(std::string const& text, bool tolerant = true) {
  LatexParserRunForTest run;
  run.model = std::make_shared<DocumentModelLatex>();
  run.model->safeInit();
  run.model->setContents(hxc::String(text));
  run.parser = std::make_shared<LatexParser>();
  run.parser->safeInit(run.model, false);
  run.parser->setTolerant(tolerant);
  run.root = run.parser->parseResult();
  return run;
}

std::shared_ptr<ParseResults> latexParserResultsForTest(LatexParserRunForTest const& run) {
  auto results = std::make_shared<ParseResults>();
  results->safeInit();
  run.parser->actOnParseResults(results);
  return results;
}

// A compact picture of a tree: S4(...) structure scopes with levels, E:name environments,
// C:name commands, G groups, P plain scopes, M marker scopes.
std::string latexParserShapeForTest(std::shared_ptr<ParserScope> const& scope) {
  std::string shape;
  if (auto structure = std::dynamic_pointer_cast<ParserStructureScope>(scope)) {
    shape = "S" + std::to_string(structure->structureLevel());
  } else if (auto environment = std::dynamic_pointer_cast<LatexParserEnvironment>(scope)) {
    shape = "E:" + environment->environmentName().getStdString();
  } else if (auto command = std::dynamic_pointer_cast<ParserCommand>(scope)) {
    shape = "C:" + command->command().getStdString();
  } else if (std::dynamic_pointer_cast<MarkerScope>(scope)) {
    shape = "M";
  } else {
    shape = "P";
  }
  auto const children = scope->subscopes();
  if (!children.empty() && !std::dynamic_pointer_cast<ParserCommand>(scope)) {
    shape += "(";
    for (size_t index = 0; index < children.size(); ++index) {
      shape += (index ? " " : "") + latexParserShapeForTest(children[index]);
    }
    shape += ")";
  }
  return shape;
}

std::string latexParserRootShapeForTest(LatexParserRunForTest const& run) {
  std::string shape;
  for (auto const& child : run.root->subscopes()) {
    shape += (shape.empty() ? "" : " ") + latexParserShapeForTest(child);
  }
  return shape;
}

// The outline a parse gives: "S<level>:<title>" for sections, "L:<label>" for labels.
std::string latexParserOutlineForTest(LatexParserRunForTest const& run) {
  std::string out;
  auto const results = latexParserResultsForTest(run);
  for (auto const& marker : results->markers()) {
    std::string entry;
    if (auto structure = std::dynamic_pointer_cast<ScopeStructureMarker>(marker)) {
      entry = "S" + std::to_string(structure->structureLevel()) + ":" + structure->title().getStdString();
    } else if (auto item = std::dynamic_pointer_cast<ItemMarker>(marker); item && item->type() == EZDItemMarkerTypeLabel) {
      entry = "L:" + item->title().getStdString();
    } else {
      continue;
    }
    out += (out.empty() ? "" : " ") + entry;
  }
  return out;
}

TEST(LatexParser, BlockRuleCases) {
  struct Case {
    char const* text;
    bool tolerant;
    char const* shape;
    int64_t words;
    bool complete;
  } const cases[] = {
      {"", true, "", 0, true},
      {"\\section{A} one \\subsection{B} two \\section{C} three", true,
       "S4(C:section S3(C:subsection)) S4(C:section)", 3, true},
      // A group's structure level is 0: the section inside is an ordinary command.
      {"\\begin{x}{\\section{A} w}\\end{x}", true, "E:x(C:begin P(C:section) C:end)", 1, true},
      // At the tolerant root the braces are plain tokens, so the section opens a block.
      {"{\\section{A} w}", true, "S4(C:section)", 1, true},
      // Inside an environment a section block stops before the end, which the environment takes.
      {"\\begin{x}\\section{A} w\\end{x}", true, "E:x(C:begin S4(C:section) C:end)", 1, true},
      {"one } two", true, "", 2, true},
      {"one } two", false, "", 1, false},
      {"[a] b", true, "", 2, true},
      // Read again as a bare \begin after the environment failed: the word still counts once.
      {"\\begin{x} word", true, "C:begin", 1, true},
      {"$a + b$ c $$d$$", true, "P P", 1, true},
      {"\\verb|\\section{no}| \\begin{verbatim}\\section{no}\\end{verbatim}", true,
       "C:verb E:verbatim(C:begin C:end)", 0, true},
      // LaTeX takes any name, with hyphens or digits, and spaces before the braces: so does the parser.
      {"\\begin{my-env2} a \\end{my-env2}", true, "E:my-env2(C:begin C:end)", 1, true},
      {"\\begin {x} a \\end {x}", true, "E:x(C:begin C:end)", 1, true},
      {"it's 42", true, "", 2, true},
      // A missing mandatory argument leaves the command bare.
      {"\\label x", true, "C:label", 1, true},
  };
  for (auto const& test : cases) {
    auto const run = latexParserRunForTest(test.text, test.tolerant);
    ASSERT_TRUE(run.root) << test.text;
    EXPECT_EQ(latexParserRootShapeForTest(run), test.shape) << test.text;
    EXPECT_EQ(run.parser->wordCount(), test.words) << test.text;
    EXPECT_EQ(run.parser->completeParse(), test.complete) << test.text;
  }
}

// Maths holds commands and brace groups but counts no words; inline verbatim arguments are raw.
TEST(LatexParser, MathsAndInlineVerbatimCases) {
  struct Case {
    char const* text;
    bool tolerant;
    char const* shape;
    int64_t words;
    bool complete;
  } const cases[] = {
      {"$\\frac{a}{b} x$ y", true, "P(C:frac)", 1, true},
      // At the tolerant root braces in maths are plain tokens; inside an environment they group.
      {"\\[ x^{2} \\] y \\( z \\)", true, "P P", 1, true},
      {"\\begin{e}\\[ x^{2} \\]\\end{e}", true, "E:e(C:begin P(P) C:end)", 0, true},
      // Doubled dollar signs are display maths, one scope whose words do not count.
      {"$$ a + b $$ c", true, "P", 1, true},
      // Without a doubled close they are read singly: an empty maths, text, and a lone dollar.
      {"$$ a $", true, "P", 1, false},
      // A dollar sign cannot stand inside \( ... \): that maths fails and the rest is read again.
      {"\\(a $ b\\)", true, "C:(", 1, false},
      // Environments are not recognised inside maths, and magic comments do nothing there.
      {"$\\begin{x} a \\end{x}$", true, "P(C:begin C:end)", 0, true},
      {"$a % TODO: fix this\n b$", true, "P", 0, true},
      // A stray closing brace: skipped where stray braces are tolerated, else the maths fails.
      {"$a } b$", true, "P", 0, true},
      {"$a } b$", false, "", 0, false},
      // Nothing after the end of the document is read.
      {"\\begin{document} a \\end{document} b \\section{x} $", true, "E:document(C:begin C:end)", 1, true},
      // Code in a verbatim environment is neither parsed nor counted.
      {"\\begin{luacode}tex.print(\"\\\\section{x}\") $\\end{luacode} w", true, "E:luacode(C:begin C:end)", 1, true},
      {"\\verb+a{b+ c", true, "C:verb", 1, true},
      {"\\verb*|a b| c", true, "C:verb", 1, true},
      // \verb opened by a brace is closed only by the next opening brace; \lstinline also by a
      // closing one.
      {"\\verb{abc}d{ e", true, "C:verb", 1, true},
      {"\\lstinline{abc} e", true, "C:lstinline", 1, true},
      // An optional argument's bracket never repeats on the line: an ordinary command.
      {"\\lstinline[language=C]|x| e", true, "C:lstinline", 4, true},
      {"\\path|a/b| c \\mintinline{c}|int x;| y", true, "C:path C:mintinline", 2, true},
      // A backslash is an ordinary character in verbatim text: "\|" closes on its bar.
      {"\\verb|\\| a", true, "C:verb", 1, true},
      {"\\path|\\|ls x", true, "C:path", 2, true},
      // \MakeShortVerb makes a character delimit inline verbatim text, up to \DeleteShortVerb;
      // without it the dollar sign opens maths that never closes.
      {"\\MakeShortVerb\\|\n|$x| y \\DeleteShortVerb{\\|} |a|", true, "C:MakeShortVerb P C:DeleteShortVerb", 2, true},
      {"|$x| y |a|", true, "", 0, false},
      // Maths ends at a paragraph break, as TeX ends it there.
      {"$a\n \n b $c$", true, "P P", 1, true},
      // Inline verbatim ends on its line.
      {"\\verb|abc\n def|", true, "C:verb", 2, true},
      // An environment the document defines as a verbatim one (fancyvrb's and listings' own
      // declarations, or a begin code that opens verbatim text, a comment before it) reads its
      // body as verbatim text from there on; one whose begin code opens none does not.
      {"\\newenvironment{snippet}{\\Verbatim}{\\endVerbatim}\n\\begin{snippet}\\section{no} $\\end{snippet} w", true,
       "C:newenvironment C:Verbatim C:endVerbatim E:snippet(C:begin C:end)", 1, true},
      {"\\newenvironment{boxed}%\n  {\\VerbatimEnvironment\\begin{Sbox}\\begin{Verbatim}}{\\end{Verbatim}\\end{Sbox}}"
       "\\begin{boxed}\\section{no} $\\end{boxed}", true,
       "C:newenvironment C:VerbatimEnvironment E:Sbox(C:begin E:Verbatim(C:begin C:end) C:end) E:boxed(C:begin C:end)", 0, true},
      {"\\DefineVerbatimEnvironment{code}{Verbatim}{}\\begin{code}$\\end{code}", true,
       "C:DefineVerbatimEnvironment E:code(C:begin C:end)", 2, true},
      {"\\lstnewenvironment{py}{}{}\\begin{py}$\\end{py}", true, "C:lstnewenvironment E:py(C:begin C:end)", 1, true},
      {"\\newenvironment{plain}{\\itshape}{}\\begin{plain}$x$\\end{plain}", true,
       "C:newenvironment C:itshape E:plain(C:begin P C:end)", 0, true},
  };
  for (auto const& test : cases) {
    auto const run = latexParserRunForTest(test.text, test.tolerant);
    ASSERT_TRUE(run.root) << test.text;
    EXPECT_EQ(latexParserRootShapeForTest(run), test.shape) << test.text;
    EXPECT_EQ(run.parser->wordCount(), test.words) << test.text;
    EXPECT_EQ(run.parser->completeParse(), test.complete) << test.text;
  }
  // The TODO comment inside maths leaves no marker.
  auto const run = latexParserRunForTest("$a % TODO: fix this\n b$");
  EXPECT_TRUE(latexParserResultsForTest(run)->markers().empty());
}

// \graphicspath takes a list of braced folders, with white space and comments between them; a
// command or a nested group in a folder leaves the command bare and names no folder.
TEST(LatexParser, GraphicsPathLists) {
  auto const run = latexParserRunForTest("\\graphicspath{{figs/} { img/ } % the pictures\n {x}} w");
  EXPECT_TRUE(run.parser->completeParse());
  EXPECT_EQ(run.parser->wordCount(), 1) << "words in the folders do not count";
  ASSERT_EQ(run.root->subscopes().size(), 1u);
  auto command = std::dynamic_pointer_cast<ParserCommand>(run.root->subscopes()[0]);
  ASSERT_NE(command, nullptr);
  ASSERT_EQ(command->arguments().size(), 1u);
  ASSERT_EQ(command->arguments()[0].contents().size(), 1u);
  EXPECT_EQ(command->arguments()[0].contents()[0]->subscopes().size(), 3u) << "one scope per folder";
  EXPECT_EQ(latexParserResultsForTest(run)->scopeTraits()->graphicsPaths(),
            (std::set<hxc::String>{"figs/", "img/", "x"}));

  for (char const* bare : {"\\graphicspath{{\\foo/}} w", "\\graphicspath{{a{b}}} w", "\\graphicspath w"}) {
    auto const plain = latexParserRunForTest(bare);
    ASSERT_FALSE(plain.root->subscopes().empty()) << bare;
    auto first = std::dynamic_pointer_cast<ParserCommand>(plain.root->subscopes()[0]);
    ASSERT_NE(first, nullptr) << bare;
    EXPECT_TRUE(first->arguments().empty()) << bare;
    EXPECT_TRUE(latexParserResultsForTest(plain)->scopeTraits()->graphicsPaths().empty()) << bare;
  }
}

TEST(LatexParser, ParsesOnceAndScopesFollowEdits) {
  auto const run = latexParserRunForTest("ab \\section{T} text");
  EXPECT_EQ(run.parser->parseResult(), run.root);
  uint64_t const calls = run.parser->ruleCalls();
  (void)latexParserResultsForTest(run);
  EXPECT_EQ(run.parser->ruleCalls(), calls);
  auto const section = run.root->subscopes().at(0);
  EXPECT_EQ(section->location()->range(), hxc::Range(3, 16));
  run.model->replaceCharactersInRangeWithString(hxc::Range(0, 0), "xyz");
  EXPECT_EQ(section->location()->range(), hxc::Range(6, 16));
}

// Regression: a source of a million short lines ("\\expandafter%" on each) took seconds and
// hundreds of megabytes to parse, most of it one command scope and one registered location per
// bare command, all pruned once the results were read. Past the first few thousand, bare
// commands make no scope or location of their own; the conditionals keep theirs, and the
// engines' branches are still told apart.
TEST(LatexParser, ManyBareCommandsMakeABoundedNumberOfLocations) {
  std::string lines = "\\documentclass{article}\n\\begin{document}\n";
  for (int line = 0; line < 20000; ++line) {
    lines += "\\expandafter%\n";
  }
  // fontspec in XeTeX's branch asks for no Unicode engine; in pdfTeX's branch it does.
  for (auto const& [branches, unicode] : {std::pair{"\\ifxetex\\usepackage{fontspec}\\else\\relax\\fi\n", false},
                                          std::pair{"\\ifxetex\\relax\\else\\usepackage{fontspec}\\fi\n", true}}) {
    auto const run = latexParserRunForTest(lines + branches + "\\end{document}\n");
    EXPECT_TRUE(run.parser->completeParse());
    EXPECT_LT(run.model->registeredLocations().size(), LatexParser::kOwnBareCommandScopes + 100);
    auto const results = latexParserResultsForTest(run);
    EXPECT_EQ(results->scopeTraits()->scopeDefinitelyRequires(ZDScopeTraitUnicodeEngine), unicode) << branches;
  }
}

TEST(LatexParser, UnclosedEnvironmentsStayCheap) {
  for (int count : {10, 20, 30, 300}) {
    std::string text;
    for (int index = 0; index < count; ++index) {
      text += "\\begin{x} word {";
    }
    auto const run = latexParserRunForTest(text);
    EXPECT_TRUE(run.parser->completeParse()) << count;
    EXPECT_EQ(run.parser->wordCount(), count) << count;
    // Without the memo of failed attempts ten environments take thousands of rule calls and
    // twenty millions; with it the cost grows with the text.
    EXPECT_LT(run.parser->ruleCalls(), static_cast<uint64_t>(count) * 400) << count;
  }
  // Labels and a section after thirty unclosed environments are all found.
  std::string labelled;
  for (int index = 0; index < 30; ++index) {
    labelled += "\\begin{x} word {group} \\label{l" + std::to_string(index) + "}\n";
  }
  labelled += "\\section{End}";
  auto const found = latexParserRunForTest(labelled);
  EXPECT_TRUE(found.parser->completeParse());
  EXPECT_LT(found.parser->ruleCalls(), 100000u);
  auto const outline = latexParserOutlineForTest(found);
  EXPECT_EQ(outline.substr(0, 9), "L:l0 L:l1");
  EXPECT_EQ(outline.substr(outline.size() - 12), "L:l29 S4:End");
  // Deep but well-formed nesting beyond the cap is read with its deeper part as plain tokens.
  std::string deep;
  for (int index = 0; index < 400; ++index) {
    deep += "\\begin{x}";
  }
  deep += "w";
  for (int index = 0; index < 400; ++index) {
    deep += "\\end{x}";
  }
  auto const run = latexParserRunForTest(deep);
  EXPECT_TRUE(run.parser->completeParse());
  // The word, plus the few environment names that the levels at the cap read as plain text.
  EXPECT_GE(run.parser->wordCount(), 1);
  EXPECT_LE(run.parser->wordCount(), 10);
}

TEST(LatexParser, OutlineCases) {
  struct Case {
    char const* text;
    char const* outline;
    bool complete;
  } const cases[] = {
      {"\\section{One}\\label{s:one} text \\subsection[short]{Two {\\em x}}\\paragraph{P}",
       "S4:One L:s:one S3:short S1:P", true},
      {"\\begin{figure}\\caption{c}\\label{f}\\end{figure}\\chapter{C}", "L:f S5:C", true},
      {"\\begin{document}\\section{A}\\label{a}\\end{document}", "S4:A L:a", true},
      // A section inside an environment ends with it; the next section still belongs to the root.
      {"\\begin{x}\\section{In}\\end{x}\\section{Out}", "S4:In S4:Out", true},
      {"% \\section{commented}\n\\section{Real}", "S4:Real", true},
      {"\\begin{verbatim}\\section{no} { \\end{verbatim}\\label{after}", "L:after", true},
      // Unbalanced material is read by the weaker alternatives; what is well formed still counts.
      {"\\begin{x}\\section{Open}\\label{l} }", "S4:Open L:l", true},
      {"\\section{Broken \\label{lost}", "L:lost", true},
      {"$a\\label{m}$ \\label{after}", "L:m L:after", true},
      {"", "", true},
  };
  for (auto const& c : cases) {
    auto const run = latexParserRunForTest(c.text);
    EXPECT_EQ(run.parser->completeParse(), c.complete) << c.text;
    EXPECT_EQ(latexParserOutlineForTest(run), c.outline) << c.text;
  }
  // Words of running text only: not in arguments or maths; an apostrophe splits, numbers are none.
  auto const words = latexParserRunForTest(
      "One two's 42 \\section{Not counted} three $x y$ \\begin{x}four{five}\\end{x}");
  EXPECT_EQ(words.parser->wordCount(), 6);
  // A strict root stops at a stray closing brace: nothing after it is read.
  auto const strict = latexParserRunForTest("a } \\section{S}", false);
  EXPECT_FALSE(strict.parser->completeParse());
  EXPECT_EQ(latexParserOutlineForTest(strict), "");
}

// Nesting far beyond the depth cap neither overflows the stack nor loses what follows.
TEST(LatexParser, DeepNestingIsCappedNotOverflowed) {
  std::string text;
  for (int i = 0; i < 1000; ++i) {
    text += "\\begin{x}{";
  }
  text += "\\label{deep}";
  for (int i = 0; i < 1000; ++i) {
    text += "}\\end{x}";
  }
  text += "\\section{After}";
  auto const run = latexParserRunForTest(text);
  EXPECT_TRUE(run.parser->completeParse());
  EXPECT_EQ(latexParserOutlineForTest(run), "L:deep S4:After");
}

TEST(LatexParser, ResultsCollectMarkersItemsAndTraits) {
  std::string const text =
      "\\documentclass{article}\n\\usepackage[backend=bibtex]{biblatex}\n\\usepackage{microtype}\n"
      "\\title{A Title}\n\\begin{document}\n"
      "\\section[Short]{Long}\\label{sec:one}\n"
      "\\begin{figure}\\begin{subfigure}\\label{fig:sub}\\end{subfigure}\\caption[Cap]{Long caption}\\end{figure}\n"
      "\\begin{figure*}\\caption{Only long}\\end{figure*}\n"
      "\\begin{Figure}x\\end{Figure}\n"
      "\\begin{table}\\begin{center}\\begin{tabular}{l}a\\end{tabular}\\end{center}\\caption{Tab}\\end{table}\n"
      "\\begin{tabular}{l}b\\end{tabular}\n"
      "\\begin{pspicture}\\end{pspicture}\\begin{python}\\end{python}\n"
      "\\bibliography{refs}\n\\end{document}\n";
  auto const run = latexParserRunForTest(text);
  ASSERT_TRUE(run.parser->completeParse());
  auto const results = latexParserResultsForTest(run);
  std::vector<std::string> seen;
  for (auto const& marker : results->markers()) {
    std::string kind;
    if (auto item = std::dynamic_pointer_cast<ItemMarker>(marker)) {
      kind = std::to_string(item->type()) + ":" + item->title().getStdString() + ":" +
             item->referenceText().getStdString();
    } else if (auto structure = std::dynamic_pointer_cast<ScopeStructureMarker>(marker)) {
      kind = "S" + std::to_string(structure->structureLevel()) + ":" + structure->title().getStdString();
    }
    seen.push_back(kind);
  }
  std::vector<std::string> const expected = {
      "5:Begin Document:",
      "S4:Short",
      "1:sec:one:\\ref{sec:one}",
      "0:Cap:\\ref{fig:sub}",
      "1:fig:sub:\\ref{fig:sub}",
      "0:Only long:",
      "2:Tab:",
      "2:Table (: 11):",
      "3:Bibliography: refs:",
      "6:End Document:",
  };
  EXPECT_EQ(seen, expected);
  auto const& traits = results->scopeTraits();
  EXPECT_TRUE(traits->scopeDefinitelyRequires(ZDScopeTraitLatexFormat));
  EXPECT_TRUE(traits->scopeDefinitelyRequires(ZDScopeTraitBibTeX));
  EXPECT_EQ(traits->scopeRequires(ZDScopeTraitBiber), FuzzyUndecided);
  EXPECT_TRUE(traits->scopeDefinitelyRequires(ZDScopeTraitMicrotype));
  EXPECT_TRUE(traits->scopeDefinitelyRequires(ZDScopeTraitPostScript));
  EXPECT_TRUE(traits->scopeDefinitelyRequires(ZDScopeTraitShellEscape));
  EXPECT_EQ(traits->scopeRequires(ZDScopeTraitHiddenDirectory), FuzzyNo);
  EXPECT_EQ(traits->title(), hxc::String("A Title"));
  EXPECT_EQ(traits->bibliographyRuns().size(), 1U);
  // After folding, the tree is pruned to its outline form.
  EXPECT_EQ(latexParserRootShapeForTest(run), "S4");
}

// Regression: the words of untitled figures and tables and of a hand-written bibliography were
// English whatever the user's language; they come from the string catalogue.
TEST(LatexParser, UntitledItemMarkersUseTheCataloguesWords) {
  GLM()->setStringTable([](hxc::String const& key) -> std::optional<hxc::String> {
    if (key == hxc::String("ZD:figure")) return hxc::String("Abbildung");
    if (key == hxc::String("ZD:table")) return hxc::String("Tabelle");
    if (key == hxc::String("ZD:bibliography")) return hxc::String("Literatur");
    return std::nullopt;
  });
  auto const run = latexParserRunForTest("\\begin{figure}x\\end{figure}\n\\begin{tabular}{l}b\\end{tabular}\n"
                                         "\\begin{thebibliography}{9}\\end{thebibliography}\n");
  auto const results = latexParserResultsForTest(run);
  GLM()->setStringTable([](hxc::String const&) { return std::optional<hxc::String>(); });
  std::vector<std::string> titles;
  for (auto const& marker : results->markers()) {
    titles.push_back(marker->title().getStdString());
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Abbildung (: 1)", "Tabelle (: 2)", "Literatur"}));
}

TEST(LatexParser, MagicComments) {
  struct Case {
    char const* text;
    char const* keyword;
    char const* argument; // null: not found
  } const cases[] = {
      {" TODO: fix this", "todo", "fix this"},
      {" todo: fix this", "todo", "fix this"},
      {" todos are here", "todo", nullptr},
      {" a todo: later", "todo", nullptr},
      {" todo", "todo", nullptr},
      {" todo: \t ", "todo", nullptr},
      {"%% section: Intro", "section:", "Intro"},
      {" subsection: Deeper", "section:", nullptr},
      {" subsection: Deeper", "subsection:", "Deeper"},
  };
  for (auto const& test : cases) {
    auto const [argument, found] =
        LatexParser::extractCleanArgumentFromComment(hxc::String(test.text), hxc::String(test.keyword));
    EXPECT_EQ(found, test.argument != nullptr) << test.text;
    if (test.argument) {
      EXPECT_EQ(argument, hxc::String(test.argument)) << test.text;
    }
  }

  auto const run = latexParserRunForTest("a\n% TODO: write more\n%subsection: Notes\n\\foo% todo: skipped? no\n");
  auto const results = latexParserResultsForTest(run);
  ASSERT_EQ(results->markers().size(), 3U);
  auto const todo = std::dynamic_pointer_cast<TODOMarker>(results->markers()[0]);
  ASSERT_TRUE(todo);
  EXPECT_EQ(todo->title(), hxc::String("write more"));
  EXPECT_EQ(todo->range(), hxc::Range(3, 18));
  auto const structure = std::dynamic_pointer_cast<ScopeStructureMarker>(results->markers()[1]);
  ASSERT_TRUE(structure);
  EXPECT_EQ(structure->structureLevel(), 3);
  EXPECT_EQ(structure->title(), hxc::String("Notes"));
}

// After \end{document} LaTeX reads nothing, but a TODO left there is the user's: it is listed,
// and nothing else after the end is. Regression: it was not in the TODOs pane.
TEST(LatexParser, ATODOAfterTheEndOfTheDocumentIsListed) {
  std::string const text = "\\begin{document}\nA.\n\\end{document}\n% TODO: after the end\n% section: not a section\n\\foo\n";
  auto const run = latexParserRunForTest(text.c_str());
  auto const results = latexParserResultsForTest(run);
  std::vector<std::string> todos;
  for (auto const& marker : results->markers()) {
    if (auto todo = std::dynamic_pointer_cast<TODOMarker>(marker)) {
      todos.push_back(todo->title().getStdString());
      EXPECT_EQ(todo->range().location, static_cast<int64_t>(text.find("% TODO") + 1));
    } else {
      EXPECT_FALSE(std::dynamic_pointer_cast<ScopeStructureMarker>(marker)) << "a section after the end";
    }
  }
  EXPECT_EQ(todos, std::vector<std::string>{"after the end"});
}

TEST(LatexParser, FinalisedLocationsAvoidCarets) {
  auto const run = latexParserRunForTest("0123456789");
  auto const location = run.parser->locationFromRange(hxc::Range(2, 4));
  EXPECT_TRUE(run.parser->shouldConsiderLocationFinalised(location));
  struct Case {
    hxc::Range caret;
    bool finalised;
  } const cases[] = {{hxc::Range(6, 0), true}, {hxc::Range(2, 0), false}, {hxc::Range(5, 3), false},
                     {hxc::Range(6, 3), true}};
  for (auto const& test : cases) {
    auto const parser = std::make_shared<LatexParser>();
    parser->safeInit(run.model, false);
    parser->avoidFileInclusionFromRange(test.caret);
    EXPECT_EQ(parser->shouldConsiderLocationFinalised(location), test.finalised) << test.caret.location;
  }
  auto const parser = std::make_shared<LatexParser>();
  parser->safeInit(run.model, false);
  parser->avoidFileInclusionFromRange(hxc::Range(4, 0));
  EXPECT_FALSE(parser->shouldConsiderLocationFinalised(parser->locationFromRange(hxc::Range(4, 0))));
  parser->setTolerant(true);
  parser->safeInit(run.model, false);
  EXPECT_FALSE(parser->tolerant());
  EXPECT_FALSE(parser->shouldRejectSubfileScope(nullptr));
  // An approver that refuses rejects a scope with a subfile, never one without.
  auto subfile = std::make_shared<ParserSubfile>();
  subfile->safeInit(makeFileSystemItem("/project/chapter.tex", hxc::String()), EZDDocumentIncludeFileTypeTex, nullptr);
  auto withSubfile = std::make_shared<ParserSubfileScope>();
  withSubfile->safeInit(parser->locationFromRange(hxc::Range(0, 2)), subfile);
  auto withoutSubfile = std::make_shared<ParserSubfileScope>();
  withoutSubfile->safeInit(parser->locationFromRange(hxc::Range(0, 2)), nullptr);
  EXPECT_FALSE(parser->shouldRejectSubfileScope(withSubfile)); // no approver yet
  parser->setSubfileApprover([](std::shared_ptr<DocumentSubfileLink> const&) { return false; });
  EXPECT_TRUE(parser->shouldRejectSubfileScope(withSubfile));
  EXPECT_FALSE(parser->shouldRejectSubfileScope(withoutSubfile));
}

class LatexParserSelectionForTest : public test::NullEditorDisplay {
public:
  [[nodiscard]] hxc::Range selectedRange() override { return selection; }
  hxc::Range selection = hxc::Range::kNotFound;
};

TEST(LatexParser, StructureMarkersKnowWhetherTheCaretIsInTheirOwnText) {
  //                                   0         1         2         3
  //                                   0123456789012345678901234567890123456
  auto const run = latexParserRunForTest("\\section{A} aaa \\subsection{B} bbb");
  auto const results = latexParserResultsForTest(run);
  ASSERT_EQ(results->markers().size(), 2U);
  auto const section = std::dynamic_pointer_cast<ScopeStructureMarker>(results->markers()[0]);
  auto const subsection = std::dynamic_pointer_cast<ScopeStructureMarker>(results->markers()[1]);
  ASSERT_TRUE(section && subsection);
  EXPECT_EQ(section->tooltip(), hxc::String("A (defined in : 1)"));
  EXPECT_EQ(section->accessibilityTitle(), hxc::String("Section: A"));
  EXPECT_EQ(section->stringRepresentation(), hxc::String("\\section{A}"));
  EXPECT_FALSE(section->cursorWithinMarker()); // no editor
  auto display = std::make_shared<LatexParserSelectionForTest>();
  run.model->setEditor(display);
  struct Case {
    hxc::Range selection;
    bool inSection;
    bool inSubsection;
  } const cases[] = {{hxc::Range::kNotFound, false, false},
                     {hxc::Range(13, 0), true, false},
                     {hxc::Range(32, 1), false, true},
                     {hxc::Range(3, 0), true, false}}; // the pruned tree keeps no command scope
  for (auto const& test : cases) {
    display->selection = test.selection;
    EXPECT_EQ(section->cursorWithinMarker(), test.inSection) << test.selection.location;
    EXPECT_EQ(subsection->cursorWithinMarker(), test.inSubsection) << test.selection.location;
  }
}

// Markers are equivalent only to markers of their own kind, of the same live document: a
// structure marker by title, range and level, a TODO marker by text and range, a document marker
// by its root flag. A short title stands for the whole title everywhere the marker shows it.
TEST(Marker, EquivalenceFollowsKindDocumentAndPlace) {
  std::string const text = "\\section[Short]{A long title}\n% TODO: same\n% TODO: same\n";
  auto const first = latexParserRunForTest(text);
  auto const markers = latexParserResultsForTest(first)->markers();
  ASSERT_EQ(markers.size(), 3U);
  auto const section = std::dynamic_pointer_cast<ScopeStructureMarker>(markers[0]);
  ASSERT_TRUE(section);
  EXPECT_EQ(section->title(), hxc::String("Short"));
  EXPECT_EQ(section->tooltip(), hxc::String("Short (defined in : 1)"));
  EXPECT_EQ(section->accessibilityTitle(), hxc::String("Section: Short"));

  // The same text parsed again in the same document, and once in another document.
  auto again = std::make_shared<LatexParser>();
  again->safeInit(first.model, false);
  auto const againResults = std::make_shared<ParseResults>();
  againResults->safeInit();
  again->actOnParseResults(againResults);
  auto const same = againResults->markers();
  auto const other = latexParserRunForTest(text);
  auto const elsewhere = latexParserResultsForTest(other)->markers();
  ASSERT_EQ(same.size(), 3U);
  ASSERT_EQ(elsewhere.size(), 3U);
  auto const root = DocumentMarker::create(first.model, true);
  struct Case {
    char const* what;
    std::shared_ptr<Marker> one;
    std::shared_ptr<Marker> other;
    bool equivalent;
  } const cases[] = {
      {"a section parsed again", markers[0], same[0], true},
      {"a TODO parsed again", markers[1], same[1], true},
      {"TODOs of the same text at two places", markers[1], markers[2], false},
      {"a section of another document", markers[0], elsewhere[0], false},
      {"a TODO of another document", markers[1], elsewhere[1], false},
      {"a section and a TODO", markers[0], markers[1], false},
      {"two root markers of the document", root, DocumentMarker::create(first.model, true), true},
      {"a root and an included marker of the document", root, DocumentMarker::create(first.model, false), false},
      {"root markers of two documents", root, DocumentMarker::create(other.model, true), false},
      {"a document marker and a section", root, markers[0], false},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(c.one->equivalentToMarker(c.other), c.equivalent) << c.what;
    EXPECT_EQ(c.other->equivalentToMarker(c.one), c.equivalent) << c.what << " (turned round)";
  }
}

// A marker's cursor change handler is told on the next turn of the application queue, once when
// it is set and then whenever the caret enters or leaves the marker's own text; only markers with
// a handler watch the selection.
TEST(Marker, CursorChangeHandlerHearsCaretMovesOnTheNextTurn) {
  auto const run = latexParserRunForTest("\\section{A} aaa \\subsection{B} bbb");
  auto const results = latexParserResultsForTest(run);
  ASSERT_EQ(results->markers().size(), 2U);
  auto const section = std::dynamic_pointer_cast<ScopeStructureMarker>(results->markers()[0]);
  auto const subsection = std::dynamic_pointer_cast<ScopeStructureMarker>(results->markers()[1]);
  ASSERT_TRUE(section && subsection);
  auto display = std::make_shared<LatexParserSelectionForTest>();
  run.model->setEditor(display);
  auto const selectionMoved = EditorController::selectionChangeObservable();
  size_t const observers = selectionMoved->observerCount();
  std::string heard;
  // Runs the application queue up to a block given after everything dispatched so far.
  auto const nextTurn = [] {
    auto done = std::make_shared<bool>(false);
    hxc::QueueManager::applicationQueue()->dispatch([done] { *done = true; });
    EXPECT_TRUE(test::runMainLoopUntil([done] { return *done; }));
  };
  auto const moveCaret = [&](hxc::Range selection) {
    display->selection = selection;
    selectionMoved->notify();
    nextTurn();
  };

  section->setCursorChangeHandler({});
  EXPECT_EQ(selectionMoved->observerCount(), observers) << "an empty handler watches nothing";
  section->setCursorChangeHandler([&heard](bool inside) { heard += inside ? "S1 " : "S0 "; });
  subsection->setCursorChangeHandler([&heard](bool inside) { heard += inside ? "s1 " : "s0 "; });
  EXPECT_EQ(heard, "") << "never from inside the call";
  EXPECT_EQ(selectionMoved->observerCount(), observers + 2);
  nextTurn();
  EXPECT_EQ(heard, "S0 s0 ");
  heard.clear();
  moveCaret(hxc::Range(13, 0)); // into the section's own text
  EXPECT_EQ(heard, "S1 ");
  heard.clear();
  moveCaret(hxc::Range(14, 0)); // within it: no change
  EXPECT_EQ(heard, "");
  moveCaret(hxc::Range(32, 1)); // on into the subsection
  EXPECT_EQ(heard, "S0 s1 ");
  heard.clear();
  section->setCursorChangeHandler({});
  EXPECT_EQ(selectionMoved->observerCount(), observers + 1);
  moveCaret(hxc::Range(13, 0));
  EXPECT_EQ(heard, "s0 ");
  heard.clear();
  // A handler set while the caret stands in the marker hears so at once, not the answer last seen.
  section->setCursorChangeHandler([&heard](bool inside) { heard += inside ? "S1 " : "S0 "; });
  nextTurn();
  EXPECT_EQ(heard, "S1 ");
  section->setCursorChangeHandler({});
  subsection->setCursorChangeHandler({});
  EXPECT_EQ(selectionMoved->observerCount(), observers);
  nextTurn();
}

} // namespace
} // namespace zd
