// hxt::HXTexCore's ship-out: a finished box becomes a page of the page-node document. The
// progress report "[\count0.\count1...]", the tracing of the shipped box, the refusal of a huge
// page, the first page's freezing of \mag, TeX--XeT's report of unmatched \beginL..\endR, the
// memory statistics and the live-typesetting stopping point after a shipped page.
//
// Runs on the run thread.
#include <ostream>

#include "common/core/Streams.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/fonts/TypesetFont.h"
#include "tex/fonts/TypesetFontManager.h"
#include "tex/host/HXTexConfig.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/MissingFileTracker.h"
#include "tex/host/TexUnits.h"
#include "tex/nodes/BoxCreator.h"

namespace hxt {

void HXTexCore::shipPage(int32_t p) {
  ntexstate& s = st();
  if (_pageLimit != 0 && s.total_pages >= static_cast<int32_t>(_pageLimit)) {
    stopRunPastPageLimit();
  }
  noteRunProgress();
  shipPageCore(p);
  if (eTeX_ex()) {
    // Check for LR anomalies at the end of the page.
    if (s.LR_problems > 0) {
      printLRProblems();
      print_char(')');
      print_ln();
    }
    if (s.LR_ptr != null || s.cur_dir != left_to_right) {
      confusion(BuiltinString{kStrLR3});
    }
  }
  if (tracing_output() <= 0) {
    print_char(']');
  }
  s.dead_cycles = 0;
  update_terminal();
  bool const showStatistics = s.statsMode && tracing_stats() > 1;
  if (showStatistics) {
    print_nl(BuiltinString{kStrMemoryUsageBefore});
    print_int(s.var_used);
    print_char('&');
    print_int(s.dyn_used);
    print(BuiltinString{kStrSemicolonAfterSp});
  }
  flush_node_list(p);
  if (showStatistics) {
    print_int(s.var_used);
    print_char('&');
    print_int(s.dyn_used);
    print(BuiltinString{kStrStillUntouched});
    print_int(s.hi_mem_min - kMemoryBeyondCapacity - s.lo_mem_max - 1); // of the run's capacity
    print_ln();
  }
  // A live run may wait for this page (the last shipped one when this one was refused).
  possibleStopPointReached(static_cast<uint64_t>(s.total_pages - 1), StoppingPoint::kPage);
}

void HXTexCore::shipPageCore(int32_t p) {
  ntexstate& s = st();
  if (tracing_output() > 0) {
    print_nl(BuiltinString{kStrEmpty});
    print_ln();
    print(BuiltinString{kStrCompletedBoxBeingShippedOut});
  }
  if (s.term_offset > max_print_line - 9) {
    print_ln();
  } else if (s.term_offset > 0 || s.file_offset > 0) {
    print_char(' ');
  }
  print_char('[');
  int32_t j = 9;
  while (count(j) == 0 && j > 0) {
    --j;
  }
  for (int32_t k = 0; k <= j; ++k) {
    print_int(count(k));
    if (k < j) {
      print_char('.');
    }
  }
  update_terminal();
  if (tracing_output() > 0) {
    print_char(']');
    begin_diagnostic();
    show_box(p);
    end_diagnostic(true);
  }

  // A page beyond 2^30 - 1 sp in either direction is refused. The sums are taken in 64 bits:
  // a page whose height and depth add up beyond 32 bits is huge, not small.
  int64_t const verticalExtent = int64_t{height(p)} + depth(p) + v_offset();
  int64_t const horizontalExtent = int64_t{width(p)} + h_offset();
  if (height(p) > max_dimen || depth(p) > max_dimen || verticalExtent > max_dimen ||
      horizontalExtent > max_dimen) {
    print_err(BuiltinString{kStrHugePageCannotBeShippedOut});
    help2(BuiltinString{kStrThePageJustCreatedIsMoreThan18},
          BuiltinString{kStrMoreThan18FeetWideSoISuspect});
    error();
    if (tracing_output() <= 0) {
      begin_diagnostic();
      print_nl(BuiltinString{kStrTheFollowingBoxHasBeenDeleted});
      show_box(p);
      end_diagnostic(true);
    }
    return;
  }
  if (verticalExtent > s.max_v) {
    s.max_v = static_cast<int32_t>(verticalExtent);
  }
  if (horizontalExtent > s.max_h) {
    s.max_h = static_cast<int32_t>(horizontalExtent);
  }

  s.dvi_h = 0;
  s.dvi_v = 0;
  s.cur_h = h_offset();
  if (s.total_pages == 0) {
    // What TeX does for its DVI preamble: the output's name is settled, \mag is frozen, and
    // the preamble's comment is made in the pool and dropped again (no file records it).
    pack_job_name(BuiltinString{kStrDviExtension});
    prepare_mag();
    int32_t const oldSetting = s.selector;
    s.selector = new_string;
    print(BuiltinString{kStrTeXOutput});
    print_int(year());
    print_char('.');
    print_two(month());
    print_char('.');
    print_two(day());
    print_char(':');
    print_two(time_par() / 60);
    print_two(time_par() % 60);
    s.selector = oldSetting;
    hxtexSetMagnification(mag());
    pool_ptr() = stringStartPointer(str_ptr());
  }

  if (_boxCreator) {
    _boxCreator->startPage();
    applyPageSizeParameters();
  }
  s.cur_v = shipSum(int64_t{height(p)} + v_offset());
  s.temp_ptr = p;
  if (type(p) == vlist_node) {
    vlist_out();
  } else {
    hlist_out();
  }
  closeSpecialTransforms();
  if (_boxCreator) {
    _boxCreator->endPage();
  }
  ++s.total_pages;
}

void HXTexCore::applyPageSizeParameters() {
  // pdftex's page: \pdfpagewidth and \pdfpageheight when set (not zero), each in place of the
  // media box's side; a papersize special on the page still has the last word.
  int32_t const* const width = dimensionNamed(hxc::String(kPageWidthDimension));
  int32_t const* const height = dimensionNamed(hxc::String(kPageHeightDimension));
  bool const setWidth = width != nullptr && *width > 0;
  bool const setHeight = height != nullptr && *height > 0;
  if (!setWidth && !setHeight) {
    return;
  }
  hxc::Size size = _boxCreator->mediaBox().size;
  if (setWidth) {
    size.width = pdfFromDvi(*width);
  }
  if (setHeight) {
    size.height = pdfFromDvi(*height);
  }
  _boxCreator->setCurrentPageSize(size);
}

void HXTexCore::writeCharacterNodeToOutput(char32_t c, int32_t f) {
  if (!_boxCreator) {
    return;
  }
  // The font kept by number for the metric questions (fontObject), without the manager's mutex
  // for every character; fontObject keeps its answer in _fontObjects, or in _fontObjectBeyond
  // for a number beyond those.
  if (fontObject(f) == nullptr) {
    hxc::cerr << "HXTexCore::writeCharacterNodeToOutput: Font is nullptr" << std::endl;
    return;
  }
  std::shared_ptr<TypesetFont> const& font =
      f >= 0 && f < kKeptFontObjects ? _fontObjects[size_t(f)] : _fontObjectBeyond;
  for (hxc::String const& path : _boxCreator->addCharacter(c, font, *_typesetFontManager)) {
    if (_missingFileTracker) {
      _missingFileTracker->recordFailedSearchPath(path);
    }
  }
  stopOnVirtualFontsTooDeep();
}

void HXTexCore::stopOnVirtualFontsTooDeep() {
  if (_boxCreator->takeVirtualFontsTooDeep()) {
    // pdftex's stop for a virtual font that (through others, or itself) calls itself.
    overflow(std::string_view("max level recursion of virtual fonts"), TypesetFontManager::kMaxVirtualFontDepth);
  }
  std::vector<MissingVirtualCharacter> const missing = _boxCreator->takeMissingVirtualCharacters();
  for (MissingVirtualCharacter const& character : missing) {
    reportMissingVirtualCharacter(character);
  }
}

void HXTexCore::reportMissingVirtualCharacter(MissingVirtualCharacter const& character) {
  // pdftex loads a font a virtual font names when it first sets one of its characters, as a font
  // of no control sequence; one that cannot be loaded is TeX's error once, and the null font in
  // its place, whose characters are missing.
  std::string const key = character.fontName.getStdString() + "@" + std::to_string(character.size);
  if (_reportedMissingVirtualFonts.insert(key).second) {
    print_err(BuiltinString{kStrFontSp});
    sprint_cs(null_cs);
    print_char('=');
    printString(character.fontName);
    print(BuiltinString{kStrSpAtSp});
    print_scaled(static_cast<int32_t>(character.size));
    print(BuiltinString{kStrPt});
    print(BuiltinString{kStrNotLoadableMetricTFMFileNotFound});
    help5(BuiltinString{kStrIWasnTAbleToReadTheSize}, BuiltinString{kStrSoIWillIgnoreTheFontSpecification},
          BuiltinString{kStrWizardsCanFixTFMFilesUsingTFtoPLPLtoTF},
          BuiltinString{kStrYouMightTryInsertingADifferentFontSpec}, BuiltinString{kStrEGTypeIFontSameFontId});
    error();
  }
  char_warning(null_font, static_cast<int32_t>(character.code));
}

void HXTexCore::writeCharacterNodesToOutput(char32_t const* characters, std::size_t count, int32_t f) {
  if (!_boxCreator || count == 0) {
    return;
  }
  if (fontObject(f) == nullptr) {
    for (std::size_t index = 0; index < count; ++index) {
      writeCharacterNodeToOutput(characters[index], f);
    }
    return;
  }
  std::shared_ptr<TypesetFont> const& font =
      f >= 0 && f < kKeptFontObjects ? _fontObjects[size_t(f)] : _fontObjectBeyond;
  if (_boxCreator->addKnownCharacterRun(characters, count, font.get(), *_typesetFontManager,
                                        _typesetFontManager->fontNumberGeneration().load(std::memory_order_acquire))) {
    return;
  }
  for (hxc::String const& path : _boxCreator->addCharacterRun(characters, count, font, *_typesetFontManager)) {
    if (_missingFileTracker) {
      _missingFileTracker->recordFailedSearchPath(path);
    }
  }
  stopOnVirtualFontsTooDeep();
}

void HXTexCore::prepare_mag() {
  ntexstate& s = st();
  if (s.mag_set > 0 && mag() != s.mag_set) {
    print_err(BuiltinString{kStrIncompatibleMagnification});
    print_int(mag());
    print(BuiltinString{kStrCloseParenSemicolon});
    print_nl(BuiltinString{kStrThePreviousValueWillBeRetained});
    help2(BuiltinString{kStrICanHandleOnlyOneMagnificationRatioPer},
          BuiltinString{kStrRevertedToTheMagnificationYouUsedEarlierOn});
    int_error(s.mag_set);
    geq_word_define(int_base + mag_code, s.mag_set);
  }
  if (mag() <= 0 || mag() > 32768) {
    print_err(BuiltinString{kStrIllegalMagnificationHasBeenChangedTo1000});
    help1(BuiltinString{kStrTheMagnificationRatioMustBeBetween1And});
    int_error(mag());
    geq_word_define(int_base + mag_code, 1000);
  }
  s.mag_set = mag();
}

} // namespace hxt
