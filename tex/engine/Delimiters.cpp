// hxt::HXTexCore's delimiters and small math boxes: var_delimiter (the search through a
// delimiter's small and large variants and their charlists, and the building of extensible
// delimiters), char_box, height_plus_depth, stack_into_box, overbar and fraction_rule.
//
// Runs on the run thread. Every metric, charlist successor and extensible piece is asked of the
// font objects by font number and character code.
#include "tex/engine/CharlistWalk.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

int32_t HXTexCore::fraction_rule(int32_t t) {
  int32_t const p = new_rule();
  height(p) = t;
  depth(p) = 0;
  return p;
}

int32_t HXTexCore::overbar(int32_t b, int32_t k, int32_t t) {
  int32_t p = new_kern(k);
  link(p) = b;
  int32_t const q = fraction_rule(t);
  link(q) = p;
  p = new_kern(t);
  link(p) = q;
  return vpack(p, 0, additional);
}

int32_t HXTexCore::char_box(int32_t f, int32_t c) {
  char32_t const code = static_cast<char32_t>(c);
  int32_t const b = new_null_box();
  width(b) = hxtexGetCharacterWidth(f, code) + hxtexGetCharacterItalicCorrection(f, code);
  height(b) = hxtexGetCharacterHeight(f, code);
  depth(b) = hxtexGetCharacterDepth(f, code);
  int32_t const p = get_avail();
  character(p) = static_cast<uint16_t>(c);
  font(p) = static_cast<quarterword>(f);
  list_ptr(b) = p;
  return b;
}

int32_t HXTexCore::height_plus_depth(int32_t f, int32_t c) {
  char32_t const code = static_cast<char32_t>(c);
  return hxtexGetCharacterHeight(f, code) + hxtexGetCharacterDepth(f, code);
}

void HXTexCore::stack_into_box(int32_t b, int32_t f, int32_t c) {
  int32_t const p = char_box(f, c);
  link(p) = list_ptr(b);
  list_ptr(b) = p;
  height(b) = height(p);
}

int32_t HXTexCore::var_delimiter(int32_t d, int32_t s, int32_t v) {
  constexpr int32_t kExtensibleTag = 3;
  constexpr int32_t kCharlistTag = 2;
  int32_t f = null_font; // the best font so far
  int32_t c = 0;         // and its character
  int32_t w = 0;         // and its height plus depth
  bool found = false;    // an extensible character, or one at least v, was taken
  // The small variant first, then the large one; each in the font of the given size and then
  // in the fonts of the larger sizes, down to the text size.
  for (int attempt = 0; attempt < 2 && !found; ++attempt) {
    int32_t const z0 = attempt == 0 ? small_fam(d) : large_fam(d);
    int32_t const x = attempt == 0 ? small_char(d) : large_char(d);
    if (z0 == 0 && x == 0) {
      continue;
    }
    for (int32_t z = z0 + s; z >= z0 && !found; z -= 16) {
      int32_t const g = fam_fnt(z);
      if (g == null_font) {
        continue;
      }
      walkCharlist(x, [&](int32_t y) -> int32_t {
        char32_t const code = static_cast<char32_t>(y);
        if (!fontHasCharacter(g, code)) {
          return -1;
        }
        int32_t const tag = hxtexGetCharacterTag(g, code);
        if (tag == kExtensibleTag) {
          f = g;
          c = y;
          found = true;
          return -1;
        }
        int32_t const u = height_plus_depth(g, y);
        if (u > w) {
          f = g;
          c = y;
          w = u;
          if (u >= v) {
            found = true;
            return -1;
          }
        }
        return tag == kCharlistTag ? hxtexGetNextCharacter(g, code) : -1;
      });
    }
  }

  int32_t b;
  if (f == null_font) {
    b = new_null_box();
    width(b) = dimen_par(null_delimiter_space_code);
  } else if (hxtexGetCharacterTag(f, static_cast<char32_t>(c)) == kExtensibleTag) {
    // An extensible delimiter: bottom, repeated pieces, middle, repeated pieces, top, stacked
    // from the bottom up until the size reaches v.
    char32_t const code = static_cast<char32_t>(c);
    int32_t const top = static_cast<uint16_t>(hxtexGetTopCharacter(f, code));
    int32_t const mid = static_cast<uint16_t>(hxtexGetMiddleCharacter(f, code));
    int32_t const bot = static_cast<uint16_t>(hxtexGetBottomCharacter(f, code));
    int32_t const rep = static_cast<uint16_t>(hxtexGetRepeatedCharacter(f, code));
    b = new_null_box();
    type(b) = vlist_node;
    int32_t const u = height_plus_depth(f, rep);
    width(b) = hxtexGetCharacterWidth(f, static_cast<char32_t>(rep)) +
               hxtexGetCharacterItalicCorrection(f, static_cast<char32_t>(rep));
    w = 0;
    for (int32_t piece : {bot, mid, top}) {
      if (piece != 0) {
        w += height_plus_depth(f, piece);
      }
    }
    int32_t n = 0;
    if (u > 0) {
      while (w < v) {
        w += u;
        ++n;
        if (mid != 0) {
          w += u;
        }
      }
    }
    if (bot != 0) {
      stack_into_box(b, f, bot);
    }
    for (int32_t m = 1; m <= n; ++m) {
      stack_into_box(b, f, rep);
    }
    if (mid != 0) {
      stack_into_box(b, f, mid);
      for (int32_t m = 1; m <= n; ++m) {
        stack_into_box(b, f, rep);
      }
    }
    if (top != 0) {
      stack_into_box(b, f, top);
    }
    depth(b) = w - height(b);
  } else {
    b = char_box(f, c);
  }
  shift_amount(b) = half(height(b) - depth(b)) - axis_height(s);
  return b;
}

} // namespace hxt
