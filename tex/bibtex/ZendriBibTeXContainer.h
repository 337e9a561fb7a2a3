// hxt::ZendriBibTeXContainer: the one implementation of hxt::Bibtex: owns the BibTeX program,
// its runtime and its state record, and turns the program's exit into a result.
//
// Ownership: created by hxt::Bibtex::create; owns the three parts and shares the search paths.
// Threads: no lock; one job at a time on the caller's thread (see hxt::Bibtex). A run never
// changes the process's working folder, so containers may run at the same time.
#pragma once

#include <memory>

#include "common/core/BaseError.h"
#include "tex/bibtex/Bibtex.h"

namespace hxt {

class ZendriBibTeX;
class ZendriBibTeXRuntime;
struct ZendriBibTeXState;

class ZendriBibTeXContainer final : public Bibtex {
public:
  // Keeps the search paths, makes the state record (zero-filled), the runtime and the program.
  // Cannot fail.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(std::shared_ptr<SearchPaths> searchPaths);

  [[nodiscard]] std::shared_ptr<SearchPaths> searchPaths() override;
  [[nodiscard]] std::shared_ptr<BibtexResult> execute(std::shared_ptr<BibtexJob> job) override;

private:
  std::shared_ptr<SearchPaths> _searchPaths;
  std::shared_ptr<ZendriBibTeXState> _state;
  std::shared_ptr<ZendriBibTeXRuntime> _runtime;
  std::shared_ptr<ZendriBibTeX> _program;
};

} // namespace hxt
