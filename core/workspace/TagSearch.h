// Tag search, the sidebar's "jump to" box: zd::TagSearchResult, one jump target (a file, a
// section, a figure, a table, a citation or a label) with its title and kind; zd::TagSearchDatabase,
// the targets of a project at one moment, answering a query by fuzzy matching against a
// flattened form of each title, with a line item first for a query of digits; and
// zd::TagSearchDatabaseProvider, which the workspace controller implements to build a fresh
// database on every call.
//
// Fuzzy matching: the query's characters must appear in the key in order, each at or after the
// place where the one before it was found (so one key character may serve a run of equal query
// characters); case, diacritics and width are ignored. Keys and queries are flattened: lower
// case, NFC, letters and digits only. Queries shorter than two characters match nothing fuzzily.
//
// Ownership: through shared pointers (std::make_shared, then safeInit). A database never changes
// after safeInit; the line item is made afresh by each query and belongs to the caller.
// Threads: built and queried on the application queue; the one shared state, the flattening
// character set, is made once with thread-safe initialisation.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/CharacterSet.h"
#include "common/core/String.h"

namespace zd {

class AutocompleteItemContainer;
class DocumentCommon;
class DocumentModel;
class DocumentModelLocation;
class DocumentStructure;

enum ETagSearchResultType : int32_t {
  ETagSearchResultTypeLabel = 0,
  ETagSearchResultTypeFigure = 1,
  ETagSearchResultTypeTable = 2,
  ETagSearchResultTypeCitation = 3,
  ETagSearchResultTypeSection = 4,
  ETagSearchResultTypeFile = 5,
};

class TagSearchResult : public std::enable_shared_from_this<TagSearchResult> {
public:
  void safeInit(std::shared_ptr<DocumentModelLocation> location, hxc::String const& title, ETagSearchResultType type);

  // Lower case, NFC, then only letters and decimal digits.
  [[nodiscard]] static hxc::String flattenString(hxc::String const& text);

  [[nodiscard]] std::shared_ptr<DocumentModelLocation> const& location() const { return _location; }
  [[nodiscard]] hxc::String const& keyString() const { return _key; }
  [[nodiscard]] hxc::String const& title() const { return _title; }
  [[nodiscard]] ETagSearchResultType type() const { return _type; }
  // "<file> : <line>" ("main.tex : 42"), or the file alone while the line is unknown (the
  // document is not open).
  [[nodiscard]] hxc::String fileDetails() const;
  // The artwork key of the kind's icon ("jumptoLabel", ..., "jumptoFile"); the table's for an
  // unknown kind. The interface loads the picture.
  [[nodiscard]] hxc::String iconName() const { return iconNameForType(_type); }
  [[nodiscard]] static hxc::String iconNameForType(ETagSearchResultType type);

private:
  hxc::String _key;
  hxc::String _title;
  ETagSearchResultType _type = ETagSearchResultTypeLabel;
  std::shared_ptr<DocumentModelLocation> _location;
};

class TagSearchDatabase : public std::enable_shared_from_this<TagSearchDatabase> {
public:
  using Items = std::vector<std::shared_ptr<TagSearchResult>>;

  // The model (may be null) is the one line numbers refer to: the document in the editor.
  void safeInit(Items items, std::shared_ptr<DocumentModel> model);

  // Whether the query's characters occur in the key in order (see above). An empty key never
  // matches; an empty query matches every other key.
  [[nodiscard]] static bool fuzzyMatch(hxc::String const& key, hxc::String const& query);
  // The line item (a query of digits naming a line of the model), then every item whose key
  // matches the flattened query, in database order.
  [[nodiscard]] Items itemsForString(hxc::String const& query) const;

  [[nodiscard]] Items const& items() const { return _items; }
  [[nodiscard]] std::shared_ptr<DocumentModel> const& model() const { return _model; }

  // The project's targets in the sidebar's order: one file item per document (at its start,
  // titled with its file name), the sections, figures and tables of the outline, then the
  // citation and label completions; any source may be null. Application queue.
  [[nodiscard]] static Items itemsForProject(std::vector<std::shared_ptr<DocumentCommon>> const& documents,
                                             std::shared_ptr<DocumentStructure> const& structure,
                                             std::shared_ptr<AutocompleteItemContainer> const& completions);

private:
  Items _items;
  std::shared_ptr<DocumentModel> _model;
  hxc::CharacterSet _nonDigitSet;
};

class TagSearchDatabaseProvider {
public:
  virtual ~TagSearchDatabaseProvider() = default;

  // A new database of the project as it stands.
  [[nodiscard]] virtual std::shared_ptr<TagSearchDatabase> tagSearchDatabase() = 0;
};

} // namespace zd
