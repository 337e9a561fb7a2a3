// What a class or package file loads at its top level, read from its text: the loads that count
// (whatever options and engine the document has) and the ones that do not (in a brace group, in
// a conditional of either branch, after \endinput), in the writing styles the distribution's files
// use (LaTeX2e with "@" letters, LaTeX3 with spaces and "_:" letters, plain \input).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/commands/TexFileLoads.h"

namespace zd {
namespace {

// "P:a,b[opts]", "C:name", "I:file", "O:names[opts]", one per load in order.
std::vector<std::string> texFileLoadStrings(std::string const& text) {
  std::vector<std::string> out;
  for (TexFileLoad const& load : TexFileLoads::scan(text).loads) {
    char const* kinds[] = {"P:", "C:", "I:", "O:"};
    std::string line = kinds[static_cast<int>(load.kind)];
    for (size_t i = 0; i < load.names.size(); ++i) {
      line += (i ? "," : "") + load.names[i].getStdString();
    }
    if (load.options.length() != 0) {
      line += "[" + load.options.getStdString() + "]";
    }
    out.push_back(line);
  }
  return out;
}

TEST(TexFileLoads, TopLevelLoadsCountAndConditionalOnesDoNot) {
  struct Case {
    char const* text;
    std::vector<std::string> loads;
  };
  std::vector<Case> const cases = {
      // The plain forms, with options, dates, lists and comments.
      {"\\LoadClass[a4paper,10pt]{scrartcl}\n\\RequirePackage[no-math]{fontspec}[2020/01/01]\n",
       {"C:scrartcl[a4paper,10pt]", "P:fontspec[no-math]"}},
      {"\\RequirePackage{xcolor, graphicx ,%\n  enumitem}", {"P:xcolor,graphicx,enumitem"}},
      {"\\RequirePackage[%\n  backend=bibtex,% the program\n  style=numeric]{biblatex}",
       {"P:biblatex[backend=bibtex,style=numeric]"}},
      {"\\usepackage{microtype}\\RequirePackageWithOptions{base}\\LoadClassWithOptions{article}",
       {"P:microtype", "P:base", "C:article"}},
      {"\\PassOptionsToPackage{backend=bibtex}{biblatex}\\RequirePackage{biblatex}",
       {"O:biblatex[backend=bibtex]", "P:biblatex"}},
      {"\\input{tufte-common.def}\\input pgfutil-common.tex\\relax \\input size10.clo ",
       {"I:tufte-common.def", "I:pgfutil-common.tex", "I:size10.clo"}},
      // Comments and escaped characters are not what they look like.
      {"% \\RequirePackage{commented}\n\\RequirePackage{kept} \\% \\RequirePackage{after}", {"P:kept", "P:after"}},
      // Names made by macros are not files one can find.
      {"\\input{size1\\@ptsize.clo}\\RequirePackage{#1}\\LoadClass{\\@baseclass}", {}},
      // Loads in a brace group run only sometimes: options, tests, definitions.
      {"\\DeclareOption{fonts}{\\RequirePackage{fontspec}}\\IfFileExists{x.sty}{\\RequirePackage{x}}{}"
       "\\newcommand\\load{\\RequirePackage{y}}\\RequirePackage{z}",
       {"P:z"}},
      // Either branch of a conditional is taken only sometimes; nested conditionals are counted.
      {"\\ifxetex\\RequirePackage{fontspec}\\else\\RequirePackage[T1]{fontenc}\\fi\\RequirePackage{after}",
       {"P:after"}},
      {"\\ifx\\a\\b \\ifnum1=1 \\RequirePackage{a}\\fi \\RequirePackage{b}\\fi \\RequirePackage{c}", {"P:c"}},
      {"\\iffalse \\RequirePackage{disabled}\\fi\\RequirePackage{enabled}", {"P:enabled"}},
      // etoolbox's and xifthen's tests take braced arguments and no \fi.
      {"\\ifboolexpr{bool{xetex}}{\\RequirePackage{fontspec}}{\\RequirePackage{fontenc}}\\RequirePackage{after}",
       {"P:after"}},
      // Defining a conditional opens none; one opened inside a definition ends with it.
      {"\\newif\\if@draft \\let\\ifzb\\iftrue \\def\\ifq{\\ifx}\\RequirePackage{a}", {"P:a"}},
      {"\\newcommand{\\x}{\\ifx\\a\\b}\\RequirePackage{a}", {"P:a"}},
      // The hooks that run once the class or preamble is read load as surely as the text itself.
      {"\\AtEndOfClass{\\RequirePackage{microtype}}\\AddToHook{begindocument/before}[x]{\\RequirePackage{a}}",
       {"P:microtype", "P:a"}},
      {"\\AtBeginDocument{\\ifxetex\\RequirePackage{fontspec}\\fi}", {}},
      // LaTeX3 code: spaces anywhere, "_" and ":" are letters, \fi: closes its conditionals.
      {"\\ProvidesExplClass{c}{2024}{1}{c}\n\\RequirePackage { fontspec }\n"
       "\\sys_if_engine_xetex:T { \\RequirePackage { xeCJK } }\n\\if_mode_math: \\RequirePackage{m} \\fi:\n"
       "\\RequirePackage { after }",
       {"P:fontspec", "P:after"}},
      {"\\ExplSyntaxOn \\bool_if:NT \\l_x { \\RequirePackage{a} } \\ExplSyntaxOff \\RequirePackage{b}", {"P:b"}},
      // \endinput ends the file, unless it stands in a conditional (a guard).
      {"\\ifx\\done\\relax\\else\\endinput\\fi\\RequirePackage{a}\\endinput\\RequirePackage{b}", {"P:a"}},
      // A load whose argument never closes, and stray closing braces, end nothing else.
      {"}}\\RequirePackage{a}\\RequirePackage[unclosed", {"P:a"}},
      {"\\RequirePackage{caf\xC3\xA9}\\RequirePackage{plain}", {"P:plain"}},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(texFileLoadStrings(c.text), c.loads) << c.text;
  }
}

// A switch the file declares itself chooses its branch: false as \newif makes it, or as the file
// sets it at its top level and in the options it is given (read at \ProcessOptions, in the order
// they were declared). Engine conditionals stay unread in both branches.
TEST(TexFileLoads, TheFilesOwnSwitchesChooseTheirBranchByTheOptionsGiven) {
  std::string const text =
      "\\newif\\iffallback\n\\newif\\ifdraft\n\\fallbacktrue\n"
      "\\DeclareOption{biber}{\\fallbackfalse}\n\\DeclareOption{bibtex}{\\fallbacktrue}\n"
      "\\DeclareOption{draft}{\\drafttrue\\RequirePackage{never}}\n\\DeclareOption*{}\n\\ProcessOptions\\relax\n"
      "\\iffallback\n  \\RequirePackage{old-bib}\n\\else\n  \\RequirePackage[backend=biber]{biblatex}\n\\fi\n"
      "\\ifdraft\\RequirePackage{draftwatermark}\\fi\n"
      "\\ifxetex\\RequirePackage{fontspec}\\else\\RequirePackage{fontenc}\\fi\n";
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> loads;
  } const cases[] = {
      {{}, {"P:old-bib"}},
      {{"biber"}, {"P:biblatex[backend=biber]"}},
      {{"biber", "bibtex"}, {"P:old-bib"}}, // declared in that order: bibtex's code runs last
      {{"draft", "a4paper"}, {"P:old-bib", "P:draftwatermark"}},
  };
  for (Case const& c : cases) {
    std::vector<std::string> out;
    for (TexFileLoad const& load : TexFileLoads::scan(text, c.options).loads) {
      std::string line = "P:" + load.names.front().getStdString();
      if (load.options.length() != 0) {
        line += "[" + load.options.getStdString() + "]";
      }
      out.push_back(line);
    }
    EXPECT_EQ(out, c.loads) << testing::PrintToString(c.options);
  }
}

} // namespace
} // namespace zd
