// ZDOSXDocumentWindow: a window that shows a document, as the document layer sees it. A document
// holds the windows that show it, brings them forward, names them anew when its file moves and
// reaches their editor, without knowing the project window that implements them.
//
// The project window hands the document layer, once, the two services it needs: how a window is
// made for a document no project holds, and how the window of an open project is found. Until
// then a document has no window.
//
// Threads: the main thread.
#pragma once

#include <functional>
#include <memory>

class ZDOSXDocument;

namespace zd {
class DocumentWorkspaceLink;
class ZDOSXEditor;
} // namespace zd

class ZDOSXDocumentWindow {
public:
  virtual ~ZDOSXDocumentWindow() = default;

  // Shows and raises the window.
  virtual void showWindow() = 0;
  // The window's title and file, after the document's file moved or got its first name.
  virtual void updateTitle() = 0;
  // The editor the window shows (null while it has none).
  [[nodiscard]] virtual zd::ZDOSXEditor* documentEditor() const = 0;
  // A document added the window to the windows that show it (or, with null, let it go).
  virtual void setDocument(std::shared_ptr<ZDOSXDocument> const& document) { (void)document; }

  struct Services {
    // A lightweight window showing a document no project holds (null when it cannot be made).
    std::function<std::shared_ptr<ZDOSXDocumentWindow>(std::shared_ptr<ZDOSXDocument> const&)> makeForDocument;
    // The window of a project a document belongs to (null when the project has none).
    std::function<std::shared_ptr<ZDOSXDocumentWindow>(std::shared_ptr<zd::DocumentWorkspaceLink> const&)> windowOfProject;
  };
  static void setServices(Services services);
  [[nodiscard]] static Services const& services();
  // The window of the project the link names (null when it has none, or before the services are set).
  [[nodiscard]] static std::shared_ptr<ZDOSXDocumentWindow> windowOfProject(
      std::shared_ptr<zd::DocumentWorkspaceLink> const& link);
};
