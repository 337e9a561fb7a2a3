// hxt::VBox, hxt::HBox and hxt::GrowingHBox: nodes holding an ordered list of child nodes,
// drawn one after another with the drawing origin moved by each child's advance.
//
// Built by the box creator on the engine's run thread; read-only once the page is handed over
// (see Node.h). HBox behaves exactly as VBox; the two differ only in their serialisation id.
// PageNode derives VBox and draws and serialises its content through it.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include "tex/nodes/Node.h"

namespace hxt {

class CharNode;

class VBox : public Node {
public:
  VBox() : Node(NodeSerialisationId::VBox) {}
  // Appends the node to the children. A null node is refused with the line
  // "null node being added to VBox." on hxc::cerr; the box stays unchanged.
  void addNode(std::shared_ptr<Node> node);
  // addNode for a node that is never unnecessary (not null, and a leaf or a box with a child
  // that is never unnecessary, such as a spaced character or a skip): prune need not ask it.
  void addNecessaryNode(std::shared_ptr<Node> const& node) { _nodes.push_back(node); }
  // addNecessaryNode for each of the count nodes pointed at, in turn (room is made once).
  void addNecessaryNodes(std::shared_ptr<Node> const* const* nodes, std::size_t count);
  // addNecessaryNode for table[code] for each of the count codes, in turn (room is made once).
  // One insertion of the whole row: room is made once (growing as push_back would), and the
  // copies are made in a loop of their own.
  void addNecessaryNodes(std::shared_ptr<Node> const* table, char32_t const* codes, std::size_t count) {
    _nodes.insert(_nodes.end(), TableEntries{table, codes}, TableEntries{table, codes + count});
  }
  // Makes room for that many children in all, so that adding them allocates once.
  void reserveNodes(std::size_t count) { _nodes.reserve(count); }
  // Gives back the room made for children that never came (a line's penalties and kerns,
  // counted when the room was made), where it is a good part of the box: a finished page's
  // boxes stay until the run's pages are drawn.
  void releaseSpareRoom() {
    if (_nodes.capacity() - _nodes.size() >= 4 + _nodes.size() / 8) {
      _nodes.shrink_to_fit();
    }
  }
  // Replaces the last count children (all of them when there are fewer) by the node, which
  // must not be null: a run of children that one node stands for (leader copies).
  void replaceLastNodes(std::size_t count, std::shared_ptr<Node> node);
  // The children in drawing order; never null entries.
  [[nodiscard]] std::vector<std::shared_ptr<Node>> const& nodes() const { return _nodes; }

  // Advance (0, 0): a box leaves its parent's origin where it found it.
  [[nodiscard]] double nodeHeight() const override { return 0.0; }
  [[nodiscard]] double nodeWidth() const override { return 0.0; }
  // Removes the direct children that are unnecessary, keeping the others' order, in one pass;
  // does not look inside them (the box creator prunes each box as it ends, so inner boxes were
  // pruned before). A box whose children all came through addNecessaryNode has none to remove
  // and is not walked.
  void prune() override;
  // True when every child is unnecessary, so an empty box is unnecessary.
  [[nodiscard]] bool isUnnecessary() const override;
  void appendCharactersTo(hxc::String& text) const override;
  // saveState; each child, then translateContext by the child's (nodeWidth, nodeHeight) (not
  // after the last child, whose move the restore would drop); restoreState. For a context
  // without transform tracking the advances are not asked. A spaced character child is handed
  // to a context that queues characters whole (NodeContext::queueSpacedCharacters, offered
  // growing boxes only); a skip child, which draws nothing, is only its advance.
  void callWithContext(NodeContext& context) const override;
  // The child count (u64), then each child as a whole node. Errors:
  // "VBox::serialiseNodeTo: unable to write node count", "VBox::serialiseNodeTo: unable to
  // write node" (plain); shared by HBox, GrowingHBox and a page's content.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseNodeTo(hxc::Writer& writer) const override;
  // Empties the box, then reads the count and appends each child read. Errors:
  // "VBox::initWithReader: unable to read node count" (plain), "VBox::initWithReader: unable to
  // read node" over the child's error. The count is not trusted: nothing is reserved from it,
  // so a damaged count fails when the input runs out.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader) override;

protected:
  // For the classes that share this box's drawing and body under another id.
  explicit VBox(NodeSerialisationId serialisationId) : Node(serialisationId) {}

private:
  // table[code] for each code in turn, as a forward range.
  struct TableEntries {
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::shared_ptr<Node>;
    using difference_type = std::ptrdiff_t;
    using pointer = std::shared_ptr<Node> const*;
    using reference = std::shared_ptr<Node> const&;
    std::shared_ptr<Node> const* table = nullptr;
    char32_t const* code = nullptr;
    reference operator*() const { return table[*code]; }
    TableEntries& operator++() {
      ++code;
      return *this;
    }
    TableEntries operator++(int) {
      TableEntries const before = *this;
      ++code;
      return before;
    }
    bool operator==(TableEntries const& other) const { return code == other.code; }
  };

  std::vector<std::shared_ptr<Node>> _nodes;
  // Whether a child came other than through addNecessaryNode, so that prune has to ask.
  bool _mayHaveUnnecessary = false;
};

class HBox : public VBox {
public:
  HBox() : VBox(NodeSerialisationId::HBox) {}

protected:
  explicit HBox(NodeSerialisationId serialisationId) : VBox(serialisationId) {}
};

// A horizontal box whose width is the sum of its children's widths, asked afresh each time (a
// box that grows after being measured reports its new width). The typeset font manager wraps a
// spaced character in one, followed by a skip of the character's advance.
class GrowingHBox : public HBox {
public:
  GrowingHBox() : HBox(NodeSerialisationId::GrowingHBox) {}
  [[nodiscard]] double nodeWidth() const override;
  // The typeset font manager's spaced character: a box of the character node, then a skip of
  // `advance`. The box knows itself to be one, so spacedCharacter need not ask its children.
  [[nodiscard]] static std::shared_ptr<GrowingHBox> makeSpacedCharacter(std::shared_ptr<Node> character,
                                                                        double advance);
  // The child holding the character node of a box of a character node and a skip (the typeset
  // font manager's spaced character), with the box's width in `advance`; null for any other box.
  [[nodiscard]] std::shared_ptr<Node> const* spacedCharacter(double& advance) const {
    // A box made by makeSpacedCharacter keeps its two children: anything added or pruned
    // changes the count, and the slow path asks again.
    if (_knownSpacedCharacter && nodes().size() == 2) [[likely]] {
      advance = _spacedAdvance;
      return &nodes()[0];
    }
    return _askSpacedCharacter(advance);
  }
  // VBox's, forgetting that the box was made as a spaced character.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader) override;

private:
  [[nodiscard]] std::shared_ptr<Node> const* _askSpacedCharacter(double& advance) const;

  // nodeWidth of the spaced character (0 + the skip's width, summed as nodeWidth sums it).
  double _spacedAdvance = 0.0;
  bool _knownSpacedCharacter = false;
};

} // namespace hxt
