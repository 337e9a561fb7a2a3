// zd::EditorColourscheme: the colour tables of the eight editor theme types.
#include "core/editor/EditorColourscheme.h"

#include <cstdlib>

namespace zd {

namespace {

// Channels are written on a 0 to 255 scale and become fractions only in schemeColour. When grey is
// set, g and b are ignored.
struct SchemeRGB {
  double r, g, b;
  bool grey; // r is a white level
};

// Every scheme colour comes out opaque. A grey entry spreads r over the three channels, so {46, 0,
// 0, true} gives about 0.18 for red, green and blue, not a dark red.
EditorColour schemeColour(SchemeRGB const& c) {
  if (c.grey) {
    return EditorColour(c.r / 255.0, c.r / 255.0, c.r / 255.0, 1.0);
  }
  // A channel of exactly 0.25 is taken as already a fraction and passes through undivided: {0,
  // 0.25, 255} becomes (0, 0.25, 1). The grey branch has no such exception.
  auto component = [](double v) { return v == 0.25 ? 0.25 : v / 255.0; };
  return EditorColour(component(c.r), component(c.g), component(c.b), 1.0);
}

// The rows are filled by position, so reordering these fields without reordering every row would
// silently swap colours.
struct SchemeRow {
  SchemeRGB text, command, comment, maths, string, background, selection;
};

// The rows are function statics, built once and never changed, so the returned reference stays
// valid after the call.
SchemeRow const& schemeRowForType(ZDEditorThemeType type) {
  static SchemeRow const defaultRow{{0, 0, 0, false},       {14, 110, 208, false}, {51, 150, 102, false},
                                    {208, 111, 14, false},  {161, 161, 161, false}, {255, 255, 255, false},
                                    {182, 214, 253, false}};
  static SchemeRow const withBackground{{0, 0, 0, false},      {14, 110, 208, false}, {51, 150, 102, false},
                                        {208, 111, 14, false}, {161, 161, 161, false}, {235, 235, 235, false},
                                        {182, 214, 253, false}};
  static SchemeRow const dark{{180, 180, 180, false}, {0, 160, 190, false}, {65, 182, 69, false},
                              {208, 111, 14, false},  {161, 161, 161, false}, {46, 0, 0, true},
                              {70, 0, 0, true}};
  static SchemeRow const solarizedLight{{101, 123, 131, false}, {38, 139, 210, false}, {133, 153, 0, false},
                                        {203, 75, 22, false},   {161, 161, 161, false}, {253, 246, 227, false},
                                        {238, 232, 213, false}};
  static SchemeRow const solarizedDark{{131, 148, 150, false}, {38, 139, 210, false}, {133, 153, 0, false},
                                       {203, 75, 22, false},   {161, 161, 161, false}, {0, 43, 54, false},
                                       {7, 54, 76, false}};
  static SchemeRow const tomorrowNight{{197, 200, 198, false}, {129, 162, 190, false}, {150, 152, 150, false},
                                       {222, 147, 95, false},  {161, 161, 161, false}, {29, 31, 33, false},
                                       {55, 59, 65, false}};
  static SchemeRow const highContrast{{0, 0, 0, true},     {0, 0.25, 255, false}, {0, 204, 0, false},
                                      {255, 0.25, 0, false}, {160, 0, 0, true},     {240, 0, 0, true},
                                      {220, 0, 0, true}};
  switch (type) {
  case EditorThemeLightWithBackground:
    return withBackground;
  case EditorThemeDefaultDark:
    return dark;
  case EditorThemeSolarizedLight:
    return solarizedLight;
  case EditorThemeSolarizedDark:
    return solarizedDark;
  case EditorThemeTomorrowNight:
    return tomorrowNight;
  case EditorThemeHighContrast:
    return highContrast;
  // Types without a case of their own land here, so the result always refers to a real row.
  default:
    return defaultRow;
  }
}

} // namespace

// Must run before the line-number colours are requested, since those dereference the text and
// background pointers set here. It may run again for another type: new colour objects are made, so
// pointers handed out earlier keep their old colours.
void EditorColourscheme::safeInit(ZDEditorThemeType type) {
  _themeType = type;
  SchemeRow const& row = schemeRowForType(type);
  _textColour = std::make_shared<EditorColour>(schemeColour(row.text));
  _classColours.clear();
  // Class 0 shares the text colour's object rather than holding a copy.
  _classColours[0] = _textColour;
  // The keys are the syntax class numbers and don't follow the field order of the row: command is
  // 2 and comment is 1.
  _classColours[2] = std::make_shared<EditorColour>(schemeColour(row.command));
  _classColours[1] = std::make_shared<EditorColour>(schemeColour(row.comment));
  _classColours[3] = std::make_shared<EditorColour>(schemeColour(row.maths));
  _classColours[4] = std::make_shared<EditorColour>(schemeColour(row.string));
  _backgroundColour = std::make_shared<EditorColour>(schemeColour(row.background));
  _selectionColour = std::make_shared<EditorColour>(schemeColour(row.selection));
  // Both are blends of the text and background colours, so they are dropped here to be made again
  // from the new ones; otherwise a second call would leave the previous theme's blends in place.
  _unselectedLineNumberColour = nullptr;
  _lineNumberBackgroundColour = nullptr;
}

std::shared_ptr<EditorColour> EditorColourscheme::colourforSyntaxClass(uint8_t syntaxClass) const {
  // Looks up with find because operator[] would insert an empty entry for an unknown class, and
  // could not be used in a const method.
  auto const found = _classColours.find(syntaxClass);
  return found == _classColours.end() ? nullptr : found->second;
}

EditorColour EditorColourscheme::blend(EditorColour const& colour, EditorColour const& other, double fraction) {
  double const keep = 1.0 - fraction;
  return EditorColour(colour.red() * keep + other.red() * fraction, colour.green() * keep + other.green() * fraction,
                      colour.blue() * keep + other.blue() * fraction, colour.alpha() * keep + other.alpha() * fraction);
}

std::shared_ptr<EditorColour> EditorColourscheme::lineNumberBackgroundColour() {
  if (!_lineNumberBackgroundColour) {
    _lineNumberBackgroundColour = std::make_shared<EditorColour>(blend(*_backgroundColour, *_textColour, 0.04));
  }
  return _lineNumberBackgroundColour;
}

std::shared_ptr<EditorColour> EditorColourscheme::unselectedLineNumberForegroundColour() {
  if (!_unselectedLineNumberColour) {
    // With black text on white, the line-number background is 0.96 per channel, and this gives 0 ×
    // 0.4 + 0.96 × 0.6 = 0.576.
    _unselectedLineNumberColour =
        std::make_shared<EditorColour>(blend(*_textColour, *lineNumberBackgroundColour(), 0.6));
  }
  return _unselectedLineNumberColour;
}

std::shared_ptr<EditorColour> EditorColourscheme::lineNumberForegroundColour(int64_t distance) {
  // The sign is dropped, so lines above and below the highlighted one fade alike.
  int64_t const a = std::llabs(distance);
  if (a >= 4) {
    return unselectedLineNumberForegroundColour();
  }
  // Distances 0 to 3 give fractions 0, 1/3, 2/3 and 1; for black on white, 0, 0.192, 0.384 and
  // 0.576 per channel. Distance 3 thus equals the unselected colour in value, but is a new object
  // on each call, while 4 and beyond share the cached one.
  return std::make_shared<EditorColour>(
      blend(*_textColour, *unselectedLineNumberForegroundColour(), static_cast<double>(a) / 3.0));
}

} // namespace zd
