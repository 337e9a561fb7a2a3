// zdui::appkit::Sheet: a window-modal sheet on a parent window. It begins on its parent with a
// completion and ends with done (-1002) or cancelled (-1001); Escape cancels it. A parent shows
// one sheet at a time.
//
// While it is shown the sheet is a child window of its parent (Qt's form of a window-modal
// dialog), placed at the top of the parent and centred on it; when it ends it has no parent
// again and is hidden, then the completion runs with the code. Ending a sheet that is not shown
// does nothing.
//
// A parent that is hidden, closed or destroyed while its sheet shows ends the sheet as cancelled
// first, so the sheet is never destroyed with its parent.
//
// Threads: the main thread only. Ownership: the caller owns the sheet.
#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>

#include "platform/appkit/Window.h"

namespace zdui::appkit {

class Sheet : public Window {
public:
  static constexpr int64_t kDoneReturn = -1002;
  static constexpr int64_t kCancelledReturn = -1001;

  explicit Sheet(hxc::Size const& contentSize);
  ~Sheet() override;

  // Shows the sheet on the parent; false (and nothing shown) when the parent is null, already
  // shows a sheet, or this sheet is shown.
  bool beginOn(QWidget* parent, std::function<void(int64_t)> completion);
  void closeSheetAsDone() { end(kDoneReturn); }
  void closeSheetAsCancelled() { end(kCancelledReturn); }
  [[nodiscard]] bool currentlyShowing() const { return isVisible(); }
  [[nodiscard]] QWidget* sheetParent() const { return _sheetParent; }
  // The sheet a window shows, or null.
  [[nodiscard]] static Sheet* attachedSheet(QWidget const* window);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void end(int64_t code);
  QPointer<QWidget> _sheetParent;
  std::function<void(int64_t)> _completion;
};

} // namespace zdui::appkit
