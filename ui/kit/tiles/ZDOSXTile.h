// ZDOSXTile and ZDOSXTileWithBackingView: one slot of a tessellation (the one-axis tile layout):
// a size along the axis, edge insets, a payload view placed in the slot, an active flag, a hide
// mark the layout sets, and a priority (lower values are hidden first when space runs short).
// A tile is not a view; it owns its payload (and backing view) while the tessellation shows them.
//
// Threads: the main thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/core/Geometry.h"
#include "ui/kit/base/ZDOSXView.h"

enum ZDOSXTessellationOrientation : int32_t {
  ZDOSXTessellationOrientationHorizontal = 1,
  ZDOSXTessellationOrientationVertical = 2,
};

enum ZDOSXTilePayloadPlacement : int32_t {
  ZDOSXTilePayloadPlacementFill = 1,
  ZDOSXTilePayloadPlacementCentre = 2,
  ZDOSXTilePayloadPlacementStart = 3,
  ZDOSXTilePayloadPlacementEnd = 4,
};

class ZDOSXTile {
public:
  ZDOSXTile(hxc::Size size, ZDEdgeInsets insets, zdui::appkit::View* payload,
            int32_t placement = ZDOSXTilePayloadPlacementFill);
  virtual ~ZDOSXTile();
  ZDOSXTile(ZDOSXTile const&) = delete;
  ZDOSXTile& operator=(ZDOSXTile const&) = delete;

  [[nodiscard]] static constexpr int64_t highestPossiblePriority() { return INT64_MAX; }

  [[nodiscard]] zdui::appkit::View* payload() const { return _payload.data(); }
  // Keeps the view; records its frame as its own; places it at once when the tile has a frame.
  void updatePayload(zdui::appkit::View* payload);
  [[nodiscard]] bool active() const { return _active; }
  // Stores the flag and hides or shows the payload; lays nothing out.
  virtual void setActive(bool active);
  [[nodiscard]] bool shouldHide() const { return _shouldHide; }
  void setShouldHide(bool hide) { _shouldHide = hide; }
  [[nodiscard]] int64_t priority() const { return _priority; }
  void setPriority(int64_t priority) { _priority = priority; }
  [[nodiscard]] hxc::Size size() const { return _size; }
  void setSize(hxc::Size size) { _size = _designedSize = size; }
  // A tile whose payload needs a span along the axis that depends on the span across it (a
  // wrapping text, whose lines follow its width): before each layout pass the tessellation sets
  // the span along the axis to the larger of the designed size's and what the function answers
  // for the cross span inside the insets (plus the insets along the axis).
  using SpanForCrossSpan = std::function<double(double crossSpan)>;
  void setSpanForCrossSpan(SpanForCrossSpan function) { _spanForCrossSpan = std::move(function); }
  [[nodiscard]] bool followsCrossSpan() const { return static_cast<bool>(_spanForCrossSpan); }
  // The step the tessellation takes (a tile without the function keeps its size).
  void fitToCrossSpan(double crossSpan, int32_t orientation);
  [[nodiscard]] ZDEdgeInsets edgeInsets() const { return _edgeInsets; }
  void setEdgeInsets(ZDEdgeInsets insets) { _edgeInsets = insets; }
  [[nodiscard]] int32_t payloadPlacement() const { return _payloadPlacement; }
  void setPayloadPlacement(int32_t placement) { _payloadPlacement = placement; }
  [[nodiscard]] hxc::Rect frame() const { return _virtualFrame; }
  [[nodiscard]] hxc::Rect payloadOriginalFrame() const { return _payloadOriginalFrame; }
  // Stores the frame and orientation and places the payload in it.
  virtual void setFrame(hxc::Rect const& frame, int32_t orientation);
  [[nodiscard]] virtual ZDOSXView* backingView() const { return nullptr; }
  // "Tile %p (size/frame) with payload %p".
  [[nodiscard]] virtual QString description() const;

  // Where a payload whose own frame is original goes in the tile frame (pure: tests use it).
  [[nodiscard]] static hxc::Rect placedPayloadFrame(hxc::Rect const& tileFrame, hxc::Rect const& original, int32_t placement,
                                                    int32_t orientation);

private:
  hxc::Rect _virtualFrame;
  int32_t _cachedOrientation = ZDOSXTessellationOrientationHorizontal;
  QPointer<zdui::appkit::View> _payload;
  hxc::Rect _payloadOriginalFrame;
  bool _active = true;
  bool _shouldHide = false;
  int32_t _payloadPlacement;
  int64_t _priority;
  hxc::Size _size;
  hxc::Size _designedSize;
  ZDEdgeInsets _edgeInsets;
  SpanForCrossSpan _spanForCrossSpan;
};

class ZDOSXTileWithBackingView : public ZDOSXTile {
public:
  // A null backing view gets a new plain ZDOSXView.
  ZDOSXTileWithBackingView(hxc::Size size, ZDEdgeInsets insets, zdui::appkit::View* payload,
                           int32_t placement = ZDOSXTilePayloadPlacementFill, ZDOSXView* customBackingView = nullptr);
  ~ZDOSXTileWithBackingView() override;

  [[nodiscard]] ZDOSXView* backingView() const override { return _backingView.data(); }
  void setFrame(hxc::Rect const& frame, int32_t orientation) override;
  void setActive(bool active) override;
  // The appearance's standard border width and weaker border colour on the given edges.
  void addBorder(hxc::EBorderComponents edges);

private:
  QPointer<ZDOSXView> _backingView;
};

using ZDOSXTilePtr = std::shared_ptr<ZDOSXTile>;
