// hxt::ConsistencyTestContext: a node context that draws nothing and only counts saves of the
// drawing state not yet restored, to tell whether a page's Push and Pop transform nodes pair up.
//
// Made, used on one thread for one page and dropped (see PageNode::pageInconsistent). Set up
// without a context core, so it never looks fonts up and draws no characters; its transforms
// stay the identity (see NodeContext, invariant 4).
#pragma once

#include <cstdint>

#include "tex/output/NodeContext.h"

namespace hxt {

class ConsistencyTestContext : public NodeContext {
public:
  // Without transform tracking: only the saves matter here, and a page's every node moves the
  // origin.
  ConsistencyTestContext() : NodeContext(WithoutTransformTracking{}) {}

  // Saves not yet restored: 0 for a balanced page, negative after a restore without its save.
  [[nodiscard]] std::int64_t saveDepth() const { return _saveDepth; }

  void beginPicture() override {}
  void endPicture() override {}
  void savePictureState() override {}
  void restorePictureState() override {}
  void pictureTransform(Transform const&) override {}
  void pictureSetLineJoin(PGFLineJoin) override {}
  void pictureSetLineCap(PGFLineCap) override {}
  void pictureSetLineWidth(double) override {}
  void pictureSetMitreLimit(double) override {}
  void pictureFillStrokeClip(PGFPath const&, bool, bool, bool, bool, hxc::Colour const&,
                             hxc::Colour const&) override {}
  void pictureSetLineDash(std::vector<double> const&, double) override {}
  void pictureDrawEmbeddedNode(std::shared_ptr<Node> const&) override {}
  void pictureBlendMode(PGFBlendMode) override {}
  void pictureSetAlpha(double) override {}
  void pictureBeginTransparency(bool, bool) override {}
  void pictureEndTransparency() override {}
  void pictureGradient(std::vector<PGFColourStop> const&, hxc::Size const&, GradientType) override {}
  void pictureRadialGradient(std::vector<PGFColourStop> const&, hxc::Point const&, double,
                             hxc::Point const&, double) override {}

  void outputPagePreamble(PageNode const&) override {}
  void outputImage(hxc::String const&, hxc::Size const&, std::shared_ptr<hxc::Data> const&,
                   hxc::Rect const&, std::uint64_t) override {}
  void outputRule(double, double, hxc::Colour const&) override {}
  [[nodiscard]] std::uint64_t cacheId() const override { return kConsistencyTestContextCacheId; }
  void implementSaveState() override { ++_saveDepth; }
  void implementRestoreState() override { --_saveDepth; }
  // A plain back-end font over the output font.
  [[nodiscard]] std::shared_ptr<NodeContextFont> createBackendFontForOutputFont(
      std::shared_ptr<OutputFont> const& font) override;
  void implementOutputCharacters(char32_t const*, std::uint64_t, std::shared_ptr<NodeContextFont> const&,
                                 hxc::Colour const&, hxc::Size const&) override {}

private:
  std::int64_t _saveDepth = 0;
};

} // namespace hxt
