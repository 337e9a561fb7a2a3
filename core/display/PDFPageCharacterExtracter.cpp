// zd::PDFPageCharacterExtracter and its scanner: the text operators of a page's content.
#include "core/display/PDFPageCharacterExtracter.h"

#include <cmath>

#include "common/core/Streams.h"

namespace zd {

// Turns a page's text operators into two parallel sequences, UTF-16 units and their boxes, and
// answers index lookups on them. init() stores the page geometry and builds the scanner, but the
// content is read only at the first lookup, through ensureScanned(). The operator callbacks change
// the state stack, and the show operators go through showString(), which appends to both sequences
// together, so one index serves both. rectForCharacterAtIndex() maps a stored text-space box to
// the displayed page on each call.
void RenderingState::setTextMatrix(PDFTransform const& matrix, bool alsoLineMatrix) {
  textMatrix = matrix;
  if (alsoLineMatrix) {
    textLineMatrix = matrix;
  }
}

// Leaves the line matrix alone, so the next line move starts from the beginning of this line and
// not from where the last glyph ended.
void RenderingState::translateTextPosition(double width, double height) {
  textMatrix = textMatrix.translatedBy(width, height);
}

// Moves from the line matrix, which drops the advance of the text shown so far. The leading counts
// downwards: "0 -14 Td" arrives as newLeading 14 and shifts y by -14. With storeLeading (TD),
// later newLine() calls repeat that 14.
void RenderingState::newLineWithLeadingAndIndent(double newLeading, double indent, bool storeLeading) {
  textLineMatrix = textLineMatrix.translatedBy(indent, -newLeading);
  textMatrix = textLineMatrix;
  if (storeLeading) {
    leading = newLeading;
  }
}

void RenderingState::newLine() {
  textLineMatrix = textLineMatrix.translatedBy(0, -leading);
  textMatrix = textLineMatrix;
}

// An early return leaves _fontCollection null. The scan can still run then, but Tf sets no font
// and showString() records nothing.
ZDCGPDFScanner::ZDCGPDFScanner(hxt::coregraphics::PDFParsedPage page, pdf::FontCache* fontCache)
    : _pdfPage(std::move(page)) {
  if (!_pdfPage->dictionary.isDictionary()) {
    hxc::cerr << "Scanner: fontCollectionWithPage: page dictionary missing" << std::endl;
    return;
  }
  if (!_pdfPage->resources.isDictionary()) {
    hxc::cerr << "Scanner: fontCollectionWithPage: page dictionary missing Resources dictionary" << std::endl;
    return;
  }
  hxt::coregraphics::PDFObject const fonts = _pdfPage->resources.valueForKey("Font");
  if (fonts.isDictionary()) {
    _fontCollection = std::make_shared<pdf::FontCollection>(fonts, fontCache);
  }
}

// Without a font, or when the bytes can't be decoded, nothing is recorded and the text position
// stays where it was.
void ZDCGPDFScanner::showString(std::string const& bytes) {
  RenderingState& top = _renderingStateStack.topRenderingState();
  if (!top.font) {
    return;
  }
  std::optional<std::vector<pdf::DecodedCode>> const codes = top.font->stringWithPDFString(bytes);
  if (!codes) {
    return;
  }
  for (pdf::DecodedCode const& code : *codes) {
    // A copy, because the translation below changes the live state while the box still needs the
    // matrix from before this code's advance.
    RenderingState const before = _renderingStateStack.topRenderingState();
    // The width is divided by 1000 before the spacing, which is already in text space units: a
    // width of 5000 with character spacing 0.5 advances 5.5.
    double advance = before.font->widthOfCharacter(code.code, before.fontSize) / 1000.0 + before.characterSpacing;
    if (code.text == u" ") {
      advance += before.wordSpacing;
    }
    // Done before the check for empty text, so a code without text still takes up its room and the
    // following glyphs stay in place.
    _renderingStateStack.topRenderingState().translateTextPosition(advance, 0);
    if (code.text.empty()) {
      continue;
    }
    std::optional<pdf::FontDescriptor> const descriptor = before.font->fontDescriptor();
    // Font metrics are in thousandths of the font size: ascent 700 and descent -200 at size 10
    // give 7 and -2, a box 9 high. Without a descriptor the box has no height.
    double const ascent = descriptor ? descriptor->ascent * before.fontSize / 1000.0 : 0.0;
    double const descent = descriptor ? descriptor->descent * before.fontSize / 1000.0 : 0.0;
    // A code that decodes to three units with an advance of 9 gives three boxes 3 wide, at x 0, 3
    // and 6. They share one transform.
    double const share = advance / double(code.text.size());
    PDFTransform const transform = before.textMatrix.concatenated(before.ctm);
    for (size_t k = 0; k < code.text.size(); ++k) {
      CGPDFScannerCharacter character;
      character.transform = transform;
      character.ascent = ascent;
      character.descent = descent;
      character.height = ascent - descent;
      character.width = share;
      character.box = hxc::Rect(share * double(k), descent, share, ascent - descent);
      _content.push_back(code.text[k]);
      _characters.push_back(character);
    }
  }
}

void ZDCGPDFScanner::ensureScanned() {
  if (_scanned) {
    return;
  }
  // Set before scanning, so a scan that fails is not repeated; whatever it recorded remains the
  // answer.
  _scanned = true;
  _content.clear();
  _characters.clear();
  if (!_pdfPage) {
    return;
  }
  using Scanner = hxt::coregraphics::PDFContentScanner;
  Scanner scanner;
  RenderingStateStack& stack = _renderingStateStack;
  // Fetches the top state anew at each use. A reference kept across callbacks would dangle, since
  // q can reallocate the stack's vector and Q removes its last element.
  auto top = [&stack]() -> RenderingState& { return stack.topRenderingState(); };
  // Operands come off the stack last first, hence f down to a. The matrix is assigned only once
  // all six numbers were read.
  auto popMatrix = [](Scanner& s, PDFTransform& matrix) {
    double f = 0, e = 0, d = 0, c = 0, b = 0, a = 0;
    if (!s.popNumber(f) || !s.popNumber(e) || !s.popNumber(d) || !s.popNumber(c) || !s.popNumber(b) ||
        !s.popNumber(a)) {
      return false;
    }
    matrix = PDFTransform::make(a, b, c, d, e, f);
    return true;
  };
  // Only the two text matrices are reset; font, size, leading and spacing carry over from one text
  // object to the next.
  scanner.setCallback("BT", [top](Scanner&) { top().setTextMatrix(PDFTransform::identity(), true); });
  scanner.setCallback("Tf", [this, top](Scanner& s) {
    double size = 0;
    std::string name;
    if (!s.popNumber(size) || !s.popName(name)) {
      return;
    }
    // The old font is replaced even when there is no collection, so later strings are skipped and
    // not decoded with the wrong font.
    top().font = _fontCollection ? _fontCollection->fontNamed(name) : nullptr;
    top().fontSize = size;
  });
  scanner.setCallback("Tm", [top, popMatrix](Scanner& s) {
    PDFTransform matrix;
    if (popMatrix(s, matrix)) {
      top().setTextMatrix(matrix, true);
    }
  });
  scanner.setCallback("Td", [top](Scanner& s) {
    double ty = 0, tx = 0;
    if (s.popNumber(ty) && s.popNumber(tx)) {
      top().newLineWithLeadingAndIndent(-ty, tx, false);
    }
  });
  scanner.setCallback("TD", [top](Scanner& s) {
    double ty = 0, tx = 0;
    if (s.popNumber(ty) && s.popNumber(tx)) {
      top().newLineWithLeadingAndIndent(-ty, tx, true);
    }
  });
  scanner.setCallback("T*", [top](Scanner&) { top().newLine(); });
  scanner.setCallback("TL", [top](Scanner& s) {
    double value = 0;
    if (s.popNumber(value)) {
      top().leading = value;
    }
  });
  scanner.setCallback("Tw", [top](Scanner& s) {
    double value = 0;
    if (s.popNumber(value)) {
      top().wordSpacing = value;
    }
  });
  scanner.setCallback("Tc", [top](Scanner& s) {
    double value = 0;
    if (s.popNumber(value)) {
      top().characterSpacing = value;
    }
  });
  scanner.setCallback("Tj", [this](Scanner& s) {
    std::string bytes;
    if (s.popString(bytes)) {
      showString(bytes);
    }
  });
  scanner.setCallback("'", [this, top](Scanner& s) {
    std::string bytes;
    if (s.popString(bytes)) {
      // The line move comes first, so the string starts on the new line; without a string operand
      // neither happens.
      top().newLine();
      showString(bytes);
    }
  });
  scanner.setCallback("\"", [this, top](Scanner& s) {
    std::string bytes;
    double ac = 0, aw = 0;
    // The operands are written as word spacing, character spacing, string, and so are popped in
    // reverse. The state changes only when all three are present.
    if (s.popString(bytes) && s.popNumber(ac) && s.popNumber(aw)) {
      top().wordSpacing = aw;
      top().characterSpacing = ac;
      top().newLine();
      showString(bytes);
    }
  });
  scanner.setCallback("TJ", [this, top](Scanner& s) {
    hxt::coregraphics::PDFObject array;
    if (!s.popArray(array)) {
      return;
    }
    size_t const count = array.count();
    for (size_t i = 0; i < count; ++i) {
      hxt::coregraphics::PDFObject const element = array.at(i);
      if (std::optional<std::string> const bytes = element.stringBytes()) {
        showString(*bytes);
      } else if (std::optional<double> const number = element.numberValue()) {
        // Numbers are thousandths of the font size and are subtracted: -250 at size 12 converts to
        // -3 and moves the text 3 to the right. Elements that are neither string nor number are
        // skipped.
        top().translateTextPosition(-top().convertToUserSpace(*number), 0);
      }
    }
  });
  scanner.setCallback("cm", [top, popMatrix](Scanner& s) {
    PDFTransform matrix;
    if (popMatrix(s, matrix)) {
      // The new matrix goes in front of the old one, so coordinates pass through the newest cm
      // first.
      top().ctm = matrix.concatenated(top().ctm);
    }
  });
  scanner.setCallback("q", [&stack](Scanner&) { stack.pushRenderingState(); });
  scanner.setCallback("Q", [&stack](Scanner&) { stack.popRenderingState(); });
  _scanError = scanner.scan(*_pdfPage);
  if (_scanError) {
    // What was read before the failure stays.
    hxc::cerr << "Exception when scanning: " << _scanError->message << std::endl;
  }
  // Lets go of the page even after a failed scan; from here on only the recorded sequences are
  // used.
  _pdfPage.reset();
}

std::shared_ptr<hxc::BaseError<>> PDFPageCharacterExtracter::init(hxt::coregraphics::PDFParsedPage const& page,
                                                                  double rotation, double width, double height,
                                                                  pdf::FontCache* fontCache) {
  // Rounded to a whole number so that the rotation can match the exact cases in
  // rectForCharacterAtIndex().
  _rotation = int32_t(std::lround(rotation));
  _pageWidth = width;
  _pageHeight = height;
  hxc::Rect const& crop = page.cropBox;
  hxc::Rect const& media = page.mediaBox;
  // The larger minimum on each axis is the lower left corner of the area both boxes share: crop x
  // 10 and media x 0 give 10.
  _cropOrigin = hxc::Point(std::fmax(crop.minx(), media.minx()), std::fmax(crop.miny(), media.miny()));
  _scanner = std::make_unique<ZDCGPDFScanner>(page, fontCache);
  return nullptr;
}

uint64_t PDFPageCharacterExtracter::numberOfCharacters() { return _scanner->content().size(); }

// The index must be below numberOfCharacters(); the access is not range checked.
uint32_t PDFPageCharacterExtracter::characterAtIndex(uint64_t index) {
  return _scanner->content()[size_t(index)];
}

hxc::Rect PDFPageCharacterExtracter::rectForCharacterAtIndex(uint64_t index) {
  CGPDFScannerCharacter const& character = _scanner->characters()[size_t(index)];
  hxc::Rect const user = character.transform.applyToRect(character.box);
  // Inverted extremes, so the first corner replaces all four.
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (int corner = 0; corner < 4; ++corner) {
    // Bit 0 of corner picks the x side and bit 1 the y side, which visits all four corners.
    double const u = (corner & 1 ? user.maxx() : user.minx()) - _cropOrigin.x;
    double const v = (corner & 2 ? user.maxy() : user.miny()) - _cropOrigin.y;
    double x = u, y = v;
    // The page sizes are those after turning. At 90 with a displayed height of 600, u 100 to 110
    // and v 700 to 712 become x 700 to 712 and y 490 to 500. Turning swaps minimum and maximum, so
    // they are collected again below.
    switch (_rotation) {
    case 90:
      x = v, y = _pageHeight - u;
      break;
    case 180:
      x = _pageWidth - u, y = _pageHeight - v;
      break;
    case 270:
      x = _pageWidth - v, y = u;
      break;
    default:
      break;
    }
    minX = std::fmin(minX, x), maxX = std::fmax(maxX, x);
    minY = std::fmin(minY, y), maxY = std::fmax(maxY, y);
  }
  return hxc::Rect(minX, minY, maxX - minX, maxY - minY);
}

} // namespace zd
