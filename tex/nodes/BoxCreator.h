// hxt::BoxCreator: turns what the engine's ship-out walks into pages of typeset nodes (boxes,
// characters, words, rules, skips, images, pictures, transforms) with their sync rectangles,
// links and destinations, keeps the run's source-file ids, the media box and the colour stack,
// hands the run's pages over as a node document partial, and snapshots its state for live
// typesetting.
//
// Ownership: one per engine, held by shared pointer for the engine's lifetime. It owns the pages
// it builds until they are handed over (they are shared with the partial, never copied).
// Threads: no lock; every operation runs on the engine's run thread. A partial may be read on
// any thread once collectedPartial has returned, since its pages are not changed afterwards.
//
// State (see the members):
//  - the box stack stack: each box stack is a list of open boxes, the last stack is the current
//    one and its last box the receiving box, which every content operation adds to;
//  - the page stack: every page started since the last reset or restore; the last is the current
//    page, also after its endPage, until the next startPage.
// Invariants:
//  1. Every box of a box stack except its first is also a child of the box below it (added with
//     addNode before it was pushed). The first box of the base stack is normally the current page,
//     nobody's child; the first box of a stack opened by beginInternalHbox is an HBox that is
//     nobody's child.
//  2. The page stack only grows during a run.
//  3. File ids are 1, 2, 3 ... in order of first use and never change during a run.
//  4. A snapshot holds no open box: every box stack it writes is empty (see serialiseTo).
// Transitions of a page: none -> open: startPage; open -> closed (still current): endPage;
// closed -> handed over: collectedPartial; any -> none: resetForRun. With a finished-page handler
// (a run that writes its pages as it ships them and keeps none), a page is also handed to the
// handler once it is finished, at the next startPage or at handOverFinishedPages, and a blank
// page of its size and background takes its place in the page stack, so that the page count and
// numbering stay right while its nodes are freed.
//
// Problems while building are internal errors: the message, prefixed "ZendriTeX internalError: ",
// goes to the log sink (a line of the TeX log), the offending item is dropped or the stack
// repaired, and the run goes on. A failing character or native font at a given size is reported
// once for the life of the box creator (that is, of the engine), over every run.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Colour.h"
#include "common/core/Data.h"
#include "common/core/Geometry.h"
#include "common/core/String.h"
#include "tex/fonts/MissingVirtualCharacter.h"
#include "tex/nodes/ColourStack.h"
#include "tex/nodes/PageNode.h"
#include "tex/nodes/VBox.h"

namespace hxc {
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

class BoxCreatorLogSink;
class HBox;
class Node;
class NodeDocumentPartial;
class OutputFontManager;
class PGFPicture;
class PageNode;
class Transform;
class TypesetFont;
class TypesetFontManager;
class VBox;
struct SyncRect;

class BoxCreator {
public:
  // Receives each internal-error line (prefix included).
  using ErrorCallback = std::function<void(hxc::String const&)>;
  // Receives a finished page: the page as built, or a blank page of its size and background when
  // drawing it would leave the drawing state unbalanced (as collectedPartial gives it).
  using FinishedPageHandler = std::function<void(std::shared_ptr<PageNode> const&)>;
  using BoxStack = std::vector<std::shared_ptr<VBox>>;
  // Search paths or file names that were looked for and not found, for the engine's record of
  // missing files.
  using MissingFileNames = std::set<hxc::String>;
  using FileIdTable = std::map<hxc::String, uint32_t>;

  // Stored nowhere; the engine's snapshots always use Partial.
  enum class ESerialisationMode : uint32_t {
    Full = 0,    // every page of the page stack
    Partial = 1, // only the page still open (none between pages)
  };

  static constexpr char const* kInternalErrorPrefix = "ZendriTeX internalError: ";

  BoxCreator();
  ~BoxCreator();
  BoxCreator(BoxCreator const&) = delete;
  BoxCreator& operator=(BoxCreator const&) = delete;

  // ---- Life cycle ----

  // resetForRun(0), then keeps the callback. Always true.
  bool init(ErrorCallback callback);
  // The same with the engine as the sink, held weakly (the engine owns the box creator). Lines
  // arriving after the sink is gone go to hxc::cerr instead.
  bool init(std::weak_ptr<BoxCreatorLogSink> sink);
  // Box stacks (one empty stack), page stack (empty), file ids (empty), explicit media box
  // (none), page base (0), implicit media box (A4), colour stack (reset, opaque black pushed),
  // revision. The callback and the reported failures stay.
  void resetForRun(uint64_t revision);
  // The run's pages as a partial: every inconsistent page (pageInconsistent) replaced by an
  // empty page of the same size and background, the file ids inverted, the page base as first
  // page index. The box creator is not changed. Null only if the partial refuses its values
  // (logged on hxc::cerr), which restoreFrom's checks rule out.
  [[nodiscard]] std::shared_ptr<NodeDocumentPartial> collectedPartial(bool ranToEnd) const;

  // Writes the state in its fixed field order (BoxCreatorSnapshot.cpp). A box creator with an
  // open box (any box stack not empty) is refused with "BoxCreator::serialiseTo: cannot write a
  // snapshot while boxes are open" and nothing is written: an open box is also a child of the
  // box below it and the open page is also in the page stack, and the form writes each
  // separately, so a restore would split them and lose everything added afterwards.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer,
                                                               ESerialisationMode mode) const;
  // Reads what serialiseTo wrote. All or nothing: on any error the state is left as it was. A
  // snapshot naming open boxes, file ids that are not 1 to n, or a page base beyond what a
  // partial accepts is refused. The revision, the callback and the reported failures stay.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> restoreFrom(hxc::Reader& reader);

  // Hands every page to the handler as soon as it is finished (see the page transitions above);
  // null (the default) keeps every page until collectedPartial. Kept over runs.
  void setFinishedPageHandler(FinishedPageHandler handler) { _finishedPageHandler = std::move(handler); }
  // Hands the pages of the page stack that were not handed over yet, the current one included, to
  // the handler and puts blanks in their place. Nothing without a handler. For the end of a run.
  void handOverFinishedPages();

  // ---- Boxes and pages ----

  // The current box stack; null, with "BoxCreator::currentStack: stack is empty" on hxc::cerr,
  // when there is no box stack at all.
  [[nodiscard]] BoxStack* currentStack();
  // `expectedChildren` is room made for the box's children beforehand (a hint: any number may
  // come).
  void beginVBox(size_t expectedChildren = 0);
  void beginHBox(size_t expectedChildren = 0);
  // Adds the box to the receiving box, then pushes it onto the current box stack (also when the
  // add reported that nothing could receive it: what it receives is then lost with it).
  void beginBox(std::shared_ptr<VBox> box);
  void endVBox();
  void endHBox();
  // Prunes and pops the receiving box.
  void endBox();
  // Makes a page of mediaBox's size (with the background colour when one is set), pushes it
  // onto the current box stack and appends it to the page stack.
  void startPage();
  // Pops the page; reports and repairs a stack left unbalanced by the ship-out.
  void endPage();
  // Pushes a new box stack holding one new HBox, attached to nothing, and returns it.
  [[nodiscard]] std::shared_ptr<HBox> beginInternalHbox();
  // The receiving box of the current stack (not pruned), after removing that whole stack. Null
  // when there is no stack, or the stack is empty (then reported; the stack stays); null too
  // when an unmatched end meets a box that is not an HBox (a page or VBox of the ship-out),
  // whose stack is removed all the same.
  [[nodiscard]] std::shared_ptr<HBox> endInternalHBox();

  // ---- Content, added to the receiving box ----

  // Any node; one that may pair its saves of the drawing state badly (all but a transform
  // drawn out of line) has the current page checked when it is handed over.
  void addNode(std::shared_ptr<Node> node);
  // The typeset font manager's node for the character in the current colour. When it makes
  // none, the failure is reported once per (code, font name, point size) and the names it
  // looked for are returned.
  MissingFileNames addCharacter(char32_t code, std::shared_ptr<TypesetFont> const& font,
                                TypesetFontManager& fontManager);
  // Whether a character added since the last call was made of virtual fonts nested too deep
  // (TypesetFontManager::kMaxVirtualFontDepth), and so left out: the engine stops on its
  // capacity error. Cleared by the call.
  [[nodiscard]] bool takeVirtualFontsTooDeep() { return std::exchange(_virtualFontsTooDeep, false); }
  // The characters of virtual fonts left out since the last call because a font their packets
  // name cannot be loaded (MissingVirtualCharacter), for the engine's errors.
  [[nodiscard]] std::vector<MissingVirtualCharacter> takeMissingVirtualCharacters() {
    return std::exchange(_missingVirtualCharacters, {});
  }
  // addCharacter for each of the codes in turn, in one font: the nodes and reports are the same,
  // the names looked for are gathered; the colour and the receiving box are asked once.
  MissingFileNames addCharacterRun(char32_t const* codes, size_t count, std::shared_ptr<TypesetFont> const& font,
                                   TypesetFontManager& fontManager);
  // addCharacterRun when its answer is already known: the table the last row used is that of the
  // font, the manager, the manager's current font generation (`generation`) and the current
  // colour, and holds a node for every code. Then the nodes go to the receiving box and true is
  // returned; otherwise nothing is done and false is returned (addCharacterRun is next). Most of
  // a page's rows, a word or a part of one, take this way.
  [[nodiscard]] bool addKnownCharacterRun(char32_t const* codes, size_t count, TypesetFont const* font,
                                          TypesetFontManager const& fontManager, uint64_t generation) {
    CharacterTable const* const table = _rowTable;
    if (table == nullptr || table->font.get() != font || table->manager != &fontManager ||
        table->generation != generation || table->colourStamp != _colourStack.stamp() || _boxStacks.empty() ||
        _boxStacks.back().empty()) {
      return false;
    }
    for (size_t index = 0; index < count; ++index) {
      if (codes[index] >= kCharacterTableCodes || !table->nodes[codes[index]]) {
        return false;
      }
    }
    _boxStacks.back().back()->addNecessaryNodes(table->nodes.data(), codes, count);
    return true;
  }
  // A word node in the given colour (the current colour when none). When the output font is
  // missing, the word is dropped, the failure reported once per (font name, point size) and the
  // names looked for returned.
  MissingFileNames addCharacters(std::vector<char32_t> const& characters, hxc::Size const& size,
                                 std::shared_ptr<TypesetFont> const& font,
                                 OutputFontManager& outputFontManager,
                                 std::optional<hxc::Colour> const& colour);
  // A rule in the current colour.
  void addRule(double width, double height);
  // A skip of that advance. Skips never change once made (see Node.h), so a skip of the same
  // width and height, bit for bit, made a little earlier is shared (the spaces of a line are).
  // Inline for a skip made lately going to the receiving box, the usual case.
  void addSpacer(double width, double height) {
    auto const widthBits = std::bit_cast<uint64_t>(width);
    auto const heightBits = std::bit_cast<uint64_t>(height);
    SpacerSlot const* const set = &_spacers[spacerSet(widthBits, heightBits)];
    SpacerSlot const* const slot = set[0].answers(widthBits, heightBits)   ? &set[0]
                                   : set[1].answers(widthBits, heightBits) ? &set[1]
                                                                           : nullptr;
    if (slot != nullptr && !_boxStacks.empty() && !_boxStacks.back().empty()) [[likely]] {
      _boxStacks.back().back()->addNecessaryNode(slot->node); // a skip is never unnecessary
      return;
    }
    _addSpacerSlowly(width, height);
  }
  void addImage(std::shared_ptr<hxc::Data> data, hxc::Size const& naturalSize,
                hxc::String const& extension, hxc::Rect const& sourcePortion, uint64_t pageIndex);
  // A picture whose state saves, picture brackets or transparency groups do not balance is
  // dropped and reported.
  void addPicture(std::shared_ptr<PGFPicture> picture);
  void pushTransform(Transform const& transform);
  void popTransform();

  // ---- Leaders ----
  // A leader box shipped out again and again draws the same each time: its copies stand in the
  // receiving box as one LeaderNode (see LeaderNode.h). The ship-out draws two copies as usual;
  // foldLeaderCopies then makes them one node, and each further copy is addLeaderCopy.

  // When the receiving box's last children are a box, a skip and a box of the same kind that
  // is the same node for node (their stored forms are equal), they become one LeaderNode of two
  // copies a step of the skip apart; true then. Otherwise nothing changes.
  [[nodiscard]] bool foldLeaderCopies();
  // One copy more, when the receiving box's last child is a LeaderNode whose step is (stepWidth,
  // stepHeight) bit for bit; false (nothing changed) otherwise.
  [[nodiscard]] bool addLeaderCopy(double stepWidth, double stepHeight);
  // The number of children of the receiving box (0 without one).
  [[nodiscard]] size_t receivingBoxChildCount() const;
  // The number of sync areas of the current page (0 without a page).
  [[nodiscard]] size_t currentPageSyncRectCount() const;
  // PageNode::widenSyncRects on the current page, if any.
  void widenCurrentPageSyncRects(size_t first, size_t end, double dx, double dy);

  // ---- Colours ----

  void pushColour(hxc::Colour const& colour);
  void popColour();
  [[nodiscard]] hxc::Colour currentColour() const;
  // Also colours the current page at once, if there is one; later pages take it when started.
  void setBackground(hxc::Colour const& colour);
  // Also gives the current page, if any, the page default: opaque white.
  void clearBackground();

  // ---- Records of the current page (also after its endPage) ----
  // Each needs a page. With none the record is dropped and reported as an internal error: the
  // ship-out only sends them after startPage, but a page may be missing when the document has
  // broken the box stacks (an unbalanced PGF text box), and that must not end the process.

  void storeSyncRectForCurrentPage(SyncRect const& rect);
  void addHyperlinkDestination(hxc::String const& name, hxc::Point const& point);
  // The link's border (GotoRect) is taken from the given record; its area and target are set here.
  void addGotoDestination(hxc::String const& destinationName, hxc::Rect const& rect, GotoRect border = {});
  void addGotoHref(hxc::String const& url, hxc::Rect const& rect, GotoRect border = {});
  // Turns the page being shipped out for a PDF viewer (PageNode::setRotation).
  void setPageRotation(int32_t degrees);

  // ---- Media box and file ids ----

  // The explicit media box when set, else the implicit one. Only its size is used.
  [[nodiscard]] hxc::Rect const& mediaBox() const;
  // Sets the explicit media box and resizes the current page, if any, at once.
  void updateExplicitMediaBox(hxc::Rect rect);
  // Resizes the current page, if any, leaving the media box of later pages as it is.
  void setCurrentPageSize(hxc::Size size);
  // The path's id; a new path gets the next id (entries so far + 1).
  uint32_t fileIdForPath(hxc::String const& path);
  // The file id table inverted: id -> path.
  [[nodiscard]] std::map<uint32_t, hxc::String> allSyncIds() const;

  // ---- Errors ----

  // Sends kInternalErrorPrefix and the message to the log sink; the run goes on. Before init,
  // or once a sink given by weak reference is gone, the line goes to hxc::cerr.
  void internalError(hxc::String const& message);
  // Where a font whose characters cannot be drawn is reported, once per font and size in the
  // life of the box creator (the engine makes it a warning of the run). Each such character is
  // besides an internal error of its own, once per character, font and size.
  void setWarningCallback(ErrorCallback callback) { _warningCallback = std::move(callback); }

  // ---- Inspection ----

  [[nodiscard]] uint64_t revision() const { return _revision; }
  [[nodiscard]] std::vector<BoxStack> const& boxStacks() const { return _boxStacks; }
  [[nodiscard]] std::vector<std::shared_ptr<PageNode>> const& pageStack() const { return _pageStack; }
  [[nodiscard]] ColourStack const& colourStack() const { return _colourStack; }
  [[nodiscard]] uint64_t currentPageBase() const { return _currentPageBase; }
  [[nodiscard]] FileIdTable const& fileIds() const { return _fileIds; }

private:
  // The current page for a record; null (reported with the text) when the page stack is empty.
  [[nodiscard]] PageNode* _pageForRecord(char const* missingPageText);
  // True the first time a key is seen in the life of the box creator.
  [[nodiscard]] bool _firstReportOf(hxc::String const& key);
  void _addNodeToStack(BoxStack& stack, std::shared_ptr<Node> node);
  // A blank page of the page's size and background.
  [[nodiscard]] static std::shared_ptr<PageNode> _blankLike(PageNode const& page);
  // Adds material this box creator made itself, whose saves and restores of the drawing state
  // pair up (everything but Push and Pop transform nodes).
  void _addBalancedNode(std::shared_ptr<Node> node);
  // Marks the current page, if any, as one that may leave the drawing state unbalanced.
  void _noteUnbalancingNode();
  // The page, to be handed over: the page itself, or a blank when it leaves the drawing state
  // unbalanced (only pages marked in _pagesMayUnbalance are walked to find out).
  [[nodiscard]] std::shared_ptr<PageNode> _drawablePage(size_t index) const;

  // In the order the snapshot notes and resetForRun refer to.
  uint64_t _revision = 0;
  FileIdTable _fileIds;
  std::vector<BoxStack> _boxStacks;
  std::vector<std::shared_ptr<PageNode>> _pageStack;
  // Beside the page stack: whether a page may hold unpaired Push or Pop transform nodes (one
  // was added while it was the current page, a node came from outside, or the page was read
  // from a snapshot). The others need no walk to tell that they are drawable.
  std::vector<bool> _pagesMayUnbalance;
  ColourStack _colourStack;
  std::optional<hxc::Rect> _explicitMediaBox;
  hxc::Rect _implicitMediaBox = hxc::Rect::a4MediaBox();
  uint64_t _currentPageBase = 0;
  ErrorCallback _errorCallback;
  ErrorCallback _warningCallback;
  // Keys of character and native-font failures already reported. Never cleared, never
  // serialised: they only keep the log from repeating itself.
  std::set<hxc::String> _reportedFailureKeys;
  FinishedPageHandler _finishedPageHandler;
  // Pages at the start of the page stack already handed to the handler (blanks now).
  size_t _pagesHandedOver = 0;
  // Skips made lately, by the bits of their width and height (an advance falls in a set of two
  // slots, which hold the latest two skips of its advances). Never serialised: it only saves
  // making equal skips again (a page's lines each have their own spaces and baseline moves).
  struct SpacerSlot {
    uint64_t widthBits = 0;
    uint64_t heightBits = 0;
    std::shared_ptr<Node> node;
    [[nodiscard]] bool answers(uint64_t width, uint64_t height) const {
      return node && widthBits == width && heightBits == height;
    }
  };
  static constexpr size_t kSpacerSlots = 512;
  // The first slot of the set of an advance's bits.
  [[nodiscard]] static size_t spacerSet(uint64_t widthBits, uint64_t heightBits) {
    uint64_t const mixed = (widthBits ^ (heightBits * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    return static_cast<size_t>(mixed >> 57) % (kSpacerSlots / 2) * 2;
  }
  // addSpacer when the skip has to be made, or there is no receiving box.
  void _addSpacerSlowly(double width, double height);
  std::array<SpacerSlot, kSpacerSlots> _spacers;
  // The spaced character nodes the typeset font manager answered lately, by font object,
  // character and concrete colour (a key falls in a set of two slots, which hold the latest two
  // of its keys), each valid
  // while the manager's font generation is the one it was answered in: until then the manager
  // answers the same node for the same question, so a page's ship-out asks it only for the
  // characters it has not seen. The slot holds the font, so that its address cannot be taken
  // by another font. Cleared by resetForRun; never serialised.
  struct CharacterSlot {
    std::shared_ptr<TypesetFont> font;
    TypesetFontManager const* manager = nullptr;
    uint64_t generation = 0;
    char32_t code = 0;
    double red = 0.0, green = 0.0, blue = 0.0, alpha = 0.0;
    std::shared_ptr<Node> node;
  };
  static constexpr size_t kCharacterSlots = 1024;
  // The first slot of the set of the key's mixed hash.
  [[nodiscard]] static size_t characterSet(uint64_t mixed) {
    return static_cast<size_t>(mixed >> 54) % (kCharacterSlots / 2) * 2;
  }
  std::vector<CharacterSlot> _characters;
  // A row of characters (addCharacterRun) looks its codes up directly: the nodes of one font
  // object in one concrete colour, by code, as the manager answered them in one font generation.
  // Filled from the slots above and from the manager's answers; only codes below
  // kCharacterTableCodes have a place (the others go through the slots). The table holds its
  // font, as the slots do. Cleared by resetForRun; never serialised.
  static constexpr char32_t kCharacterTableCodes = 256;
  struct CharacterTable {
    std::shared_ptr<TypesetFont> font;
    TypesetFontManager const* manager = nullptr;
    uint64_t generation = 0;
    double red = 0.0, green = 0.0, blue = 0.0, alpha = 0.0;
    // The colour stack's stamp when the colour was last found to be its current colour: while
    // the stack keeps that stamp, the table is the current colour's without comparing colours.
    uint64_t colourStamp = 0;
    std::array<std::shared_ptr<Node>, kCharacterTableCodes> nodes;
  };
  // At most this many tables are kept; a new one takes the place of the oldest made.
  static constexpr size_t kCharacterTables = 16;
  std::vector<std::unique_ptr<CharacterTable>> _characterTables;
  size_t _lastCharacterTable = 0;  // where _characterTable last found or made a table
  // The table the last row used, asked first. Null when there is none; a table is made over
  // only by _characterTable, which forgets it then.
  CharacterTable* _rowTable = nullptr;
  bool _virtualFontsTooDeep = false; // see takeVirtualFontsTooDeep
  std::vector<MissingVirtualCharacter> _missingVirtualCharacters; // see takeMissingVirtualCharacters
  // The table of the font, manager and generation whose colour stamp is the colour stack's (the
  // last row's first), or null: the tables are found without looking at the colour.
  [[nodiscard]] CharacterTable* _stampedTable(TypesetFont const* font, TypesetFontManager const& manager,
                                              uint64_t generation) const;
  size_t _nextCharacterTable = 0;  // the place the next new table takes once all are made
  // addCharacterRun when _stampedTable finds no table holding all the row's characters: the
  // table found or made, the slots and the manager asked for what it lacks.
  MissingFileNames _addCharacterRunAsking(char32_t const* codes, size_t count,
                                          std::shared_ptr<TypesetFont> const& font, TypesetFontManager& fontManager);
  // The longest row added without a stop on the way (the engine's rows are at most this long).
  static constexpr size_t kShortRow = 64;
  // The table of the font, manager, generation and colour (components compared exactly, as the
  // slots compare them), made empty when there is none. The colour must be the current colour
  // and concrete: the table takes the colour stack's stamp.
  [[nodiscard]] CharacterTable& _characterTable(std::shared_ptr<TypesetFont> const& font,
                                                TypesetFontManager const& manager, uint64_t generation,
                                                hxc::Colour const& colour);
};

} // namespace hxt
