// Tests of \scantokens's pseudo files that pdfTeX cannot check: Unicode-mode codes above
// 32767 kept through the 16-bit line store, a line too long for the buffer, and the memory of
// pseudo files left unread. The differential inputs 22 and 23 compare the rest with pdfTeX.
#include <gtest/gtest.h>

#include <string>

#include "tests/tex/engine/EngineRunSupport.h"

namespace hxt::test {
namespace {

constexpr char const* kPseudoFilesPrologue = "\\catcode`\\{=1 \\catcode`\\}=2 \\catcode`\\#=6 ";

TEST(PseudoFiles, UnicodeCodesAboveThe16BitSignComeBackUnchanged) {
  EngineRunner runner(true);
  ASSERT_EQ(runner.setupError, nullptr);
  // U+AC00 (44032) and U+FFFD: both have the top bit of a 16-bit code set.
  EngineRunner::Outcome const outcome = runner.run(
      std::string(kPseudoFilesPrologue) +
      "\\endlinechar=-1 \\everyeof{\\noexpand}\n"
      "\\edef\\x{\\scantokens{\xEA\xB0\x80\xEF\xBF\xBD}}\\edef\\y{\xEA\xB0\x80\xEF\xBF\xBD}\n"
      "\\ifx\\x\\y\\message{same}\\else\\message{different}\\fi\n"
      "\\count1=\\expandafter`\\x\\relax\\showthe\\count1\n\\end\n");
  EXPECT_NE(outcome.log.find("same"), std::string::npos) << outcome.log;
  EXPECT_NE(outcome.log.find("> 44032."), std::string::npos) << outcome.log;
}

TEST(PseudoFiles, ALineLongerThanTheBufferOverflowsIt) {
  // 10 * 2^15 = 327680 characters on one line.
  std::string input = std::string(kPseudoFilesPrologue) + "\\def\\a{xxxxxxxxxx}";
  for (int i = 0; i < 15; ++i) {
    input += "\\edef\\a{\\a\\a}";
  }
  input += "\n\\scantokens\\expandafter{\\a}\n\\end\n";
  EngineRunner::Outcome const outcome = runInitexJob(input);
  EXPECT_NE(outcome.log.find("! TeX capacity exceeded, sorry [buffer size=200000]."),
            std::string::npos)
      << outcome.log.substr(0, 2000);
  EXPECT_NE(outcome.result->resultCode, 0);
}

// A pseudo file left by \endinput after its first line gives back every line node it still
// held, and its stack node.
TEST(PseudoFiles, UnreadLinesAreGivenBack) {
  EngineRunner runner;
  ASSERT_EQ(runner.setupError, nullptr);
  std::string const once = std::string(kPseudoFilesPrologue) +
                           "\\newlinechar=`\\| \\scantokens{\\endinput|a|bb|ccccccccc}\n\\end\n";
  std::string many = std::string(kPseudoFilesPrologue) + "\\newlinechar=`\\|\n";
  for (int i = 0; i < 50; ++i) {
    many += "\\scantokens{\\endinput|a|bb|ccccccccc}\n";
  }
  many += "\\end\n";
  (void)runner.run(once);
  int32_t const variable = runner.core->st().var_used;
  int32_t const single = runner.core->st().dyn_used;
  (void)runner.run(many);
  EXPECT_EQ(runner.core->st().var_used, variable);
  EXPECT_EQ(runner.core->st().dyn_used, single);
  EXPECT_EQ(runner.core->st().pseudo_files, null);
}

} // namespace
} // namespace hxt::test
