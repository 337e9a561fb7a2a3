// The sidebar's Search pane: two tabs, "Text Search" (ZDOSXProjectTextSearchView) and "Tag
// Search". The tag search lists, as the user types, the project's navigation tags (sections,
// figures, tables, labels, citations, files, or a line of the current document) that match the
// typed letters, and moves the editor to the one chosen with the mouse or the arrow keys.
//
// Threads: the main thread.
#pragma once

#include <QLineEdit>
#include <functional>
#include <memory>

#include "core/workspace/TagSearch.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/tables/ZDOSXTableCellView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/kit/tabs/ZDOSXTabView.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/sidebar/ZDOSXProjectTextSearchView.h"

class ZDOSXImageView;
class ZDOSXLabel;
class ZDOSXPlaceholderView;

// Pairs one search match with its position in the list. A null item is allowed and gives the
// localised "unknown" title and a null icon, so code that uses item() has to test it.
class ZDOSXProjectTagSearchResultsCellData : public ZDOSXTableCellData {
public:
  ZDOSXProjectTagSearchResultsCellData(std::shared_ptr<zd::TagSearchResult> item, uint64_t resultIndex);
  [[nodiscard]] std::shared_ptr<zd::TagSearchResult> const& item() const { return _item; }
  [[nodiscard]] uint64_t resultIndex() const { return _resultIndex; }
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXProjectTagSearchResultsCellData"); }

private:
  std::shared_ptr<zd::TagSearchResult> _item;
  // Starts at 1 in each search and is used to tell the cells' accessibility labels apart, not as
  // an index into the rows.
  uint64_t _resultIndex;
};

// Draws one match as an optional icon beside a title above a detail line. The value arrives
// through acceptObjectValue() and is laid out by recomputeContentViewTessellation().
class ZDOSXProjectTagSearchResultsCellView : public ZDOSXTableCellView {
public:
  ZDOSXProjectTagSearchResultsCellView(hxc::Rect const& frame, std::shared_ptr<ZDOSXProjectTagSearchResultsCellData> data);
  [[nodiscard]] ZDOSXTableCellDataPtr data() const override { return _data; }
  [[nodiscard]] std::vector<ZDOSXLabel*> primaryLabels() const override { return {_titleField}; }
  [[nodiscard]] std::vector<ZDOSXLabel*> secondaryLabels() const override { return {_detailField}; }
  [[nodiscard]] ZDOSXLabel* titleField() const { return _titleField; }
  [[nodiscard]] ZDOSXLabel* detailField() const { return _detailField; }

protected:
  bool acceptObjectValue(ZDOSXTableCellDataPtr const& value) override;
  void recomputeContentViewTessellation() override;

private:
  // Null until a value of the right type has been accepted; a rejected value leaves the earlier
  // one in place.
  std::shared_ptr<ZDOSXProjectTagSearchResultsCellData> _data;
  ZDOSXLabel* _titleField;
  ZDOSXLabel* _detailField;
  // Null until the first value that has an icon, then kept for reuse.
  ZDOSXImageView* _iconImageView = nullptr;
  ZDOSXTessellation* _labels;
};

// The tag search tab: an input line above an area shared by a placeholder and the results table.
// After each completed fetchMatchingTags() exactly one of these two is hidden.
class ZDOSXProjectTagSearchView : public ZDOSXTessellation {
public:
  // The height given to each result row. It has to hold both of the cell's lines, each asked to be
  // at least 16 high, so 32 of the 36 are spoken for.
  static constexpr double kSingleRowHeight = 36;

  ZDOSXProjectTagSearchView(hxc::Rect const& frame, std::weak_ptr<zd::TagSearchDatabaseProvider> provider,
                            std::weak_ptr<ZDProjectSidebarJumpDelegate> jumpDelegate);
  // Runs on every change of the field's text and reads the text itself, so it can also be called
  // directly to repeat the search.
  void fetchMatchingTags();
  void updateSearchSummaryWithResultCount(int64_t count);
  void focusSearchField();
  void reloadTable();
  [[nodiscard]] std::function<void()> const& escapeKeyHandler() const { return _escapeKeyHandler; }
  // Replaces the earlier handler. An empty function is accepted, and Escape then does nothing.
  void setEscapeKeyHandler(std::function<void()> handler) { _escapeKeyHandler = std::move(handler); }

  [[nodiscard]] QLineEdit* searchField() const { return _searchField; }
  [[nodiscard]] ZDOSXTableView* table() const { return _table; }
  [[nodiscard]] ZDOSXPlaceholderView* placeholderView() const { return _placeholderView; }
  [[nodiscard]] ZDOSXTessellation* tableContainer() const { return _tableContainer; }
  [[nodiscard]] ZDOSXLabel* summaryLabel() const { return _summaryLabel; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void setupTable();

  // Locked anew for each search, so the view does not keep the provider alive; once it has
  // expired, searches leave the list as it was.
  std::weak_ptr<zd::TagSearchDatabaseProvider> _tagDatabaseProvider;
  std::weak_ptr<ZDProjectSidebarJumpDelegate> _jumpDelegate;
  ZDOSXView* _inputView;
  QLineEdit* _searchField;
  ZDOSXView* _resultsContainer;
  ZDOSXPlaceholderView* _placeholderView;
  ZDOSXTessellation* _tableContainer;
  ZDOSXLabel* _summaryLabel;
  ZDOSXTableView* _table = nullptr;
  // Created once in setupTable() and kept; a search swaps its child rows and not the root itself.
  ZDOSXTableRowDataPtr _rootRow;
  std::function<void()> _escapeKeyHandler;
  std::shared_ptr<hxc::Deferred> _appAppearanceSizeScaleObservableToken;
};

// Holds the two search tabs and switches between them. Results of the text search are passed
// straight through to its tab, whichever tab is current.
class ZDOSXProjectSidebarSearchView : public ZDOSXView {
public:
  ZDOSXProjectSidebarSearchView(hxc::Rect const& frame, std::weak_ptr<zd::TagSearchDatabaseProvider> provider,
                                std::shared_ptr<ZDProjectSidebarJumpDelegate> const& jumpDelegate,
                                hxc::UserDefaults* defaults = &hxc::UserDefaults::standard());
  void showTextSearchPaneFocusingSearchField(bool focus);
  void showTagSearchPaneFocusingSearchField(bool focus);
  void setGlobalSearchResultOutcome(std::shared_ptr<zd::GlobalSearchOutcome> const& outcome) {
    _textSearchView->setGlobalSearchResultOutcome(outcome);
  }
  [[nodiscard]] ZDOSXTabView* tabContainerView() const { return _tabContainerView; }
  [[nodiscard]] ZDOSXProjectTextSearchView* textSearchView() const { return _textSearchView; }
  [[nodiscard]] ZDOSXProjectTagSearchView* tagSearchView() const { return _tagSearchView; }
  // This index and the next mirror the order in which the constructor passes the tabs to
  // setTabs().
  [[nodiscard]] int64_t textSearchViewTabIndex() const { return 0; }
  [[nodiscard]] int64_t tagSearchViewTabIndex() const { return 1; }

private:
  std::weak_ptr<ZDProjectSidebarJumpDelegate> _jumpDelegate;
  ZDOSXTabView* _tabContainerView;
  ZDOSXProjectTextSearchView* _textSearchView;
  ZDOSXProjectTagSearchView* _tagSearchView;
};
