// zdbench::LiveTypingRig: the program as `zendri` starts it (offscreen, a fresh home), with a
// project window opened on a file as the desktop hands it over, and keys synthesised into its
// editor; shared by the benchmarks that type with live typesetting on.
//
// Ownership: the rig owns the application, its defaults and its home folder, and closes the
// project and the application when it goes. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/editor/ZDOSXTextView.h"

class QImage;
class ZDOSXPDFView;
class ZDOSXProjectWindowController;
class ZendriApplication;

namespace hxc {
class UserDefaults;
} // namespace hxc

namespace zd {
class WorkspaceController;
} // namespace zd

namespace zdbench {

// The source tree's root.
[[nodiscard]] std::filesystem::path sourceRoot();

// Runs the main loop until the condition holds or the time is up; answers whether it held.
bool waitFor(std::function<bool()> const& condition, std::chrono::milliseconds timeout);

// Notes the paints of the editor's text area and of the viewer's page views (not those of the
// benchmark's own grabs).
class PaintWatch : public QObject {
public:
  bool eventFilter(QObject* object, QEvent* event) override;

  QObject* editorArea = nullptr;
  bool grabbing = false;
  bool editorPainted = false;
  bool pagePainted = false;
};

class LiveTypingRig {
public:
  LiveTypingRig();
  ~LiveTypingRig();
  LiveTypingRig(LiveTypingRig const&) = delete;
  LiveTypingRig& operator=(LiveTypingRig const&) = delete;

  // A path inside the rig's home.
  [[nodiscard]] std::string folder(std::string const& name) const;

  // Opens the file as the desktop hands it over; waits for the window, the text and the live
  // route's first pages.
  bool open(std::string const& path);

  [[nodiscard]] ZDOSXPDFView* viewer() const;
  [[nodiscard]] uint64_t shownPages() const;

  // No typeset run underway and its results handed over; the main queue drained.
  bool settle();

  // The caret at the end of the (zero-based) line, shown in the editor and, by the sync from the
  // editor, in the viewer.
  bool placeCaret(int line);

  // The first line at or after `from` that is running text (words, no command or formula); -1
  // when there is none.
  [[nodiscard]] int runningLine(int from) const;

  [[nodiscard]] std::vector<QImage> shownPageImages();

  // A key pressed and released in the editor's text view.
  void key(int key, QString const& typed);

  QTemporaryDir home;
  std::unique_ptr<hxc::UserDefaults> defaults;
  std::unique_ptr<ZendriApplication> app;
  std::shared_ptr<ZDOSXProjectWindowController> controller;
  std::shared_ptr<zd::WorkspaceController> workspace;
  QPointer<zd::ZDOSXTextView> text;
  PaintWatch watch;
  std::string problem;
};

} // namespace zdbench
