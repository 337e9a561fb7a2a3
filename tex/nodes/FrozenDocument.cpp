// hxt::FrozenDocumentElement: the page position of a frozen record.
#include "tex/nodes/FrozenDocument.h"

namespace hxt {

double FrozenDocumentElement::estimateX() const {
  return transform.transformVector(Vector2D{0.0, 0.0}).x;
}

double FrozenDocumentElement::estimateY() const {
  return transform.transformVector(Vector2D{0.0, 0.0}).y;
}

} // namespace hxt
