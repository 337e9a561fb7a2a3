// hxt::HXTexCore's ship-out positions and units: the movements and rules that reach the box
// creator in PDF points, the lazy synchronisation of the page-node document's position with
// TeX's, and the current position as the PGF interpreter asks for it.
//
// The page-node document's position starts where the enclosing box was opened, as DVI's does
// after a push; spacers and characters move it, rules do not.
//
// Runs on the run thread.
#include "tex/host/HXTexCore.h"
#include "tex/host/TexUnits.h"
#include "tex/nodes/BoxCreator.h"

namespace hxt {

void HXTexCore::hxtexHSpaceNode(int32_t dx) {
  if (dx != 0) {
    _boxCreator->addSpacer(pdfFromDvi(dx), 0.0);
  }
}

void HXTexCore::hxtexVSpaceNode(int32_t dy) {
  if (dy != 0) {
    _boxCreator->addSpacer(0.0, pdfFromDvi(dy));
  }
}

void HXTexCore::hxtexPutRuleNode(int32_t w, int32_t h) {
  _boxCreator->addRule(pdfFromDvi(w), pdfFromDvi(h));
}

void HXTexCore::hxtexSetRuleNode(int32_t w, int32_t h) {
  _boxCreator->addRule(pdfFromDvi(w), pdfFromDvi(h));
  _boxCreator->addSpacer(pdfFromDvi(w), 0.0);
}

void HXTexCore::hxtexSetMagnification(int32_t m) {
  // The page-node document is never magnified: \mag is only checked and frozen.
  (void)m;
}

void HXTexCore::synch_h() {
  ntexstate& s = st();
  if (s.cur_h != s.dvi_h) {
    hxtexHSpaceNode(shipSum(int64_t{s.cur_h} - s.dvi_h));
    s.dvi_h = s.cur_h;
  }
}

void HXTexCore::synch_v() {
  ntexstate& s = st();
  if (s.cur_v != s.dvi_v) {
    hxtexVSpaceNode(shipSum(int64_t{s.cur_v} - s.dvi_v));
    s.dvi_v = s.cur_v;
  }
}

// Page coordinates: the page's content is drawn with its origin one inch right of and below
// the page's top-left corner, and ship-out starts cur_h at \hoffset and cur_v at the box's
// height plus \voffset, so cur_h and cur_v already hold the offsets; adding them once more
// would put a "markpos" position elsewhere than the material drawn there (and than the link
// rectangles, which are cur_h and cur_v plus one inch too).
double HXTexCore::getCurrentX() {
  return static_cast<double>(_bulk->cur_h) + pdfToDvi(72.0);
}

double HXTexCore::getCurrentY() {
  return static_cast<double>(_bulk->cur_v) + pdfToDvi(72.0);
}

} // namespace hxt
