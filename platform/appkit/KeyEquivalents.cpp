// zdui::appkit key equivalents: the table, the modifier translation and the desktop's reserved
// combinations.
#include "platform/appkit/KeyEquivalents.h"

#include <QString>
#include <array>

namespace zdui::appkit {

namespace {

constexpr uint64_t kCommand = kKeyModifierCommand;
constexpr uint64_t kShift = kKeyModifierShift;
constexpr uint64_t kControl = kKeyModifierControl;

// Meta (the Super key) with Ctrl is the desktop's, so the entries with the platform's Command and
// Control flags carry the keys Linux programs use instead: editor locations go back and forward
// with Alt and the arrows, as browsers and file managers do; full screen is F11; the Organiser
// opens with Ctrl+Shift+O, which no other command takes.
constexpr std::array<KeyEquivalent, 13> kTable{{
    {"openOrganiserMenuItem", "showOrganiser:", U't', kCommand | kControl, "Ctrl+Shift+O"},
    {"toggleBlockCommentMenuItem", "toggleBlockComment:", U'/', kCommand, {}},
    {"blockIndentMenuItem", "blockIndent:", U']', kCommand, {}},
    {"blockUnindentMenuItem", "blockUnindent:", U'[', kCommand, {}},
    {"enterFullScreenMenuItem", "toggleFullScreen:", U'f', kCommand | kControl, "F11"},
    {"createTabMenuItem", "createTab:", U't', kCommand | kShift, {}},
    {"nextTabMenuItem", "goToNextTab:", U']', kCommand | kShift, {}},
    {"previousTabMenuItem", "goToPreviousTab:", U'[', kCommand | kShift, {}},
    {"nextEditorLocationMenuItem", "pushedForwardArrow:", kRightArrowCharacter, kCommand | kControl, "Alt+Right"},
    {"previousEditorLocationMenuItem", "pushedBackwardArrow:", kLeftArrowCharacter, kCommand | kControl, "Alt+Left"},
    {"syncPDFWithCurrentEditorLocationMenuItem", "syncPDFWithEditor:", U'd', kCommand, {}},
    {"syncEditorWithCurrentPDFLocationMenuItem", "syncEditorWithPDF:", U'd', kCommand | kShift, {}},
    {"duplicateDocumentMenuItem", "duplicateDocument:", U'S', kCommand | kShift, {}},
}};

// Combinations that GNOME, KDE Plasma or Xfce keep for the desktop by default.
constexpr std::array<std::string_view, 22> kReserved{{
    "Alt+Tab",        "Alt+Shift+Tab",   "Alt+F1",          "Alt+F2",           "Alt+F4",         "Alt+F7",
    "Alt+F8",         "Alt+F10",         "Ctrl+Alt+Del",    "Ctrl+Alt+Backspace", "Ctrl+Alt+T",   "Ctrl+Alt+L",
    "Ctrl+Alt+Left",  "Ctrl+Alt+Right",  "Ctrl+Alt+Up",     "Ctrl+Alt+Down",    "Ctrl+Meta+Left", "Ctrl+Meta+Right",
    "Ctrl+Meta+Up",   "Ctrl+Meta+Down",  "Meta+Tab",        "Ctrl+Alt+D",
}};

int qtKeyForCharacter(char32_t key) {
  switch (key) {
  case kUpArrowCharacter:
    return Qt::Key_Up;
  case kDownArrowCharacter:
    return Qt::Key_Down;
  case kLeftArrowCharacter:
    return Qt::Key_Left;
  case kRightArrowCharacter:
    return Qt::Key_Right;
  case U'\t':
    return Qt::Key_Tab;
  case U'\r':
    return Qt::Key_Return;
  case 0x1B:
    return Qt::Key_Escape;
  case 0x7F:
    return Qt::Key_Backspace;
  default:
    break;
  }
  if (key >= U'a' && key <= U'z') {
    return Qt::Key_A + static_cast<int>(key - U'a');
  }
  if (key >= 0x20 && key < 0x7F) {
    return static_cast<int>(key); // Qt's keys of printable ASCII are the characters themselves
  }
  return 0;
}

} // namespace

std::span<KeyEquivalent const> keyEquivalentTable() { return kTable; }

std::optional<KeyEquivalent> keyEquivalentForItem(std::string_view item) {
  for (auto const& entry : kTable) {
    if (entry.item == item) {
      return entry;
    }
  }
  return std::nullopt;
}

QKeySequence translateKeyEquivalent(char32_t key, uint64_t modifiers) {
  int qtKey = qtKeyForCharacter(key);
  if (qtKey == 0) {
    return {};
  }
  Qt::KeyboardModifiers qtModifiers;
  if (key >= U'A' && key <= U'Z') {
    qtModifiers |= Qt::ShiftModifier;
  }
  if (modifiers & kKeyModifierShift) {
    qtModifiers |= Qt::ShiftModifier;
  }
  if (modifiers & kKeyModifierCommand) {
    qtModifiers |= Qt::ControlModifier;
  }
  if (modifiers & kKeyModifierOption) {
    qtModifiers |= Qt::AltModifier;
  }
  if (modifiers & kKeyModifierControl) {
    qtModifiers |= Qt::MetaModifier;
  }
  return QKeySequence(QKeyCombination(qtModifiers, static_cast<Qt::Key>(qtKey)));
}

QKeySequence shortcutForKeyEquivalent(KeyEquivalent const& entry) {
  if (!entry.desktopShortcut.empty()) {
    return QKeySequence::fromString(QString::fromUtf8(entry.desktopShortcut.data(),
                                                      static_cast<qsizetype>(entry.desktopShortcut.size())),
                                    QKeySequence::PortableText);
  }
  return translateKeyEquivalent(entry.key, entry.modifiers);
}

bool isReservedByDesktop(QKeySequence const& sequence) {
  if (sequence.isEmpty()) {
    return false;
  }
  for (auto const& text : kReserved) {
    QKeySequence const reserved = QKeySequence::fromString(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QKeySequence::PortableText);
    if (reserved == sequence) {
      return true;
    }
  }
  // Meta (Super), with any key and any other modifier, opens the desktop's launchers and
  // overviews, switches workspaces and moves and tiles windows (with Shift, in tiling desktops).
  for (int i = 0; i < sequence.count(); ++i) {
    if (sequence[i].keyboardModifiers() & Qt::MetaModifier) {
      return true;
    }
  }
  return false;
}

std::vector<std::pair<size_t, size_t>> keyEquivalentCollisions(std::span<KeyEquivalent const> table) {
  std::vector<std::pair<size_t, size_t>> collisions;
  for (size_t i = 0; i < table.size(); ++i) {
    QKeySequence const a = shortcutForKeyEquivalent(table[i]);
    for (size_t j = i + 1; j < table.size(); ++j) {
      if (!a.isEmpty() && a == shortcutForKeyEquivalent(table[j])) {
        collisions.emplace_back(i, j);
      }
    }
  }
  return collisions;
}

} // namespace zdui::appkit
