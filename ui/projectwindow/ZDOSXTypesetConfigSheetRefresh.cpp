// The typeset configuration sheet's refresh from the project's settings, its summary, and the
// choices written back into the settings.
#include <QAbstractButton>
#include <algorithm>

#include "common/system/ServerTable.h"
#include "core/typeset/TypesetRuns.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/editor/ZDOSXPopupButton.h"
#include "ui/projectwindow/ZDOSXTypesetConfigSheet.h"
#include "ui/projectwindow/ZDOSXTypesetConfigViews.h"
#include "ui/resources/ZDLocalisationManager.h"

namespace {

// Selects the first entry whose value matches; none matching leaves the pop-up as it is.
template <typename T, typename Matches>
void zdConfigRefreshSelect(ZDOSXPopupButton* popup, std::vector<T> const& values, Matches matches) {
  // The position found here becomes the pop-up's choice index, so the values must stand in the
  // same order as the titles given to setChoices(). With values {a, b, c} and a match on c, choice
  // 2 is selected.
  for (size_t i = 0; i < values.size(); ++i) {
    if (matches(values[i])) {
      popup->setSelectedChoice(static_cast<int64_t>(i));
      return;
    }
  }
}

// The value behind the pop-up's selected entry, or null when the selection lies outside the list.
template <typename T>
T const* zdConfigRefreshChosen(ZDOSXPopupButton const* popup, std::vector<T> const& values) {
  // A list of three accepts 0 to 2; -1 and 3 both give null. The sign is tested before the cast,
  // because a negative index would turn into a huge unsigned one.
  int64_t const index = popup->selectedChoice();
  if (index < 0 || static_cast<uint64_t>(index) >= values.size()) {
    return nullptr;
  }
  // The pointer reaches into the caller's list and dangles once that list is cleared or refilled,
  // as a refresh does. Copy the value if it must last longer.
  return &values[static_cast<size_t>(index)];
}

// Counts the refreshes under way for as long as it lives.
class ZDConfigRefreshScope {
public:
  // A count and not a flag, because refreshes nest: pushConfigurationToUI() takes it from 0 to 1,
  // setupDropdownForTypesetEngineChoices() to 2 and back to 1, and the outer refresh still counts
  // as under way.
  explicit ZDConfigRefreshScope(int& depth) : _depth(depth) { ++_depth; }
  ~ZDConfigRefreshScope() { --_depth; }
  // A copied scope would lower the count a second time without having raised it.
  ZDConfigRefreshScope(ZDConfigRefreshScope const&) = delete;
  ZDConfigRefreshScope& operator=(ZDConfigRefreshScope const&) = delete;

private:
  // Refers to the sheet's own counter, which must outlive the scope.
  int& _depth;
};

} // namespace

// The order is a contract with indexCheckboxes(): run i belongs to checkbox i, both when the boxes
// are ticked from the settings and when a press is written back.
std::vector<std::shared_ptr<zd::IndexerRun>> ZDOSXTypesetConfigSheet::predefinedIndexerRuns() {
  return {zd::IndexerRun::makeindexBasedIndexForSubindex(hxc::String()),
          zd::IndexerRun::glossariesBasedIndex(),
          zd::IndexerRun::glossaries(),
          zd::IndexerRun::nomenclature(),
          zd::IndexerRun::numbers(),
          zd::IndexerRun::notation(),
          zd::IndexerRun::symbols(),
          zd::IndexerRun::acronyms()};
}

// Position 3, for instance, pairs the nomenclature box with the nomenclature run. The callers
// index predefinedIndexerRuns() with positions from this list, so a box added here without a run
// there would read past the end.
std::vector<ZDOSXTypesetConfigButton*> ZDOSXTypesetConfigSheet::indexCheckboxes() const {
  return {_indexMakeindexCheckbox, _indexGlossariesCheckbox, _glossariesCheckbox, _nomenclatureCheckbox,
          _numbersCheckbox,        _notationsCheckbox,       _symbolsCheckbox,    _acronymsCheckbox};
}

// ---- Refresh ----

void ZDOSXTypesetConfigSheet::configChanged() { pushConfigurationToUI(_settings); }

// Answers from the radio button and not from the settings, so it is current only once setLive()
// has run for them.
bool ZDOSXTypesetConfigSheet::live() const { return _internalTypesetterRadioButton->state(); }

// Both buttons are written together, which keeps exactly one of the pair on.
void ZDOSXTypesetConfigSheet::setLive(bool live) {
  _internalTypesetterRadioButton->setState(live);
  _externalTypesetterRadioButton->setState(!live);
}

// Changes what can be pressed and what the label says; which typesetter is selected stays as it
// was.
void ZDOSXTypesetConfigSheet::setLiveTypesetAvailable(bool available) {
  _internalTypesetterRadioButton->setControlEnabled(available);
  _builtinTypesetterLabel->setText(available ? _liveTypesetAvailableText : _liveTypesetUnavailableText);
}

void ZDOSXTypesetConfigSheet::pushConfigurationToUI(std::shared_ptr<zd::TypesetSettings> const& settings) {
  // The radio button stands for the sheet's controls here: while it is null, nothing below may be
  // touched.
  if (!settings || !_internalTypesetterRadioButton) {
    return;
  }
  // The refresh shows the settings and writes nothing: a pop-up whose selection it moves calls
  // its handler, which stands still meanwhile.
  ZDConfigRefreshScope const refreshing(_refreshDepth);
  auto* localisation = ZDLocalisationManager::defaultManager();
  auto const params = settings->params();
  bool const autosense = settings->autosenseRequirementsOn();
  // Must come before live() is read on the next line, since that looks at the button set here.
  setLive(params->behaviour() == zd::TypesetBehaviourLive);
  bool const isLive = live();
  // A chosen build script locks the location, format, engine, woven R, bibliography and index
  // controls. The build script pop-up itself does not depend on this, so the choice can be undone.
  bool const noScript = params->buildScript().length() == 0;

  _autoSenseCheckbox->setState(autosense);
  // In live mode the box shows the environment's setting; otherwise it is ticked for automatic
  // behaviour and clear for manual.
  _autoTypesetCheckbox->setState(params->behaviour() == zd::TypesetBehaviourLive
                                     ? _environment.alwaysAutoTypeset()
                                     : params->behaviour() == zd::TypesetBehaviourAutomatic);
  // Locked in live mode, because its handler writes automatic or manual and would take the project
  // out of live behaviour.
  _autoTypesetCheckbox->setControlEnabled(!isLive);
  _shellEscapeCheckbox->setState(params->shellEscape());
  _shellEscapeCheckbox->setControlEnabled(!autosense && !isLive);
  _hideIntermediateFilesCheckbox->setState(params->hiddenDirectory());
  _hideIntermediateFilesCheckbox->setControlEnabled(!autosense && !isLive);

  // Location.
  _currentlyDisplayedLocations.clear();
  // Live mode shows the local location whatever the settings hold. The displayed list stays empty,
  // so typesetLocationMenuSelected() finds no value behind the entry and leaves the stored
  // location alone.
  if (isLive) {
    _typesetLocationPopUpButton->setChoices({zdui::appkit::toQString(zd::TypesetLocationName(zd::TypesetLocationLocal))});
    _typesetLocationPopUpButton->setEnabled(false);
  } else {
    QStringList titles;
    for (zd::TypesetLocation location : zd::AvailableTypesettingLocations()) {
      // Value and title are added in step, also for a cloud location that is not configured;
      // leaving one out of either list would shift the entries after it.
      _currentlyDisplayedLocations.push_back(location);
      QString title = zdui::appkit::toQString(zd::TypesetLocationName(location));
      // The cloud typesetter is the deployment's; without one it is shown, not offered.
      if (location == zd::TypesetLocationCloud && !cloudTypesetterConfigured()) title += QStringLiteral(" (not configured)");
      titles.push_back(title);
    }
    _typesetLocationPopUpButton->setChoices(titles);
    // Runs after setChoices(), since the index found refers to the new entries.
    zdConfigRefreshSelect(_typesetLocationPopUpButton, _currentlyDisplayedLocations,
                          [&](zd::TypesetLocation location) { return location == params->location(); });
    _typesetLocationPopUpButton->setEnabled(!autosense && !isLive && noScript);
  }

  // Format.
  _currentlyDisplayedFormats.clear();
  QStringList formatTitles;
  // The formats on offer depend on the location, so a change of location needs this list built
  // again.
  for (zd::TypesetFormat format : zd::AvailableFormatsForLocation(params->location())) {
    // Skipped before either list grows, which keeps titles and values aligned in live mode too.
    if (isLive && format == zd::TypesetFormatContext) {
      continue;
    }
    _currentlyDisplayedFormats.push_back(format);
    formatTitles.push_back(zdui::appkit::toQString(zd::TypesetFormatDescription(format)));
  }
  _formatPopUpButton->setChoices(formatTitles);
  zdConfigRefreshSelect(_formatPopUpButton, _currentlyDisplayedFormats,
                        [&](zd::TypesetFormat format) { return format == params->format(); });
  // Live mode does not lock the format, unlike the location.
  _formatPopUpButton->setEnabled(!autosense && noScript);

  // Engine.
  if (params->format() == zd::TypesetFormatContext) {
    // ConTeXt leaves no engine to choose. The list is emptied so that the single title has no
    // engine behind it. This case is tested before live mode and so wins when both hold.
    _currentlyDisplayedEngines.clear();
    _typesetEnginePopUpButton->setChoices({QStringLiteral("ConTeXt")});
    _typesetEnginePopUpButton->setEnabled(false);
  } else if (isLive) {
    // Live mode offers two fixed engines; the other branch asks for those that suit the location,
    // format and behaviour.
    setupDropdownForTypesetEngineChoices({zd::TypesetEngineZendriTeX, zd::TypesetEngineZendriTeXUnicode}, settings);
  } else {
    setupDropdownForTypesetEngineChoices(
        zd::AvailableTypesettingEngines(params->location(), params->format(), params->behaviour()), settings);
  }

  // Woven R.
  if (isLive) {
    _wovenRFlavourPopUpButton->setChoices({zdui::appkit::toQString(localisation->none())});
    _wovenRFlavourPopUpButton->setEnabled(false);
  } else {
    // The first member tells whether the project contains woven R, the second which flavour. The
    // flag is needed because "none" and the auto-sensing entry carry the same flavour.
    _currentlyDisplayedRFlavours = {{0, zd::WovenRFlavourAutoSense},
                                    {1, zd::WovenRFlavourAutoSense},
                                    {1, zd::WovenRFlavourSweave},
                                    {1, zd::WovenRFlavourKnitr}};
    QStringList titles;
    for (auto const& [flag, flavour] : _currentlyDisplayedRFlavours) {
      titles.push_back(flag ? zdui::appkit::toQString(zd::WovenRFlavourDescription(flavour))
                            : zdui::appkit::toQString(localisation->none()));
    }
    _wovenRFlavourPopUpButton->setChoices(titles);
    _wovenRFlavourPopUpButton->setEnabled(!autosense && !isLive && noScript);
    bool const contains = params->containsWovenR();
    zdConfigRefreshSelect(_wovenRFlavourPopUpButton, _currentlyDisplayedRFlavours, [&](RFlavourChoice const& choice) {
      // With woven R on and the Knitr flavour, entry 3 matches. With it off, entry 0 matches
      // whatever flavour is still stored.
      return contains ? (choice.first != 0 && choice.second == params->wovenRFlavour()) : choice.first == 0;
    });
  }

  // Bibliography.
  _currentlyDisplayedBibEngines = {{0, zd::BibliographyEngineAutoSense}};
  QStringList bibTitles{zdui::appkit::toQString(localisation->none())};
  for (zd::BibliographyEngine engine : zd::AvailableBibliographyEngines(params->location(), params->behaviour())) {
    // Entry 0 is "none", so the first available engine stands at index 1 in both lists.
    _currentlyDisplayedBibEngines.emplace_back(1, engine);
    bibTitles.push_back(zdui::appkit::toQString(zd::BibliographyEngineName(engine)));
  }
  _bibEnginePopUpButton->setChoices(bibTitles);
  bool const needsBibliography = params->needsBibliographyCompilation();
  zdConfigRefreshSelect(_bibEnginePopUpButton, _currentlyDisplayedBibEngines, [&](BibChoice const& choice) {
    // The flag has to be tested as well: a project that needs a bibliography with an auto-sensed
    // engine would otherwise match "none", which also holds the auto-sense value.
    return needsBibliography ? (choice.first != 0 && choice.second == params->bibliographyEngine()) : choice.first == 0;
  });
  _bibEnginePopUpButton->setEnabled(!autosense && !isLive && noScript);

  // Build scripts.
  _currentlyAvailableBuildScripts = {hxc::String()};
  QStringList scriptTitles{zdui::appkit::toQString(localisation->none())};
  for (hxc::String const& name : _environment.globalBuildScripts()) {
    // A global script's name serves as both its value and its title.
    _currentlyAvailableBuildScripts.push_back(name);
    scriptTitles.push_back(zdui::appkit::toQString(name));
  }
  if (_localBuildScriptExists) {
    // The local script is shown under a localised title but stored and compared by its reserved
    // name. It is listed only when the sheet knows that the file exists, after the global scripts.
    _currentlyAvailableBuildScripts.push_back(zd::TypesetParams::localBuildScriptReservedName());
    scriptTitles.push_back(zdui::appkit::toQString(localisation->localZdbuild()));
  }
  _buildScriptPopUpButton->setChoices(scriptTitles);
  zdConfigRefreshSelect(_buildScriptPopUpButton, _currentlyAvailableBuildScripts,
                        [&](hxc::String const& name) { return name == params->buildScript(); });
  // Neither live mode nor a chosen script locks this pop-up; only auto-sensing does.
  _buildScriptPopUpButton->setEnabled(!autosense);

  // Index runs.
  auto const runs = params->indexerRuns();
  auto const boxes = indexCheckboxes();
  auto const predefined = predefinedIndexerRuns();
  for (size_t i = 0; i < boxes.size(); ++i) {
    // Compares the runs' contents, not their pointers, so an equal run held as another object
    // ticks the box. Null runs are passed over, and a run equal to none of the predefined ones
    // shows in no box.
    bool const on = std::any_of(runs.begin(), runs.end(), [&](auto const& run) { return run && *run == *predefined[i]; });
    boxes[i]->setState(on);
  }
  // Live mode is not tested here, so the index boxes stay usable in it when neither auto-sensing
  // nor a script locks them.
  for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
    (*it)->setControlEnabled(!autosense && noScript);
  }
}

void ZDOSXTypesetConfigSheet::setupDropdownForTypesetEngineChoices(std::vector<zd::TypesetEngine> const& engines,
                                                                   std::shared_ptr<zd::TypesetSettings> const& settings) {
  if (!settings) {
    return;
  }
  // Counted here as well, so the refresh is marked even when this method is not called from
  // pushConfigurationToUI().
  ZDConfigRefreshScope const refreshing(_refreshDepth);
  auto const params = settings->params();
  // An auto-sensed format names no engine ("pdf" of what?): the entries then read as LaTeX's,
  // the format nearly every such project turns out to have.
  zd::TypesetFormat const namingFormat =
      params->format() == zd::TypesetFormatAutoSense ? zd::TypesetFormatLatex : params->format();
  _currentlyDisplayedEngines.clear();
  QStringList titles;
  for (zd::TypesetEngine engine : engines) {
    _currentlyDisplayedEngines.push_back(engine);
    titles.push_back(zdui::appkit::toQString(zd::longFormatAndEngineDescription(namingFormat, engine)));
  }
  _typesetEnginePopUpButton->setChoices(titles);
  // Selects by engine value; the naming format above affects only the titles.
  zdConfigRefreshSelect(_typesetEnginePopUpButton, _currentlyDisplayedEngines,
                        [&](zd::TypesetEngine engine) { return engine == params->typesetEngine(); });
  // Reads auto-sensing and the script from the settings itself, and does not look at live mode.
  _typesetEnginePopUpButton->setEnabled(!settings->autosenseRequirementsOn() && params->buildScript().length() == 0);
}

void ZDOSXTypesetConfigSheet::updateSummary(Summary const& summary) {
  // An unchanged summary leaves the table and its rows untouched.
  if (summary == _summary) {
    return;
  }
  _summary = summary;
  // Counts the rebuilds really made; calls stopped by the comparison above do not add to it.
  ++_summaryRebuilds;
  std::vector<ZDOSXTableRowDataPtr> rows;
  for (hxc::String const& item : summary) {
    auto row = std::make_shared<ZDOSXTypesetConfigSummaryRowData>(false);
    row->setCells({std::make_shared<ZDOSXTypesetConfigSummaryCellData>(zdui::appkit::toQString(item))});
    row->setRowHeight({true, 26});
    rows.push_back(row);
  }
  // The new rows replace the root's old children before the table reloads. The root is expanded
  // last, so that the reloaded table shows them.
  auto const root = _summaryTable->rootRow();
  root->setChildRows(std::move(rows));
  _summaryTable->reloadData();
  _summaryTable->expandRow(root, true);
}

// ---- Choices ----

void ZDOSXTypesetConfigSheet::typesetterRadioButtonPressed(QObject* sender) {
  if (!acceptsChoices()) {
    return;
  }
  // The sender is the button inside the wrapper, so it is compared with button(). A sender that is
  // neither of the two changes nothing.
  bool const builtIn = sender == _internalTypesetterRadioButton->button();
  if (!builtIn && sender != _externalTypesetterRadioButton->button()) {
    return;
  }
  auto const params = _settings->params();
  bool const alwaysAuto = _environment.alwaysAutoTypeset();
  _settings->groupChanges([&] {
    if (builtIn) {
      params->setBehaviour(zd::TypesetBehaviourLive);
      // Both directions drop the build script. Pressing the external button on a project that is
      // already external therefore clears its script, but keeps its behaviour and location.
      params->setBuildScript(hxc::String());
    } else {
      params->setBuildScript(hxc::String());
      // An external typesetter does not typeset live.
      if (params->behaviour() == zd::TypesetBehaviourLive) {
        // Leaving live mode gives automatic and local when the environment always typesets by
        // itself. Otherwise it gives manual, with the cloud location in a sandbox and the local
        // one outside it.
        if (alwaysAuto) {
          params->setBehaviour(zd::TypesetBehaviourAutomatic);
          params->setLocation(zd::TypesetLocationLocal);
        } else {
          params->setBehaviour(zd::TypesetBehaviourManual);
          params->setLocation(_sandboxed ? zd::TypesetLocationCloud : zd::TypesetLocationLocal);
        }
      }
    }
    // Sets the pair inside the group, so both buttons agree with the press before the refresh
    // below derives them again from the behaviour.
    setLive(builtIn);
  });
  configChanged();
}

void ZDOSXTypesetConfigSheet::autoSenseCheckboxPressed(QObject* /*sender*/) {
  if (!acceptsChoices()) {
    return;
  }
  // Writes the setting only. The other controls are locked or released when
  // pushConfigurationToUI() next runs.
  _settings->setAutosenseRequirementsOn(_autoSenseCheckbox->state());
}

void ZDOSXTypesetConfigSheet::autoTypesetCheckboxPressed(QObject* /*sender*/) {
  if (!acceptsChoices()) {
    return;
  }
  // Knows two outcomes, automatic and manual; live behaviour is chosen through the radio buttons.
  _settings->params()->setBehaviour(_autoTypesetCheckbox->state() ? zd::TypesetBehaviourAutomatic
                                                                  : zd::TypesetBehaviourManual);
}

void ZDOSXTypesetConfigSheet::shellEscapeCheckboxPressed(QObject* /*sender*/) {
  if (!acceptsChoices()) {
    return;
  }
  _settings->params()->setShellEscape(_shellEscapeCheckbox->state());
}

void ZDOSXTypesetConfigSheet::hideIntermediateFilesCheckboxPressed(QObject* /*sender*/) {
  if (!acceptsChoices()) {
    return;
  }
  _settings->params()->setHiddenDirectory(_hideIntermediateFilesCheckbox->state());
}

void ZDOSXTypesetConfigSheet::anIndexingCheckboxPressed(QObject* sender) {
  if (!acceptsChoices()) {
    return;
  }
  auto const boxes = indexCheckboxes();
  auto const predefined = predefinedIndexerRuns();
  // The sender's position picks the run, so one press adds or removes one run. A sender that is
  // none of the boxes falls through without a change.
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i]->button() != sender) {
      continue;
    }
    if (boxes[i]->state()) {
      _settings->params()->addIndexerRun(predefined[i]);
    } else {
      _settings->params()->removeIndexerRun(predefined[i]);
    }
    return;
  }
}

// An empty server address counts as not configured. The refresh uses this to mark the title, and
// the location handler to refuse the entry.
bool ZDOSXTypesetConfigSheet::cloudTypesetterConfigured() { return hxc::TypesetServerURL().length() > 0; }

void ZDOSXTypesetConfigSheet::typesetLocationMenuSelected() {
  if (!acceptsChoices()) {
    return;
  }
  if (auto const* location = zdConfigRefreshChosen(_typesetLocationPopUpButton, _currentlyDisplayedLocations)) {
    if (*location == zd::TypesetLocationCloud && !cloudTypesetterConfigured()) {
      // Not configured: the choice goes back to where the project typesets.
      auto const current = std::find(_currentlyDisplayedLocations.begin(), _currentlyDisplayedLocations.end(),
                                      _settings->params()->location());
      // The iterator's distance from the start is the entry's index: a project location standing
      // second in the list selects choice 1. The settings are not written on this path.
      if (current != _currentlyDisplayedLocations.end()) {
        _typesetLocationPopUpButton->setSelectedChoice(current - _currentlyDisplayedLocations.begin());
      }
      return;
    }
    _settings->params()->setLocation(*location);
  }
}

void ZDOSXTypesetConfigSheet::formatMenuSelected() {
  if (!acceptsChoices()) {
    return;
  }
  if (auto const* format = zdConfigRefreshChosen(_formatPopUpButton, _currentlyDisplayedFormats)) {
    _settings->params()->setFormat(*format);
  }
}

void ZDOSXTypesetConfigSheet::typesetEngineMenuSelected() {
  if (!acceptsChoices()) {
    return;
  }
  // While the pop-up shows only ConTeXt, the engine list is empty, so choice 0 has no value behind
  // it and the stored engine stays.
  if (auto const* engine = zdConfigRefreshChosen(_typesetEnginePopUpButton, _currentlyDisplayedEngines)) {
    _settings->params()->setTypesetEngine(*engine);
  }
}

void ZDOSXTypesetConfigSheet::bibEnginePopUpMenuSelected() {
  if (!acceptsChoices()) {
    return;
  }
  auto const* chosen = zdConfigRefreshChosen(_bibEnginePopUpButton, _currentlyDisplayedBibEngines);
  if (chosen == nullptr) {
    return;
  }
  // Copied because a refresh refills the list that the pointer reaches into, while the lambda
  // below still needs the value.
  BibChoice const choice = *chosen;
  auto const params = _settings->params();
  _settings->groupChanges([&] {
    if (choice.first != 0) {
      // An engine replaces the runs with one default run; "none" empties them and stores the
      // auto-sense engine that its entry carries.
      params->setBibliographyRuns({zd::BibliographyRun::defaultBibliographyRun()});
    } else {
      params->setBibliographyRuns({});
    }
    params->setBibliographyEngine(choice.second);
  });
  // Shows the sheet again from what was just written, once the grouped changes are made.
  configChanged();
}

void ZDOSXTypesetConfigSheet::wovenRMenuSelected() {
  if (!acceptsChoices()) {
    return;
  }
  auto const* chosen = zdConfigRefreshChosen(_wovenRFlavourPopUpButton, _currentlyDisplayedRFlavours);
  if (chosen == nullptr) {
    return;
  }
  // Copied for the same reason as the bibliography choice: the list may be refilled before the
  // lambda is done.
  RFlavourChoice const choice = *chosen;
  auto const params = _settings->params();
  _settings->groupChanges([&] {
    // Choosing "none" also resets the flavour to auto-sense, so an earlier Knitr choice is not
    // kept for later.
    params->setContainsWovenR(choice.first != 0);
    params->setWovenRFlavour(choice.second);
  });
}

void ZDOSXTypesetConfigSheet::buildScriptMenuSelected() {
  if (!acceptsChoices()) {
    return;
  }
  // Entry 0 holds a default-constructed name, so "none" goes through the same call as a real
  // script.
  if (auto const* name = zdConfigRefreshChosen(_buildScriptPopUpButton, _currentlyAvailableBuildScripts)) {
    _settings->params()->setBuildScript(*name);
  }
}
