// Settings enumerations: every stored integer converts to a valid value, and the menus offer
// their choices in order with their descriptions.
#include "core/settings/SettingsEnumerations.h"

#include <gtest/gtest.h>

#include "core/appearance/AppAppearance.h"
#include "core/libraries/SnippetHotkey.h"
#include "core/typeset/TypesetVocabulary.h"

namespace zd {
namespace {

// These tests cover the path of an enumeration setting from the integer in the settings file to
// the text in a menu. The FromInteger functions replace numbers that are not valid choices with a
// fallback, the Choices functions fix the menu order, and the Description functions supply the
// wording. The last test resolves the automatic editor theme against the current appearance, which
// is state shared by the whole process.
TEST(SettingsEnumerations, StoredIntegersConvertToValidValues) {
  // The conversions return different enumeration types, so each is wrapped in a captureless lambda
  // that fits one function pointer type. The fallback is not 0 everywhere: wrap mode and hotkey
  // fall back to 2, index ordering and size scale to 1. Validity is not a plain range either,
  // since indent size 3 is refused while 4 is kept. The value 4294967297 is 2 to the 32nd plus 1,
  // and its low 32 bits give the expected 1.
  struct Case {
    char const* name;
    int64_t (*convert)(int64_t);
    int64_t stored;
    int64_t expected;
  } const cases[] = {
      {"toolbar", [](int64_t v) -> int64_t { return ToolbarModeFromInteger(v); }, 1, 1},
      {"toolbar", [](int64_t v) -> int64_t { return ToolbarModeFromInteger(v); }, 2, 0},
      {"cellular", [](int64_t v) -> int64_t { return CellularDataPolicyFromInteger(v); }, 4294967297, 1},
      {"cellular", [](int64_t v) -> int64_t { return CellularDataPolicyFromInteger(v); }, 2, 0},
      {"indent", [](int64_t v) -> int64_t { return ZDEditorIndentSizeFromInteger(v); }, 3, 0},
      {"indent", [](int64_t v) -> int64_t { return ZDEditorIndentSizeFromInteger(v); }, 4, 4},
      {"pane", [](int64_t v) -> int64_t { return ZDPostTypesetPaneBehaviourFromInteger(v); }, 2, 2},
      {"pane", [](int64_t v) -> int64_t { return ZDPostTypesetPaneBehaviourFromInteger(v); }, -1, 0},
      {"policy", [](int64_t v) -> int64_t { return ZDPolicyStateFromInteger(v); }, 2, 2},
      {"policy", [](int64_t v) -> int64_t { return ZDPolicyStateFromInteger(v); }, 3, 0},
      {"power", [](int64_t v) -> int64_t { return ZDPowerSavePolicyFromInteger(v); }, 5, 0},
      {"wrap", [](int64_t v) -> int64_t { return ZDEditorWrapModeFromInteger(v); }, 0, 2},
      {"wrap", [](int64_t v) -> int64_t { return ZDEditorWrapModeFromInteger(v); }, 4, 2},
      {"wrap", [](int64_t v) -> int64_t { return ZDEditorWrapModeFromInteger(v); }, -1, 2},
      {"wrap", [](int64_t v) -> int64_t { return ZDEditorWrapModeFromInteger(v); }, 3, 3},
      {"hanging", [](int64_t v) -> int64_t { return ZDHangingIndentSizeFromInteger(v); }, 3, 0},
      {"theme", [](int64_t v) -> int64_t { return ZDEditorThemeTypeFromInteger(v); }, 8, 0},
      {"theme", [](int64_t v) -> int64_t { return ZDEditorThemeTypeFromInteger(v); }, 7, 7},
      {"index", [](int64_t v) -> int64_t { return IndexOrderingFromInteger(v); }, 0, 1},
      {"index", [](int64_t v) -> int64_t { return IndexOrderingFromInteger(v); }, 3, 3},
      {"issues", [](int64_t v) -> int64_t { return TypesetIssueLevelFromInteger(v); }, 3, 0},
      {"location", [](int64_t v) -> int64_t { return TypesetLocationFromInteger(v); }, 1, 1},
      {"scale", [](int64_t v) -> int64_t { return AppAppearance::SizeScaleFromInteger(v); }, 2, 2},
      {"scale", [](int64_t v) -> int64_t { return AppAppearance::SizeScaleFromInteger(v); }, -3, 1},
      {"hotkey", [](int64_t v) -> int64_t { return ZDSnippetBaseHotkeyFromInteger(v); }, -1, 2},
      {"hotkey", [](int64_t v) -> int64_t { return ZDSnippetBaseHotkeyFromInteger(v); }, 1, 1},
  };
  for (auto const& c : cases) {
    // The name and stored number are printed because the rows share one assertion, and a failure
    // would otherwise not say which row broke.
    EXPECT_EQ(c.convert(c.stored), c.expected) << c.name << " " << c.stored;
  }
}

TEST(SettingsEnumerations, MenusOfferChoicesInOrderWithDescriptions) {
  // Comparing whole vectors pins the order as well as the contents, so reordering a menu fails
  // here.
  EXPECT_EQ(ZDEditorIndentSizeChoices(), (std::vector<EZDEditorIndentSize>{EditorIndentSizeTab, EditorIndentSizeOneSpace,
                                                                           EditorIndentSizeTwoSpaces,
                                                                           EditorIndentSizeFourSpaces}));
  EXPECT_EQ(ZDHangingIndentSizeChoices(),
            (std::vector<EZDHangingIndentSize>{HangingIndentFlush, HangingIndentHalfTabWidth, HangingIndentTabWidth}));
  EXPECT_EQ(ZDEditorWrapModeChoices().front(), EditorWrapModeStandardSoftWrap);
  EXPECT_EQ(ZDPolicyStateChoices().size(), 3u);
  EXPECT_EQ(ZDPostTypesetPaneBehaviourChoices().back(), PostTypesetPaneBehaviourDoNothing);

  // The casts make values that no enumerator has, to pin what each description does with them. An
  // unknown indent size gives an empty text, while the other four kinds tested this way give the
  // text of one of their choices: policy state 7 reads "Allowed" and hanging indent 9 reads
  // "Flush". These functions do not go through the FromInteger fallbacks, so the two can disagree:
  // a stored policy of 3 becomes 0, which is not necessarily the choice an unknown policy is
  // described as.
  struct Case {
    hxc::String actual;
    char const* expected;
  } const cases[] = {
      {ZDEditorIndentSizeDescription(EditorIndentSizeTab), "Tab"},
      {ZDEditorIndentSizeDescription(EditorIndentSizeOneSpace), "1 space"},
      {ZDEditorIndentSizeDescription(EditorIndentSizeTwoSpaces), "2 spaces"},
      {ZDEditorIndentSizeDescription(EditorIndentSizeFourSpaces), "4 spaces"},
      {ZDEditorIndentSizeDescription(static_cast<EZDEditorIndentSize>(3)), ""},
      {ZDPolicyStateDescription(static_cast<EZDPolicyState>(7)), "Allowed"},
      {ZDPolicyStateDescription(PolicyStatePrompt), "Prompt when first needed"},
      {ZDPolicyStateDescription(PolicyStateForbidden), "Forbidden"},
      {ZDEditorWrapModeDescription(static_cast<EZDEditorWrapMode>(0)), "Standard soft wrap"},
      {ZDEditorWrapModeDescription(EditorWrapModeHard80CharacterWrap), "Hard 80-character wrap"},
      {ZDHangingIndentSizeDescription(static_cast<EZDHangingIndentSize>(9)), "Flush"},
      {ZDHangingIndentSizeDescription(HangingIndentHalfTabWidth), "Half tab width"},
      {ZDPostTypesetPaneBehaviourDescription(static_cast<EZDPostTypesetPaneBehaviour>(5)),
       "Ensure PDF visible and focus editor"},
      {IndexOrderingDescription(IndexOrderingGerman), "German Ordering"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(c.actual, c.expected);
  }
}

TEST(SettingsEnumerations, AutomaticThemeResolvesByAppearance) {
  // This is the process-wide appearance, so the mode set last stays in force after the test. Tests
  // that depend on the mode set it themselves first.
  auto& appearance = AppAppearance::defaultAppearance();
  appearance.setMode(AppAppearance::kModeDark);
  // The stored 8 is out of range and becomes 0, which then resolves by appearance just as the
  // automatic theme does.
  EXPECT_EQ(resolveEditorThemeType(ZDEditorThemeTypeFromInteger(8)), EditorThemeDefaultDark);
  appearance.setMode(AppAppearance::kModeLight);
  // The same automatic choice now gives the light theme, so the resolution happens at each call
  // and is not remembered from the dark one.
  EXPECT_EQ(resolveEditorThemeType(EditorThemeAutomatic), EditorThemeDefaultLight);
  // A theme chosen by name passes through unchanged whatever the mode.
  EXPECT_EQ(resolveEditorThemeType(EditorThemeHighContrast), EditorThemeHighContrast);
}

} // namespace
} // namespace zd
