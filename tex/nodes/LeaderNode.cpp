// hxt::LeaderNode: repeated copies of a leader box, drawn as the children they stand for.
#include "tex/nodes/LeaderNode.h"

#include "common/core/String.h"
#include "tex/nodes/NodeFieldIO.h"
#include "tex/output/NodeContext.h"

namespace hxt {

// Draws, measures and reads out a run of equal boxes from one shared copy and a count. The node
// makes the advances between its children itself and leaves the last to the box, which asks
// nodeWidth and nodeHeight for it, so these must stay in step with callWithContext.
LeaderNode::LeaderNode(std::shared_ptr<Node> copy, uint64_t count, double stepWidth, double stepHeight)
    : Node(NodeSerialisationId::Leaders), _copy(std::move(copy)), _count(count), _stepWidth(stepWidth),
      _stepHeight(stepHeight) {}

bool LeaderNode::addCopy() {
  // The same cap as in initWithReader, so a node grown here can still be read back.
  if (_count >= kMostCopies) {
    return false;
  }
  ++_count;
  return true;
}

double LeaderNode::nodeWidth() const {
  // With a copy 5 wide, a step of 3 and a count of 3, drawing moves 5 + 3 + 5 + 3 = 16 and the box
  // adds this 5, giving 21.
  return _copy ? _copy->nodeWidth() : _stepWidth;
}

double LeaderNode::nodeHeight() const {
  return _copy ? _copy->nodeHeight() : _stepHeight;
}

void LeaderNode::appendCharactersTo(hxc::String& text) const {
  if (!_copy) {
    return;
  }
  // Skips add no text: three copies showing "." append "...".
  for (uint64_t index = 0; index < _count; ++index) {
    _copy->appendCharactersTo(text);
  }
}

void LeaderNode::callWithContext(NodeContext& context) const {
  if (!context.tracksTransforms()) {
    // As a box draws its children in such a context: each in turn, no advance asked.
    if (_copy) {
      for (uint64_t index = 0; index < _count; ++index) {
        _copy->callWithContext(context);
      }
    }
    return;
  }
  if (!_copy) {
    // The skips but the last, whose advance the box holding this node makes.
    for (uint64_t index = 2; index < _count; ++index) {
      // Starting at 2 makes count - 2 moves: a count of 4 means three skips, two made here and one
      // by the box. Counting up also avoids an unsigned wrap for counts below 2.
      context.translateContext(_stepWidth, _stepHeight);
    }
    return;
  }
  for (uint64_t index = 0; index < _count; ++index) {
    _copy->callWithContext(context);
    if (index + 1 == _count) {
      break; // the last copy's advance is the box's to make
    }
    // The copy's advance (width asked first, as a box asks it), then the skip's.
    double const width = _copy->nodeWidth();
    double const height = _copy->nodeHeight();
    context.translateContext(width, height);
    // Kept apart from the copy's advance because one summed move could round differently from the
    // two.
    context.translateContext(_stepWidth, _stepHeight);
  }
}

std::shared_ptr<hxc::BaseError<>> LeaderNode::serialiseNodeTo(hxc::Writer& writer) const {
  if (auto error = nodeio::writePlain(_count, writer, "LeaderNode::serialiseNodeTo: unable to write count")) {
    return error;
  }
  if (auto error = nodeio::writePlain(_stepWidth, writer, "LeaderNode::serialiseNodeTo: unable to write step")) {
    return error;
  }
  if (auto error = nodeio::writePlain(_stepHeight, writer, "LeaderNode::serialiseNodeTo: unable to write step")) {
    return error;
  }
  if (auto error = nodeio::writePlain(static_cast<uint8_t>(_copy ? 1 : 0), writer,
                                      "LeaderNode::serialiseNodeTo: unable to write copy")) {
    return error;
  }
  // Written with its own id, so the reader can tell its class. The inner error is replaced here,
  // not chained.
  if (_copy && _copy->serialiseTo(writer)) {
    return hxc::makeError("LeaderNode::serialiseNodeTo: unable to write copy");
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> LeaderNode::initWithReader(hxc::Reader& reader) {
  // Read into locals first, so a failure leaves the node as it was.
  uint64_t count = 0;
  double stepWidth = 0.0;
  double stepHeight = 0.0;
  uint8_t hasCopy = 0;
  if (auto error = nodeio::readPlain(count, reader, "LeaderNode::initWithReader: unable to read count")) {
    return error;
  }
  if (auto error = nodeio::readPlain(stepWidth, reader, "LeaderNode::initWithReader: unable to read step")) {
    return error;
  }
  if (auto error = nodeio::readPlain(stepHeight, reader, "LeaderNode::initWithReader: unable to read step")) {
    return error;
  }
  if (auto error = nodeio::readPlain(hasCopy, reader, "LeaderNode::initWithReader: unable to read copy")) {
    return error;
  }
  // Without a copy, a count of 1 would stand for no skip at all and is refused, while 2 stands for
  // one skip.
  if (count == 0 || count > kMostCopies || hasCopy > 1 || (hasCopy == 0 && count < 2)) {
    return hxc::makeError("LeaderNode::initWithReader: bad count");
  }
  std::shared_ptr<Node> copy;
  if (hasCopy == 1) {
    // Going back through the general reader counts the copy as one level deeper towards
    // kMaxReadNesting.
    auto [node, error] = Node::deserialiseFromReader(reader);
    if (error) {
      return hxc::makeError("LeaderNode::initWithReader: unable to read copy", error);
    }
    copy = std::move(node);
  }
  _copy = std::move(copy);
  _count = count;
  _stepWidth = stepWidth;
  _stepHeight = stepHeight;
  return nullptr;
}

} // namespace hxt
