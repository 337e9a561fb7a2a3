// The "Account" tab of the Organiser: signs in to the Zendri Vaneth web service, shows who is
// signed in with the plan and the next payment, signs out, and opens the service's pages. It
// keeps no account data: the account manager signs in and out and holds the records; the pane
// redraws when the manager tells of a change.
//
// Without a web service set by the deployment the pane says that Zendri Vaneth is not
// configured and offers no sign-in; the buttons to the service's pages show only when the
// deployment sets a web site. Signing in with an empty user name or password sends nothing. Signing out is refused while a
// cloud project is open; when changes have not reached the service yet, the user is asked
// (naming how many) whether to sign out and drop them.
//
// Threads: the main thread; the account observer and the completions only hop to the main queue.
#pragma once

#include <memory>

#include "common/core/Deferred.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/tiles/ZDOSXTile.h"
#include "ui/shared/ZDOSXOrganiserContext.h"

class ZDOSXInputField;
class ZDOSXLabel;
class ZDOSXStatusView;
class ZDOSXTessellation;
class QPushButton;

class ZDOSXOrganiserAccountPaneKeyValueField : public ZDOSXView {
public:
  ZDOSXOrganiserAccountPaneKeyValueField(hxc::Rect const& frame, QString const& key, QString const& value, double keyFieldWidth);
  void updateValue(QString const& value);
  [[nodiscard]] QString value() const;

private:
  ZDOSXLabel* _keyField;
  ZDOSXLabel* _valueField;
  QString _value;
};

class ZDOSXOrganiserAccountPane : public ZDOSXView {
public:
  explicit ZDOSXOrganiserAccountPane(ZDOSXOrganiserContext context);
  ~ZDOSXOrganiserAccountPane() override;

  void signInDataEntered();
  void signOut();
  void learnMoreAboutAccountButtonPressed();
  void manageAccountButtonPressed();
  void updateAccountSigninStatus();

  [[nodiscard]] ZDOSXInputField* usernameInputField() const { return _usernameInputField; }
  [[nodiscard]] ZDOSXInputField* passwordInputField() const { return _passwordInputField; }
  [[nodiscard]] ZDOSXStatusView* statusView() const { return _vanethSigninStatusView; }
  [[nodiscard]] QString statusText() const { return _statusText; }
  // The text over the sign-in fields (the invitation, or which cloud projects wait for the sign-in).
  [[nodiscard]] QString introText() const;
  [[nodiscard]] ZDOSXView* signInPane() const { return _accountSignInPane; }
  [[nodiscard]] ZDOSXView* detailsPane() const { return _signedInAccountDetailsPane; }
  [[nodiscard]] ZDOSXOrganiserAccountPaneKeyValueField* usernameField() const { return _currentUserUsernameField; }
  [[nodiscard]] ZDOSXOrganiserAccountPaneKeyValueField* emailField() const { return _currentUserEmailField; }
  [[nodiscard]] ZDOSXOrganiserAccountPaneKeyValueField* planField() const { return _currentPlanField; }
  [[nodiscard]] ZDOSXOrganiserAccountPaneKeyValueField* nextPaymentDateField() const { return _nextPaymentDateField; }
  [[nodiscard]] bool nextPaymentDateShown() const { return _nextPaymentDateFieldTile && _nextPaymentDateFieldTile->active(); }
  // The word, under the details, that this sign-in is not remembered (no keyring); empty when
  // it is.
  [[nodiscard]] QString keyringNoticeText() const;
  [[nodiscard]] QPushButton* signInButton() const { return _signInButton; }
  [[nodiscard]] QPushButton* signOutButton() const { return _signOutButton; }
  [[nodiscard]] QPushButton* learnMoreButton() const { return _learnMoreButton; }
  [[nodiscard]] QPushButton* manageAccountButton() const { return _manageAccountButton; }

private:
  ZDOSXOrganiserContext _context;
  ZDOSXTessellation* _rootTessellation;
  ZDOSXStatusView* _vanethSigninStatusView;
  QString _statusText;
  ZDOSXTessellation* _accountSignInPane;
  ZDOSXInputField* _usernameInputField;
  ZDOSXInputField* _passwordInputField;
  ZDOSXTessellation* _signedInAccountDetailsPane;
  ZDOSXOrganiserAccountPaneKeyValueField* _currentUserUsernameField;
  ZDOSXOrganiserAccountPaneKeyValueField* _currentUserEmailField;
  ZDOSXOrganiserAccountPaneKeyValueField* _currentPlanField;
  ZDOSXOrganiserAccountPaneKeyValueField* _nextPaymentDateField;
  ZDOSXTilePtr _nextPaymentDateFieldTile;
  QPushButton* _signInButton = nullptr;
  QPushButton* _signOutButton = nullptr;
  QPushButton* _learnMoreButton = nullptr;
  QPushButton* _manageAccountButton = nullptr;
  ZDOSXLabel* _introLabel = nullptr;
  // The sentences naming the cloud projects that wait for a sign-in; "" when none does.
  [[nodiscard]] QString _waitingCloudProjectsText() const;
  ZDOSXLabel* _keyringNoticeLabel = nullptr;
  ZDOSXTilePtr _keyringNoticeTile;
  std::shared_ptr<hxc::Deferred> _accountSignInStatusObserverToken;
};
