// zd::TypesetConsentStore: the user's explicit consent, per project, to run code a project
// brings with it: its local build script (kept with the script's SHA-512, so a changed script
// needs asking again) and shell escape; and to run the TeX Live route's programs without their
// sandbox where it cannot be made here. Kept in a file of this machine only (never in the
// project, never synced). A project opened from the cloud or from a link never counts as
// consented: the user is asked every time.
//
// Threads: every operation locks the store's mutex. Saves replace the file atomically.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace zd {

class TypesetConsentStore {
public:
  // Reads the file when it exists; an unreadable or malformed file gives an error and an empty
  // store (nothing is consented), and is replaced at the next save.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::String const& path);

  // True when the project consented to the script as it is now (its SHA-512 equals the one
  // consented to); false for a missing script and for cloud and link-opened projects.
  [[nodiscard]] bool hasBuildScriptConsent(hxc::String const& project, hxc::String const& scriptPath,
                                           bool openedFromCloudOrURL);
  // The hash of the script as consented to when that consent holds now; empty otherwise. A run
  // carries it to the build-script step, which runs the script only while it still has it.
  [[nodiscard]] hxc::String consentedBuildScriptHash(hxc::String const& project, hxc::String const& scriptPath,
                                                     bool openedFromCloudOrURL);
  // Records consent to the script's current contents; an error when it cannot be read or saved.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> recordBuildScriptConsent(hxc::String const& project,
                                                                          hxc::String const& scriptPath);
  [[nodiscard]] bool hasShellEscapeConsent(hxc::String const& project, bool openedFromCloudOrURL);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> recordShellEscapeConsent(hxc::String const& project, bool consent);
  // Runs without the sandbox (TexSandbox) where bubblewrap cannot start; false for cloud and
  // link-opened projects.
  [[nodiscard]] bool hasUnconfinedRunConsent(hxc::String const& project, bool openedFromCloudOrURL);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> recordUnconfinedRunConsent(hxc::String const& project, bool consent);

private:
  struct Entry {
    hxc::String buildScriptHash;
    bool shellEscape = false;
    bool unconfinedRuns = false;
  };
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _save();

  std::mutex _mutex;
  hxc::String _path;
  std::map<hxc::String, Entry> _entries;
};

} // namespace zd
