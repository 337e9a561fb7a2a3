// Jobs for the external-step tests: a project's documents and record behind the two interfaces
// a run sees, a configuration, and running a local job to its end without sleeping.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/texdist/TexliveTypesetter.h"
#include "core/typeset/LocalTypesetJob.h"
#include "core/typeset/TypesetConfig.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/WorkspaceFileSet.h"

namespace zd::test {

class TexdistDocument : public TypesetJobDocument {
public:
  explicit TexdistDocument(hxc::String path) : _path(std::move(path)) {}
  hxc::String filePath() const override { return _path; }
  // As a document answers: a woven file is typeset from the LaTeX file R writes beside it.
  hxc::String typesetPath() const override {
    return _path.pathExtension().lowercase() == hxc::String("rnw")
               ? _path.stringByDeletingPathExtension().stringByAppendingPathExtension("tex")
               : _path;
  }
  hxc::String latexTranslation() const override { return hxc::String(); }
  hxc::String contentsStrippedOfPlatformCharacters() const override { return hxc::String(); }

private:
  hxc::String _path;
};

class TexdistWorkspace : public TypesetJobWorkspace {
public:
  bool unsavedWorkspace() const override { return false; }
  hxc::String temporaryTypesetPath() override { return hxc::String(); }
  bool savedHashOfFileAtPathMatchesHash(hxc::String const&, hxc::String const&) const override { return false; }
};

// A local job over the documents (root first) with the parameters the block sets, built by the
// installed-distribution typesetter.
inline std::shared_ptr<LocalTypesetJob> texdistJob(std::vector<std::string> const& paths,
                                                   std::function<void(TypesetParams&)> const& edit = {}) {
  std::vector<std::shared_ptr<TypesetJobDocument>> documents;
  for (std::string const& path : paths) {
    documents.push_back(std::make_shared<TexdistDocument>(hxc::String(path)));
  }
  auto fileSet = std::make_shared<WorkspaceFileSet>();
  fileSet->safeInit(std::make_shared<TexdistWorkspace>(), documents);
  auto config = std::make_shared<TypesetConfig>();
  config->safeInit();
  config->params()->groupChanges([&] {
    config->params()->setLocation(TypesetLocationLocal);
    config->params()->setHiddenDirectory(false);
    if (edit) {
      edit(*config->params());
    }
  });
  auto job = std::make_shared<LocalTypesetJob>();
  job->safeInit(fileSet, config);
  job->setTypesetter(std::make_shared<TexliveTypesetter>());
  return job;
}

// Starts the job and waits for its completion callback.
class TexdistJobRun {
public:
  explicit TexdistJobRun(std::shared_ptr<LocalTypesetJob> job) : _job(std::move(job)) {
    _job->startWithCompletionHandler([this](std::shared_ptr<TypesetJob> const&) {
      std::lock_guard<std::mutex> lock(_mutex);
      _done = true;
      _changed.notify_all();
    });
  }
  bool wait(std::chrono::seconds patience = std::chrono::seconds(120)) {
    std::unique_lock<std::mutex> lock(_mutex);
    return _changed.wait_for(lock, patience, [this] { return _done; });
  }

private:
  std::shared_ptr<LocalTypesetJob> _job;
  std::mutex _mutex;
  std::condition_variable _changed;
  bool _done = false;
};

// Every step's log, for failure messages.
inline std::string texdistJobLog(std::shared_ptr<LocalTypesetJob> const& job) {
  std::string text;
  for (auto const& step : job->operations()) {
    text += "== " + step->summary().getStdString() + " (status " + std::to_string(step->outcome()->status()) + ")\n";
    text += step->outcome()->plainLog().fullText().getStdString();
    text += "\n";
  }
  return text;
}

} // namespace zd::test
