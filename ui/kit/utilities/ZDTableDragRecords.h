// The undo holder and the table's drag records.
//   ZDTextViewUndo wraps one undo record of the core's document so that the platform's undo stack,
//   which stores platform objects, can hold it. Reads and writes are atomic. Performing an empty
//   holder hands nothing to the core: the perform closure is not called.
//   ZDOSXTableRowDragDropAttributes: what a table row puts on the pasteboard when dragged out.
//   ZDTableIncomingDraggedPath: a file dropped on a table and the path it is imported under.
//
// Threads: ZDTextViewUndo any; the records are plain values.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <mutex>

namespace zd {
struct DocumentCommonUndo;
}

class ZDTextViewUndo {
public:
  using UndoPtr = std::shared_ptr<zd::DocumentCommonUndo>;

  [[nodiscard]] UndoPtr undo() const;
  void setUndo(UndoPtr undo);
  // Calls perform with the record; with no record, does nothing and answers false.
  bool performZDUndo(std::function<void(UndoPtr const&)> const& perform) const;

private:
  mutable std::mutex _mutex;
  UndoPtr _undo;
};

struct ZDOSXTableRowDragDropAttributes {
  ZDOSXTableRowDragDropAttributes() = default;
  ZDOSXTableRowDragDropAttributes(QString draggedString, QString draggedFilePath)
      : draggedString(std::move(draggedString)), draggedFilePath(std::move(draggedFilePath)) {}
  QString draggedString;   // null when not given
  QString draggedFilePath; // null when not given
};

struct ZDTableIncomingDraggedPath {
  [[nodiscard]] static ZDTableIncomingDraggedPath originalPathImportPath(QString originalPath, QString importPath) {
    return ZDTableIncomingDraggedPath{std::move(originalPath), std::move(importPath)};
  }
  QString originalPath;
  QString importPath;
};
