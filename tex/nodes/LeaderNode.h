// hxt::LeaderNode: the copies of a leader box that the ship-out repeats across a glue, held as
// one drawn copy and a count instead of a node per copy. TeX repeats the box as often as it fits
// (a table of contents' dots, or a box a scaled point wide across the page: a billion copies),
// and the page holds it in the space of one.
//
// The node stands for the children a box would otherwise hold: the copy, then count - 1 times a
// skip of the step followed by the copy again; and it draws, measures and reads as those children
// do, call for call, so the screen and the PDF come out the same. A copy that is unnecessary (an
// empty box, dropped by the pruning of the box that holds them) is not kept: the node then stands
// for the count - 1 skips alone.
//
// Built by the box creator on the engine's run thread, read-only once its page is handed over
// (see Node.h); the copy is shared by every drawing of it.
#pragma once

#include <cstdint>
#include <memory>

#include "tex/nodes/Node.h"

namespace hxt {

class LeaderNode : public Node {
public:
  // The most copies a node holds: a leader glue at most 2^30 points long (TeX's largest
  // dimension) holds at most that many copies of a box at least a scaled point wide.
  static constexpr uint64_t kMostCopies = uint64_t(1) << 31;

  LeaderNode() : Node(NodeSerialisationId::Leaders) {}
  // copy null: the skips alone (count at least 2).
  LeaderNode(std::shared_ptr<Node> copy, uint64_t count, double stepWidth, double stepHeight);

  [[nodiscard]] std::shared_ptr<Node> const& copy() const { return _copy; }
  [[nodiscard]] uint64_t count() const { return _count; }
  [[nodiscard]] double stepWidth() const { return _stepWidth; }
  [[nodiscard]] double stepHeight() const { return _stepHeight; }
  // One copy more, a step further on; false (nothing changed) at kMostCopies.
  [[nodiscard]] bool addCopy();

  // The advance after the last of the children it stands for: the copy's, or the last skip's.
  [[nodiscard]] double nodeWidth() const override;
  [[nodiscard]] double nodeHeight() const override;
  void appendCharactersTo(hxc::String& text) const override;
  // The children's drawing as a box draws them, but for the restore of the box around them and
  // the advance after the last one, which the box holding this node makes.
  void callWithContext(NodeContext& context) const override;
  // The count (u64), the step (two doubles), whether a copy follows (u8), the copy as a whole
  // node. Errors: "LeaderNode::serialiseNodeTo: unable to write " and the field.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseNodeTo(hxc::Writer& writer) const override;
  // Errors: "LeaderNode::initWithReader: unable to read " and the field; a count of 0, above
  // kMostCopies, or below 2 without a copy is refused ("LeaderNode::initWithReader: bad count").
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader) override;

private:
  std::shared_ptr<Node> _copy; // null: skips alone
  uint64_t _count = 1;
  double _stepWidth = 0.0;
  double _stepHeight = 0.0;
};

} // namespace hxt
