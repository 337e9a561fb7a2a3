// hxt::Tex: the engine's public interface. The application describes an engine in an
// hxt::HXTexConfig, makes it once with Tex::create and runs every typesetting job of that
// description through it.
//
// Ownership: engines exist only as the shared pointers create returns. Threads: execute runs a
// job on the calling thread and serialises runs of one engine; abort may be called from any
// thread at any time; searchPaths and the two parameter readers take no lock and are meant for
// the time between runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxt {

struct HXTexConfig;
class SearchPaths;
class TexJob;
class TexResult;

class Tex {
public:
  // The file-system proxy serves the packed TeX tree (the TeX files that come with the
  // application) under this folder; search-path folder lists, the Unicode input-encoding rewrite
  // and the font fallback are built on it.
  static constexpr char const packfilePath[] = "/hxtpackfile/";

  virtual ~Tex() = default;

  // The engine's search paths (the configuration's file-access set's).
  [[nodiscard]] virtual std::shared_ptr<SearchPaths> searchPaths() = 0;
  // Asks the running job, if any, to end with result code 1 at the next turn of its main loop.
  // An abort given while no job runs does not affect later jobs. To stop one job whenever the
  // request comes (before its run too), use TexJob::requestStop.
  virtual void abort() = 0;
  // Runs the job to its end and answers its result (never null); a second caller waits until
  // the first result is complete.
  [[nodiscard]] virtual std::shared_ptr<TexResult> execute(std::shared_ptr<TexJob> job) = 0;
  // The current value, in points, of a dimension parameter that the engine or its configuration
  // defined by name ("pdfpagewidth"); nothing for other names, TeX's own ones included.
  [[nodiscard]] virtual std::optional<double> dimensionNamed(hxc::String const& name) = 0;
  // The same for the named integer parameters ("synctex").
  [[nodiscard]] virtual std::optional<int32_t> integerParameterNamed(hxc::String const& name) = 0;

  // Gives back to the system the working memory the last run left that the next run does not
  // read before writing it (the pages of main memory); the parameters above and what the
  // engine keeps from run to run stay. Returns at once, doing nothing and answering false, while
  // a run holds the engine. The engine does this by itself once it has been idle for the
  // configuration's releaseIdleMemoryAfter.
  virtual bool releaseIdleMemory() = 0;
  // The part of releaseIdleMemory that the next run's start writes again in whole (main memory,
  // the string pool, the fonts' parameters), for a job that runs the engine again soon: between
  // its passes, while its bibliography and its pages are made. The same answer and the same
  // refusal during a run.
  virtual bool releasePassMemory() = 0;

  // How many engine runs of the process are under way right now (inside execute and holding
  // their engine), whatever engine they run on; for diagnostics and tests.
  [[nodiscard]] static uint64_t runsUnderway();

  // Makes an engine (an hxt::HXTex) for the configuration. On failure: no engine, and
  // "Failed to create instance of hxt::HXTex" over the cause (a component that does not
  // initialise, or an extension list over its limit). The caller decides what a failure means;
  // the engine never ends the process over it.
  [[nodiscard]] static std::pair<std::shared_ptr<Tex>, std::shared_ptr<hxc::BaseError<>>> create(
      HXTexConfig const& config);
};

} // namespace hxt
