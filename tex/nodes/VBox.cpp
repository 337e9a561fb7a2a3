// hxt::VBox, hxt::HBox, hxt::GrowingHBox: children, pruning, drawing and the box body.
#include "tex/nodes/VBox.h"

#include <algorithm>
#include <ostream>

#include "common/core/Streams.h"
#include "common/core/String.h"
#include "tex/nodes/CharNode.h"
#include "tex/nodes/NodeFieldIO.h"
#include "tex/nodes/SkipNode.h"
#include "tex/output/NodeContext.h"

namespace hxt {

void VBox::addNode(std::shared_ptr<Node> node) {
  if (!node) {
    hxc::cerr << "null node being added to VBox." << std::endl;
    return;
  }
  _nodes.push_back(std::move(node));
  _mayHaveUnnecessary = true;
}

void VBox::addNecessaryNodes(std::shared_ptr<Node> const* const* nodes, std::size_t count) {
  // Room made once, growing as push_back would, so that each copy below finds its place.
  std::size_t const size = _nodes.size();
  if (_nodes.capacity() - size < count) {
    _nodes.reserve(std::max(size + count, 2 * size));
  }
  for (std::size_t index = 0; index < count; ++index) {
    _nodes.push_back(*nodes[index]);
  }
}

void VBox::replaceLastNodes(std::size_t count, std::shared_ptr<Node> node) {
  _nodes.resize(_nodes.size() - std::min(count, _nodes.size()));
  addNode(std::move(node));
}

void VBox::prune() {
  if (!_mayHaveUnnecessary) {
    return;
  }
  // In one pass, keeping the order: erasing children one at a time moved the rest of the list
  // each time, and a list of many empty boxes (leaders of an empty box) took quadratic time.
  std::erase_if(_nodes, [](std::shared_ptr<Node> const& node) { return node->isUnnecessary(); });
}

bool VBox::isUnnecessary() const {
  return std::all_of(_nodes.begin(), _nodes.end(),
                     [](auto const& node) { return node->isUnnecessary(); });
}

void VBox::appendCharactersTo(hxc::String& text) const {
  for (auto const& node : _nodes) {
    node->appendCharactersTo(text);
  }
}

void VBox::callWithContext(NodeContext& context) const {
  context.saveState();
  if (!context.tracksTransforms()) {
    // The origin does not move in such a context: the children's advances are not asked.
    for (auto const& node : _nodes) {
      node->callWithContext(context);
    }
    context.restoreState();
    return;
  }
  // The last child's advance is not asked: the restore below drops the origin it would move.
  std::size_t const count = _nodes.size();
  bool const queues = context.queuesCharacters();
  for (std::size_t index = 0; index < count; ++index) {
    Node const& node = *_nodes[index];
    NodeSerialisationId const kind = node.serialisationId();
    if (kind == NodeSerialisationId::Skip) {
      // A skip draws nothing (a box's every glue and kern): only its advance moves the origin.
      if (index + 1 == count) {
        break;
      }
      auto const& skip = static_cast<SkipNode const&>(node);
      context.translateContext(skip.width(), skip.height());
      continue;
    }
    if (queues && kind == NodeSerialisationId::GrowingHBox) {
      // Spaced characters go to the context's queue, the origin moved past each. Only a growing
      // box can be one, so no other child is offered.
      std::size_t const next = context.queueSpacedCharacters(_nodes, index);
      if (next != index) {
        index = next - 1;
        continue;
      }
    }
    node.callWithContext(context);
    if (index + 1 == count) {
      break;
    }
    // The width is asked before the height: a growing box measures its children on each call,
    // and contexts record calls in order.
    double const width = node.nodeWidth();
    double const height = node.nodeHeight();
    context.translateContext(width, height);
  }
  context.restoreState();
}

std::shared_ptr<hxc::BaseError<>> VBox::serialiseNodeTo(hxc::Writer& writer) const {
  if (auto error = nodeio::writePlain(static_cast<uint64_t>(_nodes.size()), writer,
                                      "VBox::serialiseNodeTo: unable to write node count")) {
    return error;
  }
  for (auto const& node : _nodes) {
    if (node->serialiseTo(writer)) {
      return hxc::makeError("VBox::serialiseNodeTo: unable to write node");
    }
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> VBox::initWithReader(hxc::Reader& reader) {
  _nodes.clear();
  _mayHaveUnnecessary = false;
  uint64_t count = 0;
  if (auto error =
          nodeio::readPlain(count, reader, "VBox::initWithReader: unable to read node count")) {
    return error;
  }
  // Nothing is reserved from the count: each child needs at least its id's four bytes, so a
  // damaged count ends with the input.
  for (uint64_t index = 0; index < count; ++index) {
    auto [node, error] = Node::deserialiseFromReader(reader);
    if (error) {
      return hxc::makeError("VBox::initWithReader: unable to read node", error);
    }
    _nodes.push_back(std::move(node));
    _mayHaveUnnecessary = true;
  }
  return nullptr;
}

std::shared_ptr<GrowingHBox> GrowingHBox::makeSpacedCharacter(std::shared_ptr<Node> character, double advance) {
  auto box = std::make_shared<GrowingHBox>();
  bool const isCharacter = character && character->serialisationId() == NodeSerialisationId::Char;
  box->addNode(std::move(character));
  box->addNode(std::make_shared<SkipNode>(advance, 0.0));
  if (isCharacter) {
    double width = 0.0;
    width += 0.0;
    width += advance;
    box->_spacedAdvance = width;
    box->_knownSpacedCharacter = true;
  }
  return box;
}

std::shared_ptr<hxc::BaseError<>> GrowingHBox::initWithReader(hxc::Reader& reader) {
  _knownSpacedCharacter = false;
  _spacedAdvance = 0.0;
  return VBox::initWithReader(reader);
}

std::shared_ptr<Node> const* GrowingHBox::_askSpacedCharacter(double& advance) const {
  std::vector<std::shared_ptr<Node>> const& children = nodes();
  if (children.size() != 2 || children[0]->serialisationId() != NodeSerialisationId::Char ||
      children[1]->serialisationId() != NodeSerialisationId::Skip) {
    return nullptr;
  }
  // nodeWidth's sum: a character node advances by nothing.
  advance = 0.0;
  advance += 0.0;
  advance += static_cast<SkipNode const&>(*children[1]).width();
  return &children[0];
}

double GrowingHBox::nodeWidth() const {
  double width = 0.0;
  for (auto const& node : nodes()) {
    width += node->nodeWidth();
  }
  return width;
}

} // namespace hxt
