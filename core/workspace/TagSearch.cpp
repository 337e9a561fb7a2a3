/*
 * Builds the list of jump targets of a project and answers queries against it. Each target gets a
 * flattened key from its title when it is made, and a query is flattened by the same function
 * before matching, so both sides follow the same rules. A query runs through two independent
 * steps: a digits-only text may yield a line of the database's model, and a text of two or more
 * characters is matched against the stored keys. Results are not ranked; they keep the order in
 * which the targets were collected.
 */
#include "core/workspace/TagSearch.h"

#include <utility>

#include "common/core/CharacterCompareOptions.h"
#include "common/core/StringFormat.h"
#include "core/commands/DocumentStructure.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/editor/AutocompleteItemContainer.h"
#include "core/parser/Marker.h"
#include "core/settings/LocalisationManager.h"

namespace zd {

namespace {

// A function-local static, built on first use and then shared by all calls that flatten text.
hxc::CharacterSet const& tagSearchFlatteningSet() {
  static hxc::CharacterSet const set =
      hxc::CharacterSet::letterCharacterSet().setMergingSet(hxc::CharacterSet::digitCharacterSet());
  return set;
}

// Prefers the name given by the document that belongs to the model and falls back to the model's
// own when there is none. The model must not be null; fileDetails checks that first.
hxc::String tagSearchDisplayNameOfModel(std::shared_ptr<DocumentModel> const& model) {
  if (std::shared_ptr<DocumentCommon> document = model->documentCommon()) {
    return document->fileDisplayName();
  }
  return model->fileDisplayName();
}

} // namespace

// ---- TagSearchResult ----

void TagSearchResult::safeInit(std::shared_ptr<DocumentModelLocation> location, hxc::String const& title,
                               ETagSearchResultType type) {
  _type = type;
  _location = std::move(location);
  _title = title;
  // Computed once here, so that a query flattens only its own text and not every title again.
  _key = flattenString(title);
}

hxc::String TagSearchResult::flattenString(hxc::String const& text) {
  // Normalising comes before filtering, so that a letter and its combining accent can be joined
  // into one letter before the set is applied. "Fig. 2: Plan" becomes "fig2plan".
  return text.lowercase().platformUnicodeNormalisation().stringByKeepingOnlyCharactersIn(tagSearchFlatteningSet());
}

// Empty without a location or a model.
hxc::String TagSearchResult::fileDetails() const {
  std::shared_ptr<DocumentModel> model = _location ? _location->model() : nullptr;
  if (!model) {
    return hxc::String();
  }
  hxc::String const name = tagSearchDisplayNameOfModel(model);
  int64_t const line = _location->lineNumber();
  if (line < 1) {
    return name;
  }
  return hxc::sprintF("%@ : %ld", name, static_cast<long>(line));
}

hxc::String TagSearchResult::iconNameForType(ETagSearchResultType type) {
  switch (type) {
  case ETagSearchResultTypeLabel:
    return "jumptoLabel";
  case ETagSearchResultTypeFigure:
    return "jumptoFigure";
  case ETagSearchResultTypeCitation:
    return "jumptoBibliography";
  case ETagSearchResultTypeSection:
    return "jumptoSection";
  case ETagSearchResultTypeFile:
    return "jumptoFile";
  // Tables share the branch for values outside the enumeration, so a name is returned for whatever
  // number is passed.
  case ETagSearchResultTypeTable:
  default:
    return "jumptoTable";
  }
}

// ---- TagSearchDatabase ----

void TagSearchDatabase::safeInit(Items items, std::shared_ptr<DocumentModel> model) {
  _model = std::move(model);
  _items = std::move(items);
  // Holds everything except the ten ASCII digits; a search for its first member that finds nothing
  // proves a text to be all digits.
  _nonDigitSet = hxc::CharacterSet(hxc::String("0123456789")).inverseSet();
}

bool TagSearchDatabase::fuzzyMatch(hxc::String const& key, hxc::String const& query) {
  uint64_t const keyLength = key.length();
  if (keyLength == 0) {
    return false;
  }
  hxc::CharacterCompareOptions options;
  options.caseSensitive = false;
  options.diacriticSensitive = false;
  options.widthSensitive = false;
  uint64_t position = 0;
  uint64_t const queryLength = query.length();
  for (uint64_t i = 0; i < queryLength; ++i) {
    char32_t const wanted = query.at(i);
    // The position only moves forward, so the cost grows with key plus query length. With key
    // "introduction", the query "itd" stops at 0, 2 and 5 and matches; "dr" finds d at 5 but no r
    // after it and fails.
    while (position < keyLength && !options.areEquivalent(key.at(position), wanted)) {
      ++position;
    }
    if (position >= keyLength) {
      return false;
    }
  }
  return true;
}

TagSearchDatabase::Items TagSearchDatabase::itemsForString(hxc::String const& query) const {
  Items answer;
  hxc::String const trimmed = query.stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
  // Length is tested first because an empty text also contains no non-digit. " 42 " passes after
  // trimming; "4a" and "-3" do not.
  if (_model && trimmed.length() > 0 && trimmed.findFirstCharacterInSet(_nonDigitSet) < 0) {
    int64_t const line = trimmed.integerValue();
    hxc::String const text = _model->contents();
    // Line 0 names no line; it is not offered.
    if (line >= 1 && line <= text.lineForIndex(text.length())) {
      auto location = std::make_shared<DocumentModelLocation>();
      location->safeInit(_model, text.rangeOfLine(static_cast<unsigned long>(line - 1)));
      auto item = std::make_shared<TagSearchResult>();
      item->safeInit(location, hxc::sprintF("%@ %ld", GLM()->line(), static_cast<long>(line)),
                     ETagSearchResultTypeFile);
      answer.push_back(item);
    }
  }
  if (trimmed.length() >= 2) {
    hxc::String const flattened = TagSearchResult::flattenString(query);
    for (auto const& item : _items) {
      if (fuzzyMatch(item->keyString(), flattened)) {
        answer.push_back(item);
      }
    }
  }
  return answer;
}

// The order of the blocks below is the order of the search results, since a query filters this
// list without sorting. Duplicates are kept.
TagSearchDatabase::Items TagSearchDatabase::itemsForProject(
    std::vector<std::shared_ptr<DocumentCommon>> const& documents, std::shared_ptr<DocumentStructure> const& structure,
    std::shared_ptr<AutocompleteItemContainer> const& completions) {
  Items items;
  auto const add = [&items](std::shared_ptr<DocumentModelLocation> location, hxc::String const& title,
                            ETagSearchResultType type) {
    auto item = std::make_shared<TagSearchResult>();
    item->safeInit(std::move(location), title, type);
    items.push_back(std::move(item));
  };
  for (auto const& document : documents) {
    // A document without a model is left out, because there would be nothing for its location to
    // refer to.
    if (!document || !document->model()) {
      continue;
    }
    auto location = std::make_shared<DocumentModelLocation>();
    location->safeInit(document->model(), hxc::Range(0, 0));
    add(location, document->filePath().lastPathComponent(), ETagSearchResultTypeFile);
  }
  if (structure) {
    auto const addMarkers = [&add](std::shared_ptr<DocumentStructure::MarkerSet> const& set, ETagSearchResultType type) {
      if (!set) {
        return;
      }
      for (auto const& marker : set->markers()) {
        if (marker) {
          // The marker itself serves as the location, so the item shares it with the outline
          // instead of holding a copy.
          add(marker, marker->title(), type);
        }
      }
    };
    addMarkers(structure->tableOfContents(), ETagSearchResultTypeSection);
    addMarkers(structure->listOfFigures(), ETagSearchResultTypeFigure);
    addMarkers(structure->listOfTables(), ETagSearchResultTypeTable);
  }
  if (completions) {
    // Keys and places alone: a database's entries make no completion item for the search.
    completions->forEachCitation([&add](hxc::String const& key, std::shared_ptr<DocumentModelLocation> const& place) {
      add(place, key, ETagSearchResultTypeCitation);
    });
    for (auto const& label : completions->refItems()) {
      add(label->modelLocation(), label->key(), ETagSearchResultTypeLabel);
    }
  }
  return items;
}

} // namespace zd
