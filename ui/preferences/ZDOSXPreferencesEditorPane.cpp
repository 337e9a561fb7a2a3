/*
 * Turns controls into settings changes and settings back into controls for the two tabs of the
 * editor preferences. The editing aids tab hands getter and setter pairs to its base class, while
 * the look and feel tab wires its pop-ups by hand: an action maps the selected index to a value
 * and stores it, and updateFromSettings reads the settings to select entries and redraw the
 * sample. Index lists kept beside the font pop-ups tie a position to a stored value. Both tab
 * constructors create their controls, add the rows, call finishRows and then load the settings, in
 * that order. The pane builds both tabs first, because its own height comes from theirs.
 */
#include "ui/preferences/ZDOSXPreferencesEditorPane.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <cmath>

#include "common/core/Streams.h"
#include "core/editor/EditorTheme.h"
#include "core/editor/HighlighterTypes.h"
#include "core/libraries/SnippetHotkey.h"
#include "core/settings/Settings.h"
#include "platform/appkit/StringBridge.h"
#include "ui/editor/ZDTextFormatting.h"
#include "ui/kit/utilities/ZDStringExtensions.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/resources/ZDLocalisationManager.h"
#include "ui/shared/ZDOSXGlobals.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

namespace {

// Looked up on every call and not kept, so title() asks the manager again each time it runs.
ZDLocalisationManager& zdEditorStrings() { return *ZDLocalisationManager::defaultManager(); }

// The background the preview draws its sample on: the theme's own, white when it has none.
QColor zdEditorPreviewBackground(std::shared_ptr<zd::EditorTheme> const& theme) {
  // A theme, its scheme or the scheme's background may each be null; the null is carried down the
  // chain and ends as white, so the preview can be painted before a theme is available. The
  // components are fractions from 0 to 1, as fromRgbF expects: 1, 1, 0 gives yellow.
  auto const scheme = theme ? theme->colourScheme() : nullptr;
  auto const colour = scheme ? scheme->backgroundColour() : nullptr;
  return colour ? QColor::fromRgbF(static_cast<float>(colour->red()), static_cast<float>(colour->green()),
                                   static_cast<float>(colour->blue()))
                : QColor(Qt::white);
}

// A form row: a label 220 wide, then the value.
ZDOSXTessellation* zdEditorFormRow(QString const& label, zdui::appkit::View* value) {
  auto* row = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), 1);
  auto* title = new ZDOSXPreferenceNormalLabel(label);
  title->setHorizontalAlignment(zd::ui::kAlignRight);
  title->setVerticalAlignment(1);
  auto valueTile = std::make_shared<ZDOSXTile>(hxc::Size(300, 0), ZDEdgeInsets{}, value);
  // Label first, value second. The value tile is 300 wide, the same width the pop-ups of the look
  // and feel tab are created with, so the values of all rows start and end at the same place.
  row->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(220, 0), ZDEdgeInsets{0, 0, 0, 10}, title), valueTile});
  return row;
}

} // namespace

// ---- Editing aids ----

ZDOSXPreferencesEditingAidsTabView::ZDOSXPreferencesEditingAidsTabView(hxc::Rect const& frame, ZDOSXPreferencesContext const& context)
    : ZDOSXPreferencesBoundView(frame, context) {
  // Every control here is bound by a getter and a setter that take the settings as a parameter, so
  // the lambdas hold no pointer to this view. A new option needs its binding, and then a row
  // further down.
  auto& s = zdEditorStrings();
  using zd::Settings;
  _showLineNumbersCheckbox = bindCheckbox(zdui::appkit::toQString(s.showLineNumbersInEditor()), [](Settings const& st) { return st.showLineNumbersInEditor(); },
                                          [](Settings& st, bool on) { st.setShowLineNumbersInEditor(on); });
  _autoCompleteCheckbox = bindCheckbox(zdui::appkit::toQString(s.autoCompletion()), [](Settings const& st) { return st.autoComplete(); },
                                       [](Settings& st, bool on) { st.setAutoComplete(on); });
  _autoIndentCheckbox = bindCheckbox(zdui::appkit::toQString(s.autoIndent()), [](Settings const& st) { return st.autoIndent(); },
                                     [](Settings& st, bool on) { st.setAutoIndent(on); });
  _autoMatchBeginWithEndCheckbox = bindCheckbox(zdui::appkit::toQString(s.autoMatchBeginWithEnd()), [](Settings const& st) { return st.autoMatchBeginWithEnd(); },
                                                [](Settings& st, bool on) { st.setAutoMatchBeginWithEnd(on); });
  // The pop-up is typed by the enum: one function supplies the choices in display order, another
  // names a choice, and the getter and setter work with enum values. No position in the list is
  // stored, so the order of the choices can change without altering saved settings.
  _editorIndentSizePopupButton = bindChoices<zd::EZDEditorIndentSize>(
      zd::ZDEditorIndentSizeChoices(), [](auto v) { return zdui::appkit::toQString(zd::ZDEditorIndentSizeDescription(v)); },
      [](Settings const& st) { return st.editorIndentSize(); }, [](Settings& st, auto v) { st.setEditorIndentSize(v); });
  _editorWrapModePopupButton = bindChoices<zd::EZDEditorWrapMode>(
      zd::ZDEditorWrapModeChoices(), [](auto v) { return zdui::appkit::toQString(zd::ZDEditorWrapModeDescription(v)); },
      [](Settings const& st) { return st.editorWrapMode(); }, [](Settings& st, auto v) { st.setEditorWrapMode(v); });
  _hangingIndentSizePopupButton = bindChoices<zd::EZDHangingIndentSize>(
      zd::ZDHangingIndentSizeChoices(), [](auto v) { return zdui::appkit::toQString(zd::ZDHangingIndentSizeDescription(v)); },
      [](Settings const& st) { return st.hangingIndentSize(); }, [](Settings& st, auto v) { st.setHangingIndentSize(v); });
  // The description function takes an integer, unlike those of the other three pop-ups, hence the
  // cast from the enum.
  _snippetsBaseHotkeyPopupButton = bindChoices<zd::EZDSnippetBaseHotkey>(
      zd::ZDSnippetBaseHotkeys(), [](auto v) { return zdui::appkit::toQString(zd::ZDSnippetBaseHotkeyDescription(static_cast<int64_t>(v))); },
      [](Settings const& st) { return st.osxSnippetsBaseHotkey(); }, [](Settings& st, auto v) { st.setOsxSnippetsBaseHotkey(v); });
  // The visible title of a pop-up belongs to the item view around it, so the control needs a name
  // of its own for screen readers. The checkboxes carry their titles themselves.
  _editorIndentSizePopupButton->setAccessibilityTitle(zdui::appkit::toQString(s.editorIndentSize()));
  _editorWrapModePopupButton->setAccessibilityTitle(zdui::appkit::toQString(s.editorWrapMode()));
  _hangingIndentSizePopupButton->setAccessibilityTitle(zdui::appkit::toQString(s.hangingIndentSize()));
  _snippetsBaseHotkeyPopupButton->setAccessibilityTitle(zdui::appkit::toQString(s.snippetsBaseHotkey()));
  // The hanging indent applies only to the soft wrap with hanging indent.
  addReload([this] {
    // Another wrap mode greys out the pop-up but leaves the stored indent size alone, so the
    // earlier choice is back when the hanging wrap is selected again.
    _hangingIndentSizePopupButton->comboBox()->setEnabled(_context.settings->editorWrapMode() == zd::EditorWrapModeHangingIndentSoftWrap);
  });

  _hangingIndentItemView = item(_hangingIndentSizePopupButton, zdui::appkit::toQString(s.hangingIndentSize()), zdui::appkit::toQString(s.hangingIndentSizeDetail()));
  addSpacer(10);
  // A checkbox already shows its title, so its item gets an empty one and just the detail text;
  // the pop-up rows below pass both. Rows appear in the order they are added.
  addRow(40, item(_showLineNumbersCheckbox, QString(), zdui::appkit::toQString(s.showLineNumbersInEditorDetail())));
  addRow(40, item(_autoCompleteCheckbox, QString(), zdui::appkit::toQString(s.autoCompletionDetail())));
  addRow(40, item(_autoIndentCheckbox, QString(), zdui::appkit::toQString(s.autoIndentDetail())));
  addRow(40, item(_autoMatchBeginWithEndCheckbox, QString(), zdui::appkit::toQString(s.autoMatchBeginWithEndDetail())));
  addRow(50, item(_editorIndentSizePopupButton, zdui::appkit::toQString(s.editorIndentSize()), zdui::appkit::toQString(s.editorIndentSizeDetail())));
  addRow(50, item(_editorWrapModePopupButton, zdui::appkit::toQString(s.editorWrapMode()), zdui::appkit::toQString(s.editorWrapModeDetail())));
  addRow(50, _hangingIndentItemView);
  addRow(50, item(_snippetsBaseHotkeyPopupButton, zdui::appkit::toQString(s.snippetsBaseHotkey()), zdui::appkit::toQString(s.snippetsBaseHotkeyDetail())));
  finishRows();
  // Runs last because it needs the controls and the reload step to exist. Inside a constructor the
  // call reaches this class's version, even when a derived class overrides it.
  updateFromSettings();
}

// Adds nothing to the base class: what this tab shows is covered by the bindings and the reload
// step set up in the constructor.
void ZDOSXPreferencesEditingAidsTabView::updateFromSettings() { ZDOSXPreferencesBoundView::updateFromSettings(); }

// ---- Look and feel ----

ZDOSXPreferencesEditorLookNFeelTabView::ZDOSXPreferencesEditorLookNFeelTabView(hxc::Rect const& frame, ZDOSXPreferencesContext const& context)
    : ZDOSXPreferencesBoundView(frame, context) {
  auto& s = zdEditorStrings();
  // The actions capture this guarded pointer, which becomes null when the view is destroyed, so an
  // action that runs late returns without touching freed memory.
  QPointer<ZDOSXPreferencesEditorLookNFeelTabView> weak(this);
  _themesSelectionPopup = new ZDOSXPreferencePopUpButton(hxc::Rect(0, 0, 300, 30));
  QStringList themes;
  // The titles are appended in type order, so the pop-up index is the theme type: entry 3 is type
  // 3. The action below and updateFromSettings both rely on this, and both repeat the limit of 7;
  // a further theme means changing all three places.
  for (int64_t type = 0; type <= 7; ++type) themes.append(zdui::appkit::toQString(zd::EditorTheme::themeNameForType(type)));
  _themesSelectionPopup->setChoices(themes);
  _themesSelectionPopup->setAccessibilityTitle(zdui::appkit::toQString(s.editorTheme()));
  _themesSelectionPopup->setAction([weak] {
    if (!weak) return;
    int const type = weak->_themesSelectionPopup->selectedIndex();
    // An index outside 0 to 7, such as -1 for no selection, stores nothing.
    if (type >= 0 && type <= 7) weak->_context.settings->setEditorThemeType(zd::ZDEditorThemeTypeFromInteger(type));
  });
  // The dash is a placeholder until updateFromSettings, at the end of this constructor, writes the
  // real summary.
  _currentFontSummary = new ZDOSXPreferenceSmallHeadingLabel(QStringLiteral("-"));
  _currentFontSummary->setVerticalAlignment(1);
  _fontNameSelectionPopup = new ZDOSXPreferencePopUpButton(hxc::Rect(0, 0, 300, 22));
  _fontNameSelectionPopup->setAccessibilityTitle(zdui::appkit::toQString(s.fontName()));
  _fontNameSelectionPopup->setAction([weak] {
    if (!weak) return;
    int const index = weak->_fontNameSelectionPopup->selectedIndex();
    // The index is looked up in _fontNameEntries and not in the titles. An empty entry belongs to
    // a stored font that is not on offer; choosing it leaves the setting as it is.
    if (index >= 0 && index < weak->_fontNameEntries.size() && !weak->_fontNameEntries[index].isEmpty()) {
      weak->_context.settings->setFontName(hxc::String(weak->_fontNameEntries[index].toStdString()));
    }
  });
  _fontSizeSelectionPopup = new ZDOSXPreferencePopUpButton(hxc::Rect(0, 0, 300, 22));
  _fontSizeSelectionPopup->setAccessibilityTitle(zdui::appkit::toQString(s.fontSize()));
  _fontSizeSelectionPopup->setAction([weak] {
    if (!weak) return;
    int const index = weak->_fontSizeSelectionPopup->selectedIndex();
    if (index >= 0 && index < weak->_fontSizeEntries.size() && !weak->_fontSizeEntries[index].isEmpty()) {
      // The entry text is the size itself, so it is parsed back into a number: "12" stores 12
      // points.
      weak->_context.settings->setFontPointSize(weak->_fontSizeEntries[index].toLongLong());
    }
  });
  _fontPanelButton = new ZDOSXPreferenceButton(zd::ui::stringByAppendingEllipsis(zdui::appkit::toQString(s.chooseACustomFont())));
  _fontPanelButton->setAction([weak] {
    if (weak) weak->fontPanelButtonPressed();
  });
  // The three controls for a new font stand one above the other in a single form row. Three tiles
  // of 24 make 72, which fits the row of 78 added below; a fourth control needs a higher row.
  auto* fontColumn = new ZDOSXTessellation(hxc::Rect(0, 0, 300, 70), 2);
  fontColumn->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(0, 24), ZDEdgeInsets{1, 0, 1, 0}, _fontNameSelectionPopup),
                            std::make_shared<ZDOSXTile>(hxc::Size(0, 24), ZDEdgeInsets{1, 0, 1, 0}, _fontSizeSelectionPopup),
                            std::make_shared<ZDOSXTile>(hxc::Size(0, 24), ZDEdgeInsets{1, 0, 1, 0}, _fontPanelButton)});
  auto* previewHost = new ZDOSXPreferenceWidgetHost(hxc::Rect(0, 0, 100, 100), new QTextEdit());
  // The host was given a QTextEdit on the line above, which is what makes this static cast valid.
  // Passing it another widget type means changing the cast as well.
  _themePreview = static_cast<QTextEdit*>(previewHost->hostedWidget());
  _themePreview->setReadOnly(true);
  _themePreview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  addSpacer(10);
  addTile(std::make_shared<ZDOSXPreferenceHeadingTile>(zdui::appkit::toQString(s.theme())));
  addSpacer(5);
  addRow(30, zdEditorFormRow(zdui::appkit::toQString(s.selectATheme()), _themesSelectionPopup));
  addTile(std::make_shared<ZDOSXPreferenceHeadingTile>(zdui::appkit::toQString(s.font())));
  addSpacer(5);
  addRow(30, zdEditorFormRow(zdui::appkit::toQString(s.currentFont()), _currentFontSummary));
  addRow(78, zdEditorFormRow(zdui::appkit::toQString(s.selectANewFont()), fontColumn));
  addTile(std::make_shared<ZDOSXPreferenceHeadingTile>(zdui::appkit::toQString(s.preview())));
  addSpacer(5);
  auto previewTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 80), ZDEdgeInsets{0, 10, 10, 10}, previewHost);
  addTile(previewTile);
  finishRows();
  // The same tile object that was added above is named here, which is why it is kept in a
  // variable. Its minimum stays in step with the height of 80 it was built with.
  contentView()->designateTileAsMainTile(previewTile, hxc::Size(0, 80));
  updateFromSettings();
}

// The font dialog is created without a parent, so no other widget deletes it. If it was never
// opened, the pointer is null and the delete does nothing.
ZDOSXPreferencesEditorLookNFeelTabView::~ZDOSXPreferencesEditorLookNFeelTabView() { delete _fontPanel.data(); }

// Describes the font to ask for, which need not be installed. The monospace hint and the fixed
// pitch steer Qt's choice of a substitute, so code keeps its columns when the family is missing.
QFont ZDOSXPreferencesEditorLookNFeelTabView::storedFont() const {
  QFont font(zdui::appkit::toQString(_context.settings->fontName()));
  font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
  font.setFixedPitch(true);
  // Qt refuses point sizes of zero or less, so a stored 0 or negative size is raised to 1 here.
  // The setting itself is not changed.
  font.setPointSizeF(static_cast<double>(std::max<int64_t>(1, _context.settings->fontPointSize())));
  return font;
}

// QFont::family would return the name that was requested; QFontInfo returns the family matched to
// it, which is what the summary needs to spot a substitute.
QString ZDOSXPreferencesEditorLookNFeelTabView::familyInUse() const { return QFontInfo(storedFont()).family(); }

// Brings the whole tab in line with the settings: theme selection, sample, both font pop-ups and
// the summary. It writes no setting itself.
void ZDOSXPreferencesEditorLookNFeelTabView::updateFromSettings() {
  auto const& settings = *_context.settings;
  int64_t const type = static_cast<int64_t>(settings.editorThemeType());
  // A type outside the eight listed themes has no entry, so the selection is left where it was.
  if (type >= 0 && type <= 7) _themesSelectionPopup->selectIndex(static_cast<int>(type));
  // The sample as the editor highlights it: every syntax class in the theme's colours and fonts.
  auto const theme = _context.settings->resolvedEditorTheme();
  // Works on a copy of the current palette and replaces just the Base role, which a text edit uses
  // as its background; the other colours survive.
  QPalette palette = _themePreview->palette();
  palette.setColor(QPalette::Base, zdEditorPreviewBackground(theme));
  _themePreview->setPalette(palette);
  _themePreview->setFont(storedFont());
  zd::editorThemeSampler(theme).applyToDocument(_themePreview->document());
  updateFontSizePopup();
  updateTypefacePopup();
  QString const name = zdui::appkit::toQString(settings.fontName());
  QString summary = QStringLiteral("%1 (%2 pt)").arg(name).arg(settings.fontPointSize());
  QString const used = familyInUse();
  // Adds the drawn family when it differs from the stored one. With Alpha stored at 12 points and
  // Beta drawn, the label reads "Alpha (12 pt), shown in Beta". Case is ignored, so "alpha" for
  // "Alpha" does not count as a substitute.
  if (used.compare(name, Qt::CaseInsensitive) != 0) {
    summary += QStringLiteral(", shown in %1").arg(used);
  }
  _currentFontSummary->setText(summary);
}

// Builds the titles and entries as two parallel lists, then refills the pop-up if they differ from
// what it holds. The lists must stay equal in length, because the action uses the pop-up index to
// read an entry.
void ZDOSXPreferencesEditorLookNFeelTabView::updateTypefacePopup() {
  QString const stored = zdui::appkit::toQString(_context.settings->fontName());
  QStringList titles;
  QStringList entries;
  int selected = -1;
  for (QString const& font : ZDOSXGlobals::editorFonts()) {
    if (font == QStringLiteral("-")) continue; // separators are not entries of a combo box
    // Only the fonts this machine has; the desktop's own monospaced font always answers.
    if (font != QStringLiteral("Monospace") && !QFontDatabase::hasFamily(font)) continue;
    // The position is taken before the append and counts offered fonts alone. With A, a separator,
    // B and C listed and A not installed, B is at 0 and C at 1.
    if (font == stored) selected = static_cast<int>(titles.size());
    titles.append(font);
    entries.append(font);
  }
  // The stored font is still shown when it is not on offer. With two fonts offered it becomes
  // title 2, paired with an empty entry so that choosing it stores nothing.
  if (selected < 0 && !stored.isEmpty()) {
    selected = static_cast<int>(titles.size());
    titles.append(stored);
    entries.append(QString());
  }
  // Reads back the titles now in the combo box. The entries alone cannot show that one unlisted
  // font has replaced another, since both have an empty entry.
  QStringList shown;
  for (int i = 0; i < _fontNameSelectionPopup->comboBox()->count(); ++i) {
    shown.append(_fontNameSelectionPopup->comboBox()->itemText(i));
  }
  // The titles too: a stored font that is not offered stands last with no entry of its own.
  if (entries != _fontNameEntries || titles != shown) {
    // The entries are replaced before the choices, so code that runs while the box is refilled
    // already sees the new list. An unchanged list skips the refill.
    _fontNameEntries = entries;
    _fontNameSelectionPopup->setChoices(titles);
  }
  // With no stored name and no match, selected is still -1 and the pop-up keeps its selection.
  if (selected >= 0) _fontNameSelectionPopup->selectIndex(selected);
}

void ZDOSXPreferencesEditorLookNFeelTabView::updateFontSizePopup() {
  QString const current = QString::number(_context.settings->fontPointSize());
  QStringList titles = ZDOSXGlobals::editorFontSizes();
  QStringList entries = titles;
  int selected = static_cast<int>(titles.indexOf(current));
  // A size missing from the list gets a title in last place with an empty entry. For a list of 10
  // and 12 and a current size of 13, selected is 2 and entry 2 is empty, which the action ignores.
  if (selected < 0) {
    selected = static_cast<int>(titles.size());
    titles.append(current);
    entries.append(QString());
  }
  if (entries != _fontSizeEntries) {
    _fontSizeEntries = entries;
    _fontSizeSelectionPopup->setChoices(titles);
  }
  _fontSizeSelectionPopup->selectIndex(selected);
}

void ZDOSXPreferencesEditorLookNFeelTabView::fontPanelButtonPressed() {
  // The dialog is made on the first press and reused after that. Connecting inside this branch
  // keeps it to one handler per dialog, however often the button is pressed.
  if (!_fontPanel) {
    _fontPanel = new QFontDialog();
    _fontPanel->setOption(QFontDialog::MonospacedFonts, true);
    QPointer<ZDOSXPreferencesEditorLookNFeelTabView> weak(this);
    // The dialog is the context object, so the connection ends with it; the guarded pointer covers
    // the view being destroyed first.
    QObject::connect(_fontPanel, &QFontDialog::currentFontChanged, _fontPanel, [weak](QFont const& font) {
      if (weak) weak->fontSelectedInFontPanel(font);
    });
  }
  _fontPanel->setCurrentFont(storedFont());
  _fontPanel->show(); // not modal: the preview follows the choice
  _fontPanel->raise();
}

// Family and size are stored independently, so a font that lacks a usable value for one still
// updates the other.
void ZDOSXPreferencesEditorLookNFeelTabView::fontSelectedInFontPanel(QFont const& font) {
  if (!font.family().isEmpty()) _context.settings->setFontName(hxc::String(font.family().toStdString()));
  // Whole points, cut toward zero: 13.5 points is stored as 13.
  auto const points = static_cast<int64_t>(std::trunc(font.pointSizeF()));
  // A font sized in pixels reports -1 points, and 0.5 is cut to 0; both leave the stored size
  // unchanged.
  if (points > 0) _context.settings->setFontPointSize(points);
}

void ZDOSXPreferencesEditorLookNFeelTabView::closeFontPanelIfShowing() {
  // Hidden and not deleted, so the next press of the button shows the same dialog again.
  if (_fontPanel && _fontPanel->isVisible()) _fontPanel->hide();
}

// ---- The pane ----

ZDOSXPreferencesEditorPane::ZDOSXPreferencesEditorPane(int64_t tag, ZDOSXPreferencesContext const& context) : ZDOSXPreferencesSetPane(context) {
  // Created before initWithTag, so pane() already has a view to return during that call.
  _pane = new ZDOSXMultipaneViewPane(hxc::Rect(0, 0, width(), 550));
  initWithTag(tag);
  auto& s = zdEditorStrings();
  _editorAidsTab = std::make_unique<ZDOSXPreferencesEditingAidsTab>(1, context, zdui::appkit::toQString(s.editingAids()), 550);
  _lookNFeelTab = std::make_unique<ZDOSXPreferencesEditorLookNFeelTab>(2, context, zdui::appkit::toQString(s.editorLookNFeel()), 550);
  hxc::Rect frame = _pane->frame();
  // The tabs are asked for 550, but the height of their finished views counts. Views of 600 and
  // 520 give a pane of 600 and a tab view of 594, so the taller tab fits.
  frame.size.height = std::max(_editorAidsTab->view()->frame().size.height, _lookNFeelTab->view()->frame().size.height);
  _pane->setFrame(frame);
  _tabView = new ZDOSXTabView(hxc::Rect(0, 0, frame.size.width, frame.size.height - 6), true, 0);
  _tabView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  // The order here sets the tab index, which starts at 0, while the tags given to the tabs above
  // are 1 and 2. Index 0, the editing aids, is selected at the start.
  _tabView->setTabs({new ZDOSXTabViewTab(_editorAidsTab->view(), _editorAidsTab->title(), QImage(), QString()),
                     new ZDOSXTabViewTab(_lookNFeelTab->view(), _lookNFeelTab->title(), QImage(), QString())});
  _tabView->setCurrentTabIndex(0);
  _pane->addSubview(_tabView);
}

// The guarded pointer is null if the pane has already been destroyed elsewhere, which prevents a
// second delete. This body runs before the members are destroyed, so the pane goes before the two
// tab objects.
ZDOSXPreferencesEditorPane::~ZDOSXPreferencesEditorPane() { delete _pane.data(); }

QString ZDOSXPreferencesEditorPane::title() const { return zdui::appkit::toQString(zdEditorStrings().editor()); }

QImage ZDOSXPreferencesEditorPane::paneIcon() const { return zdPrefsArtworkIcon(zd::ArtworkManager::globalManager()->prefsEditorPane()); }

void ZDOSXPreferencesEditorPane::closeFontPanelIfShowing() {
  // Tolerates a tab or tab view that does not exist; there is then no dialog to hide.
  if (_lookNFeelTab && _lookNFeelTab->tabView()) _lookNFeelTab->tabView()->closeFontPanelIfShowing();
}
