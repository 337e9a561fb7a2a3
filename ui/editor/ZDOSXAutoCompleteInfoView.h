// ZDOSXAutoCompleteInfoView: what one completion item is: its thumbnail (symbols), or its styled
// description with, for items from the project (labels, citation keys, user commands), a "Jump
// to" button that opens the place they were defined. It is the description panel of the
// completion list (no title, opaque, 150 tall) and the content of the editor's preview popover
// ("Preview", transparent, 320 x 320). Its parts are tiles along its height: title, image, a
// separator, the description, the button; the view sizes itself from the size its owner asks for.
//
// The jump goes through the workspace's link, held weakly. Main thread only.
#pragma once

#include <QTextEdit>
#include <memory>

#include "platform/appkit/Popover.h"
#include "ui/kit/popovers/ZDOSXPopover.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"

class QPushButton;
class ZDOSXImageView;
class ZDOSXLabel;

namespace zd {

class AutocompleteItem;
class DocumentWorkspaceLink;

class ZDOSXAutoCompleteInfoView : public ZDOSXView, public ZDOSXPopoverViewProtocol {
public:
  static constexpr double kMinimumWidth = 100;
  static constexpr double kMinimumHeight = 150;
  static constexpr double kHeightOfTitleTile = 40;
  static constexpr double kHeightOfDescriptionTile = 30;
  static constexpr double kHeightOfJumpToButtonTile = 30;

  ZDOSXAutoCompleteInfoView(hxc::Rect const& frame, QString const& title, bool useTransparentBackground);
  ~ZDOSXAutoCompleteInfoView() override;

  [[nodiscard]] std::shared_ptr<AutocompleteItem> item() const { return _item; }
  // Shows the item (or nothing for an empty one).
  void setItem(std::shared_ptr<AutocompleteItem> item);
  [[nodiscard]] std::shared_ptr<DocumentWorkspaceLink> jumpDelegate() const { return _jumpDelegate.lock(); }
  void setJumpDelegate(std::weak_ptr<DocumentWorkspaceLink> delegate) { _jumpDelegate = std::move(delegate); }
  [[nodiscard]] hxc::Size windowSize() const { return _windowSize; }
  void setWindowSize(hxc::Size size) { _windowSize = size; }
  [[nodiscard]] hxc::Size requiredWindowSize() const;

  [[nodiscard]] bool showTitle() const { return _titleField != nullptr; }
  [[nodiscard]] bool showImage() const;
  [[nodiscard]] bool showDescription() const { return !showImage(); }
  [[nodiscard]] bool showJumpToButton() const;
  [[nodiscard]] hxc::Size sizeOfImageTile() const;
  void relayoutPopover();
  void jumpClicked();

  [[nodiscard]] bool suppressFirstResponderWhenPopoverShows() const override { return true; }
  [[nodiscard]] bool isOpaqueInfoView() const;

  [[nodiscard]] ZDOSXTessellation* rootTessellation() const { return _rootTessellation; }
  [[nodiscard]] ZDOSXImageView* imageView() const { return _imageView; }
  [[nodiscard]] QTextEdit* descriptionTextView() const { return _descriptionFieldTextView; }
  [[nodiscard]] QPushButton* jumpToButton() const { return _jumpToButton; }
  [[nodiscard]] ZDOSXTilePtr const& imageTile() const { return _imageTile; }
  [[nodiscard]] ZDOSXTilePtr const& descriptionTile() const { return _descriptionTile; }
  [[nodiscard]] ZDOSXTilePtr const& jumpToTile() const { return _jumpToTile; }
  [[nodiscard]] ZDOSXTilePtr const& titleTile() const { return _titleTile; }

private:
  ZDOSXTessellation* _rootTessellation;
  ZDOSXLabel* _titleField = nullptr;
  ZDOSXTilePtr _titleTile;
  ZDOSXImageView* _imageView;
  ZDOSXTilePtr _imageTile;
  QTextEdit* _descriptionFieldTextView;
  ZDOSXTilePtr _descriptionTile;
  QPushButton* _jumpToButton;
  ZDOSXTilePtr _jumpToTile;
  std::weak_ptr<DocumentWorkspaceLink> _jumpDelegate;
  std::shared_ptr<AutocompleteItem> _item;
  hxc::Size _windowSize;
};

} // namespace zd
