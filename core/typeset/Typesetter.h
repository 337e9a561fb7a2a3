// zd::Typesetter: which steps a local run performs and in which order. The base knows only the
// built-in engine, its bibliography processor and its indexer; the installed-distribution
// typesetter derives from it and adds the external steps. One process-wide typesetter, made on
// first use (platformTypesetter).
//
// No mutable state: every call of operationsForJob builds new steps. Any thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/typeset/TypesetVocabulary.h"

namespace zd {

class BibliographyRun;
class IndexerRun;
class LocalTypesetJob;
class TypesetConfig;
class TypesetOperation;

class Typesetter : public std::enable_shared_from_this<Typesetter> {
public:
  using Operations = std::vector<std::shared_ptr<TypesetOperation>>;
  using Factory = std::function<std::shared_ptr<Typesetter>()>;

  virtual ~Typesetter() = default;

  // The process-wide typesetter: made once by the installed factory (the installed-distribution
  // typesetter registers one outside the sandbox), else a base typesetter; safeInit is called.
  [[nodiscard]] static std::shared_ptr<Typesetter> platformTypesetter();
  // Installs the factory platformTypesetter uses; has no effect once the typesetter exists.
  static void setPlatformTypesetterFactory(Factory factory);

  virtual void safeInit() {}
  // T [, B1..Bn] [, T, I1..Im] [, T] [, J1..Jm], T [, T]; one T for a live run. A position
  // without a step is left out with an error-stream line.
  [[nodiscard]] virtual Operations operationsForJob(std::shared_ptr<LocalTypesetJob> const& job);
  [[nodiscard]] virtual std::shared_ptr<TypesetOperation> bibliographyOperationForJobAndBibliographyRun(
      std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<BibliographyRun> const& run);
  [[nodiscard]] virtual std::shared_ptr<TypesetOperation> indexingOperationForJobAndIndexerRun(
      std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<IndexerRun> const& run);
  // Null when this typesetter has no step for the tool. The base makes none: the built-in
  // engine's steps come with the built-in engine's job.
  [[nodiscard]] virtual std::shared_ptr<TypesetOperation> operationForToolWithJobBibliographyRunIndexerRun(
      TexTool tool, std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<BibliographyRun> const& bibliographyRun,
      std::shared_ptr<IndexerRun> const& indexerRun);
  [[nodiscard]] virtual bool typesetterSupportsTexlive() const { return false; }
  [[nodiscard]] virtual bool shellEscapePresentsSecurityRisk() const { return false; }
  // A local configuration is brought to what the base can run, with one change notification.
  virtual void fixTypesetConfigurationForPlatformAndLocation(std::shared_ptr<TypesetConfig> const& config);

  // The step of one TeX engine run: the job's underlying typeset tool.
  [[nodiscard]] std::shared_ptr<TypesetOperation> typesetOperationForJob(std::shared_ptr<LocalTypesetJob> const& job);
};

} // namespace zd
