// hxt::FontMapFile: the font map of a TeX distribution ("pdftex.map": which Type 1 font file
// and which re-encoding draw each TeX font), and hxt::parseEncodingVector, the reader of the
// PostScript encoding files (".enc") those lines name.
//
// A plain value filled once by parse, then only read; any thread may read it. sharedForText
// hands out one parsed map per text for the whole process (every engine of every window reads
// the same distribution map), from a table of weak pointers under its own mutex: any thread.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/core/String.h"

namespace hxt {

class FontMapFile {
public:
  struct Entry {
    std::string fontFile;     // e.g. "lmr10.pfb"; empty when the line names none
    std::string encodingFile; // e.g. "lm-ec.enc"; empty for the font's own encoding
  };

  // Reads map lines: a TeX font name, then in any order an optional PostScript name, quoted
  // instructions (skipped), and "<file", "<<file", "<[file" or "< file" for the font and
  // encoding files (told apart by the ".enc" extension). Blank lines and lines beginning with
  // "%", "#", ";" or "*" are comments. A later line for the same TeX font replaces an earlier one.
  void parse(std::string text);

  // The map of this one text, parsed once for the process while anyone holds it: a later call
  // with the same bytes (found by their hash, then compared byte for byte) answers the same map;
  // other bytes (a project's own map) get a map of their own.
  [[nodiscard]] static std::shared_ptr<FontMapFile const> sharedForText(std::string_view text);

  // The line for the TeX font, or none.
  [[nodiscard]] std::optional<Entry> entryForFont(hxc::String const& texFontName) const;
  [[nodiscard]] std::size_t size() const { return _lines.size(); }

  FontMapFile() = default;
  FontMapFile(FontMapFile const&) = delete; // the lines are views of the texts
  FontMapFile& operator=(FontMapFile const&) = delete;

private:
  // The texts parsed, and the names not spelled as such in them ("<" and the word after it); a
  // deque never moves its strings.
  std::deque<std::string> _texts;
  std::deque<std::string> _markedNames;
  std::unordered_map<std::string_view, std::string_view> _lines; // TeX font name -> its last line
};

// The glyph names of an encoding file ("/Name [ /g0 /g1 ... ] def", "%" comments): the first
// 256 names between the brackets, code 0 first; "" past the last name and for ".notdef".
// (names, true) on success; false when there is no bracketed vector.
[[nodiscard]] std::pair<std::array<std::string, 256>, bool> parseEncodingVector(std::string const& text);

} // namespace hxt
