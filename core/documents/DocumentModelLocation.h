// zd::DocumentModelLocation: a range of a model's text that stays on the same text while the
// text is edited; zd::DocumentModelTrackingLocation, which always spans the whole text;
// zd::DocumentModelRegistry, the process-wide map from model key to live model;
// zd::DocumentModelLocationPark and zd::ParkingDocumentModel, where locations restored from JSON
// wait for the file's model.
//
// A location names its model by key, never by pointer, so it may outlive its model, be stored
// as JSON, and change model (placeholder -> real model, parser copy -> parsed model, old kind ->
// new kind) without its owners noticing.
//
// Ownership: locations always through shared pointers (std::make_shared, then a safeInit); the
// model's set of registered addresses does not keep them alive. The registry holds models weakly;
// the park keeps its placeholders alive.
//
// Threads and locks, in this order only: a model's locations mutex (of two models, the smaller
// key first), a location's mutex, the registry's mutex. A location's range has a leaf mutex of
// its own, so it may be read from any thread. A location destroyed while an edit or a takeover
// runs is skipped by it and unregisters itself once the model's mutex is free. Blocks parked with
// executeBlockWhenModelNotFake run after every lock has been released. The park takes no lock
// and is used on the application queue only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/Range.h"
#include "common/core/String.h"
#include "core/documents/DocumentModel.h"

namespace zd {

class DocumentModelLocation : public hxc::JSONSerialisable,
                              public std::enable_shared_from_this<DocumentModelLocation> {
public:
  using Block = std::function<void()>;
  using JumpRangeProvider = std::function<std::pair<hxc::Range, bool>()>;

  DocumentModelLocation() = default;
  DocumentModelLocation(DocumentModelLocation const&) = delete;
  DocumentModelLocation& operator=(DocumentModelLocation const&) = delete;
  // Unregisters from the model the key names, following the location should another thread move
  // it meanwhile; parked blocks are dropped unrun.
  virtual ~DocumentModelLocation();

  // {"range": the range's JSON, "model_path": the model's path}.
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  // Restores onto the park's placeholder for the stored path; the five errors of a malformed
  // object leave the location unregistered.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;
  // The whole text of the model.
  virtual void safeInit(std::shared_ptr<DocumentModel> const& model);
  virtual void safeInit(std::shared_ptr<DocumentModel> const& model, hxc::Range range);
  // Registers with the model of the key (a live model: the caller holds it).
  virtual void safeInit(uint64_t modelKey, hxc::Range range);
  [[nodiscard]] virtual hxc::Range range() const;
  // True: edits move the range.
  [[nodiscard]] virtual bool shouldUpdateRangeFromModel() const { return true; }

  [[nodiscard]] uint64_t modelKey() const { return _modelKey.load(); }
  // The model of the key; null (with the registry's message) when none is registered.
  [[nodiscard]] std::shared_ptr<DocumentModel> model() const;
  [[nodiscard]] hxc::String modelText() const;
  // 1-based line of the range's start.
  [[nodiscard]] int64_t lineNumber() const;
  // "<file name>: <line>".
  [[nodiscard]] hxc::String fileNameAndLine() const;
  [[nodiscard]] bool operator==(DocumentModelLocation const& other) const;

  // Follows one edit: the edit replaced range (in the text before it) and changed the length by
  // delta. A length that would go negative ends at the edit's start instead.
  void updateForDeltaChangeRange(int64_t delta, hxc::Range const& range);
  // (0, 0) when the range does not fit the model's text; kNotFound stays.
  void sanitiseRange(std::shared_ptr<DocumentModel> const& model);
  // Moves to the model of the key, checks the range against it, and hands over the parked blocks
  // when that model is real. False (and nothing changes) when the location is being destroyed.
  bool updateToModelKeyBlockStack(uint64_t key, std::vector<Block>& blocks);
  void setJumpRangeProvider(JumpRangeProvider provider);
  [[nodiscard]] hxc::Range jumpRange() const;
  // Runs the block now when the model is real, otherwise once a real model takes the location.
  void executeBlockWhenModelNotFake(Block block);

protected:
  void setRangeValue(hxc::Range range);
  [[nodiscard]] hxc::Range rangeValue() const;

private:
  mutable std::mutex _mutex; // guards the pending blocks and changes of the key
  std::atomic<uint64_t> _modelKey{0};
  mutable std::mutex _rangeMutex; // leaf lock of the range
  hxc::Range _range;
  // Guarded by _mutex; held apart (null for none): few locations have one, and a database's
  // hundred thousand citation markers are locations.
  std::unique_ptr<JumpRangeProvider> _jumpRangeProvider;
  std::unique_ptr<std::vector<Block>> _pendingBlocks; // guarded by _mutex
};

// Always the whole text of its model: edits do not move it.
class DocumentModelTrackingLocation : public DocumentModelLocation {
public:
  [[nodiscard]] hxc::Range range() const override;
  [[nodiscard]] bool shouldUpdateRangeFromModel() const override { return false; }
};

class DocumentModelRegistry {
public:
  [[nodiscard]] static DocumentModelRegistry& globalRegistry();

  // Adds key -> model unless the key already has an entry.
  void registerModel(std::shared_ptr<DocumentModel> const& model);
  // The live model; null silently for the key of a model that has closed (or is being
  // destroyed), null with "DocumentModelRegistry::documentModelForKey: could not find key <key>"
  // on hxc::cerr for a key no model ever had.
  [[nodiscard]] std::shared_ptr<DocumentModel> documentModelForKey(uint64_t key);
  void removeDocumentModel(uint64_t key);

private:
  std::mutex _mutex;
  std::map<uint64_t, std::weak_ptr<DocumentModel>> _models; // guarded by _mutex
  uint64_t _highestKey = 0;                                  // guarded by _mutex
};

// The placeholder of the park: a model without text that stands for a path.
class ParkingDocumentModel : public DocumentModel {
public:
  void safeInit(hxc::String const& path);
  [[nodiscard]] bool fakeModel() const override { return true; }
  [[nodiscard]] hxc::String contents() const override { return hxc::String(); }
  [[nodiscard]] int64_t contentsLength() const override { return 0; }
  [[nodiscard]] char32_t characterAtIndex(int64_t) const override { return 0; }
  [[nodiscard]] hxc::String modelPath() const override { return _path; }

private:
  using DocumentModel::safeInit;
  hxc::String _path;
};

class DocumentModelLocationPark {
public:
  [[nodiscard]] static std::shared_ptr<DocumentModelLocationPark> sharedPark();

  // The placeholder for the path, made on first need.
  [[nodiscard]] std::shared_ptr<DocumentModel> modelForPath(hxc::String const& path);
  // The model takes the placeholder's locations; the placeholder goes.
  void moveLocationsForPathToModel(hxc::String const& path, std::shared_ptr<DocumentModel> const& model);
  [[nodiscard]] bool holdsPath(hxc::String const& path) const { return _models.count(path) != 0; }

private:
  std::map<hxc::String, std::shared_ptr<DocumentModel>> _models;
};

} // namespace zd
