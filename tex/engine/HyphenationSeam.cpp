// Where the paragraph builder's hyphenating passes meet the hyphenation procedures. Until the
// word finder, the patterns and the exception table are in place, a hyphenating pass finds
// nothing to hyphenate, as TeX does with no patterns loaded: these keep the language state and
// leave the paragraph as it stands. The hyphenation code replaces this file.
//
// Runs on the run thread, inside line_break.
#include "tex/host/HXTexCore.h"

namespace hxt {

void HXTexCore::prepareHyphenatingPass() {
  st().hyph_index = 0;
}

void HXTexCore::updateLanguageParameters(int32_t p) {
  ntexstate& s = st();
  s.cur_lang = what_lang(p);
  s.l_hyf = what_lhm(p);
  s.r_hyf = what_rhm(p);
  s.hyph_index = 0;
}

void HXTexCore::hyphenateFollowingWord() {}

} // namespace hxt
