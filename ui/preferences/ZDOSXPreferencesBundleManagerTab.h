// The bundle manager tab of the Typesetting pane ("ZendriTeX Typesetter"): the policy for
// downloading a missing package, the bundle manager's status and progress, and every bundle of
// the list with a check box: the bundles that are not optional first (ticked, disabled), then the
// optional ones that are selected (chosen, or needed by a chosen one), then the others. Ticking or
// unticking changes the settings' bundle choices, which save themselves, and the rows move into
// their groups. The list follows the choices as a whole: one change works the selection out once
// for every row; and a row is made only when it comes into view (or is asked for), so a list of
// thousands of bundles opens and scrolls quickly.
//
// Threads: the main thread; the bundle manager's changes, heard on any thread, are shown on the
// main thread.
#pragma once

#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <map>
#include <set>

#include "ui/kit/popovers/ZDOSXPopover.h"
#include "ui/shared/ZDOSXPreferencesSet.h"

namespace zd {
class BundleListBundle;
class BundleListChoices;
class BundleManager;
class BundleManagerState;
} // namespace zd

class ZDOSXBundleManagerStatusView : public ZDOSXView {
public:
  ZDOSXBundleManagerStatusView(hxc::Rect const& frame, std::shared_ptr<zd::BundleManager> manager);
  ~ZDOSXBundleManagerStatusView() override;
  void stateChanged();
  void updateForState(zd::BundleManagerState const& state);
  // The bundle manager's and the download manager's current issues ("Download Failed", "Downloads
  // Paused"), each as its title and detail; empty when all is well.
  [[nodiscard]] QString currentIssuesText() const;
  [[nodiscard]] ZDOSXLabel* statusLabel() const { return _statusLabel; }
  [[nodiscard]] QProgressBar* progressIndicator() const { return _progressIndicator; }

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  std::shared_ptr<zd::BundleManager> _manager;
  ZDOSXLabel* _statusLabel;
  ZDOSXPreferenceWidgetHost* _progressHost;
  QProgressBar* _progressIndicator;
  std::shared_ptr<hxc::Deferred> _token;
  std::shared_ptr<hxc::Deferred> _issuesToken;
  std::shared_ptr<hxc::Deferred> _downloadIssuesToken;
  bool _showingIssue = false; // the label spans the view and the bar is hidden
};

class ZDOSXBundleView : public ZDOSXView {
public:
  ZDOSXBundleView(hxc::Rect const& frame, std::shared_ptr<zd::BundleListBundle> bundle, std::shared_ptr<zd::BundleListChoices> choices);
  ~ZDOSXBundleView() override;
  // Shows whether the bundle is selected, asking the choices.
  void updateCheckBox();
  // Shows the bundle as selected or not (the list worked it out for every row at once).
  void showSelected(bool selected);
  void checkBoxValueWasChanged();
  void flashView();
  [[nodiscard]] ZDOSXCheckbox* checkBox() const { return _checkBox; }
  [[nodiscard]] ZDOSXLabel* titleLabel() const { return _titleLabel; }
  [[nodiscard]] std::shared_ptr<zd::BundleListBundle> const& bundle() const { return _bundle; }

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  void updateFrames();

  ZDOSXCheckbox* _checkBox;
  ZDOSXLabel* _titleLabel;
  ZDOSXLabel* _descriptionLabel;
  std::shared_ptr<zd::BundleListChoices> _choices;
  std::shared_ptr<zd::BundleListBundle> _bundle;
};

class ZDOSXBundlesDocumentView : public ZDOSXView {
public:
  ZDOSXBundlesDocumentView(double width, std::shared_ptr<zd::BundleListChoices> choices);
  ~ZDOSXBundlesDocumentView() override;
  [[nodiscard]] std::vector<hxc::String> orderedBundleIds() const;
  // The rows' check boxes and places after a change of the choices.
  void choicesChanged();
  void updateBundleFrames();
  // The part of the list on screen, from the top of the list down; its rows are made.
  void setVisibleArea(double top, double height);
  [[nodiscard]] hxc::Rect viewRectForBundle(std::shared_ptr<zd::BundleListBundle> const& bundle) const;
  void flashBundleViewForBundle(std::shared_ptr<zd::BundleListBundle> const& bundle);
  // The bundle's row, made now when it was not yet; null for an identifier not in the list.
  [[nodiscard]] ZDOSXBundleView* rowForIdentifier(hxc::String const& identifier);
  [[nodiscard]] size_t madeRowCount() const { return _bundleViewById.size(); }

private:
  [[nodiscard]] std::vector<hxc::String> _orderedBundleIds(std::set<hxc::String> const& selected) const;
  void _placeRows(std::vector<hxc::String> const& ordered);
  [[nodiscard]] hxc::Rect _frameAtPosition(size_t position) const;
  void _makeVisibleRows();

  std::shared_ptr<zd::BundleListChoices> _choices;
  std::shared_ptr<hxc::Deferred> _token;
  std::map<hxc::String, std::shared_ptr<zd::BundleListBundle>> _bundleById;
  std::map<hxc::String, ZDOSXBundleView*> _bundleViewById;
  std::vector<hxc::String> _ordered;
  std::map<hxc::String, size_t> _positionById;
  std::set<hxc::String> _selected;
  double _visibleTop = 0;
  double _visibleHeight = 600;
  double _viewSpacing = 5;
  double _viewHeight = 40;
};

class ZDOSXBundleListView : public ZDOSXView {
public:
  ZDOSXBundleListView(hxc::Rect const& frame, std::shared_ptr<zd::BundleListChoices> choices);
  // Scrolls the bundle's row to the top of the visible area and, when asked, flashes it.
  void scrollToBundle(std::shared_ptr<zd::BundleListBundle> const& bundle, bool flash);
  [[nodiscard]] ZDOSXBundlesDocumentView* documentView() const { return _docView; }
  [[nodiscard]] QScrollArea* scrollArea() const { return _scrollView; }

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  QScrollArea* _scrollView;
  ZDOSXBundlesDocumentView* _docView;
};

class ZDOSXPreferencesBundleManagerTabView : public ZDOSXPreferencesBoundView {
public:
  ZDOSXPreferencesBundleManagerTabView(hxc::Rect const& frame, ZDOSXPreferencesContext const& context);
  [[nodiscard]] ZDOSXPreferencePopUpButton* downloadPolicyButton() const { return _downloadPolicyButton; }
  [[nodiscard]] ZDOSXBundleListView* bundlesView() const { return _bundlesView; }
  [[nodiscard]] ZDOSXBundleManagerStatusView* statusView() const { return _statusView; }

private:
  ZDOSXPreferencePopUpButton* _downloadPolicyButton;
  ZDOSXBundleListView* _bundlesView;
  ZDOSXBundleManagerStatusView* _statusView;
};

class ZDOSXPreferencesBundleManagerTab : public ZDOSXPreferencesSetTab {
public:
  ZDOSXPreferencesBundleManagerTab(int64_t tag, ZDOSXPreferencesContext const& context);
  ~ZDOSXPreferencesBundleManagerTab() override;
  [[nodiscard]] zdui::appkit::View* view() const override { return _view; }
  [[nodiscard]] ZDOSXPreferencesBundleManagerTabView* tabView() const { return _view; }
  [[nodiscard]] QString title() const override { return QStringLiteral("ZendriTeX Typesetter"); }
  void updateFromSettings() override;
  void scrollToBundle(std::shared_ptr<zd::BundleListBundle> const& bundle, bool flash);

private:
  QPointer<ZDOSXPreferencesBundleManagerTabView> _view;
};
