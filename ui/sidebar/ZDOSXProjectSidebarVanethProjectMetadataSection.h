// ZDOSXProjectSidebarVanethProjectMetadataSection: the top of the cloud-project view: whether the
// project is private or public, a button that opens its page on the web service, its title and
// description (the description scrolls past 150 points) and an Edit button the owner wires. It
// only shows a record; every update shows the record afresh, privacy included.
//
// Threads: the main thread.
#pragma once

#include <functional>
#include <memory>

#include "ui/kit/base/ZDOSXView.h"
#include "web/Project.h"

class QLabel;
class QPushButton;
class QScrollArea;

class ZDOSXProjectSidebarVanethProjectMetadataSection : public ZDOSXView {
public:
  // The project's web address; an empty text opens nothing.
  using URLProvider = std::function<hxc::String(std::shared_ptr<zdw::Project> const&)>;

  ZDOSXProjectSidebarVanethProjectMetadataSection(hxc::Rect const& frame, std::shared_ptr<zdw::Project> project,
                                                  URLProvider urlProvider);

  void updateProject(std::shared_ptr<zdw::Project> project);
  [[nodiscard]] QPushButton* editButton() const { return _editButton; }
  [[nodiscard]] QPushButton* webpageButton() const { return _webpageButton; }
  [[nodiscard]] QLabel* privacyLabel() const { return _privacyLabel; }
  [[nodiscard]] QLabel* titleField() const { return _titleField; }
  [[nodiscard]] QLabel* descriptionField() const { return _descriptionField; }
  [[nodiscard]] double titleHeight() const { return _titleHeight; }
  [[nodiscard]] double descriptionTileHeight() const { return _descriptionTileHeight; }
  // The fixed rows (125 points) and the title's and description's heights.
  [[nodiscard]] double requiredHeight() const { return _titleHeight + _descriptionTileHeight + 125; }
  void openWebpageButtonPressed();

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  void layOut();

  std::shared_ptr<zdw::Project> _project;
  URLProvider _urlProvider;
  QLabel* _privacyLabel;
  QPushButton* _webpageButton;
  QLabel* _titleCaption;
  QLabel* _titleField;
  QLabel* _descriptionCaption;
  QScrollArea* _descriptionFieldScrollView;
  QLabel* _descriptionField;
  QPushButton* _editButton;
  double _titleHeight = 14;
  double _descriptionTileHeight = 20;
};
