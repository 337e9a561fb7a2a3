// hxt::BoxCreator's leader copies: the repeated copies of a leader box folded into one node.
#include "tex/nodes/BoxCreator.h"

#include <bit>
#include <cstdint>

#include "common/core/Data.h"
#include "tex/nodes/LeaderNode.h"
#include "tex/nodes/SkipNode.h"
#include "tex/nodes/VBox.h"

namespace hxt {

namespace {

// The node's stored form: two nodes with equal forms draw, measure and read the same.
std::shared_ptr<hxc::Data> leaderStoredForm(Node const& node) {
  auto bytes = std::make_shared<hxc::Data>();
  hxc::DataWriter writer;
  if (!writer.initWithData(bytes) || node.serialiseTo(writer)) {
    return nullptr;
  }
  return bytes;
}

bool isLeaderCopyBox(Node const& node) {
  NodeSerialisationId const kind = node.serialisationId();
  return kind == NodeSerialisationId::HBox || kind == NodeSerialisationId::VBox;
}

} // namespace

bool BoxCreator::foldLeaderCopies() {
  if (_boxStacks.empty() || _boxStacks.back().empty()) {
    return false;
  }
  VBox& receiving = *_boxStacks.back().back();
  std::vector<std::shared_ptr<Node>> const& children = receiving.nodes();
  size_t const count = children.size();
  if (count < 3) {
    return false;
  }
  std::shared_ptr<Node> const& first = children[count - 3];
  Node const& skip = *children[count - 2];
  Node const& second = *children[count - 1];
  if (!isLeaderCopyBox(*first) || skip.serialisationId() != NodeSerialisationId::Skip ||
      second.serialisationId() != first->serialisationId()) {
    return false;
  }
  std::shared_ptr<hxc::Data> const firstForm = leaderStoredForm(*first);
  std::shared_ptr<hxc::Data> const secondForm = leaderStoredForm(second);
  if (!firstForm || !secondForm || *firstForm != *secondForm) {
    return false;
  }
  auto const& step = static_cast<SkipNode const&>(skip);
  // A copy the pruning of the receiving box would drop (an empty box) is not kept: the node is
  // then the skip alone, as the pruned box would hold it.
  std::shared_ptr<Node> copy = first->isUnnecessary() ? nullptr : first;
  receiving.replaceLastNodes(3, std::make_shared<LeaderNode>(std::move(copy), 2, step.width(), step.height()));
  return true;
}

bool BoxCreator::addLeaderCopy(double stepWidth, double stepHeight) {
  if (_boxStacks.empty() || _boxStacks.back().empty()) {
    return false;
  }
  std::vector<std::shared_ptr<Node>> const& children = _boxStacks.back().back()->nodes();
  if (children.empty() || children.back()->serialisationId() != NodeSerialisationId::Leaders) {
    return false;
  }
  auto& leaders = static_cast<LeaderNode&>(*children.back());
  if (std::bit_cast<uint64_t>(leaders.stepWidth()) != std::bit_cast<uint64_t>(stepWidth) ||
      std::bit_cast<uint64_t>(leaders.stepHeight()) != std::bit_cast<uint64_t>(stepHeight)) {
    return false;
  }
  return leaders.addCopy();
}

size_t BoxCreator::receivingBoxChildCount() const {
  return _boxStacks.empty() || _boxStacks.back().empty() ? 0 : _boxStacks.back().back()->nodes().size();
}

size_t BoxCreator::currentPageSyncRectCount() const {
  return _pageStack.empty() ? 0 : _pageStack.back()->syncRects().size();
}

void BoxCreator::widenCurrentPageSyncRects(size_t first, size_t end, double dx, double dy) {
  if (!_pageStack.empty()) {
    _pageStack.back()->widenSyncRects(first, end, dx, dy);
  }
}

} // namespace hxt
