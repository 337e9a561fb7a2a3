// The editor's text formatting functions.
#include "ui/editor/ZDTextFormatting.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <mutex>

#include "core/editor/EditorTheme.h"
#include "core/editor/Highlighter.h"
#include "core/workspace/GlobalSearchResult.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/appearance/KitAppearance.h"

namespace zd {

namespace {

// Dereferences the pointer unchecked, so callers test it for null first, as attributesDictionary
// does.
QColor zdFormattingColour(std::shared_ptr<hxc::Colour> const& colour) {
  return QColor::fromRgbF(static_cast<float>(colour->red()), static_cast<float>(colour->green()),
                          static_cast<float>(colour->blue()), static_cast<float>(colour->alpha()));
}

// The code font, made once: the system's monospaced face at 11 points (DejaVu Sans Mono on a
// bare Debian, Noto Sans Mono where Noto is the desktop's), not one machine's name for it.
ui::FontPtr const& zdFormattingCodeFont() {
  static ui::FontPtr font;
  static std::once_flag once;
  std::call_once(once, [] { font = ui::Font::systemMonospacedFontAtSize(11); });
  return font;
}

ui::FontPtr const& zdFormattingBoldCodeFont() {
  static ui::FontPtr font;
  static std::once_flag once;
  // The first call also makes the plain code font. Each function has its own once_flag, so the
  // nested call_once cannot deadlock.
  std::call_once(once, [] { font = zdFormattingCodeFont()->boldVersion(); });
  return font;
}

// The fonts may be cached, but the foreground is read from the appearance on each call. Text
// already formatted keeps the colour it was made with.
QTextCharFormat zdFormattingStyle(ui::FontPtr const& font) {
  QTextCharFormat format;
  format.setFont(font->platformFont());
  format.setForeground(ui::AppAppearance::defaultAppearance().primaryForegroundColour()->platformColour());
  return format;
}

QTextCharFormat zdFormattingLargeStyle() {
  QTextCharFormat format = zdFormattingStyle(ui::Font::systemFontAtSize(30));
  // Only a marker on the characters: alignment belongs to paragraphs, so applyToDocument turns it
  // into a block format later.
  format.setProperty(kZDFormattedCentredProperty, true);
  return format;
}

} // namespace

// Ranges made here come out in ascending order without overlap, which applyToDocument relies on
// when it walks them once.
void ZDFormattedText::append(QString const& part, QTextCharFormat const& format) {
  if (part.isEmpty()) {
    return;
  }
  // A default QTextCharFormat is valid but has no properties, so it is the second test that leaves
  // text unstyled. The range must be recorded before the text grows, since its start is the old
  // length.
  if (format.isValid() && !format.properties().isEmpty()) {
    formats.append(QTextLayout::FormatRange{static_cast<int>(text.size()), static_cast<int>(part.size()), format});
  }
  text += part;
}

QTextCharFormat ZDFormattedText::formatAt(int index) const {
  for (auto const& range : formats) {
    // Half-open: a range starting at 3 with length 2 covers units 3 and 4, not 5.
    if (index >= range.start && index < range.start + range.length) {
      return range.format;
    }
  }
  return {};
}

void ZDFormattedText::applyToDocument(QTextDocument* document) const {
  document->clear();
  QTextCursor cursor(document);
  // The end of what has been inserted so far. With ten units and one range at 2 of length 3, the
  // inserts are 0-2 plain, 2-5 formatted and, after the loop, 5-10 plain.
  int at = 0;
  for (auto const& range : formats) {
    if (range.start > at) {
      // The empty format is passed explicitly, because insertText without one would take on the
      // format of the text before the cursor.
      cursor.insertText(text.mid(at, range.start - at), QTextCharFormat());
    }
    cursor.insertText(text.mid(range.start, range.length), range.format);
    at = range.start + range.length;
  }
  if (at < text.size()) {
    cursor.insertText(text.mid(at), QTextCharFormat());
  }
  // Centred runs centre the paragraphs they lie in.
  for (auto const& range : formats) {
    // A second pass, after all the text is in: a line break inserted into a centred paragraph
    // would hand its alignment on to the next one.
    if (!range.format.boolProperty(kZDFormattedCentredProperty)) {
      continue;
    }
    QTextCursor block(document);
    block.setPosition(range.start);
    block.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
    QTextBlockFormat paragraph;
    paragraph.setAlignment(Qt::AlignHCenter);
    // Merging changes the alignment alone and reaches every paragraph the selection touches, even
    // one the run covers only in part.
    block.mergeBlockFormat(paragraph);
  }
}

// An attribute that is not set leaves its property out of the format altogether, so the document's
// or view's default shows through.
QTextCharFormat attributesDictionary(TextAttributes const& attributes) {
  QTextCharFormat format;
  if (attributes.font) {
    format.setFont(ui::qtFontAtPoints(zdui::appkit::toQString(attributes.font->name()), attributes.font->pointSize(), false));
  }
  if (attributes.foregroundColour) {
    format.setForeground(zdFormattingColour(attributes.foregroundColour));
  }
  if (attributes.backgroundColour) {
    format.setBackground(zdFormattingColour(attributes.backgroundColour));
  }
  return format;
}

ZDFormattedText highlightStringWithTheme(QString const& text, ZDHighlighterEngine engine,
                                         std::shared_ptr<EditorTheme> const& theme) {
  ZDFormattedText result;
  result.text = text;
  // An empty text must leave here, or the final closeRun would add a range of length zero.
  if (text.isEmpty() || !theme) {
    return result;
  }
  ZDHighlighterFileContext const context{};
  ZDHighlightState state = highlightStateForEngine(engine);
  ZDHighlightLookaround window{};
  int const length = static_cast<int>(text.size());
  int runStart = 0;
  uint8_t runClass = 0;
  // Reads runStart and runClass by reference, so it must be called before they move on to the next
  // run. Units of classes 2, 2, 7, 7, 7 give the ranges (0, length 2) and (2, length 3), so the
  // runs cover the text without gaps.
  auto closeRun = [&](int end) {
    result.formats.append(QTextLayout::FormatRange{runStart, end - runStart,
                                                   attributesDictionary(theme->attributesForSyntaxClass(runClass))});
  };
  for (int i = 0; i < length; ++i) {
    // The window holds UTF-16 units, not combined code points, as the text view's string has them.
    for (int slot = 0; slot < kZDHighlightLookaroundSize; ++slot) {
      int const at = i + slot;
      // Slot 0 is the current unit and the others look ahead; slots past the end hold 0.
      window.characters[slot] = at < length ? static_cast<char32_t>(text.at(at).unicode()) : 0;
    }
    ZDHighlightState next = state;
    performHighlight(&window, state, &next, &context);
    // The class comes from the state after the step, so a unit that changes the state already
    // belongs to the new class.
    uint8_t const syntaxClass = highlightClass(next);
    state = next;
    // True only for the first unit, whose class replaces the placeholder 0 without closing a run.
    if (i == runStart) {
      runClass = syntaxClass;
    } else if (syntaxClass != runClass) {
      closeRun(i);
      runStart = i;
      runClass = syntaxClass;
    }
  }
  // No change of class follows the last run, so it is closed here.
  closeRun(length);
  return result;
}

QString editorThemeSampleText() {
  return QStringLiteral(
      "% This sample shows how LaTeX looks with the selected theme.\n"
      "...\n"
      "{\\bf Theorem.} For every $n \\geq 1$ the sum of the first $n$ odd numbers is $n^2$.\n"
      "...\n"
      "\\begin{equation}\n"
      "  \\sum_{k=1}^{n} (2k - 1) = n^{2} \\label{eq:odd}\n"
      "\\end{equation}\n"
      "As shown by Gauss~\\cite{gauss1801}.\n"
      "...\n"
      "\\begin{thebibliography}{9}\n"
      "  \\bibitem{gauss1801} C. F. Gauss, \\emph{Disquisitiones Arithmeticae}, 1801.\n"
      "\\end{thebibliography}\n");
}

ZDFormattedText editorThemeSampler(std::shared_ptr<EditorTheme> const& theme) {
  return highlightStringWithTheme(editorThemeSampleText(), ZDHighlighterEngineLatex, theme);
}

ZDFormattedText formatAutocompleteDescription(AutocompleteDescription const& description) {
  ZDFormattedText result;
  // A label and its value alternate in style on one line; two segments of one style are two
  // statements (a label's name, then the section it is in) and go on lines of their own.
  AutocompleteDescriptionSegment const* previous = nullptr;
  for (auto const& segment : description.segments()) {
    QString text = zdui::appkit::toQString(segment.text);
    // Two segments "Foo" and "Bar" both of style 1 give "Foo\nBar"; with styles 1 and 0 they stay
    // on one line. The break is part of the second segment's text and takes its format.
    if (previous != nullptr && previous->style == segment.style && !text.isEmpty() &&
        !previous->text.hasSuffix(hxc::String("\n"))) {
      text.prepend(QLatin1Char('\n'));
    }
    // Empty segments are passed over, so two of one style still get their break when an empty one
    // of another style stands between them.
    if (segment.text.length() > 0) {
      previous = &segment;
    }
    switch (static_cast<int>(segment.style)) {
    case 0:
      result.append(text, zdFormattingStyle(zdFormattingCodeFont()));
      break;
    case 1:
      result.append(text, zdFormattingStyle(zdFormattingBoldCodeFont()));
      break;
    case 2:
      result.append(text, zdFormattingLargeStyle());
      break;
    default:
      result.append(text);
      break;
    }
  }
  return result;
}

ZDFormattedText formatTypesetLog(PlainTypesetLog const& log, std::vector<ZDTypesetLogStepSpan>* steps) {
  ZDFormattedText result;
  // Earlier contents are dropped. Each section then adds one span, even one without segments, so a
  // span's index is its section's index in the log.
  if (steps) {
    steps->clear();
  }
  for (auto const& section : log) {
    // A title carries no line break of its own: it goes on a line above its step's text.
    if (section.title.length() > 0) {
      result.append(zdui::appkit::toQString(section.title) + QLatin1Char('\n'), zdFormattingStyle(zdFormattingBoldCodeFont()));
    }
    // Taken after the title is appended, which keeps the title out of the span.
    int const start = static_cast<int>(result.text.size());
    for (auto const& line : section.segments) {
      QString const text = zdui::appkit::toQString(line.text);
      if (line.style == PlainTypesetOperationLogSegment::kStyleEmphasised) {
        result.append(text, zdFormattingStyle(zdFormattingBoldCodeFont()));
      } else if (line.style == PlainTypesetOperationLogSegment::kStylePlain) {
        result.append(text, zdFormattingStyle(zdFormattingCodeFont()));
      } else {
        result.append(text);
      }
    }
    if (steps) {
      // Measured before the separating break is added. Title "Run" with the one segment "ab\n"
      // gives "Run\nab\n\n" and the span start 4, length 3; the next section begins at 8.
      steps->push_back({start, static_cast<int>(result.text.size()) - start});
    }
    // Steps are set apart by a line break.
    result.append(QStringLiteral("\n"), zdFormattingStyle(zdFormattingCodeFont()));
  }
  return result;
}

ZDFormattedText formattedGlobalSearchTitleAtSize(std::shared_ptr<GlobalSearchResult> const& result, double fontSize) {
  ZDFormattedText title;
  if (!result) {
    return title;
  }
  auto const& appearance = ui::AppAppearance::defaultAppearance();
  QFont const font = ui::Font::systemFontAtSize(fontSize)->platformFont();
  QTextCharFormat context;
  context.setFont(font);
  context.setForeground(appearance.heavyForegroundColour()->platformColour());
  context.setBackground(ZDColour::clearColour()->platformColour());
  QTextCharFormat match;
  match.setFont(font);
  match.setForeground(appearance.primaryForegroundColour()->platformColour());
  match.setBackground(
      appearance.fainterStandardHighlightColour()->blendWithColour(0.5, appearance.basicBackgroundColour())->platformColour());
  // An empty part adds no range, so when the match opens the line the first range is the match
  // itself.
  title.append(zdui::appkit::toQString(result->leadingText()), context);
  title.append(zdui::appkit::toQString(result->modelText()), match);
  title.append(zdui::appkit::toQString(result->trailingText()), context);
  return title;
}

} // namespace zd
