// The syntax highlighter and completion: highlighting a 1 MB LaTeX text from scratch,
// re-highlighting it after one typed character (the editor's budget is a frame, 16 ms), and a
// completion query over the whole built-in command list.
//
// The text is the LaTeX kernel's own sources (base and tools folders of the installed TeX
// distribution) concatenated to 1 MB, or a generated article when they are not installed.
//
// Typical figures (8-core machine shared with other builds, load average near 22; CPU time):
// the whole megabyte from scratch 20-22 ms (about 48 MB/s); one typed character 21 us for the
// pass alone (about 10 characters stepped), 210 us with the edit of the text and of the state
// vector (moves of 4 and 8 MB, the document model's part); completion of \sec 6 us (7 items),
// of \t 9 us (134 items), of every environment after \begin{ 0.22 ms (126 copies sorted).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/system/AppFolders.h"
#include "core/editor/AutocompleteLookup.h"
#include "core/editor/AutocompleteManager.h"
#include "core/editor/HighlightStepper.h"

namespace {

constexpr size_t kEditorBenchTextSize = 1 << 20;

std::u32string const& editorBenchLatexText() {
  static std::u32string const text = [] {
    std::string bytes;
    std::vector<std::filesystem::path> files;
    for (char const* folder : {"/usr/share/texlive/texmf-dist/tex/latex/base", "/usr/share/texlive/texmf-dist/tex/latex/tools"}) {
      std::error_code error;
      for (auto const& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".tex" || entry.path().extension() == ".sty") {
          files.push_back(entry.path());
        }
      }
    }
    std::sort(files.begin(), files.end());
    while (bytes.size() < kEditorBenchTextSize) {
      size_t const before = bytes.size();
      for (auto const& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        bytes += content.str();
      }
      if (bytes.size() == before) {
        bytes += "\\section{Part}\nText with $x^2$ maths, \\textbf{bold} and % a comment\n"
                 "\\begin{verbatim}\nverbatim $ text\n\\end{verbatim}\n";
      }
    }
    bytes.resize(kEditorBenchTextSize);
    std::u32string decoded;
    decoded.reserve(bytes.size());
    for (unsigned char c : bytes) {
      decoded.push_back(c); // Latin-1: the sources are ASCII
    }
    return decoded;
  }();
  return text;
}

class EditorBenchText final : public zd::CodepointTextSource {
public:
  explicit EditorBenchText(std::u32string text) : _text(std::move(text)) {}
  [[nodiscard]] int64_t contentsLength() const override { return static_cast<int64_t>(_text.size()); }
  [[nodiscard]] char32_t characterAtIndex(int64_t index) const override {
    return index >= 0 && index < contentsLength() ? _text[static_cast<size_t>(index)] : 0;
  }
  [[nodiscard]] hxc::String substringWithRange(hxc::Range const& range) const override {
    hxc::String result;
    for (int64_t i = std::max<int64_t>(range.location, 0); i < range.rangeEnd() && i < contentsLength(); ++i) {
      result.appendCharacter(_text[static_cast<size_t>(i)]);
    }
    return result;
  }
  std::u32string& text() { return _text; }

private:
  std::u32string _text;
};

void BM_HighlightLatexMegabyteFromScratch(benchmark::State& state) {
  EditorBenchText const text(editorBenchLatexText());
  for (auto _ : state) {
    auto states = zd::highlightWholeText(text, zd::ZDHighlighterEngineLatex, zd::ZDHighlighterFileContext{});
    benchmark::DoNotOptimize(states.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kEditorBenchTextSize));
}
BENCHMARK(BM_HighlightLatexMegabyteFromScratch)->Unit(benchmark::kMillisecond);

// One character typed (then deleted again) at positions spread over the text; each iteration is
// one edit and its pass. With the argument 1 only the pass is timed; with 0 the edit of the text
// and of the state vector (the document model's part: two moves of megabytes) is timed too.
void BM_RehighlightAfterOneTypedCharacter(benchmark::State& state) {
  EditorBenchText text(editorBenchLatexText());
  zd::ZDHighlighterFileContext const context;
  std::vector<zd::ZDHighlightState> states =
      zd::highlightWholeText(text, zd::ZDHighlighterEngineLatex, context);
  int64_t position = 12345;
  bool inserted = false;
  int64_t stepped = 0;
  int64_t passes = 0;
  bool const passOnly = state.range(0) == 1;
  for (auto _ : state) {
    zd::HighlightPassResult result;
    hxc::Range dirty;
    if (passOnly) {
      state.PauseTiming();
    }
    if (!inserted) {
      position = (position * 7919 + 104729) % static_cast<int64_t>(text.text().size() - 1);
      text.text().insert(static_cast<size_t>(position), 1, U'x');
      dirty = zd::shiftHighlightStatesForEdit(states, hxc::Range(position, 0), 1);
    } else {
      text.text().erase(static_cast<size_t>(position), 1);
      dirty = zd::shiftHighlightStatesForEdit(states, hxc::Range(position, 1), 0);
    }
    if (passOnly) {
      state.ResumeTiming();
    }
    result = zd::updateHighlightStates(text, states, dirty, zd::ZDHighlighterEngineLatex, context);
    inserted = !inserted;
    stepped += static_cast<int64_t>(result.stepped.length);
    ++passes;
  }
  state.counters["characters_stepped_per_edit"] = passes > 0 ? static_cast<double>(stepped) / static_cast<double>(passes) : 0;
}
BENCHMARK(BM_RehighlightAfterOneTypedCharacter)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

std::shared_ptr<zd::AutocompleteManager> editorBenchManager() {
  static std::shared_ptr<zd::AutocompleteManager> const manager = [] {
    std::string folder = (std::filesystem::temp_directory_path() / "zd-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
      folder = std::filesystem::temp_directory_path().string();
    }
    auto store = zd::AutocompleteLookup::lookupForPath(hxc::String(folder + "/priority.db"));
    zd::BaseAutocompleteDatabase database;
    database.loadAutocompleteTable({hxc::pathForResourceFile("autocompleted_commands.txt")}, store, nullptr);
    auto made = std::make_shared<zd::AutocompleteManager>();
    made->safeInit(nullptr, database.container(), store);
    return made;
  }();
  return manager;
}

std::shared_ptr<zd::AutocompletePartial> editorBenchPartial(char const* typed) {
  EditorBenchText const text([typed] {
    std::u32string result;
    for (char const* c = typed; *c != 0; ++c) {
      result.push_back(static_cast<unsigned char>(*c));
    }
    return result;
  }());
  return zd::AutocompletePartial::createAutocompletePartial(text.contentsLength(), text);
}

// A command name (two bisections over the sorted list), every environment after \begin{ (the
// whole argument list copied and sorted) and a one-letter command name (a long run).
void BM_CompletionQueryOverCommandList(benchmark::State& state) {
  auto const manager = editorBenchManager();
  char const* typed[] = {"\\sec", "\\begin{", "\\t"};
  auto const partial = editorBenchPartial(typed[state.range(0)]);
  size_t found = 0;
  for (auto _ : state) {
    auto const answer = manager->suggestionsForPartialAtStage(partial, zd::AutocompleteItem::FirstStage);
    found = answer.size();
    benchmark::DoNotOptimize(answer.data());
  }
  state.counters["suggestions"] = static_cast<double>(found);
}
BENCHMARK(BM_CompletionQueryOverCommandList)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
