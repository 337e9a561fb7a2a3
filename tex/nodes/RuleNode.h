// hxt::RuleNode: a filled rectangle (TeX's rules, underlines, fraction bars) at the origin.
//
// Built on the engine's run thread by the box creator, read-only afterwards (see Node.h).
#pragma once

#include "common/core/Colour.h"
#include "tex/nodes/Node.h"

namespace hxt {

// Advance (0, 0): the box creator moves past a rule with a skip.
class RuleNode : public Node {
public:
  // 0 × 0 in opaque black: the state before reading.
  RuleNode();
  RuleNode(double width, double height, hxc::Colour const& colour);

  [[nodiscard]] double width() const { return _width; }
  [[nodiscard]] double height() const { return _height; }
  [[nodiscard]] hxc::Colour const& colour() const { return _colour; }

  // outputRule (width, height, colour).
  void callWithContext(NodeContext& context) const override;
  // Width, height (doubles), colour.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseNodeTo(hxc::Writer& writer) const override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader) override;

private:
  double _width = 0.0;
  double _height = 0.0;
  hxc::Colour _colour;
};

} // namespace hxt
