// zd::TypesetParams: how one project is typeset (format, engine, where and when, bibliography
// and index processing with their runs, woven R, shell escape, build script, xindy options),
// kept consistent after every change (a live project always uses the built-in engine, a cloud
// project never does ...) and announced on an observable of its own. Stored as JSON inside the
// project's workspace record.
//
// No lock: one object is read and changed from one thread at a time. Observers run
// synchronously inside the setter (or group) that posted, and may call back into the object.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/Observable.h"
#include "core/typeset/TypesetRuns.h"
#include "core/typeset/TypesetVocabulary.h"

namespace zd {

class TypesetParams : public hxc::JSONSerialisable {
public:
  using BibliographyRuns = std::vector<std::shared_ptr<BibliographyRun>>;
  using IndexerRuns = std::vector<std::shared_ptr<IndexerRun>>;

  // Resets the members (hidden directory and index ordering from the application settings;
  // location and behaviour untouched), with a new observable; posts nothing.
  void safeInit();
  // This object becomes a copy of the other through its JSON form; a new observable, nothing
  // posted.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(std::shared_ptr<TypesetParams> const& other);

  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  // safeInit, then loads; a null "build_script" loads as no build script. Notifies nobody.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;
  [[nodiscard]] std::shared_ptr<hxc::JSONDictionary> autogenJSONRepresentation() const;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> autogenInitWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json);

  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> observable() const { return _observable; }

  [[nodiscard]] TypesetFormat format() const { return _format; }
  void setFormat(TypesetFormat format);
  [[nodiscard]] TypesetEngine typesetEngine() const { return _typesetEngine; }
  void setTypesetEngine(TypesetEngine engine);
  [[nodiscard]] bool hiddenDirectory() const { return _hiddenDirectory; }
  void setHiddenDirectory(bool hidden);
  [[nodiscard]] bool shellEscape() const { return _shellEscape; }
  void setShellEscape(bool shellEscape);
  [[nodiscard]] bool containsWovenR() const { return _containsWovenR; }
  void setContainsWovenR(bool contains);
  [[nodiscard]] BibliographyEngine bibliographyEngine() const { return _bibliographyEngine; }
  void setBibliographyEngine(BibliographyEngine engine);
  // Copies of the lists; the run objects are shared.
  [[nodiscard]] BibliographyRuns bibliographyRuns() const { return _bibliographyRuns; }
  // A change unless the same run objects in the same order.
  void setBibliographyRuns(BibliographyRuns const& runs);
  [[nodiscard]] IndexingEngine indexingEngine() const { return _indexingEngine; }
  void setIndexingEngine(IndexingEngine engine);
  [[nodiscard]] IndexerRuns indexerRuns() const { return _indexerRuns; }
  void setIndexerRuns(IndexerRuns const& runs);
  // Appends unless an equal run is listed.
  void addIndexerRun(std::shared_ptr<IndexerRun> const& run);
  // Removes the first equal run.
  void removeIndexerRun(std::shared_ptr<IndexerRun> const& run);
  [[nodiscard]] hxc::String buildScript() const { return _buildScript; }
  void setBuildScript(hxc::String const& name);
  [[nodiscard]] hxc::String xindyLanguage() const { return _xindyLanguage; }
  [[nodiscard]] hxc::String xindyCodepage() const { return _xindyCodepage; }
  [[nodiscard]] TypesetLocation location() const { return _location; }
  void setLocation(TypesetLocation location);
  [[nodiscard]] TypesetBehaviour behaviour() const { return _behaviour; }
  void setBehaviour(TypesetBehaviour behaviour);
  [[nodiscard]] WovenRFlavour wovenRFlavour() const { return _wovenRFlavour; }
  void setWovenRFlavour(WovenRFlavour flavour);
  [[nodiscard]] IndexOrdering indexOrdering() const { return _indexOrdering; }
  void setIndexOrdering(IndexOrdering ordering);

  // Normalises and posts, unless a group is open.
  void postChangeNotification();
  // Runs the block with posting suspended, then posts once (only the outermost group posts).
  void groupChanges(std::function<void()> const& block);
  // True inside groupChanges. The one grouping counter of the parameters and of the settings
  // that own them (the settings group through their parameters).
  [[nodiscard]] bool changesGrouped() const { return _groupingDepth > 0; }

  [[nodiscard]] bool needsBibliographyCompilation() const { return !_bibliographyRuns.empty(); }
  [[nodiscard]] bool usesSplitIndices() const;
  // "" for none, "Local Build Script" for the reserved name, else the name.
  [[nodiscard]] hxc::String effectiveBuildScript() const;
  // "ZDLocalBuildScriptReservedName.doc": the project's own build script beside the root file.
  [[nodiscard]] static hxc::String localBuildScriptReservedName();

private:
  void normalise();

  TypesetFormat _format = TypesetFormatAutoSense;
  TypesetEngine _typesetEngine = TypesetEngineNone;
  bool _hiddenDirectory = false;
  bool _shellEscape = false;
  bool _containsWovenR = false;
  BibliographyEngine _bibliographyEngine = BibliographyEngineAutoSense;
  BibliographyRuns _bibliographyRuns;
  IndexingEngine _indexingEngine = IndexingEngineAutoSense;
  IndexerRuns _indexerRuns;
  hxc::String _buildScript;
  hxc::String _xindyLanguage;
  hxc::String _xindyCodepage;
  TypesetLocation _location = TypesetLocationLocal;
  TypesetBehaviour _behaviour = TypesetBehaviourManual;
  WovenRFlavour _wovenRFlavour = WovenRFlavourAutoSense;
  IndexOrdering _indexOrdering = IndexOrderingWord;
  std::shared_ptr<hxc::BaseObservable<>> _observable;
  int64_t _groupingDepth = 0;
};

} // namespace zd
