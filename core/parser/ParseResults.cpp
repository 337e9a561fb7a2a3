/*
 * Gathers what parsing yields and combines the results of several files into one. safeInit comes
 * first, as it makes the autocomplete and traits objects.
 */
#include "core/parser/ParseResults.h"

#include "core/editor/AutocompleteItemContainer.h"
#include "core/parser/Marker.h"
#include "core/parser/ScopeTraits.h"

namespace zd {

void ParseResults::safeInit() {
  _wordCount = 0;
  _markers.clear();
  _missingFiles.clear();
  // New objects replace the old ones, so anyone still holding those sees no change.
  _autocompleteItems = std::make_shared<AutocompleteItemContainer>();
  _autocompleteItems->safeInit();
  _scopeTraits = std::make_shared<ScopeTraits>();
  _scopeTraits->safeInit();
}

void ParseResults::addMissingFiles(std::vector<MissingParserFile> const& files) {
  _missingFiles.insert(_missingFiles.end(), files.begin(), files.end());
}

void ParseResults::mergeInResultsWithoutAutocompleteItemsOrTraits(std::shared_ptr<ParseResults> const& other) {
  // Merging with itself would insert a vector's own range into it, which is undefined behaviour.
  if (!other || other.get() == this) {
    return;
  }
  // Counts add up, 120 and 30 giving 150, and markers keep the order of the merge calls. Missing
  // files are not carried over; addMissingFiles does that.
  _wordCount += other->_wordCount;
  _markers.insert(_markers.end(), other->_markers.begin(), other->_markers.end());
}

void ParseResults::mergeInTraits(std::shared_ptr<ParseResults> const& other, hxc::String const& fromFile) {
  if (other && _scopeTraits) {
    _scopeTraits->mergeInTraits(other->_scopeTraits, fromFile);
  }
}

std::shared_ptr<ParseResults> ParseResults::copyWithScopeTraits(std::shared_ptr<ScopeTraits> traits) const {
  std::shared_ptr<ParseResults> copied(new ParseResults(*this));
  copied->_scopeTraits = std::move(traits);
  return copied;
}

} // namespace zd
