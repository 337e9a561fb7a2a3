// zd::DocumentStructure: the outline model of one open project, rebuilt from the parse results
// of its root document: the file tree (the root document and, below it, every file it includes,
// level by level; DocumentStructureTree.h), the table-of-contents tree (sectioning markers nested by level, framed
// by the document-begin, bibliography and document-end markers) and five titled, observable
// marker sets ("Table of Contents", "Figures", "Tables", "Labels", "Citations").
//
// Trees are built whole, compared with the published one by marker equivalence and replaced
// (and announced) only when they differ; a published tree never changes. No locks: everything
// runs on the application queue, and observers are called synchronously after the new state is
// stored.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Observable.h"
#include "common/core/String.h"

namespace zd {

class DocumentCommon;
class DocumentModel;
class Image;
class Marker;
class ScopeStructureMarker;
class Workspace;

class DocumentStructure : public std::enable_shared_from_this<DocumentStructure> {
public:
  class MarkerSet {
  public:
    // The icon is named by its artwork key ("structureMarkerSetContents" ...).
    [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::String const& title, hxc::String const& iconName);
    [[nodiscard]] hxc::String const& title() const { return _title; }
    [[nodiscard]] hxc::String const& iconName() const { return _iconName; }
    // The picture of that name (zd::Artwork); null until the interface's artwork is there.
    [[nodiscard]] std::shared_ptr<Image> icon() const;
    [[nodiscard]] std::vector<std::shared_ptr<Marker>> markers() const { return _allMarkers; }
    [[nodiscard]] size_t markerCount() const { return _allMarkers.size(); }
    // Stores and fires unless every new marker is equivalent to the old one at its position;
    // the filtered list becomes a copy.
    void markers(std::vector<std::shared_ptr<Marker>> const& markers);
    [[nodiscard]] std::vector<std::shared_ptr<Marker>> const& filteredMarkers() const { return _filteredMarkers; }
    void setFilteredMarkers(std::vector<std::shared_ptr<Marker>> markers) { _filteredMarkers = std::move(markers); }
    [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> const& observable() const { return _observable; }

  private:
    hxc::String _title;
    hxc::String _iconName;
    std::vector<std::shared_ptr<Marker>> _allMarkers;
    std::vector<std::shared_ptr<Marker>> _filteredMarkers;
    std::shared_ptr<hxc::BaseObservable<>> _observable;
  };

  class TOCTree {
  public:
    class Node : public std::enable_shared_from_this<Node> {
    public:
      [[nodiscard]] std::shared_ptr<Marker> const& marker() const { return _marker; }
      [[nodiscard]] std::vector<std::shared_ptr<Node>> const& children() const { return _children; }
      void setMarker(std::shared_ptr<Marker> marker) { _marker = std::move(marker); }
      void addChildForMarker(std::shared_ptr<Marker> const& marker);
      // Consumes the list from its front: each marker becomes a child of the nearest preceding
      // marker with a higher level, or of the root.
      void mineChildren(std::vector<std::shared_ptr<ScopeStructureMarker>>& markers, size_t& next);
      [[nodiscard]] bool operator==(Node const& other) const;

    private:
      std::shared_ptr<Marker> _marker;
      std::vector<std::shared_ptr<Node>> _children;
    };

    explicit TOCTree(std::shared_ptr<Node> root) : _rootNode(std::move(root)) {}
    [[nodiscard]] std::shared_ptr<Node> const& root() const { return _rootNode; }

  private:
    std::shared_ptr<Node> _rootNode;
  };

  // The file tree, defined in DocumentStructureTree.h.
  class DocumentTree;

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init();

  [[nodiscard]] std::shared_ptr<DocumentTree> documentTree() const { return _documentTree; }
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<std::shared_ptr<DocumentTree>>> const& documentTreeObservable() const {
    return _documentTreeObservable;
  }
  // Rebuilds the file tree from the root document's adopted parse tree; publishes it and fires
  // only when it differs. Nothing while the root has not been parsed.
  void updateDocumentTreeUsingRootDocument(std::shared_ptr<DocumentCommon> const& rootDocument);
  void updateDocumentTreeUsingRootModel(std::shared_ptr<DocumentModel> const& rootModel);

  [[nodiscard]] std::shared_ptr<TOCTree> tocTree() const { return _tocTree; }
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<std::shared_ptr<TOCTree>>> const& tocTreeObservable() const {
    return _tocTreeObservable;
  }
  [[nodiscard]] std::shared_ptr<MarkerSet> const& tableOfContents() const { return _tableOfContents; }
  [[nodiscard]] std::shared_ptr<MarkerSet> const& listOfFigures() const { return _listOfFigures; }
  [[nodiscard]] std::shared_ptr<MarkerSet> const& listOfTables() const { return _listOfTables; }
  [[nodiscard]] std::shared_ptr<MarkerSet> const& listOfLabels() const { return _listOfLabels; }
  [[nodiscard]] std::shared_ptr<MarkerSet> const& listOfCitations() const { return _listOfCitations; }

  // Rebuilds the tree; fires when it was replaced or there was none.
  void updateTOCTree();
  void updateTOCTreeWithoutNotification();
  // Narrows the table of contents by the workspace's outline switches (sections, chapters,
  // parts and the root always stay) and rebuilds the tree without notification.
  void filterMarkersForWorkspace(std::shared_ptr<Workspace> const& workspace);
  // The same with the three switches given directly.
  void filterMarkers(bool showSubSections, bool showSubSubSections, bool showParagraphs);

private:
  std::shared_ptr<DocumentTree> _documentTree;
  std::shared_ptr<hxc::BaseObservable<std::shared_ptr<DocumentTree>>> _documentTreeObservable;
  std::shared_ptr<TOCTree> _tocTree;
  std::shared_ptr<hxc::BaseObservable<std::shared_ptr<TOCTree>>> _tocTreeObservable;
  std::shared_ptr<MarkerSet> _tableOfContents;
  std::shared_ptr<MarkerSet> _listOfFigures;
  std::shared_ptr<MarkerSet> _listOfTables;
  std::shared_ptr<MarkerSet> _listOfLabels;
  std::shared_ptr<MarkerSet> _listOfCitations;
};

} // namespace zd
