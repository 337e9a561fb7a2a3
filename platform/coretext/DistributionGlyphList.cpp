// hxt::coretext::distributionGlyphListHex: reading the distribution's glyphtounicode.tex.
#include "platform/coretext/DistributionGlyphList.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <utility>
#include <vector>

namespace hxt::coretext {

namespace {

// Where Debian's TeX Live keeps the list, for a system whose kpsewhich cannot be run.
constexpr char kGlyphListDebianPath[] = "/usr/share/texlive/texmf-dist/tex/generic/pdftex/glyphtounicode.tex";

std::mutex& glyphListPathMutex() {
  static std::mutex mutex;
  return mutex;
}

// The file a tool named (useDistributionGlyphListAt); empty when none did.
std::string& namedGlyphListPath() {
  static std::string path;
  return path;
}

// The finder a process gave (useDistributionGlyphListFinder); empty when none did.
DistributionGlyphListFinder& glyphListFinder() {
  static DistributionGlyphListFinder finder;
  return finder;
}

std::string glyphListPath() {
  DistributionGlyphListFinder finder;
  {
    std::lock_guard<std::mutex> lock(glyphListPathMutex());
    if (!namedGlyphListPath().empty()) {
      return namedGlyphListPath();
    }
    finder = glyphListFinder();
  }
  if (finder) {
    if (std::optional<std::string> const found = finder()) {
      return found->empty() ? std::string(kGlyphListDebianPath) : *found;
    }
  }
  std::string path;
  // A fixed command: nothing of a document reaches it.
  if (FILE* pipe = ::popen("kpsewhich glyphtounicode.tex 2>/dev/null", "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
      path += buffer;
    }
    ::pclose(pipe);
  }
  while (!path.empty() && std::isspace(static_cast<unsigned char>(path.back()))) {
    path.pop_back();
  }
  return path.empty() || path.find('\n') != std::string::npos ? std::string(kGlyphListDebianPath) : path;
}

using GlyphListEntry = std::pair<std::string, std::string>;

// The valid entries of the list's text in the text's order: names and digits in lower case.
std::vector<GlyphListEntry> glyphListEntriesInOrder(std::string_view text) {
  std::vector<GlyphListEntry> entries;
  std::string_view constexpr command = "\\pdfglyphtounicode{";
  size_t commands = 0;
  for (size_t at = text.find(command); at != std::string_view::npos; at = text.find(command, at + 1)) {
    ++commands;
  }
  entries.reserve(commands);
  for (size_t at = text.find(command); at != std::string_view::npos; at = text.find(command, at + 1)) {
    // A comment sign earlier on the line makes the command a comment; only that stretch is
    // searched (a search on to the next sign would cross the whole rest of the file each time).
    size_t const lineStart = text.rfind('\n', at);
    size_t const from = lineStart == std::string_view::npos ? 0 : lineStart;
    if (text.substr(from, at - from).find('%') != std::string_view::npos) {
      continue;
    }
    size_t const nameStart = at + command.size();
    size_t const nameEnd = text.find('}', nameStart);
    if (nameEnd == std::string_view::npos || nameEnd == nameStart || text.compare(nameEnd, 2, "}{") != 0) {
      continue;
    }
    std::string_view const name = text.substr(nameStart, nameEnd - nameStart);
    size_t const valueEnd = text.find('}', nameEnd + 2);
    if (valueEnd == std::string_view::npos) {
      continue;
    }
    std::string digits;
    bool wellFormed = true;
    for (char const c : text.substr(nameEnd + 2, valueEnd - nameEnd - 2)) {
      if (c >= '0' && c <= '9') {
        digits += c;
      } else if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
        digits += char(c | 0x20); // lower case
      } else if (c != ' ') {
        wellFormed = false;
      }
    }
    if (wellFormed && !digits.empty() && digits.size() % 4 == 0) {
      entries.emplace_back(std::string(name), std::move(digits));
    }
  }
  return entries;
}

bool glyphListEntryBefore(GlyphListEntry const& entry, std::string_view name) { return entry.first < name; }

// The entries by name, the first of a name in the text kept (the distribution's list comes
// sorted: no sort is needed then). A sorted table rather than a map: reading the list is a
// cost of every process that embeds a font, and it is looked up a few hundred times.
std::vector<GlyphListEntry> const& glyphListEntries() {
  static std::vector<GlyphListEntry> const entries = [] {
    // Read in one buffer of the file's size: the list is read while the document's file is at
    // its largest, at the top of the process's heap.
    std::string text;
    std::ifstream file(glyphListPath(), std::ios::binary | std::ios::ate);
    if (std::streamoff const size = file ? std::streamoff(file.tellg()) : std::streamoff(-1); size > 0) {
      text.resize(size_t(size));
      file.seekg(0);
      file.read(text.data(), size);
      text.resize(size_t(std::max<std::streamsize>(file.gcount(), 0)));
    }
    std::vector<GlyphListEntry> made = glyphListEntriesInOrder(text);
    auto const byName = [](GlyphListEntry const& a, GlyphListEntry const& b) { return a.first < b.first; };
    if (!std::is_sorted(made.begin(), made.end(), byName)) {
      std::stable_sort(made.begin(), made.end(), byName);
    }
    made.erase(std::unique(made.begin(), made.end(),
                           [](GlyphListEntry const& a, GlyphListEntry const& b) { return a.first == b.first; }),
               made.end());
    return made;
  }();
  return entries;
}

std::string const* glyphListFind(std::string_view name) {
  auto const& entries = glyphListEntries();
  auto const found = std::lower_bound(entries.begin(), entries.end(), name, glyphListEntryBefore);
  return found != entries.end() && found->first == name ? &found->second : nullptr;
}

} // namespace

void useDistributionGlyphListAt(std::string path) {
  if (path.empty()) {
    return;
  }
  std::lock_guard<std::mutex> lock(glyphListPathMutex());
  namedGlyphListPath() = std::move(path);
}

void useDistributionGlyphListFinder(DistributionGlyphListFinder finder) {
  std::lock_guard<std::mutex> lock(glyphListPathMutex());
  glyphListFinder() = std::move(finder);
}

std::map<std::string, std::string, std::less<>> parseGlyphToUnicodeList(std::string_view text) {
  std::map<std::string, std::string, std::less<>> entries;
  for (GlyphListEntry& entry : glyphListEntriesInOrder(text)) {
    entries.emplace(std::move(entry.first), std::move(entry.second)); // the first of a name stays
  }
  return entries;
}

std::string distributionGlyphListHex(std::string_view glyphName, std::string_view fontName) {
  if (!fontName.empty()) {
    std::string key = "tfm:";
    for (char const c : fontName) {
      key += char(std::tolower(static_cast<unsigned char>(c)));
    }
    key += '/';
    key += glyphName;
    if (std::string const* forFont = glyphListFind(key)) {
      return *forFont;
    }
  }
  std::string const* found = glyphListFind(glyphName);
  return found == nullptr ? std::string() : *found;
}

} // namespace hxt::coretext
