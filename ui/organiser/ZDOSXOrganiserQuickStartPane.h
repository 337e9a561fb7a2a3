// The "Documents" tab of the Organiser: three large buttons (open a local file or project, create
// a local file from a template, create a cloud project) with the template pop-up between them,
// whose choice is remembered in the settings. The cloud-project button shows only while an
// account is signed in. With an empty template library the pop-up and the local create are
// disabled (there is no template to make a file from).
//
// Threads: the main thread; the account observer only hops to the main queue.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/core/Deferred.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/tiles/ZDOSXTile.h"
#include "ui/shared/ZDOSXOrganiserContext.h"

class QMouseEvent;
class ZDOSXImageView;
class ZDOSXLabel;
class ZDOSXTessellation;
class ZDOSXPreferencePopUpButton;

class ZDOSXOrganiserQuickStartPaneButton : public ZDOSXView {
public:
  ZDOSXOrganiserQuickStartPaneButton(hxc::Rect const& frame, QString const& title, QString const& detail, QImage const& icon);
  void setClickHandler(std::function<void()> handler) { _clickHandler = std::move(handler); }
  [[nodiscard]] QString const& title() const { return _title; }
  // A disabled button ignores clicks and shows greyed out.
  void setButtonEnabled(bool enabled);
  [[nodiscard]] bool buttonEnabled() const { return _enabled; }

protected:
  void mousePressEvent(QMouseEvent* event) override;

private:
  QString _title;
  ZDOSXLabel* _titleField;
  ZDOSXLabel* _detailField;
  ZDOSXImageView* _iconImageView;
  std::function<void()> _clickHandler;
  bool _enabled = true;
};

class ZDOSXOrganiserQuickStartPane : public ZDOSXView {
public:
  explicit ZDOSXOrganiserQuickStartPane(ZDOSXOrganiserContext context);
  ~ZDOSXOrganiserQuickStartPane() override;

  void openLocalFile();
  void createLocalFile();
  void attemptToCreateVanethProject();
  // Null when the template library is empty.
  [[nodiscard]] std::shared_ptr<zd::Template> currentTemplate() const;
  void templateChanged();
  void updateAccountSigninStatus();

  [[nodiscard]] ZDOSXOrganiserQuickStartPaneButton* openButton() const { return _openButton; }
  [[nodiscard]] ZDOSXOrganiserQuickStartPaneButton* createLocalButton() const { return _createLocalButton; }
  [[nodiscard]] ZDOSXOrganiserQuickStartPaneButton* createVanethButton() const { return _createVanethButton; }
  [[nodiscard]] ZDOSXPreferencePopUpButton* templatePopupButton() const { return _templatePopupButton; }
  [[nodiscard]] bool createVanethProjectButtonShown() const { return _createVanethProjectButtonTile && _createVanethProjectButtonTile->active(); }

private:
  ZDOSXOrganiserContext _context;
  ZDOSXTessellation* _rootTessellation;
  std::vector<std::shared_ptr<zd::Template>> _templates;
  ZDOSXPreferencePopUpButton* _templatePopupButton = nullptr;
  ZDOSXOrganiserQuickStartPaneButton* _openButton = nullptr;
  ZDOSXOrganiserQuickStartPaneButton* _createLocalButton = nullptr;
  ZDOSXOrganiserQuickStartPaneButton* _createVanethButton = nullptr;
  ZDOSXTilePtr _createVanethProjectButtonTile;
  std::shared_ptr<hxc::Deferred> _accountSignInStatusObserverToken;
};
