// hxt::FrozenDocumentContext: a node context that records instead of drawing. Each word,
// character, rule, image and PGF picture that a page draws on it becomes one record of a
// hxt::FrozenDocument, with the context's transformation at that moment.
//
// Made for one page, used on one thread and dropped. It owns a private context core (and so
// its back-end fonts, which live as long as the context); the output font manager behind it is
// shared and locks for itself.
//
// Invariants:
//   1. only picture operations touch the signature stack; they never draw nor change the
//      drawing state, so a picture cannot move the records that follow it;
//   2. the top of the signature stack is the innermost picture being recorded; picture
//      operations met while no picture is open are dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <vector>

#include "common/core/BaseError.h"
#include "tex/nodes/FrozenDocument.h"
#include "tex/output/NodeContext.h"

namespace hxc {
class Data;
} // namespace hxc

namespace hxt {

class NodeContextFontSource;
class PageNode;

class FrozenDocumentContext : public NodeContext {
public:
  FrozenDocumentContext();
  ~FrozenDocumentContext() override;

  // Makes a private context core over the font manager (normally the file-access set's
  // hxt::OutputFontManager), sets the context up over it and keeps the document. Error
  // (plain): "FrozenDocumentContext::safeInit: no frozen document".
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(
      std::shared_ptr<NodeContextFontSource> const& fontManager,
      std::shared_ptr<FrozenDocument> const& document);
  // Setting up over a core alone is inherited: the context then has no document and records
  // nothing.
  using NodeContext::safeInit;

  // The frozen document of the page: a new document drawn on a new context over the manager.
  // Null only when the context cannot be set up (reported on hxc::cerr).
  [[nodiscard]] static std::shared_ptr<FrozenDocument> freezePage(
      PageNode const& page, std::shared_ptr<NodeContextFontSource> const& fontManager);

  // The key of an image: the extension, "_", then the SHA-512 digest of its bytes as 128
  // upper-case hexadecimal digits (missing data hashes as no bytes).
  [[nodiscard]] static hxc::String imageKey(hxc::String const& extension,
                                            std::shared_ptr<hxc::Data> const& data);

  [[nodiscard]] std::shared_ptr<FrozenDocument> const& document() const { return _document; }

  // ---- Picture operations: tokens of the top signature ----
  // Opens a new signature.
  void beginPicture() override;
  // Closes the top signature into a picture record; nothing when no picture is open.
  void endPicture() override;
  void savePictureState() override;
  void restorePictureState() override;
  void pictureTransform(Transform const& transform) override;
  void pictureSetLineJoin(PGFLineJoin join) override;
  void pictureSetLineCap(PGFLineCap cap) override;
  void pictureSetLineWidth(double width) override;
  void pictureSetMitreLimit(double limit) override;
  void pictureFillStrokeClip(PGFPath const& path, bool fill, bool stroke, bool clip, bool evenOdd,
                             hxc::Colour const& fillColour, hxc::Colour const& strokeColour) override;
  void pictureSetLineDash(std::vector<double> const& pattern, double phase) override;
  // Only names the node: text placed in a picture gives no word.
  void pictureDrawEmbeddedNode(std::shared_ptr<Node> const& node) override;
  void pictureBlendMode(PGFBlendMode mode) override;
  void pictureSetAlpha(double alpha) override;
  void pictureBeginTransparency(bool first, bool second) override;
  void pictureEndTransparency() override;
  void pictureGradient(std::vector<PGFColourStop> const& stops, hxc::Size const& size,
                       GradientType type) override;
  void pictureRadialGradient(std::vector<PGFColourStop> const& stops, hxc::Point const& firstCentre,
                             double firstRadius, hxc::Point const& secondCentre,
                             double secondRadius) override;

  // ---- Node output: one record each ----
  void outputImage(hxc::String const& extension, hxc::Size const& naturalSize,
                   std::shared_ptr<hxc::Data> const& data, hxc::Rect const& sourcePortion,
                   std::uint64_t pageIndex) override;
  void outputRule(double width, double height, hxc::Colour const& colour) override;
  [[nodiscard]] std::uint64_t cacheId() const override { return kFrozenDocumentContextCacheId; }
  void implementSaveState() override {}
  void implementRestoreState() override {}
  // A plain back-end font over the output font; null when it refuses the font.
  [[nodiscard]] std::shared_ptr<NodeContextFont> createBackendFontForOutputFont(
      std::shared_ptr<OutputFont> const& font) override;
  void implementOutputCharacters(char32_t const* characters, std::uint64_t count,
                                 std::shared_ptr<NodeContextFont> const& font,
                                 hxc::Colour const& colour, hxc::Size const& size) override;

private:
  // The top signature, or null when no picture is open.
  [[nodiscard]] std::ostringstream* _signature();

  // Private to this context, so its back-end fonts go with it.
  std::shared_ptr<NodeContextCore> _core;
  std::shared_ptr<FrozenDocument> _document;
  // One stream per picture being recorded; the last is the innermost.
  std::vector<std::ostringstream> _signatureStack;
};

} // namespace hxt
