// hxt::PGFInterpreter: the words valid only inside a picture (state saves, text boxes, line
// styles, fills, strokes and clips with pattern tiling, shadings and transparency groups), and
// opening and closing pictures.
#include "tex/pgf/PGFInterpreter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tex/host/TexUnits.h"
#include "tex/nodes/BoxCreator.h"
#include "tex/nodes/TexStateInspector.h"
#include "tex/nodes/VBox.h"
#include "tex/pgf/PGFCalculatorFunction.h"
#include "tex/pgf/PGFPath.h"
#include "tex/pgf/PGFPicture.h"
#include "tex/pgf/PGFPictureCommand.h"

namespace hxt {

namespace {

double pictureFloatOf(hxc::String const& text) { return text.floatingValue(); }

struct FillStrokeClipWord {
  char const* word;
  bool fill, stroke, clip, evenOdd;
};

constexpr FillStrokeClipWord kFillStrokeClipWords[] = {
    {"clip", false, false, true, false},
    {"eoclip", false, false, true, true},
    {"fillandstroke", true, true, false, false},
    {"eofillandstroke", true, true, false, true},
    {"fillandstrokeandclip", true, true, true, false},
    {"eofillandstrokeandclip", true, true, true, true},
    {"fill", true, false, false, false},
    {"fillandclip", true, false, true, false},
    {"eofill", true, false, false, true},
    {"eofillandclip", true, false, true, true},
    {"stroke", false, true, false, false},
    {"strokeandclip", false, true, true, false},
    {"strokeandeoclip", false, true, true, true},
};

} // namespace

// ---- Pictures ----

void PGFInterpreter::beginPicture(TexStateInspector* inspector) {
  // Each outermost picture gets the whole tiling budget; nested ones share their parent's. A
  // picture opened by a tile's own code (after it closed the one being tiled) does not: else
  // every tile could start afresh and nested fills multiply without bound.
  if (_pictureStack.empty() && _tilingBudget.depth() == 0) {
    _tilingBudget.reset();
  }
  _contextStack.saveState();
  if (PGFContextFrame* frame = _contextStack.currentFrame()) {
    frame->pictureMatrix = {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    frame->pageOrigin.reset();
    if (inspector && _boxCreator) {
      double const pageHeight = _boxCreator->mediaBox().size.height;
      frame->pageOrigin = hxc::Point(pdfFromDvi(inspector->getCurrentX()),
                                     pageHeight - pdfFromDvi(inspector->getCurrentY()));
    }
  }
  _pictureStack.push_back(std::make_shared<PGFPicture>());
  _record(PGFPictureCommand::ofKind(PGFPictureCommandKind::BeginPicture));
  _record(PGFPictureCommand::ofKind(PGFPictureCommandKind::SaveState));
}

void PGFInterpreter::endPicture() {
  if (auto error = _contextStack.restoreState()) {
    _report(error->message);
  }
  _record(PGFPictureCommand::ofKind(PGFPictureCommandKind::RestoreState));
  _record(PGFPictureCommand::ofKind(PGFPictureCommandKind::EndPicture));
  if (_pictureStack.empty()) {
    return;
  }
  std::shared_ptr<PGFPicture> picture = std::move(_pictureStack.back());
  _pictureStack.pop_back();
  if (_boxCreator) {
    _boxCreator->addPicture(std::move(picture));
  }
}

void PGFInterpreter::saveState() {
  _contextStack.saveState();
  _record(PGFPictureCommand::ofKind(PGFPictureCommandKind::SaveState));
}

// More restores than saves would pop the base frame and then nothing; the empty stack is
// reported, left empty, and the picture (now unbalanced) is dropped by the box creator.
void PGFInterpreter::restoreState() {
  if (auto error = _contextStack.restoreState()) {
    _report(error->message);
  }
  _record(PGFPictureCommand::ofKind(PGFPictureCommandKind::RestoreState));
}

// ---- Picture words ----

bool PGFInterpreter::_interpretPictureCommand(hxc::String const& word, TexStateInspector* inspector) {
  if (word == "save") {
    saveState();
    return true;
  }
  if (word == "restore") {
    restoreState();
    return true;
  }
  if (word == "end") {
    endPicture();
    return true;
  }
  if (word == "beginhbox") {
    // The box fills with the material shipped until "endhbox" and is drawn at this point.
    if (std::shared_ptr<HBox> box = _boxCreator ? _boxCreator->beginInternalHbox() : nullptr) {
      _record(PGFPictureCommand::makeEmbeddedNode(std::move(box)));
    }
    return true;
  }
  if (word == "endhbox") {
    if (_boxCreator) {
      (void)_boxCreator->endInternalHBox();
    }
    return true;
  }
  return _interpretTransparencyWord(word) || _interpretSoftMaskWord(word) || _interpretLineStyleWord(word) ||
         _interpretFillStrokeClipWord(word, inspector) || _interpretShadingWord(word);
}

bool PGFInterpreter::_interpretLineStyleWord(hxc::String const& word) {
  if (word == "setlinejoin" || word == "setlinecap") {
    std::int64_t const value = takeStack(1)[0].integerValue();
    bool const join = word == "setlinejoin";
    if (value < 0 || value > 2) {
      _report(join ? "did not recognise line join type" : "did not recognise line cap type");
    } else if (join) {
      _record(PGFPictureCommand::makeLineJoin(static_cast<PGFLineJoin>(value)));
    } else {
      _record(PGFPictureCommand::makeLineCap(static_cast<PGFLineCap>(value)));
    }
    return true;
  }
  if (word == "setblendmode") {
    // Unchecked: what a number outside the blend modes does is the drawing context's affair.
    auto const mode = static_cast<std::int32_t>(takeStack(1)[0].integerValue());
    _record(PGFPictureCommand::makeBlendMode(static_cast<PGFBlendMode>(mode)));
    return true;
  }
  if (word == "setdash") {
    _setLineDash();
    return true;
  }
  if (word == "setlinewidth" || word == "setmiterlimit") {
    double const value = pictureFloatOf(takeStack(1)[0]);
    _record(word == "setlinewidth" ? PGFPictureCommand::makeLineWidth(value)
                                   : PGFPictureCommand::makeMitreLimit(value));
    return true;
  }
  return false;
}

// "[ d1 ... dn ] phase setdash". PGF writes "[0] 0" (or an empty array) for a solid line.
void PGFInterpreter::_setLineDash() {
  double const phase = pictureFloatOf(takeStack(1)[0]);
  std::vector<hxc::String> const values = takeStackArray();
  std::vector<double> dashes;
  bool const solid = values.empty() || (values.size() == 1 && values[0].integerValue() == 0);
  if (!solid) {
    for (hxc::String const& value : values) {
      dashes.push_back(pictureFloatOf(value));
    }
  }
  _record(PGFPictureCommand::makeLineDash(dashes, phase));
}

bool PGFInterpreter::_interpretFillStrokeClipWord(hxc::String const& word, TexStateInspector* inspector) {
  for (FillStrokeClipWord const& entry : kFillStrokeClipWords) {
    if (word == entry.word) {
      doFillStrokeClip(entry.fill, entry.stroke, entry.clip, entry.evenOdd, inspector);
      return true;
    }
  }
  return false;
}

// ---- Fill, stroke and clip ----

void PGFInterpreter::doFillStrokeClip(bool fill, bool stroke, bool clip, bool evenOdd,
                                      TexStateInspector* inspector) {
  PGFColour fillColour(hxc::Colour::black());
  if (PGFContextFrame* frame = _contextStack.currentFrame()) {
    fillColour = frame->fillSet ? frame->fillColour : PGFColour(_boxCreatorColour());
  }
  PGFPath const path = resetAndCopyPath();
  if (fill && fillColour.type() == 1) {
    // The pattern is held by the copied colour: a tile's code may redeclare the name.
    _tilePattern(*fillColour.pattern(), fillColour, path, inspector);
    fill = false;
  }
  // Frames are looked up afresh: a tile's code may have pushed or popped them.
  PGFContextFrame* frame = (fill || stroke || clip) ? _contextStack.currentFrame() : nullptr;
  if (frame) {
    hxc::Colour const strokeColour = frame->strokeSet ? frame->strokeColour : _boxCreatorColour();
    _record(PGFPictureCommand::makeFillStrokeClip(path, fill, stroke, clip, evenOdd,
                                                  fillColour.colour().colourWithAlpha(frame->fillAlpha),
                                                  strokeColour.colourWithAlpha(frame->strokeAlpha)));
  }
  if (PGFPath* current = currentPath()) {
    current->discard();
  }
}

// The path becomes a clip, and the pattern's code runs once per tile over its bounding box,
// each tile translated into place between a save and a restore. Guarded twice: one fill lays at
// most kMaxTiles tiles, and fills nested through the tiles' own code stop at kMaxNesting and at
// kMaxTiles for the whole outermost picture.
void PGFInterpreter::_tilePattern(PGFPattern const& pattern, PGFColour const& fillColour,
                                  PGFPath const& path, TexStateInspector* inspector) {
  hxc::Rect const area = path.boundingBox();
  saveState();
  hxc::Colour const paint = pattern.coloured() ? hxc::Colour(0.0) : fillColour.colour();
  setFillColour(paint);
  _setStrokeColour(paint);
  _record(PGFPictureCommand::makeFillStrokeClip(path, false, false, true, false,
                                                hxc::Colour::black(), hxc::Colour::black()));
  if (_tileAnchoredPattern(pattern, area, inspector)) {
    restoreState();
    return;
  }
  auto [grid, gridError] = pattern.tileGrid(area);
  if (gridError) {
    _report(gridError->message);
  } else if (grid.tileCount() > 0) {
    if (auto budgetError = _tilingBudget.enter(grid.tileCount())) {
      _report(budgetError->message);
    } else {
      for (std::int64_t column = 0; column < grid.columns; ++column) {
        for (std::int64_t row = 0; row < grid.rows; ++row) {
          saveState();
          _record(PGFPictureCommand::makeTransform(pattern.tileTransform(area, column, row)));
          interpretString(pattern.code(), inspector);
          restoreState();
        }
      }
      _tilingBudget.leave();
    }
  }
  restoreState();
}

// PDF anchors a pattern's cells to the page, whatever the transformation of the picture: with
// the picture's origin known, the cells that meet the filled area are laid there, each tile's
// drawing taken back from page space into the picture's current space. False, with nothing
// recorded, when the origin is unknown or the picture's transformation cannot be inverted, and
// for fills inside a tile's own code: those are laid from their area's corner, one tile per step,
// whatever their cells' size, so that nested fills cannot multiply.
bool PGFInterpreter::_tileAnchoredPattern(PGFPattern const& pattern, hxc::Rect const& area,
                                          TexStateInspector* inspector) {
  PGFContextFrame* frame = _contextStack.currentFrame();
  if (!frame || !frame->pageOrigin || _tilingBudget.depth() > 0) {
    return false;
  }
  // From the picture's current space to the page, and from the pattern's space to the page.
  std::array<double, 6> const page = _matrixProduct(
      frame->pictureMatrix, {1.0, 0.0, 0.0, 1.0, frame->pageOrigin->x, frame->pageOrigin->y});
  std::array<double, 6> const cells = _patternMatrix(pattern);
  std::optional<std::array<double, 6>> const pageInverse = _matrixInverse(page);
  std::optional<std::array<double, 6>> const cellsInverse = _matrixInverse(cells);
  if (!pageInverse || !cellsInverse) {
    return false;
  }
  // The filled area in the pattern's space.
  auto const& [a, b, c, d, e, f] = _matrixProduct(page, *cellsInverse);
  double minx = 0.0, miny = 0.0, maxx = 0.0, maxy = 0.0;
  bool firstCorner = true;
  for (hxc::Point const corner : {hxc::Point(area.minx(), area.miny()), hxc::Point(area.maxx(), area.miny()),
                                  hxc::Point(area.minx(), area.maxy()), hxc::Point(area.maxx(), area.maxy())}) {
    double const x = a * corner.x + c * corner.y + e, y = b * corner.x + d * corner.y + f;
    minx = firstCorner ? x : std::min(minx, x);
    maxx = firstCorner ? x : std::max(maxx, x);
    miny = firstCorner ? y : std::min(miny, y);
    maxy = firstCorner ? y : std::max(maxy, y);
    firstCorner = false;
  }
  PGFTileGrid first;
  auto [grid, gridError] = pattern.anchoredTileGrid(hxc::Rect(minx, miny, maxx - minx, maxy - miny), first);
  if (gridError) {
    _report(gridError->message);
    return true;
  }
  if (grid.tileCount() == 0) {
    return true;
  }
  if (auto budgetError = _tilingBudget.enter(grid.tileCount())) {
    _report(budgetError->message);
    return true;
  }
  std::array<double, 6> const cellsToPicture = _matrixProduct(cells, *pageInverse);
  for (std::int64_t column = first.columns; column < first.columns + grid.columns; ++column) {
    for (std::int64_t row = first.rows; row < first.rows + grid.rows; ++row) {
      double const tx = double(column) * pattern.step().width, ty = double(row) * pattern.step().height;
      std::array<double, 6> const tile = _matrixProduct({1.0, 0.0, 0.0, 1.0, tx, ty}, cellsToPicture);
      saveState();
      _record(PGFPictureCommand::makeTransform(
          Transform(tile[0], tile[1], tile[4], tile[2], tile[3], -tile[5], 0, 0, 1)));
      if (PGFContextFrame* tileFrame = _contextStack.currentFrame()) {
        tileFrame->pictureMatrix = _matrixProduct(tile, tileFrame->pictureMatrix);
      }
      interpretString(pattern.code(), inspector);
      restoreState();
    }
  }
  _tilingBudget.leave();
  return true;
}

// A pattern's code may open with "[ a b c d e f ] patternmatrix": the matrix from the pattern's
// space to the page's; the identity otherwise.
std::array<double, 6> PGFInterpreter::_patternMatrix(PGFPattern const& pattern) {
  std::vector<hxc::String> const words = tokenisedInputString(pattern.code());
  if (words.size() < 9 || words[0] != "[" || words[7] != "]" || words[8] != "patternmatrix") {
    return {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
  }
  std::array<double, 6> matrix{};
  for (std::size_t index = 0; index < 6; ++index) {
    matrix[index] = pictureFloatOf(words[index + 1]);
  }
  return matrix;
}

std::optional<std::array<double, 6>> PGFInterpreter::_matrixInverse(std::array<double, 6> const& matrix) {
  auto const& [a, b, c, d, e, f] = matrix;
  double const determinant = a * d - b * c;
  if (!std::isfinite(determinant) || determinant == 0.0) {
    return std::nullopt;
  }
  return std::array<double, 6>{d / determinant,  -b / determinant, -c / determinant,
                               a / determinant, (c * f - d * e) / determinant,
                               (b * e - a * f) / determinant};
}

// ---- Shadings ----

bool PGFInterpreter::_interpretShadingWord(hxc::String const& word) {
  if (word == "grayshading" || word == "cmykshading") {
    _shadingComponents = word == "grayshading" ? 1 : 4;
    return true;
  }
  if (word == "verticalshade" || word == "horizontalshade") {
    std::size_t const components = std::exchange(_shadingComponents, 3);
    auto const records = takeColourStopsData(components);
    auto const o = takeStack(2);
    double const p0 = pictureFloatOf(o[0]), p1 = pictureFloatOf(o[1]);
    bool const vertical = word == "verticalshade";
    _record(PGFPictureCommand::makeGradient(calculateColourStops(records, p0, components),
                                            vertical ? hxc::Size(p1, p0) : hxc::Size(p0, p1),
                                            vertical ? GradientType::Vertical : GradientType::Horizontal));
    return true;
  }
  if (word == "functionalshade") {
    // The domain (x0 x1 y0 y1) above the function's text, which a special of its own pushed.
    std::size_t const components = std::exchange(_shadingComponents, 3);
    auto const d = takeStack(4);
    hxc::String const function = takeStack(1)[0];
    auto [program, error] = PGFCalculatorFunction::compile(function);
    if (error) {
      _report(error->message);
      return true;
    }
    double const x0 = pictureFloatOf(d[0]), x1 = pictureFloatOf(d[1]);
    double const y0 = pictureFloatOf(d[2]), y1 = pictureFloatOf(d[3]);
    _record(PGFPictureCommand::makeFunctionalShading(hxc::Rect(x0, y0, x1 - x0, y1 - y0), components,
                                                     std::move(program)));
    return true;
  }
  if (word == "radialshade") {
    // The first colour (its components) and the inner radius, after the records.
    std::size_t const components = std::exchange(_shadingComponents, 3);
    auto const a = takeStack(components + 1);
    auto const records = takeColourStopsData(components);
    auto const b = takeStack(4);
    double const b0 = pictureFloatOf(b[0]);
    _record(PGFPictureCommand::makeRadialGradient(calculateColourStops(records, b0, components),
                                                  {pictureFloatOf(b[1]), pictureFloatOf(b[2])},
                                                  pictureFloatOf(a[components]), {b0, pictureFloatOf(b[3])}, b0));
    return true;
  }
  return false;
}

// ---- Fadings ----

// "installfading": a fading's name, then "[" and six numbers, the matrix that places its box
// (read as "concat" reads its array). The box shipped for the fading becomes the soft mask of
// what the current state draws next.
bool PGFInterpreter::_interpretSoftMaskWord(hxc::String const& word) {
  if (word != "installfading") {
    return false;
  }
  std::vector<hxc::String> const values = takeStackArray();
  hxc::String const name = takeStack(1)[0];
  auto const found = _fadingDictionary.find(name);
  if (found == _fadingDictionary.end()) {
    _report("Use fading, could not find fading: " + name);
    return true;
  }
  if (values.size() < 6) {
    _report("installfading needs six values in the pgf interpreter");
    return true;
  }
  double m[6];
  for (std::size_t index = 0; index < 6; ++index) {
    m[index] = pictureFloatOf(values[index]);
  }
  _record(PGFPictureCommand::makeSoftMask(found->second, Transform(m[0], m[1], m[4], m[2], m[3], -m[5], 0, 0, 1)));
  return true;
}

// ---- Transparency groups ----

bool PGFInterpreter::_interpretTransparencyWord(hxc::String const& word) {
  if (word == "begintransparency") {
    auto const flags = takeStack(2);
    // The box catches TeX material shipped inside the group; it is not drawn from here.
    if (_boxCreator) {
      (void)_boxCreator->beginInternalHbox();
    }
    saveState();
    PGFContextFrame* frame = _contextStack.currentFrame();
    _record(PGFPictureCommand::makeAlpha(frame ? frame->fillAlpha : 0.0));
    _record(PGFPictureCommand::makeBeginTransparency(flags[0].boolValue(), flags[1].boolValue()));
    // The opacity applies to the group as a whole, once: what the group draws starts opaque.
    if (frame) {
      frame->fillAlpha = 1.0;
      frame->strokeAlpha = 1.0;
    }
    return true;
  }
  if (word == "endtransparency") {
    // Without a box back the group stays open in the picture, which the box creator then drops
    // as unbalanced.
    if (_boxCreator && _boxCreator->endInternalHBox()) {
      _record(PGFPictureCommand::ofKind(PGFPictureCommandKind::EndTransparency));
    }
    restoreState();
    return true;
  }
  return false;
}

} // namespace hxt
