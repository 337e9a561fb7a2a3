// zd::DocumentModel: the text model of one open file: its text in code points with a revision
// counter, the per-character highlight states, the registered locations that follow every edit,
// the scope tree of the last adopted parse, and conversions of the text for saving and for
// typesetting. zd::DocumentModelRecord and kAllDocumentModelRecords map file extensions to the
// model kinds (DocumentModelKinds.h).
//
// Ownership: always through a shared pointer (std::make_shared, then safeInit); safeInit registers
// the model under a process-wide key with zd::DocumentModelRegistry (DocumentModelLocation.h).
// The open document (zd::DocumentCommon) owns its model; the model refers back to it weakly.
//
// Threads: the text, the highlight states and every flag are read and written on the application
// queue, without a lock. The adopted scope tree and parse results are replaced on the application
// queue but also read on the reparse queue, by the parses of the documents that include this
// model's file: the parse data mutex guards the two pointers (held only to copy or swap them),
// and published results are never changed in place (ParseResults.h). The registered locations
// are guarded by the locations mutex; lock order: the locations mutex of a model (of two models,
// the smaller key first), then a location's mutex, then the registry's mutex.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Data.h"
#include "common/core/Deferred.h"
#include "common/core/Range.h"
#include "common/core/String.h"
#include "core/documents/DocumentHighlightTypes.h"
#include "core/editor/CodepointTextSource.h"
#include "core/editor/HighlightStateBuffer.h"

namespace hxc {
class Queue;
}

namespace zd {

class DocumentCommon;
class DocumentModel;
class DocumentModelLocation;
class DocumentModelTrackingLocation;
class DocumentSubfileLink;
class DocumentWorkspaceLink;
class EditorDisplayProtocol;
class ExpiryTimer;
class Image;
class ParseResults;
class Parser;
class ParserScope;
class ParserSubfileScope;
class ScopeTraits;

// The include-file type answered for the extensions of a record (the LaTeX analysis numbers
// them 0 TeX source, 1 BibTeX database, ..., 9 none).
using DocumentIncludeFileType = int32_t;
inline constexpr DocumentIncludeFileType kDocumentIncludeFileTypeTex = 0;
inline constexpr DocumentIncludeFileType kDocumentIncludeFileTypeBibtex = 1;
inline constexpr DocumentIncludeFileType kDocumentIncludeFileTypeNone = 9;

// One model kind: how to make it and which extensions (lower case except the R pair, no dot)
// open as it.
struct DocumentModelRecord {
  std::function<std::shared_ptr<DocumentModel>()> make;
  std::set<hxc::String> extensions;
  DocumentIncludeFileType includeType = kDocumentIncludeFileTypeTex;
};

// The seven records, built once on first use (any thread).
[[nodiscard]] DocumentModelRecord const& kDocumentModelRecordLatex();
[[nodiscard]] DocumentModelRecord const& kDocumentModelRecordBibtex();
[[nodiscard]] DocumentModelRecord const& kDocumentModelRecordPlainText();
[[nodiscard]] DocumentModelRecord const& kDocumentModelRecordMarkdown();
[[nodiscard]] DocumentModelRecord const& kDocumentModelRecordR();
[[nodiscard]] DocumentModelRecord const& kDocumentModelRecordRWovenLatex();
[[nodiscard]] DocumentModelRecord const& kDocumentModelRecordUneditable();
// Copies of the seven, in that order.
[[nodiscard]] std::vector<DocumentModelRecord> const& kAllDocumentModelRecords();
// The R extensions, "R" and "r" (the other kinds' sets are in core/analysis).
[[nodiscard]] std::set<hxc::String> const& ZDDocumentModelRExtensions();

class DocumentModel : public std::enable_shared_from_this<DocumentModel>, public CodepointTextSource {
public:
  DocumentModel() = default;
  DocumentModel(DocumentModel const&) = delete;
  DocumentModel& operator=(DocumentModel const&) = delete;

  // Takes the next model key, registers the model, resets the state, makes the reparse timer
  // and its settings and power observers, then the tracking location. std::bad_weak_ptr when
  // the model is not owned by a shared pointer.
  virtual void safeInit();
  // Allows reparsing and starts the first parse.
  virtual void notifyFirstLoad();
  // Called with every fresh parse result on the reparse queue; the base does nothing.
  virtual void mutateParseResults(std::shared_ptr<ParseResults> const& results);
  // True only for the placeholder of the location park.
  [[nodiscard]] virtual bool fakeModel() const { return false; }
  // Any thread.
  [[nodiscard]] virtual std::shared_ptr<ParserScope> rootScope() const;
  virtual void forceReparse();
  [[nodiscard]] virtual bool dependantOnOtherFiles() const { return false; }
  // An include scope of this model's tree says that the file it stands for changed: unless this
  // is a parser copy or the change is this document's own, the included file's traits join this
  // model's results at once and the model is parsed again. Application queue.
  virtual void subfileHasChanged(std::shared_ptr<ParserSubfileScope> const& scope);
  // The parser of this kind over the given model (the parser copy); null for kinds without one.
  [[nodiscard]] virtual std::shared_ptr<Parser> createParser(std::shared_ptr<DocumentModel> const& model);
  // Takes over every location registered with the other model.
  virtual void takeLocationsFrom(std::shared_ptr<DocumentModel> const& other);
  [[nodiscard]] virtual std::shared_ptr<EditorDisplayProtocol> editor() const { return _editor.lock(); }
  virtual void setEditor(std::shared_ptr<EditorDisplayProtocol> const& editor) { _editor = editor; }
  [[nodiscard]] virtual bool shouldUseSpecialityConfiguration() const { return false; }
  [[nodiscard]] virtual std::shared_ptr<DocumentCommon> documentCommon() const;
  virtual void setDocumentCommon(std::shared_ptr<DocumentCommon> const& document);
  virtual void parserContextDidChange() { ++_parserContextGeneration; }
  [[nodiscard]] virtual DocumentModelRecord const* record() const;
  [[nodiscard]] virtual hxc::String contents() const { return _text; }
  // Replaces the whole text; not an edit: locations neither move nor hear of it.
  virtual void setContents(hxc::String const& text);
  [[nodiscard]] virtual uint64_t contentsRevision() const { return _contentsRevision; }
  // The text's lines as hxc::String::lineForIndex counts them (one more than its line breaks),
  // kept up to date edit by edit once asked for. Application queue.
  [[nodiscard]] uint64_t lineCount() const;
  // One edit: highlight states, dirty range, text, revision, then every location follows.
  virtual void replaceCharactersInRangeWithString(hxc::Range const& range, hxc::String const& text);
  [[nodiscard]] int64_t contentsLength() const override { return static_cast<int64_t>(_text.length()); }
  // Codes: 0 LaTeX, 1 Markdown, 2 other text, 3 BibTeX.
  [[nodiscard]] virtual int32_t contentsType() const { return 2; }
  // The whole code point at the index (never only its low 16 bits); 0 outside the text.
  [[nodiscard]] char32_t characterAtIndex(int64_t index) const override;
  [[nodiscard]] hxc::CodepointArray heldCodepoints() const override { return _text.heldRandomAccessArray(); }
  // Any thread; the object returned is never changed afterwards.
  [[nodiscard]] virtual std::shared_ptr<ParseResults> parseResults() const;
  [[nodiscard]] hxc::String substringWithRange(hxc::Range const& range) const override;
  [[nodiscard]] virtual hxc::String substringFromIndex(int64_t index) const;
  [[nodiscard]] virtual hxc::String substringToIndex(int64_t index) const;
  [[nodiscard]] virtual hxc::String fileDisplayName() const;
  // CR LF pairs, then lone CRs, become LF.
  virtual void convertModelToStandardEndings();
  // The LaTeX typeset in place of this file; empty when the file is LaTeX itself.
  [[nodiscard]] virtual hxc::String latexTranslation() { return hxc::String(); }
  [[nodiscard]] virtual hxc::String modelPath() const;
  [[nodiscard]] virtual bool firstParseComplete() const { return !shouldParse() || _firstParseComplete; }
  [[nodiscard]] virtual bool shouldParse() const { return true; }
  [[nodiscard]] virtual bool shouldContributeOutlineData() const { return shouldParse(); }
  [[nodiscard]] virtual bool shouldContributeTypesetData() const { return shouldParse(); }
  [[nodiscard]] virtual uint8_t highlighterContext() const { return 0; }
  [[nodiscard]] virtual bool treatAsLatex() const { return false; }
  [[nodiscard]] virtual bool parserCopy() const { return _parserCopy; }
  // 0 plain text, 1 LaTeX, 2 BibTeX, 3 Markdown, 5 R.
  [[nodiscard]] virtual DocumentHighlighterEngine basisHighlight() const { return 0; }
  // The outline's picture of a document of this kind (zd::Artwork); the base: an unknown
  // document's.
  [[nodiscard]] virtual std::shared_ptr<Image> outlineIconImage() const;
  // The process-wide serial queue on which background parses run.
  [[nodiscard]] virtual std::shared_ptr<hxc::Queue> reparseQueue() const;
  virtual void registerLocation(std::shared_ptr<DocumentModelLocation> const& location);
  [[nodiscard]] virtual bool tryUnregisterLocationFromModelKey(DocumentModelLocation* location, uint64_t key);
  [[nodiscard]] virtual std::shared_ptr<DocumentModelTrackingLocation> trackingLocation() const {
    return _trackingLocation;
  }
  [[nodiscard]] virtual std::vector<DocumentHighlightState> debugHighlightState() const {
    return _highlightStates.toVector();
  }
  // The cached state after the character at the index; the reset state outside the cache.
  [[nodiscard]] DocumentHighlightState highlightStateAtIndex(int64_t index) const {
    return index >= 0 && static_cast<size_t>(index) < _highlightStates.size() ? _highlightStates[static_cast<size_t>(index)]
                                                                              : kDocumentModelHighlightReset;
  }
  [[nodiscard]] virtual std::vector<DocumentModelLocation*> registeredLocations();
  virtual void setNormalParseMode(bool normal) { _normalParseMode = normal; }
  // The text without U+FFFC.
  [[nodiscard]] virtual hxc::String contentsStrippedOfPlatformCharacters() const;
  // A location inside the 0-based line where the texts before and after a click in the output
  // meet (true), or over the whole line (false); null and false for a line the text lacks.
  [[nodiscard]] virtual std::pair<std::shared_ptr<DocumentModelLocation>, bool>
  locationForLineLeadingStringTrailingString(int64_t line, hxc::String const& leading,
                                             hxc::String const& trailing);
  virtual ~DocumentModel();

  [[nodiscard]] uint64_t modelKey() const { return _modelKey; }
  [[nodiscard]] std::shared_ptr<DocumentSubfileLink> originatingSubfile() const;
  // This model takes over the other's state (text, document, flags) and then its editor.
  void setupFromModel(std::shared_ptr<DocumentModel> const& other);
  void pullFromModel(std::shared_ptr<DocumentModel> const& other);
  // Replaces every occurrence, left to right, each through replaceCharactersInRangeWithString.
  // An empty find text replaces nothing.
  void findReplace(hxc::String const& find, hxc::String const& replacement);
  // The text as LaTeX that prints it as written: LaTeX's special characters escaped, each line
  // break a line break, an empty line the end of a paragraph.
  [[nodiscard]] hxc::String latexEscapedContents() const;
  // The text encoded in the extended-encoding setting, or the encoding failure.
  [[nodiscard]] std::pair<std::shared_ptr<hxc::Data>, std::shared_ptr<hxc::BaseError<>>>
  serialisableDataContents() const;
  // Every registered location follows the edit of range by delta code points.
  void postModelChangeNotificationRangeDeltaLength(hxc::Range const& range, int64_t delta);
  void resetRootScope();
  // Starts a parse of a copy of the text unless this model may not parse yet (before the first
  // load; with normal mode, outside every project) or a parse is already in flight (whose
  // adoption starts a new one when the text or the context moved meanwhile).
  void fireFullReparseInBackground(bool normalParseMode);
  // Copies the model and parses the copy: on the reparse queue (normal) or at once. The adoption
  // runs on the application queue (normal) or at once.
  void unconditionalFireFullReparseInBackground(uint64_t key, bool normalParseMode);
  // A new model of this kind, marked as parser copy, with this model's text, revision, context
  // generation and document.
  [[nodiscard]] std::shared_ptr<DocumentModel> createParserCopy();
  // The contents revision plus the parser context generation times 2^32.
  [[nodiscard]] uint64_t reparseKey() const {
    return _contentsRevision + (static_cast<uint64_t>(_parserContextGeneration) << 32);
  }
  // Fires the document's parse-data-changed observable, when there is a document.
  void fireParseDataChanged();
  // The loaded models of the files the adopted tree includes, depth first in text order.
  [[nodiscard]] std::vector<std::shared_ptr<DocumentModel>> subModels() const;
  // Merges the traits of every sub-model's results into this model's results (after each
  // adoption, so that a requirement of an included file reaches the typesetting of the root), by
  // publishing a copy of the results with the merged traits.
  void mergeInSubModelTraits();
  // Publishes the results (and the root scope, unless null). Application queue.
  void publishParseData(std::shared_ptr<ParserScope> root, std::shared_ptr<ParseResults> results);
  // Publishes a copy of the results with the traits merged in, unless newer results were
  // published since they were read. Application queue.
  void publishMergedTraits(std::shared_ptr<ParseResults> const& read, std::shared_ptr<ScopeTraits> traits);
  [[nodiscard]] uint64_t reparsesInFlight() const { return _reparsesInFlight; }
  // The workspace controllers that resolve this model's included files: the document's, read on
  // the application queue; for a parser copy, the list taken when the copy was made, so that the
  // reparse queue never reads the document's list while the application queue changes it.
  [[nodiscard]] std::vector<std::shared_ptr<DocumentWorkspaceLink>> subfileProviders() const;
  // How many parse tasks this model has started, and how many complete results it adopted.
  [[nodiscard]] uint64_t parsesStarted() const { return _parsesStarted; }
  [[nodiscard]] uint64_t parsesAdopted() const { return _parsesAdopted; }

  // One highlighting pass over what the edits since the last pass made dirty: restarts a little
  // before the first dirty character, stops once a recomputed state at or past the dirty range
  // equals the cached one, pushes the stepped range to the editor and pokes the reparse timer.
  // Nothing for a parser copy or a clean model.
  void updateHighlight();
  virtual void pushHighlightToEditor(hxc::Range range);
  virtual void pushHighlightToEditorFullFile();
  // Calls back once per maximal run of one syntax class in the range; nothing without a live
  // editor or for a parser copy.
  void enumerateCachedHighlightCallback(hxc::Range range,
                                        std::function<void(hxc::Range, DocumentSyntaxClass)> const& callback);
  // 1 where LaTeX completion applies (the index clamped to the last character), else 0; an
  // empty text answers 1 exactly for LaTeX; a parser copy answers 0.
  [[nodiscard]] virtual int32_t autocompleteTypeAtIndex(int64_t index) const;
  void markEntireDocumentHighlightDirty() { _highlightDirtyState = kHighlightDirtyWhole; }
  [[nodiscard]] uint32_t highlightDirtyState() const { return _highlightDirtyState; }
  [[nodiscard]] hxc::Range highlightDirtyRange() const { return _dirtyRange; }
  [[nodiscard]] uint32_t parserContextGeneration() const { return _parserContextGeneration; }
  [[nodiscard]] bool firstLoadNotified() const { return _firstLoadNotified; }
  [[nodiscard]] bool normalParseMode() const { return _normalParseMode; }
  // Makes this model a parser copy (before safeInit), with the file name it shows and the
  // included-file record through which its text was reached.
  void markAsParserCopy(hxc::String const& displayName, std::shared_ptr<DocumentSubfileLink> subfile);

  static constexpr uint32_t kHighlightClean = 0;
  static constexpr uint32_t kHighlightDirtyWhole = 1;
  static constexpr uint32_t kHighlightDirtyRange = 2;
  // From this many characters on, an edit's reparse waits for a pause in the edits.
  static constexpr int64_t kReparseAfterPauseLength = 200000;

  // A model of the kind registered for the extension (lower-cased, a leading dot dropped),
  // without safeInit; null when no record claims it.
  [[nodiscard]] static std::shared_ptr<DocumentModel> uninitialisedInstanceForExtension(hxc::String const& extension);
  [[nodiscard]] static std::set<hxc::String> allHandledExtensions();
  [[nodiscard]] static DocumentIncludeFileType guessIncludeTypeFromExtension(hxc::String const& extension);

private:
  void _replaceInText(hxc::Range const& range, hxc::String const& text);

  // The line breaks of _text, or -1 until lineCount counts them.
  mutable int64_t _lineBreaks = -1;
  std::weak_ptr<EditorDisplayProtocol> _editor;
  uint32_t _parserContextGeneration = 0;
  hxc::String _text;
  HighlightStateBuffer _highlightStates;
  mutable std::mutex _parseDataMutex; // guards _parseResults and _rootScope
  std::shared_ptr<ParseResults> _parseResults;
  bool _parserCopy = false;
  bool _normalParseMode = false;
  bool _firstLoadNotified = false;
  std::shared_ptr<ParserScope> _rootScope;
  uint64_t _reparsesInFlight = 0;
  uint64_t _parsesStarted = 0;
  std::vector<std::shared_ptr<DocumentWorkspaceLink>> _copiedSubfileProviders;
  uint64_t _parsesAdopted = 0;
  uint64_t _contentsRevision = 0;
  uint32_t _highlightDirtyState = kHighlightClean;
  hxc::Range _dirtyRange;
  hxc::String _displayName;
  std::shared_ptr<DocumentSubfileLink> _originatingSubfile;
  std::mutex _locationsMutex;
  std::set<DocumentModelLocation*> _registeredLocations; // guarded by _locationsMutex
  bool _firstParseComplete = false;
  std::shared_ptr<ExpiryTimer> _reparseTimer;
  uint64_t _modelKey = 0;
  std::shared_ptr<DocumentModelTrackingLocation> _trackingLocation;
  std::shared_ptr<hxc::Deferred> _powerObserverToken;
  std::shared_ptr<hxc::Deferred> _settingsObserverToken;
  // Held weakly: the document owns its model, and a strong link back would keep both alive for
  // good once the last owner of the document lets go.
  std::weak_ptr<DocumentCommon> _document;
};

} // namespace zd
