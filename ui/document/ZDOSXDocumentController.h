// ZDOSXDocumentController: the application's document controller. Every open becomes a project
// open: a displayed open of a file shows its project when it is open already, else asks the
// application controller for a workspace controller; the workspace opens its root document back
// through openDocument; New and the templates make untitled projects; untitled documents
// autosaved by an earlier run come back as new projects; only projects' root documents enter the
// recent-documents list; and a core document leads back to its platform document.
//
// A failed write of a document is told at once, and once until one of its writes succeeds again:
// what failed and why, that the text is kept, and where the emergency backup of every open
// document (the application controller's) went.
//
// Paths are compared exactly in their canonical form ("Foo.tex" and "foo.tex" are two files).
//
// Threads: the main thread. Ownership: one shared controller for the process (set at start-up).
#pragma once

#include <QString>
#include <vector>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "common/core/Encoding.h"
#include "core/parser/SubfileDocumentOpener.h"
#include "platform/appkit/DocumentController.h"

namespace zd {
class DocumentCommon;
class FileSystemItem;
class Template;
class WorkspaceController;
} // namespace zd

class ZDOSXDocument;

class ZDOSXDocumentController : public zdui::appkit::DocumentController {
public:
  using FullOpenCallback = std::function<void(std::shared_ptr<zd::WorkspaceController>,
                                              std::shared_ptr<zd::DocumentCommon>, Error)>;
  using OpenCompletion = std::function<void(zd::EZDDocumentOpenCode, std::shared_ptr<ZDOSXDocument>)>;

  using DocumentController::DocumentController;

  [[nodiscard]] static std::shared_ptr<ZDOSXDocumentController> sharedDocumentController();
  static void setSharedDocumentController(std::shared_ptr<ZDOSXDocumentController> controller);

  [[nodiscard]] bool shouldNoteRecentDocument(zdui::appkit::Document const& document) const override;
  void documentWriteEnded(zdui::appkit::Document& document, Error const& error) override;
  // While the application ends, failed writes are told by the question about quitting instead.
  void setTerminating(bool terminating) { _terminating = terminating; }
  // Writes the emergency backup of every open document; its folder, or empty with the reason.
  [[nodiscard]] static QString writeEmergencyBackup(QString& failure);
  // The sentence that tells where the emergency backup went (or why there is none).
  [[nodiscard]] static QString emergencyBackupSentence(QString const& folder, QString const& failure);
  [[nodiscard]] static Error documentWasADirectoryError();

  // Opens the item's file as a platform document without a window (the workspace's root, or an
  // included file), decoded in the encoding given or the user's.
  void openDocument(std::shared_ptr<zd::FileSystemItem> const& item, std::optional<hxc::PlatformEncoding> encoding,
                    OpenCompletion const& completion);
  // A new untitled platform document with empty text.
  [[nodiscard]] std::shared_ptr<ZDOSXDocument> makeUntitledDocument();
  // The open panel's and the recent menu's open: folders refused, then a full open (where a
  // file of a cloud project's working copy opens as its cloud project, as every open does).
  void openDocumentWithContentsOfPath(QString const& path, FullOpenCallback const& callback);
  // Shows the project that has the item open; the pair is null when nothing was shown.
  [[nodiscard]] std::pair<std::shared_ptr<zd::WorkspaceController>, std::shared_ptr<zd::DocumentCommon>>
  attemptToShowCurrentlyOpenItem(std::shared_ptr<zd::FileSystemItem> const& item);
  // Shows or opens the project of the item (null: an untitled one from the template). In a
  // Flatpak sandbox a file on disk is opened from a folder the user granted, asked for first when
  // no grant holds it (ZDOSXSandboxPortals).
  void performFullOpenWithUIForItem(std::shared_ptr<zd::FileSystemItem> const& item,
                                    std::shared_ptr<zd::Template> const& documentTemplate,
                                    FullOpenCallback const& callback);
  void createUntitledDocumentFromTemplate(std::shared_ptr<zd::Template> const& documentTemplate,
                                          FullOpenCallback const& callback);
  // An untitled project from the blank LaTeX template.
  void newDocument();
  // Restores an untitled document autosaved by an earlier run as a new untitled project (read as
  // UTF-8, as it was written); once the project exists the file is its document's autosave.
  void reopenAutosavedDocument(QString const& autosavePath, FullOpenCallback const& callback);
  [[nodiscard]] std::shared_ptr<ZDOSXDocument> documentForDocCommon(std::shared_ptr<zd::DocumentCommon> const& document) const;
  // The item of a local path (null when none can be made).
  [[nodiscard]] static std::shared_ptr<zd::FileSystemItem> localItemForPath(QString const& path);
  // Makes the parsers' included files open through this controller from now on.
  void installAsSubfileDocumentOpener();

private:
  // The documents whose last write failed (told already).
  std::vector<std::weak_ptr<zdui::appkit::Document>> _failingWrites;
  bool _terminating = false;
  // The open itself, once the item is the one to open.
  void _performFullOpenWithUIForItem(std::shared_ptr<zd::FileSystemItem> const& item,
                                     std::shared_ptr<zd::Template> const& documentTemplate,
                                     FullOpenCallback const& callback);
};

// The parsers' opener of included files over the document controller, so that an included file
// is the same platform document that a tab or window shows later. It holds the controller
// weakly; once the controller is gone (the application ending) the core's own opener serves.
// Called on the application queue (the main thread), as the subfile pool calls openers.
class ZDOSXSubfileDocumentOpener : public zd::SubfileDocumentOpener {
public:
  explicit ZDOSXSubfileDocumentOpener(std::weak_ptr<ZDOSXDocumentController> controller)
      : _controller(std::move(controller)) {}
  void openDocument(std::shared_ptr<zd::FileSystemItem> const& item, Completion const& completion) override;

private:
  std::weak_ptr<ZDOSXDocumentController> _controller;
};
