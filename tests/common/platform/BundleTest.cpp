// Tests of the bundle stand-in: its paths and the information dictionary.
#include "common/platform/Bundle.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/core/Streams.h"
#include "tests/common/system/FileTestSupport.h"
#include "tests/common/system/TestHomeFolder.h"

namespace hxc {
namespace {

TEST(Bundle, PathsLieInsideTheBundleFolder) {
  Bundle const bundle(String("/opt/zendri"));
  EXPECT_EQ(bundle.resourcePath(), String("/opt/zendri/resources"));
  EXPECT_EQ(bundle.infoDictionaryPath(), String("/opt/zendri/Info.json"));
  // An empty bundle path stands for an unknown folder. It has to give an empty resource path,
  // since joining it as usual would give /resources at the root of the file system.
  Bundle const unknown{String()};
  EXPECT_EQ(unknown.resourcePath(), String());
  EXPECT_EQ(unknown.infoValue(String("CFBundleVersion")), String());
}

TEST(Bundle, InformationValuesReadAsText) {
  test::TestHomeFolder home;
  test::writeText(
      home.path("Info.json"),
      R"({"CFBundleVersion": "1234", "Number": 42, "Flag": true, "Real": 1.5, "List": [1]})");
  Bundle const bundle{String(home.root())};
  // Strings, integers and booleans are turned into text. A real number or a list gives the same
  // empty string as a missing key, so a caller cannot tell these cases apart.
  struct Case {
    char const* key;
    char const* value;
  } const cases[] = {{"CFBundleVersion", "1234"},
                     {"Number", "42"},
                     {"Flag", "true"},
                     {"Real", ""},
                     {"List", ""},
                     {"Missing", ""}};
  for (Case const& c : cases) {
    EXPECT_EQ(bundle.infoValue(String(c.key)), String(c.value)) << c.key;
  }
}

TEST(Bundle, BrokenInformationFileGivesNoValues) {
  test::TestHomeFolder home;
  Bundle const bundle{String(home.root())};
  EXPECT_EQ(bundle.infoValue(String("CFBundleVersion")), String()) << "no file";
  // This is valid JSON whose top level is a list, so parsing succeeds and the lookup itself must
  // cope with there being no keys.
  test::writeText(home.path("Info.json"), "[\"not an object\"]");
  EXPECT_EQ(bundle.infoValue(String("CFBundleVersion")), String());
  test::writeText(home.path("Info.json"), "{broken");
  std::stringbuf captured;
  // The stream is pointed at a local buffer while the malformed file is read, which keeps any
  // message out of the test output. The old buffer must be put back before captured is destroyed,
  // or the stream would keep a dangling pointer.
  std::streambuf* const previous = cerr.rdbuf(&captured);
  EXPECT_EQ(bundle.infoValue(String("CFBundleVersion")), String());
  cerr.rdbuf(previous);
}

} // namespace
} // namespace hxc
