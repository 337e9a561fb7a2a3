// The typesetter: the chain of steps of a local run and the local configuration fix.
#include "core/typeset/Typesetter.h"

#include <mutex>

#include "common/core/Streams.h"
#include "core/typeset/LocalTypesetJob.h"
#include "core/typeset/TypesetConfig.h"
#include "core/typeset/TypesetOperation.h"

namespace zd {

namespace {
// Builds the ordered list of steps for a local run and rewrites local configurations to what the
// built-in engine accepts. operationsForJob asks for each step through small helpers that pick the
// job's tool and all end in one virtual factory method, so a derived typesetter changes the steps
// by overriding that method alone. The installed factory is the only shared mutable state here; it
// sits behind a mutex and is read once, when platformTypesetter first runs, so it has to be
// installed before that.
std::mutex& typesetterFactoryMutex() {
  static std::mutex mutex;
  return mutex;
}
Typesetter::Factory& typesetterInstalledFactory() {
  static Typesetter::Factory factory;
  return factory;
}
} // namespace

std::shared_ptr<Typesetter> Typesetter::platformTypesetter() {
  static std::once_flag once;
  // The pointer is never deleted, so the typesetter stays usable while other statics are destroyed
  // at exit.
  static std::shared_ptr<Typesetter>* instance = nullptr;
  std::call_once(once, [] {
    Factory factory;
    {
      // The factory is copied under the lock and called after it is released, so a factory that
      // itself calls setPlatformTypesetterFactory does not deadlock.
      std::lock_guard<std::mutex> lock(typesetterFactoryMutex());
      factory = typesetterInstalledFactory();
    }
    std::shared_ptr<Typesetter> typesetter = factory ? factory() : nullptr;
    if (!typesetter) {
      typesetter = std::make_shared<Typesetter>();
    }
    // Runs once a shared_ptr owns the object, so an override may use shared_from_this. It is still
    // inside call_once: neither it nor the factory may call platformTypesetter.
    typesetter->safeInit();
    instance = new std::shared_ptr<Typesetter>(typesetter);
  });
  return *instance;
}

void Typesetter::setPlatformTypesetterFactory(Factory factory) {
  std::lock_guard<std::mutex> lock(typesetterFactoryMutex());
  typesetterInstalledFactory() = std::move(factory);
}

std::shared_ptr<TypesetOperation> Typesetter::typesetOperationForJob(std::shared_ptr<LocalTypesetJob> const& job) {
  return operationForToolWithJobBibliographyRunIndexerRun(job->underlyingTypesetTool(), job, nullptr, nullptr);
}

std::shared_ptr<TypesetOperation> Typesetter::bibliographyOperationForJobAndBibliographyRun(
    std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<BibliographyRun> const& run) {
  return operationForToolWithJobBibliographyRunIndexerRun(job->bibliographyTool(), job, run, nullptr);
}

std::shared_ptr<TypesetOperation> Typesetter::indexingOperationForJobAndIndexerRun(
    std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<IndexerRun> const& run) {
  return operationForToolWithJobBibliographyRunIndexerRun(job->indexingTool(), job, nullptr, run);
}

std::shared_ptr<TypesetOperation> Typesetter::operationForToolWithJobBibliographyRunIndexerRun(
    TexTool, std::shared_ptr<LocalTypesetJob> const&, std::shared_ptr<BibliographyRun> const&,
    std::shared_ptr<IndexerRun> const&) {
  return nullptr;
}

// With one bibliography run and two indexer runs the chain has ten steps: T B1 T I1 I2 T J1 J2 T
// T. With neither it is T T. The job, its configuration and its params must not be null.
Typesetter::Operations Typesetter::operationsForJob(std::shared_ptr<LocalTypesetJob> const& job) {
  Operations chain;
  auto addTypesetStep = [&](char const* message) {
    if (auto step = typesetOperationForJob(job)) {
      chain.push_back(step);
    } else {
      hxc::cerr << message << std::endl;
    }
  };
  addTypesetStep("Nil typeset operation found for job: ");
  // A live run stops here, before the configuration is looked at.
  if (job->typesetBehaviour() == TypesetBehaviourLive) {
    return chain;
  }
  auto params = job->configuration()->params();
  auto bibliographyRuns = params->bibliographyRuns();
  auto indexerRuns = params->indexerRuns();
  for (auto const& run : bibliographyRuns) {
    if (auto step = bibliographyOperationForJobAndBibliographyRun(job, run)) {
      chain.push_back(step);
    } else {
      hxc::cerr << "Nil bib operation found for job" << std::endl;
    }
  }
  Operations secondPass;
  if (!indexerRuns.empty()) {
    addTypesetStep("Nil (pre-index) typeset operation found for job");
    for (auto const& run : indexerRuns) {
      auto first = indexingOperationForJobAndIndexerRun(job, run);
      // A run without a first step gets no second one either.
      if (!first) {
        hxc::cerr << "Nil indexing operation found for job" << std::endl;
        continue;
      }
      chain.push_back(first);
      // The second pass needs a step object of its own; it is held back until the extra typeset
      // step has been added.
      if (auto second = indexingOperationForJobAndIndexerRun(job, run)) {
        secondPass.push_back(second);
      }
    }
  }
  if (!bibliographyRuns.empty() || !indexerRuns.empty()) {
    addTypesetStep("Nil (extra) typeset operation found for job");
  }
  chain.insert(chain.end(), secondPass.begin(), secondPass.end());
  addTypesetStep("Nil (penultimate) typeset operation found for job: ");
  if (!indexerRuns.empty()) {
    addTypesetStep("Nil (last) typeset operation found for job: ");
  }
  return chain;
}

void Typesetter::fixTypesetConfigurationForPlatformAndLocation(std::shared_ptr<TypesetConfig> const& config) {
  auto params = config ? config->params() : nullptr;
  // A null configuration, null params or a location other than local leaves everything untouched.
  if (!params || params->location() != TypesetLocationLocal) {
    return;
  }
  params->groupChanges([&] {
    params->setContainsWovenR(false);
    // An engine already in the family keeps its exact choice; the bibliography and indexing
    // engines are replaced whatever they were.
    if (!typesetEngineIsZendriTeXFamily(params->typesetEngine())) {
      params->setTypesetEngine(TypesetEngineZendriTeX);
    }
    params->setBibliographyEngine(BibliographyEngineZendriTeX);
    params->setIndexingEngine(IndexingEngineZendriTeX);
    params->setHiddenDirectory(false);
    params->setShellEscape(false);
    if (params->format() == TypesetFormatContext) {
      params->setFormat(TypesetFormatLatex);
    }
  });
}

} // namespace zd
