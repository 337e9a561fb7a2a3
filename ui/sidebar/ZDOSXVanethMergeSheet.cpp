/*
 * Lets the user settle a merge in one editable text and reports the answer to the merge's
 * completion. The merger opens a sheet, whose constructor runs the diff and shows its passages;
 * Reset, Ours and Theirs show other passages through the same method. While the user has not
 * typed, the exact source text is kept beside the document and is what finalString returns; the
 * first edit drops it, and the text is then rebuilt from the document. Closing the sheet brings
 * control back to the merger's handler, which reads the text and disposes of the sheet.
 */
#include "ui/sidebar/ZDOSXVanethMergeSheet.h"
#include "platform/appkit/StringBridge.h"

#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/settings/Settings.h"

namespace {

// fromRgbF takes channels from 0 to 1, hence the divisions by 255. Alpha is 0.5 behind passages
// and 1 for the button titles, which thereby serve as the legend.
QColor zdMergeOursColour(double alpha) { return QColor::fromRgbF(52 / 255.0, 152 / 255.0, 219 / 255.0, alpha); }
QColor zdMergeTheirsColour(double alpha) { return QColor::fromRgbF(26 / 255.0, 188 / 255.0, 156 / 255.0, alpha); }

} // namespace

ZDOSXVanethMergeSheet::ZDOSXVanethMergeSheet(MergePtr merge) : Sheet(hxc::Size(600, 289)), _merge(std::move(merge)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 0, 10, 0);
  auto* title = new QLabel(QStringLiteral("Zendri Vaneth  \u2022  Merge Conflict"), this);
  title->setAlignment(Qt::AlignCenter);
  title->setFixedHeight(30);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title);
  _textView = new QTextEdit(this);
  // Pasted text arrives without formatting, so it brings no foreign colours into the passages.
  _textView->setAcceptRichText(false);
  _textView->setMinimumHeight(200);
  _textView->setFont(textFont());
  layout->addWidget(_textView, 1);
  auto* footer = new QHBoxLayout();
  footer->setContentsMargins(0, 8, 0, 8);
  _resetButton = new QPushButton(QStringLiteral("Reset"), this);
  _oursButton = new QPushButton(QStringLiteral("Ours"), this);
  _theirsButton = new QPushButton(QStringLiteral("Theirs"), this);
  _cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  _mergeButton = new QPushButton(QStringLiteral("Merge"), this);
  _oursButton->setStyleSheet(QStringLiteral("color: %1").arg(zdMergeOursColour(1).name()));
  _theirsButton->setStyleSheet(QStringLiteral("color: %1").arg(zdMergeTheirsColour(1).name()));
  for (auto* button : {_resetButton, _oursButton, _theirsButton}) {
    button->setFixedWidth(70);
    footer->addWidget(button);
  }
  footer->addStretch(1);
  for (auto* button : {_cancelButton, _mergeButton}) {
    button->setFixedWidth(70);
    footer->addWidget(button);
  }
  layout->addLayout(footer);
  QObject::connect(_resetButton, &QPushButton::clicked, this, [this] { resetButtonPressed(); });
  QObject::connect(_oursButton, &QPushButton::clicked, this, [this] { selectOursButtonPressed(); });
  QObject::connect(_theirsButton, &QPushButton::clicked, this, [this] { selectTheirsButtonPressed(); });
  QObject::connect(_cancelButton, &QPushButton::clicked, this, [this] { cancelButtonPressed(); });
  QObject::connect(_mergeButton, &QPushButton::clicked, this, [this] { mergeButtonPressed(); });
  // Only changes from outside showSegments, such as typing, drop the exact text; _settingText
  // masks the ones showSegments makes itself.
  QObject::connect(_textView->document(), &QTextDocument::contentsChanged, this, [this] {
    if (!_settingText) _unedited.reset();
  });
  // Must come last: it uses the Cancel button and the text view created above.
  startMerge();
}

QFont ZDOSXVanethMergeSheet::textFont() {
  // The editor's font at 11 points; the desktop's fixed-width font stands in for a name no font
  // on the machine has.
  auto const settings = zd::Settings::sharedSettings();
  // Missing settings and an empty font name both lead to the system's fixed-width font.
  QString const name = settings ? zdui::appkit::toQString(settings->fontName()) : QString();
  QFont font = name.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont(name);
  font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
  font.setFixedPitch(true);
  font.setPointSizeF(11);
  return font;
}

void ZDOSXVanethMergeSheet::startMerge() {
  bool const mayCancel = _merge && _merge->cancellable;
  _cancelButton->setVisible(mayCancel);
  _segments.clear();
  if (!_merge) {
    showSegments({});
    return;
  }
  // One CR LF in either text is enough to make CR LF the line end of an edited result.
  _crlf = _merge->ours.getStdString().find("\r\n") != std::string::npos ||
          _merge->theirs.getStdString().find("\r\n") != std::string::npos;
  // The diff runs here and reports every passage before it returns; two empty texts give none.
  zdc::DocumentSyncController::computeDiff(_merge->theirs, _merge->ours,
                                           [this](zdc::EClientSessionDiffResult kind, hxc::String const& text) {
                                             // Theirs is the old side of the diff and ours the new
                                             // one, so an insertion is text only ours has and a
                                             // deletion text only theirs has. Both kinds stay in
                                             // the shown text: passages 3 "a", 2 "b", 1 "c" read
                                             // "abc", and Merge without an edit returns just that.
                                             int32_t const shown = kind == zdc::kDiffResultInsert   ? 2
                                                                   : kind == zdc::kDiffResultDelete ? 3
                                                                                                    : 1;
                                             _segments.emplace_back(shown, text);
                                           });
  showSegments(_segments);
}

// No passages leave an empty text that still counts as unedited. Reset passes _segments itself, so
// this method must not change that member while it loops.
void ZDOSXVanethMergeSheet::showSegments(std::vector<std::pair<int32_t, hxc::String>> const& segments) {
  _settingText = true;
  _textView->clear();
  QTextCursor cursor(_textView->document());
  std::string exact; // appended once per passage: no copy of the whole text each time
  for (auto const& [kind, text] : segments) {
    // A new format for each passage keeps a common one from inheriting the colour of the passage
    // before it.
    QTextCharFormat format;
    if (kind == 2) format.setBackground(zdMergeOursColour(0.5));
    if (kind == 3) format.setBackground(zdMergeTheirsColour(0.5));
    // The document turns every CR and LF into a paragraph break: one break per line end.
    QString shown = zdui::appkit::toQString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    cursor.insertText(shown, format);
    exact += text.getStdString();
  }
  // Set after the insertions and before the flag falls, so it always belongs to the text now
  // shown.
  _unedited = hxc::String(exact);
  _settingText = false;
}

hxc::String ZDOSXVanethMergeSheet::finalString() const {
  if (_unedited) return *_unedited;
  // The raw text keeps no-break spaces (toPlainText would make them blanks); paragraph breaks
  // become the texts' own line ends.
  QString text = _textView->document()->toRawText();
  text.replace(QChar(QChar::ParagraphSeparator), _crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"));
  text.replace(QChar(QChar::LineSeparator), _crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"));
  return hxc::String(text.toStdString());
}

// Tests the merge again although the button is hidden in that case, since the method is public.
void ZDOSXVanethMergeSheet::cancelButtonPressed() {
  if (_merge && _merge->cancellable) closeSheetAsCancelled();
}

void ZDOSXVanethMergeSheet::resetButtonPressed() { showSegments(_segments); }

// Replaces the whole text, edits included, by ours as a single passage of kind 2. _segments stays
// untouched, so Reset can bring the diff back.
void ZDOSXVanethMergeSheet::selectOursButtonPressed() {
  showSegments(_merge ? std::vector<std::pair<int32_t, hxc::String>>{{2, _merge->ours}}
                      : std::vector<std::pair<int32_t, hxc::String>>{});
}

void ZDOSXVanethMergeSheet::selectTheirsButtonPressed() {
  showSegments(_merge ? std::vector<std::pair<int32_t, hxc::String>>{{3, _merge->theirs}}
                      : std::vector<std::pair<int32_t, hxc::String>>{});
}

void ZDOSXVanethMergeSheet::keyPressEvent(QKeyEvent* event) {
  // A merge that may not be cancelled must be answered with a text: Escape does nothing.
  bool const cancelKey = event->key() == Qt::Key_Escape ||
                         (event->key() == Qt::Key_Period && event->modifiers() == Qt::ControlModifier);
  // A sheet without a merge counts as one that may not be cancelled. On macOS Qt reports Command
  // as ControlModifier, so the second key is Command-period there.
  if (cancelKey && !(_merge && _merge->cancellable)) {
    event->accept();
    return;
  }
  Sheet::keyPressEvent(event);
}

// ---- The merger ----

ZDOSXVanethDocumentMerger::~ZDOSXVanethDocumentMerger() {
  // The sheet may already be gone; the QPointer is null then.
  if (_sheet) _sheet->closeSheetAsCancelled();
}

void ZDOSXVanethDocumentMerger::presentMerge(MergePtr const& merge) {
  if (!merge) return;
  // One answer per merge, whatever ends its sheet.
  auto answered = std::make_shared<bool>(false);
  // The lambda is copied into the sheet's handler, so the flag is shared through a pointer. It is
  // set before the completion runs, so a nested call finds the merge already answered.
  auto answer = [merge, answered](bool accepted, hxc::String const& text) {
    if (*answered) return;
    *answered = true;
    if (merge->completion) merge->completion(accepted, text);
  };
  if (_sheet) _sheet->closeSheetAsCancelled(); // the older merge is answered by its own sheet
  if (!_window) {
    answer(false, hxc::String());
    return;
  }
  auto* sheet = new ZDOSXVanethMergeSheet(merge);
  _sheet = sheet;
  // The text is read before the sheet goes, and only for Merge; other endings answer false with an
  // empty text. deleteLater keeps the sheet alive while its own closing code may still be running.
  bool const begun = sheet->beginOn(_window, [sheet, answer](int64_t code) {
    bool const accepted = code == zdui::appkit::Sheet::kDoneReturn;
    answer(accepted, accepted ? sheet->finalString() : hxc::String());
    sheet->deleteLater();
  });
  if (!begun) {
    // The handler's deleteLater is not relied on for a sheet that never began. Deleting it also
    // nulls _sheet, so currentSheet() is null when the completion runs.
    delete sheet;
    answer(false, hxc::String());
  }
}
