// zd::ParserStringTokeniser: cuts the text of a LaTeX (or R-woven LaTeX) document into parser
// tokens: commands, braces, brackets, dollars, comments, and runs of white space, letters and
// digits; in R-woven documents each R code chunk is one token. It notices Japanese and combining
// characters on the way and records them as typesetting traits.
//
// Every code point of the range ends up in exactly one token. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "common/core/BaseError.h"
#include "common/core/CharacterSet.h"
#include "common/core/Range.h"
#include "common/core/String.h"
#include "core/parser/ParserToken.h"

namespace zd {

class ParserStringTokeniser : public ParserTokenSource {
public:
  enum ELanguageType : int32_t { LanguageLatex = 0, LanguageRWovenLatex = 1 };

  // The characters that, after a backslash, make a two-character command (\\, \%, \{ ...). The
  // syntax highlighter uses the same set.
  [[nodiscard]] static hxc::CharacterSet const& singleCharacterCommandset();

  ParserStringTokeniser() = default;

  // Tokenises range of text; offset is added to every token start. Never fails.
  std::shared_ptr<hxc::BaseError<>> init(hxc::String const& text, hxc::Range const& range, uint32_t offset,
                                       ELanguageType language);

  bool getNext(ParserToken& token) override;
  [[nodiscard]] std::shared_ptr<ScopeTraits> scopeTraits() const override { return _scopeTraits; }

private:
  std::optional<char32_t> getNextCharacter();
  std::optional<char32_t> peekCharacter();
  // An R chunk header counts only at the start of a line, so "a << b" in prose stays prose.
  [[nodiscard]] bool startsLine(uint32_t position) const;
  void eatRnwDelimiter();

  ELanguageType _language = LanguageLatex;
  hxc::String _text;
  hxc::CodepointArray _codepoints;
  std::shared_ptr<ScopeTraits> _scopeTraits;
  hxc::CharacterSet _whitespaceRunSet;
  hxc::CharacterSet _commandLetters;
  hxc::CharacterSet _digits;
  uint32_t _offset = 0;
  uint32_t _rangeStart = 0;
  uint32_t _end = 0;
  uint32_t _position = 0;
  uint32_t _tokenStart = 0;
};

} // namespace zd
