// zd::pdf::CMap: a PDF font's ToUnicode character map, read from the stream's CMap text: code
// space ranges, single-code mappings (bfchar) and range mappings (bfrange). It answers the
// Unicode text of a code (one or more UTF-16 units: a ligature code maps to several) and, in
// reverse, the code of a single unit.
//
// The text is read as PostScript tokens: hexadecimal strings (adjacent ones are separate
// tokens), arrays, names and words; "%" starts a comment to the end of its line. Everything
// outside the three blocks is skipped. A malformed entry (a code of more than eight hexadecimal
// digits, a destination that is no UTF-16 text) is dropped whole, and the entries after it are
// still read.
//
// Immutable after construction; used on the thread that scans a page.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zd::pdf {

class CMap {
public:
  // The answer for a code without a mapping.
  static constexpr char16_t kNoCharacter = 0xFFFF;

  explicit CMap(std::string_view text);

  [[nodiscard]] bool isInCodeSpaceRange(uint32_t code) const;
  // The code's text: its UTF-16 units, or the single unit kNoCharacter when the code lies in
  // no code space range or has no mapping. A range mapping answers before a single-code one.
  [[nodiscard]] std::u16string unicodeCharacters(uint32_t code) const;
  // The first unit of unicodeCharacters.
  [[nodiscard]] char16_t unicodeCharacter(uint32_t code) const;
  // The code whose text is exactly this one unit, or kNoCharacter.
  [[nodiscard]] uint32_t cidCharacter(char16_t unit) const;

  [[nodiscard]] size_t codeSpaceRangeCount() const { return _codeSpaceRanges.size(); }

private:
  struct RangeMapping {
    uint32_t first = 0;
    uint32_t last = 0;
    std::u16string destination;               // of the first code; later codes raise its last unit
    std::vector<std::u16string> destinations; // an array destination: one text per code
  };

  void parse(std::string_view text);

  std::vector<std::pair<uint32_t, uint32_t>> _codeSpaceRanges;
  std::map<uint32_t, std::u16string> _characterMappings;
  std::vector<RangeMapping> _characterRangeMappings;
};

} // namespace zd::pdf
