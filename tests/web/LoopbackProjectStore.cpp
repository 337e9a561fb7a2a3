// The project store of LoopbackProjectStore.h.
#include "tests/web/LoopbackProjectStore.h"

#include <algorithm>

#include "common/core/JSONObject.h"

namespace zdw::test {

namespace {

// Keeps a tree of projects in memory and answers each change request with an Outcome holding
// either an echo in JSON or an error. A request enters through apply, which takes the lock and
// looks for a repeated client id, then goes to _apply, which picks the change by verb and method.
// New items draw their numbers from one counter, so no two share an id. The methods with a leading
// underscore expect _mutex to be held already; it is not recursive, so they must not call the
// public ones.
std::string storeQuoted(std::string const& text) {
  std::string json = "\"";
  for (char const byte : text) {
    if (byte == '"' || byte == '\\') {
      json += '\\';
    }
    json += byte;
  }
  return json + "\"";
}

// Builds the echo that apply stores for repeats. The values are quoted here, so callers pass plain
// text; request_parameters and updated_fields are always empty.
std::string storeEcho(std::string const& verb, std::string const& type,
                      std::string const& objectType, std::string const& objectPubId,
                      std::string const& parentType, std::string const& parentPubId) {
  return "{\"verb\": " + storeQuoted(verb) + ", \"type\": " + storeQuoted(type) +
         ", \"object_type\": " + storeQuoted(objectType) +
         ", \"object_pub_id\": " + storeQuoted(objectPubId) +
         ", \"parent_type\": " + storeQuoted(parentType) +
         ", \"parent_pub_id\": " + storeQuoted(parentPubId) +
         ", \"request_parameters\": {}, \"updated_fields\": []}";
}

// Leaves ok false, so apply neither counts the request nor remembers its client id: a retry with
// the same id is tried afresh.
LoopbackProjectStore::Outcome storeRefusal(std::string const& type, std::string const& message) {
  LoopbackProjectStore::Outcome outcome;
  outcome.errorType = type;
  outcome.errorMessage = message;
  return outcome;
}

LoopbackProjectStore::Outcome storeSuccess(std::string echo) {
  LoopbackProjectStore::Outcome outcome;
  outcome.ok = true;
  outcome.applied = true;
  outcome.echo = std::move(echo);
  return outcome;
}

// An absent parameter and an empty one both give an empty text; code that must tell them apart
// asks parameters.count.
std::string storeValue(std::map<std::string, std::string> const& parameters, char const* name) {
  auto const found = parameters.find(name);
  return found == parameters.end() ? std::string() : found->second;
}

} // namespace

LoopbackProjectStore::LoopbackProjectStore(std::string userPubId, int64_t userId)
    : _userPubId(std::move(userPubId)), _userId(userId) {}

// Goes around apply, so a project added this way is not counted as an applied change and has no
// client id.
std::string LoopbackProjectStore::addProject(std::string const& title) {
  std::lock_guard<std::mutex> lock(_mutex);
  return _addProject(title, "", false, "main.tex");
}

// Numbers the project, its root folder and its root file in that order. In a fresh store the first
// project is "p1000", its folder "d1001" and its file "f1002" with the key "key1002"; the next
// project is then "p1003".
std::string LoopbackProjectStore::_addProject(std::string const& title,
                                              std::string const& description, bool isPublic,
                                              std::string const& rootFileName) {
  auto project = std::make_shared<Project>();
  project->id = _nextId++;
  project->pub_id = hxc::String("p" + std::to_string(project->id));
  project->owner = _userId;
  // Derived from the id, not from the clock, so the dates are the same in each run and later
  // projects have later ones.
  project->date_created = 1700000000 + project->id;
  project->title = hxc::String(title);
  project->description = hxc::String(description);
  project->is_public = isPublic;
  project->contents = std::make_shared<Folder>();
  project->contents->id = _nextId++;
  project->contents->pub_id = hxc::String("d" + std::to_string(project->contents->id));
  project->contents->project = project->id;
  // Without a root file name the project holds just its empty root folder, and no id is spent on a
  // file.
  if (!rootFileName.empty()) {
    auto root = std::make_shared<File>();
    root->id = _nextId++;
    root->pub_id = hxc::String("f" + std::to_string(root->id));
    root->project = project->id;
    root->folder = project->contents->id;
    root->name = hxc::String(rootFileName);
    root->access_key = hxc::String("key" + std::to_string(root->id));
    root->root = true;
    project->contents->files.push_back(root);
  }
  _projects.push_back(project);
  return project->pub_id.getStdString();
}

int64_t LoopbackProjectStore::appliedCount() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _applied;
}

int64_t LoopbackProjectStore::repeatedCount() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _repeated;
}

std::string LoopbackProjectStore::projectsJSON() {
  std::lock_guard<std::mutex> lock(_mutex);
  std::string json = "[";
  for (size_t index = 0; index < _projects.size(); ++index) {
    json += (index ? ", " : "") + _projects[index]->jsonString().getStdString();
  }
  return json + "]";
}

// Copies are handed out because the stored projects may change under the lock as soon as this
// returns.
std::vector<std::shared_ptr<Project>> LoopbackProjectStore::projects() {
  std::lock_guard<std::mutex> lock(_mutex);
  std::vector<std::shared_ptr<Project>> copies;
  for (auto const& project : _projects) {
    copies.push_back(project->copy().first);
  }
  return copies;
}

// The result is the stored object itself, so changes made through it change the store; null when
// no project has the id.
std::shared_ptr<Project> LoopbackProjectStore::_project(std::string const& pubId) {
  for (auto const& project : _projects) {
    if (project->pub_id == pubId.c_str()) {
      return project;
    }
  }
  return nullptr;
}

// Searches project after project, since a folder request names no project. Both halves are null
// when nothing matches, so callers need to test only the first.
std::pair<std::shared_ptr<Project>, std::shared_ptr<Folder>>
LoopbackProjectStore::_folderOwner(std::string const& pubId) {
  for (auto const& project : _projects) {
    if (auto parent = project->parentOfFolderWithPubId(hxc::String(pubId)).first) {
      return {project, parent};
    }
  }
  return {nullptr, nullptr};
}

std::pair<std::shared_ptr<Project>, std::shared_ptr<Folder>>
LoopbackProjectStore::_fileOwner(std::string const& pubId) {
  for (auto const& project : _projects) {
    if (auto parent = project->parentOfFileWithPubId(hxc::String(pubId)).first) {
      return {project, parent};
    }
  }
  return {nullptr, nullptr};
}

// The lock is held over the lookup, the change and the recording, so two requests with the same
// client id cannot both be applied.
LoopbackProjectStore::Outcome
LoopbackProjectStore::apply(std::string const& method, std::string const& verb,
                            std::map<std::string, std::string> const& parameters) {
  std::lock_guard<std::mutex> lock(_mutex);
  std::string const clientId = storeValue(parameters, "client_mutation_id");
  if (!clientId.empty()) {
    // The client id alone decides: method, verb and parameters are not compared with those of the
    // first request. Requests without an id skip this and are applied each time.
    if (auto const seen = _echoByClientId.find(clientId); seen != _echoByClientId.end()) {
      ++_repeated;
      Outcome outcome;
      outcome.ok = true;
      // applied keeps its default of false, which tells the caller that this is a repeat.
      outcome.echo = seen->second;
      return outcome;
    }
  }
  Outcome outcome = _apply(method, verb, parameters);
  if (outcome.ok) {
    ++_applied;
    if (!clientId.empty()) {
      _echoByClientId[clientId] = outcome.echo;
    }
  }
  return outcome;
}

LoopbackProjectStore::Outcome
LoopbackProjectStore::_apply(std::string const& method, std::string const& verb,
                             std::map<std::string, std::string> const& parameters) {
  auto value = [&parameters](char const* name) { return storeValue(parameters, name); };
  hxc::String const pubId(value("pub_id"));
  if (verb == "projects") {
    if (method == "POST") {
      // Only the exact text "true" makes a project public. An absent root_file_name gives a
      // project without a root file.
      std::string const made = _addProject(value("title"), value("description"),
                                           value("is_public") == "true", value("root_file_name"));
      return storeSuccess(storeEcho(verb, "create", "project", made, "user", _userPubId));
    }
    // The project is looked up before the method is checked, so an unknown id is answered with
    // not_found whatever the method.
    auto project = _project(value("pub_id"));
    if (!project) {
      return storeRefusal("not_found", "No such project.");
    }
    if (method == "DELETE") {
      // The find cannot miss: the pointer came from this same list under the same lock.
      _projects.erase(std::find(_projects.begin(), _projects.end(), project));
      return storeSuccess(storeEcho(verb, "delete", "project", value("pub_id"), "user", ""));
    }
    if (method == "PUT") {
      // Tests for presence, not for content: an empty title that was sent clears the old one,
      // while a title not sent leaves it as it is.
      if (parameters.count("title")) {
        project->title = hxc::String(value("title"));
      }
      if (parameters.count("description")) {
        project->description = hxc::String(value("description"));
      }
      return storeSuccess(storeEcho(verb, "update", "project", value("pub_id"), "user", ""));
    }
  } else if (verb == "folders" || verb == "files") {
    bool const folders = verb == "folders";
    std::string const kind = folders ? "folder" : "file";
    if (method == "POST") {
      auto project = _project(value("project_pub_id"));
      if (!project) {
        return storeRefusal("not_found", "No such project.");
      }
      hxc::String const path(value("abs_path"));
      auto const components = path.pathComponents();
      if (components.empty()) {
        return storeRefusal("bad_request", "The path is blank.");
      }
      // The last component names the new item and the others name its parent: "a", "b", "c.tex"
      // puts "c.tex" into "a/b". The blank check above must come first, as end() - 1 needs at
      // least one component.
      std::vector<hxc::String> const parentComponents(components.begin(), components.end() - 1);
      auto parent =
          parentComponents.empty()
              ? project->contents
              : project
                    ->folderAtPath(hxc::stringByJoiningStrings(parentComponents, hxc::String("/")))
                    .first;
      // Missing parent folders are not created along the way; the request is refused.
      if (!parent) {
        return storeRefusal("not_found", "No parent folder at " + path.getStdString() + ".");
      }
      // Taken before the name is checked, so a refused item leaves a gap: if 1005 is refused, the
      // next item gets 1006.
      int64_t const id = _nextId++;
      std::string const made = (folders ? "d" : "f") + std::to_string(id);
      ENameValidationResult added;
      if (folders) {
        auto folder = std::make_shared<Folder>();
        folder->id = id;
        folder->pub_id = hxc::String(made);
        folder->project = project->id;
        folder->parent = parent->id;
        folder->name = components.back();
        added = parent->addChild(folder);
      } else {
        auto file = std::make_shared<File>();
        file->id = id;
        file->pub_id = hxc::String(made);
        file->project = project->id;
        file->folder = parent->id;
        file->name = components.back();
        file->asset = hxc::String(value("asset_hash"));
        // atoll gives 0 for an absent or non-numeric original_id.
        file->original_id = std::atoll(value("original_id").c_str());
        file->type = File::TypeFromString(hxc::String(value("file_type")));
        file->access_key = hxc::String("key" + std::to_string(id));
        added = parent->addChild(file);
      }
      // Whatever result other than kNameValid addChild gives, the answer is name_taken.
      if (added != kNameValid) {
        return storeRefusal("name_taken", "An item named " + components.back().getStdString() +
                                              " exists already.");
      }
      return storeSuccess(
          storeEcho(verb, "create", kind, made, "project", value("project_pub_id")));
    }
    // parent is the folder that now holds the item; both DELETE and MOVE take the item out of it.
    auto [project, parent] = folders ? _folderOwner(value("pub_id")) : _fileOwner(value("pub_id"));
    if (!project) {
      return storeRefusal("not_found", "No such " + kind + ".");
    }
    if (method == "DELETE") {
      if (folders) {
        parent->removeChild(project->folderWithPubId(pubId).first);
      } else {
        parent->removeChild(project->fileWithPubId(pubId).first);
      }
      return storeSuccess(
          storeEcho(verb, "delete", kind, value("pub_id"), folders ? "project" : "folder", ""));
    }
    // Files only: a PUT for a folder falls through to the refusal at the end.
    if (method == "PUT" && !folders) {
      auto file = project->fileWithPubId(pubId).first;
      // An empty name keeps the old one.
      if (parameters.count("name") && !value("name").empty()) {
        file->name = hxc::String(value("name"));
      }
      file->asset = hxc::String(value("asset_hash"));
      return storeSuccess(storeEcho(verb, "update", kind, value("pub_id"), "folder", ""));
    }
    if (method == "MOVE") {
      // The target is sought in the item's own project, so a move cannot cross into another
      // project.
      auto newParent =
          project->folderWithPubId(hxc::String(value("new_parent_folder_pub_id"))).first;
      if (!newParent) {
        return storeRefusal("not_found", "No such new parent folder.");
      }
      hxc::String const newName(value("new_name"));
      if (folders) {
        auto folder = project->folderWithPubId(pubId).first;
        // Without a new_name the folder keeps its name, which must still be free in the target.
        hxc::String const name = newName.length() ? newName : folder->name;
        // Checked before anything is taken out, so a refused move leaves the tree as it was.
        if (newParent->validateNameForNewChildItem(name) == kNameTaken) {
          return storeRefusal("name_taken", "The name is taken.");
        }
        // The local folder pointer keeps the object alive between leaving the old parent and
        // joining the new one. Its parent id must change along with the lists, or the two would
        // disagree.
        parent->removeChild(folder);
        folder->name = name;
        folder->parent = newParent->id;
        newParent->folders.push_back(folder);
      } else {
        auto file = project->fileWithPubId(pubId).first;
        hxc::String const name = newName.length() ? newName : file->name;
        if (newParent->validateNameForNewChildItem(name) == kNameTaken) {
          return storeRefusal("name_taken", "The name is taken.");
        }
        parent->removeChild(file);
        file->name = name;
        // A file records its holder in folder, where a folder uses parent.
        file->folder = newParent->id;
        newParent->files.push_back(file);
      }
      return storeSuccess(storeEcho(verb, "move", kind, value("pub_id"), "folder",
                                    value("new_parent_folder_pub_id")));
    }
  } else if (verb == "collaborations") {
    if (method == "POST") {
      auto project = _project(value("project_pub_id"));
      if (!project) {
        return storeRefusal("not_found", "No such project.");
      }
      // The handle is not compared with existing entries, so the same one sent twice makes two
      // collaborations with their own ids.
      auto collaboration = std::make_shared<Collaboration>();
      collaboration->id = _nextId++;
      collaboration->pub_id = hxc::String("c" + std::to_string(collaboration->id));
      collaboration->project = project->id;
      collaboration->collaborator_username = hxc::String(value("collaborator_handle"));
      project->collaborations.push_back(collaboration);
      return storeSuccess(storeEcho(verb, "create", "collaboration",
                                    collaboration->pub_id.getStdString(), "project",
                                    value("project_pub_id")));
    }
    if (method == "DELETE") {
      // The request carries only the collaboration's id, so the projects are searched in turn.
      for (auto const& project : _projects) {
        auto& list = project->collaborations;
        auto const found = std::find_if(list.begin(), list.end(), [&pubId](auto const& entry) {
          return entry->pub_id == pubId;
        });
        if (found != list.end()) {
          // Erasing invalidates iterators into the list; the return right after it means none is
          // used again.
          list.erase(found);
          return storeSuccess(
              storeEcho(verb, "delete", "collaboration", value("pub_id"), "project", ""));
        }
      }
      return storeRefusal("not_found", "No such collaboration.");
    }
  }
  // Reached by an unknown verb and by a known verb with a method it does not handle, such as PUT
  // on collaborations.
  return storeRefusal("bad_request", "Unknown request " + method + " " + verb + ".");
}

} // namespace zdw::test
