// zdui::appkit::Pasteboard over QClipboard's clipboard mode.
#include "platform/appkit/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace zdui::appkit {

namespace {

// Without an application object this is null, so writes do nothing and reads come back empty.
QClipboard* clipboard() { return QGuiApplication::instance() != nullptr ? QGuiApplication::clipboard() : nullptr; }

} // namespace

void Pasteboard::setString(QString const& text) {
  if (QClipboard* const board = clipboard()) {
    // Clipboard mode leaves the separate X11 mouse selection untouched.
    board->setText(text, QClipboard::Clipboard);
  }
}

std::optional<QString> Pasteboard::string() {
  QClipboard* const board = clipboard();
  QMimeData const* const data = board != nullptr ? board->mimeData(QClipboard::Clipboard) : nullptr;
  // Text that is present but empty still comes back as a string, not as nothing.
  if (data == nullptr || !data->hasText()) {
    return std::nullopt;
  }
  return data->text();
}

void Pasteboard::setFilePaths(QStringList const& paths) {
  QClipboard* const board = clipboard();
  if (board == nullptr) {
    return;
  }
  // Allocated after the null check, so the early return has nothing to free.
  auto* data = new QMimeData();
  QList<QUrl> urls;
  for (QString const& path : paths) {
    urls.push_back(QUrl::fromLocalFile(path));
  }
  data->setUrls(urls);
  // URLs and text share one data object because a second set would replace the first. Paths /a and
  // /b give two URLs and the text "/a", newline, "/b".
  data->setText(paths.join('\n'));
  board->setMimeData(data, QClipboard::Clipboard); // the clipboard takes the data over
}

QStringList Pasteboard::filePaths() {
  QStringList paths;
  QClipboard* const board = clipboard();
  QMimeData const* const data = board != nullptr ? board->mimeData(QClipboard::Clipboard) : nullptr;
  if (data == nullptr || !data->hasUrls()) {
    return paths;
  }
  for (QUrl const& url : data->urls()) {
    // With one web URL and one file URL only the file's path is returned; with web URLs alone the
    // list is empty.
    if (url.isLocalFile()) {
      paths.push_back(url.toLocalFile());
    }
  }
  return paths;
}

void Pasteboard::clear() {
  if (QClipboard* const board = clipboard()) {
    board->clear(QClipboard::Clipboard);
  }
}

} // namespace zdui::appkit
