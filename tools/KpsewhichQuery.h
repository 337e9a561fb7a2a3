// hxt::tool::KpsewhichQuery: where the installed distribution's kpsewhich finds each of a list of
// file names, from one run of it. Its search depends on the configuration, the environment and
// the user's own trees, so the tools ask it rather than guess the installation's layout. The
// program is started directly (no shell between) when the query is made, and read when the
// answer is first asked for, so that it runs while the tool does other work.
//
// A query given a cache folder first looks there for the answers of an earlier run of the same
// query (KpsewhichAnswerCache), and starts kpsewhich only when they are missing or anything
// they depend on has changed; its answers are then kept for the next one.
//
// Single-threaded; the destructor waits for the program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <cstdint>

#include <sys/types.h>

namespace hxt::tool {

class KpsewhichQuery {
public:
  // Starts `kpsewhich [options] -- names...`; without kpsewhich every name is not found. With a
  // cache folder, the answers kept there are taken when they still hold. With a run folder,
  // kpsewhich runs there rather than in the process's current folder (whose files it would
  // otherwise find first).
  explicit KpsewhichQuery(std::vector<std::string> names, std::vector<std::string> const& options = {},
                          std::filesystem::path cacheFolder = {}, std::filesystem::path runFolder = {});
  KpsewhichQuery(KpsewhichQuery const&) = delete;
  KpsewhichQuery& operator=(KpsewhichQuery const&) = delete;
  ~KpsewhichQuery();

  // One path a name, in the order of the names, empty for a name that is not found; waits for
  // the program the first time.
  std::vector<std::string> const& found();

  // Whether the answers came from the cache (no kpsewhich was started).
  [[nodiscard]] bool answeredFromCache() const { return _fromCache; }

private:
  // kpsewhich lists the files it finds in the order of the names, one a line, and nothing for a
  // name it does not find: each line goes to the next name it ends with.
  [[nodiscard]] std::vector<std::string> _matched(std::string const& output) const;

  std::vector<std::string> _names;
  std::vector<std::string> _options;
  std::filesystem::path _cacheFile; // empty: no cache
  std::filesystem::path _runFolder;
  int64_t _startedAt = 0;
  pid_t _child = -1;
  int _output = -1;
  int _debugOutput = -1; // kpsewhich's search paths, when the answers are to be kept
  bool _done = false;
  bool _fromCache = false;
  std::vector<std::string> _found;
};

} // namespace hxt::tool
