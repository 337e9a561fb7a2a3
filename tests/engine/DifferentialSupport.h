// Pieces shared by the differential tests (DifferentialLogTest.cpp, DifferentialPlainTest.cpp):
// the inputs of a folder and their test names, the first difference of two transcripts, and the files a job wrote
// besides its transcript.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace hxt::test {

// The stems of the folder's ".tex" files, sorted.
inline std::vector<std::string> inputNames(std::filesystem::path const& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto const& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".tex") {
      names.push_back(entry.path().stem().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The name of an input's test case: "input_" and the stem, with '-' made '_' for gtest.
inline std::string inputTestName(testing::TestParamInfo<std::string> const& info) {
  std::string name = info.param;
  std::replace(name.begin(), name.end(), '-', '_');
  return "input_" + name;
}

// The first line where the two texts differ, with a few lines of each around it, so a failure
// names the place instead of printing two whole transcripts.
inline std::string firstDifference(std::string const& ours, std::string const& theirs) {
  auto split = [](std::string const& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) {
      lines.push_back(text.substr(start));
    }
    return lines;
  };
  std::vector<std::string> const a = split(ours);
  std::vector<std::string> const b = split(theirs);
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) {
    ++i;
  }
  auto excerpt = [i](std::vector<std::string> const& lines) {
    std::string text;
    size_t const from = i >= 3 ? i - 3 : 0;
    for (size_t k = from; k < std::min(lines.size(), i + 6); ++k) {
      text += (k == i ? ">> " : "   ") + lines[k] + "\n";
    }
    return text.empty() ? std::string("   <end>\n") : text;
  };
  return "first difference at normalised line " + std::to_string(i + 1) + "\n--- ours:\n" +
         excerpt(a) + "--- pdftex:\n" + excerpt(b);
}

// The files of the job's folder other than the input, the transcript and the DVI output.
inline std::vector<std::string> filesWrittenBesides(std::filesystem::path const& folder,
                                                    std::string const& name) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto const& entry : std::filesystem::directory_iterator(folder, error)) {
    std::string const file = entry.path().filename().string();
    if (file != name + ".tex" && file != name + ".log" && file != name + ".dvi") {
      names.push_back(file);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace hxt::test
