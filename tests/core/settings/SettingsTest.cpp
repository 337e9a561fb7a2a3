// The settings store: defaults, the file's keys and their conversions, notification and saving,
// the bundle choices it holds, and what happens to a settings file that does not read.
#include "core/settings/Settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/core/JSONObject.h"
#include "core/editor/EditorTheme.h"
#include "core/libraries/BundleListChoices.h"
#include "tests/common/TestSupport.h"
#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

// The tests create a Settings store over a file in a scratch folder, change it, and check the
// result in up to four places: the getters, the JSON tree, the file itself, and a second store
// opened on the same path. A change made through a setter runs through the store's observable and
// is saved at once, whereas loading and restoreFromJSONString do neither. memberText reads one key
// of the tree as JSON text, so strings come back with their quotes, and the tree must be a
// dictionary because the cast is unchecked.
std::string memberText(std::shared_ptr<hxc::JSONObject> const& tree, char const* key) {
  auto const& members = std::static_pointer_cast<hxc::JSONDictionary>(tree)->members;
  auto it = members.find(hxc::String(key));
  if (it == members.end()) {
    // No expected value in the tables has this text, so a missing key shows up as a readable
    // mismatch.
    return "(absent)";
  }
  return hxc::jsonObjectToString(it->second).first.getStdString();
}

class SettingsTest : public ::testing::Test {
protected:
  // An empty text means that no file is written, and whatever is already at the path stays. A test
  // that wants an empty file has to write it itself.
  std::shared_ptr<Settings> make(std::string const& fileText = "") {
    if (!fileText.empty()) {
      test::writeFile(_path, fileText);
    }
    return Settings::createFromPath(hxc::String(_path));
  }
  // Counts the store's notifications while the token lives.
  std::shared_ptr<hxc::Deferred> count(std::shared_ptr<Settings> const& settings, int& notifications) {
    // The counter is captured by reference, so it must outlive the token. Callers declare the
    // counter first, which destroys the token before it.
    return settings->observable()->addObserverBlock([&notifications] { ++notifications; });
  }

  test::ScratchFolder _folder;
  // Initialised from _folder, so it has to be declared after it.
  std::string const _path = _folder.path("zendri.settings.json");
};

TEST_F(SettingsTest, FreshStoreHoldsEveryDefaultAndWritesNothingUntilTheFirstChange) {
  auto settings = make();
  auto json = settings->jsonRepresentation();
  // The table below has one row for each of the 50 keys. A new setting changes this number, needs
  // a row there, and also changes the count in the unknown-keys test.
  EXPECT_EQ(std::static_pointer_cast<hxc::JSONDictionary>(json)->members.size(), 50u);
  struct Case {
    char const* key;
    char const* text;
  } const cases[] = {
      {"extended_encoding", "134217984"}, {"toolbar_mode", "1"}, {"editor_wrap_mode", "2"},
      {"index_ordering", "1"}, {"editor_indent_size", "0"}, {"editor_theme_type", "0"},
      {"typeset_issue_level", "0"}, {"post_typeset_pane_behaviour", "0"},
      {"project_outline_display_scale", "1"}, {"global_typeset_location", "0"}, {"cellular_data_policy", "0"},
      {"shell_escape_auto_sense_security_policy", "0"}, {"zendritex_download_policy", "0"},
      {"cloud_typeset_server_usage_policy", "0"}, {"hanging_indent_size", "0"}, {"power_save_policy", "0"},
      {"font_point_size", "12"}, {"number_of_app_launches", "0"}, {"auto_complete", "true"},
      {"auto_match_begin_with_end", "true"}, {"auto_indent", "true"}, {"auto_close_brackets", "true"},
      {"last_editor_p_d_f_scroll_lock_on", "false"}, {"show_rate_zendri_alert", "true"},
      {"zendri_te_x_switched_off_for_new_projects", "false"}, {"hide_intermediate_typeset_files", "true"},
      {"suppress_localisation", "false"}, {"live_typeset_on_battery_power", "true"},
      {"animate_typeset_controls_while_auto_typesetting", "true"}, {"show_any_errors_post_typeset", "true"},
      {"always_auto_typeset", "false"}, {"hide_outline_on_document_open", "false"},
      {"continuous_spell_check", "true"}, {"ios_key_strip", "true"}, {"show_line_numbers_in_editor", "true"},
      {"show_paragraphs_in_outline_of_new_projects", "false"},
      {"show_sub_sub_sections_in_outline_of_new_projects", "false"},
      {"show_sub_sections_in_outline_of_new_projects", "true"},
      {"osx_post_o_s_notification_when_typeset_completes", "true"}, {"osx_show_organiser_on_launch", "true"},
      {"osx_use_single_click_to_sync_p_d_f_to_editor", "false"}, {"osx_hide_single_workspace_tab", "true"},
      {"osx_snippets_base_hotkey", "2"}, {"texinputs_path", "\"\""}, {"bibinputs_path", "\"\""},
      {"bstinputs_path", "\"\""}, {"current_document_template_name", "\"Blank LaTeX Document\""},
      {"font_name", "\"Source Code Pro\""}, {"ignored_extensions", "[\n  \"def\"\n]"},
      {"bundle_choices", "{\n  \"chosen_bundle_ids\": []\n}"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(memberText(json, c.key), c.text) << c.key;
  }
  // Neither loading nor building the JSON tree may create the file.
  EXPECT_FALSE(std::filesystem::exists(_path));
  EXPECT_EQ(settings->indentStringFromPrefs(), "\t");
  EXPECT_EQ(settings->editorBaseFont(), Font::fontWithNameAndSize("Source Code Pro", 12.0));
}

TEST_F(SettingsTest, SettersNotifyAndSaveOnlyOnAChange) {
  auto settings = make();
  int notifications = 0;
  auto token = count(settings, notifications);
  // Both calls set the value the store already holds, the defaults true and "", so nothing is
  // announced or written.
  settings->setAutoComplete(true);
  settings->setTexinputsPath("");
  EXPECT_EQ(notifications, 0);
  EXPECT_FALSE(std::filesystem::exists(_path));

  settings->setEditorIndentSize(EditorIndentSizeFourSpaces);
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(settings->indentStringFromPrefs(), "    ");
  // A second store on the same path sees only what is on disk, so this shows that the setter had
  // saved by the time it returned.
  auto saved = Settings::createFromPath(hxc::String(_path));
  EXPECT_EQ(saved->editorIndentSize(), EditorIndentSizeFourSpaces);

  // The font-related setters notify (and save) twice: once for the dropped theme, once more.
  settings->setFontName("Fira Mono");
  EXPECT_EQ(notifications, 3);
  EXPECT_EQ(Settings::createFromPath(hxc::String(_path))->fontName(), "Fira Mono");
  // Size and theme each notify twice, like the font name above: 3 + 2 + 2 = 7.
  settings->setFontPointSize(14);
  settings->setEditorThemeType(EditorThemeSolarizedDark);
  EXPECT_EQ(notifications, 7);
}

TEST_F(SettingsTest, FileValuesPassThroughTheirKeysConversions) {
  // Values are converted while the file loads, before any getter sees them. A fraction is cut, so
  // 14.7 becomes 14; a number outside its enumeration takes that key's fallback; an encoding that
  // is not accepted, such as 999999, gives the default; and a value of the wrong type, such as 3
  // for the font name, leaves the default in place.
  struct Case {
    char const* file;
    char const* key;
    char const* stored;
  } const cases[] = {
      {R"({"power_save_policy": 5})", "power_save_policy", "0"},
      {R"({"editor_indent_size": 3})", "editor_indent_size", "0"},
      {R"({"editor_wrap_mode": 0})", "editor_wrap_mode", "2"},
      {R"({"osx_snippets_base_hotkey": -1})", "osx_snippets_base_hotkey", "2"},
      {R"({"index_ordering": 0})", "index_ordering", "1"},
      {R"({"font_point_size": 14.7})", "font_point_size", "14"},
      {R"({"auto_complete": 1})", "auto_complete", "true"},
      {R"({"auto_complete": false})", "auto_complete", "false"},
      {R"({"extended_encoding": 999999})", "extended_encoding", "134217984"},
      {R"({"extended_encoding": 1280})", "extended_encoding", "1280"},
      {R"({"cellular_data_policy": 4294967297})", "cellular_data_policy", "1"},
      {R"({"editor_theme_type": 8})", "editor_theme_type", "0"},
      {R"({"font_name": 3})", "font_name", "\"Source Code Pro\""},
      {R"({"project_outline_display_scale": 7})", "project_outline_display_scale", "1"},
      {R"({"typeset_issue_level": 2, "toolbar_mode": 0})", "typeset_issue_level", "2"},
  };
  for (auto const& c : cases) {
    // Each round overwrites the same file, so every store starts from its own row alone.
    auto settings = make(c.file);
    EXPECT_EQ(memberText(settings->jsonRepresentation(), c.key), c.stored) << c.file;
  }
}

TEST_F(SettingsTest, OlderCamelCaseFilesConvertToTheStoredKeys) {
  // In the old names each capital letter becomes an underscore and a small letter, which is why
  // PDF is stored as p_d_f. The first two rows show that two old scroll-lock names reach the same
  // setting. Where a row leaves out the indent key, the default of true applies.
  struct Case {
    char const* file;
    bool scrollLock;
    bool autoIndent;
  } const cases[] = {
      {R"({"editorPDFScrollLockOn": true, "autoIndent": false})", true, false},
      {R"({"lastEditorPDFScrollLockOn": true})", true, true},
      // A file already in snake case keeps its keys: the old scroll-lock key is not one of ours.
      {R"({"editor_p_d_f_scroll_lock_on": true, "auto_indent": false})", false, false},
  };
  for (auto const& c : cases) {
    auto settings = make(c.file);
    EXPECT_EQ(settings->lastEditorPDFScrollLockOn(), c.scrollLock) << c.file;
    EXPECT_EQ(settings->autoIndent(), c.autoIndent) << c.file;
  }
}

TEST_F(SettingsTest, UnknownKeysAreDroppedAtTheNextSave) {
  auto settings = make(R"({"font_name": "Menlo", "fontt_name": "typo"})");
  EXPECT_EQ(settings->fontName(), "Menlo");
  EXPECT_EQ(settings->autoComplete(), true);
  // Loading does not rewrite the file, so a real change is needed to trigger the save. The default
  // here is false, which makes true a change.
  settings->setAlwaysAutoTypeset(true);
  std::string const text = test::readFile(_path);
  EXPECT_EQ(text.find("fontt_name"), std::string::npos);
  auto tree = hxc::parseJSONObjectFromString(hxc::String(text));
  ASSERT_TRUE(tree);
  // The file started with two keys, one of them unknown. A save writes the complete set, not just
  // the keys that were read or changed.
  EXPECT_EQ(std::static_pointer_cast<hxc::JSONDictionary>(tree)->members.size(), 50u);
}

TEST_F(SettingsTest, IgnoredExtensionsAreTrimmedAndNeverHoldTex) {
  // A string where a list belongs gives an empty list, not the default list holding "def".
  auto fromString = make(R"({"ignored_extensions": "def"})");
  EXPECT_TRUE(fromString->ignoredDocumentExtensions().empty());

  // Loading drops the number but keeps the texts as written, so the padded " sty " and the "tex"
  // entry are still there until the first change.
  auto settings = make(R"({"ignored_extensions": ["def", 4, " sty ", "tex", "TEX"]})");
  EXPECT_EQ(settings->ignoredDocumentExtensions(),
            (std::vector<hxc::String>{"def", " sty ", "tex", "TEX"}));
  settings->setAutoIndent(false); // any change normalises the list
  // " sty " is trimmed and "tex" is removed. "TEX" stays because the removal compares case
  // exactly, unlike shouldIgnoreExtension, which ignores case.
  EXPECT_EQ(settings->ignoredDocumentExtensions(), (std::vector<hxc::String>{"def", "sty", "TEX"}));
  EXPECT_TRUE(settings->shouldIgnoreExtension("DEF"));
  EXPECT_TRUE(settings->shouldIgnoreExtension("tex")); // through the upper-case entry
  EXPECT_FALSE(settings->shouldIgnoreExtension("bib"));

  int notifications = 0;
  auto token = count(settings, notifications);
  // The new list equals the current one, so this is no change.
  settings->replaceIgnoredDocumentExtensionsWith({"def", "sty", "TEX"});
  EXPECT_EQ(notifications, 0);
  // Trimming comes before the check for tex: " tex\n" becomes "tex" and is then removed, which
  // leaves "bib" alone.
  settings->replaceIgnoredDocumentExtensionsWith({" tex\n", "bib"});
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(settings->ignoredDocumentExtensions(), (std::vector<hxc::String>{"bib"}));
}

TEST_F(SettingsTest, RestoreDefaultsKeepsTheHangingIndentAndClearsTheChoicesInPlace) {
  auto settings = make(R"({"hanging_indent_size": 2, "font_name": "Menlo",
                           "bundle_choices": {"chosen_bundle_ids": ["b", "a"]}})");
  // Held from before the restore, so that the object can be compared by identity afterwards.
  auto choices = settings->bundleChoices();
  EXPECT_EQ(choices->chosenBundleIds(), (std::set<hxc::String>{"a", "b"}));
  int choiceFirings = 0;
  auto choiceToken = choices->addObserverBlock([&] { ++choiceFirings; });
  int notifications = 0;
  auto token = count(settings, notifications);

  settings->restoreDefaults();
  EXPECT_EQ(settings->hangingIndentSize(), HangingIndentFlush);
  EXPECT_EQ(settings->fontName(), "Source Code Pro");
  // The same object, emptied, so its followers (the bundle manager) see the change.
  EXPECT_EQ(settings->bundleChoices(), choices);
  EXPECT_TRUE(choices->chosenBundleIds().empty());
  EXPECT_EQ(choiceFirings, 1);
  // Emptying the choices is itself a change that the store passes on, yet the whole restore
  // reaches the store's observers as a single notification.
  EXPECT_EQ(notifications, 1);
}

TEST_F(SettingsTest, ChoicesChangesNotifyAndSaveThroughTheStore) {
  // One bad element rejects the whole list, so "x" is lost along with the 3. The ignored
  // extensions differ: there only the bad element is dropped.
  auto settings = make(R"({"bundle_choices": {"chosen_bundle_ids": ["x", 3]}})");
  // A value that does not read keeps the current (empty) choices.
  EXPECT_TRUE(settings->bundleChoices()->chosenBundleIds().empty());
  int notifications = 0;
  auto token = count(settings, notifications);
  auto bundle = std::make_shared<BundleListBundle>();
  bundle->identifier = "tikz";
  // The change is made on the choices object, not on the store. The store follows that object, and
  // so it notifies its own observers and writes the file.
  settings->bundleChoices()->selectBundle(bundle);
  EXPECT_EQ(notifications, 1);
  EXPECT_NE(test::readFile(_path).find("\"tikz\""), std::string::npos);
}

TEST_F(SettingsTest, RestoreFromJSONStringNeitherNotifiesNorSaves) {
  auto settings = make(R"({"auto_indent": true})");
  int notifications = 0;
  auto token = count(settings, notifications);
  // Read before the restores, to show below that the file stays byte for byte the same.
  std::string const before = test::readFile(_path);
  settings->restoreFromJSONString(R"({"auto_indent": false, "font_name": "Menlo"})");
  // Text that does not parse leaves the values of the previous restore in place, as the two checks
  // below show.
  settings->restoreFromJSONString("not json");
  EXPECT_FALSE(settings->autoIndent());
  EXPECT_EQ(settings->fontName(), "Menlo");
  EXPECT_EQ(notifications, 0);
  EXPECT_EQ(test::readFile(_path), before);
}

// Regression: a settings file that did not read was silently replaced by the defaults at the
// first change, losing the user's file.
TEST_F(SettingsTest, UnreadableFileIsKeptAsideBeforeTheDefaultsAreUsed) {
  // Three ways to be unreadable: JSON cut short, valid JSON that is not an object, and an empty
  // file.
  for (char const* text : {"{\"font_name\": \"Menlo\",", "[1, 2]", ""}) {
    // Clearing the folder removes the file set aside in the previous round, so the count of one
    // below holds for each text.
    std::filesystem::remove_all(_folder.root());
    std::filesystem::create_directories(_folder.root());
    // Written directly because make() treats an empty text as no file at all.
    test::writeFile(_path, text);
    hxc::test::CerrCapture capture;
    auto settings = Settings::createFromPath(hxc::String(_path));
    EXPECT_NE(capture.text().find("moved aside"), std::string::npos) << text;
    EXPECT_EQ(settings->fontName(), "Source Code Pro");
    // This is the first save after the failed read. It writes a new file at the usual path, and
    // the copy set aside must come through it untouched.
    settings->setFontName("Fira Mono");
    std::vector<std::string> aside;
    for (auto const& entry : std::filesystem::directory_iterator(_folder.root())) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // What follows the prefix is left open.
      if (entry.path().filename().string().rfind("zendri.settings.json.corrupt-", 0) == 0) {
        aside.push_back(entry.path().string());
      }
    }
    ASSERT_EQ(aside.size(), 1u) << text;
    EXPECT_EQ(test::readFile(aside[0]), text);
    EXPECT_EQ(Settings::createFromPath(hxc::String(_path))->fontName(), "Fira Mono");
  }
}

TEST_F(SettingsTest, AutomaticThemeFollowsTheAppearance) {
  auto settings = make();
  auto& appearance = AppAppearance::defaultAppearance();
  // The appearance is shared by the process and other tests change it, so the mode is set before
  // anything is resolved.
  appearance.setMode(AppAppearance::kModeLight);
  auto light = settings->resolvedEditorTheme();
  EXPECT_EQ(light->type(), EditorThemeDefaultLight);
  // With nothing changed, the store returns the same theme object instead of building a new one.
  EXPECT_EQ(settings->resolvedEditorTheme(), light);
  appearance.setMode(AppAppearance::kModeDark);
  auto dark = settings->resolvedEditorTheme();
  EXPECT_EQ(dark->type(), EditorThemeDefaultDark);
  appearance.setMode(AppAppearance::kModeLight);
  // Changing the font drops the theme built earlier. Without that, the light theme resolved at the
  // start of the test could come back with the old font.
  settings->setFontName("Menlo");
  EXPECT_EQ(settings->resolvedEditorTheme()->font().name(), "Menlo");
  settings->setEditorThemeType(EditorThemeTomorrowNight);
  EXPECT_EQ(settings->resolvedEditorTheme()->type(), EditorThemeTomorrowNight);
}

TEST_F(SettingsTest, SidebarScaleReachesTheAppearance) {
  auto settings = make();
  settings->setProjectOutlineDisplayScale(AppAppearance::SizeScaleLarge);
  EXPECT_EQ(AppAppearance::defaultAppearance().sizeScale(), AppAppearance::SizeScaleLarge);
  // The scale belongs to the process-wide appearance, so it is put back to medium for later tests.
  settings->setProjectOutlineDisplayScale(AppAppearance::SizeScaleMedium);
}

TEST(SettingsPaths, TestBuildModeNamesTheFileWithoutALeadingDot) {
  // Only the end is compared, because the folders in front of it depend on the machine and the
  // user.
  EXPECT_TRUE(Settings::pathOfCachedSettings().hasSuffix("/ZendriTest/zendri.settings.json"));
  EXPECT_EQ(Settings::sharedSettings(), Settings::sharedSettings());
  // The line above has already made the shared store, so the variant that returns it if made must
  // return the same object.
  EXPECT_EQ(Settings::sharedSettingsIfMade(), Settings::sharedSettings());
}

} // namespace
} // namespace zd

namespace zd {
namespace {

// The tests in this group move settings between stores through a backup text. The source and
// target stores share the folder but use different files, so the target can get the source's
// values only from the backup.
class SettingsBackupTest : public ::testing::Test {
protected:
  test::ScratchFolder _folder;
  std::string const _path = _folder.path("zendri.settings.json");
};

TEST_F(SettingsBackupTest, BackupRestoresEveryValueButThePoliciesThenNotifiesAndSaves) {
  auto source = Settings::createFromPath(hxc::String(_folder.path("source.json")));
  source->setAutoComplete(false);
  source->setToolbarMode(ToolbarModeIconsAndTitles);
  source->setTexinputsPath("/srv/tex");
  // A fresh store holds the prompt choice here, so if the restore applied the policy, the target
  // would visibly change.
  source->setShellEscapeAutoSenseSecurityPolicy(PolicyStateAllowed);
  std::string const backup = _folder.path("backup/zendri.settings.json");
  // backupToPath returns null on success and an error otherwise. It does not create the parent
  // folder, which is why the same call succeeds once the folder exists.
  EXPECT_NE(source->backupToPath(hxc::String(backup)), nullptr) << "a folder that does not exist is reported";
  std::filesystem::create_directories(_folder.path("backup"));
  ASSERT_EQ(source->backupToPath(hxc::String(backup)), nullptr);

  auto target = Settings::createFromPath(hxc::String(_path));
  int notifications = 0;
  auto token = target->observable()->addObserverBlock([&notifications] { ++notifications; });
  auto const result = target->restoreFromBackupText(hxc::String(test::readFile(backup)));
  ASSERT_EQ(result.error, nullptr);
  // Several values change in this restore, but observers are called once, after the fact, instead
  // of once per value.
  EXPECT_EQ(notifications, 1);
  EXPECT_FALSE(target->autoComplete());
  EXPECT_EQ(target->toolbarMode(), ToolbarModeIconsAndTitles);
  EXPECT_EQ(target->texinputsPath(), "/srv/tex");
  EXPECT_EQ(target->shellEscapeAutoSenseSecurityPolicy(), PolicyStatePrompt) << "a shared file never grants shell escape";
  // The source changed a single policy, yet three keys are reported: the list names policies the
  // backup contains and the restore skipped, whether or not their values differ.
  EXPECT_EQ(result.keptPolicyKeys.size(), 3U);
  // Saved: a fresh store over the same file reads the restored values.
  auto reread = Settings::createFromPath(hxc::String(_path));
  EXPECT_FALSE(reread->autoComplete());
  EXPECT_EQ(reread->texinputsPath(), "/srv/tex");
}

TEST_F(SettingsBackupTest, TextsThatHoldNoSettingsChangeNothing) {
  // Valid JSON is not enough. An empty object, or one with no known key, is an error just like
  // text that does not parse, so a file picked by mistake is reported.
  struct Case {
    char const* text;
  } const cases[] = {{""}, {"not json"}, {"[1, 2]"}, {"{}"}, {"{\"unrelated\": 3}"}, {"\"auto_complete\""}};
  auto settings = Settings::createFromPath(hxc::String(_path));
  // Set before the observer is added, so this change is not counted. False is not the default, so
  // a failed restore that reset the store would be noticed.
  settings->setAutoComplete(false);
  int notifications = 0;
  auto token = settings->observable()->addObserverBlock([&notifications] { ++notifications; });
  for (auto const& c : cases) {
    auto const result = settings->restoreFromBackupText(hxc::String(c.text));
    EXPECT_NE(result.error, nullptr) << c.text;
  }
  EXPECT_EQ(notifications, 0);
  EXPECT_FALSE(settings->autoComplete());
  // Only some keys: only those change.
  auto const partial = settings->restoreFromBackupText(hxc::String("{\"auto_indent\": false}"));
  EXPECT_EQ(partial.error, nullptr);
  EXPECT_FALSE(settings->autoIndent());
  EXPECT_FALSE(settings->autoComplete());
  // The text names no policy, so there is none to report as kept.
  EXPECT_TRUE(partial.keptPolicyKeys.empty());
}

} // namespace
} // namespace zd
