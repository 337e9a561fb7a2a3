// Helpers for the native-font tests: finding the Latin Modern OpenType fonts of the TeX
// distribution, and running HarfBuzz's hb-shape on the same font and text to compare with.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace hxt::test {

inline std::string shellOutput(std::string const& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      output.append(buffer, count);
    }
    pclose(pipe);
  }
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
    output.pop_back();
  }
  return output;
}

inline bool haveHbShape() { return std::system("command -v hb-shape >/dev/null 2>&1") == 0; }

// The font file through kpsewhich, else in the Debian TeX tree's folder; empty when absent.
inline std::string texFontPath(std::string const& name, std::string const& debianFolder) {
  std::string path = shellOutput("kpsewhich '" + name + "' 2>/dev/null");
  if (!path.empty() && std::filesystem::exists(path)) {
    return path;
  }
  path = debianFolder + "/" + name;
  return std::filesystem::exists(path) ? path : std::string();
}

inline std::string latinModernPath(std::string const& name) {
  return texFontPath(name, "/usr/share/texmf/fonts/opentype/public/lm");
}

inline std::string latinModernMathPath() {
  return texFontPath("latinmodern-math.otf", "/usr/share/texmf/fonts/opentype/public/lm-math");
}

// One glyph as hb-shape prints it, in font units.
struct PeerGlyph {
  std::string glyph; // id, or name with glyph names on
  long cluster = 0;
  long xOffset = 0, yOffset = 0, advance = 0;
  bool hasExtents = false;
  long xBearing = 0, yBearing = 0, width = 0, height = 0;
};

// Parses "[g=c@x,y+a<xb,yb,w,h>|...]".
inline std::vector<PeerGlyph> parseHbShape(std::string text) {
  std::vector<PeerGlyph> glyphs;
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') {
    return glyphs;
  }
  std::stringstream entries(text.substr(1, text.size() - 2));
  std::string entry;
  while (std::getline(entries, entry, '|')) {
    PeerGlyph glyph;
    size_t const equals = entry.find('=');
    glyph.glyph = entry.substr(0, equals);
    char const* p = entry.c_str() + equals + 1;
    char* end = nullptr;
    glyph.cluster = std::strtol(p, &end, 10);
    p = end;
    if (*p == '@') {
      glyph.xOffset = std::strtol(p + 1, &end, 10);
      glyph.yOffset = std::strtol(end + 1, &end, 10);
      p = end;
    }
    if (*p == '+') {
      glyph.advance = std::strtol(p + 1, &end, 10);
      p = end;
    }
    if (*p == '<') {
      glyph.hasExtents = true;
      glyph.xBearing = std::strtol(p + 1, &end, 10);
      glyph.yBearing = std::strtol(end + 1, &end, 10);
      glyph.width = std::strtol(end + 1, &end, 10);
      glyph.height = std::strtol(end + 1, &end, 10);
    }
    glyphs.push_back(glyph);
  }
  return glyphs;
}

// hb-shape's glyphs of the UTF-8 text in the font; names instead of ids when asked.
inline std::vector<PeerGlyph> hbShape(std::string const& fontPath, std::string const& text,
                                      bool names = false) {
  std::string const command = "hb-shape --show-extents " + std::string(names ? "" : "--no-glyph-names ") +
                              "'" + fontPath + "' '" + text + "' 2>/dev/null";
  return parseHbShape(shellOutput(command));
}

} // namespace hxt::test
