// hxt::tool::KpsewhichQuery: where the installed distribution's kpsewhich finds each of a list of
// file names, from one run of it. Its search depends on the configuration, the environment and
// the user's own trees, so the tools ask it rather than guess the installation's layout. The
// program is started directly (no shell between) when the query is made, and read when the
// answer is first asked for, so that it runs while the tool does other work.
//
// Single-threaded; the destructor waits for the program.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace hxt::tool {

class KpsewhichQuery {
public:
  // Starts `kpsewhich [options] -- names...`; without kpsewhich every name is not found.
  explicit KpsewhichQuery(std::vector<std::string> names, std::vector<std::string> const& options = {});
  KpsewhichQuery(KpsewhichQuery const&) = delete;
  KpsewhichQuery& operator=(KpsewhichQuery const&) = delete;
  ~KpsewhichQuery();

  // One path a name, in the order of the names, empty for a name that is not found; waits for
  // the program the first time.
  std::vector<std::string> const& found();

private:
  // kpsewhich lists the files it finds in the order of the names, one a line, and nothing for a
  // name it does not find: each line goes to the next name it ends with.
  [[nodiscard]] std::vector<std::string> _matched(std::string const& output) const;

  std::vector<std::string> _names;
  pid_t _child = -1;
  int _output = -1;
  bool _done = false;
  std::vector<std::string> _found;
};

} // namespace hxt::tool
