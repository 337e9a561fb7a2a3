/*
 * Builds one window with five panes and keeps the toolbar, the stored pane identifier and the tab
 * commands in step. The panes' identifiers fill a lookup map and a list in toolbar order, from
 * which the delegate methods answer. A switch of pane is written to the user defaults, and the tab
 * commands read it back from there, as no member holds the current pane. The methods that open a
 * tab show the window, select the typesetting pane and then turn to the tab.
 */
#include "ui/preferences/ZDOSXPreferences.h"

#include <QCloseEvent>

#include "common/platform/UserDefaults.h"
#include "platform/appkit/Responder.h"
#include "platform/appkit/StringBridge.h"
#include "ui/preferences/ZDOSXPreferencesBundleManagerTab.h"
#include "ui/preferences/ZDOSXPreferencesEditorPane.h"
#include "ui/preferences/ZDOSXPreferencesGeneralPane.h"
#include "ui/preferences/ZDOSXPreferencesTypesettingPane.h"
#include "ui/preferences/ZDOSXPreferencesViewerPanes.h"
#include "ui/shared/ZDOSXGlobals.h"

using zdui::appkit::kWindowStyleMaskMiniaturizable;
using zdui::appkit::kWindowStyleMaskResizable;

ZDOSXPreferencesWindow::ZDOSXPreferencesWindow()
    : ZDOSXUtilityWindow(standardRect(), ZDOSXGlobals::styleMaskForModernWindow() & ~(kWindowStyleMaskResizable | kWindowStyleMaskMiniaturizable)) {
  contentView()->setAutoresizesSubviews(true);
  setAccessibleName(QStringLiteral("Zendri Preferences Window"));
  centreWindowWithXOffset(0, 50);
}

void ZDOSXPreferencesWindow::closeEvent(QCloseEvent* event) {
  // willClose runs before the base class handles the event, while the window is still open; an
  // empty function would throw when called, hence the test.
  if (willClose) willClose();
  ZDOSXUtilityWindow::closeEvent(event);
}

ZDOSXPreferences::ZDOSXPreferences(ZDOSXPreferencesContext context) : _context(std::move(context)) {
  _window = std::make_unique<ZDOSXPreferencesWindow>();
  _multipaneView = ZDOSXMultipaneView::create(this);
  // The font dialog opened from the editor pane does not outlive the window.
  _window->willClose = [this] {
    if (_editorPane != nullptr) _editorPane->closeFontPanelIfShowing();
  };
  setupCollections();
  _responder = std::make_shared<zdui::appkit::ActionTableResponder>();
  _responder->addAction("goToNextTab:", [this](QObject*) { goToNextTab(); });
  _responder->addAction("goToPreviousTab:", [this](QObject*) { goToPreviousTab(); });
  zdui::appkit::ResponderChain::shared().setWindowResponders(_window.get(), {_responder});
}

ZDOSXPreferences::~ZDOSXPreferences() {
  // The panes' views may sit in the window: the panes go first, then the window.
  _panes.clear();
  _multipaneView.reset();
  _window.reset();
}

ZDOSXPreferences& ZDOSXPreferences::sharedPreferences() {
  // Made on the first call and never deleted, so no widget is torn down during static destruction,
  // when the Qt application object may already be gone.
  static ZDOSXPreferences* const shared = new ZDOSXPreferences(ZDOSXPreferencesContext::standard());
  return *shared;
}

void ZDOSXPreferences::setupCollections() {
  auto general = std::make_unique<ZDOSXPreferencesGeneralPane>(1, _context);
  // Taken before the move below empties the local pointer; the pane itself does not move, so this
  // pointer holds as long as _panes owns it.
  _generalPane = general.get();
  auto editor = std::make_unique<ZDOSXPreferencesEditorPane>(2, _context);
  _editorPane = editor.get();
  auto sidebar = std::make_unique<ZDOSXPreferencesSidebarPane>(3, _context);
  auto pdf = std::make_unique<ZDOSXPreferencesPDFViewerPane>(4, _context);
  auto typesetting = std::make_unique<ZDOSXPreferencesTypesettingPane>(5, _context);
  _typesetPane = typesetting.get();
  _panes.push_back(std::move(general));
  _panes.push_back(std::move(sidebar));
  _panes.push_back(std::move(editor));
  _panes.push_back(std::move(pdf));
  _panes.push_back(std::move(typesetting));
  for (auto const& pane : _panes) {
    // A pane without an identifier stays owned and can be found by tag, but gets no place in the
    // tab order.
    if (pane->pane() == nullptr || pane->pane()->paneIdentifier().isEmpty()) continue;
    _collections[pane->pane()->paneIdentifier()] = pane.get();
    _collectionIdentifiers.append(pane->pane()->paneIdentifier());
  }
  _multipaneView->setupToolbar(toolbarIdentifier());
  QString const last = lastPreferencesPaneIdentifier();
  bool shown = false;
  if (!last.isEmpty()) {
    // An identifier that no pane has gives null here. With nothing stored, or a selection not
    // made, the main pane is shown.
    shown = _multipaneView->selectPaneInToolbar(getPaneByIdentifier(last));
  }
  if (!shown) {
    _multipaneView->showMainPane();
  }
}

zdui::appkit::Window* ZDOSXPreferences::window() { return _window.get(); }

zdui::appkit::View* ZDOSXPreferences::contentView() { return _window->contentView(); }

ZDOSXMultipaneViewPane* ZDOSXPreferences::getPaneByTag(int64_t tag) {
  for (auto const& pane : _panes)
    if (pane->pane() != nullptr && pane->pane()->tag() == tag) return pane->pane();
  return nullptr;
}

ZDOSXMultipaneViewPane* ZDOSXPreferences::getPaneByIdentifier(QString const& identifier) {
  auto found = _collections.find(identifier);
  // find leaves the map alone, where the index operator would add a null entry for an unknown
  // identifier.
  return found != _collections.end() ? found->second->pane() : nullptr;
}

ZDOSXMultipaneViewPane* ZDOSXPreferences::getMainPane() { return _generalPane != nullptr ? _generalPane->pane() : nullptr; }

ZDOSXPreferencesSetPane* ZDOSXPreferences::paneObject(QString const& identifier) const {
  auto found = _collections.find(identifier);
  return found != _collections.end() ? found->second : nullptr;
}

void ZDOSXPreferences::selectedPaneWithIdentifier(QString const& identifier) {
  // Without user defaults nothing is stored, currentTabIndex stays at -1 and the tab commands do
  // nothing.
  if (_context.userDefaults == nullptr) return;
  _context.userDefaults->setString(hxc::String(lastPreferencesPaneIdentifierKey().toStdString()), hxc::String(identifier.toStdString()));
  (void)_context.userDefaults->synchronize();
}

QString ZDOSXPreferences::lastPreferencesPaneIdentifier() const {
  if (_context.userDefaults == nullptr) return QString();
  return zdui::appkit::toQString(_context.userDefaults->stringForKey(hxc::String(lastPreferencesPaneIdentifierKey().toStdString())));
}

int64_t ZDOSXPreferences::currentTabIndex() const {
  QString const last = lastPreferencesPaneIdentifier();
  // indexOf also gives -1 for a stored identifier that no pane has; Sidebar, second in the
  // toolbar, gives 1.
  return last.isEmpty() ? -1 : _collectionIdentifiers.indexOf(last);
}

void ZDOSXPreferences::showWindow() {
  _window->show();
  // show changes nothing for a window already visible but behind others, so it is raised and
  // activated as well.
  _window->raise();
  _window->activateWindow();
  // No control holds the keyboard focus.
  _window->setFocus();
}

void ZDOSXPreferences::goToNextTab() {
  int64_t const index = currentTabIndex();
  if (index < 0) return;
  // From the last of five panes, 4 + 1 equals 5 and the move wraps to 0. The index is not kept
  // here: the selection stores the new identifier through selectedPaneWithIdentifier.
  int64_t const next = index + 1 == _collectionIdentifiers.size() ? 0 : index + 1;
  (void)_multipaneView->selectPaneInToolbar(getPaneByIdentifier(_collectionIdentifiers[next]));
}

void ZDOSXPreferences::goToPreviousTab() {
  int64_t const index = currentTabIndex();
  if (index < 0) return;
  int64_t const previous = index == 0 ? _collectionIdentifiers.size() - 1 : index - 1;
  (void)_multipaneView->selectPaneInToolbar(getPaneByIdentifier(_collectionIdentifiers[previous]));
}

void ZDOSXPreferences::selectTypesettingPane() {
  (void)_multipaneView->selectPaneInToolbar(getPaneByIdentifier(QStringLiteral("ZDOSXPreferencesTypesettingPane")));
}

void ZDOSXPreferences::openBundleManagerPane() {
  showWindow();
  selectTypesettingPane();
  _typesetPane->openBundleManagerTab();
}

void ZDOSXPreferences::openBundleManagerPaneOnBundle(std::shared_ptr<zd::BundleListBundle> const& bundle) {
  openBundleManagerPane();
  // A tab of any other type, or none, makes the cast null: the tab is then open but nothing is
  // scrolled.
  if (auto* tab = dynamic_cast<ZDOSXPreferencesBundleManagerTab*>(_typesetPane->bundleManagerTab())) tab->scrollToBundle(bundle, true);
}

void ZDOSXPreferences::openTexDistributionPane() {
  showWindow();
  selectTypesettingPane();
  _typesetPane->openTexDistributionTab();
}
