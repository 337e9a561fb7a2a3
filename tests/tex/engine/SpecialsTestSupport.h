// A bench for the engine's special interpreter without a whole run: one engine built as the
// run tests build it, its box creator's internal errors collected instead of logged, and a page
// open, as ship-out has it when a \special is met.
//
//   hxt::test::SpecialsBench bench;
//   bench.special("hxtexrot 90");
//   bench.describeNodes();   // "push(0,1,-1,0,0,0)"
//   bench.errors;            // {"ZendriTeX internalError: ..."}
#pragma once

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/tex/engine/EngineRunSupport.h"
#include "tex/files/ImageSizeProvider.h"
#include "tex/host/TexUnits.h"
#include "tex/nodes/BoxCreator.h"
#include "tex/nodes/ImageNode.h"
#include "tex/nodes/PageNode.h"
#include "tex/nodes/TransformNode.h"

namespace hxt::test {

// A number with up to four decimals and no trailing zeros ("-0" as "0").
inline std::string shortNumber(double value) {
  if (std::fabs(value) < 5e-5) {
    value = 0.0;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", value);
  std::string result = text;
  while (result.back() == '0') {
    result.pop_back();
  }
  if (result.back() == '.') {
    result.pop_back();
  }
  return result;
}

// "push(xx,xy,yx,yy,xw,yw)", "pop", "image(ext natural w x h, source x,y,w,h, page n)", or "node".
inline std::string describeNode(Node const& node) {
  if (auto const* transform = dynamic_cast<TransformNode const*>(&node)) {
    if (transform->type() == TransformNodeType::Pop) {
      return "pop";
    }
    Transform const& t = transform->transform();
    return "push(" + shortNumber(t.xx()) + "," + shortNumber(t.xy()) + "," + shortNumber(t.yx()) + "," +
           shortNumber(t.yy()) + "," + shortNumber(t.xw()) + "," + shortNumber(t.yw()) + ")";
  }
  if (auto const* image = dynamic_cast<ImageNode const*>(&node)) {
    hxc::Rect const& source = image->sourcePortion();
    return "image(" + image->extension().getStdString() + " " + shortNumber(image->naturalSize().width) + "x" +
           shortNumber(image->naturalSize().height) + ", source " + shortNumber(source.origin.x) + "," +
           shortNumber(source.origin.y) + "," + shortNumber(source.size.width) + "," +
           shortNumber(source.size.height) + ", page " + std::to_string(image->pageIndex()) + ")";
  }
  return "node";
}

class SpecialsBench {
public:
  SpecialsBench() {
    core = runner.core;
    box = core->_boxCreator;
    box->init([this](hxc::String const& line) { errors.push_back(line.getStdString()); });
    box->startPage();
  }

  // Gives the engine search paths whose images are measured (the run tests' paths measure
  // none), over the same file system.
  void measureImages() {
    auto cache = std::make_shared<ImageSizeCache>();
    (void)cache->init({runner.layer});
    auto paths = std::make_shared<SearchPaths>();
    (void)paths->safeInit(runner.proxy, cache, {}, {"."}, {"."}, PathRewrites{});
    core->_searchPaths = paths;
  }

  void special(std::string const& text, double boxHeight = 0.0) {
    core->interpretSpecialString(hxc::String(text), boxHeight);
  }
  // Ship-out's position, in PDF points from the page origin.
  void moveTo(double x, double y) {
    core->_bulk->cur_h = static_cast<int32_t>(pdfToDvi(x));
    core->_bulk->cur_v = static_cast<int32_t>(pdfToDvi(y));
  }

  [[nodiscard]] PageNode& page() const { return *box->pageStack().back(); }
  [[nodiscard]] std::string describeNodes() const {
    std::string text;
    for (auto const& node : page().nodes()) {
      text += (text.empty() ? "" : " ") + describeNode(*node);
    }
    return text;
  }

  EngineRunner runner;
  std::shared_ptr<HXTexCore> core;
  std::shared_ptr<BoxCreator> box;
  std::vector<std::string> errors;
};

} // namespace hxt::test
