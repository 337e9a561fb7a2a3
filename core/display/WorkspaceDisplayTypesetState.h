// zd::WorkspaceDisplayTypesetState: the typesetting flags the project window shows (its typeset
// bar, the viewer's toolbar), computed by the typeset controller and passed through the
// workspace controller unchanged.
#pragma once

namespace zd {

struct WorkspaceDisplayTypesetState {
  bool typesetting = false;
  bool liveCaching = false;
  bool livePaused = false;
  bool bundleManagerUpdating = false;
  bool pdfDirty = false;
  bool operator==(WorkspaceDisplayTypesetState const&) const = default;
};

} // namespace zd
