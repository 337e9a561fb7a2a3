// Live typesetting end to end, through the hxt-live tool built beside the test binary:
// - runs that start from the snapshot at a line of the main file and go on to the end ship the
//   very pages (as page nodes) of the straight run, for the LaTeX corpus documents and the plain
//   story; so do runs from the snapshot before an edited line, merged into the old document,
//   against a straight run over the edited source;
// - a scripted series of edits spread over a sixty-page article: after each, the merged document
//   shows what a straight run over the same source shows, and the saved states the context keeps
//   stay within its thinning rule;
// - an edit that makes the document loop for ever ends its run, and the next edit typesets again;
// - the tool's refusals.
// The optimised build checks every line of every document; the sanitizers' Debug build a few
// documents at a stride (a LaTeX run there is some ten times slower). The checking is spread
// over test cases (the tool's --shard), each a process of its own, so that a parallel run
// spreads the long documents and the script: a document's checked lines in shares of up to two
// dozen, the script in runs of ten consecutive edits, each over the source the edits before it
// made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/GeneratedArticle.h"
#include "tests/engine/PageComparison.h"
#include "tex/host/LiveTypesetContext.h"

namespace hxt::test {
namespace {

#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
constexpr bool kOptimisedBuild = true;
#else
constexpr bool kOptimisedBuild = false;
#endif

std::filesystem::path testsFolder() {
  return hxc::test::testDataFolder().parent_path();
}

std::string live(std::string const& arguments) {
  return "timeout 900 " + shellQuoted(builtTool("hxt-live").string()) + " " + arguments;
}

std::string format(std::string const& name) {
  return shellQuoted((builtTool("resources") / "formats" / name).string());
}

// Every how many lines a snapshot is taken.
constexpr size_t kLiveCheckStep = kOptimisedBuild ? 1 : 5;
// At most how many checked lines one share of a document's checking takes (each share also
// typesets the whole document a few times, so shares are not made smaller than they need be).
constexpr size_t kLiveLinesPerShard = 24;

struct CheckedDocument {
  std::string name;     // the job
  std::string folder;   // below tests/: where it and its assets are
  std::string format;   // latex.dgst or plain.dgst
  bool inSanitizers;    // also checked in the sanitizers' build
  size_t shard = 0;     // which share of the checked lines this case checks
  size_t shards = 1;    // of how many
};

void PrintTo(CheckedDocument const& document, std::ostream* out) {
  *out << document.name << " " << document.shard << "/" << document.shards;
}

// The document's checking in as few shares of at most kLiveLinesPerShard checked lines as hold it.
void addLiveDocumentShards(std::vector<CheckedDocument>& documents, CheckedDocument document,
                           std::filesystem::path const& file) {
  std::ifstream in(file);
  size_t lines = 0;
  for (std::string line; std::getline(in, line);) {
    ++lines;
  }
  size_t const checked = (lines + kLiveCheckStep - 1) / kLiveCheckStep;
  document.shards = std::max<size_t>(1, (checked + kLiveLinesPerShard - 1) / kLiveLinesPerShard);
  for (size_t shard = 0; shard < document.shards; ++shard) {
    document.shard = shard;
    documents.push_back(document);
  }
}

std::vector<CheckedDocument> checkedDocuments() {
  std::vector<CheckedDocument> documents;
  addLiveDocumentShards(documents, {"story", "../examples/plain", "plain.dgst", true},
                        testsFolder() / "../examples/plain" / "story.tex");
  std::filesystem::path const corpus = testsFolder() / "engine" / "latex-documents";
  std::vector<std::string> names;
  std::error_code error;
  for (auto const& entry : std::filesystem::directory_iterator(corpus, error)) {
    if (entry.path().extension() == ".tex") {
      names.push_back(entry.path().stem().string());
    }
  }
  std::sort(names.begin(), names.end());
  for (std::string const& name : names) {
    std::ifstream in(corpus / (name + ".tex"));
    std::string first;
    std::getline(in, first);
    if (first.find("engine: unicode") != std::string::npos) {
      continue; // Unicode documents need the system's fonts; the LaTeX ones cover the path
    }
    bool const representative = name == "article-structure" || name == "book-twoside";
    if (!kOptimisedBuild && !representative) {
      continue; // checked in the optimised build only: no entry that would start only to skip
    }
    addLiveDocumentShards(documents, {name, "engine/latex-documents", "latex.dgst", representative},
                          corpus / (name + ".tex"));
  }
  return documents;
}

class LiveTypesettingDocuments : public ::testing::TestWithParam<CheckedDocument> {};

TEST_P(LiveTypesettingDocuments, RunsFromSnapshotsAndAfterEditsShipTheStraightRunsPages) {
  CheckedDocument const& document = GetParam();
  if (!kOptimisedBuild && !document.inSanitizers) {
    GTEST_SKIP() << "checked in the optimised build only";
  }
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("doc");
  std::filesystem::create_directories(folder);
  std::filesystem::path const source = testsFolder() / document.folder;
  std::filesystem::copy_file(source / (document.name + ".tex"), folder / (document.name + ".tex"));
  std::error_code error;
  for (auto const& entry : std::filesystem::directory_iterator(source / "assets", error)) {
    std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
  }
  PeerRun const run = runPeer("cd " + shellQuoted(folder.string()) + " && " +
                              live("--fmt " + format(document.format) + " --check-lines " +
                                   std::to_string(kLiveCheckStep) + " --check-edits --shard " +
                                   std::to_string(document.shard) + "/" + std::to_string(document.shards) +
                                   " " + document.name + ".tex"));
  EXPECT_EQ(run.status, 0) << run.output;
  std::smatch counts;
  ASSERT_TRUE(std::regex_search(run.output, counts,
                                std::regex("checked ([0-9]+) snapshots and ([0-9]+) edits, 0 differences")))
      << run.output;
  EXPECT_GT(std::stoi(counts[1]), 2) << run.output;
  // A share of a document may hold no line whose edit can be checked (one the main loop stood
  // on the line before); a whole document holds some.
  if (document.shards == 1) {
    EXPECT_GT(std::stoi(counts[2]), 0) << run.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, LiveTypesettingDocuments, ::testing::ValuesIn(checkedDocuments()),
                         [](auto const& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           if (info.param.shards > 1) {
                             name += "_" + std::to_string(info.param.shard + 1) + "of" +
                                     std::to_string(info.param.shards);
                           }
                           return name;
                         });

// The article's lines of running text (not commands), so that every edit changes a paragraph.
std::vector<size_t> paragraphLines(std::string const& article) {
  std::vector<size_t> lines;
  size_t number = 1;
  size_t start = 0;
  while (start < article.size()) {
    size_t const end = article.find('\n', start);
    std::string const line = article.substr(start, end - start);
    if (line.size() > 20 && line[0] >= 'a' && line[0] <= 'z' && line.find('\\') == std::string::npos) {
      lines.push_back(number);
    }
    ++number;
    start = end == std::string::npos ? article.size() : end + 1;
  }
  return lines;
}

// Each case takes one of kLiveScriptShards runs of consecutive edits of the script.
constexpr int kLiveScriptShards = kOptimisedBuild ? 5 : 1;

class LiveTypesettingScriptedEdits : public ::testing::TestWithParam<int> {};

TEST_P(LiveTypesettingScriptedEdits, OverASixtyPageArticleMatchStraightRunsAndStatesStayThinned) {
  int const shard = GetParam();
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("article");
  std::filesystem::create_directories(folder);
  std::string const article = generatedArticle(53);
  std::ofstream(folder / "article.tex") << article;
  std::vector<size_t> const candidates = paragraphLines(article);
  ASSERT_GT(candidates.size(), 100u);
  // Spread over the document, now forwards, now back: a word typed, a line inserted, a line
  // deleted, a letter changed.
  int const count = kOptimisedBuild ? 50 : 4;
  std::ofstream script(folder / "edits.txt");
  size_t lineCount = static_cast<size_t>(std::count(article.begin(), article.end(), '\n'));
  for (int index = 0; index < count; ++index) {
    // Clear of the end, which the deletions before may have moved up.
    size_t const line = std::min(candidates[(static_cast<size_t>(index) * 7919) % candidates.size()],
                                 lineCount - 20);
    switch (index % 4) {
    case 0:
      script << "line " << line << ": replace garden river stone edited " << index << " here.\n";
      break;
    case 1:
      script << "line " << line << ": insert Inserted words number " << index << " stand here.\n";
      ++lineCount;
      break;
    case 2:
      script << "line " << line << ": delete\n";
      --lineCount;
      break;
    default:
      script << "line " << line << ": replace x\n";
      break;
    }
  }
  script.close();
  PeerRun const run = runPeer("cd " + shellQuoted(folder.string()) + " && " +
                              live("--fmt " + format("latex.dgst") + " --verify --no-pdf --shard " +
                                   std::to_string(shard) + "/" + std::to_string(kLiveScriptShards) +
                                   " --edits edits.txt article.tex"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("differs"), std::string::npos) << run.output;
  int const first = count * shard / kLiveScriptShards;
  int const last = count * (shard + 1) / kLiveScriptShards;
  EXPECT_NE(run.output.find("verified " + std::to_string(last - first) + " of " + std::to_string(count) + " edits"),
            std::string::npos)
      << run.output;
  // After an edit at line E the context keeps at most one state per band of distances
  // 2^k .. 2^(k+1) - 1 before E, and line 0's: never more than log2(lines) + 2. The run after
  // the edit then adds at most the spread snapshots of the file's grid that it passes.
  size_t const bound = static_cast<size_t>(std::log2(double(lineCount))) + 2 +
                       hxt::LiveTypesetContext::spreadSnapshotLines(lineCount, 0).size();
  std::regex const edit("edit ([0-9]+): line [0-9]+: [0-9.]+ ms, [^,]+, [0-9]+ pages shipped, ([0-9]+) saved states");
  int seen = 0;
  for (std::sregex_iterator it(run.output.begin(), run.output.end(), edit), end; it != end; ++it) {
    ++seen;
    EXPECT_EQ(std::stoi((*it)[1]), first + seen) << (*it)[0];
    EXPECT_LE(static_cast<size_t>(std::stoul((*it)[2])), bound) << (*it)[0];
  }
  EXPECT_EQ(seen, last - first) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Article, LiveTypesettingScriptedEdits, ::testing::Range(0, kLiveScriptShards),
                         [](auto const& info) {
                           return std::to_string(info.param + 1) + "of" + std::to_string(kLiveScriptShards);
                         });

TEST(LiveTypesetting, WritesTheMergedDocumentAfterEachEdit) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("story");
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(testsFolder().parent_path() / "examples" / "plain" / "story.tex", folder / "story.tex");
  std::ofstream(folder / "edits.txt") << "# two edits\nline 20: insert A new line of the story.\n\nline 30 page 2: delete\n";
  PeerRun const run = runPeer("cd " + shellQuoted(folder.string()) + " && " +
                              live("--fmt " + format("plain.dgst") + " --edits edits.txt --output-dir out story.tex"));
  EXPECT_EQ(run.status, 0) << run.output;
  for (char const* name : {"story.pdf", "story-edit-1.pdf", "story-edit-2.pdf"}) {
    EXPECT_EQ(pageCount(folder / "out" / name), 2) << name << "\n" << run.output;
  }
}

// Regression: an edit that made the document loop for ever (a \loop whose test never fails) held
// the live run, and so the tool, for ever. The run now stops past its bound without shipping
// anything (result 1), and the edit that takes the loop out typesets the page again.
TEST(LiveTypesetting, AnEditThatLoopsForEverEndsItsRunAndTheNextEditTypesetsAgain) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("story");
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(testsFolder().parent_path() / "examples" / "plain" / "story.tex", folder / "story.tex");
  std::ofstream(folder / "edits.txt") << "line 20: insert \\count255=1 \\loop\\ifnum\\count255>0 \\repeat\n"
                                         "line 20: delete\n";
  PeerRun const run = runPeer("cd " + shellQuoted(folder.string()) + " && " +
                              live("--fmt " + format("plain.dgst") +
                                   " --stall-steps 2000000 --no-pdf --edits edits.txt story.tex"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(std::regex_search(run.output, std::regex("edit 1: [^\n]*, 0 pages shipped, [^\n]*, result 1\n")))
      << run.output;
  EXPECT_TRUE(std::regex_search(run.output, std::regex("edit 2: [^\n]*, [1-9] pages shipped, [^\n]*, result 0\n")))
      << run.output;
}

TEST(LiveTypesetting, ToolRefusesWhatItCannotDo) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("story");
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(testsFolder().parent_path() / "examples" / "plain" / "story.tex", folder / "story.tex");
  struct Case {
    char const* script;    // null: no script
    char const* arguments; // after --fmt
    char const* message;
  };
  for (Case const& c : {
           Case{"line 3 replace x\n", "", "edits.txt:1: not an edit"},
           Case{"# fine\nline 0: delete\n", "", "edits.txt:2: not an edit"},
           Case{"line 2: delete now\n", "", "edits.txt:1: not an edit"},
           Case{"line 2 page 0: delete\n", "", "edits.txt:1: not an edit"},
           Case{"line 900: replace x\n", "", "edit 1: line 900 is not in the file"},
           Case{nullptr, " --check-edits story.tex", "--check-edits goes with --check-lines"},
           Case{nullptr, " --check-lines 0 story.tex", "--check-lines needs a positive step"},
           Case{nullptr, " missing.tex", "cannot read missing.tex"},
           Case{nullptr, " --check-lines 1 --shard 2/2 story.tex", "--shard needs I/N with 0 <= I < N"},
           Case{nullptr, " --check-lines 1 --shard 1 story.tex", "--shard needs I/N with 0 <= I < N"},
           Case{nullptr, " --check-lines 1 --shard 0/-2 story.tex", "--shard needs I/N with 0 <= I < N"},
           Case{nullptr, " --shard 0/2 story.tex", "--shard goes with --check-lines or --edits"},
           Case{nullptr, " --stall-steps many story.tex", "--stall-steps needs a number of steps"},
       }) {
    std::string arguments = "--fmt " + format("plain.dgst");
    if (c.script) {
      std::ofstream(folder / "edits.txt") << c.script;
      arguments += " --no-pdf --edits edits.txt story.tex";
    } else {
      arguments += c.arguments;
    }
    PeerRun const run = runPeer("cd " + shellQuoted(folder.string()) + " && " + live(arguments));
    EXPECT_EQ(run.status, 2) << arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << arguments << "\n" << run.output;
  }
  PeerRun const noFormat = runPeer("cd " + shellQuoted(folder.string()) + " && " + live("--fmt nowhere.dgst story.tex"));
  EXPECT_EQ(noFormat.status, 2);
  EXPECT_NE(noFormat.output.find("cannot read the format nowhere.dgst"), std::string::npos) << noFormat.output;
}

} // namespace
} // namespace hxt::test
