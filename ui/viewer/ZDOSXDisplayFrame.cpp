/*
 * Keeps a list of frames matched to Qt's screens and links a frame to the PDF pane shown on it.
 * Screen signals lead to updateScreenList, which compares the list with the present screens, adds
 * frames for new ones, and tells the panes of lost ones before dropping their frames. Panes,
 * screens and the manager are held by weak pointers, so the getters can return null.
 */
#include "ui/viewer/ZDOSXDisplayFrame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "ui/viewer/ZDOSXPDFView.h"

ZDOSXDisplayFrameManager* ZDOSXDisplayFrame::manager() const {
  // The cast holds because setManager, which takes this very type, is what fills the pointer.
  return static_cast<ZDOSXDisplayFrameManager*>(_manager.data());
}

void ZDOSXDisplayFrame::setManager(ZDOSXDisplayFrameManager* manager) {
  _manager = manager;
}

QString ZDOSXDisplayFrame::description() const {
  // typeid on the object names its dynamic class; the address is written in hexadecimal.
  return QStringLiteral("%1<%2>(%3)")
      .arg(QString::fromLatin1(typeid(*this).name()))
      .arg(reinterpret_cast<quintptr>(this), 0, 16)
      .arg(name());
}

QString ZDOSXDisplayFrameScreen::name() const {
  int width = 0;
  int height = 0;
  // Uses the stored screen, not screen(); once Qt has deleted it the name reads "External Screen
  // (0 x 0)".
  if (_screen) {
    width = _screen->geometry().width();
    height = _screen->geometry().height();
  }
  return QStringLiteral("External Screen (%1 x %2)").arg(width).arg(height);
}

void ZDOSXDisplayFrameScreen::didRemoveFrame() {
  if (ZDOSXPDFView* view = pdfView()) {
    view->frameDidDie();
  }
}

QScreen* ZDOSXDisplayFrameScreen::screen() const {
  // A visible pane window decides the answer, so a frame follows its window when that is moved to
  // another screen.
  if (ZDOSXPDFView* view = pdfView(); view != nullptr && view->window() != nullptr && view->window()->screen() != nullptr &&
                                     view->window()->isVisible()) {
    return view->window()->screen();
  }
  return _screen.data();
}

ZDOSXPDFView* ZDOSXDisplayFrameScreen::pdfView() const {
  return static_cast<ZDOSXPDFView*>(_pdfView.data());
}

void ZDOSXDisplayFrameScreen::setPdfView(ZDOSXPDFView* view) {
  _pdfView = view;
}

ZDOSXDisplayFrameManager* ZDOSXDisplayFrameManager::displayManager() {
  // Never deleted. The first call should come after the QGuiApplication exists, since the
  // constructor connects to its screen signals just once.
  static ZDOSXDisplayFrameManager* const manager = new ZDOSXDisplayFrameManager();
  return manager;
}

ZDOSXDisplayFrameManager::ZDOSXDisplayFrameManager() {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QObject::connect(app, &QGuiApplication::screenAdded, this, [this](QScreen*) { updateScreenList(); });
    QObject::connect(app, &QGuiApplication::screenRemoved, this, [this](QScreen* screen) { updateScreenList(screen); });
  }
  updateScreenList();
}

std::shared_ptr<ZDOSXDisplayFrameScreen> ZDOSXDisplayFrameManager::zdScreenForScreen(QScreen const* screen) const {
  for (auto const& frame : _screenList) {
    if (frame->screen() == screen) {
      return frame;
    }
  }
  return nullptr;
}

void ZDOSXDisplayFrameManager::updateScreenList(QScreen const* removing) {
  // Starts with every known frame and strikes out those still matched. With frames A and B and
  // screens A and C, gone ends as B, found as C, and the list as A, C.
  std::vector<std::shared_ptr<ZDOSXDisplayFrameScreen>> gone = _screenList;
  std::vector<std::shared_ptr<ZDOSXDisplayFrameScreen>> found;
  for (QScreen* screen : QGuiApplication::screens()) {
    // Skipped even if Qt still lists it, so its frame stays among the gone.
    if (screen == removing) {
      continue;
    }
    if (auto frame = zdScreenForScreen(screen)) {
      gone.erase(std::remove(gone.begin(), gone.end(), frame), gone.end());
    } else {
      auto created = std::make_shared<ZDOSXDisplayFrameScreen>(screen);
      foundNewFrame(*created);
      found.push_back(created);
    }
  }
  // A frame whose screen is gone (Qt cleared the pointer) is gone too.
  for (auto const& frame : _screenList) {
    if (frame->storedScreen() == nullptr && std::find(gone.begin(), gone.end(), frame) == gone.end()) {
      gone.push_back(frame);
    }
  }
  // The list gone shares ownership, so the frames outlive both the notice to their panes and their
  // removal from _screenList.
  for (auto const& frame : gone) {
    frame->didRemoveFrame();
  }
  for (auto const& frame : gone) {
    _screenList.erase(std::remove(_screenList.begin(), _screenList.end(), frame), _screenList.end());
  }
  _screenList.insert(_screenList.end(), found.begin(), found.end());
}

std::vector<std::shared_ptr<ZDOSXDisplayFrameScreen>> ZDOSXDisplayFrameManager::screensForWindow(QWidget const* window) const {
  QScreen const* const own = window != nullptr ? window->screen() : nullptr;
  std::vector<std::shared_ptr<ZDOSXDisplayFrameScreen>> answer;
  for (auto const& frame : _screenList) {
    if (frame->screen() != own) {
      answer.push_back(frame);
    }
  }
  return answer;
}
