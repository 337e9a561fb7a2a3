// hxt::HXTexCore's hlist_out and vlist_out: the nodes of a shipped box, recursively, to the
// box creator. Every hlist and vlist becomes a box node of the page (those nested deeper than
// kPageBoxNestingLimit go into the box around them, their place kept), characters become
// character nodes, rules rule nodes and movements spacer nodes, the latter only right before
// something is drawn (synch_h, synch_v). Leaders are repeated copies of their box, aligned,
// centred or expanded as TeX spaces them. With e-TeX's TeX--XeT, right-to-left boxes and
// segments are reversed first (reverse, RightToLeftReversal.cpp). Every output hlist leaves a
// sync rectangle on its page, so the editor can go from a place on the page to its source line,
// and one more for each part of it set from another source line (SyncParts). The nesting goes
// as deep as the run thread's stack has room for, then stops with an error (enterShipOutLevel).
//
// Runs on the run thread.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "tex/engine/ExpansionDepth.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/engine/HyperlinkManager.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/TexUnits.h"
#include "tex/nodes/BoxCreator.h"
#include "tex/nodes/PageNode.h"

namespace hxt {

namespace {

// One inch in scaled points, as the sync rectangles add it: the reference point lies one inch
// right of and below the page's top-left corner.
constexpr int32_t kOneInch = 4736286;
// Counts a level of hlist_out or vlist_out for as long as it lasts, also when an error ends
// the run from inside it.
class ShipOutLevel {
public:
  explicit ShipOutLevel(int32_t& nesting) : _nesting(nesting) { ++_nesting; }
  ~ShipOutLevel() { --_nesting; }
  ShipOutLevel(ShipOutLevel const&) = delete;
  ShipOutLevel& operator=(ShipOutLevel const&) = delete;

private:
  int32_t& _nesting;
};

// Tells the hyperlink manager that a line (an hlist in a vlist) is being shipped, for as long
// as it is, also when an error ends the run from inside it.
class ShippedLine {
public:
  ShippedLine(HyperlinkManager* manager, HyperlinkLine const& line) : _manager(manager) {
    if (_manager) {
      _manager->beginLine(line);
    }
  }
  ~ShippedLine() {
    if (_manager) {
      _manager->endLine();
    }
  }
  ShippedLine(ShippedLine const&) = delete;
  ShippedLine& operator=(ShippedLine const&) = delete;

private:
  HyperlinkManager* _manager;
};

// The parts of an output hlist that were set from different source lines, each of which gets a
// sync rectangle of its own besides the box's: the lines of a paragraph are made when the
// paragraph ends, so the box alone would send every word of it to the paragraph's end. Glue,
// kerns and math nodes carry the line they were made on, and the space after a word is made on
// the line where the word ends, so a word goes with the line of the first such node after it;
// the words after the last one (the line's last word, whose space went at the break) go with
// the line before. A part runs from the end of the part before it to the end of the last node
// of its line; the first part begins where the material does and the last ends where it does.
// Material outside the box (a negative indentation, an overfull line) gets rectangles of its
// own, so that the narrowest rectangle under a point is always the part that holds it. The glue
// the line breaker adds (\leftskip, \rightskip, \parfillskip) belongs to no line of the text
// and is passed over, and so are a font's kerns between letters: the hyphenation pass makes
// them afresh when the paragraph ends.
class SyncParts {
public:
  using Part = HXTexCore::SyncPart;

  explicit SyncParts(int32_t leftEdge) : _start(leftEdge), _boundary(leftEdge), _least(leftEdge), _end(leftEdge) {}

  // Whether a node (not a character) of this type and subtype carries the source line of the
  // text around it.
  static bool carriesLine(int32_t type, int32_t subtype) {
    switch (type) {
    case glue_node:
      return subtype != left_skip_code + 1 && subtype != right_skip_code + 1 && subtype != par_fill_skip_code + 1;
    case kern_node:
      return subtype != normal;
    case math_node:
      return true;
    default:
      return false;
    }
  }

  // Material (characters, or a node that is not the line breaker's glue) from h = from to h = to.
  void material(int32_t from, int32_t to) {
    _least = std::min({_least, from, to});
    _end = std::max(_end, to);
  }

  // A node carrying line `line` of file fileId (not 0), ending at h; true when it closes the part
  // before it, which is then in `closed`.
  bool node(int32_t fileId, int32_t line, int32_t h, Part& closed) {
    bool closing = false;
    if (_fileId == 0) {
      _fileId = fileId;
      _line = line;
    } else if (fileId != _fileId || line != _line) {
      closed = Part{_several ? _start : std::min(_start, _least), _boundary, _fileId, _line};
      closing = true;
      _several = true;
      _start = _boundary;
      _fileId = fileId;
      _line = line;
    }
    _boundary = h;
    return closing;
  }

  // The last part; false when there is none.
  bool last(Part& closed) const {
    if (_fileId == 0) {
      return false;
    }
    closed = Part{_several ? _start : std::min(_start, _least), std::max(_end, _start), _fileId, _line};
    return true;
  }

  // Whether the box is set from its own line alone, so that its rectangle serves for the part
  // within it.
  [[nodiscard]] bool onlyTheBoxLine(int32_t boxFileId, int32_t boxLine) const {
    return !_several && _fileId == boxFileId && _line == boxLine;
  }

private:
  int32_t _start;    // h where the part being followed begins
  int32_t _boundary; // h after the last node of its line so far
  int32_t _least;    // the least h the material reaches
  int32_t _end;      // h after the material
  int32_t _fileId = 0; // the part's source; 0 until a node with a source is met
  int32_t _line = 0;
  bool _several = false; // whether a part has been closed
};

// Leaders get this much more room, so that rounding of the glue cannot lose the last copy.
constexpr int32_t kLeaderSlack = 10;
// A glue specification whose orders match no box (e-TeX's frozen leader glue).
constexpr quarterword kNoGlueOrder = filll + 1;

} // namespace

int32_t HXTexCore::placeFirstLeader(int32_t kind, int32_t& pos, int32_t origin, int32_t size,
                                     int32_t room) {
  ntexstate& s = st();
  if (kind == a_leaders) {
    int32_t const start = pos;
    pos = shipSum(int64_t{origin} + int64_t{size} * ((int64_t{pos} - origin) / size));
    if (pos < start) {
      pos = shipSum(int64_t{pos} + size);
    }
    return 0;
  }
  s.lq = room / size;
  s.lr = room % size;
  if (kind == c_leaders) {
    pos = shipSum(int64_t{pos} + s.lr / 2);
    return 0;
  }
  int32_t const gap = s.lr / (s.lq + 1);
  pos = shipSum(int64_t{pos} + (s.lr - int64_t{s.lq - 1} * gap) / 2);
  return gap;
}

int32_t HXTexCore::setGlueWidth(int32_t g, int32_t thisBox, int32_t& cur_g, double& cur_glue) {
  int32_t const sign = glue_sign(thisBox);
  int32_t const order = glue_order(thisBox);
  int32_t w = shipSum(int64_t{width(g)} - cur_g);
  bool matched = false;
  if (sign == stretching) {
    if (stretch_order(g) == order) {
      cur_glue += stretch(g);
      matched = true;
    }
  } else if (sign == shrinking) {
    if (shrink_order(g) == order) {
      cur_glue -= shrink(g);
      matched = true;
    }
  }
  if (matched) {
    double glueTemp = static_cast<double>(glue_set(thisBox)) * cur_glue;
    if (glueTemp > 1000000000.0) {
      glueTemp = 1000000000.0;
    } else if (glueTemp < -1000000000.0) {
      glueTemp = -1000000000.0;
    }
    cur_g = pround(glueTemp);
  }
  return shipSum(int64_t{w} + cur_g);
}

void HXTexCore::freezeSetGlue(int32_t p, int32_t thisBox, int32_t w) {
  int32_t g = glue_ptr(p);
  bool const matched =
      (glue_sign(thisBox) == stretching && stretch_order(g) == glue_order(thisBox)) ||
      (glue_sign(thisBox) == shrinking && shrink_order(g) == glue_order(thisBox));
  if (!matched) {
    return;
  }
  delete_glue_ref(g);
  if (subtype(p) < a_leaders) {
    type(p) = kern_node;
    width(p) = w;
  } else {
    g = get_node(glue_spec_size);
    stretch_order(g) = kNoGlueOrder;
    shrink_order(g) = kNoGlueOrder;
    width(g) = w;
    stretch(g) = 0;
    shrink(g) = 0;
    glue_ptr(p) = g;
  }
}

void HXTexCore::outputLeaderBox(int32_t leaderBox) {
  ntexstate& s = st();
  s.temp_ptr = leaderBox;
  bool const outerDoingLeaders = s.doing_leaders;
  s.doing_leaders = true;
  if (type(leaderBox) == vlist_node) {
    vlist_out();
  } else {
    hlist_out();
  }
  s.doing_leaders = outerDoingLeaders;
}

bool HXTexCore::shipsOutAlike(int32_t p) {
  if (!_boxCreator) {
    return false;
  }
  bool const linkOpen = _hyperlinkManager && (!_hyperlinkManager->openLinks().empty() ||
                                               !_hyperlinkManager->openUrls().empty() ||
                                               !_hyperlinkManager->openDestinations().empty());
  // The boxes still to look at, with their depth below p; a walk of its own rather than a
  // recursion, whatever the nesting.
  struct Pending {
    int32_t box;
    int32_t depth;
  };
  std::vector<Pending> pending{{p, 1}};
  while (!pending.empty()) {
    Pending const box = pending.back();
    pending.pop_back();
    if (_shipOutNesting + box.depth > kPageBoxNestingLimit) {
      return false; // a box of the copy would not be a box of the page
    }
    bool const inVlist = type(box.box) == vlist_node;
    for (int32_t q = list_ptr(box.box); q != null; q = link(q)) {
      if (is_char_node(q)) {
        continue;
      }
      switch (type(q)) {
      case hlist_node:
      case vlist_node:
        if (inVlist && type(q) == hlist_node && linkOpen) {
          return false;
        }
        pending.push_back({q, box.depth + 1});
        break;
      case glue_node:
        if (subtype(q) >= a_leaders && type(leader_ptr(q)) != rule_node) {
          pending.push_back({leader_ptr(q), box.depth + 1});
        }
        break;
      case whatsit_node:
        // Writes and opens are passed over inside leaders; a language changes nothing drawn.
        if (subtype(q) != open_node && subtype(q) != write_node && subtype(q) != close_node &&
            subtype(q) != language_node && subtype(q) != native_word_node) {
          return false;
        }
        break;
      case rule_node:
      case ligature_node:
      case kern_node:
      case penalty_node:
      case disc_node:
      case mark_node:
      case ins_node:
      case adjust_node:
        break;
      default:
        return false; // math and edge nodes among them
      }
    }
  }
  return true;
}

bool HXTexCore::countFoldedLeaderCopy(LeaderCopies& copies) {
  ntexstate& s = st();
  if (!copies.folded) {
    return false;
  }
  int32_t const dx = shipSum(int64_t{s.cur_h} - s.dvi_h);
  int32_t const dy = shipSum(int64_t{s.cur_v} - s.dvi_v);
  // The skip the drawing would have sent (hxtexHSpaceNode, hxtexVSpaceNode) is the node's step.
  if (dx != copies.stepH || dy != copies.stepV ||
      !_boxCreator->addLeaderCopy(dx != 0 ? pdfFromDvi(dx) : 0.0, dy != 0 ? pdfFromDvi(dy) : 0.0)) {
    copies.folded = false; // the rest are drawn as usual, after the node
    copies.alike = false;
    return false;
  }
  s.dvi_h = s.cur_h;
  s.dvi_v = s.cur_v;
  ++copies.counted;
  return true;
}

void HXTexCore::noteDrawnLeaderCopy(LeaderCopies& copies, int32_t saveH, int32_t saveV, std::size_t rectsBefore) {
  ++copies.drawn;
  int32_t const stepH = shipSum(int64_t{saveH} - copies.lastH);
  int32_t const stepV = shipSum(int64_t{saveV} - copies.lastV);
  copies.lastH = saveH;
  copies.lastV = saveV;
  if (!copies.alike || copies.drawn > 2) {
    return;
  }
  std::size_t const children = _boxCreator->receivingBoxChildCount();
  if (copies.drawn == 1) {
    copies.childrenAfterFirst = children;
    return;
  }
  // One movement between the copies, which the box creator received as one skip: the second
  // copy added that skip and its box, and nothing else came in between.
  if ((stepH != 0) == (stepV != 0) || children != copies.childrenAfterFirst + 2 ||
      !_boxCreator->foldLeaderCopies()) {
    copies.alike = false;
    return;
  }
  copies.folded = true;
  copies.stepH = stepH;
  copies.stepV = stepV;
  copies.secondRects = rectsBefore;
  copies.secondRectsEnd = _boxCreator->currentPageSyncRectCount();
}

void HXTexCore::finishLeaderCopies(LeaderCopies const& copies) {
  if (copies.counted > 0 && _boxCreator) {
    double const copiesCounted = static_cast<double>(copies.counted);
    _boxCreator->widenCurrentPageSyncRects(copies.secondRects, copies.secondRectsEnd,
                                           pdfFromDvi(copiesCounted * copies.stepH),
                                           pdfFromDvi(copiesCounted * copies.stepV));
  }
}

bool HXTexCore::enterShipOutLevel() {
  bool const room = _stackFloor != 0 ? !belowStackFloor(*this) : _shipOutNesting <= kShipOutNestingWithoutFloor;
  if (room) [[likely]] {
    return true;
  }
  // error() ends the message with its full stop.
  print_nl(BuiltinString{kStrErrorPrefix});
  printString(hxc::String("Boxes nested more than ") + hxc::String(std::to_string(_shipOutNesting - 1)) +
              hxc::String(" deep cannot be shipped out; the deeper ones are left out"));
  help0();
  error();
  return false;
}

void HXTexCore::returnToBoxStart(int32_t startH, int32_t startV) {
  ntexstate& s = st();
  if (s.dvi_h != startH || s.dvi_v != startV) {
    if (_boxCreator) {
      _boxCreator->addSpacer(pdfFromDvi(shipSum(int64_t{startH} - s.dvi_h)),
                             pdfFromDvi(shipSum(int64_t{startV} - s.dvi_v)));
    }
    s.dvi_h = startH;
    s.dvi_v = startV;
  }
}

void HXTexCore::storeSyncRectForBox(int32_t thisBox, int32_t leftEdge, int32_t baseLine) {
  storeSyncRect(thisBox, baseLine, leftEdge, shipSum(int64_t{leftEdge} + width(thisBox)), syncFileId(thisBox),
                syncLineNumber(thisBox));
}

void HXTexCore::storeSyncPart(int32_t thisBox, int32_t baseLine, int32_t boxLeft, SyncPart const& part,
                              bool inside) {
  int32_t const boxRight = shipSum(int64_t{boxLeft} + width(thisBox));
  int32_t const from = std::min(part.from, part.to);
  int32_t const to = std::max(part.from, part.to);
  if (inside && std::max(from, boxLeft) < std::min(to, boxRight)) {
    storeSyncRect(thisBox, baseLine, std::max(from, boxLeft), std::min(to, boxRight), part.fileId, part.line);
  }
  if (from < boxLeft) {
    storeSyncRect(thisBox, baseLine, from, std::min(to, boxLeft), part.fileId, part.line);
  }
  if (to > boxRight) {
    storeSyncRect(thisBox, baseLine, std::max(from, boxRight), to, part.fileId, part.line);
  }
}

void HXTexCore::storeSyncRect(int32_t thisBox, int32_t baseLine, int32_t from, int32_t to, int32_t fileId,
                              int32_t line) {
  if (!_boxCreator) {
    return;
  }
  SyncRect rect;
  rect.left = pdfFromDvi(shipSum(int64_t{std::min(from, to)} + kOneInch));
  rect.base = pdfFromDvi(shipSum(int64_t{baseLine} + kOneInch - height(thisBox)));
  rect.width = pdfFromDvi(shipSum(int64_t{std::max(from, to)} - std::min(from, to)));
  rect.height = pdfFromDvi(shipSum(int64_t{height(thisBox)} + depth(thisBox)));
  rect.fileId = static_cast<uint32_t>(fileId);
  // The records count lines from 0, as the editor does: the line the material was read on.
  rect.lineNumber = static_cast<uint32_t>(line >= 1 ? line - 1 : 0);
  _boxCreator->storeSyncRectForCurrentPage(rect);
}

CharacterMetricsTable const* HXTexCore::rowMetrics(int32_t f, bool loaded) {
  static constexpr CharacterMetricsTable kNone;
  CharacterMetricsTable const* const kept = loaded ? keptMetricsTable(f) : nullptr;
  return kept != nullptr ? kept : &kNone;
}

CharacterMetricsTable const* HXTexCore::keptMetricsTable(int32_t f) {
  // keptCharacterMetrics' test, less the code's range.
  if (size_t(f) < _keptFonts.size() &&
      _fontObjectsGenerationSource->load(std::memory_order_acquire) == _fontObjectsGeneration) {
    return &_keptFonts[size_t(f)].metrics;
  }
  return nullptr;
}

std::size_t HXTexCore::expectedBoxChildren(int32_t p) {
  // About a node of the page's box per node of the list: a character's, a movement's before
  // what is drawn, a box's; and the two movements (across and down) that may bring the position
  // to the first thing drawn, so that a line's box is not moved for them. Long lists are left to
  // grow.
  constexpr std::size_t kMostExpected = 4096;
  std::size_t count = 0;
  for (; p != null; p = link(p)) {
    ++count;
  }
  return std::min(count, kMostExpected) + 2;
}

int32_t HXTexCore::hlistOutCharacters(int32_t p, int32_t& prevP, int32_t& from) {
  ntexstate& s = st();
  // synch_h and synch_v, asked here first: inside a line the position down is nearly always
  // in step already.
  if (s.cur_h != s.dvi_h) {
    synch_h();
  }
  if (s.cur_v != s.dvi_v) {
    synch_v();
  }
  // The characters of a row in one loaded font go to the output together; a font that is
  // not loaded has each character's reports (its width's, then its output's) in turn.
  std::array<char32_t, 64> row;
  std::size_t rowLength = 0;
  int32_t rowFont = font(p);
  bool rowLoaded = fontObject(rowFont) != nullptr;
  // The widths come from the row font's kept metric array, as hxtexGetCharacterWidth takes
  // them, looked up once: the font numbers only change when something is asked of the font
  // manager (the row written, a width the array lacks), and the array is looked up afresh
  // after each. The position is followed in h and stored before each of those. A font that
  // is not loaded, or has no kept array, has an empty one: each of its characters goes the
  // general way.
  CharacterMetricsTable const* metrics = rowMetrics(rowFont, rowLoaded);
  int32_t h = s.cur_h;
  do {
    int32_t const f = font(p);
    char32_t const c = character(p);
    prevP = link(prevP); // not prevP = p: p may be lig_trick, standing for link(prevP)
    if (f != rowFont || rowLength == row.size()) [[unlikely]] {
      s.cur_h = h;
      writeCharacterNodesToOutput(row.data(), rowLength, rowFont);
      rowLength = 0;
      if (f != rowFont) {
        rowFont = f;
        rowLoaded = fontObject(f) != nullptr;
      }
      metrics = rowMetrics(rowFont, rowLoaded);
    }
    uint32_t const index = c - metrics->first; // unsigned: a code below the first wraps past count
    if (index < metrics->count) [[likely]] {
      h = shipSum(int64_t{h} + static_cast<int32_t>(metrics->entries[index].width));
      row[rowLength++] = c; // only a loaded font has an array
    } else {
      s.cur_h = h;
      h = shipSum(int64_t{h} + hxtexGetCharacterWidth(f, c));
      if (rowLoaded) {
        row[rowLength++] = c;
      } else {
        s.cur_h = h;
        writeCharacterNodeToOutput(c, f);
      }
      metrics = rowMetrics(rowFont, rowLoaded);
    }
    p = link(p);
  } while (is_char_node(p));
  from = s.cur_h;
  s.cur_h = h;
  writeCharacterNodesToOutput(row.data(), rowLength, rowFont);
  s.dvi_h = s.cur_h;
  return p;
}

void HXTexCore::hlistOutLeaders(int32_t p, int32_t leftEdge, int32_t baseLine) {
  ntexstate& s = st();
  int32_t const leaderBox = leader_ptr(p);
  int32_t const leaderWd = width(leaderBox);
  s.rule_wd = shipSum(int64_t{s.rule_wd} + kLeaderSlack);
  if (s.cur_dir == right_to_left) {
    s.cur_h = shipSum(int64_t{s.cur_h} - kLeaderSlack);
  }
  int32_t const edge = shipSum(int64_t{s.cur_h} + s.rule_wd);
  int32_t const lx = placeFirstLeader(subtype(p), s.cur_h, leftEdge, leaderWd, s.rule_wd);
  LeaderCopies copies;
  copies.alike = shipsOutAlike(leaderBox);
  while (int64_t{s.cur_h} + leaderWd <= edge) {
    s.cur_v = shipSum(int64_t{baseLine} + shift_amount(leaderBox));
    int32_t saveV = 0;
    int32_t saveH = 0;
    if (countFoldedLeaderCopy(copies)) {
      saveV = s.dvi_v;
      saveH = s.dvi_h;
    } else {
      synch_v();
      saveV = s.dvi_v;
      synch_h();
      saveH = s.dvi_h;
      if (s.cur_dir == right_to_left) {
        s.cur_h = shipSum(int64_t{s.cur_h} + leaderWd);
      }
      std::size_t const rectsBefore = _boxCreator ? _boxCreator->currentPageSyncRectCount() : 0;
      outputLeaderBox(leaderBox);
      noteDrawnLeaderCopy(copies, saveH, saveV, rectsBefore);
    }
    s.dvi_v = saveV;
    s.dvi_h = saveH;
    s.cur_v = baseLine;
    s.cur_h = shipSum(int64_t{saveH} + leaderWd + lx);
  }
  finishLeaderCopies(copies);
  s.cur_h = s.cur_dir == right_to_left ? edge : shipSum(int64_t{edge} - kLeaderSlack);
}

void HXTexCore::hlist_out() {
  ntexstate& s = st();
  int32_t cur_g = 0;
  double cur_glue = 0.0;
  int32_t const thisBox = s.temp_ptr;
  int32_t p = list_ptr(thisBox);
  ShipOutLevel const level(_shipOutNesting);
  if (!enterShipOutLevel()) {
    return;
  }
  bool const ownBox = _shipOutNesting <= kPageBoxNestingLimit;
  int32_t const startH = s.dvi_h;
  int32_t const startV = s.dvi_v;
  if (_boxCreator && ownBox) {
    _boxCreator->beginHBox(expectedBoxChildren(p));
  }
  int32_t const baseLine = s.cur_v;
  int32_t prevP = thisBox + list_offset;
  if (eTeX_ex()) {
    pushLR(before);
    if (box_lr(thisBox) == dlist) {
      if (s.cur_dir == right_to_left) {
        s.cur_dir = left_to_right;
        s.cur_h = shipSum(int64_t{s.cur_h} - width(thisBox));
      } else {
        set_box_lr(thisBox, 0);
      }
    }
    if (s.cur_dir == right_to_left && box_lr(thisBox) != reversed) {
      // The whole list, reversed behind a kern that takes the position back by its width.
      int32_t const saveH = s.cur_h;
      s.temp_ptr = p;
      p = new_kern(0);
      link(prevP) = p;
      s.cur_h = 0;
      link(p) = reverse(thisBox, null, cur_g, cur_glue);
      width(p) = shipSum(-int64_t{s.cur_h});
      s.cur_h = saveH;
      set_box_lr(thisBox, reversed);
    }
  }
  int32_t leftEdge = s.cur_h;
  storeSyncRectForBox(thisBox, leftEdge, baseLine);
  int32_t const boxLeft = leftEdge;
  SyncParts parts(leftEdge);
  SyncParts::Part part;

  while (p != null) {
  reswitch:
    if (is_char_node(p)) {
      int32_t from = 0;
      p = hlistOutCharacters(p, prevP, from);
      parts.material(from, s.cur_h);
      continue;
    }
    // A node that is not a character: rules and rule leaders meet at finRule, everything that
    // only moves at movePast; each then goes on with the next node.
    bool finRule = false;
    bool movePast = false;
    bool const partNode = SyncParts::carriesLine(type(p), subtype(p));
    bool const breakerGlue = type(p) == glue_node && !partNode;
    int32_t const partFile = partNode ? nodeSyncFileId(p) : 0;
    int32_t const partLine = partNode ? nodeSyncLineNumber(p) : 0;
    int32_t const startH = s.cur_h;
    switch (type(p)) {
    case hlist_node:
    case vlist_node:
      if (list_ptr(p) == null) {
        s.cur_h = shipSum(int64_t{s.cur_h} + width(p));
      } else {
        int32_t const saveH = s.dvi_h;
        int32_t const saveV = s.dvi_v;
        s.cur_v = shipSum(int64_t{baseLine} + shift_amount(p));
        s.temp_ptr = p;
        int32_t const edge = shipSum(int64_t{s.cur_h} + width(p));
        if (s.cur_dir == right_to_left) {
          s.cur_h = edge;
        }
        if (type(p) == vlist_node) {
          vlist_out();
        } else {
          hlist_out();
        }
        s.dvi_h = saveH;
        s.dvi_v = saveV;
        s.cur_h = edge;
        s.cur_v = baseLine;
      }
      break;
    case rule_node:
      s.rule_ht = height(p);
      s.rule_dp = depth(p);
      s.rule_wd = width(p);
      finRule = true;
      break;
    case whatsit_node:
      out_what(p, thisBox);
      break;
    case glue_node: {
      s.rule_wd = setGlueWidth(glue_ptr(p), thisBox, cur_g, cur_glue);
      if (eTeX_ex()) {
        freezeSetGlue(p, thisBox, s.rule_wd);
      }
      movePast = true;
      if (subtype(p) >= a_leaders) {
        int32_t const leaderBox = leader_ptr(p);
        if (type(leaderBox) == rule_node) {
          s.rule_ht = height(leaderBox);
          s.rule_dp = depth(leaderBox);
          finRule = true;
          movePast = false;
          break;
        }
        int32_t const leaderWd = width(leaderBox);
        if (leaderWd > 0 && s.rule_wd > 0) {
          movePast = false;
          hlistOutLeaders(p, leftEdge, baseLine);
        }
      }
      break;
    }
    case kern_node:
      s.cur_h = shipSum(int64_t{s.cur_h} + width(p));
      break;
    case math_node:
      if (eTeX_ex()) {
        // The LR stack follows the \beginL..\endR nesting; a segment of the other direction
        // is reversed here and output goes on at the edge node that replaces the math node.
        if ((subtype(p) & 1) != 0) {
          if (info(s.LR_ptr) == L_code * (subtype(p) / L_code) + end_M_code) {
            popLR();
          } else if (subtype(p) > L_code) {
            ++s.LR_problems;
          }
        } else {
          pushLR(L_code * (subtype(p) / L_code) + end_M_code);
          if (subtype(p) / R_code != s.cur_dir) {
            int32_t const saveH = s.cur_h;
            s.temp_ptr = link(p);
            s.rule_wd = width(p);
            free_node(p, medium_node_size);
            s.cur_dir = static_cast<int16_t>(1 - s.cur_dir);
            p = new_edge(s.cur_dir, s.rule_wd);
            link(prevP) = p;
            s.cur_h = shipSum(int64_t{s.cur_h} - leftEdge + s.rule_wd);
            link(p) = reverse(thisBox, new_edge(1 - s.cur_dir, 0), cur_g, cur_glue);
            edge_dist(p) = s.cur_h;
            s.cur_dir = static_cast<int16_t>(1 - s.cur_dir);
            s.cur_h = saveH;
            goto reswitch;
          }
        }
        type(p) = kern_node;
      }
      s.cur_h = shipSum(int64_t{s.cur_h} + width(p));
      break;
    case ligature_node:
      // The ligature is output as its character: lig_trick stands in for it.
      mem(lig_trick) = mem(lig_char(p));
      link(lig_trick) = link(p);
      p = lig_trick;
      goto reswitch;
    case edge_node:
      s.cur_h = shipSum(int64_t{s.cur_h} + width(p));
      leftEdge = shipSum(int64_t{s.cur_h} + edge_dist(p));
      s.cur_dir = static_cast<int16_t>(subtype(p));
      break;
    default:
      break;
    }
    if (finRule) {
      if (is_running(s.rule_ht)) {
        s.rule_ht = height(thisBox);
      }
      if (is_running(s.rule_dp)) {
        s.rule_dp = depth(thisBox);
      }
      s.rule_ht = shipSum(int64_t{s.rule_ht} + s.rule_dp); // the rule's thickness
      if (s.rule_ht > 0 && s.rule_wd > 0) {
        synch_h();
        s.cur_v = shipSum(int64_t{baseLine} + s.rule_dp);
        synch_v();
        hxtexSetRuleNode(s.rule_wd, s.rule_ht);
        s.cur_v = baseLine;
        s.dvi_h = shipSum(int64_t{s.dvi_h} + s.rule_wd);
      }
      movePast = true;
    }
    if (movePast) {
      s.cur_h = shipSum(int64_t{s.cur_h} + s.rule_wd);
    }
    if (!breakerGlue) {
      parts.material(startH, s.cur_h);
    }
    if (partFile != 0 && parts.node(partFile, partLine, s.cur_h, part)) {
      storeSyncPart(thisBox, baseLine, boxLeft, part, true);
    }
    prevP = p;
    p = link(p);
  }
  if (parts.last(part)) {
    storeSyncPart(thisBox, baseLine, boxLeft, part, !parts.onlyTheBoxLine(syncFileId(thisBox), syncLineNumber(thisBox)));
  }

  if (eTeX_ex()) {
    // Entries left on the LR stack are \beginL or \beginR without their end.
    while (info(s.LR_ptr) != before) {
      if (info(s.LR_ptr) > L_code) {
        s.LR_problems += 10000;
      }
      popLR();
    }
    popLR();
    if (box_lr(thisBox) == dlist) {
      s.cur_dir = right_to_left;
    }
  }
  if (!ownBox) {
    returnToBoxStart(startH, startV);
  } else if (_boxCreator) {
    _boxCreator->endHBox();
  }
}

void HXTexCore::vlistOutLeaders(int32_t p, int32_t leftEdge, int32_t topEdge) {
  ntexstate& s = st();
  int32_t const leaderBox = leader_ptr(p);
  int32_t const leaderHt = shipSum(int64_t{height(leaderBox)} + depth(leaderBox));
  s.rule_ht = shipSum(int64_t{s.rule_ht} + kLeaderSlack);
  int32_t const edge = shipSum(int64_t{s.cur_v} + s.rule_ht);
  int32_t const lx = placeFirstLeader(subtype(p), s.cur_v, topEdge, leaderHt, s.rule_ht);
  LeaderCopies copies;
  copies.alike = shipsOutAlike(leaderBox);
  while (int64_t{s.cur_v} + leaderHt <= edge) {
    s.cur_h = s.cur_dir == right_to_left ? shipSum(int64_t{leftEdge} - shift_amount(leaderBox))
                                         : shipSum(int64_t{leftEdge} + shift_amount(leaderBox));
    s.cur_v = shipSum(int64_t{s.cur_v} + height(leaderBox));
    int32_t saveH = 0;
    int32_t saveV = 0;
    if (countFoldedLeaderCopy(copies)) {
      saveH = s.dvi_h;
      saveV = s.dvi_v;
    } else {
      synch_h();
      saveH = s.dvi_h;
      synch_v();
      saveV = s.dvi_v;
      std::size_t const rectsBefore = _boxCreator ? _boxCreator->currentPageSyncRectCount() : 0;
      outputLeaderBox(leaderBox);
      noteDrawnLeaderCopy(copies, saveH, saveV, rectsBefore);
    }
    s.dvi_v = saveV;
    s.dvi_h = saveH;
    s.cur_h = leftEdge;
    s.cur_v = shipSum(int64_t{saveV} - height(leaderBox) + leaderHt + lx);
  }
  finishLeaderCopies(copies);
  s.cur_v = shipSum(int64_t{edge} - kLeaderSlack);
}

void HXTexCore::vlist_out() {
  ntexstate& s = st();
  int32_t cur_g = 0;
  double cur_glue = 0.0;
  int32_t const thisBox = s.temp_ptr;
  int32_t p = list_ptr(thisBox);
  ShipOutLevel const level(_shipOutNesting);
  if (!enterShipOutLevel()) {
    return;
  }
  bool const ownBox = _shipOutNesting <= kPageBoxNestingLimit;
  int32_t const startH = s.dvi_h;
  int32_t const startV = s.dvi_v;
  if (_boxCreator && ownBox) {
    _boxCreator->beginVBox(expectedBoxChildren(p));
  }
  int32_t const leftEdge = s.cur_h;
  s.cur_v = shipSum(int64_t{s.cur_v} - height(thisBox));
  int32_t const topEdge = s.cur_v;

  for (; p != null; p = link(p)) {
    if (is_char_node(p)) {
      confusion(BuiltinString{kStrVlistout});
    }
    bool finRule = false;
    bool movePast = false;
    switch (type(p)) {
    case hlist_node:
    case vlist_node:
      if (list_ptr(p) == null) {
        s.cur_v = shipSum(int64_t{s.cur_v} + height(p) + depth(p));
      } else {
        s.cur_v = shipSum(int64_t{s.cur_v} + height(p));
        synch_v();
        int32_t const saveH = s.dvi_h;
        int32_t const saveV = s.dvi_v;
        s.cur_h = s.cur_dir == right_to_left ? shipSum(int64_t{leftEdge} - shift_amount(p))
                                             : shipSum(int64_t{leftEdge} + shift_amount(p));
        s.temp_ptr = p;
        if (type(p) == vlist_node) {
          vlist_out();
        } else {
          ShippedLine const line(_hyperlinkManager.get(),
                                 HyperlinkLine{pdfFromDvi(static_cast<double>(s.cur_h)) + 72.0,
                                               pdfFromDvi(static_cast<double>(s.cur_v)) + 72.0,
                                               pdfFromDvi(static_cast<double>(width(p)))});
          hlist_out();
        }
        s.dvi_h = saveH;
        s.dvi_v = saveV;
        s.cur_v = shipSum(int64_t{saveV} + depth(p));
        s.cur_h = leftEdge;
      }
      break;
    case rule_node:
      s.rule_ht = height(p);
      s.rule_dp = depth(p);
      s.rule_wd = width(p);
      finRule = true;
      break;
    case whatsit_node:
      out_what(p, thisBox);
      break;
    case glue_node: {
      int32_t const g = glue_ptr(p);
      s.rule_ht = setGlueWidth(g, thisBox, cur_g, cur_glue);
      movePast = true;
      if (subtype(p) >= a_leaders) {
        int32_t const leaderBox = leader_ptr(p);
        if (type(leaderBox) == rule_node) {
          s.rule_wd = width(leaderBox);
          s.rule_dp = 0;
          finRule = true;
          movePast = false;
          break;
        }
        int32_t const leaderHt = shipSum(int64_t{height(leaderBox)} + depth(leaderBox));
        if (leaderHt > 0 && s.rule_ht > 0) {
          movePast = false;
          vlistOutLeaders(p, leftEdge, topEdge);
        }
      }
      break;
    }
    case kern_node:
      s.cur_v = shipSum(int64_t{s.cur_v} + width(p));
      break;
    default:
      break;
    }
    if (finRule) {
      if (is_running(s.rule_wd)) {
        s.rule_wd = width(thisBox);
      }
      s.rule_ht = shipSum(int64_t{s.rule_ht} + s.rule_dp); // the rule's thickness
      s.cur_v = shipSum(int64_t{s.cur_v} + s.rule_ht);
      if (s.rule_ht > 0 && s.rule_wd > 0) {
        if (s.cur_dir == right_to_left) {
          s.cur_h = shipSum(int64_t{s.cur_h} - s.rule_wd);
        }
        synch_h();
        synch_v();
        hxtexPutRuleNode(s.rule_wd, s.rule_ht);
        s.cur_h = leftEdge;
      }
    } else if (movePast) {
      s.cur_v = shipSum(int64_t{s.cur_v} + s.rule_ht);
    }
  }
  if (!ownBox) {
    returnToBoxStart(startH, startV);
  } else if (_boxCreator) {
    _boxCreator->endVBox();
  }
}

} // namespace hxt
