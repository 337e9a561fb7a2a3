/*
 * Builds the items of a project window's toolbar and hands them to the platform toolbar as its
 * delegate. Each item pairs a view with a menu form, and both lead to the same method, so a click
 * and its menu entry have the same effect. User actions update the state kept here and then call
 * the handler the window has set; the setters change state and display without calling it. The
 * items must all exist before the delegate is set, because the platform toolbar asks for them by
 * identifier.
 */
#include "ui/projectwindow/ZDOSXProjectWindowToolbar.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QTimer>
#include <cmath>

#include "core/settings/Settings.h"
#include "platform/appkit/StringBridge.h"
#include "platform/appkit/Window.h"
#include "ui/editor/ZDOSXShareButton.h"
#include "ui/editor/ZDOSXTypesetButton.h"
#include "ui/kit/utilities/ZDImageUtilities.h"
#include "ui/projectwindow/ZDOSXTypesetBar.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/resources/ZDLocalisationManager.h"
#include "ui/shared/ZDOSXTypesetBarViews.h"

using zdui::appkit::ToolbarItem;

namespace {

// A template icon in the appearance's heavy foreground colour.
QIcon projectToolbarIcon(std::shared_ptr<zd::Image> const& image) {
  // The colour is painted into the pixmap when the icon is made, so the icon keeps the
  // appearance's colour of that moment.
  QImage const picture = zdTypesetBarArtwork(image);
  return QIcon(QPixmap::fromImage(zd::ui::imageRecolouredWithColour(picture, zd::ui::AppAppearance::defaultAppearance().heavyForegroundColour())));
}

// The geometry is set here because makeItem later reads the view's width. The button takes no
// focus, so a click leaves the keyboard where it was, and the tool tip doubles as the accessible
// name since the button shows only an icon.
QToolButton* projectToolbarButton(QWidget* parent, QRect const& frame, QIcon const& icon, QString const& toolTip) {
  auto* button = new QToolButton(parent);
  button->setGeometry(frame);
  button->setIcon(icon);
  button->setToolTip(toolTip);
  button->setAccessibleName(toolTip);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

} // namespace

// ---- Pane control ----

ZDOSXPaneSegmentedControl::ZDOSXPaneSegmentedControl(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* group = new QButtonGroup(this);
  group->setExclusive(false); // the control decides; "no selection" must be possible
  for (size_t i = 0; i < _segments.size(); ++i) {
    auto* segment = new QToolButton(this);
    segment->setCheckable(true);
    segment->setFocusPolicy(Qt::NoFocus);
    // Both directions expand, so the segments share whatever size the control is given.
    segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(segment);
    // The button's id is its index in _segments, which lets the click below pass the id straight
    // on as the segment.
    group->addButton(segment, static_cast<int>(i));
    _segments[i] = segment;
  }
  QObject::connect(group, &QButtonGroup::idClicked, this, [this](int id) {
    // A checkable button toggles itself before this runs, so clicking the selected segment would
    // leave it unchecked; selecting it again restores it. The handler is called even when the
    // selection has not changed.
    setSelectedSegment(id);
    if (_clickHandler) {
      // A copy is called, so the callable stays alive if the handler replaces the stored one while
      // it runs. The toolbar's handlers below are called the same way.
      auto const handler = _clickHandler;
      handler();
    }
  });
}

// Returns -1 when no segment is checked.
int ZDOSXPaneSegmentedControl::selectedSegment() const {
  for (size_t i = 0; i < _segments.size(); ++i) {
    if (_segments[i]->isChecked()) return static_cast<int>(i);
  }
  return -1;
}

void ZDOSXPaneSegmentedControl::setSelectedSegment(int segment) {
  // An index outside the range, such as -1, clears every segment. setChecked does not emit a
  // click, so the click handler is not called from here.
  for (size_t i = 0; i < _segments.size(); ++i) _segments[i]->setChecked(static_cast<int>(i) == segment);
}

// ---- The toolbar ----

QString ZDOSXProjectWindowToolbar::identifierWithSuffix(char const* suffix) {
  // Items are created and looked up through this one function, so a suffix given to makeItem must
  // match the one in the default list exactly.
  return QStringLiteral("org.zendri.projectwindow.") + QString::fromLatin1(suffix);
}

// The view must already have its final width: the minimum and maximum are both taken from it,
// which fixes the item's size. A view 34 wide gives an item of 34 by kItemHeight. The item becomes
// a child of this toolbar.
ToolbarItem* ZDOSXProjectWindowToolbar::makeItem(char const* suffix, QWidget* view, QString const& label, int64_t priority) {
  auto* item = new ToolbarItem(identifierWithSuffix(suffix));
  item->setParent(this);
  item->label = label;
  item->paletteLabel = label;
  item->visibilityPriority = priority;
  item->minSize = hxc::Size(view->width(), kItemHeight);
  item->maxSize = item->minSize;
  item->setView(view);
  return item;
}

ZDOSXProjectWindowToolbar::ZDOSXProjectWindowToolbar(std::shared_ptr<zd::TypesetSettings> const& settings, std::optional<bool> sandboxed) {
  auto* strings = ZDLocalisationManager::defaultManager();
  auto* artwork = zd::ArtworkManager::globalManager();
  // 1. The platform toolbar: fixed order, nothing saved.
  _underlyingToolbar = new zdui::appkit::Toolbar(identifierWithSuffix("global"));
  _underlyingToolbar->allowsUserCustomization = false;
  _underlyingToolbar->autosavesConfiguration = false;

  // 2. Typeset button.
  _typesetButton = new ZDOSXTypesetButton(hxc::Rect(0, 0, 34, kItemHeight));
  // Both texts go in with one arg call, so a percent sequence inside the first is not taken as a
  // place for the second.
  _typesetButton->setToolTip(QStringLiteral("%1 : %2").arg(zdui::appkit::toQString(strings->typeset()), zdui::appkit::toQString(strings->typesetButtonTooltip())));
  _typesetButtonItem = makeItem("typesetbutton", _typesetButton, zdui::appkit::toQString(strings->typeset()), 6);
  _typesetButtonItem->setMenuFormRepresentation(_typesetButton->overFlowItem());

  // 3. Typeset bar, sized by its width observable.
  _typesetBar = ZDOSXTypesetBar::create(settings, sandboxed);
  QPointer<ZDOSXProjectWindowToolbar> self(this);
  // The token keeps the observation and is released first in the destructor; the weak pointer
  // makes a notice that arrives after the toolbar is gone do nothing.
  _typesetBarWidthObserverToken = _typesetBar->widthObservable()->addObserverBlock([self] {
    if (self) self->updateControlDimensions();
  });
  _typesetConfigurationItem = makeItem("typesetconfig", _typesetBar, zdui::appkit::toQString(strings->configuration()), 0);
  _typesetConfigurationItem->setMenuFormRepresentation(_typesetBar->overflowMenuItem());
  // Called only once the item exists, since it returns early without one. It replaces the width
  // makeItem took from the view with the bar's current width.
  updateControlDimensions();
  _sidebarOn = false;

  // 4. Outline.
  _outlineButton = projectToolbarButton(nullptr, QRect(0, 0, 34, 24), projectToolbarIcon(artwork->projectToolbarSidebar()),
                                        zdui::appkit::toQString(strings->outlineTooltip()));
  _outlineButton->setCheckable(true);
  // Qt has already flipped the button when this runs. From off, the button shows checked, is put
  // back to unchecked, and then the toggle sets both _sidebarOn and the button to on.
  QObject::connect(_outlineButton, &QToolButton::clicked, this, [this] {
    _outlineButton->setChecked(_sidebarOn); // the state is the toolbar's
    outlineButtonClicked();
  });
  _outlineMenuItem = new QAction(zdui::appkit::toQString(strings->toggleOutline()), this);
  QObject::connect(_outlineMenuItem, &QAction::triggered, this, [this] { outlineOverFlowItemClicked(); });
  _outlineButtonItem = makeItem("outlinebutton", _outlineButton, zdui::appkit::toQString(strings->outline()), 2);
  _outlineButtonItem->setMenuFormRepresentation(_outlineMenuItem);

  // 5. Pane layout.
  _paneControl = new ZDOSXPaneSegmentedControl();
  // Sized before makeItem is called, so the item is 128 wide.
  _paneControl->resize(128, 24);
  // Tips and images are listed in segment order, which is also the layout number: 0 editor only, 1
  // editor and preview, 2 preview only.
  QString const segmentTips[3] = {zdui::appkit::toQString(strings->mainViewSegmentedControlTooltip1()),
                                  zdui::appkit::toQString(strings->mainViewSegmentedControlTooltip2()),
                                  zdui::appkit::toQString(strings->mainViewSegmentedControlTooltip3())};
  std::shared_ptr<zd::Image> const segmentImages[3] = {artwork->projectToolbarEditorOnly(), artwork->projectToolbarEditorPreview(),
                                                       artwork->projectToolbarPreviewOnly()};
  for (int i = 0; i < 3; ++i) {
    _paneControl->segmentButton(i)->setIcon(projectToolbarIcon(segmentImages[i]));
    _paneControl->segmentButton(i)->setToolTip(segmentTips[i]);
    _paneControl->segmentButton(i)->setAccessibleName(segmentTips[i]);
  }
  _paneControl->setSelectedSegment(0);
  _paneLayout = 0;
  _paneControl->setClickHandler([this] { paneSegmentClicked(); });
  QString const viewLabel = zdui::appkit::toQString(strings->view());
  _paneButtonItem = makeItem("panebutton", _paneControl, viewLabel, 3);
  // The menu has no parent, so the unique pointer owns it. Its menuAction serves as the item's
  // menu form and lives only as long as the menu.
  _paneMenu = std::make_unique<QMenu>(viewLabel);
  _paneMenu->menuAction()->setText(viewLabel);
  _editorOnlyPaneLayoutMenuItem = _paneMenu->addAction(zdui::appkit::toQString(strings->editorPaneOnly()));
  _editorPreviewPaneLayoutMenuItem = _paneMenu->addAction(zdui::appkit::toQString(strings->editorAndOutputPanes()));
  _previewOnlyPaneLayoutMenuItem = _paneMenu->addAction(zdui::appkit::toQString(strings->outputPaneOnly()));
  for (QAction* entry : {_editorOnlyPaneLayoutMenuItem, _editorPreviewPaneLayoutMenuItem, _previewOnlyPaneLayoutMenuItem}) {
    entry->setCheckable(true);
  }
  // The entries select the segment and then follow the path of a click, so the control and the
  // window's handler cannot tell the two apart.
  QObject::connect(_editorOnlyPaneLayoutMenuItem, &QAction::triggered, this, [this] { simulateEditorOnlyClick(); });
  QObject::connect(_editorPreviewPaneLayoutMenuItem, &QAction::triggered, this, [this] { simulateEditorPreviewClick(); });
  QObject::connect(_previewOnlyPaneLayoutMenuItem, &QAction::triggered, this, [this] { simulatePreviewOnlyClick(); });
  _paneButtonItem->setMenuFormRepresentation(_paneMenu->menuAction());

  // 6. Share.
  _shareButton = new ZDOSXShareButton(hxc::Rect(0, 0, 34, kItemHeight), true);
  _shareButton->setToolTip(zdui::appkit::toQString(strings->osxShareTooltip()));
  _shareButtonItem = makeItem("sharebutton", _shareButton, zdui::appkit::toQString(strings->share()), 1);
  _shareButtonItem->setMenuFormRepresentation(_shareButton->overFlowItem());
  // The overflow entry follows the share mode (its submenu lists that mode's actions).
  _shareButton->setModeChangeHandler([self](ZDOSXShareButtonMode) {
    if (self && self->_shareButton) self->_shareButtonItem->setMenuFormRepresentation(self->_shareButton->overFlowItem());
  });

  // 7. Arrows.
  _arrowsGroupView = new QWidget();
  // Two buttons of 26 with a gap of 1 make 53; the forward button therefore starts at 27.
  _arrowsGroupView->resize(53, 24);
  _backButton = projectToolbarButton(_arrowsGroupView, QRect(0, 0, 26, 24), projectToolbarIcon(artwork->navigationArrowLeft()),
                                     zdui::appkit::toQString(strings->goToPreviousEditorLocation()));
  _forwardButton = projectToolbarButton(_arrowsGroupView, QRect(27, 0, 26, 24), projectToolbarIcon(artwork->navigationArrowRight()),
                                        zdui::appkit::toQString(strings->goToNextEditorLocation()));
  QObject::connect(_backButton, &QToolButton::clicked, this, [this] { goBackwardPressed(); });
  QObject::connect(_forwardButton, &QToolButton::clicked, this, [this] { goForwardPressed(); });
  QString const editorLabel = zdui::appkit::toQString(strings->editor());
  _arrowsMenu = std::make_unique<QMenu>(editorLabel);
  _arrowsMenu->menuAction()->setText(editorLabel);
  _backArrowMenuItem = _arrowsMenu->addAction(zdui::appkit::toQString(strings->jumpBackward()));
  _forwardArrowMenuItem = _arrowsMenu->addAction(zdui::appkit::toQString(strings->jumpForward()));
  // Like the buttons' actions, the entries start without one: disabled until enabled.
  _backArrowMenuItem->setEnabled(false);
  _forwardArrowMenuItem->setEnabled(false);
  QObject::connect(_backArrowMenuItem, &QAction::triggered, this, [this] { goBackwardPressed(); });
  QObject::connect(_forwardArrowMenuItem, &QAction::triggered, this, [this] { goForwardPressed(); });
  _arrowsItem = makeItem("arrows", _arrowsGroupView, editorLabel, 4);
  _arrowsItem->setMenuFormRepresentation(_arrowsMenu->menuAction());

  // 8. New tab.
  _createTabButton = projectToolbarButton(nullptr, QRect(0, 0, 34, 24), projectToolbarIcon(artwork->projectToolbarCreateNewTab()),
                                          zdui::appkit::toQString(strings->createNewTabFromCurrent()));
  QObject::connect(_createTabButton, &QToolButton::clicked, this, [this] { createTabButtonPressed(); });
  _newTabItem = makeItem("newtab", _createTabButton, zdui::appkit::toQString(strings->newTab()), 5);
  // Takes its text from the item, so the item has to be made first.
  _newTabMenuItem = new QAction(_newTabItem->label, this);
  QObject::connect(_newTabMenuItem, &QAction::triggered, this, [this] { createTabButtonPressed(); });
  _newTabItem->setMenuFormRepresentation(_newTabMenuItem);

  // 9. Visibility priorities are given with each item above (typeset bar 0 ... typeset button 6).
  // 10. The delegate.
  _underlyingToolbar->setDelegate(this);
}

ZDOSXProjectWindowToolbar::~ZDOSXProjectWindowToolbar() {
  // Released before anything is taken down, so a change of the bar's width no longer reaches this
  // object.
  _typesetBarWidthObserverToken.reset();
  // Null when the platform toolbar has already been deleted elsewhere; then nothing is left to do.
  if (_underlyingToolbar) {
    // The window may still show the platform toolbar: take it down with its items. The window
    // itself may be on its way out (it often owns this toolbar), so it is told on a later turn
    // of the loop, and only if it still exists.
    auto* window = dynamic_cast<zdui::appkit::Window*>(_underlyingToolbar->parent());
    // The delegate is detached first so that the toolbar cannot call back into this half-destroyed
    // object while it is deleted. The window was read from its parent beforehand, since the parent
    // is out of reach afterwards.
    _underlyingToolbar->setDelegate(nullptr);
    delete _underlyingToolbar.data();
    // Nothing is posted into an application that is being torn down (its teardown holds the
    // lock of the posted events): the window goes with it anyway.
    if (window != nullptr && QCoreApplication::instance() != nullptr && !QCoreApplication::closingDown()) {
      // The window is the timer's context object, so Qt drops the call if the window is destroyed
      // before it fires.
      QTimer::singleShot(0, window, [window] { window->toolbarDidChange(); });
    }
  }
}

// The flexible space separates the two typesetting items from the other five. Every identifier
// listed here needs an answer from toolbarItemForIdentifier.
QStringList ZDOSXProjectWindowToolbar::toolbarDefaultItemIdentifiers() {
  return {identifierWithSuffix("typesetbutton"),
          identifierWithSuffix("typesetconfig"),
          QString::fromLatin1(zdui::appkit::kToolbarFlexibleSpaceItemIdentifier),
          identifierWithSuffix("sharebutton"),
          identifierWithSuffix("outlinebutton"),
          identifierWithSuffix("panebutton"),
          identifierWithSuffix("arrows"),
          identifierWithSuffix("newtab")};
}

// Returns the same kept item on each request rather than a new one, and null for an identifier it
// does not know.
ToolbarItem* ZDOSXProjectWindowToolbar::toolbarItemForIdentifier(QString const& identifier, bool /*willBeInserted*/) {
  for (ToolbarItem* item : {_typesetButtonItem, _typesetConfigurationItem, _shareButtonItem, _outlineButtonItem, _paneButtonItem, _arrowsItem,
                            _newTabItem}) {
    if (item->itemIdentifier() == identifier) return item;
  }
  if (identifier == QString::fromLatin1(zdui::appkit::kToolbarFlexibleSpaceItemIdentifier)) {
    // The platform's own flexible space: one kept item.
    auto* space = findChild<ToolbarItem*>(QStringLiteral("flexibleSpace"), Qt::FindDirectChildrenOnly);
    if (space == nullptr) {
      space = new ToolbarItem(identifier);
      // This name is what findChild looks for; without it each request would create another space.
      space->setObjectName(QStringLiteral("flexibleSpace"));
      space->setParent(this);
    }
    return space;
  }
  return nullptr;
}

// Without settings or a platform toolbar nothing happens, and a mode other than these two leaves
// the display as it is, without a notice.
void ZDOSXProjectWindowToolbar::updateToolbarModeFromSettings() {
  auto const settings = zd::Settings::sharedSettings();
  if (!settings || !_underlyingToolbar) return;
  switch (settings->toolbarMode()) {
  case zd::ToolbarModeIconsAndTitles: _underlyingToolbar->displayMode = 1; break;
  case zd::ToolbarModeIconsOnly: _underlyingToolbar->displayMode = 2; break;
  default: return;
  }
  // displayMode is assigned as a plain field, so the toolbar is told of the change separately.
  _underlyingToolbar->itemsChanged();
}

// Runs once during construction and again whenever the bar reports a new width. The item's limits
// and the bar's frame must get the same width, and the item announces the change only after both
// are set.
void ZDOSXProjectWindowToolbar::updateControlDimensions() {
  if (!_typesetConfigurationItem || !_typesetBar) return;
  double const width = _typesetBar->currentWidth();
  _typesetConfigurationItem->minSize = hxc::Size(width, kItemHeight);
  _typesetConfigurationItem->maxSize = _typesetConfigurationItem->minSize;
  _typesetBar->setFrameSize(hxc::Size(width, kItemHeight));
  _typesetConfigurationItem->changed();
}

// ---- Outline ----

void ZDOSXProjectWindowToolbar::outlineButtonClicked() { performUserInitiatedOutlineToggle(); }

void ZDOSXProjectWindowToolbar::outlineOverFlowItemClicked() { performUserInitiatedOutlineToggle(); }

// The state changes before the handler runs. The handler gets no argument, so it has to read the
// new state from the toolbar.
void ZDOSXProjectWindowToolbar::performUserInitiatedOutlineToggle() {
  setSidebarOn(!_sidebarOn);
  fireUserOutlineChangeHandler();
}

void ZDOSXProjectWindowToolbar::fireUserOutlineChangeHandler() {
  if (_outlineUserChangeHandler) {
    auto const handler = _outlineUserChangeHandler;
    handler();
  }
}

// For changes made by the program: the user's handler is not called, so a window can set the state
// from that handler without starting a loop. Setting the current value again does nothing.
void ZDOSXProjectWindowToolbar::setSidebarOn(bool on) {
  if (on == _sidebarOn) return;
  _sidebarOn = on;
  updateOutlineButtonDisplay();
}

// setChecked emits no click, so this does not run the toggle again.
void ZDOSXProjectWindowToolbar::updateOutlineButtonDisplay() { _outlineButton->setChecked(_sidebarOn); }

// ---- Pane layout ----

void ZDOSXProjectWindowToolbar::paneSegmentClicked() {
  // The layout is read back from the control. Segments 0 and 2 map to themselves; anything else,
  // including -1 for no selection, becomes 1, the layout with both panes.
  int const segment = _paneControl->selectedSegment();
  _paneLayout = segment == 0 ? 0 : segment == 2 ? 2 : 1;
  if (_paneLayoutUserChangeHandler) {
    auto const handler = _paneLayoutUserChangeHandler;
    handler();
  }
}

// The segment has to be selected first, because paneSegmentClicked takes the layout from the
// control. The two methods below work the same way.
void ZDOSXProjectWindowToolbar::simulateEditorOnlyClick() {
  _paneControl->setSelectedSegment(0);
  paneSegmentClicked();
}

void ZDOSXProjectWindowToolbar::simulateEditorPreviewClick() {
  _paneControl->setSelectedSegment(1);
  paneSegmentClicked();
}

void ZDOSXProjectWindowToolbar::simulatePreviewOnlyClick() {
  _paneControl->setSelectedSegment(2);
  paneSegmentClicked();
}

// Shows a layout chosen by the program, without calling the user's handler. For layout 2 only the
// preview entry and the third segment end up checked. A value outside 0 to 2 is stored but leaves
// the menu marks and the control as they were.
void ZDOSXProjectWindowToolbar::setPaneLayout(int layout) {
  if (layout == _paneLayout) return;
  _paneLayout = layout;
  if (layout < 0 || layout > 2) return;
  _editorOnlyPaneLayoutMenuItem->setChecked(layout == 0);
  _editorPreviewPaneLayoutMenuItem->setChecked(layout == 1);
  _previewOnlyPaneLayoutMenuItem->setChecked(layout == 2);
  _paneControl->setSelectedSegment(layout);
}

// ---- Arrows and new tab ----

void ZDOSXProjectWindowToolbar::goBackwardPressed() {
  // Reached from both the arrow button and its menu entry; without a handler the press has no
  // effect.
  if (_backPressedHandler) {
    auto const handler = _backPressedHandler;
    handler();
  }
}

void ZDOSXProjectWindowToolbar::goForwardPressed() {
  if (_forwardPressedHandler) {
    auto const handler = _forwardPressedHandler;
    handler();
  }
}

void ZDOSXProjectWindowToolbar::createTabButtonPressed() {
  // Serves the button and the menu entry alike; making the tab is left to the handler.
  if (_createTabHandler) {
    auto const handler = _createTabHandler;
    handler();
  }
}

bool ZDOSXProjectWindowToolbar::backwardEnabled() const { return _backButton->isEnabled(); }

// The button and the menu entry are separate objects with their own enabled state, so both are set
// to keep the two forms in step.
void ZDOSXProjectWindowToolbar::setBackwardEnabled(bool enabled) {
  _backButton->setEnabled(enabled);
  _backArrowMenuItem->setEnabled(enabled);
}

bool ZDOSXProjectWindowToolbar::forwardEnabled() const { return _forwardButton->isEnabled(); }

void ZDOSXProjectWindowToolbar::setForwardEnabled(bool enabled) {
  _forwardButton->setEnabled(enabled);
  _forwardArrowMenuItem->setEnabled(enabled);
}

// Asks the toolbar item, not the button inside it, as this is what the setter changes.
bool ZDOSXProjectWindowToolbar::typesetButtonEnabled() const { return _typesetButtonItem->isEnabled(); }

void ZDOSXProjectWindowToolbar::setTypesetButtonEnabled(bool enabled) {
  _typesetButtonItem->setEnabled(enabled);
  // The overflow action is fetched anew on each call and may be null, in which case only the item
  // changes.
  if (QAction* overflow = _typesetButton->overFlowItem()) overflow->setEnabled(enabled);
}

bool ZDOSXProjectWindowToolbar::newTabButtonEnabled() const { return _newTabItem->isEnabled(); }

// The menu entry is this toolbar's own action, made in the constructor, so it needs no null check;
// it is set along with the item so that both forms agree.
void ZDOSXProjectWindowToolbar::setNewTabButtonEnabled(bool enabled) {
  _newTabItem->setEnabled(enabled);
  _newTabMenuItem->setEnabled(enabled);
}
