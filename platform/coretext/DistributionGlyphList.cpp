// hxt::coretext::distributionGlyphListHex: reading the distribution's glyphtounicode.tex.
#include "platform/coretext/DistributionGlyphList.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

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

std::string glyphListPath() {
  {
    std::lock_guard<std::mutex> lock(glyphListPathMutex());
    if (!namedGlyphListPath().empty()) {
      return namedGlyphListPath();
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

std::map<std::string, std::string, std::less<>> const& glyphListEntries() {
  static std::map<std::string, std::string, std::less<>> const entries = [] {
    std::ifstream file(glyphListPath(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return parseGlyphToUnicodeList(text.str());
  }();
  return entries;
}

} // namespace

void useDistributionGlyphListAt(std::string path) {
  if (path.empty()) {
    return;
  }
  std::lock_guard<std::mutex> lock(glyphListPathMutex());
  namedGlyphListPath() = std::move(path);
}

std::map<std::string, std::string, std::less<>> parseGlyphToUnicodeList(std::string_view text) {
  std::map<std::string, std::string, std::less<>> entries;
  std::string_view constexpr command = "\\pdfglyphtounicode{";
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
      if (std::isxdigit(static_cast<unsigned char>(c))) {
        digits += char(std::tolower(static_cast<unsigned char>(c)));
      } else if (c != ' ') {
        wellFormed = false;
      }
    }
    if (wellFormed && !digits.empty() && digits.size() % 4 == 0) {
      entries.emplace(std::string(name), std::move(digits));
    }
  }
  return entries;
}

std::string distributionGlyphListHex(std::string_view glyphName, std::string_view fontName) {
  auto const& entries = glyphListEntries();
  if (!fontName.empty()) {
    std::string key = "tfm:";
    for (char const c : fontName) {
      key += char(std::tolower(static_cast<unsigned char>(c)));
    }
    key += '/';
    key += glyphName;
    if (auto const forFont = entries.find(key); forFont != entries.end()) {
      return forFont->second;
    }
  }
  auto const found = entries.find(glyphName);
  return found == entries.end() ? std::string() : found->second;
}

} // namespace hxt::coretext
