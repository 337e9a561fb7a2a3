/*
 * Parses an ini file of LaTeX symbols into categories for the palette. SymbolTable::safeInit
 * collects the "image = LaTeX" entries of a section and turns them into a SymbolCategory when the
 * next header or the end of the text closes it. The entries hold paths at first; a Symbol creates
 * its Image on the first request, so building the table reads no pictures.
 */
#include "core/libraries/SymbolTable.h"

#include <string>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/system/AppFolders.h"
#include "common/system/FileUtilities.h"
#include "core/settings/Image.h"

namespace zd {

namespace {

bool symbolIsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string symbolTrimmed(std::string const& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && symbolIsSpace(text[begin])) {
    ++begin;
  }
  while (end > begin && symbolIsSpace(text[end - 1])) {
    --end;
  }
  return text.substr(begin, end - begin);
}

} // namespace

void Symbol::safeInit(hxc::String const& imagePath, hxc::String const& latexEquivalent) {
  _imagePath = imagePath;
  _latexEquivalent = latexEquivalent;
}

std::shared_ptr<Image> Symbol::image() {
  // Concurrent first callers wait for one load. Its result is ignored, so a failed load is not
  // retried and still hands out the Image object rather than null.
  std::call_once(_imageOnce, [this] {
    auto image = std::make_shared<Image>();
    (void)image->initFromPath(_imagePath, 1);
    _image = image;
  });
  return _image;
}

void SymbolCategory::safeInit(hxc::String const& name, std::vector<std::shared_ptr<Symbol>> symbols) {
  _name = name;
  _symbols = std::move(symbols);
}

std::shared_ptr<SymbolTable> SymbolTable::sharedTable() {
  static std::once_flag once;
  static std::shared_ptr<SymbolTable> table;
  std::call_once(once, [] {
    table = std::make_shared<SymbolTable>();
    table->safeInit(hxc::pathForResourceFolder("symbols"));
  });
  return table;
}

void SymbolTable::safeInit(hxc::String const& folder) {
  hxc::String const path = folder.stringByAppendingPathComponent("symboltable.ini");
  std::shared_ptr<hxc::Data> const data = hxc::readFromPath(path);
  if (!data) {
    // The palette goes without symbols rather than the application without its palette.
    hxc::cerr << "Could not find file at path " << path << "\n" << std::flush;
    return;
  }
  std::string const text(reinterpret_cast<char const*>(data->ptr()), data->size());
  std::string section;
  std::vector<std::shared_ptr<Symbol>> symbols;
  // Stores the section gathered so far, even one without symbols. Entries ahead of the first
  // header have no section name and are discarded, as are those under "[]".
  auto closeSection = [&] {
    if (!section.empty()) {
      auto category = std::make_shared<SymbolCategory>();
      category->safeInit(hxc::String(section), symbols);
      _categories.push_back(category);
    }
    symbols.clear();
  };
  std::size_t start = 0;
  // Either line-end character cuts, so "\r\n" yields an extra empty line that is skipped below. At
  // the end of the text, end becomes its size and start one more, which stops the loop.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\n\r", start);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string const line = symbolTrimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == ';') {
      continue;
    }
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      // Must run before section is overwritten, since the collected symbols belong to the previous
      // name.
      closeSection();
      section = symbolTrimmed(line.substr(1, line.size() - 2));
      continue;
    }
    // The first "=" separates, so the LaTeX side may contain more of them: "eq.png = a=b" gives
    // the key "eq.png" and the value "a=b".
    std::size_t const equals = line.find('=');
    if (equals == std::string::npos) {
      continue;
    }
    std::string const key = symbolTrimmed(line.substr(0, equals));
    std::string const value = symbolTrimmed(line.substr(equals + 1));
    if (key.empty() || value.empty()) {
      continue;
    }
    auto symbol = std::make_shared<Symbol>();
    symbol->safeInit(folder.stringByAppendingPathComponent(hxc::String(key)), hxc::String(value));
    symbols.push_back(symbol);
  }
  // No header follows the last section, so without this call its symbols would be lost.
  closeSection();
}

} // namespace zd
