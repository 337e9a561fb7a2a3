// The editor's text formatting functions: the core's styled values (syntax-class attributes,
// completion descriptions, typeset logs) turned into text with character formats that the
// interface's text views show. Shared by the editor pane, the completion list and its
// description panel, the theme preview of the preferences, the sidebar's typeset log and its
// text-search results.
//
// A ZDFormattedText is the interface's attributed string: plain text with format ranges over it
// (UTF-16 units). A range whose format carries kZDFormattedCentredProperty centres its paragraphs.
//
// Main thread only (fonts are measured and made there).
#pragma once

#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>
#include <memory>
#include <vector>

#include "core/editor/AutocompleteItem.h"
#include "core/editor/HighlighterTypes.h"
#include "core/typeset/TypesetOperationOutcome.h"

class QTextDocument;

namespace zd {

class EditorTheme;
class GlobalSearchResult;
struct TextAttributes;

inline constexpr int kZDFormattedCentredProperty = QTextFormat::UserProperty + 11;

struct ZDFormattedText {
  QString text;
  QList<QTextLayout::FormatRange> formats;

  // Appends text in a format (an empty format leaves the text unstyled).
  void append(QString const& part, QTextCharFormat const& format = QTextCharFormat());
  // The format of the unit at an index (empty when no range covers it).
  [[nodiscard]] QTextCharFormat formatAt(int index) const;
  // Replaces the document's content with the text and its formats.
  void applyToDocument(QTextDocument* document) const;
};

// The character format of a syntax class's attributes: font, foreground and, only when set,
// background.
[[nodiscard]] QTextCharFormat attributesDictionary(TextAttributes const& attributes);
// The text with every character in the format of its syntax class, highlighted from the
// engine's starting state (0 plain, 1 LaTeX, 2 BibTeX, 3 Markdown, 5 R). Each UTF-16 unit is one
// step of the highlighter; runs of one class share one format range.
[[nodiscard]] ZDFormattedText highlightStringWithTheme(QString const& text, ZDHighlighterEngine engine,
                                                       std::shared_ptr<EditorTheme> const& theme);
// A short LaTeX sample in the theme, for the theme preview.
[[nodiscard]] ZDFormattedText editorThemeSampler(std::shared_ptr<EditorTheme> const& theme);
[[nodiscard]] QString editorThemeSampleText();
// A completion item's description: style 0 in the code font, 1 in its bold version, 2 large and
// centred, any other unstyled; segments joined without separators.
[[nodiscard]] ZDFormattedText formatAutocompleteDescription(AutocompleteDescription const& description);
// Where one step's lines stand in a formatted typeset log (UTF-16 units), its title left out.
struct ZDTypesetLogStepSpan {
  int start = 0;
  int length = 0;
};
// A plain typeset log, as the sidebar shows it: each step's title (when not empty) on a line of
// its own in bold code, then its lines, emphasised in bold code, plain in code, then a line break
// that sets it apart from the next step. With steps, the span of each step's lines.
[[nodiscard]] ZDFormattedText formatTypesetLog(PlainTypesetLog const& log,
                                               std::vector<ZDTypesetLogStepSpan>* steps = nullptr);
// A search result's line: the text before the match and after it in the heavy foreground on a
// clear background, the match (the location's present text in its model) in the primary
// foreground on the fainter highlight blended half and half with the basic background; all in
// the system font of the size. A null result gives an empty text.
[[nodiscard]] ZDFormattedText formattedGlobalSearchTitleAtSize(std::shared_ptr<GlobalSearchResult> const& result,
                                                               double fontSize);

} // namespace zd
