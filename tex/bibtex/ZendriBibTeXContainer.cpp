// hxt::ZendriBibTeXContainer and hxt::Bibtex::create: running one job and building its result.
#include "tex/bibtex/ZendriBibTeXContainer.h"

#include "tex/bibtex/BibtexJob.h"
#include "tex/bibtex/BibtexResult.h"
#include "tex/bibtex/ZendriBibTeX.h"
#include "tex/bibtex/ZendriBibTeXRuntime.h"
#include "tex/bibtex/ZendriBibTeXState.h"

namespace hxt {

std::shared_ptr<Bibtex> Bibtex::create(std::shared_ptr<SearchPaths> searchPaths) {
  auto container = std::make_shared<ZendriBibTeXContainer>();
  (void)container->safeInit(std::move(searchPaths));
  return container;
}

std::shared_ptr<hxc::BaseError<>> ZendriBibTeXContainer::safeInit(std::shared_ptr<SearchPaths> searchPaths) {
  _searchPaths = std::move(searchPaths);
  // The tables are set to their first sizes by the runtime at the start of each job.
  _state = std::make_shared<ZendriBibTeXState>();
  _runtime = std::make_shared<ZendriBibTeXRuntime>();
  std::shared_ptr<hxc::BaseError<>> error = _runtime->safeInit(_searchPaths, _state);
  _program = std::make_shared<ZendriBibTeX>(_state, _runtime);
  return error;
}

std::shared_ptr<SearchPaths> ZendriBibTeXContainer::searchPaths() { return _searchPaths; }

std::shared_ptr<BibtexResult> ZendriBibTeXContainer::execute(std::shared_ptr<BibtexJob> job) {
  if (!_runtime || !_program || (job && job->stopRequested())) {
    // The set-up failed, or the job was asked to stop before it began: it does not start.
    auto result = std::make_shared<BibtexResult>();
    (void)result->safeInit(job, _searchPaths, BibtexResult::Code::GaveUp, {});
    result->setHistory(BibtexResult::History::Fatal, 0);
    return result;
  }
  _runtime->prepareForJob(job);
  BibtexResult::Code code = BibtexResult::Code::GaveUp;
  try {
    _program->main();
  } catch (int exitValue) {
    code = exitValue == 0 ? BibtexResult::Code::Finished : BibtexResult::Code::GaveUp;
  } catch (...) {
    _runtime->closeAllFiles();
    _state->release();
    throw;
  }
  // A fatal stop leaves the .bbl and the style open; nothing stays open past the run.
  _runtime->closeAllFiles();
  auto result = std::make_shared<BibtexResult>();
  (void)result->safeInit(job, _searchPaths, code, _runtime->failedSearchPaths());
  int32_t const history = _state->history;
  auto const kind = history >= 0 && history <= 3 ? static_cast<BibtexResult::History>(history)
                                                 : BibtexResult::History::Fatal;
  result->setHistory(kind, kind == BibtexResult::History::Fatal ? 0 : _state->errCount);
  _state->release();
  return result;
}

} // namespace hxt
