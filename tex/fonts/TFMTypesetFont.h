// hxt::TFMTypesetFont: a TeX font measured from its TFM file, every character's metrics computed
// once at the font's size when the font is made.
//
// Ownership: made by the typeset font manager in a shared block and handed out as a shared
// TypesetFont; shares its TFM file with the TFM manager's cache. No lock: the metrics never
// change after init; the parameter table belongs to the engine's thread (see TypesetFont.h).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "tex/fonts/TypesetFont.h"

namespace hxt {

class TFMFile;
class TFMManager;

class TFMTypesetFont final : public TypesetFont {
public:
  // "nullfont" needs no file: no characters (first 1, last 0), design size 0, seven zero
  // parameters. Any other name is looked up through the manager; errors "Unable to find tfm"
  // directly followed by the name, "Unable to init tfm file" (null font), or "Unable to init
  // typeset font super class" over the base's error. The identifier's size is resolved with the
  // TFM rule of negative sizes.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(TypesetFontIdentifier const& identifier,
                                                       std::shared_ptr<TFMManager> const& manager);

  [[nodiscard]] LigKernInstruction ligKernInstructionForCharacterPair(char32_t left, char32_t right) override;
  [[nodiscard]] CharacterTag tagForCharacter(char32_t c) override;
  [[nodiscard]] bool canHandleWordMetrics() override { return false; }
  // A programming error for TFM fonts: ends the process (callers ask canHandleWordMetrics).
  [[nodiscard]] TexWordMetrics metricsForWord(std::vector<char32_t> const& word) override;
  // All 0: a TFM file knows nothing of ink.
  [[nodiscard]] CharacterInsets insetsForCharacter(char32_t) override { return {}; }
  [[nodiscard]] char32_t nextCharacterInList(char32_t c) override;
  [[nodiscard]] ExtensibleRecipe recipeForCharacter(char32_t c) override;
  [[nodiscard]] bool characterExists(char32_t c) override;
  [[nodiscard]] TexCharacterMetrics const& texMetricsForCharacter(char32_t c) override;
  [[nodiscard]] char32_t firstCharacter() const override { return _firstCharacter; }
  [[nodiscard]] char32_t lastCharacter() const override { return _lastCharacter; }
  [[nodiscard]] CharacterMetricsTable characterMetricsTable() const override;
  [[nodiscard]] int64_t designSize() const override;
  [[nodiscard]] int32_t rightBoundaryCharacter() const override;
  [[nodiscard]] bool hasLeftBoundary() const override;
  // The slant as the file holds it; every other parameter scaled to the resolved size.
  void loadDefaultParameters() override;
  [[nodiscard]] OutputFontDescription outputFontDescription() override;

  [[nodiscard]] std::shared_ptr<TFMFile> const& tfmFile() const { return _tfmFile; }

private:
  // nullptr when the table has no entry for the code.
  [[nodiscard]] TexCharacterMetrics const* _entry(char32_t c) const;

  // Filled by init, never changed after: one entry per code from the first character to the
  // last (absent characters included), then the boundary entries when the file has them. An
  // array rather than a map because every metric question of the engine lands here. The array
  // is the process's one for its file at its size (every engine of every window loads the same
  // fonts), made once while any font holds it; never null.
  std::shared_ptr<std::vector<TexCharacterMetrics> const> _metrics = std::make_shared<std::vector<TexCharacterMetrics> const>();
  std::optional<TexCharacterMetrics> _leftBoundary;
  std::optional<TexCharacterMetrics> _rightBoundary;
  std::shared_ptr<TFMFile> _tfmFile;
  char32_t _firstCharacter = 1;
  char32_t _lastCharacter = 0;
};

} // namespace hxt
