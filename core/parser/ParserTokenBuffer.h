// zd::ParserTokenBuffer: every token of a text read up front, served to the LaTeX parser with
// nested backtracking. Each grammar rule opens a block, reads, then accepts (keeps what it read)
// or rejects (rewinds to where the block began). Words are counted per block, so words seen by
// a rule that later fails never reach the total; likewise the entries of the parser's journal
// (what a reading records besides its scopes) made inside a block that is rejected are given up.
//
// Blocks must be closed innermost first, each exactly once. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/parser/ParserToken.h"

namespace zd {

class ParserTokenBuffer : public ParserTokenSource {
public:
  static constexpr uint64_t kInitialBlockCapacity = 100;

  ParserTokenBuffer() = default;

  // Reads every token of the source and takes its traits. Called once, on a new buffer.
  void initFrom(ParserTokenSource& source);

  bool getNext(ParserToken& token) override;
  bool peekNextToken(ParserToken& token) const;
  [[nodiscard]] bool noMoreTokens() const { return _nextTokenIndex >= _tokens.size(); }
  // The start of the next unread token, or the end of the last token read when none is left.
  [[nodiscard]] uint32_t currentPosition() const;

  void startBlock();
  void acceptBlock();
  void rejectBlock();
  [[nodiscard]] uint64_t blockDepth() const { return _blockDepth; }
  [[nodiscard]] uint64_t blockCapacity() const { return _blockCapacity; }

  void incrementWordCountForThisBlock(int count);
  [[nodiscard]] uint32_t wordCount() const;

  // The journal: the reader appends an entry to a list of its own and calls noteJournalEntry; a
  // rejected block takes the length back to what it was when the block began, and the reader
  // keeps only the first journalLength entries of its list.
  void noteJournalEntry() { ++_journalLength; }
  [[nodiscard]] uint64_t journalLength() const { return _journalLength; }

  [[nodiscard]] std::shared_ptr<ScopeTraits> scopeTraits() const override { return _scopeTraits; }

  [[nodiscard]] std::vector<ParserToken> const& tokens() const { return _tokens; }
  [[nodiscard]] uint64_t nextTokenIndex() const { return _nextTokenIndex; }

private:
  struct BlockMark {
    uint64_t tokenIndex = 0;
    int32_t wordCount = 0;
    uint64_t journalLength = 0;
  };

  std::vector<ParserToken> _tokens;
  std::vector<BlockMark> _blockMarks; // sized to the capacity; the first _blockDepth are open
  uint64_t _blockDepth = 0;
  uint64_t _blockCapacity = 0;
  uint32_t _endOfLastToken = 0;
  int32_t _outerWordCount = 0;
  std::shared_ptr<ScopeTraits> _scopeTraits;
  uint64_t _nextTokenIndex = 0;
  uint64_t _journalLength = 0;
};

} // namespace zd
