// zd::ParserTokenBuffer: reading the tokens once, and the block marks of backtracking.
#include "core/parser/ParserTokenBuffer.h"

#include "core/parser/ScopeTraits.h"

namespace zd {

void ParserTokenBuffer::initFrom(ParserTokenSource& source) {
  _nextTokenIndex = 0;
  _endOfLastToken = 0;
  _outerWordCount = 0;
  _journalLength = 0;
  ParserToken token;
  while (source.getNext(token)) {
    _tokens.push_back(token);
  }
  _scopeTraits = source.scopeTraits();
  _blockCapacity = kInitialBlockCapacity;
  _blockMarks.assign(_blockCapacity, BlockMark());
  _blockDepth = 0;
}

bool ParserTokenBuffer::getNext(ParserToken& token) {
  if (_nextTokenIndex >= _tokens.size()) {
    return false;
  }
  token = _tokens[_nextTokenIndex++];
  _endOfLastToken = token.start + token.length;
  return true;
}

bool ParserTokenBuffer::peekNextToken(ParserToken& token) const {
  if (_nextTokenIndex >= _tokens.size()) {
    return false;
  }
  token = _tokens[_nextTokenIndex];
  return true;
}

uint32_t ParserTokenBuffer::currentPosition() const {
  return _nextTokenIndex < _tokens.size() ? _tokens[_nextTokenIndex].start : _endOfLastToken;
}

void ParserTokenBuffer::startBlock() {
  ++_blockDepth;
  // The capacity stays above the depth, so growth comes one block early: opening the hundredth
  // block doubles 100 marks to 200. A capacity of zero, as before initFrom, starts at the initial
  // size, since doubling zero would never end this loop.
  while (_blockCapacity <= _blockDepth) {
    _blockCapacity = _blockCapacity == 0 ? kInitialBlockCapacity : _blockCapacity * 2;
    _blockMarks.resize(_blockCapacity);
  }
  _blockMarks[_blockDepth - 1] = BlockMark{_nextTokenIndex, 0, _journalLength};
}

void ParserTokenBuffer::acceptBlock() {
  if (_blockDepth == 0) {
    return;
  }
  // The words pass to the enclosing block, which may still be rejected: 3 words accepted inside a
  // block that has 2 leave 5 there, and rejecting that block drops all 5. The read position and
  // the journal length stay as they are.
  int32_t const words = _blockMarks[_blockDepth - 1].wordCount;
  --_blockDepth;
  if (_blockDepth > 0) {
    _blockMarks[_blockDepth - 1].wordCount += words;
  } else {
    _outerWordCount += words;
  }
}

void ParserTokenBuffer::rejectBlock() {
  if (_blockDepth == 0) {
    return;
  }
  // _endOfLastToken needs no rewinding: currentPosition uses it only when no token is left, and if
  // that holds after the rewind, the last token had been read before the block began.
  _nextTokenIndex = _blockMarks[_blockDepth - 1].tokenIndex;
  _journalLength = _blockMarks[_blockDepth - 1].journalLength;
  --_blockDepth;
}

void ParserTokenBuffer::incrementWordCountForThisBlock(int count) {
  if (_blockDepth > 0) {
    _blockMarks[_blockDepth - 1].wordCount += count;
  } else {
    _outerWordCount += count;
  }
}

uint32_t ParserTokenBuffer::wordCount() const {
  int64_t total = _outerWordCount;
  for (uint64_t i = 0; i < _blockDepth; ++i) {
    total += _blockMarks[i].wordCount;
  }
  return static_cast<uint32_t>(total);
}

} // namespace zd
