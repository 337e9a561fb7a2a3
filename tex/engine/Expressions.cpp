// hxt::HXTexCore's expressions: \numexpr, \dimexpr, \glueexpr and \muexpr. Multiplication and
// division bind tighter than addition and subtraction, all four associate to the left, a
// multiplication followed by a division is one scaling whose product is not truncated, and
// every division rounds to the nearest integer with halves away from zero. Parentheses nest
// through a stack of four-word nodes in main memory, so the depth is bounded only by memory.
//
// Runs on the run thread only.
#include "tex/engine/ExpansionDepth.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

constexpr int32_t kInfinity = 017777777777; // 2^31 - 1, the largest integer value
constexpr int32_t kMaxDimen = 07777777777;  // 2^30 - 1, the largest dimension

} // namespace

void HXTexCore::normalizeGlue(int32_t g) {
  if (stretch(g) == 0) {
    stretch_order(g) = normal;
  }
  if (shrink(g) == 0) {
    shrink_order(g) = normal;
  }
}

int32_t HXTexCore::scanExpressionFactor(int32_t level) {
  switch (level) {
  case int_val:
    scan_int();
    break;
  case dimen_val:
    scan_normal_dimen();
    break;
  default:
    scan_glue(level);
    break;
  }
  return st().cur_val;
}

int32_t HXTexCore::checkExpressionFactor(int32_t f, int32_t l, int32_t s) {
  ntexstate& state = st();
  if (l == int_val || s > expr_sub) {
    // Only -2^31 lies outside +-(2^31 - 1).
    if (f == INT32_MIN) {
      state.arith_error = true;
      return 0;
    }
  } else if (l == dimen_val) {
    if (abs(f) > kMaxDimen) {
      state.arith_error = true;
      return 0;
    }
  } else if (abs(width(f)) > kMaxDimen || abs(stretch(f)) > kMaxDimen ||
             abs(shrink(f)) > kMaxDimen) {
    state.arith_error = true;
    delete_glue_ref(f);
    return new_spec(zero_glue);
  }
  return f;
}

int32_t HXTexCore::applyExpressionTerm(int32_t t, int32_t f, int32_t n, int32_t l, int32_t s) {
  switch (s) {
  case expr_mult:
    if (l == int_val) {
      return mult_integers(t, f);
    }
    if (l == dimen_val) {
      return nx_plus_y(t, f, 0);
    }
    width(t) = nx_plus_y(width(t), f, 0);
    stretch(t) = nx_plus_y(stretch(t), f, 0);
    shrink(t) = nx_plus_y(shrink(t), f, 0);
    return t;
  case expr_div:
    if (l < glue_val) {
      return quotient(t, f);
    }
    width(t) = quotient(width(t), f);
    stretch(t) = quotient(stretch(t), f);
    shrink(t) = quotient(shrink(t), f);
    return t;
  case expr_scale:
    if (l == int_val) {
      return fract(t, n, f, kInfinity);
    }
    if (l == dimen_val) {
      return fract(t, n, f, kMaxDimen);
    }
    width(t) = fract(width(t), n, f, kMaxDimen);
    stretch(t) = fract(stretch(t), n, f, kMaxDimen);
    shrink(t) = fract(shrink(t), n, f, kMaxDimen);
    return t;
  default:
    return t;
  }
}

int32_t HXTexCore::addExpressionTerm(int32_t e, int32_t t, int32_t l, int32_t r) {
  bool const negative = r == expr_sub;
  if (l == int_val) {
    return add_or_sub(e, t, kInfinity, negative);
  }
  if (l == dimen_val) {
    return add_or_sub(e, t, kMaxDimen, negative);
  }
  width(e) = add_or_sub(width(e), width(t), kMaxDimen, negative);
  // Stretch and shrink of different orders are not added: the higher order wins.
  if (stretch_order(e) == stretch_order(t)) {
    stretch(e) = add_or_sub(stretch(e), stretch(t), kMaxDimen, negative);
  } else if (stretch_order(e) < stretch_order(t) && stretch(t) != 0) {
    stretch(e) = stretch(t);
    stretch_order(e) = stretch_order(t);
  }
  if (shrink_order(e) == shrink_order(t)) {
    shrink(e) = add_or_sub(shrink(e), shrink(t), kMaxDimen, negative);
  } else if (shrink_order(e) < shrink_order(t) && shrink(t) != 0) {
    shrink(e) = shrink(t);
    shrink_order(e) = shrink_order(t);
  }
  delete_glue_ref(t);
  normalizeGlue(e);
  return e;
}

void HXTexCore::scan_expr() {
  ExpansionLevel const level(*this);
  ntexstate& state = st();
  int32_t l = state.cur_val_level;
  bool const a = state.arith_error;
  bool b = false;
  int32_t p = null; // the expression stack
  int32_t r = expr_none;
  int32_t e = 0;
  int32_t s = expr_none;
  int32_t t = 0;
  int32_t n = 0;
  int32_t f = 0;
  int32_t o = 0;

  enum class Step { restart, cont, found };
  Step step = Step::restart;
  for (;;) {
    if (step == Step::restart) {
      r = expr_none;
      e = 0;
      s = expr_none;
      t = 0;
      n = 0;
      step = Step::cont;
    }
    if (step == Step::cont) {
      o = s == expr_none ? l : int_val;
      do {
        get_x_token();
      } while (state.cur_cmd == spacer);
      if (state.cur_tok == other_token + '(') {
        int32_t const q = get_node(expr_node_size);
        link(q) = p;
        type(q) = static_cast<quarterword>(l);
        subtype(q) = static_cast<quarterword>(4 * s + r);
        mem(q + 1).cint = e;
        mem(q + 2).cint = t;
        mem(q + 3).cint = n;
        p = q;
        l = o;
        step = Step::restart;
        continue;
      }
      back_input();
      f = scanExpressionFactor(o);
    }
    // found: the operator (or the end) after the factor.
    do {
      get_x_token();
    } while (state.cur_cmd == spacer);
    if (state.cur_tok == other_token + '+') {
      o = expr_add;
    } else if (state.cur_tok == other_token + '-') {
      o = expr_sub;
    } else if (state.cur_tok == other_token + '*') {
      o = expr_mult;
    } else if (state.cur_tok == other_token + '/') {
      o = expr_div;
    } else {
      o = expr_none;
      if (p == null) {
        if (state.cur_cmd != relax) {
          back_input();
        }
      } else if (state.cur_tok != other_token + ')') {
        print_err(BuiltinString{kStrMissingInsertedForExpression});
        help1(BuiltinString{kStrExpectingOperator});
        back_error();
      }
    }

    state.arith_error = b;
    f = checkExpressionFactor(f, l, s);

    // The term so far.
    if (s == expr_none) {
      if (l >= glue_val && o != expr_none) {
        t = new_spec(f);
        delete_glue_ref(f);
        normalizeGlue(t);
      } else {
        t = f;
      }
    } else if (s == expr_mult && o == expr_div) {
      n = f;
      o = expr_scale;
    } else {
      t = applyExpressionTerm(t, f, n, l, s);
    }

    // The expression so far.
    if (o > expr_sub) {
      s = o;
    } else {
      s = expr_none;
      e = r == expr_none ? t : addExpressionTerm(e, t, l, r);
      r = o;
    }
    b = state.arith_error;
    if (o != expr_none) {
      step = Step::cont;
      continue;
    }
    if (p == null) {
      break;
    }
    // A parenthesis closes: its value is the factor of the enclosing expression.
    f = e;
    int32_t const q = p;
    e = mem(q + 1).cint;
    t = mem(q + 2).cint;
    n = mem(q + 3).cint;
    s = subtype(q) / 4;
    r = subtype(q) % 4;
    l = type(q);
    p = link(q);
    free_node(q, expr_node_size);
    // Straight on to found: the token after the parenthesis decides the next operator.
    step = Step::found;
  }

  if (b) {
    print_err(BuiltinString{kStrArithmeticOverflow});
    help2(BuiltinString{kStrICanTEvaluateThisExpression},
          BuiltinString{kStrSinceTheResultIsOutOfRange});
    error();
    if (l >= glue_val) {
      delete_glue_ref(e);
      e = zero_glue;
      add_glue_ref(e);
    } else {
      e = 0;
    }
  }
  state.arith_error = a;
  state.cur_val = e;
  state.cur_val_level = l;
}

} // namespace hxt
