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
  [[nodiscard]] static std::pair<MutationProcessor, std::shared_ptr<hxc::BaseError<>>> create(
      std::vector<std::shared_ptr<Project>> const& projects, std::shared_ptr<Mutation> const& mutation);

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

} // namespace zdw
