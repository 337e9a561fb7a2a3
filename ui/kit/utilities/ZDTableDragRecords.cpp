// ZDTextViewUndo: an atomic holder of one undo record.
#include "ui/kit/utilities/ZDTableDragRecords.h"

ZDTextViewUndo::UndoPtr ZDTextViewUndo::undo() const {
  std::lock_guard const lock(_mutex);
  return _undo;
}

void ZDTextViewUndo::setUndo(UndoPtr undo) {
  UndoPtr old;
  {
    std::lock_guard const lock(_mutex);
    old = std::exchange(_undo, std::move(undo));
  }
  // the old record is released outside the lock
}

bool ZDTextViewUndo::performZDUndo(std::function<void(UndoPtr const&)> const& perform) const {
  UndoPtr const record = undo();
  if (!record || !perform) {
    return false;
  }
  perform(record);
  return true;
}
