// zd::AutocompleteItem and zd::AutocompleteCiteItem (see AutocompleteItem.h).
#include "core/editor/AutocompleteItem.h"

#include <algorithm>
#include <mutex>

#include "common/core/CharacterSet.h"
#include "core/settings/Settings.h"

namespace zd {

std::set<hxc::String> const kAutocompleteItemItemizeEnvironments = {"description", "itemize", "enumerate", "list"};

void AutocompleteDescription::appendAsSegment(hxc::String const& text, AutocompleteDescriptionSegment::Style style) {
  _segments.push_back(AutocompleteDescriptionSegment{style, text});
}

hxc::String AutocompleteDescription::plainText() const {
  hxc::String text;
  for (auto const& segment : _segments) {
    text.appendString(segment.text);
  }
  return text;
}

AutocompleteItem::AutocompleteItem() : _priority(std::make_shared<std::atomic<int64_t>>(0)) {}

void AutocompleteItem::safeInit() {
  _unfinishedSecondStage = false;
  _stage = FirstStage;
  setPriority(0);
  _templateInsert = hxc::String();
}

std::shared_ptr<AutocompleteItem> AutocompleteItem::copy() const {
  auto item = std::make_shared<AutocompleteItem>();
  copyInDetails(item);
  return item;
}

void AutocompleteItem::copyInDetails(std::shared_ptr<AutocompleteItem> const& target) const {
  if (!target || target.get() == this) {
    return;
  }
  _copyDescriptionInto(*target);
  target->_title = _title;
  target->_key = _key;
  target->_type = _type;
  target->_templateInsert = _templateInsert;
  target->_replacementOverrideText = _replacementOverrideText;
  target->_stage = _stage;
  target->_unfinishedSecondStage = _unfinishedSecondStage;
  target->setPriority(priority());
}

void AutocompleteItem::_copyAllFieldsInto(AutocompleteItem& target) const {
  target._type = _type;
  target._stage = _stage;
  target._title = _title;
  target._key = _key;
  target._templateInsert = _templateInsert;
  target._lookupKey = _lookupKey;
  target._replacementOverrideText = _replacementOverrideText;
  _copyDescriptionInto(target);
  target._priority = _priority;
  target._unfinishedSecondStage = _unfinishedSecondStage;
  target._modelLocation = _modelLocation;
  target._insertGenerator = _insertGenerator;
  target._thumbnailImage = _thumbnailImage;
}

std::shared_ptr<AutocompleteItem> AutocompleteItem::copySharingPriority() const {
  std::shared_ptr<AutocompleteItem> item;
  if (dynamic_cast<AutocompleteCiteItem const*>(this) != nullptr) {
    item = std::make_shared<AutocompleteCiteItem>();
  } else {
    item = std::make_shared<AutocompleteItem>();
  }
  _copyAllFieldsInto(*item);
  return item;
}

void AutocompleteItem::mergeInItem(std::shared_ptr<AutocompleteItem> const& other) {
  if (!other || other->_priority == _priority) {
    return;
  }
  int64_t const theirs = other->priority();
  int64_t mine = priority();
  while (theirs > mine && !_priority->compare_exchange_weak(mine, theirs, std::memory_order_relaxed)) {
  }
}

namespace {

// Guards the making of descriptions (rare: one per item shown), never held while another lock
// is taken.
std::mutex& autocompleteDescriptionMutex() {
  static auto* const mutex = new std::mutex();
  return *mutex;
}

} // namespace

void AutocompleteItem::setDisplayedDescription(AutocompleteDescription const& description) {
  std::lock_guard<std::mutex> lock(autocompleteDescriptionMutex());
  _descriptionMaker = nullptr;
  _descriptionPending.store(false, std::memory_order_release);
  _displayedDescription = description;
}

void AutocompleteItem::setDisplayedDescriptionMaker(std::function<AutocompleteDescription()> maker) {
  std::lock_guard<std::mutex> lock(autocompleteDescriptionMutex());
  _descriptionMaker = std::move(maker);
  _descriptionPending.store(_descriptionMaker != nullptr, std::memory_order_release);
}

void AutocompleteItem::_makeDescription() const {
  if (!_descriptionPending.load(std::memory_order_acquire)) {
    return;
  }
  // Made outside the lock (a maker reads a document's text, which takes locks of its own); the
  // first to finish stores it, and no description is written after the flag is cleared.
  std::function<AutocompleteDescription()> maker;
  {
    std::lock_guard<std::mutex> lock(autocompleteDescriptionMutex());
    maker = _descriptionMaker;
  }
  if (!maker) {
    return;
  }
  AutocompleteDescription made = maker();
  std::lock_guard<std::mutex> lock(autocompleteDescriptionMutex());
  if (_descriptionMaker) {
    _displayedDescription = std::move(made);
    _descriptionMaker = nullptr;
    _descriptionPending.store(false, std::memory_order_release);
  }
}

void AutocompleteItem::_copyDescriptionInto(AutocompleteItem& target) const {
  std::lock_guard<std::mutex> lock(autocompleteDescriptionMutex());
  target._displayedDescription = _displayedDescription;
  target._descriptionMaker = _descriptionMaker;
  target._descriptionPending.store(_descriptionMaker != nullptr, std::memory_order_release);
}

bool AutocompleteItem::canDisplay() const {
  return !displayedDescription().segments().empty() || _thumbnailImage != nullptr;
}

hxc::String AutocompleteItem::staticReplacementText() const {
  return _replacementOverrideText.length() > 0 ? _replacementOverrideText : _title;
}

AutocompleteItem::InsertResult AutocompleteItem::finalisedInsertText(hxc::String const& textAfterCaret,
                                                                    hxc::String const& textBeforeCaret) {
  std::shared_ptr<AutocompleteItem> self = shared_from_this();
  if (!_insertGenerator) {
    return {staticReplacementText(), hxc::Range::kNotFound, -1};
  }
  InsertGenerator const generator = _insertGenerator;
  return generator(textBeforeCaret, textAfterCaret, self);
}

hxc::String AutocompleteItem::lookupKeyForFirstStageSecondStage(hxc::String const& first, hxc::String const& second) {
  if (first.length() == 0) {
    return second;
  }
  return first + hxc::String(":") + second;
}

AutocompleteItem::Stage AutocompleteItem::nextStageFromStage(Stage) { return SecondStage; }

AutocompleteItem::InsertGenerator AutocompleteItem::closingParenGenerator() {
  static InsertGenerator const generator = [](hxc::String const&, hxc::String const& textAfter,
                                              std::shared_ptr<AutocompleteItem> const& item) -> InsertResult {
    hxc::String text = item->staticReplacementText();
    if (textAfter.length() > 0 && textAfter.at(0) == U'}' && text.hasSuffix("}")) {
      text = text.substringToIndex(text.length() - 1);
    }
    return {text, hxc::Range::kNotFound, -1};
  };
  return generator;
}

hxc::String lastLine(hxc::String const& text) {
  int64_t const last = text.findLastCharacterInSet(hxc::CharacterSet::newlineSet());
  return last < 0 ? text : text.substringFromIndex(static_cast<unsigned long>(last + 1));
}

hxc::String leadingWhitespace(hxc::String const& line) {
  uint64_t count = 0;
  while (count < line.length() && hxc::CharacterSet::whitespaceSet().isMember(line.at(count))) {
    ++count;
  }
  return line.substringToIndex(static_cast<unsigned long>(count));
}

AutocompleteItem::InsertGenerator AutocompleteItem::closingEndGenerator() {
  static InsertGenerator const generator = [](hxc::String const& textBefore, hxc::String const& textAfter,
                                              std::shared_ptr<AutocompleteItem> const& item) -> InsertResult {
    hxc::String const title = item->title();
    if (title.hasPrefix("\\end")) {
      return {title, hxc::Range::kNotFound, -1};
    }
    hxc::String const name = item->key();
    int64_t const begin = findEnvironmentCommand(textAfter, "\\begin", name);
    int64_t const end = findEnvironmentCommand(textAfter, "\\end", name);
    bool const wholePair = end < 0 || (begin >= 0 && begin < end);
    if (!wholePair) {
      return closingParenGenerator()(textBefore, textAfter, item);
    }
    hxc::String const indent = leadingWhitespace(lastLine(textBefore));
    hxc::String inner = indent + Settings::sharedSettings()->indentStringFromPrefs();
    hxc::Range mark = hxc::Range::kNotFound;
    if (kAutocompleteItemItemizeEnvironments.count(
            name.lowercase().stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet())) > 0) {
      inner.appendString("\\item ");
      mark = hxc::Range(static_cast<int64_t>(name.length() + 9), inner.length());
    }
    hxc::String text("\\begin{");
    text.appendString(name);
    text.appendString("}\n");
    text.appendString(inner);
    text.appendString("\n");
    text.appendString(indent);
    text.appendString("\\end{");
    text.appendString(name);
    text.appendString("}");
    auto const caret = static_cast<int64_t>(name.length() + inner.length() + 9);
    return {text, mark, caret};
  };
  return generator;
}

namespace {

hxc::String autocompleteEscapedForRegex(hxc::String const& name) {
  static hxc::CharacterSet const metacharacters(hxc::String("\\^$.|?*+()[]{}/"));
  hxc::String escaped;
  name.iterateOverCodepoints(hxc::Range(0, name.length()), [&](uint64_t, char32_t c) {
    if (metacharacters.isMember(c)) {
      escaped.appendCharacter(U'\\');
    }
    escaped.appendCharacter(c);
    return true;
  });
  return escaped;
}

} // namespace

hxc::String AutocompleteItem::beginRegexPattern(hxc::String const& name) {
  return hxc::String("\\\\begin[\\s]*\\{") + autocompleteEscapedForRegex(name) + hxc::String("\\}.*");
}

hxc::String AutocompleteItem::endRegexPattern(hxc::String const& name) {
  return hxc::String("\\\\end[\\s]*\\{") + autocompleteEscapedForRegex(name) + hxc::String("\\}.*");
}

int64_t AutocompleteItem::findEnvironmentCommand(hxc::String const& text, hxc::String const& command,
                                                 hxc::String const& name) {
  uint64_t const length = text.length();
  uint64_t from = 0;
  while (from < length) {
    int64_t const found = text.findSubstringInRange(command, hxc::Range(static_cast<int64_t>(from), length - from));
    if (found < 0) {
      return -1;
    }
    uint64_t at = static_cast<uint64_t>(found) + command.length();
    while (at < length && hxc::CharacterSet::whitespaceNewlineSet().isMember(text.at(at))) {
      ++at;
    }
    if (at < length && text.at(at) == U'{') {
      bool matches = at + 1 + name.length() < length && text.at(at + 1 + name.length()) == U'}';
      for (uint64_t i = 0; matches && i < name.length(); ++i) {
        matches = text.at(at + 1 + i) == name.at(i);
      }
      if (matches) {
        return found;
      }
    }
    from = static_cast<uint64_t>(found) + 1;
  }
  return -1;
}

hxc::Range AutocompleteItem::rangeWithPrefix(std::vector<std::shared_ptr<AutocompleteItem>> const& items,
                                             hxc::String const& prefix) {
  if (items.empty()) {
    return hxc::Range::kNotFound;
  }
  auto const count = static_cast<int64_t>(items.size());
  if (prefix.length() == 0) {
    return hxc::Range(0, static_cast<uint64_t>(count));
  }
  auto cut = [&](int64_t index) {
    hxc::String const key = items[static_cast<size_t>(index)]->key();
    uint64_t const common = std::min(key.length(), prefix.length());
    return std::make_pair(key.substringToIndex(common), prefix.substringToIndex(common));
  };
  auto lower = [&](int64_t index) {
    auto const [key, cutPrefix] = cut(index);
    return !hxc::String::orderedAlphabetically(key, cutPrefix);
  };
  auto upper = [&](int64_t index) {
    auto const [key, cutPrefix] = cut(index);
    return hxc::String::orderedAlphabetically(cutPrefix, key);
  };
  auto firstWhere = [&](auto const& test) -> int64_t {
    if (test(0)) {
      return 0;
    }
    if (!test(count - 1)) {
      return -1;
    }
    int64_t lo = 0;
    int64_t hi = count - 1;
    while (hi - lo > 1) {
      int64_t const mid = (lo + hi) / 2;
      if (test(mid)) {
        hi = mid;
      } else {
        lo = mid;
      }
    }
    return hi;
  };
  int64_t const first = firstWhere(lower);
  int64_t const end = firstWhere(upper);
  if (first < 0) {
    return hxc::Range::kNotFound;
  }
  if (end < 0) {
    return hxc::Range(first, static_cast<uint64_t>(count - first));
  }
  return hxc::Range(first, static_cast<uint64_t>(std::max<int64_t>(end - first, 0)));
}

// ---- Citation items ----

std::vector<std::pair<hxc::String, hxc::String>> const& AutocompleteCiteItem::fieldOrder() {
  static std::vector<std::pair<hxc::String, hxc::String>> const order = {
      {"title", "Title"}, {"author", "Author"}, {"journal", "Journal"}};
  return order;
}

void AutocompleteCiteItem::safeInit(hxc::String const& citeKey, hxc::String const& entryType,
                                    std::shared_ptr<DocumentModelLocation> const& location,
                                    std::map<hxc::String, hxc::String> const& fields) {
  AutocompleteItem::safeInit();
  setKey(citeKey);
  setType(Cite);
  setModelLocation(location);
  setDisplayedDescription(description(citeKey, entryType, fields));
}

void AutocompleteCiteItem::safeInitReadingFields(hxc::String const& citeKey, hxc::String const& entryType,
                                                 std::shared_ptr<DocumentModelLocation> const& location,
                                                 std::function<std::map<hxc::String, hxc::String>()> fields) {
  AutocompleteItem::safeInit();
  setKey(citeKey);
  setType(Cite);
  setModelLocation(location);
  setDisplayedDescriptionMaker([citeKey, entryType, fields = std::move(fields)] {
    return description(citeKey, entryType, fields ? fields() : std::map<hxc::String, hxc::String>());
  });
}

AutocompleteDescription AutocompleteCiteItem::description(hxc::String const& citeKey, hxc::String const& entryType,
                                                          std::map<hxc::String, hxc::String> const& fields) {
  std::map<hxc::String, hxc::String> remaining = fields;
  AutocompleteDescription description;
  description.appendAsSegment(citeKey + hxc::String("\n\n"), AutocompleteDescriptionSegment::Plain);
  auto fieldLine = [&](hxc::String const& label, hxc::String const& value, bool forced) {
    if (!forced && value.length() >= 100) {
      return;
    }
    description.appendAsSegment(label + hxc::String(": "), AutocompleteDescriptionSegment::Plain);
    description.appendAsSegment(value + hxc::String("\n"), AutocompleteDescriptionSegment::Bold);
  };
  fieldLine("Type", entryType, true);
  for (auto const& [name, label] : fieldOrder()) {
    for (auto it = remaining.begin(); it != remaining.end(); ++it) {
      if (it->first.lowercase() == name) {
        fieldLine(label, it->second, true);
        remaining.erase(it);
        break;
      }
    }
  }
  std::vector<hxc::String> names;
  for (auto const& entry : remaining) {
    names.push_back(entry.first);
  }
  std::sort(names.begin(), names.end(), hxc::String::orderedAlphabetically);
  for (auto const& name : names) {
    fieldLine(name, remaining[name], false);
  }
  return description;
}

std::shared_ptr<AutocompleteItem> AutocompleteCiteItem::copy() const {
  auto item = std::make_shared<AutocompleteCiteItem>();
  copyInDetails(item);
  return item;
}

} // namespace zd
