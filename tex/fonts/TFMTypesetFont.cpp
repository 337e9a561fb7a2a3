// hxt::TFMTypesetFont: a TeX font's metrics computed from its TFM file at the font's size.
#include "tex/fonts/TFMTypesetFont.h"

#include <map>
#include <mutex>
#include <utility>

#include "tex/fonts/OutputFontDescription.h"
#include "tex/fonts/TFMFile.h"
#include "tex/fonts/TFMManager.h"

namespace hxt {

namespace {

// One file's characters at one size; holds the file, so that its address names no other file
// while the table lives.
struct ScaledCharacters {
  std::shared_ptr<TFMFile> file;
  std::vector<TexCharacterMetrics> metrics;
};

// The tables handed out, by file and size, under their mutex; never destroyed (engines may load
// fonts while the process ends). Files are immutable and shared (TFMFile::sharedForBytes), so
// equal files at equal sizes make equal tables.
struct SharedScaledCharacters {
  std::mutex mutex;
  std::map<std::pair<TFMFile const*, int64_t>, std::weak_ptr<ScaledCharacters const>> tables; // guarded by mutex
};

std::shared_ptr<std::vector<TexCharacterMetrics> const> sharedScaledCharacters(std::shared_ptr<TFMFile> const& file,
                                                                               int64_t size) {
  static auto* const shared = new SharedScaledCharacters;
  std::lock_guard lock(shared->mutex);
  auto const key = std::make_pair(static_cast<TFMFile const*>(file.get()), size);
  if (auto found = shared->tables.find(key); found != shared->tables.end()) {
    if (auto table = found->second.lock()) {
      return {table, &table->metrics};
    }
  }
  auto table = std::make_shared<ScaledCharacters>();
  table->file = file;
  // Codes beyond 255 cannot occur in a loaded file; the bound only keeps a corrupt range from
  // looping over four billion codes.
  for (char32_t code = file->firstCharacter(); code <= file->lastCharacter() && code <= 255; ++code) {
    table->metrics.push_back(file->getCharacterMetrics(code, size));
  }
  for (auto it = shared->tables.begin(); it != shared->tables.end();) {
    it = it->second.expired() ? shared->tables.erase(it) : std::next(it);
  }
  std::shared_ptr<ScaledCharacters const> made = std::move(table);
  shared->tables[key] = made;
  return {made, &made->metrics};
}

} // namespace

std::shared_ptr<hxc::BaseError<>> TFMTypesetFont::init(TypesetFontIdentifier const& identifier,
                                                       std::shared_ptr<TFMManager> const& manager) {
  TypesetFontIdentifier resolved = identifier;
  if (resolved.fontName == "nullfont") {
    auto file = std::make_shared<TFMFile>();
    if (!file->initNull()) {
      return hxc::makeError("Unable to init tfm file");
    }
    _tfmFile = std::move(file);
    _firstCharacter = 1;
    _lastCharacter = 0;
  } else {
    std::shared_ptr<TFMFile> file = manager ? manager->tfmNamed(resolved.fontName) : nullptr;
    if (!file) {
      return hxc::makeError(hxc::String("Unable to find tfm") + resolved.fontName);
    }
    _tfmFile = std::move(file);
    resolved.size = _tfmFile->effectiveFontSize(resolved.size);
    _firstCharacter = _tfmFile->firstCharacter();
    _lastCharacter = _tfmFile->lastCharacter();
    _metrics = sharedScaledCharacters(_tfmFile, resolved.size);
    if (!_tfmFile->leftBoundaryCharacterInstructions().empty()) {
      _leftBoundary = _tfmFile->getCharacterMetrics(kLeftBoundaryCharacterCode, resolved.size);
    }
    if (_tfmFile->rightBoundaryCharacter() != TFMFile::rightBoundaryCharacterDoesNotExist()) {
      _rightBoundary = _tfmFile->getCharacterMetrics(kRightBoundaryCharacterCode, resolved.size);
    }
  }
  if (auto error = TypesetFont::init(resolved)) {
    return hxc::makeError("Unable to init typeset font super class", error);
  }
  loadDefaultParameters();
  return nullptr;
}

TexCharacterMetrics const* TFMTypesetFont::_entry(char32_t c) const {
  // Unsigned: a code below the first character wraps far past the end.
  char32_t const index = c - _firstCharacter;
  if (index < _metrics->size()) {
    return &(*_metrics)[index];
  }
  if (c == kLeftBoundaryCharacterCode && _leftBoundary) {
    return &*_leftBoundary;
  }
  if (c == kRightBoundaryCharacterCode && _rightBoundary) {
    return &*_rightBoundary;
  }
  return nullptr;
}

CharacterMetricsTable TFMTypesetFont::characterMetricsTable() const {
  // Only when the array covers the whole range, so that a code inside the table is exactly a
  // code inside firstCharacter..lastCharacter.
  if (_metrics->empty() || _lastCharacter < _firstCharacter ||
      _metrics->size() != size_t(_lastCharacter - _firstCharacter) + 1) {
    return {};
  }
  return {_metrics->data(), _firstCharacter, static_cast<uint32_t>(_metrics->size())};
}

LigKernInstruction TFMTypesetFont::ligKernInstructionForCharacterPair(char32_t left, char32_t right) {
  TexCharacterMetrics const* entry = _entry(left);
  return entry ? entry->ligKernInstructionForFollowingChar(right) : LigKernInstruction();
}

CharacterTag TFMTypesetFont::tagForCharacter(char32_t c) {
  TexCharacterMetrics const* entry = _entry(c);
  return entry ? entry->tag : CharacterTag::None;
}

TexWordMetrics TFMTypesetFont::metricsForWord(std::vector<char32_t> const&) {
  hxc::panic(hxc::makeError("TFMTypesetFont does not support metricsForWord"));
}

char32_t TFMTypesetFont::nextCharacterInList(char32_t c) {
  TexCharacterMetrics const* entry = _entry(c);
  return entry ? entry->nextCharacter : kInvalidCharacterCode;
}

ExtensibleRecipe TFMTypesetFont::recipeForCharacter(char32_t c) {
  TexCharacterMetrics const* entry = _entry(c);
  return entry ? entry->recipe : ExtensibleRecipe();
}

bool TFMTypesetFont::characterExists(char32_t c) {
  TexCharacterMetrics const* entry = _entry(c);
  return entry && entry->exists;
}

TexCharacterMetrics const& TFMTypesetFont::texMetricsForCharacter(char32_t c) {
  TexCharacterMetrics const* entry = _entry(c);
  return entry ? *entry : TexCharacterMetrics::defaultMetrics();
}

int64_t TFMTypesetFont::designSize() const { return _tfmFile->designSize(); }

int32_t TFMTypesetFont::rightBoundaryCharacter() const {
  uint32_t const boundary = _tfmFile->rightBoundaryCharacter();
  return boundary == TFMFile::rightBoundaryCharacterDoesNotExist() ? -1 : static_cast<int32_t>(boundary);
}

bool TFMTypesetFont::hasLeftBoundary() const { return !_tfmFile->leftBoundaryCharacterInstructions().empty(); }

void TFMTypesetFont::loadDefaultParameters() {
  uint64_t const count = _tfmFile->numberOfParameters();
  int64_t const size = resolvedFontIdentifier().size;
  for (uint64_t n = 1; n <= count; ++n) {
    int64_t const raw = _tfmFile->parameterAtIndex(n);
    (void)setParameter(n, n == 1 ? raw : _tfmFile->scaleValue(raw, size));
  }
}

OutputFontDescription TFMTypesetFont::outputFontDescription() {
  return {resolvedFontIdentifier(), OutputFontNamespace::TeX};
}

} // namespace hxt
