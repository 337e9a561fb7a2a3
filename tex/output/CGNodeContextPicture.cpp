// hxt::CGNodeContext: the PGF picture operations (paths, fills, strokes, clips, line styles,
// blend modes, transparency layers, shadings, embedded nodes) in the platform context.
#include "tex/output/CGNodeContext.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "common/core/Streams.h"
#include "platform/coregraphics/Gradient.h"
#include "platform/coregraphics/GraphicsContext.h"
#include "platform/coregraphics/Image.h"
#include "platform/coregraphics/Path.h"
#include "tex/nodes/Node.h"
#include "tex/output/CGContextWrapper.h"
#include "tex/pgf/PGFCalculatorFunction.h"
#include "tex/pgf/PGFColour.h"
#include "tex/pgf/PGFEnumerations.h"
#include "tex/pgf/PGFPath.h"

namespace hxt {

namespace {

coregraphics::Path platformPath(PGFPath const& path) {
  coregraphics::Path result;
  for (PGFSubPath const& subPath : path.subPaths()) {
    for (PGFPathComponent const& component : subPath.components()) {
      switch (component.type) {
      case PGFPathComponentType::MoveTo:
        result.moveTo(component.pos.x, component.pos.y);
        break;
      case PGFPathComponentType::LineTo:
        result.lineTo(component.pos.x, component.pos.y);
        break;
      case PGFPathComponentType::CurveTo:
        result.curveTo(component.cp1.x, component.cp1.y, component.cp2.x, component.cp2.y,
                       component.pos.x, component.pos.y);
        break;
      case PGFPathComponentType::Close:
        result.closeSubpath();
        break;
      }
      // A type read from damaged data that is none of these adds nothing.
    }
  }
  return result;
}

// Locations are the coordinates over the largest one (at least 0); with no positive coordinate
// every stop sits at 0 rather than at a division by zero.
coregraphics::Gradient platformGradient(std::vector<PGFColourStop> const& stops) {
  double largest = 0.0;
  for (PGFColourStop const& stop : stops) {
    largest = std::max(largest, stop.coordinate());
  }
  std::vector<coregraphics::GradientStop> platformStops;
  platformStops.reserve(stops.size());
  for (PGFColourStop const& stop : stops) {
    double const location = largest > 0.0 ? stop.coordinate() / largest : 0.0;
    platformStops.push_back(coregraphics::GradientStop{location, stop.colour()});
  }
  return coregraphics::Gradient(std::move(platformStops));
}

// Pixels per PDF point of a functional shading's image, the most pixels one image holds, and
// the most program steps one image may take (a long function gets a coarser image, so that no
// document can make drawing a page take without end).
constexpr double kFunctionalShadingDensity = 4.0;
constexpr double kFunctionalShadingMaximumPixels = 2.0e6;
constexpr double kFunctionalShadingMaximumSteps = 2.0e8;

// The shading's colours sampled at the centres of an image's pixels over the domain, the top row
// first; a point where the program fails stays transparent. Null for an empty domain.
std::shared_ptr<coregraphics::Image const> functionalShadingImage(hxc::Rect const& domain, std::size_t components,
                                                                   std::vector<hxc::Point> const& program) {
  double const width = domain.size.width, height = domain.size.height;
  if (!(width > 0.0) || !(height > 0.0) || !std::isfinite(width * height)) {
    return nullptr;
  }
  double const maximumPixels = std::min(kFunctionalShadingMaximumPixels,
                                        kFunctionalShadingMaximumSteps / double(std::max<std::size_t>(program.size(), 1)));
  double density = kFunctionalShadingDensity;
  if (width * height * density * density > maximumPixels) {
    density = std::sqrt(maximumPixels / (width * height));
  }
  auto const columns = std::max<std::uint32_t>(1, std::uint32_t(std::ceil(width * density)));
  auto const rows = std::max<std::uint32_t>(1, std::uint32_t(std::ceil(height * density)));
  std::vector<std::uint8_t> pixels(std::size_t(columns) * rows * 4, 0);
  std::vector<double> results;
  auto byte = [](double unit) { return std::uint8_t(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0)); };
  for (std::uint32_t row = 0; row < rows; ++row) {
    double const y = domain.origin.y + height - (row + 0.5) * height / rows;
    for (std::uint32_t column = 0; column < columns; ++column) {
      double const point[2] = {domain.origin.x + (column + 0.5) * width / columns, y};
      if (!PGFCalculatorFunction::evaluate(program, point, components, results)) {
        continue;
      }
      hxc::Colour const colour = components == 1   ? hxc::Colour(results[0], results[0], results[0], 1.0)
                                 : components == 4 ? hxc::Colour::CMYK(results[0], results[1], results[2], results[3])
                                                   : hxc::Colour(results[0], results[1], results[2], 1.0);
      std::uint8_t* pixel = &pixels[(std::size_t(row) * columns + column) * 4];
      pixel[0] = byte(colour.red());
      pixel[1] = byte(colour.green());
      pixel[2] = byte(colour.blue());
      pixel[3] = 255;
    }
  }
  return coregraphics::Image::createWithRGBA(columns, rows, std::size_t(columns) * 4, pixels, false);
}

coregraphics::FillRule fillRule(bool evenOdd) {
  return evenOdd ? coregraphics::FillRule::evenOdd : coregraphics::FillRule::nonZero;
}

} // namespace

void CGNodeContext::beginPicture() {
  saveState();
  beforePlatformStateChange();
  coregraphics::AffineTransform const frame = platformTransform(currentContextTransformation());
  // A singular frame would stop all drawing until endPicture's restore: the picture is then
  // drawn in no visible area, which is what the platform would show.
  platformContext().concatCTM(frame);
}

void CGNodeContext::endPicture() {
  restoreState();
}

void CGNodeContext::savePictureState() {
  saveState();
}

void CGNodeContext::restorePictureState() {
  restoreState();
}

void CGNodeContext::pictureTransform(Transform const& transform) {
  beforePlatformStateChange();
  platformContext().concatCTM(platformTransform(transform));
}

void CGNodeContext::pictureSetLineJoin(PGFLineJoin join) {
  beforePlatformStateChange();
  switch (join) {
  case PGFLineJoin::Round:
    platformContext().setLineJoin(coregraphics::LineJoin::round);
    return;
  case PGFLineJoin::Mitre:
    platformContext().setLineJoin(coregraphics::LineJoin::miter);
    return;
  default:
    platformContext().setLineJoin(coregraphics::LineJoin::bevel);
    return;
  }
}

void CGNodeContext::pictureSetLineCap(PGFLineCap cap) {
  beforePlatformStateChange();
  switch (cap) {
  case PGFLineCap::ProjectingSquare:
    platformContext().setLineCap(coregraphics::LineCap::square);
    return;
  case PGFLineCap::Round:
    platformContext().setLineCap(coregraphics::LineCap::round);
    return;
  default:
    platformContext().setLineCap(coregraphics::LineCap::butt);
    return;
  }
}

void CGNodeContext::pictureSetLineWidth(double width) {
  beforePlatformStateChange();
  platformContext().setLineWidth(width);
}

void CGNodeContext::pictureSetMitreLimit(double limit) {
  beforePlatformStateChange();
  platformContext().setMiterLimit(limit);
}

void CGNodeContext::pictureFillStrokeClip(PGFPath const& path, bool fill, bool stroke, bool clip,
                                          bool evenOdd, hxc::Colour const& fillColour,
                                          hxc::Colour const& strokeColour) {
  beforePlatformStateChange();
  coregraphics::GraphicsContext& context = platformContext();
  coregraphics::Path const platform = platformPath(path);
  // Each step consumes the current path, so it is added again before each.
  if (fill) {
    context.addPath(platform);
    context.setFillColour(fillColour);
    context.fillPath(fillRule(evenOdd));
  }
  if (stroke) {
    context.setStrokeColour(strokeColour);
    context.addPath(platform);
    context.strokePath();
  }
  if (clip) {
    context.addPath(platform);
    context.clip(fillRule(evenOdd));
  }
  // The fill colour set here may differ from the one remembered for text.
  if (fill) {
    _wrapper->contextSpoiled();
  }
}

void CGNodeContext::pictureSetLineDash(std::vector<double> const& pattern, double phase) {
  beforePlatformStateChange();
  platformContext().setLineDash(phase, std::span<double const>(pattern));
}

void CGNodeContext::pictureDrawEmbeddedNode(std::shared_ptr<Node> const& node) {
  if (!node) {
    return;
  }
  savePictureState();
  overwriteTransform(Transform());
  node->callWithContext(*this);
  restorePictureState();
}

void CGNodeContext::pictureBlendMode(PGFBlendMode mode) {
  beforePlatformStateChange();
  auto const value = static_cast<std::int32_t>(mode);
  bool const known = value >= static_cast<std::int32_t>(PGFBlendMode::Normal) &&
                     value <= static_cast<std::int32_t>(PGFBlendMode::Luminosity);
  // Values beyond the sixteen PDF modes (only from damaged pictures) fall back to "colour", and
  // never reach the platform's Porter-Duff operators.
  platformContext().setBlendMode(known ? static_cast<coregraphics::BlendMode>(value)
                                       : coregraphics::BlendMode::colour);
}

void CGNodeContext::pictureSetAlpha(double alpha) {
  beforePlatformStateChange();
  platformContext().setAlpha(alpha);
}

void CGNodeContext::pictureBeginTransparency(bool, bool) {
  beforePlatformStateChange();
  platformContext().beginTransparencyLayer();
}

void CGNodeContext::pictureEndTransparency() {
  beforePlatformStateChange();
  platformContext().endTransparencyLayer();
  // Ending a layer restores the state saved when it began.
  _wrapper->contextSpoiled();
}

void CGNodeContext::pictureSoftMask(std::shared_ptr<Node> const& box, Transform const& transform) {
  if (!box) {
    return;
  }
  beforePlatformStateChange();
  platformContext().beginSoftMask();
  savePictureState();
  pictureTransform(transform);
  pictureDrawEmbeddedNode(box);
  restorePictureState();
  beforePlatformStateChange();
  platformContext().endSoftMask();
  // The mask's drawing set colours and fonts of its own.
  _wrapper->contextSpoiled();
}

void CGNodeContext::pictureFunctionalShading(hxc::Rect const& domain, std::size_t components,
                                             std::vector<hxc::Point> const& program) {
  beforePlatformDrawing();
  // The domain's right edge at the origin, as PGF places a functional shading's box.
  if (std::optional<std::string> const function = PGFCalculatorFunction::text(program);
      function && platformContext().drawFunctionShading(
                      domain, components, *function,
                      coregraphics::AffineTransform::make(1.0, 0.0, 0.0, 1.0, -domain.maxx(), -domain.miny()))) {
    return; // a PDF page holds the function itself, as pdflatex writes it
  }
  std::shared_ptr<coregraphics::Image const> const image = functionalShadingImage(domain, components, program);
  if (!image) {
    return;
  }
  platformContext().drawImage(image, hxc::Rect(-domain.size.width, 0.0, domain.size.width, domain.size.height));
}

void CGNodeContext::pictureGradient(std::vector<PGFColourStop> const& stops, hxc::Size const& size,
                                    GradientType type) {
  if (stops.empty()) {
    hxc::cerr << "Missing colours stops when drawing pgf gradient\n";
    return;
  }
  beforePlatformDrawing();
  // Any type other than horizontal (only from damaged pictures) runs vertically.
  hxc::Point const end = type == GradientType::Horizontal ? hxc::Point(size.width, 0.0)
                                                          : hxc::Point(0.0, size.height);
  coregraphics::GraphicsContext& context = platformContext();
  context.saveGState();
  context.translateCTM(-size.width, 0.0);
  context.clipToRect(hxc::Rect(0.0, 0.0, size.width, size.height));
  context.drawLinearGradient(platformGradient(stops), hxc::Point(0.0, 0.0), end,
                             coregraphics::kGradientDrawsAfterEndLocation);
  context.restoreGState();
}

void CGNodeContext::pictureRadialGradient(std::vector<PGFColourStop> const& stops,
                                          hxc::Point const& firstCentre, double firstRadius,
                                          hxc::Point const& secondCentre, double secondRadius) {
  beforePlatformDrawing();
  coregraphics::GraphicsContext& context = platformContext();
  context.saveGState();
  context.translateCTM(-2.0 * secondRadius, 0.0);
  context.drawRadialGradient(platformGradient(stops), firstCentre, firstRadius, secondCentre, secondRadius,
                             coregraphics::kGradientDrawsBeforeStartLocation);
  context.restoreGState();
}

} // namespace hxt
