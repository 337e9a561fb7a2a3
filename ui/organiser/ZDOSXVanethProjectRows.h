// One row of the cloud-projects table:
//   ZDOSXVanethProjectsRowData: marks the rows of that table (one project cell each, 90 high).
//   ZDOSXVanethProjectsCellData: the project, its slug ("/projects/" and the published id) and
//     its page on the web service; the filter keeps a row whose title, slug or description holds
//     the text (so a part of "/projects/" keeps every row).
//   ZDOSXVanethProjectsCellView: a lock (open for a public project) beside the title, the
//     description, the statistics line and three buttons: Open, the project's page in the
//     browser, and delete. Open and delete call the handlers the table's owner set (nothing when
//     unset).
//   ZDOSXOrganiserVanethProjectStatsView: "n File(s)", "No/1/n Collaborator(s)" and "Created
//     ..." separated by thin vertical lines (ZDOSXOrganiserVanethProjectStatsViewSeparator).
//
// Threads: the main thread.
#pragma once

#include <QPushButton>
#include <functional>
#include <memory>

#include "ui/kit/tables/ZDOSXTableCellView.h"
#include "ui/kit/tables/ZDOSXTableRowData.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"

namespace zdw {
class Project;
}
class ZDOSXImageView;
class ZDOSXLabel;
class ZDOSXPreferenceWidgetHost;

// A thin vertical line centred in a 10-point gap, padded at top and bottom.
class ZDOSXOrganiserVanethProjectStatsViewSeparator : public ZDOSXTile {
public:
  explicit ZDOSXOrganiserVanethProjectStatsViewSeparator(double verticalPadding = 5);
  [[nodiscard]] static constexpr double requiredWidth() { return 10; }
};

class ZDOSXOrganiserVanethProjectStatsView : public ZDOSXTessellation {
public:
  ZDOSXOrganiserVanethProjectStatsView(uint64_t fileCount, uint64_t collaboratorCount, int64_t creationDate);
  // Files, collaborators, creation date.
  [[nodiscard]] std::vector<ZDOSXLabel*> labels() const { return {_filesLabel, _collaboratorLabel, _creationDateLabel}; }
  [[nodiscard]] static QString filesText(uint64_t count);
  [[nodiscard]] static QString collaboratorsText(uint64_t count);
  [[nodiscard]] static QString creationText(int64_t timestamp);

private:
  ZDOSXLabel* _filesLabel;
  ZDOSXLabel* _collaboratorLabel;
  ZDOSXLabel* _creationDateLabel;
};

class ZDOSXVanethProjectsRowData : public ZDOSXTableRowData {
public:
  static constexpr double kRowHeight = 90;
  explicit ZDOSXVanethProjectsRowData(std::shared_ptr<zdw::Project> project);
};

class ZDOSXVanethProjectsCellData : public ZDOSXTableCellData {
public:
  // The project is never null.
  explicit ZDOSXVanethProjectsCellData(std::shared_ptr<zdw::Project> project);
  [[nodiscard]] std::shared_ptr<zdw::Project> const& project() const { return _project; }
  [[nodiscard]] QString const& slug() const { return _slug; }
  [[nodiscard]] QString const& url() const { return _url; }
  [[nodiscard]] bool survivesFilter(QString const& filter) const override;
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXVanethProjectsCellData"); }
  // The lock drawn for a public (open) or private project.
  [[nodiscard]] static QImage lockImage(bool open);

private:
  std::shared_ptr<zdw::Project> _project;
  QString _slug;
  QString _url;
};

class ZDOSXVanethProjectsCellView : public ZDOSXTableCellView {
public:
  explicit ZDOSXVanethProjectsCellView(hxc::Rect const& frame = hxc::Rect(0, 0, 5, 5));
  ~ZDOSXVanethProjectsCellView() override;

  [[nodiscard]] ZDOSXTableCellDataPtr data() const override { return _data; }
  [[nodiscard]] std::vector<ZDOSXLabel*> primaryLabels() const override;
  [[nodiscard]] std::vector<ZDOSXLabel*> secondaryLabels() const override;
  // "{address} title", for logs.
  [[nodiscard]] QString description() const;

  void openProjectButtonPressed();
  void slugURLButtonPressed();
  void deleteProjectButtonPressed();

  std::function<void(std::shared_ptr<zdw::Project>)> openProjectButtonHandler;
  std::function<void(std::shared_ptr<zdw::Project>)> deleteProjectButtonHandler;
  // Opens the project's page (null: the desktop's browser).
  std::function<void(QString const&)> openURLHandler;

  [[nodiscard]] ZDOSXLabel* titleField() const { return _titleField; }
  [[nodiscard]] ZDOSXLabel* descriptionField() const { return _descriptionField; }
  [[nodiscard]] ZDOSXOrganiserVanethProjectStatsView* statsView() const { return _statsView; }
  [[nodiscard]] ZDOSXImageView* iconView() const { return _iconView; }
  [[nodiscard]] QPushButton* openButton() const { return _openButton; }
  [[nodiscard]] QPushButton* webPageButton() const { return _webPageButton; }
  [[nodiscard]] QPushButton* deleteButton() const { return _deleteButton; }

protected:
  bool acceptObjectValue(ZDOSXTableCellDataPtr const& value) override;
  void recomputeContentViewTessellation() override;

private:
  std::shared_ptr<ZDOSXVanethProjectsCellData> _data;
  ZDOSXImageView* _iconView = nullptr;
  ZDOSXLabel* _titleField = nullptr;
  ZDOSXLabel* _descriptionField = nullptr;
  ZDOSXOrganiserVanethProjectStatsView* _statsView = nullptr;
  ZDOSXTessellation* _actionsTessellation = nullptr;
  ZDOSXTessellation* _textColumn = nullptr;
  QPushButton* _openButton = nullptr;
  QPushButton* _webPageButton = nullptr;
  QPushButton* _deleteButton = nullptr;
  // Active only when the project has a page (the deployment sets a web site).
  std::shared_ptr<ZDOSXTile> _webPageTile;
};
