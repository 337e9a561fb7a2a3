// hxt::Node: the serialisation id in front of every body, and the reading of any node by id.
#include "tex/nodes/Node.h"

#include "common/core/Reader.h"
#include "common/core/StringFormat.h"
#include "common/core/Writer.h"
#include "tex/nodes/CharNode.h"
#include "tex/nodes/ImageNode.h"
#include "tex/nodes/LeaderNode.h"
#include "tex/nodes/PageNode.h"
#include "tex/nodes/PictureNode.h"
#include "tex/nodes/RuleNode.h"
#include "tex/nodes/SkipNode.h"
#include "tex/nodes/TransformNode.h"
#include "tex/nodes/VBox.h"
#include "tex/nodes/WordNode.h"

namespace hxt {

namespace {

// Levels of node reading in progress on this thread. A thread counter rather than a parameter,
// because nodes nest through pictures too (picture commands embed nodes), whose reading passes
// through the picture model.
thread_local int tReadNesting = 0;

class ReadNestingScope {
public:
  ReadNestingScope() { ++tReadNesting; }
  ~ReadNestingScope() { --tReadNesting; }
  ReadNestingScope(ReadNestingScope const&) = delete;
  ReadNestingScope& operator=(ReadNestingScope const&) = delete;
};

// A default-made node of the class the id names; null for an id that names none.
std::shared_ptr<Node> makeDefaultNode(uint32_t id) {
  switch (static_cast<NodeSerialisationId>(id)) {
  case NodeSerialisationId::Char:
    return std::make_shared<CharNode>();
  case NodeSerialisationId::HBox:
    return std::make_shared<HBox>();
  case NodeSerialisationId::Image:
    return std::make_shared<ImageNode>();
  case NodeSerialisationId::Page:
    return std::make_shared<PageNode>();
  case NodeSerialisationId::Picture:
    return std::make_shared<PictureNode>();
  case NodeSerialisationId::Rule:
    return std::make_shared<RuleNode>();
  case NodeSerialisationId::Skip:
    return std::make_shared<SkipNode>();
  case NodeSerialisationId::Transform:
    return std::make_shared<TransformNode>();
  case NodeSerialisationId::VBox:
    return std::make_shared<VBox>();
  case NodeSerialisationId::GrowingHBox:
    return std::make_shared<GrowingHBox>();
  case NodeSerialisationId::Word:
    return std::make_shared<WordNode>();
  case NodeSerialisationId::Leaders:
    return std::make_shared<LeaderNode>();
  }
  return nullptr;
}

} // namespace

std::shared_ptr<hxc::BaseError<>> Node::serialiseTo(hxc::Writer& writer) const {
  if (hxc::writeBinary(static_cast<uint32_t>(serialisationId()), writer)) {
    return hxc::makeError("unable to write serialisation id to writer");
  }
  return serialiseNodeTo(writer);
}

void Node::appendCharactersTo(hxc::String&) const {}

void Node::callWithContext(NodeContext&) const {}

std::pair<std::shared_ptr<Node>, std::shared_ptr<hxc::BaseError<>>>
Node::deserialiseFromReader(hxc::Reader& reader) {
  auto [id, idError] = hxc::readBinary<uint32_t>(reader);
  if (idError) {
    return {nullptr, hxc::makeError("Could not read serialisationid")};
  }
  std::shared_ptr<Node> node = makeDefaultNode(id);
  if (!node) {
    return {nullptr, hxc::makeError(hxc::sprintF(
                         "Node::deserialiseFromReader: no node class has serialisation id %u",
                         static_cast<unsigned>(id)))};
  }
  if (tReadNesting >= kMaxReadNesting) {
    return {nullptr, hxc::makeError(hxc::sprintF(
                         "Node::deserialiseFromReader: nodes nested more than %i levels deep",
                         kMaxReadNesting))};
  }
  ReadNestingScope scope;
  if (auto error = node->initWithReader(reader)) {
    return {nullptr, error};
  }
  return {node, nullptr};
}

} // namespace hxt
