// zdbench::LiveTypingRig: the program started, a file opened and keys typed, for the benchmarks.
#include "bench/ui/LiveTypingRig.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTextBlock>
#include <QUrl>
#include <atomic>

#include "common/platform/MainLoop.h"
#include "common/platform/UserDefaults.h"
#include "core/typeset/TypesetController.h"
#include "core/workspace/WorkspaceController.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/shell/ZendriApplication.h"
#include "ui/viewer/ZDOSXDisplayablePageView.h"
#include "ui/viewer/ZDOSXDisplayableView.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace zdbench {

using namespace std::chrono_literals;

std::filesystem::path sourceRoot() { return std::filesystem::path(ZENDRI_SOURCE_ROOT); }

bool waitFor(std::function<bool()> const& condition, std::chrono::milliseconds timeout) {
  return hxc::MainLoop::shared().runUntil(condition, timeout);
}

// Installed on the application, so it sees an event before the object it is meant for, and false
// lets that event go on to it. The flags are just raised here; whoever measures a paint must lower
// them first.
bool PaintWatch::eventFilter(QObject* object, QEvent* event) {
  if (event->type() == QEvent::Paint && !grabbing) {
    if (object == editorArea) {
      editorPainted = true;
    } else if (dynamic_cast<ZDOSXDisplayablePageView*>(object) != nullptr) {
      pagePainted = true;
    }
  }
  return false;
}

// A failed start does not throw: it leaves problem set, and the caller has to look at that before
// calling open.
LiveTypingRig::LiveTypingRig() {
  defaults = std::make_unique<hxc::UserDefaults>(hxc::String(home.filePath("defaults.json").toStdString()));
  defaults->setBool(ZDOSXAppDelegate::kAppGuideShownKey, true);
  auto options = ZendriApplication::testOptions(home.path(), defaults.get());
  // The test is for presence, not value, so ZD_BG=0 turns the tasks on as well.
  if (std::getenv("ZD_BG")) {
    options.delegate.backgroundTasks = true;
  }
  app = std::make_unique<ZendriApplication>(options);
  if (app->launch({}) != ZendriApplication::Launch::started ||
      !waitFor([&] { return app->delegate()->launchRequestOpened(); }, 20s)) {
    problem = "the application did not start";
  }
  qApp->installEventFilter(&watch);
}

// Closing takes turns of the main loop, so the controller is kept until its workspace controller
// is gone or a minute has passed. The rig's references to the project are dropped before the
// application, and the application before the defaults whose raw pointer it was given.
LiveTypingRig::~LiveTypingRig() {
  qApp->removeEventFilter(&watch);
  if (controller && controller->workspaceController()) {
    controller->performClose();
    (void)waitFor([&] { return controller->workspaceController() == nullptr; }, 60s);
  }
  // The observer set in open captures this rig, so it has to go before the members do.
  ZDOSXProjectWindowController::setWindowCreatedObserver({});
  if (app) {
    auto documents = app->delegate()->documentController();
    (void)waitFor([&] { return !documents || documents->documents().empty(); }, 60s);
  }
  controller.reset();
  workspace.reset();
  app.reset();
  ZDOSXDocumentController::setSharedDocumentController(nullptr);
}

std::string LiveTypingRig::folder(std::string const& name) const {
  return (std::filesystem::path(home.path().toStdString()) / name).string();
}

bool LiveTypingRig::open(std::string const& path) {
  // Set before the file is handed over, so that the window's creation is not missed. It stays
  // until the destructor: a further project window would replace controller, while workspace and
  // text still belonged to the first.
  ZDOSXProjectWindowController::setWindowCreatedObserver(
      [&](ZDOSXProjectWindowController& made) { controller = made.shared_from_this(); });
  app->delegate()->openURLs({QUrl::fromLocalFile(QString::fromStdString(path))});
  if (!waitFor([&] { return controller && controller->zdWindow() && controller->zdWindow()->isVisible(); }, 60s)) {
    problem = "no project window";
    return false;
  }
  auto* window = controller->zdWindow();
  window->resize(1400, 900);
  window->activateWindow();
  QApplication::setActiveWindow(window);
  workspace = controller->workspaceController();
  text = window->editor()->textView();
  // A Qt scroll area is painted through its viewport, so the paint events name that object and not
  // the text view.
  watch.editorArea = text->viewport();
  text->setFocus();
  // An empty file does not pass this test: open fails after 60 s.
  if (!waitFor([&] { return !text->toPlainText().isEmpty() && workspace->livePreviewMode(); }, 60s)) {
    problem = "the text or the live route did not come";
    return false;
  }
  if (!waitFor([&] { return viewer()->displayingDocument(); }, 300s)) {
    problem = "the live pages did not come";
    return false;
  }
  return true;
}

// Needs the window that open waits for; no pointer on the way is checked.
ZDOSXPDFView* LiveTypingRig::viewer() const { return controller->zdWindow()->pdfViews()->primaryPDFView(); }

uint64_t LiveTypingRig::shownPages() const {
  auto const& document = viewer()->displayView()->displayedDocument();
  return document ? document->numberOfPages() : 0;
}

// Queues a block behind the typesetter's work and runs the loop until it has set the flag. The
// flag is shared because the wait may give up after 600 s and the block still run later. The
// answer tells of the idle typesetter alone, not of the 50 ms that follow.
bool LiveTypingRig::settle() {
  auto typesetter = workspace->typesetController();
  auto idle = std::make_shared<std::atomic<bool>>(false);
  typesetter->queueBlockUntilTypesetterIdle([idle] { idle->store(true); });
  bool const settled = waitFor([&] { return idle->load(); }, 600s);
  typesetter->waitForResultHandling();
  (void)waitFor([] { return false; }, 50ms); // what the results posted, painted
  return settled;
}

bool LiveTypingRig::placeCaret(int line) {
  QTextBlock const block = text->document()->findBlockByNumber(line);
  if (!block.isValid()) {
    problem = "no such line";
    return false;
  }
  QTextCursor cursor = text->textCursor();
  // A block's length counts its separator: 20 characters starting at position 100 have length 21,
  // and 100 + 21 - 1 = 120 is just after the last one.
  cursor.setPosition(block.position() + block.length() - 1);
  text->setTextCursor(cursor);
  text->ensureCursorVisible();
  text->setFocus();
  controller->syncPDFWithEditor();
  return settle();
}

int LiveTypingRig::runningLine(int from) const {
  for (QTextBlock block = text->document()->findBlockByNumber(from); block.isValid(); block = block.next()) {
    QString const line = block.text();
    // The size test comes first, so at(0) is not reached on an empty line. A line of exactly 30
    // characters, or an indented one, is passed over.
    if (line.size() > 30 && line.at(0).isLetter() && !line.contains('$') && !line.contains('%') &&
        !line.contains('\\')) {
      return block.blockNumber();
    }
  }
  return -1;
}

std::vector<QImage> LiveTypingRig::shownPageImages() {
  std::vector<QImage> images;
  // Grabbing a view sends it paint events too; the flag keeps them from counting as the program's
  // own.
  watch.grabbing = true;
  for (auto const& [index, view] : viewer()->displayView()->pageViews()) {
    if (view->isVisible() && !view->visibleRegion().isEmpty()) {
      images.push_back(view->grab().toImage());
    }
  }
  watch.grabbing = false;
  return images;
}

// sendEvent delivers at once, so both events can live on the stack and the editor has handled them
// on return. Posted work and repaints still need a run of the loop.
void LiveTypingRig::key(int key, QString const& typed) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
  QApplication::sendEvent(text, &press);
  QApplication::sendEvent(text, &release);
}

} // namespace zdbench
