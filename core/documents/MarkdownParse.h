// The Markdown parser's own state and the parts of it that its two halves share: the block
// parser (Markdown.cpp) and the span parser (MarkdownSpans.cpp). Not for use elsewhere; the
// parser's interface is Markdown.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/documents/Markdown.h"

namespace zd::md::detail {

struct MdReference {
  buf* id = nullptr;
  buf* link = nullptr;
  buf* title = nullptr;
};

struct MdRender;
// A span trigger: the byte of data is one it is set for, `offset` into the span being parsed,
// with `size` bytes left in it. Consumes what it renders and answers how much; 0 declines.
using MdTrigger = size_t (*)(buf* out, MdRender& render, uint8_t* data, size_t offset, size_t size);

// Where the link, code and tag syntax of one inline span ends, found in a pass over the span when
// its first "[", "`" or "<" is met: scanning forward from every opening of a span that holds many
// (100,000 unclosed "[", a long run of backticks, a generated table of references) took time
// quadratic in its length.
struct MdSpanIndex {
  static constexpr uint32_t kNone = UINT32_MAX;
  uint8_t const* base = nullptr;
  size_t size = 0;
  bool built = false;
  // By position: for a "[", the "]" that closes the text it starts (brackets after a backslash
  // do not count), else kNone; the first ")" at or after the position that no backslash
  // precedes; the first "]" at or after it.
  std::vector<uint32_t> textEnd;
  std::vector<uint32_t> nextParen;
  std::vector<uint32_t> nextBracket;

  // The link part, the code part and the tag part, each made when first needed.
  void build();

  // The runs of backticks, in order, and by position of a backtick the run it is in.
  bool builtCode = false;
  std::vector<uint32_t> runStart;
  std::vector<uint32_t> runLength;
  std::vector<uint32_t> runOf;
  // A tree of the runs' greatest lengths over halves, quarters...: leaves from `leaves` on.
  std::vector<uint32_t> longest;
  size_t leaves = 1;

  void buildCode();

  // For the tags and autolinks after a "<", by position: the first ">" at or after it, the first
  // of the bytes that end an autolink's address (">", quotes, blanks), and the first byte that
  // cannot be in an e-mail address; the "@" before it.
  bool builtTag = false;
  std::vector<uint32_t> nextAngle;
  std::vector<uint32_t> nextAddressEnd;
  std::vector<uint32_t> nextNonMail;
  std::vector<uint32_t> atsBefore;

  void buildTag();

  // The first run from `first` on at least `length` long, or kNone.
  [[nodiscard]] uint32_t firstRunAtLeast(size_t first, uint32_t length) const;

private:
  [[nodiscard]] uint32_t firstRunAtLeast(size_t node, size_t from, size_t to, size_t first, uint32_t length) const;
};

struct MdRender {
  md_callbacks make;
  std::vector<MdReference> references;
  MdTrigger activeChar[256] = {};
  std::vector<buf*> work;
  size_t workUsed = 0;
  // One index a span being parsed inline, innermost last (a link's or an emphasis's text
  // is parsed inside its paragraph's); the first spanDepth are in use.
  std::deque<MdSpanIndex> spanIndexes; // a deque: a nested span's index leaves the others in place
  size_t spanDepth = 0;
};

constexpr size_t kMdWorkStep = 64;

// A work buffer of the render, emptied; given back (the last taken first) with mdReleaseWork.
buf* mdNewWork(MdRender& render);
void mdReleaseWork(MdRender& render);

inline uint8_t mdFoldByte(uint8_t byte) { return byte >= 'A' && byte <= 'Z' ? static_cast<uint8_t>(byte + 32) : byte; }
inline bool mdIsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n'; }
inline bool mdIsAlnum(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// The bytes start with the text, ASCII letters compared without case.
bool mdCaseEqual(uint8_t const* data, char const* text, size_t length);

// The reference definition with the id (blanks normalised, compared without case), or null.
MdReference const* mdFindReference(MdRender& render, uint8_t const* data, size_t size);

// Sets the span triggers the callbacks ask for.
void mdSetSpanTriggers(MdRender& render);
void mdParseInline(buf* out, MdRender& render, uint8_t* data, size_t size);
void mdParseBlock(buf* out, MdRender& render, uint8_t* data, size_t size);

} // namespace zd::md::detail
