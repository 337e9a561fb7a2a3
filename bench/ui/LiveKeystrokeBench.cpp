// A keystroke through the program with live typesetting: the project window as the program's
// own start-up makes it (offscreen, a fresh home), with the editor, the parser and the live
// controller joined as `zendri` joins them. Keys are synthesised into the editor's text view at
// the end of a line of running text whose page the viewer shows (a letter, then Backspace, in
// turn), and two times are taken from the key:
// - repaint_*: the editor's text area painted again with the key in it;
// - live_*: a page the viewer shows painted with pixels different from before the key.
// Between keys the project settles (no live run underway, nothing left for the main thread), as
// when a person types at a steady pace. Figures are the median and the 95th percentile.
//
// The documents: the bundled example project, the article of about 2 MB that
// bench/ui/large-document.sh writes (35,000 lines, 822 sections; 762 pages with pdflatex, 795 with our engine), and the
// generated article of about sixty pages with the edit near its start (its first page).
//
// Run pinned to cores of its own, e.g. `taskset -c 2-7 build/zdui_bench --benchmark_filter=LiveKey`.
//
// Figures (December 2026, a shared machine at load 19-26, p50/p95 in ms), repaint then live page:
//                        before                       after
//   example project      10.7/21.0   106/180          6.8/10.8    101/135
//   2 MB document        274/555     495/797          34/54       102/144
//   article, near start  31/82       129/230          25/50       85/136
// What the keystroke cost on the main thread before, in the 2 MB document: every open text
// encoded for the engine's snapshot (about 40 % of it), the typeset log's text made again after
// every live run, the file's lines counted over the whole text, and the 8 MB text copied twice
// (for the parser's copy, then again when the insertion outgrew the copy). What is left: the
// page drawn on the main thread when the live page comes (about 20-40 ms for a page of this
// article) and the text copied once per key for the background parse.
//
// Later figures (December 2026, load 8-20, p50/p95 in ms), repaint then live page:
//                        before                       after
//   example project      2.5/8.3     74/111           2.4-6.0/8.4-11.0    55-88/87-131
//   2 MB document        35/62       99/151           12-15/18-32         53-55/67-82
//   article, near start  39/62       146/247          3.4-3.9/6.9-10.5    39-44/56-83
// What changed: a document of 200,000 characters and more is parsed again once typing pauses,
// not after every key (each parse shared the text, so the next key copied all 8 MB of it, and
// its results took the main thread); and a live run after an edit below the first page shown no
// longer repeats until a catch-up (the page above the run's first page kept its old revision,
// and each check asked for the same run again).
//
// Then (December 2026, load 6-10, p50/p95 of the repaint in ms, three runs each):
//                        before                       after
//   example project      4.5/11.0                     1.8-2.0/3.1-9.7
//   2 MB document        15.1/26.8                    3.3-4.2/4.6-11.1
// and at load 17 (two runs): example 2.5-3.1/6.7, 2 MB document 5.2/10.3-10.5.
// What changed: the editor's own document layout lays out only the lines a key changed (Qt's
// walked and repositioned every line after the edit, 8-10 ms of the key in the 2 MB document),
// and the highlight states follow an edit in a gap buffer instead of moving the 8 bytes a
// character after the caret (about 1 ms). What is left of a key in the 2 MB document (about
// 4 ms): the text model's copy of its text when a live snapshot shares it, the live
// controller's bookkeeping of the edit, and the line counts of the storage.
//
// Figures of the live page alone (December 2026, p50/p95 in ms; the same machine, before and
// after measured back to back):
//                        load 8-10                    load 12-14, six busy loops on the cores
//                        before       after           before       after
//   example project      60/107       24-27/44-52     144-148/206-216  31-43/53-102
//   2 MB document        63/94        28/40-52        165/224-237      38-45/97-103
//   article, near start  -            24-26/34-44     -                -
// What changed: the page drawn in the paint event reuses one surface and shows its pixels in
// place (a fresh bitmap and image copy per paint cost 14-22 ms, mostly the first touch of new
// memory; now about 2 ms); the font parameter tables (expl3's integer arrays, hundreds of
// thousands of entries) go into and out of a snapshot in blocks, not a virtual call per byte
// (about a third of a live run on the example); and the open document is encoded for the engine
// into one buffer (about 8 ms of each run on the 2 MB document). What is left of a live page:
// the engine's run, 8-15 ms on a quiet machine (restoring the state, the run, the saved states
// at the stopping points), about 2-4 ms of drawing per page shown, and under load the waits of
// the engine's thread and the main thread for a core.
// Before and after the round that kept the TeX Live route in a sandbox and the engine's lookups
// cheap (c8f9cd38 against c89a7f63, both builds run in turn on cores 2-7 of a shared machine at
// load 3-5, live page p50 in ms, two rounds each): example project 18.6/19.9 -> 20.4/19.8; 2 MB
// document 30.0/36.8 -> 36.2/32.2; article near its start 17.5/23.4 -> 24.7/21.8; article on its
// thirtieth page 30.1/34.2 -> 35.8/28.9: within the noise of the rounds.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QTextBlock>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/ui/LiveTypingRig.h"
#include "tests/engine/GeneratedArticle.h"

namespace {

using namespace std::chrono_literals;

double lkPercentile(std::vector<double> figures, double percent) {
  if (figures.empty()) {
    return 0.0;
  }
  std::sort(figures.begin(), figures.end());
  auto const rank = static_cast<size_t>(percent / 100.0 * static_cast<double>(figures.size()) + 0.999999);
  return figures[std::min(figures.size(), std::max<size_t>(rank, 1)) - 1];
}

// Types at the caret (a letter, then Backspace) and times each key to the editor's repaint and to
// the live page's changed pixels.
void lkTypeAndTime(benchmark::State& state, zdbench::LiveTypingRig& rig) {
  std::vector<double> repaint;
  std::vector<double> live;
  int missed = 0;
  bool letter = true;
  for (auto _ : state) {
    std::vector<QImage> const before = rig.shownPageImages();
    rig.watch.editorPainted = false;
    rig.watch.pagePainted = false;
    double repaintMs = -1;
    double liveMs = -1;
    auto const start = std::chrono::steady_clock::now();
    auto const since = [&start] {
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    if (letter) {
      rig.key(Qt::Key_Q, QStringLiteral("q"));
    } else {
      rig.key(Qt::Key_Backspace, QString());
    }
    letter = !letter;
    bool const shown = zdbench::waitFor(
        [&] {
          if (repaintMs < 0 && rig.watch.editorPainted) {
            repaintMs = since();
          }
          if (liveMs < 0 && rig.watch.pagePainted) {
            double const at = since();
            rig.watch.pagePainted = false;
            if (rig.shownPageImages() != before) {
              liveMs = at;
            }
          }
          return repaintMs >= 0 && liveMs >= 0;
        },
        60s);
    if (!shown) {
      ++missed;
    }
    state.SetIterationTime(std::max(liveMs, 0.0) / 1000.0);
    if (repaintMs >= 0) {
      repaint.push_back(repaintMs);
    }
    if (liveMs >= 0) {
      live.push_back(liveMs);
    }
    state.PauseTiming();
    (void)rig.settle();
    state.ResumeTiming();
  }
  state.counters["repaint_p50_ms"] = lkPercentile(repaint, 50);
  state.counters["repaint_p95_ms"] = lkPercentile(repaint, 95);
  state.counters["live_p50_ms"] = lkPercentile(live, 50);
  state.counters["live_p95_ms"] = lkPercentile(live, 95);
  state.counters["missed"] = missed;
  state.counters["pages"] = static_cast<double>(rig.shownPages());
}

// The document written into the rig's home (its root's path; empty when it could not be made),
// opened, settled, and typed into at the line found at that fraction of its lines.
void lkRun(benchmark::State& state, std::function<std::string(zdbench::LiveTypingRig&)> const& write, double fractionOfLines) {
  zdbench::LiveTypingRig rig;
  std::string const root = rig.problem.empty() ? write(rig) : std::string();
  if (root.empty()) {
    state.SkipWithError(rig.problem.empty() ? "the document was not written" : rig.problem.c_str());
    return;
  }
  if (!rig.open(root) || !rig.settle()) {
    state.SkipWithError(rig.problem.empty() ? "the project did not settle" : rig.problem.c_str());
    return;
  }
  int const lines = rig.text->document()->blockCount();
  int const line = rig.runningLine(static_cast<int>(fractionOfLines * lines));
  if (line < 0 || !rig.placeCaret(line)) {
    state.SkipWithError("no line to type on");
    return;
  }
  state.counters["line"] = line;
  lkTypeAndTime(state, rig);
}

void BM_LiveKeyExampleProject(benchmark::State& state) {
  lkRun(
      state,
      [](zdbench::LiveTypingRig& rig) {
        auto const copy = std::filesystem::path(rig.folder("example"));
        std::error_code error;
        std::filesystem::copy(zdbench::sourceRoot() / "examples" / "project", copy, std::filesystem::copy_options::recursive,
                              error);
        return error ? std::string() : (copy / "main.tex").string();
      },
      0.0);
}

void BM_LiveKeyLargeDocument(benchmark::State& state) {
  lkRun(
      state,
      [](zdbench::LiveTypingRig& rig) {
        std::string const path = rig.folder("large/large.tex");
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::string const command =
            "'" + (zdbench::sourceRoot() / "bench" / "ui" / "large-document.sh").string() + "' '" + path + "'";
        return std::system(command.c_str()) == 0 ? path : std::string();
      },
      0.5);
}

// The generated 65-page article, written into the rig's folder.
std::string lkArticle(zdbench::LiveTypingRig& rig) {
  std::string const path = rig.folder("article/article.tex");
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << hxt::test::generatedArticle(53);
  return path;
}

void BM_LiveKeyArticleNearItsStart(benchmark::State& state) { lkRun(state, lkArticle, 0.01); }

// The same article typed into on its thirtieth page (half way through its lines).
void BM_LiveKeyArticleOnPage30(benchmark::State& state) { lkRun(state, lkArticle, 0.5); }

} // namespace

BENCHMARK(BM_LiveKeyExampleProject)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveKeyLargeDocument)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveKeyArticleNearItsStart)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveKeyArticleOnPage30)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
