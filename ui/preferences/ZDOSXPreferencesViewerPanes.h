// The PDF viewer pane (single-click sync from the PDF to the editor) and the Sidebar pane (the
// extensions of included documents the outline never loads, and the outline of new projects).
//
// Ignored extensions are edited in a token field, a comma, semicolon or blank ending a token.
// Each entry is made an extension token: trimmed, leading dots dropped, lower-cased; a blank
// entry makes none, and "tex" in any case is refused with a message (ignoring it would hide
// every included LaTeX file from the outline). Later duplicates are dropped.
//
// Threads: the main thread.
#pragma once

#include <optional>

#include "ui/shared/ZDOSXPreferenceControls.h"
#include "ui/shared/ZDOSXPreferencesSet.h"

class ZDOSXPreferencesPDFViewerPaneView : public ZDOSXPreferencesPaneView {
public:
  ZDOSXPreferencesPDFViewerPaneView(hxc::Rect const& frame, ZDOSXPreferencesContext const& context);
  void updateFromSettings() override;
  [[nodiscard]] ZDOSXPreferenceCheckbox* useSingleClickToSyncCheckbox() const { return _useSingleClickToSyncPDFToEditorCheckbox; }

private:
  ZDOSXPreferencesContext _context;
  ZDOSXPreferenceCheckbox* _useSingleClickToSyncPDFToEditorCheckbox;
};

class ZDOSXPreferencesPDFViewerPane : public ZDOSXPreferencesSetPane {
public:
  ZDOSXPreferencesPDFViewerPane(int64_t tag, ZDOSXPreferencesContext const& context);
  ~ZDOSXPreferencesPDFViewerPane() override;
  [[nodiscard]] QString title() const override;
  [[nodiscard]] QImage paneIcon() const override;
  [[nodiscard]] QString identifier() const override { return QStringLiteral("ZDOSXPreferencesPDFViewerPane"); }
  [[nodiscard]] ZDOSXMultipaneViewPane* pane() const override { return _view; }
  [[nodiscard]] ZDOSXPreferencesPDFViewerPaneView* view() const { return _view; }
  void updateFromSettings() override;

private:
  QPointer<ZDOSXPreferencesPDFViewerPaneView> _view;
};

// One ignored extension.
class ZDFileExtensionToken {
public:
  // The token of an entry, or none for a blank one (see above); "tex" gives a token that
  // isRefused answers true for.
  [[nodiscard]] static std::optional<ZDFileExtensionToken> withExtension(QString const& text);
  [[nodiscard]] QString const& extension() const { return _extension; }
  [[nodiscard]] bool isRefused() const { return _extension == QStringLiteral("tex"); }
  [[nodiscard]] QString description() const { return QStringLiteral("extension:%1").arg(_extension); }

private:
  explicit ZDFileExtensionToken(QString extension) : _extension(std::move(extension)) {}
  QString _extension;
};

class ZDOSXPreferencesSidebarPaneView : public ZDOSXPreferencesPaneView {
public:
  ZDOSXPreferencesSidebarPaneView(hxc::Rect const& frame, ZDOSXPreferencesContext const& context);
  ~ZDOSXPreferencesSidebarPaneView() override;
  void updateFromSettings() override;
  void updateIgnoredDocumentExtensionsTokenField();
  // Stores the field's entries as the ignored extensions (refusing "tex" with a message).
  void registerCurrentIgnoredDocumentExtensions();

  [[nodiscard]] ZDOSXPreferenceTokenField* extensionsField() const { return _ignoredDocumentExtensionsTokenField; }
  [[nodiscard]] ZDOSXPreferenceCheckbox* hideOutlineCheckbox() const { return _hideProjectOutlineForNewProjectsCheckbox; }
  [[nodiscard]] ZDOSXPreferenceCheckbox* subsectionCheckbox() const { return _listSubsectionInOutlineOfNewProjectsCheckbox; }
  [[nodiscard]] ZDOSXPreferenceCheckbox* subsubsectionCheckbox() const { return _listSubsubsectionInOutlineOfNewProjectsCheckbox; }
  [[nodiscard]] ZDOSXPreferenceCheckbox* paragraphCheckbox() const { return _listParagraphInOutlineOfNewProjectsCheckbox; }

private:
  ZDOSXPreferencesContext _context;
  ZDOSXPreferenceCheckbox* _hideProjectOutlineForNewProjectsCheckbox;
  ZDOSXPreferenceCheckbox* _listSubsectionInOutlineOfNewProjectsCheckbox;
  ZDOSXPreferenceCheckbox* _listSubsubsectionInOutlineOfNewProjectsCheckbox;
  ZDOSXPreferenceCheckbox* _listParagraphInOutlineOfNewProjectsCheckbox;
  ZDOSXPreferenceTokenField* _ignoredDocumentExtensionsTokenField;
};

class ZDOSXPreferencesSidebarPane : public ZDOSXPreferencesSetPane {
public:
  ZDOSXPreferencesSidebarPane(int64_t tag, ZDOSXPreferencesContext const& context);
  ~ZDOSXPreferencesSidebarPane() override;
  [[nodiscard]] QString title() const override { return QStringLiteral("Sidebar"); }
  [[nodiscard]] QImage paneIcon() const override;
  [[nodiscard]] QString identifier() const override { return QStringLiteral("ZDOSXPreferencesSidebarPane"); }
  [[nodiscard]] ZDOSXMultipaneViewPane* pane() const override { return _view; }
  [[nodiscard]] ZDOSXPreferencesSidebarPaneView* view() const { return _view; }
  void updateFromSettings() override;

private:
  QPointer<ZDOSXPreferencesSidebarPaneView> _view;
};
