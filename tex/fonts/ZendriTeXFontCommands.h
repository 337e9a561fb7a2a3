// hxt::ZendriTeXFontTypeCommand (\ZendriTeXFontType), hxt::ZendriTeXCharacterInsetCommand
// (\ZendriTeXCharacterInsets) and hxt::ZendriTeXFontLayoutCommand (\ZendriTeXFontHasScript and
// kin): the typeset font manager's read-only primitives, which let a document ask whether a font
// is a TeX font, where a character's ink lies, and which scripts, languages and features its
// OpenType layout has.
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

// \ZendriTeXFontHasScript<font><script>, \ZendriTeXFontHasLanguage<font><script><language> and
// \ZendriTeXFontHasFeature<font><script><language><feature>: 1 when the native font's OpenType
// layout has the script, the language under it, the feature in that language system (language
// 0: the script's default), else 0, also for TFM fonts and a font number that has no font.
// Tags are four characters packed big-endian into an integer, as fontspec packs them.
class ZendriTeXFontLayoutCommand final : public ReadonlyCommand {
public:
  enum Kind { kScript, kLanguage, kFeature };
  ZendriTeXFontLayoutCommand(std::weak_ptr<TypesetFontManager> manager, Kind kind)
      : _manager(std::move(manager)), _kind(kind) {}

  [[nodiscard]] hxc::String commandName() override;
  [[nodiscard]] std::vector<int32_t> requiredParameters() override;
  [[nodiscard]] uint64_t execute(std::vector<int32_t> const& parameters) override;

private:
  std::weak_ptr<TypesetFontManager> _manager;
  Kind _kind;
};

} // namespace hxt
