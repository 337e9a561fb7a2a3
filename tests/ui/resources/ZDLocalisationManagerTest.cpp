// The interface's string catalogue and its lookup: the rows' English texts (given or made by the
// two rules), the translation rules of the string table, placeholders that must match, the
// suppression setting and the once-only manager.
#include "ui/resources/ZDLocalisationManager.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>
#include <vector>

#include "core/settings/LocalisationManager.h"
#include "core/settings/Settings.h"
#include "tests/common/TestSupport.h"

namespace {

// The manager is one object for the whole process, so whatever a test changes around it is still
// there for the next test.
ZDLocalisationManager* LM() {
  return ZDLocalisationManager::defaultManager();
}

class ZDLocalisationManagerTest : public ::testing::Test {
protected:
  // Replaces the whole string table, so nothing from an earlier call remains. Keys carry the "ZD:"
  // prefix, and a key that is not in the map answers nullopt, which makes the lookup use the
  // English text. An empty map therefore gives pure English.
  void useTable(std::map<hxc::String, hxc::String> table) {
    // The map is moved into the closure because the table function is called long after this
    // method has returned.
    zd::GLM()->setStringTable(
        [table = std::move(table)](hxc::String const& key) -> std::optional<hxc::String> {
          auto it = table.find(key);
          return it == table.end() ? std::nullopt : std::optional<hxc::String>(it->second);
        });
  }
  // googletest calls this even after a failed ASSERT, so neither the suppression setting nor a
  // test's translations leak into the next test.
  void TearDown() override {
    zd::Settings::sharedSettings()->setSuppressLocalisation(false);
    zd::GLM()->setStringTable([](hxc::String const&) { return std::optional<hxc::String>(); });
  }
};

TEST_F(ZDLocalisationManagerTest, EnglishTextsComeFromTheRowsOrTheRules) {
  // The table must be in place before cases is built, because the lookups run in its initialisers.
  useTable({});
  // Some texts follow from the key: "autoIndent" becomes "Auto Indent" by the title rule and
  // "addFileToCurrentProject" becomes "Add file to current project" by the sentence rule. Others
  // are given by their row, since neither rule could make them: "autoTypeset" reads "Auto-Typeset"
  // and "plansOrTiers" reads "User".
  struct Case {
    hxc::String actual;
    char const* expected;
  } const cases[] = {
      {LM()->abortTypesetting(), "Abort Typesetting"},
      {LM()->account(), "Account"},
      {LM()->And(), "And"},
      {LM()->clear(), "clear"},
      {LM()->linked(), "linked"},
      {LM()->uninstall(), "uninstall"},
      {LM()->autoIndent(), "Auto Indent"},
      {LM()->autoTypeset(), "Auto-Typeset"},
      {LM()->checkSpellingWhileTyping(), "Check Spelling While Typing"},
      {LM()->showTODOs(), "Show TODOs"},
      {LM()->formatNoun(), "Format"},
      {LM()->formatVerb(), "Format"},
      {LM()->plansOrTiers(), "User"},
      {LM()->planOrTier(), "Plan"},
      {LM()->ok(), "OK"},
      {LM()->ui(), "UI"},
      {LM()->forExampleAbbreviated(), "e.g."},
      {LM()->oneSpace(), "1 space"},
      {LM()->vanethNoun(), "Vaneth"},
      {LM()->connect(), "Connect"},
      {LM()->addFileToCurrentProject(), "Add file to current project"},
      {LM()->zendriCannotOpenDirectories(), "Zendri cannot open directories"},
      {LM()->DeleteDisallowed(), "Delete disallowed"},
      {LM()->autoMatchBeginWithEnd(), "Automatch \\begin with \\end"},
      {LM()->confirmInstallBundle(), "Are you sure you would like to %@ the bundle '%@'?"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(c.actual, c.expected);
  }
  // The two texts differ in their apostrophe, U+2019 here and the plain one in the next, and the
  // lookup must keep each as written.
  EXPECT_NE(LM()->tryAgainEncodingFallback().getStdString().find("Zendri\u2019s Preferences"),
            std::string::npos);
  EXPECT_NE(LM()->tryAgainInputEncWithWildcard().getStdString().find("Zendri's Preferences"),
            std::string::npos);
  std::string const detail = LM()->deletingTempFilesInCurrentDirectoryDetail().getStdString();
  EXPECT_NE(detail.find(":\n\n"), std::string::npos);
  // The search starts 3 characters further on, past the colon and its two newlines, so it can only
  // find a second blank line and not the first one again.
  EXPECT_NE(detail.find("\n\n", detail.find(":\n\n") + 3), std::string::npos);
}

// The catalogue's own wording stands, slips and all; only what names another platform's things
// (Finder, Command, MacTeX, OS X) names this desktop's.
TEST_F(ZDLocalisationManagerTest, GivenTextsStandAsTheCatalogueWritesThem) {
  useTable({});
  // The last row asks the core manager instead of this one: the first row's text exists in both,
  // and the two must agree.
  struct Case {
    hxc::String actual;
    char const* expected;
  } const cases[] = {
      {LM()->typesetViaGlobalZdbuildTooltip(), "Run global script \"%@\" when typesetting. See help for more details."},
      {LM()->typesetViaLocalZdbuildTooltip(), "Run user-specified .zdbuild file when typesetting. See help for more details."},
      {LM()->showTODOsInProjectOutlineDetail(),
       "Selecting this will show TODOs in the project outline of documents. TODOs may be marked in a number of ways in "
       "your text. See Help for more information."},
      {LM()->showLineNumbersInEditorDetail(), "Selecting this will result displaying line numbers in the editor."},
      {LM()->showSubSectionsInOutlineOfNewProjectsDetail(),
       "Whether or not subsections should be included in the project outline of new documents. On Linux, this may be "
       "customised via each project's outline settings."},
      {LM()->snippetsBaseHotkeyDetail(),
       "Snippets are small TeX/LaTeX code pieces that may be inserted using the Snippets menu or a hotkey such as Alt or "
       "Alt-Shift associated with the snippet."},
      {LM()->downloadMactex(), "Download TeX Live"},
      {LM()->recentItemsWarning(),
       "You have disabled recent items in your desktop's privacy settings, so this list will not be updated."},
      {zd::GLM()->typesetViaGlobalZdbuildTooltip(),
       "Run global script \"%@\" when typesetting. See help for more details."},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(c.actual, c.expected);
  }
  // With a start position of 0, rfind can only match at the very beginning, so this tests how the
  // text starts.
  EXPECT_EQ(LM()->deleteBiberCacheDetail().getStdString().rfind("Occassionally the bibliography", 0), 0u);
}

TEST_F(ZDLocalisationManagerTest, TheCatalogueKeepsItsShape) {
  std::vector<hxc::String> const keys = LM()->keyNames();
  // The totals in this test pin the catalogue as a whole. Adding or removing a row, or a
  // placeholder in one, means changing them too.
  EXPECT_EQ(keys.size(), 1001u);
  std::map<std::string, int> directives;
  int capitalised = 0;
  for (hxc::String const& key : keys) {
    ZDLocalisedString const* record = LM()->recordForKey(key);
    ASSERT_NE(record, nullptr) << key;
    // Rows are looked up by the bare name, but the record stores the prefixed key that the string
    // table is asked for.
    EXPECT_EQ(record->key, hxc::String("ZD:") + key);
    EXPECT_EQ(record->description.length(), 0u);
    // trim() changes the string in place, so it works on a copy that can then be compared with the
    // original. An English text may not be empty or have white space at either end.
    hxc::String trimmed = record->english;
    trimmed.trim();
    EXPECT_TRUE(trimmed.length() != 0 && trimmed == record->english) << key;
    for (hxc::String const& kind : ZDLocalisationManager::formatDirectives(record->english)) {
      ++directives[kind.getStdString()];
    }
    // Names are case-sensitive, so rows such as "Copy" and "Delete" must keep their capital. This
    // count shows when one gains or loses it.
    capitalised += (key[0] >= U'A' && key[0] <= U'Z') ? 1 : 0;
  }
  EXPECT_EQ(directives, (std::map<std::string, int>{{"@", 50}, {"d", 7}, {"ld", 1}}));
  EXPECT_EQ(capitalised, 14);
}

TEST_F(ZDLocalisationManagerTest, KeysAreCaseSensitiveAndUnknownNamesComeBack) {
  // The doubly prefixed entry is bait. "ZD:ok" is not a row name, so it must come back unchanged;
  // if unknown names were prefixed and sent to the table, the answer would be "Doppelt".
  useTable({{"ZD:Copy", "Kopieren"}, {"ZD:ZD:ok", "Doppelt"}});
  EXPECT_EQ(LM()->Copy(), "Kopieren");
  EXPECT_EQ(LM()->getLocalisedString("Copy"), "Kopieren");
  EXPECT_EQ(LM()->getLocalisedString("copy"), "copy");
  EXPECT_EQ(LM()->recordForKey("copy"), nullptr);
  EXPECT_EQ(LM()->recordForKey("Delete")->english, "Delete");
  EXPECT_EQ(LM()->recordForKey("delete"), nullptr);
  EXPECT_EQ(LM()->getLocalisedString("ZD:ok"), "ZD:ok");
  EXPECT_EQ(LM()->getLocalisedString("noSuchRow"), "noSuchRow");
}

TEST_F(ZDLocalisationManagerTest, TranslationsAreTrimmedAndUnusableOnesGiveTheEnglish) {
  // Trimming comes first and covers Unicode white space such as U+2028 and U+3000. What is then
  // empty, three dots or the prefixed key itself counts as no translation: "  ...\n" becomes "..."
  // and gives "Add". The single character U+2026 and the bare name "acronyms" are accepted as they
  // stand.
  useTable({
      {"ZD:abortTypesetting", " \n Satz abbrechen\u2028\t"},
      {"ZD:account", " \n\u3000 "},
      {"ZD:actions", "..."},
      {"ZD:add", "  ...\n"},
      {"ZD:allow", "\u2026"},
      {"ZD:acronym", "ZD:acronym"},
      {"ZD:acronyms", "acronyms"},
      {"ZD:formatNoun", "Format"},
      {"ZD:formatVerb", "Formater"},
      {"ZD:confirmDeletingProject", "Projekt \u201c%@\u201d l\u00f6schen?"},
  });
  struct Case {
    hxc::String actual;
    char const* expected;
  } const cases[] = {
      {LM()->abortTypesetting(), "Satz abbrechen"},
      {LM()->account(), "Account"},
      {LM()->actions(), "Actions"},
      {LM()->add(), "Add"},
      {LM()->allow(), "\u2026"},
      {LM()->acronym(), "Acronym"},
      {LM()->acronyms(), "acronyms"},
      {LM()->formatNoun(), "Format"},
      {LM()->formatVerb(), "Formater"},
      {LM()->confirmDeletingProject(), "Projekt \u201c%@\u201d l\u00f6schen?"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(c.actual, c.expected);
  }
}

// A translation whose placeholders differ from the English text's would have the caller's
// arguments read as the wrong kinds or past their end: the English text is used instead and
// the mismatch is logged once.
TEST_F(ZDLocalisationManagerTest, TranslationsWithOtherPlaceholdersFallBackToEnglish) {
  // Read from the row and not through the getter, so that no translation can stand in for the
  // English text.
  hxc::String const english = LM()->recordForKey("confirmInstallBundle")->english;
  // The English text has two placeholders of kind "@", and a translation must have the same kinds
  // in the same number. A width as in "%-3@" and an escaped "%%" make no difference. One or three
  // placeholders, a "%d", numbered ones such as "%2$@" and a lone "%" at the end are all refused.
  struct Case {
    char const* translation;
    bool used;
  } const cases[] = {
      {"Wirklich das Paket '%@' %@?", true},  {"Wirklich das Paket %-3@ %@ (100%%)?", true},
      {"Wirklich das Paket '%@'?", false},    {"Wirklich %@ das Paket %@ %@?", false},
      {"Wirklich %d das Paket '%@'?", false}, {"Wirklich das Paket '%2$@' %1$@?", false},
      {"Wirklich das Paket '%@' %", false},
  };
  for (auto const& c : cases) {
    useTable({{"ZD:confirmInstallBundle", c.translation}});
    EXPECT_EQ(LM()->confirmInstallBundle(), c.used ? hxc::String(c.translation) : english)
        << c.translation;
  }
  // This key has not been used in the loop above, whose mismatches may already have been logged.
  // Two lookups must then leave a single mention of it.
  useTable({{"ZD:nSpaces", "%@ espaces"}});
  hxc::test::CerrCapture capture;
  EXPECT_EQ(LM()->nSpaces(), LM()->recordForKey("nSpaces")->english);
  EXPECT_EQ(LM()->nSpaces(), LM()->recordForKey("nSpaces")->english);
  std::string const log = capture.text();
  EXPECT_NE(log.find("ZD:nSpaces"), std::string::npos);
  EXPECT_EQ(log.find("ZD:nSpaces"), log.rfind("ZD:nSpaces")) << log;
}

TEST_F(ZDLocalisationManagerTest, SuppressionKeepsTheEnglishUntilCleared) {
  useTable({{"ZD:ok", "D'accord"}});
  // The setting is read at each lookup: the same table stays installed throughout, and the
  // translation returns as soon as the setting is cleared.
  zd::Settings::sharedSettings()->setSuppressLocalisation(true);
  EXPECT_EQ(LM()->ok(), "OK");
  zd::Settings::sharedSettings()->setSuppressLocalisation(false);
  EXPECT_EQ(LM()->ok(), "D'accord");
}

TEST(ZDLocalisationManagerRules, WordsTitlesSentencesAndDirectives) {
  struct Case {
    char const* key;
    char const* title;
    char const* sentence;
  } const cases[] = {
      {"account", "Account", "Account"},
      {"showTODOs", "Show TODOs", "Show tODOs"},
      {"addFileToCurrentProject", "Add File To Current Project", "Add file to current project"},
      {"DeleteDisallowed", "Delete Disallowed", "Delete disallowed"},
      {"savingInUTF8", "Saving In UTF8", "Saving in uTF8"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(ZDLocalisationManager::titleRuleText(c.key), c.title);
    EXPECT_EQ(ZDLocalisationManager::sentenceRuleText(c.key), c.sentence);
  }
  // A directive's kind is its conversion with any length modifier, as in "ld"; flags and width are
  // dropped, so "%-5d" is "d". "%%" yields nothing. A numbered placeholder gives "$@" without its
  // number, which differs from "@" and so never matches a plain one.
  struct Directives {
    char const* text;
    std::vector<char const*> kinds;
  } const texts[] = {
      {"no placeholder", {}},      {"%@ of %d (%ld)", {"@", "d", "ld"}}, {"100%% %-5d%%", {"d"}},
      {"%2$@ %1$@", {"$@", "$@"}}, {"trailing %", {"(incomplete)"}},
  };
  for (auto const& t : texts) {
    std::vector<hxc::String> expected(t.kinds.begin(), t.kinds.end());
    EXPECT_EQ(ZDLocalisationManager::formatDirectives(t.text), expected) << t.text;
  }
}

TEST(ZDLocalisationManagerThreads, OneManagerAndLookupsFromEveryThread) {
  // One slot per thread, sized before they start, so the threads never write to the same element.
  std::vector<ZDLocalisationManager*> seen(4, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] {
      seen[i] = ZDLocalisationManager::defaultManager();
      for (int j = 0; j < 200; ++j) {
        // The expected text is the same with suppression on or off, so the main thread can switch
        // the setting during these 800 lookups without changing any answer. This relies on no
        // translation being installed.
        EXPECT_EQ(seen[i]->abortTypesetting(), "Abort Typesetting");
      }
    });
  }
  // Even steps suppress and odd ones clear, so the setting changes while the other threads are
  // reading it.
  for (int j = 0; j < 50; ++j) {
    zd::Settings::sharedSettings()->setSuppressLocalisation(j % 2 == 0);
  }
  // The threads hold references to seen, so they must finish before it is read below or destroyed.
  for (auto& thread : threads) {
    thread.join();
  }
  // This test does not use the fixture, so no TearDown clears the setting for the tests that
  // follow.
  zd::Settings::sharedSettings()->setSuppressLocalisation(false);
  for (ZDLocalisationManager* manager : seen) {
    EXPECT_EQ(manager, ZDLocalisationManager::defaultManager());
  }
}

} // namespace
