// The preferences window and its controller. One controller per process (sharedPreferences),
// made on first use and kept until the process ends; it builds the window and its panes once
// and is the multipane view's delegate: the toolbar switches among the panes, each switch
// resizing the window to the pane and storing the pane's identifier in the user defaults under
// "lastPreferencesPaneIdentifier", so the window reopens on the pane shown last, also after a
// restart. Closing the window only hides it.
//
// Panes in toolbar order, with their tags: General 1, Sidebar 3, Editor 2, PDF Viewer 4,
// Typesetting 5 (tags follow the order of creation). General is the main pane. While the window
// is in front, the commands "Go to next tab" and "Go to previous tab" (goToNextTab:,
// goToPreviousTab:) reach the controller, which moves to the next or previous pane, round.
//
// Threads: the main thread.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "ui/kit/multipane/ZDOSXMultipaneView.h"
#include "ui/kit/windows/ZDOSXWindows.h"
#include "ui/shared/ZDOSXPreferencesContext.h"

namespace zd {
class BundleListBundle;
}
namespace zdui::appkit {
class ActionTableResponder;
}
class ZDOSXPreferencesSetPane;
class ZDOSXPreferencesGeneralPane;
class ZDOSXPreferencesEditorPane;
class ZDOSXPreferencesTypesettingPane;

class ZDOSXPreferencesWindow : public ZDOSXUtilityWindow {
public:
  ZDOSXPreferencesWindow();
  [[nodiscard]] static hxc::Rect standardRect() { return hxc::Rect(150, 100, 780, 480); }
  // Called when the window is about to close.
  std::function<void()> willClose;

protected:
  void closeEvent(QCloseEvent* event) override;
};

class ZDOSXPreferences : public ZDOSXMultipaneViewDelegate {
public:
  explicit ZDOSXPreferences(ZDOSXPreferencesContext context);
  ~ZDOSXPreferences() override;
  [[nodiscard]] static ZDOSXPreferences& sharedPreferences();

  void showWindow();
  void openBundleManagerPane();
  void openBundleManagerPaneOnBundle(std::shared_ptr<zd::BundleListBundle> const& bundle);
  void openTexDistributionPane();
  void goToNextTab();
  void goToPreviousTab();
  // The position of the last pane shown among the panes, or -1.
  [[nodiscard]] int64_t currentTabIndex() const;
  [[nodiscard]] QString lastPreferencesPaneIdentifier() const;
  [[nodiscard]] static QString lastPreferencesPaneIdentifierKey() { return QStringLiteral("lastPreferencesPaneIdentifier"); }
  [[nodiscard]] static QString toolbarIdentifier() { return QStringLiteral("com.hexmoor.zendri.prefstoolbar"); }

  [[nodiscard]] ZDOSXPreferencesWindow* preferencesWindow() const { return _window.get(); }
  [[nodiscard]] ZDOSXMultipaneView* multipaneView() const { return _multipaneView.get(); }
  [[nodiscard]] ZDOSXPreferencesSetPane* paneObject(QString const& identifier) const;
  [[nodiscard]] ZDOSXPreferencesGeneralPane* generalPane() const { return _generalPane; }
  [[nodiscard]] ZDOSXPreferencesEditorPane* editorPane() const { return _editorPane; }
  [[nodiscard]] ZDOSXPreferencesTypesettingPane* typesettingPane() const { return _typesetPane; }

  // The multipane view's delegate.
  zdui::appkit::Window* window() override;
  zdui::appkit::View* contentView() override;
  QStringList paneIdentifiers() override { return _collectionIdentifiers; }
  ZDOSXMultipaneViewPane* getPaneByTag(int64_t tag) override;
  ZDOSXMultipaneViewPane* getPaneByIdentifier(QString const& identifier) override;
  ZDOSXMultipaneViewPane* getMainPane() override;
  void selectedPaneWithIdentifier(QString const& identifier) override;

private:
  void setupCollections();
  void selectTypesettingPane();

  ZDOSXPreferencesContext _context;
  std::unique_ptr<ZDOSXPreferencesWindow> _window;
  std::unique_ptr<ZDOSXMultipaneView> _multipaneView;
  std::vector<std::unique_ptr<ZDOSXPreferencesSetPane>> _panes; // toolbar order
  std::map<QString, ZDOSXPreferencesSetPane*> _collections;
  QStringList _collectionIdentifiers;
  ZDOSXPreferencesGeneralPane* _generalPane = nullptr;
  ZDOSXPreferencesTypesettingPane* _typesetPane = nullptr;
  ZDOSXPreferencesEditorPane* _editorPane = nullptr;
  // The window's commands, after its views in the responder chain.
  std::shared_ptr<zdui::appkit::ActionTableResponder> _responder;
};
