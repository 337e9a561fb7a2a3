// zd::HeadlessWorkspaceController: the platform workspace controller of tests and command-line
// tools. It opens the root document through the documents' own file backend (the interface's
// document layer replaces it in the shell), searches the project folder and the user's input
// path settings, and records the missing files it would offer to create.
#pragma once

#include <memory>
#include <vector>

#include "core/workspace/WorkspaceController.h"

namespace zd {

// Opens included files of the local disk by their disk path (others as the core opener does);
// the interface installs an opener over its own document layer instead.
class HeadlessDocumentOpener : public SubfileDocumentOpener {
public:
  void openDocument(std::shared_ptr<FileSystemItem> const& item, Completion const& completion) override;
};

class HeadlessWorkspaceController : public WorkspaceController {
public:
  // Installs the headless opener of included files unless the process has an opener of its own.
  static void installDocumentOpener();
  // Opens the workspace record's item (an untitled LaTeX document for a record without one).
  void implementOpenFromRootDocument(OpenHandler handler) override;
  // The base's folders, then the project folder for every kind.
  [[nodiscard]] std::shared_ptr<SearchPaths> platformSearchPaths() override;
  // The folders of "texinputs_path" (TeX kinds), "bibinputs_path" and "bstinputs_path".
  [[nodiscard]] std::shared_ptr<SearchPaths> userSearchPaths() override;
  void handleAutocreateMissingParserFile(MissingParserFile const& file) override;
  void platformHandleClose() override { ++_platformCloses; }

  [[nodiscard]] std::vector<MissingParserFile> const& autocreateRequests() const { return _autocreateRequests; }
  [[nodiscard]] int platformCloses() const { return _platformCloses; }

private:
  std::vector<MissingParserFile> _autocreateRequests;
  int _platformCloses = 0;
};

} // namespace zd
