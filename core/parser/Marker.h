// zd::Marker and its kinds: the entries of the outline, the navigation lists (figures, tables,
// labels, citations) and the TODO list. A marker is a location, so it follows edits of its
// document: zd::DocumentMarker (a whole included or root document), zd::ScopeStructureMarker (a
// sectioning scope), zd::TODOMarker (a TODO comment) and zd::ItemMarker (figures, tables,
// labels, citations, bibliographies, the abstract and the document's begin and end).
//
// Ownership: shared pointers (std::make_shared, then safeInit). Markers take no locks: a marker is
// made by a parse on the reparse queue and afterwards read on the application queue, where its
// cursor change handler is set and called.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/core/String.h"
#include "core/documents/DocumentModelLocation.h"

namespace hxc {
class Deferred;
}

namespace zd {

class Image;
class ParserScope;
class ParserStructureScope;

class Marker : public DocumentModelLocation {
public:
  using DocumentModelLocation::safeInit;

  [[nodiscard]] virtual bool viewable() const { return false; }
  // Base: the other's title and detail text equal this one's.
  [[nodiscard]] virtual bool equivalentToMarker(std::shared_ptr<Marker> const& other) const;
  [[nodiscard]] virtual bool cursorWithinMarker() const { return false; }
  [[nodiscard]] virtual hxc::String title() const = 0;
  [[nodiscard]] virtual hxc::String detailText() const { return hxc::String(); }
  [[nodiscard]] virtual hxc::String tooltip() const { return hxc::String(); }
  // The outline's picture of the marker (zd::Artwork); null for none.
  [[nodiscard]] virtual std::shared_ptr<Image> icon() const { return nullptr; }
  [[nodiscard]] virtual hxc::String accessibilityTitle() const { return title(); }

  // Installs, replaces or (with an empty function) removes the function told whether the caret
  // of the marker's editor lies inside the marker (cursorWithinMarker). While one is set, the
  // marker watches the selection of every editor (EditorController::selectionChangeObservable,
  // holding the marker weakly) and tells the handler each time the answer changes; a handler
  // just set hears the present answer once. The handler is always called later, on the
  // application queue: never from inside this call or from the selection observer.
  void setCursorChangeHandler(std::function<void(bool)> handler);
  // Schedules one call of the handler, on the application queue, with the answer last seen; none
  // without a handler.
  void updateChangeHandler();

protected:
  // Whether both markers' models are the same live model.
  [[nodiscard]] bool sameModelAs(Marker const& other) const;

private:
  // The watch of the caret while a handler is set, held apart (null while none is): only the
  // markers on screen have one, of a database's hundred thousand.
  struct CursorWatch {
    std::function<void(bool)> handler;
    // The last answer of cursorWithinMarker that the observer (or setting the handler) saw.
    bool caretInside = false;
    // Dropping it ends the watch.
    std::shared_ptr<hxc::Deferred> selectionObserverToken;
  };
  std::unique_ptr<CursorWatch> _cursorWatch;
};

// A whole document: the project's root (root flag) or an included file.
class DocumentMarker : public Marker {
public:
  using Marker::safeInit;
  // At the start of the model's text (location 0, length 0).
  virtual void safeInit(std::shared_ptr<DocumentModel> const& model, bool root);
  [[nodiscard]] static std::shared_ptr<DocumentMarker> create(std::shared_ptr<DocumentModel> const& model, bool root);
  [[nodiscard]] bool viewable() const override { return true; }
  [[nodiscard]] bool equivalentToMarker(std::shared_ptr<Marker> const& other) const override;
  // The model's file name; empty once the model is gone.
  [[nodiscard]] hxc::String title() const override;
  // The picture of the model's kind of document; none once the model is gone.
  [[nodiscard]] std::shared_ptr<Image> icon() const override;
  [[nodiscard]] bool root() const { return _root; }

private:
  bool _root = false;
};

// A marker over a scope's range.
class ScopeMarker : public Marker {
public:
  using Marker::safeInit;
  virtual void safeInit(std::shared_ptr<ParserScope> const& scope);
};

class ScopeStructureMarker : public ScopeMarker {
public:
  using ScopeMarker::safeInit;
  // Takes the scope's short title, or its title when the short one is empty, and its level.
  void safeInit(std::shared_ptr<ParserStructureScope> const& scope);
  [[nodiscard]] bool viewable() const override { return true; }
  [[nodiscard]] bool equivalentToMarker(std::shared_ptr<Marker> const& other) const override;
  // The editor's selection lies in the scope's own text: inside the scope and in none of its
  // direct sub-scopes (so a section lights up outside its subsections).
  [[nodiscard]] bool cursorWithinMarker() const override;
  // The title's words as the page shows them (\BibTeX as BibTeX, \emph{x} as x).
  [[nodiscard]] hxc::String title() const override { return _displayTitle; }
  // The title as the source writes it.
  [[nodiscard]] hxc::String sourceTitle() const { return _title; }
  // "<title> (defined in <file>: <line>)".
  [[nodiscard]] hxc::String tooltip() const override;
  // "<level name>: <title>".
  [[nodiscard]] hxc::String accessibilityTitle() const override;
  // The picture of the level, from paragraph (1) to part (6); none for another level.
  [[nodiscard]] std::shared_ptr<Image> icon() const override;
  [[nodiscard]] int64_t structureLevel() const { return _level; }
  // "\section{Title}" and so on, with the title as written; the title alone for levels without
  // a command.
  [[nodiscard]] hxc::String stringRepresentation() const;
  [[nodiscard]] std::shared_ptr<ParserScope> scope() const { return _scope; }

private:
  std::shared_ptr<ParserScope> _scope;
  int64_t _level = 0;
  hxc::String _title;
  hxc::String _displayTitle;
};

class TODOMarker : public ScopeMarker {
public:
  using ScopeMarker::safeInit;
  void safeInit(std::shared_ptr<ParserScope> const& scope, hxc::String const& text);
  [[nodiscard]] bool viewable() const override { return true; }
  [[nodiscard]] bool equivalentToMarker(std::shared_ptr<Marker> const& other) const override;
  [[nodiscard]] hxc::String title() const override { return _title; }
  [[nodiscard]] hxc::String tooltip() const override { return _tooltip; }
  // The TODO list's borderless picture.
  [[nodiscard]] std::shared_ptr<Image> icon() const override;

private:
  hxc::String _tooltip;
  hxc::String _title;
};

enum EZDItemMarkerType : int64_t {
  EZDItemMarkerTypeFigure = 0,
  EZDItemMarkerTypeLabel = 1,
  EZDItemMarkerTypeTable = 2,
  EZDItemMarkerTypeBibliography = 3,
  EZDItemMarkerTypeAbstract = 4,
  EZDItemMarkerTypeDocumentBegin = 5,
  EZDItemMarkerTypeDocumentEnd = 6,
  EZDItemMarkerTypeCitation = 7,
};

class ItemMarker : public Marker {
public:
  using Marker::safeInit;
  void safeInit(std::shared_ptr<DocumentModel> const& model, hxc::Range range, EZDItemMarkerType type,
                hxc::String const& title, hxc::String const& label);
  [[nodiscard]] static std::shared_ptr<ItemMarker> create(std::shared_ptr<DocumentModel> const& model,
                                                          hxc::Range range, EZDItemMarkerType type,
                                                          hxc::String const& title, hxc::String const& label);
  [[nodiscard]] bool viewable() const override { return true; }
  [[nodiscard]] bool equivalentToMarker(std::shared_ptr<Marker> const& other) const override;
  // Fixed for the abstract and the document's begin and end; the stored title otherwise.
  [[nodiscard]] hxc::String title() const override;
  // "<title> -- <file>:<start> -> <end>" when the model has a path; the title otherwise.
  [[nodiscard]] hxc::String tooltip() const override;
  // The bibliography's, the abstract's, the document's begin's and end's and the citations'
  // pictures; none for figures, tables and labels.
  [[nodiscard]] std::shared_ptr<Image> icon() const override;
  [[nodiscard]] EZDItemMarkerType type() const { return _type; }
  [[nodiscard]] hxc::String const& storedTitle() const { return _title; }
  // False for a bibliography marker of a command that names only the style: the outline frames
  // its table of contents with the marker of the command that loads the database.
  [[nodiscard]] bool loadsDatabase() const { return _loadsDatabase; }
  void setLoadsDatabase(bool loads) { _loadsDatabase = loads; }
  // "\ref{<label>}", empty without a label (made when asked: a database's citation markers are
  // a hundred thousand).
  [[nodiscard]] hxc::String referenceText() const;

private:
  EZDItemMarkerType _type = EZDItemMarkerTypeFigure;
  bool _loadsDatabase = true;
  hxc::String _title;
  hxc::String _label;
};

} // namespace zd
