// hxt::PGFInterpreter: runs the engine's PGF driver specials ("hxtexpgf::" texts), a small
// postfix machine whose words build PGF pictures for the box creator, add out-of-line transforms
// to the page, remember marked page positions, declared patterns and fading boxes, and take part
// in engine snapshots.
//
// Ownership: one per engine core, held by shared pointer; it shares the engine's box creator.
// Threads: only the engine's run thread (ship-out, the colour specials and the hxtexinspectint
// primitive all run there); no locks.
//
// State:
//  - the operand stack: values and array markers left by words, consumed by later words, also
//    across specials (a pattern's code arrives as one quoted value of its own special);
//  - the context stack (graphics frames); its last frame is the current one. Outside any picture
//    the base frame is current;
//  - the picture stack: open pictures, the innermost last; picture words add to the last one.
// Transitions of a picture: none -> open: "begin"; open -> handed to the box creator: "end".
// Invariants:
//  1. Every picture word checks that a picture is open at the moment it records, since a
//     pattern's code, run once per tile, may itself close or open pictures.
//  2. No reference into the context stack or the picture stack is held across the running of
//     pattern code: both may grow, shrink or move underneath.
//  3. Pattern fills nest at most PGFTilingBudget::kMaxNesting deep and lay at most kMaxTiles
//     tiles per outermost picture, so that a document cannot make a special loop without end.
// Problems in the words go to the box creator's internalError (a line of the TeX log), and
// interpretation goes on with the next word.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/CharacterSet.h"
#include "common/core/Colour.h"
#include "common/core/Geometry.h"
#include "common/core/String.h"
#include "tex/pgf/PGFColour.h"
#include "tex/pgf/PGFContextStack.h"
#include "tex/pgf/PGFPattern.h"

namespace hxc {
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

class BoxCreator;
class Node;
class PGFPath;
class PGFPicture;
class PGFPictureCommand;
class TexStateInspector;

// One entry of the operand stack.
struct PGFStackObject {
  enum Kind : std::int32_t {
    ArrayMarker = 0,
    Value = 1,
  };
  Kind kind = Value;
  // Empty for a marker.
  hxc::String text;
};

// Binary form (snapshots): the markpos table (u64 count, then per entry in name order the name
// as hxc::Data of its UTF-8 bytes and the point), the fading table (count, name, node form), the
// pattern table (count, name, pattern form), the context stack, then the picture stack (u64
// count, pictures bottom first). The operand stack is not part of it.
class PGFInterpreter {
public:
  using StopRecord = std::vector<hxc::String>;

  PGFInterpreter();
  ~PGFInterpreter();
  PGFInterpreter(PGFInterpreter const&) = delete;
  PGFInterpreter& operator=(PGFInterpreter const&) = delete;

  // ---- Life cycle ----

  // Pushes the base frame, keeps the box creator, forgets patterns and fadings and discards the
  // current path. Called once; true unless the context stack refuses its base frame.
  bool init(std::shared_ptr<BoxCreator> boxCreator);
  // At the start of a run: patterns, fadings and the current path are forgotten. Positions stay,
  // so that a run reads those the previous run marked; operands, frames and pictures stay too,
  // except that a frame stack emptied by unbalanced words gets its base frame back.
  void reset();

  // ---- Words ----

  // One special's text (after its "hxtexpgf::" prefix). The inspector gives the engine's
  // ship-out position to "markpos"; it may be null when no word needs it.
  void processString(hxc::String const& text, TexStateInspector* inspector);
  void interpretString(hxc::String const& text, TexStateInspector* inspector);
  // The text split into words: a text opening with a double quote is one word; otherwise
  // braces stand alone, "/" starts a word, and "[" and "]" are cut off the words they touch.
  [[nodiscard]] static std::vector<hxc::String> tokenisedInputString(hxc::String const& text);
  void interpretCommand(hxc::String const& word, TexStateInspector* inspector);
  // The words valid anywhere (operands, paths, colours, alphas, patterns, fadings, positions,
  // "begin"); false for any other word and for a pattern word that failed.
  bool interpretNonPictureStackCommand(hxc::String const& word, TexStateInspector* inspector);
  // "concat", inside or outside a picture.
  bool interpretPictureStackIndependentCommand(hxc::String const& word, TexStateInspector* inspector);

  // ---- Operands ----

  // The top n operands, deepest first. With fewer on the stack: reported, the stack emptied,
  // and n texts "0" answered, with which the word goes on.
  [[nodiscard]] std::vector<hxc::String> takeStack(std::uint64_t count);
  // The operands above the topmost array marker, deepest first, removed with the marker. With no
  // marker on the stack: reported, nothing removed, and an empty array answered.
  [[nodiscard]] std::vector<hxc::String> takeStackArray();
  // The colour-stop records on top of the stack (a coordinate, two colours of `components`
  // numbers each, and "pgfshade"), topmost first.
  [[nodiscard]] std::vector<StopRecord> takeColourStopsData(std::size_t components = 3);
  // One stop per record at its coordinate in its second colour, then one at end in the first
  // colour of the last record; no records give no stops. Colours of 1 component are grey, 3 RGB,
  // 4 CMYK.
  [[nodiscard]] static std::vector<PGFColourStop> calculateColourStops(
      std::vector<StopRecord> const& records, double end, std::size_t components = 3);
  // The colour of the `components` numbers from texts[first] on (grey, RGB or CMYK as above).
  [[nodiscard]] static hxc::Colour shadingColour(std::vector<hxc::String> const& texts, std::size_t first,
                                                 std::size_t components);

  // ---- Graphics state ----

  // The current frame's path; null without a current frame.
  [[nodiscard]] PGFPath* currentPath();
  // A copy of the current path, which is then discarded; an empty path without a frame.
  [[nodiscard]] PGFPath resetAndCopyPath();
  // A plain fill colour (no pattern), marked as set.
  void setFillColour(hxc::Colour const& colour);
  // The fill and the stroke colour, both marked as set: the colour of a colour-push special.
  void setColour(hxc::Colour const& colour);

  // ---- Pictures ----

  // Pushes a frame and a new picture, recording its begin and a save. The inspector, when given,
  // tells where on the page the picture's origin lies.
  void beginPicture(TexStateInspector* inspector = nullptr);
  // Pops the frame, records a restore and the end, and hands the picture to the box creator.
  void endPicture();
  // Pushes a frame and records a save in the open picture.
  void saveState();
  // Pops a frame (an empty context stack is reported, not popped) and records a restore.
  void restoreState();
  void doFillStrokeClip(bool fill, bool stroke, bool clip, bool evenOdd, TexStateInspector* inspector);

  // ---- Positions ----

  // "markpos.<name>.x" or ".y": the marked position in scaled points, truncated toward zero
  // (saturated for values beyond 64 bits, 0 for NaN); 0 for a name never marked. Any other text
  // is reported and gives 0.
  [[nodiscard]] std::int64_t inspectInt(hxc::String const& text);

  // ---- Snapshots ----

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  // All or nothing: the tables, frames and pictures are replaced only when the whole snapshot
  // has been read; on an error nothing changes. The operand stack is left as it is.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> restoreFrom(hxc::Reader& reader);

  // ---- Inspection ----

  [[nodiscard]] std::vector<PGFStackObject> const& operandStack() const { return _operandStack; }
  [[nodiscard]] std::map<hxc::String, hxc::Point> const& markposTable() const { return _markposTable; }
  [[nodiscard]] std::map<hxc::String, std::shared_ptr<Node>> const& fadingDictionary() const {
    return _fadingDictionary;
  }
  [[nodiscard]] std::map<hxc::String, std::shared_ptr<PGFPattern>> const& patternDictionary() const {
    return _patternDictionary;
  }
  [[nodiscard]] PGFContextStack const& contextStack() const { return _contextStack; }
  [[nodiscard]] std::vector<std::shared_ptr<PGFPicture>> const& pictureStack() const {
    return _pictureStack;
  }

private:
  // Words of the tables, each answering whether it handled the word.
  bool _interpretOperandWord(hxc::String const& word);
  bool _interpretPathWord(hxc::String const& word);
  bool _interpretColourWord(hxc::String const& word);
  bool _interpretPatternWord(hxc::String const& word);
  bool _interpretFadingWord(hxc::String const& word);
  bool _interpretPictureCommand(hxc::String const& word, TexStateInspector* inspector);
  bool _interpretLineStyleWord(hxc::String const& word);
  bool _interpretFillStrokeClipWord(hxc::String const& word, TexStateInspector* inspector);
  bool _interpretShadingWord(hxc::String const& word);
  bool _interpretTransparencyWord(hxc::String const& word);
  bool _interpretSoftMaskWord(hxc::String const& word);

  void _concat();
  // PDF matrices [a b c d e f]: the one that applies `first`, then `then`.
  [[nodiscard]] static std::array<double, 6> _matrixProduct(std::array<double, 6> const& first,
                                                            std::array<double, 6> const& then);
  void _markpos(TexStateInspector* inspector);
  void _setLineDash();
  void _tilePattern(PGFPattern const& pattern, PGFColour const& fillColour, PGFPath const& path,
                    TexStateInspector* inspector);
  void _setStrokeColour(hxc::Colour const& colour);
  bool _tileAnchoredPattern(PGFPattern const& pattern, hxc::Rect const& area, TexStateInspector* inspector);
  [[nodiscard]] static std::array<double, 6> _patternMatrix(PGFPattern const& pattern);
  [[nodiscard]] static std::optional<std::array<double, 6>> _matrixInverse(std::array<double, 6> const& matrix);

  // Appends to the open picture; nothing when no picture is open.
  void _record(PGFPictureCommand const& command);
  // The box creator's internalError, or hxc::cerr before init.
  void _report(hxc::String const& message);
  [[nodiscard]] hxc::Colour _boxCreatorColour() const;

  std::vector<PGFStackObject> _operandStack;
  hxc::CharacterSet _numberCharacters;
  std::shared_ptr<BoxCreator> _boxCreator;
  // Scaled points: x from the left edge of the page, y up from the bottom of the media box.
  std::map<hxc::String, hxc::Point> _markposTable;
  std::map<hxc::String, std::shared_ptr<Node>> _fadingDictionary;
  // The colour components of the next shading's records: 3 (RGB) unless "grayshading" (1) or
  // "cmykshading" (4) came before it.
  std::size_t _shadingComponents = 3;
  std::map<hxc::String, std::shared_ptr<PGFPattern>> _patternDictionary;
  PGFContextStack _contextStack;
  std::vector<std::shared_ptr<PGFPicture>> _pictureStack;
  // Not part of snapshots: a picture open across one starts a fresh count when it resumes.
  PGFTilingBudget _tilingBudget;
};

} // namespace hxt
