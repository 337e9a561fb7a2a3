// zd::TexSandbox: the confinement every program of the TeX Live route runs in (the engines,
// the bibliography and index tools, the converters, R and build scripts), made with bubblewrap.
//
// Inside it the whole file system is read-only; the home folders (HOME and the account's own)
// show only their entries whose names do not begin with "."; in the project folder its hidden
// files and folders, the hidden place a link of the project leads through, and its named pipes,
// sockets and devices cannot be opened, nor the hidden entries of the folders the project lies
// in (as far as a home); the run writes only in its writable folders (the
// output folder, which is also the intermediate one), in a cache of its own (TEXMFVAR, where
// LuaTeX's font names and generated fonts live, and fontconfig's cache) and in a private
// temporary folder (TMPDIR) removed after the run; it has no network, no capabilities, no
// terminal of its own (a new session) and dies with the application. /run (the desktop's
// session bus and sockets) and the hidden entries of /tmp (the X server's sockets) are out of
// sight too. The fonts of the home folder (~/.fonts, ~/.local/share/fonts) and a distribution
// installed in a hidden folder stay readable. TeX Live's own rules apply inside as before
// (openin_any=r, openout_any=p, restricted shell escape).
//
// A small library of ours (libzendri-refusals.so beside the programs) is preloaded into the
// confined program: it refuses what the mounts leave in sight of the homes' and the project's
// hidden entries (those of other folders of a home, those deeper in a project than its walk
// went, those a link leads to), as a mask would, and notes each access the sandbox refused, even
// one no message names; the run reads the notes back (Run::refusalsLogged).
//
// When the project's folder itself is writable (intermediate files shown), a plan that asks
// for it mounts the project as an overlay: the run sees the project and its own writes, which
// land in an upper folder private to the run (Run::overlayUpper), out of sight inside, made per
// run beside the user's cache or in the temporary folder (on the project's file system when one
// of them is) and removed with the run (one an application that ended meanwhile left goes with
// a run a day later). The caller brings back what it accepts (TexRunResults).
// The masks of hidden entries lie over the overlay as over a bind. Where bubblewrap cannot make
// an overlay here (overlayUnavailableReason), the project is bound writable as before, its
// "latexmkrc" files (which latexmk would run) read-only over it.
//
// The environment a confined program gets keeps what TeX, its tools, R and the shell need
// (paths, locale, the TeX search variables and kpathsea's settings, which are lowercase) and
// leaves out the rest, where access tokens and passwords live.
//
// Where bubblewrap cannot start (not installed, or no user namespaces), unavailableReason says
// why; the route then runs a program only once the user allowed unconfined runs for the project.
// The program used is "bwrap" from the system folders, or the one ZENDRI_BUBBLEWRAP names (tests
// make the sandbox unavailable with it).
//
// Threads: any; the probe of bubblewrap is made once per program path under a mutex.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/texdist/SystemTask.h"
#include "tex/files/FileSystemProxyProvider.h"

namespace zd {

// What one confined run may read and write.
struct TexSandboxPlan {
  std::string projectFolder;                // readable, its hidden entries and pipes masked
  std::vector<std::string> writableFolders; // where the run writes
  std::string workingFolder;
  std::vector<std::string> homeFolders;     // whose hidden entries are out of sight
  std::string cacheFolder;                  // the run's own writable cache (made when missing)
  std::vector<std::string> readableFolders; // kept readable although hidden
  // Whether the project's folder, when writable, is mounted as an overlay; and the folders of
  // this account's (made when missing, kept private) where its run's upper folder may be made,
  // the first on the project's file system chosen, else the first that can be made.
  bool overlaysProject = false;
  std::vector<std::string> overlayPlaces;

  // The plan for a run in the project's folder writing into the folders: the homes of HOME and
  // of the account, the user's cache folder's "zendri/texlive", the home's font folders; an
  // overlay over the project made in the cache's "zendri/runs" or the temporary folder's
  // ".zendri-overlays-<uid>".
  [[nodiscard]] static TexSandboxPlan forProject(std::string const& projectFolder,
                                                 std::vector<std::string> const& writableFolders,
                                                 std::string const& workingFolder);
};

class TexSandbox {
public:
  static constexpr char const* kProgramVariable = "ZENDRI_BUBBLEWRAP";
  // Past this many entries the project's walk stops: its deeper hidden entries are left to the
  // preloaded library (Run::guarded), else to TeX Live's own rule (and the check after the run),
  // and the run says so (Run::walkCut).
  static constexpr size_t kWalkBudget = 20000;

  // The bubblewrap program: ZENDRI_BUBBLEWRAP when set, else "bwrap" in the system folders;
  // empty when there is none.
  [[nodiscard]] static std::string programPath();
  // Whether the path is the folder or lies below it, by their names ("/" holds every path; an
  // empty folder none).
  [[nodiscard]] static bool isBelowOrAt(std::string const& path, std::string const& folder);
  // Empty when a confined program starts here; else why not, for the user ("bubblewrap is not
  // installed", or bubblewrap's own words). Tried once per program path.
  [[nodiscard]] static std::string unavailableReason();
  // Empty when bubblewrap mounts an overlay here; else why not (bubblewrap's words). Tried once
  // per program path, after unavailableReason.
  [[nodiscard]] static std::string overlayUnavailableReason();
  // How bubblewrap's message begins when it could not mount an overlay (it then exits with 1).
  static constexpr char const* kOverlayRefusal = "bwrap: Can't make overlay mount";
  // Notes that the project's folder could not be overlaid with the program here: its later
  // runs bind it writable (for the rest of the process).
  static void noteOverlayRefused(std::string const& projectFolder);

  // The project's named pipes, sockets and devices (outside the writable folders): relative
  // path and what it is ("a named pipe"); a confined run cannot open them.
  [[nodiscard]] static std::vector<std::pair<std::string, std::string>>
  irregularFilesOf(std::string const& projectFolder, std::vector<std::string> const& writableFolders);

  // The path as a refusal shows it: lexically normal ("./.env" and "a/../.env" are ".env"),
  // "~/" kept at its start; empty for none ("", ".").
  [[nodiscard]] static std::string shownPath(std::string const& path);

  // The environment a confined program gets (see above), from the step's.
  [[nodiscard]] static Environment confinedEnvironment(Environment const& environment);

  // One confined run, prepared: the bubblewrap command around the program, its environment,
  // its private temporary folder (removed with the run) and what the walk found.
  class Run {
  public:
    Run() = default;
    Run(Run const&) = delete;
    Run& operator=(Run const&) = delete;
    ~Run();

    std::string program;                 // bubblewrap
    std::vector<std::string> arguments;  // its options, "--", the program and its arguments
    Environment environment;
    std::string temporaryFolder;
    // Where the program's error stream went, when the run keeps it apart (empty otherwise).
    std::string errorsPath;
    // The hidden files and folders, pipes and devices made unreadable (real paths).
    std::set<std::string> masked;
    // Of those, the project's pipes, sockets and devices.
    std::set<std::string> notFiles;
    std::vector<std::string> homeFolders;
    std::vector<std::string> visibleFolders; // readable or writable although in a hidden place
    std::string projectFolder;
    // The walk of the project for hidden entries stopped at its budget: those deeper were not
    // masked.
    bool walkCut = false;
    // The folders whose hidden entries the preloaded library keeps from the run (the homes and
    // the project), and those it leaves to it (the visible folders), each also as its real path
    // where that differs; guarded once the library was given them.
    std::vector<std::string> guardedRoots;
    std::vector<std::string> guardExceptions;
    bool guarded = false;
    std::string workingFolder;
    // When the project is overlaid: the folder holding the upper and work folders (removed with
    // the run), and the upper folder, where the run's writes in the project are.
    std::string overlayFolder;
    std::string overlayUpper;

    // The files the text names (as "~/.ssh/id_rsa", "/home/u/.env", ".env", "/.bashrc" built on
    // the home, "key" for a link "key.tex" of the project into a hidden folder) that exist on
    // this computer but that the run did not see, each as the text names it (with ".tex" where
    // that was added) and why it was kept away; in the order first named, once each. Without
    // everyWord only words with a component beginning with "." are looked at (a program's
    // messages); with it every word (a source line).
    // With `paths`, the real path of each file found, in the same order.
    [[nodiscard]] std::vector<std::pair<std::string, hxt::EReadRefusal>>
    refusedFilesNamedIn(std::string const& text, bool everyWord, std::vector<std::string>* paths = nullptr) const;

    // Why the run did not see the file at the absolute path: its own place, or where its links
    // lead, is masked, a hidden entry of a home or one the library keeps from the run (NotAFile
    // for a pipe, socket or device of the project masked); None when it saw it or nothing is
    // there.
    [[nodiscard]] hxt::EReadRefusal refusalOf(std::string const& path) const;
    // Whether the library keeps the run from the absolute, normal path by its name: below the
    // deepest guarded root holding it, a component begins with "." (not "." or ".."), and the
    // path is neither in an exception deeper than that root nor on the way to one.
    [[nodiscard]] bool guardKeeps(std::string const& path) const;

    // Where the preloaded library notes the accesses the sandbox refused (empty without it).
    std::string refusalLogPath;
    struct LoggedRefusal {
      std::string shown;     // "~/.ssh/id_rsa" below a home, relative in the project
      std::string real;      // the real path
      bool write = false;    // a write, append, removal or rename; else a read
      hxt::EReadRefusal why = hxt::EReadRefusal::None; // None: a visible file the run could not change
    };
    // The refusals the log noted, once each, in the order first noted: only files that exist on
    // this computer and that the sandbox kept from the run (hidden, masked, a pipe, socket or
    // device it could not open (NotAFile, also outside the project: "/dev/tty"), or a visible file of
    // a home or the project that a read-only mount kept it from changing), and files the run
    // meant to make in a home or the project where the user could make them; never the tools' own
    // probes of their settings and caches in a home (fontconfig's, kpathsea's trees, the
    // variables TEXMFHOME, TEXMFCONFIG, TEXMFVAR and TEXMFCACHE name, LuaTeX's font names, R's
    // start-up files, also those of the folder it starts in).
    [[nodiscard]] std::vector<LoggedRefusal> refusalsLogged() const;
  };

  // The library preloaded into a confined program that notes the refused accesses
  // (libzendri-refusals.so beside the running program) and the variable naming its log.
  static constexpr char const* kRefusalLibraryName = "libzendri-refusals.so";
  static constexpr char const* kRefusalLogVariable = "ZENDRI_REFUSAL_LOG";
  // The variables that give the library the run's guarded roots and their exceptions, one path a
  // line.
  static constexpr char const* kGuardedRootsVariable = "ZENDRI_GUARDED_ROOTS";
  static constexpr char const* kGuardExceptionsVariable = "ZENDRI_GUARD_EXCEPTIONS";
  // Its path; empty when it is not there.
  [[nodiscard]] static std::string refusalLibraryPath();
  // Adds to the run's options the preload, its log in the run's temporary folder and the run's
  // guarded roots and exceptions, set for the confined program only (bubblewrap's --setenv), when
  // the library is there and the sandbox shows it at its path.
  static void addRefusalLog(Run& run);

  // The run of the program with its arguments and environment under the plan; null with the
  // reason when its temporary folder cannot be made. With keepErrorStream the program's error
  // stream goes to a file of the temporary folder (errorsPath) instead of the application's:
  // "/bin/sh -c 'f=$1; shift; exec "$@" 2>>"$f"'" runs it, the names travelling as arguments.
  [[nodiscard]] static std::unique_ptr<Run> prepare(TexSandboxPlan const& plan, std::string const& executable,
                                                    std::vector<std::string> const& arguments,
                                                    Environment const& environment, bool keepErrorStream,
                                                    std::string* problem);
};

} // namespace zd
