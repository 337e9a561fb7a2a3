// The TeX log parser against real logs: small documents typeset at test time by pdflatex and
// xelatex with max_print_line=2048, each expected issue checked with its file and line, the
// same expectations held against the -file-line-error log of the same document (a second
// truth), and resuming from a kept state checked against the whole parse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/core/Data.h"
#include "common/system/FileUtilities.h"
#include "tests/core/CoreTestSupport.h"
#include "core/typeset/LatexLogParser.h"

namespace zd {
namespace {

// Runs real TeX engines on a table of small documents and checks what the log parser makes of
// their logs. The parameterized test picks a document by index, writes its files to a scratch
// folder for an engine it finds, runs that engine through the shell and parses main.log from a
// fresh state. The result is matched against the document's expected issues and missing files,
// then serves as the reference for a parse resumed from a state kept half way. The distribution's
// engines run once more with -file-line-error, in a second folder, against the same expectations.
struct CorpusExpectation {
  hxt::ETypesetIssueType type;
  char const* file; // the end of the issue's file ("" for any)
  // -1 means the parser found no line for the issue. It is compared like any other number, so it
  // is not a wildcard as the empty file name is.
  int64_t line;
  char const* text; // a part of the issue's text
};

struct CorpusDocument {
  char const* name;
  std::string main;
  // Path below the document's folder, then the file's text.
  std::vector<std::pair<std::string, std::string>> otherFiles;
  // Program names as the shell finds them, except "hxt-tex", which is looked up beside the test
  // binary.
  std::vector<char const*> engines;
  std::vector<CorpusExpectation> expected;
  // Full names with their extension, looked up exactly in the state's missingFiles; a missing font
  // is listed as its .tfm file.
  std::vector<char const*> missing;
};

std::string corpusDocument(std::string const& preamble, std::string const& body) {
  return "\\documentclass{article}\n" + preamble + "\\begin{document}\n" + body + "\\end{document}\n";
}

// "hxt-tex" is our own engine's tool, built beside the test binary with its formats.
std::vector<char const*> const kCorpusBoth = {"pdflatex", "xelatex", "hxt-tex"};
std::vector<char const*> const kCorpusPdf = {"pdflatex", "hxt-tex"};
// fontspec works only with the Unicode engines, so its documents cannot go to pdflatex.
std::vector<char const*> const kCorpusXe = {"xelatex"};
// Our engine prints 8-bit characters as ^^ notation and its hyperref driver raises no
// PDF-string warning: these documents are checked with the distribution's engines.
std::vector<char const*> const kCorpusTeXLive = {"pdflatex", "xelatex"};
std::vector<char const*> const kCorpusPdflatex = {"pdflatex"};

// Builds the whole table anew on each call. The test refers to a document by its index here, and
// the document's name becomes part of the test's name, so names must differ from each other and
// hold only letters, digits and '-'.
std::vector<CorpusDocument> corpusDocuments() {
  using T = hxt::ETypesetIssueType;
  T const E = hxt::kError, W = hxt::kWarning, B = hxt::kSplitHairs;
  return {
      {"undefined-control-sequence", corpusDocument("", "Text\n\\foo bar\n"), {}, kCorpusBoth,
       {{E, "main.tex", 4, "Undefined control sequence"}}, {}},
      {"environment-undefined", corpusDocument("", "Text\n\\begin{foo}x\\end{foo}\n"), {}, kCorpusBoth,
       {{E, "main.tex", 4, "LaTeX Error: Environment foo undefined"}}, {}},
      {"missing-package", corpusDocument("\\usepackage{nosuchpackagexyz}\n", "Text\n"), {}, kCorpusBoth,
       // TeX stops at the file-name prompt; its context is the line it read ahead to.
       {{E, "main.tex", -1, "File `nosuchpackagexyz.sty' not found"}, {E, "main.tex", 3, "Emergency stop"}},
       {"nosuchpackagexyz.sty"}},
      {"missing-input", corpusDocument("", "Text\n\\input{nosuchfilexyz}\n"), {}, kCorpusBoth,
       {{E, "main.tex", -1, "File `nosuchfilexyz.tex' not found"}, {E, "main.tex", 4, "Emergency stop"}},
       {"nosuchfilexyz.tex"}},
      {"missing-font", corpusDocument("", "Text\n\\font\\x=nosuchfontxyz at 12pt \\x y\n"), {}, kCorpusBoth,
       {{E, "main.tex", 4, "not loadable"}}, {"nosuchfontxyz.tfm"}},
      {"double-subscript", corpusDocument("", "Text\n$a_b_c$\n"), {}, kCorpusBoth, {{E, "main.tex", 4, "Double subscript"}}, {}},
      {"missing-dollar", corpusDocument("", "Text\nx^2\n"), {}, kCorpusBoth, {{E, "main.tex", 4, "Missing $ inserted"}}, {}},
      {"alignment-tab", corpusDocument("", "Text\na & b\n"), {}, kCorpusBoth,
       {{E, "main.tex", 4, "Misplaced alignment tab character"}}, {}},
      {"paragraph-ended", corpusDocument("", "Text\n\\textbf{abc\n\ndef}\n"), {}, kCorpusBoth,
       {{E, "main.tex", 6, "Paragraph ended before"}, {E, "main.tex", 6, "Too many }'s"}}, {}},
      {"bad-boxes",
       corpusDocument("", "Text\n\\hbox to 1cm{A very long line of text here}\n"
                          "\\parbox{1cm}{Supercalifragilisticexpialidocious}\n"),
       {}, kCorpusBoth, {{B, "main.tex", 4, "Overfull \\hbox"}, {B, "main.tex", 5, "Overfull \\hbox"}}, {}},
      {"undefined-references", corpusDocument("", "Text\nSee \\ref{nokey}.\n\\cite{nobib}\n"), {}, kCorpusBoth,
       {{W, "main.tex", 4, "Reference `nokey' on page 1 undefined"},
        {W, "main.tex", 5, "Citation `nobib' on page 1 undefined"},
        {W, "main.tex", -1, "There were undefined references"}},
       {}},
      {"nested-input-with-space-and-parenthesis",
       corpusDocument("", "Text\n\\input{\"my dir/chap (1)\"}\n\\undefinedmain\n"),
       {{"my dir/chap (1).tex", "Chapter text.\n\\input{\"my dir/inner\"}\n\\undefinedchap\n"},
        {"my dir/inner.tex", "Inner.\n\\undefinedinner\n"}},
       kCorpusBoth,
       {{E, "my dir/inner.tex", 2, "Undefined control sequence"},
        {E, "my dir/chap (1).tex", 3, "Undefined control sequence"},
        {E, "main.tex", 5, "Undefined control sequence"}},
       {}},
      {"latin1-input", corpusDocument("\\usepackage[latin1]{inputenc}\n", "caf\xe9 \\foo\n"), {}, kCorpusPdflatex,
       {{E, "main.tex", 4, "caf\u00e9 \\foo"}}, {}},
      {"expl3-fatal",
       corpusDocument("", "\\ExplSyntaxOn\n\\msg_new:nnn{my}{fatal}{Boom~here}\n\\msg_fatal:nn{my}{fatal}\n"), {}, kCorpusBoth,
       {{E, "main.tex", 5, "Boom here"}}, {}},
      {"hyperref", corpusDocument("\\usepackage{hyperref}\n", "\\section{A $x^2$}\n\\undefinedafterhyperref\n"), {},
       kCorpusTeXLive,
       {{W, "main.tex", 4, "Token not allowed in a PDF string"},
        {E, "main.tex", 5, "Undefined control sequence"}},
       {}},
      // (xelatex refuses inputenc before it reads the option.)
      {"error-inside-a-package", corpusDocument("\\usepackage[utf9]{inputenc}\n", "Text\n"), {}, kCorpusPdf,
       {{E, "main.tex", -1, "LaTeX Error: File `utf9.def' not found"}}, {"utf9.def"}},
      {"missing-bibliography", corpusDocument("", "Text\\cite{a}\n\\bibliographystyle{plain}\n\\bibliography{refs}\n"),
       {}, kCorpusBoth, {{W, "main.tex", 3, "Citation `a' on page 1 undefined"}}, {"main.bbl"}},
      {"fontspec", corpusDocument("\\usepackage{fontspec}\n", "Text\n\\undefinedfontspec\n"), {}, kCorpusXe,
       {{E, "main.tex", 5, "Undefined control sequence"}}, {}},
      {"fontspec-missing-font", corpusDocument("\\usepackage{fontspec}\n\\setmainfont{NoSuchFontXYZ}\n", "Text\n"), {},
       kCorpusXe, {{E, "main.tex", 4, "The font \"NoSuchFontXYZ\" cannot be found"}}, {}},
      {"too-many-braces", corpusDocument("", "Text\n}\n"), {}, kCorpusBoth, {{E, "main.tex", 4, "Too many }'s"}}, {}},
  };
}

// Finds the tool through the running binary's own path, which needs Linux's /proc. The result is
// empty if the link can't be read, or if the tool or its LaTeX format is absent; callers take the
// empty string as "not built".
std::string corpusOwnTool() {
  std::error_code error;
  auto folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  auto tool = folder / "hxt-tex";
  return !error && std::filesystem::exists(tool) && std::filesystem::exists(folder / "resources/formats/latex.dgst")
             ? tool.string()
             : std::string();
}

// Compares the text, since comparing two char pointers would compare addresses.
bool corpusIsOwnEngine(char const* engine) {
  return std::string(engine) == "hxt-tex";
}

bool corpusHasEngine(char const* engine) {
  if (corpusIsOwnEngine(engine)) {
    return !corpusOwnTool().empty();
  }
  // The shell's "command -v" exits with 0 only if it can resolve the name; its output is thrown
  // away.
  std::string command = std::string("command -v ") + engine + " > /dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Typesets the document in its own folder; returns the log's bytes.
std::string corpusTypeset(CorpusDocument const& document, std::string const& folder, char const* engine,
                          bool fileLineError) {
  test::writeFile(folder + "/main.tex", document.main);
  for (auto const& [name, text] : document.otherFiles) {
    test::writeFile(folder + "/" + name, text);
  }
  // max_print_line keeps TeX from breaking log lines at 79 characters, which would split messages
  // and file names. MKTEXTFM=0 stops the attempt to generate a missing font, so "missing-font"
  // fails at once. With standard input at /dev/null a prompt for a file name meets the end of
  // input instead of waiting, and timeout ends a run that hangs after 60 seconds. The folder
  // stands in single quotes, so its path must not contain one.
  std::string command = "cd '" + folder + "' && MKTEXTFM=0 max_print_line=2048 timeout 60 " + engine +
                        " -interaction=nonstopmode " + (fileLineError ? "-file-line-error " : "") +
                        "main.tex < /dev/null > /dev/null 2>&1";
  if (corpusIsOwnEngine(engine)) {
    // Replaces the whole command: this engine takes its format by name, and fileLineError has no
    // effect on it.
    command = "cd '" + folder + "' && timeout 60 '" + corpusOwnTool() + "' --interaction nonstopmode --fmt latex.dgst main.tex < /dev/null > /dev/null 2>&1";
  }
  (void)std::system(command.c_str());
  // The exit status is ignored because most of these documents are meant to fail; the log is the
  // result, and the test checks that the first one is not empty.
  return test::readFile(folder + "/main.log");
}

// A request maps a byte offset in the log to an id, and saved receives the states under those ids.
// With a start state the parse goes on from there, yet bytes must still be the log from its
// beginning.
std::shared_ptr<LatexLogParserState> corpusParse(std::string const& bytes, std::string const& folder,
                                                 std::map<uint64_t, uint64_t> requests = {},
                                                 std::map<uint64_t, std::shared_ptr<LatexLogParserState>>* saved = nullptr,
                                                 std::shared_ptr<LatexLogParserState> start = nullptr) {
  LatexLogParser parser;
  // Decoding also records how many bytes each code point took in the log, so that the parser can
  // count offsets in the log's own bytes.
  parser.logText = LatexLogParser::decodeLogBytes(bytes.data(), bytes.size(), &parser.codepointByteLengths);
  parser.projectDirectory = hxc::String(folder);
  // Parsing changes the state in place, so a copy is taken and the caller's kept state stays
  // usable.
  parser.state = start ? start->copy() : std::make_shared<LatexLogParserState>();
  parser.snapshotRequests = std::move(requests);
  parser.parse();
  if (saved) {
    *saved = parser.savedStates;
  }
  return parser.state;
}

// One line per issue, as "type file:line text", for the message of a failed expectation.
std::string corpusDescribe(std::shared_ptr<LatexLogParserState> const& state) {
  std::string text;
  for (auto const& issue : state->issues) {
    text += std::to_string(issue->type()) + " " + issue->file().getStdString() + ":" +
            std::to_string(issue->texLineNumber()) + " " + issue->text().getStdString() + "\n";
  }
  return text;
}

// Checks that the expected issues are among those found. Further issues and their order are not
// looked at, so a document need not list each follow-up error TeX reports.
void corpusCheck(CorpusDocument const& document, std::shared_ptr<LatexLogParserState> const& state, char const* what) {
  for (auto const& expected : document.expected) {
    bool found = false;
    for (auto const& issue : state->issues) {
      hxc::String file = issue->file().stringByDeletingPrefix("./");
      if (issue->type() == expected.type && file.hasSuffix(expected.file) && issue->texLineNumber() == expected.line &&
          issue->text().findSubstring(hxc::String(expected.text)) >= 0) {
        found = true;
        break;
      }
    }
    EXPECT_TRUE(found) << what << ": " << document.name << " lacks " << expected.text << " at " << expected.file << ":"
                       << expected.line << "\n"
                       << corpusDescribe(state);
  }
  for (auto const* missing : document.missing) {
    EXPECT_EQ(state->missingFiles.count(missing), 1u) << what << ": " << document.name << " lacks missing " << missing;
  }
}

class LatexLogCorpus : public ::testing::TestWithParam<size_t> {};

TEST_P(LatexLogCorpus, RealLogsGiveTheirIssues) {
  // This must be a copy: the table is a temporary that is gone at the end of the statement, and a
  // reference into it would dangle.
  auto const document = corpusDocuments()[GetParam()];
  for (auto const* engine : document.engines) {
    if (!corpusHasEngine(engine)) {
      if (corpusIsOwnEngine(engine)) {
        continue; // built only with the formats (cmake --build build --target hxt-tex zendri_formats)
      }
      // Leaves the whole test, so engines listed after the absent one are not run for this
      // document either.
      GTEST_SKIP() << engine << " is not installed";
    }
    // Two folders, because LaTeX reads a main.aux left by an earlier run, which could change the
    // warnings of the second one.
    test::ScratchFolder plain, lineErrors;
    auto log = corpusTypeset(document, plain.root(), engine, false);
    ASSERT_FALSE(log.empty()) << engine << " wrote no log for " << document.name;
    auto whole = corpusParse(log, plain.root());
    corpusCheck(document, whole, engine);
    // Resuming from a state kept half way equals the whole parse.
    std::map<uint64_t, std::shared_ptr<LatexLogParserState>> saved;
    // A byte offset. The prefix parsed next goes up to 200 bytes beyond it, or to the log's end:
    // for a log of 3000 bytes the request is at 1500 and the prefix has 1700 bytes.
    uint64_t middle = log.size() / 2;
    (void)corpusParse(log.substr(0, middle + 200 < log.size() ? middle + 200 : log.size()), plain.root(), {{middle, 1}},
                      &saved);
    // Without this check saved[1] would insert a null pointer, which corpusParse takes as "no
    // start"; the log would be parsed from its beginning and the comparison would prove nothing.
    ASSERT_EQ(saved.count(1), 1u);
    auto resumed = corpusParse(log, plain.root(), {}, nullptr, saved[1]);
    // Stops here on a difference, since the loop below indexes both lists with one counter.
    ASSERT_EQ(resumed->issues.size(), whole->issues.size()) << document.name;
    for (size_t i = 0; i < whole->issues.size(); ++i) {
      EXPECT_TRUE(*resumed->issues[i] == *whole->issues[i]);
    }
    EXPECT_EQ(resumed->missingFiles, whole->missingFiles);
    EXPECT_EQ(resumed->fileStack, whole->fileStack);
    // The second truth: the -file-line-error log of the same document names the same places.
    if (corpusIsOwnEngine(engine)) {
      continue; // our engine writes one form of log
    }
    auto fileLineLog = corpusTypeset(document, lineErrors.root(), engine, true);
    corpusCheck(document, corpusParse(fileLineLog, lineErrors.root()), (std::string(engine) + " -file-line-error").c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, LatexLogCorpus, ::testing::Range<size_t>(0, corpusDocuments().size()),
                         [](::testing::TestParamInfo<size_t> const& info) {
                           std::string name = corpusDocuments()[info.param].name;
                           // GoogleTest allows only letters, digits and underscores in a
                           // parameter's name: "missing-font" becomes "missing_font".
                           for (auto& c : name) {
                             if (c == '-') {
                               c = '_';
                             }
                           }
                           return name;
                         });

} // namespace
} // namespace zd
