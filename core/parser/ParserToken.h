// zd::ParserToken and zd::ParserTokenSource: the tokens the LaTeX parser reads instead of
// characters, and the interface of whatever produces them (the string tokeniser, or a token
// buffer feeding another buffer).
//
// Plain values; a source is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

namespace zd {

class ScopeTraits;

enum ZDParserTokenType : uint8_t {
  ZDParserTokenTypeWhitespace = 0,  // white space, line ends and U+0000
  ZDParserTokenTypeCommand = 1,     // a backslash and its name (possibly empty)
  ZDParserTokenTypeOpenCurly = 2,   // "{"
  ZDParserTokenTypeCloseCurly = 3,  // "}"
  ZDParserTokenTypeOpenSquare = 4,  // "["
  ZDParserTokenTypeCloseSquare = 5, // "]"
  ZDParserTokenTypeText = 6,        // letters, digits, any other character, or a whole R chunk
  ZDParserTokenTypeDollar = 7,      // "$"
  ZDParserTokenTypeComment = 8,     // "%" to the end of the line, with one line-end character
};

struct ParserToken {
  ZDParserTokenType type = ZDParserTokenTypeWhitespace;
  uint32_t start = 0;  // in code points, already shifted by the tokeniser's offset
  uint32_t length = 0; // in code points

  ParserToken() = default;
  ParserToken(ZDParserTokenType tokenType, uint32_t tokenStart, uint32_t tokenLength)
      : type(tokenType), start(tokenStart), length(tokenLength) {}
  [[nodiscard]] uint32_t end() const { return start + length; }
  bool operator==(ParserToken const&) const = default;
};

class ParserTokenSource {
public:
  ParserTokenSource() = default;
  ParserTokenSource(ParserTokenSource const&) = delete;
  ParserTokenSource& operator=(ParserTokenSource const&) = delete;
  // Writes the next token and answers true; at the end answers false and leaves token alone.
  virtual bool getNext(ParserToken& token) = 0;
  // The typesetting traits noticed while the tokens were produced.
  [[nodiscard]] virtual std::shared_ptr<ScopeTraits> scopeTraits() const = 0;
  virtual ~ParserTokenSource() = default;
};

} // namespace zd
