// The string catalogue: English defaults, translations from the string table, and the user's
// choice to keep the English texts.
#include "core/settings/LocalisationManager.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "core/settings/Settings.h"

namespace zd {
namespace {

// These tests install a small fake string table in the catalogue and compare the texts it returns
// with the expected ones. The catalogue behind GLM() and the shared Settings are process-wide, so
// whatever a test sets would carry over into later tests. TearDown therefore turns suppression off
// again and installs a table that answers nothing, which leaves the English defaults.
class LocalisationManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    GLM()->setStringTable([](hxc::String const& key) -> std::optional<hxc::String> {
      // Static, so the map is built once and the lambda needs no capture. An empty text and a bare
      // "..." count as unusable and give way to the English, while " ... " with spaces around it
      // is used as it stands, as is the padding of "  Erlauben ".
      static std::map<hxc::String, hxc::String> const table = {
          {"ZD:ok", "D'accord"}, {"ZD:cancel", ""}, {"ZD:no", "..."}, {"ZD:error", " ... "}, {"ZD:allow", "  Erlauben "}};
      auto it = table.find(key);
      return it == table.end() ? std::nullopt : std::optional<hxc::String>(it->second);
    });
  }
  void TearDown() override {
    Settings::sharedSettings()->setSuppressLocalisation(false);
    GLM()->setStringTable([](hxc::String const&) { return std::optional<hxc::String>(); });
  }
};

TEST_F(LocalisationManagerTest, TranslationsReplaceTheEnglishUnlessUnusable) {
  struct Case {
    hxc::String actual;
    char const* expected;
  } const cases[] = {
      {GLM()->ok(), "D'accord"},       {GLM()->cancel(), "Cancel"},         {GLM()->no(), "No"},
      {GLM()->error(), " ... "},       {GLM()->allow(), "  Erlauben "},     {GLM()->warning(), "Warning"},
      {GLM()->nSpaces(), "%d spaces"}, {GLM()->remoteUpdateDetected(), "File has been modified remotely!"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(c.actual, c.expected);
  }
}

// The texts whose wording is easiest to drift: inner quotes, two spaces after a full stop, a
// typographic apostrophe, a backslash.
TEST_F(LocalisationManagerTest, EnglishDefaultsAreTheCataloguesOwnTexts) {
  // The placeholder %@ is compared unexpanded, because the getters return the raw format text and
  // filling it in is left to the caller.
  struct Case {
    hxc::String actual;
    char const* expected;
  } const cases[] = {
      {GLM()->typesetViaGlobalZdbuildTooltip(), "Run global script \"%@\" when typesetting. See help for more details."},
      {GLM()->fileChangedOutsideOfZendriDetail(),
       "The copy of %@ on disk does not match the file being edited.  Do you want to discard saved changes and use "
       "the version on disk, or do you wish to overwrite the version on disk with the current unsaved changes?"},
      {GLM()->tryAgainEncodingFallback(),
       "Zendri was unable to open the document as the encoding does not match that you have chosen in Zendri\u2019s "
       "Preferences.  Zendri cannot deduce an encoding from your document, but we do suggest trying again with a "
       "fallback encoding, %@"},
      {GLM()->skippingMakeindex(), "No index file (.idx) generated during typeset -- Skipping makeindex..."},
      {GLM()->hideIntermediateFilesSummary(), "Store intermediate files in .zendritmp"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(c.actual, c.expected);
  }
}

TEST_F(LocalisationManagerTest, SuppressedLocalisationKeepsTheEnglish) {
  // The fake table still holds translations for both keys read below, so getting the English back
  // shows that the setting wins over a table already installed.
  Settings::sharedSettings()->setSuppressLocalisation(true);
  EXPECT_EQ(GLM()->ok(), "OK");
  EXPECT_EQ(GLM()->allow(), "Allow");
}

TEST_F(LocalisationManagerTest, OneInstanceFromEveryThread) {
  LocalisationManager* fromThread = nullptr;
  // The join ends the thread before fromThread is read, so the write through the reference is
  // complete.
  std::thread([&] { fromThread = GLM(); }).join();
  EXPECT_EQ(fromThread, LocalisationManager::global());
  EXPECT_EQ(GLM(), LocalisationManager::global());
}

} // namespace
} // namespace zd
