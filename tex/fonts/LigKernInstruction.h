// hxt::LigKernInstruction, one step of a TeX font's ligature/kerning program, with the character
// tag, the extensible recipe and the pseudo character codes shared by TFM files and typeset fonts.
//
// Plain values, copied freely; safe to read from any thread.
#pragma once

#include <cstdint>

namespace hxt {

// Codes above every real character. Taken as signed 32-bit values they are -1, -2 and -3.
// No character: the end of a charlist, or a font without a right boundary character.
inline constexpr char32_t kInvalidCharacterCode = 0xFFFFFFFFu;
// The pseudo character standing for the left boundary of a word; a TFM font keeps its
// left-boundary program under this code.
inline constexpr char32_t kLeftBoundaryCharacterCode = 0xFFFFFFFEu;
// The pseudo character standing for the right boundary of a word.
inline constexpr char32_t kRightBoundaryCharacterCode = 0xFFFFFFFDu;

// The TFM tag of a character: what its remainder byte means.
enum class CharacterTag : int32_t {
  None = 0,        // nothing
  LigKern = 1,     // the start of its ligature/kerning program
  CharList = 2,    // the next larger character
  Extensible = 3,  // the index of its extensible recipe
};

// The pieces of an extensible character, in the TFM order. Code 0 in top, middle or bottom means
// the piece is absent.
struct ExtensibleRecipe {
  uint32_t top = 0;
  uint32_t middle = 0;
  uint32_t bottom = 0;
  uint32_t repeated = 0;

  bool operator==(ExtensibleRecipe const&) const = default;
};

// Sixteen bytes: a font holds one program per character and size (T1 fonts kern hundreds of
// pairs), so the steps are stored narrow. A kern fits 32 bits (a fix_word in [-16, 16) scaled to
// a size below 2048pt stays below 2^31 scaled points); a ligature skips at most a few characters.
class LigKernInstruction {
public:
  enum Type : int32_t { None = 0, Kern = 1, Ligature = 2 };

  // Type none: the end of a program, or "no instruction for this pair".
  LigKernInstruction() = default;

  // A kern before followingChar. The amount is a raw fix_word inside a TFM file and scaled points
  // once scaled to a size (held to the 32-bit range).
  LigKernInstruction(char32_t followingChar, int64_t kerningAdjustment)
      : _followingChar(followingChar), _kerningAdjustment(narrowKern(kerningAdjustment)), _type(Kern) {}

  // A ligature with followingChar: ligatureCharacter is inserted, the current (left) and/or the
  // next (right) character are removed, and the scan passes over ligatureSkip characters
  // (the TFM operation is 4 * skip + 2 * keepThis + keepNext; a skip is held to 255).
  LigKernInstruction(char32_t followingChar, bool deleteThis, bool deleteNext,
                     char32_t ligatureCharacter, uint64_t ligatureSkip)
      : _followingChar(followingChar), _ligatureCharacter(ligatureCharacter), _type(Ligature),
        _deleteThis(deleteThis), _deleteNext(deleteNext),
        _ligatureSkip(static_cast<uint8_t>(ligatureSkip < 255 ? ligatureSkip : 255)) {}

  int32_t type() const { return _type; }
  bool deleteThis() const { return _deleteThis; }
  bool deleteNext() const { return _deleteNext; }
  uint64_t ligatureSkip() const { return _ligatureSkip; }
  char32_t followingChar() const { return _followingChar; }
  char32_t ligatureCharacter() const { return _ligatureCharacter; }
  int64_t kerningAdjustment() const { return _kerningAdjustment; }

  bool operator==(LigKernInstruction const&) const = default;

private:
  static int32_t narrowKern(int64_t amount) {
    return static_cast<int32_t>(amount < INT32_MIN ? INT32_MIN : amount > INT32_MAX ? INT32_MAX : amount);
  }

  char32_t _followingChar = 0;
  char32_t _ligatureCharacter = 0;
  int32_t _kerningAdjustment = 0;
  uint8_t _type = None;
  bool _deleteThis = false;
  bool _deleteNext = false;
  uint8_t _ligatureSkip = 0;
};

static_assert(sizeof(LigKernInstruction) == 16, "a font holds many of them");

} // namespace hxt
