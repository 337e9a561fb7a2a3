// Helpers shared by the index processor's tests: a processor over an in-memory layer that holds
// the test's files and receives the written index.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/indexer/Indexer.h"

namespace hxt::test {

// The hxt-indexer tool, built beside the test binary.
inline std::string indexerTool() {
  std::error_code error;
  return (std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "hxt-indexer")
      .string();
}

class InMemoryIndexer {
public:
  static constexpr char const* kOutput = "out.ind";

  // Extra providers go before the layer.
  explicit InMemoryIndexer(std::vector<std::shared_ptr<FileSystemProxyProvider>> before = {}) {
    EXPECT_EQ(layer->safeInit(), nullptr);
    before.push_back(layer);
    EXPECT_EQ(proxy->init(before), nullptr);
    EXPECT_EQ(paths->safeInit(proxy, nullptr, {}, {"."}, {"."}, PathRewrites{}), nullptr);
    indexer = Indexer::create(paths);
  }

  void addFile(std::string const& name, std::string const& bytes) {
    layer->addFile(std::make_shared<hxc::Data>(bytes.data(), bytes.size()), hxc::String(name));
  }

  // Runs the input text (and the style text, when given) under fresh names, so that the proxy's
  // contents cache never serves an earlier run's file.
  std::shared_ptr<IndexerResult> run(std::string const& input, std::string const* style = nullptr,
                                     IndexerOptions options = {}) {
    ++_runs;
    std::string const inputName = "input" + std::to_string(_runs) + ".idx";
    addFile(inputName, input);
    auto job = std::make_shared<IndexerJob>();
    job->inputFileName = hxc::String(inputName);
    job->outputFileName = hxc::String(kOutput);
    job->options = options;
    if (style) {
      std::string const styleName = "style" + std::to_string(_runs) + ".ist";
      addFile(styleName, *style);
      job->styleFileName = hxc::String(styleName);
    }
    return indexer->execute(job);
  }

  std::shared_ptr<IndexerResult> runStyle(std::string const& input, std::string const& style,
                                          IndexerOptions options = {}) {
    return run(input, &style, options);
  }

  // The written index, or "<none>" when nothing was written.
  std::string output() {
    std::shared_ptr<hxc::Data> const data = layer->fileAtPath(hxc::String(kOutput));
    return data ? std::string(reinterpret_cast<char const*>(data->ptr()), data->size()) : "<none>";
  }

  // The index between the default preamble and postamble; the whole output when they are missing.
  std::string body() {
    std::string const text = output();
    std::string const preamble = "\\begin{theindex}\n";
    std::string const postamble = "\n\n\\end{theindex}\n";
    if (text.rfind(preamble, 0) == 0 && text.size() >= preamble.size() + postamble.size() &&
        text.compare(text.size() - postamble.size(), postamble.size(), postamble) == 0) {
      return text.substr(preamble.size(), text.size() - preamble.size() - postamble.size());
    }
    return text;
  }

  std::shared_ptr<ReadWriteFileSystemProxy> layer = std::make_shared<ReadWriteFileSystemProxy>();
  std::shared_ptr<FileSystemProxy> proxy = std::make_shared<FileSystemProxy>();
  std::shared_ptr<SearchPaths> paths = std::make_shared<SearchPaths>();
  std::shared_ptr<Indexer> indexer;

private:
  int _runs = 0;
};

// "\indexentry{title}{page}" lines, one per pair.
inline std::string entries(std::vector<std::pair<std::string, std::string>> const& lines) {
  std::string text;
  for (auto const& [title, page] : lines) {
    text += "\\indexentry{" + title + "}{" + page + "}\n";
  }
  return text;
}

// The records as "code:line:message" lines, for comparing a whole result at once.
inline std::string describe(IndexerResult const& result) {
  std::string text;
  for (IndexError const& error : result.errors) {
    text += std::to_string(static_cast<int>(error.code)) + ":" + std::to_string(error.line) + ":" +
            error.message.getStdString() + "\n";
  }
  return text;
}

} // namespace hxt::test
