// zdui::appkit::Pasteboard: the general clipboard of the desktop: plain text and file URLs.
//
// Threads: the main thread only.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace zdui::appkit {

class Pasteboard {
public:
  // Replaces the clipboard's contents with the text.
  static void setString(QString const& text);
  // The clipboard's plain text, or nothing when it holds none.
  [[nodiscard]] static std::optional<QString> string();
  // Replaces the contents with local files (as URLs, with their paths as the plain text).
  static void setFilePaths(QStringList const& paths);
  // The local files on the clipboard, in order; URLs of other schemes are left out.
  [[nodiscard]] static QStringList filePaths();
  static void clear();
};

} // namespace zdui::appkit
