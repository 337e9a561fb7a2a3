// hxt::CGNodeContext: page background, rules, images, characters and state of the Core Graphics
// node context (the picture operations are in CGNodeContextPicture.cpp).
#include "tex/output/CGNodeContext.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

#include "common/core/Streams.h"
#include "platform/coregraphics/GraphicsContext.h"
#include "platform/coregraphics/PDFContext.h"
#include "platform/coregraphics/PDFDocument.h"
#include "tex/files/SearchPaths.h"
#include "tex/fonts/OutputFont.h"
#include "tex/host/FileAccessSet.h"
#include "tex/nodes/CharNode.h"
#include "tex/nodes/PageNode.h"
#include "tex/nodes/SkipNode.h"
#include "tex/nodes/VBox.h"
#include "tex/output/AppleNativeFontManager.h"
#include "tex/output/CGContextWrapper.h"
#include "tex/output/CGImageCache.h"
#include "tex/output/CGNodeContextGfFont.h"
#include "tex/output/CGNodeContextUnicodeFont.h"

namespace hxt {

CGNodeContext::CGNodeContext() = default;

CGNodeContext::~CGNodeContext() = default;

std::shared_ptr<hxc::BaseError<>> CGNodeContext::safeInit(
    std::shared_ptr<FileAccessSet> const& fileAccessSet,
    std::shared_ptr<coregraphics::GraphicsContext> context) {
  if (!fileAccessSet) {
    return hxc::makeError("CGNodeContext::safeInit: no file access set");
  }
  if (auto error = NodeContext::safeInit(fileAccessSet->nodeContextCore())) {
    return error;
  }
  _fsProxy = fileAccessSet->searchPaths() ? fileAccessSet->searchPaths()->fsProxy() : nullptr;
  auto wrapper = std::make_shared<CGContextWrapper>();
  if (auto error = wrapper->safeInit(std::move(context))) {
    return hxc::makeError("CGNodeContext::safeInit: unable to wrap the context", error);
  }
  _wrapper = std::move(wrapper);
  _baseDepth = _wrapper->context().gStateDepth();
  _deferredSaves = 0;
  _pending = PendingGlyphs();
  _gathersGlyphs = dynamic_cast<coregraphics::PDFContext const*>(&_wrapper->context()) != nullptr;
  // A save only counts until something changes the platform's state, and a restore of it, the
  // depth below staying above the outermost, ends no run: around a queued glyph they do nothing.
  setQueuesCharacters(_gathersGlyphs);
  _clipBox.reset();
  _nativeFontManager =
      std::dynamic_pointer_cast<AppleNativeFontManager>(fileAccessSet->platformNativeManager());
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> CGNodeContext::drawPage(
    PageNode const& page, std::shared_ptr<FileAccessSet> const& fileAccessSet,
    std::shared_ptr<coregraphics::GraphicsContext> const& context) {
  if (!context) {
    return hxc::makeError("CGNodeContext::drawPage: no context");
  }
  hxc::Size const size = page.pageSize();
  std::int32_t const depth = context->gStateDepth();
  context->saveGState();
  context->setFillColour(hxc::Colour(1.0));
  context->fillRect(hxc::Rect(0.0, 0.0, size.width, size.height));
  context->translateCTM(72.0, size.height - 72.0);
  // Made after the move, so that the page's own restores can never reach the save above.
  auto nodeContext = std::make_shared<CGNodeContext>();
  std::shared_ptr<hxc::BaseError<>> error = nodeContext->safeInit(fileAccessSet, context);
  if (!error) {
    page.callWithContext(*nodeContext);
    nodeContext->finishDrawing();
  }
  // A page that pushes more than it pops leaves saves open; the caller gets its state back.
  while (context->gStateDepth() > depth) {
    std::int32_t const before = context->gStateDepth();
    context->restoreGState();
    if (context->gStateDepth() == before) {
      context->endTransparencyLayer(); // a layer's save, which only ending the layer closes
    }
    if (context->gStateDepth() == before) {
      break;
    }
  }
  return error;
}

void CGNodeContext::setImageCache(std::shared_ptr<CGImageCache> cache) {
  _imageCache = std::move(cache);
}

coregraphics::GraphicsContext& CGNodeContext::platformContext() const {
  return _wrapper->context();
}

coregraphics::AffineTransform CGNodeContext::platformTransform(Transform const& transform) {
  return coregraphics::AffineTransform::make(transform.xx(), transform.xy(), transform.yx(), transform.yy(),
                                             transform.dx(), transform.dy());
}

void CGNodeContext::prepareContextAndCall(std::function<void()> const& step) {
  beforePlatformDrawing();
  coregraphics::AffineTransform const frame = platformTransform(currentContextTransformation());
  std::optional<coregraphics::AffineTransform> const inverse = frame.inverse();
  if (!inverse) {
    // Concatenating it would leave the platform context unable to draw anything until the next
    // restore; the step itself would draw nothing visible in a flattened frame anyway.
    return;
  }
  coregraphics::GraphicsContext& context = platformContext();
  context.concatCTM(frame);
  step();
  context.concatCTM(*inverse);
}

void CGNodeContext::finishDrawing() {
  if (_pending.empty()) {
    return;
  }
  coregraphics::GraphicsContext& context = platformContext();
  auto const& font = static_cast<CGNodeContextUnicodeFont const&>(*_pending.font);
  bool const turned = _pending.linear != coregraphics::AffineTransform::identity();
  if (turned) {
    context.concatCTM(_pending.linear);
  }
  _wrapper->prepareForText(_pending.colour, *font.representation(), font.face());
  context.showGlyphsAtPositions(std::span<std::uint16_t const>(_pending.glyphs.data(), _pending.count),
                                std::span<hxc::Point const>(_pending.positions.data(), _pending.count),
                                std::span<double const>(_pending.advances.data(), _pending.count));
  if (turned) {
    context.concatCTM(_pending.linearInverse);
  }
  _pending.count = 0;
  _pending.font.reset();
  _pendingUnicodeFont = nullptr;
  _pendingStraight = false;
}

void CGNodeContext::PendingGlyphs::grow() {
  std::size_t const room = std::max<std::size_t>(64, glyphs.size() * 2);
  glyphs.resize(room);
  positions.resize(room);
  advances.resize(room);
}

void CGNodeContext::beforePlatformDrawing() { finishDrawing(); }

void CGNodeContext::beforePlatformStateChange() {
  finishDrawing();
  _clipBox.reset();
  coregraphics::GraphicsContext& context = platformContext();
  for (; _deferredSaves > 0; --_deferredSaves) {
    context.saveGState();
  }
}

bool CGNodeContext::queueGlyphs(char32_t const* characters, std::uint64_t count,
                                std::shared_ptr<NodeContextFont> const& font, hxc::Colour const& colour,
                                ColourChannels const& channels, double width) {
  if (!_gathersGlyphs || channels.alpha != 1.0 || count == 0 || characters == nullptr) {
    return false;
  }
  CGNodeContextUnicodeFont* const runFont = unicodeFontOf(font);
  if (runFont == nullptr || !runFont->representation() || !runFont->face()) {
    return false;
  }
  CGNodeContextUnicodeFont::GlyphRun const& run =
      runFont->frameForCharacters(characters, static_cast<std::size_t>(count));
  if (run.inkBox.size.width <= 0.0 || run.inkBox.size.height <= 0.0) {
    return false; // nothing to show, or a blank glyph that the PDF surface leaves out on its own
  }
  coregraphics::AffineTransform const frame = platformTransform(currentContextTransformation());
  bool const straight = frame.a == 1.0 && frame.b == 0.0 && frame.c == 0.0 && frame.d == 1.0;
  // A straight frame (the usual one) is invertible when its translation is finite.
  if (straight ? !(std::isfinite(frame.tx) && std::isfinite(frame.ty)) : !frame.isInvertible()) {
    return false;
  }
  hxc::Rect const ink = straight ? hxc::Rect(run.inkBox.origin.x + frame.tx, run.inkBox.origin.y + frame.ty,
                                             run.inkBox.size.width, run.inkBox.size.height)
                                 : frame.applyToRect(run.inkBox);
  if (!_clipBox) {
    // A point of margin: the PDF surface measures the ink itself, in whole device units.
    constexpr double kMargin = 1.0;
    hxc::Rect const clip = platformContext().clipBoundingBox();
    _clipBox = Edges{clip.minx() + kMargin, clip.maxx() - kMargin, clip.miny() + kMargin, clip.maxy() - kMargin};
  }
  // The ink's edges as hxc::Rect gives them, here where every character asks them.
  double const inkMinX = std::min(ink.origin.x, ink.origin.x + ink.size.width);
  double const inkMaxX = std::max(ink.origin.x, ink.origin.x + ink.size.width);
  double const inkMinY = std::min(ink.origin.y, ink.origin.y + ink.size.height);
  double const inkMaxY = std::max(ink.origin.y, ink.origin.y + ink.size.height);
  if (!(inkMinX >= _clipBox->minX && inkMaxX <= _clipBox->maxX && inkMinY >= _clipBox->minY &&
        inkMaxY <= _clipBox->maxY)) {
    return false;
  }
  coregraphics::AffineTransform const linear =
      coregraphics::AffineTransform::make(frame.a, frame.b, frame.c, frame.d, 0.0, 0.0);
  double const red = channels.red;
  double const green = channels.green;
  double const blue = channels.blue;
  bool const joins = !_pending.empty() && _pending.font.get() == runFont && _pending.linear == linear &&
                     _pending.red == red && _pending.green == green && _pending.blue == blue;
  if (!joins) {
    finishDrawing();
    _pending.font = font;
    _pending.colour = colour;
    _pending.red = red;
    _pending.green = green;
    _pending.blue = blue;
    _pending.linear = linear;
    _pendingUnicodeFont = runFont;
    _pendingMark = ++_runMarks;
    _pendingStraight = linear.a == 1.0 && linear.b == 0.0 && linear.c == 0.0 && linear.d == 1.0;
    // Invertible, since the frame is; only a turned run uses it (a straight one is not turned
    // back after it is drawn, and moves its glyphs by the frame's translation itself).
    _pending.linearInverse = _pendingStraight ? coregraphics::AffineTransform::identity()
                                              : linear.inverse().value_or(coregraphics::AffineTransform::identity());
  }
  // The glyph origin p in the node frame is linear(p) + t on the platform, which is
  // linear(p + linear⁻¹(t)): the run keeps the frame's linear part and moves each glyph.
  hxc::Point const offset =
      straight ? hxc::Point(frame.tx, frame.ty) : _pending.linearInverse.apply(hxc::Point(frame.tx, frame.ty));
  std::size_t const glyphCount = std::min(run.glyphs.size(), run.positions.size());
  // A character drawn as one glyph advances by its typeset width.
  double const advance = glyphCount == 1 ? width : std::numeric_limits<double>::quiet_NaN();
  for (std::size_t i = 0; i < glyphCount; ++i) {
    _pending.append(run.glyphs[i], run.positions[i].x + offset.x, run.positions[i].y + offset.y, advance);
  }
  if (stateStackDepth() == 1) {
    finishDrawing(); // outside every box nothing tells when the run would end
  }
  return true;
}

CGNodeContextUnicodeFont* CGNodeContext::unicodeFontOf(std::shared_ptr<NodeContextFont> const& font) {
  for (CastFont const& known : _castFonts) {
    if (known.font.get() == font.get()) {
      return known.unicode;
    }
  }
  CastFont& made = _castFonts[_nextCastFont];
  _nextCastFont = (_nextCastFont + 1) % _castFonts.size();
  made = CastFont{font, dynamic_cast<CGNodeContextUnicodeFont*>(font.get())};
  return made.unicode;
}

void CGNodeContext::outputPageEnd(PageNode const&) {
  finishDrawing();
  _castFonts = {};
  _nextCastFont = 0;
  // The PDF output keeps every page's context to the end of the document: the run buffers of a
  // finished page would stay with it.
  std::vector<std::uint16_t>().swap(_pending.glyphs);
  std::vector<hxc::Point>().swap(_pending.positions);
  std::vector<double>().swap(_pending.advances);
  _pending.count = 0;
  releaseCharacterMemo();
}

void CGNodeContext::outputPagePreamble(PageNode const& page) {
  hxc::Colour const& background = page.backgroundColour();
  if (background.rgba() == 0) {
    return;
  }
  beforePlatformDrawing();
  coregraphics::GraphicsContext& context = platformContext();
  context.saveGState();
  context.setFillColour(hxc::Colour(background.red(), background.green(), background.blue(), 1.0));
  context.fillRect(context.clipBoundingBox());
  context.restoreGState();
}

void CGNodeContext::outputRule(double width, double height, hxc::Colour const& colour) {
  prepareContextAndCall([&] {
    coregraphics::GraphicsContext& context = platformContext();
    context.saveGState();
    context.setFillColour(hxc::Colour(colour.red(), colour.green(), colour.blue(), 1.0));
    context.fillRect(hxc::Rect(0.0, 0.0, width, height));
    context.restoreGState();
  });
}

void CGNodeContext::outputImage(hxc::String const& extension, hxc::Size const& naturalSize,
                                std::shared_ptr<hxc::Data> const& data, hxc::Rect const& sourcePortion,
                                std::uint64_t pageIndex) {
  if (!data) {
    return;
  }
  if (extension == "pdf") {
    drawPDFImage(naturalSize, data, sourcePortion, pageIndex);
  } else {
    drawBitmapImage(naturalSize, data, sourcePortion);
  }
}

void CGNodeContext::drawPDFImage(hxc::Size const& naturalSize, std::shared_ptr<hxc::Data> const& data,
                                 hxc::Rect const& sourcePortion, std::uint64_t pageIndex) {
  auto [document, error] = coregraphics::PDFDocument::createWithData(data);
  if (error || !document || pageIndex >= static_cast<std::uint64_t>(std::max(document->pageCount(), 0))) {
    return;
  }
  std::shared_ptr<coregraphics::PDFPage const> const page =
      document->page(static_cast<std::int32_t>(pageIndex) + 1);
  if (!page) {
    return;
  }
  hxc::Rect const crop = page->cropBox();
  if (!(crop.size.width > 0.0) || !(crop.size.height > 0.0)) {
    return;
  }
  double const rotation = -static_cast<double>(page->rotationAngle()) * std::numbers::pi / 180.0;
  prepareContextAndCall([&] {
    coregraphics::GraphicsContext& context = platformContext();
    context.saveGState();
    context.clipToRect(hxc::Rect(0.0, 0.0, naturalSize.width, naturalSize.height));
    // A clipped image (\includegraphics[clip]) shows no more than its bounding box, the source
    // portion; an unclipped one has the whole destination as its source portion.
    if (sourcePortion.size.width > 0.0 && sourcePortion.size.height > 0.0) {
      context.clipToRect(sourcePortion);
    }
    // The crop box onto the unit square, turned about its centre by the page's own rotation,
    // then onto the destination.
    context.scaleCTM(naturalSize.width, naturalSize.height);
    context.translateCTM(0.5, 0.5);
    context.rotateCTM(rotation);
    context.translateCTM(-0.5, -0.5);
    context.scaleCTM(1.0 / crop.size.width, 1.0 / crop.size.height);
    context.translateCTM(-crop.origin.x, -crop.origin.y);
    context.drawPDFPage(*page);
    context.restoreGState();
  });
}

void CGNodeContext::drawBitmapImage(hxc::Size const& naturalSize, std::shared_ptr<hxc::Data> const& data,
                                    hxc::Rect const& sourcePortion) {
  std::shared_ptr<CGImageCache> const& cache = _imageCache ? _imageCache : CGImageCache::sharedCache();
  std::shared_ptr<coregraphics::Image const> const image = cache->imageForData(data);
  if (!image) {
    return;
  }
  prepareContextAndCall([&] {
    coregraphics::GraphicsContext& context = platformContext();
    context.saveGState();
    context.clipToRect(sourcePortion);
    context.drawImage(image, hxc::Rect(0.0, 0.0, naturalSize.width, naturalSize.height));
    context.restoreGState();
  });
}

void CGNodeContext::implementSaveState() {
  ++_deferredSaves;
}

void CGNodeContext::implementRestoreState() {
  if (_deferredSaves > 0) {
    // Nothing changed the platform's state since this save: there is nothing to restore.
    --_deferredSaves;
    if (stateStackDepth() == 1) {
      finishDrawing();
    }
    return;
  }
  finishDrawing();
  _clipBox.reset();
  coregraphics::GraphicsContext& context = platformContext();
  if (context.gStateDepth() <= _baseDepth) {
    // An unbalanced restore (the node context has already reported it): the state below is the
    // caller's, not ours to pop.
    return;
  }
  context.restoreGState();
  _wrapper->contextSpoiled();
}

std::shared_ptr<NodeContextFont> CGNodeContext::createBackendFontForOutputFont(
    std::shared_ptr<OutputFont> const& font) {
  if (auto unicode = std::dynamic_pointer_cast<UnicodeOutputFont>(font)) {
    auto drawingFont = std::make_shared<CGNodeContextUnicodeFont>();
    if (auto error = drawingFont->init(unicode, _fsProxy, _nativeFontManager)) {
      hxc::cerr << "CGNodeContext::createBackendFontForOutputFont: error initing unicode font: " << error
                << '\n';
      return nullptr;
    }
    return drawingFont;
  }
  if (auto gf = std::dynamic_pointer_cast<GfOutputFont>(font)) {
    auto drawingFont = std::make_shared<CGNodeContextGfFont>();
    if (auto error = drawingFont->init(gf)) {
      hxc::cerr << "CGNodeContext::createBackendFontForOutputFont: error initing gf font: " << error << '\n';
      return nullptr;
    }
    return drawingFont;
  }
  // Output fonts are always one of the two kinds; a new kind must not end the viewer's process,
  // so it draws nothing (the font table remembers the failure).
  hxc::cerr << "CGNodeContext::createBackendFontForOutputFont given a bad output font object.\n";
  return nullptr;
}

// Inline here, where the spaced characters of a page come one after another.
[[gnu::always_inline]] inline bool CGNodeContext::joinPendingRun(char32_t mapped, NodeContextFont const* font,
                                                               ColourChannels const& channels, double width,
                                                               void const** note) {
  // What the run's start settled (a font with shaped runs, the clip known, gathering on) is not
  // asked again.
  if (!_pendingStraight || font != _pending.font.get() || channels.alpha != 1.0 || channels.red != _pending.red ||
      channels.green != _pending.green || channels.blue != _pending.blue || !_clipBox || _pending.empty()) {
    return false;
  }
  // A run noted for the character is one of the pending font's, of one glyph with ink.
  auto const* run = note != nullptr ? static_cast<CGNodeContextUnicodeFont::GlyphRun const*>(*note) : nullptr;
  if (run == nullptr) {
    run = _pendingUnicodeFont->madeSingleRun(mapped);
    if (run == nullptr || run->glyphs.size() != 1 || run->positions.size() != 1 || !(run->inkBox.size.width > 0.0) ||
        !(run->inkBox.size.height > 0.0)) {
      return false;
    }
    if (note != nullptr) {
      *note = run;
    }
  }
  double tx = 0.0;
  double ty = 0.0;
  if (!currentTranslationOnly(tx, ty) || !std::isfinite(tx) || !std::isfinite(ty)) {
    return false;
  }
  double const inkX = run->inkBox.origin.x + tx;
  double const inkY = run->inkBox.origin.y + ty;
  double const inkMinX = std::min(inkX, inkX + run->inkBox.size.width);
  double const inkMaxX = std::max(inkX, inkX + run->inkBox.size.width);
  double const inkMinY = std::min(inkY, inkY + run->inkBox.size.height);
  double const inkMaxY = std::max(inkY, inkY + run->inkBox.size.height);
  if (!(inkMinX >= _clipBox->minX && inkMaxX <= _clipBox->maxX && inkMinY >= _clipBox->minY &&
        inkMaxY <= _clipBox->maxY)) {
    return false;
  }
  _pending.append(run->glyphs[0], run->positions[0].x + tx, run->positions[0].y + ty, width);
  if (stateStackDepth() == 1) {
    finishDrawing();
  }
  return true;
}

bool CGNodeContext::queueCharacter(char32_t mapped, std::shared_ptr<NodeContextFont> const& font,
                                   hxc::Colour const& colour, ColourChannels const& channels,
                                   hxc::Size const& size) {
  return joinPendingRun(mapped, font.get(), channels, size.width, nullptr) ||
         queueGlyphs(&mapped, 1, font, colour, channels, size.width);
}

std::size_t CGNodeContext::queueSpacedCharacters(std::vector<std::shared_ptr<Node>> const& children,
                                                 std::size_t index) {
  // queueSpacedCharacter's refusal, for the first child as for all; and a first child that is no
  // growing box (a box's every glue, kern and rule comes here) is answered without more.
  if (!queuesCharacters() || !outputFontManager() || stateStackDepth() < 2 || index >= children.size() ||
      children[index]->serialisationId() != NodeSerialisationId::GrowingHBox) {
    return index;
  }
  return queueSpacedCharactersFrom(children, index);
}

std::size_t CGNodeContext::queueSpacedCharactersFrom(std::vector<std::shared_ptr<Node>> const& children,
                                                     std::size_t const first) {
  std::size_t index = first;
  // The usual stretch: characters joining a straight pending run in a frame that is a plain
  // translation. It is followed in locals (the frame's translation, what the run's start
  // settled) and the frame is written back once it ends; any other character goes through
  // joinPendingRun and queueGlyphs with the frame up to date. Moving such a frame by `advance`
  // sets its xw to (advance + 0) + xw and keeps yw and ww as they are, as translateContext does.
  bool inStretch = false;
  double tx = 0.0; // the frame's xw
  double ty = 0.0; // its dy, -yw
  NodeContextFont const* runFont = nullptr;
  std::uint64_t runMark = 0;
  double runRed = 0.0, runGreen = 0.0, runBlue = 0.0;
  Edges clip;
  auto const enterStretch = [&]() {
    if (!_pendingStraight || _pending.empty() || !_clipBox || !tracksTransforms()) {
      return false;
    }
    Transform const& t = currentFrame().transform;
    if (t.wx() != 0.0 || t.wy() != 0.0 || !currentTranslationOnly(tx, ty) || !std::isfinite(tx) ||
        !std::isfinite(ty)) {
      return false;
    }
    runFont = _pending.font.get();
    runMark = _pendingMark;
    runRed = _pending.red;
    runGreen = _pending.green;
    runBlue = _pending.blue;
    clip = *_clipBox;
    return true;
  };
  auto const leaveStretch = [&]() {
    TransformFrame& top = currentFrame();
    top.transform.setTranslationColumn(tx, top.transform.yw(), top.transform.ww());
    inStretch = false;
  };
  std::size_t const count = children.size();
  for (; index < count; ++index) {
    Node const& node = *children[index];
    if (index != first) {
      NodeSerialisationId const kind = node.serialisationId();
      if (kind == NodeSerialisationId::Skip) {
        // The space between words: a skip draws nothing, and the origin moves by its advance as
        // the caller would move it (translateContext of its width and height), but after the
        // last child. Moving the stretch's frame by a height of +0 is moving it by its width.
        if (index + 1 < count) {
          auto const& skip = static_cast<SkipNode const&>(node);
          double const width = skip.width();
          double const height = skip.height();
          if (inStretch && std::bit_cast<std::uint64_t>(height) == 0) {
            double const moved = (width + 0.0) + tx;
            if (std::isfinite(moved)) [[likely]] {
              tx = moved;
              continue;
            }
          }
          if (inStretch) {
            leaveStretch();
          }
          translateContext(width, height);
        }
        continue;
      }
      if (kind != NodeSerialisationId::GrowingHBox) {
        break;
      }
    }
    double advance = 0.0;
    std::shared_ptr<Node> const* const holder = static_cast<GrowingHBox const&>(node).spacedCharacter(advance);
    if (holder == nullptr) {
      break;
    }
    // queueSpacedCharacter, its queueCharacter call made here.
    auto const& character = static_cast<CharNode const&>(**holder);
    if (CharacterMemo* const memo = characterMemo(character, *holder)) {
      double const width = character.typesetFacingSize().width;
      if (!inStretch) {
        inStretch = enterStretch();
      }
      bool joined = false;
      if (inStretch && memo->mark != runMark && memo->concrete && memo->note != nullptr &&
          memo->font->backendFont.get() == runFont && memo->channels.alpha == 1.0 && memo->channels.red == runRed &&
          memo->channels.green == runGreen && memo->channels.blue == runBlue) {
        // The character joins this run wherever its ink lies inside the clip.
        memo->mark = runMark;
      }
      if (inStretch && memo->mark == runMark) {
        // joinPendingRun's steps, on the locals.
        auto const* run = static_cast<CGNodeContextUnicodeFont::GlyphRun const*>(memo->note);
        double const inkX = run->inkBox.origin.x + tx;
        double const inkY = run->inkBox.origin.y + ty;
        double const inkMinX = std::min(inkX, inkX + run->inkBox.size.width);
        double const inkMaxX = std::max(inkX, inkX + run->inkBox.size.width);
        double const inkMinY = std::min(inkY, inkY + run->inkBox.size.height);
        double const inkMaxY = std::max(inkY, inkY + run->inkBox.size.height);
        if (inkMinX >= clip.minX && inkMaxX <= clip.maxX && inkMinY >= clip.minY && inkMaxY <= clip.maxY) {
          _pending.append(run->glyphs[0], run->positions[0].x + tx, run->positions[0].y + ty, width);
          joined = true;
        }
      }
      if (!joined) {
        if (inStretch) {
          leaveStretch();
        }
        ColourChannels const channels = memo->concrete ? memo->channels : ColourChannels::of(character.colour());
        if (!joinPendingRun(memo->mapped, memo->font->backendFont.get(), channels, width, &memo->note) &&
            !queueGlyphs(&memo->mapped, 1, memo->font->backendFont, character.colour(), channels, width)) {
          break;
        }
      }
    }
    if (index + 1 < count) {
      if (inStretch) {
        double const moved = (advance + 0.0) + tx;
        if (std::isfinite(moved)) [[likely]] {
          tx = moved;
          continue;
        }
        leaveStretch();
      }
      translateContext(advance, 0.0); // a box's height is 0
    }
  }
  if (inStretch) {
    leaveStretch();
  }
  return index;
}

void CGNodeContext::implementOutputCharacters(char32_t const* characters, std::uint64_t count,
                                              std::shared_ptr<NodeContextFont> const& font,
                                              hxc::Colour const& colour, hxc::Size const& size) {
  if (_gathersGlyphs && queueGlyphs(characters, count, font, colour, ColourChannels::of(colour),
                                   count == 1 ? size.width : std::numeric_limits<double>::quiet_NaN())) {
    return;
  }
  auto* drawingFont = dynamic_cast<CGNodeContextFont*>(font.get());
  if (drawingFont == nullptr) {
    return;
  }
  prepareContextAndCall([&] { drawingFont->setCharacters(characters, count, *_wrapper, *this, colour); });
}

} // namespace hxt
