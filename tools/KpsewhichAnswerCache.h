// hxt::tool::KpsewhichAnswerCache: kpsewhich's answers to one fixed query, kept in a small file
// with everything they depend on, so that a later process that asks the same gets the same
// answers from a few dozen stat calls instead of starting kpsewhich (which reads the
// configuration files and parses every file database of the distribution at each start).
//
// What the answers depend on is learnt from kpsewhich itself: run with "-debug=8" it prints
// every search path it sets up (the configuration files', the file databases', and one for each
// kind of file it looked for). A query's file keeps answers for several environments side by
// side (up to kMostRecords, the most recent first), so callers whose variables differ do not
// throw each other's answers away. Kept answers are taken only when
//   - the query (names and options) is the same, and so are the variables kpathsea reads: every
//     name its configuration files set or use (TEXINPUTS, TEXMFHOME, BIBINPUTS ..., also set
//     for one program, "TEXINPUTS.pdftex"), HOME, and any variable of its own families (TEX...,
//     KPSE..., KPATHSEA..., SELFAUTO...); the names are kept, their values only as a digest.
//     Other variables (a shell's current folder, a profiler's settings) do not count;
//   - the kpsewhich that PATH finds is the same file;
//   - every configuration file and file database on those paths is the same file, unchanged,
//     or still missing;
//   - every folder that kpsewhich searches on the disk (the path elements without "!!": ".",
//     the user's own trees, the system's configuration tree), and every folder below one that
//     is searched with "//", is unchanged (a folder's change time moves when a name is added,
//     removed or renamed in it), or still missing.
// Path elements marked "!!" are searched only through their database, which is checked instead
// (with "-must-exist", kpsewhich also searches their folders on the disk, and so are they).
// Answers are not kept when something they depend on changed during the run or just before it
// (a change within the file system's time step could not be told apart later), when the search
// covers too many folders to check cheaply, or when the debug text cannot be read.
//
// The cache file is written atomically (a fresh file moved into place), so processes that fill
// it at once leave one whole file. Reading or writing it never fails a query: any problem just
// means kpsewhich runs.
//
// Stateless; every function may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hxt::tool {

class KpsewhichAnswerCache {
public:
  // The most query files a folder keeps; the oldest go when a new one is written.
  static constexpr std::size_t kMostFiles = 64;
  // The most environments a query's file keeps answers for.
  static constexpr std::size_t kMostRecords = 8;

  // One thing the answers depend on: a file or folder and what it was like ("absent" when it
  // did not exist).
  struct Dependency {
    std::string path;
    std::string signature;
    bool operator==(Dependency const&) const = default;
  };

  // The cache folder of this system's tools in the user's caches folder; empty without one.
  [[nodiscard]] static std::filesystem::path defaultFolder();

  // The file of a query in the folder.
  [[nodiscard]] static std::filesystem::path fileFor(std::filesystem::path const& folder,
                                                     std::vector<std::string> const& names,
                                                     std::vector<std::string> const& options);

  // The kept answers, when the file holds this query's and nothing they depend on changed.
  [[nodiscard]] static std::optional<std::vector<std::string>> load(std::filesystem::path const& file,
                                                                    std::vector<std::string> const& names,
                                                                    std::vector<std::string> const& options);

  // Keeps the answers of a run of `kpsewhich -debug=8 [options] -- names` made in the folder
  // `runFolder`, started at `startedAt` (nanoseconds of the real-time clock), with the text it
  // wrote on its error stream. False when they are not kept (see above).
  static bool store(std::filesystem::path const& file, std::vector<std::string> const& names,
                    std::vector<std::string> const& options, std::vector<std::string> const& answers,
                    std::string const& debugText, std::filesystem::path const& runFolder, int64_t startedAt);

  // The files and folders the run's searches depend on, with what they are like now; nullopt
  // when the debug text names no search path or the folders are too many. The trees searched
  // through a database count on the disk too when the query looked there ("-must-exist").
  [[nodiscard]] static std::optional<std::vector<Dependency>> dependenciesOf(std::string const& debugText,
                                                                            std::filesystem::path const& runFolder,
                                                                            bool databaseTreesOnDisk = false);

  // What a file or folder is like now (following links), or "absent".
  [[nodiscard]] static std::string signatureOf(std::filesystem::path const& path);

  // The real-time clock in nanoseconds, as store expects it.
  [[nodiscard]] static int64_t now();
};

} // namespace hxt::tool
