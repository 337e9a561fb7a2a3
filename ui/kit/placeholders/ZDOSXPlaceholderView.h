// Placeholders: what a pane shows in place of content that is empty, loading or unavailable: a
// column of messages, each a title with an optional auxiliary view (an icon, a spinning progress
// indicator or a view of the caller's).
//   zd::PlaceholderMessageAppearance: alignment, arrangement (0 aux above title, 1 below, 2 aux
//     left, 3 right, others show nothing), size scale 0..3 (values outside are clamped), aux size
//     and insets.
//   ZDPlaceholderMessage: the message; only its title changes, and its observable says so.
//   ZDOSXPlaceholderMessageView: one message in a tile layout.
//   ZDOSXPlaceholderView: the column, placed so that the free space below it is twice that above.
//
// Threads: the main thread; the shared fonts and colours are made once, from any thread.
#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "common/core/Deferred.h"
#include "common/core/Observable.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"

class ZDOSXLabel;
class ZDOSXImageView;
class ZDOSXActivityView;

namespace zd {
struct PlaceholderMessageAppearance {
  int32_t horizontalTextAlignment = 2;
  int32_t arrangement = 0;
  int32_t scale = 1;
  hxc::Size auxiliaryViewSize{25, 25};
  ZDEdgeInsets auxiliaryViewEdgeInsets{};
  [[nodiscard]] static PlaceholderMessageAppearance defaultAppearance() { return {}; }
};
} // namespace zd

class ZDPlaceholderMessage {
public:
  ZDPlaceholderMessage(QString const& title, QImage const& icon, zd::PlaceholderMessageAppearance const& appearance);
  [[nodiscard]] static std::shared_ptr<ZDPlaceholderMessage> withTitle(QString const& title, zd::PlaceholderMessageAppearance const& appearance);
  [[nodiscard]] static std::shared_ptr<ZDPlaceholderMessage> withIcon(QImage const& icon, zd::PlaceholderMessageAppearance const& appearance);
  [[nodiscard]] static std::shared_ptr<ZDPlaceholderMessage> withProgressIndicatorAndTitle(QString const& title, zd::PlaceholderMessageAppearance const& appearance);
  // The message takes the view.
  [[nodiscard]] static std::shared_ptr<ZDPlaceholderMessage> withTitleAndCustomAuxView(QString const& title, zdui::appkit::View* view,
                                                                                      zd::PlaceholderMessageAppearance const& appearance);
  ~ZDPlaceholderMessage();

  [[nodiscard]] QString const& title() const { return _title; }
  // Fires the observable when the text changes (and always from a null title).
  void setTitle(QString const& title);
  [[nodiscard]] QImage const& icon() const { return _icon; }
  [[nodiscard]] zdui::appkit::View* customAuxView() const { return _customAuxView; }
  [[nodiscard]] bool usesProgressIndicator() const { return _usesProgressIndicator; }
  [[nodiscard]] zd::PlaceholderMessageAppearance appearance() const { return _appearance; }
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> observable() const { return _observable; }
  // For debugging; the word spelled as the program has always written it.
  [[nodiscard]] QString description() const { return QStringLiteral("PlacehholderMessage: '%1'").arg(_title); }

private:
  QString _title;
  QImage _icon;
  QPointer<zdui::appkit::View> _customAuxView;
  bool _usesProgressIndicator = false;
  zd::PlaceholderMessageAppearance _appearance;
  std::shared_ptr<hxc::BaseObservable<>> _observable;
};

using ZDPlaceholderMessagePtr = std::shared_ptr<ZDPlaceholderMessage>;

class ZDOSXPlaceholderMessageView : public ZDOSXTessellation {
public:
  static constexpr double titleTextEdgeInsets = 8;
  static constexpr double titleTextPadding = 4;
  static constexpr double minimumHeightOfTitleTile = 10;

  // Null for a null message.
  [[nodiscard]] static ZDOSXPlaceholderMessageView* create(hxc::Rect const& frame, ZDPlaceholderMessagePtr message);
  ~ZDOSXPlaceholderMessageView() override;

  void messageUpdated();
  [[nodiscard]] hxc::Size auxiliaryViewTileSize() const;
  [[nodiscard]] double widthOfTitleTileWithParentWidth(double width) const;
  [[nodiscard]] double heightOfTitleTileWithParentWidth(double width) const;
  [[nodiscard]] hxc::Size requiredSizeWithParentWidth(double width) const;
  void retileWithFirstLineAlignment();
  [[nodiscard]] ZDOSXLabel* titleField() const { return _titleField; }
  [[nodiscard]] ZDOSXImageView* iconView() const { return _iconView; }
  [[nodiscard]] ZDOSXActivityView* progressIndicator() const { return _progressIndicator; }
  [[nodiscard]] ZDOSXTilePtr const& auxiliaryViewTile() const { return _auxiliaryViewTile; }
  [[nodiscard]] ZDOSXTilePtr const& titleTile() const { return _titleTile; }

  // The size scale is clamped to 0..3.
  [[nodiscard]] static int32_t clampedScale(int32_t scale);
  [[nodiscard]] static zd::ui::FontPtr fontForScale(int32_t scale);
  [[nodiscard]] static zd::ui::ColourPtr colourForScale(int32_t scale);

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  ZDOSXPlaceholderMessageView(hxc::Rect const& frame, ZDPlaceholderMessagePtr message);

  ZDPlaceholderMessagePtr _message;
  ZDOSXLabel* _titleField = nullptr;
  ZDOSXActivityView* _progressIndicator = nullptr;
  ZDOSXImageView* _iconView = nullptr;
  ZDOSXTilePtr _auxiliaryViewTile;
  ZDOSXTilePtr _titleTile;
  std::shared_ptr<hxc::Deferred> _messageUpdateToken;
};

class ZDOSXPlaceholderView : public ZDOSXView {
public:
  explicit ZDOSXPlaceholderView(hxc::Rect const& frame);
  ~ZDOSXPlaceholderView() override;

  [[nodiscard]] std::vector<ZDPlaceholderMessagePtr> const& messages() const { return _messages; }
  void setMessages(std::vector<ZDPlaceholderMessagePtr> messages);
  [[nodiscard]] double interMessagePadding() const { return _interMessagePadding; }
  void setInterMessagePadding(double padding);
  [[nodiscard]] double requiredHeightOfTessellation() const;
  void redraw();
  void recomputeTileSizes();
  void updateTessellationFrame();
  [[nodiscard]] ZDOSXTessellation* tessellation() const { return _tessellation; }
  [[nodiscard]] std::vector<ZDOSXTilePtr> const& messageTiles() const { return _messageTiles; }
  // For debugging: "PlaceholderView with <n> messages: (<each message's description>, ...)".
  [[nodiscard]] QString description() const;

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  std::vector<ZDPlaceholderMessagePtr> _messages;
  ZDOSXTessellation* _tessellation;
  std::vector<ZDOSXTilePtr> _messageTiles;
  double _interMessagePadding = 25;
};
