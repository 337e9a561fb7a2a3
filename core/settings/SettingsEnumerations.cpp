// The settings' enumerations: conversions, descriptions and choices.
#include "core/settings/SettingsEnumerations.h"

#include "common/core/StringFormat.h"
#include "core/appearance/AppAppearance.h"
#include "core/settings/LocalisationManager.h"

namespace zd {

// Turns stored integers into the enumerations the settings use, and those into the text and
// ordered lists a chooser can show. Each conversion accepts the numbers it knows and maps any
// other to one fixed fallback, so a damaged value still gives a usable setting. The description
// functions expect a value that has been through its conversion, since most let a default branch
// stand for one of the choices. Nothing here keeps state; the last function also reads the current
// appearance mode.
EToolbarMode ToolbarModeFromInteger(int64_t value) {
  return value == 1 ? ToolbarModeIconsOnly : ToolbarModeIconsAndTitles;
}

// Only the low 32 bits are compared: 1 gives 1, while 0, 2 and -1 give 0.
uint32_t CellularDataPolicyFromInteger(int64_t value) {
  return static_cast<uint32_t>(value) == 1 ? 1 : 0;
}

// The test runs on the full 64-bit value before the cast, so a large number cannot be cut down to
// a valid one. 4 stays four spaces; 3 becomes a tab.
EZDEditorIndentSize ZDEditorIndentSizeFromInteger(int64_t value) {
  return value == 1 || value == 2 || value == 4 ? static_cast<EZDEditorIndentSize>(value) : EditorIndentSizeTab;
}

hxc::String ZDEditorIndentSizeDescription(EZDEditorIndentSize value) {
  switch (value) {
  case EditorIndentSizeTab:
    return GLM()->tab();
  case EditorIndentSizeOneSpace:
    return GLM()->oneSpace();
  case EditorIndentSizeTwoSpaces:
  case EditorIndentSizeFourSpaces:
    // The enumerator's number is the count of spaces put into the text, so these values must stay
    // equal to their widths.
    return hxc::sprintF(GLM()->nSpaces(), static_cast<int>(value));
  }
  // Reached only by a value outside the enumerators, as the switch has no default.
  return hxc::String();
}

std::vector<EZDEditorIndentSize> ZDEditorIndentSizeChoices() {
  return {EditorIndentSizeTab, EditorIndentSizeOneSpace, EditorIndentSizeTwoSpaces, EditorIndentSizeFourSpaces};
}

EZDPostTypesetPaneBehaviour ZDPostTypesetPaneBehaviourFromInteger(int64_t value) {
  return value == 1 || value == 2 ? static_cast<EZDPostTypesetPaneBehaviour>(value)
                                  : PostTypesetPaneBehaviourFocusEditorShowPDF;
}

hxc::String ZDPostTypesetPaneBehaviourDescription(EZDPostTypesetPaneBehaviour value) {
  switch (value) {
  case PostTypesetPaneBehaviourFocusPDF:
    return GLM()->postTypesetPaneBehaviourFocusPDF();
  case PostTypesetPaneBehaviourDoNothing:
    return GLM()->postTypesetPaneBehaviourDoNothing();
  default:
    return GLM()->postTypesetPaneBehaviourFocusEditorShowPDF();
  }
}

std::vector<EZDPostTypesetPaneBehaviour> ZDPostTypesetPaneBehaviourChoices() {
  return {PostTypesetPaneBehaviourFocusEditorShowPDF, PostTypesetPaneBehaviourFocusPDF,
          PostTypesetPaneBehaviourDoNothing};
}

// An unknown number such as 3 falls back to prompting, so it neither grants nor forbids anything.
EZDPolicyState ZDPolicyStateFromInteger(int64_t value) {
  return value == 1 || value == 2 ? static_cast<EZDPolicyState>(value) : PolicyStatePrompt;
}

hxc::String ZDPolicyStateDescription(EZDPolicyState value) {
  switch (value) {
  case PolicyStatePrompt:
    return hxc::String("Prompt when first needed");
  case PolicyStateForbidden:
    return hxc::String("Forbidden");
  default:
    return hxc::String("Allowed");
  }
}

std::vector<EZDPolicyState> ZDPolicyStateChoices() {
  return {PolicyStatePrompt, PolicyStateAllowed, PolicyStateForbidden};
}

EZDPowerSavePolicy ZDPowerSavePolicyFromInteger(int64_t value) {
  return value == 1 ? PowerSavePolicyFullCapacity : PowerSavePolicyOptimiseOnBattery;
}

// Accepts 1 and 3 only; 0, 2 or 7 give the hanging indent, which is not the first entry of the
// choices.
EZDEditorWrapMode ZDEditorWrapModeFromInteger(int64_t value) {
  return value == 1 || value == 3 ? static_cast<EZDEditorWrapMode>(value) : EditorWrapModeHangingIndentSoftWrap;
}

hxc::String ZDEditorWrapModeDescription(EZDEditorWrapMode value) {
  switch (value) {
  case EditorWrapModeHangingIndentSoftWrap:
    return GLM()->editorWrapModeHangingIndentSoftWrap();
  case EditorWrapModeHard80CharacterWrap:
    return GLM()->editorWrapModeHard80CharacterWrap();
  default:
    return GLM()->editorWrapModeStandardSoftWrap();
  }
}

std::vector<EZDEditorWrapMode> ZDEditorWrapModeChoices() {
  return {EditorWrapModeStandardSoftWrap, EditorWrapModeHangingIndentSoftWrap, EditorWrapModeHard80CharacterWrap};
}

EZDHangingIndentSize ZDHangingIndentSizeFromInteger(int64_t value) {
  return value == 1 || value == 2 ? static_cast<EZDHangingIndentSize>(value) : HangingIndentTabWidth;
}

hxc::String ZDHangingIndentSizeDescription(EZDHangingIndentSize value) {
  switch (value) {
  case HangingIndentTabWidth:
    return GLM()->tabWidth();
  case HangingIndentHalfTabWidth:
    return GLM()->halfTabWidth();
  default:
    return GLM()->flush();
  }
}

std::vector<EZDHangingIndentSize> ZDHangingIndentSizeChoices() {
  return {HangingIndentFlush, HangingIndentHalfTabWidth, HangingIndentTabWidth};
}

// The accepted range is contiguous, so a theme numbered 8 would turn automatic until the upper
// bound is raised.
ZDEditorThemeType ZDEditorThemeTypeFromInteger(int64_t value) {
  return value >= 1 && value <= 7 ? static_cast<ZDEditorThemeType>(value) : EditorThemeAutomatic;
}

ZDEditorThemeType resolveEditorThemeType(ZDEditorThemeType type) {
  if (type != EditorThemeAutomatic) {
    return type;
  }
  // The mode is read on each call, so a kept result goes stale when the appearance switches. Mode
  // 0 gives dark, any other light.
  return AppAppearance::mode() != 0 ? EditorThemeDefaultLight : EditorThemeDefaultDark;
}

} // namespace zd
