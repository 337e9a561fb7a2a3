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
#include "tex/indexer/IndexInputScanner.h"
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

// The group of a top-level entry, as makeindex forms them: the symbols (keys that begin with
// punctuation, or with a digit and are no number), the numbers, and one group for each first
// character of the other keys (a letter in lower case, or the character itself: a space, a
// character beyond ASCII that is no letter).
struct Group {
  enum Kind { None, Symbols, Numbers, Initial, EmptyKey };
  Kind kind = None;
  char32_t initial = 0;

  bool operator==(Group const& other) const { return kind == other.kind && initial == other.initial; }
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

Group groupOf(IndexEntryComponent const& component, bool germanOrdering) {
  hxc::String const& key = component.sortKey();
  if (key.length() == 0) {
    return {Group::EmptyKey, 0};
  }
  IndexComparator const comparator(false, germanOrdering);
  switch (comparator.classifyIndexKey(std::string_view(component.sortKeyBytes()))) {
  case IndexComparator::KeyClass::Symbol:
    return {Group::Symbols, 0};
  case IndexComparator::KeyClass::Number:
    return {Group::Numbers, 0};
  default:
    break;
  }
  char32_t const initial = initialCharacter(key, germanOrdering);
  if (initial != 0 && hxc::CharacterSet::letterCharacterSet().isMember(initial)) {
    return {Group::Initial, hxc::String::toLowerChar(initial)};
  }
  return {Group::Initial, initial};
}

// Whether the occurrences come to one page record as makeindex counts them: the same kind, page
// and encapsulator, however often indexed. A parent with more gets item 1 (item 2) before its
// first sub-entry in makeindex, not item 01 (item 12).
bool hasOnePageRecord(std::vector<IndexEntryOccurrence> const& occurrences) {
  for (IndexEntryOccurrence const& occurrence : occurrences) {
    IndexEntryOccurrence const& first = occurrences.front();
    if (occurrence.kind != first.kind || !(occurrence.page == first.page) ||
        occurrence.encapsulator != first.encapsulator) {
      return false;
    }
  }
  return !occurrences.empty();
}

// What a text counts for in a line of the written index: its bytes, as makeindex counts them.
int64_t writtenLength(std::u32string_view text, bool latin1) {
  int64_t length = 0;
  for (char32_t const c : text) {
    length += (c < 0x80 || (latin1 && c < 0x100)) ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  }
  return length;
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
  _carriedLength = 0;
  _style.makeDefault();
  _previousEntryHadPages = false;
  _previousEntryHadOnePage = false;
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

  // Without a single entry the index is an empty file, as makeindex leaves it: a preamble and
  // postamble around nothing would give the document an empty index heading, and an empty
  // list environment that LaTeX stops at ("Something's wrong--perhaps a missing \item").
  std::u32string output;
  if (!tree.root.children.empty()) {
    OutputTexts const texts(_style);
    output = codepointsOf(_style.preamble);
    _formatLeaf(output, texts, tree.root, 0);
    output += codepointsOf(_style.postamble);
  }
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
  std::u32string const codepoints = codepointsOf(text);
  IndexInputScanner scanner(codepoints, _style);
  IndexEntry entry;
  IndexError error;
  while (scanner.next(entry, error)) {
    if (!error.isOk()) {
      _appendError(std::move(error));
      continue;
    }
    tree.addEntry(std::move(entry));
  }
  return tree;
}

std::pair<IndexEntry, IndexError> ZendriIndexer::parseRawLineWithStyle(hxc::String const& line,
                                                                       uint64_t lineNumber,
                                                                       IndexerStyle const& style) {
  std::u32string const codepoints = codepointsOf(line);
  IndexInputScanner scanner(codepoints, style);
  IndexEntry entry;
  IndexError error;
  if (!scanner.next(entry, error)) {
    return {IndexEntry{}, IndexError::create("Missing arguments -- need two (premature LFD).",
                                             Code::InputLine, lineNumber)};
  }
  if (!error.isOk()) {
    error.line = lineNumber;
    return {IndexEntry{}, std::move(error)};
  }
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
      headingSuffix(codepointsOf(style.headingSuffix)),
      symheadPositive(codepointsOf(style.symheadPositive)),
      symheadNegative(codepointsOf(style.symheadNegative)),
      numheadPositive(codepointsOf(style.numheadPositive)),
      numheadNegative(codepointsOf(style.numheadNegative)), suffix2p(codepointsOf(style.suffix2p)),
      suffix3p(codepointsOf(style.suffix3p)), suffixMp(codepointsOf(style.suffixMp)),
      indentSpace(codepointsOf(style.indentSpace)) {}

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
      Group const group = groupOf(component, german);
      if (!(group == lastGroup)) {
        if (lastGroup.kind != Group::None) {
          output += texts.groupSkip;
        }
        _carriedLength = 0;
        if (_style.headingsFlag == 1 || _style.headingsFlag == 2) {
          bool const upper = _style.headingsFlag == 1;
          output += texts.headingPrefix;
          if (group.kind == Group::Symbols) {
            output += upper ? texts.symheadPositive : texts.symheadNegative;
          } else if (group.kind == Group::Numbers) {
            output += upper ? texts.numheadPositive : texts.numheadNegative;
          } else if (group.kind == Group::Initial && group.initial != 0) {
            output.push_back(upper ? hxc::String::toUpperChar(group.initial) : group.initial);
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

void ZendriIndexer::_appendRange(std::u32string& piece, OutputTexts const& texts,
                                 IndexPageRange const& range) const {
  range.start.appendWritten(piece);
  if (range.isSinglePage()) {
    return;
  }
  // A range of two or three pages, or of more, may be its first page and a suffix.
  int64_t span = -1;
  if (range.start.hasComponents() && range.end.hasComponents()) {
    span = range.end.last().value - range.start.last().value;
  }
  if (span == 1 && !texts.suffix2p.empty()) {
    piece += texts.suffix2p;
  } else if (span == 2 && !texts.suffix3p.empty()) {
    piece += texts.suffix3p;
  } else if (span >= 2 && !texts.suffixMp.empty()) {
    piece += texts.suffixMp;
  } else {
    piece += texts.delimR;
    range.end.appendWritten(piece);
  }
}

void ZendriIndexer::_formatEntry(std::u32string& output, OutputTexts const& texts,
                                 IndexEntryComponent const& component,
                                 std::vector<IndexEntryOccurrence> const& occurrences,
                                 uint64_t level) {
  uint64_t const previous = _previousLevel;
  bool const hadPages = _previousEntryHadPages;
  std::u32string const* item = &texts.item0;
  if (level >= 3 || previous >= 3) {
    _appendError("There is a maximum of 3 levels of items in an index", Code::LevelDepth, 0);
  } else if (level == 1) {
    item = previous == 0 ? (hadPages ? (_previousEntryHadOnePage ? &texts.item01 : &texts.item1)
                                     : &texts.itemX1)
                         : &texts.item1;
  } else if (level == 2) {
    item = previous == 1 ? (hadPages ? (_previousEntryHadOnePage ? &texts.item12 : &texts.item2)
                                     : &texts.itemX2)
                         : &texts.item2;
  }
  std::u32string const text = codepointsOf(component.displayText().length() > 0
                                               ? component.displayText()
                                               : component.sortKey());
  output += *item;
  output += text;
  // The line's length as makeindex reckons it: the trailing delimiter of the entry before, in
  // the same group, when it had pages; the entry's item text less one; and everything written
  // after it.
  int64_t length = _carriedLength + writtenLength(*item, _writeLatin1) - 1 +
                   writtenLength(text, _writeLatin1);
  auto append = [this, &output, &length](std::u32string_view piece) {
    output += piece;
    length += writtenLength(piece, _writeLatin1);
  };

  std::vector<IndexPageRange> const list =
      IndexPageList::fromOccurrences(occurrences, !texts.suffix2p.empty());
  // The pieces of the page list, each written on one line as makeindex keeps them: the
  // consecutive pages and ranges that share an encapsulator (or have none), with that
  // encapsulator around them.
  std::u32string piece;
  for (std::size_t k = 0; k < list.size();) {
    IndexPageRange const& first = list[k];
    bool const encapsulated = first.encapsulator.length() > 0;
    piece.clear();
    if (encapsulated) {
      piece += texts.encapPrefix;
      piece += codepointsOf(first.encapsulator);
      piece += texts.encapInfix;
    }
    _appendRange(piece, texts, first);
    std::size_t next = k + 1;
    while (next < list.size() && list[next].encapsulator == first.encapsulator &&
           list[next].start.follows(list[next - 1].end)) {
      piece += texts.delimN;
      _appendRange(piece, texts, list[next]);
      ++next;
    }
    if (encapsulated) {
      piece += texts.encapSuffix;
    }
    if (k == 0) {
      append(level == 0 ? texts.delim0 : level == 1 ? texts.delim1 : level == 2 ? texts.delim2 : U"");
    } else {
      append(texts.delimN);
    }
    if (length + writtenLength(piece, _writeLatin1) >= _style.lineMax) {
      output.push_back(U'\n');
      output += texts.indentSpace;
      // As makeindex counts a wrapped line: the indent's length less one, and its text.
      length = _style.indentLength - 1 + writtenLength(texts.indentSpace, _writeLatin1);
    }
    append(piece);
    k = next;
  }
  if (!list.empty()) {
    output += texts.delimT;
  }
  _carriedLength = list.empty() ? 0 : writtenLength(texts.delimT, _writeLatin1);
  _previousLevel = level;
  _previousEntryHadPages = !list.empty();
  _previousEntryHadOnePage = hasOnePageRecord(occurrences);
}

} // namespace hxt
