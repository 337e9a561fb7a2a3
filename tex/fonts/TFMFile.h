// hxt::TFMFile, one TeX font metric file parsed into memory, with hxt::TFMCharacter (a character
// as read) and hxt::FontMetricFile (its abstract base).
//
// A file is made through a shared pointer, filled once by initWithReader or initNull, and then
// only read: many typeset fonts share it and it may be read from any thread. sharedForBytes
// hands out one file per content for the whole process, from a table of weak pointers under its
// own mutex. Dimensions, kerns
// and parameters are kept as the raw fix_words of the file and scaled on request.
//
// Invariants of a loaded file (initWithReader refuses any file that would break them):
//  1. Every dimension, kern and parameter other than the slant lies in [-16, 16) design units,
//     so scaleValue never sees a word it cannot scale.
//  2. Every char_info, lig/kern, kern and extensible index lies inside its table.
//  3. No next-larger chain is a cycle and no ligature program loops for any pair of characters.
//  4. Every ligature character and every non-zero extensible piece exists.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "tex/fonts/LigKernInstruction.h"
#include "tex/fonts/TexCharacterMetrics.h"

namespace hxc {
class Data;
class Reader;
} // namespace hxc

namespace hxt {

// The base of font metric files: the character range and the loading entry.
class FontMetricFile {
public:
  virtual uint32_t firstCharacter() const = 0;
  virtual uint32_t lastCharacter() const = 0;
  [[nodiscard]] virtual bool initWithReader(hxc::Reader& reader) = 0;

protected:
  ~FontMetricFile() = default;
};

// One character as the file holds it; dimensions are raw fix_words.
class TFMCharacter {
public:
  // An absent character.
  TFMCharacter() = default;
  TFMCharacter(int32_t width, int32_t height, int32_t depth, int32_t italicCorrection,
               CharacterTag tag, std::vector<LigKernInstruction> ligKernProgram,
               char32_t nextCharacter, ExtensibleRecipe recipe);

  bool characterExists() const { return _exists; }
  int32_t width() const { return _width; }
  int32_t height() const { return _height; }
  int32_t depth() const { return _depth; }
  int32_t italicCorrection() const { return _italicCorrection; }
  CharacterTag tag() const { return _tag; }
  // For tag CharList the next larger character, else kInvalidCharacterCode.
  char32_t nextCharacter() const { return _nextCharacter; }
  ExtensibleRecipe const& recipe() const { return _recipe; }
  // For tag LigKern the program with raw kerns, closed by a None instruction; else empty.
  std::vector<LigKernInstruction> const& ligKernProgram() const { return _ligKernProgram; }

private:
  ExtensibleRecipe _recipe;
  int32_t _width = 0;
  int32_t _height = 0;
  int32_t _depth = 0;
  int32_t _italicCorrection = 0;
  bool _exists = false;
  CharacterTag _tag = CharacterTag::None;
  char32_t _nextCharacter = kInvalidCharacterCode;
  std::vector<LigKernInstruction> _ligKernProgram;
};

class TFMFile final : public FontMetricFile {
public:
  static constexpr uint32_t kNoRightBoundaryCharacter = 256;

  TFMFile() = default;

  // Parses a whole TFM file from the reader. False when the file is cut short, inconsistent or
  // breaks an invariant above; failureReason then says why. Bytes after the length the file
  // declares are left unread (real fonts carry such padding).
  [[nodiscard]] bool initWithReader(hxc::Reader& reader) override;
  // TeX's null font: no characters, design size 0, seven zero parameters. Always true.
  bool initNull();

  // The file these bytes hold, parsed once for the process while anyone holds it: the same
  // bytes (found by their hash, then compared) answer the same file, so that the engines of
  // every window share the metric files they all read. Null, with nothing kept, when the bytes
  // are not a file initWithReader accepts. Any thread.
  [[nodiscard]] static std::shared_ptr<TFMFile> sharedForBytes(std::shared_ptr<hxc::Data> const& bytes);

  // Why the last initWithReader failed, for diagnostics; empty after a success.
  char const* failureReason() const { return _failureReason; }

  uint32_t firstCharacter() const override { return _firstCharacter; }
  uint32_t lastCharacter() const override { return _lastCharacter; }
  // In units of 2^-16 pt.
  int64_t designSize() const { return _designSize; }
  uint64_t numberOfParameters() const { return _parameters.size(); }
  // Parameter n counted from 1, raw (the slant in 2^-16 units, the others fix_words); 0 when n
  // is 0 or above the count.
  int32_t parameterAtIndex(uint64_t n) const;

  // The size in scaled points that a font size argument stands for: a non-negative size is
  // itself, -1000 the design size, another -s s/1000 of the design size.
  int64_t effectiveFontSize(int64_t size) const;
  // A fix_word scaled to the size, in scaled points, with TeX's rounding. A word outside
  // [-16, 16) (never stored by a loaded file) is returned unchanged.
  int64_t scaleValue(int64_t fixWord, int64_t size) const;

  uint32_t rightBoundaryCharacter() const { return _rightBoundaryCharacter; }
  static constexpr uint32_t rightBoundaryCharacterDoesNotExist() { return kNoRightBoundaryCharacter; }
  std::vector<LigKernInstruction> const& leftBoundaryCharacterInstructions() const {
    return _leftBoundaryInstructions;
  }
  // The character as read; an absent character for codes above 255.
  TFMCharacter const& character(uint32_t code) const;

  // The character's metrics scaled to the size; codes kLeftBoundaryCharacterCode and
  // kRightBoundaryCharacterCode answer the boundary programs.
  TexCharacterMetrics getCharacterMetrics(char32_t code, int64_t size) const;

private:
  class Parser;

  TexCharacterMetrics _scaledMetrics(TFMCharacter const& character, int64_t size) const;
  std::vector<LigKernInstruction> _scaledProgram(std::vector<LigKernInstruction> const& program,
                                                 int64_t size) const;

  uint32_t _firstCharacter = 0;
  uint32_t _lastCharacter = 0;
  int32_t _designSize = 0;
  uint32_t _rightBoundaryCharacter = kNoRightBoundaryCharacter;
  std::vector<LigKernInstruction> _leftBoundaryInstructions;
  std::array<TFMCharacter, 256> _characters;
  std::vector<int32_t> _parameters;
  char const* _failureReason = "";
};

} // namespace hxt
