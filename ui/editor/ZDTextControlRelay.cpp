// ZDTextControlRelay: the text control's visibility and update requests, through the view.
#include "ui/editor/ZDTextControlRelay.h"

#include <QMetaObject>
#include <QTextEdit>

namespace zd {

// Parented to the edit, so Qt destroys the relay along with it. Any early return below leaves
// _connected false.
ZDTextControlRelay::ZDTextControlRelay(QTextEdit* edit, Request visibility, Request update)
    : QObject(edit), _edit(edit), _visibility(std::move(visibility)), _update(std::move(update)) {
  QObject* control = nullptr;
  for (QObject* child : edit->children()) {
    // Matched by class name because QWidgetTextControl is private to Qt and has no public type to
    // cast to.
    if (qstrcmp(child->metaObject()->className(), "QWidgetTextControl") == 0) {
      control = child;
    }
  }
  QMetaObject const* own = edit->metaObject();
  // Both slots are checked before anything is disconnected, so giving up here leaves Qt's own
  // wiring untouched.
  if (control == nullptr || own->indexOfSlot("_q_ensureVisible(QRectF)") < 0 || own->indexOfSlot("_q_repaintContents(QRectF)") < 0) {
    return;
  }
  // The control's requests reach the text edit through the relay only.
  if (!QObject::disconnect(control, SIGNAL(visibilityRequest(QRectF)), edit, SLOT(_q_ensureVisible(QRectF)))) {
    return;
  }
  QObject::disconnect(control, SIGNAL(updateRequest(QRectF)), edit, SLOT(_q_repaintContents(QRectF)));
  QObject::connect(control, SIGNAL(visibilityRequest(QRectF)), this, SLOT(visibilityRequested(QRectF)));
  QObject::connect(control, SIGNAL(updateRequest(QRectF)), this, SLOT(updateRequested(QRectF)));
  _connected = true;
}

void ZDTextControlRelay::visibilityRequested(QRectF const& rect) {
  if (_edit) {
    // Invoked by name because the slot is private. The direct connection finishes the scroll
    // before the control's signal returns, as the original connection would.
    QMetaObject::invokeMethod(_edit, "_q_ensureVisible", Qt::DirectConnection, Q_ARG(QRectF, _visibility(rect)));
  }
}

void ZDTextControlRelay::updateRequested(QRectF const& rect) {
  if (_edit) {
    QMetaObject::invokeMethod(_edit, "_q_repaintContents", Qt::DirectConnection, Q_ARG(QRectF, _update(rect)));
  }
}

} // namespace zd
