// zd::BuildScript and zd::BuildScriptManager: the user's shell scripts that typeset a project in
// place of the standard chain ("zdbuild" files). Global scripts live in the "BuildScripts"
// folder of the application-support folder; the manager lists them once, at creation, after
// replacing untouched copies of earlier shipped scripts and installing the shipped ones
// ("ePub.zdbuild", "latexmk.zdbuild") into an empty folder.
//
// Threads: the manager is made once under a once-flag; afterwards its list is only read.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "common/core/String.h"

namespace zd {

class BuildScript : public std::enable_shared_from_this<BuildScript> {
public:
  // The global scripts' folder, made when missing (a failure to make it is ignored).
  [[nodiscard]] static hxc::String globalScriptsDirectory();
  // Name: the file name without its extension; description: the name.
  void safeInit(hxc::String const& path);
  [[nodiscard]] hxc::String path() const { return _path; }
  [[nodiscard]] hxc::String name() const { return _name; }
  [[nodiscard]] hxc::String description() const { return _description; }
  void setDescription(hxc::String const& description) { _description = description; }

private:
  hxc::String _path;
  hxc::String _name;
  hxc::String _description;
};

class BuildScriptManager : public std::enable_shared_from_this<BuildScriptManager> {
public:
  using ResourceLookup = std::function<hxc::String(hxc::String const& name)>;

  [[nodiscard]] static std::shared_ptr<BuildScriptManager> defaultManager();
  // A manager over another folder and resource lookup (tests); creation steps already run.
  [[nodiscard]] static std::shared_ptr<BuildScriptManager> createWithFolder(hxc::String const& folder,
                                                                            ResourceLookup resources);

  // Ascending by path.
  [[nodiscard]] std::vector<std::shared_ptr<BuildScript>> const& globalBuildScripts() const { return _scripts; }

  [[nodiscard]] static std::vector<hxc::String> const& preloadedScriptNames();
  // File name to SHA-512 digests of the copies earlier releases installed.
  [[nodiscard]] static std::map<hxc::String, std::vector<hxc::String>> const& earlierVersionDigests();

  void upgradeOldScripts();
  void loadGlobalBuildScriptLibrary();
  void populateGlobalScriptsDirectory();
  void populatePreloadedScript(hxc::String const& name);

private:
  BuildScriptManager(hxc::String folder, ResourceLookup resources);
  void create();

  hxc::String const _folder;
  ResourceLookup const _resources;
  std::vector<std::shared_ptr<BuildScript>> _scripts;
};

} // namespace zd
