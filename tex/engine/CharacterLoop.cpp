// hxt::HXTexCore's character loop (the main loop of horizontal mode) and the interword spaces:
// characters of one word become char nodes, with ligatures and kerns asked of the font object
// one pair at a time, boundary characters and \noboundary honoured; a font that measures
// whole words collects the word into one native word node instead.
//
// Runs on the run thread. The loop never spins on a font: a lig/kern program that could cycle
// is refused when the font is loaded.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tex/engine/SurrogatePairs.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

// The steps of the loop, named after the published labels.
enum class Step {
  Move,         // main_loop_move
  MoveTest,     // main_loop_move+1: is lig_stack a character?
  MoveAppend,   // main_loop_move+2: check and append the character
  PlainRun,     // the common case from Lookahead to MoveAppend, after MoveAppend
  MoveLig,      // main_loop_move_lig
  Lookahead,    // main_loop_lookahead
  LookaheadRead, // main_loop_lookahead, the token read
  LookaheadHit, // main_loop_lookahead+1
  LigLoop,      // main_lig_loop
  LigPair,      // main_lig_loop+1, left character cur_l
  BoundaryPair, // main_lig_loop+1, the left boundary
  Wrapup,       // main_loop_wrapup
};

// Font parameters of the interword space.
constexpr int32_t kSpaceCode = 2;
constexpr int32_t kSpaceStretchCode = 3;
constexpr int32_t kSpaceShrinkCode = 4;
constexpr int32_t kExtraSpaceCode = 7;

bool isCharacterCommand(int32_t cmd) {
  return cmd == letter || cmd == other_char || cmd == char_given;
}

} // namespace

void HXTexCore::adjustSpaceFactor() {
  ntexstate& s = st();
  s.main_s = sf_code(s.cur_chr);
  if (s.main_s == 1000) {
    space_factor() = 1000;
  } else if (s.main_s < 1000) {
    if (s.main_s > 0) {
      space_factor() = s.main_s;
    }
  } else if (space_factor() < 1000) {
    space_factor() = 1000;
  } else {
    space_factor() = s.main_s;
  }
}

void HXTexCore::fix_language() {
  int32_t const l = language() <= 0 || language() > 255 ? 0 : language();
  if (l != clang()) {
    int32_t const p = new_whatsit(language_node, small_node_size);
    what_lang(p) = l;
    clang() = l;
    what_lhm(p) = static_cast<quarterword>(norm_min(left_hyphen_min()));
    what_rhm(p) = static_cast<quarterword>(norm_min(right_hyphen_min()));
  }
}

void HXTexCore::pack_lig(bool z) {
  ntexstate& s = st();
  s.main_p = new_ligature(s.main_f, s.cur_l, link(s.cur_q));
  if (s.lft_hit) {
    subtype(s.main_p) = 2;
    s.lft_hit = false;
  }
  if (z && s.lig_stack == null) {
    ++subtype(s.main_p);
    s.rt_hit = false;
  }
  link(s.cur_q) = s.main_p;
  tail() = s.main_p;
  s.ligature_present = false;
}

void HXTexCore::wrapup(bool rightHit, int32_t hyphenCode) {
  ntexstate& s = st();
  if (static_cast<uint32_t>(s.cur_l) >= static_cast<uint32_t>(nonChar())) {
    return;
  }
  if (link(s.cur_q) > null && character(tail()) == hyphenCode) {
    s.ins_disc = true;
  }
  if (s.ligature_present) {
    pack_lig(rightHit);
  }
  if (s.ins_disc) {
    s.ins_disc = false;
    if (mode() > 0) {
      tailAppend(new_disc());
    }
  }
}

bool HXTexCore::characterLoop() {
  ntexstate& s = st();
  splitSupplementaryCharacter();
  s.main_f = cur_font();
  int32_t const nonCharacter = nonChar();
  // What the loop asks of the font at every character, read once for the word: the kept metric
  // array (else, and for codes outside it, each question goes to the font object as before),
  // and the hyphen character as wrapup compares it (-1, which no character equals, without a
  // font record). The array is valid while the engine's font objects stay: whatever could
  // empty them (reading a token, expansion, a question that goes to the font object) is
  // followed by checkWordFacts. The entry of the left character is kept between the steps
  // that ask it.
  CharacterMetricsTable table;
  uint64_t tableEpoch = 0;
  int32_t hyphenCode = -1;
  char32_t leftCode = kInvalidCharacterCode;
  TexCharacterMetrics const* leftMetrics = nullptr;
  auto readWordFacts = [&] {
    KeptFont const* kept = keptFont(s.main_f);
    table = kept ? kept->metrics : CharacterMetricsTable{};
    tableEpoch = _fontObjectsEpoch;
    leftCode = kInvalidCharacterCode;
    TexFontRecord const* record = fontRecord(s.main_f);
    hyphenCode = record != nullptr ? static_cast<uint16_t>(record->hyphen_char) : -1;
    return kept;
  };
  auto checkWordFacts = [&] {
    if (tableEpoch != _fontObjectsEpoch) {
      readWordFacts();
    }
  };
  auto metricsOf = [&](char32_t c) -> TexCharacterMetrics const* {
    uint32_t const index = c - table.first; // unsigned: a code below the first wraps past count
    return index < table.count ? table.entries + index : nullptr;
  };
  auto leftMetricsOf = [&](char32_t c) -> TexCharacterMetrics const* {
    if (c != leftCode) {
      leftCode = c;
      leftMetrics = metricsOf(c);
    }
    return leftMetrics;
  };

  KeptFont const* kept = readWordFacts();
  prepareFontOutput(s.main_f);
  if (kept) {
    s.bchar = kept->rightBoundary < 0 ? nonCharacter : kept->rightBoundary;
    s.false_bchar = kept->rightBoundary < 0 || kept->rightBoundaryExists ? nonCharacter : kept->rightBoundary;
    if (kept->measuresWords) {
      collectNativeWord();
      return false;
    }
  } else {
    s.bchar = hxtexGetRightBoundaryCharacter(s.main_f);
    s.false_bchar = hxtexGetFalseRightBoundaryCharacter(s.main_f);
    if (shouldCollectWordsForFont(s.main_f)) {
      collectNativeWord();
      return false;
    }
  }
  bool const leftBoundary = kept != nullptr && kept->leftBoundary;
  adjustSpaceFactor();
  if (mode() > 0 && language() != clang()) {
    fix_language();
  }
  fast_get_avail(s.lig_stack);
  font(s.lig_stack) = static_cast<quarterword>(s.main_f);
  s.cur_l = s.cur_chr;
  character(s.lig_stack) = static_cast<uint16_t>(s.cur_l);
  s.cur_q = tail();

  Step step = Step::MoveAppend;
  if (s.cancel_boundary) {
    s.cancel_boundary = false;
  } else if (kept != nullptr ? leftBoundary : hxtexHasLeftBoundary(s.main_f)) {
    checkWordFacts();
    s.cur_r = s.cur_l;
    s.cur_l = nonCharacter;
    step = Step::BoundaryPair;
  }

  for (;;) {
    switch (step) {
    case Step::Move:
      if (s.lig_stack == null) {
        return false;
      }
      s.cur_q = tail();
      s.cur_l = character(s.lig_stack);
      step = Step::MoveTest;
      break;

    case Step::MoveTest:
      step = is_char_node(s.lig_stack) ? Step::MoveAppend : Step::MoveLig;
      break;

    case Step::MoveAppend: {
      char32_t const code = static_cast<char32_t>(s.cur_chr);
      char32_t const c = static_cast<char32_t>(s.cur_l);
      TexCharacterMetrics const* metrics = leftMetricsOf(c);
      bool present;
      if (metrics != nullptr) {
        present = code - table.first < table.count && metrics->exists; // the array spans the font's range
      } else {
        present = characterLoopHasCharacter(s.main_f, code, c);
        checkWordFacts();
      }
      if (!present) {
        char_warning(s.main_f, s.cur_chr);
        free_avail(s.lig_stack);
        s.lig_stack = null;
        return true;
      }
      link(tail()) = s.lig_stack;
      tail() = s.lig_stack;
      step = Step::PlainRun;
      break;
    }

    case Step::PlainRun: {
      // The run of a word's plain characters: each is a character token below 0x10000 whose
      // pair with the character before has no lig/kern step, nothing waits to be packed or
      // inserted, and both lie in the kept array. Such a character goes through Lookahead,
      // LookaheadHit, LigLoop (LigPair when the pair has no step), Wrapup, Move, MoveTest and
      // MoveAppend here, with the same state left behind; anything else leaves for the step that
      // handles it, with the state as that step expects it. The character just appended is tail
      // and lig_stack, the link of cur_q.
      step = Step::Lookahead;
      if (s.ligature_present || s.ins_disc) {
        break;
      }
      int32_t const falseBoundary = s.false_bchar;
      int32_t last = s.lig_stack;
      int32_t curL = s.cur_l;
      // The kept entry of curL, null when it has none (the steps ask the font object then).
      TexCharacterMetrics const* metrics = metricsOf(static_cast<char32_t>(curL));
      for (;;) {
        get_next();
        if (tableEpoch != _fontObjectsEpoch) {
          readWordFacts();
          metrics = metricsOf(static_cast<char32_t>(curL));
        }
        if (!isCharacterCommand(s.cur_cmd)) {
          step = Step::LookaheadRead;
          break;
        }
        int32_t const chr = s.cur_chr;
        if (chr >= kFirstSupplementaryCharacter) [[unlikely]] {
          // A \chardef beyond 0xFFFF, which LookaheadHit splits into its surrogate pair.
          step = Step::LookaheadHit;
          break;
        }
        if (sf_code(chr) == 1000) {
          s.main_s = 1000;
          space_factor() = 1000;
        } else {
          adjustSpaceFactor();
        }
        int32_t const next = get_avail();
        s.lig_stack = next;
        font(next) = static_cast<quarterword>(s.main_f);
        character(next) = static_cast<uint16_t>(chr);
        int32_t const right = chr == falseBoundary ? nonCharacter : chr;
        s.cur_r = right;
        if (metrics == nullptr) {
          step = Step::LigLoop;
          break;
        }
        if (metrics->tag == CharacterTag::LigKern && right != nonCharacter) {
          if (metrics->mayHaveStepFor(static_cast<char32_t>(right))) {
            step = Step::LigPair;
            break;
          }
          // LigPair's record of a pair without a step.
          s.mainPairLeft = curL;
          s.mainPairKern = 0;
          s.mainPairLigature = -1;
          s.mainPairSkip = 0;
        }
        // Wrapup's test; the link of cur_q is the last node, never null.
        if (static_cast<uint32_t>(curL) < static_cast<uint32_t>(nonCharacter) && character(last) == hyphenCode) {
          step = Step::Wrapup;
          break;
        }
        // Move: the new node is a one-word node, so MoveTest goes on to MoveAppend.
        s.cur_q = last;
        curL = character(next);
        s.cur_l = curL;
        metrics = metricsOf(static_cast<char32_t>(curL));
        if (metrics == nullptr || !(static_cast<char32_t>(chr) - table.first < table.count && metrics->exists)) {
          step = Step::MoveAppend;
          break;
        }
        link(last) = next;
        tail() = next;
        last = next;
      }
      break;
    }

    case Step::MoveLig: {
      s.main_p = lig_ptr(s.lig_stack);
      if (s.main_p > null) {
        tailAppend(s.main_p);
      }
      s.temp_ptr = s.lig_stack;
      s.lig_stack = link(s.temp_ptr);
      free_node(s.temp_ptr, small_node_size);
      s.ligature_present = true;
      if (s.lig_stack == null) {
        if (s.main_p > null) {
          step = Step::Lookahead;
          break;
        }
        s.cur_r = s.bchar;
      } else {
        s.cur_r = character(s.lig_stack);
      }
      step = Step::LigLoop;
      break;
    }

    case Step::Lookahead:
      get_next();
      [[fallthrough]];

    case Step::LookaheadRead:
      checkWordFacts();
      if (!isCharacterCommand(s.cur_cmd)) {
        x_token();
        if (!isCharacterCommand(s.cur_cmd)) {
          if (s.cur_cmd == char_num) {
            scan_usv_num();
            s.cur_chr = s.cur_val;
          } else {
            checkWordFacts(); // after expansion
            if (s.cur_cmd == no_boundary) {
              s.bchar = nonCharacter;
            }
            s.cur_r = s.bchar;
            s.lig_stack = null;
            step = Step::LigLoop;
            break;
          }
        }
        // Expansion ran between two characters of the word: read the facts anew.
        readWordFacts();
      }
      step = Step::LookaheadHit;
      break;

    case Step::LookaheadHit:
      splitSupplementaryCharacter();
      // adjustSpaceFactor's common case inline.
      if (sf_code(s.cur_chr) == 1000) {
        s.main_s = 1000;
        space_factor() = 1000;
      } else {
        adjustSpaceFactor();
      }
      fast_get_avail(s.lig_stack);
      font(s.lig_stack) = static_cast<quarterword>(s.main_f);
      s.cur_r = s.cur_chr;
      character(s.lig_stack) = static_cast<uint16_t>(s.cur_r);
      if (s.cur_r == s.false_bchar) {
        s.cur_r = nonCharacter;
      }
      step = Step::LigLoop;
      break;

    case Step::LigLoop: {
      char32_t const c = static_cast<char32_t>(s.cur_l);
      TexCharacterMetrics const* metrics = leftMetricsOf(c);
      int32_t tag;
      if (metrics != nullptr) {
        tag = static_cast<int32_t>(metrics->tag);
      } else {
        tag = hxtexGetCharacterTag(s.main_f, c);
        checkWordFacts();
      }
      step = tag != static_cast<int32_t>(CharacterTag::LigKern) || s.cur_r == nonCharacter ? Step::Wrapup
                                                                                           : Step::LigPair;
      break;
    }

    case Step::LigPair:
    case Step::BoundaryPair: {
      char32_t const left =
          step == Step::BoundaryPair ? kLeftBoundaryCharacterCode : static_cast<char32_t>(s.cur_l);
      char32_t const right = static_cast<char32_t>(s.cur_r);
      TexCharacterMetrics const* metrics = leftMetricsOf(left);
      LigKernInstruction instruction;
      if (metrics != nullptr) {
        // The program's first step for the right character (ligKernInstructionForFollowingChar
        // without the call).
        if (metrics->mayHaveStepFor(right)) {
          for (LigKernInstruction const& candidate : metrics->ligKernProgram) {
            if (candidate.followingChar() == right) {
              instruction = candidate;
              break;
            }
          }
        }
      } else {
        instruction = ligKernInstructionForFontCharPair(s.main_f, left, right);
        checkWordFacts();
      }
      s.mainPairLeft = step == Step::BoundaryPair ? -2 : s.cur_l;
      s.mainPairKern = 0;
      s.mainPairLigature = -1;
      s.mainPairSkip = 0;
      if (instruction.type() == LigKernInstruction::None) {
        // No instruction for the pair: the word goes on without a kern.
        step = Step::Wrapup;
        break;
      }
      if (instruction.type() == LigKernInstruction::Kern) {
        s.mainPairKern = static_cast<int32_t>(instruction.kerningAdjustment());
        wrapup(s.rt_hit, hyphenCode);
        tailAppend(new_kern(s.mainPairKern));
        step = Step::Move;
        break;
      }
      int32_t const ligature = static_cast<int32_t>(instruction.ligatureCharacter());
      s.mainPairLigature = ligature;
      s.mainPairSkip = static_cast<int32_t>(instruction.ligatureSkip());
      if (s.cur_l == nonCharacter) {
        s.lft_hit = true;
      } else if (s.lig_stack == null) {
        s.rt_hit = true;
      }
      s.mainPairStop = s.mainPairSkip > 0 ? 1 : 0;
      bool const removeLeft = instruction.deleteThis();
      bool const removeRight = instruction.deleteNext();
      if (removeLeft && removeRight) {
        // =: the pair becomes the ligature character.
        s.cur_l = ligature;
        s.ligature_present = true;
        step = s.lig_stack == null ? Step::Wrapup : Step::MoveTest;
        break;
      }
      if (removeLeft) {
        // =:| and =:|>
        s.cur_l = ligature;
        s.ligature_present = true;
      } else if (removeRight) {
        // |=: and |=:>
        s.cur_r = ligature;
        if (s.lig_stack == null) {
          s.lig_stack = new_lig_item(s.cur_r);
          s.bchar = nonCharacter;
        } else if (is_char_node(s.lig_stack)) {
          s.main_p = s.lig_stack;
          s.lig_stack = new_lig_item(s.cur_r);
          lig_ptr(s.lig_stack) = s.main_p;
        } else {
          character(s.lig_stack) = static_cast<uint16_t>(s.cur_r);
        }
      } else if (s.mainPairSkip > 0) {
        // |=:|> and |=:|>>
        wrapup(false, hyphenCode);
        s.cur_q = tail();
        s.cur_l = ligature;
        s.ligature_present = true;
        if (s.mainPairSkip == 1) {
          s.mainPairStop = 0;
        }
      } else {
        // |=:|
        s.cur_r = ligature;
        s.main_p = s.lig_stack;
        s.lig_stack = new_lig_item(s.cur_r);
        link(s.lig_stack) = s.main_p;
      }
      if (s.mainPairStop != 0) {
        step = Step::Wrapup;
      } else if (static_cast<uint32_t>(s.cur_l) < static_cast<uint32_t>(nonCharacter)) {
        step = Step::LigLoop;
      } else {
        step = Step::BoundaryPair;
      }
      break;
    }

    case Step::Wrapup:
      // wrapup does nothing for a character that leaves no ligature to pack and no
      // discretionary to insert: that case inline.
      if (static_cast<uint32_t>(s.cur_l) < static_cast<uint32_t>(nonCharacter) &&
          (s.ligature_present || s.ins_disc || (link(s.cur_q) > null && character(tail()) == hyphenCode))) {
        wrapup(s.rt_hit, hyphenCode);
      }
      step = Step::Move;
      break;
    }
  }
}

void HXTexCore::collectNativeWord() {
  ntexstate& s = st();
  // A change of \language inside a paragraph applies to native words as to characters, so that
  // the word is hyphenated in its own language.
  if (mode() > 0 && language() != clang()) {
    fix_language();
  }
  _stackedNativeChars.clear();
  _stackedNativeTyped.clear();
  // Whether the character came as a character token (not \char or a \chardef).
  auto typed = [&s] { return s.cur_cmd == letter || s.cur_cmd == other_char; };
  bool fromToken = typed();
  for (;;) {
    splitSupplementaryCharacter();
    adjustSpaceFactor();
    _stackedNativeChars.push_back(static_cast<char32_t>(s.cur_chr));
    _stackedNativeTyped.push_back(fromToken);
    get_next();
    if (isCharacterCommand(s.cur_cmd)) {
      fromToken = typed();
      continue;
    }
    x_token();
    if (isCharacterCommand(s.cur_cmd)) {
      fromToken = typed();
      continue;
    }
    if (s.cur_cmd == char_num) {
      scan_usv_num(); // its look-ahead may leave another command in cur_cmd
      s.cur_chr = s.cur_val;
      fromToken = false;
      continue;
    }
    break;
  }
  // A word that goes on after a command that made no node (\relax, an empty group) continues
  // the native word before it in the same font: it is one word to hyphenate and to shape. The
  // earlier part keeps its characters as they are (they were mapped already). The no-break text
  // of a discretionary stays as it is.
  int32_t const previous = tail();
  if (previous != head() && !is_char_node(previous) && type(previous) == whatsit_node &&
      subtype(previous) == native_word_node &&
      static_cast<uint16_t>(nativeWordNodeFontIndex(previous)) == static_cast<uint16_t>(s.main_f) &&
      static_cast<size_t>(static_cast<uint16_t>(nativeWordNodeStringLength(previous))) + _stackedNativeChars.size() <=
          static_cast<size_t>(kMaxNativeWordLength)) {
    int32_t q = head();
    int32_t replaced = 0; // the no-break nodes of a discretionary still ahead
    for (; link(q) != previous; q = link(q)) {
      int32_t const r = link(q);
      replaced = !is_char_node(r) && type(r) == disc_node ? replace_count(r) : std::max(0, replaced - 1);
    }
    if (replaced == 0) {
      size_t const before = static_cast<uint16_t>(nativeWordNodeStringLength(previous));
      for (size_t i = before; i > 0; --i) {
        _stackedNativeChars.insert(_stackedNativeChars.begin(),
                                   static_cast<char32_t>(nativeWordNodeChar(previous, i - 1)));
      }
      _stackedNativeTyped.insert(_stackedNativeTyped.begin(), before, false);
      link(q) = null;
      tail() = q;
      flush_node_list(previous);
    }
  }
  if (fontMapsTeXText(s.main_f)) {
    mapTeXText(_stackedNativeChars, _stackedNativeTyped);
  }
  // In a paragraph a line may break after the font's hyphen character and after an en or em
  // dash, as after a hyphen in a word of a TFM font: the word ends there and an empty
  // discretionary follows (the line breaker charges \exhyphenpenalty for it). Words in a
  // paragraph are then hyphenated from their patterns only between such breaks, and packaging
  // joins the pieces of a line again.
  bool const breaksAfterDashes = mode() == hmode;
  TexFontRecord const* record = fontRecord(s.main_f);
  int32_t const hyphenCharacter = record != nullptr ? record->hyphen_char : -1;
  auto breaksAfter = [&](char32_t c) {
    return breaksAfterDashes && (static_cast<int32_t>(c) == hyphenCharacter || c == 0x2013 || c == 0x2014);
  };
  // A node holds at most kMaxNativeWordLength characters: a longer word becomes several nodes.
  size_t const total = _stackedNativeChars.size();
  size_t at = 0;
  while (at < total) {
    size_t end = at;
    while (end < total && !breaksAfter(_stackedNativeChars[end])) {
      ++end;
    }
    bool const broken = end < total;
    end = std::min(end + (broken ? 1 : 0), at + static_cast<size_t>(kMaxNativeWordLength));
    size_t const n = end - at;
    int32_t const p = newNativeWordNode(s.main_f, n);
    for (size_t i = 0; i < n; ++i) {
      nativeWordNodeChar(p, i) = static_cast<int32_t>(_stackedNativeChars[at + i]);
    }
    nativeWordSetMetrics(p);
    tailAppend(p);
    at = end;
    if (breaksAfter(_stackedNativeChars[at - 1])) {
      tailAppend(new_disc());
    }
  }
  _stackedNativeChars.clear();
  _stackedNativeTyped.clear();
}

bool HXTexCore::fontMapsTeXText(int32_t f) {
  TexFontRecord const* record = fontRecord(f);
  return record != nullptr && (record->native_flags & kTeXTextMappingFlag) != 0;
}

bool HXTexCore::specificationMapsTeXText(hxc::String const& specification) {
  std::string const text = specification.getStdString();
  std::size_t const colon = text.find(':');
  if (colon == std::string::npos) {
    return false;
  }
  auto trim = [](std::string const& part) {
    std::size_t const start = part.find_first_not_of(" \t");
    std::size_t const end = part.find_last_not_of(" \t");
    return start == std::string::npos ? std::string() : part.substr(start, end - start + 1);
  };
  std::string const options = text.substr(colon + 1);
  for (std::size_t start = 0; start <= options.size();) {
    std::size_t end = options.find(';', start);
    end = end == std::string::npos ? options.size() : end;
    std::string const item = trim(options.substr(start, end - start));
    std::size_t const equals = item.find('=');
    if (item == "+tlig" || (equals != std::string::npos && trim(item.substr(0, equals)) == "mapping" &&
                            trim(item.substr(equals + 1)) == "tex-text")) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

void HXTexCore::mapTeXText(std::vector<char32_t>& word, std::vector<bool> const& typed) {
  std::size_t out = 0;
  std::size_t const n = word.size();
  // A character given by \char or a \chardef stands for itself and ends a sequence.
  auto at = [&](std::size_t i) -> char32_t { return i < n && typed[i] ? word[i] : 0; };
  for (std::size_t i = 0; i < n;) {
    char32_t const c = at(i);
    char32_t const next = at(i + 1);
    if (c == 0) {
      word[out++] = word[i++];
      continue;
    }
    char32_t mapped = c;
    std::size_t used = 1;
    if (c == '-' && next == '-') {
      bool const three = at(i + 2) == '-';
      mapped = three ? 0x2014 : 0x2013;
      used = three ? 3 : 2;
    } else if (c == '`') {
      mapped = next == '`' ? 0x201C : 0x2018;
      used = next == '`' ? 2 : 1;
    } else if (c == '\'') {
      mapped = next == '\'' ? 0x201D : 0x2019;
      used = next == '\'' ? 2 : 1;
    } else if (c == '"') {
      mapped = 0x201D;
    } else if ((c == '!' || c == '?') && next == '`') {
      mapped = c == '!' ? 0x00A1 : 0x00BF;
      used = 2;
    } else if ((c == ',' || c == '<' || c == '>') && next == c) {
      mapped = c == ',' ? 0x201E : c == '<' ? 0x00AB : 0x00BB;
      used = 2;
    }
    word[out++] = mapped;
    i += used;
  }
  word.resize(out);
}

// --- Spaces.

int32_t HXTexCore::fontGlue(int32_t f) {
  TexFontRecord* record = fontRecord(f);
  if (record == nullptr) {
    return zero_glue;
  }
  if (record->font_glue == null) {
    int32_t const g = new_spec(zero_glue);
    width(g) = hxtexGetFontParameter(f, kSpaceCode);
    stretch(g) = hxtexGetFontParameter(f, kSpaceStretchCode);
    shrink(g) = hxtexGetFontParameter(f, kSpaceShrinkCode);
    record->font_glue = g;
  }
  return record->font_glue;
}

void HXTexCore::append_normal_space() {
  int32_t p;
  if (glue_par(space_skip_code) == zero_glue) {
    p = new_glue(fontGlue(cur_font()));
  } else {
    p = new_param_glue(space_skip_code);
  }
  link(tail()) = p;
  tail() = p;
}

void HXTexCore::app_space() {
  int32_t q;
  if (space_factor() >= 2000 && glue_par(xspace_skip_code) != zero_glue) {
    q = new_param_glue(xspace_skip_code);
  } else {
    int32_t mainP = glue_par(space_skip_code) != zero_glue ? glue_par(space_skip_code) : fontGlue(cur_font());
    mainP = new_spec(mainP);
    if (space_factor() >= 2000) {
      width(mainP) += hxtexGetFontParameter(cur_font(), kExtraSpaceCode);
    }
    stretch(mainP) = xn_over_d(stretch(mainP), space_factor(), 1000);
    shrink(mainP) = xn_over_d(shrink(mainP), 1000, space_factor());
    q = new_glue(mainP);
    glue_ref_count(mainP) = null;
  }
  link(tail()) = q;
  tail() = q;
}

} // namespace hxt
