// The typeset configuration sheet: its window, views and controls, the actions that leave it,
// and the project window's presenter. The refresh and the choices are in
// ZDOSXTypesetConfigSheetRefresh.cpp.
#include "ui/projectwindow/ZDOSXTypesetConfigSheet.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "common/system/Log.h"
#include "core/settings/Image.h"
#include "core/settings/SandboxFlag.h"
#include "core/settings/Settings.h"
#include "core/texdist/BuildScript.h"
#include "platform/appkit/ImageSupport.h"
#include "platform/appkit/StringBridge.h"
#include "ui/editor/ZDOSXPopupButton.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/kit/tabs/ZDOSXTabView.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/kit/utilities/ZDOpenWithDesktop.h"
#include "ui/preferences/ZDOSXPreferences.h"
#include "ui/projectwindow/ZDOSXTypesetConfigViews.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/resources/ZDLocalisationManager.h"
#include "ui/shared/ZDOSXHelpCentre.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

namespace {

zd::ui::AppAppearance const& zdConfigSheetAppearance() { return zd::ui::AppAppearance::defaultAppearance(); }

// A label of the sheet: font, colour, alignments and lines.
ZDOSXLabel* zdConfigSheetLabel(QString const& text, hxc::Size size, zd::ui::FontPtr const& font,
                               zd::ui::ColourPtr const& colour, bool multiline, int32_t verticalAlignment) {
  auto* label = new ZDOSXLabel(hxc::Rect(0, 0, size.width, size.height));
  label->setText(text);
  label->setFont(font);
  label->setTextColour(colour);
  label->setMultiline(multiline);
  label->setTruncateWithEllipsis(!multiline);
  label->setHorizontalAlignment(zd::ui::kAlignLeft);
  label->setVerticalAlignment(verticalAlignment);
  return label;
}

// The "Typesetter" and "Typeset Configuration" headings: a line under the text.
ZDOSXLabel* zdConfigSheetHeading(QString const& text) {
  auto const& appearance = zdConfigSheetAppearance();
  auto* label = zdConfigSheetLabel(text, hxc::Size(10, 20), appearance.largeFont()->boldVersion(),
                                   appearance.primaryForegroundColour(), false, 1);
  label->setBorderComponents(hxc::EBorderComponents::MinYEdge);
  label->setBorderWidth(appearance.standardBorderWidth());
  label->setBorderColour(appearance.borderColour());
  return label;
}

// The size is (0, height) because these tiles stand in vertical tessellations, where the height is
// the length along the stack; horizontal ones below use (width, 0). A null payload makes plain
// empty space.
ZDOSXTilePtr zdConfigSheetTile(double height, ZDEdgeInsets insets, zdui::appkit::View* payload,
                               int32_t placement = ZDOSXTilePayloadPlacementFill) {
  return std::make_shared<ZDOSXTile>(hxc::Size(0, height), insets, payload, placement);
}

// A tile of a text that wraps: at least the height, taller when its lines at the sheet's width
// need more (they follow the font).
ZDOSXTilePtr zdConfigSheetTextTile(double height, ZDEdgeInsets insets, ZDOSXLabel* label) {
  auto tile = zdConfigSheetTile(height, insets, label);
  // The tile keeps this closure and may be asked after the label has been deleted. The QPointer
  // then reads null and the answer is 0, where a raw pointer would dangle.
  QPointer<ZDOSXLabel> weak(label);
  tile->setSpanForCrossSpan([weak](double width) { return weak ? weak->requiredHeightForWidth(width) : 0.0; });
  return tile;
}

ZDOSXTilePtr zdConfigSheetSpacer(double height) { return zdConfigSheetTile(height, ZDEdgeInsets{}, nullptr); }

// An item in a tile of its required height with the edge padding left and right.
ZDOSXTilePtr zdConfigSheetItemTile(ZDOSXTypesetConfigItemView* item, double fixedHeight = 0) {
  // A fixedHeight of 0, the default, leaves the height to the item's own requiredHeight(); a
  // positive one overrides it without a check that the text fits.
  double const padding = ZDOSXTypesetConfigSheet::edgePadding();
  return zdConfigSheetTile(fixedHeight > 0 ? fixedHeight : item->requiredHeight(), ZDEdgeInsets{0, padding, 0, padding},
                           item);
}

} // namespace

// ---- Environment ----

ZDOSXTypesetConfigSheetEnvironment ZDOSXTypesetConfigSheetEnvironment::standard() {
  // The entries are closures, so the shared settings, script manager and preferences are looked up
  // at the time of the call, not when the environment is made. A caller can supply some entries of
  // its own; the sheet's constructor fills those left empty.
  ZDOSXTypesetConfigSheetEnvironment environment;
  environment.sandboxed = [] { return zd::macOSSandboxEnabled(); };
  environment.alwaysAutoTypeset = [] { return zd::Settings::sharedSettings()->alwaysAutoTypeset(); };
  environment.globalBuildScripts = [] {
    std::vector<hxc::String> names;
    if (auto manager = zd::BuildScriptManager::defaultManager()) {
      for (auto const& script : manager->globalBuildScripts()) {
        names.push_back(script->name());
      }
    }
    return names;
  };
  environment.globalBuildScriptsFolder = [] { return zd::BuildScript::globalScriptsDirectory(); };
  environment.openURL = [](QUrl const& url) {
    // Help opens the bundled help centre's article; anything else goes to the desktop.
    if (!ZDOSXHelpCentre::openHelpLink(url)) (void)zd::ui::openLinkWithDesktop(url);
  };
  environment.openBundleManagerPane = [] { ZDOSXPreferences::sharedPreferences().openBundleManagerPane(); };
  environment.openTexDistributionPane = [] { ZDOSXPreferences::sharedPreferences().openTexDistributionPane(); };
  return environment;
}

// ---- Hosted buttons ----

ZDOSXTypesetConfigButton::ZDOSXTypesetConfigButton(hxc::Rect const& frame, QAbstractButton* button)
    : ZDOSXView(frame), _button(button) {
  // The button comes in without a parent; reparenting hands it to this view, which deletes it
  // along with itself.
  _button->setParent(this);
  _button->setGeometry(0, 0, static_cast<int>(frame.size.width), static_cast<int>(frame.size.height));
  // Qt hides a widget when its parent changes, so it has to be shown again after setParent.
  _button->show();
  // clicked comes from the user only (a click or the space bar), never from setChecked.
  QObject::connect(_button, &QAbstractButton::clicked, this, [this](bool) {
    if (_handler) {
      // The sender passed on is the inner Qt button, not this host view. Handlers shared by
      // several controls have to compare against that button.
      _handler(_button);
    }
  });
}

bool ZDOSXTypesetConfigButton::state() const { return _button->isChecked(); }

void ZDOSXTypesetConfigButton::setState(bool on) {
  // Code that sets a state here does not run the handler, so showing a stored setting cannot write
  // it back. On a button that is not checkable, such as the push buttons, setChecked is ignored
  // and state() stays false.
  if (_button->isChecked() != on) {
    _button->setChecked(on);
  }
}

bool ZDOSXTypesetConfigButton::isControlEnabled() const { return _button->isEnabled(); }

void ZDOSXTypesetConfigButton::setControlEnabled(bool enabled) { _button->setEnabled(enabled); }

void ZDOSXTypesetConfigButton::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  // bounds() is in doubles and Qt geometry in whole pixels: the cast drops the fraction, so a
  // width of 100.7 gives a button 100 wide. The button does not resize itself; this override is
  // what keeps it filling the host.
  _button->setGeometry(0, 0, static_cast<int>(bounds().size.width), static_cast<int>(bounds().size.height));
}

// ---- The sheet ----

std::unique_ptr<ZDOSXTypesetConfigSheet> ZDOSXTypesetConfigSheet::create(std::shared_ptr<zd::TypesetSettings> settings,
                                                                         ZDOSXTypesetConfigSheetEnvironment environment) {
  // build() uses _settings->observable() without a check, so null settings are refused here and
  // the caller gets null, which the presenter turns into a false result.
  if (!settings) {
    ZDErr("ZDOSXTypesetConfigSheet::create: no typeset settings");
    return nullptr;
  }
  // The unique_ptr holds the sheet before build() runs, so an exception while the views are made
  // does not leak it. The constructor alone leaves a sheet without its controls; build() must
  // follow, once.
  std::unique_ptr<ZDOSXTypesetConfigSheet> sheet(new ZDOSXTypesetConfigSheet(std::move(settings), std::move(environment)));
  sheet->build();
  return sheet;
}

ZDOSXTypesetConfigSheet::ZDOSXTypesetConfigSheet(std::shared_ptr<zd::TypesetSettings> settings,
                                                 ZDOSXTypesetConfigSheetEnvironment environment)
    : ZDOSXSheet(hxc::Size(kContentWidth, kContentHeight)), _settings(std::move(settings)), _environment(std::move(environment)) {
  // Entries the caller left empty are filled from the standard environment, so the code below can
  // call these closures unchecked; calling an empty std::function would throw. A new entry in the
  // environment needs its own fallback line here.
  auto const standard = ZDOSXTypesetConfigSheetEnvironment::standard();
  if (!_environment.sandboxed) _environment.sandboxed = standard.sandboxed;
  if (!_environment.alwaysAutoTypeset) _environment.alwaysAutoTypeset = standard.alwaysAutoTypeset;
  if (!_environment.globalBuildScripts) _environment.globalBuildScripts = standard.globalBuildScripts;
  if (!_environment.globalBuildScriptsFolder) _environment.globalBuildScriptsFolder = standard.globalBuildScriptsFolder;
  if (!_environment.openURL) _environment.openURL = standard.openURL;
  if (!_environment.openBundleManagerPane) _environment.openBundleManagerPane = standard.openBundleManagerPane;
  if (!_environment.openTexDistributionPane) _environment.openTexDistributionPane = standard.openTexDistributionPane;
  // Asked once, after the fallback above has made the closure callable. build() picks titles,
  // texts and the auto-typeset row by it, so a later change of the answer would not be seen by a
  // sheet already built.
  _sandboxed = _environment.sandboxed();
}

ZDOSXTypesetConfigSheet::~ZDOSXTypesetConfigSheet() {
  // No refresh once the views start going.
  _configChangeObserverToken.reset();
}

double ZDOSXTypesetConfigSheet::widthOfConfigItemsInMainView() const {
  return contentView()->bounds().size.width - 2 * edgePadding();
}

double ZDOSXTypesetConfigSheet::widthOfConfigItemsInSubContainers() const {
  // The tab view is made four paddings narrower than the content, and its item tiles leave one
  // more on either side, six in all. With a content width of 700 and a padding of 10 this gives
  // 640, against 680 in the main view.
  return contentView()->bounds().size.width - 6 * edgePadding();
}

// Called once by create(), in an order that matters: window size, texts, the two large containers,
// the tab pages inside the second, the bottom strip, then the observer and the first fill, which
// need the controls in place.
void ZDOSXTypesetConfigSheet::build() {
  setStyleMask(zdui::appkit::kWindowStyleMaskDocModalWindow | styleMaskForModernWindow());
  // Comes before any view is made: the tessellation's frame and the item widths are computed from
  // contentView()->bounds() further down.
  setContentSize(hxc::Size(kContentWidth, kContentHeight));
  // Has to be set before createTypesetterChoiceView() runs, because that method puts this text
  // into _builtinTypesetterLabel; set later, the label would start out empty.
  _liveTypesetAvailableText = QStringLiteral(
      "Zendri's internal typesetter updates the preview as you type. It requires no extra installations, but it does "
      "not yet work with some advanced LaTeX packages.");
  _liveTypesetUnavailableText = QStringLiteral(
      "Zendri's internal typesetter is not compatible with this document.  We are working hard to make it available "
      "for all documents as soon as possible.");
  setMinimumSize(static_cast<int>(kContentWidth), static_cast<int>(kContentHeight));

  _tessellation = new ZDOSXTessellation(contentView()->bounds(), ZDOSXTessellationOrientationVertical);
  _tessellation->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  contentView()->addSubview(_tessellation);

  _typesetterChoiceView = new ZDOSXView(hxc::Rect(0, 0, 10, 10));
  createTypesetterChoiceView();
  // 10 taller (and the sheet with it) than a 13-point system font needs: with the desktop's
  // wider fonts the line under the auto-typeset box takes two lines.
  auto stripTile = std::make_shared<ZDOSXTileWithBackingView>(hxc::Size(0, 155), ZDEdgeInsets{}, _typesetterChoiceView);
  stripTile->addBorder(hxc::EBorderComponents::MinYEdge);

  _detailedConfigOptionsView = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), ZDOSXTessellationOrientationVertical);
  createDetailedConfigView();
  auto detailedTile =
      std::make_shared<ZDOSXTileWithBackingView>(hxc::Size(0, 340), ZDEdgeInsets{}, _detailedConfigOptionsView);
  detailedTile->addBorder(hxc::EBorderComponents::MinYEdge);

  // These methods fill the tab pages, whose pointers createDetailedConfigView() has just set.
  // Moved above it they would work on pages that do not exist yet. Among themselves their order is
  // free, since each one writes to its own page.
  createConfigSummaryView();
  createGeneralConfigOptionsView();
  createBibliographyConfigOptionsView();
  createIndexingConfigOptionsView();
  createBuildScriptConfigOptionsView();
  createRConfigOptionsView();

  _closeButton = makePushButton(zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->close()), hxc::Size(20, 24),
                                &ZDOSXTypesetConfigSheet::closeButtonPressed);
  auto* bottomStrip = new ZDOSXTessellation(hxc::Rect(0, 0, 100, 100), ZDOSXTessellationOrientationHorizontal);
  // The button keeps its own height, centred in the strip, as a platform push button does.
  bottomStrip->setTailTiles({std::make_shared<ZDOSXTile>(hxc::Size(100, 0), ZDEdgeInsets{0, 0, 0, 10}, _closeButton,
                                                         ZDOSXTilePayloadPlacementCentre)});

  // The three parts ask for 155 + 340 + 40 = 535 in height. Raising one of them calls for a look
  // at kContentHeight, which is also the sheet's minimum height.
  _tessellation->setHeadTiles({stripTile, detailedTile, zdConfigSheetTile(40, ZDEdgeInsets{}, bottomStrip)});
  _tessellation->designateTileAsMainTile(detailedTile, hxc::Size(0, 340));

  // The QPointer turns null only in the destructor of the Qt base class, when the sheet's own
  // members are already gone. It therefore guards late calls, while the destructor's reset of the
  // token covers the time in between.
  QPointer<ZDOSXTypesetConfigSheet> weakSelf(this);
  // Registered after the controls exist, since a change notice leads to configChanged(), which
  // brings them up to date. The returned token has to be kept: the subscription is ended by
  // dropping it.
  _configChangeObserverToken = _settings->observable()->addObserverBlock([weakSelf] {
    if (weakSelf) {
      weakSelf->configChanged();
    }
  });
  // The observer reports later changes; the values the settings hold now have to be shown by hand
  // once.
  pushConfigurationToUI(_settings);
}

// Binds a member function to the box through a QPointer, so a click that arrives after the sheet
// has gone does nothing. The host is returned without a parent: a tile or view must take it over,
// or the caller must parent it itself, as createTypesetterChoiceView() does in the sandbox.
ZDOSXTypesetConfigButton* ZDOSXTypesetConfigSheet::makeCheckbox(QString const& title, zd::ui::FontPtr const& font,
                                                                hxc::Size size,
                                                                void (ZDOSXTypesetConfigSheet::*handler)(QObject*)) {
  auto* box = new QCheckBox(title);
  box->setFont(font->platformFont());
  auto* host = new ZDOSXTypesetConfigButton(hxc::Rect(0, 0, size.width, size.height), box);
  QPointer<ZDOSXTypesetConfigSheet> weakSelf(this);
  host->setHandler([weakSelf, handler](QObject* sender) {
    if (weakSelf) {
      (weakSelf.data()->*handler)(sender);
    }
  });
  return host;
}

ZDOSXTypesetConfigButton* ZDOSXTypesetConfigSheet::makePushButton(QString const& title, hxc::Size size,
                                                                  void (ZDOSXTypesetConfigSheet::*handler)(QObject*)) {
  auto* button = new QPushButton(title);
  button->setFont(zdConfigSheetAppearance().normalFont()->platformFont());
  auto* host = new ZDOSXTypesetConfigButton(hxc::Rect(0, 0, size.width, size.height), button);
  QPointer<ZDOSXTypesetConfigSheet> weakSelf(this);
  host->setHandler([weakSelf, handler](QObject* sender) {
    if (weakSelf) {
      (weakSelf.data()->*handler)(sender);
    }
  });
  return host;
}

// The popup starts with an empty list and index 0. Its handlers take no sender, so each popup is
// given a member function of its own rather than one shared slot.
ZDOSXPopupButton* ZDOSXTypesetConfigSheet::makePopup(hxc::Size size,
                                                                   void (ZDOSXTypesetConfigSheet::*handler)()) {
  auto* popup = new ZDOSXPopupButton(hxc::Rect(0, 0, size.width, size.height), QStringList(), 0);
  QPointer<ZDOSXTypesetConfigSheet> weakSelf(this);
  popup->setClickHandler([weakSelf, handler](QObject*) {
    if (weakSelf) {
      (weakSelf.data()->*handler)();
    }
  });
  return popup;
}

// The page is still at its first 10 by 10 size when this runs, so the frame given here hardly
// matters; the autoresizing mask makes the tessellation follow the page once the tab view sizes
// it.
ZDOSXTessellation* ZDOSXTypesetConfigSheet::pageTessellation(ZDOSXView* page) const {
  auto* tessellation = new ZDOSXTessellation(page->bounds(), ZDOSXTessellationOrientationVertical);
  tessellation->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  page->addSubview(tessellation);
  return tessellation;
}

// Builds the strip's four rows from top to bottom: heading, radio buttons, short descriptions and
// details. The two columns are halves of rowWidth, fixed at build time: with a content width of
// 700 and a padding of 10, rowWidth is 680 and a column 340.
void ZDOSXTypesetConfigSheet::createTypesetterChoiceView() {
  auto const& appearance = zdConfigSheetAppearance();
  double const padding = edgePadding();
  double const width = contentView()->bounds().size.width;
  double const rowWidth = width - 2 * padding;
  auto const titleFont = appearance.largeFont()->boldVersion();
  QString const liveText = QStringLiteral("LIVE");
  QString const builtInTitle = QStringLiteral("Built-in ZendriTeX Typesetter");
  QString const traditionalTitle = _sandboxed ? QStringLiteral("Cloud Typesetter") : QStringLiteral("External Typesetter");
  double const wL = appearance.normalFont()->widthOfText(liveText);
  double const wB = titleFont->widthOfText(builtInTitle);
  double const wE = titleFont->widthOfText(traditionalTitle);

  auto* strip = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), ZDOSXTessellationOrientationVertical);
  strip->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  _typesetterChoiceView->addSubview(strip);

  // The radio row.
  auto* radioRow = new ZDOSXView(hxc::Rect(0, 0, rowWidth, 25));
  QPointer<ZDOSXTypesetConfigSheet> weakSelf(this);
  auto radioHandler = [weakSelf](QObject* sender) {
    if (weakSelf) {
      weakSelf->typesetterRadioButtonPressed(sender);
    }
  };
  auto makeRadio = [&](QString const& title, hxc::Rect const& frame) {
    auto* radio = new QRadioButton(title);
    radio->setFont(titleFont->platformFont());
    // The sheet keeps at most one on (setLive): the two sit in separate hosts.
    radio->setAutoExclusive(false);
    auto* host = new ZDOSXTypesetConfigButton(frame, radio);
    // With auto-exclusion off, Qt lets a click on a radio button that is already on switch it off.
    // The sender's checked state after a press is therefore no proof of which typesetter was
    // chosen.
    host->setHandler(radioHandler);
    radioRow->addSubview(host);
    return host;
  };
  // Returns nothing, unlike makeRadio: the host belongs to radioRow and no member keeps it. If the
  // artwork has no picture the button is still made, with its tooltip and action but a blank face.
  auto makeImageButton = [&](QString const& tooltip, hxc::Rect const& frame, void (ZDOSXTypesetConfigSheet::*handler)(QObject*)) {
    auto* button = new QToolButton();
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    // Both buttons open the typesetting preferences, so they show that pane's picture (the
    // issue list's red "Log" badge here once read as a failed typeset beside each name).
    if (auto image = zd::ArtworkManager::globalManager()->prefsTypesetPane(); image && image->platformImage()) {
      button->setIcon(QIcon(QPixmap::fromImage(zdui::appkit::imageFromPlatformImage(*image->platformImage()))));
      button->setIconSize(QSize(16, 16));
    }
    auto* host = new ZDOSXTypesetConfigButton(frame, button);
    host->setHandler([weakSelf, handler](QObject* sender) {
      if (weakSelf) {
        (weakSelf.data()->*handler)(sender);
      }
    });
    radioRow->addSubview(host);
  };
  _internalTypesetterRadioButton = makeRadio(builtInTitle, hxc::Rect(0, 0, wB + 26, 20));
  // Starting state until build() pushes the settings to the controls; setting it here does not run
  // the handler.
  _internalTypesetterRadioButton->setState(true);
  // The badge holds its font's line and keeps its middle beside the radio button's.
  double const liveHeight = appearance.normalFont()->oneLineHeightAtLeast(15);
  // For a line height of 15 the badge sits at y = 2; for 19 it moves up to 2 + (15 - 19) / 2 = 0.
  // In both cases its middle is at 9.5.
  _liveLabel = new ZDOSXLabel(hxc::Rect(wB + 26, 2 + (15 - liveHeight) / 2, wL + 6, liveHeight));
  _liveLabel->setText(liveText);
  _liveLabel->setFont(appearance.normalFont());
  _liveLabel->setTextColour(appearance.greenColour());
  _liveLabel->setHorizontalAlignment(zd::ui::kAlignCentre);
  _liveLabel->setVerticalAlignment(1);
  _liveLabel->setMultiline(false);
  _liveLabel->setTruncateWithEllipsis(true);
  _liveLabel->setBorderComponents(hxc::EBorderComponents::All);
  _liveLabel->setOutlineShape(ZDOSXView::kOutlineShapeRoundedRectangle);
  _liveLabel->setBorderWidth(appearance.standardBorderWidth());
  _liveLabel->setCornerRadius(2);
  _liveLabel->setBorderColour(appearance.greenColour());
  radioRow->addSubview(_liveLabel);
  // Traced with a title 200 wide and a badge text of 30: the radio host covers 0 to 226, the badge
  // 226 to 262, and this button starts at 30 + 6 + 200 + 26 + 6 = 268, a gap of 6.
  makeImageButton(QStringLiteral("Manage installation of bundles and packages..."),
                  hxc::Rect(wL + 6 + wB + 26 + 6, 0, 18, 20), &ZDOSXTypesetConfigSheet::jumpToBundleManagerButtonPressed);
  _externalTypesetterRadioButton = makeRadio(traditionalTitle, hxc::Rect(rowWidth / 2, 0, rowWidth / 2, 20));
  // The external radio's host takes the whole right half, so this button lies on top of it and has
  // to be added later to get the click. With rowWidth 680 and a title 150 wide, the host spans 340
  // to 680 and the button starts at 516.
  makeImageButton(QStringLiteral("Manage installation..."), hxc::Rect(wE + 26 + rowWidth / 2, 0, 18, 20),
                  &ZDOSXTypesetConfigSheet::jumpToTexlivePreferencesButtonPressed);

  // The description row.
  ZDEdgeInsets const columnInsets{0, 2 * padding, 0, padding};
  // Head tiles are laid from the left and tail tiles from the right, so the two halves meet in the
  // middle. In a column of 340 with a padding of 10, the insets of 20 and 10 leave 310 for the
  // text, indented under its radio button.
  auto* descriptionRow = new ZDOSXTessellation(hxc::Rect(0, 0, rowWidth, 10), ZDOSXTessellationOrientationHorizontal);
  auto describe = [&](QString const& text) {
    return zdConfigSheetLabel(text, hxc::Size(10, 10), appearance.normalFont(), appearance.primaryForegroundColour(), true, 1);
  };
  descriptionRow->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(rowWidth / 2, 0), columnInsets,
                                                            describe(QStringLiteral("Realtime Typesetting · Lean · Simple")))});
  descriptionRow->setTailTiles({std::make_shared<ZDOSXTile>(
      hxc::Size(rowWidth / 2, 0), columnInsets,
      describe(_sandboxed ? QStringLiteral("Traditional · Hosted in Cloud") : QStringLiteral("Traditional · Large Download")))});

  // The detail row.
  auto* detailRow = new ZDOSXTessellation(hxc::Rect(0, 0, rowWidth, 10), ZDOSXTessellationOrientationHorizontal);
  _builtinTypesetterLabel = zdConfigSheetLabel(_liveTypesetAvailableText, hxc::Size(10, 10), appearance.normalFont(),
                                               appearance.heavyForegroundColour(), true, 2);
  auto explain = [&](QString const& text) {
    return zdConfigSheetLabel(text, hxc::Size(10, 10), appearance.normalFont(), appearance.heavyForegroundColour(), true, 2);
  };
  auto* traditionalColumn = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), ZDOSXTessellationOrientationVertical);
  _autoTypesetCheckbox = makeCheckbox(zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->autoTypeset()),
                                      appearance.normalFont()->boldVersion(), hxc::Size(200, 20),
                                      &ZDOSXTypesetConfigSheet::autoTypesetCheckboxPressed);
  std::vector<ZDOSXTilePtr> traditionalTiles{zdConfigSheetTile(
      20, ZDEdgeInsets{},
      explain(_sandboxed ? QStringLiteral("Texlive, hosted on our free cloud servers.")
                         : QStringLiteral("External typesetter, such as TeX Live.")))};
  ZDOSXTilePtr autoTypesetExplanation;
  if (!_sandboxed) {
    traditionalTiles.push_back(zdConfigSheetTile(20, ZDEdgeInsets{}, _autoTypesetCheckbox));
    autoTypesetExplanation =
        zdConfigSheetTile(25, ZDEdgeInsets{}, explain(QStringLiteral("Automatically start a typeset when typing is paused.")));
    traditionalTiles.push_back(autoTypesetExplanation);
  } else {
    // Kept, but placed nowhere: the sheet owns it.
    _autoTypesetCheckbox->setParent(this);
    // The explicit hide() matters: a child widget that was never hidden by a call appears together
    // with its parent, so the box would turn up in the sheet without a place of its own.
    _autoTypesetCheckbox->hide();
  }
  traditionalColumn->setHeadTiles(std::move(traditionalTiles));
  if (autoTypesetExplanation) {
    traditionalColumn->designateTileAsMainTile(autoTypesetExplanation, hxc::Size(0, 25));
  }
  detailRow->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(rowWidth / 2, 0), columnInsets, _builtinTypesetterLabel)});
  detailRow->setTailTiles({std::make_shared<ZDOSXTile>(hxc::Size(rowWidth / 2, 0), columnInsets, traditionalColumn)});

  auto detailTile = zdConfigSheetTile(30, ZDEdgeInsets{}, detailRow, ZDOSXTilePayloadPlacementCentre);
  strip->setHeadTiles({zdConfigSheetTile(30, ZDEdgeInsets{0, padding, 0, padding}, zdConfigSheetHeading(QStringLiteral("Typesetter"))),
                       zdConfigSheetTile(25, ZDEdgeInsets{}, radioRow, ZDOSXTilePayloadPlacementCentre),
                       zdConfigSheetTile(25, ZDEdgeInsets{}, descriptionRow, ZDOSXTilePayloadPlacementCentre), detailTile});
  // The three rows above take 30 + 25 + 25 = 80 of the strip's 155, which leaves 75 for the
  // details. Outside the sandbox the right column needs 20 + 20 + 25 = 65 of that, so a taller row
  // elsewhere soon squeezes its wrapped line.
  strip->designateTileAsMainTile(detailTile, hxc::Size(0, 30));
}

void ZDOSXTypesetConfigSheet::createDetailedConfigView() {
  auto const& appearance = zdConfigSheetAppearance();
  double const padding = edgePadding();
  _detailedConfigOptionsView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  _autoSenseCheckbox = makeCheckbox(zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->autoSense()),
                                    appearance.normalFont()->boldVersion(), hxc::Size(200, 20),
                                    &ZDOSXTypesetConfigSheet::autoSenseCheckboxPressed);
  // The item gets its full width at construction, because the wrapped height of its explanation is
  // measured from the label's frame a few steps later.
  auto* autoSenseItem = new ZDOSXTypesetConfigItemView(
      QString(),
      QStringLiteral("When this is enabled, Zendri will read your document and automatically configure the typeset. "
                     "Disable it to choose the typeset configuration manually."),
      _autoSenseCheckbox, widthOfConfigItemsInMainView());

  _manualConfigOptionsTabView =
      new ZDOSXTabView(hxc::Rect(0, 0, contentView()->bounds().size.width - 4 * padding, 10), true, 0);
  _manualConfigOptionsTabView->setHeaderButtonHeight(24, 10);
  _manualConfigOptionsTabView->setMinimumHeaderButtonWidth(16);
  _manualConfigOptionsTabView->setInterHeaderButtonSpacing(3);
  _manualConfigOptionsTabView->setOutlineShape(ZDOSXView::kOutlineShapeRoundedRectangle);
  _manualConfigOptionsTabView->setBackgroundColour(appearance.basicBackgroundColour());
  auto page = [] { return new ZDOSXView(hxc::Rect(0, 0, 10, 10)); };
  _configSummaryView = page();
  _generalConfigOptionsView = page();
  _bibliographyConfigOptionsView = page();
  _indexingConfigOptionsView = page();
  _rConfigOptionsView = page();
  _buildScriptConfigOptionsView = page();
  _manualConfigOptionsTabView->setTabs({
      new ZDOSXTabViewTab(_configSummaryView, QStringLiteral("Summary"), QImage(), QStringLiteral("Summary of current settings")),
      new ZDOSXTabViewTab(_generalConfigOptionsView, QStringLiteral("General"), QImage(), QStringLiteral("General config options")),
      new ZDOSXTabViewTab(_bibliographyConfigOptionsView, QStringLiteral("Bibliographies"), QImage(),
                          QStringLiteral("Bibliography config options")),
      new ZDOSXTabViewTab(_indexingConfigOptionsView, QStringLiteral("Indices"), QImage(), QStringLiteral("Indexing config options")),
      new ZDOSXTabViewTab(_rConfigOptionsView, QStringLiteral("R in LaTeX"), QImage(), QStringLiteral("Settings for documents using R")),
      new ZDOSXTabViewTab(_buildScriptConfigOptionsView, QStringLiteral("Build Scripts"), QImage(),
                          QStringLiteral(".zdbuild scripts config options")),
  });
  _manualConfigOptionsTabView->setNeedsDisplay();

  auto tabTile = zdConfigSheetTile(210, ZDEdgeInsets{padding, padding, padding, padding}, _manualConfigOptionsTabView);
  // The explanation's lines at its label's width (three in most fonts) and the inset above them.
  ZDOSXLabel const* explanation = autoSenseItem->explanationLabel();
  // Three lines of 16 need 5 + 48 = 53, so the floor of 55 holds; three lines of 19 need 62 and
  // the row grows. The added 5 matches the top inset of the tile below; change both together.
  double const autoSenseHeight =
      std::max(55.0, 5 + explanation->font()->heightOfTextWithWidth(explanation->text(), explanation->frame().size.width));
  _detailedConfigOptionsView->setHeadTiles(
      {zdConfigSheetTile(30, ZDEdgeInsets{0, padding, 0, padding}, zdConfigSheetHeading(QStringLiteral("Typeset Configuration"))),
       zdConfigSheetTile(autoSenseHeight, ZDEdgeInsets{5, padding, 0, padding}, autoSenseItem)});
  _detailedConfigOptionsView->setTailTiles({tabTile});
  // With 55 for the auto-sense row, 340 - 30 - 55 = 255 is left for this tile, more than the 210
  // it asks for. A taller auto-sense row takes its extra height from here.
  _detailedConfigOptionsView->designateTileAsMainTile(tabTile, hxc::Size(0, 210));
}

void ZDOSXTypesetConfigSheet::createConfigSummaryView() {
  auto const& appearance = zdConfigSheetAppearance();
  auto* tessellation = pageTessellation(_configSummaryView);
  _summaryTable = new ZDOSXTableView(hxc::Rect(0, 0, 10, 10));
  _summaryTable->underlyingOutlineView()->setBackgroundColour(appearance.basicBackgroundColour());
  _summaryTable->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  _summaryTable->setRowViewGenerator([](ZDOSXTableRowDataPtr) -> ZDOSXTableRowView* { return nullptr; });
  _summaryTable->setCellViewGenerator([](ZDOSXTableRowDataPtr, ZDOSXTableCellDataPtr cell) -> ZDOSXTableCellView* {
    // The cast yields null for a cell that holds other data, and the cell view is then given a
    // null pointer, so rows of this table should carry ZDOSXTypesetConfigSummaryCellData.
    return new ZDOSXTypesetConfigSummaryCellView(hxc::Rect(0, 0, 10, 10),
                                                 std::dynamic_pointer_cast<ZDOSXTypesetConfigSummaryCellData>(cell));
  });
  // An empty handler keeps the summary read-only: a click on a row leads to no action of the
  // sheet.
  _summaryTable->setClickHandler([](ZDOSXTableRowDataPtr, ZDOSXTableCellDataPtr, int32_t) {});
  _summaryTable->setRootRow(std::make_shared<ZDOSXTableRowData>(true));
  auto tableTile = zdConfigSheetTile(100, ZDEdgeInsets{0, 20, 0, 20}, _summaryTable);
  tessellation->setHeadTiles(
      {zdConfigSheetSpacer(10),
       zdConfigSheetTextTile(30, ZDEdgeInsets{0, 20, 0, 20},
                         zdConfigSheetLabel(QStringLiteral("Currently applied configuration may be summarised as follows:"),
                                            hxc::Size(10, 10), appearance.normalFont(), appearance.primaryForegroundColour(),
                                            true, 1)),
       zdConfigSheetSpacer(10), tableTile, zdConfigSheetSpacer(20)});
  // The sentence above may wrap and outgrow its 30, so the table is the main tile, the part of the
  // page meant to take up the difference.
  tessellation->designateTileAsMainTile(tableTile, hxc::Size(0, 100));
  // Puts the table in its empty state. The real lines come from the presenter, which passes its
  // stored summary after create() returns.
  updateSummary({});
}

void ZDOSXTypesetConfigSheet::createGeneralConfigOptionsView() {
  auto const& appearance = zdConfigSheetAppearance();
  // The width has to be right from the start: zdConfigSheetItemTile() asks a new item for its
  // requiredHeight() at once, and the tile is made with that number.
  double const width = widthOfConfigItemsInSubContainers();
  auto* tessellation = pageTessellation(_generalConfigOptionsView);
  _typesetLocationPopUpButton = makePopup(hxc::Size(10, 24), &ZDOSXTypesetConfigSheet::typesetLocationMenuSelected);
  _typesetEnginePopUpButton = makePopup(hxc::Size(10, 24), &ZDOSXTypesetConfigSheet::typesetEngineMenuSelected);
  QString const engines = zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->engines());
  _typesetEnginePopUpButton->setAccessibilityLabel(engines);
  _typesetEnginePopUpButton->setAccessibilityTitle(engines);
  _formatPopUpButton = makePopup(hxc::Size(10, 24), &ZDOSXTypesetConfigSheet::formatMenuSelected);
  _hideIntermediateFilesCheckbox =
      makeCheckbox(zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->hideIntermediateFiles()),
                   appearance.normalFont()->boldVersion(), hxc::Size(200, 20),
                   &ZDOSXTypesetConfigSheet::hideIntermediateFilesCheckboxPressed);
  _shellEscapeCheckbox = makeCheckbox(QStringLiteral("Enable --shell-escape"), appearance.normalFont()->boldVersion(),
                                      hxc::Size(200, 20), &ZDOSXTypesetConfigSheet::shellEscapeCheckboxPressed);
  // Rows with a popup take the height the item asks for. The two tick box rows have fixed heights
  // of 35 and 45, so a longer explanation there needs a larger number here as well.
  tessellation->setHeadTiles({
      zdConfigSheetSpacer(5),
      zdConfigSheetItemTile(new ZDOSXTypesetConfigItemView(
          QStringLiteral("Typeset Location"), QStringLiteral("Where should this typeset happen, on the machine or in the cloud."),
          _typesetLocationPopUpButton, width)),
      zdConfigSheetSpacer(5),
      zdConfigSheetItemTile(new ZDOSXTypesetConfigItemView(
          QStringLiteral("Typeset Engine"), QStringLiteral("This is the particular TeX tool to use when typesetting your document."),
          _typesetEnginePopUpButton, width)),
      zdConfigSheetSpacer(5),
      zdConfigSheetItemTile(new ZDOSXTypesetConfigItemView(
          QStringLiteral("Document Format"),
          QStringLiteral("This determines the set of preloaded macros used by TeX to typeset your document."), _formatPopUpButton,
          width)),
      zdConfigSheetSpacer(5),
      zdConfigSheetItemTile(new ZDOSXTypesetConfigItemView(
                                QString(),
                                QStringLiteral("When selected the temporary files created during typeset will be placed in a "
                                               "hidden .zendritmp folder."),
                                _hideIntermediateFilesCheckbox, width),
                            35),
      zdConfigSheetSpacer(5),
      zdConfigSheetItemTile(new ZDOSXTypesetConfigItemView(
                                QString(),
                                QStringLiteral("--shell-escape option allows use of the \\write18 command. Be careful when "
                                               "enabling this as it is a potential security hole."),
                                _shellEscapeCheckbox, width),
                            45),
      zdConfigSheetSpacer(5),
  });
}

void ZDOSXTypesetConfigSheet::createBibliographyConfigOptionsView() {
  auto* tessellation = pageTessellation(_bibliographyConfigOptionsView);
  _bibEnginePopUpButton = makePopup(hxc::Size(10, 24), &ZDOSXTypesetConfigSheet::bibEnginePopUpMenuSelected);
  tessellation->setHeadTiles(
      {zdConfigSheetSpacer(10),
       zdConfigSheetItemTile(new ZDOSXTypesetConfigItemView(
           QStringLiteral("Bibliography Engine"), QStringLiteral("This is the engine used for the (optional) compilation of bibliography."),
           _bibEnginePopUpButton, widthOfConfigItemsInSubContainers()))});
}

void ZDOSXTypesetConfigSheet::createRConfigOptionsView() {
  auto* tessellation = pageTessellation(_rConfigOptionsView);
  _wovenRFlavourPopUpButton = makePopup(hxc::Size(10, 24), &ZDOSXTypesetConfigSheet::wovenRMenuSelected);
  tessellation->setHeadTiles(
      {zdConfigSheetSpacer(10),
       zdConfigSheetItemTile(new ZDOSXTypesetConfigItemView(
           QStringLiteral("Woven R Flavour"), QStringLiteral("Documents with embedded R code can set the particular 'flavour' here."),
           _wovenRFlavourPopUpButton, widthOfConfigItemsInSubContainers()))});
}

void ZDOSXTypesetConfigSheet::createIndexingConfigOptionsView() {
  auto const& appearance = zdConfigSheetAppearance();
  double const padding = edgePadding();
  // The page still measures 10 by 10, so with a padding of 10 the width would come out as 10 - 20
  // = -10; the max holds it at 0. The autoresizing mask then lets the tessellation grow with the
  // page. Unlike the one from pageTessellation(), it starts one padding in from the left.
  hxc::Rect const pageBounds = _indexingConfigOptionsView->bounds();
  auto* tessellation = new ZDOSXTessellation(
      hxc::Rect(padding, 0, std::max(0.0, pageBounds.size.width - 2 * padding), pageBounds.size.height),
      ZDOSXTessellationOrientationVertical);
  tessellation->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  _indexingConfigOptionsView->addSubview(tessellation);
  // All the boxes share anIndexingCheckboxPressed. A box made here also has to be given a place in
  // the grid below: until then it has no parent and nothing deletes it.
  auto box = [&](char const* title) {
    return makeCheckbox(QString::fromUtf8(title), appearance.smallFont()->boldVersion(), hxc::Size(100, 25),
                        &ZDOSXTypesetConfigSheet::anIndexingCheckboxPressed);
  };
  _indexMakeindexCheckbox = box("Index (makeidx)");
  _indexGlossariesCheckbox = box("Index (glossaries)");
  _glossariesCheckbox = box("Glossaries");
  _nomenclatureCheckbox = box("Nomenclature");
  _numbersCheckbox = box("Numbers");
  _notationsCheckbox = box("Notations");
  _symbolsCheckbox = box("Symbols");
  _acronymsCheckbox = box("Acronyms");
  auto column = [](std::vector<ZDOSXTypesetConfigButton*> const& boxes) {
    auto* stack = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), ZDOSXTessellationOrientationVertical);
    std::vector<ZDOSXTilePtr> tiles;
    for (auto* checkbox : boxes) {
      tiles.push_back(zdConfigSheetTile(25, ZDEdgeInsets{}, checkbox));
    }
    stack->setHeadTiles(std::move(tiles));
    return std::make_shared<ZDOSXTile>(hxc::Size(150, 0), ZDEdgeInsets{}, stack);
  };
  auto* grid = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), ZDOSXTessellationOrientationHorizontal);
  grid->setHeadTiles({column({_indexMakeindexCheckbox, _indexGlossariesCheckbox, _glossariesCheckbox}),
                      column({_nomenclatureCheckbox, _numbersCheckbox, _notationsCheckbox}),
                      column({_symbolsCheckbox, _acronymsCheckbox})});
  auto gridTile = zdConfigSheetTile(20, ZDEdgeInsets{}, grid);
  tessellation->setHeadTiles(
      {zdConfigSheetSpacer(10),
       zdConfigSheetTile(20, ZDEdgeInsets{},
                         zdConfigSheetLabel(QStringLiteral("Index Runs"), hxc::Size(10, 10), appearance.normalFont()->boldVersion(),
                                            appearance.primaryForegroundColour(), false, 1)),
       zdConfigSheetTextTile(30, ZDEdgeInsets{},
                         zdConfigSheetLabel(QStringLiteral("Indices are compiled by running an 'indexer run' for each index. "
                                                           "Choose the optional indexer engine runs below to match your "
                                                           "document's needs."),
                                            hxc::Size(10, 10), appearance.smallFont(), appearance.heavyForegroundColour(), false, 2)),
       zdConfigSheetSpacer(5), gridTile});
  // The fullest columns hold three boxes of 25, so the grid needs 75 while its tile asks for 20.
  // It depends on the extra height that the main tile is given.
  tessellation->designateTileAsMainTile(gridTile, hxc::Size(0, 20));
}

void ZDOSXTypesetConfigSheet::createBuildScriptConfigOptionsView() {
  auto const& appearance = zdConfigSheetAppearance();
  auto* tessellation = pageTessellation(_buildScriptConfigOptionsView);
  _buildScriptPopUpButton = makePopup(hxc::Size(10, 10), &ZDOSXTypesetConfigSheet::buildScriptMenuSelected);
  _buildScriptPopUpButton->setAccessibilityTitle(QStringLiteral("Current Build Script"));
  auto* learnMore = makePushButton(QStringLiteral("Learn More"), hxc::Size(100, 5),
                                   &ZDOSXTypesetConfigSheet::buildScriptsLearnMoreButtonPressed);
  auto* addEdit = makePushButton(QStringLiteral("Add/Edit Build Scripts..."), hxc::Size(150, 5),
                                 &ZDOSXTypesetConfigSheet::addEditBuildScripts);
  // No payload, yet a backing view: the border line needs a view to be drawn on, which a plain
  // spacer tile does not have.
  auto separator = std::make_shared<ZDOSXTileWithBackingView>(hxc::Size(0, 10), ZDEdgeInsets{}, nullptr);
  separator->addBorder(hxc::EBorderComponents::MinYEdge);
  tessellation->setHeadTiles({
      zdConfigSheetSpacer(10),
      zdConfigSheetTextTile(50, ZDEdgeInsets{0, 20, 0, 20},
                        zdConfigSheetLabel(QStringLiteral("Build scripts are a way for defining your own custom typesetting "
                                                          "mechanism for Zendri to follow. These are Unix-based bash scripts "
                                                          "containing calls to external typesetting tools. These could be "
                                                          "anything from pandoc to Asymptote."),
                                           hxc::Size(10, 10), appearance.normalFont(), appearance.heavyForegroundColour(),
                                           false, 2)),
      zdConfigSheetSpacer(5),
      zdConfigSheetTile(20, ZDEdgeInsets{0, 0, 0, 10}, learnMore, ZDOSXTilePayloadPlacementEnd),
      separator,
      zdConfigSheetSpacer(10),
      zdConfigSheetItemTile(new ZDOSXTypesetConfigItemView(QStringLiteral("Currently installed build scripts"),
                                                           QStringLiteral("Select a build script for typesetting the current document."),
                                                           _buildScriptPopUpButton, widthOfConfigItemsInSubContainers())),
      zdConfigSheetSpacer(15),
      zdConfigSheetTile(20, ZDEdgeInsets{0, 0, 0, 10}, addEdit, ZDOSXTilePayloadPlacementEnd),
  });
}

// ---- Leaving the sheet ----

void ZDOSXTypesetConfigSheet::closeButtonPressed(QObject* /*sender*/) { closeSheetAsDone(); }

// The sheet is not closed here or in the method below, so it is still up when the preferences pane
// opens.
void ZDOSXTypesetConfigSheet::jumpToBundleManagerButtonPressed(QObject* /*sender*/) { _environment.openBundleManagerPane(); }

void ZDOSXTypesetConfigSheet::jumpToTexlivePreferencesButtonPressed(QObject* /*sender*/) {
  _environment.openTexDistributionPane();
}

QUrl ZDOSXTypesetConfigSheet::buildScriptsHelpURL() { return ZDOSXHelpCentre::helpLink(QStringLiteral("custom-typesetting")); }

void ZDOSXTypesetConfigSheet::buildScriptsLearnMoreButtonPressed(QObject* /*sender*/) {
  // Sent through the environment so that the caller can decide where links go; the standard
  // openURL tries the help centre first.
  _environment.openURL(buildScriptsHelpURL());
}

void ZDOSXTypesetConfigSheet::addEditBuildScripts(QObject* /*sender*/) {
  hxc::String const folder = _environment.globalBuildScriptsFolder();
  // No folder known means nothing to open, and the button press is dropped without a message.
  if (folder.length() == 0) {
    return;
  }
  // fromLocalFile() makes a proper file URL from a plain path, so a space or a # in a folder name
  // stays part of the path; a QUrl built straight from the string would read # as the start of a
  // fragment.
  _environment.openURL(QUrl::fromLocalFile(zdui::appkit::toQString(folder)));
}

// ---- The presenter ----

bool ZDOSXTypesetConfigSheetPresenter::beginSheetForWindow(QWidget* window,
                                                           std::shared_ptr<zd::TypesetSettings> const& settings,
                                                           Completion completion) {
  if (window == nullptr) {
    return false;
  }
  // The sheet is made on first use and then kept. The settings argument counts only when the sheet
  // is made: later calls show the existing sheet with the settings it was created with.
  if (!_sheet) {
    _sheet = ZDOSXTypesetConfigSheet::create(settings, _environment);
    // With null settings create() gives null and _sheet stays empty, so a later call with valid
    // settings tries again.
    if (!_sheet) {
      return false;
    }
    // Values that arrived before the sheet existed were just stored, so they are handed over now;
    // configChanged() comes last to refresh the controls with all of them in place.
    _sheet->setLiveTypesetAvailable(_liveTypesetAvailable);
    _sheet->setLocalBuildScriptExists(_localBuildScriptExists);
    _sheet->updateSummary(_summary);
    _sheet->configChanged();
  }
  // The sheet is given a wrapper that can be called in any case, because completion may be null,
  // as it is when the request comes from the bar.
  return _sheet->beginOn(window, [completion = std::move(completion)](int64_t code) {
    if (completion) {
      completion(code);
    }
  });
}

bool ZDOSXTypesetConfigSheetPresenter::currentlyShowing() const { return _sheet && _sheet->currentlyShowing(); }

void ZDOSXTypesetConfigSheetPresenter::updateSummary(ZDOSXTypesetConfigSheet::Summary const& summary) {
  // Stored even when a sheet exists, so the presenter's copy stays current; a sheet made later
  // starts from this copy. The two flag setters below follow the same pattern.
  _summary = summary;
  if (_sheet) {
    _sheet->updateSummary(summary);
  }
}

void ZDOSXTypesetConfigSheetPresenter::setLiveTypesetAvailable(bool available) {
  _liveTypesetAvailable = available;
  if (_sheet) {
    _sheet->setLiveTypesetAvailable(available);
  }
}

void ZDOSXTypesetConfigSheetPresenter::setLocalBuildScriptExists(bool exists) {
  _localBuildScriptExists = exists;
  if (_sheet) {
    _sheet->setLocalBuildScriptExists(exists);
  }
}

void ZDOSXTypesetConfigSheetPresenter::typesetBarWantsConfigurationSheet(ZDOSXTypesetBar* bar) {
  // A widget without a parent is its own window in Qt, so bar->window() would return the bar
  // itself and the null check in beginSheetForWindow() would not catch it. isWindow() covers that
  // case of a bar in no window.
  if (bar == nullptr || bar->isWindow()) {
    return;
  }
  (void)beginSheetForWindow(bar->window(), bar->typesetSettings(), nullptr);
}
