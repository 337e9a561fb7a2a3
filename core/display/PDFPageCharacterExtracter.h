// zd::PDFPageCharacterExtracter: the characters of one PDF page with a box each, in content
// order, for selection, copying and the output-to-source jump. Its zd::ZDCGPDFScanner runs the
// content-stream scanner once over the page with the text and graphics state operators, keeps
// a stack of zd::RenderingState records, decodes every shown string with the current font and
// records one zd::CGPDFScannerCharacter per UTF-16 unit.
//
// Boxes: a code's box is its glyph box in text space (its advance wide, from the font's descent
// to its ascent), mapped through the text matrix and the current transformation matrix into
// user space, then into the displayed page (crop box origin at (0, 0), the page's rotation
// applied); a code whose text has several units (a ligature) has its box split evenly over them.
// Only the page's own content is read (not form XObjects, annotations or Type 3 glyph
// procedures); nothing is inserted into the text.
//
// Threads: one extracter is used from one thread at a time. The scan runs once; afterwards the
// extracter holds no reference into the PDF document, so the document may be used elsewhere.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/display/Displayable.h"
#include "core/display/PDFFonts.h"
#include "platform/coregraphics/GraphicsTypes.h"
#include "platform/coregraphics/PDFParsedDocument.h"

namespace zd {

using PDFTransform = hxt::coregraphics::AffineTransform;

struct RenderingState {
  PDFTransform textLineMatrix;
  PDFTransform textMatrix;
  PDFTransform ctm;
  double leading = 0;
  double wordSpacing = 0;
  double characterSpacing = 0;
  std::shared_ptr<pdf::Font> font;
  double fontSize = 0;

  void setTextMatrix(PDFTransform const& matrix, bool alsoLineMatrix);
  // text matrix = T(width, height) × text matrix
  void translateTextPosition(double width, double height);
  void newLineWithLeadingAndIndent(double leading, double indent, bool storeLeading);
  void newLine();
  [[nodiscard]] double convertToUserSpace(double value) const { return value * fontSize / 1000.0; }
};

class RenderingStateStack {
public:
  RenderingStateStack() { _states.emplace_back(); }
  void pushRenderingState() { _states.push_back(_states.back()); }
  // The bottom state is never removed: a pop without a matching push is ignored.
  void popRenderingState() {
    if (_states.size() > 1) {
      _states.pop_back();
    }
  }
  [[nodiscard]] RenderingState& topRenderingState() { return _states.back(); }
  [[nodiscard]] size_t depth() const { return _states.size(); }

private:
  std::vector<RenderingState> _states;
};

struct CGPDFScannerCharacter {
  hxc::Rect box;          // in text space: x along the advance, y from descent, height ascent − descent
  PDFTransform transform; // text matrix, then the current transformation matrix
  double height = 0;
  double width = 0;
  double descent = 0;
  double ascent = 0;
};

class ZDCGPDFScanner {
public:
  explicit ZDCGPDFScanner(hxt::coregraphics::PDFParsedPage page, pdf::FontCache* fontCache = nullptr);

  [[nodiscard]] std::u16string const& content() {
    ensureScanned();
    return _content;
  }
  [[nodiscard]] std::vector<CGPDFScannerCharacter> const& characters() {
    ensureScanned();
    return _characters;
  }
  // Scans the page once, then lets go of it.
  void ensureScanned();
  // Null when the whole content was read; what stopped the scan otherwise.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> scanError() const { return _scanError; }

private:
  void showString(std::string const& bytes);

  bool _scanned = false;
  std::u16string _content;
  std::vector<CGPDFScannerCharacter> _characters;
  std::optional<hxt::coregraphics::PDFParsedPage> _pdfPage;
  std::shared_ptr<pdf::FontCollection> _fontCollection;
  RenderingStateStack _renderingStateStack;
  std::shared_ptr<hxc::BaseError<>> _scanError;
};

class PDFPageCharacterExtracter final : public DisplayableCharacterInformation {
public:
  // The rotation in degrees and the displayed page's width and height (exchanged for quarter
  // turns); boxes are placed relative to the crop box's origin.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxt::coregraphics::PDFParsedPage const& page,
                                                       double rotation, double width, double height,
                                                       pdf::FontCache* fontCache = nullptr);

  uint64_t numberOfCharacters() override;
  uint32_t characterAtIndex(uint64_t index) override;
  hxc::Rect rectForCharacterAtIndex(uint64_t index) override;

  [[nodiscard]] ZDCGPDFScanner& scanner() { return *_scanner; }

private:
  std::unique_ptr<ZDCGPDFScanner> _scanner;
  int32_t _rotation = 0;
  double _pageWidth = 0;
  double _pageHeight = 0;
  hxc::Point _cropOrigin;
};

} // namespace zd
