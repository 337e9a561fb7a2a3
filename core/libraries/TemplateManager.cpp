/*
 * Builds the list of starting texts for new documents. The first call of sharedManager() runs
 * safeInit(), which puts in two empty templates made in code, brings the user's folder up to date
 * with the built-in files and leaves the files themselves to _readFolder(). That method appends to
 * _templates, so the blanks have to be assigned before it runs and the sort has to follow it.
 * Failures on the way cost single templates, not the library: the two blanks are offered in any
 * case.
 */
#include "core/libraries/TemplateManager.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/system/AppFolders.h"
#include "common/system/FileUtilities.h"
#include "core/settings/Settings.h"

namespace zd {

void Template::safeInit(hxc::String const& title, hxc::String const& contents, hxc::String const& fileExtension) {
  _title = title;
  _contents = contents;
  _fileExtension = fileExtension.lowercase();
}

// Each name serves as the source name in the built-in folder and as the target name in the user's,
// so it must match the file there exactly.
std::vector<char const*> const& TemplateManager::builtInTemplateNames() {
  static std::vector<char const*> const names = {"Basic Article.tex", "Basic Book.tex", "Basic Letter.tex",
                                                 "Basic Report.tex", "Beamer Presentation.tex"};
  return names;
}

hxc::String TemplateManager::defaultTemplateName() { return "Blank LaTeX Document"; }

hxc::String TemplateManager::defaultTemplateLibraryPath() {
  return hxc::applicationSupportDirectory().stringByAppendingPathComponent("Templates");
}

std::shared_ptr<TemplateManager> TemplateManager::sharedManager() {
  static std::once_flag once;
  static std::shared_ptr<TemplateManager> manager;
  std::call_once(once, [] {
    manager = std::make_shared<TemplateManager>();
    manager->safeInit(defaultTemplateLibraryPath(), hxc::pathForResourceFolder("Templates"),
                      Settings::sharedSettings()->extendedEncoding());
  });
  return manager;
}

void TemplateManager::safeInit(hxc::String const& folder, hxc::String const& builtInFolder,
                               hxc::PlatformEncoding encoding) {
  _blankMarkdownTemplate = std::make_shared<Template>();
  _blankMarkdownTemplate->safeInit("Blank Markdown Document", "", "md");
  _blankLatexTemplate = std::make_shared<Template>();
  _blankLatexTemplate->safeInit(defaultTemplateName(), "", "tex");
  _templates = {_blankLatexTemplate, _blankMarkdownTemplate};

  if (auto error = hxc::ensureFolderExists(folder)) {
    // No folder of the user's: the built-in templates are offered as they come.
    hxc::cerr << "Failed to create the template directory " << folder << ": " << error->message << "\n"
              << std::flush;
    if (builtInFolder.length() != 0) {
      // Read as UTF-8 whatever encoding the caller passed: that one applies to the user's own
      // folder.
      _readFolder(builtInFolder, hxc::kPlatformEncodingUTF8);
    }
  } else {
    // The names are gathered before copying, so a file already there is never a copy target. A
    // built-in template the user deleted or renamed comes back at the next start.
    std::set<std::string> present;
    for (hxc::String const& entry : hxc::contentsOfDirectoryAtPath(folder).first) {
      present.insert(entry.lastPathComponent().getStdString());
    }
    for (char const* name : builtInTemplateNames()) {
      if (present.count(name) == 0 && builtInFolder.length() != 0) {
        (void)hxc::copyPath(builtInFolder.stringByAppendingPathComponent(name),
                            folder.stringByAppendingPathComponent(name));
      }
    }
    // Lists the folder afresh, after the copying, so the new copies are found. A copy that failed
    // is simply absent.
    _readFolder(folder, encoding);
  }
  // The blanks are sorted in with the files: "Basic Book" (10 characters) comes before "Blank
  // LaTeX Document" (20).
  std::sort(_templates.begin(), _templates.end(),
            [](auto const& a, auto const& b) { return a->templateTitle() < b->templateTitle(); });
}

void TemplateManager::_readFolder(hxc::String const& folder, hxc::PlatformEncoding encoding) {
  for (hxc::String const& entry : hxc::contentsOfDirectoryAtPath(folder).first) {
    std::string const name = entry.lastPathComponent().getStdString();
    if (name.empty() || name[0] == '.') {
      continue;
    }
    std::size_t const dot = name.rfind('.');
    // The last dot divides the name: "Thesis.v2.tex" gives the title "Thesis.v2" and the extension
    // "tex", while "Notes" keeps its whole name and counts as "tex".
    bool const hasExtension = dot != std::string::npos && dot != 0;
    std::shared_ptr<hxc::Data> const data = hxc::readFromPath(entry);
    if (!data) {
      continue;
    }
    auto [text, decoded] = hxc::String::stringFromDataWithPlatformEncoding(data, encoding);
    // A file whose bytes do not decode in the given encoding is left out.
    if (!decoded) {
      continue;
    }
    auto made = std::make_shared<Template>();
    made->safeInit(hxc::String(hasExtension ? name.substr(0, dot) : name), text,
                   hxc::String(hasExtension ? name.substr(dot + 1) : std::string("tex")));
    _templates.push_back(made);
  }
}

} // namespace zd
