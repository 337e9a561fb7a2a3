/*
 * Shows the locations the user has granted access to, and lets the user grant more, open them or
 * revoke them. refresh() is the centre: it reads the registered locations from the cache into
 * _cachedURLs, sorts them and rebuilds the table's rows from them. Granting runs through an
 * asynchronous panel, and the ways of revoking meet in unlinkMultipleSSBURLs; both end in
 * refresh(), which a change of the registrations also triggers through the main queue. The table
 * and the placeholder share one container, and refresh() shows exactly one of them. Callbacks that
 * may outlive the view hold it by a weak pointer.
 */
#include "ui/organiser/ZDOSXSSBManagementView.h"

#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <algorithm>

#include "common/core/Streams.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalSharedFileSystemCache.h"
#include "platform/appkit/StringBridge.h"
#include "platform/appkit/WidgetHostView.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/appearance/ZDColour.h"
#include "ui/kit/categories/ZDOSXViewCategories.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/kit/tables/ZDOSXOutlineView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/shared/ZDOSXSSBUtils.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

namespace {

ZDOSXLabel* zdSSBViewLabel(QString const& text) {
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  auto* label = new ZDOSXLabel(hxc::Rect(0, 0, 10, 10));
  label->setText(text);
  label->setFont(appearance.normalFont());
  label->setTextColour(appearance.primaryForegroundColour());
  label->setMultiline(true);
  label->setVerticalAlignment(1);
  label->setHorizontalAlignment(zd::ui::kAlignCentre);
  return label;
}

QPushButton* zdSSBViewButton(QString const& title) {
  auto* button = new QPushButton(title);
  zdosx::applyStylingForContentType(button, 0, false);
  return button;
}

// Shorter paths come first, and paths of equal length are ordered by their characters: "/tmp" goes
// before "/home", and "/a" before "/b". A folder therefore always stands above the locations
// inside it, since its path is shorter than theirs. Distinct paths never compare as equal, so the
// order of the rows does not depend on the order in which the cache returns them.
bool zdSSBURLOrder(zd::LocalSharedFileSystem::URL const& a, zd::LocalSharedFileSystem::URL const& b) {
  if (a.path.length() != b.path.length()) return a.path.length() < b.path.length();
  return a.path.getStdString() < b.path.getStdString();
}

} // namespace

// The order of the steps matters: the table, its root row and the placeholder must exist before
// the first refresh(), which uses them without checks. _context is filled from the parameter in
// the initialiser list, so the body must read the member and not the moved-from argument.
ZDOSXSSBManagementView::ZDOSXSSBManagementView(hxc::Rect const& frame, ZDOSXOrganiserContext context)
    : ZDOSXView(frame), _context(std::move(context)) {
  setAutoresizesSubviews(true);
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  auto* root = new ZDOSXTessellation(bounds(), ZDOSXTessellationOrientationVertical);
  root->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  addSubview(root);

  auto* container = new ZDOSXView(hxc::Rect(0, 0, 100, 100));
  container->setAutoresizesSubviews(true);
  container->setBorderComponents(hxc::EBorderComponents::MaxYEdge);
  container->setBorderWidth(appearance.standardBorderWidth());
  container->setBorderColour(appearance.borderColour());
  // The host must exist before the user can press "Learn more..." or drop a file, because both
  // paths use it without a null check.
  _ssbHost = std::make_unique<ZDOSXSSBSlideshowHost>(this);
  _ssbHost->openURL = _context.openURL;
  addTableContainerSubViews(container);

  _firstLabel = zdSSBViewLabel(QStringLiteral("You are running Zendri on a computer that allows apps access to only those documents that you have "
                                              "explicitly given them permission to open."));
  _learnMoreButton = zdSSBViewButton(QStringLiteral("Learn more..."));
  _learnMoreButton->setAccessibleName(QStringLiteral("Learn more about Sandboxing..."));
  _learnMoreButton->setAccessibleDescription(QStringLiteral("Learn more about Sandboxing..."));
  QPointer<ZDOSXSSBManagementView> weakSelf(this);
  QObject::connect(_learnMoreButton, &QPushButton::clicked, this, [weakSelf] {
    if (weakSelf) weakSelf->learnMoreButtonPressed();
  });
  _secondLabel = zdSSBViewLabel(QStringLiteral("You have given Zendri permission to open following files and folders and files. You may add more "
                                               "items to the list, or remove items you no longer wish Zendri to access."));
  auto containerTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 10), ZDEdgeInsets{}, container);
  // The three strips above the list ask for heights of 65 + 25 + 65 = 155. The container asks for
  // only 10 and is made the main tile below.
  root->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(0, 65), ZDEdgeInsets{5, 10, 5, 10}, _firstLabel),
                      std::make_shared<ZDOSXTile>(hxc::Size(0, 25), ZDEdgeInsets{},
                                                  new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 150, 24), _learnMoreButton),
                                                  ZDOSXTilePayloadPlacementCentre),
                      std::make_shared<ZDOSXTile>(hxc::Size(0, 65), ZDEdgeInsets{5, 10, 5, 10}, _secondLabel), containerTile});
  root->designateTileAsMainTile(containerTile, hxc::Size(0, 10));

  // Observing starts before the first refresh(), so a location registered between the two is not
  // missed. The string passed to the block is ignored, because refresh() reads the whole list
  // again. The token must be kept for as long as the view wants to be told.
  if (auto observable = zd::LocalSharedFileSystem::urlRegistrationObservable()) {
    _urlListChangeToken = observable->addObserverBlock([weakSelf](hxc::String) {
      // Registrations may be told of on any thread: only a hop to the main queue here.
      QMetaObject::invokeMethod(
          qApp,
          [weakSelf] {
            // The view may be destroyed between the posting of this call and its running, so the
            // pointer is tested here, on the main thread, and not in the observer block.
            if (weakSelf) weakSelf->refresh();
          },
          Qt::QueuedConnection);
    });
  }
  refresh();
}

// The observer token goes first, so that no further change is announced to a view that is being
// taken apart. Calls already waiting in the main queue find their weak pointer empty and do
// nothing.
ZDOSXSSBManagementView::~ZDOSXSSBManagementView() {
  _urlListChangeToken.reset();
  _ssbHost.reset();
}

// Fills the container with the placeholder and the table, laid over each other at the same bounds.
// The utility bar has to be made before the table, which takes it as a constructor argument.
void ZDOSXSSBManagementView::addTableContainerSubViews(ZDOSXView* container) {
  QPointer<ZDOSXSSBManagementView> weakSelf(this);
  _placeholderView = new ZDOSXPlaceholderView(container->bounds());
  _placeholderView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  auto const appearance = zd::PlaceholderMessageAppearance::defaultAppearance();
  // Three appearances are derived from one default by copying: the plain one for the title, one
  // that reserves 250 x 24 for the button, the same size as its host view, and one of scale 0 for
  // the closing hint. Changing a copy leaves the others as they are.
  auto buttonAppearance = appearance;
  buttonAppearance.auxiliaryViewSize = hxc::Size(250, 24);
  auto small = appearance;
  small.scale = 0;
  _grantButton = zdSSBViewButton(QStringLiteral("Grant access to a file or a folder..."));
  _grantButton->setAccessibleName(_grantButton->text());
  QObject::connect(_grantButton, &QPushButton::clicked, this, [weakSelf] {
    if (weakSelf) weakSelf->linkNewSSBItem();
  });
  _placeholderView->setMessages(
      {ZDPlaceholderMessage::withTitle(QStringLiteral("No files or folder have been granted permissions"), appearance),
       ZDPlaceholderMessage::withTitleAndCustomAuxView(QString(), new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 250, 24), _grantButton),
                                                       buttonAppearance),
       ZDPlaceholderMessage::withTitle(
           QStringLiteral("Files or folders for whom you have granted Zendri permission to open will appear in this list."), small)});
  container->addSubview(_placeholderView);

  _utilityBar = new ZDOSXSSBManagementUtilityBar(
      hxc::Rect(0, 0, 100, ZDOSXUtilityBar::standardHeight()),
      [weakSelf] {
        if (weakSelf) weakSelf->linkNewSSBItem();
      },
      [weakSelf] {
        if (weakSelf) weakSelf->unlinkSelectedSSBItems();
      });
  auto parameters = std::make_shared<ZDOSXTableDisplayParameters>();
  parameters->setNonTransparentWithBackgroundColour(zd::ZDColour::clearColour());
  // Multiple selection is what gives the remove button, the Delete key and the context menu more
  // than one location to revoke at a time.
  parameters->setAllowsMultipleSelection(true);
  parameters->setDragDropPasteboardTypes({QString::fromLatin1(kZDPasteboardTypeFileNames)});
  _table = new ZDOSXTableView(container->bounds(), parameters, _utilityBar);
  _table->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  _table->underlyingOutlineView()->setAccessibleName(QStringLiteral("Accessible Files Table"));
  _table->setRowViewGenerator([](ZDOSXTableRowDataPtr) -> ZDOSXTableRowView* { return nullptr; });
  _table->setCellViewGenerator([weakSelf](ZDOSXTableRowDataPtr, ZDOSXTableCellDataPtr cell) -> ZDOSXTableCellView* {
    auto data = std::dynamic_pointer_cast<ZDOSXSSBManagementCellData>(cell);
    // A cell with other data gets an empty view, so the generator never returns null.
    if (!data) return new ZDOSXTableCellView();
    auto* view = new ZDOSXSSBManagementCellView(
        hxc::Rect(0, 0, 100, ZDOSXSSBManagementCellView::requiredHeight), data,
        [weakSelf](URL url) {
          if (weakSelf) weakSelf->unlinkSSBURLFromContaxtMenu(url);
        },
        [weakSelf] {
          if (weakSelf) weakSelf->clearAllSSBURLs();
        });
    // If the context has no reveal function, the row's handler stays empty and the row falls back
    // to the desktop's file manager.
    if (weakSelf) view->revealHandler = weakSelf->_context.revealPath;
    return view;
  });
  _table->setClickHandler([weakSelf](ZDOSXTableRowDataPtr, ZDOSXTableCellDataPtr cell, int32_t clickType) {
    auto data = std::dynamic_pointer_cast<ZDOSXSSBManagementCellData>(cell);
    if (clickType == 2 && data && weakSelf) weakSelf->linkedURLClicked(data->url());
  });
  // The row passed in is ignored: the key acts on the whole selection and asks the same question
  // as the remove button.
  _table->setDeleteKeyPressHandler([weakSelf](ZDOSXTableRowDataPtr) {
    if (weakSelf) weakSelf->unlinkSelectedSSBItems();
  });
  _table->dragDropHandler().setDropHandlerForRawPaths([weakSelf](QStringList paths, ZDOSXTableRowDataPtr, int64_t) {
    if (weakSelf) weakSelf->pathsDropped(paths);
    return 0; // not taken as handled: the grants come through the requests
  });
  // The root row is never shown as a location; refresh() hangs the real rows under it. The table
  // starts hidden, and refresh() decides whether it or the placeholder is seen.
  _table->setRootRow(std::make_shared<ZDOSXSSBManagementRowData>(true));
  _table->setHidden(true);
  container->addSubview(_table);
}

// A cache given in the context takes precedence over the global one. The result may be null, so
// callers must test it: refresh() then shows an empty list, and revoking reports an error for each
// location.
std::shared_ptr<zd::LocalSharedFileSystemCache> ZDOSXSSBManagementView::cache() const {
  return _context.sharedLocationsCache ? _context.sharedLocationsCache : zd::LocalSharedFileSystemCache::globalCache();
}

QPushButton* ZDOSXSSBManagementView::revokeButton() const { return _utilityBar->removeButton(); }

void ZDOSXSSBManagementView::refresh() {
  // Clearing first means that without a cache the view falls back to the placeholder and does not
  // keep stale rows.
  _cachedURLs.clear();
  if (auto const shared = cache()) _cachedURLs = zd::LocalSharedFileSystem::allRegisteredURLs(shared);
  std::stable_sort(_cachedURLs.begin(), _cachedURLs.end(), zdSSBURLOrder);
  std::vector<ZDOSXTableRowDataPtr> rows;
  uint64_t index = 1;
  // The rows are numbered after sorting, so the index is the row's place in the unfiltered list,
  // counted from 1.
  for (auto const& url : _cachedURLs) {
    auto row = std::make_shared<ZDOSXSSBManagementRowData>(false);
    row->setCells({std::make_shared<ZDOSXSSBManagementCellData>(url, index++)});
    row->setRowHeight({true, ZDOSXSSBManagementCellView::requiredHeight});
    rows.push_back(std::move(row));
  }
  // This must be read before the rows are moved into the root row on the next line, because the
  // moved-from vector no longer tells whether there were any.
  bool const any = !rows.empty();
  _table->rootRow()->setChildRows(std::move(rows));
  // The table is reloaded once the new child rows are in place, and only then is the root
  // expanded, so that the expansion applies to the new rows.
  _table->reloadData();
  _table->expandRow(_table->rootRow(), true);
  _placeholderView->setHidden(any);
  _table->setHidden(!any);
}

// Reads the sorted list and not the table, so the paths come in row order and include those that
// the filter currently hides.
QStringList ZDOSXSSBManagementView::listedPaths() const {
  QStringList paths;
  for (auto const& url : _cachedURLs) paths.append(zdui::appkit::toQString(url.path));
  return paths;
}

// ---- Granting ----------------------------------------------------------------------------------

void ZDOSXSSBManagementView::linkNewSSBItem() { presentOpenPanelAtPathAndRefresh(QString(), true, true, true, false); }

void ZDOSXSSBManagementView::presentOpenPanelAtPathAndRefresh(QString const& path, bool canSelectFiles, bool canSelectFolders,
                                                              bool allowsMultipleSelection, bool openSelectedFile) {
  // Returns at once; the outcome arrives later in one of the callbacks, when the view may be gone.
  // linkNewSSBItem() calls this with an empty path, both files and folders allowed, several at a
  // time, and without opening what was picked.
  QPointer<ZDOSXSSBManagementView> weakSelf(this);
  // The count is taken before the panel appears. Refreshes triggered by the registrations
  // themselves may already have updated the list when the completion runs, so a count taken there
  // could miss the new locations.
  auto const before = std::make_shared<size_t>(_cachedURLs.size());
  SSBSeekingPanelParams params;
  params.path = zdui::appkit::toHXString(path);
  params.canSelectFiles = canSelectFiles;
  params.canSelectFolders = canSelectFolders;
  params.allowsMultipleSelection = allowsMultipleSelection;
  params.openSelectedFile = openSelectedFile;
  params.failure = [weakSelf](std::shared_ptr<hxc::BaseError<>> error) {
    if (weakSelf && error) weakSelf->_context.alert(QStringLiteral("Failed to grant access"), zdui::appkit::toQString(error->message));
  };
  params.completion = [weakSelf, before](std::vector<bool> alreadyLinked) {
    if (!weakSelf) return;
    // One flag that is set is enough for the alert, which is shown once however many of the picked
    // items were linked before.
    if (std::find(alreadyLinked.begin(), alreadyLinked.end(), true) != alreadyLinked.end()) {
      weakSelf->_context.alert(QStringLiteral("Re-linking attempted"),
                               QStringLiteral("At least on of the items you're trying to link has already been linked directly or via one its "
                                              "parent folders."));
    }
    weakSelf->refresh();
    // Reported once, after the panel: the locations this grant added.
    size_t const now = weakSelf->_cachedURLs.size();
    // With 3 locations before and 5 now, 2 is reported. The comparison comes first because the
    // counts are unsigned: 3 before and 2 now would wrap round to a huge number, and 0 is reported
    // instead.
    if (weakSelf->grantReported) weakSelf->grantReported(now > *before ? static_cast<int64_t>(now - *before) : 0);
  };
  params.cancellation = [weakSelf] {
    if (weakSelf && weakSelf->grantReported) weakSelf->grantReported(0);
  };
  ZDOSXSSBUtils::presentSSBSeekingPanel(std::move(params));
}

// ---- Opening -----------------------------------------------------------------------------------

std::pair<std::shared_ptr<hxc::BaseError<>>, bool> ZDOSXSSBManagementView::openItemIfFile(QString const& path) {
  // There are three results: an error with false when the path cannot be resolved, no error with
  // false for a folder, and no error with true when the path was a file and went to the opener.
  // Callers must therefore test the error before the flag. The number in the message tells which
  // step failed.
  hxc::String const diskPath = zdui::appkit::toHXString(path);
  auto const manager = ZDOSXSSBUtils::fileSystemManager();
  std::shared_ptr<zd::FileSystem> fileSystem;
  if (manager) {
    auto found = manager->localSharedFileSystemByLocalPath(diskPath);
    // A lookup error leaves fileSystem null, so a missing manager, a failed lookup and an unknown
    // path all end in the same error (1).
    if (!found.second) fileSystem = found.first;
  }
  if (!fileSystem) return {hxc::makeError(hxc::String("URL does not belong to a file system (1): " + diskPath.getStdString())), false};
  auto const [item, itemError] = fileSystem->makeItemFromPath(diskPath);
  if (itemError || !item) return {hxc::makeError(hxc::String("URL does not belong to a file system (2): " + diskPath.getStdString())), false};
  auto const [exists, isFolder] = fileSystem->itemExistsAndIsDirectory(item);
  if (!exists) return {hxc::makeError(hxc::String("URL does not belong to a file system (3): " + diskPath.getStdString())), false};
  if (isFolder) return {nullptr, false};
  if (_context.documentOpener) _context.documentOpener->openItem(item);
  // Closing comes last because it may take this view with it; after it no member is touched.
  if (_context.closeOrganiser) _context.closeOrganiser();
  return {nullptr, true};
}

// An empty list shows nothing, so callers may pass their failures on without checking. Several
// failures share one alert, one to a line.
void ZDOSXSSBManagementView::showOpenFailures(QStringList const& failures) {
  if (!failures.isEmpty()) _context.alert(QStringLiteral("Failed to open"), failures.join(QLatin1Char('\n')));
}

// A file is opened directly. A folder is no error but cannot be opened itself, so a panel starting
// in it lets the user choose a file.
void ZDOSXSSBManagementView::linkedURLClicked(URL const& url) {
  QString const path = zdui::appkit::toQString(url.path);
  auto const [error, opened] = openItemIfFile(path);
  if (error) {
    hxc::cerr << "linkedURLClicked: failed - " << error->message << std::endl;
    showOpenFailures({zdui::appkit::toQString(error->message)});
    return;
  }
  if (!opened) showFolderContentsToPickFileToOpen(path);
}

void ZDOSXSSBManagementView::showFolderContentsToPickFileToOpen(QString const& folder) {
  ZDOSXSSBUtils::PanelRequest request;
  request.startFolder = folder;
  request.canSelectFiles = true;
  request.canSelectFolders = false;
  request.allowsMultipleSelection = false;
  request.prompt = QStringLiteral("Open ");
  request.message = QStringLiteral("Select a root file to open in Zendri...");
  request.explanation = QStringLiteral("Zendri has previously been given access to folder '%1'. Please select a file in this folder or any of its "
                                       "subfolders to open in the editor as the root file of a project.")
                            .arg(QFileInfo(folder).fileName());
  // The panel answers through a callback, so the view is held weakly and tested before its first
  // use. A cancelled panel changes nothing.
  QPointer<ZDOSXSSBManagementView> weakSelf(this);
  ZDOSXSSBUtils::runOpenPanel(request, [weakSelf](bool accepted, QStringList paths) {
    if (!accepted || !weakSelf) return;
    QStringList failures;
    for (QString const& path : paths) {
      auto const [error, opened] = weakSelf->openItemIfFile(path);
      if (error) {
        hxc::cerr << "showFolderContentsToPickFileToOpen: failed - " << error->message << std::endl;
        failures.append(zdui::appkit::toQString(error->message));
      }
      // Opening a file closes the Organiser and possibly this view too, so the pointer is tested
      // again before the next path and before the failures are shown.
      if (!weakSelf) return;
    }
    weakSelf->showOpenFailures(failures);
  });
}

// ---- Revoking ----------------------------------------------------------------------------------

std::vector<ZDOSXSSBManagementView::URL> ZDOSXSSBManagementView::currentlySelectedURLs() const {
  // Returns copies of the records, which stay valid when a later refresh() replaces the rows. Null
  // rows, rows without cells and rows whose first cell holds other data are skipped.
  std::vector<URL> urls;
  for (auto const& row : _table->selectedRows()) {
    if (!row || row->cells().empty()) continue;
    if (auto cell = std::dynamic_pointer_cast<ZDOSXSSBManagementCellData>(row->cells().front())) urls.push_back(cell->url());
  }
  return urls;
}

void ZDOSXSSBManagementView::unlinkSSBURLFromContaxtMenu(URL const& url) {
  // With A and B selected, revoking from the menu of A takes both, while revoking from the menu of
  // C takes only C and leaves the selection out of it. Records are matched by path, because the
  // menu hands over a copy.
  auto const selected = currentlySelectedURLs();
  bool const inSelection = std::any_of(selected.begin(), selected.end(), [&url](URL const& each) { return each.path == url.path; });
  if (inSelection) {
    unlinkMultipleSSBURLs(selected, false);
  } else {
    unlinkSingleSSBURL(url);
  }
}

void ZDOSXSSBManagementView::unlinkSelectedSSBItems() { unlinkMultipleSSBURLs(currentlySelectedURLs(), false); }

// The list is copied because a refresh() clears _cachedURLs, and one may run while the question is
// open. It covers every listed location, including those hidden by the filter.
void ZDOSXSSBManagementView::clearAllSSBURLs() { unlinkMultipleSSBURLs(std::vector<URL>(_cachedURLs), true); }

void ZDOSXSSBManagementView::unlinkSingleSSBURL(URL const& url) { unlinkMultipleSSBURLs({url}, false); }

void ZDOSXSSBManagementView::unlinkMultipleSSBURLs(std::vector<URL> const& urls, bool unlinksAll) {
  // Nothing selected means no question and no change, which is why the remove button can stay
  // enabled.
  if (urls.empty()) return;
  // Revoking all counts as plural even when the list holds one location, so the title still says
  // that everything goes.
  bool const single = urls.size() == 1 && !unlinksAll;
  QString const title = single ? QStringLiteral("Revoke access to item?")
                               : (unlinksAll ? QStringLiteral("Revoke access to all item(s)?") : QStringLiteral("Revoke access to selected item(s)?"));
  QString const text = single ? QStringLiteral("Are you sure you would like to remove this item? This will not delete the item at its original "
                                               "location, but simply unlink it from Zendri.")
                              : QStringLiteral("Are you sure you would like to remove these items? This will not delete the item at its original "
                                               "location, but simply unlink it from Zendri. Unlinked items may be re-linked at any time.");
  // Only answer 0, the first button, goes on. Without a way to ask, nothing is revoked.
  if (!_context.askQuestion || _context.askQuestion(title, text, {QStringLiteral("Revoke Access"), zdOrgLocalised("cancel")}) != 0) return;
  auto const shared = cache();
  QStringList failures;
  // A failure does not stop the loop: if the first of three locations fails, the other two are
  // still revoked.
  for (auto const& url : urls) {
    auto const error = shared ? zd::LocalSharedFileSystem::unregisterSecurityScopedURL(url, shared)
                              : hxc::makeError(hxc::String("No granted locations are kept."));
    if (error) {
      hxc::cerr << (single ? "-- failed to revoke access '" : "-- failed to unlink '") << url.path << "': " << error->message << std::endl;
      // The two-argument form of arg fills both places in one pass, so a path that contains "%2"
      // is not mistaken for a place to fill.
      failures.append(QStringLiteral("%1: %2").arg(zdui::appkit::toQString(url.path), zdui::appkit::toQString(error->message)));
    }
  }
  // Every failure of one revoke in one alert; the others were revoked all the same.
  if (!failures.isEmpty()) _context.alert(QStringLiteral("Failed to revoke access"), failures.join(QLatin1Char('\n')));
  // Runs after failures as well, since other locations may have been revoked, and does not wait
  // for the observer to announce the change.
  refresh();
}

// ---- Slideshows --------------------------------------------------------------------------------

void ZDOSXSSBManagementView::learnMoreButtonPressed() { _ssbHost->showSSBGeneralInfoSlideshow(); }

// A drop grants nothing by itself: each path leads to its own request to the user. The answer is
// ignored here, because a location that gets registered reaches the list through the registration
// observer.
void ZDOSXSSBManagementView::pathsDropped(QStringList const& paths) {
  for (QString const& path : paths) {
    _ssbHost->showSSBSolicitationSlideshowWithSuggestedPath(path, zd::kSSBSolicitationPurposeDraggedPath, [](zd::SSBSolicitationUserChoice) {});
  }
}
