/*
 * Turns places in a document into list entries with text and pictures, decides whether two entries
 * stand for the same thing, and reports when the caret enters or leaves one. Caret reports travel
 * from the selection observer through cursorWithinMarker to updateChangeHandler, which queues the
 * handler; the cursor watch carries the last answer between these steps. Scope and item markers
 * store their titles in safeInit, whereas a document marker asks its model each time. Setting a
 * handler needs a marker already owned by a shared pointer.
 */
#include "core/parser/Marker.h"

#include "common/core/Observable.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/documents/DocumentModel.h"
#include "core/editor/EditorController.h"
#include "core/editor/EditorDisplayProtocol.h"
#include "core/parser/LatexTitleText.h"
#include "core/parser/ParserScopes.h"
#include "core/parser/ParserStructureLevel.h"
#include "core/settings/Artwork.h"

namespace zd {

// Compares through the virtual getters, so a kind that does not override this is judged by the
// text it shows, whatever its class. Null is never equivalent.
bool Marker::equivalentToMarker(std::shared_ptr<Marker> const& other) const {
  return other && other->title() == title() && other->detailText() == detailText();
}

void Marker::setCursorChangeHandler(std::function<void(bool)> handler) {
  // Dropping the watch also drops its observer token. A call already queued still runs, with the
  // handler and answer it captured.
  if (!handler) {
    _cursorWatch.reset();
    return;
  }
  if (!_cursorWatch) {
    _cursorWatch = std::make_unique<CursorWatch>();
  }
  _cursorWatch->handler = std::move(handler);
  // Replacing a handler keeps the existing token, so a marker is registered once however often its
  // handler changes.
  if (!_cursorWatch->selectionObserverToken) {
    // A strong pointer here would let the registered block keep the marker alive for as long as it
    // is observed.
    std::weak_ptr<Marker> weakSelf = std::static_pointer_cast<Marker>(shared_from_this());
    _cursorWatch->selectionObserverToken = EditorController::selectionChangeObservable()->addObserverBlock([weakSelf] {
      auto const self = weakSelf.lock();
      if (!self || !self->_cursorWatch) {
        return;
      }
      bool const inside = self->cursorWithinMarker();
      // Only a change of the answer is passed on; caret moves that stay inside, or stay outside,
      // queue nothing.
      if (inside != self->_cursorWatch->caretInside) {
        self->_cursorWatch->caretInside = inside;
        self->updateChangeHandler();
      }
    });
  }
  // The answer now, not the one last seen: a row that comes into view lights at once when the
  // caret already stands in its section, instead of waiting for the caret to move.
  _cursorWatch->caretInside = cursorWithinMarker();
  updateChangeHandler();
}

void Marker::updateChangeHandler() {
  if (!_cursorWatch || !_cursorWatch->handler) {
    return;
  }
  // The queued call owns a copy of the handler and a strong pointer to the marker, so both outlive
  // a removal made before it runs. Since the answer is read at that later moment, two quick
  // changes, in and out again, can reach the handler as false twice; it must accept repeated
  // values.
  std::function<void(bool)> handler = _cursorWatch->handler;
  bool const inside = _cursorWatch->caretInside;
  auto const queue = hxc::QueueManager::applicationQueue();
  if (!queue) {
    return;
  }
  std::shared_ptr<Marker> self = std::static_pointer_cast<Marker>(shared_from_this());
  // The answer last seen when the call runs (the one scheduled now once the watch has ended).
  queue->dispatch([self, handler, inside] { handler(self->_cursorWatch ? self->_cursorWatch->caretInside : inside); });
}

bool Marker::sameModelAs(Marker const& other) const {
  std::shared_ptr<DocumentModel> const mine = model();
  // Two markers whose models are both gone do not match: without the first test, null would equal
  // null.
  return mine && mine == other.model();
}

void DocumentMarker::safeInit(std::shared_ptr<DocumentModel> const& model, bool root) {
  _root = root;
  DocumentModelLocation::safeInit(model, hxc::Range(0, 0));
}

std::shared_ptr<DocumentMarker> DocumentMarker::create(std::shared_ptr<DocumentModel> const& model, bool root) {
  auto marker = std::make_shared<DocumentMarker>();
  marker->safeInit(model, root);
  return marker;
}

// The title is left out, so a changed file name does not make the marker a different one. The root
// flag counts: a root marker and an included-file marker of one model differ.
bool DocumentMarker::equivalentToMarker(std::shared_ptr<Marker> const& other) const {
  auto const document = std::dynamic_pointer_cast<DocumentMarker>(other);
  return document && sameModelAs(*document) && document->_root == _root;
}

hxc::String DocumentMarker::title() const {
  std::shared_ptr<DocumentModel> const found = model();
  return found ? found->fileDisplayName() : hxc::String();
}

std::shared_ptr<Image> DocumentMarker::icon() const {
  std::shared_ptr<DocumentModel> const found = model();
  return found ? found->outlineIconImage() : nullptr;
}

void ScopeMarker::safeInit(std::shared_ptr<ParserScope> const& scope) {
  std::shared_ptr<DocumentModel> const found = scope ? scope->model() : nullptr;
  // Without a scope, model or location the marker's own location is left unset; the derived
  // safeInit methods still carry on after this return.
  if (!found || !scope->location()) {
    return;
  }
  DocumentModelLocation::safeInit(found, scope->location()->range());
}

void ScopeStructureMarker::safeInit(std::shared_ptr<ParserStructureScope> const& scope) {
  ScopeMarker::safeInit(std::static_pointer_cast<ParserScope>(scope));
  // Held strongly, because the caret test asks the scope itself, not the marker's range.
  _scope = scope;
  if (!scope) {
    return;
  }
  // The typeset form is worked out once, from whichever title was chosen, while the source form is
  // kept for equality and for writing the command back.
  _title = scope->shortTitle();
  if (_title.length() == 0) {
    _title = scope->title();
  }
  _displayTitle = latexTitleAsTypeset(_title);
  _level = scope->structureLevel();
}

// Compares the source title, so two spellings that look alike on the page still differ. Equal
// titles at different ranges, such as two sections both called Results, are different markers too.
bool ScopeStructureMarker::equivalentToMarker(std::shared_ptr<Marker> const& other) const {
  auto const structure = std::dynamic_pointer_cast<ScopeStructureMarker>(other);
  return structure && sameModelAs(*structure) && structure->_title == _title && structure->range() == range() &&
         structure->_level == _level;
}

bool ScopeStructureMarker::cursorWithinMarker() const {
  std::shared_ptr<DocumentModel> const found = model();
  std::shared_ptr<EditorDisplayProtocol> const display = found ? found->editor() : nullptr;
  if (!display || !_scope) {
    return false;
  }
  // The whole selection must fit. For a section over 0 to 100 with a subsection over 40 to 100, a
  // caret at 20 answers true and one at 60 false; a selection from 30 to 50 answers true, as the
  // subsection does not contain all of it.
  hxc::Range const selected = display->selectedRange();
  if (selected == hxc::Range::kNotFound || !_scope->containsRange(selected)) {
    return false;
  }
  // Asked at every caret move, for every marker shown: the children are read where they stand.
  for (auto const& child : _scope->subscopesInPlace()) {
    if (child->containsRange(selected)) {
      return false;
    }
  }
  return true;
}

hxc::String ScopeStructureMarker::tooltip() const {
  hxc::String const where = _scope && _scope->location() ? _scope->location()->fileNameAndLine() : hxc::String();
  return _displayTitle + hxc::String(" (defined in ") + where + hxc::String(")");
}

std::shared_ptr<Image> ScopeStructureMarker::icon() const {
  // The levels match those the Markdown parser assigns: a single # has level 6 and gets the part
  // picture, ## the chapter picture.
  switch (_level) {
  case 1:
    return Artwork::imageNamed("tocMarkerParagraph");
  case 2:
    return Artwork::imageNamed("tocMarkerSubSubSection");
  case 3:
    return Artwork::imageNamed("tocMarkerSubSection");
  case 4:
    return Artwork::imageNamed("tocMarkerSection");
  case 5:
    return Artwork::imageNamed("tocMarkerChapter");
  case 6:
    return Artwork::imageNamed("tocMarkerPart");
  default:
    return nullptr;
  }
}

hxc::String ScopeStructureMarker::accessibilityTitle() const {
  return TranslateParserStructureLevel(_level) + hxc::String(": ") + _displayTitle;
}

hxc::String ScopeStructureMarker::stringRepresentation() const {
  hxc::String const command = ParserStructureLevelToLatexCommand(_level);
  if (command.length() == 0) {
    return _title;
  }
  return command + hxc::String("{") + _title + hxc::String("}");
}

void TODOMarker::safeInit(std::shared_ptr<ParserScope> const& scope, hxc::String const& text) {
  // The text below is stored even when the scope is null and no location could be set.
  ScopeMarker::safeInit(scope);
  _tooltip = text;
  _title = text;
}

std::shared_ptr<Image> TODOMarker::icon() const { return Artwork::imageNamed("todoItemMarkerNoBorder"); }

bool TODOMarker::equivalentToMarker(std::shared_ptr<Marker> const& other) const {
  auto const todo = std::dynamic_pointer_cast<TODOMarker>(other);
  return todo && sameModelAs(*todo) && todo->_title == _title && todo->range() == range();
}

// The loads-database flag is not a parameter and is not reset here; it stays true unless
// setLoadsDatabase changes it.
void ItemMarker::safeInit(std::shared_ptr<DocumentModel> const& model, hxc::Range range, EZDItemMarkerType type,
                          hxc::String const& title, hxc::String const& label) {
  DocumentModelLocation::safeInit(model, range);
  _type = type;
  _title = title;
  _label = label;
}

hxc::String ItemMarker::referenceText() const {
  return _label.length() == 0 ? hxc::String() : hxc::String("\\ref{") + _label + hxc::String("}");
}

std::shared_ptr<ItemMarker> ItemMarker::create(std::shared_ptr<DocumentModel> const& model, hxc::Range range,
                                               EZDItemMarkerType type, hxc::String const& title,
                                               hxc::String const& label) {
  auto marker = std::make_shared<ItemMarker>();
  marker->safeInit(model, range, type, title, label);
  return marker;
}

bool ItemMarker::equivalentToMarker(std::shared_ptr<Marker> const& other) const {
  auto const item = std::dynamic_pointer_cast<ItemMarker>(other);
  // The location is compared as a whole and the stored title is used, not the fixed text of
  // title(). The label and the loads-database flag play no part, so markers that differ only there
  // count as equivalent.
  return item && item->_type == _type && *item == *this && item->_title == _title;
}

std::shared_ptr<Image> ItemMarker::icon() const {
  switch (_type) {
  case EZDItemMarkerTypeBibliography:
    return Artwork::imageNamed("tocMarkerAddBibliography");
  case EZDItemMarkerTypeAbstract:
    return Artwork::imageNamed("tocMarkerAbstract");
  case EZDItemMarkerTypeDocumentBegin:
    return Artwork::imageNamed("tocMarkerDocumentBegin");
  case EZDItemMarkerTypeDocumentEnd:
    return Artwork::imageNamed("tocMarkerDocumentEnd");
  case EZDItemMarkerTypeCitation:
    return Artwork::imageNamed("citationsMarkerGeneric");
  // Listed by name instead of under a default, so that compilers which check enum switches can
  // point out a new type without a case.
  case EZDItemMarkerTypeFigure:
  case EZDItemMarkerTypeLabel:
  case EZDItemMarkerTypeTable:
    break;
  }
  return nullptr;
}

hxc::String ItemMarker::title() const {
  switch (_type) {
  case EZDItemMarkerTypeDocumentEnd:
    return hxc::String("End Document");
  case EZDItemMarkerTypeDocumentBegin:
    return hxc::String("Begin Document");
  case EZDItemMarkerTypeAbstract:
    return hxc::String("Abstract");
  default:
    return _title;
  }
}

hxc::String ItemMarker::tooltip() const {
  std::shared_ptr<DocumentModel> const found = model();
  hxc::String const path = found ? found->modelPath() : hxc::String();
  if (path.length() == 0) {
    return _title;
  }
  // The numbers are text positions, not lines, and the second lies just past the end: location 120
  // with length 15 reads "120 -> 135".
  hxc::Range const current = range();
  return _title + hxc::String(" -- ") + path.lastPathComponent() + hxc::String(":") +
         hxc::String(static_cast<long long>(current.location)) + hxc::String(" -> ") +
         hxc::String(static_cast<long long>(current.location + static_cast<int64_t>(current.length)));
}

} // namespace zd
