// The per-project consent to run a project's build script and shell escape.
#include "core/typeset/TypesetConsentStore.h"

#include "common/core/JSONFiles.h"
#include "common/core/JSONObject.h"
#include "common/system/FileUtilities.h"
#include "core/typeset/LocalTypesetJob.h"

namespace zd {

// Holds one Entry per project in memory and mirrors the whole map to a JSON file. init sets the
// path and fills the map, so it comes before the queries and the record methods. Each record
// method changes one field of an entry under the mutex and has _save write out all entries. The
// queries answer from memory, except that a build script is hashed afresh each time and compared
// with the stored hash.
std::shared_ptr<hxc::BaseError<>> TypesetConsentStore::init(hxc::String const& path) {
  std::lock_guard<std::mutex> lock(_mutex);
  _path = path;
  // Cleared ahead of the early returns, so a repeated init keeps no consent from the earlier path.
  _entries.clear();
  if (!hxc::fileExistsAtPath(path)) {
    return nullptr;
  }
  auto [tree, error] = hxc::parseJsonFromPath(path);
  if (error) {
    return error;
  }
  auto dictionary = std::dynamic_pointer_cast<hxc::JSONDictionary>(tree);
  if (!dictionary) {
    return hxc::makeError(hxc::String("TypesetConsentStore::init: not a dictionary: ") + path);
  }
  for (auto const& [project, value] : dictionary->members) {
    auto record = std::dynamic_pointer_cast<hxc::JSONDictionary>(value);
    // One malformed record costs only its own project the consent; the others still load. The next
    // save leaves it out of the file.
    if (!record) {
      continue;
    }
    Entry entry;
    // A key that is absent or of another JSON type fails the cast and leaves the Entry default,
    // which means no consent.
    if (auto hash = std::dynamic_pointer_cast<hxc::JSONString>(record->members["build_script_sha512"])) {
      entry.buildScriptHash = hash->value;
    }
    if (auto shell = std::dynamic_pointer_cast<hxc::JSONBoolean>(record->members["shell_escape"])) {
      entry.shellEscape = shell->value;
    }
    if (auto unconfined = std::dynamic_pointer_cast<hxc::JSONBoolean>(record->members["unconfined_runs"])) {
      entry.unconfinedRuns = unconfined->value;
    }
    _entries[project] = entry;
  }
  return nullptr;
}

bool TypesetConsentStore::hasBuildScriptConsent(hxc::String const& project, hxc::String const& scriptPath,
                                                bool openedFromCloudOrURL) {
  return consentedBuildScriptHash(project, scriptPath, openedFromCloudOrURL).length() > 0;
}

hxc::String TypesetConsentStore::consentedBuildScriptHash(hxc::String const& project, hxc::String const& scriptPath,
                                                          bool openedFromCloudOrURL) {
  if (openedFromCloudOrURL || project.length() == 0 || !hxc::fileExistsAtPath(scriptPath)) {
    return hxc::String();
  }
  // Hashed before the lock is taken, so other threads don't wait on the mutex while the file is
  // read.
  hxc::String const hash = generateTypesetHashFromPath(scriptPath);
  std::lock_guard<std::mutex> lock(_mutex);
  auto found = _entries.find(project);
  // A project that agreed only to shell escape has an entry with an empty buildScriptHash, which
  // must not count as a match. The unreadable-file marker is excluded too, since two failed reads
  // would compare equal.
  bool const holds = found != _entries.end() && found->second.buildScriptHash.length() > 0 &&
                     hash != typesetHashOfUnreadableFile() && found->second.buildScriptHash == hash;
  return holds ? hash : hxc::String();
}

std::shared_ptr<hxc::BaseError<>> TypesetConsentStore::recordBuildScriptConsent(hxc::String const& project,
                                                                               hxc::String const& scriptPath) {
  hxc::String const hash = generateTypesetHashFromPath(scriptPath);
  if (hash.length() == 0 || hash == typesetHashOfUnreadableFile()) {
    return hxc::makeError(hxc::String("TypesetConsentStore: cannot read the build script ") + scriptPath);
  }
  std::lock_guard<std::mutex> lock(_mutex);
  // Creates the entry if the project has none, with both flags false; an existing entry keeps its
  // flags.
  _entries[project].buildScriptHash = hash;
  return _save();
}

bool TypesetConsentStore::hasShellEscapeConsent(hxc::String const& project, bool openedFromCloudOrURL) {
  if (openedFromCloudOrURL || project.length() == 0) {
    return false;
  }
  std::lock_guard<std::mutex> lock(_mutex);
  auto found = _entries.find(project);
  return found != _entries.end() && found->second.shellEscape;
}

std::shared_ptr<hxc::BaseError<>> TypesetConsentStore::recordShellEscapeConsent(hxc::String const& project,
                                                                               bool consent) {
  std::lock_guard<std::mutex> lock(_mutex);
  // Passing false withdraws the consent but keeps the entry, and with it any script hash.
  _entries[project].shellEscape = consent;
  return _save();
}

bool TypesetConsentStore::hasUnconfinedRunConsent(hxc::String const& project, bool openedFromCloudOrURL) {
  if (openedFromCloudOrURL || project.length() == 0) {
    return false;
  }
  std::lock_guard<std::mutex> lock(_mutex);
  auto found = _entries.find(project);
  return found != _entries.end() && found->second.unconfinedRuns;
}

std::shared_ptr<hxc::BaseError<>> TypesetConsentStore::recordUnconfinedRunConsent(hxc::String const& project,
                                                                                 bool consent) {
  std::lock_guard<std::mutex> lock(_mutex);
  _entries[project].unconfinedRuns = consent;
  return _save();
}

// Takes no lock itself: the caller must already hold _mutex, which is not recursive, so locking
// here again would deadlock.
std::shared_ptr<hxc::BaseError<>> TypesetConsentStore::_save() {
  if (_path.length() == 0) {
    return nullptr; // an in-memory store
  }
  auto root = std::make_shared<hxc::JSONDictionary>();
  for (auto const& [project, entry] : _entries) {
    auto record = std::make_shared<hxc::JSONDictionary>();
    record->members["build_script_sha512"] = std::make_shared<hxc::JSONString>(entry.buildScriptHash);
    record->members["shell_escape"] = std::make_shared<hxc::JSONBoolean>(entry.shellEscape);
    // Written only when true; init reads a missing key back as false, so the round trip loses
    // nothing.
    if (entry.unconfinedRuns) {
      record->members["unconfined_runs"] = std::make_shared<hxc::JSONBoolean>(true);
    }
    root->members[project] = record;
  }
  auto [text, error] = hxc::jsonObjectToString(root);
  if (error) {
    return error;
  }
  return hxc::writeStringAtomicallyToPath(text, _path);
}

} // namespace zd
