/*
 * Shows a project's collaborators as table rows and passes requests to add or remove them to two
 * handlers given at construction. Nothing here edits the list itself: a press ends in a handler,
 * and the rows stay as they are until updateCollaborations brings a new list, which
 * repopulateTable turns into rows. The table and the placeholder share the same bounds, and
 * repopulateTable shows exactly one of them. The permission flag decides whether the bar with its
 * buttons exists, and both ways of deleting check it again.
 */
#include "ui/sidebar/ZDOSXProjectSidebarVanethCollaborations.h"

#include <QIcon>
#include <QPointer>
#include <QPushButton>

#include "platform/appkit/StringBridge.h"
#include "platform/appkit/WidgetHostView.h"
#include "ui/kit/fields/ZDOSXFilterField.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/kit/utilities/ZDThemedButton.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/resources/ZDLocalisationManager.h"
#include "ui/sidebar/ZDProjectSidebarSupport.h"

// The base class is built before the member, so the name and mark are read from the argument first
// and only then is it moved into _collaboration. A null collaboration still gives a valid cell,
// with the localised unknown text and an empty image; the delete methods skip such a cell.
ZDOSXProjectSidebarVanethCollaborationCellData::ZDOSXProjectSidebarVanethCollaborationCellData(
    std::shared_ptr<zdw::Collaboration> collaboration)
    : ZDOSXTableCellData(collaboration ? QString::fromStdString(collaboration->collaborator_username.getStdString())
                                       : zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->unknown()),
                         // Each collaborator's row opens with a round mark.
                         collaboration ? zdSidebarImage(zd::ArtworkManager::globalManager()->todoItemMarkerRound()) : QImage()),
      _collaboration(std::move(collaboration)) {}

// Lays out the filter field first, then the add and remove buttons, all as left items. The bar
// only makes the buttons; the view that owns it connects their clicks.
ZDOSXProjectSidebarVanethCollaborationsUtilityBar::ZDOSXProjectSidebarVanethCollaborationsUtilityBar(hxc::Rect const& frame)
    : ZDOSXUtilityBar(frame, false) {
  _filterField = new ZDOSXFilterField(hxc::Rect(0, 0, 100, 30), zdSidebarImage(zd::ArtworkManager::globalManager()->tableFilter()));
  (void)addLeftItem(_filterField, minimumFilterFieldWidth(), ZDEdgeInsets{4, 3, 3, 0}, true);
  auto* strings = ZDLocalisationManager::defaultManager();
  _addButton = zd::ui::flatThemedIconButton(QStringLiteral("list-add"), QStringLiteral("+"),
                                            zdui::appkit::toQString(strings->addCollaborator()));
  // The escape is the minus sign U+2212, not the ASCII hyphen.
  _removeButton = zd::ui::flatThemedIconButton(QStringLiteral("list-remove"), QStringLiteral("\u2212"),
                                               zdui::appkit::toQString(strings->removeCollaborator()));
  // Each button is a plain Qt widget, so it goes into a host view before the bar can take it as an
  // item.
  for (auto* button : {_addButton, _removeButton}) {
    (void)addLeftItem(new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 12, 12), button), standardIconWidth(),
                      ZDEdgeInsets{4, 0, 3, 0}, false);
  }
}

ZDOSXProjectSidebarVanethCollaborations::ZDOSXProjectSidebarVanethCollaborations(hxc::Rect const& frame,
                                                                                 bool canChangeCollborations,
                                                                                 AddHandler addHandler,
                                                                                 DeleteHandler deleteHandler)
    : ZDOSXView(frame), _canChangeCollborations(canChangeCollborations), _addCollaborationHandler(std::move(addHandler)),
      _deleteCollaborationsHandler(std::move(deleteHandler)) {
  // The delete button works on the whole selection, so the table must allow more than one selected
  // row.
  auto parameters = std::make_shared<ZDOSXTableDisplayParameters>();
  parameters->setAllowsMultipleSelection(true);
  // Must come before the table is made, since the table takes the bar in its constructor. Without
  // the permission _utilityBar stays null and the table gets no bar.
  if (_canChangeCollborations) {
    _utilityBar = new ZDOSXProjectSidebarVanethCollaborationsUtilityBar(hxc::Rect(0, 0, 10, 29));
    // Passing this as the context object makes Qt drop the connection when the view is destroyed,
    // so the lambda's raw pointer does not outlive it.
    QObject::connect(_utilityBar->addButton(), &QPushButton::clicked, this, [this] { addButtonPressed(); });
    QObject::connect(_utilityBar->removeButton(), &QPushButton::clicked, this, [this] { deleteButtonPressed(); });
  }
  _table = new ZDOSXTableView(bounds(), parameters, _utilityBar);
  _table->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  addSubview(_table);
  _placeholderView = new ZDOSXPlaceholderView(bounds());
  _placeholderView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  auto* strings = ZDLocalisationManager::defaultManager();
  _placeholderAddButton = new QPushButton(zdui::appkit::toQString(strings->add()));
  _placeholderAddButton->setToolTip(zdui::appkit::toQString(strings->addCollaborator()));
  QObject::connect(_placeholderAddButton, &QPushButton::clicked, this, [this] { addButtonPressed(); });
  // A copy of the default appearance, so the changes below reach only the invitation message. The
  // auxiliary size matches the 80 by 24 frame of the host view around the Add button.
  auto invitation = zd::PlaceholderMessageAppearance::defaultAppearance();
  invitation.scale = 0;
  invitation.auxiliaryViewSize = hxc::Size(80, 24);
  _placeholderView->setMessages(
      {ZDPlaceholderMessage::withTitle(zdui::appkit::toQString(strings->noCollaborators()),
                                       zd::PlaceholderMessageAppearance::defaultAppearance()),
       ZDPlaceholderMessage::withTitleAndCustomAuxView(
           QStringLiteral("You can add other Zendri web service users as collaborators to start sharing the project with them."),
           new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 80, 24), _placeholderAddButton), invitation)});
  addSubview(_placeholderView);
  // The table's handler is a stored function, not a Qt connection with a context object, so it
  // holds a QPointer that turns null once the view is gone.
  QPointer<ZDOSXProjectSidebarVanethCollaborations> weakSelf(this);
  _table->setDeleteKeyPressHandler([weakSelf](ZDOSXTableRowDataPtr const& row) {
    if (!weakSelf || !row || row->cells().empty()) return;
    if (auto data = std::dynamic_pointer_cast<ZDOSXProjectSidebarVanethCollaborationCellData>(row->primaryCell())) {
      weakSelf->deleteKeyPressedOnCellData(data);
    }
  });
  // A click on a row starts no action.
  _table->setClickHandler([](ZDOSXTableRowDataPtr, ZDOSXTableCellDataPtr, int32_t) {});
  _table->setRootRow(std::make_shared<ZDOSXTableRowData>(true));
  _table->setHidden(true);
  // Runs last because repopulateTable uses the root row, the table and the placeholder. The empty
  // list leaves the placeholder showing.
  updateCollaborations({});
}

// Replaces the whole list rather than merging, so the caller passes every collaborator, not just
// the new ones.
void ZDOSXProjectSidebarVanethCollaborations::updateCollaborations(Collaborations collaborations) {
  _collaborations = std::move(collaborations);
  repopulateTable();
}

// Rebuilds all rows from _collaborations in their stored order, one row with one cell each. Two
// collaborations give two rows and hide the placeholder; none gives an empty table, which is
// hidden in favour of the placeholder.
void ZDOSXProjectSidebarVanethCollaborations::repopulateTable() {
  std::vector<ZDOSXTableRowDataPtr> rows;
  for (auto const& collaboration : _collaborations) {
    auto row = std::make_shared<ZDOSXTableRowData>(false);
    row->setCells({std::make_shared<ZDOSXProjectSidebarVanethCollaborationCellData>(collaboration)});
    row->setRowHeight({false, 30});
    rows.push_back(row);
  }
  // Read before the rows are moved away, since a moved-from vector no longer tells whether there
  // were any.
  bool const any = !rows.empty();
  _table->rootRow()->setChildRows(std::move(rows));
  _table->reloadData();
  _placeholderView->setHidden(any);
  _table->setHidden(!any);
}

// Serves both the bar's add button and the placeholder's; an empty handler makes the press do
// nothing.
void ZDOSXProjectSidebarVanethCollaborations::addButtonPressed() {
  if (_addCollaborationHandler) _addCollaborationHandler();
}

// Collects the collaborations of the selected rows and hands them over in one call. With three
// rows selected, one of them holding a null collaboration, the handler gets two; if nothing usable
// is selected, it is not called.
void ZDOSXProjectSidebarVanethCollaborations::deleteButtonPressed() {
  if (!_canChangeCollborations || !_deleteCollaborationsHandler) return;
  Collaborations chosen;
  for (auto const& row : _table->selectedRows()) {
    if (!row || row->cells().empty()) continue;
    auto data = std::dynamic_pointer_cast<ZDOSXProjectSidebarVanethCollaborationCellData>(row->primaryCell());
    if (data && data->collaboration()) chosen.push_back(data->collaboration());
  }
  if (!chosen.empty()) _deleteCollaborationsHandler(chosen);
}

// Passes a list of one, whatever else is selected. The permission check matters here because the
// key handler is set on the table even when there is no bar.
void ZDOSXProjectSidebarVanethCollaborations::deleteKeyPressedOnCellData(
    std::shared_ptr<ZDOSXProjectSidebarVanethCollaborationCellData> const& data) {
  if (!_canChangeCollborations || !_deleteCollaborationsHandler || !data || !data->collaboration()) return;
  _deleteCollaborationsHandler({data->collaboration()});
}
