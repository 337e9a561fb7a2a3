// The label family, the interface's views for static text:
//   - ZDOSXLabelBase lays out and draws a styled string inside a padded rectangle, with optional
//     truncation by a trailing "...", optional white-out of every colour, vertical centring, and a
//     cache of the layout dropped whenever something that affects it changes. Subclasses supply
//     the string.
//   - ZDOSXLabel shows a plain string in one font, one colour and one horizontal alignment.
//   - ZDOSXAttributedLabel shows runs of text in fonts and colours of the owner's choosing.
//   - ZDOSXClickableLabel is a label that calls a handler when clicked.
// Labels only display: no editing, no focus, no selection. Owners size and place them; the size
// a label computes for its text (requiredSize) serves its own vertical centring.
//
// Truncation keeps the longest leading part that fits followed by "...", cutting only between
// whole graphemes and finding the cut by binary search. A text that fits stays whole; when not
// even "..." fits, nothing is shown; an empty text shows nothing.
//
// A label keeps its first line even when its frame is shorter than the font's line: the line
// is drawn clipped (centred, when centred vertically) rather than not at all. Owners still give
// a label the height of its font's line (zd::ui::Font::oneLineHeight), so nothing is cut.
//
// Threads: the main thread only.
#pragma once

#include <QString>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <vector>

#include "ui/kit/base/ZDOSXView.h"

// One run of an attributed string: its text, font and colour (null: the defaults), and the colour
// behind it (null: none; not drawn in white-out).
struct ZDTextRun {
  QString text;
  zd::ui::FontPtr font;
  zd::ui::ColourPtr colour;
  zd::ui::ColourPtr background = nullptr;
};

// Runs with a paragraph alignment (-1: the natural, left).
struct ZDAttributedString {
  std::vector<ZDTextRun> runs;
  int32_t alignment = -1;
  [[nodiscard]] QString plainText() const;
  [[nodiscard]] bool isEmpty() const { return plainText().isEmpty(); }
  // The first length UTF-16 units, runs kept (the first run at least, perhaps empty).
  [[nodiscard]] ZDAttributedString prefix(qsizetype length) const;
  // Appends text in the attributes of the last character.
  void appendInLastAttributes(QString const& text);
};

// The text in the system font at the normal size with every occurrence of the substring (literal,
// case-sensitive, searched on after the previous one) in its bold version; an empty substring
// makes nothing bold.
[[nodiscard]] ZDAttributedString attributedStringWithBoldSubstring(QString const& text, QString const& substring);

class ZDOSXLabelBase : public ZDOSXView {
public:
  explicit ZDOSXLabelBase(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 10));
  ~ZDOSXLabelBase() override;

  [[nodiscard]] int32_t verticalAlignment() const { return _verticalAlignment; }
  void setVerticalAlignment(int32_t alignment);
  [[nodiscard]] bool multiline() const { return _multiline; }
  void setMultiline(bool multiline);
  [[nodiscard]] bool whiteout() const { return _whiteout; }
  void setWhiteout(bool whiteout);
  [[nodiscard]] bool truncateWithEllipsis() const { return _truncateWithEllipsis; }
  void setTruncateWithEllipsis(bool truncate);
  [[nodiscard]] double horizontalPadding() const { return _horizontalPadding; }
  void setHorizontalPadding(double padding);
  [[nodiscard]] double verticalPadding() const { return _verticalPadding; }
  void setVerticalPadding(double padding);
  [[nodiscard]] int32_t horizontalAlignment() const { return _horizontalAlignment; }
  // Takes effect the next time the displayed string is built.
  void setHorizontalAlignment(int32_t alignment) { _horizontalAlignment = alignment; }

  // What to show; the base shows nothing.
  [[nodiscard]] virtual ZDAttributedString displayedString() const { return {}; }
  // The bounds less the paddings.
  [[nodiscard]] hxc::Rect textRect() const;
  // (0, 0) and the text rectangle's size when multiline, the whole bounds' size otherwise.
  [[nodiscard]] hxc::Rect typesettingRect() const;
  // The size of the laid-out text, current after the layout ran (layoutIfNeeded).
  [[nodiscard]] hxc::Size requiredSize() const { return _lastFrameSize; }
  // The height a frame of the width needs to show the whole displayed string, broken into lines
  // as the label breaks it (its paddings included).
  [[nodiscard]] double requiredHeightForWidth(double width) const;
  // The text actually shown after truncation (lays out when needed).
  [[nodiscard]] QString shownText();
  // Where the shown lines are drawn in the bounds (y upwards; lays out when needed): the
  // required size placed as the vertical alignment places it. It reaches past the bounds when
  // the frame is shorter than the lines, and the part outside is clipped.
  [[nodiscard]] hxc::Rect shownLinesRect();
  void layoutIfNeeded();
  [[nodiscard]] bool hasCachedLayout() const { return _layout != nullptr; }
  // How many times the text was laid out (tests).
  [[nodiscard]] uint64_t layoutCount() const { return _layoutCount; }

protected:
  void didChangeDisplayedString();
  void didChangeDrawParameters();
  void dropFrame();
  void drawRect(QPainter& painter, hxc::Rect const& dirty) override;
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  struct LayoutResult;
  void buildLayout();

  int32_t _verticalAlignment = 1;
  bool _multiline = true;
  bool _whiteout = false;
  bool _truncateWithEllipsis = false;
  double _horizontalPadding = 0;
  double _verticalPadding = 0;
  std::unique_ptr<QTextLayout> _layout;
  qsizetype _fittingLength = 0;
  hxc::Size _lastFrameSize;
  int32_t _horizontalAlignment = 1;
  uint64_t _layoutCount = 0;
};

class ZDOSXLabel : public ZDOSXLabelBase {
public:
  explicit ZDOSXLabel(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 10));

  [[nodiscard]] QString const& text() const { return _text; }
  void setText(QString const& text);
  [[nodiscard]] zd::ui::FontPtr font() const { return _font; }
  void setFont(zd::ui::FontPtr font);
  [[nodiscard]] zd::ui::ColourPtr textColour() const { return _textColour; }
  void setTextColour(zd::ui::ColourPtr colour);

  [[nodiscard]] ZDAttributedString displayedString() const override;
  [[nodiscard]] bool respondToMouseOver() const override { return false; }
  // ZDOSXLabel("text", font name, colour address).
  [[nodiscard]] QString description() const;

private:
  zd::ui::FontPtr _font;
  zd::ui::ColourPtr _textColour;
  QString _text;
};

class ZDOSXAttributedLabel : public ZDOSXLabelBase {
public:
  explicit ZDOSXAttributedLabel(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 10)) : ZDOSXLabelBase(frame) {}
  [[nodiscard]] ZDAttributedString const& attributedString() const { return _attributedString; }
  void setAttributedString(ZDAttributedString string);
  [[nodiscard]] ZDAttributedString displayedString() const override { return _attributedString; }

private:
  ZDAttributedString _attributedString;
};

class ZDOSXClickableLabel : public ZDOSXLabel {
public:
  using ClickHandler = std::function<void(QMouseEvent* event)>;
  explicit ZDOSXClickableLabel(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 10));
  void setClickHandler(ClickHandler handler) { _clickHandler = std::move(handler); }
  [[nodiscard]] ClickHandler const& clickHandler() const { return _clickHandler; }

protected:
  void mousePressEvent(QMouseEvent* event) override;

private:
  ClickHandler _clickHandler;
};
