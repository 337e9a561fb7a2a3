// zdw::MutationProcessor: applies one queued mutation to the optimistic view of the projects
// (MutationQueue::projectsByApplyingMutations): create locates the objects that the mutation
// touches in the view, apply carries the mutation out on them. Works on private copies only;
// no lock.
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace zdw {

class File;
class Folder;
class Mutation;
class Project;

class MutationProcessor {
public:
  using ResolutionMap = std::map<hxc::String, hxc::String>;

  // Errors: "Cannot extract objects out of a nil mutation.", "Mutation caries a project id that
  // does not exist in the list of projects.", "Failed to find project for moved folder while
  // processing " / "... moved file ..." + JSON.
  [[nodiscard]] static std::pair<MutationProcessor, std::shared_ptr<hxc::BaseError<>>>
  create(std::vector<std::shared_ptr<Project>> const& projects,
         std::shared_ptr<Mutation> const& mutation);

  // Only a move can fail; every other problem is a line on the error stream.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> apply(ResolutionMap const& resolutions);

  std::shared_ptr<Mutation> mutation;
  std::shared_ptr<Project> project;
  std::shared_ptr<Folder> parentFolder;
  std::shared_ptr<Folder> folder;
  std::shared_ptr<File> file;
  hxc::String deletedProjectPubId;

private:
  void _applyDeleteOrUpdate();
  void _applyCreate();
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _applyMove(ResolutionMap const& resolutions);
};

// The optimistic view being built: copies of the service's projects to which queued mutations are
// applied one at a time, in queue order, so that a view can be extended by a newly queued
// mutation without starting again. Works on copies only; no lock.
class OptimisticView {
public:
  // Starts from copies of the projects (a copy that fails is left out, with a line).
  void reset(std::vector<std::shared_ptr<Project>> const& projects);
  // Applies a copy of the queued mutation; nothing once the pass has stopped.
  void apply(std::shared_ptr<Mutation> const& queued);
  // The view: the copies without the projects deleted by the mutations applied so far.
  [[nodiscard]] std::vector<std::shared_ptr<Project>> projects() const;
  [[nodiscard]] bool stopped() const { return _stopped; }

private:
  std::vector<std::shared_ptr<Project>> _view;
  MutationProcessor::ResolutionMap _resolutions;
  std::vector<hxc::String> _deletedProjects;
  bool _stopped = false;
};

} // namespace zdw
