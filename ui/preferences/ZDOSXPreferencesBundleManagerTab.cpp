/*
 * Shows the download policy, the bundle manager's status and the grouped list of bundles, whose
 * row widgets are made as their places come near the visible area. A tick goes from the row to the
 * shared choices; their observer brings the change back to the document view, which reads the
 * selection once, updates the rows made so far and places them anew. Observer calls pass through
 * the main thread and hold weak pointers to the views. The document view caches order, positions
 * and selection, and these must be current before a row is made.
 */
#include "ui/preferences/ZDOSXPreferencesBundleManagerTab.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "common/core/Deferred.h"
#include "common/system/DownloadManager.h"
#include "core/libraries/BundleListChoices.h"
#include "core/libraries/BundleManager.h"
#include "core/settings/Settings.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/appearance/ZDColour.h"
#include "ui/resources/ZDLocalisationManager.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

namespace {

// Runs the work at once on the main thread, or when there is no application object; from another
// thread it is queued and may run after the caller has returned. By then a view may be gone, so
// callers test their weak pointer inside the work, not before it.
void zdBundlesOnMainThread(std::function<void()> work) {
  QCoreApplication* const app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() == app->thread()) {
    work();
  } else {
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
  }
}

// Built on the first call and then shared by the rows, so a long list does not derive a bold font
// for each one.
zd::ui::FontPtr const& zdBundleTitleFont() {
  static zd::ui::FontPtr const font = zd::ui::AppAppearance::defaultAppearance().normalFont()->boldVersion();
  return font;
}

zd::ui::FontPtr const& zdBundleBodyFont() {
  static zd::ui::FontPtr const font = zd::ui::AppAppearance::defaultAppearance().normalFont();
  return font;
}

} // namespace

// ---- Status ----

ZDOSXBundleManagerStatusView::ZDOSXBundleManagerStatusView(hxc::Rect const& frame, std::shared_ptr<zd::BundleManager> manager)
    : ZDOSXView(frame), _manager(std::move(manager)) {
  _statusLabel = new ZDOSXLabel();
  _statusLabel->setFont(zd::ui::AppAppearance::defaultAppearance().normalFont());
  _statusLabel->setVerticalAlignment(1);
  _statusLabel->setHorizontalAlignment(zd::ui::kAlignLeft);
  addSubview(_statusLabel);
  _progressHost = new ZDOSXPreferenceWidgetHost(hxc::Rect(0, 0, 10, 10), new QProgressBar());
  _progressIndicator = static_cast<QProgressBar*>(_progressHost->hostedWidget());
  // A thousand steps let the bar move by tenths of a percent.
  _progressIndicator->setRange(0, 1000);
  _progressIndicator->setTextVisible(false);
  addSubview(_progressHost);
  frameSizeChanged(frame.size);
  if (_manager) {
    QPointer<ZDOSXBundleManagerStatusView> weak(this);
    auto changed = [weak] {
      zdBundlesOnMainThread([weak] {
        if (weak) weak->stateChanged();
      });
    };
    _token = _manager->bundleManagerChangeObservable()->addObserverBlock(changed);
    // A download that fails or cannot start changes no state: only the issues say so.
    if (auto const& issues = _manager->issuesObservable()) {
      _issuesToken = issues->addObserverBlock(changed);
    }
    if (auto downloads = hxc::DownloadManager::sharedManager(); downloads && downloads->issuesObservable()) {
      _downloadIssuesToken = downloads->issuesObservable()->addObserverBlock(changed);
    }
  }
  // The first state is shown here, without waiting for a change to be announced.
  stateChanged();
}

ZDOSXBundleManagerStatusView::~ZDOSXBundleManagerStatusView() {
  // A call already queued for the main thread can still arrive after this; its QPointer is null by
  // then and it does nothing.
  _token.reset();
  _issuesToken.reset();
  _downloadIssuesToken.reset();
}

QString ZDOSXBundleManagerStatusView::currentIssuesText() const {
  std::vector<std::shared_ptr<hxc::Issue>> issues;
  if (_manager) {
    _manager->calculateIssues(issues);
  }
  if (auto downloads = hxc::DownloadManager::sharedManager()) {
    downloads->calculateIssues(issues);
  }
  QStringList parts;
  for (auto const& issue : issues) {
    // Both texts go in with one arg call: with two chained calls, a "%2" inside an issue's title
    // would be taken for the second place.
    parts.append(QStringLiteral("%1: %2").arg(zdui::appkit::toQString(issue->title()), zdui::appkit::toQString(issue->detail())));
  }
  // Two issues read as "title: detail; title: detail". An empty result is what tells
  // updateForState that there is nothing to report.
  return parts.join(QStringLiteral("; "));
}

void ZDOSXBundleManagerStatusView::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  double const w = bounds().size.width;
  double const h = bounds().size.height;
  // Without an issue the label keeps the left 200 points and the bar takes the rest, 16 high and
  // centred: in a view 760 by 50 it is 560 wide at y 17. The bar's width stops at 0 in a view
  // narrower than 200.
  _statusLabel->setFrame(hxc::Rect(0, 0, _showingIssue ? w : 200, h));
  _progressHost->setFrame(hxc::Rect(200, h / 2 - 8, std::max(0.0, w - 200), 16));
}

void ZDOSXBundleManagerStatusView::stateChanged() {
  updateForState(_manager ? _manager->currentState() : zd::BundleManagerState());
}

void ZDOSXBundleManagerStatusView::updateForState(zd::BundleManagerState const& state) {
  auto& strings = *ZDLocalisationManager::defaultManager();
  QString const progress = zdui::appkit::toQString(state.progressText());
  // Each case sets the label's text afresh, so the issues appended after the switch do not pile up
  // from one call to the next.
  switch (state.status()) {
  case zd::BundleManagerState::Status::UpToDate:
    _progressHost->setHidden(true);
    _statusLabel->setText(zdui::appkit::toQString(strings.bundleManagerUpToDate()));
    break;
  case zd::BundleManagerState::Status::FetchingIndices:
    _progressHost->setHidden(false);
    _progressIndicator->setRange(0, 0); // indeterminate
    _statusLabel->setText(QStringLiteral("%1 (%2)").arg(zdui::appkit::toQString(strings.fetchingIndices()), progress));
    break;
  case zd::BundleManagerState::Status::DownloadingFiles:
    _progressHost->setHidden(false);
    // The range must be set again here, since fetching the indices leaves it at 0 to 0, in which
    // no value can be shown.
    _progressIndicator->setRange(0, 1000);
    // Progress outside 0 to 1 is held to the ends: 0.4567 gives 457, and 1.2 gives 1000.
    _progressIndicator->setValue(static_cast<int>(std::lround(std::clamp(state.progress(), 0.0, 1.0) * 1000)));
    _statusLabel->setText(QStringLiteral("%1 (%2)").arg(zdui::appkit::toQString(strings.downloadingFiles()), progress));
    break;
  }
  // A failed or held-back download is said beside the state, which alone would show the same
  // progress for ever; the bar gives way to the words.
  QString const issues = currentIssuesText();
  // Set before the layout call at the end, which reads it to choose the label's width.
  _showingIssue = !issues.isEmpty();
  if (_showingIssue) {
    _progressHost->setHidden(true);
    _statusLabel->setText(_statusLabel->text() + QStringLiteral(" \u2014 ") + issues);
  }
  // Called by hand because the view's own size has not changed, only the share of it that the
  // label gets.
  frameSizeChanged(frame().size);
}

// ---- One row ----

ZDOSXBundleView::ZDOSXBundleView(hxc::Rect const& frame, std::shared_ptr<zd::BundleListBundle> bundle,
                                 std::shared_ptr<zd::BundleListChoices> choices)
    : ZDOSXView(frame), _choices(std::move(choices)), _bundle(std::move(bundle)) {
  _checkBox = new ZDOSXCheckbox(hxc::Rect(0, 0, 45, frame.size.height));
  // The name is drawn by a separate label, so the check box needs a title of its own for assistive
  // tools.
  _checkBox->setAccessibilityTitle(zdui::appkit::toQString(_bundle->name));
  QPointer<ZDOSXBundleView> weak(this);
  // clicked is sent for the user's clicks but not for setChecked, so showSelected can set the box
  // without the change coming back as a new choice.
  QObject::connect(_checkBox->button(), &QCheckBox::clicked, this, [weak](bool) {
    if (weak) weak->checkBoxValueWasChanged();
  });
  addSubview(_checkBox);
  _titleLabel = new ZDOSXLabel();
  _titleLabel->setText(QStringLiteral("%1 (%2)").arg(zdui::appkit::toQString(_bundle->name), zdui::appkit::toQString(hxc::String::stringFromFileSize(_bundle->size))));
  _titleLabel->setFont(zdBundleTitleFont());
  _titleLabel->setVerticalAlignment(1);
  _titleLabel->setHorizontalAlignment(zd::ui::kAlignLeft);
  addSubview(_titleLabel);
  _descriptionLabel = new ZDOSXLabel();
  _descriptionLabel->setText(zdui::appkit::toQString(_bundle->description));
  _descriptionLabel->setFont(zdBundleBodyFont());
  _descriptionLabel->setMultiline(true);
  _descriptionLabel->setVerticalAlignment(2);
  _descriptionLabel->setHorizontalAlignment(zd::ui::kAlignLeft);
  addSubview(_descriptionLabel);
  // A bundle that is not optional cannot be unticked, so its box takes no clicks.
  _checkBox->setEnabled(_bundle->isOptional);
  updateFrames();
}

ZDOSXBundleView::~ZDOSXBundleView() = default;

void ZDOSXBundleView::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  updateFrames();
}

void ZDOSXBundleView::updateFrames() {
  double const w = bounds().size.width;
  double const h = bounds().size.height;
  // The title takes the top 1.2 line heights and the description what is left below, with y
  // counted from the bottom. With a row 40 high and a line height of 15, the title is 18 high at y
  // 22 and the description fills 0 to 22.
  double const a = 1.2 * zdBundleTitleFont()->lineHeight();
  _checkBox->setFrame(hxc::Rect(0, 0, 45, h));
  _titleLabel->setFrame(hxc::Rect(50, h - a, std::max(0.0, w - 50), a));
  _descriptionLabel->setFrame(hxc::Rect(65, 0, std::max(0.0, w - 65), std::max(0.0, h - a)));
}

void ZDOSXBundleView::updateCheckBox() { showSelected(_choices->bundleIsSelected(_bundle)); }

void ZDOSXBundleView::showSelected(bool selected) {
  if (_checkBox->checked() != selected) _checkBox->setChecked(selected);
}

void ZDOSXBundleView::checkBoxValueWasChanged() {
  // The click has already changed the box while the choices still hold the old state, so the two
  // are compared; when they agree there is nothing to change.
  bool const selected = _choices->bundleIsSelected(_bundle);
  bool const ticked = _checkBox->checked();
  if (selected && !ticked) {
    _choices->deselectBundle(_bundle);
  } else if (!selected && ticked) {
    _choices->selectBundle(_bundle);
  }
  // A bundle still needed by a selected one stays ticked.
  updateCheckBox();
}

void ZDOSXBundleView::flashView() {
  setOutlineShape(kOutlineShapeRoundedRectangle);
  setCornerRadius(20);
  auto const& blue = zd::ZDColour::zendriBlue();
  QColor tint = blue->platformColour();
  tint.setAlphaF(0.2F);
  auto const flash = zd::ZDColour::colourWithPlatformColour(tint);
  setBackgroundColour(flash);
  QPointer<ZDOSXBundleView> weak(this);
  int elapsed = 0;
  int const steps[] = {150, 300, 150, 300, 150};
  // The tint is on from the start, and the steps then switch it at 150 (off), 450 (on), 600 (off),
  // 900 (on) and 1050 ms (off). That makes three flashes of 150 ms, and the count must stay odd
  // for the row to end without the tint.
  for (int i = 0; i < 5; ++i) {
    elapsed += steps[i];
    bool const on = i % 2 == 1;
    QTimer::singleShot(elapsed, this, [weak, on, flash] {
      if (weak) weak->setBackgroundColour(on ? flash : nullptr);
    });
  }
}

// ---- The rows ----

ZDOSXBundlesDocumentView::ZDOSXBundlesDocumentView(double width, std::shared_ptr<zd::BundleListChoices> choices)
    : ZDOSXView(hxc::Rect(0, 0, width, 0)), _choices(std::move(choices)) {
  auto const& bundles = _choices->baseList().bundles();
  double const count = static_cast<double>(bundles.size());
  // There is one gap fewer than there are rows: three rows need 3 * 40 + 2 * 5 = 130. Without the
  // separate case an empty list would come out at -5.
  double const height = bundles.empty() ? 0 : _viewHeight * count + _viewSpacing * (count - 1);
  setFrame(hxc::Rect(0, 0, width, height));
  for (auto const& bundle : bundles) _bundleById.emplace(bundle->identifier, bundle); // the first of an identifier
  // Needs the height set above, from which the rows' places are counted. With the initial visible
  // height of 600 it makes up to 18 rows.
  choicesChanged();
  QPointer<ZDOSXBundlesDocumentView> weak(this);
  _token = _choices->addObserverBlock([weak] {
    zdBundlesOnMainThread([weak] {
      if (weak) weak->choicesChanged();
    });
  });
}

ZDOSXBundlesDocumentView::~ZDOSXBundlesDocumentView() { _token.reset(); }

std::vector<hxc::String> ZDOSXBundlesDocumentView::orderedBundleIds() const { return _orderedBundleIds(_choices->selectedBundleIds()); }

// Sorts the identifiers into three groups, each in the order of the base list. With A required, B
// and D optional and C selected, the list A, B, C, D becomes A, C, B, D.
std::vector<hxc::String> ZDOSXBundlesDocumentView::_orderedBundleIds(std::set<hxc::String> const& selectedIds) const {
  std::vector<hxc::String> fixed, selected, others;
  for (auto const& bundle : _choices->baseList().bundles()) {
    if (!bundle->isOptional) {
      fixed.push_back(bundle->identifier);
    } else if (selectedIds.count(bundle->identifier) != 0) {
      selected.push_back(bundle->identifier);
    } else {
      others.push_back(bundle->identifier);
    }
  }
  fixed.insert(fixed.end(), selected.begin(), selected.end());
  fixed.insert(fixed.end(), others.begin(), others.end());
  return fixed;
}

void ZDOSXBundlesDocumentView::choicesChanged() {
  // Refreshed before _placeRows, which may make new rows that take their tick from this set.
  _selected = _choices->selectedBundleIds();
  for (auto const& [identifier, row] : _bundleViewById) row->showSelected(_selected.count(identifier) != 0);
  _placeRows(_orderedBundleIds(_selected));
}

// Places the rows by the selection already held, so a resize does not have the choices work it out
// again.
void ZDOSXBundlesDocumentView::updateBundleFrames() { _placeRows(_orderedBundleIds(_selected)); }

hxc::Rect ZDOSXBundlesDocumentView::_frameAtPosition(size_t position) const {
  // Position 0 is the top row, but y counts from the bottom. In a list 130 high, position 0 lies
  // at y 90, position 1 at 45 and position 2 at 0.
  double const y = bounds().size.height - _viewHeight - static_cast<double>(position) * (_viewHeight + _viewSpacing);
  return hxc::Rect(0, y, bounds().size.width, _viewHeight);
}

void ZDOSXBundlesDocumentView::_placeRows(std::vector<hxc::String> const& ordered) {
  _ordered = ordered;
  _positionById.clear();
  // emplace keeps the first place of an identifier that occurs twice, matching _bundleById.
  for (size_t position = 0; position < _ordered.size(); ++position) _positionById.emplace(_ordered[position], position);
  // Every row made so far is moved, also those out of view, or an old row could lie over one that
  // has taken its place.
  for (auto const& [identifier, row] : _bundleViewById) {
    auto const found = _positionById.find(identifier);
    if (found != _positionById.end()) row->setFrame(_frameAtPosition(found->second));
  }
  // The new order may bring bundles into view that have no row yet.
  _makeVisibleRows();
}

void ZDOSXBundlesDocumentView::setVisibleArea(double top, double height) {
  _visibleTop = std::max(0.0, top);
  _visibleHeight = std::max(0.0, height);
  _makeVisibleRows();
}

void ZDOSXBundlesDocumentView::_makeVisibleRows() {
  if (_ordered.empty()) return;
  double const pitch = _viewHeight + _viewSpacing;
  // A few rows beyond each edge, so that a short scroll finds them made.
  double const first = std::floor(_visibleTop / pitch) - 4;
  double const last = std::ceil((_visibleTop + _visibleHeight) / pitch) + 4;
  // The lower bound of 0 is applied before the cast, as a negative double has no defined value as
  // size_t. With the top at 450 and a height of 600, first is 10 - 4 = 6 and last is 24 + 4 = 28,
  // so positions 6 to 27 are made.
  size_t const begin = static_cast<size_t>(std::max(0.0, first));
  size_t const end = std::min(_ordered.size(), static_cast<size_t>(std::max(0.0, last)));
  for (size_t position = begin; position < end; ++position) (void)rowForIdentifier(_ordered[position]);
}

ZDOSXBundleView* ZDOSXBundlesDocumentView::rowForIdentifier(hxc::String const& identifier) {
  // A row once made stays in the map for as long as the view lives, so an identifier never gets a
  // second widget.
  if (auto found = _bundleViewById.find(identifier); found != _bundleViewById.end()) return found->second;
  auto const bundle = _bundleById.find(identifier);
  auto const position = _positionById.find(identifier);
  if (bundle == _bundleById.end() || position == _positionById.end()) return nullptr;
  auto* row = new ZDOSXBundleView(hxc::Rect(0, 0, bounds().size.width, _viewHeight), bundle->second, _choices);
  row->setAutoresizingMask(kViewWidthSizable);
  row->showSelected(_selected.count(identifier) != 0);
  row->setFrame(_frameAtPosition(position->second));
  _bundleViewById.emplace(identifier, row);
  addSubview(row);
  // Qt keeps a child added to a parent already on screen hidden until it is shown.
  row->show();
  return row;
}

hxc::Rect ZDOSXBundlesDocumentView::viewRectForBundle(std::shared_ptr<zd::BundleListBundle> const& bundle) const {
  if (!bundle) return hxc::Rect();
  auto const position = _positionById.find(bundle->identifier);
  // An empty rectangle means that the bundle is not in the list; a real row is never empty, as its
  // height is 40.
  return position != _positionById.end() ? _frameAtPosition(position->second) : hxc::Rect();
}

void ZDOSXBundlesDocumentView::flashBundleViewForBundle(std::shared_ptr<zd::BundleListBundle> const& bundle) {
  // Asking for the row makes it if need be, so the flash does not depend on the scrolling having
  // done so.
  if (auto* row = bundle ? rowForIdentifier(bundle->identifier) : nullptr) row->flashView();
}

// ---- The list ----

ZDOSXBundleListView::ZDOSXBundleListView(hxc::Rect const& frame, std::shared_ptr<zd::BundleListChoices> choices) : ZDOSXView(frame) {
  _scrollView = new QScrollArea(this);
  _scrollView->setFrameShape(QFrame::NoFrame);
  _scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The document keeps its own height, which follows from the number of bundles; frameSizeChanged
  // sets its width.
  _scrollView->setWidgetResizable(false);
  _scrollView->viewport()->setAutoFillBackground(false);
  _docView = new ZDOSXBundlesDocumentView(frame.size.width, std::move(choices));
  _scrollView->setWidget(_docView);
  QPointer<ZDOSXBundlesDocumentView> document(_docView);
  QScrollArea* scroll = _scrollView;
  // The scroll bar's value counts from the top down, as setVisibleArea expects. The connection
  // ends with the document, which the scroll area owns.
  QObject::connect(_scrollView->verticalScrollBar(), &QScrollBar::valueChanged, _docView, [document, scroll](int value) {
    if (document) document->setVisibleArea(value, scroll->viewport()->height());
  });
  frameSizeChanged(frame.size);
}

void ZDOSXBundleListView::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  _scrollView->setGeometry(0, 0, static_cast<int>(bounds().size.width), static_cast<int>(bounds().size.height));
  // Room for the scroll bar is left whether or not it shows, so the rows' width does not depend on
  // the length of the list.
  int const scrollbar = _scrollView->verticalScrollBar()->sizeHint().width();
  hxc::Rect frame = _docView->frame();
  frame.size.width = std::max(0.0, bounds().size.width - scrollbar);
  // The width must be set before the rows are placed, as their frames take it from the document's
  // bounds.
  _docView->setFrameSize(frame.size);
  _docView->updateBundleFrames();
  _docView->setVisibleArea(_scrollView->verticalScrollBar()->value(), bounds().size.height);
}

void ZDOSXBundleListView::scrollToBundle(std::shared_ptr<zd::BundleListBundle> const& bundle, bool flash) {
  // A null bundle or one not in the list gives an empty rectangle, and the list stays where it is.
  hxc::Rect const row = _docView->viewRectForBundle(bundle);
  if (row == hxc::Rect()) {
    return;
  }
  // The row's top edge, in the document's top-down coordinates, to the top of the visible area.
  double const top = _docView->bounds().size.height - (row.origin.y + row.size.height);
  // For position 2 in a list 130 high, top is 130 - (0 + 40) = 90. The scroll bar limits the value
  // to its range, so a row near the end may stop below the top edge.
  _scrollView->verticalScrollBar()->setValue(static_cast<int>(std::lround(top)));
  if (flash) {
    QPointer<ZDOSXBundlesDocumentView> document(_docView);
    // The flash starts 300 ms after the scroll. The captured pointer keeps the bundle alive until
    // then, and the timer is dropped if the document goes first.
    QTimer::singleShot(300, _docView, [document, bundle] {
      if (document) document->flashBundleViewForBundle(bundle);
    });
  }
}

// ---- The tab ----

ZDOSXPreferencesBundleManagerTabView::ZDOSXPreferencesBundleManagerTabView(hxc::Rect const& frame, ZDOSXPreferencesContext const& context)
    : ZDOSXPreferencesBoundView(frame, context) {
  _downloadPolicyButton = bindChoices<zd::EZDPolicyState>(
      zd::ZDPolicyStateChoices(), [](auto v) { return zdui::appkit::toQString(zd::ZDPolicyStateDescription(v)); },
      [](zd::Settings const& st) { return st.zendritexDownloadPolicy(); }, [](zd::Settings& st, auto v) { st.setZendritexDownloadPolicy(v); });
  _downloadPolicyButton->setAccessibilityTitle(QStringLiteral("Automated Bundle Download Policy"));
  // A manager given in the context takes precedence over the shared one.
  auto manager = context.bundleManager ? context.bundleManager : zd::BundleManager::sharedManager();
  _statusView = new ZDOSXBundleManagerStatusView(hxc::Rect(0, 0, 10, 10), manager);
  // The context must carry settings, as their bundle choices are what the list shows and changes.
  // The 20 taken off the width match the tile's insets of 10 on each side.
  _bundlesView = new ZDOSXBundleListView(hxc::Rect(0, 0, frame.size.width - 20, 100), context.settings->bundleChoices());
  addSpacer(10);
  addRow(80, item(_downloadPolicyButton, QStringLiteral("Automated Bundle Download"),
                  QStringLiteral("Automatically download packages when a ZendriTeX typeset fails due to the lack of the package.  Please note that "
                                 "these are ZendriTeX bundles, and do not refer to any other TeX distribution, the packages from which are not "
                                 "necessarily compatible with ZendriTeX.")));
  addTile(std::make_shared<ZDOSXPreferenceHeadingTile>(zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->status())));
  addSpacer(5);
  addRow(50, _statusView, ZDEdgeInsets{0, 20, 0, 20});
  addTile(std::make_shared<ZDOSXPreferenceHeadingTile>(QStringLiteral("All Bundles")));
  addSpacer(5);
  auto listTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 100), ZDEdgeInsets{0, 10, 0, 10}, _bundlesView);
  addTile(listTile);
  finishRows();
  contentView()->designateTileAsMainTile(listTile, hxc::Size(0, 100));
  updateFromSettings();
}

ZDOSXPreferencesBundleManagerTab::ZDOSXPreferencesBundleManagerTab(int64_t tag, ZDOSXPreferencesContext const& context)
    : ZDOSXPreferencesSetTab(context) {
  _view = new ZDOSXPreferencesBundleManagerTabView(hxc::Rect(0, 0, width(), 550), context);
  // Comes after the view is made, so that view() already has something to return.
  initWithTag(tag);
}

// The QPointer is null if the view has already gone with its parent, and deleting null does
// nothing.
ZDOSXPreferencesBundleManagerTab::~ZDOSXPreferencesBundleManagerTab() { delete _view.data(); }

void ZDOSXPreferencesBundleManagerTab::updateFromSettings() {
  if (_view) _view->updateFromSettings();
}

void ZDOSXPreferencesBundleManagerTab::scrollToBundle(std::shared_ptr<zd::BundleListBundle> const& bundle, bool flash) {
  if (_view) _view->bundlesView()->scrollToBundle(bundle, flash);
}
