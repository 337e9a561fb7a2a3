// ZDOSXSandboxPortals: the program in a Flatpak sandbox, where the files a person works on come
// through the desktop portals. When the sandbox flag is on, start-up reaches the document portal
// and makes it the process's document store (so grants are kept there and found again at the
// next start: the bookmark cache holds the portal's document ids), and from then on:
//   - the panel that asks for a grant is the file chooser portal (the desktop's own dialog, run
//     outside the sandbox), started in the folder the user knows (the host path);
//   - a project is opened from a folder the user granted: the project's file is looked for in
//     the grants by its host path, and when no grant holds its folder the person is asked for
//     that folder through the file chooser first. Declining opens the file as it was given.
// Outside the sandbox, or when no portal answers, nothing here runs and no portal is called.
//
// Threads: the main thread.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <functional>

#include "ui/shared/ZDOSXSSBUtils.h"

class ZDOSXSandboxPortals {
public:
  // The process's start: the session bus and Flatpak's application identifier. False when the
  // sandbox flag is off (then the bus is not touched) or the document portal does not answer.
  static bool installForProcess();
  // The same over the given bus and identifier (tests bring a private bus).
  static bool install(QDBusConnection bus, QString const& applicationId);
  // Forgets the portals and the process's document store.
  static void uninstall();
  [[nodiscard]] static bool installed();

  // The grant panel through the file chooser portal (see ZDOSXSSBUtils::PanelRequest).
  static void runPanel(ZDOSXSSBUtils::PanelRequest const& request, std::function<void(bool, QStringList)> done);

  // Opening a project's file at the path: then gets the path to open it from (see above); at
  // once when nothing needs asking.
  static void ensureProjectFolderAccess(QString const& path, std::function<void(QString const&)> then);
  // The path of the file inside a grant that holds its folder, found by its host path; empty
  // when none does.
  [[nodiscard]] static QString grantedPathForProjectFile(QString const& path);
};
