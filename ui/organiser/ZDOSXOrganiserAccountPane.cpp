/*
 * Builds a pane with two overlaid views, a sign-in form and the details of the signed-in account,
 * and runs the actions behind their buttons. The constructor makes both views once, registers with
 * the account manager's sign-in observable and draws the first state; after that,
 * updateAccountSigninStatus reads the manager afresh and decides which view is visible. Signing in
 * and out change nothing on screen by themselves: they call the manager, and the pane follows when
 * the observable fires. Observer calls and late failures are queued to the application object, so
 * they reach the views and alerts on its thread. Callbacks made by the pane for itself hold it
 * through a QPointer and do nothing once it is gone.
 */
#include "ui/organiser/ZDOSXOrganiserAccountPane.h"

#include <QPointer>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "common/core/JSONObject.h"
#include "common/core/StatusMessage.h"
#include "common/core/Time.h"
#include "common/system/ServerTable.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/appearance/KitFont.h"
#include "ui/kit/labels/ZDOSXInputField.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/status/ZDOSXStatusView.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/shared/ZDOSXPreferenceControls.h"
#include "web/AccountManager.h"
#include "web/ProjectCache.h"
#include "web/ProjectManager.h"
#include "web/Records.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

namespace {

// The invitation used when no cloud project waits for a sign-in; in the plain signed-out state the
// sentences about waiting projects replace it.
QString const kZDOrgAccountIntroText = QStringLiteral(
    "Sign in with your Zendri Vaneth account to share your projects across all your devices and with all your "
    "collaborators.");

std::shared_ptr<hxc::StatusMessage> zdOrgAccountStatus(hxc::StatusMessage::Severity severity, QString const& text) {
  auto message = std::make_shared<hxc::StatusMessage>();
  message->safeInit(severity, zdui::appkit::toHXString(text));
  return message;
}

// The next payment date of a subscription's record, or -1 when it has none.
int64_t zdOrgNextPaymentDate(std::shared_ptr<zdw::Subscription> const& subscription) {
  // Two different results mean that no date is known: -1 for no subscription at all, 0 for a
  // subscription whose record holds no positive date. The caller's test for less than 1 covers
  // both, and a positive date passes through unchanged.
  if (!subscription) return -1;
  return subscription->nextPaymentDate > 0 ? subscription->nextPaymentDate : 0;
}

// Returns the host view, because that is what goes into a tile; callers take the QPushButton out
// of it with button() and keep that for the pane's accessors.
ZDOSXPreferenceButton* zdOrgAccountButton(QString const& title, std::function<void()> action) {
  auto* host = new ZDOSXPreferenceButton(title);
  host->setAction(std::move(action));
  return host;
}

} // namespace

// One line of the details: a key label in a tile of keyFieldWidth and a value label in the row's
// main tile. The key is fixed at construction, while the value changes through updateValue.
ZDOSXOrganiserAccountPaneKeyValueField::ZDOSXOrganiserAccountPaneKeyValueField(hxc::Rect const& frame, QString const& key, QString const& value,
                                                                               double keyFieldWidth)
    : ZDOSXView(frame) {
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  setAutoresizesSubviews(true);
  auto* row = new ZDOSXTessellation(bounds(), 1);
  row->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  addSubview(row);
  _keyField = new ZDOSXLabel();
  _keyField->setText(key);
  _keyField->setFont(appearance.smallFont());
  _keyField->setTextColour(appearance.heavyForegroundColour());
  _valueField = new ZDOSXLabel();
  _valueField->setFont(appearance.smallFont()->boldVersion());
  _valueField->setTextColour(appearance.primaryForegroundColour());
  // Both labels are set up alike so that key and value line up, and a long value, such as an
  // e-mail address, ends in an ellipsis.
  for (auto* label : {_keyField, _valueField}) {
    label->setTruncateWithEllipsis(true);
    label->setVerticalAlignment(2);
    label->setHorizontalAlignment(1);
  }
  auto valueTile = std::make_shared<ZDOSXTile>(hxc::Size(20, 0), ZDEdgeInsets{}, _valueField);
  row->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(keyFieldWidth, 0), ZDEdgeInsets{}, _keyField), valueTile});
  row->designateTileAsMainTile(valueTile, hxc::Size(20, 0));
  // Has to follow the creation of _valueField, which updateValue writes to.
  updateValue(value);
}

// The one place that changes the value: it sets the stored string and the label together, so
// value() gives back the full text even where the label shows it shortened.
void ZDOSXOrganiserAccountPaneKeyValueField::updateValue(QString const& value) {
  _value = value;
  _valueField->setText(value);
}

QString ZDOSXOrganiserAccountPaneKeyValueField::value() const { return _value; }

// ---------------------------------------------------------------------------------------------

ZDOSXOrganiserAccountPane::ZDOSXOrganiserAccountPane(ZDOSXOrganiserContext context)
    : ZDOSXView(hxc::Rect(0, 0, 10, 10)), _context(std::move(context)) {
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  setAutoresizesSubviews(true);
  // Turns null when the pane is destroyed. The callbacks below capture this and never the bare
  // pointer, since buttons, fields and queued calls may fire after the pane has been replaced.
  QPointer<ZDOSXOrganiserAccountPane> weakSelf(this);
  // Makes a callback without arguments out of a member function, with the check for a living pane
  // built in, so each button below gets the same protection.
  auto call = [weakSelf](void (ZDOSXOrganiserAccountPane::*action)()) {
    return [weakSelf, action] {
      if (weakSelf) (weakSelf.data()->*action)();
    };
  };

  // The pane starts at 10 by 10, so these bounds are only a starting size. The autoresizing masks
  // here and on the two inner views let them follow when the pane gets its real size.
  _rootTessellation = new ZDOSXTessellation(bounds(), 2);
  _rootTessellation->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  addSubview(_rootTessellation);
  _vanethSigninStatusView = new ZDOSXStatusView(hxc::Rect(0, 0, 100, 100));
  // Holds the form and the details on top of each other, both filling it. Whoever shows one must
  // hide the other, as updateAccountSigninStatus does.
  auto* container = new ZDOSXView(hxc::Rect(0, 0, 10, 10));
  container->setAutoresizesSubviews(true);
  auto containerTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 120), ZDEdgeInsets{}, container);
  _rootTessellation->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(0, 30), ZDEdgeInsets{0, 10, 0, 10}, _vanethSigninStatusView), containerTile});
  _rootTessellation->designateTileAsMainTile(containerTile, hxc::Size(0, 120));

  // The sign-in form.
  _accountSignInPane = new ZDOSXTessellation(container->bounds(), 2);
  _accountSignInPane->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  container->addSubview(_accountSignInPane);
  auto* intro = new ZDOSXLabel();
  intro->setMultiline(true);
  intro->setTruncateWithEllipsis(true);
  intro->setFont(appearance.normalFont());
  intro->setTextColour(appearance.heavyForegroundColour());
  intro->setVerticalAlignment(2);
  intro->setHorizontalAlignment(2);
  intro->setText(kZDOrgAccountIntroText);
  _introLabel = intro;
  _usernameInputField = new ZDOSXInputField(hxc::Rect(0, 0, 100, 30), zdOrgLocalised("usernameOrEmail"), false, true);
  _usernameInputField->setAccessibilityTitle(zdOrgLocalised("username"));
  _passwordInputField = new ZDOSXInputField(hxc::Rect(0, 0, 100, 30), zdOrgLocalised("password"), true, true);
  _passwordInputField->setAccessibilityTitle(zdOrgLocalised("password"));
  // Finishing an edit in either field tries to sign in. After the user name alone the password is
  // still empty, so signInDataEntered returns without a word and the user can go on typing.
  for (auto* field : {_usernameInputField, _passwordInputField}) {
    field->setEditingCompletionHandler([weakSelf](QString const&) {
      if (weakSelf) weakSelf->signInDataEntered();
    });
  }
  auto* signInHost = zdOrgAccountButton(zdOrgLocalised("signin"), call(&ZDOSXOrganiserAccountPane::signInDataEntered));
  _signInButton = signInHost->button();
  auto* buttons = new ZDOSXTessellation(hxc::Rect(0, 0, 250, 40), 1);
  buttons->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(110, 24), ZDEdgeInsets{8, 10, 8, 5}, signInHost)});
  auto* learnMoreHost = zdOrgAccountButton(QStringLiteral("Learn more..."), call(&ZDOSXOrganiserAccountPane::learnMoreAboutAccountButtonPressed));
  _learnMoreButton = learnMoreHost->button();
  auto learnMoreTile = std::make_shared<ZDOSXTile>(hxc::Size(140, 24), ZDEdgeInsets{8, 5, 8, 0}, learnMoreHost);
  // The service's pages are the deployment's web site: without one there is nothing to open.
  learnMoreTile->setActive(hxc::WebappVanethMarketingPageURL().length() > 0);
  buttons->setTailTiles({learnMoreTile});
  auto buttonsTile = std::make_shared<ZDOSXTile>(hxc::Size(250, 40), ZDEdgeInsets{}, buttons);
  buttonsTile->setPayloadPlacement(2);
  auto introTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 110), ZDEdgeInsets{0, 30, 0, 30}, intro);
  _accountSignInPane->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(0, 30), ZDEdgeInsets{5, 30, 0, 30}, _usernameInputField),
                                    std::make_shared<ZDOSXTile>(hxc::Size(0, 30), ZDEdgeInsets{5, 30, 0, 30}, _passwordInputField),
                                    buttonsTile, introTile});
  _accountSignInPane->designateTileAsMainTile(introTile, hxc::Size(0, 110));

  // The details.
  _signedInAccountDetailsPane = new ZDOSXTessellation(container->bounds(), 2);
  _signedInAccountDetailsPane->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  container->addSubview(_signedInAccountDetailsPane);
  // The rows start with empty values and a key column of 120; updateAccountSigninStatus fills them
  // in.
  auto field = [](QString const& key) { return new ZDOSXOrganiserAccountPaneKeyValueField(hxc::Rect(0, 0, 100, 100), key, QString(), 120); };
  _currentUserUsernameField = field(QStringLiteral("Username"));
  _currentUserEmailField = field(QStringLiteral("Email"));
  _currentPlanField = field(QStringLiteral("Current Plan"));
  _nextPaymentDateField = field(QStringLiteral("Next payment due"));
  // This tile is kept as a member because its active flag changes with the account: the row is off
  // until a subscription has been seen, and nextPaymentDateShown reads the same flag.
  _nextPaymentDateFieldTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 24), ZDEdgeInsets{5, 15, 0, 15}, _nextPaymentDateField);
  _nextPaymentDateFieldTile->setActive(false);
  auto* signOutHost = zdOrgAccountButton(QStringLiteral("Sign out"), call(&ZDOSXOrganiserAccountPane::signOut));
  _signOutButton = signOutHost->button();
  auto* detailButtons = new ZDOSXTessellation(hxc::Rect(0, 0, 250, 40), 1);
  detailButtons->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(110, 24), ZDEdgeInsets{8, 10, 8, 5}, signOutHost)});
  auto* manageHost = zdOrgAccountButton(QStringLiteral("Manage account..."), call(&ZDOSXOrganiserAccountPane::manageAccountButtonPressed));
  _manageAccountButton = manageHost->button();
  auto manageTile = std::make_shared<ZDOSXTile>(hxc::Size(140, 24), ZDEdgeInsets{8, 5, 8, 0}, manageHost);
  // Decided once, here: the button is offered only if the home page's address is not empty at
  // construction.
  manageTile->setActive(hxc::WebappVanethHomePageURL().length() > 0);
  detailButtons->setTailTiles({manageTile});
  auto detailButtonsTile = std::make_shared<ZDOSXTile>(hxc::Size(250, 40), ZDEdgeInsets{10, 0, 0, 0}, detailButtons);
  detailButtonsTile->setPayloadPlacement(2);
  // Said once, under the details of the sign-in it concerns: a sign-in that no keyring keeps.
  _keyringNoticeLabel = new ZDOSXLabel();
  _keyringNoticeLabel->setMultiline(true);
  _keyringNoticeLabel->setTruncateWithEllipsis(true);
  _keyringNoticeLabel->setFont(appearance.smallFont());
  _keyringNoticeLabel->setTextColour(appearance.heavyForegroundColour());
  _keyringNoticeLabel->setVerticalAlignment(2);
  _keyringNoticeLabel->setHorizontalAlignment(1);
  // Room for the notice's lines at the pane's narrowest (about seven at the Organiser's width).
  double const noticeHeight = std::ceil(appearance.smallFont()->lineHeight() * 7.5);
  // The height is seven and a half lines, rounded up: a line height of 15 gives 112.5, so 113. The
  // tile starts inactive, and only a sign-in that is not remembered turns it on.
  _keyringNoticeTile = std::make_shared<ZDOSXTile>(hxc::Size(0, noticeHeight), ZDEdgeInsets{5, 15, 0, 15}, _keyringNoticeLabel);
  _keyringNoticeTile->setActive(false);
  _signedInAccountDetailsPane->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(0, 24), ZDEdgeInsets{5, 15, 0, 15}, _currentUserUsernameField),
                                             std::make_shared<ZDOSXTile>(hxc::Size(0, 24), ZDEdgeInsets{5, 15, 0, 15}, _currentUserEmailField),
                                             std::make_shared<ZDOSXTile>(hxc::Size(0, 24), ZDEdgeInsets{5, 15, 0, 15}, _currentPlanField),
                                             _nextPaymentDateFieldTile, detailButtonsTile, _keyringNoticeTile});

  // With no account manager, or no observable on it, nothing is registered and the pane keeps the
  // state drawn at the end of this constructor.
  if (_context.accountManager && _context.accountManager->signinStateObservable) {
    _accountSignInStatusObserverToken = _context.accountManager->signinStateObservable->addObserverBlock([weakSelf] {
      // The queued connection makes the redraw run on the application object's thread in a later
      // turn of its event loop, even if the change was announced on that same thread. So the
      // manager is not read from inside its own notification. The pane is checked in the inner
      // call, just before use, because it may be destroyed while the call waits.
      QMetaObject::invokeMethod(
          qApp,
          [weakSelf] {
            if (weakSelf) weakSelf->updateAccountSigninStatus();
          },
          Qt::QueuedConnection);
    });
  }
  // The observer tells only of later changes, so the present state is drawn here. This must stay
  // last: it writes to labels, fields and tiles of both views.
  updateAccountSigninStatus();
}

// Lets go of the observer before the pane's other members are destroyed. A redraw already in the
// queue finds weakSelf null and does nothing.
ZDOSXOrganiserAccountPane::~ZDOSXOrganiserAccountPane() { _accountSignInStatusObserverToken.reset(); }

// Gives up to two sentences, first the projects open at the last end, then those asked for since.
// With Plan waiting and A and B asked for, the result is: “Plan” was open when Zendri last ended.
// Sign in to open it again. “A”, “B” are cloud projects. Sign in to open them.
QString ZDOSXOrganiserAccountPane::_waitingCloudProjectsText() const {
  // Cloud projects open when Zendri last ended come back as themselves once signed in, and so do
  // those asked for meanwhile (a recent document's working copy).
  QStringList const waiting = _context.cloudProjectsAwaitingSignIn ? _context.cloudProjectsAwaitingSignIn() : QStringList();
  // For both lists, a callback that the context does not set counts as an empty list.
  QStringList const asked =
      _context.cloudProjectsAskedForBeforeSignIn ? _context.cloudProjectsAskedForBeforeSignIn() : QStringList();
  auto const quoted = [](QStringList const& titles) {
    QStringList each;
    // Each pattern gets a single arg call, here and in the sentences below, so a title that itself
    // contains %1 is shown as it is. A second, chained arg call would replace text inside the
    // title.
    for (QString const& title : titles) each.push_back(QStringLiteral("\u201C%1\u201D").arg(title));
    return each.join(QStringLiteral(", "));
  };
  QStringList sentences;
  if (!waiting.isEmpty()) {
    sentences.push_back((waiting.size() == 1 ? QStringLiteral("%1 was open when Zendri last ended. Sign in to open it again.")
                                             : QStringLiteral("%1 were open when Zendri last ended. Sign in to open them again."))
                            .arg(quoted(waiting)));
  }
  if (!asked.isEmpty()) {
    sentences.push_back((asked.size() == 1 ? QStringLiteral("%1 is a cloud project. Sign in to open it.")
                                           : QStringLiteral("%1 are cloud projects. Sign in to open them."))
                            .arg(quoted(asked)));
  }
  return sentences.join(QLatin1Char(' '));
}

QString ZDOSXOrganiserAccountPane::introText() const { return _introLabel ? _introLabel->text() : QString(); }

// Redraws everything from the manager's present state without tracking what changed, so calling it
// more often than needed does no harm. Being signed in is tested first, and therefore wins over a
// missing web service; the last branch is the plain signed-out state.
void ZDOSXOrganiserAccountPane::updateAccountSigninStatus() {
  auto const manager = _context.accountManager;
  // A pane without an account manager counts as signed out.
  bool const signedIn = manager && manager->signedIn();
  _accountSignInPane->setHidden(signedIn);
  _signedInAccountDetailsPane->setHidden(!signedIn);
  if (signedIn) {
    _statusText = QStringLiteral("You are currently signed into Zendri Vaneth.");
    _vanethSigninStatusView->update(zdOrgAccountStatus(hxc::StatusMessage::Severity::Good, _statusText));
    // The user and the plan may each be missing although the manager is signed in; their fields
    // are then left blank.
    auto const user = manager->user();
    auto const plan = manager->plan();
    _currentUserUsernameField->updateValue(user ? zdui::appkit::toQString(user->username) : QString());
    _currentUserEmailField->updateValue(user ? zdui::appkit::toQString(user->email) : QString());
    _currentPlanField->updateValue(plan ? zdui::appkit::toQString(plan->title) : QString());
    auto const subscription = manager->subscription();
    // Without a subscription the payment row is switched off. With one whose date is not known,
    // the row stays and shows the word for unknown. The cast to unsigned is reached only for
    // values of 1 and above.
    if (subscription) {
      int64_t const next = zdOrgNextPaymentDate(subscription);
      _nextPaymentDateFieldTile->setActive(true);
      _nextPaymentDateField->updateValue(next < 1 ? zdOrgCapitalised(zdOrgLocalised("unknown"))
                                                  : zdui::appkit::toQString(hxc::Time(static_cast<uint64_t>(next)).dateStr()));
    } else {
      _nextPaymentDateFieldTile->setActive(false);
    }
    bool const remembered = manager->signInRemembered();
    _keyringNoticeTile->setActive(!remembered);
    _keyringNoticeLabel->setText(
        remembered ? QString()
                   : QStringLiteral("Zendri cannot remember this sign-in: no keyring (the desktop's secret service) "
                                    "could keep your password, so you will be asked to sign in again when Zendri next "
                                    "starts. Changes not yet sent stay on this computer until then. To be remembered, "
                                    "start your desktop's keyring (GNOME Keyring or KWallet) and sign in again."));
    // Lays the details out again, now that the payment and notice tiles may have been switched on
    // or off above.
    _signedInAccountDetailsPane->retile();
    // Emptied only once signed in, so the password does not linger in the hidden form. After a
    // failed attempt both entries remain, and the user can correct them.
    _usernameInputField->setText(QString());
    _passwordInputField->setText(QString());
  } else if (!_context.webServiceConfigured) {
    // Nothing to sign in to: the deployment set no web service.
    _statusText = QStringLiteral("Zendri Vaneth is not configured for this installation.");
    _vanethSigninStatusView->update(zdOrgAccountStatus(hxc::StatusMessage::Severity::Neutral, _statusText));
    // Cloud projects waiting for a sign-in are named first: that is why they do not open.
    QString const waiting = _waitingCloudProjectsText();
    // Here the waiting projects come before the explanation and do not replace it, unlike in the
    // signed-out branch, because the user still has to learn why no sign-in is possible.
    _introLabel->setText((waiting.isEmpty() ? QString() : waiting + QLatin1Char(' ')) +
                         QStringLiteral("This installation sets no Zendri Vaneth web service. Its address is set in the file "
                                        "endpoints.json of the configuration folder (~/.config/zendri)."));
    // Neither the fields nor the button are enabled again by another branch, so they stay disabled
    // for as long as this pane lives.
    _usernameInputField->setEnabled(false);
    _passwordInputField->setEnabled(false);
    _signInButton->setEnabled(false);
    // Clears the hidden rows as well, so that the accessors do not return values of an earlier
    // account.
    for (auto* field : {_currentUserUsernameField, _currentUserEmailField, _currentPlanField, _nextPaymentDateField}) field->updateValue(QString());
  } else {
    _statusText = QStringLiteral("You are not currently signed into Zendri Vaneth.");
    _vanethSigninStatusView->update(zdOrgAccountStatus(hxc::StatusMessage::Severity::Neutral, _statusText));
    QString const waiting = _waitingCloudProjectsText();
    _introLabel->setText(waiting.isEmpty() ? kZDOrgAccountIntroText : waiting);
    for (auto* field : {_currentUserUsernameField, _currentUserEmailField, _currentPlanField, _nextPaymentDateField}) field->updateValue(QString());
  }
  update();
}

// Goes by the tile's active flag, which updateAccountSigninStatus sets from the manager's
// signInRemembered.
QString ZDOSXOrganiserAccountPane::keyringNoticeText() const {
  return _keyringNoticeTile && _keyringNoticeTile->active() ? _keyringNoticeLabel->text() : QString();
}

// Shared by the button and by both fields. It also stops when there is no manager or the user is
// signed in already, so a further trigger after a successful sign-in sends nothing.
void ZDOSXOrganiserAccountPane::signInDataEntered() {
  QString const identifier = _usernameInputField->text();
  QString const password = _passwordInputField->text();
  if (identifier.isEmpty() || password.isEmpty()) return;
  auto const manager = _context.accountManager;
  if (!manager || manager->signedIn()) return;
  // An @ decides how the entry is sent: a@b goes as the e-mail with an empty user name, ann as the
  // user name with an empty e-mail. Exactly one of the two is filled.
  bool const isEmail = identifier.contains(QLatin1Char('@'));
  ZDOSXOrganiserContext const context = _context;
  auto completion = [context](std::shared_ptr<hxc::BaseError<>> error) {
    // No error means success, and there is nothing to do here: the sign-in observer switches the
    // pane to the details.
    if (!error) return;
    QString const message = zdui::appkit::toQString(error->message);
    QMetaObject::invokeMethod(qApp, [context, message] { context.alert(QStringLiteral("Failed to sign in..."), message); }, Qt::QueuedConnection);
  };
  if (auto error = manager->signin(isEmail ? hxc::String() : zdui::appkit::toHXString(identifier), isEmail ? zdui::appkit::toHXString(identifier) : hxc::String(),
                                   zdui::appkit::toHXString(password), completion)) {
    _context.alert(QStringLiteral("Failed to sign in..."), zdui::appkit::toQString(error->message));
  }
}

// The order matters: open projects refuse the sign-out first, then unsent work is saved with the
// user's consent, and only then is the manager asked to sign out. Stopping at either of the first
// two steps leaves the user signed in.
void ZDOSXOrganiserAccountPane::signOut() {
  auto const manager = _context.accountManager;
  if (!manager || !manager->signedIn()) return;
  auto const opener = _context.currentCloudProjectOpener();
  // Two sources are asked, the context's own answer and the opener's count of open projects; one
  // of them saying yes is enough to refuse.
  bool const projectsOpen = (_context.cloudProjectsOpen && _context.cloudProjectsOpen()) ||
                            (opener && opener->numberOfOpenProjects() > 0);
  if (projectsOpen) {
    _context.alert(QStringLiteral("Cannot sign out!"),
                   QStringLiteral("One or more Zendri Vaneth project(s) are currently open. Please close all windows containing Vaneth "
                                  "projects and try signing out again."));
    return;
  }
  // The failure is shown by the pane while it exists; one that outlives it goes unshown (its
  // context's stores may be gone with it).
  QPointer<ZDOSXOrganiserAccountPane> weakSelf(this);
  auto report = [weakSelf](std::shared_ptr<hxc::BaseError<>> error) {
    if (!error) return;
    // The text is taken out of the error here, so the queued call carries only a string.
    QString const message = zdui::appkit::toQString(error->message);
    QMetaObject::invokeMethod(
        qApp,
        [weakSelf, message] {
          if (weakSelf) weakSelf->_context.alert(QStringLiteral("Failed to sign out..."), message);
        },
        Qt::QueuedConnection);
  };
  if (auto projects = manager->projectManagerSnapshot(); projects && projects->hasUnsyncedWork()) {
    // Changes that have not reached the service are never dropped unasked: the user may keep
    // them in a folder and sign out, or stay signed in.
    // Every kind counts: changes to files and folders waiting or set aside, and edits of
    // documents whose commits the service has not confirmed.
    auto const cache = projects->projectCache();
    // With 2 changes waiting, 1 set aside and 3 unconfirmed commits, the count is 6. Without a
    // cache only the commits count. The lower limit of 1 keeps the question from speaking of 0
    // changes, as hasUnsyncedWork has already said that there is something.
    size_t const count = std::max<size_t>(
        1, (cache ? cache->unsyncedMutations() + cache->deadLetters().size() : 0) + projects->unsyncedCommitCount());
    QString const text = (count == 1 ? QStringLiteral("1 change has not reached Zendri Vaneth yet.")
                                     : QStringLiteral("%1 changes have not reached Zendri Vaneth yet.").arg(count)) +
                         QStringLiteral(" Signing out now saves them to a folder in your home folder and drops them from "
                                        "the account.");
    // The answer is the position of the chosen button: 0 for Cancel, 1 for saving and signing out.
    // If the context cannot ask, 0 is assumed, so work is not dropped without consent.
    int const answer = _context.askQuestion ? _context.askQuestion(QStringLiteral("Sign out with unsent changes?"), text,
                                                                   {QStringLiteral("Cancel"), QStringLiteral("Save Changes and Sign Out")})
                                            : 0;
    if (answer != 1) return;
    // The name carries the local time down to the second, so exports made at different seconds get
    // folders of their own. Dots stand between hours, minutes and seconds: half past nine in the
    // morning ends in 09.30.00.
    QString const folder = QDir::home().filePath(
        QStringLiteral("Zendri Unsent Changes %1").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"))));
    // If the export fails, the sign-out is given up and the user stays signed in.
    if (auto error = projects->exportAndDiscardUnsyncedWork(zdui::appkit::toHXString(folder))) {
      _context.alert(QStringLiteral("Failed to sign out..."), zdui::appkit::toQString(error->message));
      return;
    }
  }
  // Nothing is shown here on success; the form comes back through the sign-in observer.
  if (auto error = manager->signout(report)) {
    // The completion has reported it already.
    (void)error;
  }
}

// The address is checked again at the press, although the button's tile is inactive without one,
// because this method is public and can be called directly.
void ZDOSXOrganiserAccountPane::learnMoreAboutAccountButtonPressed() {
  QString const page = zdui::appkit::toQString(hxc::WebappVanethMarketingPageURL());
  if (_context.openURL && !page.isEmpty()) _context.openURL(page);
}

// Works like the method above, but with the service's home page; opening the page is left to the
// context, and without an openURL callback nothing happens.
void ZDOSXOrganiserAccountPane::manageAccountButtonPressed() {
  QString const page = zdui::appkit::toQString(hxc::WebappVanethHomePageURL());
  if (_context.openURL && !page.isEmpty()) _context.openURL(page);
}
