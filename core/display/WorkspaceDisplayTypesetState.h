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
  // Typesetting is held because the program ended during the project's last run (livePaused is
  // set with it); the user resumes it.
  bool heldAfterCrash = false;
  // The pages shown are an earlier run's: the last run ended at a fatal stop.
  bool pagesStale = false;
  // The last run was aborted (the log shown says so): the pages shown, if any, are an earlier
  // run's.
  bool lastRunAborted = false;
  bool operator==(WorkspaceDisplayTypesetState const&) const = default;
};

} // namespace zd
