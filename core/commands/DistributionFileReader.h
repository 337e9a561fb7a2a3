// zd::DistributionFileReader: the classes and packages of the installed TeX distribution as the
// package sensing reads them. A file is found by its name through the distribution's file map
// (TexDistributionIndex: the search paths through which both typesetting routes find the
// distribution's files), read as text (at most kMostBytes of it) and scanned for what it loads
// (TexFileLoads); the scan is kept per file while its path, modification time and size stay the
// same, so a reparse costs one stat per file.
//
// Only a plain file name is looked up ("zbMATH.cls"): a name with a folder part, an absolute path,
// a command or anything outside printable ASCII is never found, so a document cannot point the
// reading anywhere but at the distribution's own files. Nothing is run.
//
// Threads: every method may be called from any thread; the cache is under the reader's mutex.
// The distribution's reader waits (at most kIndexWait) for the file map the first time it is
// asked: the sensing runs in the hooks of a parse, on the reparse queue, never on the main
// thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/core/String.h"

namespace zd {

struct TexFileLoads;

class DistributionFileReader {
public:
  static constexpr size_t kMostBytes = 512 * 1024;
  // Files kept; past them the cache starts again.
  static constexpr size_t kMostCachedFiles = 4096;
  static constexpr std::chrono::milliseconds kIndexWait{20000};

  // The absolute path of the file of that name, or empty.
  using Lookup = std::function<std::filesystem::path(std::string const& name)>;

  explicit DistributionFileReader(Lookup lookup) : _lookup(std::move(lookup)) {}

  // The reader over the distribution's file map (the index of the kpsewhich on PATH, or the one
  // a test gave TexDistributionIndex::useAsShared), unless a test gave another.
  [[nodiscard]] static std::shared_ptr<DistributionFileReader> shared();
  // The reader shared() answers from now on (null: the distribution's again).
  static void useAsShared(std::shared_ptr<DistributionFileReader> reader);
  // A lookup in the given folders, in order (no subfolders).
  [[nodiscard]] static Lookup folderLookup(std::vector<std::filesystem::path> folders);

  // What the file of that name loads; null when the name is not a plain file name, no such file
  // is found, or it cannot be read.
  // Loaded with the options given (a class's or package's, as the document passes them).
  [[nodiscard]] std::shared_ptr<TexFileLoads const> loadsOf(hxc::String const& name,
                                                            std::vector<std::string> const& options = {});
  // The same for the file at an absolute path, which the caller has judged by the read rule.
  [[nodiscard]] std::shared_ptr<TexFileLoads const> loadsOfPath(std::filesystem::path const& path,
                                                                std::vector<std::string> const& options = {});

  struct Statistics {
    int64_t lookups = 0; // names looked up
    int64_t reads = 0;   // files read and scanned
  };
  [[nodiscard]] Statistics statistics() const;

  // Whether the name may be looked up: a file name of printable ASCII, no folder part.
  [[nodiscard]] static bool plainFileName(std::string const& name);

private:
  struct Entry {
    int64_t modified = 0;
    uintmax_t size = 0;
    std::shared_ptr<TexFileLoads const> loads;
  };

  Lookup const _lookup;
  mutable std::mutex _mutex;
  std::map<std::string, Entry> _files; // by path; guarded by _mutex
  Statistics _statistics;              // guarded by _mutex
};

} // namespace zd
