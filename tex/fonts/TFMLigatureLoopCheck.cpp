// hxt::ligatureProgramsTerminate: cycle search over the ligature pairs of a TFM file.
//
// For a left character x and its right neighbour y, let r(x, y) be the character that faces
// whatever follows y once every ligature that stays within the two is done. With z the ligature
// character of the first step of x's program for y:
//   no ligature (none or kern)      r = y
//   =:   and |=:>                   r = z        (the scan moves on with z)
//   =:|> and |=:|>>                 r = y
//   =:|  and |=:|>                  r = r(z, y)
//   |=:                             r = r(x, z)
//   |=:|                            r = r(r(x, z), y)
// A pair whose r needs itself is a ligature loop. The evaluation keeps its own stack, since a
// chain of pairs can be as long as the lig/kern table.
#include "tex/fonts/TFMLigatureLoopCheck.h"

#include <optional>
#include <unordered_map>
#include <vector>

#include "tex/fonts/TFMFile.h"

namespace hxt {

namespace {

constexpr uint32_t kLeftBoundary = 256;

class LoopSearch {
public:
  explicit LoopSearch(TFMFile const& file) : _file(file) {}

  bool allPairsEnd() {
    for (uint32_t x = 0; x <= kLeftBoundary; ++x) {
      for (LigKernInstruction const& step : program(x)) {
        if (step.type() == LigKernInstruction::Ligature && !evaluate(x, step.followingChar())) {
          return false;
        }
      }
    }
    return true;
  }

private:
  enum class Stage : uint8_t { Start, AfterFirst, AfterSecond };
  struct Frame {
    uint32_t x;
    uint32_t y;
    Stage stage;
    uint32_t op;
    uint32_t z;
  };
  static constexpr uint32_t kInProgress = 0xFFFFFFFFu;

  std::vector<LigKernInstruction> const& program(uint32_t x) const {
    if (x == kLeftBoundary) {
      return _file.leftBoundaryCharacterInstructions();
    }
    return _file.character(x).ligKernProgram();
  }

  // TeX uses the first step that names y; a none step ends the program.
  LigKernInstruction const* stepFor(uint32_t x, uint32_t y) const {
    for (LigKernInstruction const& step : program(x)) {
      if (step.type() == LigKernInstruction::None) {
        return nullptr;
      }
      if (step.followingChar() == y) {
        return &step;
      }
    }
    return nullptr;
  }

  static uint32_t key(uint32_t x, uint32_t y) { return x * 256 + y; }

  bool evaluate(uint32_t x, uint32_t y) {
    std::vector<Frame> stack{{x, y, Stage::Start, 0, 0}};
    uint32_t result = 0;
    while (!stack.empty()) {
      Frame& frame = stack.back();
      std::optional<uint32_t> done;
      switch (frame.stage) {
      case Stage::Start:
        if (!start(frame, stack, done)) {
          return false;
        }
        break;
      case Stage::AfterFirst:
        if (frame.op == 3) { // |=:| : the result of (x, z) now meets y
          frame.stage = Stage::AfterSecond;
          uint32_t const y2 = frame.y;
          stack.push_back({result, y2, Stage::Start, 0, 0});
        } else {
          done = result;
        }
        break;
      case Stage::AfterSecond:
        done = result;
        break;
      }
      if (done) {
        _results[key(stack.back().x, stack.back().y)] = *done;
        stack.pop_back();
        result = *done;
      }
    }
    return true;
  }

  // Opens the frame's pair: answers at once, or pushes the pair it needs first. False on a loop.
  bool start(Frame& frame, std::vector<Frame>& stack, std::optional<uint32_t>& done) {
    LigKernInstruction const* step = stepFor(frame.x, frame.y);
    if (step == nullptr || step->type() != LigKernInstruction::Ligature) {
      _results[key(frame.x, frame.y)] = frame.y;
      done = frame.y;
      return true;
    }
    auto const known = _results.find(key(frame.x, frame.y));
    if (known != _results.end()) {
      if (known->second == kInProgress) {
        return false;
      }
      done = known->second;
      return true;
    }
    _results[key(frame.x, frame.y)] = kInProgress;
    frame.op = static_cast<uint32_t>(4 * step->ligatureSkip() + (step->deleteThis() ? 0 : 2) +
                                     (step->deleteNext() ? 0 : 1));
    frame.z = step->ligatureCharacter();
    frame.stage = Stage::AfterFirst;
    uint32_t const x = frame.x, y = frame.y, z = frame.z;
    switch (frame.op) {
    case 1: case 7:
      stack.push_back({z, y, Stage::Start, 0, 0});
      return true;
    case 2: case 3:
      stack.push_back({x, z, Stage::Start, 0, 0});
      return true;
    case 5: case 11:
      done = y;
      return true;
    default: // =: and |=:>
      done = z;
      return true;
    }
  }

  TFMFile const& _file;
  std::unordered_map<uint32_t, uint32_t> _results;
};

} // namespace

bool ligatureProgramsTerminate(TFMFile const& file) {
  return LoopSearch(file).allPairsEnd();
}

} // namespace hxt
