// zd::DocumentStructure: marker sets, the table-of-contents tree and the outline filter.
#include "core/commands/DocumentStructure.h"

#include "core/parser/Marker.h"
#include "core/settings/Artwork.h"
#include "core/workspace/Workspace.h"

namespace zd {

// Keeps the marker lists of the outline and turns the filtered table of contents into a nested
// tree. Markers enter through a MarkerSet, which ignores a list equivalent to the one it holds;
// filterMarkers narrows the contents list, and the tree is built from the narrowed list alone. A
// rebuilt tree replaces the published one only when the two differ, so an unchanged pointer means
// an unchanged outline. DocumentStructure::init has to succeed first, since it creates the sets
// and observables the rest relies on.
std::shared_ptr<hxc::BaseError<>> DocumentStructure::MarkerSet::init(hxc::String const& title,
                                                                     hxc::String const& iconName) {
  _title = title;
  _iconName = iconName;
  _allMarkers.clear();
  _filteredMarkers.clear();
  _observable = std::make_shared<hxc::BaseObservable<>>();
  return _observable->safeInit();
}

std::shared_ptr<Image> DocumentStructure::MarkerSet::icon() const { return Artwork::imageNamed(_iconName); }

// The early return leaves the filtered list alone too, so a narrowed outline stays narrowed. A
// real change resets it to the full list, and filterMarkers has to run again to narrow it.
void DocumentStructure::MarkerSet::markers(std::vector<std::shared_ptr<Marker>> const& markers) {
  if (markers.size() == _allMarkers.size()) {
    bool same = true;
    for (size_t index = 0; index < markers.size() && same; ++index) {
      same = markers[index] && markers[index]->equivalentToMarker(_allMarkers[index]);
    }
    if (same) {
      return;
    }
  }
  _allMarkers = markers;
  _filteredMarkers = markers;
  _observable->notify();
}

void DocumentStructure::TOCTree::Node::addChildForMarker(std::shared_ptr<Marker> const& marker) {
  auto child = std::make_shared<Node>();
  child->_marker = marker;
  _children.push_back(child);
}

// Larger levels are the outer ones. For levels 4, 3, 2, 3, 5 the root takes 4, that node takes 3,
// and that one takes 2; the second 3 goes back up to node 4 and the 5 to the root, giving 4{3{2},
// 3}, 5. The recursion shares next, so a marker is placed once.
void DocumentStructure::TOCTree::Node::mineChildren(std::vector<std::shared_ptr<ScopeStructureMarker>>& markers,
                                                    size_t& next) {
  if (next >= markers.size()) {
    return;
  }
  if (_marker && !std::dynamic_pointer_cast<ScopeStructureMarker>(_marker)) {
    return;
  }
  // Taken without a level test, so a recursive call always consumes a marker and the caller's loop
  // advances. It also makes the last child a sectioning node, as the static cast below needs, even
  // when the root already holds the document-begin node.
  addChildForMarker(markers[next++]);
  while (next < markers.size()) {
    auto const last = std::static_pointer_cast<ScopeStructureMarker>(_children.back()->_marker);
    int64_t const lastLevel = last->structureLevel();
    int64_t const frontLevel = markers[next]->structureLevel();
    if (frontLevel < lastLevel) {
      _children.back()->mineChildren(markers, next);
    } else if (frontLevel > lastLevel && _marker) {
      // A broader heading goes back to the parent. The root has no marker and no parent, so it
      // takes such a heading as a further child.
      return;
    } else {
      addChildForMarker(markers[next++]);
    }
  }
}

bool DocumentStructure::TOCTree::Node::operator==(Node const& other) const {
  if (static_cast<bool>(_marker) != static_cast<bool>(other._marker)) {
    return false;
  }
  if (_marker && !_marker->equivalentToMarker(other._marker)) {
    return false;
  }
  if (_children.size() != other._children.size()) {
    return false;
  }
  for (size_t index = 0; index < _children.size(); ++index) {
    if (!(*_children[index] == *other._children[index])) {
      return false;
    }
  }
  return true;
}

std::shared_ptr<hxc::BaseError<>> DocumentStructure::init() {
  struct SetSpec {
    std::shared_ptr<MarkerSet>* set;
    char const* title;
    char const* icon;
    char const* failure;
  };
  SetSpec const specs[] = {
      {&_tableOfContents, "Table of Contents", "structureMarkerSetContents",
       "Error creating table of contents marker set."},
      {&_listOfFigures, "Figures", "structureMarkerSetFigures", "Error creating list of figures marker set."},
      {&_listOfTables, "Tables", "structureMarkerSetTables", "Error creating list of tables marker set."},
      {&_listOfLabels, "Labels", "structureMarkerSetLabels", "Error creating list of labels marker set."},
      {&_listOfCitations, "Citations", "structureMarkerSetCitations", "Error creating list of citations marker set."},
  };
  for (auto const& spec : specs) {
    auto set = std::make_shared<MarkerSet>();
    if (auto error = set->init(hxc::String(spec.title), hxc::String(spec.icon))) {
      return hxc::makeError(spec.failure, error);
    }
    *spec.set = set;
  }
  _documentTree = nullptr;
  _documentTreeObservable = std::make_shared<hxc::BaseObservable<std::shared_ptr<DocumentTree>>>();
  if (auto error = _documentTreeObservable->safeInit()) {
    return error;
  }
  _tocTree = nullptr;
  _tocTreeObservable = std::make_shared<hxc::BaseObservable<std::shared_ptr<TOCTree>>>();
  return _tocTreeObservable->safeInit();
}

void DocumentStructure::updateTOCTreeWithoutNotification() {
  auto root = std::make_shared<TOCTree::Node>();
  std::shared_ptr<Marker> begin;
  std::shared_ptr<Marker> bibliography;
  std::shared_ptr<Marker> end;
  std::vector<std::shared_ptr<ScopeStructureMarker>> structure;
  if (_tableOfContents) {
    for (auto const& marker : std::vector<std::shared_ptr<Marker>>(_tableOfContents->filteredMarkers())) {
      if (auto item = std::dynamic_pointer_cast<ItemMarker>(marker)) {
        switch (item->type()) {
        case EZDItemMarkerTypeDocumentBegin:
          begin = item;
          break;
        case EZDItemMarkerTypeBibliography:
          // Only a command that loads a database places the bibliography; a style named
          // after it must not take its place.
          if (item->loadsDatabase()) {
            bibliography = item;
          }
          break;
        case EZDItemMarkerTypeDocumentEnd:
          end = item;
          break;
        default:
          break;
        }
      } else if (auto level = std::dynamic_pointer_cast<ScopeStructureMarker>(marker)) {
        structure.push_back(level);
      }
    }
  }
  if (begin) {
    root->addChildForMarker(begin);
  }
  size_t next = 0;
  root->mineChildren(structure, next);
  // These must follow the mining, which expects the last child to be a heading. The bibliography
  // therefore comes after all headings, wherever it stands in the source.
  for (auto const& framing : {bibliography, end}) {
    if (framing) {
      root->addChildForMarker(framing);
    }
  }
  if (_tocTree && *_tocTree->root() == *root) {
    return;
  }
  _tocTree = std::make_shared<TOCTree>(root);
}

void DocumentStructure::updateTOCTree() {
  // Replacement is detected by comparing pointers. A change that filterMarkers has already built
  // in silently is therefore not announced by a later call here.
  auto const before = _tocTree;
  updateTOCTreeWithoutNotification();
  if (!before || before != _tocTree) {
    _tocTreeObservable->notify(_tocTree);
  }
}

void DocumentStructure::filterMarkersForWorkspace(std::shared_ptr<Workspace> const& workspace) {
  if (!workspace) {
    return;
  }
  filterMarkers(workspace->showSubSectionsInOutline(), workspace->showSubSubSectionsInOutline(),
                workspace->showParagraphsInOutline());
}

void DocumentStructure::filterMarkers(bool showSubSections, bool showSubSubSections, bool showParagraphs) {
  std::vector<std::shared_ptr<Marker>> kept;
  for (auto const& marker : _tableOfContents->markers()) {
    auto const structure = std::dynamic_pointer_cast<ScopeStructureMarker>(marker);
    if (!structure) {
      kept.push_back(marker);
      continue;
    }
    int64_t const level = structure->structureLevel();
    // The switches are independent: with subsections off and subsubsections on, level 2 stays and
    // nests under the nearest broader heading left. Levels outside 1 to 7 are dropped.
    bool const keep = (level >= 4 && level <= 7) || (level == 3 && showSubSections) ||
                      (level == 2 && showSubSubSections) || (level == 1 && showParagraphs);
    if (keep) {
      kept.push_back(marker);
    }
  }
  _tableOfContents->setFilteredMarkers(std::move(kept));
  updateTOCTreeWithoutNotification();
}

} // namespace zd
