// Helpers of the engine BibTeX's tests: a job folder with its input files, our run through the
// processor's facade, the reference run of Debian's bibtex on a copy of the same files, and the
// transcript filter that drops what differs by design (banner, capacities, string counts).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "tests/common/TestSupport.h"
#include "tex/bibtex/Bibtex.h"
#include "tex/bibtex/BibtexJob.h"
#include "tex/bibtex/BibtexResult.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"

namespace hxt::bibtest {

inline std::string readFile(std::filesystem::path const& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFile(std::filesystem::path const& path, std::string const& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The installed TeX tree's file of that name ("" when there is none).
inline std::string treeFile(std::string const& name) {
  return hxc::test::kpsewhich(name);
}

inline bool referenceAvailable() {
  static bool const available = !hxc::test::commandLine("command -v bibtex 2>/dev/null").empty();
  return available;
}

// A fresh folder under the system's temporary folder, removed with the object.
class TemporaryFolder {
public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hxt-bibtex-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    _path = made != nullptr ? std::filesystem::path(made) : std::filesystem::path();
  }
  ~TemporaryFolder() {
    std::error_code ec;
    std::filesystem::remove_all(_path, ec);
  }
  TemporaryFolder(TemporaryFolder const&) = delete;
  TemporaryFolder& operator=(TemporaryFolder const&) = delete;
  std::filesystem::path const& path() const { return _path; }

private:
  std::filesystem::path _path;
};

// What one run left behind.
struct RunOutput {
  std::string bbl;
  std::string blg;
  std::shared_ptr<BibtexResult> result; // ours only
};

// Search paths over the whole disk with the job's folder as the only folder of both sets.
inline std::shared_ptr<SearchPaths> diskSearchPaths() {
  auto disk = std::make_shared<FileSystemFSProxy>();
  auto proxy = std::make_shared<FileSystemProxy>();
  auto paths = std::make_shared<SearchPaths>();
  EXPECT_EQ(disk->safeInit(hxc::String()), nullptr);
  EXPECT_EQ(proxy->init({disk}), nullptr);
  EXPECT_EQ(paths->safeInit(proxy, nullptr, {}, {"."}, {"."}, PathRewrites{}), nullptr);
  return paths;
}

struct RunOptions {
  bool stats = true; // the reference always writes its statistics
  bool trace = false;
  int32_t lineLength = 79; // where the reference breaks .bbl lines
};

// Runs our BibTeX on folder/job through the facade.
inline RunOutput runOurs(std::filesystem::path const& folder, std::string const& job = "j",
                         RunOptions const& options = {}, std::shared_ptr<Bibtex> bibtex = nullptr) {
  if (!bibtex) {
    bibtex = Bibtex::create(diskSearchPaths());
  }
  auto bibtexJob = std::make_shared<BibtexJob>();
  EXPECT_EQ(bibtexJob->safeInit(hxc::String((folder / job).string()), options.trace, options.stats), nullptr);
  bibtexJob->setOutputLineLength(options.lineLength);
  RunOutput output;
  output.result = bibtex->execute(bibtexJob);
  output.bbl = readFile(folder / (job + ".bbl"));
  output.blg = readFile(folder / (job + ".blg"));
  return output;
}

// Runs Debian's bibtex on folder/job as installed (its entry and global string sizes, 500 and
// 200,000, are ours).
inline RunOutput runReference(std::filesystem::path const& folder, std::string const& job = "j") {
  std::string const command = "cd '" + folder.string() + "' && bibtex '" + job + "' >/dev/null 2>&1";
  (void)std::system(command.c_str());
  RunOutput output;
  output.bbl = readFile(folder / (job + ".bbl"));
  output.blg = readFile(folder / (job + ".blg"));
  return output;
}

// The transcript without the lines that differ by design: the banner, the reference's capacity
// line, and its notes on growing a table or a field's buffer (ours grow otherwise, and say
// nothing). The count of strings and characters stays: ours defines the names bibtex defines.
inline std::string filteredTranscript(std::string const& blg) {
  std::istringstream in(blg);
  std::string line;
  std::string kept;
  while (std::getline(in, line)) {
    if (line.rfind("This is ", 0) == 0 || line.rfind("Capacity: ", 0) == 0 || line.rfind("Reallocated ", 0) == 0 ||
        line.rfind("Field filled up at ", 0) == 0) {
      continue;
    }
    kept += line + "\n";
  }
  return kept;
}

// Where two texts first differ: their line there and a few bytes of each ("" when they are
// the same). A failure message for two long texts: gtest's own diff of two strings costs memory
// in the product of their line counts, more than a machine has for transcripts of 100,000 lines.
inline std::string firstDifference(std::string const& ours, std::string const& reference) {
  if (ours == reference) {
    return "";
  }
  auto const [inOurs, inReference] = std::mismatch(ours.begin(), ours.end(), reference.begin(), reference.end());
  auto const at = static_cast<std::size_t>(inOurs - ours.begin());
  std::size_t const lineStart = ours.rfind('\n', at == 0 ? 0 : at - 1);
  std::size_t const from = lineStart == std::string::npos || at == 0 ? 0 : lineStart + 1;
  auto const line = 1 + std::count(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(from), '\n');
  return "line " + std::to_string(line) + " (of " + std::to_string(ours.size()) + " and " +
         std::to_string(reference.size()) + " bytes): ours \"" + ours.substr(from, at - from + 60) +
         "\", the reference's \"" + reference.substr(from, at - from + 60) + "\"";
}

// Input files by name (a relative path, its folders made as needed): either text, or
// "tree:<name>" for a copy of the installed tree's file.
using Files = std::map<std::string, std::string>;

inline void materialise(Files const& files, std::filesystem::path const& folder) {
  std::filesystem::create_directories(folder);
  for (auto const& [name, contents] : files) {
    std::filesystem::create_directories((folder / name).parent_path());
    if (contents.rfind("tree:", 0) == 0) {
      std::string const source = treeFile(contents.substr(5));
      ASSERT_FALSE(source.empty()) << "not in the TeX tree: " << contents.substr(5);
      std::filesystem::copy_file(source, folder / name, std::filesystem::copy_options::overwrite_existing);
    } else {
      writeFile(folder / name, contents);
    }
  }
}

// Our run and, when Debian's bibtex is installed, the reference run on the same files; each in
// a folder of its own.
struct Comparison {
  RunOutput ours;
  RunOutput reference;
  bool hasReference = false;
};

inline Comparison compareWithReference(Files const& files, RunOptions const& options = {}) {
  TemporaryFolder folder;
  Comparison comparison;
  materialise(files, folder.path() / "ours");
  comparison.ours = runOurs(folder.path() / "ours", "j", options);
  if (referenceAvailable()) {
    materialise(files, folder.path() / "reference");
    comparison.reference = runReference(folder.path() / "reference");
    comparison.hasReference = true;
  }
  return comparison;
}

} // namespace hxt::bibtest

namespace hxt::bibtest {

// A style whose one function writes, as one .bbl line in brackets, the string that `expression`
// leaves on the stack; run over an empty database.
inline Files expressionFiles(std::string const& expression, std::string const& declarations = "") {
  return {
      {"j.aux", "\\citation{*}\n\\bibstyle{s}\n\\bibdata{d}\n"},
      {"d.bib", ""},
      {"s.bst", "ENTRY { title } {} {}\nINTEGERS { i }\nSTRINGS { s }\n" + declarations +
                    "READ\nFUNCTION {t} { \"[\" " + expression + " * \"]\" * write$ newline$ }\n\nEXECUTE {t}\n"},
  };
}

// The transcript's messages between the database line and the statistics.
inline std::string messages(std::string const& blg) {
  std::string const start = "Database file #1: d.bib\n";
  std::size_t begin = blg.find(start);
  begin = begin == std::string::npos ? 0 : begin + start.size();
  std::size_t end = blg.find("You've used ", begin);
  if (end == std::string::npos) {
    end = blg.size();
  }
  return blg.substr(begin, end - begin);
}

} // namespace hxt::bibtest
