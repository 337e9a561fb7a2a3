// Tests of hpack, vpackage, rebox and append_to_vlist on lists of glue, kerns and rules (no
// fonts needed): the double-precision glue ratio, the silent cases of the bad-box rules, the
// depth limit, rebox's two ways and the interline glue's boundary case. The reports' texts are
// compared with pdftex by the differential inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/tex/engine/InputTestSupport.h"
#include "tex/host/HXTexCore.h"

namespace hxt::test {
namespace {

class Packaging : public ::testing::Test {
protected:
  InputCore t;
  HXTexCore& c = *t.core;

  // Glue of the given width, stretch and shrink (normal orders) as a node.
  int32_t glue(int32_t w, int32_t plus, int32_t minus, int32_t order = normal) {
    int32_t const spec = c.new_spec(zero_glue);
    c.width(spec) = w;
    c.stretch(spec) = plus;
    c.shrink(spec) = minus;
    c.stretch_order(spec) = static_cast<quarterword>(order);
    int32_t const node = c.new_glue(spec);
    c.glue_ref_count(spec) = null;
    return node;
  }
  int32_t rule(int32_t w, int32_t h, int32_t d) {
    int32_t const r = c.new_rule();
    c.width(r) = w;
    c.height(r) = h;
    c.depth(r) = d;
    return r;
  }
};

TEST_F(Packaging, GlueRatioIsTheDoublePrecisionQuotient) {
  c.hbadness() = 10000;
  int32_t const box = c.hpack(glue(0, 3, 0), 1, HXTexCore::exactly);
  EXPECT_EQ(c.glue_sign(box), stretching);
  EXPECT_EQ(c.glue_set(box), 1.0 / 3.0);
  c.flush_node_list(box);
  // Single precision would print this ratio as 283.0628; pdftex prints 283.06279.
  int32_t const wide = c.hpack(glue(0, 196608, 0), 55652409, HXTexCore::exactly);
  EXPECT_EQ(std::lround(65536 * c.glue_set(wide)), 18550803);
  c.flush_node_list(wide);
}

TEST_F(Packaging, SilentCasesOfTheBadBoxRules) {
  struct Case {
    char const* what;
    int32_t list; // built below
    int32_t width;
    int32_t hbadness;
    int32_t hfuzz;
    int32_t badness;
    float set;
    int32_t sign;
  };
  std::string const before = t.log();
  Case const cases[] = {
      {"empty list, any width", null, 5 * 65536, -1, 0, 0, 0.0f, normal},
      {"infinite stretch", glue(0, 1, 0, fil), 5 * 65536, -1, 0, 0, 5.0f * 65536, stretching},
      {"overfull within hfuzz", glue(10 * 65536, 0, 65536), 8 * 65536, 100, 2 * 65536, 1000000, 1.0f, shrinking},
  };
  for (Case const& k : cases) {
    c.hbadness() = k.hbadness;
    c.hfuzz() = k.hfuzz;
    int32_t const box = c.hpack(k.list, k.width, HXTexCore::exactly);
    EXPECT_EQ(c.st().last_badness, k.badness) << k.what;
    EXPECT_EQ(c.glue_set(box), k.set) << k.what;
    EXPECT_EQ(c.glue_sign(box), k.sign) << k.what;
    c.flush_node_list(box);
  }
  EXPECT_EQ(t.log(), before) << "none of these is reported";
}

TEST_F(Packaging, DepthLimitMovesTheExcessIntoTheHeight) {
  // A rule 3pt deep under a limit of -2pt: depth 0, and 5pt more natural height.
  int32_t const box = c.vpackage(rule(65536, 65536, 3 * 65536), 0, HXTexCore::additional, -2 * 65536);
  EXPECT_EQ(c.depth(box), 0);
  EXPECT_EQ(c.height(box), 6 * 65536);
  c.flush_node_list(box);
  int32_t const free = c.vpack(rule(65536, 65536, 3 * 65536), 0, HXTexCore::additional);
  EXPECT_EQ(c.depth(free), 3 * 65536);
  c.flush_node_list(free);
}

TEST_F(Packaging, ReboxCentresBetweenInfiniteGlueOrKeepsTheBox) {
  c.hbadness() = 10000;
  int32_t const inner = c.hpack(rule(6 * 65536, 65536, 0), 0, HXTexCore::additional);
  int32_t const same = c.rebox(inner, 6 * 65536);
  EXPECT_EQ(same, inner);
  int32_t const empty = c.new_null_box();
  EXPECT_EQ(c.rebox(empty, 4 * 65536), empty);
  EXPECT_EQ(c.width(empty), 4 * 65536);
  // A new box around the old contents (it may sit in the freed box's node, reused at once).
  int32_t const wider = c.rebox(inner, 10 * 65536);
  EXPECT_EQ(c.width(wider), 10 * 65536);
  int32_t const first = c.list_ptr(wider);
  ASSERT_EQ(c.type(first), glue_node);
  EXPECT_EQ(c.glue_ptr(first), ss_glue);
  EXPECT_EQ(c.type(c.link(first)), rule_node);
  EXPECT_EQ(c.glue_ptr(c.link(c.link(first))), ss_glue);
  c.flush_node_list(wider);
  c.flush_node_list(empty);
}

TEST_F(Packaging, InterlineGlueAtTheLimitIsBaselineskip) {
  int32_t const spec = c.new_spec(zero_glue);
  c.width(spec) = 12 * 65536;
  c.glue_par(baseline_skip_code) = spec;
  c.line_skip_limit() = 3 * 65536;
  c.prev_depth() = 2 * 65536;
  c.append_to_vlist(rule(65536, 7 * 65536, 65536)); // d = 12 - 2 - 7 = 3: not below the limit
  int32_t const g = c.link(contrib_head);
  ASSERT_EQ(c.type(g), glue_node);
  EXPECT_EQ(c.subtype(g), baseline_skip_code + 1);
  EXPECT_EQ(c.width(c.glue_ptr(g)), 3 * 65536);
  EXPECT_EQ(c.prev_depth(), 65536);
  c.prev_depth() = ignore_depth;
  int32_t const tailBefore = c.tail();
  c.append_to_vlist(rule(65536, 65536, 0));
  EXPECT_EQ(c.link(tailBefore), c.tail()) << "no glue after \\prevdepth=-1000pt";
}

} // namespace
} // namespace hxt::test
