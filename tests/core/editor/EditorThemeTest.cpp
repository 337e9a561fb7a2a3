// Editor colour schemes and themes, and the saved editor state of a tab with its JSON form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/core/JSONObject.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/editor/EditorState.h"
#include "core/editor/EditorTheme.h"
#include "tests/core/editor/AutocompleteTestSupport.h"

namespace zd {
namespace {

// Construction is in two steps: the object takes its type only in safeInit, so it must not be
// asked for colours before that. Each call makes a new scheme, which is why the tests compare
// colours of different schemes by value, through *, and keep pointer comparison for colours of one
// scheme.
std::shared_ptr<EditorColourscheme> themeTestScheme(ZDEditorThemeType type) {
  auto scheme = std::make_shared<EditorColourscheme>();
  scheme->safeInit(type);
  return scheme;
}

TEST(EditorThemeTest, SchemeColours) {
  auto const light = themeTestScheme(EditorThemeAutomatic);
  auto const lightNamed = themeTestScheme(EditorThemeDefaultLight);
  auto const withBackground = themeTestScheme(EditorThemeLightWithBackground);
  // Classes 0 to 4 have a colour of their own; 5 is the first past the end and gives null below.
  // The loop dereferences each result, so a null within 0 to 4 would crash the test instead of
  // failing it.
  for (uint8_t c = 0; c <= 4; ++c) {
    EXPECT_EQ(*light->colourforSyntaxClass(c), *lightNamed->colourforSyntaxClass(c));
    EXPECT_EQ(*light->colourforSyntaxClass(c), *withBackground->colourforSyntaxClass(c));
  }
  EXPECT_EQ(*light->backgroundColour(), *lightNamed->backgroundColour());
  EXPECT_EQ(*light->backgroundColour(), hxc::Colour(1.0, 1.0, 1.0));
  // The divisor has to be a floating one: 235 / 255.0 is about 0.92, while 235 / 255 in integers
  // would be 0.
  EXPECT_EQ(*withBackground->backgroundColour(), hxc::Colour(235 / 255.0, 235 / 255.0, 235 / 255.0));
  EXPECT_EQ(*withBackground->backgroundSelectionColour(), *light->backgroundSelectionColour());
  EXPECT_EQ(*light->colourforSyntaxClass(2), hxc::Colour(14 / 255.0, 110 / 255.0, 208 / 255.0));
  EXPECT_EQ(light->colourforSyntaxClass(0), light->textColour()); // the same object
  EXPECT_EQ(light->colourforSyntaxClass(5), nullptr);

  auto const contrast = themeTestScheme(EditorThemeHighContrast);
  EXPECT_EQ(contrast->colourforSyntaxClass(2)->green(), 0.25);
  EXPECT_EQ(contrast->colourforSyntaxClass(3)->green(), 0.25);
  EXPECT_EQ(*contrast->backgroundColour(), hxc::Colour(240 / 255.0));
  auto const dark = themeTestScheme(EditorThemeDefaultDark);
  EXPECT_EQ(*dark->backgroundColour(), hxc::Colour(46 / 255.0));
  EXPECT_EQ(*themeTestScheme(EditorThemeSolarizedDark)->backgroundColour(), hxc::Colour(0, 43 / 255.0, 54 / 255.0));
}

TEST(EditorThemeTest, LineNumberColours) {
  auto scheme = themeTestScheme(EditorThemeDefaultLight);
  // Kept as a pointer because the checks below ask for this very object, not just for an equal
  // colour.
  auto const unselected = scheme->unselectedLineNumberForegroundColour();
  // At 3 the colour already has the unselected value, but only the value is compared. From 4 on
  // the shared object itself is expected.
  EXPECT_EQ(scheme->lineNumberForegroundColour(3)->rgba(), unselected->rgba());
  EXPECT_EQ(scheme->lineNumberForegroundColour(4), unselected);
  EXPECT_EQ(scheme->lineNumberForegroundColour(100), unselected);
  EXPECT_EQ(*scheme->lineNumberForegroundColour(0), *scheme->textColour());
  // The sign is ignored: two to one side looks the same as two to the other.
  EXPECT_EQ(*scheme->lineNumberForegroundColour(-2), *scheme->lineNumberForegroundColour(2));
  EXPECT_NE(*scheme->lineNumberForegroundColour(1), *unselected);
  // The background 4 % toward black text: 0.96 white.
  EXPECT_NEAR(scheme->lineNumberBackgroundColour()->red(), 0.96, 1e-12);
  // The number lies 40 % of the way from the background to black text: 0.96 + (0 - 0.96) * 0.4 =
  // 0.576. The tolerance absorbs rounding in the blend.
  EXPECT_NEAR(unselected->red(), 0.96 * 0.6, 1e-12);
  EXPECT_EQ(scheme->lineNumberBackgroundColour(), scheme->lineNumberBackgroundColour()); // made once
}

TEST(EditorThemeTest, AttributesAndNames) {
  auto theme = std::make_shared<EditorTheme>();
  // safeInit returns null on success. The assertion ends the test on an error, since everything
  // below reads the scheme and font it sets up.
  ASSERT_EQ(theme->safeInit(EditorThemeSolarizedLight, Font::fontWithNameAndSize("Menlo", 13)), nullptr);
  for (uint8_t c = 0; c <= 4; ++c) {
    TextAttributes const& attributes = theme->attributesForSyntaxClass(c);
    // Pointers are compared, so the attributes must share the scheme's colour object; an equal
    // copy would fail.
    EXPECT_EQ(attributes.foregroundColour, theme->colourScheme()->colourforSyntaxClass(c));
    EXPECT_EQ(attributes.backgroundColour, nullptr);
    EXPECT_EQ(attributes.font, theme->basicFont());
  }
  EXPECT_EQ(theme->font().name(), "Menlo");
  EXPECT_EQ(theme->caretColour(), theme->colourScheme()->textColour());
  {
    // The block limits the capture to the one lookup that is expected to write a message.
    test::AutocompleteCerrCapture capture;
    TextAttributes const& fallback = theme->attributesForSyntaxClass(5);
    // Where a scheme answers null for class 5, the theme falls back to the entry of class 0.
    // Comparing addresses works because the lookup returns a reference to a stored entry;
    // returning by value would break this.
    EXPECT_EQ(&fallback, &theme->attributesForSyntaxClass(0));
    EXPECT_NE(capture.text().find("EditorTheme::attributesForSyntaxClass: no data found for syntax class"),
              std::string::npos);
  }
  // Types 0 to 7 are known. 8 and -1 lie just outside on either side and get the name of type 0.
  std::vector<std::pair<int64_t, char const*>> const names{
      {0, "Zendri Default"},         {1, "Zendri Light with Background"}, {2, "Zendri Default (Dark)"},
      {3, "Solarized Light"},        {4, "Solarized Dark"},               {5, "Tomorrow Night"},
      {6, "High Contrast"},          {7, "Zendri Default (Light)"},       {8, "Zendri Default"},
      {-1, "Zendri Default"}};
  for (auto const& [type, name] : names) {
    EXPECT_EQ(EditorTheme::themeNameForType(type), name);
  }
}

// A null pointer leaves the key out altogether. That differs from passing a JSONNull, which stores
// the key with a null value; the reader rejects a missing location but accepts a null one.
std::shared_ptr<hxc::JSONDictionary> stateTestJSON(std::shared_ptr<hxc::JSONObject> location,
                                                   std::shared_ptr<hxc::JSONObject> line) {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  if (location) {
    dictionary->members["location"] = location;
  }
  if (line) {
    dictionary->members["line"] = line;
  }
  return dictionary;
}

TEST(EditorThemeTest, EditorStateJSON) {
  auto document = FileDocumentBackend::makeUntitled("tex");
  document->model()->setContents("first\nsecond\n");
  auto location = std::make_shared<DocumentModelLocation>();
  // "first\n" takes up indexes 0 to 5, so the range starts at the second line and covers "sec".
  location->safeInit(document->model(), hxc::Range(6, 3));

  // A state without location is written with a null location and read back as one.
  EditorState none(4.5, nullptr);
  auto json = none.jsonRepresentation();
  // The cast is unchecked and relies on the state being written as a dictionary. The at() call
  // below throws if the key is absent, so a location that was left out cannot pass for a null one.
  auto const& members = static_cast<hxc::JSONDictionary&>(*json).members;
  EXPECT_EQ(members.at("location")->type(), hxc::JSONObject::Type::Null);
  // Starts with a line and a location that both differ from the expected ones, so the comparison
  // with none holds only if reading overwrites both.
  EditorState back(99, location);
  ASSERT_EQ(back.initWithJSONRepresentation(json), nullptr);
  EXPECT_EQ(back.location, nullptr);
  EXPECT_EQ(back, none);

  // An integer line reads as a double; equal states compare equal, a NaN line never.
  EditorState withLocation(0, nullptr);
  // The int64_t argument gives the number its integer form; a plain 12.0 would not exercise the
  // conversion to double.
  ASSERT_EQ(withLocation.initWithJSONRepresentation(
                stateTestJSON(location->jsonRepresentation(), std::make_shared<hxc::JSONNumber>(int64_t{12}))),
            nullptr);
  ASSERT_NE(withLocation.location, nullptr);
  EXPECT_EQ(withLocation.line, 12.0);
  EXPECT_EQ(withLocation, EditorState(12.0, withLocation.location));
  EXPECT_FALSE(withLocation == EditorState(12.0, nullptr));
  EditorState const notANumber(std::numeric_limits<double>::quiet_NaN(), nullptr);
  // NaN compares unequal even to itself, and the state's equality keeps that. EXPECT_FALSE is used
  // because it tests ==, whereas EXPECT_NE would call !=.
  EXPECT_FALSE(notANumber == notANumber);
  EXPECT_EQ(EditorState(3, location), EditorState(3, location));

  // The message serves both as the trace label and as the expected start of the error text.
  struct BadCase {
    std::shared_ptr<hxc::JSONObject> json;
    char const* message;
  };
  auto const number = std::make_shared<hxc::JSONNumber>(1.0);
  // The cases follow the reader's steps: the container, then the location's presence, type and
  // content, then the line's presence and type. Each input is valid up to the step it should fail
  // at, so the location cases carry a good number and the line cases an accepted null location.
  std::vector<BadCase> const bad{
      {std::make_shared<hxc::JSONArray>(), "EditorState::initWithJSONRepresentation: was not passed a json"},
      {stateTestJSON(nullptr, number), "EditorState::initWithJSONRepresentation: no location found in dictionary"},
      {stateTestJSON(std::make_shared<hxc::JSONString>("x"), number),
       "EditorState::initWithJSONRepresentation: location was not a dictionary"},
      {stateTestJSON(std::make_shared<hxc::JSONDictionary>(), number),
       "EditorState::initWithJSONRepresentation: location did not deserialise"},
      {stateTestJSON(std::make_shared<hxc::JSONNull>(), nullptr),
       "EditorState::initWithJSONRepresentation: no line object found in the dictionary"},
      {stateTestJSON(std::make_shared<hxc::JSONNull>(), std::make_shared<hxc::JSONString>("1")),
       "EditorState::initWithJSONRepresentation: line number object not a number object"},
  };
  for (BadCase const& c : bad) {
    SCOPED_TRACE(c.message);
    EditorState state;
    auto error = state.initWithJSONRepresentation(c.json);
    ASSERT_NE(error, nullptr);
    // rfind with position 0 can match only at the very start, so this is a prefix test: the error
    // may go on with further detail after the expected words.
    EXPECT_EQ(error->message.getStdString().rfind(c.message, 0), 0u) << error->message.getStdString();
  }
}

} // namespace
} // namespace zd
