// hxt::FrozenDocumentContext: recording a page's drawing as frozen records, and the text
// signatures of its PGF pictures.
#include "tex/nodes/FrozenDocumentContext.h"

#include <algorithm>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "tex/fonts/OutputFont.h"
#include "tex/fonts/Type1SurrogateTable.h"
#include "tex/nodes/PageNode.h"
#include "tex/output/NodeContextCore.h"
#include "tex/output/NodeContextFont.h"
#include "tex/output/NodeContextFontSource.h"
#include "tex/pgf/PGFColour.h"
#include "tex/pgf/PGFEnumerations.h"
#include "tex/pgf/PGFPath.h"

namespace hxt {

namespace {

// Signatures are written with a stream's default formatting: doubles with six significant
// digits, booleans as 0 or 1, colours as their packed RGBA value.
void writeColour(std::ostream& stream, hxc::Colour const& colour) {
  // The dash ends each item but also serves as the minus sign, so a signature suits comparison as
  // a whole, not splitting back into values.
  stream << colour.rgba() << '-';
}

// A stop at 0.5 whose colour prints as C becomes "<<-0.5---C->>-". The number of stops is not
// written; the brackets delimit them.
void writeStops(std::ostream& stream, std::vector<PGFColourStop> const& stops) {
  for (PGFColourStop const& stop : stops) {
    stream << "<<-" << stop.coordinate() << "---";
    writeColour(stream, stop.colour());
    stream << ">>-";
  }
}

} // namespace

FrozenDocumentContext::FrozenDocumentContext() = default;

FrozenDocumentContext::~FrozenDocumentContext() = default;

// Sets up the context in two stages: a core over the font manager, then the base class with that
// core. This class's own members are assigned only after both succeed, so an error leaves them as
// they were.
std::shared_ptr<hxc::BaseError<>> FrozenDocumentContext::safeInit(
    std::shared_ptr<NodeContextFontSource> const& fontManager,
    std::shared_ptr<FrozenDocument> const& document) {
  if (!document) {
    return hxc::makeError("FrozenDocumentContext::safeInit: no frozen document");
  }
  auto core = std::make_shared<NodeContextCore>();
  if (auto error = core->safeInit(fontManager)) {
    return hxc::makeError("FrozenDocumentContext::safeInit: unable to set up the context core", error);
  }
  if (auto error = NodeContext::safeInit(core)) {
    return hxc::makeError("FrozenDocumentContext::safeInit: unable to set up the context", error);
  }
  // Comes after the base class has been given the core, because the move leaves the local pointer
  // empty.
  _core = std::move(core);
  _document = document;
  // Drops pictures still open from earlier use, so a context set up again does not append to an
  // old signature.
  _signatureStack.clear();
  return nullptr;
}

// The context lives only for this call, while the document outlives it through the returned
// pointer. Null means that setup failed; a page that draws nothing gives an empty document
// instead.
std::shared_ptr<FrozenDocument> FrozenDocumentContext::freezePage(
    PageNode const& page, std::shared_ptr<NodeContextFontSource> const& fontManager) {
  auto document = std::make_shared<FrozenDocument>();
  FrozenDocumentContext context;
  if (auto error = context.safeInit(fontManager, document)) {
    hxc::cerr << "FrozenDocumentContext::freezePage: " << error << std::endl;
    return nullptr;
  }
  // The page calls back into the output and picture methods below, which fill the document as it
  // goes.
  page.callWithContext(context);
  return document;
}

hxc::String FrozenDocumentContext::imageKey(hxc::String const& extension,
                                            std::shared_ptr<hxc::Data> const& data) {
  // Missing data is hashed as empty data, so images without bytes share one key per extension. The
  // key for "png" is "png_" followed by 128 hex digits, 132 characters in all.
  hxc::Data const digest = data ? data->sha512() : hxc::Data().sha512();
  return extension + hxc::String("_") + hxc::String(digest.encodeAsHex());
}

// The stream of the innermost open picture, or null outside a picture, in which case the picture
// operations below record nothing. Each operation asks again, because a pointer kept across
// endPicture could refer to a removed stream.
std::ostringstream* FrozenDocumentContext::_signature() {
  return _signatureStack.empty() ? nullptr : &_signatureStack.back();
}

// Pictures may nest: each gets its own stream, and the outer one goes on collecting once the inner
// one has ended. For the same reason an inner picture enters the document before the one around
// it.
void FrozenDocumentContext::beginPicture() {
  _signatureStack.emplace_back();
}

void FrozenDocumentContext::endPicture() {
  // A picture whose commands end before they begin still counts as balanced in the picture
  // model; its stray end must not pop what is not there.
  if (_signatureStack.empty()) {
    return;
  }
  FrozenDocumentPicture picture;
  // This is the transformation at the picture's end; nothing was noted when it began.
  picture.transform = currentContextTransformation();
  // The text must be copied out before pop_back destroys the stream.
  picture.signature = _signatureStack.back().str();
  _signatureStack.pop_back();
  // The stream is popped with or without a document, so begin and end stay paired.
  if (_document) {
    _document->addPicture(picture);
  }
}

// Leaves a mark in the text only; the context's own transformation is neither saved here nor
// brought back in restorePictureState.
void FrozenDocumentContext::savePictureState() {
  if (auto* stream = _signature()) {
    *stream << "save-";
  }
}

void FrozenDocumentContext::restorePictureState() {
  if (auto* stream = _signature()) {
    *stream << "restore-";
  }
}

// The matrix is written down, not applied to the context, so it shows in the signature but does
// not move the picture's recorded transform.
void FrozenDocumentContext::pictureTransform(Transform const& transform) {
  if (auto* stream = _signature()) {
    *stream << transform.stringRepresentation() << '-';
  }
}

// Enumerations go in as their numbers, here and in the other methods that take one, so renumbering
// the enumerators changes the signatures.
void FrozenDocumentContext::pictureSetLineJoin(PGFLineJoin join) {
  if (auto* stream = _signature()) {
    *stream << "linejoin-" << static_cast<std::int32_t>(join) << '-';
  }
}

void FrozenDocumentContext::pictureSetLineCap(PGFLineCap cap) {
  if (auto* stream = _signature()) {
    *stream << "linecap-" << static_cast<std::int32_t>(cap) << '-';
  }
}

// With six significant digits, widths of 0.4 and 0.39999991 both give "linewidth-0.4-" and cannot
// be told apart.
void FrozenDocumentContext::pictureSetLineWidth(double width) {
  if (auto* stream = _signature()) {
    *stream << "linewidth-" << width << '-';
  }
}

void FrozenDocumentContext::pictureSetMitreLimit(double limit) {
  if (auto* stream = _signature()) {
    *stream << "setmitrelimit-" << limit << '-';
  }
}

void FrozenDocumentContext::pictureFillStrokeClip(PGFPath const& path, bool fill, bool stroke,
                                                  bool clip, bool evenOdd,
                                                  hxc::Colour const& fillColour,
                                                  hxc::Colour const& strokeColour) {
  // A path that is only filled starts "fillstrokeclip-1-0-0-0-". Both colours follow even when
  // their flag is 0, so a differing stroke colour changes the signature of an unstroked path.
  if (auto* stream = _signature()) {
    *stream << "fillstrokeclip-" << fill << '-' << stroke << '-' << clip << '-' << evenOdd << '-';
    writeColour(*stream, fillColour);
    writeColour(*stream, strokeColour);
    *stream << path.saveString() << '-';
  }
}

void FrozenDocumentContext::pictureSetLineDash(std::vector<double> const& pattern, double phase) {
  if (auto* stream = _signature()) {
    *stream << "setdash-";
    // The pattern's length is not written; the last number is the phase. Lengths 3 and 2 with
    // phase 0 give "setdash-3-2-0-", and an empty pattern gives "setdash-0-".
    for (double length : pattern) {
      *stream << length << '-';
    }
    *stream << phase << '-';
  }
}

// Only the presence of a node is noted: it is not visited here, so its content does not affect the
// signature.
void FrozenDocumentContext::pictureDrawEmbeddedNode(std::shared_ptr<Node> const&) {
  if (auto* stream = _signature()) {
    *stream << "embeddednode-";
  }
}

void FrozenDocumentContext::pictureBlendMode(PGFBlendMode mode) {
  if (auto* stream = _signature()) {
    *stream << "setblendmode-" << static_cast<std::int32_t>(mode) << '-';
  }
}

void FrozenDocumentContext::pictureSetAlpha(double alpha) {
  if (auto* stream = _signature()) {
    *stream << "setglobalalpha-" << alpha << '-';
  }
}

void FrozenDocumentContext::pictureBeginTransparency(bool first, bool second) {
  if (auto* stream = _signature()) {
    *stream << "begintransparency-" << first << '-' << second << '-';
  }
}

void FrozenDocumentContext::pictureEndTransparency() {
  if (auto* stream = _signature()) {
    *stream << "endtransparency-";
  }
}

void FrozenDocumentContext::pictureGradient(std::vector<PGFColourStop> const& stops,
                                            hxc::Size const& size, GradientType type) {
  if (auto* stream = _signature()) {
    *stream << "gradient-";
    writeStops(*stream, stops);
    *stream << size.width << '-' << size.height << '-' << static_cast<std::int32_t>(type) << '-';
  }
}

void FrozenDocumentContext::pictureRadialGradient(std::vector<PGFColourStop> const& stops,
                                                  hxc::Point const& firstCentre, double firstRadius,
                                                  hxc::Point const& secondCentre,
                                                  double secondRadius) {
  if (auto* stream = _signature()) {
    *stream << "radialgradient-";
    writeStops(*stream, stops);
    *stream << firstCentre.x << '-' << firstCentre.y << '-' << firstRadius << '-' << secondCentre.x
            << '-' << secondCentre.y << '-' << secondRadius << '-';
  }
}

// Works the same inside and outside a picture: the image goes to the document's own list and adds
// nothing to an open signature. Its bytes are hashed again at each placement.
void FrozenDocumentContext::outputImage(hxc::String const& extension, hxc::Size const& naturalSize,
                                        std::shared_ptr<hxc::Data> const& data,
                                        hxc::Rect const& sourcePortion, std::uint64_t pageIndex) {
  if (!_document) {
    return;
  }
  FrozenDocumentImage image;
  image.transform = currentContextTransformation();
  image.naturalSize = naturalSize;
  image.sourcePortion = sourcePortion;
  image.imageKey = imageKey(extension, data);
  image.pageIndex = pageIndex;
  _document->addImage(image);
}

// Width and height are kept as given, before the transformation; a reader must apply
// rule.transform to get the extent on the page.
void FrozenDocumentContext::outputRule(double width, double height, hxc::Colour const& colour) {
  if (!_document) {
    return;
  }
  FrozenDocumentRule rule;
  rule.transform = currentContextTransformation();
  rule.width = width;
  rule.height = height;
  rule.colour = colour;
  _document->addRule(rule);
}

std::shared_ptr<NodeContextFont> FrozenDocumentContext::createBackendFontForOutputFont(
    std::shared_ptr<OutputFont> const& font) {
  // A new object for each call, with no caching here. Null tells the caller that the font could
  // not be set up.
  auto backendFont = std::make_shared<NodeContextFont>();
  if (!backendFont->initWithOutputFont(font)) {
    return nullptr;
  }
  return backendFont;
}

void FrozenDocumentContext::implementOutputCharacters(char32_t const* characters,
                                                      std::uint64_t count,
                                                      std::shared_ptr<NodeContextFont> const& font,
                                                      hxc::Colour const& colour,
                                                      hxc::Size const& size) {
  if (!_document) {
    return;
  }
  FrozenDocumentWord word;
  word.transform = currentContextTransformation();
  // A null pointer leaves the list empty whatever count says, and the word is still added with its
  // place, colour and size.
  if (characters != nullptr) {
    word.characters.assign(characters, characters + count);
  }
  // Without a back-end font the run is still recorded: its text and place are what selection
  // needs, the font only names how it looks.
  if (font && font->outputFont()) {
    BackendFontIdentifier const& identifier = font->outputFont()->fontIdentifier();
    word.fontName = identifier.fontName;
    word.pointSize = identifier.pointSize;
    // Only a TeX font's glyph drawn at a private code point reads as other than its code point.
    auto const* surrogate =
        std::any_of(word.characters.begin(), word.characters.end(), isPrivateSurrogateCodePoint)
            ? dynamic_cast<Type1SurrogateOutputFont const*>(font->outputFont().get())
            : nullptr;
    // The cast is tried only when some code point is private, and gives null for a font of another
    // class; word.text then stays unset and the code points are the text.
    if (surrogate != nullptr) {
      std::u32string text;
      // Goes through the entire run, ordinary code points included, because word.text replaces the
      // run's text rather than patching single characters.
      for (char32_t const c : word.characters) {
        text += surrogate->textOfCodePoint(c);
      }
      word.text = std::move(text);
    }
  }
  // Set outside the font branch, so runs without a font carry colour and size too.
  word.colour = colour;
  word.size = size;
  _document->addWord(word);
}

} // namespace hxt
