// hxt::HXTexCore's font metric access: every question the published program asks of font_info
// goes to the font object behind a TeX font number, and \font's loader binds numbers to fonts.
//
// Runs on the run thread. The accessors ask fontObject, which keeps the manager's answers by
// font number while the manager's font-number generation stays the same.
#include <iostream>
#include <memory>

#include "common/core/Streams.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/files/SearchPaths.h"
#include "tex/fonts/TypesetFont.h"
#include "tex/fonts/TypesetFontIdentifier.h"
#include "tex/fonts/TypesetFontManager.h"
#include "tex/host/HXTexConfig.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/MissingFileTracker.h"

namespace hxt {

namespace {

// The diagnostic of an accessor asked about a number without a font.
void reportMissingFont(char const* accessor, int32_t f) {
  // Goes to the error stream only. The accessor then answers its fallback value and the run
  // continues.
  hxc::cerr << "HXTexCore::" << accessor << ": No font exists for font = " << f << std::endl;
}

// The character is printed as a signed number, so a code of 0xFFFFFFFF shows as -1 and not as
// 4294967295.
void reportMissingFont(char const* accessor, int32_t f, char32_t c) {
  hxc::cerr << "HXTexCore::" << accessor << ": No font exists for font = " << f
            << " (when requesting character " << static_cast<int64_t>(static_cast<int32_t>(c)) << ")"
            << std::endl;
}

} // namespace

// Answers a raw pointer that this object keeps alive: through _fontObjects for the numbers below
// kKeptFontObjects, through _fontObjectBeyond for the others. It holds only until the table is
// cleared or the next number beyond the table is asked for, so callers should use it at once and
// not store it.
TypesetFont* HXTexCore::fontObjectFromManager(int32_t f) {
  if (!_typesetFontManager) {
    return nullptr;
  }
  std::atomic<uint64_t> const& source = _typesetFontManager->fontNumberGeneration();
  // The generation is read before the manager is asked for a font. If it moves on in between, the
  // font is filed under the older generation and is thrown away at the next call, not kept as
  // current.
  uint64_t const generation = source.load(std::memory_order_acquire);
  // The address of the counter is compared as well as its value, because another manager's counter
  // could happen to hold the same number.
  if (_fontObjectsGenerationSource != &source || _fontObjectsGeneration != generation) {
    // Fonts and facts are dropped together, since keepFontFacts derives the one from the other.
    // The outputPrepared marks go with them.
    _fontObjects.clear();
    _keptFonts.clear();
    ++_fontObjectsEpoch;
    _fontObjectsGenerationSource = &source;
    _fontObjectsGeneration = generation;
  }
  bool const kept = f >= 0 && f < kKeptFontObjects;
  // The slot itself must be tested too: the resize below leaves empty slots for lower numbers not
  // asked for yet. Storing font 7 first makes slots 0 to 6 empty.
  if (kept && size_t(f) < _fontObjects.size() && _fontObjects[size_t(f)]) {
    return _fontObjects[size_t(f)].get();
  }
  std::shared_ptr<TypesetFont> font = _typesetFontManager->fontWithTexIndex(f);
  // A missing font is not remembered, so a number that is bound later is found without clearing
  // anything.
  if (!font) {
    return nullptr;
  }
  if (!kept) {
    _fontObjectBeyond = std::move(font); // held until the next such number
    return _fontObjectBeyond.get();
  }
  if (size_t(f) >= _fontObjects.size()) {
    _fontObjects.resize(size_t(f) + 1);
  }
  // The font is stored before its facts are taken, so the reference passed on belongs to the
  // table.
  _fontObjects[size_t(f)] = std::move(font);
  keepFontFacts(f, *_fontObjects[size_t(f)]);
  return _fontObjects[size_t(f)].get();
}

// Indexes _keptFonts without a check, so f must already have an entry there. The mark is set first
// and stays set even when no font object is found, so the attempt counts as made either way.
void HXTexCore::prepareFontOutputSlowly(int32_t f) {
  _keptFonts[size_t(f)].outputPrepared = true;
  if (_typesetFontManager && size_t(f) < _fontObjects.size() && _fontObjects[size_t(f)]) {
    _typesetFontManager->prepareOutputOfFont(*_fontObjects[size_t(f)]);
  }
}

// Copies the answers that are asked for over and over, so that accessors such as
// hxtexGetRightBoundaryCharacter can do without the font object. The facts are a snapshot: they
// are taken when the font enters the table and renewed only after it has been cleared.
void HXTexCore::keepFontFacts(int32_t f, TypesetFont& font) {
  if (size_t(f) >= _keptFonts.size()) {
    _keptFonts.resize(size_t(f) + 1);
  }
  // This reference is taken after the resize, which may move the entries.
  KeptFont& kept = _keptFonts[size_t(f)];
  kept.metrics = font.characterMetricsTable();
  kept.rightBoundary = font.rightBoundaryCharacter();
  char32_t const boundary = static_cast<char32_t>(kept.rightBoundary);
  // The sign test must come first: a font without a boundary character answers a negative number,
  // and -1 cast to char32_t would be 0xFFFFFFFF. hxtexGetFalseRightBoundaryCharacter repeats the
  // same test for fonts without kept facts, so the two must agree.
  kept.rightBoundaryExists = kept.rightBoundary >= 0 && boundary >= font.firstCharacter() &&
                             boundary <= font.lastCharacter() && font.characterExists(boundary);
  kept.leftBoundary = font.hasLeftBoundary();
  kept.measuresWords = font.canHandleWordMetrics();
  // Set last, and only here, to tell a filled entry from one that the resize merely made room for.
  kept.kept = true;
}

// The font of f through fontObject; null (after the manager's own line) for an unbound number.
#define HXTEX_FONT_OR(accessor, fallback)                                                          \
  TypesetFont* const font = fontObject(f);                                                         \
  if (!font) {                                                                                     \
    reportMissingFont(accessor, f);                                                                \
    return fallback;                                                                               \
  }

// Declares font in the calling function and returns from that function when there is none. It
// therefore fits once into a function, and needs parameters or variables named f and c there.
#define HXTEX_FONT_CHAR_OR(accessor, fallback)                                                     \
  TypesetFont* const font = fontObject(f);                                                         \
  if (!font) {                                                                                     \
    reportMissingFont(accessor, f, c);                                                             \
    return fallback;                                                                               \
  }

// An unbound number gives nonChar() here, whereas the accessors for first and last character and
// for parameters give 0.
int32_t HXTexCore::hxtexGetDesignSize(int32_t f) {
  HXTEX_FONT_OR("hxtexGetDesignSize", nonChar());
  return static_cast<int32_t>(font->designSize());
}

// Answers from the kept facts when there are any and otherwise asks the font. Both ways turn a
// negative number, meaning no boundary character, into nonChar().
int32_t HXTexCore::hxtexGetRightBoundaryCharacter(int32_t f) {
  if (KeptFont const* kept = keptFont(f)) {
    return kept->rightBoundary < 0 ? nonChar() : kept->rightBoundary;
  }
  HXTEX_FONT_OR("hxtexGetRightBoundaryCharacter", nonChar());
  int32_t const boundary = font->rightBoundaryCharacter();
  return boundary < 0 ? nonChar() : boundary;
}

// Answers the boundary character only when the font has no real character at that code. With
// boundary 124, a font that contains character 124 gives nonChar() and one that lacks it gives
// 124.
int32_t HXTexCore::hxtexGetFalseRightBoundaryCharacter(int32_t f) {
  if (KeptFont const* kept = keptFont(f)) {
    return kept->rightBoundary < 0 || kept->rightBoundaryExists ? nonChar() : kept->rightBoundary;
  }
  HXTEX_FONT_OR("hxtexGetFalseRightBoundaryCharacter", nonChar());
  int32_t const boundary = font->rightBoundaryCharacter();
  if (boundary < 0) {
    return nonChar();
  }
  char32_t const c = static_cast<char32_t>(boundary);
  if (c >= font->firstCharacter() && c <= font->lastCharacter() && font->characterExists(c)) {
    return nonChar();
  }
  return boundary;
}

int32_t HXTexCore::hxtexGetFirstCharacter(int32_t f) {
  HXTEX_FONT_OR("hxtexGetFirstCharacter", 0);
  return static_cast<int32_t>(font->firstCharacter());
}

int32_t HXTexCore::hxtexGetLastCharacter(int32_t f) {
  HXTEX_FONT_OR("hxtexGetLastCharacter", 0);
  return static_cast<int32_t>(font->lastCharacter());
}

bool HXTexCore::hxtexHasLeftBoundary(int32_t f) {
  if (KeptFont const* kept = keptFont(f)) {
    return kept->leftBoundary;
  }
  HXTEX_FONT_OR("hxtexHasLeftBoundary", false);
  return font->hasLeftBoundary();
}

int32_t HXTexCore::hxtexGetNumberOfFontParameters(int32_t f) {
  HXTEX_FONT_OR("hxtexGetNumberOfFontParameters", 0);
  return static_cast<int32_t>(font->numberOfParameters());
}

// A negative n gives 0 without asking the font; the cast to unsigned would otherwise turn -1 into
// a huge index.
int32_t HXTexCore::hxtexGetFontParameter(int32_t f, int32_t n) {
  HXTEX_FONT_OR("hxtexGetFontParameter", 0);
  return n < 0 ? 0 : static_cast<int32_t>(font->getParameter(static_cast<uint64_t>(n)));
}

// False means that nothing was set: no font, a negative n, or a refusal by the font itself.
bool HXTexCore::hxtexSetFontParameter(int32_t f, int32_t n, int32_t value) {
  HXTEX_FONT_OR("hxtexSetFontParameter", false);
  return n >= 0 && font->setParameter(static_cast<uint64_t>(n), value);
}

bool HXTexCore::hxtexSetFontParameters(int32_t f, std::vector<int32_t> const& parameters) {
  HXTEX_FONT_OR("hxtexSetFontParameters", false);
  return font->setParameters(parameters.data(), parameters.size());
}

// On a missing font this method reports under the name hxtexGetCharacterTag, not its own; look for
// that name when tracing a message. The other methods ending in FromFont do likewise with their
// own counterparts.
int32_t HXTexCore::characterTagFromFont(int32_t f, char32_t c) {
  HXTEX_FONT_CHAR_OR("hxtexGetCharacterTag", 0);
  return static_cast<int32_t>(font->tagForCharacter(c));
}

int32_t HXTexCore::characterWidthFromFont(int32_t f, char32_t c) {
  HXTEX_FONT_CHAR_OR("hxtexGetCharacterWidth", 0);
  return static_cast<int32_t>(font->texMetricsForCharacter(c).width);
}

int32_t HXTexCore::hxtexGetCharacterHeight(int32_t f, char32_t c) {
  HXTEX_FONT_CHAR_OR("hxtexGetCharacterHeight", 0);
  return static_cast<int32_t>(font->texMetricsForCharacter(c).height);
}

int32_t HXTexCore::hxtexGetCharacterDepth(int32_t f, char32_t c) {
  HXTEX_FONT_CHAR_OR("hxtexGetCharacterDepth", 0);
  return static_cast<int32_t>(font->texMetricsForCharacter(c).depth);
}

int32_t HXTexCore::hxtexGetCharacterItalicCorrection(int32_t f, char32_t c) {
  HXTEX_FONT_CHAR_OR("hxtexGetCharacterItalicCorrection", 0);
  return static_cast<int32_t>(font->texMetricsForCharacter(c).italicCorrection);
}

bool HXTexCore::hxtexGetCharacterExists(int32_t f, char32_t c) {
  HXTEX_FONT_CHAR_OR("hxtexGetCharacterExists", false);
  return font->characterExists(c);
}

// The four recipe accessors each fetch the whole recipe and take one part of it. A 0 may be the
// fallback for a missing font or what the recipe holds, and only the error stream tells them
// apart.
int32_t HXTexCore::hxtexGetTopCharacter(int32_t f, char32_t c) {
  HXTEX_FONT_CHAR_OR("hxtexGetTopCharacter", 0);
  return static_cast<int32_t>(font->recipeForCharacter(c).top);
}

int32_t HXTexCore::hxtexGetMiddleCharacter(int32_t f, char32_t c) {
  HXTEX_FONT_CHAR_OR("hxtexGetMiddleCharacter", 0);
  return static_cast<int32_t>(font->recipeForCharacter(c).middle);
}

int32_t HXTexCore::hxtexGetBottomCharacter(int32_t f, char32_t c) {
  HXTEX_FONT_CHAR_OR("hxtexGetBottomCharacter", 0);
  return static_cast<int32_t>(font->recipeForCharacter(c).bottom);
}

int32_t HXTexCore::hxtexGetRepeatedCharacter(int32_t f, char32_t c) {
  HXTEX_FONT_CHAR_OR("hxtexGetRepeatedCharacter", 0);
  return static_cast<int32_t>(font->recipeForCharacter(c).repeated);
}

// The fallback is -1 because 0 is itself a valid character code.
int32_t HXTexCore::hxtexGetNextCharacter(int32_t f, char32_t c) {
  HXTEX_FONT_CHAR_OR("hxtexGetNextCharacter", -1);
  return static_cast<int32_t>(font->nextCharacterInList(c));
}

// Stricter than hxtexGetCharacterExists: the code must also lie within the font's first and last
// character. The range is tested first, so the font is not asked about codes outside it.
bool HXTexCore::fontHasCharacter(int32_t f, char32_t c) {
  HXTEX_FONT_CHAR_OR("fontHasCharacter", false);
  return c >= font->firstCharacter() && c <= font->lastCharacter() && font->characterExists(c);
}

// Same range test as fontHasCharacter, but asks for a glyph instead of the character's existence.
bool HXTexCore::fontHasGlyph(int32_t f, char32_t c) {
  HXTEX_FONT_CHAR_OR("fontHasGlyph", false);
  return c >= font->firstCharacter() && c <= font->lastCharacter() && font->characterHasGlyph(c);
}

void HXTexCore::characterDimensionsFromFont(int32_t f, char32_t c, int32_t& w, int32_t& h, int32_t& d) {
  // Zeroed before the macro, which may return early; the caller gets three defined values even
  // without a font.
  w = h = d = 0;
  // The function returns nothing, so void() stands in as the fallback to make the macro's return
  // statement valid.
  HXTEX_FONT_CHAR_OR("characterDimensions", void());
  TexCharacterMetrics const& metrics = font->texMetricsForCharacter(c);
  w = static_cast<int32_t>(metrics.width);
  h = static_cast<int32_t>(metrics.height);
  d = static_cast<int32_t>(metrics.depth);
}

bool HXTexCore::characterLoopHasCharacterFromFont(int32_t f, char32_t code, char32_t c) {
  HXTEX_FONT_CHAR_OR("characterLoopHasCharacter", false);
  // The range test looks at code and the existence test at c, so the two arguments are not
  // interchangeable. A missing font is reported with c.
  return code >= font->firstCharacter() && code <= font->lastCharacter() && font->characterExists(c);
}

LigKernInstruction HXTexCore::ligKernInstructionFromFont(int32_t f, char32_t c1, char32_t c2) {
  // HXTEX_FONT_CHAR_OR names the character c in its message, so the left one of the pair gets that
  // name here.
  char32_t const c = c1;
  HXTEX_FONT_CHAR_OR("ligKernInstructionForFontCharPair", LigKernInstruction());
  return font->ligKernInstructionForCharacterPair(c1, c2);
}

// The type has to be tested before the adjustment is read: a pair joined by a ligature gives 0
// here, just as a pair without any instruction of type Kern does.
int32_t HXTexCore::hxtexGetKerningForFollowingCharacter(int32_t f, char32_t c1, char32_t c2) {
  LigKernInstruction const instruction = ligKernInstructionForFontCharPair(f, c1, c2);
  return instruction.type() == LigKernInstruction::Kern
             ? static_cast<int32_t>(instruction.kerningAdjustment())
             : 0;
}

int32_t HXTexCore::hxtexGetLigatureSkip(int32_t f, char32_t c1, char32_t c2) {
  LigKernInstruction const instruction = ligKernInstructionForFontCharPair(f, c1, c2);
  return instruction.type() == LigKernInstruction::Ligature
             ? static_cast<int32_t>(instruction.ligatureSkip())
             : 0;
}

// Left and right mean the two characters of the pair: deleteThis concerns c1 and deleteNext
// concerns c2. Without a ligature both methods answer false.
bool HXTexCore::hxtexGetLigatureRemoveLeft(int32_t f, char32_t c1, char32_t c2) {
  LigKernInstruction const instruction = ligKernInstructionForFontCharPair(f, c1, c2);
  return instruction.type() == LigKernInstruction::Ligature && instruction.deleteThis();
}

bool HXTexCore::hxtexGetLigatureRemoveRight(int32_t f, char32_t c1, char32_t c2) {
  LigKernInstruction const instruction = ligKernInstructionForFontCharPair(f, c1, c2);
  return instruction.type() == LigKernInstruction::Ligature && instruction.deleteNext();
}

// Answers -1 when the pair forms no ligature, since a ligature may well be character 0; the skip
// and kerning accessors can use 0 because it means no change.
int32_t HXTexCore::hxtexGetLigatureForFollowingCharacter(int32_t f, char32_t c1, char32_t c2) {
  LigKernInstruction const instruction = ligKernInstructionForFontCharPair(f, c1, c2);
  return instruction.type() == LigKernInstruction::Ligature
             ? static_cast<int32_t>(instruction.ligatureCharacter())
             : -1;
}

#undef HXTEX_FONT_OR
#undef HXTEX_FONT_CHAR_OR

// Without kept facts this asks the manager directly and not fontObject, so it adds nothing to the
// table. The local shared pointer keeps the font alive for the question.
bool HXTexCore::shouldCollectWordsForFont(int32_t f) {
  if (KeptFont const* kept = keptFont(f)) {
    return kept->measuresWords;
  }
  std::shared_ptr<TypesetFont> const font =
      _typesetFontManager ? _typesetFontManager->fontWithTexIndex(f) : nullptr;
  if (!font) {
    hxc::cerr << "HXTexCore::shouldCollectWordsForFont: queried about a nonexistent font" << std::endl;
    return false;
  }
  return font->canHandleWordMetrics();
}

// --- Loading.

void HXTexCore::printFontLoadErrorStart(int32_t u, int32_t nom, int32_t aire, int32_t s) {
  print_err(BuiltinString{kStrFontSp});
  sprint_cs(u);
  print_char('=');
  if (_unicodeMode) {
    // xetex's: the whole specification, with what the file-name scanner took for its extension
    // ("[e.ttf]", "Font Name:+smcp"), in quotes when it holds a space. pdftex names the file
    // without its extension.
    int32_t const ext = st().cur_ext;
    // The pieces are joined as area, name, extension: "[e" and ".ttf]" become "[e.ttf]" again. A
    // cur_ext of 0 means that no extension was split off.
    hxc::String const whole = getStringPoolString(aire) + getStringPoolString(nom) +
                              (ext != 0 ? getStringPoolString(ext) : hxc::String());
    bool const quoted = whole.getStdString().find(' ') != std::string::npos;
    if (quoted) {
      print_char('"');
    }
    printString(whole);
    if (quoted) {
      print_char('"');
    }
  } else {
    print_file_name(nom, aire, builtin(BuiltinString{kStrEmpty}));
  }
  // s carries two kinds of size: from 0 up it is a length in scaled points, below 0 it is a
  // negated magnification. 655360 prints as 10.0 with its unit, -1200 prints as 1200 after the
  // "scaled" text, and -1000, the natural size, prints nothing.
  if (s >= 0) {
    print(BuiltinString{kStrSpAtSp});
    print_scaled(s);
    print(BuiltinString{kStrPt});
  } else if (s != -1000) {
    print(BuiltinString{kStrSpScaledSp});
    print_int(-s);
  }
}

// Answers the new font number, or null_font on any failure. The number counts as used only once
// font_ptr is advanced after a successful load, so a failed attempt leaves it free for the next
// one.
int32_t HXTexCore::readFontInfo(int32_t u, int32_t nom, int32_t aire, int32_t s) {
  ntexstate& state = st();
  // With the font table full nothing is looked up. This error is raised whatever
  // kSuppressFontNotFoundError says, because that parameter is read only after a failed load.
  if (state.font_ptr >= font_max) {
    printFontLoadErrorStart(u, nom, aire, s);
    print(BuiltinString{kStrNotLoadedNotEnoughRoomLeft});
    help4(BuiltinString{kStrIMAfraidIWonTBeAble}, BuiltinString{kStrBecauseMyMemoryForCharacterSizeDataIs},
          BuiltinString{kStrIfYouReReallyStuckAskAWizard}, BuiltinString{kStrOrMaybeTryIFontSameFontId});
    error();
    return null_font;
  }
  hxc::String name = getStringPoolString(nom);
  hxc::String const area = getStringPoolString(aire);
  if (area.length() > 0) {
    name = area.stringByAppendingPathComponent(name);
  }
  // A native font given by its file ("[path/font.otf]") needs the extension that the file-name
  // scanner split off; a metric file's ".tfm" is implied, as in TeX.
  hxc::String const extension = state.cur_ext != 0 ? getStringPoolString(state.cur_ext) : hxc::String();
  // A plain "cmr10.tfm" is passed on as "cmr10", while "[e" with ".ttf]" is passed on as
  // "[e.ttf]".
  if (extension.length() > 0 && !(extension == ".tfm")) {
    name = name + extension;
  }
  int32_t const f = state.font_ptr + 1;
  std::vector<TexFontRecord>& fonts = _state->fontStack;
  // The record must exist before the load succeeds and is filled in below. The vector only ever
  // grows here, to f + 1 entries at least.
  if (fonts.size() <= static_cast<size_t>(f)) {
    fonts.resize(static_cast<size_t>(f) + 1, TexFontRecord{});
  }
  if (loadFontAtIndex(name, f, s)) {
    state.font_ptr = f;
    TexFontRecord& record = fonts[static_cast<size_t>(f)];
    // Can be asked only now, because loadFontAtIndex has just bound f to the font.
    int32_t const design = hxtexGetDesignSize(f);
    record.font_dsize = design;
    // -1000 takes the design size, other negative values scale it, and the rest is the size
    // itself. A design size of 655360 with s = -1200 gives 655360 * 1200 / 1000 = 786432, which is
    // 12pt.
    record.font_size = s == -1000 ? design : s < 0 ? xn_over_d(design, -s, 1000) : s;
    record.font_glue = null;
    record.hyphen_char = default_hyphen_char();
    record.skew_char = default_skew_char();
    record.font_name = nom;
    record.font_area = aire;
    bool const native = _typesetFontManager && shouldCollectWordsForFont(f);
    // The mapping flag is set only together with the native flag; a metric font gets 0 even if its
    // specification asks for the mapping.
    record.native_flags = native ? kNativeFontFlag | (specificationMapsTeXText(name) ? kTeXTextMappingFlag : 0) : 0;
    // A metric font gets the empty string even when an extension was typed, since its ".tfm" is
    // implied.
    record.font_ext = native && state.cur_ext != 0 ? state.cur_ext : builtin(BuiltinString{kStrEmpty});
    return f;
  }
  // The pointer is null when the parameter has no slot, which counts as not suppressed. A nonzero
  // value skips TeX's error, though loadFontAtIndex has already written its own line to the error
  // stream.
  int32_t const* suppress = integerParameterNamed(hxc::String(kSuppressFontNotFoundError));
  if (suppress != nullptr && *suppress != 0) {
    return null_font;
  }
  printFontLoadErrorStart(u, nom, aire, s);
  if (_lastFontLoadFoundDamagedFile) {
    // A file that exists but cannot be used is told apart from one that is missing, as TeX does.
    printString(hxc::String(" not loadable: Bad metric (TFM) file"));
  } else if (_unicodeMode) {
    printString(hxc::String(" not loadable: Metric (TFM) file or installed font not found"));
  } else {
    print(BuiltinString{kStrNotLoadableMetricTFMFileNotFound});
  }
  help5(BuiltinString{kStrIWasnTAbleToReadTheSize}, BuiltinString{kStrSoIWillIgnoreTheFontSpecification},
        BuiltinString{kStrWizardsCanFixTFMFilesUsingTFtoPLPLtoTF},
        BuiltinString{kStrYouMightTryInsertingADifferentFontSpec},
        BuiltinString{kStrEGTypeIFontSameFontId});
  error();
  return null_font;
}

// Binds f to the font described by name and answers whether the manager can supply it. On failure
// it also notes why: either _lastFontLoadFoundDamagedFile is set, which readFontInfo uses to
// choose its message, or the metric file is recorded as missing.
bool HXTexCore::loadFontAtIndex(hxc::String const& name, int32_t f, int32_t s) {
  // Cleared on each attempt, so a damaged file met earlier cannot colour the message for a later
  // font that is simply missing.
  _lastFontLoadFoundDamagedFile = false;
  TypesetFontIdentifier identifier = parseFontIdentifier(name);
  if (identifier.fontName.length() == 0 || !_typesetFontManager) {
    return false;
  }
  // Only the bare name is caught: the number null_font itself may be bound to it, and so may a
  // font given with a path.
  if (f != null_font && identifier.fontPath.length() == 0 && identifier.fontName == "nullfont") {
    // The font manager's name for the null font; a document's \font=nullfont asks for a metric
    // file of that name, as in TeX, and there is none.
    if (_missingFileTracker) {
      _missingFileTracker->recordFailedSearchPath(name.stringByAppendingPathExtension("tfm"));
    }
    return false;
  }
  // s is passed on in the encoding that readFontInfo received, with negative values for
  // magnifications.
  identifier.size = s;
  // The binding comes before the check and is not undone when the check fails. As readFontInfo
  // then offers the same f again, the next \font replaces it.
  _typesetFontManager->setTexFontIdentifier(f, identifier);
  if (_typesetFontManager->fontWithIdentifier(identifier)) {
    return true;
  }
  std::cerr << "hxtexCreateFont: Failed to create font " << name.getStdString() << std::endl;
  hxc::String const metricFile = name.stringByAppendingPathExtension("tfm");
  // Reached only after the manager has refused the font, so a metric file that can be found must
  // be unusable. Fonts given by a path skip this lookup and are recorded as missing.
  if (_searchPaths && identifier.fontPath.length() == 0 &&
      _searchPaths->resolvePath(identifier.fontName.stringByAppendingPathExtension("tfm"), ESearchPathSet::Fonts)
          .second) {
    // Found but refused by the metric reader: cut short, inconsistent, or a lig/kern program
    // that loops. Nothing of it is used.
    _lastFontLoadFoundDamagedFile = true;
  } else if (_missingFileTracker) {
    _missingFileTracker->recordFailedSearchPath(metricFile);
  }
  return false;
}

} // namespace hxt
