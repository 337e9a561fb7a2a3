/*
 * Builds the contents of the typesetting tabs and carries their edits to the settings, the user
 * defaults and the TeX distribution manager. Simple rows are bound to a getter and a setter and
 * need no further code; the rest of the logic serves choices that have to be confirmed, checked or
 * cleaned first. Picking a distribution is asynchronous: the folder is stored, the manager is
 * told, and the labels are refreshed when it reports back or a timeout passes. Shared folders are
 * edited as tokens but stored as one colon-separated string per kind. Callbacks that may outlive a
 * view hold a QPointer and test it before use.
 */
#include "ui/kit/utilities/ZDReleaseLater.h"
#include "platform/appkit/StringBridge.h"
#include "ui/preferences/ZDOSXPreferencesTypesettingTabs.h"

#include "common/core/Streams.h"
#include "ui/preferences/ZDOSXNoZendriTeXSlideshow.h"
#include "ui/shared/ZDOSXOrganiserContext.h"
#include "ui/shared/ZDOSXSSBSlideshows.h"
#include "ui/shared/ZDOSXSSBUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QDesktopServices>
#include <QThread>
#include <QUrl>
#include <QWindow>

#include "common/core/Deferred.h"
#include "common/platform/UserDefaults.h"
#include "core/settings/Action.h"
#include "core/settings/AlertInstance.h"
#include "core/settings/Settings.h"
#include "core/texdist/BibliographyOperation.h"
#include "core/texdist/TexliveDistribution.h"
#include "core/texdist/TexliveDistributionManager.h"
#include "core/typeset/TypesetVocabulary.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/appearance/ZDColour.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/resources/ZDLocalisationManager.h"
#include "ui/kit/utilities/ZDOpenWithDesktop.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

namespace {

ZDLocalisationManager& zdTypesetStrings() { return *ZDLocalisationManager::defaultManager(); }

// Alerts are shown by whoever supplied the context. When the context has no queueAlert the message
// is dropped, so callers must not count on the user having seen it.
void zdTypesetQueue(ZDOSXPreferencesContext const& context, zd::AlertInstance const& alert) {
  if (context.queueAlert) context.queueAlert(alert);
}

zd::AlertInstance zdTypesetAlert(QString const& title, QString const& text) {
  zd::AlertInstance alert;
  alert.title = hxc::String(title.toStdString());
  alert.text = hxc::String(text.toStdString());
  return alert;
}

// Runs work on the main thread: at once when already there, else queued to the application.
void zdTypesetOnMainThread(std::function<void()> work) {
  // With no application object there is no event loop to queue to, so the work runs at once on the
  // calling thread. Code that starts from the main thread gets its work done before this call
  // returns, and must have its state ready by then.
  QCoreApplication* const app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() == app->thread()) {
    work();
  } else {
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
  }
}

// A vertical stack of rows in its own view (the content of one sub-tab).
class ZDTypesetSubTabView : public ZDOSXPreferencesPaneView {
public:
  using ZDOSXPreferencesPaneView::ZDOSXPreferencesPaneView;
  using ZDOSXPreferencesPaneView::addRow;
  using ZDOSXPreferencesPaneView::addSpacer;
  using ZDOSXPreferencesPaneView::addTile;
  using ZDOSXPreferencesPaneView::finishRows;
};

} // namespace

// ---- General typesetting preferences ----

ZDOSXPreferencesTypesettingGeneralPrefsTabView::ZDOSXPreferencesTypesettingGeneralPrefsTabView(hxc::Rect const& frame,
                                                                                               ZDOSXPreferencesContext const& context)
    : ZDOSXPreferencesBoundView(frame, context) {
  // The controls are made first, then placed on three sub-tabs, then filled. A bound control is
  // given its wording, a getter and a setter, so a new preference needs a binding here and a row
  // further down, and no code elsewhere in this class.
  auto& s = zdTypesetStrings();
  using zd::Settings;
  _postTypesetPaneBehaviourSelectionPopup = bindChoices<zd::EZDPostTypesetPaneBehaviour>(
      zd::ZDPostTypesetPaneBehaviourChoices(), [](auto v) { return zdui::appkit::toQString(zd::ZDPostTypesetPaneBehaviourDescription(v)); },
      [](Settings const& st) { return st.postTypesetPaneBehaviour(); }, [](Settings& st, auto v) { st.setPostTypesetPaneBehaviour(v); });
  _animateCheckbox = bindCheckbox(
      zdui::appkit::toQString(s.animateTypesetControlsWhileAutoTypesetting()), [](Settings const& st) { return st.animateTypesetControlsWhileAutoTypesetting(); },
      [](Settings& st, bool on) { st.setAnimateTypesetControlsWhileAutoTypesetting(on); });
  _indexOrderingSelectionPopup = bindChoices<zd::IndexOrdering>(
      zd::IndexOrderingChoices(), [](auto v) { return zdui::appkit::toQString(zd::IndexOrderingDescription(v)); },
      [](Settings const& st) { return st.indexOrdering(); }, [](Settings& st, auto v) { st.setIndexOrdering(v); });
  // No shell escape in a sandbox: no row for its policy.
  _shellEscapeSecurityPolicyPopup = context.sandboxed ? nullptr
                                                      : bindChoices<zd::EZDPolicyState>(
                                                            zd::ZDPolicyStateChoices(), [](auto v) { return zdui::appkit::toQString(zd::ZDPolicyStateDescription(v)); },
                                                            [](Settings const& st) { return st.shellEscapeAutoSenseSecurityPolicy(); },
                                                            [](Settings& st, auto v) { st.setShellEscapeAutoSenseSecurityPolicy(v); });
  _notificationCheckbox = bindCheckbox(
      zdui::appkit::toQString(s.osxPostOSNotificationWhenTypesetCompletes()), [](Settings const& st) { return st.osxPostOSNotificationWhenTypesetCompletes(); },
      [](Settings& st, bool on) { st.setOsxPostOSNotificationWhenTypesetCompletes(on); });
  _errorPaneCheckbox = bindCheckbox(QStringLiteral("Show Error Pane Post Typeset"), [](Settings const& st) { return st.showAnyErrorsPostTypeset(); },
                                    [](Settings& st, bool on) { st.setShowAnyErrorsPostTypeset(on); });
  _typesetIssueLevelSelectionPopup = bindChoices<zd::TypesetIssueLevel>(
      zd::TypesetIssueLevelChoices(), [](auto v) { return zdui::appkit::toQString(zd::TypesetIssueLevelDescription(v)); },
      [](Settings const& st) { return st.typesetIssueLevel(); }, [](Settings& st, auto v) { st.setTypesetIssueLevel(v); });
  // Ticked means the live typesetter stays on; switching it off is explained and confirmed first.
  _useLiveTypesetterByDefaultCheckbox = new ZDOSXPreferenceCheckbox(QStringLiteral("Use Live Typesetter By Default"));
  QPointer<ZDOSXPreferencesTypesettingGeneralPrefsTabView> weak(this);
  // This box is not made with bindCheckbox because unticking must not store anything until the
  // user has confirmed it. The QPointer becomes null when the view is destroyed, which makes a
  // late click harmless to handle.
  _useLiveTypesetterByDefaultCheckbox->setAction([weak] {
    if (weak) weak->useLiveTypesetterByDefaultCheckboxPressed();
  });
  // The setting records that the live typesetter is switched off, while the box says that it is
  // on, so the value is negated here and again when it is stored. A setting of true shows an
  // unticked box.
  addReload([this] { _useLiveTypesetterByDefaultCheckbox->setState(!_context.settings->zendriTeXSwitchedOffForNewProjects()); });
  _autoTypesetCheckbox = bindCheckbox(zdui::appkit::toQString(s.alwaysAutoTypesetByDefault()), [](Settings const& st) { return st.alwaysAutoTypeset(); },
                                      [](Settings& st, bool on) { st.setAlwaysAutoTypeset(on); });
  _hideIntermediateFilesCheckbox = bindCheckbox(zdui::appkit::toQString(s.hideIntermediateFiles()), [](Settings const& st) { return st.hideIntermediateTypesetFiles(); },
                                                [](Settings& st, bool on) { st.setHideIntermediateTypesetFiles(on); });

  // The sub-tabs start 30 shorter than the frame: a frame 500 high gives them 470. All three share
  // this size.
  hxc::Rect const inner(0, 0, frame.size.width, frame.size.height - 30);
  auto* behaviours = new ZDTypesetSubTabView(inner);
  behaviours->addSpacer(10);
  behaviours->addRow(50, item(_postTypesetPaneBehaviourSelectionPopup, zdui::appkit::toQString(s.postTypesetPaneBehaviour()), zdui::appkit::toQString(s.postTypesetPaneBehaviourDetail())));
  behaviours->addRow(50, item(_animateCheckbox, QString(), zdui::appkit::toQString(s.animateTypesetControlsWhileAutoTypesettingDetail())));
  behaviours->addRow(80, item(_indexOrderingSelectionPopup, zdui::appkit::toQString(s.indexOrdering()), zdui::appkit::toQString(s.indexOrderingDetail())));
  // The popup is null in a sandbox, so its row has to be skipped together with it. Code that uses
  // the member later needs the same test.
  if (_shellEscapeSecurityPolicyPopup != nullptr) {
    behaviours->addRow(80, item(_shellEscapeSecurityPolicyPopup, zdui::appkit::toQString(s.shellEscapeSecurityPolicy()), zdui::appkit::toQString(s.shellEscapeSecurityPolicyDetail())));
  }
  behaviours->addTile(std::make_shared<ZDOSXPreferenceHeadingTile>(zdui::appkit::toQString(s.notifications())));
  behaviours->addSpacer(5);
  behaviours->addRow(50, item(_notificationCheckbox, QString(), zdui::appkit::toQString(s.osxPostOSNotificationWhenTypesetCompletesDetail())));
  behaviours->finishRows();
  auto* issues = new ZDTypesetSubTabView(inner);
  issues->addSpacer(10);
  // The description as the product has always worded it, its typing slip included.
  issues->addRow(50, item(_errorPaneCheckbox, QString(),
                          QStringLiteral("Should the outline view swap to the error pane when a typeet finishes with errors.  This only applies to errors, not warnings.")));
  issues->addRow(70, item(_typesetIssueLevelSelectionPopup, zdui::appkit::toQString(s.typesetIssueLevel()), zdui::appkit::toQString(s.typesetIssueLevelDetail())));
  issues->finishRows();
  auto* projects = new ZDTypesetSubTabView(inner);
  projects->addSpacer(10);
  projects->addRow(50, item(_useLiveTypesetterByDefaultCheckbox, QString(),
                            QStringLiteral("When this option is selected, Zendri will use the live typesetter ZendriTeX for all new projects. It is strongly recommended that this option is left on.")));
  projects->addRow(50, item(_autoTypesetCheckbox, QString(), zdui::appkit::toQString(s.alwaysAutoTypesetByDefaultDetail())));
  projects->addRow(50, item(_hideIntermediateFilesCheckbox, QString(), zdui::appkit::toQString(s.hideIntermediateFilesDetail())));
  projects->finishRows();

  // The three views must be complete before this point, since the tab strip takes them as they
  // are. Their order in the list is the order of the headers.
  _tabView = new ZDOSXTabView(bounds(), true, 0);
  _tabView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  _tabView->setHeaderButtonHeight(24, 3);
  _tabView->setMinimumHeaderButtonWidth(16);
  _tabView->setInterHeaderButtonSpacing(6);
  _tabView->setTabs({new ZDOSXTabViewTab(behaviours, QStringLiteral("Behaviours"), QImage(), QStringLiteral("Various typesetting-related behaviours")),
                     new ZDOSXTabViewTab(issues, QStringLiteral("Typeset Issues"), QImage(),
                                         QStringLiteral("Settings related to typeset issues")),
                     new ZDOSXTabViewTab(projects, QStringLiteral("New Projects"), QImage(),
                                         QStringLiteral("Typesetting settings applied to new projects"))});
  addSubview(_tabView);
  // This comes last because the reloads registered above write to the controls, and the first pass
  // has to find all of them made.
  updateFromSettings();
}

ZDOSXPreferencesTypesettingGeneralPrefsTabView::~ZDOSXPreferencesTypesettingGeneralPrefsTabView() {
  // The slideshow is destroyed with the members, after this body but before the QObject base
  // clears its QPointers. The weak test in the close handler would therefore still pass, and a
  // close during the teardown could store an answer the user did not give. Taking the handler away
  // first prevents that.
  if (_noZendriTeXSlideshow) _noZendriTeXSlideshow->setCloseHandler(nullptr);
}

void ZDOSXPreferencesTypesettingGeneralPrefsTabView::useLiveTypesetterByDefaultCheckboxPressed() {
  // The box already shows the new state when its action runs. Ticking it goes back to the
  // recommended choice and is stored at once; only unticking goes on to the explanation.
  if (_useLiveTypesetterByDefaultCheckbox->state()) {
    _context.settings->setZendriTeXSwitchedOffForNewProjects(false);
    return;
  }
  // A second press while the explanation is open brings the same window up again. A second
  // slideshow would replace the first one and destroy it while it is still in use.
  if (_noZendriTeXSlideshow) {
    _noZendriTeXSlideshow->show();
    return;
  }
  // Nothing is stored while the explanation is up; the box shows the user's click meanwhile.
  QPointer<ZDOSXPreferencesTypesettingGeneralPrefsTabView> weak(this);
  // Each way out of the explanation ends here: both buttons and the close handler. The first call
  // wins, because it empties the member that the guard tests.
  auto decide = [weak](bool switchOff) {
    if (!weak || !weak->_noZendriTeXSlideshow) return;
    // The member has to be emptied before the window is closed. Closing can run the close handler,
    // which calls decide(false). With the member already null that call returns at the guard;
    // otherwise a user who chose to switch off would have true stored by the button and then false
    // stored by the close.
    auto held = std::move(weak->_noZendriTeXSlideshow);
    weak->_context.settings->setZendriTeXSwitchedOffForNewProjects(switchOff);
    // Needed above all when the user backs out: the click left the box unticked, and switchOff
    // being false ticks it again. When the user confirms, it leaves the box unticked.
    weak->_useLiveTypesetterByDefaultCheckbox->setState(!switchOff);
    held->window()->close();
    hxc::cout << "sheet closed..." << std::endl;
    // The window is gone from the screen; the slideshow goes once its button's click has returned.
    zd::ui::releaseLater(std::move(held));
  };
  // The first callback keeps the live typesetter and the second switches it off. Swapping them
  // would compile just as well, and would store the opposite of what the button says.
  _noZendriTeXSlideshow = std::make_unique<ZDOSXNoZendriTeXSlideshow>([decide] { decide(false); }, [decide] { decide(true); });
  // Closed any other way: the live typesetter stays on.
  _noZendriTeXSlideshow->setCloseHandler([decide] { decide(false); });
  // A sheet of the preferences window: the window waits for the answer.
  auto* slideshowWindow = _noZendriTeXSlideshow->window();
  // Qt applies a window's modality when the window is shown, so this must stay ahead of the call
  // to show() at the end.
  slideshowWindow->setWindowModality(Qt::WindowModal);
  // Asking for winId() makes Qt create the native window. Until then windowHandle() is null and
  // there is nothing to set a transient parent on. The parent gets the same treatment below, for
  // the same reason.
  slideshowWindow->winId();
  if (QWidget* parent = window(); parent != nullptr && slideshowWindow->windowHandle() != nullptr) {
    parent->winId();
    slideshowWindow->windowHandle()->setTransientParent(parent->windowHandle());
  }
  _noZendriTeXSlideshow->show();
}

// ---- The tool matrix ----

ZDOSXPreferencesTypesetDistributionToolStatusView::ZDOSXPreferencesTypesetDistributionToolStatusView(QString const& title)
    : ZDOSXView(hxc::Rect(0, 0, 10, 10)), _title(title) {
  // The second argument sets the direction. In this code the tessellations made with 1 hold tiles
  // with a width and no height, side by side, and those made with 2 hold tiles with a height and
  // no width, one above the other.
  auto* container = new ZDOSXTessellation(bounds(), 1);
  container->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  addSubview(container);
  _titleLabel = new ZDOSXLabel();
  _titleLabel->setText(title);
  _titleLabel->setMultiline(false);
  _titleLabel->setTruncateWithEllipsis(true);
  _titleLabel->setFont(zd::ui::AppAppearance::defaultAppearance().normalMonospacedFont()->boldVersion());
  _iconImageView = new ZDOSXImageView(hxc::Rect(0, 0, 10, 10));
  auto labelTile = std::make_shared<ZDOSXTile>(hxc::Size(120, 0), ZDEdgeInsets{0, 10, 0, 10}, _titleLabel);
  container->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(20, 0), ZDEdgeInsets{}, _iconImageView), labelTile});
  container->designateTileAsMainTile(labelTile, hxc::Size(120, 0));
  // A tool counts as missing until the matrix has looked at a distribution, so a new cell starts
  // with the bug icon and the red text.
  setIsValid(false);
}

// The icon and the text colour are changed together, so the state does not rest on colour alone.
// The flag is kept for allToolsPresent(), which reads it back instead of asking the distribution
// again.
void ZDOSXPreferencesTypesetDistributionToolStatusView::setIsValid(bool valid) {
  _isValid = valid;
  auto* artwork = zd::ArtworkManager::globalManager();
  auto const image = valid ? artwork->prefsDistributionTick() : artwork->redBug();
  _iconImageView->setImage(zdPrefsArtworkIcon(image));
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  _titleLabel->setTextColour(valid ? appearance.primaryForegroundColour() : zd::ZDColour::colourWithPlatformColour(QColor(0xc6, 0x28, 0x28)));
}

// The position of a name in this list is also its cell and its accessor. The matrix fills rows of
// four, so row 1, column 2 is entry 6, "bibtex", and accessors[6] in updateTexToolValidationLabels
// must be bibtex too. A tool added or moved here has to be added or moved there, and the row and
// column counts must still cover the list.
QStringList const& ZDOSXPreferencesTypesetDistributionToolMatrix::toolNames() {
  static QStringList const names{"latex", "pdflatex", "lualatex", "dvips", "dvipdfm", "dvipdfmx",
                                 "bibtex", "bibtex8", "biber", "makeindex", "platex", "xelatex"};
  return names;
}

ZDOSXPreferencesTypesetDistributionToolMatrix::ZDOSXPreferencesTypesetDistributionToolMatrix() : ZDOSXView(hxc::Rect(0, 0, 10, 10)) {
  auto* container = new ZDOSXTessellation(bounds(), 2);
  container->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  addSubview(container);
  std::vector<ZDOSXTilePtr> rows;
  // Three rows of four make twelve cells, one for each name. The cells are appended row by row, so
  // _statusViews keeps the order of toolNames().
  for (int row = 0; row < 3; ++row) {
    auto* line = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), 1);
    std::vector<ZDOSXTilePtr> tiles;
    for (int column = 0; column < 4; ++column) {
      auto* status = new ZDOSXPreferencesTypesetDistributionToolStatusView(toolNames()[row * 4 + column]);
      _statusViews.push_back(status);
      tiles.push_back(std::make_shared<ZDOSXTile>(hxc::Size(120, 0), ZDEdgeInsets{}, status));
    }
    line->setHeadTiles(tiles);
    rows.push_back(std::make_shared<ZDOSXTile>(hxc::Size(0, 30), ZDEdgeInsets{}, line));
  }
  container->setHeadTiles(rows);
  updateTexToolValidationLabels(nullptr);
}

// Marks each cell by asking the distribution for the matching tool. A tool is present when its
// accessor returns a non-empty string. Without a distribution all cells are marked missing, which
// is how the constructor sets the first state.
void ZDOSXPreferencesTypesetDistributionToolMatrix::updateTexToolValidationLabels(std::shared_ptr<zd::TexliveDistribution> const& distribution) {
  using Accessor = hxc::String (zd::TexliveDistribution::*)() const;
  // These must stay in the order of toolNames(), since the index is the only link between a label
  // and the tool it reports on. A mismatch would show one tool's result under another tool's name.
  static Accessor const accessors[] = {&zd::TexliveDistribution::latex,     &zd::TexliveDistribution::pdflatex,
                                       &zd::TexliveDistribution::lualatex,  &zd::TexliveDistribution::dvips,
                                       &zd::TexliveDistribution::dvipdfm,   &zd::TexliveDistribution::dvipdfmx,
                                       &zd::TexliveDistribution::bibtex,    &zd::TexliveDistribution::bibtex8,
                                       &zd::TexliveDistribution::biber,     &zd::TexliveDistribution::makeindex,
                                       &zd::TexliveDistribution::platex,    &zd::TexliveDistribution::xelatex};
  for (size_t i = 0; i < _statusViews.size(); ++i) {
    // The test for a distribution comes first so that a null pointer is not dereferenced.
    bool const present = distribution && ((*distribution).*accessors[i])().length() > 0;
    _statusViews[i]->setIsValid(present);
  }
}

// An empty list would count as complete, but the constructor fills the list before anyone can ask.
bool ZDOSXPreferencesTypesetDistributionToolMatrix::allToolsPresent() const {
  return std::all_of(_statusViews.begin(), _statusViews.end(), [](auto* status) { return status->isValid(); });
}

// ---- External typesetter ----

ZDOSXPreferencesExternalTypesetterTabView::ZDOSXPreferencesExternalTypesetterTabView(hxc::Rect const& frame,
                                                                                     ZDOSXPreferencesContext const& context)
    : ZDOSXPreferencesBoundView(frame, context) {
  // The widgets are made first, then the location and health rows are put together by hand, then
  // the whole is stacked under headings. Listening to the manager starts only after that, so a
  // change of distribution finds the labels it has to update.
  auto& s = zdTypesetStrings();
  QPointer<ZDOSXPreferencesExternalTypesetterTabView> weak(this);
  _downloadTexLiveButton = new ZDOSXPreferenceButton(zdui::appkit::toQString(s.downloadMactex()));
  _downloadTexLiveButton->setAction([this] { openDownloadTexLivePage(); });
  _distributionListPopup = new ZDOSXPreferencePopUpButton(hxc::Rect(0, 0, 300, 30));
  _distributionListPopup->comboBox()->setAccessibleName(zdui::appkit::toQString(s.texDistributions()));
  _distributionListPopup->setAction([weak] {
    if (!weak) return;
    // _menuFolders runs parallel to the popup's entries, so the selected index picks the folder
    // directly. The range test covers a popup with nothing selected, which gives a negative index.
    int const index = weak->_distributionListPopup->selectedIndex();
    // The entry of an active folder outside the candidates has no action.
    if (index >= 0 && index < weak->_menuFolders.size() && !weak->_menuFolders[index].isEmpty()) {
      weak->updateTexBaseDirectory(weak->_menuFolders[index]);
    }
  });
  _setCustomDistributionButton = new ZDOSXPreferenceButton(zdui::appkit::toQString(s.setCustomDistribution()));
  _setCustomDistributionButton->setAction([weak] {
    if (weak) weak->setCustomDistributionButtonPressed();
  });
  _deleteBiberCacheButton = new ZDOSXPreferenceButton(zdui::appkit::toQString(s.deleteBiberCache()));
  _deleteBiberCacheButton->setAction([weak] {
    if (weak) weak->deleteBiberCacheButtonPressed();
  });

  auto* spinnerHost = new ZDOSXPreferenceWidgetHost(hxc::Rect(0, 0, 30, 30), new QProgressBar());
  _activeDistributionUpdateProgressIndicator = static_cast<QProgressBar*>(spinnerHost->hostedWidget());
  // A range from 0 to 0 is how Qt is told to show movement without a percentage, as the length of
  // the check is not known.
  _activeDistributionUpdateProgressIndicator->setRange(0, 0); // busy
  _activeDistributionUpdateProgressIndicator->setTextVisible(false);
  _activeDistributionUpdateProgressIndicator->hide();
  auto* locationTitle = new ZDOSXPreferenceNormalLabel(QStringLiteral("Location on Disk:"));
  locationTitle->setVerticalAlignment(1);
  _activeDistributionLabel = new ZDOSXPreferenceSmallHeadingLabel(QStringLiteral("---"));
  _activeDistributionLabel->setVerticalAlignment(1);
  auto* locationRow = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), 1);
  auto activeTile = std::make_shared<ZDOSXTile>(hxc::Size(100, 0), ZDEdgeInsets{}, _activeDistributionLabel);
  locationRow->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(30, 0), ZDEdgeInsets{5, 5, 5, 5}, spinnerHost),
                             std::make_shared<ZDOSXTile>(hxc::Size(140, 0), ZDEdgeInsets{}, locationTitle), activeTile});
  locationRow->designateTileAsMainTile(activeTile, hxc::Size(100, 0));
  _healthCheckIconImageView = new ZDOSXImageView(hxc::Rect(0, 0, 10, 10));
  _activeDistributionHealthCheckMatrix = new ZDOSXPreferencesTypesetDistributionToolMatrix();
  auto* healthRow = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), 1);
  auto matrixTile = std::make_shared<ZDOSXTile>(hxc::Size(100, 0), ZDEdgeInsets{}, _activeDistributionHealthCheckMatrix);
  // The widths 30 and 140 repeat those of the location row above, so that the icons, the captions
  // and the values of the two rows line up. Change them in both places.
  healthRow->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(30, 0), ZDEdgeInsets{}, _healthCheckIconImageView),
                           std::make_shared<ZDOSXTile>(hxc::Size(140, 0), ZDEdgeInsets{}, new ZDOSXPreferenceNormalLabel(zdui::appkit::toQString(s.texDistributionHealthCheck()))),
                           matrixTile});
  healthRow->designateTileAsMainTile(matrixTile, hxc::Size(100, 0));
  auto* block = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), 2);
  block->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(0, 30), ZDEdgeInsets{}, locationRow),
                       std::make_shared<ZDOSXTile>(hxc::Size(0, 5), ZDEdgeInsets{}, nullptr),
                       std::make_shared<ZDOSXTile>(hxc::Size(0, 100), ZDEdgeInsets{}, healthRow)});

  // The list is filled here because updateFromSettings() refreshes only the labels. Later refills
  // come from updateTexBaseDirectory() and selectionEnded().
  updateDistributionDropdown();
  addSpacer(10);
  addTile(std::make_shared<ZDOSXPreferenceHeadingTile>(QStringLiteral("TeX Live")));
  addSpacer(5);
  addRow(50, item(_downloadTexLiveButton, QString(), zdui::appkit::toQString(s.downloadMactexDetail())));
  addTile(std::make_shared<ZDOSXPreferenceHeadingTile>(QStringLiteral("LaTeX %1").arg(zdui::appkit::toQString(s.installations()))));
  addSpacer(5);
  addRow(60, item(_distributionListPopup, QStringLiteral("Installed LaTeX Distributions"), zdui::appkit::toQString(s.texDistributionsDetail())));
  addRow(50, item(_setCustomDistributionButton, QString(), zdui::appkit::toQString(s.setCustomDistributionDetail())));
  addTile(std::make_shared<ZDOSXPreferenceHeadingTile>(zdui::appkit::toQString(s.activeTexDistribution())));
  addSpacer(5);
  // The block needs 30 for the location, 5 for the gap and 100 for the matrix, 135 in all, so a
  // row of 140 holds it. A taller matrix needs a taller row here as well.
  addRow(140, block, ZDEdgeInsets{0, 20, 0, 20});
  addTile(std::make_shared<ZDOSXPreferenceHeadingTile>(zdui::appkit::toQString(s.troubleshooting())));
  addSpacer(5);
  addRow(50, item(_deleteBiberCacheButton, QString(), zdui::appkit::toQString(s.deleteBiberCacheDetail())));
  finishRows();

  // The active distribution can also change without this tab having asked for it, so the labels
  // follow the manager too. When the change comes from a choice made here, the refresh does
  // nothing while the choice is pending, and selectionEnded() does it instead.
  if (auto const distributions = manager()) {
    _token = distributions->activeTexDistributionSetObservable()->addObserverBlock([weak] {
      // Heard on the thread that selected: the widgets change on the main thread.
      zdTypesetOnMainThread([weak] {
        if (weak) weak->updateTexToolValidationLabels();
      });
    });
  }
  updateFromSettings();
}

// The observer's token is let go first, while the widgets that its block updates still exist.
ZDOSXPreferencesExternalTypesetterTabView::~ZDOSXPreferencesExternalTypesetterTabView() { _token.reset(); }

// A manager in the context takes precedence over the shared one. The callers that only display or
// choose a folder allow for a null result and then act as if no distribution were active.
std::shared_ptr<zd::TexliveDistributionManager> ZDOSXPreferencesExternalTypesetterTabView::manager() const {
  return _context.distributionManager ? _context.distributionManager : zd::TexliveDistributionManager::defaultManager();
}

void ZDOSXPreferencesExternalTypesetterTabView::alert(QString const& title, QString const& text) {
  zdTypesetQueue(_context, zdTypesetAlert(title, text));
}

void ZDOSXPreferencesExternalTypesetterTabView::updateFromSettings() { updateTexToolValidationLabels(); }

// Shows the active distribution: its folder, the state of each tool and the overall tick. It does
// nothing while a chosen folder is being checked, because it would replace the "updating" text
// with the old folder and hide the progress indicator too soon. Whoever ends a selection must
// therefore clear _pendingFolder before calling this.
void ZDOSXPreferencesExternalTypesetterTabView::updateTexToolValidationLabels() {
  if (_pendingFolder) {
    return; // the selection under way ends with its own refresh
  }
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  auto const active = manager() ? manager()->activeDistribution() : nullptr;
  if (active) {
    _activeDistributionLabel->setTextColour(appearance.primaryForegroundColour());
    _activeDistributionLabel->setText(zdui::appkit::toQString(active->baseDirectory()));
  } else {
    _activeDistributionLabel->setTextColour(appearance.warningAmberColour());
    _activeDistributionLabel->setText(zdui::appkit::toQString(zdTypesetStrings().none()));
  }
  _activeDistributionHealthCheckMatrix->updateTexToolValidationLabels(active);
  // The large tick needs all twelve tools. If one is missing the icon is left empty, and the
  // matrix beside it shows which one it is.
  _healthCheckIconImageView->setImage(_activeDistributionHealthCheckMatrix->allToolsPresent()
                                          ? zdPrefsArtworkIcon(zd::ArtworkManager::globalManager()->prefsDistributionTick())
                                          : QImage());
  // These two lines undo the busy look that updateTexBaseDirectory() sets up, so the indicator and
  // the icon are not shown together.
  _activeDistributionUpdateProgressIndicator->hide();
  _healthCheckIconImageView->setHidden(false);
}

// Rebuilds the popup from the manager's candidates and selects the active folder. With candidates
// /a and /b and /c active, the popup gets a third entry, /c, and _menuFolders gets an empty string
// at index 2, so picking that entry changes nothing. Each title must be matched by one entry in
// _menuFolders, or the popup's action would pick the wrong folder.
void ZDOSXPreferencesExternalTypesetterTabView::updateDistributionDropdown() {
  auto const active = manager() ? manager()->activeDistribution() : nullptr;
  QString const activeFolder = active ? zdui::appkit::toQString(active->baseDirectory()) : QString();
  QStringList titles;
  _menuFolders.clear();
  int selected = -1;
  if (auto const distributions = manager()) {
    for (auto const& folder : distributions->candidateDistributionDirectories()) {
      QString const path = zdui::appkit::toQString(folder);
      // The size before the append is the index this path is about to get.
      if (path == activeFolder) selected = static_cast<int>(titles.size());
      titles.append(path);
      _menuFolders.append(path);
    }
  }
  if (!activeFolder.isEmpty() && selected < 0) {
    selected = static_cast<int>(titles.size());
    titles.append(activeFolder);
    _menuFolders.append(QString()); // shown, with no action
  }
  // The choices have to be in place before an index can be selected. With no active distribution
  // selected stays at -1 and no entry is picked here; with no entries at all the popup is
  // disabled.
  _distributionListPopup->setChoices(titles);
  if (selected >= 0) _distributionListPopup->selectIndex(selected);
  _distributionListPopup->comboBox()->setEnabled(!titles.isEmpty());
}

// Starts the switch to another distribution and returns before its result is known. The popup and
// the custom path alert both end here. The folder is stored before it is checked, and
// selectionEnded() compares the outcome with the request, so a bad folder is found out only
// afterwards.
void ZDOSXPreferencesExternalTypesetterTabView::updateTexBaseDirectory(QString const& path) {
  QString const folder = path.trimmed();
  auto const distributions = manager();
  auto const active = distributions ? distributions->activeDistribution() : nullptr;
  bool const differs = !active || zdui::appkit::toQString(active->baseDirectory()) != folder;
  // Nothing is stored for an empty path, for the folder already in use, without a manager or user
  // defaults, or while an earlier choice is still being checked. In those cases the only effect is
  // the refill at the end, which puts the popup back on the active folder.
  if (!folder.isEmpty() && differs && distributions && _context.userDefaults != nullptr && !_pendingFolder) {
    _healthCheckIconImageView->setHidden(true);
    _activeDistributionUpdateProgressIndicator->show();
    _activeDistributionLabel->setText(QStringLiteral("%1...").arg(zdui::appkit::toQString(zdTypesetStrings().updating())));
    _activeDistributionLabel->setTextColour(zd::ui::AppAppearance::defaultAppearance().warningAmberColour());
    // The folder is written and synchronised before the manager is told, so that the manager hears
    // of a default that is already in place.
    _context.userDefaults->setString(zd::TexliveDistributionManager::texBaseDirectoryUserDefaultsKey(), hxc::String(folder.toStdString()));
    (void)_context.userDefaults->synchronize();
    // The pending folder and the generation must be set before the manager is called. If its
    // callback came at once on the main thread, selectionEnded() would run inside that call, and
    // without them it would take the result for an outdated one.
    _pendingFolder = folder;
    // The number ties the callback and the timer to this one choice. Say the first choice has
    // generation 1 and times out: the counter goes to 2, a late callback carrying 1 is ignored,
    // and the next choice gets 3.
    uint64_t const generation = ++_generation;
    QPointer<ZDOSXPreferencesExternalTypesetterTabView> weak(this);
    // The manager selects on its own queue (it runs the tools); the end comes back here.
    distributions->userTexDefaultsWasChanged([weak, generation] {
      zdTypesetOnMainThread([weak, generation] {
        if (weak) weak->selectionEnded(generation);
      });
    });
    // The view is the timer's context object, so Qt drops the call if the view is destroyed first;
    // that is why the lambda can use this directly. If the check ended in time, either the pending
    // folder is gone or the generation has moved on, and the timer does nothing.
    QTimer::singleShot(_selectionTimeout, this, [this, generation] {
      if (!_pendingFolder || generation != _generation) return;
      QString const waited = *_pendingFolder;
      // Cleared before the labels are refreshed, since the refresh returns early while a folder is
      // pending. The name was copied above because the reset destroys it.
      _pendingFolder.reset();
      ++_generation; // a late end is not shown as this choice's
      updateTexToolValidationLabels();
      alert(QStringLiteral("The TeX distribution is still being checked"),
            QStringLiteral("Checking %1 is taking too long. The distribution shown is the one in use now; choose the folder again later.")
                .arg(waited));
      // An optional hook that is called when a selection has ended and its outcome is on display,
      // here after a timeout and in selectionEnded() after an answer.
      if (selectionShown) selectionShown();
    });
  }
  // Runs whether or not a switch was started. During a check the popup is set by the manager's
  // active distribution rather than by the user's pick, and selectionEnded() refills it once the
  // answer is there.
  updateDistributionDropdown();
}

// Takes in the manager's answer on the main thread. The callback brings no result, so success is
// judged by comparing the distribution now active with the folder that was asked for. An answer to
// a choice that has timed out is dropped here.
void ZDOSXPreferencesExternalTypesetterTabView::selectionEnded(uint64_t generation) {
  if (generation != _generation || !_pendingFolder) {
    return;
  }
  // Copied out before the reset, because the alert below still needs the name. The reset has to
  // come before the refresh, which would otherwise return without doing anything.
  QString const chosen = *_pendingFolder;
  _pendingFolder.reset();
  updateTexToolValidationLabels();
  updateDistributionDropdown();
  auto const active = manager()->activeDistribution();
  // A different active folder means the choice was not accepted. If /opt/x was chosen and /usr/bin
  // is active afterwards, the alert names both; if nothing is active it says so instead.
  if (!active || zdui::appkit::toQString(active->baseDirectory()) != chosen) {
    // Both texts go in through one call to arg(), which replaces the markers in a single pass. A
    // folder whose own name contains "%2" is therefore shown as it is.
    alert(QStringLiteral("Not a TeX distribution"),
          QStringLiteral("%1 holds no pdflatex, so it cannot be used as the TeX distribution. %2")
              .arg(chosen, active ? QStringLiteral("%1 is used instead.").arg(zdui::appkit::toQString(active->baseDirectory()))
                                  : QStringLiteral("No distribution is in use.")));
  }
  if (selectionShown) selectionShown();
}

void ZDOSXPreferencesExternalTypesetterTabView::setCustomDistributionButtonPressed() {
  auto& s = zdTypesetStrings();
  auto alert = zdTypesetAlert(QStringLiteral("%1:").arg(zdui::appkit::toQString(s.enterCustomTexDistributionPath())),
                              zdui::appkit::toQString(s.enterCustomTexDistributionPathDetail()));
  // The two buttons have empty blocks because the typed path does not travel through them. It
  // arrives through the input action set below.
  alert.firstAction = zd::Action::actionWithTitleIconBlock(s.ok(), hxc::String(), [] {});
  alert.secondAction = zd::Action::actionWithTitleIconBlock(s.cancel(), hxc::String(), [] {});
  QPointer<ZDOSXPreferencesExternalTypesetterTabView> weak(this);
  // The text is passed on to the main thread before any widget is touched. It gets no check here:
  // updateTexBaseDirectory() trims it and stores nothing when it is empty.
  alert.inputAction = zd::ActionWithInput::adapterWithPlaceholderStringAndAction(hxc::String(), [weak](hxc::String text) {
    zdTypesetOnMainThread([weak, text] {
      if (weak) weak->updateTexBaseDirectory(zdui::appkit::toQString(text));
    });
  });
  zdTypesetQueue(_context, alert);
}

void ZDOSXPreferencesExternalTypesetterTabView::deleteBiberCacheButtonPressed() {
  // At once and without a word, as the button's description says: Biber rebuilds its cache the
  // next time it runs. Only a checked cache folder of this user goes (never anything else biber
  // names).
  zd::BiberOperation::deleteBiberCache();
}

// TeX Live comes from the system's package manager here: the button says how, rather than
// sending the user to a web site no deployment chose.
void ZDOSXPreferencesExternalTypesetterTabView::openDownloadTexLivePage() {
  auto& s = zdTypesetStrings();
  auto alert = zdTypesetAlert(QStringLiteral("Installing TeX Live"),
                              QStringLiteral("Install TeX Live with your system's package manager, for example "
                                             "\u201Csudo apt install texlive-full\u201D on Debian and Ubuntu, then "
                                             "choose its folder here (usually /usr/bin)."));
  alert.firstAction = zd::Action::actionWithTitleIconBlock(s.ok(), hxc::String(), [] {});
  zdTypesetQueue(_context, alert);
}

// ---- Shared locations ----

ZDOSXPreferencesSharedLocationsTabView::ZDOSXPreferencesSharedLocationsTabView(hxc::Rect const& frame, ZDOSXPreferencesContext const& context)
    : ZDOSXPreferencesBoundView(frame, context) {
  // One block is built for each kind of shared folder. The number of the kind, 0 for TEX, 1 for
  // BIB and 2 for BST, indexes the titles, the details, the fields and the buttons, and picks the
  // setting in stored() and store(). These orders must stay the same.
  auto& s = zdTypesetStrings();
  QString const titles[] = {zdui::appkit::toQString(s.sharedTEXFiles()), zdui::appkit::toQString(s.sharedBIBFiles()), zdui::appkit::toQString(s.sharedBSTFiles())};
  QString const details[] = {zdui::appkit::toQString(s.sharedTEXFilesDetail()), zdui::appkit::toQString(s.sharedBIBFilesDetail()), zdui::appkit::toQString(s.sharedBSTFilesDetail())};
  QPointer<ZDOSXPreferencesSharedLocationsTabView> weak(this);
  addSpacer(10);
  for (int32_t type = 0; type < 3; ++type) {
    auto* input = new ZDOSXView(hxc::Rect(0, 0, 10, 10));
    auto* container = new ZDOSXTessellation(input->bounds(), 2);
    container->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
    input->addSubview(container);
    auto* title = new ZDOSXPreferenceSmallHeadingLabel(titles[type]);
    auto* add = new ZDOSXPreferenceButton(zdui::appkit::toQString(s.add()));
    add->button()->setToolTip(zdui::appkit::toQString(s.openFolderOnHardDisk()));
    add->setAction([weak, type] {
      if (weak) weak->addLocationButtonPressed(type);
    });
    auto* header = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), 1);
    auto titleTile = std::make_shared<ZDOSXTile>(hxc::Size(100, 0), ZDEdgeInsets{}, title);
    header->setHeadTiles({titleTile});
    header->setTailTiles({std::make_shared<ZDOSXTile>(hxc::Size(50, 0), ZDEdgeInsets{}, add)});
    header->designateTileAsMainTile(titleTile, hxc::Size(100, 0));
    auto* field = new ZDOSXPreferenceTokenField();
    field->tokenField()->setAccessibleName(titles[type]);
    field->lineEdit()->setAccessibleName(titles[type]);
    field->tokenField()->setPlaceholderText(QStringLiteral("A folder's path"));
    // One token per folder: a comma, a semicolon or a colon ends one, so that a list typed or
    // pasted as TeX writes it ("/srv/tex/a:/srv/tex/b") is two folders.
    field->tokenField()->setTokenizingCharacters(QStringLiteral(",;:"));
    // Turns typed text into the token that is kept. Surrounding spaces go and the path is tidied,
    // so "/srv/tex/../bib/ " becomes "/srv/bib"; text made of spaces alone gives no token.
    // Cleaning this early lets two spellings of a folder be seen as the same one.
    field->tokenField()->setFactory([](QString const& typed) -> std::optional<QString> {
      QString const folder = typed.trimmed();
      return folder.isEmpty() ? std::nullopt : std::optional<QString>(QDir::cleanPath(folder));
    });
    // A folder that is not there (or is a file) shows as plain text.
    field->tokenField()->setPlainStyle([](QString const& token) { return !QFileInfo(token).isDir(); });
    field->setAction([weak, type] {
      if (weak) weak->registerChangesToField(type);
    });
    auto* description = new ZDOSXPreferenceNormalLabel(details[type]);
    description->setMultiline(true);
    auto fieldTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 30), ZDEdgeInsets{2, 0, 2, 0}, field);
    container->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(0, title->font()->oneLineHeightAtLeast(20)), ZDEdgeInsets{}, header), fieldTile,
                             std::make_shared<ZDOSXTile>(hxc::Size(0, 60), ZDEdgeInsets{}, description)});
    container->designateTileAsMainTile(fieldTile, hxc::Size(0, 30));
    // Appended in step with the loop, so that _fields[type] is the field of that kind.
    _fields.push_back(field);
    _addButtons.push_back(add);
    if (type > 0) addSpacer(10);
    addRow(140, input, ZDEdgeInsets{0, 10, 0, 10});
  }
  finishRows();
  // Only the sandbox's path through registerChangesToField() uses the host, but it has to exist
  // before a field can report a change.
  _ssbHost = std::make_unique<ZDOSXSSBSlideshowHost>(this);
  updateFromSettings();
}

// The default branch covers kind 0, so a number out of range reads the TEX folders. store()
// differs: it ignores such a number. The methods that change a list check the range before they
// get here.
hxc::String ZDOSXPreferencesSharedLocationsTabView::stored(int32_t type) const {
  switch (type) {
  case 1:
    return _context.settings->bibinputsPath();
  case 2:
    return _context.settings->bstinputsPath();
  default:
    return _context.settings->texinputsPath();
  }
}

ZDOSXPreferencesSharedLocationsTabView::~ZDOSXPreferencesSharedLocationsTabView() {
  // Folder text still being typed is committed before the view goes. This must come before the
  // host is reset, because in a sandbox a commit can lead through registerChangesToField() to a
  // call on _ssbHost.
  commitFieldBeingEdited();
  _ssbHost.reset();
}

// Shows the stored strings as tokens. Empty and blank elements give no token, so "/srv/a::/srv/b"
// shows two folders, while the tooltip keeps the full stored text. The paths are trimmed but not
// cleaned here; cleaning happens when the field is edited or a folder is added.
void ZDOSXPreferencesSharedLocationsTabView::updateFromSettings() {
  for (int32_t type = 0; type < 3; ++type) {
    QString const text = zdui::appkit::toQString(stored(type));
    QStringList const folders = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QStringList shown;
    for (QString const& folder : folders)
      if (!folder.trimmed().isEmpty()) shown.append(folder.trimmed());
    _fields[static_cast<size_t>(type)]->reloadTokens(shown);
    _fields[static_cast<size_t>(type)]->tokenField()->setToolTip(text);
  }
}

// Turns text into a list of clean folders, each of them once and in the order of first appearance.
// Normally the text is split, so "/a/;/b:/a" gives /a and /b. With oneFolder the whole text is a
// single path, and a colon in it leads to a refusal.
ZDOSXPreferencesSharedLocationsTabView::ParsedLocations ZDOSXPreferencesSharedLocationsTabView::parseLocations(QString const& text,
                                                                                                             bool oneFolder) {
  ParsedLocations parsed;
  QStringList const pieces = oneFolder ? QStringList{text}
                                       : text.split(QRegularExpression(QStringLiteral("[;,:\\n]")), Qt::SkipEmptyParts);
  for (QString const& piece : pieces) {
    QString const folder = piece.trimmed();
    if (folder.isEmpty()) continue;
    // Only oneFolder can get here with a colon, as the split uses the colon up as a separator.
    // Such a name must not be stored: joined into the list and read back, it would come out as two
    // folders.
    if (folder.contains(QLatin1Char(':'))) {
      parsed.refused.append(folder);
      continue;
    }
    QString const clean = QDir::cleanPath(folder);
    // Duplicates are compared in clean form, so "/srv/tex/" after "/srv/tex" is not added again.
    // The comparison is by text, and links are not followed.
    if (!parsed.folders.contains(clean)) parsed.folders.append(clean);
  }
  return parsed;
}

// All refused folders are named in one alert, and an empty list raises none, so callers can pass
// their result without testing it.
void ZDOSXPreferencesSharedLocationsTabView::refuse(QStringList const& refused) {
  if (refused.isEmpty()) return;
  zdTypesetQueue(_context, zdTypesetAlert(QStringLiteral("Folders with \":\" in their names cannot be searched"),
                                          QStringLiteral("TeX separates the folders of a search list with \":\", so these were left out: %1. "
                                                         "Rename the folder, or link to it from a folder whose name has no \":\".")
                                              .arg(refused.join(QStringLiteral(", ")))));
}

// Writes the whole list for one kind, replacing what was there. The order is kept, and an empty
// list stores an empty string. The names must be free of colons, which parseLocations() ensures
// for its callers.
void ZDOSXPreferencesSharedLocationsTabView::store(int32_t type, QStringList const& folders) {
  hxc::String const joined(folders.join(QLatin1Char(':')).toStdString());
  switch (type) {
  case 0:
    _context.settings->setTexinputsPath(joined);
    break;
  case 1:
    _context.settings->setBibinputsPath(joined);
    break;
  case 2:
    _context.settings->setBstinputsPath(joined);
    break;
  default:
    break;
  }
}

// Handles an edit of a token field. Outside a sandbox the list is cleaned, stored and shown again
// at once. In a sandbox a non-empty list first goes through the grant requests, and storing is
// left to the end of that chain.
void ZDOSXPreferencesSharedLocationsTabView::registerChangesToField(int32_t type) {
  if (type < 0 || type > 2) return;
  auto* field = _fields[static_cast<size_t>(type)];
  // The newline is one of the separators that parseLocations() splits at, so joining with it keeps
  // neighbouring tokens apart.
  auto const parsed = parseLocations(field->tokens().join(QLatin1Char('\n')));
  refuse(parsed.refused);
  // An empty list needs no permission, so clearing the field is stored directly even in a sandbox.
  if (_context.sandboxed && !parsed.folders.isEmpty()) {
    // Stored once every folder has been asked about; the field shows the stored list then.
    gainSSBOnSharedLocations(parsed.folders, type, {});
    return;
  }
  store(type, parsed.folders);
  // The field shows what is stored, in its clean form (each folder once).
  field->reloadTokens(parsed.folders);
}

// Asks about the folders one after the other and stores those that were granted. Each answer calls
// the method again with one folder fewer, and the empty list ends the chain. With /a and /b
// pending, refusing /a and granting /b stores "/b". If the view goes away halfway, the chain stops
// and nothing from it is stored.
void ZDOSXPreferencesSharedLocationsTabView::gainSSBOnSharedLocations(QStringList pending, int32_t type, QStringList granted) {
  if (pending.isEmpty()) {
    store(type, granted);
    // The field still shows what the user typed, including folders that were refused. Reloading
    // from the settings brings it back to what was stored.
    updateFromSettings();
    return;
  }
  // Both lists are passed by value. Taking the first folder off here means that the callback's
  // copy holds only the ones still to be asked about.
  QString const path = pending.takeFirst();
  QPointer<ZDOSXPreferencesSharedLocationsTabView> weak(this);
  _ssbHost->showSSBSolicitationSlideshowWithSuggestedPath(
      path, zd::kSSBSolicitationPurposeSharedTypesetLocation,
      [weak, path, pending, type, granted](zd::SSBSolicitationUserChoice choice) {
        if (!weak) return;
        QStringList kept = granted;
        // The user's consent alone is not enough: the folder is kept only if access to it can be
        // found afterwards. A folder left out here does not stop the questions about the others.
        if (choice == zd::kSSBSolicitationUserChoiceGrant && ZDOSXSSBUtils::doesPathHaveSSB(zdui::appkit::toHXString(path))) kept.append(path);
        weak->gainSSBOnSharedLocations(pending, type, kept);
      });
}

// Adds one folder to the end of a stored list. It starts from the settings and not from the
// tokens, and stores the joined result. A folder already in the list is not added twice, whatever
// its spelling: with "/a:/b" stored, adding "/b/" leaves the list as it is.
void ZDOSXPreferencesSharedLocationsTabView::addLocation(int32_t type, QString const& folder) {
  if (type < 0 || type > 2 || folder.trimmed().isEmpty()) return;
  auto parsed = parseLocations(zdui::appkit::toQString(stored(type)).replace(QLatin1Char(':'), QLatin1Char(';')));
  // A folder chosen in the panel is one folder, whatever its name holds: one with ":" cannot
  // stand in a TeX search list, so it is refused with a word why.
  auto const added = parseLocations(folder, true);
  refuse(added.refused);
  for (QString const& path : added.folders)
    if (!parsed.folders.contains(path)) parsed.folders.append(path);
  store(type, parsed.folders);
}

void ZDOSXPreferencesSharedLocationsTabView::addLocationButtonPressed(int32_t type) {
  // Without a panel supplied by the context the button does nothing.
  if (!_context.beginOpenPanel) return;
  QPointer<ZDOSXPreferencesSharedLocationsTabView> weak(this);
  _context.beginOpenPanel(true, QStringLiteral("Add Location..."), [weak, type](QString const& folder) {
    // The panel answers later, when the view may be gone. An empty path means that there is no
    // folder to add, and the stored list is left alone.
    if (!weak || folder.isEmpty()) return;
    // In a sandbox the chosen folder becomes a grant at once (no request is shown on this road).
    if (weak->_context.sandboxed) {
      // The registration is tried before the folder is added. A failure is written to the error
      // stream and does not stop the folder from joining the list.
      if (auto [error, alreadyLinked] = ZDOSXSSBUtils::registerURLIfNeccessary(zdui::appkit::toHXString(folder), false); error) {
        hxc::cerr << "Failed to register location as local shared URL '" << folder.toStdString() << "': " << error->message << std::endl;
      }
    }
    weak->addLocation(type, folder);
  });
}

// ---- The sandbox's notice ----

ZDOSXPreferencesExternalTypesetterPlaceholderView::ZDOSXPreferencesExternalTypesetterPlaceholderView(hxc::Rect const& frame,
                                                                                                     ZDOSXPreferencesContext const& context)
    : ZDOSXPreferencesBoundView(frame, context) {
  auto* placeholder = new ZDOSXPlaceholderView(hxc::Rect(0, 0, 10, 10));
  auto heading = zd::PlaceholderMessageAppearance::defaultAppearance();
  // The appearance was taken by value, so doubling the scale affects only the heading. The body
  // gets a fresh copy of the default.
  heading.scale = 2;
  auto body = zd::PlaceholderMessageAppearance::defaultAppearance();
  placeholder->setMessages(
      {ZDPlaceholderMessage::withTitle("External typesetters not available in sandboxed version", heading),
       // The product's words, with Flatpak and TeX Live where the Mac's sandbox, store and
       // distribution were named.
       ZDPlaceholderMessage::withTitle("External typesetters such as TeX Live are not compatible with the Flatpak sandbox.  All "
                                       "Flathub applications are required to use the Flatpak sandbox.  Since version 1.8.12 the "
                                       "Flathub version of Zendri has been sandboxed, and as such TeX Live is no longer available "
                                       "within Zendri.",
                                       body),
       ZDPlaceholderMessage::withTitle("Zendri comes with the integrated ZendriTeX typesetter, which is a live alternative to TeX Live. "
                                       "However, any customers who do wish to continue typesetting with TeXLive may do so using our "
                                       "free Cloud Typesetters.",
                                       body)});
  auto tile = std::make_shared<ZDOSXTile>(hxc::Size(0, 300), ZDEdgeInsets{20, 50, 20, 50}, placeholder);
  addTile(tile);
  finishRows();
  // The notice is the only tile in this view, and it is made the main one once the rows are
  // finished.
  contentView()->designateTileAsMainTile(tile, hxc::Size(0, 300));
}

// ---- Cloud typesetting ----

ZDOSXPreferencesTypesettingCloudTabView::ZDOSXPreferencesTypesettingCloudTabView(hxc::Rect const& frame, ZDOSXPreferencesContext const& context)
    : ZDOSXPreferencesBoundView(frame, context) {
  // The explanation sits above a single setting, the policy for using the cloud servers. The popup
  // is bound directly to that setting, so a choice is stored without a confirmation step, unlike
  // the live typesetter box on the general tab.
  auto* placeholder = new ZDOSXPlaceholderView(hxc::Rect(0, 0, 10, 10));
  auto appearance = zd::PlaceholderMessageAppearance::defaultAppearance();
  appearance.scale = 1;
  placeholder->setMessages(
      {ZDPlaceholderMessage::withTitle(
           "ZendriTeX is our internal live typesetter and will be sufficient for a great majority of TeX and LaTeX users. Due to the vast "
           "nature of TeX, it is not possible to support certain tools and packages used in some documents. For such cases, we provide a "
           "free cloud typesetter.",
           appearance),
       ZDPlaceholderMessage::withTitle("Cloud typesetter may be chosen per document by clicking the settings' cog in the typeset bar above "
                                       "the editor, and choosing the Cloud option.",
                                       appearance),
       ZDPlaceholderMessage::withTitle("This section allows you to customise app-wide settings specific for typesetting your documents in the cloud.",
                                       appearance)});
  _cloudTypesetPolicyButton = bindChoices<zd::EZDPolicyState>(
      zd::ZDPolicyStateChoices(), [](auto v) { return zdui::appkit::toQString(zd::ZDPolicyStateDescription(v)); },
      [](zd::Settings const& st) { return st.cloudTypesetServerUsagePolicy(); },
      [](zd::Settings& st, auto v) { st.setCloudTypesetServerUsagePolicy(v); });
  // The visible caption belongs to the row and not to the popup, so the popup is given the same
  // words for assistive tools.
  _cloudTypesetPolicyButton->setAccessibilityTitle(QStringLiteral("Cloud Typeset Policy"));
  addRow(350, placeholder, ZDEdgeInsets{20, 50, 20, 50});
  addRow(80, item(_cloudTypesetPolicyButton, QStringLiteral("Cloud Typeset Policy"),
                  QStringLiteral("This setting allows you to control if Zendri should automatically switch to using the Cloud Typesetter "
                                 "when certain packages are used in your document that are not typeset by ZendriTeX, our local typesetter.")));
  finishRows();
  // Called once the popup is bound, so that it opens on the stored policy.
  updateFromSettings();
}
