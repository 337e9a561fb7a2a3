// zd::BuildScript and zd::BuildScriptManager: the global build-script library.
#include "core/texdist/BuildScript.h"

#include <algorithm>
#include <mutex>

#include "common/core/Streams.h"
#include "common/system/AppFolders.h"
#include "common/system/FileUtilities.h"
#include "common/system/SHA512.h"
#include "core/settings/LocalisationManager.h"

namespace zd {

// Builds the list of global build scripts from one folder on disk. A manager first replaces
// outdated shipped files, then turns what the folder holds into script objects, and installs the
// shipped set only when that scan finds nothing. Both defaultManager and createWithFolder go
// through create(), which fixes this order. The steps pass nothing to one another: each scan lists
// the folder afresh, so it sees what the step before deleted or copied.
hxc::String BuildScript::globalScriptsDirectory() {
  hxc::String const folder = hxc::applicationSupportDirectory().stringByAppendingPathComponent(hxc::String("BuildScripts"));
  (void)hxc::ensureFolderExists(folder);
  return folder;
}

void BuildScript::safeInit(hxc::String const& path) {
  _path = path;
  _name = path.lastPathComponent().stringByDeletingPathExtension();
  // A starting value only: loadGlobalBuildScriptLibrary replaces it with the localised tooltip.
  _description = _name;
}

BuildScriptManager::BuildScriptManager(hxc::String folder, ResourceLookup resources)
    : _folder(std::move(folder)), _resources(std::move(resources)) {}

std::shared_ptr<BuildScriptManager> BuildScriptManager::defaultManager() {
  static std::once_flag once;
  static std::shared_ptr<BuildScriptManager>* manager = nullptr;
  // Callers that arrive together wait here until the first has finished create(). The holder is
  // never deleted, so the manager stays usable while other statics are destroyed at exit.
  std::call_once(once, [] {
    manager = new std::shared_ptr<BuildScriptManager>(createWithFolder(
        BuildScript::globalScriptsDirectory(),
        [](hxc::String const& name) { return hxc::pathForResourceFile(hxc::String("BuildScripts/") + name); }));
  });
  return *manager;
}

std::shared_ptr<BuildScriptManager> BuildScriptManager::createWithFolder(hxc::String const& folder,
                                                                         ResourceLookup resources) {
  // The constructor is private, so std::make_shared could not reach it.
  std::shared_ptr<BuildScriptManager> manager(new BuildScriptManager(folder, std::move(resources)));
  manager->create();
  return manager;
}

std::vector<hxc::String> const& BuildScriptManager::preloadedScriptNames() {
  static std::vector<hxc::String> const names{hxc::String("ePub.zdbuild"), hxc::String("latexmk.zdbuild")};
  return names;
}

std::map<hxc::String, std::vector<hxc::String>> const& BuildScriptManager::earlierVersionDigests() {
  // No release has shipped other versions yet: each name waits for the digests of the copies a
  // release installs once a later release changes them.
  static std::map<hxc::String, std::vector<hxc::String>> const digests{
      {hxc::String("ConTeXt.zdbuild"), {}}, {hxc::String("Plain TeX.zdbuild"), {}}, {hxc::String("Sweave.zdbuild"), {}},
      {hxc::String("ePub.zdbuild"), {}},    {hxc::String("latexmk.zdbuild"), {}},
  };
  return digests;
}

void BuildScriptManager::create() {
  // Must precede the load, or the list could keep the path of a script deleted here.
  upgradeOldScripts();
  _scripts.clear();
  loadGlobalBuildScriptLibrary();
  // One file of the user's own is enough to keep the shipped scripts out; emptying the folder
  // brings them back at the next creation.
  if (_scripts.empty()) {
    populateGlobalScriptsDirectory();
    loadGlobalBuildScriptLibrary();
  }
}

void BuildScriptManager::upgradeOldScripts() {
  auto const [entries, error] = hxc::contentsOfDirectoryAtPath(_folder);
  auto const& digests = earlierVersionDigests();
  auto const& preloaded = preloadedScriptNames();
  for (hxc::String const& entry : entries) {
    hxc::String const name = entry.lastPathComponent();
    auto const known = digests.find(name);
    // A name with an empty digest list is skipped before its file is hashed, so that file stays as
    // it is.
    if (known == digests.end() || known->second.empty()) {
      continue;
    }
    auto const [digest, digestError] = hxc::sha512FromPath(entry);
    if (digestError) {
      continue;
    }
    // Only an exact copy of a shipped version matches; a script the user has edited has another
    // digest and is kept.
    if (std::find(known->second.begin(), known->second.end(), digest) != known->second.end()) {
      (void)hxc::deletePath(entry);
      // A name that has digests but is no longer preloaded, as "Sweave.zdbuild" would be, is
      // removed without a successor.
      if (std::find(preloaded.begin(), preloaded.end(), name) != preloaded.end()) {
        populatePreloadedScript(name);
      }
    }
  }
}

void BuildScriptManager::loadGlobalBuildScriptLibrary() {
  auto const [entries, error] = hxc::contentsOfDirectoryAtPath(_folder);
  std::vector<std::shared_ptr<BuildScript>> scripts;
  for (hxc::String const& entry : entries) {
    hxc::String const name = entry.lastPathComponent();
    if (name == hxc::String(".") || name == hxc::String("..") || !hxc::fileExistsAtPath(entry)) {
      continue;
    }
    auto script = std::make_shared<BuildScript>();
    script->safeInit(entry);
    // The tooltip shows the file name with its extension ("latexmk.zdbuild"), unlike name(), which
    // gives "latexmk".
    script->setDescription(GLM()->typesetViaGlobalZdbuildTooltip().stringByReplacingFirstOccurence(hxc::String("%@"), name));
    scripts.push_back(std::move(script));
  }
  std::sort(scripts.begin(), scripts.end(),
            [](std::shared_ptr<BuildScript> const& a, std::shared_ptr<BuildScript> const& b) { return a->path() < b->path(); });
  // The list is built aside and replaces the old one whole, so loading twice does not double the
  // entries.
  _scripts = std::move(scripts);
}

void BuildScriptManager::populateGlobalScriptsDirectory() {
  auto const [entries, error] = hxc::contentsOfDirectoryAtPath(_folder);
  for (hxc::String const& name : preloadedScriptNames()) {
    // A file already there under a shipped name is left alone, whatever it contains.
    bool const present = std::any_of(entries.begin(), entries.end(),
                                     [&name](hxc::String const& entry) { return entry.lastPathComponent() == name; });
    if (!present) {
      populatePreloadedScript(name);
    }
  }
}

void BuildScriptManager::populatePreloadedScript(hxc::String const& name) {
  hxc::String const resource = _resources ? _resources(name) : hxc::String();
  // An unset lookup and an unknown name both end here as an empty path; the name is logged and the
  // caller goes on with the next.
  if (resource.length() == 0) {
    hxc::cerr << "BuildScriptManager::populatePreloadedScript: unable to find preloaded script: " << name << "\n";
    return;
  }
  (void)hxc::copyPath(resource, _folder.stringByAppendingPathComponent(name));
}

} // namespace zd
