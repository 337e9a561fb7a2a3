// The tabs of the Typesetting pane:
//   ZDOSXPreferencesTypesettingGeneralPrefsTab: behaviours, typeset issues and new-project
//     defaults, in three sub-tabs. Switching the live typesetter off for new projects is
//     explained first in a slideshow and stored only when the user confirms there.
//   ZDOSXPreferencesExternalTypesetterTab: the TeX distribution: the candidate folders, a
//     custom folder, the active distribution with its tools' presence, Biber's cache.
//     A choice is stored in the distribution manager's user defaults ("texbin") and the manager
//     selects again off the main thread; the tab shows a spinner and updates its widgets on the
//     main thread when the selection ends, alerts when the folder was rejected, and gives up
//     waiting (with an alert) after a time-out. A choice made while no distribution is active is
//     stored too. Deleting Biber's cache deletes the checked cache folder at once, without a
//     question or a message. The button that points to TeX Live and its description are the
//     catalogue's texts.
//   ZDOSXPreferencesSharedLocationsTab: the TeX, BibTeX and style search folders, one token
//     per folder (a folder that does not exist shows as plain text). Folders keep
//     their order (it decides which file of one name TeX finds); later duplicates are dropped; a
//     folder whose name holds ":" (the lists' separator) is refused with a message. In a sandbox
//     every folder of a committed list is asked about in turn (the request for access, then the
//     panel) and only the folders then granted are stored; an added folder is granted at once.
//   ZDOSXPreferencesTypesettingCloudTab: the cloud-typesetting policy (shown only in a sandbox).
//
// Threads: the main thread.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/tabs/ZDOSXTabView.h"
#include "ui/shared/ZDOSXPreferencesSet.h"

class ZDOSXNoZendriTeXSlideshow;
class ZDOSXSSBSlideshowHost;

class ZDOSXPreferencesTypesettingGeneralPrefsTabView : public ZDOSXPreferencesBoundView {
public:
  ZDOSXPreferencesTypesettingGeneralPrefsTabView(hxc::Rect const& frame, ZDOSXPreferencesContext const& context);
  [[nodiscard]] ZDOSXTabView* tabView() const { return _tabView; }
  [[nodiscard]] ZDOSXPreferencePopUpButton* postTypesetPaneBehaviourPopup() const { return _postTypesetPaneBehaviourSelectionPopup; }
  [[nodiscard]] ZDOSXPreferenceCheckbox* animateCheckbox() const { return _animateCheckbox; }
  [[nodiscard]] ZDOSXPreferencePopUpButton* indexOrderingPopup() const { return _indexOrderingSelectionPopup; }
  [[nodiscard]] ZDOSXPreferencePopUpButton* shellEscapePopup() const { return _shellEscapeSecurityPolicyPopup; }
  [[nodiscard]] ZDOSXPreferenceCheckbox* notificationCheckbox() const { return _notificationCheckbox; }
  [[nodiscard]] ZDOSXPreferenceCheckbox* errorPaneCheckbox() const { return _errorPaneCheckbox; }
  [[nodiscard]] ZDOSXPreferencePopUpButton* issueLevelPopup() const { return _typesetIssueLevelSelectionPopup; }
  [[nodiscard]] ZDOSXPreferenceCheckbox* liveTypesetterCheckbox() const { return _useLiveTypesetterByDefaultCheckbox; }
  [[nodiscard]] ZDOSXPreferenceCheckbox* autoTypesetCheckbox() const { return _autoTypesetCheckbox; }
  [[nodiscard]] ZDOSXPreferenceCheckbox* hideIntermediateFilesCheckbox() const { return _hideIntermediateFilesCheckbox; }
  // The explanation shown while the user decides, or null.
  [[nodiscard]] ZDOSXNoZendriTeXSlideshow* noZendriTeXSlideshow() const { return _noZendriTeXSlideshow.get(); }
  ~ZDOSXPreferencesTypesettingGeneralPrefsTabView() override;

private:
  void useLiveTypesetterByDefaultCheckboxPressed();

  std::unique_ptr<ZDOSXNoZendriTeXSlideshow> _noZendriTeXSlideshow;

  ZDOSXTabView* _tabView;
  ZDOSXPreferencePopUpButton* _postTypesetPaneBehaviourSelectionPopup;
  ZDOSXPreferenceCheckbox* _animateCheckbox;
  ZDOSXPreferencePopUpButton* _indexOrderingSelectionPopup;
  ZDOSXPreferencePopUpButton* _shellEscapeSecurityPolicyPopup;
  ZDOSXPreferenceCheckbox* _notificationCheckbox;
  ZDOSXPreferenceCheckbox* _errorPaneCheckbox;
  ZDOSXPreferencePopUpButton* _typesetIssueLevelSelectionPopup;
  ZDOSXPreferenceCheckbox* _useLiveTypesetterByDefaultCheckbox;
  ZDOSXPreferenceCheckbox* _autoTypesetCheckbox;
  ZDOSXPreferenceCheckbox* _hideIntermediateFilesCheckbox;
};

// One tool's presence: a tick or a bug, and the tool's name.
class ZDOSXPreferencesTypesetDistributionToolStatusView : public ZDOSXView {
public:
  explicit ZDOSXPreferencesTypesetDistributionToolStatusView(QString const& title);
  [[nodiscard]] bool isValid() const { return _isValid; }
  void setIsValid(bool valid);
  [[nodiscard]] QString const& title() const { return _title; }

private:
  QString _title;
  ZDOSXLabel* _titleLabel;
  ZDOSXImageView* _iconImageView;
  bool _isValid = true;
};

class ZDOSXPreferencesTypesetDistributionToolMatrix : public ZDOSXView {
public:
  ZDOSXPreferencesTypesetDistributionToolMatrix();
  void updateTexToolValidationLabels(std::shared_ptr<zd::TexliveDistribution> const& distribution);
  [[nodiscard]] bool allToolsPresent() const;
  [[nodiscard]] std::vector<ZDOSXPreferencesTypesetDistributionToolStatusView*> const& statusViews() const { return _statusViews; }
  // The twelve tools, in the matrix's order.
  [[nodiscard]] static QStringList const& toolNames();

private:
  std::vector<ZDOSXPreferencesTypesetDistributionToolStatusView*> _statusViews;
};

class ZDOSXPreferencesExternalTypesetterTabView : public ZDOSXPreferencesBoundView {
public:
  ZDOSXPreferencesExternalTypesetterTabView(hxc::Rect const& frame, ZDOSXPreferencesContext const& context);
  ~ZDOSXPreferencesExternalTypesetterTabView() override;
  void updateFromSettings() override;
  void updateTexToolValidationLabels();
  void updateDistributionDropdown();
  // Stores a chosen folder and has the manager select again (see above).
  void updateTexBaseDirectory(QString const& path);
  void setCustomDistributionButtonPressed();
  void deleteBiberCacheButtonPressed();
  void openDownloadTexLivePage();

  [[nodiscard]] ZDOSXPreferenceButton* downloadTexLiveButton() const { return _downloadTexLiveButton; }
  [[nodiscard]] ZDOSXPreferencePopUpButton* distributionListPopup() const { return _distributionListPopup; }
  [[nodiscard]] ZDOSXLabel* activeDistributionLabel() const { return _activeDistributionLabel; }
  [[nodiscard]] ZDOSXPreferencesTypesetDistributionToolMatrix* toolMatrix() const { return _activeDistributionHealthCheckMatrix; }
  [[nodiscard]] bool isUpdating() const { return _pendingFolder.has_value(); }
  [[nodiscard]] ZDOSXImageView* healthCheckIconView() const { return _healthCheckIconImageView; }
  // How long a selection may take before the tab stops waiting (60 s by default).
  void setSelectionTimeout(std::chrono::milliseconds timeout) { _selectionTimeout = timeout; }
  // Called on the main thread whenever the tab has shown the end of a selection (tests wait on it).
  std::function<void()> selectionShown;

private:
  [[nodiscard]] std::shared_ptr<zd::TexliveDistributionManager> manager() const;
  void selectionEnded(uint64_t generation);
  void alert(QString const& title, QString const& text);

  ZDOSXPreferenceButton* _downloadTexLiveButton;
  ZDOSXPreferenceButton* _setCustomDistributionButton;
  ZDOSXPreferenceButton* _deleteBiberCacheButton;
  ZDOSXPreferencePopUpButton* _distributionListPopup;
  QProgressBar* _activeDistributionUpdateProgressIndicator;
  ZDOSXLabel* _activeDistributionLabel;
  ZDOSXImageView* _healthCheckIconImageView;
  ZDOSXPreferencesTypesetDistributionToolMatrix* _activeDistributionHealthCheckMatrix;
  std::shared_ptr<hxc::Deferred> _token;
  std::optional<QString> _pendingFolder;
  uint64_t _generation = 0;
  std::chrono::milliseconds _selectionTimeout{60000};
  QStringList _menuFolders;
};

class ZDOSXPreferencesSharedLocationsTabView : public ZDOSXPreferencesBoundView {
public:
  ZDOSXPreferencesSharedLocationsTabView(hxc::Rect const& frame, ZDOSXPreferencesContext const& context);
  ~ZDOSXPreferencesSharedLocationsTabView() override;
  void updateFromSettings() override;
  // The list of folders a text gives, split at ",", ";", ":" and line ends (order kept, later
  // duplicates dropped); with oneFolder the text is a single folder, refused when it holds ":".
  struct ParsedLocations {
    QStringList folders;
    QStringList refused;
  };
  [[nodiscard]] static ParsedLocations parseLocations(QString const& text, bool oneFolder = false);
  // Stores the field of that list (0 TeX, 1 BibTeX, 2 styles).
  void registerChangesToField(int32_t type);
  // Appends a chosen folder to a list unless it is there or its name holds ":".
  void addLocation(int32_t type, QString const& folder);
  void addLocationButtonPressed(int32_t type);
  // In a sandbox: asks for each pending folder in turn, keeps those then granted, and stores them
  // once every one has been answered.
  void gainSSBOnSharedLocations(QStringList pending, int32_t type, QStringList granted);
  [[nodiscard]] ZDOSXSSBSlideshowHost& ssbHost() { return *_ssbHost; }
  [[nodiscard]] ZDOSXPreferenceTokenField* field(int32_t type) const { return _fields.at(static_cast<size_t>(type)); }
  [[nodiscard]] ZDOSXPreferenceButton* addButton(int32_t type) const { return _addButtons.at(static_cast<size_t>(type)); }

private:
  [[nodiscard]] hxc::String stored(int32_t type) const;
  void store(int32_t type, QStringList const& folders);
  void refuse(QStringList const& refused);

  std::vector<ZDOSXPreferenceTokenField*> _fields;
  std::vector<ZDOSXPreferenceButton*> _addButtons;
  std::unique_ptr<ZDOSXSSBSlideshowHost> _ssbHost;
};

// In a sandbox: why external typesetters cannot be used.
class ZDOSXPreferencesExternalTypesetterPlaceholderView : public ZDOSXPreferencesBoundView {
public:
  ZDOSXPreferencesExternalTypesetterPlaceholderView(hxc::Rect const& frame, ZDOSXPreferencesContext const& context);
};

class ZDOSXPreferencesTypesettingCloudTabView : public ZDOSXPreferencesBoundView {
public:
  ZDOSXPreferencesTypesettingCloudTabView(hxc::Rect const& frame, ZDOSXPreferencesContext const& context);
  [[nodiscard]] ZDOSXPreferencePopUpButton* cloudTypesetPolicyButton() const { return _cloudTypesetPolicyButton; }

private:
  ZDOSXPreferencePopUpButton* _cloudTypesetPolicyButton;
};

// A tab object over one of the views above.
template <typename View>
class ZDOSXPreferencesViewTab : public ZDOSXPreferencesSetTab {
public:
  ZDOSXPreferencesViewTab(int64_t tag, ZDOSXPreferencesContext const& context, QString title, double height)
      : ZDOSXPreferencesSetTab(context), _title(std::move(title)) {
    _view = new View(hxc::Rect(0, 0, width(), height), context);
    initWithTag(tag);
  }
  ~ZDOSXPreferencesViewTab() override { delete _view.data(); }
  [[nodiscard]] zdui::appkit::View* view() const override { return _view; }
  [[nodiscard]] View* tabView() const { return _view; }
  [[nodiscard]] QString title() const override { return _title; }
  void updateFromSettings() override {
    if (_view) _view->updateFromSettings();
  }

private:
  QString _title;
  QPointer<View> _view;
};

using ZDOSXPreferencesTypesettingGeneralPrefsTab = ZDOSXPreferencesViewTab<ZDOSXPreferencesTypesettingGeneralPrefsTabView>;
using ZDOSXPreferencesExternalTypesetterTab = ZDOSXPreferencesViewTab<ZDOSXPreferencesExternalTypesetterTabView>;
using ZDOSXPreferencesSharedLocationsTab = ZDOSXPreferencesViewTab<ZDOSXPreferencesSharedLocationsTabView>;
using ZDOSXPreferencesTypesettingCloudTab = ZDOSXPreferencesViewTab<ZDOSXPreferencesTypesettingCloudTabView>;
using ZDOSXPreferencesExternalTypesetterPlaceholderTab = ZDOSXPreferencesViewTab<ZDOSXPreferencesExternalTypesetterPlaceholderView>;
