// The engine's index processor: one run, its files, the style file, raw entry lines and the
// writing of the entry tree.
#include "tex/indexer/ZendriIndexer.h"

#include <array>

#include "common/core/CharacterSet.h"
#include "common/core/Data.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/indexer/IndexPageList.h"

namespace hxt {
namespace {

using Code = IndexError::Code;

// The style file's keys by the kind of value they take; fixed, built once per process.
struct StyleKeys {
  std::array<char const*, 3> ignored{"line_max", "indent_space", "indent_length"};
  std::array<std::pair<char const*, char32_t IndexerStyle::*>, 2> characters{
      {{"quote", &IndexerStyle::quoteCharacter}, {"actual", &IndexerStyle::actualCharacter}}};
  std::array<std::pair<char const*, hxc::String IndexerStyle::*>, 22> strings{{
      {"preamble", &IndexerStyle::preamble},
      {"postamble", &IndexerStyle::postamble},
      {"encap_prefix", &IndexerStyle::encapPrefix},
      {"encap_infix", &IndexerStyle::encapInfix},
      {"encap_suffix", &IndexerStyle::encapSuffix},
      {"group_skip", &IndexerStyle::groupSkip},
      {"delim_0", &IndexerStyle::delim0},
      {"delim_1", &IndexerStyle::delim1},
      {"delim_2", &IndexerStyle::delim2},
      {"delim_n", &IndexerStyle::delimN},
      {"delim_r", &IndexerStyle::delimR},
      {"delim_t", &IndexerStyle::delimT},
      {"item_0", &IndexerStyle::item0},
      {"item_1", &IndexerStyle::item1},
      {"item_2", &IndexerStyle::item2},
      {"item_01", &IndexerStyle::item01},
      {"item_12", &IndexerStyle::item12},
      {"item_x1", &IndexerStyle::itemX1},
      {"item_x2", &IndexerStyle::itemX2},
      {"keyword", &IndexerStyle::keyword},
      {"heading_prefix", &IndexerStyle::headingPrefix},
      {"heading_suffix", &IndexerStyle::headingSuffix},
  }};
};

StyleKeys const& styleKeys() {
  static StyleKeys const keys;
  return keys;
}

hxc::String enclosed(hxc::String const& text) { return "\"" + text + hxc::String("\""); }

// The text as a UTF-32 string, so that reading it by position costs nothing.
hxc::String randomAccess(hxc::String const& text) {
  if (text.length() == 0) {
    return text;
  }
  return hxc::String(std::static_pointer_cast<hxc::StringStorage>(text.getU32Storage()));
}

bool consistsOf(hxc::String const& text, char const* allowed) {
  hxc::CharacterSet const set{hxc::String(allowed)};
  uint64_t const length = text.length();
  for (uint64_t i = 0; i < length; ++i) {
    if (!set.isMember(text.at(i))) {
      return false;
    }
  }
  return true;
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

void ZendriIndexer::safeInit(std::shared_ptr<SearchPaths> searchPaths) { _searchPaths = std::move(searchPaths); }

void ZendriIndexer::_appendError(IndexError error) { _result->errors.push_back(std::move(error)); }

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

  if (_job->styleFileName.length() > 0) {
    ingestStyleFile(_job->styleFileName);
  }
  auto [text, fetched] = fetchString(_job->inputFileName);
  if (!fetched) {
    _job.reset();
    return result;
  }
  IndexComparator const comparator(_job->options.letterOrdering, _job->options.germanOrdering);
  IndexEntryTree const tree = parse(text, comparator);

  hxc::String output = _style.preamble;
  formatLeaf(output, tree.root, 0);
  output.appendString(_style.postamble);
  (void)_writeOutput(output);
  _job.reset();
  return result;
}

bool ZendriIndexer::_writeOutput(hxc::String const& text) {
  std::shared_ptr<FileSystemProxy> const proxy = _searchPaths ? _searchPaths->fsProxy() : nullptr;
  std::shared_ptr<hxc::Data> const bytes = text.dataWithEncoding(hxc::Encoding::UTF8);
  if (!proxy || !bytes) {
    _appendError("Unable to open output file", Code::File, 0);
    return false;
  }
  std::string const path = _job->outputFileName.getStdString();
  FileSystemProxy::Handle const handle = proxy->fopen(path.c_str(), EFileSystemProxyMode::Write);
  if (handle == 0) {
    _appendError("Unable to open output file", Code::File, 0);
    return false;
  }
  bool written = true;
  if (bytes->size() > 0) {
    written = proxy->fwrite(bytes->ptr(), bytes->size(), 1, handle) == 1;
  }
  (void)proxy->fclose(handle);
  if (!written) {
    // A full disk or a refused write: the index on disk is not the whole index.
    _appendError("Unable to write output file", Code::File, 0);
  }
  return written;
}

std::pair<hxc::String, bool> ZendriIndexer::fetchString(hxc::String const& name) {
  auto [path, found] = _searchPaths ? _searchPaths->resolvePath(name, ESearchPathSet::TexInputs)
                                    : std::pair<hxc::String, bool>{hxc::String(), false};
  if (!found) {
    _appendError("Could not find ist file", Code::File, 0);
    return {hxc::String(), false};
  }
  std::shared_ptr<hxc::Data> const data = _searchPaths->fsProxy()->contentsAtPath(path);
  if (!data) {
    _appendError("Could not retrieve ist file", Code::File, 0);
    return {hxc::String(), false};
  }
  hxc::Encoding const encoding = _job ? _job->encoding : hxc::Encoding::UTF8;
  auto [text, decoded] = hxc::String::stringFromDataWithEncoding(*data, encoding);
  if (!decoded) {
    _appendError("Could not decode ist file", Code::File, 0);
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
  uint64_t lineNumber = 0;
  for (hxc::String const& line : text.splitOnSet(hxc::CharacterSet::newlineSet())) {
    _ingestStyleLine(line, ++lineNumber);
  }
}

void ZendriIndexer::_ingestStyleLine(hxc::String line, uint64_t lineNumber) {
  hxc::CharacterSet const& whitespace = hxc::CharacterSet::whitespaceSet();
  line = randomAccess(line.stringByTrimming(whitespace));
  if (line.length() == 0 || line.at(0) == U'%') {
    return;
  }
  int64_t const split = line.findFirstCharacterInSet(whitespace);
  hxc::String const key = split < 0 ? line : line.substringToIndex(static_cast<unsigned long>(split));
  hxc::String const value =
      split < 0 ? line : line.substringFromIndex(static_cast<unsigned long>(split)).stringByTrimming(whitespace);
  StyleKeys const& keys = styleKeys();

  for (char const* ignored : keys.ignored) {
    if (key == ignored) {
      return;
    }
  }
  if (key == "headings_flag") {
    if (!consistsOf(value, "0123456789-")) {
      _appendError("Bad character found in headings_flag", Code::StyleLine, lineNumber);
      return;
    }
    int64_t const flag = value.integerValue();
    _style.headingsFlag = flag == 0 ? 0 : (flag > 0 ? 1 : 2);
    return;
  }
  for (auto const& [name, field] : keys.characters) {
    if (key == name) {
      if (value.length() == 3 && value.at(0) == U'\'' && value.at(2) == U'\'') {
        _style.*field = value.at(1);
      } else {
        _appendError(IndexError::create("Command '" + key + hxc::String("' requires a char argument"),
                                        Code::StyleLine, lineNumber));
      }
      return;
    }
  }
  for (auto const& [name, field] : keys.strings) {
    if (key == name) {
      uint64_t const length = value.length();
      if (length >= 2 && value.at(0) == U'"' && value.at(length - 1) == U'"') {
        _style.*field = escapeStringOperand(value.substring(1, static_cast<unsigned long>(length - 2)));
      } else {
        _appendError(IndexError::create("Command '" + key + hxc::String("' requires an string argument"),
                                        Code::StyleLine, lineNumber));
      }
      return;
    }
  }
  // Any other key is not ours to judge: it is passed over without a record.
}

// ---- Raw entries ----

IndexEntryTree ZendriIndexer::parse(hxc::String const& text, IndexComparator const& comparator) {
  IndexEntryTree tree(comparator);
  if (text.length() == 0) {
    return tree;
  }
  uint64_t lineNumber = 0;
  for (hxc::String const& line : text.splitOnSet(hxc::CharacterSet::newlineSet())) {
    auto [entry, error] = parseRawLineWithStyle(line, ++lineNumber, _style);
    if (!error.isOk()) {
      _appendError(std::move(error));
    }
    tree.addEntry(entry);
  }
  return tree;
}

std::pair<IndexEntry, IndexError> ZendriIndexer::parseRawLineWithStyle(hxc::String const& rawLine, uint64_t lineNumber,
                                                                       IndexerStyle const& style) {
  auto reject = [lineNumber](hxc::String const& message) {
    return std::pair<IndexEntry, IndexError>{IndexEntry{}, IndexError::create(message, Code::InputLine, lineNumber)};
  };
  hxc::String const line = randomAccess(rawLine);
  if (!line.hasPrefix(style.keyword)) {
    return reject("Line not an index entry: " + enclosed(line) + hxc::String(", expecting prefix '") +
                  style.keyword + hxc::String("'"));
  }
  hxc::String const rest = line.substringFromIndex(static_cast<unsigned long>(style.keyword.length()));
  uint64_t const length = rest.length();
  if (length <= 5) {
    return reject("Line does not appear to be an index entry: " + enclosed(line));
  }
  if (rest.at(length - 1) != U'}') {
    return reject("Line must end with a '}' to be an index entry: " + enclosed(line));
  }
  uint64_t open = length - 1;
  while (open > 0 && rest.at(open - 1) != U'{') {
    --open;
  }
  // open is now one past the last "{", or 0 when there is none.
  if (open <= 1) {
    return reject("Line must contain a page number in the form of '{n}' to be an index entry: " + enclosed(line));
  }
  uint64_t const brace = open - 1;
  hxc::String const pageText = rest.substring(static_cast<unsigned long>(open), static_cast<unsigned long>(length - 1 - open));
  if (pageText.length() == 0) {
    return reject("Line does not contain a page number: " + enclosed(rest));
  }
  hxc::String const titleArgument = rest.substringToIndex(static_cast<unsigned long>(brace));
  uint64_t const titleLength = titleArgument.length();
  if (titleLength < 3 || titleArgument.at(0) != U'{' || titleArgument.at(titleLength - 1) != U'}') {
    return reject("Line does not contain a valid index entry keyword: " + enclosed(rest));
  }
  IndexTitleSplit split =
      splitEscaped(titleArgument.substring(1, static_cast<unsigned long>(titleLength - 2)), style);
  if (split.components.front().sortKey().length() == 0) {
    return reject("Line contained no title components ");
  }
  if (split.components.size() > kMaximumLevels) {
    return reject("Line has more than 32 levels to be an index entry: " + enclosed(line));
  }
  IndexEntryPage page = IndexEntryPage::parsePage(pageText);
  if (!page.valid) {
    return reject("Did not understand page number '" + pageText + hxc::String("'"));
  }

  IndexEntryOccurrence occurrence;
  occurrence.page = std::move(page);
  hxc::String const& encapsulator = split.encapsulator;
  if (encapsulator.length() > 0 && encapsulator.at(0) == U'(') {
    occurrence.kind = IndexEntryOccurrence::RangeOpen;
    occurrence.encapsulator = encapsulator.substringFromIndex(1);
  } else if (encapsulator.length() > 0 && encapsulator.at(0) == U')') {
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

void ZendriIndexer::formatLeaf(hxc::String& output, IndexEntryTreeLeaf const& node, uint64_t level) {
  bool const german = _job && _job->options.germanOrdering;
  Group lastGroup;
  for (auto const& [component, child] : node.children) {
    if (level == 0) {
      Group const group = groupOfKey(component.sortKey(), german);
      if (!(group == lastGroup)) {
        if (lastGroup.kind != Group::None) {
          output.appendString(_style.groupSkip);
        }
        if (_style.headingsFlag == 1 || _style.headingsFlag == 2) {
          bool const upper = _style.headingsFlag == 1;
          output.appendString(_style.headingPrefix);
          if (group.kind == Group::Letter) {
            output.appendCharacter(upper ? hxc::String::toUpperChar(group.letter) : group.letter);
          } else if (group.kind == Group::NonLetter) {
            // No letter to show: the group is named after the kind of key that opens it, or,
            // for a key that sorts among the letters, by its first character.
            IndexComparator const comparator(false, german);
            switch (comparator.classifyIndexKey(std::string_view(component.sortKeyBytes()))) {
            case IndexComparator::KeyClass::Symbol:
              output.appendString(upper ? "Symbols" : "symbols");
              break;
            case IndexComparator::KeyClass::Number:
              output.appendString(upper ? "Numbers" : "numbers");
              break;
            default:
              if (char32_t const initial = initialCharacter(component.sortKey(), german)) {
                output.appendCharacter(initial);
              }
              break;
            }
          }
          output.appendString(_style.headingSuffix);
        }
        lastGroup = group;
      }
    }
    formatEntry(output, component, child->occurrences, level);
    formatLeaf(output, *child, level + 1);
  }
}

void ZendriIndexer::formatEntry(hxc::String& output, IndexEntryComponent const& component,
                                std::vector<IndexEntryOccurrence> const& occurrences, uint64_t level) {
  uint64_t const previous = _previousLevel;
  bool const hadPages = _previousEntryHadPages;
  if (level >= 3 || previous >= 3) {
    _appendError("There is a maximum of 3 levels of items in an index", Code::LevelDepth, 0);
    output.appendString(_style.item0);
  } else if (level == 0) {
    output.appendString(_style.item0);
  } else if (level == 1) {
    output.appendString(previous == 0 ? (hadPages ? _style.item01 : _style.itemX1) : _style.item1);
  } else {
    output.appendString(previous == 1 ? (hadPages ? _style.item12 : _style.itemX2) : _style.item2);
  }
  output.appendString(component.displayText().length() > 0 ? component.displayText() : component.sortKey());

  std::vector<IndexPageRange> const list = IndexPageList::fromOccurrences(occurrences);
  hxc::String openEncapsulator;
  for (std::size_t k = 0; k < list.size(); ++k) {
    IndexPageRange const& range = list[k];
    if (k == 0) {
      if (level == 0) {
        output.appendString(_style.delim0);
      } else if (level == 1) {
        output.appendString(_style.delim1);
      } else if (level == 2) {
        output.appendString(_style.delim2);
      }
    } else {
      if (openEncapsulator.length() > 0 &&
          (range.encapsulator.length() == 0 || range.encapsulator != openEncapsulator ||
           !range.start.follows(list[k - 1].end))) {
        output.appendString(_style.encapSuffix);
        openEncapsulator = hxc::String();
      }
      output.appendString(_style.delimN);
    }
    if (openEncapsulator.length() == 0 && range.encapsulator.length() > 0) {
      output.appendString(_style.encapPrefix);
      output.appendString(range.encapsulator);
      output.appendString(_style.encapInfix);
      openEncapsulator = range.encapsulator;
    }
    output.appendString(range.start.stringVersion());
    if (!range.isSinglePage()) {
      output.appendString(_style.delimR);
      output.appendString(range.end.stringVersion());
    }
  }
  if (openEncapsulator.length() > 0) {
    output.appendString(_style.encapSuffix);
  }
  if (!list.empty()) {
    output.appendString(_style.delimT);
  }
  _previousLevel = level;
  _previousEntryHadPages = !list.empty();
}

} // namespace hxt
