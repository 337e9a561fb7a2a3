// The output side of a workspace as the interface sees it: zd::WorkspaceOutputViewDisplay, what
// the workspace asks of the output viewer (show an output, jump, save and restore the viewer's
// state); zd::SyncTexHubProtocol, what the viewer asks of the workspace (follow the viewer's
// scrolling, jump the editor to a point of the output); and zd::WorkspaceDisplayTypesetState,
// the typesetting flags the viewer's toolbar shows.
//
// Threads: all of it on the application queue (the main thread).
#pragma once

#include <functional>
#include <memory>

#include "common/core/Geometry.h"
#include "common/core/String.h"
#include "core/display/SyncDatabase.h"
#include "core/display/WorkspaceDisplayTypesetState.h"

namespace zd {

class DisplayOutput;
class PDFViewState;

class SyncTexHubProtocol {
public:
  virtual ~SyncTexHubProtocol() = default;
  // The viewer scrolled: an interpolated position at its top edge.
  virtual void viewerDidScrollToPosition(ViewerPosition const& position) = 0;
  // A click in the output: the page-space point, the 0-based page, the text just before and
  // just after the point (either may be empty).
  virtual void syncTexJumpEditorToPoint(hxc::Point point, uint64_t pageIndex, hxc::String const& leading,
                                        hxc::String const& trailing) = 0;
  // The editor asks the output to show the place of a code-point index of the editor's current
  // document (a Ctrl-click, or the synchronise command at the caret). A hub without a sync
  // database answers nothing.
  virtual void syncPdfToCharacterIndex(int64_t /*index*/) {}
  // The editor scrolled to an interpolated top line; panes that follow the editor follow it.
  virtual void editorDidScrollTo(double /*line*/) {}
};

class WorkspaceOutputViewDisplay {
public:
  virtual ~WorkspaceOutputViewDisplay() = default;
  [[nodiscard]] virtual std::shared_ptr<SyncTexHubProtocol> synctexController() = 0;
  virtual void setSynctexController(std::shared_ptr<SyncTexHubProtocol> const& hub) = 0;
  virtual bool showDisplayable(std::shared_ptr<DisplayOutput> const& output) = 0;
  // Interpolated positions follow the editor's scrolling (onlyIfAutosyncing true: only panes with
  // the scroll lock on follow); exact ones are jumps every pane makes.
  virtual void syncJump(ViewerPosition const& position, bool onlyIfAutosyncing) = 0;
  // An exact jump that brings the place near the top of every pane (the start of what the user
  // asked to read, a section chosen in the outline), where a plain jump scrolls as little as
  // it must.
  virtual void syncJumpNearTop(ViewerPosition const& position) { syncJump(position, false); }
  [[nodiscard]] virtual ViewerPosition currentInterpolatedPagePosition() = 0;
  virtual void restorePDFViewToState(std::shared_ptr<PDFViewState> const& state) = 0;
  [[nodiscard]] virtual std::shared_ptr<PDFViewState> currentPDFState() = 0;
  virtual void setDisplayUpdateHandler(std::function<void()> const& handler) = 0;
};

} // namespace zd
