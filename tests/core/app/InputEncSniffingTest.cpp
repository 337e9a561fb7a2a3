// Sniffing the inputenc option of a document that did not decode.
#include <gtest/gtest.h>

#include "common/core/Data.h"
#include "core/app/InputEncSniffing.h"

namespace zd {
namespace {

// Feeds the raw bytes of each text to sniffInputEnc, which gives back the bracketed option text of
// the inputenc load as it stands, or an empty string when it finds none. A list stays unsplit
// (T1,latin9), a load behind a percent sign still counts (latin2), and a missing closing brace
// means no match.
TEST(InputEncSniffing, Table) {
  struct Case {
    std::string text;
    char const* option;
  };
  Case const cases[] = {
      {"\\documentclass{article}\n\\usepackage[latin1]{inputenc}\n\\begin{document}", "latin1"},
      {"\\documentclass{article}\\usepackage[utf8]{inputenc}", "utf8"},
      {"\\documentclass{article}\n\\usepackage[utf8x]{inputenc}\n", "utf8x"},
      {"\\documentclass{article}\n\\usepackage[T1]{fontenc}\n", ""},
      {"\\documentclass{article}\n%\\usepackage[latin2]{inputenc}\n", "latin2"},
      {"xx\\usepackage[T1,latin9]{inputenc}", "T1,latin9"},
      {"\\usepackage[abcdefghijklmnopqrstu]{inputenc}", ""}, // 21 bytes: beyond the window
      {"\\usepackage[abcdefghijklmnopqrst]{inputenc}", "abcdefghijklmnopqrst"},
      {"\\usepackage[]{inputenc}\\usepackage[latin1]{inputenc}", "latin1"},
      {"text before\\usepackage[]{inputenc}\\usepackage[latin1]{inputenc}", ""},
      {"\\usepackage[a\\usepackage[latin1]{inputenc}", "latin1"}, // the nearer opening wins
      {"", ""},
      {"no command at all", ""},
      {"\\usepackage[latin1]{inputenc", ""},
  };
  for (auto const& c : cases) {
    // A new reader for each row, so the position one text leaves behind cannot affect the next.
    hxc::DataReader reader;
    (void)reader.initWithData(std::make_shared<hxc::Data>(c.text.data(), c.text.size()));
    EXPECT_EQ(sniffInputEnc(reader).getStdString(), c.option) << c.text;
  }
}

// Names must match exactly: latin1 has an encoding, Latin1 has none. Since utf8 is expected at
// value 0, the number alone could not tell it from a refusal.
TEST(InputEncSniffing, OptionsMapToEncodings) {
  EXPECT_EQ(encodingForInputEncOption("latin1"), static_cast<hxc::Encoding>(9));
  EXPECT_EQ(encodingForInputEncOption("utf8"), static_cast<hxc::Encoding>(0));
  EXPECT_EQ(encodingForInputEncOption("ascii"), static_cast<hxc::Encoding>(5));
  EXPECT_EQ(encodingForInputEncOption("cp850"), static_cast<hxc::Encoding>(21));
  // The sniffer does report utf8x, so a name it finds need not have an encoding here.
  EXPECT_FALSE(encodingForInputEncOption("utf8x"));
  EXPECT_FALSE(encodingForInputEncOption("Latin1"));
  EXPECT_FALSE(encodingForInputEncOption(""));
}

} // namespace
} // namespace zd
