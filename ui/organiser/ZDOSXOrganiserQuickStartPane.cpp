/*
 * Lays out the quick-start buttons and turns their clicks into requests to the document opener or
 * the cloud-project helper. The pane keeps its own filtered copy of the templates, and the
 * pop-up's index is an index into that copy; both create actions fetch their template through
 * currentTemplate(). The collaborators in the context are optional and are tested before use.
 * Sign-in changes are queued to the main thread, where the cloud-project tile is switched on or
 * off and the column laid out again.
 */
#include "ui/organiser/ZDOSXOrganiserQuickStartPane.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QStyle>

#include "core/libraries/TemplateManager.h"
#include "core/settings/Settings.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/appearance/KitFont.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/organiser/ZDOSXVanethUtils.h"
#include "ui/shared/ZDOSXPreferenceControls.h"
#include "web/AccountManager.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

// Two nested tessellations form the button: the outer one holds the icon and a text column, whose
// tiles give only a width, and the inner one holds the title and the detail line, whose tiles give
// only a height. The text colours and the cursor match those setButtonEnabled(true) sets, so a
// change to one belongs in the other too.
ZDOSXOrganiserQuickStartPaneButton::ZDOSXOrganiserQuickStartPaneButton(hxc::Rect const& frame, QString const& title, QString const& detail,
                                                                       QImage const& icon)
    : ZDOSXView(frame), _title(title) {
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  setAutoresizesSubviews(true);
  auto* content = new ZDOSXTessellation(bounds(), 1);
  content->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  addSubview(content);
  _titleField = new ZDOSXLabel();
  _titleField->setText(title);
  _titleField->setTruncateWithEllipsis(true);
  _titleField->setFont(appearance.normalFont()->boldVersion());
  _titleField->setTextColour(appearance.primaryForegroundColour());
  _titleField->setVerticalAlignment(1);
  _titleField->setHorizontalAlignment(1);
  _detailField = new ZDOSXLabel();
  _detailField->setText(detail);
  _detailField->setTruncateWithEllipsis(true);
  _detailField->setFont(appearance.smallFont());
  _detailField->setTextColour(appearance.heavyForegroundColour());
  _detailField->setVerticalAlignment(2);
  _detailField->setHorizontalAlignment(1);
  _iconImageView = new ZDOSXImageView(hxc::Rect(0, 0, 10, 10));
  _iconImageView->setImage(icon);
  _iconImageView->setImageBox(hxc::Size(16, 16));
  _iconImageView->setVerticalAlignment(2);
  _iconImageView->setHorizontalAlignment(2);
  auto* column = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), 2);
  // Used both for the tile and for its main-tile size below, so that the two agree.
  double const detailHeight = _detailField->font()->oneLineHeightAtLeast(18);
  auto detailTile = std::make_shared<ZDOSXTile>(hxc::Size(0, detailHeight), ZDEdgeInsets{}, _detailField);
  column->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(0, _titleField->font()->oneLineHeightAtLeast(18)), ZDEdgeInsets{}, _titleField)});
  column->setTailTiles({detailTile});
  column->designateTileAsMainTile(detailTile, hxc::Size(0, detailHeight));
  auto columnTile = std::make_shared<ZDOSXTile>(hxc::Size(20, 0), ZDEdgeInsets{}, column);
  content->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(24, 0), ZDEdgeInsets{5, 0, 0, 0}, _iconImageView), columnTile});
  content->designateTileAsMainTile(columnTile, hxc::Size(20, 0));
  setAccessibleName(title);
  setCursor(Qt::PointingHandCursor);
}

// Changes only this class's own flag and looks, not the widget's enabled state in Qt. The button
// therefore still receives presses while disabled, and mousePressEvent() is what ignores them.
void ZDOSXOrganiserQuickStartPaneButton::setButtonEnabled(bool enabled) {
  _enabled = enabled;
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  _titleField->setTextColour(enabled ? appearance.primaryForegroundColour() : appearance.lightForegroundColour());
  _detailField->setTextColour(enabled ? appearance.heavyForegroundColour() : appearance.lightForegroundColour());
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ZDOSXOrganiserQuickStartPaneButton::mousePressEvent(QMouseEvent* event) {
  ZDOSXView::mousePressEvent(event);
  // Acts on the press, also while the window is not the key window.
  if (_enabled && _clickHandler && event->button() == Qt::LeftButton) {
    // The handler runs from a copy because it may lead to this button being destroyed or given
    // another handler; running the member itself would then destroy the function while it
    // executes.
    auto handler = _clickHandler;
    handler();
  }
}

// ---------------------------------------------------------------------------------------------

ZDOSXOrganiserQuickStartPane::ZDOSXOrganiserQuickStartPane(ZDOSXOrganiserContext context)
    : ZDOSXView(hxc::Rect(0, 0, 10, 10)), _context(std::move(context)) {
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  setAutoresizesSubviews(true);
  _rootTessellation = new ZDOSXTessellation(bounds(), 2);
  _rootTessellation->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  addSubview(_rootTessellation);
  _templates = _context.templates;
  // Null entries go before the titles are gathered. The loop below dereferences each template, and
  // currentTemplate() needs pop-up row n to be element n of this vector: from {A, null, B}, row 1
  // must mean B.
  std::erase(_templates, nullptr);
  QImage const icon = QApplication::style()->standardIcon(QStyle::SP_FileDialogNewFolder).pixmap(32, 32).toImage();
  QPointer<ZDOSXOrganiserQuickStartPane> weakSelf(this);

  QString openTitle = zdOrgLocalised("openExistingLocalFileOrProject");
  // The dots are added only where the localised text lacks them, so a title that already ends in
  // them does not get a second set.
  if (!openTitle.endsWith(QStringLiteral("..."))) openTitle += QStringLiteral("...");
  _openButton = new ZDOSXOrganiserQuickStartPaneButton(hxc::Rect(0, 0, 10, 10), openTitle, QStringLiteral("Open an existing local file or project."), icon);
  _openButton->setClickHandler([weakSelf] {
    if (weakSelf) weakSelf->openLocalFile();
  });

  auto* templateRow = new ZDOSXTessellation(hxc::Rect(0, 0, 100, 100), 1);
  auto* templateLabel = new ZDOSXLabel(hxc::Rect(0, 0, 100, 100));
  templateLabel->setText(zdOrgLocalised("Template"));
  templateLabel->setFont(appearance.normalFont());
  templateLabel->setTextColour(appearance.heavyForegroundColour());
  templateLabel->setVerticalAlignment(2);
  _templatePopupButton = new ZDOSXPreferencePopUpButton(hxc::Rect(0, 0, 50, 10));
  QStringList titles;
  for (auto const& templ : _templates) titles.append(zdui::appkit::toQString(templ->templateTitle()));
  _templatePopupButton->setChoices(titles);
  _templatePopupButton->setAccessibilityTitle(QStringLiteral("Template"));
  int selected = 0;
  // The remembered choice is a title, not a position. With titles A, B and C, a stored "B" selects
  // row 1, while a title no longer in the library is not found and leaves row 0. If two templates
  // share a title, the first one is selected.
  QString const remembered = _context.settings ? zdui::appkit::toQString(_context.settings->currentDocumentTemplateName()) : QString();
  if (int const found = titles.indexOf(remembered); found >= 0) selected = found;
  if (!titles.isEmpty()) _templatePopupButton->selectIndex(selected);
  // The action is set only after the first selection, which therefore writes no setting.
  _templatePopupButton->setAction([weakSelf] {
    if (weakSelf) weakSelf->templateChanged();
  });
  auto popupTile = std::make_shared<ZDOSXTile>(hxc::Size(60, 0), ZDEdgeInsets{}, _templatePopupButton);
  templateRow->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(60, 0), ZDEdgeInsets{}, templateLabel)});
  templateRow->setTailTiles({popupTile});
  templateRow->designateTileAsMainTile(popupTile, hxc::Size(60, 0));

  _createLocalButton = new ZDOSXOrganiserQuickStartPaneButton(hxc::Rect(0, 0, 10, 10), QStringLiteral("Create a local file..."),
                                                              QStringLiteral("Create a single file on your local disk."), icon);
  _createLocalButton->setClickHandler([weakSelf] {
    if (weakSelf) weakSelf->createLocalFile();
  });
  if (_templates.empty()) {
    // No template to make a file from: nothing to choose and nothing to create locally.
    _createLocalButton->setButtonEnabled(false);
    _templatePopupButton->comboBox()->setEnabled(false);
  }

  _createVanethButton = new ZDOSXOrganiserQuickStartPaneButton(hxc::Rect(0, 0, 10, 10), QStringLiteral("Create a Vaneth project..."),
                                                               QStringLiteral("Create a Zendri Vaneth project to sync in Cloud."), icon);
  _createVanethButton->setClickHandler([weakSelf] {
    if (weakSelf) weakSelf->attemptToCreateVanethProject();
  });
  _createVanethProjectButtonTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 50), ZDEdgeInsets{0, 15, 0, 15}, _createVanethButton);
  // Starts inactive, so the updateAccountSigninStatus() call at the end of the constructor has
  // work to do only if an account is already signed in.
  _createVanethProjectButtonTile->setActive(false);

  // The first tile has no view and serves as a gap of 15 at the head of the column. The tile
  // heights add up to 139 without the cloud-project tile and to 189 with it.
  _rootTessellation->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(0, 15), ZDEdgeInsets{}, nullptr),
                                   std::make_shared<ZDOSXTile>(hxc::Size(0, 50), ZDEdgeInsets{0, 15, 0, 15}, _openButton),
                                   std::make_shared<ZDOSXTile>(hxc::Size(0, 24), ZDEdgeInsets{0, 22, 0, 15}, templateRow),
                                   std::make_shared<ZDOSXTile>(hxc::Size(0, 50), ZDEdgeInsets{0, 15, 0, 15}, _createLocalButton),
                                   _createVanethProjectButtonTile});

  if (_context.accountManager && _context.accountManager->signinStateObservable) {
    // The block does no more than queue the update, as it may be called away from the main thread.
    // It is posted to the application object, and the pane is looked at only once the queued call
    // runs.
    _accountSignInStatusObserverToken = _context.accountManager->signinStateObservable->addObserverBlock([weakSelf] {
      QMetaObject::invokeMethod(
          qApp,
          [weakSelf] {
            if (weakSelf) weakSelf->updateAccountSigninStatus();
          },
          Qt::QueuedConnection);
    });
  }
  updateAccountSigninStatus();
}

ZDOSXOrganiserQuickStartPane::~ZDOSXOrganiserQuickStartPane() { _accountSignInStatusObserverToken.reset(); }

// The range test covers a pop-up with no selection as well as an empty library. With three
// templates, indexes 0 to 2 give a template, while -1 or 3 gives null.
std::shared_ptr<zd::Template> ZDOSXOrganiserQuickStartPane::currentTemplate() const {
  int const index = _templatePopupButton->selectedIndex();
  if (index < 0 || static_cast<size_t>(index) >= _templates.size()) return nullptr;
  return _templates[static_cast<size_t>(index)];
}

void ZDOSXOrganiserQuickStartPane::templateChanged() {
  auto const templ = currentTemplate();
  // Stores the title, which the constructor looks up again, so the choice survives a change in the
  // order of the templates.
  if (templ && _context.settings) _context.settings->setCurrentDocumentTemplateName(templ->templateTitle());
}

void ZDOSXOrganiserQuickStartPane::updateAccountSigninStatus() {
  bool const signedIn = _context.accountManager && _context.accountManager->signedIn();
  // Without a change there is no retile, so repeated account notices cost no layout work.
  if (_createVanethProjectButtonTile->active() == signedIn) return;
  _createVanethProjectButtonTile->setActive(signedIn);
  _rootTessellation->retile();
}

void ZDOSXOrganiserQuickStartPane::openLocalFile() {
  if (_context.documentOpener) _context.documentOpener->openDocumentWithPanel();
}

void ZDOSXOrganiserQuickStartPane::createLocalFile() {
  auto const templ = currentTemplate();
  // A null template ends the action here, before the opener is asked for anything, so the
  // Organiser stays open.
  if (!templ) return;
  if (!_context.documentOpener) return;
  // The callback holds its own copy of the close function and does not reach into the pane's
  // context. It calls it only if the pane still exists, so an Organiser that has gone in the
  // meantime is not closed again.
  auto close = _context.closeOrganiser;
  QPointer<ZDOSXOrganiserQuickStartPane> weakSelf(this);
  _context.documentOpener->createUntitledDocumentFromTemplate(templ, [weakSelf, close](std::shared_ptr<hxc::BaseError<>>) {
    // Closed whatever the outcome: the document controller reports its own failures.
    if (weakSelf && close) close();
  });
}

void ZDOSXOrganiserQuickStartPane::attemptToCreateVanethProject() {
  // Captured by value below, so the callback needs nothing from the pane and can still open the
  // new project after the Organiser has closed.
  ZDOSXOrganiserContext const context = _context;
  (void)ZDOSXVanethUtils::attemptToCreateNewProject(window(), context, currentTemplate(),
                                                    [context](bool, hxc::String const& pubId, std::shared_ptr<hxc::BaseError<>> error) {
                                                      // The project is opened only when there is no error
                                                      // and the identifier is not empty; the bool argument
                                                      // plays no part in the decision.
                                                      if (!error && !(pubId.length() == 0)) ZDOSXVanethUtils::openProject(context, pubId);
                                                    });
}
