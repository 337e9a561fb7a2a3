/*
 * Stacks the rows of a preference pane, binds check boxes to settings, and keeps a set's controls
 * loaded from the settings while the set lives. Rows gather in a list until finishRows hands them
 * to the tessellation. A click goes through a binding's setter into the settings, whose observable
 * then leads back to the set's updateFromSettings on the main thread. The bound view answers its
 * own updateFromSettings by running the reloads its bindings stored.
 */
#include "ui/shared/ZDOSXPreferencesSet.h"

#include <QApplication>
#include <QCoreApplication>
#include <QThread>

#include "common/core/Deferred.h"
#include "common/core/Streams.h"
#include "core/settings/Image.h"
#include "core/settings/Settings.h"
#include "platform/appkit/ImageSupport.h"
#include "platform/appkit/StringBridge.h"
#include "platform/images/PlatformImage.h"
#include "ui/resources/ZDLocalisationManager.h"
#include "ui/shared/ZDOSXPreferenceControls.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

ZDOSXPreferencesPaneView::ZDOSXPreferencesPaneView(hxc::Rect const& frame) : ZDOSXMultipaneViewPane(frame) {
  _contentView = new ZDOSXTessellation(bounds(), 2);
  _contentView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  addSubview(_contentView);
}

// Taking the focus away ends the edit and makes the field commit while this view is still whole.
// Focus held by a widget outside this view is left alone.
void ZDOSXPreferencesPaneView::commitFieldBeingEdited() {
  QWidget* focused = QApplication::focusWidget();
  if (focused != nullptr && isAncestorOf(focused)) {
    focused->clearFocus();
  }
}

void ZDOSXPreferencesPaneView::addSpacer(double height) {
  _rows.push_back(std::make_shared<ZDOSXTile>(hxc::Size(0, height), ZDEdgeInsets{}, nullptr));
}

void ZDOSXPreferencesPaneView::addRow(double height, zdui::appkit::View* view, ZDEdgeInsets insets) {
  auto tile = std::make_shared<ZDOSXTile>(hxc::Size(0, height), insets, view);
  // A row with a description grows to show it whole at the pane's width (its lines follow the
  // font: a long description takes three lines in one font and four in another).
  if (auto* item = dynamic_cast<ZDOSXPreferenceItemView*>(view)) {
    // The tile keeps this function and may outlive the row, so it holds a guarded pointer and
    // answers 0 once the row is gone.
    QPointer<ZDOSXPreferenceItemView> weak(item);
    tile->setSpanForCrossSpan([weak](double width) { return weak ? weak->requiredHeightForWidth(width) : 0.0; });
  }
  _rows.push_back(std::move(tile));
}

// Rows are only collected until this call, so it comes after the last addRow, addSpacer or
// addTile.
void ZDOSXPreferencesPaneView::finishRows() { _contentView->setHeadTiles(std::move(_rows)); }

ZDOSXPreferencesBoundView::ZDOSXPreferencesBoundView(hxc::Rect const& frame, ZDOSXPreferencesContext context)
    : ZDOSXPreferencesPaneView(frame), _context(std::move(context)) {}

void ZDOSXPreferencesBoundView::updateFromSettings() {
  for (auto const& reload : _reloads) reload();
}

ZDOSXPreferenceCheckbox* ZDOSXPreferencesBoundView::bindCheckbox(QString const& title, std::function<bool(zd::Settings const&)> get,
                                                                 std::function<void(zd::Settings&, bool)> set, bool inverted) {
  auto* box = new ZDOSXPreferenceCheckbox(title);
  QPointer<ZDOSXPreferencesBoundView> weak(this);
  // When inverted, a ticked box stores false, since true != true is false; otherwise the state is
  // stored as it is.
  box->setAction([weak, box, set, inverted] {
    if (weak) set(*weak->_context.settings, box->state() != inverted);
  });
  // The same comparison undoes the inversion: a stored false gives false != true, so the inverted
  // box shows ticked.
  _reloads.push_back([this, box, get, inverted] { box->setState(get(*_context.settings) != inverted); });
  return box;
}

ZDOSXPreferenceItemView* ZDOSXPreferencesBoundView::item(zdui::appkit::View* control, QString const& title, QString const& description,
                                                         double controlHeight) {
  return new ZDOSXPreferenceItemView(hxc::Rect(0, 0, 10, 10), control, title, description, controlHeight);
}

ZDOSXPreferencesSet::ZDOSXPreferencesSet(ZDOSXPreferencesContext context)
    : _context(std::move(context)), _self(std::make_shared<ZDOSXPreferencesSet*>(this)) {}

// The handle is cleared before the observation is let go, so a callback arriving in between finds
// null. A reload still queued after that can no longer lock the handle.
ZDOSXPreferencesSet::~ZDOSXPreferencesSet() {
  *_self = nullptr;
  _token.reset();
}

void ZDOSXPreferencesSet::initWithTag(int64_t /*tag*/) {
  if (_context.settings) {
    // The block captures a weak handle rather than this, because a reload posted from another
    // thread may run after the set has been destroyed.
    std::weak_ptr<ZDOSXPreferencesSet*> weak = _self;
    _token = _context.settings->observable()->addObserverBlock([weak] {
      auto reload = [weak] {
        if (auto handle = weak.lock(); handle && *handle) {
          (*handle)->updateFromSettings();
        }
      };
      QCoreApplication* const app = QCoreApplication::instance();
      if (app == nullptr || QThread::currentThread() == app->thread()) {
        reload();
      } else {
        // A change made on another thread: the controls are reloaded on the main thread.
        QMetaObject::invokeMethod(app, reload, Qt::QueuedConnection);
      }
    });
  }
  // Loads the controls for the first time, even when there are no settings to observe. Called from
  // a subclass's constructor, it reaches that subclass's override but not one in a class derived
  // further.
  updateFromSettings();
}

QImage ZDOSXPreferencesSetPane::paneIcon() const {
  hxc::cerr << "[ZDOSXPreferencesSetPane paneIcon] missing icon" << std::endl;
  return QImage();
}

void ZDOSXPreferencesSetPane::initWithTag(int64_t tag) {
  ZDOSXPreferencesSet::initWithTag(tag);
  ZDOSXMultipaneViewPane* const view = pane();
  if (view == nullptr) {
    return;
  }
  hxc::Rect frame = view->frame();
  // Only the width is forced, to 700; the height stays as the view was built.
  frame.size.width = width();
  view->setFrame(frame);
  view->setTag(tag);
  view->setPaneIdentifier(identifier());
  view->setName(title());
  view->setTitle(QStringLiteral("Zendri %1 - %2").arg(zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->preferences()), title()));
  view->setPaneIcon(paneIcon());
  view->setTooltip(QString());
}

QImage zdPrefsArtworkIcon(std::shared_ptr<zd::Image> const& image) {
  if (!image) {
    return QImage();
  }
  auto platform = image->platformTemplateImage();
  return platform ? zdui::appkit::imageFromPlatformImage(*platform) : QImage();
}
