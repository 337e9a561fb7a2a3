// hxt::FontMapFile and hxt::parseEncodingVector: reading map lines and PostScript encoding
// vectors.
#include "tex/fonts/FontMapFile.h"

#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

namespace hxt {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// A word of a map line: a view of the line, with "<" before it when the line's text was
// "<", "<<", "<[" or "< " followed by it.
struct MapWord {
  bool fileMark = false;
  std::string_view text;

  [[nodiscard]] char front() const { return fileMark ? '<' : text.front(); }
  [[nodiscard]] std::string asString() const { return fileMark ? "<" + std::string(text) : std::string(text); }
};

// The line's words (at most the first `limit`); a quoted instruction is one word (its quotes
// kept) and "<" followed by blanks joins the next word.
void mapWords(std::string_view line, std::vector<MapWord>& words, std::size_t limit = std::string_view::npos) {
  words.clear();
  std::size_t i = 0;
  while (i < line.size() && words.size() < limit) {
    if (isBlank(line[i])) {
      ++i;
      continue;
    }
    std::size_t start = i;
    if (line[i] == '"') {
      std::size_t const close = line.find('"', i + 1);
      i = close == std::string_view::npos ? line.size() : close + 1;
      words.push_back({false, line.substr(start, i - start)});
      continue;
    }
    bool fileMark = false;
    if (line[i] == '<') {
      while (i < line.size() && (line[i] == '<' || line[i] == '[')) {
        ++i;
      }
      fileMark = true;
      while (i < line.size() && isBlank(line[i])) {
        ++i;
      }
      start = i;
    }
    while (i < line.size() && !isBlank(line[i])) {
      ++i;
    }
    words.push_back({fileMark, line.substr(start, i - start)});
  }
}

// The maps handed out by sharedForText, by the hash of their text; never destroyed (engines
// may ask while the process ends).
struct SharedFontMaps {
  std::mutex mutex;
  std::unordered_multimap<std::size_t, std::weak_ptr<FontMapFile const>> maps; // guarded by mutex
};

SharedFontMaps& sharedFontMaps() {
  static auto* const maps = new SharedFontMaps;
  return *maps;
}

} // namespace

std::shared_ptr<FontMapFile const> FontMapFile::sharedForText(std::string_view text) {
  std::size_t const key = std::hash<std::string_view>{}(text);
  SharedFontMaps& shared = sharedFontMaps();
  // Held while a new map is parsed: whoever asks for the same text meanwhile waits for it rather
  // than parsing it again.
  std::lock_guard lock(shared.mutex);
  auto [at, end] = shared.maps.equal_range(key);
  while (at != end) {
    std::shared_ptr<FontMapFile const> map = at->second.lock();
    if (!map) {
      at = shared.maps.erase(at);
      continue;
    }
    if (map->_texts.size() == 1 && map->_texts.front() == text) {
      return map;
    }
    ++at;
  }
  for (auto it = shared.maps.begin(); it != shared.maps.end();) {
    it = it->second.expired() ? shared.maps.erase(it) : std::next(it);
  }
  auto map = std::make_shared<FontMapFile>();
  map->parse(std::string(text));
  shared.maps.emplace(key, map);
  return map;
}

void FontMapFile::parse(std::string text) {
  // Only the lines' TeX font names are read now: a run draws a few fonts of the thousands of lines.
  std::string_view const all(_texts.emplace_back(std::move(text)));
  std::vector<MapWord> words;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\n', start);
    end = end == std::string_view::npos ? all.size() : end;
    std::string_view const line = all.substr(start, end - start);
    start = end + 1;
    mapWords(line, words, 1);
    if (words.empty() || std::string_view("%#;*").find(words[0].front()) != std::string_view::npos) {
      continue;
    }
    std::string_view const name = words[0].fileMark ? std::string_view(_markedNames.emplace_back(words[0].asString()))
                                                    : words[0].text;
    _lines.insert_or_assign(name, line);
  }
}

std::optional<FontMapFile::Entry> FontMapFile::entryForFont(hxc::String const& texFontName) const {
  auto const found = _lines.find(texFontName.getStdString());
  if (found == _lines.end()) {
    return std::nullopt;
  }
  std::vector<MapWord> words;
  mapWords(found->second, words);
  Entry entry;
  for (std::size_t w = 1; w < words.size(); ++w) {
    MapWord const& word = words[w];
    if (!word.fileMark || word.text.empty()) {
      continue; // PostScript name, instruction, or a "<" with nothing after it
    }
    bool const isEncoding = word.text.size() >= 4 && word.text.substr(word.text.size() - 4) == ".enc";
    (isEncoding ? entry.encodingFile : entry.fontFile) = std::string(word.text);
  }
  return entry;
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
