// hxt::TFMFile: reading and checking a TFM file, and scaling its fix_words.
//
// The file is read in two steps: the twelve table sizes first, then exactly the bytes they
// declare, in one block. A file shorter than its declared length is refused instead of being
// padded with zeros; bytes after it are ignored.
#include "tex/fonts/TFMFile.h"

#include <bitset>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/core/Data.h"
#include "common/core/Reader.h"
#include "tex/fonts/OrvaldFileReader.h"
#include "tex/fonts/TFMLigatureLoopCheck.h"
#include "tex/host/TexUnits.h"

namespace hxt {

// The file's character and ligature/kern words as read, held by TFMFile::Parser (outside the
// anonymous namespace: the parser is a member class, and its fields' types may not be file-local).
struct TFMCharInfo {
  uint8_t widthIndex;
  uint8_t heightDepth;
  uint8_t italicTag;
  uint8_t remainder;
};

struct TFMLigKernStep {
  uint8_t skip;
  uint8_t next;
  uint8_t op;
  uint8_t remainder;
  uint32_t target() const { return 256u * op + remainder; }
};

namespace {

// A fix_word that TeX can scale: |x| < 16 design units, so its top byte is pure sign.
bool isScalable(int32_t fixWord) {
  uint32_t const top = static_cast<uint32_t>(fixWord) >> 24;
  return top == 0 || top == 0xFF;
}

// The operations a ligature step may carry (4a + 2b + c of =:, =:|, |=:, |=:|, =:|>, |=:>,
// |=:|>, |=:|>>); anything else is read as =:, as TeX's main loop does.
uint8_t standardLigatureOp(uint8_t op) {
  switch (op) {
  case 0: case 1: case 2: case 3: case 5: case 6: case 7: case 11:
    return op;
  default:
    return 0;
  }
}

} // namespace

TFMCharacter::TFMCharacter(int32_t width, int32_t height, int32_t depth, int32_t italicCorrection,
                           CharacterTag tag, std::vector<LigKernInstruction> ligKernProgram,
                           char32_t nextCharacter, ExtensibleRecipe recipe)
    : _recipe(recipe), _width(width), _height(height), _depth(depth),
      _italicCorrection(italicCorrection), _exists(true), _tag(tag),
      _nextCharacter(nextCharacter), _ligKernProgram(std::move(ligKernProgram)) {}

// One parse of one file into a TFMFile. Every check names its failure in _file._failureReason.
class TFMFile::Parser {
public:
  explicit Parser(TFMFile& file) : _file(file) {}

  bool parse(hxc::Reader& reader) {
    return readSizes(reader) && readBody(reader) && readTables() && checkSteps() &&
           buildCharacters() && buildBoundaries() && checkChains() && checkReferences() &&
           checkLigatureLoops();
  }

  uint32_t firstCharacter() const { return _bc; }
  uint32_t lastCharacter() const { return _ec; }

private:
  bool fail(char const* reason) {
    _file._failureReason = reason;
    return false;
  }

  bool readSizes(hxc::Reader& reader) {
    OrvaldFileReader in(reader);
    uint32_t* const sizes[] = {&_lf, &_lh, &_bc, &_ec, &_nw, &_nh, &_nd, &_ni, &_nl, &_nk, &_ne, &_np};
    for (uint32_t* size : sizes) {
      *size = in.readUnsignedTwo();
    }
    if (_lh < 2) {
      return fail("header shorter than two words");
    }
    if (_ec > 255 || _bc > _ec + 1) {
      return fail("character range invalid");
    }
    uint32_t const characterCount = _ec + 1 - _bc;
    uint64_t const sum = 6ull + _lh + characterCount + _nw + _nh + _nd + _ni + _nl + _nk + _ne + _np;
    if (sum != _lf) {
      return fail("declared length differs from the table sizes");
    }
    if (_bc > 255) { // 256..255: the empty range in its other spelling
      _bc = 1;
      _ec = 0;
    }
    return true;
  }

  bool readBody(hxc::Reader& reader) {
    _body.resize(4 * (static_cast<size_t>(_lf) - 6));
    if (!reader.readData(_body.data(), _body.size())) {
      return fail("file ends before its declared length");
    }
    return true;
  }

  bool readTables() {
    hxc::BytesReader bytes;
    (void)bytes.safeInit(_body.data(), _body.size());
    OrvaldFileReader in(bytes);
    in.readUnsignedFour(); // check sum: nothing to compare it with
    _file._designSize = in.readPure();
    if (_file._designSize < 65536) {
      return fail("design size below 1pt");
    }
    for (uint32_t i = 2; i < _lh; ++i) {
      in.readUnsignedFour();
    }
    _charInfo.resize(_ec + 1 - _bc);
    for (TFMCharInfo& info : _charInfo) {
      info = {uint8_t(in.readUnsignedByte()), uint8_t(in.readUnsignedByte()),
              uint8_t(in.readUnsignedByte()), uint8_t(in.readUnsignedByte())};
    }
    if (!readWords(in, _widths, _nw) || !readWords(in, _heights, _nh) ||
        !readWords(in, _depths, _nd) || !readWords(in, _italics, _ni)) {
      return fail("dimension outside the range of a TFM fix_word");
    }
    _steps.resize(_nl);
    for (TFMLigKernStep& step : _steps) {
      step = {uint8_t(in.readUnsignedByte()), uint8_t(in.readUnsignedByte()),
              uint8_t(in.readUnsignedByte()), uint8_t(in.readUnsignedByte())};
    }
    if (!readWords(in, _kerns, _nk)) {
      return fail("kern outside the range of a TFM fix_word");
    }
    _recipes.resize(_ne);
    for (ExtensibleRecipe& recipe : _recipes) {
      recipe.top = in.readUnsignedByte();
      recipe.middle = in.readUnsignedByte();
      recipe.bottom = in.readUnsignedByte();
      recipe.repeated = in.readUnsignedByte();
    }
    _file._parameters.clear();
    for (uint32_t i = 0; i < _np; ++i) {
      // The slant is a plain number; every other parameter is a dimension.
      int32_t const value = i == 0 ? in.readPure() : in.readSignedFour();
      if (i > 0 && !isScalable(value)) {
        return fail("parameter outside the range of a TFM fix_word");
      }
      _file._parameters.push_back(value);
    }
    return true;
  }

  static bool readWords(OrvaldFileReader& in, std::vector<int32_t>& words, uint32_t count) {
    words.resize(count);
    bool scalable = true;
    for (int32_t& word : words) {
      word = in.readSignedFour();
      scalable = scalable && isScalable(word);
    }
    return scalable;
  }

  // Every step, reachable or not, must keep its indices inside the tables.
  bool checkSteps() {
    for (uint32_t k = 0; k < _nl; ++k) {
      TFMLigKernStep const& step = _steps[k];
      if (step.skip > 128) {
        if (step.target() >= _nl) {
          return fail("lig/kern program start outside the lig/kern table");
        }
        continue;
      }
      if (step.op >= 128 && step.target() - 32768 >= _nk) {
        return fail("kern index outside the kern table");
      }
      if (step.skip < 128 && uint64_t(k) + step.skip + 1 >= _nl) {
        return fail("lig/kern step skips past the end of the lig/kern table");
      }
    }
    return true;
  }

  bool buildCharacters() {
    for (uint32_t c = _bc; c <= _ec; ++c) {
      TFMCharInfo const& info = _charInfo[c - _bc];
      if (info.widthIndex == 0) {
        continue;
      }
      uint32_t const heightIndex = info.heightDepth >> 4;
      uint32_t const depthIndex = info.heightDepth & 15;
      uint32_t const italicIndex = info.italicTag >> 2;
      if (info.widthIndex >= _nw || heightIndex >= _nh || depthIndex >= _nd || italicIndex >= _ni) {
        return fail("char_info index outside its dimension table");
      }
      auto const tag = static_cast<CharacterTag>(info.italicTag & 3);
      std::vector<LigKernInstruction> program;
      char32_t next = kInvalidCharacterCode;
      ExtensibleRecipe recipe;
      if (tag == CharacterTag::LigKern) {
        if (info.remainder >= _nl) {
          return fail("lig/kern program start outside the lig/kern table");
        }
        program = buildProgram(info.remainder);
      } else if (tag == CharacterTag::CharList) {
        next = info.remainder;
      } else if (tag == CharacterTag::Extensible) {
        if (info.remainder >= _ne) {
          return fail("extensible index outside the extensible table");
        }
        recipe = _recipes[info.remainder];
        for (uint32_t piece : {recipe.top, recipe.middle, recipe.bottom, recipe.repeated}) {
          _referenced.set(piece);
        }
      }
      _file._characters[c] = TFMCharacter(_widths[info.widthIndex], _heights[heightIndex],
                                          _depths[depthIndex], _italics[italicIndex], tag,
                                          std::move(program), next, recipe);
    }
    return true;
  }

  // The program from step `start`; checkSteps has bounded every index it follows, and every
  // jump goes forward, so the walk ends.
  std::vector<LigKernInstruction> buildProgram(uint32_t start) {
    std::vector<LigKernInstruction> program;
    uint32_t const first = _steps[start].skip > 128 ? _steps[start].target() : start;
    // Counted first, so that the program takes its own size: a file's programs stay for the run.
    size_t count = 1;
    for (uint32_t i = first; _steps[i].skip < 128; i += _steps[i].skip + 1u) {
      ++count;
    }
    program.reserve(count + 1);
    uint32_t i = first;
    while (true) {
      TFMLigKernStep const& step = _steps[i];
      if (step.op >= 128) {
        program.emplace_back(char32_t(step.next), int64_t(_kerns[step.target() - 32768]));
      } else {
        uint8_t const op = standardLigatureOp(step.op);
        program.emplace_back(char32_t(step.next), (op & 2) == 0, (op & 1) == 0,
                             char32_t(step.remainder), uint64_t(op >> 2));
        _referenced.set(step.remainder);
      }
      if (step.skip >= 128) {
        program.emplace_back();
        return program;
      }
      i += step.skip + 1u;
    }
  }

  bool buildBoundaries() {
    _file._rightBoundaryCharacter = kNoRightBoundaryCharacter;
    _file._leftBoundaryInstructions.clear();
    if (_nl == 0) {
      return true;
    }
    if (_steps.front().skip == 255) {
      _file._rightBoundaryCharacter = _steps.front().next;
    }
    if (_steps.back().skip == 255) {
      _file._leftBoundaryInstructions = buildProgram(_steps.back().target());
    }
    return true;
  }

  // A walk longer than 256 steps has entered a cycle, whether or not it contains its start.
  bool checkChains() {
    for (uint32_t c = 0; c < 256; ++c) {
      uint32_t code = c;
      for (int steps = 0; _file._characters[code].tag() == CharacterTag::CharList; ++steps) {
        code = _file._characters[code].nextCharacter() % 256;
        if (code == c || steps >= 256) {
          return fail("next-larger chain is a cycle");
        }
      }
    }
    return true;
  }

  bool checkReferences() {
    _referenced.reset(0);
    for (uint32_t c = 0; c < 256; ++c) {
      if (_referenced.test(c) && !_file._characters[c].characterExists()) {
        return fail("ligature or extensible piece names an absent character");
      }
    }
    return true;
  }

  bool checkLigatureLoops() {
    if (!ligatureProgramsTerminate(_file)) {
      return fail("ligature program loops");
    }
    return true;
  }

  TFMFile& _file;
  uint32_t _lf = 0, _lh = 0, _bc = 0, _ec = 0, _nw = 0, _nh = 0, _nd = 0, _ni = 0, _nl = 0,
           _nk = 0, _ne = 0, _np = 0;
  std::vector<uint8_t> _body;
  std::vector<TFMCharInfo> _charInfo;
  std::vector<int32_t> _widths, _heights, _depths, _italics, _kerns;
  std::vector<TFMLigKernStep> _steps;
  std::vector<ExtensibleRecipe> _recipes;
  std::bitset<256> _referenced;
};

bool TFMFile::initWithReader(hxc::Reader& reader) {
  _failureReason = "";
  Parser parser(*this);
  if (!parser.parse(reader)) {
    return false;
  }
  _firstCharacter = parser.firstCharacter();
  _lastCharacter = parser.lastCharacter();
  return true;
}

bool TFMFile::initNull() {
  _failureReason = "";
  _firstCharacter = 1;
  _lastCharacter = 0;
  _designSize = 0;
  _rightBoundaryCharacter = kNoRightBoundaryCharacter;
  _leftBoundaryInstructions.clear();
  _characters.fill(TFMCharacter());
  _parameters.assign(7, 0);
  return true;
}

int32_t TFMFile::parameterAtIndex(uint64_t n) const {
  if (n == 0 || n > _parameters.size()) {
    return 0;
  }
  return _parameters[n - 1];
}

TFMCharacter const& TFMFile::character(uint32_t code) const {
  static TFMCharacter const absent;
  return code < _characters.size() ? _characters[code] : absent;
}

int64_t TFMFile::effectiveFontSize(int64_t size) const {
  if (size == -1000) {
    return _designSize;
  }
  if (size < 0) {
    return xnoverdIgnoreRemainder(_designSize, -size, 1000);
  }
  return size;
}

int64_t TFMFile::scaleValue(int64_t fixWord, int64_t size) const {
  int64_t z = effectiveFontSize(size);
  uint32_t const word = static_cast<uint32_t>(fixWord);
  int64_t const a = word >> 24;
  if ((a != 0 && a != 255) || fixWord != static_cast<int32_t>(word)) {
    return fixWord;
  }
  if (z >= (int64_t(1) << 27) || z < 0) {
    // TeX never loads a font at 2048pt or more; there its halving would leave beta at zero.
    // Exact arithmetic keeps such sizes defined.
    __int128 const product = static_cast<__int128>(fixWord) * z;
    return static_cast<int64_t>(product >> 20);
  }
  int64_t alpha = 16;
  while (z >= 8388608) {
    z /= 2;
    alpha *= 2;
  }
  int64_t const beta = 256 / alpha;
  int64_t const b = (word >> 16) & 0xFF, c = (word >> 8) & 0xFF, d = word & 0xFF;
  int64_t const sw = ((((d * z) / 256) + c * z) / 256 + b * z) / beta;
  return a == 0 ? sw : sw - alpha * z;
}

TexCharacterMetrics TFMFile::getCharacterMetrics(char32_t code, int64_t size) const {
  TexCharacterMetrics metrics;
  if (code == kLeftBoundaryCharacterCode) {
    metrics.exists = true;
    metrics.ligKernProgram = _scaledProgram(_leftBoundaryInstructions, size);
    metrics.noteFollowingCharacters();
    return metrics;
  }
  if (code == kRightBoundaryCharacterCode) {
    if (_rightBoundaryCharacter == kNoRightBoundaryCharacter) {
      return metrics;
    }
    // The boundary character stands for the word's end whether or not the font has it.
    return _scaledMetrics(_characters[_rightBoundaryCharacter], size);
  }
  if (code > 255 || !_characters[code].characterExists()) {
    return metrics;
  }
  return _scaledMetrics(_characters[code], size);
}

TexCharacterMetrics TFMFile::_scaledMetrics(TFMCharacter const& character, int64_t size) const {
  TexCharacterMetrics metrics;
  if (!character.characterExists()) {
    return metrics;
  }
  metrics.exists = true;
  metrics.width = scaleValue(character.width(), size);
  metrics.height = scaleValue(character.height(), size);
  metrics.depth = scaleValue(character.depth(), size);
  metrics.italicCorrection = scaleValue(character.italicCorrection(), size);
  metrics.tag = character.tag();
  metrics.nextCharacter = character.nextCharacter();
  metrics.recipe = character.recipe();
  metrics.ligKernProgram = _scaledProgram(character.ligKernProgram(), size);
  metrics.noteFollowingCharacters();
  return metrics;
}

std::vector<LigKernInstruction> TFMFile::_scaledProgram(std::vector<LigKernInstruction> const& program,
                                                        int64_t size) const {
  std::vector<LigKernInstruction> scaled;
  scaled.reserve(program.size());
  for (LigKernInstruction const& step : program) {
    if (step.type() == LigKernInstruction::Kern) {
      scaled.emplace_back(step.followingChar(), scaleValue(step.kerningAdjustment(), size));
    } else {
      scaled.push_back(step);
    }
  }
  return scaled;
}

namespace {

// The files sharedForBytes handed out, by the hash of their bytes, each with a copy of its bytes
// (for the comparison: a metric file is a few kilobytes); never destroyed (engines may ask while
// the process ends).
struct SharedTFMFiles {
  struct Entry {
    std::string bytes;
    std::weak_ptr<TFMFile> file;
  };
  std::mutex mutex;
  std::unordered_multimap<std::size_t, Entry> files; // guarded by mutex
};

SharedTFMFiles& sharedTFMFiles() {
  static auto* const files = new SharedTFMFiles;
  return *files;
}

std::string_view bytesOf(hxc::Data const& data) {
  return {reinterpret_cast<char const*>(data.ptr()), static_cast<std::size_t>(data.size())};
}

} // namespace

std::shared_ptr<TFMFile> TFMFile::sharedForBytes(std::shared_ptr<hxc::Data> const& bytes) {
  if (!bytes) {
    return nullptr;
  }
  std::string_view const text = bytesOf(*bytes);
  std::size_t const key = std::hash<std::string_view>{}(text);
  SharedTFMFiles& shared = sharedTFMFiles();
  std::lock_guard lock(shared.mutex);
  auto [at, end] = shared.files.equal_range(key);
  while (at != end) {
    std::shared_ptr<TFMFile> file = at->second.file.lock();
    if (!file) {
      at = shared.files.erase(at);
      continue;
    }
    if (at->second.bytes == text) {
      return file;
    }
    ++at;
  }
  auto file = std::make_shared<TFMFile>();
  hxc::DataReader reader;
  if (!reader.initWithData(bytes) || !file->initWithReader(reader)) {
    return nullptr;
  }
  for (auto it = shared.files.begin(); it != shared.files.end();) {
    it = it->second.file.expired() ? shared.files.erase(it) : std::next(it);
  }
  shared.files.emplace(key, SharedTFMFiles::Entry{std::string(text), file});
  return file;
}

} // namespace hxt
