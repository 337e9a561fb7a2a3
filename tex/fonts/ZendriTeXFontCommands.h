// hxt::ZendriTeXFontTypeCommand (\ZendriTeXFontType) and hxt::ZendriTeXCharacterInsetCommand
// (\ZendriTeXCharacterInsets): the typeset font manager's read-only primitives, which let a
// document ask whether a font is a TeX font and where a character's ink lies.
//
// Ownership: made and held by the typeset font manager, registered by the engine core; each holds
// the manager weakly (the manager holds them), and answers 0 once the manager is gone.
// Threads: the engine's run thread only.
#pragma once

#include <memory>

#include "tex/host/ReadonlyCommand.h"

namespace hxt {

class TypesetFontManager;

// \ZendriTeXFontType<font>: 0 for a TFM font, 1 for any other font and for a font number that
// has no font.
class ZendriTeXFontTypeCommand final : public ReadonlyCommand {
public:
  explicit ZendriTeXFontTypeCommand(std::weak_ptr<TypesetFontManager> manager) : _manager(std::move(manager)) {}

  [[nodiscard]] hxc::String commandName() override { return "ZendriTeXFontType"; }
  [[nodiscard]] std::vector<int32_t> requiredParameters() override { return {kParameterFont}; }
  [[nodiscard]] uint64_t execute(std::vector<int32_t> const& parameters) override;

private:
  std::weak_ptr<TypesetFontManager> _manager;
};

// \ZendriTeXCharacterInsets<font><selector><character code>: a dimension, the character's inset
// number selector (1 left, 2 top, 3 right, 4 bottom) in scaled points; 0 for other selectors,
// for TFM fonts and for a font number that has no font.
class ZendriTeXCharacterInsetCommand final : public ReadonlyCommand {
public:
  explicit ZendriTeXCharacterInsetCommand(std::weak_ptr<TypesetFontManager> manager)
      : _manager(std::move(manager)) {}

  [[nodiscard]] hxc::String commandName() override { return "ZendriTeXCharacterInsets"; }
  [[nodiscard]] std::vector<int32_t> requiredParameters() override {
    return {kParameterFont, kParameterInteger, kParameterCharacter};
  }
  [[nodiscard]] uint64_t execute(std::vector<int32_t> const& parameters) override;

private:
  std::weak_ptr<TypesetFontManager> _manager;
};

} // namespace hxt
