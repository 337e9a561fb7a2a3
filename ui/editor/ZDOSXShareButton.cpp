/*
 * Builds one list of export entries per mode and offers it twice, as popover rows and as an
 * overflow submenu. A press on a row passes from its backing view to the label's click handler and
 * on to the action's block, which sends the action name from the anchor and dismisses the popover.
 * The controller holds the current mode; the view is built on demand from that mode's entries and
 * refilled when the mode changes. The button creates the controller, hands its ownership to the
 * base class and keeps a plain pointer to it.
 */
#include "ui/editor/ZDOSXShareButton.h"

#include <QMouseEvent>
#include <algorithm>

#include "core/settings/Action.h"
#include "platform/appkit/Responder.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/utilities/ZDStringExtensions.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/resources/ZDLocalisationManager.h"
#include "ui/shared/ZDOSXTypesetBarViews.h"

using zd::ui::AppAppearance;

namespace {

constexpr double kShareViewWidth = 300;
constexpr double kShareHeaderHeight = 35;
// Used for the row tiles and for the height of the whole view, so the two stay in agreement: six
// actions need 6 * 24 + 35 = 179.
constexpr double kShareRowHeight = 24;

} // namespace

// ---- A row ----

ZDOSXShareActionsViewTileBackingView::ZDOSXShareActionsViewTileBackingView(hxc::Rect const& frame) : ZDOSXView(frame) {
  setBorderComponents(hxc::EBorderComponents::None);
  // The hover colour depends on this, since mouseOccupancyChanged passes the pointer's entering
  // and leaving on to the handler.
  setRespondToMouseOver(true);
}

void ZDOSXShareActionsViewTileBackingView::mouseOccupancyChanged() {
  if (_occupancyHandler) _occupancyHandler(mouseIsInside());
}

void ZDOSXShareActionsViewTileBackingView::mousePressEvent(QMouseEvent* event) {
  // Other mouse buttons, and presses while no handler is set, take the base class's route.
  if (_pressHandler && event->button() == Qt::LeftButton) {
    auto const handler = _pressHandler; // the row may go while it runs
    handler(event);
    return;
  }
  ZDOSXView::mousePressEvent(event);
}

ZDOSXShareActionsViewTile::ZDOSXShareActionsViewTile(ZDOSXClickableLabel* label)
    : ZDOSXTileWithBackingView(hxc::Size(0, kShareRowHeight), ZDEdgeInsets{0, 10, 0, 10}, label, ZDOSXTilePayloadPlacementFill,
                               new ZDOSXShareActionsViewTileBackingView(hxc::Rect(0, 0, 10, 10))) {
  auto const& appearance = AppAppearance::defaultAppearance();
  _hoverColour = appearance.standardHighlightColour();
  _normalColour = appearance.primaryForegroundColour();
  label->setTextColour(_normalColour);
  // The label lets the mouse through to the row, which tracks the pointer and takes the click.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The handlers are stored in the backing view, not in the label, so they hold the label weakly
  // and do nothing once it is gone. The colours are copied into locals so that the hover handler
  // doesn't capture the tile itself.
  QPointer<ZDOSXClickableLabel> weakLabel(label);
  auto hover = _hoverColour;
  auto normal = _normalColour;
  rowBackingView()->setMouseOccupancyChangeHandler([weakLabel, hover, normal](bool inside) {
    if (weakLabel) weakLabel->setTextColour(inside ? hover : normal);
  });
  rowBackingView()->setPressHandler([weakLabel](QMouseEvent* event) {
    if (weakLabel && weakLabel->clickHandler()) {
      // Copied for the same reason as in mousePressEvent: running it can replace the rows, and
      // with them the label that stores it.
      auto const handler = weakLabel->clickHandler();
      handler(event);
    }
  });
}

// ---- The popover's view ----

ZDOSXShareActionsView::ZDOSXShareActionsView(std::vector<std::shared_ptr<zd::Action>> const& actions)
    : ZDOSXTessellation(hxc::Rect(0, 0, kShareViewWidth, kShareRowHeight * static_cast<double>(actions.size()) + kShareHeaderHeight),
                        ZDOSXTessellationOrientationVertical) {
  setBorderComponents(hxc::EBorderComponents::None);
  auto const& appearance = AppAppearance::defaultAppearance();
  _header = new ZDOSXLabel(hxc::Rect(0, 0, 100, 100));
  _header->setMultiline(true);
  _header->setFont(appearance.smallFont());
  _header->setTextColour(appearance.primaryForegroundColour());
  _header->setHorizontalAlignment(zd::ui::kAlignCentre);
  _header->setVerticalAlignment(1);
  _header->setBorderComponents(hxc::EBorderComponents::None);
  _header->setText(QStringLiteral("Export files"));
  auto headerTile = std::make_shared<ZDOSXTileWithBackingView>(hxc::Size(0, kShareHeaderHeight), ZDEdgeInsets{5, 5, 5, 5}, _header);
  headerTile->addBorder(hxc::EBorderComponents::MinYEdge);
  // The header is a head tile and the rows are tail tiles, so setActions can replace all the rows
  // without touching the header.
  setHeadTiles({headerTile});
  setActions(actions);
}

void ZDOSXShareActionsView::setActions(std::vector<std::shared_ptr<zd::Action>> const& actions) {
  // The frame must follow the number of rows, because recommendedSize reports the frame's size to
  // the popover.
  setFrameSize(hxc::Size(kShareViewWidth, kShareRowHeight * static_cast<double>(actions.size()) + kShareHeaderHeight));
  auto const font = AppAppearance::defaultAppearance().smallFont();
  std::vector<ZDOSXTilePtr> rows;
  // Tail tiles are listed from the bottom up, so the actions are added last to first and the first
  // action ends up directly under the header. rows() reverses the list again.
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    auto* label = new ZDOSXClickableLabel(hxc::Rect(0, 0, 10, 10));
    label->setMultiline(false);
    label->setTruncateWithEllipsis(true);
    label->setFont(font);
    label->setHorizontalAlignment(zd::ui::kAlignLeft);
    label->setVerticalAlignment(1);
    label->setBorderComponents(hxc::EBorderComponents::None);
    label->setText(zdui::appkit::toQString((*it)->title()));
    // The row doesn't keep its action alive; if the controller's list has dropped it, a click does
    // nothing. During a click the locked pointer and the copied block keep both alive until the
    // block returns.
    std::weak_ptr<zd::Action> weakAction = *it;
    label->setClickHandler([weakAction](QMouseEvent*) {
      auto const action = weakAction.lock();
      if (!action) return;
      auto const block = action->block();
      if (block) block();
    });
    rows.push_back(std::make_shared<ZDOSXShareActionsViewTile>(label));
  }
  setTailTiles(std::move(rows));
  retile();
}

std::vector<ZDOSXShareActionsViewTile*> ZDOSXShareActionsView::rows() const {
  std::vector<ZDOSXShareActionsViewTile*> result;
  // The cast relies on setActions, which puts nothing but ZDOSXShareActionsViewTile objects among
  // the tail tiles.
  for (auto it = tailTiles().rbegin(); it != tailTiles().rend(); ++it) result.push_back(static_cast<ZDOSXShareActionsViewTile*>(it->get()));
  return result;
}

// ---- The controller ----

ZDOSXShareViewController::ZDOSXShareViewController(QWidget* anchor) : _anchor(anchor) {
  // The order of these calls is the order of the rows and of the submenu entries. The first six
  // entries go to all modes and the last two to one mode each, so mode 0 has six entries and modes
  // 1 and 2 have seven.
  auto* strings = ZDLocalisationManager::defaultManager();
  auto text = [](hxc::String const& value) { return zdui::appkit::toQString(value); };
  // The file manager, as a Linux desktop names it.
  addItem(zd::ui::stringByAppendingEllipsis(QStringLiteral("Show PDF in File Manager")), "revealPDFInFinder:", {});
  addItem(zd::ui::stringByAppendingEllipsis(QStringLiteral("Export PDF")), "exportPDF:", {});
  addItem(zd::ui::stringByAppendingEllipsis(text(strings->emailPdf())), "emailProjectOutputPDF:", {});
  addItem(zd::ui::stringByAppendingEllipsis(text(strings->emailProjectAsZip())), "emailProjectAsZip:", {});
  addItem(zd::ui::stringByAppendingEllipsis(text(strings->exportProjectAsZip())), "exportProjectAsZip:", {});
  addItem(zd::ui::stringByAppendingEllipsis(text(strings->exportProjectAsFolder())), "exportProjectAsFolder:", {});
  addItem(zd::ui::stringByAppendingEllipsis(QStringLiteral("Export .zip including intermediate files")),
          "exportProjectAsZipIncludingIntermediate:", {1});
  addItem(zd::ui::stringByAppendingEllipsis(QStringLiteral("Export .tex translation")), "exportTeXTranslation:", {2});
}

// The view may already have been destroyed by a parent widget; the QPointer is then null and the
// delete has no effect.
ZDOSXShareViewController::~ZDOSXShareViewController() { delete _view.data(); }

void ZDOSXShareViewController::addItem(QString const& title, std::string const& action, std::set<ZDOSXShareButtonMode> const& modes) {
  // From here on an entry is registered separately for each mode, with its own menu item and its
  // own Action object, so the modes share nothing.
  std::set<ZDOSXShareButtonMode> const all = modes.empty() ? std::set<ZDOSXShareButtonMode>{0, 1, 2} : modes;
  QString const share = zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->share());
  for (ZDOSXShareButtonMode const mode : all) {
    auto& menu = _modeMenus[mode];
    // A mode's menu is made with its first entry. Its menuAction is what overFlowMenuItem hands
    // out, so the title is set on that action too.
    if (!menu) {
      menu = std::make_unique<QMenu>(share);
      menu->menuAction()->setText(share);
    }
    QAction* entry = menu->addAction(title);
    zdui::appkit::bindItemAction(entry, action);
    // The block is stored in an Action that the controller owns but that callers of actionsForMode
    // can share, so it may be called after the controller has gone.
    QPointer<ZDOSXShareViewController> self(this);
    _modeItems[mode].push_back(zd::Action::actionWithTitleIconBlock(zdui::appkit::toHXString(title), hxc::String(), [self, action] {
      if (!self) return;
      (void)zdui::appkit::ResponderChain::shared().sendAction(action, self.data(), self->_anchor.data());
      ZDOSXPopover::dismiss();
    }));
    // Menu entries, actions and names are appended together, so the same position in all three
    // stands for the same entry of the mode.
    _modeActionNames[mode].push_back(action);
  }
}

QAction* ZDOSXShareViewController::overFlowMenuItem() {
  // A lookup with find adds no empty menu slot for an unknown mode; such a mode simply yields
  // null.
  auto const found = _modeMenus.find(_mode);
  return found == _modeMenus.end() ? nullptr : found->second->menuAction();
}

std::vector<std::shared_ptr<zd::Action>> ZDOSXShareViewController::actionsForMode(ZDOSXShareButtonMode mode) const {
  auto const found = _modeItems.find(mode);
  return found == _modeItems.end() ? std::vector<std::shared_ptr<zd::Action>>{} : found->second;
}

std::vector<std::string> ZDOSXShareViewController::actionNamesForMode(ZDOSXShareButtonMode mode) const {
  auto const found = _modeActionNames.find(mode);
  return found == _modeActionNames.end() ? std::vector<std::string>{} : found->second;
}

QWidget* ZDOSXShareViewController::view() {
  // Built for the mode current at the first request, and built anew if the earlier view has been
  // destroyed in the meantime.
  if (!_view) _view = new ZDOSXShareActionsView(actionsForMode(_mode));
  return _view.data();
}

void ZDOSXShareViewController::setTypesetMode(ZDOSXShareButtonMode mode) {
  if (mode == _mode) return;
  // Stored before the check for a view, so that a view built later starts with the right rows.
  _mode = mode;
  if (!_view) return;
  // The rows follow the mode, also in a popover that is open now.
  _view->setActions(actionsForMode(_mode));
  // The size has to be read after setActions has resized the view: going from mode 0 to mode 1
  // raises it from 179 to 203. Without a popover as parent the cast gives null and there is
  // nothing to resize.
  if (auto* popover = dynamic_cast<zdui::appkit::Popover*>(_view->parentWidget())) popover->setContentSize(_view->recommendedSize());
}

// ---- The button ----

ZDOSXShareButton::ZDOSXShareButton(hxc::Rect const& frame, bool bordered)
    : ZDOSXToolbarPopoverButton(frame, bordered), _ownController(std::make_unique<ZDOSXShareViewController>(this)),
      _controller(_ownController.get()) {
  setupIcon();
  setImageTintColour(AppAppearance::defaultAppearance().heavyForegroundColour());
  (void)containedController();
}

ZDOSXShareButton::~ZDOSXShareButton() = default;

QImage ZDOSXShareButton::iconImage() const { return zdTypesetBarArtwork(zd::ArtworkManager::globalManager()->projectToolbarExport()); }

// This moves the controller out, so a second call would return null. The button's _controller
// still points to the same object, now owned by the base.
std::unique_ptr<ZDOSXToolbarPopoverButtonContentController> ZDOSXShareButton::createViewController() { return std::move(_ownController); }

void ZDOSXShareButton::setTypesetMode(ZDOSXShareButtonMode mode) {
  if (mode == _controller->typesetMode()) return;
  // The controller switches first, so a mode handler that asks for the overflow item gets the menu
  // of the new mode.
  _controller->setTypesetMode(mode);
  if (_modeHandler) _modeHandler(mode);
}
