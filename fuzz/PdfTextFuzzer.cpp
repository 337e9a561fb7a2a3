// Fuzz target pdf-text: a PDF file as the output viewer reads it: the document and its first
// pages, each page's characters with their boxes (content streams, fonts, text maps), its links,
// and a selection dragged over the page by character and by word.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/display/DisplayablePDF.h"
#include "core/display/DisplayableSelectController.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  auto const path = zendri::fuzz::scratchFile("input.pdf", std::string_view(reinterpret_cast<char const*>(data), size));
  auto document = std::make_shared<zd::DisplayablePDF>();
  if (document->init(hxc::String(path.string()))) {
    return 0;
  }
  uint64_t const pages = std::min<uint64_t>(document->numberOfPages(), 4);
  for (uint64_t index = 1; index <= pages; ++index) {
    auto const page = document->pageAtIndex(index);
    if (!page) {
      continue;
    }
    (void)page->hyperlinks();
    auto const characters = page->characterInformation();
    if (!characters) {
      continue;
    }
    uint64_t const count = characters->numberOfCharacters();
    for (uint64_t at = 0; at < std::min<uint64_t>(count, 2000); ++at) {
      (void)characters->characterAtIndex(at);
      (void)characters->rectForCharacterAtIndex(at);
    }
    hxc::Rect const box = page->pageRect();
    for (auto const type : {zd::DisplayableSelectController::selectByCharacter,
                            zd::DisplayableSelectController::selectByWord}) {
      auto selection = std::make_shared<zd::DisplayableSelectController>();
      if (selection->init(characters)) {
        continue;
      }
      selection->startDrag(hxc::Point(box.origin.x, box.origin.y), type);
      selection->moveDrag(hxc::Point(box.origin.x + box.size.width, box.origin.y + box.size.height));
      selection->endDrag();
      (void)selection->linebreakAlignedSelectedRanges();
    }
  }
  return 0;
}
