#include "core/parser/BibtexParser.h"

#include <map>
#include <mutex>
#include <string>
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

// A database entry: its citation marker (its place, titled with its key) and its completion
// entry in one object, with its type; its item is made when one is asked for. The marker holds
// its item weakly (the item holds the marker as its place): the results keep the items they list,
// and an item asked for alone lives as long as its asker keeps it.
class BibtexEntryMarker final : public ItemMarker, public AutocompleteCiteEntry {
public:
  BibtexEntryMarker(hxc::String type, zdb::Parser::Mode mode) : _type(std::move(type)), _mode(mode) {}
  [[nodiscard]] hxc::String const& citeKey() const override { return storedTitle(); }
  [[nodiscard]] std::shared_ptr<DocumentModelLocation> citeLocation() const override {
    return std::const_pointer_cast<DocumentModelLocation>(shared_from_this());
  }
  [[nodiscard]] std::shared_ptr<AutocompleteItem> citeItem() override {
    // One lock for every entry: an item is made once, on the queue that first asks for it.
    static std::mutex making;
    std::lock_guard lock(making);
    std::shared_ptr<AutocompleteItem> item = _item.lock();
    if (!item) {
      auto made = std::make_shared<AutocompleteCiteItem>();
      std::shared_ptr<DocumentModelLocation> const place = citeLocation();
      std::weak_ptr<DocumentModelLocation> const weak = place;
      if (_mode == zdb::Parser::ModeTolerant) {
        made->safeInitReadingFields(citeKey(), _type, place, [weak] { return bibtexFieldsAt(weak, zdb::Parser::ModeTolerant); });
      } else {
        made->safeInitReadingFields(citeKey(), _type, place, [weak] { return bibtexFieldsAt(weak, zdb::Parser::ModeStrict); });
      }
      item = std::move(made);
      _item = item;
    }
    return item;
  }

private:
  hxc::String _type;
  zdb::Parser::Mode _mode;
  std::weak_ptr<AutocompleteItem> _item;
};

// The database's root: it files each entry's marker and completion entry into the results, and
// the default bibliography run once, then lets the entries go (the results hold them). No scope
// is made for each entry.
class BibtexDatabaseScope final : public ParserScope {
public:
  void setEntries(std::vector<std::shared_ptr<BibtexEntryMarker>> entries) { _entries = std::move(entries); }
  void mutateParseResultsForThisScope(std::shared_ptr<ParseResults> const& results) override {
    for (auto const& entry : _entries) {
      results->addMarker(entry); // the entry's place is its marker
      results->autocompleteItems()->addCiteEntry(entry);
    }
    if (!_entries.empty()) {
      results->scopeTraits()->addBibliographyRun(BibliographyRun::defaultBibliographyRun());
    }
  }
  // Once folded into the results, as an entry's scope was pruned.
  void pruneScope() override { _entries = {}; }

private:
  std::vector<std::shared_ptr<BibtexEntryMarker>> _entries;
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
  // The key as UTF-8 bytes, held in place for a short one: the reader's own text of each key
  // lived on until the end of the reading (7 MB for 100,000 keys).
  struct Read {
    hxc::Range range;
    std::string key;
    hxc::String const* type;
  };
  std::vector<Read> reads;
  // The few entry types of a database, each text held once however many entries have it.
  std::map<hxc::String, hxc::String> types;
  bool const whole = reader.bibtexEntries([&](zdb::ParserReturn<zdb::ParserEntry>&& entry) {
    hxc::String const& type = types.try_emplace(entry.value.type.value, entry.value.type.value).first->second;
    reads.push_back(Read{entry.range, entry.value.key.value.getStdString(), &type});
  });
  if (!whole) {
    return;
  }
  std::vector<std::shared_ptr<BibtexEntryMarker>> entries;
  if (found) { // without a model there is no text, and no entry
    entries.reserve(reads.size());
    for (Read const& entry : reads) {
      // A key of its own, not the reader's text of it; the marker's title and its label.
      hxc::String const key(entry.key);
      auto marker = std::make_shared<BibtexEntryMarker>(*entry.type, mode);
      marker->safeInit(found, entry.range, EZDItemMarkerTypeCitation, key, key);
      entries.push_back(std::move(marker));
    }
  }
  reads = {};
  auto root = std::make_shared<BibtexDatabaseScope>();
  root->safeInit(rootLocation());
  root->setEntries(std::move(entries));
  _rootScope = root;
}

} // namespace zd
