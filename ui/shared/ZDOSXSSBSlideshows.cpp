/*
 * Shows the two sandbox slideshows: an explanation of the restrictions, and a request for access
 * to a folder. The containers build the slides and turn button clicks into handler calls, while
 * the host owns the slideshows and queues the requests. One request is current at a time, known by
 * its number, and its outcome goes through _answer, which calls the client's completion and then
 * arranges for the next request. Agreeing to grant access closes the window and, in the sandbox,
 * opens a folder panel whose result becomes the answer.
 */
#include "ui/shared/ZDOSXSSBSlideshows.h"

#include "platform/appkit/StringBridge.h"
#include "ui/kit/utilities/ZDReleaseLater.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "common/platform/UserDefaults.h"
#include "platform/appkit/DesktopServices.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/kit/utilities/ZDOpenWithDesktop.h"
#include "ui/shared/ZDOSXHelpCentre.h"
#include "ui/shared/ZDOSXOrganiserContext.h"
#include "ui/shared/ZDOSXPreferenceControls.h"
#include "ui/shared/ZDOSXSSBUtils.h"

namespace {

// Slide text wraps over as many lines as it needs instead of being cut with an ellipsis.
ZDOSXLabel* zdSSBSlideLabel(QString const& text, zd::ui::FontPtr const& font) {
  auto* label = new ZDOSXLabel();
  label->setText(text);
  label->setFont(font);
  label->setMultiline(true);
  label->setTruncateWithEllipsis(false);
  label->setVerticalAlignment(1);
  label->setHorizontalAlignment(zd::ui::kAlignCentre);
  return label;
}

// Two push buttons side by side in a row 400 wide; the second answers Return.
ZDOSXTessellation* zdSSBButtonRow(QString const& first, QString const& second, QPushButton*& firstButton, QPushButton*& secondButton,
                                  std::function<void()> firstAction, std::function<void()> secondAction) {
  auto* firstHost = new ZDOSXPreferenceButton(first);
  auto* secondHost = new ZDOSXPreferenceButton(second);
  // The caller gets plain pointers to the buttons inside the hosts, valid only as long as the
  // hosts are.
  firstButton = firstHost->button();
  secondButton = secondHost->button();
  // In a Qt dialog an auto-default button takes over Return while it has the focus. Turning that
  // off for the first button leaves Return with the second.
  firstButton->setAutoDefault(false);
  secondButton->setDefault(true);
  secondButton->setAutoDefault(true);
  firstHost->setAction(std::move(firstAction));
  secondHost->setAction(std::move(secondAction));
  auto* row = new ZDOSXTessellation(hxc::Rect(0, 0, 400, 30), ZDOSXTessellationOrientationHorizontal);
  // Two spans of 200 make up the row's 400, and the side insets of 5 keep the buttons apart.
  row->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(200, 0), ZDEdgeInsets{0, 5, 0, 5}, firstHost),
                     std::make_shared<ZDOSXTile>(hxc::Size(200, 0), ZDEdgeInsets{0, 5, 0, 5}, secondHost)});
  return row;
}

std::shared_ptr<zd::ZDOSXSlideshowDefaultSlideAppearance> zdSSBAppearance(hxc::Size size) {
  // The default appearance is copied before it is changed, so the size and insets set here belong
  // to one slideshow and the default keeps its own.
  auto appearance = std::make_shared<zd::ZDOSXSlideshowDefaultSlideAppearance>(*zd::ZDOSXSlideshowDefaultSlideAppearance::defaultAppearance());
  appearance->slideSize = size;
  appearance->contentInsets = ZDEdgeInsets{15, 15, 15, 15};
  return appearance;
}

} // namespace

// ---- The explanation -------------------------------------------------------------------------

QString ZDOSXSSBGeneralInfoSlideshowContainer::sandboxingArticleAddress() {
  return ZDOSXHelpCentre::helpLink(QStringLiteral("sandboxing")).toString();
}

std::unique_ptr<ZDOSXSSBGeneralInfoSlideshowContainer> ZDOSXSSBGeneralInfoSlideshowContainer::create() {
  // The fifth entry is blank: it brings the slide count to 5, and slideViewAtIndex supplies the
  // view with the buttons in its place.
  std::vector<ZDOSXSlideshowDefaultSlide> slides{
      {QStringLiteral("Restricted Access to Files"),
       QStringLiteral("This copy of Zendri runs in a sandbox: for security, it may only reach the files you allow it to.\n\n"
                      "This affects the use of Zendri in two ways:\n\n"
                      "    (a) how and which files can be opened in Zendri, and\n"
                      "    (b) how these files are typeset to create PDFs,\n\n"
                      "both explained next.")},
      {QStringLiteral("Accessing Files"),
       QStringLiteral("Zendri is allowed full, unrestricted access only to its own data folder.\n\n"
                      "All files outside of this folder must be granted explicit permission by you before Zendri can open them.\n\n"
                      "Saving every file in Zendri's own folder is impractical in the long run, so the 'File Accessibility' pane lets you "
                      "grant Zendri access to your files in folders elsewhere.")},
      {QStringLiteral("Accessing Files (cont.)"),
       QStringLiteral("To grant Zendri permission to open files to work on, use the 'File Accessibility' pane in the Organiser window.\n\n"
                      "It is strongly advised that you add the parent folder of a root file, as this allows Zendri access to the entire "
                      "folder in order to open subfiles as well as update the output PDF.\n\n"
                      "In the 'File Accessibility' pane, you can add new folders as well as remove folders that you wish to revoke access to.")},
      {QStringLiteral("Typesetting Files"),
       QStringLiteral("External typesetters such as TeX Live cannot be used in the sandbox, but ZendriTeX can.\n\n"
                      "This is because, unlike ZendriTeX, external typesetters run outside of Zendri as a separate process, which the "
                      "sandbox does not allow.\n\n"
                      "You can see more details on ZendriTeX in Preferences under the Typesetting section.")},
      {QString(), QString()},
  };
  std::unique_ptr<ZDOSXSSBGeneralInfoSlideshowContainer> container(
      new ZDOSXSSBGeneralInfoSlideshowContainer(std::move(slides), zdSSBAppearance(hxc::Size(650, 340))));
  // Building waits for the finished object. A virtual call such as slideViewAtIndex made from the
  // base's constructor would not reach this class, and _lastSlide would not exist yet.
  container->build();
  return container;
}

ZDOSXSSBGeneralInfoSlideshowContainer::ZDOSXSSBGeneralInfoSlideshowContainer(std::vector<ZDOSXSlideshowDefaultSlide> slides,
                                                                             std::shared_ptr<zd::ZDOSXSlideshowDefaultSlideAppearance> appearance)
    : ZDOSXSlideshowDefaultSlideContainer(std::move(slides), appearance) {
  auto* last = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), ZDOSXTessellationOrientationVertical);
  last->setBackgroundColour(zd::ui::AppAppearance::defaultAppearance().lightBackgroundColour());
  QPushButton* cancel = nullptr;
  // Both actions call this container directly, so it has to outlive any click on the slide's
  // buttons. Only the second button is kept in a member.
  auto* buttons = zdSSBButtonRow(
      QStringLiteral("Cancel"), QStringLiteral("Learn more..."), cancel, _learnMoreButton, [this] { cancelButtonPressed(); },
      [this] { learnMoreButtonPressed(); });
  auto spacer = std::make_shared<ZDOSXTile>(hxc::Size(0, 20), ZDEdgeInsets{}, nullptr);
  last->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(0, 40), ZDEdgeInsets{0, 40, 0, 40},
                                                  zdSSBSlideLabel(QStringLiteral("Where to read more about this?"), appearance->titleTextFont)),
                      std::make_shared<ZDOSXTile>(hxc::Size(0, 120), ZDEdgeInsets{0, 40, 0, 40},
                                                  zdSSBSlideLabel(QStringLiteral("We have written in more detail on our website about how to manage "
                                                                                 "these restrictions when using Zendri. Click below to load the "
                                                                                 "article in a web browser."),
                                                                  appearance->contentTextFont)),
                      spacer,
                      std::make_shared<ZDOSXTile>(hxc::Size(0, 50), ZDEdgeInsets{0, 110, 20, 110}, buttons),
                      std::make_shared<ZDOSXTile>(hxc::Size(0, 20), ZDEdgeInsets{}, nullptr)});
  // The spans given add up to 250 (40 + 120 + 20 + 50 + 20) against a slide height of 340. The
  // spacer, rather than a text or the buttons, is the tile designated as main.
  last->designateTileAsMainTile(spacer, hxc::Size(0, 20));
  _lastSlide = last;
}

// The slide is deleted here only while it has no parent widget. Once it has been placed in one, Qt
// deletes it with that parent, and a second delete here would free it twice.
ZDOSXSSBGeneralInfoSlideshowContainer::~ZDOSXSSBGeneralInfoSlideshowContainer() {
  if (_lastSlide && !_lastSlide->parentWidget()) delete _lastSlide.data();
}

// With five slides, index 4 gets the hand-built view, and null for 0 to 3 leaves those slides to
// the base, which was given their titles and texts. Adding 1 to the index, rather than subtracting
// 1 from the count, keeps an unsigned count of 0 from wrapping round.
zdui::appkit::View* ZDOSXSSBGeneralInfoSlideshowContainer::slideViewAtIndex(uint64_t index) {
  return index + 1 == slideCount() ? _lastSlide.data() : nullptr;
}

void ZDOSXSSBGeneralInfoSlideshowContainer::cancelButtonPressed() {
  if (cancellationHandler) cancellationHandler();
}

// A handler in openURL replaces the whole chain. Without one the help centre gets the link first,
// and the desktop is asked only when the help centre answers false.
void ZDOSXSSBGeneralInfoSlideshowContainer::learnMoreButtonPressed() {
  if (openURL) {
    openURL(sandboxingArticleAddress());
  } else if (!ZDOSXHelpCentre::openHelpLink(QUrl(sandboxingArticleAddress()))) {
    (void)zd::ui::openLinkWithDesktop(QUrl(sandboxingArticleAddress()));
  }
}

// The base constructor needs a complete container, so a lambda called in place makes it and
// attaches the handler before the base is constructed.
ZDOSXSSBGeneralInfoSlideshow::ZDOSXSSBGeneralInfoSlideshow(std::function<void()> cancellationHandler)
    : ZDOSXSlideshow(QStringLiteral("Using Zendri under Sandboxing"), [&] {
        auto container = ZDOSXSSBGeneralInfoSlideshowContainer::create();
        container->cancellationHandler = std::move(cancellationHandler);
        return container;
      }()) {}

ZDOSXSSBGeneralInfoSlideshowContainer* ZDOSXSSBGeneralInfoSlideshow::container() const {
  return dynamic_cast<ZDOSXSSBGeneralInfoSlideshowContainer*>(window()->slideContainer());
}

// ---- The request -------------------------------------------------------------------------------

QString ZDOSXSSBSolicitationSlideshowContainer::purposeName(zd::SSBSolicitationPurpose purpose) {
  // These names become part of keys stored in the user defaults, so changing one would make the
  // application forget that the user had silenced that request. With no default case, a compiler
  // can warn when a new purpose has no name.
  switch (purpose) {
  case zd::kSSBSolicitationPurposeSubfileInclusion:
    return QStringLiteral("SubfileInclusion");
  case zd::kSSBSolicitationPurposeTypesetPDFWrite:
    return QStringLiteral("TypesetPDFWrite");
  case zd::kSSBSolicitationPurposeViewParentFolder:
    return QStringLiteral("ViewingParentFolderContents");
  case zd::kSSBSolicitationPurposeDraggedPath:
    return QStringLiteral("DraggedPathRequiresExplicitAccessPermission");
  case zd::kSSBSolicitationPurposeSharedTypesetLocation:
    return QStringLiteral("SharedTypesetLocationAccessPermission");
  }
  return QString();
}

// Each named purpose has its own key, ending for example in "-SubfileInclusion", so silencing one
// request leaves the others on.
QString ZDOSXSSBSolicitationSlideshowContainer::ignoreKeyForPurpose(zd::SSBSolicitationPurpose purpose) {
  return QStringLiteral("IgnoreFurtherDialoguesOnSSBSolicitationForPurpose-") + purposeName(purpose);
}

// Only the two purposes whose dialogue carries the check box can be silenced; for the others the
// stored value is not even read. A key never written reads as false, so the dialogue is shown.
bool ZDOSXSSBSolicitationSlideshowContainer::shouldIgnoreAttemptsToShowForPurpose(zd::SSBSolicitationPurpose purpose) {
  if (purpose != zd::kSSBSolicitationPurposeSubfileInclusion && purpose != zd::kSSBSolicitationPurposeTypesetPDFWrite) return false;
  return ZDOSXSSBUtils::userDefaults().boolForKey(zdui::appkit::toHXString(ignoreKeyForPurpose(purpose)), false);
}

// This test, the one in shouldIgnoreAttemptsToShowForPurpose and the one that adds the check box
// in the constructor must name the same purposes. Otherwise the user could tick a box whose choice
// is never stored or never read.
void ZDOSXSSBSolicitationSlideshowContainer::ignoreFutureAttemptToShowForPurpose(zd::SSBSolicitationPurpose purpose) {
  if (purpose != zd::kSSBSolicitationPurposeSubfileInclusion && purpose != zd::kSSBSolicitationPurposeTypesetPDFWrite) return;
  auto& defaults = ZDOSXSSBUtils::userDefaults();
  defaults.setBool(zdui::appkit::toHXString(ignoreKeyForPurpose(purpose)), true);
  (void)defaults.synchronize();
}

QString ZDOSXSSBSolicitationSlideshowContainer::textForPurpose(zd::SSBSolicitationPurpose purpose) {
  switch (purpose) {
  case zd::kSSBSolicitationPurposeSubfileInclusion:
    return QStringLiteral("You have referenced a file in a location to which Zendri has not yet been granted access. Before the file can be opened or "
                          "even its existence can be properly checked, you must grant Zendri explicit access to the folder containing it. Please "
                          "click the button below and navigate to the folder where the file is expected to reside.");
  case zd::kSSBSolicitationPurposeTypesetPDFWrite:
    return QStringLiteral("Zendri does not have access to the parent directory of your root file in order to save the typeset PDF in it.  Before "
                          "the PDF can be saved and updated after subsequent typesets, you must grant Zendri explicit access to the folder "
                          "containing the root file. Please click the button below and navigate to the folder of the root file.");
  case zd::kSSBSolicitationPurposeViewParentFolder:
    return QStringLiteral("Zendri does not have access to the parent directory of your root file in order to show its contents in the project "
                          "sidebar's File Browser.  If you wish to see the contents of the parent folder, you must grant Zendri explicit access "
                          "to that folder. Please click the button below and navigate to the folder of the root file.");
  case zd::kSSBSolicitationPurposeDraggedPath:
    return QStringLiteral("The dragged file or folder can only be opened once you've granted Zendri explicit permission to access it. You can do so "
                          "by clicking the button below.");
  case zd::kSSBSolicitationPurposeSharedTypesetLocation:
    return QStringLiteral("The shared file location can only be used once Zendri has been granted access to it. You can do so by clicking the "
                          "button below.");
  }
  return QString();
}

std::unique_ptr<ZDOSXSSBSolicitationSlideshowContainer> ZDOSXSSBSolicitationSlideshowContainer::create(
    zd::SSBSolicitationPurpose purpose, std::function<void(zd::SSBSolicitationUserChoice)> clientCompletion) {
  std::unique_ptr<ZDOSXSSBSolicitationSlideshowContainer> container(
      new ZDOSXSSBSolicitationSlideshowContainer(purpose, std::move(clientCompletion), zdSSBAppearance(hxc::Size(550, 300))));
  // The constructor has made _mainSlide by now, so slideViewAtIndex has a view to give.
  container->build();
  return container;
}

// The base gets one blank entry, which makes a single slide whose content is _mainSlide. The
// appearance is passed on without being moved, because the body still reads its text font.
ZDOSXSSBSolicitationSlideshowContainer::ZDOSXSSBSolicitationSlideshowContainer(zd::SSBSolicitationPurpose purpose,
                                                                               std::function<void(zd::SSBSolicitationUserChoice)> clientCompletion,
                                                                               std::shared_ptr<zd::ZDOSXSlideshowDefaultSlideAppearance> appearance)
    : ZDOSXSlideshowDefaultSlideContainer({{QString(), QString()}}, appearance), _purpose(purpose), _clientCompletion(std::move(clientCompletion)) {
  auto* slide = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), ZDOSXTessellationOrientationVertical);
  slide->setBackgroundColour(zd::ui::AppAppearance::defaultAppearance().lightBackgroundColour());
  _textLabel = zdSSBSlideLabel(textForPurpose(purpose), appearance->contentTextFont);
  auto textTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 40), ZDEdgeInsets{0, 20, 0, 20}, _textLabel);
  auto* buttons = zdSSBButtonRow(
      QStringLiteral("Do not seek further access"), QStringLiteral("Grant file/folder access..."), _declineButton, _grantButton,
      [this] { cancelButtonPressed(); }, [this] { attemptSSBButtonPressed(); });
  std::vector<ZDOSXTilePtr> tiles{textTile, std::make_shared<ZDOSXTile>(hxc::Size(0, 60), ZDEdgeInsets{0, 55, 20, 55}, buttons)};
  // Only these two purposes set _ignoreCheckbox, which is why cancelButtonPressed tests it for
  // null.
  if (purpose == zd::kSSBSolicitationPurposeSubfileInclusion || purpose == zd::kSSBSolicitationPurposeTypesetPDFWrite) {
    auto* checkbox = new ZDOSXPreferenceCheckbox(purpose == zd::kSSBSolicitationPurposeTypesetPDFWrite
                                                     ? QStringLiteral("Do not show this dialogue again about typeset PDFs.")
                                                     : QStringLiteral("Do not show this dialogue again about referenced files."));
    _ignoreCheckbox = checkbox->button();
    tiles.push_back(std::make_shared<ZDOSXTile>(hxc::Size(0, 30), ZDEdgeInsets{5, 20, 5, 20}, checkbox));
  }
  slide->setHeadTiles(tiles);
  // The text varies in length with the purpose, and its tile is the one designated as main. The
  // spans given total 130 with the check box (40 + 60 + 30) and 100 without it, in a slide 300
  // high.
  slide->designateTileAsMainTile(textTile, hxc::Size(0, 40));
  _mainSlide = slide;
}

// The ownership rule is that of the explanation's last slide: a parent widget, once there is one,
// does the deleting.
ZDOSXSSBSolicitationSlideshowContainer::~ZDOSXSSBSolicitationSlideshowContainer() {
  if (_mainSlide && !_mainSlide->parentWidget()) delete _mainSlide.data();
}

// There is one slide, so the index is not looked at.
zdui::appkit::View* ZDOSXSSBSolicitationSlideshowContainer::slideViewAtIndex(uint64_t) { return _mainSlide.data(); }

// Stores the choice to stay silent, then runs the cancellation handler, then tells the client.
// Under the host the handler closes the window, and that close may already have answered the
// request; the host's _answer then drops the completion that follows.
void ZDOSXSSBSolicitationSlideshowContainer::cancelButtonPressed() {
  auto const completion = _clientCompletion; // the handlers may end this container
  bool const silence = _ignoreCheckbox != nullptr && _ignoreCheckbox->isChecked();
  zd::SSBSolicitationPurpose const purpose = _purpose;
  // The tick takes effect only through this button. Granting access, or closing the window with
  // Escape, leaves the stored setting as it was.
  if (silence) ignoreFutureAttemptToShowForPurpose(purpose);
  if (cancellationHandler) {
    auto const handler = cancellationHandler;
    handler();
  }
  if (completion) completion(zd::kSSBSolicitationUserChoiceCancel);
}

// Nothing is reported to the client here, since agreeing is not yet a grant. The host's _confirmed
// goes on from this point and answers later.
void ZDOSXSSBSolicitationSlideshowContainer::attemptSSBButtonPressed() {
  if (confirmationHandler) {
    // The local copy keeps the function alive while it runs, even if the call destroys the member
    // it came from.
    auto const handler = confirmationHandler;
    handler();
  }
}

std::unique_ptr<ZDOSXSSBSolicitationSlideshow> ZDOSXSSBSolicitationSlideshow::create(QString const& suggestedPath, zd::SSBSolicitationPurpose purpose,
                                                                                     std::function<void(zd::SSBSolicitationUserChoice)> clientCompletion,
                                                                                     std::function<void()> cancellationHandler,
                                                                                     std::function<void()> confirmationHandler) {
  // A null result means that the user has silenced this purpose. The client's completion is then
  // dropped without being called, so a caller must not count on an answer.
  if (ZDOSXSSBSolicitationSlideshowContainer::shouldIgnoreAttemptsToShowForPurpose(purpose)) return nullptr;
  auto container = ZDOSXSSBSolicitationSlideshowContainer::create(purpose, std::move(clientCompletion));
  // The handlers go in before the container is moved into the slideshow, after which this pointer
  // is empty.
  container->cancellationHandler = std::move(cancellationHandler);
  container->confirmationHandler = std::move(confirmationHandler);
  return std::unique_ptr<ZDOSXSSBSolicitationSlideshow>(new ZDOSXSSBSolicitationSlideshow(suggestedPath, std::move(container)));
}

ZDOSXSSBSolicitationSlideshow::ZDOSXSSBSolicitationSlideshow(QString suggestedPath, std::unique_ptr<ZDOSXSSBSolicitationSlideshowContainer> container)
    : ZDOSXSlideshow(QStringLiteral("Allow Zendri access to files"), std::move(container)), _suggestedPath(std::move(suggestedPath)) {}

ZDOSXSSBSolicitationSlideshowContainer* ZDOSXSSBSolicitationSlideshow::container() const {
  return dynamic_cast<ZDOSXSSBSolicitationSlideshowContainer*>(window()->slideContainer());
}

// ---- The host ----------------------------------------------------------------------------------

ZDOSXSSBSlideshowHost::ZDOSXSSBSlideshowHost(QWidget* hostWindow) : _hostWindow(hostWindow) {}

// The close handlers are taken off so that windows closing during their own destruction do not
// call into a host that is going away. Timers and panel callbacks that fire later find _alive
// expired and do nothing.
ZDOSXSSBSlideshowHost::~ZDOSXSSBSlideshowHost() {
  *_alive = false;
  if (_generalInfo) _generalInfo->setCloseHandler(nullptr);
  if (_solicitation) _solicitation->setCloseHandler(nullptr);
}

void ZDOSXSSBSlideshowHost::_showOnHost(ZDOSXSlideshow& slideshow) {
  auto* window = slideshow.window();
  // With a host window the slideshow blocks only that window and its parents; without one it
  // blocks nothing.
  window->setWindowModality(_hostWindow ? Qt::WindowModal : Qt::NonModal);
  if (_hostWindow) {
    // Asking for the id makes Qt create the native window now. Until then windowHandle() can be
    // null, and the transient parent could not be set ahead of show().
    window->winId();
    if (window->windowHandle() && _hostWindow->window()->windowHandle()) window->windowHandle()->setTransientParent(_hostWindow->window()->windowHandle());
  }
  slideshow.show();
}

void ZDOSXSSBSlideshowHost::showSSBGeneralInfoSlideshow() {
  std::weak_ptr<bool> alive = _alive;
  // An explanation already on display is replaced. The assignment below stores the new slideshow
  // before destroying the old one, so a close handler left on the old one could release its
  // successor.
  if (_generalInfo) _generalInfo->setCloseHandler(nullptr);
  _generalInfo = std::make_unique<ZDOSXSSBGeneralInfoSlideshow>([this, alive] {
    if (!alive.expired() && _generalInfo) _generalInfo->window()->close();
  });
  // An empty openURL is passed on as it is and leaves the container to try the help centre and
  // then the desktop.
  _generalInfo->container()->openURL = openURL;
  // Cancel and the window's own closing both end here, so the cancellation handler above only
  // closes the window and leaves the release to this one.
  _generalInfo->setCloseHandler([this, alive] {
    if (alive.expired() || !_generalInfo) return;
    // Released once its own close has returned.
    zd::ui::releaseLater(std::move(_generalInfo));
  });
  _showOnHost(*_generalInfo);
}

void ZDOSXSSBSlideshowHost::showSSBSolicitationSlideshowWithSuggestedPath(QString const& path, zd::SSBSolicitationPurpose purpose,
                                                                          std::function<void(zd::SSBSolicitationUserChoice)> clientCompletion) {
  // A request joins the queue even when nothing is being asked, which keeps them in order of
  // arrival. Whether it has been silenced is decided when its turn comes, not now.
  _waiting.push_back({path, purpose, std::move(clientCompletion)});
  if (_currentRequest == 0) _askNext();
}

void ZDOSXSSBSlideshowHost::_askNext() {
  // Passes over silenced requests and stops at the first one shown, which makes _currentRequest
  // nonzero. With the next number at 4, a silenced request takes 4 and is dropped, and the one
  // behind it takes 5 and is shown. Since 0 means that no request is current, the numbers have to
  // start above it.
  while (_currentRequest == 0 && !_waiting.empty()) {
    Request request = std::move(_waiting.front());
    _waiting.pop_front();
    uint64_t const id = _nextRequest++;
    std::weak_ptr<bool> alive = _alive;
    // The slideshow gets a wrapper instead of the client's own completion, so that the button, a
    // plain close and the folder panel all meet in _answer.
    auto slideshow = ZDOSXSSBSolicitationSlideshow::create(
        request.path, request.purpose,
        [this, alive, id](zd::SSBSolicitationUserChoice choice) {
          if (!alive.expired()) _answer(id, choice);
        },
        [this, alive] {
          if (!alive.expired() && _solicitation) _solicitation->window()->close();
        },
        [this, alive, id] {
          if (!alive.expired()) _confirmed(id);
        });
    if (!slideshow) continue; // silenced: no answer
    // The request's state is complete before its window appears, because the close handler and the
    // buttons are checked against _currentRequest, _awaitingPanel and _pending.
    _currentRequest = id;
    _pending = std::move(request.completion);
    _awaitingPanel = false;
    _solicitation = std::move(slideshow);
    _solicitation->setCloseHandler([this, alive, id] {
      if (!alive.expired()) _solicitationClosed(id);
    });
    _showOnHost(*_solicitation);
  }
}

void ZDOSXSSBSlideshowHost::_solicitationClosed(uint64_t request) {
  if (_solicitation) {
    // Removing the handler keeps the later destruction of the window from reporting a second
    // close.
    _solicitation->setCloseHandler(nullptr);
    zd::ui::releaseLater(std::move(_solicitation));
  }
  // Closed without a choice (Escape): declined. Going on to the panel answers later.
  if (request == _currentRequest && !_awaitingPanel) _answer(request, zd::kSSBSolicitationUserChoiceCancel);
}

void ZDOSXSSBSlideshowHost::_confirmed(uint64_t request) {
  // A click counts only for the current request while its slideshow is still held, so a repeated
  // one is ignored.
  if (request != _currentRequest || !_solicitation) return;
  // This has to be set before the close below: the close handler runs _solicitationClosed, which
  // would otherwise take the closing for a refusal and answer Cancel.
  _awaitingPanel = true;
  // The path is copied first because closing the window gives _solicitation up for release.
  QString const path = _solicitation->suggestedPath();
  _solicitation->window()->close();
  if (!ZDOSXSSBUtils::sandboxed()) {
    // Nothing to grant outside the sandbox: every path is reachable.
    _answer(request, zd::kSSBSolicitationUserChoiceGrant);
    return;
  }
  std::weak_ptr<bool> alive = _alive;
  SSBSeekingPanelParams params;
  params.path = zdui::appkit::toHXString(path);
  // The panel takes one folder and no files, whichever purpose asked for it.
  params.canSelectFiles = false;
  params.canSelectFolders = true;
  params.allowsMultipleSelection = false;
  params.openSelectedFile = false;
  // Both outcomes carry the request's number, so a late one for a request no longer current is
  // dropped by _answer.
  params.completion = [this, alive, request](std::vector<bool>) {
    if (!alive.expired()) _answer(request, zd::kSSBSolicitationUserChoiceGrant);
  };
  params.cancellation = [this, alive, request] {
    if (!alive.expired()) _answer(request, zd::kSSBSolicitationUserChoiceCancel);
  };
  // No answer is given yet. _currentRequest stays set while the panel is open, so requests
  // arriving meanwhile wait in the queue.
  ZDOSXSSBUtils::presentSSBSeekingPanel(std::move(params));
}

void ZDOSXSSBSlideshowHost::_answer(uint64_t request, zd::SSBSolicitationUserChoice choice) {
  // The first answer to a request wins. If closing the window answers request 7, _currentRequest
  // becomes 0, and the Cancel button's own completion, arriving with 7 afterwards, no longer
  // matches.
  if (request != _currentRequest || !_pending) return;
  // The state is cleared before the completion runs, because the client may ask for access again
  // from inside it. That call then finds no current request and can start the next one straight
  // away.
  auto const completion = std::move(_pending);
  _pending = nullptr;
  _currentRequest = 0;
  _awaitingPanel = false;
  completion(choice);
  // The next request once this one's window has gone.
  std::weak_ptr<bool> alive = _alive;
  // The zero timer fires on a later pass of the event loop, after the close now in progress has
  // returned. If the completion has already started another request, _askNext finds it current and
  // does nothing.
  QTimer::singleShot(0, [this, alive] {
    if (!alive.expired()) _askNext();
  });
}
