// zd::Template and zd::TemplateManager: the starting texts of new documents. The library always
// offers a blank LaTeX and a blank Markdown template and every readable file of the user's
// templates folder ("Templates" in the application-support folder), into which the five
// built-in LaTeX templates are copied whenever they are missing (an edited one stays as
// edited). Ordered by title in the hxc::String order (shorter titles first), an order callers
// use as an index.
//
// The shared library is built once under a once-flag by its first caller; afterwards it is only
// read, from any thread.
#pragma once

#include <memory>
#include <vector>

#include "common/core/Encoding.h"
#include "common/core/String.h"

namespace zd {

class Template : public std::enable_shared_from_this<Template> {
public:
  // The extension is stored lower-cased.
  void safeInit(hxc::String const& title, hxc::String const& contents, hxc::String const& fileExtension);

  [[nodiscard]] hxc::String templateTitle() const { return _title; }
  [[nodiscard]] hxc::String templateContents() const { return _contents; }
  [[nodiscard]] hxc::String fileExtension() const { return _fileExtension; }

private:
  hxc::String _title;
  hxc::String _contents;
  hxc::String _fileExtension;
};

class TemplateManager : public std::enable_shared_from_this<TemplateManager> {
public:
  // The built-in template files, in the order they are copied.
  static std::vector<char const*> const& builtInTemplateNames();

  [[nodiscard]] static std::shared_ptr<TemplateManager> sharedManager();
  // "Blank LaTeX Document".
  [[nodiscard]] static hxc::String defaultTemplateName();
  // "Templates" in the application-support folder.
  [[nodiscard]] static hxc::String defaultTemplateLibraryPath();

  // Builds the library over the folder, copying the missing built-in files from the built-in
  // folder. A folder that cannot be made is logged, and the built-in templates are then read
  // from the built-in folder itself.
  void safeInit(hxc::String const& folder, hxc::String const& builtInFolder, hxc::PlatformEncoding encoding);

  [[nodiscard]] std::vector<std::shared_ptr<Template>> templates() const { return _templates; }
  [[nodiscard]] std::shared_ptr<Template> blankLatexTemplate() const { return _blankLatexTemplate; }

private:
  void _readFolder(hxc::String const& folder, hxc::PlatformEncoding encoding);

  std::vector<std::shared_ptr<Template>> _templates;
  std::shared_ptr<Template> _blankMarkdownTemplate;
  std::shared_ptr<Template> _blankLatexTemplate;
};

} // namespace zd
