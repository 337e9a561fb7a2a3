// zd::ParseResults: what one parse of a document found: outline markers, completion items,
// typesetting traits, the word count and the included files that were not found. Results of
// included files merge into the includer's.
//
// Made and filled by one parse on the reparse queue, then handed to the application queue. Once a
// model has published it (DocumentModel::parseResults) it is never changed: parses of the
// documents that include that model's file read it on the reparse queue, so a change (the
// included files' traits joining later) publishes a copy instead. No locks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/String.h"

namespace zd {

class AutocompleteItemContainer;
class DocumentModelLocation;
class Marker;
class ScopeTraits;

// An included file that the parser did not find: where it was named, the path as formed, and
// its include file type (0 TeX source ... 9 any other file).
struct MissingParserFile {
  std::shared_ptr<DocumentModelLocation> location;
  hxc::String path;
  int64_t includeFileType = 0;
};

class ParseResults : public std::enable_shared_from_this<ParseResults> {
public:
  ParseResults() = default;
  ParseResults& operator=(ParseResults const&) = delete;

  // Word count 0, no markers, empty completion items and traits.
  void safeInit();

  void addToWordCount(int64_t count) { _wordCount += count; }
  [[nodiscard]] int64_t wordCount() const { return _wordCount; }
  [[nodiscard]] std::shared_ptr<ScopeTraits> const& scopeTraits() const { return _scopeTraits; }
  [[nodiscard]] std::shared_ptr<AutocompleteItemContainer> const& autocompleteItems() const {
    return _autocompleteItems;
  }
  [[nodiscard]] std::vector<std::shared_ptr<Marker>> const& markers() const { return _markers; }
  void addMarker(std::shared_ptr<Marker> const& marker) { _markers.push_back(marker); }
  void addMissingFiles(std::vector<MissingParserFile> const& files);
  [[nodiscard]] std::vector<MissingParserFile> allMissingFiles() const { return _missingFiles; }
  // Adds the other's word count and appends its markers; its items, traits and missing files
  // are not taken. Null changes nothing.
  void mergeInResultsWithoutAutocompleteItemsOrTraits(std::shared_ptr<ParseResults> const& other);
  // The other's traits into these (ScopeTraits::mergeInTraits, with the included file's name).
  void mergeInTraits(std::shared_ptr<ParseResults> const& other, hxc::String const& fromFile = hxc::String());
  // A new object with these markers, completion items, word count and missing files (shared or
  // copied as they stand) and the given traits.
  [[nodiscard]] std::shared_ptr<ParseResults> copyWithScopeTraits(std::shared_ptr<ScopeTraits> traits) const;

private:
  // For copyWithScopeTraits() only: a copy is made on purpose, never by accident.
  ParseResults(ParseResults const&) = default;

  std::shared_ptr<ScopeTraits> _scopeTraits;
  std::shared_ptr<AutocompleteItemContainer> _autocompleteItems;
  std::vector<std::shared_ptr<Marker>> _markers;
  int64_t _wordCount = 0;
  std::vector<MissingParserFile> _missingFiles;
};

} // namespace zd
