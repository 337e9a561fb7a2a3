// zd::TexliveDistributionManager: the process-wide keeper of the active TeX distribution.
//
// At creation it lists the candidate folders (the folder of the pdflatex that "which" finds on
// PATH, Debian's "/usr/bin", then "/usr/local/texlive/<year>/bin/<arch>-linux" and
// "/opt/texlive/<year>/bin/<arch>-linux" for this machine's architecture, newest year first: a
// desktop session often lacks TeX Live's PATH, so the table matters), finds Ghostscript's
// ps2pdf, and selects the active distribution: the folder stored under "texbin" in the user
// defaults when it holds a pdflatex, else the first candidate that does (which is then stored).
// An unusable stored folder is removed. Observers hear of every selection.
//
// Threads. Creation runs once under a once-flag on the first caller's thread. A later selection
// (userTexDefaultsWasChanged) runs on the manager's own queue, never on the application queue:
// it starts child processes. The new record is built without a lock and published under the
// manager's mutex; readers on any thread take shared copies.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "common/core/Observable.h"
#include "common/core/String.h"
#include "core/texdist/TexliveDistribution.h"

namespace hxc {
class Queue;
class UserDefaults;
} // namespace hxc

namespace zd {

class TexliveDistributionManager : public std::enable_shared_from_this<TexliveDistributionManager> {
public:
  // Where candidates are looked for; the defaults are the system's, tests point them elsewhere.
  struct Locations {
    hxc::String whichPath{"/usr/bin/which"};
    std::vector<hxc::String> fixedFolders{hxc::String("/usr/bin")};
    std::vector<hxc::String> texliveRoots{hxc::String("/usr/local/texlive"), hxc::String("/opt/texlive")};
    hxc::String architecture; // empty: this machine's ("x86_64", "aarch64" ...)
  };

  [[nodiscard]] static std::shared_ptr<TexliveDistributionManager> defaultManager();
  // A manager of its own over the given store and locations (not the process-wide one); safeInit
  // not yet run.
  [[nodiscard]] static std::shared_ptr<TexliveDistributionManager> create(hxc::UserDefaults& defaults,
                                                                          Locations locations);

  // Mines the candidates and Ghostscript, then selects, on the calling thread.
  void safeInit();

  [[nodiscard]] std::shared_ptr<TexliveDistribution> activeDistribution() const;
  [[nodiscard]] hxc::String activeGhostscriptDirectory() const;
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> activeTexDistributionSetObservable() const {
    return _observable;
  }
  // In discovery order, duplicates included.
  [[nodiscard]] std::vector<hxc::String> candidateDistributionDirectories() const;

  [[nodiscard]] static hxc::String texBaseDirectoryUserDefaultsKey() { return hxc::String("texbin"); }
  // True when the folder holds a pdflatex.
  [[nodiscard]] static bool isTexBaseDirectoryValid(hxc::String const& folder);
  // This machine's TeX Live architecture folder names, best first ("x86_64-linux", ...).
  [[nodiscard]] static std::vector<hxc::String> texliveArchitectureFolders(hxc::String const& architecture);

  // After a new folder was stored under "texbin": selects again on the manager's queue and
  // then calls completion there (may be empty).
  void userTexDefaultsWasChanged(std::function<void()> completion = {});
  // The same selection on the calling thread.
  void selectActiveDistribution();

  // Biber's cache folder, or empty; asked of biber once per selected distribution (biber takes
  // seconds to start) and kept until the next selection. Only an absolute "par-*/cache-*" folder in a temporary
  // folder, owned by this user and not a link, counts: anything else biber prints (Debian's
  // biber prints a sentence) gives the empty String, so nothing else is ever deleted as a cache.
  [[nodiscard]] static hxc::String biberCachePath();
  [[nodiscard]] static bool isAcceptableBiberCachePath(hxc::String const& path);
  // What the distribution's biber answers, checked as above, without the memo.
  [[nodiscard]] static hxc::String biberCachePathOf(std::shared_ptr<TexliveDistribution> const& distribution);

private:
  TexliveDistributionManager(hxc::UserDefaults& defaults, Locations locations);
  void mineCandidateDistributions();
  void mineCandidateGhostscriptInstallations();
  void selectActiveGhostscriptInstallation();

  hxc::UserDefaults& _defaults;
  Locations const _locations;
  std::shared_ptr<hxc::BaseObservable<>> const _observable;
  std::shared_ptr<hxc::Queue> _queue; // made at the first re-selection

  mutable std::mutex _mutex;
  std::map<int, hxc::String> _candidates;            // guarded by _mutex
  std::map<int, hxc::String> _ghostscriptCandidates; // guarded by _mutex
  std::shared_ptr<TexliveDistribution> _active;      // guarded by _mutex
  hxc::String _activeGhostscript;                    // guarded by _mutex
  bool _biberCacheKnown = false;                     // guarded by _mutex
  hxc::String _biberCache;                           // guarded by _mutex
  std::mutex _selectionMutex;                        // one selection at a time
};

} // namespace zd
