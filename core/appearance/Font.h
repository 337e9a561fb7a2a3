// zd::Font: a font named by family and point size, as the core hands it to the interface.
//
// A plain value: any thread. The interface resolves the family to a real font when it draws.
#pragma once

#include "common/core/String.h"

namespace zd {

class Font {
public:
  Font() = default;

  // A font of that family and size; nothing is looked up here.
  [[nodiscard]] static Font fontWithNameAndSize(hxc::String const& name, double pointSize);

  [[nodiscard]] hxc::String const& name() const { return _name; }
  [[nodiscard]] double pointSize() const { return _pointSize; }
  [[nodiscard]] bool operator==(Font const& other) const {
    return _name == other._name && _pointSize == other._pointSize;
  }

private:
  hxc::String _name;
  double _pointSize = 0.0;
};

} // namespace zd
