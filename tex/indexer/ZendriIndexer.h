// hxt::ZendriIndexer: the engine's index processor. One run reads an optional index style file
// and an index-entry file through the search paths, gathers the entries in a tree, and writes
// the formatted index through the file-system proxy; every problem becomes a coded record of
// the run's result.
//
// Ownership: made only by Indexer::create and always owned by a shared pointer; holds its search
// paths for life and, during a run, the run's job, style and result.
// Threads: no lock. A run executes on the caller's thread and changes the processor's fields,
// so one processor runs one job at a time.
//
// Run state (reset at the start of every run, so nothing of one run reaches the next):
//   idle -> running: execute (new result, default style, level 0, no pages, nothing carried,
//                    job held)
//   running -> idle: execute returns (job dropped; the result stays with its holder)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "tex/indexer/IndexEntry.h"
#include "tex/indexer/IndexEntryTree.h"
#include "tex/indexer/IndexPageList.h"
#include "tex/indexer/Indexer.h"
#include "tex/indexer/IndexerStyle.h"

namespace hxt {

class ZendriIndexer final : public Indexer, public std::enable_shared_from_this<ZendriIndexer> {
public:
  // Only Indexer::create makes processors.
  struct CreationToken {
  private:
    CreationToken() = default;
    friend class Indexer;
  };
  explicit ZendriIndexer(CreationToken) {}

  // Only stores the search paths. Cannot fail: the result is always null.
  std::shared_ptr<hxc::BaseError<>> safeInit(std::shared_ptr<SearchPaths> searchPaths);

  [[nodiscard]] std::shared_ptr<IndexerResult> execute(std::shared_ptr<IndexerJob> job) override;

  // ---- Files ----
  // (text, true), or (empty, false) with a code-1 record naming the kind of file ("ist" for the
  // style, "idx" for the input) when the file is not found or not readable. Bytes that are not
  // UTF-8 where the job asks for UTF-8 are read as Latin-1 (as makeindex passes bytes through);
  // an input read so has its index written in Latin-1 too, so the document gets its bytes back.
  [[nodiscard]] std::pair<hxc::String, bool> fetchString(hxc::String const& name, char const* kind = "ist");
  // Reads the style file into the run's style (readIndexStyle); its problems become code-3
  // records.
  void ingestStyleFile(hxc::String const& name);

  // ---- Entries ----
  // The tree of every accepted line; rejected lines become code-2 records.
  [[nodiscard]] IndexEntryTree parse(hxc::String const& text, IndexComparator const& comparator);
  // One raw line: (entry with one occurrence, ok) or (empty entry, code-2 record for the line).
  [[nodiscard]] static std::pair<IndexEntry, IndexError>
  parseRawLineWithStyle(hxc::String const& line, uint64_t lineNumber, IndexerStyle const& style);

  // ---- Output ----
  // Appends the node's children (at the given level) and their subtrees, with group skips and
  // headings between the groups of level 0.
  void formatLeaf(hxc::String& output, IndexEntryTreeLeaf const& node, uint64_t level);
  // Appends one entry: its item prefix, its text and its page list.
  void formatEntry(hxc::String& output, IndexEntryComponent const& component,
                   std::vector<IndexEntryOccurrence> const& occurrences, uint64_t level);

  [[nodiscard]] IndexerStyle const& style() const { return _style; }
  [[nodiscard]] std::shared_ptr<IndexerResult> const& result() const { return _result; }

private:
  void _appendError(IndexError error);
  void _appendError(char const* message, IndexError::Code code, uint64_t line);
  // Writes the bytes through the proxy; false with a code-1 record when they could not all be
  // written.
  [[nodiscard]] bool _writeOutput(std::u32string_view text);

  // The style's output texts as code points, made once for each formatting.
  struct OutputTexts {
    explicit OutputTexts(IndexerStyle const& style);
    std::u32string encapPrefix, encapInfix, encapSuffix, groupSkip;
    std::u32string item0, item1, item2, item01, item12, itemX1, itemX2;
    std::u32string delimR, delimT, delim0, delim1, delim2, delimN, headingPrefix, headingSuffix;
    std::u32string symheadPositive, symheadNegative, numheadPositive, numheadNegative;
    std::u32string suffix2p, suffix3p, suffixMp, indentSpace;
  };
  void _formatLeaf(std::u32string& output, OutputTexts const& texts, IndexEntryTreeLeaf const& node,
                   uint64_t level);
  void _formatEntry(std::u32string& output, OutputTexts const& texts,
                    IndexEntryComponent const& component,
                    std::vector<IndexEntryOccurrence> const& occurrences, uint64_t level);
  // A page or range as written: the first page, then the range delimiter and the last page, or
  // a suffix that stands for them.
  void _appendRange(std::u32string& piece, OutputTexts const& texts,
                    IndexPageRange const& range) const;

  uint64_t _previousLevel = 0;
  bool _previousEntryHadPages = false;
  bool _previousEntryHadOnePage = false; // one page record: item 01 or 12 below it, else 1 or 2
  // What the entry written last leaves to the length of the next entry's line, as makeindex
  // counts it: its trailing delimiter when it had pages; nothing after a new group.
  int64_t _carriedLength = 0;
  bool _lastFetchWasLatin1 = false; // fetchString fell back to Latin-1
  bool _writeLatin1 = false;        // the input was read as Latin-1: so is the index written
  std::shared_ptr<SearchPaths> _searchPaths;
  std::shared_ptr<IndexerResult> _result;
  IndexerStyle _style;
  std::shared_ptr<IndexerJob> _job;
};

} // namespace hxt
