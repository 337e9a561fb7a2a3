// The settings' enumerations: their stored integers, menu descriptions and menu choices.
//
// Every FromInteger conversion maps any integer to a valid value, so reading a settings file
// never fails. Descriptions ask the string catalogue (LocalisationManager.h). Free functions,
// stateless; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "common/core/String.h"

namespace zd {

enum EToolbarMode : int32_t { ToolbarModeIconsAndTitles = 0, ToolbarModeIconsOnly = 1 };

enum EZDEditorIndentSize : int64_t {
  EditorIndentSizeTab = 0,
  EditorIndentSizeOneSpace = 1,
  EditorIndentSizeTwoSpaces = 2,
  EditorIndentSizeFourSpaces = 4,
};

enum EZDPostTypesetPaneBehaviour : int64_t {
  PostTypesetPaneBehaviourFocusEditorShowPDF = 0,
  PostTypesetPaneBehaviourFocusPDF = 1,
  PostTypesetPaneBehaviourDoNothing = 2,
};

enum EZDPolicyState : int64_t { PolicyStatePrompt = 0, PolicyStateAllowed = 1, PolicyStateForbidden = 2 };

enum EZDPowerSavePolicy : int64_t { PowerSavePolicyOptimiseOnBattery = 0, PowerSavePolicyFullCapacity = 1 };

enum EZDEditorWrapMode : int64_t {
  EditorWrapModeStandardSoftWrap = 1,
  EditorWrapModeHangingIndentSoftWrap = 2,
  EditorWrapModeHard80CharacterWrap = 3,
};

enum EZDHangingIndentSize : int64_t { HangingIndentTabWidth = 0, HangingIndentHalfTabWidth = 1, HangingIndentFlush = 2 };

// 0 follows the appearance (resolveEditorThemeType); 1 to 7 name a theme.
enum ZDEditorThemeType : int64_t {
  EditorThemeAutomatic = 0,
  EditorThemeLightWithBackground = 1,
  EditorThemeDefaultDark = 2,
  EditorThemeSolarizedLight = 3,
  EditorThemeSolarizedDark = 4,
  EditorThemeTomorrowNight = 5,
  EditorThemeHighContrast = 6,
  EditorThemeDefaultLight = 7,
};

[[nodiscard]] EToolbarMode ToolbarModeFromInteger(int64_t value);
// 1 when the low 32 bits are 1, else 0.
[[nodiscard]] uint32_t CellularDataPolicyFromInteger(int64_t value);

[[nodiscard]] EZDEditorIndentSize ZDEditorIndentSizeFromInteger(int64_t value);
[[nodiscard]] hxc::String ZDEditorIndentSizeDescription(EZDEditorIndentSize value);
[[nodiscard]] std::vector<EZDEditorIndentSize> ZDEditorIndentSizeChoices();

[[nodiscard]] EZDPostTypesetPaneBehaviour ZDPostTypesetPaneBehaviourFromInteger(int64_t value);
[[nodiscard]] hxc::String ZDPostTypesetPaneBehaviourDescription(EZDPostTypesetPaneBehaviour value);
[[nodiscard]] std::vector<EZDPostTypesetPaneBehaviour> ZDPostTypesetPaneBehaviourChoices();

[[nodiscard]] EZDPolicyState ZDPolicyStateFromInteger(int64_t value);
// Fixed English texts.
[[nodiscard]] hxc::String ZDPolicyStateDescription(EZDPolicyState value);
[[nodiscard]] std::vector<EZDPolicyState> ZDPolicyStateChoices();

[[nodiscard]] EZDPowerSavePolicy ZDPowerSavePolicyFromInteger(int64_t value);

[[nodiscard]] EZDEditorWrapMode ZDEditorWrapModeFromInteger(int64_t value);
[[nodiscard]] hxc::String ZDEditorWrapModeDescription(EZDEditorWrapMode value);
[[nodiscard]] std::vector<EZDEditorWrapMode> ZDEditorWrapModeChoices();

[[nodiscard]] EZDHangingIndentSize ZDHangingIndentSizeFromInteger(int64_t value);
[[nodiscard]] hxc::String ZDHangingIndentSizeDescription(EZDHangingIndentSize value);
[[nodiscard]] std::vector<EZDHangingIndentSize> ZDHangingIndentSizeChoices();

[[nodiscard]] ZDEditorThemeType ZDEditorThemeTypeFromInteger(int64_t value);
// The type itself unless it is 0; 0 gives 7 in a light appearance and 2 in a dark one.
[[nodiscard]] ZDEditorThemeType resolveEditorThemeType(ZDEditorThemeType type);

} // namespace zd
