// hxt::FontMapFile and hxt::parseEncodingVector: reading map lines and PostScript encoding
// vectors.
#include "tex/fonts/FontMapFile.h"

#include <cctype>
#include <sstream>
#include <vector>

namespace hxt {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

bool endsWith(std::string const& text, std::string const& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The line's words; a quoted instruction is one word (its quotes kept) and "<" followed by
// blanks joins the next word.
std::vector<std::string> mapWords(std::string const& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (isBlank(line[i])) {
      ++i;
      continue;
    }
    std::size_t start = i;
    if (line[i] == '"') {
      std::size_t const close = line.find('"', i + 1);
      i = close == std::string::npos ? line.size() : close + 1;
      words.push_back(line.substr(start, i - start));
      continue;
    }
    std::string prefix;
    if (line[i] == '<') {
      while (i < line.size() && (line[i] == '<' || line[i] == '[')) {
        ++i;
      }
      prefix = "<";
      while (i < line.size() && isBlank(line[i])) {
        ++i;
      }
      start = i;
    }
    while (i < line.size() && !isBlank(line[i])) {
      ++i;
    }
    words.push_back(prefix + line.substr(start, i - start));
  }
  return words;
}

} // namespace

void FontMapFile::parse(std::string const& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> const words = mapWords(line);
    if (words.empty() || std::string("%#;*").find(words[0][0]) != std::string::npos) {
      continue;
    }
    Entry entry;
    for (std::size_t w = 1; w < words.size(); ++w) {
      std::string const& word = words[w];
      if (word.size() < 2 || word[0] != '<') {
        continue; // PostScript name or instruction
      }
      (endsWith(word, ".enc") ? entry.encodingFile : entry.fontFile) = word.substr(1);
    }
    _entries[words[0]] = entry;
  }
}

FontMapFile::Entry const* FontMapFile::entryForFont(hxc::String const& texFontName) const {
  auto const found = _entries.find(texFontName.getStdString());
  return found != _entries.end() ? &found->second : nullptr;
}

std::pair<std::array<std::string, 256>, bool> parseEncodingVector(std::string const& text) {
  std::array<std::string, 256> names;
  std::size_t count = 0;
  bool inVector = false;
  for (std::size_t i = 0; i < text.size();) {
    char const c = text[i];
    if (c == '%') {
      std::size_t const end = text.find('\n', i);
      i = end == std::string::npos ? text.size() : end;
    } else if (c == '[' && !inVector) {
      inVector = true;
      ++i;
    } else if (c == ']' && inVector) {
      return {names, true};
    } else if (c == '/' && inVector) {
      std::size_t const start = ++i;
      while (i < text.size() && !isBlank(text[i]) && std::string("/[]{}()<>%").find(text[i]) == std::string::npos) {
        ++i;
      }
      std::string name = text.substr(start, i - start);
      if (count < names.size()) {
        names[count] = name == ".notdef" ? std::string() : std::move(name);
      }
      ++count;
    } else {
      ++i;
    }
  }
  return {names, false};
}

} // namespace hxt
