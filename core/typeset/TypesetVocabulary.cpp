// Index ordering, typeset issue level and typeset location.
#include "core/typeset/TypesetVocabulary.h"

#include "core/settings/LocalisationManager.h"

namespace zd {

IndexOrdering IndexOrderingFromInteger(int64_t value) {
  return value == 2 || value == 3 ? static_cast<IndexOrdering>(value) : IndexOrderingWord;
}

hxc::String IndexOrderingDescription(IndexOrdering ordering) {
  switch (ordering) {
  case IndexOrderingLetter:
    return GLM()->letterOrdering();
  case IndexOrderingGerman:
    return GLM()->germanOrdering();
  default:
    return GLM()->wordOrdering();
  }
}

TypesetIssueLevel TypesetIssueLevelFromInteger(int64_t value) {
  return value == 1 || value == 2 ? static_cast<TypesetIssueLevel>(value) : TypesetIssueLevelErrors;
}

TypesetLocation TypesetLocationFromInteger(int64_t value) {
  return value == 1 ? TypesetLocationCloud : TypesetLocationLocal;
}

} // namespace zd
