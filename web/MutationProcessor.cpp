// zdw::MutationProcessor of MutationProcessor.h and the optimistic view of MutationQueue.h.
#include "web/MutationProcessor.h"

#include <algorithm>

#include "common/core/Streams.h"
#include "web/Mutation.h"
#include "web/MutationQueue.h"
#include "web/Project.h"

namespace zdw {

namespace {

void viewLine(hxc::DiagnosticStream& stream, hxc::String const& text) {
  stream << text << '\n';
  stream.flush();
}

void debugLine(hxc::String const& text) {
  hxc::dout << text << '\n';
}

} // namespace

std::pair<MutationProcessor, std::shared_ptr<hxc::BaseError<>>>
MutationProcessor::create(std::vector<std::shared_ptr<Project>> const& projects,
                          std::shared_ptr<Mutation> const& mutation) {
  // On an error the processor is returned as far as it was filled, so a caller must look at the
  // error before using it.
  MutationProcessor processor;
  if (!mutation) {
    return {processor, hxc::makeError("Cannot extract objects out of a nil mutation.")};
  }
  processor.mutation = mutation;
  Mutation const& m = *mutation;
  bool const isFolder = m.objectType == "folder";
  bool const isFile = m.objectType == "file";
  hxc::String const& identifier = m.objectPubId;
  // An offline identifier names its project and first parent, so no search is needed:
  // "P1::F1::notes/tag" leads to project "P1" and folder "F1". A service identifier says nothing
  // about its place, and the branches further down look through the projects.
  if (Mutation::isStringOfflineId(identifier)) {
    // The error half of the result is dropped: the check above has already made sure of the three
    // pieces.
    hxc::String const projectId = Mutation::projectIdFromOfflineId(identifier).first;
    for (auto const& candidate : projects) {
      if (candidate->pub_id == projectId) {
        processor.project = candidate;
        break;
      }
    }
    if (!processor.project) {
      return {processor,
              hxc::makeError(
                  "Mutation caries a project id that does not exist in the list of projects.")};
    }
    auto const& project = processor.project;
    hxc::String const parentId = Mutation::parentFolderIdFromOfflineId(identifier).first;
    // For a create this parent is where the new record goes. For a delete it is only a first
    // value: the object may have moved since, so the lookup of its present parent below replaces
    // it.
    if ((m.type == Mutation::kCreate || m.type == Mutation::kDelete) && parentId.length() > 0) {
      processor.parentFolder = project->folderWithPubId(parentId).first;
    }
    if (isFolder) {
      // For a delete or update, a folder that is not found is no error: with neither folder nor
      // file set, _applyDeleteOrUpdate falls through to the project, whose apply gives 0 as the
      // object type differs. A move needs the record itself and fails below.
      if (m.type == Mutation::kDelete || m.type == Mutation::kUpdate) {
        processor.folder = project->folderWithPubId(identifier).first;
        if (m.type == Mutation::kDelete) {
          processor.parentFolder = project->parentOfFolderWithPubId(identifier).first;
        }
      } else if (m.type == Mutation::kMove) {
        processor.folder = project->folderWithPubId(identifier).first;
        if (!processor.folder) {
          return {processor,
                  hxc::makeError("Failed to find project for moved folder while processing " +
                                 mutation->jsonString())};
        }
      }
    } else if (isFile) {
      if (m.type == Mutation::kDelete || m.type == Mutation::kUpdate) {
        processor.file = project->fileWithPubId(identifier).first;
        if (m.type == Mutation::kDelete) {
          processor.parentFolder = project->parentOfFileWithPubId(identifier).first;
        }
      } else if (m.type == Mutation::kMove) {
        processor.file = project->fileWithPubId(identifier).first;
        if (!processor.file) {
          debugLine(mutation->jsonString());
          debugLine(project->jsonString());
          return {processor,
                  hxc::makeError("Failed to find project for moved file while processing " +
                                 mutation->jsonString())};
        }
      }
    }
  } else if (m.objectType == "project") {
    for (auto const& candidate : projects) {
      if (candidate->pub_id == identifier) {
        processor.project = candidate;
        break;
      }
    }
  } else if (isFolder || isFile) {
    bool movedFound = false;
    for (auto const& candidate : projects) {
      if (m.parentType == "project" && candidate->pub_id == m.parentPubId) {
        processor.project = candidate;
      } else if (m.parentType == "folder" && m.parentPubId.length() > 0) {
        if (auto found = candidate->folderWithPubId(m.parentPubId).first) {
          processor.project = candidate;
          processor.parentFolder = found;
        }
      }
      // Once both are known there is nothing left to look for in further projects. The factories
      // leave the parent of a delete, update or move blank, so the parent checks above set
      // neither, and the object itself is searched for below.
      if (processor.project && processor.parentFolder) {
        continue;
      }
      if (m.type == Mutation::kDelete || m.type == Mutation::kUpdate || m.type == Mutation::kMove) {
        if (isFolder) {
          // A blank identifier must not count as a match, hence the length check next to the
          // lookup.
          if (auto found = candidate->folderWithPubId(identifier).first;
              found && identifier.length() > 0) {
            processor.project = candidate;
            processor.folder = found;
            movedFound = true;
            if (m.type == Mutation::kDelete) {
              processor.parentFolder = candidate->parentOfFolderWithPubId(identifier).first;
            }
          }
        } else if (auto found = candidate->fileWithPubId(identifier).first) {
          processor.project = candidate;
          processor.file = found;
          movedFound = true;
          if (m.type == Mutation::kDelete) {
            processor.parentFolder = candidate->parentOfFileWithPubId(identifier).first;
          }
        }
      } else if (m.type == Mutation::kCreate && !processor.parentFolder &&
                 identifier.length() > 0) {
        // A create whose identifier is not an offline one may give no parent folder by itself, so
        // it is taken from the record that already carries the identifier. Records link by number,
        // hence the second lookup by id; 0 means that no such record or parent was found.
        int64_t parentNumber = 0;
        if (isFolder) {
          if (auto found = candidate->folderWithPubId(identifier).first) {
            parentNumber = found->parent;
          }
        } else if (auto found = candidate->fileWithPubId(identifier).first) {
          parentNumber = found->folder;
        }
        if (parentNumber != 0) {
          processor.parentFolder = candidate->folderWithId(parentNumber).first;
        }
      }
    }
    // The flag is also set for deletes and updates, but only a move is refused for a missing
    // object.
    if (m.type == Mutation::kMove && !movedFound) {
      return {
          processor,
          hxc::makeError(
              (isFolder ? hxc::String("Failed to find project for moved folder while processing ")
                        : hxc::String("Failed to find project for moved file while processing ")) +
              mutation->jsonString())};
    }
  }
  // This is no error to the caller: it gets a null project, which OptimisticView::apply checks
  // before it goes on. Collaboration mutations end here, since no branch above handles their
  // object type, and so leave the view as it is.
  if (!processor.project) {
    viewLine(hxc::cerr, "Failed to find the project for mutation (2): " + mutation->jsonString());
  }
  return {processor, nullptr};
}

std::shared_ptr<hxc::BaseError<>> MutationProcessor::apply(ResolutionMap const& resolutions) {
  // This needs a processor that create returned without an error and with a project. Only a move
  // reports failure to the caller; the other types print a line and return null.
  switch (mutation->type) {
  case Mutation::kDelete:
  case Mutation::kUpdate:
    _applyDeleteOrUpdate();
    return nullptr;
  case Mutation::kCreate:
    _applyCreate();
    return nullptr;
  case Mutation::kMove:
    return _applyMove(resolutions);
  }
  return nullptr;
}

void MutationProcessor::_applyDeleteOrUpdate() {
  if (folder) {
    // An update is finished inside apply, which changes the shared record in place; only the 2 of
    // a delete leaves work, taking the record out of its parent.
    if (mutation->apply(folder) == 2) {
      if (!parentFolder) {
        viewLine(hxc::cerr, "Failed to find a parent folder for a delete folder mutation: " +
                                mutation->jsonString());
      } else if (int32_t const code = parentFolder->removeChild(folder); code != 0) {
        viewLine(hxc::cerr, "Failed to remove a deleted folder from its parent folder (error " +
                                hxc::String(code) + "): " + folder->jsonString());
      }
    }
  } else if (file) {
    if (mutation->apply(file) == 2) {
      if (!parentFolder) {
        viewLine(hxc::cerr, "Failed to find a parent folder for a delete file mutation (): " +
                                mutation->jsonString());
      } else if (int32_t const code = parentFolder->removeChild(file); code != 0) {
        viewLine(hxc::cerr, "Failed to remove a deleted file from its parent folder (error " +
                                hxc::String(code) + "): " + file->jsonString());
      }
    }
  } else if (project && mutation->apply(project) == 2) {
    // Only the identifier is noted, as the processor has no hold on the view's list of projects;
    // OptimisticView::projects leaves the project out at the end.
    deletedProjectPubId = project->pub_id;
  }
}

void MutationProcessor::_applyCreate() {
  if (!parentFolder) {
    viewLine(hxc::cerr, "Failed to find a parent folder for a create child mutation: " +
                            mutation->jsonString());
    return;
  }
  if (mutation->objectType == "folder") {
    // The call only builds the record; it shows in the view once addChild has accepted it. If
    // addChild refuses, the record is dropped and the pass goes on.
    auto [code, made, error] = mutation->doesCreateNewFolderUnderFolder(project, parentFolder);
    if (error) {
      viewLine(hxc::cerr, "Failed to create a folder from a mutation (" + error->message +
                              "): " + mutation->jsonString());
    } else if (made) {
      if (auto const added = parentFolder->addChild(made); added != kNameValid) {
        viewLine(hxc::cerr, "Failed to add new folder " + made->pub_id + " to its parent folder " +
                                parentFolder->pub_id + " (error " +
                                hxc::String(static_cast<int>(added)) +
                                ") while processing: " + mutation->jsonString());
      }
    }
    (void)code;
  } else if (mutation->objectType == "file") {
    auto [code, made, error] = mutation->doesCreateNewFileUnderFolder(project, parentFolder);
    if (error) {
      viewLine(hxc::cerr, "Failed to create a file from a mutation (" + error->message +
                              "): " + mutation->jsonString());
    } else if (made) {
      if (auto const added = parentFolder->addChild(made); added != kNameValid) {
        viewLine(hxc::cerr, "Failed to add new file " + made->pub_id + " to its parent folder " +
                                parentFolder->pub_id + " (error " +
                                hxc::String(static_cast<int>(added)) +
                                ") while processing: " + mutation->jsonString());
      }
    }
    (void)code;
  }
}

std::shared_ptr<hxc::BaseError<>> MutationProcessor::_applyMove(ResolutionMap const& resolutions) {
  hxc::String const json = mutation->jsonString();
  auto const found = mutation->requestParameters.find(Mutation::kParameterNameNewParentFolderPubId);
  std::shared_ptr<Folder> newParent;
  if (found == mutation->requestParameters.end()) {
    viewLine(hxc::cerr, "Failed to find new parent id in request parameters of mutation: " + json);
  } else {
    std::shared_ptr<hxc::BaseError<>> error;
    hxc::String const parentId = hxc::stringFromJSONObject(found->second, error);
    if (error) {
      viewLine(hxc::cerr,
               "Failed to extract new parent id from request parameters of mutation (error " +
                   error->message + "): " + json);
    } else {
      // The destination is looked up only in the project of the moved object, so a folder of
      // another project is not found and the move fails.
      auto [lookedUp, lookupError] = project->folderWithPubId(parentId);
      if (lookupError) {
        viewLine(hxc::cerr, "Error finding new parent folder with id " + parentId + " ('" +
                                lookupError->message + "') for move mutation: " + json);
      }
      newParent = lookedUp;
    }
  }
  if (!newParent) {
    return hxc::makeError("No new parent folder found for a move mutation: " + json);
  }
  hxc::String newName;
  mutation->stringParameter(Mutation::kParameterNameNewName, newName);
  if (mutation->objectType == "folder") {
    if (!folder) {
      viewLine(hxc::cerr, "No folder found for a move mutation: " + json);
      return nullptr;
    }
    // The parent comes from the view and not from the mutation, as earlier mutations of the same
    // pass may have moved the folder already.
    auto [currentParent, parentError] = project->parentOfFolderWithPubId(folder->pub_id);
    if (parentError || !currentParent) {
      // A folder without a parent in the view (the root) stays where it is.
      viewLine(hxc::cerr, "Error finding original parent folder (" +
                              (parentError ? parentError->message : hxc::String("no parent")) +
                              ") for move mutation: " + json);
      return nullptr;
    }
    // The new name is given before the add, so the new parent is checked for the name the
    // folder will carry, as the service and the cache's own check do.
    hxc::String const oldName = folder->name;
    if (newName.length() > 0) {
      folder->name = newName;
    }
    if (currentParent->pub_id != newParent->pub_id) {
      // Adding comes before removing: if the new parent refuses the folder, it is still in the old
      // one, and with the old name put back nothing has changed. The message is built after that,
      // so it gives the old name.
      if (auto const added = newParent->addChild(folder); added != kNameValid) {
        folder->name = oldName;
        return hxc::makeError("Failed to add moved folder " + folder->name +
                              " to its parent folder " + newParent->name + " (" + folder->pub_id +
                              " , error " + hxc::String(static_cast<int>(added)) +
                              ") while processing " + json);
      }
      if (int32_t const code = currentParent->removeChild(folder); code != 0) {
        return hxc::makeError("Failed to remove deleted folder " + folder->pub_id +
                              " from its original parent folder (error " + hxc::String(code) +
                              ") while processing: " + json);
      }
    }
    // The identifier changes last, because the lookups above go by the old one. The map already
    // holds the one after this move: an untagged "P1::F1::a" moved to "F2" as "b" becomes
    // "P1::F2::b", while a tagged one maps to itself and stays.
    if (auto const resolved = resolutions.find(folder->pub_id); resolved != resolutions.end()) {
      folder->pub_id = resolved->second;
    }
    return nullptr;
  }
  if (mutation->objectType == "file") {
    if (!file) {
      viewLine(hxc::cerr, "No file found for a move mutation: " + json);
      return nullptr;
    }
    auto [currentParent, parentError] = project->parentOfFileWithPubId(file->pub_id);
    // Here a missing parent is an error, unlike for folders, where the root properly has none.
    if (parentError || !currentParent) {
      return hxc::makeError("Error finding original parent folder (" +
                            (parentError ? parentError->message : hxc::String("no parent")) +
                            ") for move mutation: " + json);
    }
    // The new name is given before the add, so the new parent is checked for the name the
    // file will carry, as the service and the cache's own check do.
    hxc::String const oldName = file->name;
    if (newName.length() > 0) {
      file->name = newName;
    }
    if (currentParent->pub_id != newParent->pub_id) {
      if (auto const added = newParent->addChild(file); added != kNameValid) {
        file->name = oldName;
        return hxc::makeError("Failed to add moved file " + file->name + " to its parent folder " +
                              newParent->name + " (" + file->pub_id + " , error " +
                              hxc::String(static_cast<int>(added)) + ") while processing " + json);
      }
      if (int32_t const code = currentParent->removeChild(file); code != 0) {
        return hxc::makeError("Failed to remove deleted file " + file->pub_id +
                              " from its original parent folder (error " + hxc::String(code) +
                              ") while processing: " + json);
      }
    }
    if (auto const resolved = resolutions.find(file->pub_id); resolved != resolutions.end()) {
      file->pub_id = resolved->second;
    }
  }
  return nullptr;
}

void OptimisticView::reset(std::vector<std::shared_ptr<Project>> const& projects) {
  // Nothing may carry over from an earlier pass: a leftover resolution would make a create look
  // like a duplicate, and a set _stopped would silence the whole pass.
  _view.clear();
  _view.reserve(projects.size());
  _resolutions.clear();
  _deletedProjects.clear();
  _stopped = false;
  for (auto const& project : projects) {
    // Mutations change records in place, so they work on copies. A project that cannot be copied
    // is missing from the view, and mutations on it are then skipped with a line.
    auto [copied, error] = project->copy();
    if (error) {
      viewLine(hxc::cerr, "Failed to create a copy of the project for mutation: " + error->message);
      continue;
    }
    _view.push_back(copied);
  }
}

void OptimisticView::apply(std::shared_ptr<Mutation> const& queued) {
  if (_stopped) {
    return;
  }
  // Identifiers are rewritten below, and the queued mutation must keep its own, so all work is
  // done on a copy. Mutations must come in queue order, as each relies on the records and
  // resolutions left by those before it.
  auto [m, copyError] = queued->copy();
  if (copyError) {
    viewLine(hxc::cerr,
             "Failed to create a copy of mutation to apply to projects: " + queued->jsonString());
    return;
  }
  if (!m) {
    return;
  }
  auto& resolutions = _resolutions;
  // If an earlier mutation gave the object another identifier, this one is rewritten to it, in its
  // parameters too. For an entry that maps to itself nothing changes.
  if (auto const key = resolutions.find(m->objectPubId); key != resolutions.end()) {
    hxc::String const from = key->first;
    hxc::String const to = key->second;
    m->recursivelyUpdateOfflineIds(from, to);
  }
  hxc::String const x = m->objectPubId;
  if (Mutation::isStringOfflineId(x)) {
    auto const present = resolutions.find(x);
    // The map holds the offline objects alive at this point: a create enters one, a delete takes
    // it out. A create of a live one, or an update or move of an unknown one, means that the queue
    // contradicts itself, so the pass stops and keeps what it has built.
    if (m->type == Mutation::kCreate) {
      if (present != resolutions.end()) {
        viewLine(hxc::cerr, "A create mutation has an offline id " + x + " that's still alive.");
        _stopped = true;
        return;
      }
      resolutions[x] = x;
    } else if (m->type == Mutation::kDelete) {
      if (present != resolutions.end()) {
        resolutions.erase(present);
      }
    } else {
      if (present == resolutions.end()) {
        viewLine(
            hxc::cerr,
            hxc::String("An update/move mutation has an offline id with no previous resolution."));
        _stopped = true;
        return;
      }
      hxc::String const v = present->second;
      hxc::String const name = Mutation::objectNameFromOfflineId(v).first;
      if (m->type == Mutation::kMove) {
        // The map is changed before the mutation is applied, since _applyMove reads the new
        // identifier from it.
        hxc::String const next = m->nextOfflineIdAfterThis(v);
        if (next == v && !Mutation::isStringOfflineId(v)) {
          debugLine("Id resolution error: Bad offline id for mutation.");
        } else {
          resolutions[x] = next;
        }
      } else {
        hxc::String newName = name;
        m->stringParameter(Mutation::kParameterNameNewName, newName);
        if (newName != name) {
          resolutions[x] = m->nextOfflineIdAfterThis(v);
        }
      }
    }
  }
  // A new project has nothing to be applied to: it is made only online, and shows once the
  // service has answered with it.
  if (m->type == Mutation::kCreate && m->objectType == "project") {
    return;
  }
  auto [processor, error] = MutationProcessor::create(_view, m);
  if (error) {
    viewLine(hxc::cerr, "Error processing mutation data: " + error->message);
    return;
  }
  if (!processor.project) {
    viewLine(hxc::cerr, "Failed to find the project for mutation (1): " + m->jsonString());
    return;
  }
  auto const applyError = processor.apply(resolutions);
  // The deleted project stays in _view, so later mutations on it still find it; projects() filters
  // it out.
  if (processor.deletedProjectPubId.length() > 0) {
    _deletedProjects.push_back(processor.deletedProjectPubId);
  }
  // A failed mutation is skipped without stopping the pass, so one refused move does not hide the
  // changes queued after it.
  if (applyError) {
    viewLine(hxc::cerr, "Error applying mutation: " + applyError->message);
    return;
  }
  // The map is keyed by the identifier that later mutations will use, so the entry moves to the
  // new one: "P1::F1::a" to "P1::F2::b" becomes "P1::F2::b" to itself. Without this, the pass
  // would stop at the next update or move that names the new one.
  if (m->type == Mutation::kMove) {
    auto const entry = resolutions.find(m->objectPubId);
    // This is the normal case for an object with a service identifier, which gets no entry.
    if (entry == resolutions.end()) {
      debugLine("Mutation represents a move but no longer exists in the resolutions map: " +
                m->jsonString());
    } else {
      // The value is copied out first because erase makes the iterator invalid.
      hxc::String const v = entry->second;
      resolutions.erase(entry);
      resolutions[v] = v;
    }
  }
}

std::vector<std::shared_ptr<Project>> OptimisticView::projects() const {
  if (_stopped || _deletedProjects.empty()) {
    // A stopped pass removes no project (its deletions are not final).
    return _view;
  }
  std::vector<std::shared_ptr<Project>> kept;
  for (auto const& project : _view) {
    if (std::find(_deletedProjects.begin(), _deletedProjects.end(), project->pub_id) ==
        _deletedProjects.end()) {
      kept.push_back(project);
    }
  }
  return kept;
}

std::vector<std::shared_ptr<Project>> MutationQueue::projectsByApplyingMutations(
    std::vector<std::shared_ptr<Project>> const& projects) const {
  // The view is local and the queue is only read, so every call works out the result anew from the
  // given projects.
  OptimisticView view;
  view.reset(projects);
  for (auto const& mutation : _mutations) {
    view.apply(mutation);
    if (view.stopped()) {
      break;
    }
  }
  return view.projects();
}

} // namespace zdw
