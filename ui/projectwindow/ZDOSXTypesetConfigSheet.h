// ZDOSXTypesetConfigSheet: the per-project sheet in which the user decides how the project is
// typeset: the built-in engine with live typesetting, or the traditional way (an installed TeX
// distribution, or the cloud server when the application runs sandboxed); whether the
// configuration is sensed from the sources; and the manual options (location, engine, format,
// hidden intermediate files, shell escape, bibliography engine, index runs, woven R, build
// script), with a summary tab of the configuration in force.
//
// Every choice is written into the project's zd::TypesetSettings at once (there is no Apply or
// Cancel); a choice that touches several parameters is one grouped change, so the settings'
// observers hear of it once. The sheet observes the settings and refreshes every control from
// them after each change, made here or anywhere else. A refresh only shows the settings: a
// pop-up whose selection it moves writes nothing back. A selection that lies outside its list
// (a pop-up without entries, as the location pop-up is in the live state) is ignored.
//
// ZDOSXTypesetConfigSheetPresenter: the project window's entry point: one sheet per window, made
// on first use over the project's settings and kept, begun as a sheet of the window. It is also
// the typeset bar's sheet handler: the bar's settings button begins the sheet on the bar's
// window, and the bar's summary and flags reach the sheet through it (the bar holds it weakly,
// so the window controller keeps it by shared pointer).
//
// Threads: the main thread. Ownership: the presenter (or whoever made the sheet) owns it.
#pragma once

#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "common/core/Deferred.h"
#include "common/core/String.h"
#include "core/typeset/TypesetSettings.h"
#include "core/typeset/TypesetVocabulary.h"
#include "ui/kit/windows/ZDOSXWindows.h"
#include "ui/projectwindow/ZDOSXTypesetBar.h"

class QAbstractButton;
class ZDOSXLabel;
class ZDOSXTabView;
class ZDOSXTableView;
class ZDOSXTessellation;
class ZDOSXPopupButton;

namespace zd {
class IndexerRun;
}

// What the sheet asks of the application; the standard environment asks the real services.
struct ZDOSXTypesetConfigSheetEnvironment {
  std::function<bool()> sandboxed;                               // zd::macOSSandboxEnabled
  std::function<bool()> alwaysAutoTypeset;                       // the application setting
  std::function<std::vector<hxc::String>()> globalBuildScripts;  // the names, in the manager's order
  std::function<hxc::String()> globalBuildScriptsFolder;         // zd::BuildScript::globalScriptsDirectory
  std::function<void(QUrl const&)> openURL;                      // the desktop's browser or file manager
  std::function<void()> openBundleManagerPane;                   // the preferences window
  std::function<void()> openTexDistributionPane;

  [[nodiscard]] static ZDOSXTypesetConfigSheetEnvironment standard();
};

// A platform button (radio, check box or push button) hosted in a view, calling its handler
// with the button as sender for the user's clicks only.
class ZDOSXTypesetConfigButton : public ZDOSXView {
public:
  ZDOSXTypesetConfigButton(hxc::Rect const& frame, QAbstractButton* button);
  [[nodiscard]] QAbstractButton* button() const { return _button; }
  [[nodiscard]] bool state() const;
  // Shows the state without calling the handler.
  void setState(bool on);
  [[nodiscard]] bool isControlEnabled() const;
  void setControlEnabled(bool enabled);
  void setHandler(std::function<void(QObject*)> handler) { _handler = std::move(handler); }

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  QAbstractButton* _button;
  std::function<void(QObject*)> _handler;
};

class ZDOSXTypesetConfigSheet : public ZDOSXSheet {
public:
  using Summary = std::vector<hxc::String>;
  // (flag, value): the flag is false for the "None" entry.
  using BibChoice = std::pair<int8_t, zd::BibliographyEngine>;
  using RFlavourChoice = std::pair<int8_t, zd::WovenRFlavour>;

  // The sheet over the settings, fully built, observing them and showing them; null without
  // settings.
  [[nodiscard]] static std::unique_ptr<ZDOSXTypesetConfigSheet> create(
      std::shared_ptr<zd::TypesetSettings> settings,
      ZDOSXTypesetConfigSheetEnvironment environment = ZDOSXTypesetConfigSheetEnvironment::standard());
  ~ZDOSXTypesetConfigSheet() override;

  // The content's size, which is also its minimum.
  static constexpr double kContentWidth = 700;
  static constexpr double kContentHeight = 560;
  // Resizable alone: the sheet has no title bar.
  [[nodiscard]] static uint64_t styleMaskForModernWindow() { return zdui::appkit::kWindowStyleMaskResizable; }
  [[nodiscard]] static double edgePadding() { return 10; }
  [[nodiscard]] double widthOfConfigItemsInMainView() const;
  [[nodiscard]] double widthOfConfigItemsInSubContainers() const;
  [[nodiscard]] std::shared_ptr<zd::TypesetSettings> const& settings() const { return _settings; }

  // ---- Refresh ----
  void pushConfigurationToUI(std::shared_ptr<zd::TypesetSettings> const& settings);
  void configChanged();
  [[nodiscard]] bool live() const;
  void setLive(bool live);
  void setLiveTypesetAvailable(bool available);
  [[nodiscard]] bool localBuildScriptExists() const { return _localBuildScriptExists; }
  // Read at the next refresh.
  void setLocalBuildScriptExists(bool exists) { _localBuildScriptExists = exists; }
  void setupDropdownForTypesetEngineChoices(std::vector<zd::TypesetEngine> const& engines,
                                            std::shared_ptr<zd::TypesetSettings> const& settings);
  // Rebuilds the summary table unless the summary equals the one shown.
  void updateSummary(Summary const& summary);

  // ---- Choices (sent by the controls) ----
  void typesetterRadioButtonPressed(QObject* sender);
  void autoSenseCheckboxPressed(QObject* sender);
  void autoTypesetCheckboxPressed(QObject* sender);
  void shellEscapeCheckboxPressed(QObject* sender);
  void hideIntermediateFilesCheckboxPressed(QObject* sender);
  void anIndexingCheckboxPressed(QObject* sender);
  void typesetLocationMenuSelected();
  // Whether the deployment set a cloud typesetting server; the cloud location is shown as not
  // configured, and not taken, while it has none.
  [[nodiscard]] static bool cloudTypesetterConfigured();
  void typesetEngineMenuSelected();
  void formatMenuSelected();
  void bibEnginePopUpMenuSelected();
  void wovenRMenuSelected();
  void buildScriptMenuSelected();

  // ---- Leaving the sheet ----
  void closeButtonPressed(QObject* sender);
  void jumpToBundleManagerButtonPressed(QObject* sender);
  void jumpToTexlivePreferencesButtonPressed(QObject* sender);
  void buildScriptsLearnMoreButtonPressed(QObject* sender);
  void addEditBuildScripts(QObject* sender);
  // The help page on custom typesetting.
  [[nodiscard]] static QUrl buildScriptsHelpURL();

  // ---- Parts (the window controller, tests and pictures) ----
  [[nodiscard]] ZDOSXTypesetConfigButton* internalTypesetterRadioButton() const { return _internalTypesetterRadioButton; }
  [[nodiscard]] ZDOSXTypesetConfigButton* externalTypesetterRadioButton() const { return _externalTypesetterRadioButton; }
  [[nodiscard]] ZDOSXTypesetConfigButton* autoTypesetCheckbox() const { return _autoTypesetCheckbox; }
  [[nodiscard]] ZDOSXTypesetConfigButton* autoSenseCheckbox() const { return _autoSenseCheckbox; }
  [[nodiscard]] ZDOSXTypesetConfigButton* hideIntermediateFilesCheckbox() const { return _hideIntermediateFilesCheckbox; }
  [[nodiscard]] ZDOSXTypesetConfigButton* shellEscapeCheckbox() const { return _shellEscapeCheckbox; }
  // In the grid's order: index (makeidx), index (glossaries), glossaries, nomenclature, numbers,
  // notations, symbols, acronyms.
  [[nodiscard]] std::vector<ZDOSXTypesetConfigButton*> indexCheckboxes() const;
  [[nodiscard]] ZDOSXTypesetConfigButton* closeButton() const { return _closeButton; }
  [[nodiscard]] ZDOSXPopupButton* typesetLocationPopUpButton() const { return _typesetLocationPopUpButton; }
  [[nodiscard]] ZDOSXPopupButton* typesetEnginePopUpButton() const { return _typesetEnginePopUpButton; }
  [[nodiscard]] ZDOSXPopupButton* formatPopUpButton() const { return _formatPopUpButton; }
  [[nodiscard]] ZDOSXPopupButton* bibEnginePopUpButton() const { return _bibEnginePopUpButton; }
  [[nodiscard]] ZDOSXPopupButton* wovenRFlavourPopUpButton() const { return _wovenRFlavourPopUpButton; }
  [[nodiscard]] ZDOSXPopupButton* buildScriptPopUpButton() const { return _buildScriptPopUpButton; }
  [[nodiscard]] ZDOSXLabel* builtinTypesetterLabel() const { return _builtinTypesetterLabel; }
  [[nodiscard]] ZDOSXLabel* liveLabel() const { return _liveLabel; }
  [[nodiscard]] ZDOSXTabView* manualConfigOptionsTabView() const { return _manualConfigOptionsTabView; }
  [[nodiscard]] ZDOSXTableView* summaryTable() const { return _summaryTable; }
  [[nodiscard]] ZDOSXView* typesetterChoiceView() const { return _typesetterChoiceView; }
  [[nodiscard]] Summary const& summary() const { return _summary; }
  // How many times the summary table was rebuilt.
  [[nodiscard]] uint64_t summaryRebuilds() const { return _summaryRebuilds; }
  [[nodiscard]] std::vector<zd::TypesetLocation> const& currentlyDisplayedLocations() const { return _currentlyDisplayedLocations; }
  [[nodiscard]] std::vector<zd::TypesetFormat> const& currentlyDisplayedFormats() const { return _currentlyDisplayedFormats; }
  [[nodiscard]] std::vector<zd::TypesetEngine> const& currentlyDisplayedEngines() const { return _currentlyDisplayedEngines; }
  [[nodiscard]] std::vector<BibChoice> const& currentlyDisplayedBibEngines() const { return _currentlyDisplayedBibEngines; }
  [[nodiscard]] std::vector<RFlavourChoice> const& currentlyDisplayedRFlavours() const { return _currentlyDisplayedRFlavours; }
  [[nodiscard]] std::vector<hxc::String> const& currentlyAvailableBuildScripts() const { return _currentlyAvailableBuildScripts; }
  [[nodiscard]] QString const& liveTypesetAvailableText() const { return _liveTypesetAvailableText; }
  [[nodiscard]] QString const& liveTypesetUnavailableText() const { return _liveTypesetUnavailableText; }
  [[nodiscard]] bool sandboxed() const { return _sandboxed; }

  // The predefined run behind each index check box, in indexCheckboxes' order.
  [[nodiscard]] static std::vector<std::shared_ptr<zd::IndexerRun>> predefinedIndexerRuns();

private:
  ZDOSXTypesetConfigSheet(std::shared_ptr<zd::TypesetSettings> settings, ZDOSXTypesetConfigSheetEnvironment environment);
  void build();
  void createTypesetterChoiceView();
  void createDetailedConfigView();
  void createConfigSummaryView();
  void createGeneralConfigOptionsView();
  void createBibliographyConfigOptionsView();
  void createIndexingConfigOptionsView();
  void createBuildScriptConfigOptionsView();
  void createRConfigOptionsView();

  [[nodiscard]] ZDOSXTypesetConfigButton* makeCheckbox(QString const& title, zd::ui::FontPtr const& font, hxc::Size size,
                                                       void (ZDOSXTypesetConfigSheet::*handler)(QObject*));
  [[nodiscard]] ZDOSXTypesetConfigButton* makePushButton(QString const& title, hxc::Size size,
                                                         void (ZDOSXTypesetConfigSheet::*handler)(QObject*));
  [[nodiscard]] ZDOSXPopupButton* makePopup(hxc::Size size, void (ZDOSXTypesetConfigSheet::*handler)());
  // A page's vertical tessellation filling it (and following its size).
  [[nodiscard]] ZDOSXTessellation* pageTessellation(ZDOSXView* page) const;
  // Whether a handler may act: not while a refresh shows the settings.
  [[nodiscard]] bool acceptsChoices() const { return _settings && _refreshDepth == 0; }

  std::shared_ptr<zd::TypesetSettings> _settings;
  Summary _summary;
  std::shared_ptr<hxc::Deferred> _configChangeObserverToken;
  ZDOSXTypesetConfigSheetEnvironment _environment;
  bool _sandboxed = false;
  ZDOSXTessellation* _tessellation = nullptr;
  ZDOSXLabel* _liveLabel = nullptr;
  ZDOSXView* _typesetterChoiceView = nullptr;
  ZDOSXTableView* _summaryTable = nullptr;
  ZDOSXTessellation* _detailedConfigOptionsView = nullptr;
  ZDOSXTabView* _manualConfigOptionsTabView = nullptr;
  ZDOSXView* _configSummaryView = nullptr;
  ZDOSXView* _generalConfigOptionsView = nullptr;
  ZDOSXView* _bibliographyConfigOptionsView = nullptr;
  ZDOSXView* _indexingConfigOptionsView = nullptr;
  ZDOSXView* _rConfigOptionsView = nullptr;
  ZDOSXView* _buildScriptConfigOptionsView = nullptr;
  ZDOSXPopupButton* _typesetLocationPopUpButton = nullptr;
  ZDOSXPopupButton* _typesetEnginePopUpButton = nullptr;
  ZDOSXPopupButton* _formatPopUpButton = nullptr;
  ZDOSXPopupButton* _bibEnginePopUpButton = nullptr;
  ZDOSXPopupButton* _wovenRFlavourPopUpButton = nullptr;
  ZDOSXPopupButton* _buildScriptPopUpButton = nullptr;
  ZDOSXTypesetConfigButton* _internalTypesetterRadioButton = nullptr;
  ZDOSXTypesetConfigButton* _externalTypesetterRadioButton = nullptr;
  ZDOSXTypesetConfigButton* _autoTypesetCheckbox = nullptr;
  ZDOSXTypesetConfigButton* _autoSenseCheckbox = nullptr;
  ZDOSXTypesetConfigButton* _hideIntermediateFilesCheckbox = nullptr;
  ZDOSXTypesetConfigButton* _shellEscapeCheckbox = nullptr;
  ZDOSXTypesetConfigButton* _indexMakeindexCheckbox = nullptr;
  ZDOSXTypesetConfigButton* _indexGlossariesCheckbox = nullptr;
  ZDOSXTypesetConfigButton* _glossariesCheckbox = nullptr;
  ZDOSXTypesetConfigButton* _nomenclatureCheckbox = nullptr;
  ZDOSXTypesetConfigButton* _numbersCheckbox = nullptr;
  ZDOSXTypesetConfigButton* _notationsCheckbox = nullptr;
  ZDOSXTypesetConfigButton* _symbolsCheckbox = nullptr;
  ZDOSXTypesetConfigButton* _acronymsCheckbox = nullptr;
  ZDOSXTypesetConfigButton* _closeButton = nullptr;
  QString _liveTypesetAvailableText;
  QString _liveTypesetUnavailableText;
  ZDOSXLabel* _builtinTypesetterLabel = nullptr;
  std::vector<zd::TypesetLocation> _currentlyDisplayedLocations;
  std::vector<zd::TypesetFormat> _currentlyDisplayedFormats;
  std::vector<zd::TypesetEngine> _currentlyDisplayedEngines;
  std::vector<BibChoice> _currentlyDisplayedBibEngines;
  std::vector<RFlavourChoice> _currentlyDisplayedRFlavours;
  std::vector<hxc::String> _currentlyAvailableBuildScripts;
  bool _localBuildScriptExists = false;
  int _refreshDepth = 0;
  uint64_t _summaryRebuilds = 0;
};

class ZDOSXTypesetConfigSheetPresenter : public ZDOSXTypesetBarSheetHandler {
public:
  using Completion = std::function<void(int64_t returnCode)>;

  explicit ZDOSXTypesetConfigSheetPresenter(
      ZDOSXTypesetConfigSheetEnvironment environment = ZDOSXTypesetConfigSheetEnvironment::standard())
      : _environment(std::move(environment)) {}

  // Makes the sheet over the settings on first use (a later call keeps the first sheet) and
  // begins it on the window; the completion gets -1002 (done) or -1001 (cancelled). False,
  // and the completion not called, when there are no settings, no window, or the window shows
  // a sheet already.
  bool beginSheetForWindow(QWidget* window, std::shared_ptr<zd::TypesetSettings> const& settings,
                           Completion completion);
  // Null before the first begin.
  [[nodiscard]] ZDOSXTypesetConfigSheet* sheet() const { return _sheet.get(); }
  [[nodiscard]] bool currentlyShowing() const;
  // Passed on to the sheet (kept until it exists).
  void updateSummary(ZDOSXTypesetConfigSheet::Summary const& summary);
  void setLiveTypesetAvailable(bool available);
  void setLocalBuildScriptExists(bool exists);

  // ---- The typeset bar's sheet handler ----
  // Begins the sheet over the bar's settings on the bar's window (nothing outside a window).
  void typesetBarWantsConfigurationSheet(ZDOSXTypesetBar* bar) override;
  [[nodiscard]] bool configurationSheetShowing() const override { return currentlyShowing(); }
  void typesetBarUpdateSummary(std::vector<hxc::String> const& summary) override { updateSummary(summary); }
  void typesetBarSetLocalBuildScriptExists(bool exists) override { setLocalBuildScriptExists(exists); }
  void typesetBarSetLiveTypesetAvailable(bool available) override { setLiveTypesetAvailable(available); }

private:
  ZDOSXTypesetConfigSheetEnvironment _environment;
  std::unique_ptr<ZDOSXTypesetConfigSheet> _sheet;
  ZDOSXTypesetConfigSheet::Summary _summary;
  bool _liveTypesetAvailable = true;
  bool _localBuildScriptExists = false;
};
