// ZDProjectWindowContext: what a project window and its workspace controller need of the
// application, handed down to them by the shell, which sits above the project window and makes
// it (so that the project window never reaches up for the application's singletons, and a test
// can hand a window private ones): the document layer, the application's menus for a window of
// its own, who hears that a project window was made, the way to the preferences' TeX
// distribution settings, and the application's desktop notifications.
//
// The shell installs the application's context once at start-up (installShared); a controller
// made without one takes that.
//
// Threads: the main thread. Ownership: shared by the controllers that were handed it.
#pragma once

#include <functional>
#include <memory>

class QMenuBar;
class QString;
class ZDOSXDocumentController;

struct ZDProjectWindowContext {
  // The document layer: the platform documents of the project's files, opening files.
  std::weak_ptr<ZDOSXDocumentController> documentController;
  // The application's menus for a window of its own (Linux desktops have no shared menu bar);
  // null makes a window without menus.
  std::function<QMenuBar*()> makeMenuBar;
  // Called once a project window controller is bound (the application closes the Organiser).
  std::function<void()> windowControllerCreated;
  // Shows the preferences on the TeX distribution settings (after a typeset found none).
  std::function<void()> openTexDistributionPreferences;
  // Posts a desktop notification of the application under the title (one under the same title
  // still shown is replaced), with the subtitle as its text.
  std::function<void(QString const& title, QString const& subtitle)> postUserNotification;

  // The application's context (an empty one until the shell installs its own).
  [[nodiscard]] static std::shared_ptr<ZDProjectWindowContext const> shared();
  static void installShared(std::shared_ptr<ZDProjectWindowContext const> context);
};
