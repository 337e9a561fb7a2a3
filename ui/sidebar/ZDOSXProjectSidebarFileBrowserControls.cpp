#include "ui/sidebar/ZDOSXProjectSidebarFileBrowserControls.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/appkit/WidgetHostView.h"
#include "ui/kit/fields/ZDOSXFilterField.h"
#include "ui/kit/utilities/ZDThemedButton.h"

ZDOSXFileBrowserSheet::ZDOSXFileBrowserSheet(hxc::Size const& size, QString const& label, QString const& initialValue,
                                             QString const& okButtonTitle)
    : Sheet(size) {
  // The body: the label's 40-point row above the field's 30-point row; the 45-point footer
  // below holds Cancel and then OK at the right end.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 15, 5, 0);
  layout->setSpacing(5);
  _label = new QLabel(label, this);
  QFont bold = _label->font();
  bold.setBold(true);
  _label->setFont(bold);
  _label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  _label->setFixedHeight(20);
  layout->addWidget(_label);
  _textField = new QLineEdit(initialValue, this);
  _textField->setFixedHeight(25);
  // The field takes the keyboard as the sheet shows, its value selected: a name typed at once
  // replaces it rather than being added to its end.
  _textField->selectAll();
  _textField->setFocus(Qt::OtherFocusReason);
  layout->addWidget(_textField);
  layout->addStretch(1);
  auto* footer = new QHBoxLayout();
  footer->setContentsMargins(0, 0, 5, 10);
  footer->addStretch(1);
  _cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  _okButton = new QPushButton(okButtonTitle, this);
  _okButton->setDefault(true);
  for (auto* button : {_cancelButton, _okButton}) {
    button->setFixedWidth(110);
    footer->addWidget(button);
  }
  layout->addLayout(footer);
  QObject::connect(_okButton, &QPushButton::clicked, this, [this] { okButtonPressed(); });
  QObject::connect(_cancelButton, &QPushButton::clicked, this, [this] { cancelButtonPressed(); });
  QObject::connect(_textField, &QLineEdit::returnPressed, this, [this] { okButtonPressed(); });
}

QString ZDOSXFileBrowserSheet::currentTextFieldValue() const { return _textField->text(); }

// ---- The create menu ----

ZDOSXProjectSidebarFileBrowserCreateMenuManager::ZDOSXProjectSidebarFileBrowserCreateMenuManager()
    : _createMenu(std::make_unique<QMenu>(QStringLiteral("Create a file or a folder..."))) {
  _createMenu->addAction(QStringLiteral("Create a new folder"), [this] { createFolderButtonPressed(); });
  _createMenu->addAction(QStringLiteral("Create a new file"), [this] { createFileButtonPressed(); });
}

ZDOSXProjectSidebarFileBrowserCreateMenuManager::~ZDOSXProjectSidebarFileBrowserCreateMenuManager() = default;

void ZDOSXProjectSidebarFileBrowserCreateMenuManager::showOnWindow(QWidget* /*window*/, hxc::Rect const& /*frame*/,
                                                                   std::shared_ptr<zd::FileSystemItem> folder,
                                                                   bool popUp) {
  _folderItem = std::move(folder);
  if (popUp) _createMenu->popup(QCursor::pos());
}

void ZDOSXProjectSidebarFileBrowserCreateMenuManager::createFolderButtonPressed() {
  if (_createNewItemRequestHandler) _createNewItemRequestHandler(_folderItem, kItemTypeFolder);
}

void ZDOSXProjectSidebarFileBrowserCreateMenuManager::createFileButtonPressed() {
  if (_createNewItemRequestHandler) _createNewItemRequestHandler(_folderItem, kItemTypeFile);
}

// ---- The utility bar ----

ZDOSXProjectSidebarFileBrowserUtilityBar::ZDOSXProjectSidebarFileBrowserUtilityBar(
    hxc::Rect const& frame, std::shared_ptr<ZDOSXProjectSidebarFileBrowserCreateMenuManager> manager)
    : ZDOSXUtilityBar(frame), _createMenuManager(std::move(manager)) {
  _filterField = new ZDOSXFilterField(hxc::Rect(0, 0, 10, 10));
  (void)addLeftItem(_filterField, minimumFilterFieldWidth(), ZDEdgeInsets{4, 3, 3, 3}, true);
  _createItemButton = zd::ui::flatThemedIconButton(QStringLiteral("list-add"), QStringLiteral("+"),
                                                  QStringLiteral("Create a new file in this folder..."));
  _createItemButton->setAccessibleName(QStringLiteral("Create a new file or folder"));
  auto* host = new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 20, 20), _createItemButton);
  (void)addRightItem(host, standardIconWidth(), ZDEdgeInsets{4, 0, 3, 0}, false);
  QObject::connect(_createItemButton, &QPushButton::clicked, this, [this] { createItemPressed(); });
}

void ZDOSXProjectSidebarFileBrowserUtilityBar::createItemPressed(bool popUp) {
  if (_createMenuManager) _createMenuManager->showOnWindow(window(), hxc::Rect(), nullptr, popUp);
}
