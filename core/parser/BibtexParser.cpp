#include "core/parser/BibtexParser.h"

#include <map>
#include <mutex>
#include <vector>

#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/editor/AutocompleteItem.h"
#include "core/editor/AutocompleteItemContainer.h"
#include "core/parser/BibtexFileReader.h"
#include "core/parser/Marker.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ParserScope.h"
#include "core/parser/ScopeTraits.h"
#include "core/typeset/TypesetRuns.h"

namespace zd {

void BibtexParser::safeInit(std::shared_ptr<DocumentModel> const& model) {
  Parser::safeInit(model);
  _parsePending = true;
  _rootScope.reset();
}

std::shared_ptr<ParserScope> BibtexParser::parseResult() {
  if (_parsePending) {
    _parsePending = false;
    doParse();
  }
  return _rootScope;
}

bool BibtexParser::completeParse() {
  (void)parseResult();
  return true;
}

namespace {

// The fields of the entry at the location as the text it lies in reads now; none when the text
// there is no longer an entry.
std::map<hxc::String, hxc::String> bibtexFieldsAt(std::weak_ptr<DocumentModelLocation> const& place,
                                                  zdb::Parser::Mode mode) {
  std::shared_ptr<DocumentModelLocation> const location = place.lock();
  std::shared_ptr<DocumentModel> const model = location ? location->model() : nullptr;
  if (!model) {
    return {};
  }
  hxc::String const text = model->contents();
  zdb::Parser reader(text, location->range(), mode);
  zdb::ParserReturn<zdb::ParserEntry> entry;
  std::map<hxc::String, hxc::String> fields;
  if (reader.bibtexEntry(entry)) {
    for (auto& field : entry.value.fields) {
      fields[field.key.value] = std::move(field.value.value);
    }
  }
  return fields;
}

// A database entry's completion entry: its key, type and place (its citation marker), and its
// item once one is asked for. Lighter than the entry's scope, which goes once the parse is
// folded into the results, and holding no scope.
class BibtexCiteEntry : public AutocompleteCiteEntry {
public:
  BibtexCiteEntry(hxc::String key, hxc::String type, std::shared_ptr<DocumentModelLocation> place, zdb::Parser::Mode mode)
      : _key(std::move(key)), _type(std::move(type)), _place(std::move(place)), _mode(mode) {}
  [[nodiscard]] hxc::String const& citeKey() const override { return _key; }
  [[nodiscard]] std::shared_ptr<DocumentModelLocation> citeLocation() const override { return _place; }
  [[nodiscard]] hxc::String const& entryType() const { return _type; }
  [[nodiscard]] std::shared_ptr<AutocompleteItem> citeItem() override {
    // One lock for every entry: an item is made once, on the queue that first asks for it.
    static std::mutex making;
    std::lock_guard lock(making);
    if (!_item) {
      auto item = std::make_shared<AutocompleteCiteItem>();
      std::weak_ptr<DocumentModelLocation> const place = _place;
      if (_mode == zdb::Parser::ModeTolerant) {
        item->safeInitReadingFields(_key, _type, _place, [place] { return bibtexFieldsAt(place, zdb::Parser::ModeTolerant); });
      } else {
        item->safeInitReadingFields(_key, _type, _place, [place] { return bibtexFieldsAt(place, zdb::Parser::ModeStrict); });
      }
      _item = std::move(item);
    }
    return _item;
  }

private:
  hxc::String _key;
  hxc::String _type;
  std::shared_ptr<DocumentModelLocation> _place;
  zdb::Parser::Mode _mode;
  std::shared_ptr<AutocompleteItem> _item;
};

// The database's root: it files each entry's marker and completion entry into the results, and
// the default bibliography run once, then lets the entries go (the results hold them). No scope
// is made for each entry.
class BibtexDatabaseScope final : public ParserScope {
public:
  void setEntries(std::vector<std::shared_ptr<BibtexCiteEntry>> entries) { _entries = std::move(entries); }
  void mutateParseResultsForThisScope(std::shared_ptr<ParseResults> const& results) override {
    for (auto const& entry : _entries) {
      if (auto marker = std::dynamic_pointer_cast<ItemMarker>(entry->citeLocation())) {
        results->addMarker(marker); // the entry's place is its marker
      }
      results->autocompleteItems()->addCiteEntry(entry);
    }
    if (!_entries.empty()) {
      results->scopeTraits()->addBibliographyRun(BibliographyRun::defaultBibliographyRun());
    }
  }
  // Once folded into the results, as an entry's scope was pruned.
  void pruneScope() override { _entries = {}; }

private:
  std::vector<std::shared_ptr<BibtexCiteEntry>> _entries;
};

} // namespace

void BibtexParser::doParse() {
  std::shared_ptr<DocumentModel> const found = model();
  hxc::String const text = found ? found->contents() : hxc::String();
  zdb::Parser::Mode const mode = tolerant() ? zdb::Parser::ModeTolerant : zdb::Parser::ModeStrict;
  zdb::Parser reader(text, hxc::Range(0, text.length()), mode);
  // The entries as read: a place, a key and a type. What stays of each entry (its marker, its
  // completion entry and its key) is made once the reading is over, not between the reader's
  // own pieces of each entry: those then give back one run, where they left a hole beside every
  // entry (40 MB of holes for a database of 100,000 entries).
  struct Read {
    hxc::Range range;
    hxc::String key;
    hxc::String const* type;
  };
  std::vector<Read> reads;
  // The few entry types of a database, each text held once however many entries have it.
  std::map<hxc::String, hxc::String> types;
  bool const whole = reader.bibtexEntries([&](zdb::ParserReturn<zdb::ParserEntry>&& entry) {
    hxc::String const& type = types.try_emplace(entry.value.type.value, entry.value.type.value).first->second;
    reads.push_back(Read{entry.range, std::move(entry.value.key.value), &type});
  });
  if (!whole) {
    return;
  }
  std::vector<std::shared_ptr<BibtexCiteEntry>> entries;
  entries.reserve(reads.size());
  for (Read const& entry : reads) {
    // A key of its own, not the reader's text of it.
    hxc::String const key(entry.key.getStdString());
    // The entry's place is its citation marker (a marker is a place in the text): one object,
    // not a place and a marker of the same range, for each entry.
    std::shared_ptr<DocumentModelLocation> const entryLocation =
        found ? ItemMarker::create(found, entry.range, EZDItemMarkerTypeCitation, key, key) : locationFromRange(entry.range);
    entries.push_back(std::make_shared<BibtexCiteEntry>(key, *entry.type, entryLocation, mode));
  }
  reads = {};
  auto root = std::make_shared<BibtexDatabaseScope>();
  root->safeInit(rootLocation());
  root->setEntries(std::move(entries));
  _rootScope = root;
}

} // namespace zd
