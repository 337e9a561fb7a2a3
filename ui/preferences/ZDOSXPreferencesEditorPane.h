// The Editor pane: two tabs, Editing Aids (line numbers, completion, indentation, wrapping,
// hanging indents, the snippet hot key) and Editor Look & Feel (the theme, the font's family and
// size with a live preview, and the desktop's font dialog).
//
// Fonts: the default editor font may not be installed; the font then falls back through
// fontconfig to a monospaced family, and the summary names the family really drawn.
//
// Threads: the main thread.
#pragma once

#include <QFontDialog>
#include <QPointer>
#include <QTextEdit>

#include "ui/kit/tabs/ZDOSXTabView.h"
#include "ui/preferences/ZDOSXPreferencesTypesettingTabs.h"
#include "ui/shared/ZDOSXPreferencesSet.h"

class ZDOSXPreferencesEditingAidsTabView : public ZDOSXPreferencesBoundView {
public:
  ZDOSXPreferencesEditingAidsTabView(hxc::Rect const& frame, ZDOSXPreferencesContext const& context);
  void updateFromSettings() override;
  [[nodiscard]] ZDOSXPreferenceCheckbox* showLineNumbersCheckbox() const { return _showLineNumbersCheckbox; }
  [[nodiscard]] ZDOSXPreferenceCheckbox* autoCompleteCheckbox() const { return _autoCompleteCheckbox; }
  [[nodiscard]] ZDOSXPreferenceCheckbox* autoIndentCheckbox() const { return _autoIndentCheckbox; }
  [[nodiscard]] ZDOSXPreferenceCheckbox* autoMatchBeginWithEndCheckbox() const { return _autoMatchBeginWithEndCheckbox; }
  [[nodiscard]] ZDOSXPreferencePopUpButton* indentSizePopup() const { return _editorIndentSizePopupButton; }
  [[nodiscard]] ZDOSXPreferencePopUpButton* wrapModePopup() const { return _editorWrapModePopupButton; }
  [[nodiscard]] ZDOSXPreferencePopUpButton* hangingIndentPopup() const { return _hangingIndentSizePopupButton; }
  [[nodiscard]] ZDOSXPreferencePopUpButton* snippetsHotkeyPopup() const { return _snippetsBaseHotkeyPopupButton; }

private:
  ZDOSXPreferenceCheckbox* _showLineNumbersCheckbox;
  ZDOSXPreferenceCheckbox* _autoCompleteCheckbox;
  ZDOSXPreferenceCheckbox* _autoIndentCheckbox;
  ZDOSXPreferenceCheckbox* _autoMatchBeginWithEndCheckbox;
  ZDOSXPreferencePopUpButton* _editorIndentSizePopupButton;
  ZDOSXPreferencePopUpButton* _editorWrapModePopupButton;
  ZDOSXPreferencePopUpButton* _hangingIndentSizePopupButton;
  ZDOSXPreferencePopUpButton* _snippetsBaseHotkeyPopupButton;
  ZDOSXPreferenceItemView* _hangingIndentItemView;
};

class ZDOSXPreferencesEditorLookNFeelTabView : public ZDOSXPreferencesBoundView {
public:
  ZDOSXPreferencesEditorLookNFeelTabView(hxc::Rect const& frame, ZDOSXPreferencesContext const& context);
  ~ZDOSXPreferencesEditorLookNFeelTabView() override;
  void updateFromSettings() override;
  void updateTypefacePopup();
  void updateFontSizePopup();
  void fontPanelButtonPressed();
  // The font the user picked in the font dialog: family and size stored.
  void fontSelectedInFontPanel(QFont const& font);
  void closeFontPanelIfShowing();
  // The family Qt really draws for the stored font name (fontconfig's fallback when the font is
  // not installed).
  [[nodiscard]] QString familyInUse() const;

  [[nodiscard]] ZDOSXPreferencePopUpButton* themesPopup() const { return _themesSelectionPopup; }
  [[nodiscard]] ZDOSXPreferencePopUpButton* fontNamePopup() const { return _fontNameSelectionPopup; }
  [[nodiscard]] ZDOSXPreferencePopUpButton* fontSizePopup() const { return _fontSizeSelectionPopup; }
  [[nodiscard]] ZDOSXLabel* currentFontSummary() const { return _currentFontSummary; }
  [[nodiscard]] QTextEdit* themePreview() const { return _themePreview; }
  [[nodiscard]] ZDOSXPreferenceButton* fontPanelButton() const { return _fontPanelButton; }
  [[nodiscard]] QFontDialog* fontPanel() const { return _fontPanel; }

private:
  [[nodiscard]] QFont storedFont() const;

  QTextEdit* _themePreview;
  ZDOSXPreferenceButton* _fontPanelButton;
  ZDOSXLabel* _currentFontSummary;
  ZDOSXPreferencePopUpButton* _themesSelectionPopup;
  ZDOSXPreferencePopUpButton* _fontNameSelectionPopup;
  ZDOSXPreferencePopUpButton* _fontSizeSelectionPopup;
  QStringList _fontNameEntries; // per pop-up index: the family, or empty (separator, no action)
  QStringList _fontSizeEntries;
  QPointer<QFontDialog> _fontPanel;
};

using ZDOSXPreferencesEditingAidsTab = ZDOSXPreferencesViewTab<ZDOSXPreferencesEditingAidsTabView>;
using ZDOSXPreferencesEditorLookNFeelTab = ZDOSXPreferencesViewTab<ZDOSXPreferencesEditorLookNFeelTabView>;

class ZDOSXPreferencesEditorPane : public ZDOSXPreferencesSetPane {
public:
  ZDOSXPreferencesEditorPane(int64_t tag, ZDOSXPreferencesContext const& context);
  ~ZDOSXPreferencesEditorPane() override;
  [[nodiscard]] QString title() const override;
  [[nodiscard]] QImage paneIcon() const override;
  [[nodiscard]] QString identifier() const override { return QStringLiteral("ZDOSXPreferencesEditorPane"); }
  [[nodiscard]] ZDOSXMultipaneViewPane* pane() const override { return _pane; }
  [[nodiscard]] ZDOSXTabView* tabView() const { return _tabView; }
  [[nodiscard]] ZDOSXPreferencesEditingAidsTab* editingAidsTab() const { return _editorAidsTab.get(); }
  [[nodiscard]] ZDOSXPreferencesEditorLookNFeelTab* lookNFeelTab() const { return _lookNFeelTab.get(); }
  void closeFontPanelIfShowing();

private:
  QPointer<ZDOSXMultipaneViewPane> _pane;
  ZDOSXTabView* _tabView = nullptr;
  std::unique_ptr<ZDOSXPreferencesEditingAidsTab> _editorAidsTab;
  std::unique_ptr<ZDOSXPreferencesEditorLookNFeelTab> _lookNFeelTab;
};
