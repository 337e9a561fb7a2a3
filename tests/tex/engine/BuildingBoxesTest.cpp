// Tests of box registers above 255 (e-TeX's sparse elements): fetching a register never set
// creates nothing, \box leaves no element behind once nothing refers to it, and \copy keeps it.
// The displays and errors of the box commands are compared with pdftex by the differential
// inputs.
#include <gtest/gtest.h>

#include <string>

#include "tests/tex/engine/EngineRunSupport.h"

namespace hxt::test {
namespace {

TEST(BuildingBoxes, SparseBoxRegistersComeAndGoWithTheirBoxes) {
  struct Case {
    char const* what;
    char const* input;
    bool elementLeft;
  } const cases[] = {
      {"\\box of a register never set", "\\setbox1\\hbox{\\box300}", false},
      {"\\copy of a register never set", "\\setbox1\\hbox{\\copy300 \\unhcopy301}", false},
      {"a register set", "\\setbox300\\hbox{}", true},
      {"a register set, then taken", "\\setbox300\\hbox{}\\setbox1\\hbox{\\box300}", false},
      {"a register set, then copied", "\\setbox300\\hbox{}\\setbox1\\hbox{\\copy300}", true},
      {"a register set, then unboxed", "\\setbox300\\hbox{}\\setbox1\\hbox{\\unhbox300}", false},
      {"set in a group that ends", "\\begingroup\\setbox300\\hbox{}\\endgroup", false},
  };
  for (Case const& c : cases) {
    EngineRunner runner;
    std::string const input = std::string("\\catcode`\\{=1 \\catcode`\\}=2 ") + c.input + "\\end";
    EngineRunner::Outcome const outcome = runner.run(input);
    EXPECT_EQ(outcome.result->resultCode, 0) << c.what << "\n" << outcome.log;
    HXTexCore& core = *runner.core;
    core.find_sa_element(box_val, 300, false);
    EXPECT_EQ(core.st().cur_ptr != null, c.elementLeft) << c.what;
  }
}

} // namespace
} // namespace hxt::test
