// zdui::portal::FileChooserPortal: asks the person for files or a folder through the desktop's
// file chooser portal (org.freedesktop.portal.FileChooser, OpenFile). Outside the sandbox the
// chooser is the desktop's own dialog; inside it, what the person chooses is granted to the
// application through the document portal, and the answer names it under that portal's mount.
//
// The portal answers later, through a request object's Response signal; the request listens on
// the object's expected path before it asks (so that a quick answer is not missed) and follows
// the path the portal gives back when that differs.
//
// Threads: the thread that asks (the main thread), whose loop delivers the answer.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <functional>

namespace zdui::portal {

class FileChooserPortal {
public:
  struct Request {
    QString title;
    QString acceptLabel;   // the default button's text; empty: the chooser's own
    bool directory = false; // folders instead of files
    bool multiple = false;
    QString currentFolder; // where the chooser starts; empty: its own choice
    QString parentWindow;  // the portal's window handle ("x11:<id>"); empty: none
  };
  struct Answer {
    enum class Outcome { chosen, cancelled, failed };
    Outcome outcome = Outcome::failed;
    QStringList paths; // local paths of what was chosen
    QString problem;   // why the portal failed
  };

  // Asks through the portal on the bus; done runs once, on the asking thread's loop (also for a
  // bus without the portal, which fails).
  static void openFile(QDBusConnection bus, Request const& request, std::function<void(Answer)> done);

  // The request object's path the portal will use for the token of this connection.
  [[nodiscard]] static QString expectedRequestPath(QDBusConnection const& bus, QString const& token);
};

} // namespace zdui::portal
