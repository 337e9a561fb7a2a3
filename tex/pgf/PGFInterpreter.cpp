// hxt::PGFInterpreter: life cycle, splitting specials into words, dispatch, the operand stack and
// the words valid anywhere (operands, paths, colours, alphas, patterns, fadings, "concat").
// Picture words are in PGFInterpreterPicture.cpp, positions and snapshots in
// PGFInterpreterSnapshot.cpp.
#include "tex/pgf/PGFInterpreter.h"

#include "common/core/Streams.h"
#include "tex/nodes/BoxCreator.h"
#include "tex/nodes/Node.h"
#include "tex/nodes/TransformNode.h"
#include "tex/nodes/VBox.h"
#include "tex/pgf/PGFPath.h"
#include "tex/pgf/PGFPicture.h"
#include "tex/pgf/PGFPictureCommand.h"

namespace hxt {

namespace {

double floatOf(hxc::String const& text) { return text.floatingValue(); }

bool startsWith(hxc::String const& word, char32_t character) {
  // The length is tested first so that an empty word is never indexed.
  return word.length() > 0 && word[0] == character;
}

// Step 4 of splitting: "[" and "]" cut off the words they touch.
void appendPiece(hxc::String const& piece, std::vector<hxc::String>& words) {
  uint64_t const length = piece.length();
  // The piece must not be empty, as its first and last characters are read; tokenisedInputString
  // filters empty ones out. "[1" becomes "[" and "1", "0]" becomes "0" and "]", and a lone bracket
  // gives just itself.
  if (piece[0] == U'[') {
    words.emplace_back("[");
    if (length > 1) {
      words.push_back(piece.substringFromIndex(1));
    }
  } else if (piece[length - 1] == U']') {
    if (length > 1) {
      words.push_back(piece.substringToIndex(length - 1));
    }
    words.emplace_back("]");
  } else {
    words.push_back(piece);
  }
}

} // namespace

PGFInterpreter::PGFInterpreter() = default;
PGFInterpreter::~PGFInterpreter() = default;

// ---- Life cycle ----

bool PGFInterpreter::init(std::shared_ptr<BoxCreator> boxCreator) {
  // The base frame has to exist before the path is asked for below, since currentPath goes through
  // the current frame.
  if (!_contextStack.init()) {
    return false;
  }
  // A word whose first character is in this set counts as an operand, such as "12", "-3" or ".5";
  // the rest of the word is not examined.
  _numberCharacters = hxc::CharacterSet(hxc::String("-.0123456789"));
  _boxCreator = std::move(boxCreator);
  _patternDictionary.clear();
  _fadingDictionary.clear();
  if (PGFPath* path = currentPath()) {
    path->discard();
  }
  return true;
}

void PGFInterpreter::reset() {
  // A run whose words popped every frame would leave every later run without one; positions,
  // operands and open pictures carry over, but the base frame comes back.
  if (_contextStack.frames().empty()) {
    (void)_contextStack.init();
  }
  // Names declared in one run are unknown in the next. A pattern already set as a frame's fill
  // lives on, because the frame shares ownership of it.
  _patternDictionary.clear();
  _fadingDictionary.clear();
  // Three components is the RGB case of shadingColour.
  _shadingComponents = 3;
  _tilingBudget.reset();
  // Only the current frame's path is discarded; frames saved below it keep theirs.
  if (PGFPath* path = currentPath()) {
    path->discard();
  }
}

// ---- Words ----

void PGFInterpreter::processString(hxc::String const& text, TexStateInspector* inspector) {
  interpretString(text, inspector);
}

void PGFInterpreter::interpretString(hxc::String const& text, TexStateInspector* inspector) {
  // Words run strictly in order, and operands that no word has taken stay on the stack for the
  // next call.
  for (hxc::String const& word : tokenisedInputString(text)) {
    interpretCommand(word, inspector);
  }
}

std::vector<hxc::String> PGFInterpreter::tokenisedInputString(hxc::String const& text) {
  hxc::String const trimmed = text.stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
  std::vector<hxc::String> words;
  if (trimmed.length() == 0) {
    return words;
  }
  // Text that opens with a quote is a single operand, so its blanks, braces, slashes and brackets
  // must not be split.
  if (trimmed[0] == U'"') {
    words.push_back(trimmed);
    return words;
  }
  // Braces get a blank on both sides, a slash only in front, so it stays at the head of its name:
  // "{a/b}" becomes the words "{", "a", "/b" and "}".
  hxc::String const spaced = trimmed.stringByReplacingAllOccurences("{", " { ")
                                 .stringByReplacingAllOccurences("}", " } ")
                                 .stringByReplacingAllOccurences("/", " /");
  // Split at blanks only: a line end inside a word stays part of it.
  for (hxc::String const& piece : spaced.splitOnSet(hxc::CharacterSet::whitespaceSet())) {
    // Two blanks in a row give an empty piece, and appendPiece reads the first character of
    // whatever it is given.
    if (piece.length() > 0) {
      appendPiece(piece, words);
    }
  }
  return words;
}

void PGFInterpreter::interpretCommand(hxc::String const& word, TexStateInspector* inspector) {
  if (word.length() == 0) {
    return;
  }
  // Each handler answers true when it has dealt with the word and false to let the next one try.
  // These words come before the check for an open picture because they work without one; "begin"
  // has to.
  if (interpretNonPictureStackCommand(word, inspector)) {
    return;
  }
  if (interpretPictureStackIndependentCommand(word, inspector)) {
    return;
  }
  // What is left can only be a picture word, and those act on an open picture.
  if (_pictureStack.empty()) {
    _report("PGF command outside of picture stack");
    return;
  }
  // An unknown word is only noted on hxc::cout and the run goes on; it does not pass through
  // _report.
  if (!_interpretPictureCommand(word, inspector)) {
    hxc::cout << "Unrecognised pgf command: " << word << std::endl;
  }
}

bool PGFInterpreter::interpretNonPictureStackCommand(hxc::String const& word,
                                                     TexStateInspector* inspector) {
  if (word == "begin") {
    beginPicture(inspector);
    return true;
  }
  if (word == "markpos") {
    _markpos(inspector);
    return true;
  }
  if (word == "patternmatrix") {
    // The matrix at the head of a pattern's code is read where the cells are laid; run with
    // the code, it has done its part.
    (void)takeStackArray();
    // Taking the array removes its six or so values and their marker, which would otherwise lie
    // under the operands of later words.
    return true;
  }
  // The handlers take operands and change state, so the chain relies on || stopping at the first
  // one that answers true.
  return _interpretFadingWord(word) || _interpretPatternWord(word) || _interpretOperandWord(word) ||
         _interpretPathWord(word) || _interpretColourWord(word);
}

bool PGFInterpreter::interpretPictureStackIndependentCommand(hxc::String const& word,
                                                             TexStateInspector*) {
  if (word != "concat") {
    return false;
  }
  _concat();
  return true;
}

bool PGFInterpreter::_interpretOperandWord(hxc::String const& word) {
  if (word.length() == 0) {
    return false;
  }
  // Only the opening quote is removed; the rest of the text is kept as it stands.
  if (startsWith(word, U'"')) {
    _operandStack.push_back({PGFStackObject::Value, word.substringFromIndex(1)});
    return true;
  }
  // "pgfshade" is pushed like a value because it closes each colour stop record;
  // takeColourStopsData looks for it on top of the stack. A word starting with an apostrophe keeps
  // it.
  if (startsWith(word, U'\'') || word == "pgfshade" || _numberCharacters.isMember(word[0])) {
    _operandStack.push_back({PGFStackObject::Value, word});
    return true;
  }
  if (word == "[") {
    // takeStackArray finds the start of an array by this kind, not by the text.
    _operandStack.push_back({PGFStackObject::ArrayMarker, hxc::String()});
    return true;
  }
  // Arrays are delimited by their marker alone.
  return word == "]";
}

bool PGFInterpreter::_interpretPathWord(hxc::String const& word) {
  if (word == "moveto" || word == "lineto") {
    // Operands are taken before the frame is looked up, here and in the words below, so the stack
    // is left the same whether or not there is a frame. "10 20 moveto" gives "10" at index 0 and
    // "20" at index 1.
    auto const operands = takeStack(2);
    if (PGFPath* path = currentPath()) {
      hxc::Point const point(floatOf(operands[0]), floatOf(operands[1]));
      word == "moveto" ? path->moveTo(point) : path->lineTo(point);
    }
    return true;
  }
  if (word == "curveto") {
    auto const operands = takeStack(6);
    if (PGFPath* path = currentPath()) {
      // The word lists the end point last, while PGFPath::curveTo takes it first: "1 2 3 4 5 6
      // curveto" calls it with (5, 6), (1, 2), (3, 4).
      path->curveTo({floatOf(operands[4]), floatOf(operands[5])},
                    {floatOf(operands[0]), floatOf(operands[1])},
                    {floatOf(operands[2]), floatOf(operands[3])});
    }
    return true;
  }
  if (word == "rect") {
    auto const operands = takeStack(4);
    if (PGFPath* path = currentPath()) {
      // The third and fourth operands are a size, not a corner. "10 20 30 40 rect" visits (10,
      // 20), (40, 20), (40, 60) and (10, 60), then returns to (10, 20) and closes.
      double const x = floatOf(operands[0]), y = floatOf(operands[1]);
      double const w = floatOf(operands[2]), h = floatOf(operands[3]);
      path->moveTo({x, y});
      path->lineTo({x + w, y});
      path->lineTo({x + w, y + h});
      path->lineTo({x, y + h});
      path->lineTo({x, y});
      path->closeSubpath();
    }
    return true;
  }
  if (word == "closepath" || word == "discardpath") {
    if (PGFPath* path = currentPath()) {
      word == "closepath" ? path->closeSubpath() : path->discard();
    }
    return true;
  }
  return false;
}

bool PGFInterpreter::_interpretColourWord(hxc::String const& word) {
  if (word == "setgraystrokecolour" || word == "setgrayfillcolour") {
    // Indexing the result directly is fine even on a short stack, as takeStack returns exactly as
    // many texts as it was asked for.
    hxc::Colour const grey(floatOf(takeStack(1)[0]));
    word == "setgrayfillcolour" ? setFillColour(grey) : _setStrokeColour(grey);
    return true;
  }
  if (word == "setrgbstrokecolour" || word == "setrgbfillcolour") {
    auto const o = takeStack(3);
    hxc::Colour const colour(floatOf(o[0]), floatOf(o[1]), floatOf(o[2]), 1.0);
    word == "setrgbfillcolour" ? setFillColour(colour) : _setStrokeColour(colour);
    return true;
  }
  if (word == "setcmykstrokecolour" || word == "setcmykfillcolour") {
    auto const o = takeStack(4);
    hxc::Colour const colour =
        hxc::Colour::CMYK(floatOf(o[0]), floatOf(o[1]), floatOf(o[2]), floatOf(o[3]));
    word == "setcmykfillcolour" ? setFillColour(colour) : _setStrokeColour(colour);
    return true;
  }
  if (word == "setfillalpha" || word == "setstrokealpha") {
    double const alpha = floatOf(takeStack(1)[0]);
    // The alpha is kept in the frame, so "restore" brings back the one in force before the
    // matching "save".
    if (PGFContextFrame* frame = _contextStack.currentFrame()) {
      (word == "setfillalpha" ? frame->fillAlpha : frame->strokeAlpha) = alpha;
    }
    return true;
  }
  return false;
}

bool PGFInterpreter::_interpretPatternWord(hxc::String const& word) {
  if (word == "declarepattern") {
    // In order: the name, two corners as x1 y1 x2 y2, the horizontal and vertical step, the
    // pattern's code, and a flag where any non-zero integer means true. Corners 1 2 11 7 give a
    // rectangle at (1, 2) that is 10 wide and 5 high.
    auto const o = takeStack(9);
    double const x1 = floatOf(o[1]), y1 = floatOf(o[2]), x2 = floatOf(o[3]), y2 = floatOf(o[4]);
    auto pattern = std::make_shared<PGFPattern>();
    // A step of zero or less (or not a number) is refused here: tiling with it would not end.
    if (!pattern->init(hxc::Rect(x1, y1, x2 - x1, y2 - y1), hxc::Size(floatOf(o[5]), floatOf(o[6])),
                       o[7], o[8].integerValue() != 0)) {
      _report("Could not initialise pattern");
      return false;
    }
    // Declaring a name again replaces the entry only; frames already filled with the earlier
    // pattern go on holding that one.
    _patternDictionary[o[0]] = std::move(pattern);
    return true;
  }
  bool const uncoloured = word == "setuncolouredpattern";
  if (!uncoloured && word != "setcolouredpattern") {
    return false;
  }
  // An uncoloured pattern brings its paint along: the name, then red, green and blue. A coloured
  // one has the name alone.
  auto const o = takeStack(uncoloured ? 4 : 1);
  // Looked up with find, since operator[] would add a null pattern under an unknown name.
  auto const found = _patternDictionary.find(o[0]);
  if (found == _patternDictionary.end()) {
    _report("Could not find pattern: " + o[0]);
    return false;
  }
  hxc::Colour const colour =
      uncoloured ? hxc::Colour(floatOf(o[1]), floatOf(o[2]), floatOf(o[3]), 1.0) : hxc::Colour();
  if (PGFContextFrame* frame = _contextStack.currentFrame()) {
    // The pattern is shared with the dictionary, not copied. Setting fillSet makes this fill win
    // over the box creator's current colour.
    frame->fillColour = PGFColour(found->second, colour);
    frame->fillSet = true;
  }
  return true;
}

bool PGFInterpreter::_interpretFadingWord(hxc::String const& word) {
  if (word == "fadingboxcoming") {
    // The box collects the fading's material; fadingfrombox takes it back.
    if (_boxCreator) {
      (void)_boxCreator->beginInternalHbox();
    }
    return true;
  }
  if (word == "fadingfrombox") {
    // The name is taken from the stack only when a box comes back; without one, neither the stack
    // nor the dictionary is touched.
    if (std::shared_ptr<Node> box = _boxCreator ? _boxCreator->endInternalHBox() : nullptr) {
      _fadingDictionary[takeStack(1)[0]] = std::move(box);
    }
    return true;
  }
  if (word == "usefading") {
    // All seven operands come off the stack whether or not the fading is known; the name is the
    // second of them.
    hxc::String const name = takeStack(7)[1];
    if (_fadingDictionary.find(name) == _fadingDictionary.end()) {
      _report("Use fading, could not find fading: " + name);
    }
    return true;
  }
  return false;
}

// Six array values a b c d e f give the matrix (a b e; c d −f): PGF's y goes up, the page's y
// down, so the stored y translation is negated and dy() reads PGF's value again.
void PGFInterpreter::_concat() {
  std::vector<hxc::String> const values = takeStackArray();
  // Entries the driver left out keep the identity's values, so a short array cannot distort
  // more than it names.
  double m[6] = {1, 0, 0, 1, 0, 0};
  if (values.size() < 6) {
    _report("concat needs six values in the pgf interpreter");
  }
  // Both limits are needed: values after the sixth are ignored, and a short array stops early.
  // With no array at all, the matrix stays the identity.
  for (size_t index = 0; index < 6 && index < values.size(); ++index) {
    m[index] = floatOf(values[index]);
  }
  // For [1 0 0 1 10 20] the stored translation is 10 across and -20 down the page's axis.
  Transform const transform(m[0], m[1], m[4], m[2], m[3], -m[5], 0, 0, 1);
  // With no picture open there is nothing to record into, so the transformation becomes a node of
  // its own in the material being built.
  if (_pictureStack.empty()) {
    auto node = std::make_shared<TransformNode>();
    (void)node->initOutOfLineTransform(transform);
    if (_boxCreator) {
      _boxCreator->addNode(std::move(node));
    }
    return;
  }
  _record(PGFPictureCommand::makeTransform(transform));
  if (PGFContextFrame* frame = _contextStack.currentFrame()) {
    // The new matrix is applied first and the one gathered so far after it. This copy keeps f with
    // PGF's sign, unlike the transform recorded above.
    frame->pictureMatrix = _matrixProduct({m[0], m[1], m[2], m[3], m[4], m[5]}, frame->pictureMatrix);
  }
}

std::array<double, 6> PGFInterpreter::_matrixProduct(std::array<double, 6> const& first,
                                                     std::array<double, 6> const& then) {
  // Order matters: a shift by (10, 0) followed by a doubling gives [2 0 0 2 20 0], while the
  // doubling followed by the shift gives [2 0 0 2 10 0].
  auto const& [a, b, c, d, e, f] = first;
  auto const& [ta, tb, tc, td, te, tf] = then;
  return {a * ta + b * tc, a * tb + b * td, c * ta + d * tc, c * tb + d * td, e * ta + f * tc + te,
          e * tb + f * td + tf};
}

// ---- Operands ----

std::vector<hxc::String> PGFInterpreter::takeStack(std::uint64_t count) {
  // A shortage empties the stack, and the caller still gets the full count, each text "0". With
  // two operands left, "curveto" loses both and works with six zeros, so callers can index without
  // checking.
  if (_operandStack.size() < count) {
    _report("Not enough objects on the stack in the pgf interpreter");
    _operandStack.clear();
    return std::vector<hxc::String>(count, hxc::String("0"));
  }
  std::vector<hxc::String> texts;
  texts.reserve(count);
  // The texts keep the order in which they were pushed, the last one pushed coming last. The kind
  // is not checked, so an array marker counts as one object.
  auto const first = _operandStack.end() - static_cast<std::ptrdiff_t>(count);
  for (auto object = first; object != _operandStack.end(); ++object) {
    texts.push_back(object->text);
  }
  _operandStack.erase(first, _operandStack.end());
  return texts;
}

std::vector<hxc::String> PGFInterpreter::takeStackArray() {
  size_t marker = _operandStack.size();
  // Walks down until the object just below the index is a marker, so the nearest array is the one
  // taken. For 5 [ 1 2 the walk goes from 4 to 2, the values are those at 2 and 3, and 5 remains.
  while (marker > 0 && _operandStack[marker - 1].kind != PGFStackObject::ArrayMarker) {
    --marker;
  }
  // Without a marker, the operands stay where they are; only the report is made.
  if (marker == 0) {
    _report("No array on the stack in the pgf interpreter");
    return {};
  }
  std::vector<hxc::String> texts;
  for (size_t index = marker; index < _operandStack.size(); ++index) {
    texts.push_back(_operandStack[index].text);
  }
  // One less than the first value's index, so that the marker goes along with its values.
  _operandStack.resize(marker - 1);
  return texts;
}

std::vector<PGFInterpreter::StopRecord> PGFInterpreter::takeColourStopsData(std::size_t components) {
  // A record is a coordinate, two colours and the closing "pgfshade". With three components that
  // is 8 texts: the coordinate at 0, the colours at 1 to 3 and 4 to 6, the word at 7.
  std::size_t const size = 2 * components + 2;
  std::vector<StopRecord> records;
  // The size test comes first: it makes back() valid and keeps takeStack from reporting a shortage
  // and clearing the stack. Records are taken from the top, so the one pushed last is first in the
  // result.
  while (_operandStack.size() >= size && _operandStack.back().kind == PGFStackObject::Value &&
         _operandStack.back().text == "pgfshade") {
    records.push_back(takeStack(size));
  }
  return records;
}

hxc::Colour PGFInterpreter::shadingColour(std::vector<hxc::String> const& texts, std::size_t first,
                                          std::size_t components) {
  auto const at = [&](std::size_t index) {
    // A component beyond the end of the texts reads as 0.
    return first + index < texts.size() ? floatOf(texts[first + index]) : 0.0;
  };
  // One component is a grey, used for red, green and blue alike. Any count other than 1 or 4 is
  // read as RGB.
  if (components == 1) {
    return hxc::Colour(at(0), at(0), at(0), 1.0);
  }
  if (components == 4) {
    return hxc::Colour::CMYK(at(0), at(1), at(2), at(3));
  }
  return hxc::Colour(at(0), at(1), at(2), 1.0);
}

std::vector<PGFColourStop> PGFInterpreter::calculateColourStops(std::vector<StopRecord> const& records,
                                                               double end, std::size_t components) {
  std::vector<PGFColourStop> stops;
  for (StopRecord const& record : records) {
    // The stop at a record's own coordinate has the record's second colour, which starts after the
    // coordinate and the first colour: index 4 with three components.
    stops.emplace_back(floatOf(record[0]), shadingColour(record, 1 + components, components));
  }
  if (!records.empty()) {
    // The last record closes the shading with its first colour, placed at the end. Records (0, A,
    // B) and (50, C, D) with end 100 give B at 0, D at 50 and C at 100. No records give no stops,
    // as there is no last one to read.
    StopRecord const& last = records.back();
    stops.emplace_back(end, shadingColour(last, 1, components));
  }
  return stops;
}

// ---- Graphics state ----

PGFPath* PGFInterpreter::currentPath() {
  // The path belongs to the frame, so the pointer holds only until the frame stack changes.
  PGFContextFrame* frame = _contextStack.currentFrame();
  return frame ? &frame->path : nullptr;
}

PGFPath PGFInterpreter::resetAndCopyPath() {
  PGFPath* path = currentPath();
  if (!path) {
    return PGFPath();
  }
  // Copied before the discard, which acts on the frame's own path; the caller owns the copy.
  PGFPath copy = *path;
  path->discard();
  return copy;
}

void PGFInterpreter::setFillColour(hxc::Colour const& colour) {
  if (PGFContextFrame* frame = _contextStack.currentFrame()) {
    // Building a new PGFColour also drops a pattern set earlier, so the fill is plain again.
    frame->fillColour = PGFColour(colour);
    frame->fillSet = true;
  }
}

void PGFInterpreter::setColour(hxc::Colour const& colour) {
  setFillColour(colour);
  _setStrokeColour(colour);
}

void PGFInterpreter::_setStrokeColour(hxc::Colour const& colour) {
  if (PGFContextFrame* frame = _contextStack.currentFrame()) {
    // The stroke is a bare colour with no place for a pattern, unlike the fill.
    frame->strokeColour = colour;
    frame->strokeSet = true;
  }
}

// ---- Helpers ----

void PGFInterpreter::_record(PGFPictureCommand const& command) {
  if (!_pictureStack.empty()) {
    // The command goes to the innermost open picture, the last on the stack; with none open it is
    // dropped.
    _pictureStack.back()->addCommand(command);
  }
}

void PGFInterpreter::_report(hxc::String const& message) {
  // Before init, or after an init given a null box creator, messages go to hxc::cerr instead.
  if (_boxCreator) {
    _boxCreator->internalError(message);
  } else {
    hxc::cerr << "PGFInterpreter: " << message << std::endl;
  }
}

hxc::Colour PGFInterpreter::_boxCreatorColour() const {
  // Black stands in when there is no box creator to ask.
  return _boxCreator ? _boxCreator->currentColour() : hxc::Colour::black();
}

} // namespace hxt
