// hxt::TypesetFont: the abstract font the engine measures with (character dimensions, lig/kern
// programs, charlists, extensible recipes, boundary characters) and its parameter table (TeX's
// \fontdimen values) with the table's snapshot form.
//
// Ownership: each concrete font is made in a shared block for its own class and handed out as a
// shared TypesetFont. No lock: a font is used by the engine's thread and by the typeset font
// manager under the manager's mutex. Metrics never change after creation; the parameter table
// changes during a run and is reset at the start of each run.
//
// Parameter table invariants:
//  1. Slot 0 is never a TeX parameter: a table of k+1 slots holds parameters 1 to k, and an
//     empty table holds none (numberOfParameters -1).
//  2. Only setParameter, restoreFrom and resetForRun change the table's size; reading a
//     parameter never does (TeX's rule that a \fontdimen read may lengthen the newest font's
//     table belongs to the engine, which applies it through setParameter).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "tex/fonts/LigKernInstruction.h"
#include "tex/fonts/TexCharacterMetrics.h"
#include "tex/fonts/TypesetFontIdentifier.h"

namespace hxc {
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

// The identifier and output namespace a font is drawn under (tex/fonts/OutputFontDescription.h).
struct OutputFontDescription;

class TypesetFont {
public:
  // Parameter numbers above this are refused by setParameter: a \fontdimen beyond it would only
  // ever be a mistake, and growing the table to it would take gigabytes.
  static constexpr uint64_t kMaximumParameterNumber = uint64_t(1) << 23;

  TypesetFont() = default;
  TypesetFont(TypesetFont const&) = delete;
  TypesetFont& operator=(TypesetFont const&) = delete;
  virtual ~TypesetFont() = default;

  // ---- What each kind of font answers ----

  // The instruction that applies when right follows left (type none when there is none).
  [[nodiscard]] virtual LigKernInstruction ligKernInstructionForCharacterPair(char32_t left,
                                                                              char32_t right) = 0;
  [[nodiscard]] virtual CharacterTag tagForCharacter(char32_t c) = 0;
  // Whether metricsForWord may be asked at all.
  [[nodiscard]] virtual bool canHandleWordMetrics() = 0;
  [[nodiscard]] virtual TexWordMetrics metricsForWord(std::vector<char32_t> const& word) = 0;
  [[nodiscard]] virtual CharacterInsets insetsForCharacter(char32_t c) = 0;
  // kInvalidCharacterCode when none.
  [[nodiscard]] virtual char32_t nextCharacterInList(char32_t c) = 0;
  [[nodiscard]] virtual ExtensibleRecipe recipeForCharacter(char32_t c) = 0;
  [[nodiscard]] virtual bool characterExists(char32_t c) = 0;
  // Whether the font can draw the character: characterExists for a TeX font; a native font,
  // which answers for every code, has a glyph for it (\iffontchar asks this).
  [[nodiscard]] virtual bool characterHasGlyph(char32_t c) { return characterExists(c); }
  // Valid while the font lives.
  [[nodiscard]] virtual TexCharacterMetrics const& texMetricsForCharacter(char32_t c) = 0;
  [[nodiscard]] virtual char32_t firstCharacter() const = 0;
  [[nodiscard]] virtual char32_t lastCharacter() const = 0;
  // The metrics of firstCharacter..lastCharacter as one array, for callers that index it
  // directly; empty unless the font keeps exactly that array.
  [[nodiscard]] virtual CharacterMetricsTable characterMetricsTable() const { return {}; }
  // Scaled points.
  [[nodiscard]] virtual int64_t designSize() const = 0;
  // A character code, -1 when none.
  [[nodiscard]] virtual int32_t rightBoundaryCharacter() const = 0;
  [[nodiscard]] virtual bool hasLeftBoundary() const = 0;
  // Fills the parameter table with the font's own values.
  virtual void loadDefaultParameters() = 0;
  [[nodiscard]] virtual OutputFontDescription outputFontDescription() = 0;

  // ---- Identity ----

  // Copies the identifier into the resolved identifier. Never fails; subclasses check the
  // result all the same.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(TypesetFontIdentifier const& identifier);
  // The identifier the font was made for, with the effective size in scaled points.
  [[nodiscard]] TypesetFontIdentifier const& resolvedFontIdentifier() const {
    return _resolvedIdentifier;
  }

  // ---- Parameter table ----

  // Parameter n; 0 when the table does not reach n. The table is not changed.
  [[nodiscard]] int64_t getParameter(uint64_t n) const;
  // Stores v as parameter n, first growing the table to n+1 slots (new slots 0) when needed.
  // False, with nothing changed, for n above kMaximumParameterNumber.
  [[nodiscard]] bool setParameter(uint64_t n, int64_t v);
  // Stores values[k] as parameter k+1 for every k, growing the table once to count+1 slots
  // when it is shorter (a format's font may carry hundreds of thousands of parameters);
  // parameters beyond count keep their values. False, with nothing changed, for a count above
  // kMaximumParameterNumber.
  [[nodiscard]] bool setParameters(int32_t const* values, uint64_t count);
  // The table's size minus 1: -1 for an empty table.
  [[nodiscard]] int64_t numberOfParameters() const;
  // Empties the table and loads the font's own values: a document's assignments last one run.
  void resetForRun();
  // resetForRun, giving back the memory of the table a run grew (a format's integer arrays kept
  // as \fontdimen run to megabytes): for an engine between runs.
  void releaseParameters();

  // ---- Big-point metrics for drawing ----

  // The width of the character's metrics in big points.
  [[nodiscard]] double postscriptCharacterAdvance(char32_t c);
  // The height of the character's metrics in big points.
  [[nodiscard]] double postscriptCharacterHeight(char32_t c);

  // ---- Snapshot: the parameter table only; the rest is rebuilt from the identifier ----

  // The table size (unsigned 64-bit, slot 0 included), then every slot from 0 up (signed 64-bit).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  // Reads that form. The table takes the stored size, but grows only as entries actually
  // arrive, so a corrupt size cannot allocate more than the reader holds. On failure the slots
  // read so far are overwritten and the others keep their values.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> restoreFrom(hxc::Reader& reader);

private:
  TypesetFontIdentifier _resolvedIdentifier;
  // Held as 32-bit values, as the engine reads them (a format's font may carry hundreds of
  // thousands); the snapshot form keeps 64-bit slots.
  std::vector<int32_t> _parameters;
};

} // namespace hxt
