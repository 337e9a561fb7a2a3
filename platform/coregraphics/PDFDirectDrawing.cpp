// hxt::coregraphics::PDFDirectDrawing: see PDFDirectDrawing.h.
#include "platform/coregraphics/PDFDirectDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include <cairo.h>

#include "common/system/FileUtilities.h"
#include "platform/coregraphics/CairoInternals.h"
#include "platform/coregraphics/PDFDocumentWriter.h"
#include "platform/coregraphics/PDFImageObjects.h"
#include "platform/coregraphics/PDFObjectWriter.h"
#include "platform/coregraphics/PDFOpenTypeFont.h"
#include "platform/coregraphics/PDFSyntax.h"
#include "platform/coregraphics/PDFType1Font.h"
#include "platform/coregraphics/QPDFBridge.h"

namespace hxt::coregraphics {

PDFDirectDrawing::PDFDirectDrawing(PDFDocumentWriter& document) : _document(document) {}

PDFDirectDrawing::~PDFDirectDrawing() = default;

// Resets what belongs to one page. The embedded faces, the opened source PDFs and the table of
// copied objects are left alone, so later pages reuse what earlier ones wrote into the document.
// The fresh FillState has to describe the state in which a PDF page starts, because a value equal
// to the recorded one is never written.
void PDFDirectDrawing::beginPage(hxc::Size size) {
  _content.clear();
  _outside.clear();
  _width = size.width;
  _height = size.height;
  _needsCairo = false;
  _depth = 0;
  _fill = FillState();
  _savedFills.clear();
  _inText = false;
  _textResource = kNoResource;
  _pageResources.clear();
}

// Closes whatever the drawer left open, from the inside out: groups first, then the text object,
// then the saves. The order matters, as each nested content has to be painted into the one around
// it before that one can be ended.
PDFStreamData PDFDirectDrawing::finishPage() {
  // Each endGroup pops one entry of _outside. Once the page is marked for cairo endGroup returns
  // without popping, so the loop has to test the mark on every turn or it would not end.
  while (!_outside.empty() && !_needsCairo) {
    endGroup(1.0, BlendMode::normal);
  }
  // Reached only on a page marked for cairo: the outermost entry holds the page's own stream, and
  // the nested ones are dropped.
  if (!_outside.empty()) {
    _content = std::move(_outside.front().content);
    _outside.clear();
  }
  endText();
  for (; _depth > 0; --_depth) {
    _content.restore();
  }
  _savedFills.clear();
  _pageResources.clear();
  return _content.finish();
}

// Text objects are left open between calls of showGlyphs so that runs can join. PDF allows no
// saves, paths, images or shadings between BT and ET, so every method that writes one of these
// calls this first. It does nothing when no text is open.
void PDFDirectDrawing::endText() {
  if (_inText) {
    _content.endText();
    _inText = false;
  }
}

void PDFDirectDrawing::save() {
  if (_needsCairo) {
    return;
  }
  endText();
  _content.save();
  // _savedFills and _depth grow and shrink together, one entry for each open save of the current
  // content, so restore can take back() without a further test.
  _savedFills.push_back(_fill);
  ++_depth;
}

void PDFDirectDrawing::restore() {
  // At depth 0 there is nothing to restore: an extra restore is ignored, and inside a group or
  // mask it cannot reach the saves of the content outside.
  if (_needsCairo || _depth == 0) {
    return;
  }
  endText();
  _content.restore();
  // The PDF operator brings back the reader's colour, opacities and blend mode; the record has to
  // follow it, or the next change would be compared with a state no longer in force and left out.
  _fill = _savedFills.back();
  _savedFills.pop_back();
  --_depth;
}

// Writes a colour only when it differs from the recorded one. A recorded NaN, set at the start of
// a soft mask, differs from every number, so the first colour there is written even when it is
// black.
void PDFDirectDrawing::setFillColour(hxc::Colour const& colour) {
  // The content stream keeps the components within 0...1.
  double const red = colour.red();
  double const green = colour.green();
  double const blue = colour.blue();
  if (red != _fill.red || green != _fill.green || blue != _fill.blue) {
    _content.setFillColour(red, green, blue);
    _fill.red = red;
    _fill.green = green;
    _fill.blue = blue;
  }
}

namespace {

// PDF's name of a blend mode; empty for the compositing operators, which PDF does not have.
std::string_view pdfBlendModeName(BlendMode blend) {
  switch (blend) {
  case BlendMode::normal:
    return "Normal";
  case BlendMode::multiply:
    return "Multiply";
  case BlendMode::screen:
    return "Screen";
  case BlendMode::overlay:
    return "Overlay";
  case BlendMode::darken:
    return "Darken";
  case BlendMode::lighten:
    return "Lighten";
  case BlendMode::colourDodge:
    return "ColorDodge";
  case BlendMode::colourBurn:
    return "ColorBurn";
  case BlendMode::softLight:
    return "SoftLight";
  case BlendMode::hardLight:
    return "HardLight";
  case BlendMode::difference:
    return "Difference";
  case BlendMode::exclusion:
    return "Exclusion";
  case BlendMode::hue:
    return "Hue";
  case BlendMode::saturation:
    return "Saturation";
  case BlendMode::colour:
    return "Color";
  case BlendMode::luminosity:
    return "Luminosity";
  // A mode added to BlendMode without a case here lands in this branch too, and setTransparency
  // then sends its page to cairo.
  default:
    return {};
  }
}

} // namespace

// Sets the opacity of fills or of strokes, with the blend mode the two share. One graphics state
// resource carries both opacities, so the other one is passed along at its recorded value. Answers
// false when the drawing must not go on, because the page is or has just been marked for cairo.
bool PDFDirectDrawing::setTransparency(bool stroking, double opacity, BlendMode blend) {
  if (_needsCairo) {
    return false;
  }
  std::string_view const name = pdfBlendModeName(blend);
  if (name.empty()) {
    markNeedsCairo();
    return false;
  }
  // An opacity of 1.7 becomes 1 and one of -0.2 becomes 0; NaN and the infinities count as opaque.
  double const alpha = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
  // An opacity not known (NaN: a mask's drawing) is written as opaque.
  double const fillAlpha = stroking ? (std::isnan(_fill.fillAlpha) ? 1.0 : _fill.fillAlpha) : alpha;
  double const strokeAlpha = stroking ? alpha : (std::isnan(_fill.strokeAlpha) ? 1.0 : _fill.strokeAlpha);
  // While an opacity is recorded as NaN this comparison holds, so the first call inside a soft
  // mask writes its state even for an opaque, normal one.
  if (fillAlpha != _fill.fillAlpha || strokeAlpha != _fill.strokeAlpha || blend != _fill.blend) {
    // A graphics state may change within a text object.
    _content.setGraphicsState(_document.graphicsStateResource(fillAlpha, strokeAlpha, name));
    _fill.fillAlpha = fillAlpha;
    _fill.strokeAlpha = strokeAlpha;
    _fill.blend = blend;
  }
  return true;
}

// The pixels go into the document once per key, and each use only paints the named object. PDF
// paints an image into the unit square, which unitToPage places on the page.
void PDFDirectDrawing::drawImage(std::shared_ptr<Image const> const& image, AffineTransform const& unitToPage,
                                 bool interpolate) {
  if (_needsCairo || !image) {
    return;
  }
  endText();
  Image::Impl const& impl = image->impl();
  // Ids are never given twice in a process, so an id names one image's pixels for good.
  std::string key = impl.contentKey.empty() ? "id " + std::to_string(impl.uniqueId) : "file " + impl.contentKey;
  // Interpolation is a property of the image object itself, so the same pixels drawn both ways
  // need two objects: "id 7 smooth" and "id 7 sharp".
  key += interpolate ? " smooth" : " sharp";
  std::string const name = _document.imageResource(
      key, [&image, interpolate](PDFObjectWriter& writer) { return writePDFImageObjects(writer, *image, interpolate); });
  // The content's own save is used, not save(): only the matrix changes in between, so there is no
  // fill state to record. The shading and stroke methods do the same.
  _content.save();
  _content.concat(unitToPage);
  _content.drawObject(name);
  _content.restore();
}

// Paints a page of another PDF as a form, copied on its first use. A false answer means nothing
// was drawn; the page is not marked here, so the caller decides what follows.
bool PDFDirectDrawing::drawPDFPage(PDFPage const& page, AffineTransform const& toPage) {
  if (_needsCairo) {
    return false;
  }
  PDFPage::Impl const& impl = page.impl();
  if (!impl.document || !impl.document->impl().bytes) {
    return false;
  }
  std::string const& digest = impl.document->impl().contentKeyOfBytes();
  if (digest.empty()) {
    return false;
  }
  // The key is made from the file's bytes and the page number, as in "page <digest> 3", so two
  // documents opened from equal bytes share one copy.
  std::string const key = "page " + digest + " " + std::to_string(impl.pageNumber);
  if (_uncopiable.count(key) != 0) {
    return false;
  }
  std::string const name = _document.imageResource(
      key, [this, &digest, &page](PDFObjectWriter& writer) { return writeCopiedPage(writer, digest, page); });
  // An empty name means no copy was made. The key is remembered so that later uses of this page
  // answer false at once, without trying the copy again.
  if (name.empty()) {
    _uncopiable.insert(key);
    return false;
  }
  endText();
  _content.save();
  _content.concat(toPage);
  _content.drawObject(name);
  _content.restore();
  return true;
}

// Copies the page's contents and the objects they refer to into the document and returns the
// number of the form object, or 0 when that cannot be done. Every check that can fail comes before
// the first number is reserved, so a failure leaves neither objects nor entries in _copied behind.
int32_t PDFDirectDrawing::writeCopiedPage(PDFObjectWriter& writer, std::string const& digest, PDFPage const& page) {
  PDFPage::Impl const& impl = page.impl();
  auto source = _sources.find(digest);
  if (source == _sources.end()) {
    hxc::Data const& bytes = *impl.document->impl().bytes;
    // The result is stored even when opening failed: the null entry keeps the next page of the
    // same file from parsing it again.
    source = _sources
                 .emplace(digest, qpdf::Document::open(reinterpret_cast<char const*>(bytes.ptr()),
                                                       size_t(bytes.size()), "included PDF")
                                      .first)
                 .first;
  }
  if (!source->second) {
    return 0;
  }
  std::vector<qpdf::Object> const& pages = source->second->pages();
  // Page numbers count from 1, the vector from 0.
  if (impl.pageNumber < 1 || size_t(impl.pageNumber) > pages.size()) {
    return 0;
  }
  qpdf::CopiedPage copy;
  std::string const failure =
      qpdf::copyPage(pages[size_t(impl.pageNumber - 1)],
                     [this, &digest](std::pair<int32_t, int32_t> object) {
                       return _copied.count({digest, object.first, object.second}) != 0;
                     },
                     copy);
  if (!failure.empty()) {
    return 0;
  }
  // The number in our document of each entry of copy.objects, at the same index. All are settled
  // before anything is written, since objects may refer to later ones or to each other in a
  // circle.
  std::vector<int32_t> numbers;
  numbers.reserve(copy.objects.size());
  for (qpdf::CopiedObject const& object : copy.objects) {
    auto const copied = std::make_tuple(digest, object.source.first, object.source.second);
    auto found = _copied.find(copied);
    if (found == _copied.end()) {
      found = _copied.emplace(copied, writer.reserveObject()).first;
    }
    numbers.push_back(found->second);
  }
  // Puts our object numbers into a copied text, which has a gap at each reference's offset. With
  // the text "/F ", a reference at offset 3 to index 0 and numbers[0] being 12, the result is "/F
  // 12 0 R". The offsets have to ascend, as each piece runs from the previous offset to the next.
  auto withReferences = [&numbers](qpdf::CopiedObject const& object) {
    std::string text;
    size_t start = 0;
    for (auto const& [offset, index] : object.references) {
      text.append(object.text, start, offset - start);
      appendPDFInteger(text, int64_t(numbers[index]));
      text += " 0 R";
      start = offset;
    }
    text.append(object.text, start, std::string::npos);
    return text;
  };
  for (size_t index = 0; index < copy.objects.size(); ++index) {
    qpdf::CopiedObject const& object = copy.objects[index];
    // Already in the document from an earlier page; its number above is enough to refer to it.
    if (object.known) {
      continue;
    }
    if (object.isStream) {
      // The data is passed on as it came from the source file, and the false asks the writer not
      // to compress it, unlike the page's content below.
      writer.writeStream(numbers[index], withReferences(object), object.data, false);
    } else {
      writer.writeObject(numbers[index], withReferences(object));
    }
  }
  hxc::Rect const box = impl.cropBox;
  std::string entries = pdfFormDictionaryHead(box.minx(), box.miny(), box.maxx(), box.maxy());
  entries += withReferences(copy.form);
  int32_t const form = writer.reserveObject();
  // The content as the copy gives it: compressed here only when it has no filter of its own.
  writer.writeStream(form, entries, copy.form.data, !copy.contentFiltered);
  return form;
}

// Sets the current content aside and starts an empty one, so the other drawing methods write into
// the group without knowing of it. Each call is matched by endGroup, or by endSoftMask when it
// came through beginSoftMask. The open text is ended first, as a text object cannot continue
// across two streams.
void PDFDirectDrawing::beginGroup() {
  if (_needsCairo) {
    return;
  }
  endText();
  _outside.push_back(Outside{std::move(_content), _fill, std::move(_savedFills), _depth});
  _content = PDFContentStream();
  _savedFills.clear();
  // Saves are counted anew for each content; the outer count waits in _outside and returns with
  // leaveNestedContent.
  _depth = 0;
  // A group starts with the state where it is painted, but opaque and in the normal mode.
  _fill.fillAlpha = 1.0;
  _fill.strokeAlpha = 1.0;
  _fill.blend = BlendMode::normal;
}

void PDFDirectDrawing::beginSoftMask() {
  if (_needsCairo) {
    return;
  }
  // One mask at a time can be drawn here. The flag is part of the fill state, so restore clears it
  // again, and a group begun under a mask inherits it.
  if (_fill.masked) {
    markNeedsCairo();
    return;
  }
  beginGroup();
  // What the mask's drawing inherits where it is used is not known here: its first colour and
  // opacities are written whatever they are.
  double const unknown = std::numeric_limits<double>::quiet_NaN();
  _fill = FillState{unknown, unknown, unknown, unknown, unknown, BlendMode::normal, false};
}

// Ends what a group or a soft mask drew (its open text and saves closed) and returns to the
// content it was drawn inside, returning the nested drawing's stream.
PDFContentStream PDFDirectDrawing::leaveNestedContent() {
  // The text and the saves belong to the nested stream and have to be closed in it, before
  // _content is replaced by the outer one.
  endText();
  for (; _depth > 0; --_depth) {
    _content.restore();
  }
  PDFContentStream content = std::move(_content);
  Outside& outside = _outside.back();
  _content = std::move(outside.content);
  // Nothing the nested drawing set reaches the content outside, in PDF as here, so the record goes
  // back to what it was when the nesting began.
  _fill = outside.fill;
  _savedFills = std::move(outside.savedFills);
  _depth = outside.depth;
  _outside.pop_back();
  return content;
}

// Turns the drawing since beginSoftMask into a mask for what is drawn next. It leaves one save
// open on purpose: the caller's matching restore ends the mask.
void PDFDirectDrawing::endSoftMask() {
  if (_needsCairo || _outside.empty()) {
    return;
  }
  PDFContentStream nested = leaveNestedContent();
  // The save comes before the mask and the flag, so that the recorded state it pushes is the
  // unmasked one and restore brings that back.
  save();
  _content.setGraphicsState(_document.softMaskResource(nested.finish(), hxc::Rect(0.0, 0.0, _width, _height)));
  _fill.masked = true;
}

// Paints the drawing since beginGroup as a single object, so that overlapping parts inside it do
// not show through each other at a partial opacity.
void PDFDirectDrawing::endGroup(double opacity, BlendMode blend) {
  if (_needsCairo || _outside.empty()) {
    return;
  }
  PDFContentStream nested = leaveNestedContent();
  double const alpha = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
  // A wholly transparent group is skipped only for PDF's own blend modes. Under a compositing
  // operator it may still change what lies beneath, so it goes on to setTransparency, which marks
  // the page.
  if (nested.empty() || (alpha == 0.0 && !pdfBlendModeName(blend).empty())) {
    return; // nothing shows
  }
  // The fill opacity is the one that applies to a painted form. It stays recorded afterwards, and
  // the next setTransparency writes a change only if its own values differ.
  if (!setTransparency(false, alpha, blend)) {
    return;
  }
  _content.drawObject(_document.groupResource(nested.finish(), hxc::Rect(0.0, 0.0, _width, _height)));
}

// Writes a gradient as a shading painted over the whole current clip, so the caller has to clip to
// the shape first. The entries are built as text and handed to the document, which names the
// resource.
void PDFDirectDrawing::shade(AffineTransform const& ctm, std::span<GradientStop const> stops, bool radial,
                             std::span<double const, 6> coordinates, bool before, bool after) {
  if (_needsCairo || stops.empty()) {
    return;
  }
  // The colours from 0 to 1: the first stop's before it, the last one's after it. Stops at one
  // place make a step there: the pieces between them have no width and are left out, so that
  // the bounds between the pieces grow strictly.
  struct Piece {
    double from;
    double to;
    GradientStop const* start;
    GradientStop const* end;
  };
  std::vector<Piece> pieces;
  GradientStop const* previous = &stops.front();
  double at = 0.0;
  // The stops have to come in ascending order. For stops at 0.2, 0.5, 0.5 and 0.8 the pieces are 0
  // to 0.2 in the first colour, 0.2 to 0.5, 0.5 to 0.8 starting from the second stop at 0.5, and
  // 0.8 to 1 in the last colour.
  for (GradientStop const& stop : stops) {
    if (stop.location > at) {
      pieces.push_back(Piece{at, stop.location, previous, &stop});
      at = stop.location;
    }
    previous = &stop;
  }
  // This also covers a single stop at 0, which gives one piece of constant colour. There is thus
  // always at least one piece, as the use of front() below requires.
  if (at < 1.0) {
    pieces.push_back(Piece{at, 1.0, previous, previous});
  }
  std::string entries;
  auto const colour = [&entries](hxc::Colour const& value) {
    entries += '[';
    for (double const component : {value.red(), value.green(), value.blue()}) {
      appendPDFNumber(entries, std::isfinite(component) ? std::clamp(component, 0.0, 1.0) : 0.0);
      entries += ' ';
    }
    // Replaces the space left after the last number; the arrays below are closed the same way.
    entries.back() = ']';
  };
  auto const exponential = [&](GradientStop const& start, GradientStop const& end) {
    entries += "<< /FunctionType 2 /Domain [0 1] /C0 ";
    colour(start.colour);
    entries += " /C1 ";
    colour(end.colour);
    entries += " /N 1 >>";
  };
  entries += radial ? " /ShadingType 3" : " /ShadingType 2";
  entries += " /ColorSpace /DeviceRGB /Coords [";
  // A radial gradient takes two circles, each a centre and a radius; an axial one takes two
  // points, and the last two values of the span are not read.
  for (size_t index = 0; index < (radial ? 6u : 4u); ++index) {
    appendPDFNumber(entries, coordinates[index]);
    entries += ' ';
  }
  entries.back() = ']';
  entries += " /Function ";
  if (pieces.size() == 1) {
    exponential(*pieces.front().start, *pieces.front().end);
  } else {
    // A stitching function joins the pieces. It wants one bound fewer than functions and one
    // encode pair for each: the four pieces of the example above give the bounds 0.2 0.5 0.8 and
    // "0 1" four times, each piece running its own function from 0 to 1.
    entries += "<< /FunctionType 3 /Domain [0 1] /Functions [";
    for (Piece const& piece : pieces) {
      exponential(*piece.start, *piece.end);
    }
    entries += "] /Bounds [";
    for (size_t index = 1; index < pieces.size(); ++index) {
      appendPDFNumber(entries, pieces[index].from, 6);
      entries += index + 1 < pieces.size() ? " " : "";
    }
    entries += "] /Encode [";
    for (size_t index = 0; index < pieces.size(); ++index) {
      entries += index == 0 ? "0 1" : " 0 1";
    }
    entries += "] >>";
  }
  // Without the entry PDF extends neither end, so it is left out when both are false.
  if (before || after) {
    entries += before ? " /Extend [true " : " /Extend [false ";
    entries += after ? "true]" : "false]";
  }
  endText();
  std::string const name = _document.shadingResource(entries);
  _content.save();
  _content.concat(ctm);
  _content.paintShading(name);
  _content.restore();
}

// Paints a shading whose colour a PostScript calculator function computes from x and y. The
// components have to be 1, 3 or 4: the function's range gets one pair for each, and their number
// has to agree with the colour space chosen here.
void PDFDirectDrawing::shadeFunction(AffineTransform const& ctm, hxc::Rect const& domain, std::size_t components,
                                     std::string_view function) {
  if (_needsCairo) {
    return;
  }
  std::string domainArray = "[";
  // PDF orders a domain by axis, both x values and then both y values, not corner by corner. The
  // shading and its function get the same array, so every point painted is one the function
  // accepts.
  for (double const value : {domain.minx(), domain.maxx(), domain.miny(), domain.maxy()}) {
    appendPDFNumber(domainArray, value);
    domainArray += ' ';
  }
  domainArray.back() = ']';
  std::string entries = " /ShadingType 1 /ColorSpace ";
  entries += components == 1 ? "/DeviceGray" : components == 4 ? "/DeviceCMYK" : "/DeviceRGB";
  entries += " /Domain ";
  entries += domainArray;
  std::string functionEntries = "/FunctionType 4 /Domain ";
  functionEntries += domainArray;
  functionEntries += " /Range [";
  for (std::size_t component = 0; component < components; ++component) {
    functionEntries += component == 0 ? "0 1" : " 0 1";
  }
  functionEntries += ']';
  endText();
  std::string const name = _document.shadingResource(entries, functionEntries, function);
  _content.save();
  _content.concat(ctm);
  _content.paintShading(name);
  _content.restore();
}

// Copies cairo's current path into the content and answers whether there was any; it neither
// paints nor clears the path. In device space the points are final page coordinates, otherwise
// they are user space ones and the caller has to have set the matrix in the content.
bool PDFDirectDrawing::writePath(_cairo* cr, bool deviceSpace) {
  cairo_matrix_t matrix;
  // cairo_copy_path gives its points in the current user space. With the identity matrix that is
  // device space, so the matrix is replaced for the copy and put back right after it.
  if (deviceSpace) {
    cairo_get_matrix(cr, &matrix);
    cairo_identity_matrix(cr);
  }
  cairo_path_t* path = cairo_copy_path(cr);
  if (deviceSpace) {
    cairo_set_matrix(cr, &matrix);
  }
  // Device space has y downward from the page's top; user space is the page's own.
  double const height = _height;
  // On a page 842 high, a device y of 100 becomes 742.
  auto const y = [deviceSpace, height](double value) { return deviceSpace ? height - value : value; };
  bool const written = path->status == CAIRO_STATUS_SUCCESS && path->num_data > 0;
  if (written) {
    // header.length counts the header together with its points, so adding it leads to the next
    // header; the points start at data[1].
    for (int index = 0; index < path->num_data; index += path->data[index].header.length) {
      cairo_path_data_t const* data = &path->data[index];
      switch (data->header.type) {
      case CAIRO_PATH_MOVE_TO:
        _content.moveTo(data[1].point.x, y(data[1].point.y));
        break;
      case CAIRO_PATH_LINE_TO:
        _content.lineTo(data[1].point.x, y(data[1].point.y));
        break;
      case CAIRO_PATH_CURVE_TO:
        _content.curveTo(data[1].point.x, y(data[1].point.y), data[2].point.x, y(data[2].point.y),
                         data[3].point.x, y(data[3].point.y));
        break;
      case CAIRO_PATH_CLOSE_PATH:
        _content.closePath();
        break;
      }
    }
  }
  // cairo_copy_path returns a path object even on failure, so it is destroyed in every case.
  cairo_path_destroy(path);
  return written;
}

void PDFDirectDrawing::fill(_cairo* cr, FillRule rule, hxc::Colour const& colour) {
  if (_needsCairo) {
    return;
  }
  endText();
  // The colour comes before the path, since PDF allows no colour operator between building a path
  // and painting it.
  setFillColour(colour);
  if (writePath(cr, true)) {
    _content.fill(rule);
  }
}

// The clip only ever narrows, and lasts until the restore of the save around it.
void PDFDirectDrawing::clip(_cairo* cr, FillRule rule) {
  if (_needsCairo) {
    return;
  }
  endText();
  // An empty path clips everything away, as cairo's does; PDF readers would ignore it.
  if (!writePath(cr, true)) {
    _content.rectangle(hxc::Rect(0.0, 0.0, 0.0, 0.0));
  }
  _content.clip(rule);
}

void PDFDirectDrawing::stroke(_cairo* cr, AffineTransform const& ctm, double lineWidth,
                              hxc::Colour const& colour) {
  if (_needsCairo || !cairo_has_current_point(cr)) {
    return;
  }
  endText();
  // The line's width and dashes are measured in user space: the stroke is written there.
  _content.save();
  _content.concat(ctm);
  _content.setLineWidth(lineWidth);
  cairo_line_cap_t const cap = cairo_get_line_cap(cr);
  _content.setLineCap(cap == CAIRO_LINE_CAP_ROUND    ? LineCap::round
                      : cap == CAIRO_LINE_CAP_SQUARE ? LineCap::square
                                                     : LineCap::butt);
  cairo_line_join_t const join = cairo_get_line_join(cr);
  _content.setLineJoin(join == CAIRO_LINE_JOIN_ROUND   ? LineJoin::round
                       : join == CAIRO_LINE_JOIN_BEVEL ? LineJoin::bevel
                                                       : LineJoin::miter);
  _content.setMiterLimit(cairo_get_miter_limit(cr));
  int const dashes = cairo_get_dash_count(cr);
  if (dashes > 0) {
    std::vector<double> lengths(size_t(dashes), 0.0);
    double phase = 0.0;
    cairo_get_dash(cr, lengths.data(), &phase);
    _content.setDash(phase, lengths);
  }
  // Set inside the save, so the stroke colour is gone after the restore and needs no record of its
  // own, unlike the fill colour.
  _content.setStrokeColour(colour.red(), colour.green(), colour.blue());
  // The path is written in user space because the matrix was added above; device coordinates here
  // would be transformed twice.
  writePath(cr, false);
  _content.stroke();
  _content.restore();
}

// Finds or makes the PDF font for a face; null when it cannot be embedded. It looks for the last
// face used, then the face, the file's path and the file's bytes, so the dear steps run at most
// once per face.
PDFDirectDrawing::EmbeddedFace const* PDFDirectDrawing::embedded(std::shared_ptr<FontFace> const& face) {
  if (face.get() == _lastFace) {
    return _lastEmbedded;
  }
  // A face that failed keeps its entry with both fonts null, so it is not tried again. Other
  // tables hold pointers to these entries, so they must stay in place and not be removed.
  auto [entry, added] = _faces.try_emplace(face.get());
  EmbeddedFace& made = entry->second;
  FontFace::Impl const& impl = face->impl();
  if (added) {
    // The entry shares ownership of the face, so its address, which is the key, cannot be given to
    // another face while the entry exists.
    made.face = face;
    made.glyphCount = face->glyphCount();
  }
  if (added && impl.outlines != FontFace::Impl::Outlines::other) {
    // Faces of one file share its embedding: found by its path, else by its bytes (the engine
    // reads a font's file again for each size it uses; a few milliseconds for a large font, once
    // per face). Files of the same size are rare, and only they have their bytes compared.
    auto const known = [this, &impl](std::string const& key) -> EmbeddedFace const* {
      auto const found = _files.find(std::make_pair(key, impl.faceIndex));
      return found != _files.end() && found->second->face->impl().outlines == impl.outlines ? found->second
                                                                                              : nullptr;
    };
    auto const knownBytes = [this, &impl](hxc::Data const& bytes) -> EmbeddedFace const* {
      // The face index is part of the key: two faces of one collection file have the same bytes
      // but are different fonts.
      auto const [first, last] = _filesBySize.equal_range(std::make_pair(std::size_t(bytes.size()), impl.faceIndex));
      for (auto candidate = first; candidate != last; ++candidate) {
        FontFace::Impl const& other = candidate->second->face->impl();
        if (other.outlines != impl.outlines) {
          continue;
        }
        std::shared_ptr<hxc::Data const> otherBytes = other.bytes;
        if (!otherBytes && !other.path.empty()) {
          otherBytes = hxc::readFromPath(hxc::String(other.path));
        }
        if (otherBytes && otherBytes->size() == bytes.size() &&
            std::memcmp(otherBytes->ptr(), bytes.ptr(), bytes.size()) == 0) {
          return candidate->second;
        }
      }
      return nullptr;
    };
    // A face with its bytes in memory gets no path key and is matched by those bytes alone.
    std::string const pathKey = impl.bytes || impl.path.empty() ? std::string() : "path " + impl.path;
    EmbeddedFace const* same = pathKey.empty() ? nullptr : known(pathKey);
    std::shared_ptr<hxc::Data const> bytes = impl.bytes;
    if (same == nullptr) {
      if (!bytes && !impl.path.empty()) {
        // All of the file or nothing: a face whose file cannot be read whole goes to cairo.
        bytes = hxc::readFromPath(hxc::String(impl.path));
      }
      if (bytes && bytes->size() > 0) {
        same = knownBytes(*bytes);
      }
    }
    if (same != nullptr) {
      made.type1 = same->type1;
      made.openType = same->openType;
    } else if (bytes && bytes->size() > 0) {
      std::string_view const view(reinterpret_cast<char const*>(bytes->ptr()), bytes->size());
      if (impl.outlines == FontFace::Impl::Outlines::type1) {
        made.type1 = _document.type1Font(face.get(), view).first;
      } else {
        made.openType = _document.openTypeFont(face.get(), view, impl.faceIndex).first;
      }
      if (made.type1 != nullptr || made.openType != nullptr) {
        if (!pathKey.empty()) {
          _files.emplace(std::make_pair(pathKey, impl.faceIndex), &made);
        }
        _filesBySize.emplace(std::make_pair(std::size_t(bytes->size()), impl.faceIndex), &made);
      }
    }
    // The same file was reached by another path; noting that path too spares the next face from it
    // the reading and comparing.
    if (same != nullptr && !pathKey.empty()) {
      _files.emplace(std::make_pair(pathKey, impl.faceIndex), same);
    }
  }
  _lastFace = face.get();
  _lastEmbedded = made.type1 != nullptr || made.openType != nullptr ? &made : nullptr;
  return _lastEmbedded;
}

// Answers the place in _pageResources of the PDF font for a face and index. A Type 1 face may need
// several PDF fonts, one per index; an OpenType face has one, always with index 0. Entries are
// only appended during a page, so _textResource stays valid.
std::size_t PDFDirectDrawing::resource(EmbeddedFace const& face, uint32_t index) {
  void const* const font = face.type1 != nullptr ? static_cast<void const*>(face.type1) : face.openType;
  for (std::size_t known = 0; known < _pageResources.size(); ++known) {
    if (_pageResources[known].font == font && _pageResources[known].index == index) {
      return known;
    }
  }
  std::string name = face.type1 != nullptr ? _document.fontResource(face.type1, index)
                                           : _document.fontResource(face.openType);
  _pageResources.push_back(Resource{font, index, std::move(name)});
  return _pageResources.size() - 1;
}

// Writes a run of glyphs, joining the open text object where it can. Glyphs without a position are
// dropped, and a face that cannot be embedded marks the page for cairo.
void PDFDirectDrawing::showGlyphs(std::shared_ptr<FontFace> const& face, double size,
                                  AffineTransform const& textToPage, std::span<GlyphId const> glyphs,
                                  std::span<hxc::Point const> positions, std::span<double const> advances,
                                  hxc::Colour const& colour) {
  if (_needsCairo) {
    return;
  }
  EmbeddedFace const* font = embedded(face);
  if (font == nullptr) {
    markNeedsCairo();
    return;
  }
  size_t const count = std::min(glyphs.size(), positions.size());
  if (count == 0) {
    return;
  }
  // A run in the open text object keeps its matrix: a new origin moves the glyphs instead.
  double offsetX = 0.0;
  double offsetY = 0.0;
  bool const joins = _inText && textToPage.a == _textMatrix.a && textToPage.b == _textMatrix.b &&
                     textToPage.c == _textMatrix.c && textToPage.d == _textMatrix.d;
  // The move between the two origins is in page units and is brought back into text space by the
  // inverse matrix. With a and d 2, b and c 0, and the origin moved from 10 to 30 in x, dx is 20,
  // _inverseA is 0.5 and offsetX is 10.
  if (joins) {
    double const dx = textToPage.tx - _textMatrix.tx;
    double const dy = textToPage.ty - _textMatrix.ty;
    offsetX = _inverseA * dx + _inverseC * dy;
    offsetY = _inverseB * dx + _inverseD * dy;
  }
  bool const twoByteCodes = font->openType != nullptr;
  uint32_t currentIndex = UINT32_MAX;
  // Brings the PDF font of an index into use, opening the text object if none is open. Opening
  // waits until a glyph is to be shown, so a run whose glyphs are all left out writes no empty
  // text object.
  auto const useFont = [&](uint32_t index) {
    std::size_t const resourceIndex = resource(*font, index);
    std::string const& name = _pageResources[resourceIndex].name;
    if (!_inText) {
      setFillColour(colour);
      _content.beginText(textToPage, name, size);
      _inText = true;
      _textMatrix = textToPage;
      double const determinant = textToPage.a * textToPage.d - textToPage.b * textToPage.c;
      _inverseA = textToPage.d / determinant;
      _inverseB = -textToPage.b / determinant;
      _inverseC = -textToPage.c / determinant;
      _inverseD = textToPage.a / determinant;
      _textResource = resourceIndex;
      _textSize = size;
    } else if (resourceIndex != _textResource || size != _textSize) {
      _content.setFont(name, size);
      _textResource = resourceIndex;
      _textSize = size;
    }
    currentIndex = index;
  };
  if (!joins) {
    endText();
  }
  if (_inText) {
    setFillColour(colour); // a colour may change within a text object
  }
  // The glyph at `i` in the PDF font's codes, and the index of the PDF font of its code; false
  // for a glyph without a finite position in the text object, which is left out. The advances
  // the PDF fonts give their codes are finite.
  auto const codeOf = [&](size_t i, PDFContentStream::RunGlyph& made, uint32_t& index) {
    double const x = positions[i].x + offsetX;
    double const y = positions[i].y + offsetY;
    if (!std::isfinite(x) || !std::isfinite(y)) {
      return false;
    }
    // A glyph id beyond the face's count is shown as glyph 0, the face's missing glyph.
    uint32_t const glyph = glyphs[i] < font->glyphCount ? glyphs[i] : 0;
    // The width counts only at a glyph's first use.
    auto const width = [&]() {
      // PDF measures widths in thousandths of the font size: an advance of 6 at size 12 is 500.
      // NaN tells the font that the caller gave no advance.
      return i < advances.size() ? advances[i] * 1000.0 / size : std::numeric_limits<double>::quiet_NaN();
    };
    if (font->type1 != nullptr) {
      PDFType1Font::Code const* const known = font->type1->knownCode(glyph);
      PDFType1Font::Code const code = known != nullptr ? *known : font->type1->codeFor(glyph, width());
      index = code.font;
      made = {code.code, x, y, code.advance};
    } else {
      PDFOpenTypeFont::Code code;
      if (!font->openType->knownCode(glyph, code)) {
        code = font->openType->codeFor(glyph, width());
      }
      index = 0;
      made = {code.code, x, y, code.advance};
    }
    return true;
  };
  // Runs of the glyphs of one PDF font, each written as it is read: a glyph of another font
  // ends the run, and starts the next once that font is in use.
  size_t i = 0;
  PDFContentStream::RunGlyph waiting;
  uint32_t waitingIndex = 0;
  bool hasWaiting = false;
  while (true) {
    // A waiting glyph has already been counted in i, so the test for the end is made only when
    // none waits; otherwise the last glyph of a run could be lost.
    if (!hasWaiting) {
      while (i < count && !codeOf(i, waiting, waitingIndex)) {
        ++i;
      }
      if (i == count) {
        break;
      }
      ++i;
      hasWaiting = true;
    }
    if (waitingIndex != currentIndex) {
      useFont(waitingIndex);
    }
    // The count is an upper bound, the glyphs not yet read and the waiting one. For three glyphs
    // in fonts 0, 0 and 1, the first run is offered 3 and writes 2, keeping the third; useFont
    // then changes to font 1 and a second run writes it.
    _content.showRunFrom<true>(count - i + 1, twoByteCodes, [&](PDFContentStream::RunGlyph& next) {
      if (hasWaiting) {
        next = waiting;
        hasWaiting = false;
        return true;
      }
      for (; i < count; ++i) {
        uint32_t index = 0;
        if (!codeOf(i, next, index)) {
          continue;
        }
        // Advanced before the fonts are compared: the glyph is taken either way, now or as the
        // waiting one, and must not be read twice.
        ++i;
        if (index != currentIndex) {
          waiting = next;
          waitingIndex = index;
          hasWaiting = true;
          return false;
        }
        return true;
      }
      return false;
    });
  }
}

} // namespace hxt::coregraphics
