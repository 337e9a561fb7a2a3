/*
 * Keeps ranges attached to text by model key: a location stores a key and a range, and asks the
 * registry for the live model whenever it needs text, a length or a path. safeInit stores both and
 * then registers with the model; from there edits arrive through updateForDeltaChangeRange and a
 * change of model through updateToModelKeyBlockStack. A location restored from JSON is registered
 * with a placeholder from the park until moveLocationsForPathToModel hands it to a real model.
 * Lookups can fail at any time once a model has closed, so the methods here have an answer for
 * null.
 */
#include "core/documents/DocumentModelLocation.h"

#include <algorithm>

#include "common/core/JSONObject.h"
#include "common/core/RangeJSON.h"
#include "common/core/StringFormat.h"
#include "common/core/Streams.h"

namespace zd {

// ---- DocumentModelLocation ----

DocumentModelLocation::~DocumentModelLocation() {
  // Another thread may move the location to a new key between reading the key and unregistering.
  // The attempt then fails and the loop starts again with the new key. It ends on success, on key
  // 0 (never initialised) or when the model is gone.
  for (;;) {
    uint64_t key = 0;
    {
      // Held only for the read: a model's locations mutex comes before this one in the lock order,
      // so it must be free before the model is called.
      std::lock_guard<std::mutex> lock(_mutex);
      key = _modelKey.load();
    }
    if (key == 0) {
      break;
    }
    std::shared_ptr<DocumentModel> model = DocumentModelRegistry::globalRegistry().documentModelForKey(key);
    if (!model) {
      break;
    }
    if (model->tryUnregisterLocationFromModelKey(this, key)) {
      break;
    }
  }
}

void DocumentModelLocation::setRangeValue(hxc::Range range) {
  std::lock_guard<std::mutex> lock(_rangeMutex);
  _range = range;
}

hxc::Range DocumentModelLocation::rangeValue() const {
  std::lock_guard<std::mutex> lock(_rangeMutex);
  return _range;
}

// Virtual, so code that wants the effective range calls this; rangeValue() gives the stored one
// even where a subclass computes its own.
hxc::Range DocumentModelLocation::range() const { return rangeValue(); }

void DocumentModelLocation::safeInit(std::shared_ptr<DocumentModel> const& model) {
  safeInit(model, hxc::Range(0, static_cast<uint64_t>(model->contentsLength())));
}

void DocumentModelLocation::safeInit(std::shared_ptr<DocumentModel> const& model, hxc::Range range) {
  safeInit(model->modelKey(), range);
}

// Key and range are set before registration, so the model never sees a half-initialised location.
// Blocks parked earlier are dropped unrun.
void DocumentModelLocation::safeInit(uint64_t modelKey, hxc::Range range) {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _pendingBlocks.reset();
    _modelKey.store(modelKey);
  }
  setRangeValue(range);
  std::shared_ptr<DocumentModel> model = DocumentModelRegistry::globalRegistry().documentModelForKey(modelKey);
  // Needs an owning shared pointer already in place: on a location that no shared pointer owns
  // this throws std::bad_weak_ptr, even when no model is found.
  std::shared_ptr<DocumentModelLocation> self = shared_from_this();
  if (model) {
    model->registerLocation(self);
  }
}

std::shared_ptr<DocumentModel> DocumentModelLocation::model() const {
  return DocumentModelRegistry::globalRegistry().documentModelForKey(_modelKey.load());
}

hxc::String DocumentModelLocation::modelText() const {
  std::shared_ptr<DocumentModel> found = model();
  if (!found) {
    return hxc::String();
  }
  return found->substringWithRange(range());
}

// 0 means that there is no model, as real lines start at 1. A negative start is raised to 0 before
// the cast to unsigned.
int64_t DocumentModelLocation::lineNumber() const {
  std::shared_ptr<DocumentModel> found = model();
  if (!found) {
    return 0;
  }
  hxc::Range const current = range();
  return found->contents().lineForIndex(static_cast<unsigned long>(current.location < 0 ? 0 : current.location)) + 1;
}

// Without a model the result is ": 0".
hxc::String DocumentModelLocation::fileNameAndLine() const {
  std::shared_ptr<DocumentModel> found = model();
  hxc::String const name = found ? found->fileDisplayName() : hxc::String();
  return name + hxc::String(": ") + hxc::String(static_cast<long long>(lineNumber()));
}

// Compares effective ranges, so a tracking location equals an ordinary one that covers the whole
// text of the same model.
bool DocumentModelLocation::operator==(DocumentModelLocation const& other) const {
  return modelKey() == other.modelKey() && range() == other.range();
}

void DocumentModelLocation::updateForDeltaChangeRange(int64_t delta, hxc::Range const& edit) {
  if (!shouldUpdateRangeFromModel()) {
    return;
  }
  // Held from the read to the write, so two updates cannot lose one another.
  std::lock_guard<std::mutex> lock(_rangeMutex);
  hxc::Range current = _range;
  hxc::Range overlap;
  // An edit that sticks out of the location first widens it to cover both. With (10, 5) and an
  // edit of (13, 6) that leaves 2 characters, delta is -4: the union is (10, 9) and the result
  // (10, 5), which includes the new text.
  if (current.intersection(edit, overlap) && !current.contains(edit)) {
    current = current.unionRange(edit);
  }
  int64_t const s = current.location;
  int64_t const n = static_cast<int64_t>(current.length);
  int64_t const e = edit.location;
  int64_t const f = static_cast<int64_t>(edit.length);
  // Typing at the end extends the location: 2 characters at 15 turn (10, 5) into (10, 7). This
  // must be tested before the shift below, or an empty location at 10 would move to 13 when 3
  // characters are typed there instead of growing to (10, 3).
  if (f == 0 && e == s + n) {
    current.length = static_cast<uint64_t>(n + delta);
  } else if (e + f <= s) {
    // An edit that ends at or before the start moves the location whole: 2 characters typed at 10
    // turn (10, 5) into (12, 5). An edit wholly behind the location matches no branch and changes
    // nothing.
    current.location = s + delta;
  } else if (e < s + n) {
    // Only an empty location strictly inside a shortened replacement could go negative: it
    // becomes the empty range at the edit's start.
    current = n + delta < 0 ? hxc::Range(e, 0) : hxc::Range(s, static_cast<uint64_t>(n + delta));
  }
  _range = current;
}

void DocumentModelLocation::sanitiseRange(std::shared_ptr<DocumentModel> const& model) {
  if (!model) {
    return;
  }
  int64_t const length = model->contentsLength();
  std::lock_guard<std::mutex> lock(_rangeMutex);
  // In a text of 20, (15, 5) fits and (15, 6) becomes (0, 0). The length is tested alone first, so
  // an oversized one is rejected without computing the end.
  if (static_cast<uint64_t>(length) < _range.length ||
      (_range != hxc::Range::kNotFound && _range.rangeEnd() > length)) {
    _range = hxc::Range(0, 0);
  }
}

bool DocumentModelLocation::updateToModelKeyBlockStack(uint64_t key, std::vector<Block>& blocks) {
  std::lock_guard<std::mutex> lock(_mutex);
  // The weak pointer has expired once destruction has begun; leaving the key untouched then lets
  // the destructor unregister from the model it still names.
  std::shared_ptr<DocumentModelLocation> self = weak_from_this().lock();
  if (!self) {
    return false;
  }
  _modelKey.store(key);
  std::shared_ptr<DocumentModel> found = DocumentModelRegistry::globalRegistry().documentModelForKey(key);
  sanitiseRange(found);
  // The blocks are only handed to the caller, in the order they were parked, because locks are
  // held here. If the new model is a placeholder too, they stay parked for the next move.
  if (_pendingBlocks && found && !found->fakeModel()) {
    for (auto& block : *_pendingBlocks) {
      blocks.push_back(std::move(block));
    }
    _pendingBlocks.reset();
  }
  return true;
}

// An empty provider removes the current one, and jumpRange() falls back to range().
void DocumentModelLocation::setJumpRangeProvider(JumpRangeProvider provider) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (provider) {
    _jumpRangeProvider = std::make_unique<JumpRangeProvider>(std::move(provider));
  } else {
    _jumpRangeProvider.reset();
  }
}

hxc::Range DocumentModelLocation::jumpRange() const {
  JumpRangeProvider provider;
  {
    // The provider is copied under the lock and called without it, so it may use this location,
    // even replace the provider, without deadlock.
    std::lock_guard<std::mutex> lock(_mutex);
    if (_jumpRangeProvider) {
      provider = *_jumpRangeProvider;
    }
  }
  if (provider) {
    auto [answer, valid] = provider();
    if (valid && answer != hxc::Range::kNotFound) {
      std::shared_ptr<DocumentModel> found = model();
      // Without a model the text counts as empty, so any answer with a length becomes (0, 0).
      int64_t const length = found ? found->contentsLength() : 0;
      if (static_cast<uint64_t>(length) < answer.length || answer.rangeEnd() > length) {
        return hxc::Range(0, 0);
      }
      return answer;
    }
  }
  return range();
}

void DocumentModelLocation::executeBlockWhenModelNotFake(Block block) {
  // A missing model is treated like a placeholder: the block waits. When it runs at once, it runs
  // on the calling thread with no lock of this location held.
  std::shared_ptr<DocumentModel> found = model();
  if (found && !found->fakeModel()) {
    block();
    return;
  }
  std::lock_guard<std::mutex> lock(_mutex);
  if (!_pendingBlocks) {
    _pendingBlocks = std::make_unique<std::vector<Block>>();
  }
  _pendingBlocks->push_back(std::move(block));
}

std::shared_ptr<hxc::JSONObject> DocumentModelLocation::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  // Uses the effective range, so a tracking location stores the length its text has now.
  dictionary->members["range"] = hxc::jsonRepresentation(range());
  std::shared_ptr<DocumentModel> found = model();
  dictionary->members["model_path"] = std::make_shared<hxc::JSONString>(found ? found->modelPath() : hxc::String());
  return dictionary;
}

// The checks all come before safeInit, the only step that changes this object, so a failed restore
// leaves key and range as they were.
std::shared_ptr<hxc::BaseError<>> DocumentModelLocation::initWithJSONRepresentation(
    std::shared_ptr<hxc::JSONObject> const& json) {
  if (!json || json->type() != hxc::JSONObject::Type::Dictionary) {
    return hxc::makeError("DocumentModelLocation::initWithJSONRepresentation: passed object was not a dictionary");
  }
  auto const& members = static_cast<hxc::JSONDictionary const&>(*json).members;
  auto const rangeEntry = members.find("range");
  if (rangeEntry == members.end()) {
    return hxc::makeError("DocumentModelLocation::initWithJSONRepresentation: dictionary did not contain a range");
  }
  hxc::Range restored;
  if (auto error = hxc::initWithJSONRepresentation(restored, rangeEntry->second)) {
    return hxc::makeError("DocumentModelLocation::initWithJSONRepresentation: error when deserialising range", error);
  }
  auto const pathEntry = members.find("model_path");
  if (pathEntry == members.end()) {
    return hxc::makeError("DocumentModelLocation::initWithJSONRepresentation: dictionary did not contain a model path");
  }
  if (!pathEntry->second || pathEntry->second->type() != hxc::JSONObject::Type::String) {
    return hxc::makeError("DocumentModelLocation::initWithJSONRepresentation: model path was not a string");
  }
  hxc::String const path = static_cast<hxc::JSONString const&>(*pathEntry->second).value;
  // The range is not checked here, as the placeholder has no text to check it against; that
  // happens in sanitiseRange when a real model takes the location.
  safeInit(DocumentModelLocationPark::sharedPark()->modelForPath(path), restored);
  return nullptr;
}

// ---- DocumentModelTrackingLocation ----

hxc::Range DocumentModelTrackingLocation::range() const {
  // The stored range is ignored and the length read anew at each call; without a model the result
  // is (0, 0).
  std::shared_ptr<DocumentModel> found = DocumentModelRegistry::globalRegistry().documentModelForKey(modelKey());
  return hxc::Range(0, found ? static_cast<uint64_t>(found->contentsLength()) : 0);
}

// ---- DocumentModelRegistry ----

DocumentModelRegistry& DocumentModelRegistry::globalRegistry() {
  // Never deleted, so that locations and models destroyed during static teardown, such as those of
  // the park, can still reach it.
  static DocumentModelRegistry* registry = new DocumentModelRegistry();
  return *registry;
}

void DocumentModelRegistry::registerModel(std::shared_ptr<DocumentModel> const& model) {
  std::lock_guard<std::mutex> lock(_mutex);
  _models.emplace(model->modelKey(), model);
  // Kept as a maximum, so models may register in any key order.
  _highestKey = std::max(_highestKey, model->modelKey());
}

std::shared_ptr<DocumentModel> DocumentModelRegistry::documentModelForKey(uint64_t key) {
  std::lock_guard<std::mutex> lock(_mutex);
  auto const found = _models.find(key);
  if (found == _models.end()) {
    // A key that was given out belongs to a model that has since closed: its locations (an
    // outline's markers, a history entry) outlive it by design and simply find nothing. Only a
    // key no model ever had is a fault worth a line.
    if (key == 0 || key > _highestKey) {
      hxc::cerr << "DocumentModelRegistry::documentModelForKey: could not find key " << key << '\n';
      hxc::cerr.flush();
    }
    return nullptr;
  }
  // Null when the model is already being destroyed but its entry has not been removed. Otherwise
  // the caller shares ownership, and the model lives at least as long as the returned pointer.
  return found->second.lock();
}

// _highestKey stays, so later lookups of this key remain silent.
void DocumentModelRegistry::removeDocumentModel(uint64_t key) {
  std::lock_guard<std::mutex> lock(_mutex);
  _models.erase(key);
}

// ---- The park ----

void ParkingDocumentModel::safeInit(hxc::String const& path) {
  DocumentModel::safeInit();
  // modelPath() returns this, so a location that is still parked is written back to JSON with the
  // path it was read with.
  _path = path;
}

std::shared_ptr<DocumentModelLocationPark> DocumentModelLocationPark::sharedPark() {
  static std::shared_ptr<DocumentModelLocationPark> park = std::make_shared<DocumentModelLocationPark>();
  return park;
}

// Paths are compared as exact strings, so a file must be spelled the same way here and in
// moveLocationsForPathToModel. The map's pointer keeps the placeholder alive: locations hold only
// its key and the registry only a weak pointer.
std::shared_ptr<DocumentModel> DocumentModelLocationPark::modelForPath(hxc::String const& path) {
  auto const found = _models.find(path);
  if (found != _models.end()) {
    return found->second;
  }
  auto placeholder = std::make_shared<ParkingDocumentModel>();
  placeholder->safeInit(path);
  _models[path] = placeholder;
  return placeholder;
}

void DocumentModelLocationPark::moveLocationsForPathToModel(hxc::String const& path,
                                                            std::shared_ptr<DocumentModel> const& model) {
  auto const found = _models.find(path);
  if (found == _models.end()) {
    return;
  }
  // This copy keeps the placeholder alive after the erase, until the model has taken its
  // locations. With a null model the placeholder is simply let go, and its locations find no model
  // once nothing else holds it.
  std::shared_ptr<DocumentModel> placeholder = found->second;
  _models.erase(found);
  if (model) {
    model->takeLocationsFrom(placeholder);
  }
}

} // namespace zd
