// ZDTextControlRelay: stands between a QTextEdit and its text control for the two requests the
// control computes from a block's own layout: where to scroll so that the caret shows, and what
// to paint again when the caret blinks or moves. A long line the editor's document layout lays
// out in runs (ZDEditorLongLine) has no rows in its block's layout, and Qt's control then takes
// its caret for a ten-point mark at the block's top left: it would scroll to the top of the
// line on every key. The relay hands each request to the view, which answers with the caret's
// own rectangle there, then passes it on to the text edit as the control would have.
//
// Qt's text edit takes these requests in private slots of its own, by name; where a Qt has none
// of them the relay stays out of the way (connected() is false) and the text edit answers alone.
//
// Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <functional>

class QTextEdit;

namespace zd {

class ZDTextControlRelay : public QObject {
  Q_OBJECT

public:
  using Request = std::function<QRectF(QRectF const& rect)>;
  // Takes the text edit's control's requests; each handler answers the rectangle passed on.
  ZDTextControlRelay(QTextEdit* edit, Request visibility, Request update);
  [[nodiscard]] bool connected() const { return _connected; }

private slots:
  void visibilityRequested(QRectF const& rect);
  void updateRequested(QRectF const& rect);

private:
  QPointer<QTextEdit> _edit;
  Request _visibility;
  Request _update;
  bool _connected = false;
};

} // namespace zd
