// ZDOSXTextView: placeholders (the grey tokens of a command template's argument slots), the
// caret's moves between them, and jumps from the text to the typeset output.
//
// A placeholder is one U+FFFC in the storage. Its text lives only in the mirror, as a property
// of the unit's character format, which also makes the layout draw it through the handler
// below; undo keeps the texts of the placeholders it removes and inserts.
#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/display/WorkspaceOutputViewDisplay.h"
#include "core/editor/EditorController.h"
#include "ui/editor/ZDOSXTextView.h"

namespace zd {

namespace {

constexpr char16_t kZDPlaceholderUnit = u'\uFFFC';
constexpr int kZDPlaceholderObjectType = QTextFormat::UserObject + 33;
constexpr int kZDPlaceholderTextProperty = QTextFormat::UserProperty + 33;
constexpr int64_t kZDPlaceholderReach = 100;

// Draws placeholder tokens: a rounded grey box as tall as the font's ascent plus descent, with
// the slot's text in white.
class ZDPlaceholderTokenDrawer : public QObject, public QTextObjectInterface {
public:
  explicit ZDPlaceholderTokenDrawer(QObject* parent) : QObject(parent) {}

  // The layout finds the interface through the meta-object cast that moc would write.
  void* qt_metacast(char const* name) override {
    if (name && std::strcmp(name, qobject_interface_iid<QTextObjectInterface*>()) == 0) {
      return static_cast<QTextObjectInterface*>(this);
    }
    return QObject::qt_metacast(name);
  }

  QSizeF intrinsicSize(QTextDocument* /*doc*/, int /*posInDocument*/, QTextFormat const& format) override {
    QFontMetricsF const metrics(format.toCharFormat().font());
    QString const text = format.stringProperty(kZDPlaceholderTextProperty);
    return {std::floor(metrics.horizontalAdvance(text) + metrics.ascent()), std::floor(metrics.ascent())};
  }

  void drawObject(QPainter* painter, QRectF const& rect, QTextDocument* /*doc*/, int /*posInDocument*/,
                  QTextFormat const& format) override {
    QFont const font = format.toCharFormat().font();
    QFontMetricsF const metrics(font);
    double const descent = std::abs(metrics.descent());
    double const height = rect.height() + descent;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.5f));
    painter->drawRoundedRect(QRectF(rect.left(), rect.top(), rect.width(), height), height / 8, height / 8);
    painter->setPen(Qt::white);
    painter->setFont(font);
    painter->drawText(QPointF(rect.left() + height / 2 - descent, rect.bottom()), format.stringProperty(kZDPlaceholderTextProperty));
    painter->restore();
  }
};

// The slots of one bracket pair kind over a text: (start of the slot's opening bracket + 1, text
// between the brackets). Slots do not nest: the first closing bracket after an opening one ends it.
std::vector<std::pair<qsizetype, QString>> zdPlaceholderSlots(QString const& text, QChar open, QChar close) {
  std::vector<std::pair<qsizetype, QString>> slotList;
  qsizetype from = 0;
  while (true) {
    qsizetype const opening = text.indexOf(open, from);
    if (opening < 0) {
      break;
    }
    qsizetype const closing = text.indexOf(close, opening + 1);
    if (closing < 0) {
      from = opening + 1;
      continue;
    }
    slotList.emplace_back(opening + 1, text.mid(opening + 1, closing - opening - 1));
    from = closing + 1;
  }
  return slotList;
}

} // namespace

void ZDOSXTextView::_installPlaceholderHandler() {
  document()->documentLayout()->registerHandler(kZDPlaceholderObjectType, new ZDPlaceholderTokenDrawer(this));
}

ZDOSXTextView::AttachmentString ZDOSXTextView::attachmentStringForString(QString const& commandTemplate,
                                                                         int64_t* suggestedSelection) {
  // Each pass replaces its slots from the last to the first, so earlier positions stay valid;
  // texts are kept by position in the result.
  std::map<qsizetype, QString> slotsByPosition;
  qsizetype lowest = 100000000;
  QString text = commandTemplate;
  for (auto const& [open, close] : {std::pair<QChar, QChar>{u'{', u'}'}, std::pair<QChar, QChar>{u'[', u']'}}) {
    auto const slotList = zdPlaceholderSlots(text, open, close);
    for (auto it = slotList.rbegin(); it != slotList.rend(); ++it) {
      qsizetype const start = it->first;
      qsizetype const length = it->second.size();
      text.replace(start, length, QChar(kZDPlaceholderUnit));
      // Slots of the earlier pass after this one move back by the units it removed.
      std::map<qsizetype, QString> moved;
      for (auto& [position, slotText] : slotsByPosition) {
        moved[position > start ? position - length + 1 : position] = slotText;
      }
      slotsByPosition = std::move(moved);
      slotsByPosition[start] = it->second;
      lowest = std::min(lowest, start);
    }
  }
  AttachmentString result;
  result.text = text;
  for (auto const& [position, slotText] : slotsByPosition) {
    (void)position;
    result.slotTexts.push_back(slotText);
  }
  if (suggestedSelection) {
    // The earliest slot found; later passes never move a slot that lies before theirs.
    *suggestedSelection = slotsByPosition.empty() ? hxc::Range::kNotFound.location : slotsByPosition.begin()->first;
  }
  (void)lowest;
  return result;
}

void ZDOSXTextView::insertFancyCommand(QString const& commandTemplate, hxc::Range const& range) {
  if (range.location == hxc::Range::kNotFound.location) {
    return;
  }
  int64_t first = hxc::Range::kNotFound.location;
  AttachmentString const attachment = attachmentStringForString(commandTemplate, &first);
  auto controller = _editorController.lock();
  if (controller) {
    controller->suppressReeditsDuringBlock(
        [&] { _replace(range, attachment.text.toStdU16String(), !_replaying, &attachment.slotTexts); });
  }
  if (first != hxc::Range::kNotFound.location && controller) {
    setSelectedRangeInUtf16(hxc::Range(range.location + first, 1));
  }
}

QString ZDOSXTextView::placeholderTextAt(int64_t index) const {
  if (index < 0 || index >= mirroredLength() || _storage->string()[static_cast<size_t>(index)] != kZDPlaceholderUnit) {
    return {};
  }
  QTextCursor cursor(document());
  cursor.setPosition(static_cast<int>(index + 1));
  return cursor.charFormat().stringProperty(kZDPlaceholderTextProperty);
}

std::vector<QString> ZDOSXTextView::_placeholderTextsIn(int64_t start, int64_t end) const {
  std::vector<QString> texts;
  std::u16string const& text = _storage->string();
  for (int64_t i = std::max<int64_t>(start, 0); i < std::min<int64_t>(end, _storage->length()); ++i) {
    if (text[static_cast<size_t>(i)] == kZDPlaceholderUnit) {
      texts.push_back(placeholderTextAt(i));
    }
  }
  return texts;
}

void ZDOSXTextView::_formatPlaceholders(int64_t start, int64_t end, std::vector<QString> const* slotTexts) {
  std::u16string const& text = _storage->string();
  size_t next = 0;
  for (int64_t i = std::max<int64_t>(start, 0); i < std::min<int64_t>(end, _storage->length()); ++i) {
    if (text[static_cast<size_t>(i)] != kZDPlaceholderUnit) {
      continue;
    }
    QTextCharFormat format;
    format.setObjectType(kZDPlaceholderObjectType);
    format.setProperty(kZDPlaceholderTextProperty, slotTexts && next < slotTexts->size() ? (*slotTexts)[next] : QString());
    ++next;
    QTextCursor cursor(document());
    cursor.setPosition(static_cast<int>(i));
    cursor.setPosition(static_cast<int>(i + 1), QTextCursor::KeepAnchor);
    cursor.setCharFormat(format);
  }
}

void ZDOSXTextView::insertTabOrJumpToPlaceholder() {
  auto controller = _editorController.lock();
  if (!controller) {
    return;
  }
  hxc::Range const selection = selectedRangeInUtf16();
  std::u16string const& text = _storage->string();
  int64_t const length = _storage->length();
  if (selection.location != hxc::Range::kNotFound.location) {
    int64_t const p = selection.location;
    for (int64_t i = p + 1; i < std::min(p + kZDPlaceholderReach, length); ++i) {
      if (text[static_cast<size_t>(i)] == kZDPlaceholderUnit) {
        setSelectedRangeInUtf16(hxc::Range(i, 1));
        return;
      }
    }
    if (p < length && selection.length == 1 && text[static_cast<size_t>(p)] == kZDPlaceholderUnit) {
      return;
    }
  }
  breakUndoCoalescing();
  controller->suppressReeditsDuringBlock([&] { controller->insertTab(); });
  breakUndoCoalescing();
}

bool ZDOSXTextView::jumpToPreviousPlaceholder() {
  hxc::Range const selection = selectedRangeInUtf16();
  if (selection.location == hxc::Range::kNotFound.location) {
    return false;
  }
  std::u16string const& text = _storage->string();
  int64_t const p = std::min(selection.location, _storage->length());
  for (int64_t i = p - 1; i >= std::max<int64_t>(0, p - (kZDPlaceholderReach - 1)); --i) {
    if (text[static_cast<size_t>(i)] == kZDPlaceholderUnit) {
      setSelectedRangeInUtf16(hxc::Range(i, 1));
      return true;
    }
  }
  return false;
}

void ZDOSXTextView::_selectionDidChange() {
  if (_adjustingSelection) {
    return;
  }
  hxc::Range const previous = _previousSelection;
  hxc::Range const selection = selectedRangeInUtf16();
  if (_previewPosition >= 0 && !(selection.length == 0 && selection.location == _previewPosition)) {
    // The caret left the partial word the list completes: the suggestion is for nothing now.
    hideAutocompleteWindow();
  }
  if (selection == previous) {
    return; // Qt reports one change through both of its signals
  }
  std::u16string const& text = _storage->string();
  int64_t const length = _storage->length();
  if (selection.location < length && selection.length == 0 && text[static_cast<size_t>(selection.location)] == kZDPlaceholderUnit) {
    // A caret landing just before a placeholder takes it whole, unless it is leaving that
    // selected placeholder (the left arrow from a selected token stays before it).
    bool const leaving = previous.length == 1 && previous.location < length &&
                         text[static_cast<size_t>(previous.location)] == kZDPlaceholderUnit;
    if (!leaving) {
      _adjustingSelection = true;
      setSelectedRangeInUtf16(hxc::Range(selection.location, 1));
      _adjustingSelection = false;
    }
  }
  _previousSelection = selectedRangeInUtf16();
}

void ZDOSXTextView::syncPdfToCursor() {
  hxc::Range const selection = selectedRangeInUtf16();
  auto hub = _syncHub.lock();
  if (selection.location == hxc::Range::kNotFound.location || !hub) {
    return;
  }
  hub->syncPdfToCharacterIndex(_storage->translationCache().utf32IndexFromutf16Index(selection.location));
}

bool ZDOSXTextView::syncPdfToPoint(QPoint const& viewportPoint) {
  auto hub = _syncHub.lock();
  if (!hub) {
    return false;
  }
  QPointF const inDocument(viewportPoint.x() + horizontalScrollBar()->value(), viewportPoint.y() + verticalScrollBar()->value());
  int const position = document()->documentLayout()->hitTest(inDocument, Qt::ExactHit);
  if (position < 0 || position >= _storage->length()) {
    return false;
  }
  hub->syncPdfToCharacterIndex(_storage->translationCache().utf32IndexFromutf16Index(position));
  return true;
}

} // namespace zd
