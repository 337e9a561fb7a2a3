// Building an engine: the components, the numbering of the extension primitives, and the errors
// of a configuration the engine cannot be built from.
#include <gtest/gtest.h>

#include <string>

#include "tests/tex/engine/EngineRunSupport.h"
#include "tex/host/ExpandingCommand.h"
#include "tex/host/ExtensionCommands.h"
#include "tex/host/Tex.h"

namespace hxt {
namespace {

// A readonly command to fill slots with: the tests here need only its name and never call execute
// themselves.
class NamedReadonly final : public ReadonlyCommand {
public:
  explicit NamedReadonly(std::string name) : _name(std::move(name)) {}
  hxc::String commandName() override { return hxc::String(_name); }
  std::vector<int32_t> requiredParameters() override { return {}; }
  uint64_t execute(std::vector<int32_t> const&) override { return result(42, kLevelInteger); }

private:
  std::string _name;
};

// Writes the file access set into the caller's config and returns init's error, null on success.
// The core is handed out even when init fails.
std::shared_ptr<hxc::BaseError<>> buildEngine(HXTexConfig& config,
                                              std::shared_ptr<HXTexCore>& core) {
  test::EngineRunner runner; // for its file access set
  config.fileAccessSet = runner.fileAccessSet;
  // The core must already be owned by a shared pointer when init runs; a plain object makes init
  // throw, as the last test shows.
  core = std::make_shared<HXTexCore>();
  return core->init(config);
}

TEST(EngineAssembly, NumbersTheBuiltInExtensionsInBothModes) {
  for (bool const unicode : {false, true}) {
    HXTexConfig config;
    config.unicodeMode = unicode;
    std::shared_ptr<HXTexCore> core;
    ASSERT_EQ(buildEngine(config, core), nullptr);
    std::vector<std::string> readonlyNames;
    // Readonly codes start at 6 and have no gaps: 6 and 7 without Unicode mode, 6 to 13 with it.
    int32_t expectedCode = 6;
    for (auto const& [code, command] : core->_readonlyCommandsByCode) {
      EXPECT_EQ(code, expectedCode++);
      readonlyNames.push_back(command->commandName().getStdString());
    }
    // Asserted rather than expected because the lines below index into the list. The names common
    // to both modes come first, so switching the mode does not renumber them.
    ASSERT_EQ(readonlyNames.size(), unicode ? 8u : 2u) << ::testing::PrintToString(readonlyNames);
    EXPECT_EQ(readonlyNames[0], "pdfshellescape");
    EXPECT_EQ(readonlyNames[1], "ZendriTeXMode");
    if (unicode) {
      EXPECT_EQ(readonlyNames[2], "ZendriTeXUnicodeMode");
    }
    std::vector<std::string> convertNames;
    for (auto const& [code, command] : core->_convertCommandsByCode) {
      // Joining code and name lets a single comparison check the numbering, the names and their
      // count.
      convertNames.push_back(std::to_string(code) + " " + command->commandName().getStdString());
    }
    EXPECT_EQ(convertNames,
              (std::vector<std::string>{"6 pdfstrcmp", "7 hxtexinspectint", "8 pdffilemoddate",
                                        "9 pdffilesize", "10 ZendriTeXGetPdfPageCount"}));
    EXPECT_EQ(core->_dimensionCodes,
              (std::map<hxc::String, int32_t>{{"pdfpagewidth", 21}, {"pdfpageheight", 22}}));
    EXPECT_EQ(core->_integerParameterCodes,
              (std::map<hxc::String, int32_t>{{"synctex", 55},
                                              {"ZendriTeXFileEncoding", 56},
                                              {"suppressfontnotfounderror", 57}}));
    EXPECT_TRUE(core->initexMode());
    // The pointer is checked before it is dereferenced; a dimension starts at 0.
    ASSERT_NE(core->dimensionNamed("pdfpageheight"), nullptr);
    EXPECT_EQ(*core->dimensionNamed("pdfpageheight"), 0);
  }
}

// Configured names are numbered ahead of the built-in ones. Here synctex takes 55 and myparameter
// 56, then the built-in synctex takes 57 and replaces the first entry. Five codes are used up for
// four names.
TEST(EngineAssembly, NameGivenTwiceKeepsItsLastCode) {
  HXTexConfig config;
  config.extensions.integerParameterNames = {"synctex", "myparameter"};
  std::shared_ptr<HXTexCore> core;
  ASSERT_EQ(buildEngine(config, core), nullptr);
  EXPECT_EQ(core->_integerParameterCodes.at("synctex"), 57);
  EXPECT_EQ(core->_integerParameterCodes.at("myparameter"), 56);
  EXPECT_EQ(core->_integerParameterCodes.size(), 4u); // code 55 has no name
}

TEST(EngineAssembly, ListsBeyondTheirSlotsFailInit) {
  struct Case {
    size_t readonlyExtras;
    size_t dimensionExtras;
    size_t integerExtras;
    char const* message; // null: init succeeds
  };
  // Built-in names use slots too. With the two built-in dimensions, 17 extras make 19 and fit,
  // while 18 make 20 and fail; 17 extra integer parameters with the three built-in ones also reach
  // 20.
  Case const cases[] = {
      {18, 0, 0, nullptr},
      {19, 0, 0, "allocating readonly codes (you need to increase hxtexReadonlyCodeCount"},
      {0, 17, 0, nullptr},
      {0, 18, 0,
       "allocating dynamic dimension codes (you need to increase hxtexDynamicDimensionCount"},
      {0, 0, 17,
       "allocating dynamic parameter codes (you need to increase hxtexDynamicParameterCount"},
  };
  for (Case const& c : cases) {
    // A fresh configuration for each case keeps the extras of one from counting in the next.
    HXTexConfig config;
    for (size_t i = 0; i < c.readonlyExtras; ++i) {
      config.extensions.readonlyCommands.push_back(
          std::make_shared<NamedReadonly>("ro" + std::to_string(i)));
    }
    for (size_t i = 0; i < c.dimensionExtras; ++i) {
      config.extensions.dimensionNames.push_back(hxc::String("dim" + std::to_string(i)));
    }
    for (size_t i = 0; i < c.integerExtras; ++i) {
      config.extensions.integerParameterNames.push_back(hxc::String("int" + std::to_string(i)));
    }
    std::shared_ptr<HXTexCore> core;
    auto error = buildEngine(config, core);
    if (!c.message) {
      EXPECT_EQ(error, nullptr);
      // Leaves before the error is dereferenced, as it is null when init succeeds.
      continue;
    }
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message.getStdString(),
              std::string("HXTexCore::initialisePrimitives() ran out of slots when ") + c.message);
  }
}

// Fault guarded: a configuration without file access made the engine dereference null instead of
// failing its creation.
TEST(EngineAssembly, CreateReturnsTheErrorOfAConfigurationWithoutFiles) {
  // Built directly, not through buildEngine, which would fill in the file access this case has to
  // lack.
  HXTexConfig config;
  auto [tex, error] = Tex::create(config);
  EXPECT_EQ(tex, nullptr);
  ASSERT_NE(error, nullptr);
}

TEST(EngineAssembly, InitThrowsForACoreNotOwnedBySharedPointer) {
  test::EngineRunner runner;
  HXTexConfig config;
  // File access is supplied so that ownership is the only thing wrong with this core.
  // std::bad_weak_ptr is what shared_from_this throws for an object that no shared pointer owns.
  config.fileAccessSet = runner.fileAccessSet;
  HXTexCore core;
  EXPECT_THROW(static_cast<void>(core.init(config)), std::bad_weak_ptr);
}

} // namespace
} // namespace hxt
