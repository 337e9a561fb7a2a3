// The highlighter's stepping protocol: where a pass starts and stops after an edit, and a
// differential test over the installed LaTeX base and tools sources: after random edits the
// incremental pass gives exactly the states of a full pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/core/editor/EditableTextSource.h"
#include "tests/core/editor/HighlighterTestSupport.h"

namespace zd {
namespace {

using test::EditableTextSource;

// A document as the model keeps it: the text and one state per character.
struct SteppedDocument {
  EditableTextSource text;
  std::vector<ZDHighlightState> states;
  uint8_t engine = ZDHighlighterEngineLatex;
  ZDHighlighterFileContext context;

  SteppedDocument(std::u32string initial, uint8_t documentEngine, bool knitr = false)
      : text(std::move(initial)), engine(documentEngine) {
    context.recogniseKnitrChunks = knitr;
    (void)updateHighlightStates(text, states, hxc::Range(0, text.text().size()), engine, context);
  }

  HighlightPassResult edit(int64_t location, int64_t length, std::u32string const& replacement) {
    text.replace(location, length, replacement);
    hxc::Range const dirty = shiftHighlightStatesForEdit(states, hxc::Range(location, static_cast<uint64_t>(length)),
                                                         replacement.size());
    return updateHighlightStates(text, states, dirty, engine, context);
  }

  [[nodiscard]] std::vector<ZDHighlightState> fullPass() const { return highlightWholeText(text, engine, context); }
};

// The first index at which two state lists differ, or -1.
int64_t stepperFirstDifference(std::vector<ZDHighlightState> const& a, std::vector<ZDHighlightState> const& b) {
  if (a.size() != b.size()) {
    return static_cast<int64_t>(std::min(a.size(), b.size()));
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) {
      return static_cast<int64_t>(i);
    }
  }
  return -1;
}

TEST(HighlightStepper, EmptyTextStepsNothing) {
  SteppedDocument document(U"", ZDHighlighterEngineLatex);
  EXPECT_TRUE(document.states.empty());
  auto const result = updateHighlightStates(document.text, document.states, hxc::Range(0, 0), 1, document.context);
  EXPECT_EQ(result.stepped.length, 0u);
}

TEST(HighlightStepper, ClosingTheBraceOfAVerbatimSwitchRestartsAtItsBackslash) {
  SteppedDocument document(U"ab \\begin{verbatim\nx $y$\n\\end{verbatim} z", ZDHighlighterEngineLatex);
  EXPECT_EQ(highlightMode(document.states[20]), ZDHighlighterEngineLatex);
  auto const result = document.edit(18, 0, U"}");
  EXPECT_EQ(result.stepped.location, 3);
  EXPECT_EQ(highlightMode(document.states[20]), ZDHighlighterEngineVerbatim);
  EXPECT_EQ(highlightClass(document.states[23]), ZDEditorSyntaxClassPlain); // the "$" of the body
  EXPECT_EQ(highlightMode(document.states.back()), ZDHighlighterEngineLatex);
  EXPECT_EQ(stepperFirstDifference(document.states, document.fullPass()), -1);
}

TEST(HighlightStepper, WhereAPassStarts) {
  // Inside a verbatim body: at the backslash that opened it.
  SteppedDocument verbatim(U"x\\begin{verbatim}abcdef\\end{verbatim}", ZDHighlighterEngineLatex);
  EXPECT_EQ(verbatim.edit(20, 0, U"q").stepped.location, 1);
  // Inside a comment or maths: at the edit itself.
  SteppedDocument comment(U"\\foo % a comment", ZDHighlighterEngineLatex);
  EXPECT_EQ(comment.edit(10, 0, U"q").stepped.location, 10);
  SteppedDocument maths(U"\\foo $a+b$", ZDHighlighterEngineLatex);
  EXPECT_EQ(maths.edit(7, 0, U"q").stepped.location, 7);
  // In text: at the nearest backslash among the 100 characters before the edit.
  std::u32string near = U"\\foo{" + std::u32string(50, U'a');
  SteppedDocument nearDocument(near, ZDHighlighterEngineLatex);
  EXPECT_EQ(nearDocument.edit(static_cast<int64_t>(near.size()), 0, U"b").stepped.location, 0);
  std::u32string far = U"\\foo{" + std::u32string(120, U'a');
  SteppedDocument farDocument(far, ZDHighlighterEngineLatex);
  EXPECT_EQ(farDocument.edit(static_cast<int64_t>(far.size()), 0, U"b").stepped.location,
            static_cast<int64_t>(far.size()));
}

TEST(HighlightStepper, AOneCharacterEditStopsAtTheFirstUnchangedState) {
  SteppedDocument document(U"hello world, plain text", ZDHighlighterEngineLatex);
  auto const result = document.edit(3, 0, U"x");
  EXPECT_EQ(result.stepped, hxc::Range(3, 2));
  // A dollar sign turns the rest into maths: the pass runs to the end.
  auto const maths = document.edit(5, 0, U"$");
  EXPECT_EQ(maths.stepped.rangeEnd(), static_cast<int64_t>(document.text.text().size()));
}

TEST(HighlightStepper, CompletionTypeFollowsTheCompletionFlag) {
  SteppedDocument document(U"\\sec %c", ZDHighlighterEngineLatex);
  EXPECT_EQ(latexCompletionTypeAtIndex(document.states, 2, 1), 1);
  EXPECT_EQ(latexCompletionTypeAtIndex(document.states, 6, 1), 0);
  EXPECT_EQ(latexCompletionTypeAtIndex(document.states, 99, 1), 0); // clamped to the last character
  EXPECT_EQ(latexCompletionTypeAtIndex(std::vector<ZDHighlightState>{}, 0, ZDHighlighterEngineLatex), 1);
  EXPECT_EQ(latexCompletionTypeAtIndex(std::vector<ZDHighlightState>{}, 0, ZDHighlighterEngineBibtex), 0);
}

// Steps that read ahead without marking what follows: completing what they look for after them
// re-steps them, so the incremental pass still equals a full one.
TEST(HighlightStepper, EditsInsideALookAheadReachTheStepThatReadIt) {
  struct LookAheadCase {
    char32_t const* text;
    uint8_t engine;
    bool knitr;
    int64_t at;
    char32_t const* insert;
  };
  LookAheadCase const cases[] = {
      // Completing "\end{python}" ends the environment from its backslash.
      {U"\\begin{python}\nx = 1\n\\end{pytho\nmore $x$", ZDHighlighterEngineLatex, false, 30, U"n}"},
      {U"\\begin{python}\nx = 1\n\\end{python\nmore $x$", ZDHighlighterEngineLatex, false, 31, U"}"},
      // A Python keyword decided at the first letter of a word.
      {U"x = ifo + 1", ZDHighlighterEnginePython, false, 5, U"x"},
      {U"x = ixo + 1", ZDHighlighterEnginePython, false, 5, U"f"},
      // A backslash in parenthesis maths is a command when a ")" follows.
      {U"\\(a\\ b", ZDHighlighterEngineLatex, false, 4, U")"},
      // A knitr header is recognised once its closer is typed.
      {U"<<echo=TRUE>>\nx\n@\n$a$", ZDHighlighterEngineLatex, true, 13, U"="},
      // Lua block comment closers.
      {U"\\begin{luacode}--[[a]]-\nx\\end{luacode}$y$", ZDHighlighterEngineLatex, false, 23, U"-"},
  };
  for (auto const& c : cases) {
    SteppedDocument document(c.text, c.engine, c.knitr);
    (void)document.edit(c.at, 0, c.insert);
    EXPECT_EQ(stepperFirstDifference(document.states, document.fullPass()), -1) << "case inserting at " << c.at;
  }
}

// ---- Differential test over the installed LaTeX sources ----

// The text as the document model holds it: a String read from its array, one byte a character
// when every code point allows, UTF-32 otherwise.
class HeldTextSource final : public CodepointTextSource {
public:
  explicit HeldTextSource(std::u32string const& text) {
    hxc::String decoded;
    for (char32_t const c : text) {
      decoded.appendCharacter(c);
    }
    // From UTF-8, as a file is read: the hint then holds it one byte a character where it can.
    std::string const utf8 = decoded.getStdString();
    _text = hxc::String::stringFromBytesWithEncoding(utf8.data(), utf8.size(), hxc::Encoding::UTF8).first;
    _text.hint(hxc::String::RandomAccess);
  }
  [[nodiscard]] int64_t contentsLength() const override { return static_cast<int64_t>(_text.length()); }
  [[nodiscard]] char32_t characterAtIndex(int64_t index) const override {
    return index < 0 ? 0 : _text.at(static_cast<uint64_t>(index));
  }
  [[nodiscard]] hxc::String substringWithRange(hxc::Range const& range) const override {
    return _text.substring(static_cast<uint64_t>(range.location), range.length);
  }
  [[nodiscard]] hxc::CodepointArray heldCodepoints() const override { return _text.heldRandomAccessArray(); }
  [[nodiscard]] bool heldOneByte() const { return _text.heldRandomAccessArray().narrow() != nullptr; }

private:
  hxc::String _text;
};

std::u32string stepperDecodeSource(std::string const& bytes) {
  auto decoded = hxc::String::stringFromBytesWithEncoding(bytes.data(), bytes.size(), hxc::Encoding::UTF8);
  if (!decoded.second) {
    decoded = hxc::String::stringFromBytesWithEncoding(bytes.data(), bytes.size(), hxc::Encoding::ISOLatin1);
  }
  std::u32string text;
  decoded.first.iterateOverCodepoints(hxc::Range(0, decoded.first.length()), [&](uint64_t, char32_t c) {
    text.push_back(c);
    return true;
  });
  return text;
}

std::vector<std::filesystem::path> stepperInstalledLatexSources() {
  std::vector<std::filesystem::path> files;
  for (char const* folder : {"/usr/share/texlive/texmf-dist/tex/latex/base", "/usr/share/texlive/texmf-dist/tex/latex/tools"}) {
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator(folder, error)) {
      auto const extension = entry.path().extension();
      if (entry.is_regular_file() && (extension == ".tex" || extension == ".sty")) {
        files.push_back(entry.path());
      }
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Text pieces that open and close the constructs the highlighter tracks.
std::vector<std::u32string> const& highlightEditPieces() {
  static std::vector<std::u32string> const pieces = {
      U"\\", U"{", U"}", U"$", U"%", U"\n", U"x", U" ", U"(", U")", U"|", U"\\begin{verbatim}", U"\\end{verbatim}",
      U"\\verb|", U"\\verb", U"\\(", U"\\)", U"\\begin{python}", U"\\end{python}", U"\\begin{comment}",
      U"\\end{comment}", U"\\lstinline{", U"\\Sexpr{", U"\\mintinline{c}{", U"\\path|", U"begin{verbatim}",
      U"\xE9", U"\U0002005C", U"\"", U"'", U"#", U"--[[", U"]]--", U"\\begin{luacode}", U"\\end{luacode}",
      U"@\n", U"<<a>>=", U"e", U"if", U"\\begin{minted}{python}", U"\\end{minted}"};
  return pieces;
}

// With checkWindow, also checks that a pass starts at most one window before the run of
// continuation characters it walked back over (the backslash search of LaTeX text; in R-woven
// documents and code the look-ahead of the step before the edit may add up to another window).
void stepperRunRandomEdits(SteppedDocument& document, std::mt19937& random, int edits, std::string const& label,
                    bool checkWindow) {
  for (int edit = 0; edit < edits; ++edit) {
    auto const length = static_cast<int64_t>(document.text.text().size());
    std::uniform_int_distribution<int64_t> position(0, length);
    int64_t at = position(random);
    // Half the edits land right after a backslash, where the switches are decided.
    if (random() % 2 == 0) {
      auto const found = document.text.text().find(U'\\', static_cast<size_t>(at));
      if (found != std::u32string::npos) {
        at = static_cast<int64_t>(found) + 1 + static_cast<int64_t>(random() % 16);
        at = std::min(at, length);
      }
    }
    int64_t const removable = std::min<int64_t>(length - at, 20);
    int64_t const removed = random() % 3 == 0 ? static_cast<int64_t>(random() % static_cast<uint64_t>(removable + 1)) : 0;
    auto const& pieces = highlightEditPieces();
    std::u32string const inserted = random() % 4 == 0 && removed > 0 ? U"" : pieces[random() % pieces.size()];
    HighlightPassResult const result = document.edit(at, removed, inserted);
    std::vector<ZDHighlightState> const full = document.fullPass();
    int64_t const difference = stepperFirstDifference(document.states, full);
    ASSERT_EQ(difference, -1) << label << ": edit " << edit << " at " << at << " removing " << removed
                              << " characters";
    // Before the edit the pass re-steps at most a window's length beyond the run of characters
    // whose state hangs on an earlier decision.
    if (checkWindow) {
      ASSERT_GE(result.stepped.location, result.continuationStart - kZDHighlightLookaroundSize) << label;
    }
    ASSERT_LE(result.continuationStart, at) << label;
  }
}

TEST(HighlightStepperCorpus, IncrementalPassesEqualFullPassesOverInstalledLatexSources) {
  auto const files = stepperInstalledLatexSources();
  if (files.empty()) {
    GTEST_SKIP() << "the LaTeX base and tools sources are not installed";
  }
  EXPECT_GT(files.size(), 50u);
  uint32_t seed = 1;
  for (auto const& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    SteppedDocument document(stepperDecodeSource(bytes.str()), ZDHighlighterEngineLatex);
    ASSERT_EQ(stepperFirstDifference(document.states, document.fullPass()), -1) << file;
    // Read from the text's own array, one byte or four a character, the states are the same.
    for (bool const wide : {false, true}) {
      std::u32string text = document.text.text();
      if (wide) {
        text += U"\U0001D518";
      }
      HeldTextSource const held(text);
      ASSERT_EQ(held.heldOneByte(), !wide && !text.empty() && std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x100; }));
      std::vector<ZDHighlightState> expected = highlightWholeText(EditableTextSource(text), ZDHighlighterEngineLatex,
                                                                  ZDHighlighterFileContext{});
      ASSERT_EQ(stepperFirstDifference(highlightWholeText(held, ZDHighlighterEngineLatex, ZDHighlighterFileContext{}),
                                       expected), -1) << file << (wide ? " (UTF-32)" : "");
      std::vector<ZDHighlightState> stepped;
      (void)updateHighlightStates(held, stepped, hxc::Range(0, text.size()), ZDHighlighterEngineLatex,
                                  ZDHighlighterFileContext{});
      ASSERT_EQ(stepperFirstDifference(stepped, expected), -1) << file << (wide ? " (UTF-32)" : "");
    }
    std::mt19937 random(seed++);
    stepperRunRandomEdits(document, random, 10, file.filename().string(), true);
  }
}

TEST(HighlightStepperCorpus, IncrementalPassesEqualFullPassesInEveryMode) {
  std::u32string const sample =
      U"\\documentclass{article}\n% comment $x$\n\\begin{document}\nText $a^2$ and \\(b\\) and \\verb|v%|.\n"
      U"\\begin{python}\nimport os\nx = 'a' # c\nif x: print(\"s\\\"\")\n\\end{python}\n"
      U"\\begin{luacode}\n--[[ block ]]--\nfunction f() return 1 end\n\\end{luacode}\n"
      U"\\begin{code}\n{- c -} data T = T\n\\end{code}\n\\Sexpr{1+2} \\lstinline[a]{b} \\mintinline{c}{d}\n"
      U"<<echo=TRUE>>=\nsummary(x)\n@\n\\begin{verbatim}\n\\end{verbatim}\n\\end{document}\n";
  struct EngineCase {
    uint8_t engine;
    bool knitr;
  };
  EngineCase const engines[] = {{1, false}, {1, true}, {2, false}, {3, false}, {4, false}, {5, false}, {0, false}};
  uint32_t seed = 100;
  for (auto const& engineCase : engines) {
    SteppedDocument document(sample, engineCase.engine, engineCase.knitr);
    std::mt19937 random(seed++);
    stepperRunRandomEdits(document, random, 300, "engine " + std::to_string(engineCase.engine), false);
  }
}

} // namespace
} // namespace zd
