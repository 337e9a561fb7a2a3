#include "ui/preferences/ZDOSXPreferencesViewerPanes.h"

#include <QRegularExpression>

#include "core/settings/AlertInstance.h"
#include "core/settings/Settings.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/resources/ZDLocalisationManager.h"

namespace {

ZDLocalisationManager& zdViewerStrings() { return *ZDLocalisationManager::defaultManager(); }

} // namespace

// ---- PDF viewer ----

ZDOSXPreferencesPDFViewerPaneView::ZDOSXPreferencesPDFViewerPaneView(hxc::Rect const& frame, ZDOSXPreferencesContext const& context)
    : ZDOSXPreferencesPaneView(frame), _context(context) {
  auto& strings = zdViewerStrings();
  QPointer<ZDOSXPreferencesPDFViewerPaneView> weak(this);
  _useSingleClickToSyncPDFToEditorCheckbox = new ZDOSXPreferenceCheckbox(zdui::appkit::toQString(strings.useSingleClickToSyncPDFToEditor()));
  _useSingleClickToSyncPDFToEditorCheckbox->setAction([weak] {
    if (weak) weak->_context.settings->setOsxUseSingleClickToSyncPDFToEditor(weak->_useSingleClickToSyncPDFToEditorCheckbox->state());
  });
  addSpacer(30);
  addRow(70, new ZDOSXPreferenceItemView(hxc::Rect(0, 0, 10, 10), _useSingleClickToSyncPDFToEditorCheckbox, QString(),
                                         zdui::appkit::toQString(strings.useSingleClickToSyncPDFToEditorDetail())));
  finishRows();
  updateFromSettings();
}

void ZDOSXPreferencesPDFViewerPaneView::updateFromSettings() {
  _useSingleClickToSyncPDFToEditorCheckbox->setState(_context.settings->osxUseSingleClickToSyncPDFToEditor());
}

ZDOSXPreferencesPDFViewerPane::ZDOSXPreferencesPDFViewerPane(int64_t tag, ZDOSXPreferencesContext const& context)
    : ZDOSXPreferencesSetPane(context) {
  _view = new ZDOSXPreferencesPDFViewerPaneView(hxc::Rect(0, 0, width(), 200), context);
  initWithTag(tag);
}

ZDOSXPreferencesPDFViewerPane::~ZDOSXPreferencesPDFViewerPane() { delete _view.data(); }

QString ZDOSXPreferencesPDFViewerPane::title() const { return zdui::appkit::toQString(zdViewerStrings().pdfViewer()); }

QImage ZDOSXPreferencesPDFViewerPane::paneIcon() const {
  return zdPrefsArtworkIcon(zd::ArtworkManager::globalManager()->prefsPDFViewerPane());
}

void ZDOSXPreferencesPDFViewerPane::updateFromSettings() {
  if (_view) _view->updateFromSettings();
}

// ---- Extension tokens ----

std::optional<ZDFileExtensionToken> ZDFileExtensionToken::withExtension(QString const& text) {
  QString extension = text.trimmed();
  while (extension.startsWith(QLatin1Char('.'))) extension.remove(0, 1);
  extension = extension.trimmed().toLower();
  if (extension.isEmpty()) {
    return std::nullopt;
  }
  return ZDFileExtensionToken(extension);
}

// ---- Sidebar ----

ZDOSXPreferencesSidebarPaneView::ZDOSXPreferencesSidebarPaneView(hxc::Rect const& frame, ZDOSXPreferencesContext const& context)
    : ZDOSXPreferencesPaneView(frame), _context(context) {
  auto& strings = zdViewerStrings();
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  QPointer<ZDOSXPreferencesSidebarPaneView> weak(this);
  auto checkbox = [&weak](hxc::String const& title, void (zd::Settings::*setter)(bool), ZDOSXPreferenceCheckbox* ZDOSXPreferencesSidebarPaneView::*field) {
    auto* box = new ZDOSXPreferenceCheckbox(zdui::appkit::toQString(title));
    box->setAction([weak, setter, field] {
      if (weak) ((*weak->_context.settings).*setter)((weak->*field)->state());
    });
    return box;
  };
  _hideProjectOutlineForNewProjectsCheckbox = checkbox(strings.hideProjectOutlineOnOpen(), &zd::Settings::setHideOutlineOnDocumentOpen,
                                                       &ZDOSXPreferencesSidebarPaneView::_hideProjectOutlineForNewProjectsCheckbox);
  _listSubsectionInOutlineOfNewProjectsCheckbox =
      checkbox(strings.showSubSections(), &zd::Settings::setShowSubSectionsInOutlineOfNewProjects,
               &ZDOSXPreferencesSidebarPaneView::_listSubsectionInOutlineOfNewProjectsCheckbox);
  _listSubsubsectionInOutlineOfNewProjectsCheckbox =
      checkbox(strings.showSubSubSections(), &zd::Settings::setShowSubSubSectionsInOutlineOfNewProjects,
               &ZDOSXPreferencesSidebarPaneView::_listSubsubsectionInOutlineOfNewProjectsCheckbox);
  _listParagraphInOutlineOfNewProjectsCheckbox =
      checkbox(strings.showParagraphs(), &zd::Settings::setShowParagraphsInOutlineOfNewProjects,
               &ZDOSXPreferencesSidebarPaneView::_listParagraphInOutlineOfNewProjectsCheckbox);
  _ignoredDocumentExtensionsTokenField = new ZDOSXPreferenceTokenField();
  _ignoredDocumentExtensionsTokenField->tokenField()->setAccessibleName(zdui::appkit::toQString(strings.ignoreDocumentsWithExtensions()));
  _ignoredDocumentExtensionsTokenField->lineEdit()->setAccessibleName(zdui::appkit::toQString(strings.ignoreDocumentsWithExtensions()));
  _ignoredDocumentExtensionsTokenField->tokenField()->setPlaceholderText(QStringLiteral("log, aux, bak"));
  // An extension has no blank in it: a blank, a comma or a semicolon ends a token.
  _ignoredDocumentExtensionsTokenField->tokenField()->setTokenizingCharacters(QStringLiteral(",; \t"));
  _ignoredDocumentExtensionsTokenField->tokenField()->setFactory([](QString const& typed) -> std::optional<QString> {
    auto token = ZDFileExtensionToken::withExtension(typed);
    return token ? std::optional<QString>(token->extension()) : std::nullopt;
  });
  _ignoredDocumentExtensionsTokenField->setAction([weak] {
    if (weak) weak->registerCurrentIgnoredDocumentExtensions();
  });

  auto* sectionLabel = new ZDOSXPreferenceSmallHeadingLabel(zdui::appkit::toQString(strings.ignoreDocumentsWithExtensions()));
  auto* detailLabel = new ZDOSXPreferenceNormalLabel(zdui::appkit::toQString(strings.ignoreDocumentsWithExtensionsDetail()));
  detailLabel->setMultiline(true);
  detailLabel->setTextColour(appearance.primaryForegroundColour());
  auto* levels = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), 2);
  levels->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(0, 18), ZDEdgeInsets{}, _listSubsectionInOutlineOfNewProjectsCheckbox),
                        std::make_shared<ZDOSXTile>(hxc::Size(0, 18), ZDEdgeInsets{}, _listSubsubsectionInOutlineOfNewProjectsCheckbox),
                        std::make_shared<ZDOSXTile>(hxc::Size(0, 18), ZDEdgeInsets{}, _listParagraphInOutlineOfNewProjectsCheckbox)});

  addSpacer(10);
  addRow(20, sectionLabel, ZDEdgeInsets{0, 10, 0, 10});
  addRow(25, _ignoredDocumentExtensionsTokenField, ZDEdgeInsets{0, 10, 0, 10});
  addRow(40, detailLabel, ZDEdgeInsets{0, 10, 0, 10});
  addTile(std::make_shared<ZDOSXPreferenceHeadingTile>(zdui::appkit::toQString(strings.newProjectOutlines())));
  addSpacer(5);
  addRow(40, new ZDOSXPreferenceItemView(hxc::Rect(0, 0, 10, 10), _hideProjectOutlineForNewProjectsCheckbox, QString(),
                                         zdui::appkit::toQString(strings.hideProjectOutlineOnOpenDetail())));
  addRow(100, new ZDOSXPreferenceItemView(hxc::Rect(0, 0, 10, 10), levels, QString(), zdui::appkit::toQString(strings.customiseNewProjectOutlines()), 80));
  finishRows();
  updateFromSettings();
}

ZDOSXPreferencesSidebarPaneView::~ZDOSXPreferencesSidebarPaneView() { commitFieldBeingEdited(); }

void ZDOSXPreferencesSidebarPaneView::updateFromSettings() {
  auto const& settings = *_context.settings;
  _hideProjectOutlineForNewProjectsCheckbox->setState(settings.hideOutlineOnDocumentOpen());
  _listSubsectionInOutlineOfNewProjectsCheckbox->setState(settings.showSubSectionsInOutlineOfNewProjects());
  _listSubsubsectionInOutlineOfNewProjectsCheckbox->setState(settings.showSubSubSectionsInOutlineOfNewProjects());
  _listParagraphInOutlineOfNewProjectsCheckbox->setState(settings.showParagraphsInOutlineOfNewProjects());
  updateIgnoredDocumentExtensionsTokenField();
}

void ZDOSXPreferencesSidebarPaneView::updateIgnoredDocumentExtensionsTokenField() {
  QStringList shown;
  for (auto const& stored : _context.settings->ignoredDocumentExtensions()) {
    if (auto token = ZDFileExtensionToken::withExtension(zdui::appkit::toQString(stored))) shown.append(token->extension());
  }
  _ignoredDocumentExtensionsTokenField->reloadTokens(shown);
}

void ZDOSXPreferencesSidebarPaneView::registerCurrentIgnoredDocumentExtensions() {
  std::vector<hxc::String> extensions;
  QStringList seen;
  bool refused = false;
  for (QString const& entry : _ignoredDocumentExtensionsTokenField->tokens()) {
    auto token = ZDFileExtensionToken::withExtension(entry);
    if (!token) continue;
    if (token->isRefused()) {
      refused = true;
      continue;
    }
    if (seen.contains(token->extension())) continue;
    seen.append(token->extension());
    extensions.emplace_back(token->extension().toStdString());
  }
  if (refused && _context.queueAlert) {
    zd::AlertInstance alert;
    alert.title = hxc::String("\"tex\" cannot be ignored");
    alert.text = hxc::String("Included LaTeX documents are always loaded into the project outline, so \"tex\" was left out of the ignored extensions.");
    _context.queueAlert(alert);
  }
  _context.settings->replaceIgnoredDocumentExtensionsWith(extensions);
  // The field shows the stored list again, in its clean form (each once, no "tex").
  _ignoredDocumentExtensionsTokenField->reloadTokens(seen);
}

ZDOSXPreferencesSidebarPane::ZDOSXPreferencesSidebarPane(int64_t tag, ZDOSXPreferencesContext const& context)
    : ZDOSXPreferencesSetPane(context) {
  _view = new ZDOSXPreferencesSidebarPaneView(hxc::Rect(0, 0, width(), 350), context);
  initWithTag(tag);
}

ZDOSXPreferencesSidebarPane::~ZDOSXPreferencesSidebarPane() { delete _view.data(); }

QImage ZDOSXPreferencesSidebarPane::paneIcon() const {
  return zdPrefsArtworkIcon(zd::ArtworkManager::globalManager()->prefsSidebarPane());
}

void ZDOSXPreferencesSidebarPane::updateFromSettings() {
  if (_view) _view->updateFromSettings();
}
