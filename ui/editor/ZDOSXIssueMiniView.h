// ZDOSXIssueMiniViewController and ZDOSXIssueMiniView: the content of the popover that opens
// when an issue marker of the line-number ruler is clicked: the texts of that line's typeset
// issues, one per line, at most six, then "Truncated...", in one wrapped label 400 points wide
// (10 points of margin either side) in the editor theme's font.
//
// Main thread only.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "platform/appkit/Popover.h"
#include "ui/kit/base/ZDOSXView.h"

class ZDOSXLabel;

namespace zd {

class ZendriTypesetIssue;

class ZDOSXIssueMiniView : public ZDOSXView {
public:
  static constexpr double kWidth = 400;
  static constexpr int kMaximumIssues = 6;

  explicit ZDOSXIssueMiniView(std::vector<std::shared_ptr<ZendriTypesetIssue>> issues);
  [[nodiscard]] ZDOSXLabel* label() const { return _label; }
  // The popover's text for the issues.
  [[nodiscard]] static QString textForIssues(std::vector<std::shared_ptr<ZendriTypesetIssue>> const& issues);

private:
  ZDOSXLabel* _label;
};

class ZDOSXIssueMiniViewController : public QWidget, public zdui::appkit::PopoverContent {
public:
  explicit ZDOSXIssueMiniViewController(std::vector<std::shared_ptr<ZendriTypesetIssue>> issues);
  // The view, made on first use.
  [[nodiscard]] ZDOSXIssueMiniView* view();
  [[nodiscard]] hxc::Size recommendedSize() const override;
  [[nodiscard]] std::vector<std::shared_ptr<ZendriTypesetIssue>> const& issues() const { return _issues; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void loadView();

  std::vector<std::shared_ptr<ZendriTypesetIssue>> _issues;
  ZDOSXIssueMiniView* _view = nullptr;
};

} // namespace zd
