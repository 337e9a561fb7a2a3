// The engine's index processor: one run, its files, the style file, raw entry lines and the
// writing of the entry tree.
#include "tex/indexer/ZendriIndexer.h"

#include <array>
#include <cstdint>
#include <string>
#include <tuple>

#include "common/core/CharacterSet.h"
#include "common/core/Data.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/indexer/IndexPageList.h"
#include "tex/indexer/IndexStyleReader.h"
#include "tex/indexer/IndexText.h"

namespace hxt {
namespace {

using Code = IndexError::Code;

// Whether the bytes are well-formed UTF-8: each sequence in its shortest form, and none that
// stands for a surrogate or lies beyond U+10FFFF. Other bytes (an encoded surrogate that an
// editor let through, say) do not make text that UTF-8 can carry back out, so such a file is
// read byte by byte, as makeindex reads it.
bool indexerWellFormedUTF8(uint8_t const* bytes, uint64_t count) {
  uint64_t p = 0;
  while (p < count) {
    uint8_t const lead = bytes[p];
    if (lead < 0x80) {
      ++p;
      continue;
    }
    int more = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      low = lead == 0xE0 ? 0xA0 : 0x80;
      high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      low = lead == 0xF0 ? 0x90 : 0x80;
      high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
      return false;
    }
    if (count - p <= static_cast<uint64_t>(more) || bytes[p + 1] < low || bytes[p + 1] > high) {
      return false;
    }
    for (int k = 2; k <= more; ++k) {
      if ((bytes[p + static_cast<uint64_t>(k)] & 0xC0) != 0x80) {
        return false;
      }
    }
    p += static_cast<uint64_t>(more) + 1;
  }
  return true;
}

hxc::String enclosed(hxc::String const& text) {
  return "\"" + text + hxc::String("\"");
}

// The group of a top-level entry: its lower-case initial letter, or one of the two groups
// without a letter.
struct Group {
  enum Kind { None, Letter, NonLetter, EmptyKey };
  Kind kind = None;
  char32_t letter = 0;

  bool operator==(Group const& other) const { return kind == other.kind && letter == other.letter; }
};

// The key's first character, passing over leading double quotes with german ordering; 0 when
// nothing is left.
char32_t initialCharacter(hxc::String const& key, bool germanOrdering) {
  uint64_t i = 0;
  if (germanOrdering) {
    while (i < key.length() && key.at(i) == U'"') {
      ++i;
    }
  }
  return i < key.length() ? key.at(i) : 0;
}

Group groupOfKey(hxc::String const& key, bool germanOrdering) {
  if (key.length() == 0) {
    return {Group::EmptyKey, 0};
  }
  char32_t const initial = initialCharacter(key, germanOrdering);
  if (initial != 0 && hxc::CharacterSet::letterCharacterSet().isMember(initial)) {
    return {Group::Letter, hxc::String::toLowerChar(initial)};
  }
  return {Group::NonLetter, 0};
}

} // namespace

std::shared_ptr<hxc::BaseError<>>
ZendriIndexer::safeInit(std::shared_ptr<SearchPaths> searchPaths) {
  _searchPaths = std::move(searchPaths);
  return nullptr;
}

void ZendriIndexer::_appendError(IndexError error) {
  _result->errors.push_back(std::move(error));
}

void ZendriIndexer::_appendError(char const* message, Code code, uint64_t line) {
  _appendError(IndexError::create(hxc::String(message), code, line));
}

// ---- The run ----

std::shared_ptr<IndexerResult> ZendriIndexer::execute(std::shared_ptr<IndexerJob> job) {
  _result = std::make_shared<IndexerResult>();
  _previousLevel = 0;
  _style.makeDefault();
  _previousEntryHadPages = false;
  _job = std::move(job);
  std::shared_ptr<IndexerResult> const result = _result;
  if (!_job) {
    _appendError("No indexing job given", Code::File, 0);
    return result;
  }
  if (_job->stopRequested()) {
    _appendError("Indexing was stopped", Code::File, 0);
    _job.reset();
    return result;
  }

  if (_job->styleFileName.length() > 0) {
    ingestStyleFile(_job->styleFileName);
  }
  auto [text, fetched] = fetchString(_job->inputFileName, "idx");
  _writeLatin1 = _lastFetchWasLatin1;
  if (!fetched) {
    _job.reset();
    return result;
  }
  IndexComparator const comparator(_job->options.letterOrdering, _job->options.germanOrdering);
  IndexEntryTree const tree = parse(text, comparator);
  if (_job->stopRequested()) {
    _appendError("Indexing was stopped", Code::File, 0);
    _job.reset();
    return result;
  }

  OutputTexts const texts(_style);
  std::u32string output = codepointsOf(_style.preamble);
  _formatLeaf(output, texts, tree.root, 0);
  output += codepointsOf(_style.postamble);
  (void)_writeOutput(output);
  _job.reset();
  return result;
}

bool ZendriIndexer::_writeOutput(std::u32string_view text) {
  std::shared_ptr<FileSystemProxy> const proxy = _searchPaths ? _searchPaths->fsProxy() : nullptr;
  std::string bytes;
  bool encoded = proxy != nullptr;
  if (encoded && _writeLatin1) {
    // Back to the input's bytes; a character of the style's beyond Latin-1 stays UTF-8.
    for (char32_t const c : text) {
      if (c < 0x100) {
        bytes.push_back(static_cast<char>(static_cast<unsigned char>(c)));
      } else {
        encoded = appendUTF8(std::u32string_view(&c, 1), bytes);
      }
      if (!encoded) {
        break;
      }
    }
  } else if (encoded) {
    encoded = appendUTF8(text, bytes);
  }
  if (!encoded) {
    // Text that UTF-8 cannot carry (no input reads as such); the file is not touched.
    _appendError("Unable to write output file", Code::File, 0);
    return false;
  }
  std::string const path = _job->outputFileName.getStdString();
  FileSystemProxy::Handle const handle = proxy->fopen(path.c_str(), EFileSystemProxyMode::Write);
  if (handle == 0) {
    _appendError("Unable to open output file", Code::File, 0);
    return false;
  }
  bool written = true;
  if (!bytes.empty()) {
    written = proxy->fwrite(bytes.data(), bytes.size(), 1, handle) == 1;
  }
  (void)proxy->fclose(handle);
  if (!written) {
    // A full disk or a refused write: the index on disk is not the whole index.
    _appendError("Unable to write output file", Code::File, 0);
  }
  return written;
}

std::pair<hxc::String, bool> ZendriIndexer::fetchString(hxc::String const& name, char const* kind) {
  _lastFetchWasLatin1 = false;
  std::string const what = std::string(kind) + " file";
  auto [path, found] = _searchPaths ? _searchPaths->resolvePath(name, ESearchPathSet::TexInputs)
                                    : std::pair<hxc::String, bool>{hxc::String(), false};
  if (!found) {
    _appendError(("Could not find " + what).c_str(), Code::File, 0);
    return {hxc::String(), false};
  }
  std::shared_ptr<hxc::Data> const data = _searchPaths->fsProxy()->contentsAtPath(path);
  if (!data) {
    _appendError(("Could not retrieve " + what).c_str(), Code::File, 0);
    return {hxc::String(), false};
  }
  hxc::Encoding const encoding = _job ? _job->encoding : hxc::Encoding::UTF8;
  bool const utf8 = encoding == hxc::Encoding::UTF8;
  auto [text, decoded] = utf8 && !indexerWellFormedUTF8(data->ptr(), data->size())
                             ? std::pair<hxc::String, bool>{hxc::String(), false}
                             : hxc::String::stringFromDataWithEncoding(*data, encoding);
  if (!decoded && utf8) {
    // Every byte is a Latin-1 character: the file's bytes are kept, whatever they meant.
    std::tie(text, decoded) = hxc::String::stringFromDataWithEncoding(*data, hxc::Encoding::ISOLatin1);
    _lastFetchWasLatin1 = decoded;
  }
  if (!decoded) {
    _appendError(("Could not decode " + what).c_str(), Code::File, 0);
    return {hxc::String(), false};
  }
  return {text, true};
}

// ---- The style file ----

void ZendriIndexer::ingestStyleFile(hxc::String const& name) {
  auto [text, fetched] = fetchString(name);
  if (!fetched) {
    return;
  }
  for (IndexError& error : readIndexStyle(codepointsOf(text), _style)) {
    _appendError(std::move(error));
  }
}

// ---- Raw entries ----

IndexEntryTree ZendriIndexer::parse(hxc::String const& text, IndexComparator const& comparator) {
  IndexEntryTree tree(comparator);
  if (text.length() == 0) {
    return tree;
  }
  // The lines are the maximal runs without a newline character, so empty lines are never seen
  // and never counted.
  std::u32string const codepoints = codepointsOf(text);
  std::u32string const keyword = codepointsOf(_style.keyword);
  hxc::CharacterSet const& newlines = hxc::CharacterSet::newlineSet();
  std::u32string_view const all(codepoints);
  uint64_t lineNumber = 0;
  for (std::size_t start = 0; start < all.size();) {
    if (newlines.isMember(all[start])) {
      ++start;
      continue;
    }
    std::size_t end = start;
    while (end < all.size() && !newlines.isMember(all[end])) {
      ++end;
    }
    auto [entry, error] =
        _parseRawLine(all.substr(start, end - start), ++lineNumber, keyword, _style);
    if (!error.isOk()) {
      _appendError(std::move(error));
    }
    tree.addEntry(entry);
    start = end;
  }
  return tree;
}

std::pair<IndexEntry, IndexError> ZendriIndexer::parseRawLineWithStyle(hxc::String const& line,
                                                                       uint64_t lineNumber,
                                                                       IndexerStyle const& style) {
  std::u32string const codepoints = codepointsOf(line);
  std::u32string const keyword = codepointsOf(style.keyword);
  return _parseRawLine(codepoints, lineNumber, keyword, style);
}

std::pair<IndexEntry, IndexError> ZendriIndexer::_parseRawLine(std::u32string_view line,
                                                               uint64_t lineNumber,
                                                               std::u32string_view keyword,
                                                               IndexerStyle const& style) {
  auto reject = [lineNumber](hxc::String const& message) {
    return std::pair<IndexEntry, IndexError>{
        IndexEntry{}, IndexError::create(message, Code::InputLine, lineNumber)};
  };
  if (line.substr(0, keyword.size()) != keyword) {
    return reject("Line not an index entry: " + enclosed(stringOf(line)) +
                  hxc::String(", expecting prefix '") + style.keyword + hxc::String("'"));
  }
  // makeindex lets blanks stand between the keyword and each argument, and after the last: the
  // index package writes "\indexentry {entry}{page}".
  auto const blank = [](char32_t c) { return c == U' ' || c == U'\t'; };
  std::u32string_view rest = line.substr(keyword.size());
  while (!rest.empty() && blank(rest.front())) {
    rest.remove_prefix(1);
  }
  while (!rest.empty() && blank(rest.back())) {
    rest.remove_suffix(1);
  }
  std::size_t const length = rest.size();
  if (length <= 5) {
    return reject("Line does not appear to be an index entry: " + enclosed(stringOf(line)));
  }
  if (rest.back() != U'}') {
    return reject("Line must end with a '}' to be an index entry: " + enclosed(stringOf(line)));
  }
  std::size_t const brace = rest.rfind(U'{');
  if (brace == std::u32string_view::npos || brace == 0) {
    return reject("Line must contain a page number in the form of '{n}' to be an index entry: " +
                  enclosed(stringOf(line)));
  }
  std::u32string_view const pageText = rest.substr(brace + 1, length - brace - 2);
  if (pageText.empty()) {
    return reject("Line does not contain a page number: " + enclosed(stringOf(rest)));
  }
  std::u32string_view titleArgument = rest.substr(0, brace);
  while (!titleArgument.empty() && blank(titleArgument.back())) {
    titleArgument.remove_suffix(1);
  }
  if (titleArgument.size() < 3 || titleArgument.front() != U'{' || titleArgument.back() != U'}') {
    return reject("Line does not contain a valid index entry keyword: " + enclosed(stringOf(rest)));
  }
  IndexTitleSplit split = splitEscaped(titleArgument.substr(1, titleArgument.size() - 2), style);
  if (split.components.front().sortKey().length() == 0) {
    return reject("Line contained no title components ");
  }
  if (split.components.size() > kMaximumLevels) {
    return reject("Line has more than 32 levels to be an index entry: " + enclosed(stringOf(line)));
  }
  IndexEntryPage page = IndexEntryPage::parsePage(pageText);
  if (!page.valid) {
    return reject("Did not understand page number '" + stringOf(pageText) + hxc::String("'"));
  }

  IndexEntryOccurrence occurrence;
  occurrence.page = std::move(page);
  hxc::String const& encapsulator = split.encapsulator;
  char32_t const opening = encapsulator.length() > 0 ? encapsulator.at(0) : 0;
  if (opening == U'(') {
    occurrence.kind = IndexEntryOccurrence::RangeOpen;
    occurrence.encapsulator = encapsulator.substringFromIndex(1);
  } else if (opening == U')') {
    occurrence.kind = IndexEntryOccurrence::RangeClose;
  } else {
    occurrence.kind = IndexEntryOccurrence::Plain;
    occurrence.encapsulator = encapsulator;
  }
  IndexEntry entry;
  entry.components = std::move(split.components);
  entry.occurrences.push_back(std::move(occurrence));
  return {std::move(entry), IndexError::ok()};
}

// ---- Output ----

ZendriIndexer::OutputTexts::OutputTexts(IndexerStyle const& style)
    : encapPrefix(codepointsOf(style.encapPrefix)), encapInfix(codepointsOf(style.encapInfix)),
      encapSuffix(codepointsOf(style.encapSuffix)), groupSkip(codepointsOf(style.groupSkip)),
      item0(codepointsOf(style.item0)), item1(codepointsOf(style.item1)),
      item2(codepointsOf(style.item2)), item01(codepointsOf(style.item01)),
      item12(codepointsOf(style.item12)), itemX1(codepointsOf(style.itemX1)),
      itemX2(codepointsOf(style.itemX2)), delimR(codepointsOf(style.delimR)),
      delimT(codepointsOf(style.delimT)), delim0(codepointsOf(style.delim0)),
      delim1(codepointsOf(style.delim1)), delim2(codepointsOf(style.delim2)),
      delimN(codepointsOf(style.delimN)), headingPrefix(codepointsOf(style.headingPrefix)),
      headingSuffix(codepointsOf(style.headingSuffix)) {}

void ZendriIndexer::formatLeaf(hxc::String& output, IndexEntryTreeLeaf const& node,
                               uint64_t level) {
  std::u32string text;
  _formatLeaf(text, OutputTexts(_style), node, level);
  output.appendString(stringOf(text));
}

void ZendriIndexer::formatEntry(hxc::String& output, IndexEntryComponent const& component,
                                std::vector<IndexEntryOccurrence> const& occurrences,
                                uint64_t level) {
  std::u32string text;
  _formatEntry(text, OutputTexts(_style), component, occurrences, level);
  output.appendString(stringOf(text));
}

void ZendriIndexer::_formatLeaf(std::u32string& output, OutputTexts const& texts,
                                IndexEntryTreeLeaf const& node, uint64_t level) {
  bool const german = _job && _job->options.germanOrdering;
  Group lastGroup;
  for (auto const& [component, child] : node.children) {
    if (level == 0) {
      Group const group = groupOfKey(component.sortKey(), german);
      if (!(group == lastGroup)) {
        if (lastGroup.kind != Group::None) {
          output += texts.groupSkip;
        }
        if (_style.headingsFlag == 1 || _style.headingsFlag == 2) {
          bool const upper = _style.headingsFlag == 1;
          output += texts.headingPrefix;
          if (group.kind == Group::Letter) {
            output.push_back(upper ? hxc::String::toUpperChar(group.letter) : group.letter);
          } else if (group.kind == Group::NonLetter) {
            // No letter to show: the group is named after the kind of key that opens it, or,
            // for a key that sorts among the letters, by its first character.
            IndexComparator const comparator(false, german);
            switch (comparator.classifyIndexKey(std::string_view(component.sortKeyBytes()))) {
            case IndexComparator::KeyClass::Symbol:
              output += upper ? U"Symbols" : U"symbols";
              break;
            case IndexComparator::KeyClass::Number:
              output += upper ? U"Numbers" : U"numbers";
              break;
            default:
              if (char32_t const initial = initialCharacter(component.sortKey(), german)) {
                output.push_back(initial);
              }
              break;
            }
          }
          output += texts.headingSuffix;
        }
        lastGroup = group;
      }
    }
    _formatEntry(output, texts, component, child->occurrences, level);
    _formatLeaf(output, texts, *child, level + 1);
  }
}

void ZendriIndexer::_formatEntry(std::u32string& output, OutputTexts const& texts,
                                 IndexEntryComponent const& component,
                                 std::vector<IndexEntryOccurrence> const& occurrences,
                                 uint64_t level) {
  uint64_t const previous = _previousLevel;
  bool const hadPages = _previousEntryHadPages;
  if (level >= 3 || previous >= 3) {
    _appendError("There is a maximum of 3 levels of items in an index", Code::LevelDepth, 0);
    output += texts.item0;
  } else if (level == 0) {
    output += texts.item0;
  } else if (level == 1) {
    output += previous == 0 ? (hadPages ? texts.item01 : texts.itemX1) : texts.item1;
  } else {
    output += previous == 1 ? (hadPages ? texts.item12 : texts.itemX2) : texts.item2;
  }
  output += codepointsOf(component.displayText().length() > 0 ? component.displayText()
                                                              : component.sortKey());

  std::vector<IndexPageRange> const list = IndexPageList::fromOccurrences(occurrences);
  hxc::String const* openEncapsulator = nullptr;
  for (std::size_t k = 0; k < list.size(); ++k) {
    IndexPageRange const& range = list[k];
    if (k == 0) {
      if (level == 0) {
        output += texts.delim0;
      } else if (level == 1) {
        output += texts.delim1;
      } else if (level == 2) {
        output += texts.delim2;
      }
    } else {
      if (openEncapsulator &&
          (range.encapsulator.length() == 0 || range.encapsulator != *openEncapsulator ||
           !range.start.follows(list[k - 1].end))) {
        output += texts.encapSuffix;
        openEncapsulator = nullptr;
      }
      output += texts.delimN;
    }
    if (!openEncapsulator && range.encapsulator.length() > 0) {
      output += texts.encapPrefix;
      output += codepointsOf(range.encapsulator);
      output += texts.encapInfix;
      openEncapsulator = &range.encapsulator;
    }
    range.start.appendTo(output);
    if (!range.isSinglePage()) {
      output += texts.delimR;
      range.end.appendTo(output);
    }
  }
  if (openEncapsulator) {
    output += texts.encapSuffix;
  }
  if (!list.empty()) {
    output += texts.delimT;
  }
  _previousLevel = level;
  _previousEntryHadPages = !list.empty();
}

} // namespace hxt
