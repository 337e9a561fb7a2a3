// hxt::Node: the abstract typeset node that the engine's ship-out builds pages from, with the
// reading of any node from its binary form.
//
// Nodes are held by shared pointers (box children, pages, documents) and never copied. A node is
// built on the engine's run thread; once its page has been handed over it is only read, so any
// number of threads may draw, serialise or extract text from it at once. Nodes take no locks.
//
// A node has no position of its own: a box draws its children one after another and moves the
// drawing origin by each child's advance (nodeWidth, nodeHeight), so movement is expressed by
// skip nodes, word widths and transform nodes.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/Serialise.h"

namespace hxc {
class Reader;
class String;
class Writer;
} // namespace hxc

namespace hxt {

class NodeContext;

// The first four bytes of a node's binary form. Stored in engine snapshots: never renumber.
enum class NodeSerialisationId : uint32_t {
  Char = 0,
  HBox = 1,
  Image = 2,
  Page = 3,
  Picture = 4,
  Rule = 5,
  Skip = 6,
  // 7 names no class.
  Transform = 8,
  VBox = 9,
  GrowingHBox = 10,
  Word = 11,
  Leaders = 12,
};

class Node : public hxc::BinarySerialisable {
public:
  // Writes the serialisation id as a little-endian u32, then the body (serialiseNodeTo). A
  // refused id gives "unable to write serialisation id to writer" and no body is written.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const final;
  // Reads the body (not the id) into this node; every class supplies it.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader) override = 0;

  // The advance of the drawing origin after this node: 0 unless a class says otherwise.
  [[nodiscard]] virtual double nodeHeight() const { return 0.0; }
  [[nodiscard]] virtual double nodeWidth() const { return 0.0; }
  // Boxes drop their unnecessary children; leaves do nothing.
  virtual void prune() {}
  // Whether the node draws nothing and advances by nothing, so that removing it cannot change
  // the page. Leaves are always needed, a box only when one of its children is.
  [[nodiscard]] virtual bool isUnnecessary() const { return false; }
  // Appends the characters the node shows, in drawing order.
  virtual void appendCharactersTo(hxc::String& text) const;
  // Draws the node through the context; the base draws nothing.
  virtual void callWithContext(NodeContext& context) const;
  // The node's class, kept in the node: callers that switch on it (drawing, reading, the
  // spaced-character test) read a field instead of making a virtual call.
  [[nodiscard]] NodeSerialisationId serialisationId() const { return _serialisationId; }
  // Writes the body: the class's fields in their fixed order.
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<>> serialiseNodeTo(hxc::Writer& writer) const = 0;

  // Reads one whole node (id and body). Exactly one of the two results is set: a partly read
  // node is never returned. Errors: "Could not read serialisationid" when the id is missing; the
  // body's own error unchanged when the body fails; an id that names no class, or nodes nested
  // deeper than kMaxReadNesting (including nodes embedded in pictures), fail with a message
  // naming the id or the depth.
  [[nodiscard]] static std::pair<std::shared_ptr<Node>, std::shared_ptr<hxc::BaseError<>>>
  deserialiseFromReader(hxc::Reader& reader);

  // Reading recurses once per level of boxes; a damaged or hostile stream of nested boxes must
  // fail before it exhausts the thread's stack. Pages built by the engine stay far below this.
  // At the limit a read takes about 0.5 MiB of stack (1 MiB in debug builds, 2 MiB with the
  // address sanitiser): read nodes on the engine's run thread, whose stack is 8 MiB.
  static constexpr int kMaxReadNesting = 1000;

protected:
  explicit Node(NodeSerialisationId serialisationId) : _serialisationId(serialisationId) {}

private:
  NodeSerialisationId _serialisationId;
};

} // namespace hxt
