// The Text Search tab of the sidebar's Search pane: project-wide search for a text or a regular
// expression, with replace. The search field's menu chooses whether case is ignored and whether
// the term is a regular expression, and lists the recent searches (kept in the user defaults).
// Return or Search starts a search through the initiator; the outcome comes back from the
// core's search controller and shows as one group per file with one row per match. A click
// moves the editor to the match. Replace replaces the selected match (or the first one not yet
// replaced), Replace All every match of the outcome; a replaced match shows a tick.
//
// Editing the search text drops the outcome on show: the table empties and Replace and Replace
// All stay disabled until the next outcome. An outcome the search stopped at its result limit
// says so ("500+ results (stopped at the limit)"), and Replace All asks before it replaces the
// matches of such a partial outcome.
//
// Threads: the main thread.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <memory>

#include "common/platform/UserDefaults.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/tables/ZDOSXTableCellView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/sidebar/ZDProjectSidebarSearchCore.h"
#include "ui/sidebar/ZDProjectSidebarSupport.h"

class QMenu;
class QPushButton;
class ZDOSXAttributedLabel;
class ZDOSXImageView;
class ZDOSXLabel;
class ZDOSXPlaceholderView;

class ZDOSXProjectTextSearchSearchField : public QLineEdit {
public:
  static constexpr int kMaximumRecentSearches = 10;
  static constexpr int kIgnoreCaseMenuItemTag = 101;
  static constexpr int kRegularExpressionMenuItemTag = 102;

  // Recents go to the store under "Project Text Search Menu Recent Austosaves" (null: none kept).
  explicit ZDOSXProjectTextSearchSearchField(hxc::UserDefaults* defaults);
  [[nodiscard]] bool ignoreCase() const { return _ignoreCase; }
  [[nodiscard]] bool treatAsRegex() const { return _treatAsRegex; }
  [[nodiscard]] std::function<void(bool)> const& caseSensitivitySetter() const { return _caseSensitivitySetter; }
  void setCaseSensitivitySetter(std::function<void(bool)> setter) { _caseSensitivitySetter = std::move(setter); }
  // A fresh menu: the two switches, then the recent searches and "Clear Recent Searches".
  QMenu* searchMenu();
  // What choosing a switch of the menu does.
  void searchFieldMenuItemSelected(int tag);
  [[nodiscard]] QStringList recentSearches() const;
  void addRecentSearch(QString const& text);
  void clearRecentSearches();
  // Choosing a recent search puts it into the field and runs it.
  void setRecentSearchChosen(std::function<void()> handler) { _recentChosen = std::move(handler); }

private:
  void storeRecents(QStringList const& recents);

  hxc::UserDefaults* _defaults;
  bool _ignoreCase = true;
  bool _treatAsRegex = false;
  std::function<void(bool)> _caseSensitivitySetter;
  std::function<void()> _recentChosen;
  std::unique_ptr<QMenu> _searchMenu;
};

class ZDOSXProjectTextSearchResultsHeaderCellData : public ZDOSXTableHeaderCellData {
public:
  explicit ZDOSXProjectTextSearchResultsHeaderCellData(std::shared_ptr<zd::GlobalSearchResultSet> set);
  [[nodiscard]] std::shared_ptr<zd::GlobalSearchResultSet> const& resultSet() const { return _resultSet; }
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXProjectTextSearchResultsHeaderCellData"); }

private:
  std::shared_ptr<zd::GlobalSearchResultSet> _resultSet;
};

class ZDOSXProjectTextSearchResultsCellData : public ZDOSXTableCellData {
public:
  ZDOSXProjectTextSearchResultsCellData(std::shared_ptr<zd::GlobalSearchResult> result, QString fileName, uint64_t resultIndex);
  [[nodiscard]] std::shared_ptr<zd::GlobalSearchResult> const& result() const { return _result; }
  [[nodiscard]] QString const& fileName() const { return _fileName; }
  [[nodiscard]] uint64_t resultIndex() const { return _resultIndex; }
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXProjectTextSearchResultsCellData"); }

private:
  std::shared_ptr<zd::GlobalSearchResult> _result;
  QString _fileName;
  uint64_t _resultIndex;
};

class ZDOSXProjectTextSearchResultsCellView : public ZDOSXTableCellView {
public:
  ZDOSXProjectTextSearchResultsCellView(hxc::Rect const& frame, std::shared_ptr<ZDOSXProjectTextSearchResultsCellData> data);
  [[nodiscard]] ZDOSXTableCellDataPtr data() const override { return _data; }
  [[nodiscard]] bool ticked() const;
  [[nodiscard]] ZDOSXLabel* lineNumberField() const { return _lineNumberField; }
  [[nodiscard]] ZDOSXAttributedLabel* titleField() const { return _titleField; }

protected:
  bool acceptObjectValue(ZDOSXTableCellDataPtr const& value) override;
  void recomputeContentViewTessellation() override;

private:
  std::shared_ptr<ZDOSXProjectTextSearchResultsCellData> _data;
  ZDOSXLabel* _lineNumberField;
  ZDOSXAttributedLabel* _titleField;
  ZDOSXImageView* _tickView;
  ZDOSXTilePtr _tickViewTile;
};

class ZDOSXProjectTextSearchView : public ZDOSXView {
public:
  using Initiator = std::function<void(zd::GlobalSearchInput const&)>;
  // (title, text, answer): asks the user to confirm; the answer may come later.
  using ConfirmationPresenter = std::function<void(QString const&, QString const&, std::function<void(bool)>)>;
  static constexpr double kSingleRowHeight = 22;

  ZDOSXProjectTextSearchView(hxc::Rect const& frame, std::weak_ptr<ZDProjectSidebarJumpDelegate> jumpDelegate,
                             hxc::UserDefaults* defaults = &hxc::UserDefaults::standard());
  ~ZDOSXProjectTextSearchView() override;

  void setGlobalSearchResultOutcome(std::shared_ptr<zd::GlobalSearchOutcome> const& outcome);
  [[nodiscard]] std::shared_ptr<zd::GlobalSearchOutcome> const& outcome() const { return _outcome; }
  void focusSearchField();
  [[nodiscard]] Initiator const& globalSearchInitiator() const { return _initiator; }
  void setGlobalSearchInitiator(Initiator initiator) { _initiator = std::move(initiator); }
  [[nodiscard]] std::function<void()> const& escapeKeyHandler() const { return _escapeKeyHandler; }
  void setEscapeKeyHandler(std::function<void()> handler) { _escapeKeyHandler = std::move(handler); }
  [[nodiscard]] std::function<void(bool)> const& caseSensitivitySetter() const { return _searchField->caseSensitivitySetter(); }
  void setCaseSensitivitySetter(std::function<void(bool)> setter) { _searchField->setCaseSensitivitySetter(std::move(setter)); }
  void setConfirmationPresenter(ConfirmationPresenter presenter) { _confirmationPresenter = std::move(presenter); }

  void initiateSearch();
  void replace();
  void replaceAll();
  void searchTextDidChange();
  void updateReplaceButtons();
  // "0 results", "3 results in 2 files", or for an outcome stopped at its limit
  // "500+ results (stopped at the limit)".
  [[nodiscard]] static QString summaryText(int64_t fileCount, int64_t resultCount, bool endedEarly, int64_t limit);

  [[nodiscard]] ZDOSXProjectTextSearchSearchField* searchField() const { return _searchField; }
  [[nodiscard]] QLineEdit* replacementField() const { return _replacementField; }
  [[nodiscard]] QPushButton* searchButton() const { return _searchButton; }
  [[nodiscard]] QPushButton* replaceButton() const { return _replaceButton; }
  [[nodiscard]] QPushButton* replaceAllButton() const { return _replaceAllButton; }
  [[nodiscard]] ZDOSXTableView* table() const { return _table; }
  [[nodiscard]] ZDOSXPlaceholderView* placeholderView() const { return _placeholderView; }
  [[nodiscard]] ZDOSXTessellation* tableContainer() const { return _tableContainer; }
  [[nodiscard]] ZDOSXLabel* summaryLabel() const { return _summaryLabel; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void setupInput();
  void setupTable();
  void reloadTable();
  void clearTable();
  [[nodiscard]] QString validatedReplaceString() const;
  void replaceAllConfirmed(std::shared_ptr<zd::GlobalSearchOutcome> const& outcome, hxc::String const& replacement);

  std::weak_ptr<ZDProjectSidebarJumpDelegate> _jumpDelegate;
  ZDOSXTessellation* _contentView;
  ZDOSXView* _inputView;
  ZDOSXProjectTextSearchSearchField* _searchField;
  QLineEdit* _replacementField;
  QPushButton* _searchButton;
  QPushButton* _replaceButton;
  QPushButton* _replaceAllButton;
  ZDOSXView* _resultsContainer;
  ZDOSXPlaceholderView* _placeholderView;
  ZDOSXTessellation* _tableContainer;
  ZDOSXLabel* _summaryLabel;
  ZDOSXTableView* _table = nullptr;
  ZDOSXTableRowDataPtr _rootRow;
  std::shared_ptr<zd::GlobalSearchOutcome> _outcome;
  int64_t _searchResultCount = 0;
  Initiator _initiator;
  std::function<void()> _escapeKeyHandler;
  ConfirmationPresenter _confirmationPresenter;
  std::shared_ptr<hxc::Deferred> _appAppearanceSizeScaleObservableToken;
};
