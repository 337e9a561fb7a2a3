// The project store of the loopback web service (LoopbackWebService.h): the user's projects,
// folders, files and collaborations in memory, and the verbs that mutations use. Each applied
// change is remembered under its client mutation id: a request that carries an id already seen
// is answered with the first answer's echo and applies nothing, as the real service does.
//
// Every method may be called from any thread (one mutex).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "web/Project.h"

namespace zdw::test {

class LoopbackProjectStore {
public:
  struct Outcome {
    bool ok = false;
    std::string errorType;    // when not ok
    std::string errorMessage; // when not ok
    std::string echo;         // the mutation's echo (JSON), when ok
    bool applied = false;     // false for a repeated client mutation id
  };

  explicit LoopbackProjectStore(std::string userPubId, int64_t userId);

  // One request of a mutation: method ("POST", "DELETE", "PUT", "MOVE"), verb path text
  // ("projects", "folders", "files", "collaborations") and the parameters as texts.
  Outcome apply(std::string const& method, std::string const& verb,
                std::map<std::string, std::string> const& parameters);

  // The JSON array of every project.
  [[nodiscard]] std::string projectsJSON();
  // Copies of the projects.
  [[nodiscard]] std::vector<std::shared_ptr<Project>> projects();
  // Adds a project with a root folder and a root file "main.tex"; its pub id.
  std::string addProject(std::string const& title);
  // How many changes were applied (repeats not counted), and how many requests repeated one.
  [[nodiscard]] int64_t appliedCount();
  [[nodiscard]] int64_t repeatedCount();

private:
  Outcome _apply(std::string const& method, std::string const& verb,
                 std::map<std::string, std::string> const& parameters);
  std::shared_ptr<Project> _project(std::string const& pubId);
  // The project and folder holding the folder / file with that pub id.
  std::pair<std::shared_ptr<Project>, std::shared_ptr<Folder>>
  _folderOwner(std::string const& pubId);
  std::pair<std::shared_ptr<Project>, std::shared_ptr<Folder>> _fileOwner(std::string const& pubId);
  std::string _addProject(std::string const& title, std::string const& description, bool isPublic,
                          std::string const& rootFileName);

  std::string const _userPubId;
  int64_t const _userId;
  std::mutex _mutex;
  int64_t _nextId = 1000;                             // guarded by _mutex
  std::vector<std::shared_ptr<Project>> _projects;    // guarded by _mutex
  std::map<std::string, std::string> _echoByClientId; // guarded by _mutex
  int64_t _applied = 0;                               // guarded by _mutex
  int64_t _repeated = 0;                              // guarded by _mutex
};

} // namespace zdw::test
