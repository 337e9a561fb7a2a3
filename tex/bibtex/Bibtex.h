// hxt::Bibtex: the engine's bibliography processor as its callers see it, and its factory.
//
// The typeset controller makes one processor per typesetter over that typesetter's search paths
// and runs each bibliography job on it, one after another, on the typeset job's thread.
// Implementations take no lock: a caller must not run two jobs on one processor at once, but
// processors of different typesetters may run at the same time (no run touches the process's
// working folder).
#pragma once

#include <memory>

namespace hxt {

class BibtexJob;
class BibtexResult;
class SearchPaths;

class Bibtex {
public:
  virtual ~Bibtex() = default;

  // A hxt::ZendriBibTeXContainer over the search paths. Cannot fail.
  [[nodiscard]] static std::shared_ptr<Bibtex> create(std::shared_ptr<SearchPaths> searchPaths);

  [[nodiscard]] virtual std::shared_ptr<SearchPaths> searchPaths() = 0;
  // Runs one job to its end on the calling thread; exceptions other than the program's own exit
  // (memory exhaustion) pass out.
  [[nodiscard]] virtual std::shared_ptr<BibtexResult> execute(std::shared_ptr<BibtexJob> job) = 0;
};

} // namespace hxt
