/*
 * Builds the snippet library from a folder and seeds that folder with the built-in files when it
 * yields nothing. sharedManager supplies the user's folder, the resource folder and the encoding
 * from the settings, and managerForFolder then loads, populates if needed and loads again.
 * Snippets sit in one vector in load order, and their tags come from a counter that lives as long
 * as the manager.
 */
#include "core/libraries/SnippetManager.h"

#include <mutex>
#include <set>
#include <string>

#include "common/core/Streams.h"
#include "common/system/AppFolders.h"
#include "common/system/FileUtilities.h"
#include "core/settings/Settings.h"

namespace zd {

std::vector<char const*> const& SnippetManager::builtInSnippetNames() {
  static std::vector<char const*> const names = {
      "Bold.snippet",     "Italic.snippet",   "Typewriter.snippet",  "Tabular.snippet",
      "Itemize.snippet",  "Description.snippet", "Enumerate.snippet", "Matrix.snippet",
      "Quotation.snippet", "Verbatim.snippet", "Equation.snippet",   "Displaymath.snippet",
      "Figure.snippet",   "Floating Table.snippet", "Preamble.snippet"};
  return names;
}

hxc::String SnippetManager::snippetsRoot() {
  static std::once_flag once;
  // The string is allocated and never freed, so it outlives the destruction of static objects at
  // exit; callers receive a copy.
  static hxc::String* root = nullptr;
  std::call_once(once, [] {
    root = new hxc::String(hxc::applicationSupportDirectory().stringByAppendingPathComponent("Snippets"));
    (void)hxc::ensureFolderExists(*root);
  });
  return *root;
}

std::shared_ptr<SnippetManager> SnippetManager::sharedManager() {
  static std::once_flag once;
  static std::shared_ptr<SnippetManager> manager;
  std::call_once(once, [] {
    // The encoding is read from the settings at this moment only, so a later change there does not
    // reach the library already built.
    manager = managerForFolder(snippetsRoot(), hxc::pathForResourceFolder("Snippets"),
                               Settings::sharedSettings()->extendedEncoding());
  });
  return manager;
}

void SnippetManager::populateSnippetsRoot() { populateFolder(snippetsRoot(), hxc::pathForResourceFolder("Snippets")); }

void SnippetManager::populateFolder(hxc::String const& folder, hxc::String const& builtInFolder) {
  // Names are compared in lower case on both sides: an existing "bold.snippet" keeps
  // "Bold.snippet" from being copied beside it.
  std::set<std::string> present;
  for (hxc::String const& entry : hxc::contentsOfDirectoryAtPath(folder).first) {
    present.insert(entry.lastPathComponent().lowercase().getStdString());
  }
  if (builtInFolder.length() == 0) {
    return;
  }
  for (char const* name : builtInSnippetNames()) {
    if (present.count(hxc::String(name).lowercase().getStdString()) != 0) {
      continue;
    }
    hxc::String const source = builtInFolder.stringByAppendingPathComponent(name);
    if (hxc::fileExistsAtPath(source)) {
      (void)hxc::copyPath(source, folder.stringByAppendingPathComponent(name));
    }
  }
}

std::shared_ptr<SnippetManager> SnippetManager::managerForFolder(hxc::String const& folder,
                                                                 hxc::String const& builtInFolder,
                                                                 hxc::PlatformEncoding encoding) {
  auto manager = std::make_shared<SnippetManager>();
  manager->_folder = folder;
  manager->_encoding = encoding;
  manager->loadSnippetLibrary();
  // Tests for parsed snippets, not for files: a folder holding only unreadable ones is populated
  // too. The first load tagged nothing in that case, so numbering still starts at 1 on the second.
  if (manager->_snippets.empty()) {
    populateFolder(folder, builtInFolder);
    manager->loadSnippetLibrary();
  }
  return manager;
}

void SnippetManager::loadSnippetLibrary() {
  // Appends without clearing, so calling this on a filled library would list the same files again
  // under new tags.
  for (hxc::String const& entry : hxc::contentsOfDirectoryAtPath(_folder).first) {
    if (hxc::folderExistsAtPath(entry)) {
      continue;
    }
    if (auto snippet = Snippet::snippetWithPath(entry, _encoding)) {
      // The counter moves only on success, so a file that fails to parse leaves no gap: good, bad,
      // good gives tags 1 and 2.
      snippet->setTag(_nextTag++);
      _snippets.push_back(snippet);
    } else {
      hxc::cerr << "ZDSnippetManager: error parsing snippet file " << entry << "\n" << std::flush;
    }
  }
}

std::shared_ptr<Snippet> SnippetManager::snippetWithTag(int64_t tag) const {
  for (auto const& snippet : _snippets) {
    if (snippet->tag() == tag) {
      return snippet;
    }
  }
  return nullptr;
}

} // namespace zd
