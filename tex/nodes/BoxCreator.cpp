// hxt::BoxCreator: building pages from the ship-out's calls (boxes, content, colours, page
// records, media box, file ids) and handing them over. The snapshot lives in
// BoxCreatorSnapshot.cpp.
#include "tex/nodes/BoxCreator.h"

#include <bit>
#include <cmath>
#include <limits>
#include <ostream>

#include "common/core/Streams.h"
#include "common/core/StringFormat.h"
#include "tex/fonts/OutputFontDescription.h"
#include "tex/fonts/OutputFontManager.h"
#include "tex/fonts/TypesetFont.h"
#include "tex/fonts/TypesetFontManager.h"
#include "tex/host/TexUnits.h"
#include "tex/nodes/BoxCreatorLogSink.h"
#include "tex/nodes/ImageNode.h"
#include "tex/nodes/NodeDocumentPartial.h"
#include "tex/nodes/PageNode.h"
#include "tex/nodes/PictureNode.h"
#include "tex/nodes/RuleNode.h"
#include "tex/nodes/SkipNode.h"
#include "tex/nodes/TransformNode.h"
#include "tex/nodes/VBox.h"
#include "tex/nodes/WordNode.h"
#include "tex/pgf/PGFPicture.h"

namespace hxt {

namespace {

// The point size as the failure keys and messages print it: truncated toward zero. A size that
// is not a number or does not fit an int (a damaged identifier) must not reach the conversion.
int truncatedPointSize(double pointSize) {
  if (!std::isfinite(pointSize)) {
    return 0;
  }
  double const truncated = std::trunc(pointSize);
  if (truncated >= double(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (truncated <= double(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  return static_cast<int>(truncated);
}

} // namespace

BoxCreator::BoxCreator() { resetForRun(0); }

BoxCreator::~BoxCreator() = default;

// ---- Life cycle ----

bool BoxCreator::init(ErrorCallback callback) {
  resetForRun(0);
  _errorCallback = std::move(callback);
  return true;
}

bool BoxCreator::init(std::weak_ptr<BoxCreatorLogSink> sink) {
  return init([sink = std::move(sink)](hxc::String const& line) {
    if (auto const strong = sink.lock()) {
      strong->writeTexLogLine(line);
    } else {
      hxc::cerr << line << std::endl;
    }
  });
}

void BoxCreator::resetForRun(uint64_t revision) {
  _virtualFontsTooDeep = false;
  _missingVirtualCharacters.clear();
  _boxStacks.assign(1, BoxStack());
  _pageStack.clear();
  _pagesMayUnbalance.clear();
  _pagesHandedOver = 0;
  _fileIds.clear();
  _explicitMediaBox.reset();
  _currentPageBase = 0;
  _implicitMediaBox = hxc::Rect::a4MediaBox();
  _colourStack.reset();
  _colourStack.pushColour(hxc::Colour(0.0, 0.0, 0.0, 1.0));
  _revision = revision;
  _characters.assign(kCharacterSlots, CharacterSlot());
  _characterTables.clear();
  _rowTable = nullptr;
  _lastCharacterTable = 0;
  _nextCharacterTable = 0;
}

std::shared_ptr<NodeDocumentPartial> BoxCreator::collectedPartial(bool ranToEnd) const {
  std::vector<std::shared_ptr<PageNode>> pages;
  pages.reserve(_pageStack.size());
  for (size_t index = 0; index < _pageStack.size(); ++index) {
    pages.push_back(_drawablePage(index));
  }
  auto partial = std::make_shared<NodeDocumentPartial>();
  if (auto error = partial->safeInit(_currentPageBase, std::move(pages), _revision, allSyncIds(), ranToEnd)) {
    hxc::cerr << "BoxCreator::collectedPartial: " << error << std::endl;
    return nullptr;
  }
  return partial;
}

std::shared_ptr<PageNode> BoxCreator::_blankLike(PageNode const& page) {
  auto blank = std::make_shared<PageNode>();
  blank->setPageSize(page.pageSize());
  blank->setBackgroundColour(page.backgroundColour());
  return blank;
}

std::shared_ptr<PageNode> BoxCreator::_drawablePage(size_t index) const {
  std::shared_ptr<PageNode> const& page = _pageStack[index];
  if (index >= _pagesMayUnbalance.size() || !_pagesMayUnbalance[index] || !page->pageInconsistent()) {
    return page;
  }
  // Drawing would leave the drawing state unbalanced for everything after it: a blank page of
  // the same size keeps the page count and numbering right.
  return _blankLike(*page);
}

void BoxCreator::handOverFinishedPages() {
  if (!_finishedPageHandler) {
    return;
  }
  for (; _pagesHandedOver < _pageStack.size(); ++_pagesHandedOver) {
    std::shared_ptr<PageNode> const page = _drawablePage(_pagesHandedOver);
    _pageStack[_pagesHandedOver] = _blankLike(*page);
    _finishedPageHandler(page);
  }
}

// ---- Boxes and pages ----

BoxCreator::BoxStack* BoxCreator::currentStack() {
  if (_boxStacks.empty()) {
    hxc::cerr << "BoxCreator::currentStack: stack is empty" << std::endl;
    return nullptr;
  }
  return &_boxStacks.back();
}

void BoxCreator::beginVBox(size_t expectedChildren) {
  auto box = std::make_shared<VBox>();
  box->reserveNodes(expectedChildren);
  beginBox(std::move(box));
}

void BoxCreator::beginHBox(size_t expectedChildren) {
  auto box = std::make_shared<HBox>();
  box->reserveNodes(expectedChildren);
  beginBox(std::move(box));
}

void BoxCreator::beginBox(std::shared_ptr<VBox> box) {
  BoxStack* const stack = currentStack();
  if (!stack) {
    return;
  }
  _addNodeToStack(*stack, box);
  stack->push_back(std::move(box));
}

void BoxCreator::endVBox() { endBox(); }

void BoxCreator::endHBox() { endBox(); }

void BoxCreator::endBox() {
  BoxStack* const stack = currentStack();
  if (!stack) {
    return;
  }
  if (stack->empty()) {
    internalError("BoxCreator::endBox(): stack is empty");
    return;
  }
  stack->back()->prune();
  stack->back()->releaseSpareRoom();
  stack->pop_back();
}

void BoxCreator::startPage() {
  BoxStack* const stack = currentStack();
  if (!stack) {
    return;
  }
  // The page before is finished: no record reaches it any more.
  handOverFinishedPages();
  auto page = std::make_shared<PageNode>();
  if (!_colourStack.backgroundClear()) {
    page->setBackgroundColour(_colourStack.backgroundColour());
  }
  stack->push_back(page);
  page->setPageSize(mediaBox().size);
  _pageStack.push_back(std::move(page));
  _pagesMayUnbalance.push_back(false);
}

void BoxCreator::endPage() {
  BoxStack* const stack = currentStack();
  if (!stack) {
    return;
  }
  if (stack->empty()) {
    internalError("BoxCreator::endPage(): stack is empty");
    return;
  }
  endBox();
  if (!stack->empty()) {
    internalError("BoxCreator::endPage(): there is a stack mismatch");
    stack->clear();
  }
}

std::shared_ptr<HBox> BoxCreator::beginInternalHbox() {
  auto box = std::make_shared<HBox>();
  _boxStacks.push_back(BoxStack{box});
  return box;
}

std::shared_ptr<HBox> BoxCreator::endInternalHBox() {
  BoxStack* const stack = currentStack();
  if (!stack) {
    return nullptr;
  }
  if (stack->empty()) {
    internalError("BoxCreator::endInternalHBox: box stack already empty");
    return nullptr;
  }
  std::shared_ptr<VBox> const receiving = stack->back();
  _boxStacks.pop_back();
  // Unmatched, this is whatever box the ship-out had open; the interpreter only embeds HBoxes.
  return std::dynamic_pointer_cast<HBox>(receiving);
}

// ---- Content ----

void BoxCreator::addNode(std::shared_ptr<Node> node) {
  // A node from outside may hold anything, except a transform drawn out of line.
  auto const* transform = dynamic_cast<TransformNode const*>(node.get());
  if (transform == nullptr || transform->type() != TransformNodeType::OutOfLine) {
    _noteUnbalancingNode();
  }
  _addBalancedNode(std::move(node));
}

void BoxCreator::_addBalancedNode(std::shared_ptr<Node> node) {
  BoxStack* const stack = currentStack();
  if (!stack) {
    return;
  }
  _addNodeToStack(*stack, std::move(node));
}

void BoxCreator::_noteUnbalancingNode() {
  if (!_pagesMayUnbalance.empty()) {
    _pagesMayUnbalance.back() = true;
  }
}

void BoxCreator::_addNodeToStack(BoxStack& stack, std::shared_ptr<Node> node) {
  if (stack.empty()) {
    internalError("Attempting to add a node onto a box stack with nothing to receive it");
    return;
  }
  stack.back()->addNode(std::move(node));
}

BoxCreator::MissingFileNames BoxCreator::addCharacter(char32_t code, std::shared_ptr<TypesetFont> const& font,
                                                      TypesetFontManager& fontManager) {
  if (!font) {
    internalError(hxc::sprintF("BoxCreator::addCharacter: no font for character %i", int(code)));
    return {};
  }
  hxc::Colour const colour = currentColour();
  // A semantic colour follows the resolver, and is asked of the manager each time.
  CharacterSlot* slot = nullptr;
  uint64_t const generation = fontManager.fontNumberGeneration().load(std::memory_order_acquire);
  if (!colour.drawFromSemantic()) {
    auto const address = reinterpret_cast<uintptr_t>(font.get());
    uint64_t const mixed = (uint64_t(address) ^ (uint64_t(code) * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    slot = &_characters[characterSet(mixed)];
    // Components compared exactly: a NaN never matches, and only costs asking the manager.
    auto const answers = [&](CharacterSlot const& entry) {
      return entry.node && entry.font.get() == font.get() && entry.code == code && entry.manager == &fontManager &&
             entry.generation == generation && entry.red == colour.red() && entry.green == colour.green() &&
             entry.blue == colour.blue() && entry.alpha == colour.alpha();
    };
    CharacterSlot const* const found = answers(slot[0]) ? &slot[0] : answers(slot[1]) ? &slot[1] : nullptr;
    if (found != nullptr) {
      // Straight into the receiving box when there is one (a spaced character is never
      // unnecessary); _addBalancedNode reports the rest.
      if (!_boxStacks.empty() && !_boxStacks.back().empty()) {
        _boxStacks.back().back()->addNecessaryNode(found->node);
      } else {
        _addBalancedNode(found->node);
      }
      return {};
    }
  }
  auto [node, missing, virtualFontsTooDeep] = fontManager.spacedNodeForCharacter(code, colour, *font);
  if (virtualFontsTooDeep) {
    _virtualFontsTooDeep = true; // the engine's capacity error; nothing is placed
    return {};
  }
  std::vector<MissingVirtualCharacter> missingVirtual = fontManager.takeMissingVirtualCharacters();
  if (!missingVirtual.empty()) {
    // The engine's errors; the node (what the packet could make) is not kept, so that the
    // character is reported each time it is set.
    _missingVirtualCharacters.insert(_missingVirtualCharacters.end(), std::make_move_iterator(missingVirtual.begin()),
                                     std::make_move_iterator(missingVirtual.end()));
    slot = nullptr;
  }
  if (node) {
    if (slot != nullptr) {
      // The set's older entry gives way; the newer moves to second place.
      slot[1] = std::move(slot[0]);
      slot[0] = CharacterSlot{font, &fontManager, generation, code,
                              colour.red(), colour.green(), colour.blue(), colour.alpha(), node};
    }
    // A spaced character is never unnecessary: the box it goes to need not be pruned for it.
    if (!_boxStacks.empty() && !_boxStacks.back().empty()) {
      _boxStacks.back().back()->addNecessaryNode(node);
    } else {
      _addBalancedNode(std::move(node));
    }
    return {};
  }
  OutputFontDescription const description = font->outputFontDescription();
  std::string const name = description.identifier.fontName.getStdString();
  // Each character that cannot be made is an internal error of the transcript, once per
  // character, font and size for the life of the box creator; the issue list hears of the font
  // once (below), not of each of its characters.
  int const pointSize = truncatedPointSize(description.identifier.pointSize());
  if (_firstReportOf(hxc::sprintF("__tex__%i__%s__%i", int(code), name, pointSize))) {
    internalError(hxc::sprintF("Could not create character %i in font %s at size %i", int(code), name, pointSize));
  }
  // The size as TeX prints it ("10.0pt"), from the scaled points it was loaded at.
  std::string const size = scaledPointsText(description.identifier.size);
  // Once per font and size: a font whose outlines are missing would otherwise report each of
  // its characters.
  if (_warningCallback && _firstReportOf(hxc::sprintF("__tex_font__%s__%s", name, size))) {
    hxc::String const message = hxc::sprintF(
        "Font %s at %spt cannot be drawn (its outline font was not found): character %i and the "
        "font's other characters are left out",
        name, size, int(code));
    _warningCallback(message);
  }
  return missing;
}

BoxCreator::CharacterTable& BoxCreator::_characterTable(std::shared_ptr<TypesetFont> const& font,
                                                        TypesetFontManager const& manager, uint64_t generation,
                                                        hxc::Colour const& colour) {
  double const red = colour.red();
  double const green = colour.green();
  double const blue = colour.blue();
  double const alpha = colour.alpha();
  auto const answers = [&](CharacterTable const& table) {
    return table.font.get() == font.get() && table.manager == &manager && table.generation == generation &&
           table.red == red && table.green == green && table.blue == blue && table.alpha == alpha;
  };
  if (_lastCharacterTable < _characterTables.size() && answers(*_characterTables[_lastCharacterTable])) {
    _characterTables[_lastCharacterTable]->colourStamp = _colourStack.stamp();
    return *_characterTables[_lastCharacterTable];
  }
  for (size_t index = 0; index < _characterTables.size(); ++index) {
    if (answers(*_characterTables[index])) {
      _lastCharacterTable = index;
      _characterTables[index]->colourStamp = _colourStack.stamp();
      return *_characterTables[index];
    }
  }
  size_t place = _characterTables.size();
  if (place < kCharacterTables) {
    _characterTables.push_back(std::make_unique<CharacterTable>());
  } else {
    place = _nextCharacterTable;
    _nextCharacterTable = (_nextCharacterTable + 1) % kCharacterTables;
  }
  CharacterTable& table = *_characterTables[place];
  if (_rowTable == &table) {
    _rowTable = nullptr;
  }
  table.font = font;
  table.manager = &manager;
  table.generation = generation;
  table.red = red;
  table.green = green;
  table.blue = blue;
  table.alpha = alpha;
  table.colourStamp = _colourStack.stamp();
  table.nodes.fill(nullptr);
  _lastCharacterTable = place;
  return table;
}

BoxCreator::CharacterTable* BoxCreator::_stampedTable(TypesetFont const* font, TypesetFontManager const& manager,
                                                      uint64_t generation) const {
  uint64_t const stamp = _colourStack.stamp();
  auto const fits = [&](CharacterTable const& table) {
    return table.font.get() == font && table.manager == &manager && table.generation == generation &&
           table.colourStamp == stamp;
  };
  if (_rowTable != nullptr && fits(*_rowTable)) [[likely]] {
    return _rowTable;
  }
  for (auto const& table : _characterTables) {
    if (fits(*table)) {
      return table.get();
    }
  }
  return nullptr;
}

BoxCreator::MissingFileNames BoxCreator::addCharacterRun(char32_t const* codes, size_t count,
                                                         std::shared_ptr<TypesetFont> const& font,
                                                         TypesetFontManager& fontManager) {
  // Most rows are a word or two whose characters are all in the table the last row used: they
  // go to the box at once. Anything else takes the general way from the start.
  std::array<std::shared_ptr<Node> const*, kShortRow> found;
  CharacterTable* table = nullptr;
  if (count <= found.size() && !_boxStacks.empty() && !_boxStacks.back().empty()) [[likely]] {
    table = _stampedTable(font.get(), fontManager, fontManager.fontNumberGeneration().load(std::memory_order_acquire));
  }
  if (table != nullptr) [[likely]] {
    size_t index = 0;
    for (; index < count; ++index) {
      char32_t const code = codes[index];
      if (code >= kCharacterTableCodes || !table->nodes[code]) {
        break;
      }
      found[index] = &table->nodes[code];
    }
    if (index == count) [[likely]] {
      _rowTable = table;
      _boxStacks.back().back()->addNecessaryNodes(found.data(), count);
      return {};
    }
  }
  return _addCharacterRunAsking(codes, count, font, fontManager);
}

BoxCreator::MissingFileNames BoxCreator::_addCharacterRunAsking(char32_t const* codes, size_t count,
                                                                std::shared_ptr<TypesetFont> const& font,
                                                                TypesetFontManager& fontManager) {
  MissingFileNames missing;
  auto const addOne = [&](char32_t code) {
    MissingFileNames more = addCharacter(code, font, fontManager);
    missing.merge(more);
  };
  auto const addEach = [&](size_t from) {
    for (size_t index = from; index < count; ++index) {
      addOne(codes[index]);
    }
  };
  // Nothing a character adds changes the colour. No box to receive the nodes is left to
  // addCharacter.
  if (_boxStacks.empty() || _boxStacks.back().empty()) {
    addEach(0);
    return missing;
  }
  uint64_t generation = fontManager.fontNumberGeneration().load(std::memory_order_acquire);
  CharacterTable* table = _stampedTable(font.get(), fontManager, generation);
  if (table == nullptr) {
    hxc::Colour const colour = currentColour();
    // No font, a semantic colour or a component that is not a number (it never matches, so
    // every character is asked of the manager) are left to addCharacter too.
    if (!font || colour.drawFromSemantic() || std::isnan(colour.red()) || std::isnan(colour.green()) ||
        std::isnan(colour.blue()) || std::isnan(colour.alpha())) {
      addEach(0);
      return missing;
    }
    table = &_characterTable(font, fontManager, generation, colour);
  }
  _rowTable = table;
  VBox* box = _boxStacks.back().back().get();
  TypesetFont const* const fontAddress = font.get();
  // addCharacter's slot and test: a node the manager answered for the code in this generation
  // and the table's colour.
  auto const slotFor = [&](char32_t code) -> CharacterSlot const* {
    auto const address = reinterpret_cast<uintptr_t>(fontAddress);
    uint64_t const mixed = (uint64_t(address) ^ (uint64_t(code) * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    CharacterSlot const* const set = &_characters[characterSet(mixed)];
    auto const answers = [&](CharacterSlot const& slot) {
      return slot.node && slot.font.get() == fontAddress && slot.code == code && slot.manager == &fontManager &&
             slot.generation == generation && slot.red == table->red && slot.green == table->green &&
             slot.blue == table->blue && slot.alpha == table->alpha;
    };
    return answers(set[0]) ? &set[0] : answers(set[1]) ? &set[1] : nullptr;
  };
  // The nodes found in the table wait here and go to the box together (spaced characters: never
  // unnecessary). They point into the table, which nothing changes until they are added: a
  // table entry is only ever filled where it was empty, and the manager is asked (which may
  // make another table) only once they are out.
  std::array<std::shared_ptr<Node> const*, kShortRow> pending;
  size_t pendingCount = 0;
  auto const addPending = [&] {
    box->addNecessaryNodes(pending.data(), pendingCount);
    pendingCount = 0;
  };
  for (size_t index = 0; index < count; ++index) {
    char32_t const code = codes[index];
    if (code < kCharacterTableCodes) {
      std::shared_ptr<Node> const& node = table->nodes[code];
      if (node) [[likely]] {
        if (pendingCount == pending.size()) {
          addPending();
        }
        pending[pendingCount++] = &node;
        continue;
      }
    }
    addPending();
    if (CharacterSlot const* const slot = slotFor(code)) {
      box->addNecessaryNode(slot->node);
      if (code < kCharacterTableCodes) {
        table->nodes[code] = slot->node;
      }
      continue;
    }
    // Asking the manager may load fonts and renumber them: the generation, the table and the box
    // are asked again.
    addOne(code);
    if (_boxStacks.empty() || _boxStacks.back().empty()) {
      addEach(index + 1);
      return missing;
    }
    uint64_t const now = fontManager.fontNumberGeneration().load(std::memory_order_acquire);
    if (now != generation) {
      generation = now;
      table = &_characterTable(font, fontManager, generation, currentColour());
      _rowTable = table;
    }
    box = _boxStacks.back().back().get();
    // The manager's answer, kept by addCharacter in the slots when it came in this generation.
    if (code < kCharacterTableCodes) {
      if (CharacterSlot const* const slot = slotFor(code)) {
        table->nodes[code] = slot->node;
      }
    }
  }
  addPending();
  return missing;
}

BoxCreator::MissingFileNames BoxCreator::addCharacters(std::vector<char32_t> const& characters,
                                                       hxc::Size const& size,
                                                       std::shared_ptr<TypesetFont> const& font,
                                                       OutputFontManager& outputFontManager,
                                                       std::optional<hxc::Colour> const& colour) {
  if (!font) {
    internalError("BoxCreator::addCharacters: no font for word");
    return {};
  }
  OutputFontDescription const description = font->outputFontDescription();
  auto [fontId, missing] = outputFontManager.getIdForFont(description.identifier, description.fontNamespace);
  if (!missing.empty()) {
    std::string const name = description.identifier.fontName.getStdString();
    int const pointSize = truncatedPointSize(description.identifier.pointSize());
    // One line per font and size, in the log and on the error stream alike: a missing font
    // fails every word set in it, and a line per word would bury everything else.
    if (_firstReportOf(hxc::sprintF("__native__%s__%i", name, pointSize))) {
      internalError(hxc::sprintF("Failing creating text in native font %s at size %i", name, pointSize));
      hxc::cerr << "TypesetFontManager::_nodeForCharacter: could not find font: " << name << std::endl;
    }
    return missing;
  }
  auto word = std::make_shared<WordNode>();
  (void)word->safeInit(characters, size, fontId, colour ? *colour : currentColour());
  _addBalancedNode(std::move(word));
  return {};
}

void BoxCreator::addRule(double width, double height) {
  _addBalancedNode(std::make_shared<RuleNode>(width, height, currentColour()));
}

void BoxCreator::_addSpacerSlowly(double width, double height) {
  auto const widthBits = std::bit_cast<uint64_t>(width);
  auto const heightBits = std::bit_cast<uint64_t>(height);
  SpacerSlot* const set = &_spacers[spacerSet(widthBits, heightBits)];
  SpacerSlot* slot = set[0].answers(widthBits, heightBits)   ? &set[0]
                     : set[1].answers(widthBits, heightBits) ? &set[1]
                                                             : nullptr;
  if (slot == nullptr) {
    // The set's older entry gives way; the newer moves to second place.
    set[1] = std::move(set[0]);
    set[0] = SpacerSlot{widthBits, heightBits, std::make_shared<SkipNode>(width, height)};
    slot = &set[0];
  }
  // A skip is never unnecessary.
  if (!_boxStacks.empty() && !_boxStacks.back().empty()) {
    _boxStacks.back().back()->addNecessaryNode(slot->node);
  } else {
    _addBalancedNode(slot->node);
  }
}

void BoxCreator::addImage(std::shared_ptr<hxc::Data> data, hxc::Size const& naturalSize,
                          hxc::String const& extension, hxc::Rect const& sourcePortion, uint64_t pageIndex) {
  auto image = std::make_shared<ImageNode>();
  (void)image->safeInit(std::move(data), naturalSize, extension, sourcePortion, pageIndex);
  _addBalancedNode(std::move(image));
}

void BoxCreator::addPicture(std::shared_ptr<PGFPicture> picture) {
  if (!picture) {
    internalError("BoxCreator::addPicture: no picture: dropping");
    return;
  }
  if (picture->pictureInconsistent()) {
    internalError("BoxCreator::addPicture: Inconsistent picture found: dropping");
    return;
  }
  auto node = std::make_shared<PictureNode>();
  (void)node->safeInit(std::move(picture));
  _addBalancedNode(std::move(node)); // its drawing saves and restores around it
}

void BoxCreator::pushTransform(Transform const& transform) {
  auto node = std::make_shared<TransformNode>();
  if (!node->initPush(transform)) {
    internalError("Failure to create rotation push node");
    return;
  }
  addNode(std::move(node));
}

void BoxCreator::popTransform() {
  auto node = std::make_shared<TransformNode>();
  if (!node->initPop()) {
    internalError("Failure to create transform pop node");
    return;
  }
  addNode(std::move(node));
}

// ---- Colours ----

void BoxCreator::pushColour(hxc::Colour const& colour) { _colourStack.pushColour(colour); }

void BoxCreator::popColour() { _colourStack.popColour(); }

hxc::Colour BoxCreator::currentColour() const { return _colourStack.currentColour(); }

void BoxCreator::setBackground(hxc::Colour const& colour) {
  _colourStack.setBackground(colour);
  if (!_pageStack.empty()) {
    _pageStack.back()->setBackgroundColour(colour);
  }
}

void BoxCreator::clearBackground() {
  _colourStack.clearBackground();
  if (!_pageStack.empty()) {
    _pageStack.back()->setBackgroundColour(hxc::Colour(1.0, 1.0, 1.0, 1.0));
  }
}

// ---- Page records ----

PageNode* BoxCreator::_pageForRecord(char const* missingPageText) {
  if (_pageStack.empty()) {
    internalError(missingPageText);
    return nullptr;
  }
  return _pageStack.back().get();
}

void BoxCreator::storeSyncRectForCurrentPage(SyncRect const& rect) {
  if (PageNode* page =
          _pageForRecord("BoxCreator::storeSyncRectForCurrentPage Page stack empty when trying to stack page")) {
    page->addSyncRect(rect);
  }
}

void BoxCreator::addHyperlinkDestination(hxc::String const& name, hxc::Point const& point) {
  if (PageNode* page = _pageForRecord(
          "BoxCreator::addHyperlinkDestination Page stack empty when trying to stack hyperlink destination")) {
    page->addDestination(NamedDestination{point, name});
  }
}

void BoxCreator::addGotoDestination(hxc::String const& destinationName, hxc::Rect const& rect, GotoRect border) {
  if (PageNode* page = _pageForRecord(
          "BoxCreator::addGotoDestination Page stack empty when trying to stack goto destination")) {
    border.pageRect = rect;
    border.target = destinationName;
    border.type = GotoRectType::GotoDestination;
    page->addGotoRect(border);
  }
}

void BoxCreator::addGotoHref(hxc::String const& url, hxc::Rect const& rect, GotoRect border) {
  if (PageNode* page = _pageForRecord("BoxCreator::addGotoHref Page stack empty when trying to stack goto href")) {
    border.pageRect = rect;
    border.target = url;
    border.type = GotoRectType::GotoHref;
    page->addGotoRect(border);
  }
}

void BoxCreator::setPageRotation(int32_t degrees) {
  if (PageNode* page = _pageForRecord("BoxCreator::setPageRotation Page stack empty when trying to turn the page")) {
    page->setRotation(degrees);
  }
}

// ---- Media box and file ids ----

hxc::Rect const& BoxCreator::mediaBox() const {
  return _explicitMediaBox ? *_explicitMediaBox : _implicitMediaBox;
}

void BoxCreator::updateExplicitMediaBox(hxc::Rect rect) {
  _explicitMediaBox = rect;
  if (!_pageStack.empty()) {
    _pageStack.back()->setPageSize(rect.size);
  }
}

void BoxCreator::setCurrentPageSize(hxc::Size size) {
  if (!_pageStack.empty()) {
    _pageStack.back()->setPageSize(size);
  }
}

uint32_t BoxCreator::fileIdForPath(hxc::String const& path) {
  auto const found = _fileIds.find(path);
  if (found != _fileIds.end()) {
    return found->second;
  }
  auto const id = static_cast<uint32_t>(_fileIds.size() + 1);
  _fileIds.emplace(path, id);
  return id;
}

std::map<uint32_t, hxc::String> BoxCreator::allSyncIds() const {
  std::map<uint32_t, hxc::String> inverted;
  for (auto const& [path, id] : _fileIds) {
    inverted.emplace(id, path);
  }
  return inverted;
}

// ---- Errors ----

void BoxCreator::internalError(hxc::String const& message) {
  hxc::String line(kInternalErrorPrefix);
  line.appendString(message);
  if (_errorCallback) {
    _errorCallback(line);
  } else {
    hxc::cerr << line << std::endl;
  }
}

bool BoxCreator::_firstReportOf(hxc::String const& key) { return _reportedFailureKeys.insert(key).second; }

} // namespace hxt
