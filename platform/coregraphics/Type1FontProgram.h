// hxt::coregraphics::Type1FontProgram: a Type 1 font program (PFB or PFA) taken apart so that
// a PDF can embed a subset of it: the clear-text part, the private part (eexec-decrypted) with
// its Subrs and CharStrings found, and the glyph names it defines. Private to
// platform/coregraphics/: the PDF context embeds the Type 1 fonts it draws with through it.
//
// A subset keeps .notdef, the glyphs asked for, and the base and accent of every kept glyph
// built with seac (found by decrypting the charstrings). Of the Subrs it keeps those the kept
// charstrings call, directly or through other Subrs (their hint replacement, "n 1 3
// callothersubr pop callsubr", followed too), and Subrs 0 to 3 (flex and hint replacement),
// whatever they hold, under their own numbers: the array, as long as the highest kept number
// needs, leaves the others unset, as subsetters do (FreeType, Ghostscript and PDF readers take
// such sparse Subrs; a bare `return` for each would cost some twenty bytes a Subr). A call
// whose Subr cannot be told (a computed number) keeps every Subr. It renames the
// font "<tag>+<name>", leaves in the font's own /Encoding array (when it has one rather than
// StandardEncoding) only the entries of kept glyphs, as pdftex's subsets do (a PDF's font
// dictionary gives every code it uses; the program stays a whole Type 1 font for a PostScript
// printer), keeps the clear text otherwise as it is, encrypts the private part
// again, and ends with the usual 512 zeros and cleartomark: the three lengths are PDF's
// /Length1, /Length2 and /Length3.
//
// Any damage (segments or an encrypted part cut short, no CharStrings, a charstring running
// past the end) is an error of parse naming what is wrong: never a crash, never a subset that
// does not load, and known before any page uses the font.
//
// Ownership: owns copies of the parts. Threads: const methods may be called from several
// threads at once.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"

namespace hxt::coregraphics {

class Type1FontProgram {
public:
  struct Subset {
    std::string bytes; // clear text, binary encrypted part, trailer
    size_t length1 = 0;
    size_t length2 = 0;
    size_t length3 = 0;
    std::set<std::string> glyphs; // the glyph names kept
  };

  // Errors begin "Type1FontProgram: " and say what is damaged.
  [[nodiscard]] static std::pair<std::unique_ptr<Type1FontProgram>, std::shared_ptr<hxc::BaseError<>>>
  parse(std::string_view file);

  // The font's /FontName.
  [[nodiscard]] std::string const& fontName() const { return _fontName; }
  // The glyph names of CharStrings, in the font's order.
  [[nodiscard]] std::vector<std::string> glyphNames() const;
  [[nodiscard]] bool hasGlyph(std::string const& name) const;

  // The subset with the given glyphs (names the font lacks are left out) and the six-letter
  // tag (none: the name is kept).
  [[nodiscard]] Subset subset(std::set<std::string> const& glyphs, std::string_view tag) const;

  // The eexec (key 55665) and charstring (key 4330) ciphers, as the format defines them.
  static constexpr uint16_t kEexecKey = 55665;
  static constexpr uint16_t kCharStringKey = 4330;
  [[nodiscard]] static std::string decrypt(std::string_view cipher, uint16_t key);
  [[nodiscard]] static std::string encrypt(std::string_view plain, uint16_t key);

  // The names of StandardEncoding's codes (what seac's codes mean); empty for unused codes.
  [[nodiscard]] static std::string_view standardEncodingName(int code);

  struct Subr {
    size_t begin = 0;       // of "dup" in the private part
    size_t lengthBegin = 0; // of its length's digits
    size_t lengthEnd = 0;
    size_t data = 0;        // of the encrypted bytes
    size_t length = 0;
    size_t end = 0;         // after its closing token
  };

  // An entry "dup <code> /<name> put" of the font's own encoding, in the clear text.
  struct EncodingEntry {
    size_t begin = 0;
    size_t end = 0; // after the blanks and the line end that follow it
    std::string name;
  };

  struct CharString {
    std::string name;
    size_t begin = 0;   // of the entry ("/name ...") in the private part
    size_t end = 0;     // after its closing token
    size_t data = 0;    // of the encrypted charstring bytes
    size_t length = 0;
    std::vector<std::string> components; // the glyphs its seac builds it of
  };

private:
  Type1FontProgram() = default;

  // A piece of the private part and what a subset writes in its place.
  struct Edit {
    size_t begin;
    size_t end;
    std::string text;
  };
  // The edits that leave the Subrs the kept charstrings need (see above); none when every
  // Subr stays.
  void addSubrEdits(std::vector<bool> const& keptCharStrings, std::vector<Edit>& edits) const;

  std::string _clearText;
  std::string _private; // decrypted, without its four leading bytes
  std::string _fontName;
  int _lenIV = 4;
  // In _private: where the count after /CharStrings is, and where the entries end.
  size_t _countBegin = 0;
  size_t _countEnd = 0;
  std::vector<CharString> _charStrings;
  // The Subrs: where the count after /Subrs is, and the entries by number (an entry the font
  // does not fill has length 0 and begin 0). Empty when the font has none, or when they cannot
  // be read apart: a subset then keeps the private part's Subrs as they are.
  size_t _subrsCountBegin = 0;
  size_t _subrsCountEnd = 0;
  std::vector<Subr> _subrs;
  // The entries of the clear text's /Encoding array; empty for StandardEncoding (or an array
  // written otherwise, which a subset then keeps whole).
  std::vector<EncodingEntry> _encodingEntries;
  std::map<std::string, size_t, std::less<>> _indexes; // of _charStrings, by name (the first kept)
};

} // namespace hxt::coregraphics
