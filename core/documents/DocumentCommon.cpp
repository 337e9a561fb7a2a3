/*
 * Sets up an open document, picks the text model that fits its extension, loads bytes into that
 * model and passes edits on to the editor or the projects. Most operations ask first whether an
 * editor is attached: with one, edits go through it so that it can keep undo; without one, the
 * model is changed directly and the workspace controllers are told. Set-up must come first, on an
 * object already held by a shared pointer, because it installs the model the other methods use
 * unchecked. The saved revision ties loading and writing together, as it marks the text that
 * counts as being on disk.
 */
#include "core/documents/DocumentCommon.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <typeinfo>

#include "common/core/Creation.h"
#include "common/core/Streams.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/documents/DocumentReloadEdits.h"
#include "core/settings/Settings.h"
#include "web/WorkingCopyPaths.h"

namespace zd {

namespace {

// Shared by the documents of the process. The caller's fetch_add returns the value before the
// increment, so the first document gets 0 and two documents never take the same number, even from
// different threads.
std::atomic<uint64_t>& documentCommonIdentifierCounter() {
  static std::atomic<uint64_t> counter{0};
  return counter;
}

// Whether the encoding reads every ASCII byte as that character (UTF-8, ISO Latin 1, Windows
// Latin 1 ..., not UTF-16); found once for each encoding by reading those bytes.
bool documentEncodingReadsASCIIAsItself(hxc::PlatformEncoding encoding) {
  static std::mutex guard;
  static std::map<hxc::PlatformEncoding, bool> known;
  // Held for the whole probe, so two threads asking about a new encoding do not both run it or
  // change the map at once.
  std::lock_guard lock(guard);
  auto const found = known.find(encoding);
  if (found != known.end()) {
    return found->second;
  }
  std::vector<uint8_t> bytes;
  // Bytes 1 to 127; zero is not probed. A two-byte encoding such as UTF-16 makes fewer characters
  // than these 127 bytes, so the length test below already rejects it.
  for (uint8_t byte = 1; byte < 0x80; ++byte) {
    bytes.push_back(byte);
  }
  auto const [text, ok] = hxc::String::stringFromDataWithPlatformEncoding(std::make_shared<hxc::Data>(bytes.data(), bytes.size()), encoding);
  // The length is compared before any character is read, which keeps at(i) in range. A failed
  // decode counts as false and is remembered too.
  bool same = ok && text.length() == bytes.size();
  for (uint64_t i = 0; same && i < bytes.size(); ++i) {
    same = text.at(i) == bytes[i];
  }
  known.emplace(encoding, same);
  return same;
}

// The text of bytes that are all ASCII, in an encoding that reads them as themselves, held one
// byte a character straight from the bytes (what decoding, normalising and holding them at random
// access comes to): a 16 MB database is not first decoded into a UTF-8 text of its size and then
// copied again. None for any other bytes.
std::optional<hxc::String> documentASCIIText(hxc::Data const& data, hxc::PlatformEncoding encoding) {
  uint8_t const* const bytes = data.ptr();
  uint64_t const count = data.size();
  // The encoding is asked last because that takes a lock and may run the probe; a single byte of
  // 0x80 or more settles the matter without it. Empty data goes the ordinary decoding way.
  if (count == 0 || std::any_of(bytes, bytes + count, [](uint8_t byte) { return byte >= 0x80; }) ||
      !documentEncodingReadsASCIIAsItself(encoding)) {
    return std::nullopt;
  }
  auto storage = std::make_shared<hxc::Latin1StringStorage>();
  storage->loadFromBytes(bytes, count);
  return hxc::String(std::shared_ptr<hxc::StringStorage>(std::move(storage)));
}

} // namespace

DocumentCommon::~DocumentCommon() = default;

// Must run after a shared pointer owns the object: setModel calls shared_from_this, which throws
// otherwise. The backend is stored before the model is chosen, because the choice reads the path
// through it.
void DocumentCommon::safeInit(std::shared_ptr<DocumentCommonBackend> backend,
                              std::shared_ptr<DocumentCloudAccount> account, bool uneditable) {
  _accountManager = std::move(account);
  _uniqueDocumentIdentifier = documentCommonIdentifierCounter().fetch_add(1);

  std::shared_ptr<hxc::BaseError<>> error;
  _parseDataChangedObservable = hxc::makeShared<hxc::BaseObservable<>>(error);
  // Later code notifies through these observables without a null test, so set-up does not go on
  // without them.
  if (!_parseDataChangedObservable) {
    hxc::cerr << "Could not create observable in doc common (1): " << error << '\n';
    hxc::panic(error);
  }
  _pathChangedObservable = hxc::makeShared<hxc::BaseObservable<>>(error);
  if (!_pathChangedObservable) {
    hxc::cerr << "Could not create observable in doc common (2): " << error << '\n';
    hxc::panic(error);
  }

  _lastSelectedRange = hxc::Range::kNotFound;
  _workspaceControllers.clear();
  _backend = std::move(backend);
  _initialLoadComplete = false;
  _closed = false;
  _externalChangeAlertPending = false;
  _vanethFreezeCount = 0;
  _uneditable = uneditable;

  if (_uneditable) {
    auto model = std::make_shared<DocumentModelUneditable>();
    model->safeInit();
    setModel(model);
  } else {
    // A plain-text model goes in first, so that one exists whatever the extension says. The call
    // below then swaps it, or keeps it when plain text is the right kind.
    auto model = std::make_shared<DocumentModelPlainText>();
    model->safeInit();
    setModel(model);
    updateDocumentModelClass();
  }

  _dirtyStateObservable = _backend ? _backend->documentDirtyStateObservable() : nullptr;
  // A backend may be missing or have no such observable; a constant false then stands in, so that
  // observers always get an object.
  if (!_dirtyStateObservable) {
    _dirtyStateObservable = hxc::make<hxc::ObservableValue<bool>>(false);
  }
}

void DocumentCommon::setModel(std::shared_ptr<DocumentModel> const& model) {
  if (_model) {
    // Keeps the old model alive while its locations move over. It is unlinked from the document
    // first, so at no time do two models name this document as theirs.
    std::shared_ptr<DocumentModel> old = _model;
    old->setDocumentCommon(nullptr);
    model->takeLocationsFrom(old);
  }
  _model = model;
  _model->setDocumentCommon(shared_from_this());
}

// The path's extension wins, then the hint; with neither, the document is taken as LaTeX, while an
// extension no model claims gives plain text. "Main.TEX" is looked up as "tex".
void DocumentCommon::updateDocumentModelClass() {
  if (_uneditable) {
    return;
  }
  hxc::String extension = filePath().pathExtension().lowercase();
  if (extension.length() == 0) {
    extension = _extensionHint.lowercase();
  }
  std::shared_ptr<DocumentModel> fresh;
  if (extension.length() != 0) {
    fresh = DocumentModel::uninitialisedInstanceForExtension(extension);
  } else {
    fresh = std::make_shared<DocumentModelLatex>();
  }
  if (!fresh) {
    fresh = std::make_shared<DocumentModelPlainText>();
  }
  if (_model) {
    // typeid needs the objects, not the pointers, to give their dynamic types. When the kind is
    // unchanged, the current model stays with its text and locations, and the fresh one is dropped
    // before its set-up.
    DocumentModel const& freshModel = *fresh;
    DocumentModel const& currentModel = *_model;
    if (typeid(freshModel) == typeid(currentModel)) {
      return;
    }
  }
  fresh->safeInit();
  if (_model) {
    // Copies from the old model while it is still the current one; setModel then replaces it. The
    // editor is told last, so that it finds the new model in place.
    fresh->setupFromModel(_model);
  }
  setModel(fresh);
  if (auto editor = _editorController.lock()) {
    editor->setupEditorForDocumentModel();
  }
}

// The hint has an effect only while the path has no extension, as in a document never saved.
void DocumentCommon::setExtensionHint(hxc::String const& hint) {
  _extensionHint = hint;
  updateDocumentModelClass();
}

void DocumentCommon::setEditorController(std::shared_ptr<DocumentEditorLink> const& editor) {
  _editorController = editor;
  reassociateVanethClientWithEditor();
}

void DocumentCommon::addWorkspaceController(std::shared_ptr<DocumentWorkspaceLink> const& controller) {
  _workspaceControllers.push_back(controller);
  // The controller is listed and linked before the reparse, because the parse resolves included
  // files through the list.
  controller->linkDocumentToWorkspace(shared_from_this());
  _model->parserContextDidChange();
  _model->forceReparse();
}

void DocumentCommon::removeWorkspaceController(std::shared_ptr<DocumentWorkspaceLink> const& controller) {
  for (auto entry = _workspaceControllers.begin(); entry != _workspaceControllers.end(); ++entry) {
    if (*entry == controller) {
      // Erasing invalidates the iterator, so the loop must stop here. The unlink below runs even
      // when the controller was not in the list.
      _workspaceControllers.erase(entry);
      break;
    }
  }
  controller->unlinkDocumentFromWorkspace(shared_from_this());
}

hxc::String DocumentCommon::filePath() const { return _backend ? _backend->filePath() : hxc::String(); }

hxc::String DocumentCommon::fileDisplayName() const { return filePath().lastPathComponent(); }

hxc::Range DocumentCommon::lastSelectedRange() const {
  // With 10 characters, a remembered (8, 5) ends at 13 and becomes (0, 0), while (4, 3) ends at 7
  // and is returned as it is.
  if (_lastSelectedRange.location == 0 || _lastSelectedRange.rangeEnd() > _model->contentsLength()) {
    return hxc::Range(0, 0);
  }
  return _lastSelectedRange;
}

// Worked out at each call, so a move into a working copy or a changed setting counts from the next
// load, save or comparison.
hxc::PlatformEncoding DocumentCommon::encoding() const {
  if (auto const own = ownEncodingOfFileAtPath(filePath(), _encoding)) {
    return *own;
  }
  auto settings = Settings::sharedSettings();
  return settings ? settings->extendedEncoding() : hxc::kPlatformEncodingUTF8;
}

std::optional<hxc::PlatformEncoding> DocumentCommon::ownEncodingOfFileAtPath(hxc::String const& path,
                                                                             std::optional<hxc::PlatformEncoding> chosen) {
  if (path.length() != 0 && zdw::liesInWorkingCopy(path)) {
    return hxc::kPlatformEncodingUTF8;
  }
  return chosen;
}

std::shared_ptr<hxc::BaseError<>> DocumentCommon::loadFromData(std::shared_ptr<hxc::Data> const& data) {
  // Pure ASCII needs no normalisation, so it skips both decoding and that step; other bytes go
  // through both.
  std::optional<hxc::String> read = data ? documentASCIIText(*data, encoding()) : std::nullopt;
  if (!read) {
    auto [decoded, ok] = hxc::String::stringFromDataWithPlatformEncoding(data, encoding());
    if (!ok) {
      return hxc::makeError("Unable to read the contents of the file with the given encoding.");
    }
    read = decoded.platformUnicodeNormalisation();
  }
  // Nothing in the document has changed up to here, so a failed decode leaves the text and the
  // saved revision as they were.
  hxc::String const text = std::move(*read);
  if (_initialLoadComplete) {
    if (auto editor = _editorController.lock()) {
      // The file changed on disk: only what changed is replaced, so that the caret, the view,
      // the highlighting and the places outside the changes stay; one step of undo.
      DocumentTextEdits const edits = documentReloadEdits(_model->contents(), text);
      // A file written again with the same text (only its time moved) changes nothing, and is
      // not parsed again.
      if (!edits.empty()) {
        editor->enterEditsAsOneUndoStep(edits);
        editor->userTyped();
      }
    } else {
      // Without an editor there is no caret or undo to preserve, so the whole text is replaced and
      // the projects are told.
      _model->setContents(text);
      std::shared_ptr<DocumentCommon> self = shared_from_this();
      // Walks a copy, since a controller may be added or removed during the callback, which would
      // invalidate iterators of the real list.
      for (auto const& controller : std::vector<std::shared_ptr<DocumentWorkspaceLink>>(_workspaceControllers)) {
        controller->notifyEditingHappenedOutsideEditor(self);
      }
    }
  } else {
    _model->setContents(text);
    _initialLoadComplete = true;
  }
  // Read after the new text is in, so that what was just loaded does not count as an unsaved edit
  // in requiresReloadFromDisk.
  _savedRevision = _model->contentsRevision();
  _model->notifyFirstLoad();
  return nullptr;
}

void DocumentCommon::applyEditsAsOneUndoStep(std::vector<std::pair<hxc::Range, hxc::String>> const& edits) {
  if (edits.empty()) {
    return;
  }
  if (auto editor = _editorController.lock()) {
    editor->enterEditsAsOneUndoStep(edits);
    editor->userTyped();
    return;
  }
  // Goes from the last edit to the first, so that earlier ranges stay valid. In "abcdef", with (1,
  // 1) to "XYZ" and (4, 1) to "", removing "e" first gives "aXYZcdf"; front to back, index 4 would
  // by then hold "c".
  for (auto each = edits.rbegin(); each != edits.rend(); ++each) {
    _model->replaceCharactersInRangeWithString(each->first, each->second);
  }
  std::shared_ptr<DocumentCommon> self = shared_from_this();
  for (auto const& controller : std::vector<std::shared_ptr<DocumentWorkspaceLink>>(_workspaceControllers)) {
    controller->notifyEditingHappenedOutsideEditor(self);
  }
}

void DocumentCommon::platformDocumentDidWriteToDisk() { _savedRevision = _model->contentsRevision(); }

// Takes the editor when there is one, so that its view follows the text; otherwise the replacement
// also reports the changed line to the projects.
void DocumentCommon::performUndo(DocumentCommonUndo const& undo) {
  if (auto editor = _editorController.lock()) {
    editor->enterCharactersInRange(undo.range, undo.text);
  } else {
    internalReplaceCharactersInRangeWithString(undo.range, undo.text);
  }
}

void DocumentCommon::internalReplaceCharactersInRangeWithString(hxc::Range const& range, hxc::String const& text) {
  _model->replaceCharactersInRangeWithString(range, text);
  std::shared_ptr<DocumentSubfileLink> subfile = parserSubfile();
  int32_t const type = subfile ? subfile->type() : kDocumentIncludeFileTypeNone;
  // Looked up after the replacement; the start of the range is still right, because the text
  // before it did not move.
  int64_t const line = _model->contents().lineForIndex(static_cast<unsigned long>(range.location));
  for (auto const& controller : std::vector<std::shared_ptr<DocumentWorkspaceLink>>(_workspaceControllers)) {
    // Each project names the file from its own root, as its typesetting does.
    controller->fileDidChangeTypeFromLine(nameRelativeToRoot(controller->rootDocumentCommon()), type, line);
  }
}

void DocumentCommon::saveUnsavedChanges(std::function<void(std::shared_ptr<hxc::BaseError<>>)> completion) {
  // The wrapper lets callers pass an empty function, which would throw if called. A backend is
  // required here, unlike in filePath.
  _backend->saveUnsavedChangesCompletion([completion = std::move(completion)](std::shared_ptr<hxc::BaseError<>> error) {
    if (completion) {
      completion(error);
    }
  });
}

void DocumentCommon::closeDocument(std::function<void(bool)> completion) {
  _backend->closeDocumentCompletion([completion = std::move(completion)](bool closed) {
    if (completion) {
      completion(closed);
    }
  });
}

void DocumentCommon::documentDidClose() {
  // Set before the session is given up, so that code run by that step already sees the document as
  // closed.
  _closed = true;
  surrenderVanethSyncController();
}

} // namespace zd
