// hxc::isExactly: whether a pointer's object is of exactly the given class (not a subclass), the
// test that guards a static cast where a foreign subclass could claim a tag.
#pragma once

#include <typeinfo>

namespace hxc {

template <typename T, typename Pointer> [[nodiscard]] bool isExactly(Pointer const& pointer) {
  if (!pointer) {
    return false;
  }
  // Bound first, so that typeid sees a plain object rather than the pointer's operator*.
  auto const& object = *pointer;
  return typeid(object) == typeid(T);
}

} // namespace hxc
