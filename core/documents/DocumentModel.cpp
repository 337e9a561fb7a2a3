#include "core/documents/DocumentModel.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "common/core/Streams.h"
#include "common/system/QueueManager.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ParserScope.h"
#include "core/settings/Artwork.h"
#include "core/settings/ExpiryTimer.h"
#include "core/settings/IdleMemoryReturn.h"
#include "core/settings/LocalisationManager.h"
#include "core/settings/PowerMonitor.h"
#include "core/settings/Settings.h"

namespace zd {

namespace {

std::mutex& documentModelKeyMutex() {
  static std::mutex mutex;
  return mutex;
}

uint64_t documentModelNextKey() {
  static uint64_t lastKey = 0;
  std::lock_guard<std::mutex> lock(documentModelKeyMutex());
  return ++lastKey;
}

} // namespace

void DocumentModel::safeInit() {
  _modelKey = documentModelNextKey();
  DocumentModelRegistry::globalRegistry().registerModel(shared_from_this());

  _highlightDirtyState = kHighlightDirtyWhole;
  _parserContextGeneration = 0;
  _firstLoadNotified = false;
  _text = hxc::String();
  _reparsesInFlight = 0;
  resetRootScope();
  _firstParseComplete = false;
  _normalParseMode = true;

  std::weak_ptr<DocumentModel> weakModel = weak_from_this();
  _reparseTimer = std::make_shared<ExpiryTimer>();
  _reparseTimer->safeInit([weakModel] {
    if (auto model = weakModel.lock()) {
      model->fireFullReparseInBackground(model->normalParseMode());
    }
  });
  _reparseTimer->setDelay(0.75);
  _reparseTimer->setTimeoutDisabled(!PowerSaveOn());

  std::weak_ptr<ExpiryTimer> weakTimer = _reparseTimer;
  auto followPowerSave = [weakModel, weakTimer] {
    if (auto model = weakModel.lock()) {
      if (auto timer = weakTimer.lock()) {
        timer->setTimeoutDisabled(!PowerSaveOn());
      }
    }
  };
  if (auto settings = Settings::sharedSettings(); settings && settings->observable()) {
    _settingsObserverToken = settings->observable()->addObserverBlock(followPowerSave);
  }
  if (auto monitor = PowerMonitor::powerMonitor(); monitor && monitor->powerStatusObservable()) {
    _powerObserverToken = monitor->powerStatusObservable()->addObserverBlock(followPowerSave);
  }

  auto tracking = std::make_shared<DocumentModelTrackingLocation>();
  tracking->safeInit(shared_from_this());
  _trackingLocation = tracking;
}

DocumentModel::~DocumentModel() {
  // The root scope holds the tracking location too: both go while the key is still registered,
  // so that the location's destructor finds the key (its model gone) and stops quietly.
  // No parse can still read them: the parses of its includers hold the model itself.
  _rootScope.reset();
  _parseResults.reset(); // its markers are locations of this model too
  _trackingLocation.reset();
  if (_modelKey != 0) {
    DocumentModelRegistry::globalRegistry().removeDocumentModel(_modelKey);
  }
}

void DocumentModel::notifyFirstLoad() {
  _firstLoadNotified = true;
  fireFullReparseInBackground(_normalParseMode);
}

void DocumentModel::mutateParseResults(std::shared_ptr<ParseResults> const&) {}

void DocumentModel::forceReparse() { fireFullReparseInBackground(_normalParseMode); }

std::shared_ptr<Parser> DocumentModel::createParser(std::shared_ptr<DocumentModel> const&) { return nullptr; }

std::shared_ptr<DocumentCommon> DocumentModel::documentCommon() const { return _document.lock(); }

void DocumentModel::setDocumentCommon(std::shared_ptr<DocumentCommon> const& document) { _document = document; }

DocumentModelRecord const* DocumentModel::record() const { return &kDocumentModelRecordLatex(); }

std::shared_ptr<Image> DocumentModel::outlineIconImage() const {
  return Artwork::imageNamed("structureMarkerUnknownDocument");
}

void DocumentModel::resetRootScope() {
  auto root = std::make_shared<ParserScope>();
  root->safeInit(_trackingLocation);
  std::lock_guard<std::mutex> lock(_parseDataMutex);
  // The old tree dies at the end of the block, after the lock: its scopes let go of their
  // subfiles and locations as they go.
  std::swap(_rootScope, root);
}

std::shared_ptr<ParserScope> DocumentModel::rootScope() const {
  std::lock_guard<std::mutex> lock(_parseDataMutex);
  return _rootScope;
}

std::shared_ptr<ParseResults> DocumentModel::parseResults() const {
  std::lock_guard<std::mutex> lock(_parseDataMutex);
  return _parseResults;
}

void DocumentModel::publishParseData(std::shared_ptr<ParserScope> root, std::shared_ptr<ParseResults> results) {
  std::lock_guard<std::mutex> lock(_parseDataMutex);
  if (root) {
    std::swap(_rootScope, root);
  }
  std::swap(_parseResults, results);
}

void DocumentModel::publishMergedTraits(std::shared_ptr<ParseResults> const& read, std::shared_ptr<ScopeTraits> traits) {
  if (!read || !traits) {
    return;
  }
  std::shared_ptr<ParseResults> merged = read->copyWithScopeTraits(std::move(traits));
  std::lock_guard<std::mutex> lock(_parseDataMutex);
  if (_parseResults == read) {
    std::swap(_parseResults, merged);
  }
}

void DocumentModel::markAsParserCopy(hxc::String const& displayName, std::shared_ptr<DocumentSubfileLink> subfile) {
  _parserCopy = true;
  _displayName = displayName;
  _originatingSubfile = std::move(subfile);
}

std::shared_ptr<DocumentSubfileLink> DocumentModel::originatingSubfile() const {
  if (_originatingSubfile) {
    return _originatingSubfile;
  }
  if (auto document = _document.lock()) {
    return document->parserSubfile();
  }
  return nullptr;
}

// ---- Text ----

namespace {

// The line breaks at the positions [from, to) of the text, as hxc::String::lineForIndex counts
// them over the whole text: an LF, or a CR that a character other than an LF follows (the CR of
// a CR LF pair is not a break of its own, nor is a CR that ends the text).
int64_t documentModelBreaksIn(hxc::String const& text, uint64_t from, uint64_t to) {
  uint64_t const length = text.length();
  to = std::min(to, length);
  if (from >= to) {
    return 0;
  }
  int64_t breaks = 0;
  bool carriageReturnPending = false;
  // One character more, which decides whether a CR at the end of the span is a break.
  uint64_t const end = std::min(to + 1, length);
  text.iterateOverCodepoints(hxc::Range(static_cast<int64_t>(from), end - from), [&](uint64_t p, char32_t c) {
    if (carriageReturnPending && c != U'\n') {
      ++breaks;
    }
    carriageReturnPending = false;
    if (p < to) {
      if (c == U'\n') {
        ++breaks;
      } else if (c == U'\r') {
        carriageReturnPending = true;
      }
    }
    return true;
  });
  return breaks;
}

} // namespace

uint64_t DocumentModel::lineCount() const {
  if (_lineBreaks < 0) {
    _lineBreaks = documentModelBreaksIn(_text, 0, _text.length());
  }
  return static_cast<uint64_t>(_lineBreaks) + 1;
}

void DocumentModel::_replaceInText(hxc::Range const& range, hxc::String const& text) {
  uint64_t const length = _text.length();
  bool const whole = range.location == 0 && range.length == length;
  bool const counted = _lineBreaks >= 0 && !whole && range.location >= 0 &&
                       static_cast<uint64_t>(range.rangeEnd()) <= length;
  // Only the breaks of the replaced characters and of the one before them (a CR whose next
  // character changes) can change.
  uint64_t const from = range.location > 0 ? static_cast<uint64_t>(range.location) - 1 : 0;
  int64_t const before = counted ? documentModelBreaksIn(_text, from, range.rangeEnd()) : 0;
  if (whole) {
    // Shares the text's storage (a parser copy takes its model's text at every keystroke); a
    // text of another kind is held at random access, one byte per code point when all fit.
    _text = text;
    _text.hint(hxc::String::RandomAccess);
  } else {
    _text.replaceRangeWithString(range, text);
  }
  if (counted) {
    _lineBreaks += documentModelBreaksIn(_text, from, range.location + text.length()) - before;
  } else {
    _lineBreaks = -1;
  }
}

void DocumentModel::replaceCharactersInRangeWithString(hxc::Range const& range, hxc::String const& text) {
  uint64_t const inserted = text.length();
  if (!_parserCopy) {
    DocumentSyntaxClass syntaxClass = 0;
    if (range.location > 0 && !_highlightStates.empty() &&
        static_cast<size_t>(range.location - 1) < _highlightStates.size()) {
      syntaxClass = documentHighlightSyntaxClass(_highlightStates[static_cast<size_t>(range.location - 1)]);
    }
    DocumentHighlightState const fresh = documentHighlightStateWithSyntaxClass(syntaxClass);
    _highlightStates.replace(static_cast<size_t>(range.location), static_cast<size_t>(range.length), inserted, fresh);
  }
  hxc::Range const inserting(range.location, inserted);
  if (_highlightDirtyState == kHighlightDirtyRange) {
    _dirtyRange = _dirtyRange.unionRange(inserting);
  } else if (_highlightDirtyState == kHighlightClean) {
    _highlightDirtyState = kHighlightDirtyRange;
    _dirtyRange = inserting;
  }
  _replaceInText(range, text);
  ++_contentsRevision;
  if (!_parserCopy) {
    IdleMemoryReturn::shared().noteActivity();
  }
  postModelChangeNotificationRangeDeltaLength(range, static_cast<int64_t>(inserted) - static_cast<int64_t>(range.length));
}

void DocumentModel::setContents(hxc::String const& text) {
  // Held at random access by the replacement of the whole: one byte per code point when every
  // code point fits (nearly every TeX and BibTeX text), UTF-32 otherwise; both edit in place.
  _replaceInText(hxc::Range(0, _text.length()), text);
  ++_contentsRevision;
  if (!_parserCopy) {
    _highlightStates.assign(static_cast<size_t>(_text.length()), kDocumentModelHighlightReset);
  }
  resetRootScope();
  if (!parserCopy()) {
    fireFullReparseInBackground(_normalParseMode);
  }
  _highlightDirtyState = kHighlightDirtyWhole;
}

char32_t DocumentModel::characterAtIndex(int64_t index) const {
  if (index < 0 || static_cast<uint64_t>(index) >= _text.length()) {
    return 0;
  }
  return _text.at(static_cast<uint64_t>(index));
}

hxc::String DocumentModel::substringWithRange(hxc::Range const& range) const {
  return _text.substring(static_cast<unsigned long>(range.location), static_cast<unsigned long>(range.length));
}

hxc::String DocumentModel::substringFromIndex(int64_t index) const {
  return substringWithRange(hxc::Range(index, static_cast<uint64_t>(contentsLength() - index)));
}

hxc::String DocumentModel::substringToIndex(int64_t index) const {
  return substringWithRange(hxc::Range(0, static_cast<uint64_t>(index)));
}

hxc::String DocumentModel::fileDisplayName() const {
  if (_displayName.length() != 0) {
    return _displayName;
  }
  if (auto document = _document.lock()) {
    return document->fileDisplayName();
  }
  return hxc::String();
}

hxc::String DocumentModel::modelPath() const {
  if (auto document = _document.lock()) {
    return document->filePath();
  }
  return hxc::String();
}

void DocumentModel::findReplace(hxc::String const& find, hxc::String const& replacement) {
  if (find.length() == 0) {
    return;
  }
  hxc::Range search(0, static_cast<uint64_t>(contentsLength()));
  for (;;) {
    int64_t const found = contents().findSubstringInRange(find, search);
    if (found < 0) {
      return;
    }
    replaceCharactersInRangeWithString(hxc::Range(found, find.length()), replacement);
    int64_t const next = found + static_cast<int64_t>(replacement.length());
    search = hxc::Range(next, static_cast<uint64_t>(contentsLength() - next));
  }
}

void DocumentModel::convertModelToStandardEndings() {
  findReplace("\r\n", "\n");
  findReplace("\r", "\n");
}

hxc::String DocumentModel::contentsStrippedOfPlatformCharacters() const {
  hxc::String const text = contents();
  if (text.findCharacter(U'\uFFFC') < 0) {
    return text;
  }
  hxc::String stripped;
  text.iterateOverCodepoints(hxc::Range(0, text.length()), [&stripped](uint64_t, char32_t codepoint) {
    if (codepoint != U'\uFFFC') {
      stripped.appendCharacter(codepoint);
    }
    return true;
  });
  return stripped;
}

std::pair<std::shared_ptr<hxc::Data>, std::shared_ptr<hxc::BaseError<>>> DocumentModel::serialisableDataContents() const {
  auto const document = documentCommon();
  auto settings = Settings::sharedSettings();
  hxc::PlatformEncoding const encoding =
      document ? document->encoding() : (settings ? settings->extendedEncoding() : hxc::kPlatformEncodingUTF8);
  std::shared_ptr<hxc::Data> data = contentsStrippedOfPlatformCharacters().dataWithPlatformEncoding(encoding);
  if (data) {
    return {data, nullptr};
  }
  return {nullptr, hxc::makeError(LocalisationManager::global()->loadEncodingFailureDescription())};
}

namespace {

// The LaTeX that prints one character of plain text as it is; null for a character that prints
// itself. The same forms as the Markdown translation's.
char const* documentModelLatexEscape(char32_t c) {
  switch (c) {
  case U'#': return "\\#";
  case U'$': return "\\$";
  case U'%': return "\\%";
  case U'&': return "\\&";
  case U'_': return "\\_";
  case U'{': return "\\{";
  case U'}': return "\\}";
  case U'\\': return "\\textbackslash{}";
  case U'^': return "\\textasciicircum{}";
  case U'~': return "\\textasciitilde{}";
  case U'<': return "$<$";
  case U'>': return "$>$";
  case U'|': return "$\\vert$";
  case U'\t': return " ";
  default: return nullptr;
  }
}

} // namespace

hxc::String DocumentModel::latexEscapedContents() const {
  // Every character prints as written ("%" and "_" too, which would otherwise end the line or
  // stop the run); each line break of the text is a line break of the page, and an empty line
  // ends a paragraph (a line break there would be an error).
  hxc::String const text = contents();
  std::u32string out;
  std::u32string line;
  bool lineOpen = false; // a line of text awaits its break
  auto appendAscii = [](std::u32string& to, char const* ascii) {
    for (; *ascii != 0; ++ascii) {
      to.push_back(static_cast<char32_t>(*ascii));
    }
  };
  auto endLine = [&](bool lastLine) {
    if (!line.empty()) {
      if (lineOpen) {
        appendAscii(out, "\\\\\n");
      }
      out += line;
      lineOpen = true;
    } else if (lineOpen && !lastLine) {
      appendAscii(out, "\n\n");
      lineOpen = false;
    }
    line.clear();
  };
  uint64_t const length = text.length();
  for (uint64_t i = 0; i < length; ++i) {
    char32_t const c = text.at(i);
    if (c == U'\r' || c == U'\n') {
      if (c == U'\r' && i + 1 < length && text.at(i + 1) == U'\n') {
        ++i;
      }
      endLine(false);
      continue;
    }
    if (char const* escaped = documentModelLatexEscape(c)) {
      appendAscii(line, escaped);
    } else {
      line.push_back(c);
    }
  }
  endLine(true);
  hxc::String result;
  result.loadStorageFromUTF32(out.data(), out.size());
  return result;
}

void DocumentModel::pullFromModel(std::shared_ptr<DocumentModel> const& other) {
  _parserContextGeneration = other->_parserContextGeneration;
  _firstLoadNotified = other->_firstLoadNotified;
  setDocumentCommon(other->documentCommon());
  _text = other->_text;
  _contentsRevision = other->_contentsRevision + 1;
  setContents(other->contents());
}

void DocumentModel::setupFromModel(std::shared_ptr<DocumentModel> const& other) {
  pullFromModel(other);
  _editor = other->_editor;
}

std::shared_ptr<hxc::Queue> DocumentModel::reparseQueue() const {
  static std::once_flag once;
  static std::shared_ptr<hxc::Queue> queue;
  std::call_once(once, [] { queue = hxc::QueueManager::createQueue(); });
  return queue;
}

// ---- Locations ----

void DocumentModel::registerLocation(std::shared_ptr<DocumentModelLocation> const& location) {
  std::lock_guard<std::mutex> lock(_locationsMutex);
  _registeredLocations.insert(location.get());
}

bool DocumentModel::tryUnregisterLocationFromModelKey(DocumentModelLocation* location, uint64_t key) {
  std::lock_guard<std::mutex> lock(_locationsMutex);
  if (key != _modelKey) {
    return false;
  }
  _registeredLocations.erase(location);
  return true;
}

std::vector<DocumentModelLocation*> DocumentModel::registeredLocations() {
  std::lock_guard<std::mutex> lock(_locationsMutex);
  return {_registeredLocations.begin(), _registeredLocations.end()};
}

void DocumentModel::postModelChangeNotificationRangeDeltaLength(hxc::Range const& range, int64_t delta) {
  std::vector<std::shared_ptr<DocumentModelLocation>> kept;
  {
    std::lock_guard<std::mutex> lock(_locationsMutex);
    kept.reserve(_registeredLocations.size());
    for (DocumentModelLocation* address : _registeredLocations) {
      // A location whose last owner has let go is about to unregister itself: skip it.
      std::shared_ptr<DocumentModelLocation> location = address->weak_from_this().lock();
      if (!location) {
        continue;
      }
      location->updateForDeltaChangeRange(delta, range);
      kept.push_back(std::move(location));
    }
  }
  // Dropped here, with the mutex free, so that a destructor can unregister.
}

void DocumentModel::takeLocationsFrom(std::shared_ptr<DocumentModel> const& other) {
  if (!other || other.get() == this) {
    return;
  }
  std::vector<DocumentModelLocation::Block> blocks;
  std::vector<std::shared_ptr<DocumentModelLocation>> kept;
  {
    bool const thisFirst = _modelKey < other->_modelKey;
    std::unique_lock<std::mutex> first(thisFirst ? _locationsMutex : other->_locationsMutex);
    std::unique_lock<std::mutex> second(thisFirst ? other->_locationsMutex : _locationsMutex);
    std::set<DocumentModelLocation*> staying;
    for (DocumentModelLocation* address : other->_registeredLocations) {
      std::shared_ptr<DocumentModelLocation> location = address->weak_from_this().lock();
      // One being destroyed stays where its destructor will look for it.
      if (!location || !location->updateToModelKeyBlockStack(_modelKey, blocks)) {
        staying.insert(address);
        continue;
      }
      _registeredLocations.insert(address);
      kept.push_back(std::move(location));
    }
    other->_registeredLocations = std::move(staying);
  }
  for (auto& block : blocks) {
    block();
  }
}

} // namespace zd
