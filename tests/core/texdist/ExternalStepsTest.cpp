// Tests of the external steps without running TeX: the chains the typesetter builds, every
// step's command line, working folder and environment, the rewrites of auxiliary, control and
// index files, the R command, clean-up lists, and how a child's end becomes the step's outcome.
#include "core/texdist/BibliographyOperation.h"
#include "core/texdist/BuildScript.h"
#include "core/texdist/ConverterOperations.h"
#include "core/texdist/IndexingOperation.h"
#include "core/texdist/ScriptOperations.h"
#include "core/texdist/TexFamilyOperation.h"
#include "core/texdist/TexliveDistributionManager.h"
#include "core/texdist/TexliveTypesetter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "common/platform/UserDefaults.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/settings/SandboxFlag.h"
#include "core/settings/Settings.h"
#include "core/typeset/TypesetRuns.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/texdist/TexdistJobSupport.h"

namespace {

using hxc::String;
using zd::test::texdistJob;

// Builds typesetting steps for small jobs in scratch folders and checks what they would run, then
// launches a few shell scripts as children. For most checks a step is made, given its job through
// safeInit, and asked for its arguments, working folder, summary or clean-up paths without being
// started. The rewrites of bibliography files are called directly on text. Where main() is called,
// the outcome's status, log and failure reason are read afterwards. Tests that need an installed
// distribution skip themselves when there is none.
std::vector<std::string> texdistStrings(std::vector<String> const& strings) {
  std::vector<std::string> out;
  for (String const& s : strings) {
    out.push_back(s.getStdString());
  }
  return out;
}

// Reduces a job's chain to the summaries of its steps, in running order. The tests compare the
// whole list, so a step too many, too few or out of place fails.
std::vector<std::string> chainSummaries(std::shared_ptr<zd::LocalTypesetJob> const& job) {
  std::vector<std::string> names;
  for (auto const& step : zd::TexliveTypesetter().operationsForJob(job)) {
    names.push_back(step->summary().getStdString());
  }
  return names;
}

// Both conditions matter: the tests behind this check need an active distribution, and one of them
// expects executables under /usr/bin by name.
bool texdistHasTexLive() {
  return zd::TexliveDistributionManager::isTexBaseDirectoryValid(String("/usr/bin")) &&
         zd::TexliveDistributionManager::defaultManager()->activeDistribution() != nullptr;
}

// Steps are set up in two phases: the constructor takes nothing, and safeInit supplies the job the
// later questions depend on. Step appears in no parameter, so callers must name it.
template <typename Step>
std::shared_ptr<Step> texdistStep(std::shared_ptr<zd::LocalTypesetJob> const& job) {
  auto step = std::make_shared<Step>();
  step->safeInit(job);
  return step;
}

// For steps that also work on one bibliography or index run. Run is deduced from the argument, so
// a bare nullptr does not compile here; Step still has to be named.
template <typename Step, typename Run>
std::shared_ptr<Step> texdistStep(std::shared_ptr<zd::LocalTypesetJob> const& job, std::shared_ptr<Run> const& run) {
  auto step = std::make_shared<Step>();
  step->safeInit(job, run);
  return step;
}

TEST(TexliveTypesetterChain, StepsInOrderForEachRoute) {
  zd::test::ScratchFolder project;
  std::string const root = project.path("thesis.tex");
  // A build script replaces the whole chain: woven R and the DVI route are set as well, yet a
  // single step comes out.
  EXPECT_EQ(chainSummaries(texdistJob({root}, [](zd::TypesetParams& p) {
              p.setBuildScript(String("latexmk"));
              p.setContainsWovenR(true);
              p.setTypesetEngine(zd::TypesetEngineDviPsPdf);
            })),
            (std::vector<std::string>{"ZDCustomTypesetOperation"}));
  // R goes first because it produces the TeX source that the engine passes then read.
  EXPECT_EQ(chainSummaries(texdistJob({root}, [](zd::TypesetParams& p) {
              p.setContainsWovenR(true);
              p.setTypesetEngine(zd::TypesetEnginePdf);
            })),
            (std::vector<std::string>{"r", "pdflatex", "pdflatex"}));
  // bibtex needs the auxiliary file written by the first latex pass, and the two later passes take
  // in its result. The conversions from DVI to PostScript to PDF wait until the last pass is done.
  EXPECT_EQ(chainSummaries(texdistJob({root}, [](zd::TypesetParams& p) {
              p.setTypesetEngine(zd::TypesetEngineDviPsPdf);
              p.setBibliographyEngine(zd::BibliographyEngineBibtex);
              p.setBibliographyRuns({zd::BibliographyRun::defaultBibliographyRun()});
            })),
            (std::vector<std::string>{"latex", "bibtex", "latex", "latex", "dvips", "ps2pdf"}));
  EXPECT_EQ(chainSummaries(texdistJob({root}, [](zd::TypesetParams& p) {
              p.setTypesetEngine(zd::TypesetEngineXe);
              p.setBibliographyEngine(zd::BibliographyEngineBiber);
              p.setBibliographyRuns({zd::BibliographyRun::defaultBibliographyRun()});
            })),
            (std::vector<std::string>{"xelatex", "biber", "xelatex", "xelatex"}));
  auto const job = texdistJob({root});
  // The number 13 is cast in instead of a named tool; the expected answer is a null step, not an
  // exception or a default tool.
  EXPECT_EQ(zd::TexliveTypesetter().operationForToolWithJobBibliographyRunIndexerRun(static_cast<zd::TexTool>(13), job,
                                                                                      nullptr, nullptr),
            nullptr);
}

// Regression: inside the Flatpak sandbox, where no distribution of the host can be reached, the
// platform typesetter still claimed TeX Live, so projects were sensed onto routes that cannot run.
TEST(TexliveTypesetterDeathTest, ThePlatformTypesetterIsTheDistributionsOutsideTheSandboxOnly) {
  // In this style the child runs the test binary afresh instead of carrying on from a fork, so it
  // does not inherit a platform typesetter already made in this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Inside the child the flag has to be set before the first call to platformTypesetter(), which
  // fixes the choice. The child reports by exit code, 0 when TeX Live support is the opposite of
  // sandboxed, and leaves through _Exit, so no static destructors run.
  for (bool const sandboxed : {true, false}) {
    // A fresh process each: the platform typesetter is made once, by its first caller.
    EXPECT_EXIT(
        {
          zd::setSandboxEnabledForTesting(sandboxed);
          bool const texlive = zd::Typesetter::platformTypesetter()->typesetterSupportsTexlive();
          std::_Exit(texlive == !sandboxed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << (sandboxed ? "in the sandbox" : "outside the sandbox");
  }
}

TEST(TexFamilyOperation, EngineCommandLines) {
  zd::test::ScratchFolder project;
  std::string const home = project.root();
  // The hidden directory moves the output, not the work: the engine still starts in the project
  // folder and names the root relatively, and only -output-directory points into .zendritmp.
  auto hidden = texdistJob({project.path("thesis.tex")}, [](zd::TypesetParams& p) {
    p.setHiddenDirectory(true);
    p.setShellEscape(true);
  });
  auto const pdflatex = texdistStep<zd::PdflatexOperation>(hidden);
  EXPECT_EQ(texdistStrings(pdflatex->arguments()),
            (std::vector<std::string>{"-file-line-error", "-interaction=nonstopmode", "-synctex=1", "-recorder", "-shell-escape",
                                      "-output-directory=" + home + "/.zendritmp", "thesis.tex"}));
  EXPECT_EQ(pdflatex->taskDirectory(), String(home));
  EXPECT_EQ(pdflatex->summary(), "pdflatex");
  // A root name a tool would read as an option or a format is passed as a path.
  for (char const* name : {"-x.tex", "&fmt.tex"}) {
    auto const job = texdistJob({project.path(name)});
    auto const lualatex = texdistStep<zd::LualatexOperation>(job);
    // For "-x.tex" the last argument has to be "./-x.tex", which names the same file but no longer
    // starts with a dash.
    EXPECT_EQ(texdistStrings(lualatex->arguments()).back(), std::string("./") + name);
    EXPECT_EQ(lualatex->summary(), "lualatex");
  }
  // Intermediate files beside the root: only what the engine writes there.
  auto const shownJob = texdistJob({project.path("thesis.tex")});
  auto const shown = texdistStep<zd::PdflatexOperation>(shownJob);
  auto const paths = shown->intermediatePaths();
  EXPECT_EQ(paths.count(String(home + "/thesis.log")), 1u);
  EXPECT_EQ(paths.count(String(home + "/thesis.synctex.gz")), 1u);
  // Clean-up works from this list, so naming the root here would put the user's source up for
  // deletion.
  EXPECT_EQ(paths.count(String(home + "/thesis.tex")), 0u);
}

TEST(TexFamilyOperation, PlainTexDocumentsRunThePlainEngine) {
  if (!texdistHasTexLive()) {
    GTEST_SKIP() << "no TeX Live";
  }
  zd::test::ScratchFolder project;
  // The format changes the program, not the step: the pdflatex step runs pdftex and the xelatex
  // step runs xetex.
  auto job = texdistJob({project.path("plain.tex")}, [](zd::TypesetParams& p) { p.setFormat(zd::TypesetFormatPlainTex); });
  EXPECT_EQ(texdistStep<zd::PdflatexOperation>(job)->executablePath(), "/usr/bin/pdftex");
  EXPECT_EQ(texdistStep<zd::XelatexOperation>(job)->executablePath(), "/usr/bin/xetex");
  // The same step without the plain format, to show that the switch above comes from the format
  // alone.
  auto const latexJob = texdistJob({project.path("a.tex")});
  EXPECT_EQ(texdistStep<zd::PdflatexOperation>(latexJob)->executablePath(), "/usr/bin/pdflatex");
}

// Guards against the paranoid output check: bibtex, bibtex8 and makeindex get names relative to
// their working folder, the output folder, never paths through ".zendritmp".
TEST(ToolsInTheOutputFolder, BibliographyAndIndexOperandsAreRelative) {
  zd::test::ScratchFolder project;
  // With openout_any set to p, TeX Live tools refuse to write to names with a part that starts
  // with a dot, such as this folder. Started inside it and given bare names, they never have to
  // spell it out.
  std::string const out = project.path(".zendritmp");
  // One job serves all the tools below; the letter ordering shows up as makeindex's -l and in its
  // summary, and leaves the bibliography commands alone.
  auto job = texdistJob({project.path("thesis.tex")}, [](zd::TypesetParams& p) {
    p.setHiddenDirectory(true);
    p.setIndexOrdering(zd::IndexOrderingLetter);
  });
  // The run's name takes the place of the job's: the operand is refs2, not thesis, and the result
  // is refs2.bbl. The operand is relative, but outputFile() gives the full path, for use outside
  // the tool's working folder.
  auto const bibtex = texdistStep<zd::BibtexOperation>(job, zd::BibliographyRun::namedMultibibRun(String("refs2")));
  EXPECT_EQ(texdistStrings(bibtex->arguments()), (std::vector<std::string>{"refs2"}));
  EXPECT_EQ(bibtex->taskDirectory(), String(out));
  EXPECT_EQ(bibtex->outputFile(), String(out + "/refs2.bbl"));
  auto const bibtex8 = texdistStep<zd::Bibtex8Operation>(job, zd::BibliographyRun::namedMultibibRun(String("refs2")));
  // The run's own aux file, as bibtex's (a refsection's "<job>1-blx" was run as the job's).
  EXPECT_EQ(texdistStrings(bibtex8->arguments()), (std::vector<std::string>{"--wolfgang", "refs2"}));
  // The default run falls back on the job's name, here with the extension of biber's control file.
  auto const biber = texdistStep<zd::BiberOperation>(job, zd::BibliographyRun::defaultBibliographyRun());
  EXPECT_EQ(texdistStrings(biber->arguments()), (std::vector<std::string>{"thesis.bcf"}));
  EXPECT_EQ(biber->taskDirectory(), String(out));

  // An empty subindex name means the main index, so the files carry the job's name alone:
  // thesis.idx is read, thesis.ind written and thesis.ilg used as the log.
  auto const makeindex = texdistStep<zd::MakeindexOperation>(job, zd::IndexerRun::makeindexBasedIndexForSubindex(String()));
  EXPECT_EQ(texdistStrings(makeindex->arguments()),
            (std::vector<std::string>{"-q", "-l", "-o", "thesis.ind", "-t", "thesis.ilg", "thesis.idx"}));
  EXPECT_EQ(makeindex->taskDirectory(), String(out));
  EXPECT_EQ(makeindex->summary(), "makeindex(idx/ind/letter ordering)");
  // The environment keeps the paranoid default for every tool.
  EXPECT_EQ(makeindex->environmentDictionary().at(String("openout_any")), "p");
}

// Guards against clean-up deleting the user's own style sheet, style module or definitions.
TEST(ToolsInTheOutputFolder, CleanUpListsOnlyWhatTheRunMade) {
  zd::test::ScratchFolder project;
  std::string const home = project.root();
  // Without the hidden folder the tools' files and the user's lie side by side under the same
  // names. The path cannot tell them apart, so these extensions may not be listed in either
  // layout.
  for (bool const hidden : {true, false}) {
    auto job = texdistJob({project.path("thesis.tex")}, [hidden](zd::TypesetParams& p) { p.setHiddenDirectory(hidden); });
    auto const run = zd::IndexerRun::makeindexBasedIndexForSubindex(String());
    for (auto const& paths : {texdistStep<zd::MakeindexOperation>(job, run)->intermediatePaths(),
                              texdistStep<zd::XindyOperation>(job, run)->intermediatePaths()}) {
      for (char const* extension : {"ist", "glsdefs", "xdy"}) {
        EXPECT_EQ(paths.count(String(home + "/thesis." + extension)), 0u) << extension << hidden;
      }
    }
  }
}

TEST(ToolsInTheOutputFolder, XindyCommandLineFromTheAuxiliaryFile) {
  zd::test::ScratchFolder project;
  // The step takes its options from this file. The code page is empty and the command gets utf8;
  // two languages are given for main and the first, english, is used.
  zd::test::writeFile(project.path("thesis.aux"),
                      "\\@gls@codepage{main}{}\n\\@xdylanguage{main}{english}\n\\@xdylanguage{main}{german}\n"
                      "\\@istfilename{thesis.xdy}\n");
  auto job = texdistJob({project.path("thesis.tex")});
  // A glossary run uses its own set of extensions: thesis.glo is read, thesis.gls written and
  // thesis.glg used as the log.
  auto const xindy = texdistStep<zd::XindyOperation>(job, zd::IndexerRun::glossaries());
  std::vector<std::string> const args = texdistStrings(xindy->arguments());
  std::vector<std::string> const expected{"-C", "utf8", "-I", "xindy", "-M", project.path("thesis"), "-L", "english",
                                          "-C", "utf8", "-o", "thesis.gls", "-t", "thesis.glg", "thesis.glo"};
  EXPECT_EQ(args, expected);
}

TEST(ConverterOperations, CommandLinesWithAndWithoutTheHiddenFolder) {
  zd::test::ScratchFolder project;
  std::string const home = project.root();
  std::string const out = home + "/.zendritmp";
  auto hidden = texdistJob({project.path("thesis.tex")}, [](zd::TypesetParams& p) { p.setHiddenDirectory(true); });
  auto shown = texdistJob({project.path("thesis.tex")});
  // The converters start in the project folder even when the output is hidden, so both operands
  // are full paths and the output is named explicitly. Left to its default, the result would not
  // be sure to land in .zendritmp.
  EXPECT_EQ(texdistStrings(texdistStep<zd::DviPsOperation>(hidden)->arguments()),
            (std::vector<std::string>{"-o", out + "/thesis.ps", out + "/thesis.dvi"}));
  EXPECT_EQ(texdistStrings(texdistStep<zd::PsPdfOperation>(hidden)->arguments()),
            (std::vector<std::string>{out + "/thesis.ps", out + "/thesis.pdf"}));
  EXPECT_EQ(texdistStrings(texdistStep<zd::DviPdfmxOperation>(hidden)->arguments()),
            (std::vector<std::string>{"-o", out + "/thesis.pdf", out + "/thesis.dvi"}));
  // Without the hidden folder only the input is passed, and the name of the output is left to the
  // tool.
  EXPECT_EQ(texdistStrings(texdistStep<zd::DviPsOperation>(shown)->arguments()), (std::vector<std::string>{home + "/thesis.dvi"}));
  EXPECT_EQ(texdistStrings(texdistStep<zd::PsPdfOperation>(shown)->arguments()), (std::vector<std::string>{home + "/thesis.ps"}));
  EXPECT_EQ(texdistStep<zd::DviPsOperation>(hidden)->taskDirectory(), String(home));
  EXPECT_EQ(texdistStep<zd::DviPdfmxOperation>(hidden)->summary(), "dvipdfmx");
}

// Guards against a project file standing in for a tool: the child's PATH has the distribution
// first and no empty or relative element, and the restricted defaults are set explicitly.
TEST(ExternalTypesetOperation, EnvironmentPutsTheDistributionFirstAndDropsRelativePathElements) {
  // A distribution made by hand on an empty scratch folder, so this test needs no TeX Live.
  auto distribution = std::make_shared<zd::TexliveDistribution>();
  zd::test::ScratchFolder folder;
  distribution->safeInit(String(folder.root()), String());
  // PATH splits at the colons into ".", "bin", an empty element, "/home/u/bin" and another empty
  // one. Only /home/u/bin survives, after the distribution and the system folders; an empty
  // element would mean the current folder, just as "." does.
  zd::Environment process{{String("PATH"), String(".:bin::/home/u/bin:")},
                          {String("shell_escape"), String("t")},
                          {String("openout_any"), String("a")},
                          {String("TEXINPUTS"), String("/mine")}};
  auto const environment = zd::ExternalTypesetOperation::baseEnvironment(process, distribution, String("/p/.zendritmp"));
  EXPECT_EQ(environment.at(String("PATH")),
            String(folder.root() + ":/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:/home/u/bin"));
  // The process had t here and a for openout_any. Both are overwritten, not kept as defaults, so
  // the caller's environment cannot loosen the restrictions.
  EXPECT_EQ(environment.at(String("shell_escape")), "p");
  EXPECT_EQ(environment.at(String("openout_any")), "p");
  // This is the output folder passed as the third argument.
  EXPECT_EQ(environment.at(String("TEXMFOUTPUT")), "/p/.zendritmp");
  EXPECT_EQ(environment.at(String("max_print_line")), "2048");
  EXPECT_EQ(environment.at(String("TEXINPUTS")), "/mine:"); // no folders of its own: one colon more
  EXPECT_EQ(environment.at(String("BIBINPUTS")), "");       // absent: present and empty
}

TEST(BibliographyRewrites, AuxiliaryFileNamesPointBackToTheProjectFolder) {
  zd::test::ScratchFolder project;
  // The rewrite goes by which files exist, so these two are created and "missing" is not.
  zd::test::writeFile(project.path("refs.bib"), "");
  zd::test::writeFile(project.path("mine.bst"), "");
  String const home(project.root());
  // bibtex runs one level below the project, so refs, found as refs.bib, becomes ../refs, and mine
  // becomes ../mine. The missing name stays as it is, though the blank before it goes. The second
  // \bibdata is left alone: only the first one is rewritten.
  EXPECT_EQ(zd::BibtexOperation::auxTextForTempDirectory(String("\\bibdata{refs, missing}\n\\bibstyle{mine}\n\\bibdata{refs}\n"), home),
            "\\bibdata{../refs,missing}\n\\bibstyle{../mine}\n\\bibdata{refs}\n");
  // A name that already has its extension is found as well and keeps it. No plain.bst lies in the
  // project, so that style is left for bibtex to find on its search path.
  EXPECT_EQ(zd::BibtexOperation::auxTextForTempDirectory(String("\\bibdata{refs.bib}\\bibstyle{plain}"), home),
            "\\bibdata{../refs.bib}\\bibstyle{plain}");
}

// Guards against the control file losing its data sources: biblatex writes attributes after
// "datatype", and biber takes quotes around a path literally.
TEST(BibliographyRewrites, ControlFileDataSourcesBecomeEscapedAbsolutePaths) {
  zd::test::ScratchFolder project;
  zd::test::writeFile(project.path("refs.bib"), "");
  // The name on disk has a bare ampersand, the control file has it escaped. It must be unescaped
  // to find the file and escaped again when written back, or the XML would no longer parse.
  zd::test::writeFile(project.path("a&b.bib"), "");
  String const home(project.root());
  // One rule to a line: an attribute after datatype, an escaped name, a path that is absolute
  // already, and a file that does not exist. The last two have to come out unchanged.
  String const text(
      "<bcf:datasource type=\"file\" datatype=\"bibtex\" glob=\"false\">refs.bib</bcf:datasource>\n"
      "<bcf:datasource type=\"file\" datatype=\"bibtex\">a&amp;b.bib</bcf:datasource>\n"
      "<bcf:datasource type=\"file\" datatype=\"bibtex\">/abs/x.bib</bcf:datasource>\n"
      "<bcf:datasource type=\"file\" datatype=\"bibtex\">absent.bib</bcf:datasource>\n");
  String const expected(
      "<bcf:datasource type=\"file\" datatype=\"bibtex\" glob=\"false\">" + project.path("refs.bib") + "</bcf:datasource>\n"
      "<bcf:datasource type=\"file\" datatype=\"bibtex\">" + project.path("a&amp;b.bib") + "</bcf:datasource>\n"
      "<bcf:datasource type=\"file\" datatype=\"bibtex\">/abs/x.bib</bcf:datasource>\n"
      "<bcf:datasource type=\"file\" datatype=\"bibtex\">absent.bib</bcf:datasource>\n");
  EXPECT_EQ(zd::BiberOperation::bcfTextForTempDirectory(text, home), expected);
}

// Guards against greedy or path-like index names writing outside the output folder.
TEST(IndexSplitting, NamedEntriesGoToTheirOwnFilesOnce) {
  zd::test::ScratchFolder project;
  // The last entry has a bracket inside its braces: the name must end at the first "]", giving
  // names, where a greedy match would run on to "names]{a". The plain entry has no name and so
  // goes to neither of the named files.
  zd::test::writeFile(project.path("thesis.idx"),
                      "\\indexentry[names]{Smith|hyperpage}{3}\n\\indexentry[subjects]{trees|hyperpage}{5}\n"
                      "\\indexentry{plain}{1}\n\\indexentry[../../evil]{x}{2}\n\\indexentry[names]{a]b}{7}\n");
  auto job = texdistJob({project.path("thesis.tex")}, [](zd::TypesetParams& p) {
    p.setIndexerRuns({zd::IndexerRun::makeindexBasedIndexForSubindex(String("names")),
                      zd::IndexerRun::makeindexBasedIndexForSubindex(String("subjects"))});
  });
  auto const names = texdistStep<zd::MakeindexOperation>(job, zd::IndexerRun::makeindexBasedIndexForSubindex(String("names")));
  // A null result means no error. The step is for names, but this one call also writes the file
  // for subjects.
  ASSERT_EQ(names->preprocessIndexInput(), nullptr);
  // The bracketed name is removed, leaving the two-argument form makeindex reads. The entries keep
  // their order and are joined by line feeds, with none after the last.
  EXPECT_EQ(zd::test::readFile(project.path("thesis-names.idx")), "\\indexentry{Smith|hyperpage}{3}\n\\indexentry{a]b}{7}");
  EXPECT_EQ(zd::test::readFile(project.path("thesis-subjects.idx")), "\\indexentry{trees|hyperpage}{5}");
  EXPECT_FALSE(std::filesystem::exists(project.path("thesis-../../evil.idx")));
  EXPECT_EQ(names->operandFile(), String(project.path("thesis-names.idx")));
  // The mark sits on the job, not on the step, so the job's other index steps see that the
  // splitting is done.
  EXPECT_TRUE(job->indexInputPreprocessed());
  // Deleted so that a second split would show itself by bringing the file back.
  std::filesystem::remove(project.path("thesis-subjects.idx"));
  auto const subjects = texdistStep<zd::MakeindexOperation>(job, zd::IndexerRun::makeindexBasedIndexForSubindex(String("subjects")));
  ASSERT_EQ(subjects->preprocessIndexInput(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(project.path("thesis-subjects.idx"))); // not split again
}

// Guards against code injection through a file name: the name is an argument, never R code.
TEST(RWeaving, TheFileNameTravelsAsDataAndTheSummaryFollowsTheFlavour) {
  zd::test::ScratchFolder folder;
  // An empty file is enough here, since weaveCommand only composes a command and nothing is
  // launched.
  std::string const r = folder.path("bin/R");
  zd::test::writeFile(r, "");
  // The quote in the name would end an R string if it were pasted into the expression. It is
  // passed after --args instead, and commandArgs(TRUE)[1] picks it up at run time, so no quoting
  // is needed.
  auto command = zd::UnweaveOperationForRWovenLatex::weaveCommand(String(r), String("it's'); system('x.Rnw"),
                                                                 zd::WovenRFlavourKnitr);
  EXPECT_EQ(command.executable, String(r));
  EXPECT_EQ(texdistStrings(command.arguments),
            (std::vector<std::string>{"--no-echo", "--no-restore", "-e", "knitr::knit(commandArgs(TRUE)[1])", "--args",
                                      "it's'); system('x.Rnw"}));
  // Once Rscript lies beside R it is chosen instead, and the options that plain R needed, --args
  // among them, disappear from the command.
  zd::test::writeFile(folder.path("bin/Rscript"), "");
  // Both flavours lead to Sweave; knitr ran above because it was asked for by name. The name that
  // starts with a dash gets "./" in front so that it is not read as an option.
  for (zd::WovenRFlavour const flavour : {zd::WovenRFlavourAutoSense, zd::WovenRFlavourSweave}) {
    command = zd::UnweaveOperationForRWovenLatex::weaveCommand(String(r), String("-paper.Rnw"), flavour);
    EXPECT_EQ(command.executable, String(folder.path("bin/Rscript")));
    EXPECT_EQ(texdistStrings(command.arguments),
              (std::vector<std::string>{"-e", "utils::Sweave(commandArgs(TRUE)[1])", "./-paper.Rnw"}));
  }
  zd::test::ScratchFolder project;
  auto job = texdistJob({project.path("paper.Rnw")}, [](zd::TypesetParams& p) { p.setContainsWovenR(true); });
  auto const step = texdistStep<zd::UnweaveOperationForRWovenLatex>(job);
  EXPECT_EQ(step->summary(), "r");
  auto const paths = step->intermediatePaths();
  // Here the .tex file is made from the .Rnw root, so it counts as intermediate, unlike a .tex
  // file that is itself the root.
  EXPECT_EQ(paths.count(String(project.path("paper.tex"))), 1u);
  EXPECT_EQ(paths.count(String(project.path("paper.aux"))), 1u);
}

// A stand-in engine: the executable the test names instead of the distribution's.
class TexdistScriptedEngine : public zd::PdflatexOperation {
public:
  // Only the program is exchanged. Arguments, environment and the judging of the result are still
  // those of the pdflatex step, so path has to be set before main() is called.
  hxc::String launchPathOverride() const override { return path; }
  hxc::String path;
};

// Guards against failures passing for success: a tool that cannot start, and a tool that ends
// with an error status without a word, fail the step; a LaTeX run ending with 1 after writing
// its log does not. A failed step's reason (the run's error) names the tool, its status and the
// last thing it said.
TEST(TexFamilyOperation, HowAChildsEndBecomesTheOutcome) {
  if (!texdistHasTexLive()) {
    GTEST_SKIP() << "no TeX Live";
  }
  zd::test::ScratchFolder project;
  struct Case {
    std::string script; // empty: no such file
    zd::TypesetOperationOutcomeStatus status;
    std::string logged;
    std::string reason; // the start of the failure reason; empty: none
  };
  // Exit status 1 passes as success when the engine has said something, while 3 and 255 fail. For
  // the reason, blank lines are skipped: the fourth script ends its output with an empty echo, and
  // the line before it is quoted.
  std::vector<Case> const cases{
      {"", zd::TypesetOperationOutcomeStatusFailed, "Could not start " + project.path("engine"),
       "Could not start " + project.path("engine")},
      {"#!/bin/sh\nexit 3\n", zd::TypesetOperationOutcomeStatusFailed, "without any output",
       "engine exited with status 3 without any output."},
      {"#!/bin/sh\nexit 255\n", zd::TypesetOperationOutcomeStatusFailed, "OS system command returned error.",
       "engine exited with status 255."},
      {"#!/bin/sh\necho 'This is the engine'\necho \"I can't write on file thesis.pdf.\"\necho\nexit 255\n",
       zd::TypesetOperationOutcomeStatusFailed, "OS system command returned error.",
       "engine exited with status 255: I can't write on file thesis.pdf."},
      {"#!/bin/sh\necho '! Undefined control sequence.'\nexit 1\n", zd::TypesetOperationOutcomeStatusSucceeded,
       "Undefined control sequence", ""},
      {"#!/bin/sh\necho \"$PWD $openout_any\"\n", zd::TypesetOperationOutcomeStatusSucceeded, project.root() + " p", ""},
  };
  for (Case const& c : cases) {
    // Clears away the previous case's script, so that a case with an empty script really has no
    // file to start.
    std::filesystem::remove(project.path("engine"));
    if (!c.script.empty()) {
      zd::test::writeFile(project.path("engine"), c.script);
      ::chmod(project.path("engine").c_str(), 0755);
    }
    auto job = texdistJob({project.path("thesis.tex")});
    auto step = std::make_shared<TexdistScriptedEngine>();
    step->safeInit(job);
    step->path = String(project.path("engine"));
    // The child has ended when this returns, so the outcome can be read straight away.
    step->main();
    std::string const log = step->outcome()->plainLog().fullText().getStdString();
    EXPECT_EQ(step->outcome()->status(), c.status) << c.script << log;
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    std::string const reason = step->outcome()->failureReason().getStdString();
    if (c.reason.empty()) {
      EXPECT_EQ(reason, "");
    } else {
      // rfind with position 0 matches at the very start or not at all, so this is a prefix check.
      // Whatever follows the expected words is left open.
      EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << c.script << reason;
    }
    // The log opens with the command line and a blank line, even when the program could not be
    // started. Neither shell escape nor the hidden folder is set for this job, so neither option
    // appears.
    EXPECT_EQ(log.rfind(project.path("engine") + " -file-line-error -interaction=nonstopmode -synctex=1 -recorder thesis.tex\n\n", 0), 0u)
        << log;
  }
}

// Guards against a project's build script running unasked: the local script runs only with the
// run's consent for that project, the script's hash as allowed, and again only after a new
// consent once it has changed; a global script from the user's own library runs as chosen.
TEST(CustomTypesetOperation, RunsOnlyWithConsentAndFailsOnAnyErrorStatus) {
  if (!texdistHasTexLive()) {
    GTEST_SKIP() << "no TeX Live";
  }
  zd::test::ScratchFolder project;
  std::string const root = project.path("thesis.tex");
  std::string const script = project.path("thesis.zdbuild");
  // The file ran, written to the working folder, is the proof that the script was executed, and
  // its text shows the environment it was given. The line sent to standard error has to turn up in
  // the log.
  zd::test::writeFile(script, "echo \"$ZENDRI_TEMPDIR $openout_any $(basename \"$ZENDRI_ROOTFILE\")\" > ran\necho to-stderr >&2\n");
  // Runs one build script step to its end and returns it for inspection. The consent is handed to
  // the job as a hash, apart from the parameters, and by default the script is the one lying
  // beside the root.
  auto run = [&](String const& consented, String const& buildScript = zd::TypesetParams::localBuildScriptReservedName()) {
    auto job = texdistJob({root}, [&](zd::TypesetParams& p) { p.setBuildScript(buildScript); });
    job->setConsentedBuildScriptHash(consented);
    auto step = std::make_shared<zd::CustomTypesetOperation>();
    step->safeInit(job);
    step->main();
    return step;
  };
  // No consent at all, the value used for a file that cannot be read, and a hash of something
  // else. The missing ran file shows that the script is turned down before it starts, not reported
  // as failed afterwards.
  for (String const& refusedHash : {String(), zd::typesetHashOfUnreadableFile(), String("0123abcd")}) {
    auto refused = run(refusedHash);
    EXPECT_EQ(refused->outcome()->status(), zd::TypesetOperationOutcomeStatusFailed) << refusedHash;
    EXPECT_FALSE(std::filesystem::exists(project.path("ran")));
  }

  auto allowed = run(zd::generateTypesetHashFromPath(String(script)));
  EXPECT_EQ(allowed->outcome()->status(), zd::TypesetOperationOutcomeStatusSucceeded);
  EXPECT_EQ(zd::test::readFile(project.path("ran")), ".zendritmp p thesis.tex\n");
  EXPECT_NE(allowed->outcome()->plainLog().fullText().getStdString().find("to-stderr"), std::string::npos);

  // Taken before the rewrite below, because the hash is computed from what the file holds at that
  // moment.
  String const consentedBefore = zd::generateTypesetHashFromPath(String(script));
  zd::test::writeFile(script, "exit 1\n"); // changed: the earlier consent no longer holds
  EXPECT_EQ(run(consentedBefore)->outcome()->status(), zd::TypesetOperationOutcomeStatusFailed);
  // With fresh consent the script does run, and its status 1 is a failure. An engine's status 1
  // after some output is not, so the two kinds of step judge the same number differently.
  auto failing = run(zd::generateTypesetHashFromPath(String(script)));
  EXPECT_EQ(failing->outcome()->status(), zd::TypesetOperationOutcomeStatusFailed);
  EXPECT_NE(failing->outcome()->plainLog().fullText().getStdString().find("status 1"), std::string::npos);
  EXPECT_EQ(failing->outcome()->failureReason(), "The build script thesis.zdbuild exited with status 1.");
  // The changed script would fail by itself with status 1, so the status alone could not show that
  // it was refused. The reason tells the two apart.
  EXPECT_NE(run(consentedBefore)->outcome()->failureReason().findSubstring("has not been allowed to run"), -1)
      << "a refused script says so";

  // A program the script calls that is not there: the shell's last words say which.
  zd::test::writeFile(script, "echo building\nzdnosuchtool thesis.tex\n");
  // The hash is taken again because the script has just been rewritten. 127 is the status a shell
  // gives for a command it cannot find.
  auto missing = run(zd::generateTypesetHashFromPath(String(script)));
  EXPECT_EQ(missing->outcome()->status(), zd::TypesetOperationOutcomeStatusFailed);
  std::string const said = missing->outcome()->failureReason().getStdString();
  EXPECT_EQ(said.rfind("The build script thesis.zdbuild exited with status 127: ", 0), 0u) << said;
  EXPECT_NE(said.find("zdnosuchtool: command not found"), std::string::npos) << said;

  // A script of the user's library, chosen by its name: no project consent is asked of it.
  String const library = zd::BuildScript::globalScriptsDirectory();
  // This script goes into the global scripts folder, not the scratch project, so nothing removes
  // it unless the test does so below.
  std::string const global = library.stringByAppendingPathComponent(String("audit-global.zdbuild")).getStdString();
  zd::test::writeFile(global, "echo global > ran-global\n");
  // The name is given without its extension and the consent is empty, yet the run must succeed. It
  // starts in the project folder, where ran-global is then found.
  auto chosen = run(String(), String("audit-global"));
  EXPECT_EQ(chosen->outcome()->status(), zd::TypesetOperationOutcomeStatusSucceeded)
      << chosen->outcome()->plainLog().fullText().getStdString();
  EXPECT_EQ(zd::test::readFile(project.path("ran-global")), "global\n");
  std::filesystem::remove(global);

  // With the script gone and no consent given, the reason speaks of a missing file and not of
  // permission, so existence is looked at first. This message carries the full path, where the one
  // for an exit status has the file name only.
  std::filesystem::remove(script);
  auto gone = run(String());
  EXPECT_EQ(gone->outcome()->status(), zd::TypesetOperationOutcomeStatusFailed);
  EXPECT_EQ(gone->outcome()->failureReason(), String("The build script ") + String(script) + String(" was not found."));
}

TEST(ExternalTypesetOperation, UserFoldersAreAddedForTexAndBibliographyTools) {
  if (!texdistHasTexLive()) {
    GTEST_SKIP() << "no TeX Live";
  }
  // The shared settings outlive this test, so the folders set here are cleared again at the end.
  auto const settings = zd::Settings::sharedSettings();
  // A comma separates the folders. Each later gets "//" appended, which makes the TeX tools search
  // its subfolders too, and the tilde must be expanded because no shell will do it.
  settings->setTexinputsPath(String("~/tex-a,/tex-b"));
  settings->setBibinputsPath(String("/bib-a"));
  settings->setBstinputsPath(String());
  zd::test::ScratchFolder project;
  auto job = texdistJob({project.path("thesis.tex")});
  auto const distribution = zd::TexliveDistributionManager::defaultManager()->activeDistribution();
  // Either custom folder may be empty, depending on the settings in force, so the expected values
  // below are put together to match.
  auto const custom = std::get<1>(zd::FileSystemManager::globalManager()->customTexIncludeDirectory());
  auto const bibtexFolder = std::get<1>(zd::FileSystemManager::globalManager()->customBibtexIncludeDirectory());

  zd::Environment environment;
  // Starting from an empty environment, TEXINPUTS begins with the distribution's own value,
  // followed by the user's folders in the order given and then the custom folder, if there is one.
  texdistStep<zd::PdflatexOperation>(job)->adjustEnvironmentDictionaryForTexTools(environment);
  String expected = distribution->texinputs() + String(":") + String("~/tex-a").stringByExpandingTilde() + String("//:/tex-b//");
  if (custom.length() > 0) {
    expected = expected + String(":") + custom + String("//");
  }
  EXPECT_EQ(environment.at(String("TEXINPUTS")), expected);

  // A value that is already present is kept and goes first: /own, then /bib-a//, then the custom
  // folder.
  zd::Environment bibliography{{String("BIBINPUTS"), String("/own")}};
  texdistStep<zd::BibtexOperation>(job, zd::BibliographyRun::defaultBibliographyRun())
      ->adjustEnvironmentDictionaryForBibtexTools(bibliography);
  String const tail = bibtexFolder.length() > 0 ? String(":") + bibtexFolder + String("//") : String();
  EXPECT_EQ(bibliography.at(String("BIBINPUTS")), String("/own:/bib-a//") + tail);
  // No style folder is set by the user, so only the custom folder can add something. With it the
  // value is the distribution's own plus the tail; without it the variable is present and empty.
  EXPECT_EQ(bibliography.at(String("BSTINPUTS")),
            bibtexFolder.length() > 0 ? distribution->bstinputs() + tail : String());
  settings->setTexinputsPath(String());
  settings->setBibinputsPath(String());
}

} // namespace
