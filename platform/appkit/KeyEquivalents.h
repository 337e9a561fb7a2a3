// zdui::appkit key equivalents: the one table of the main menu's fixed key equivalents, with the
// platform's modifier flags, and their translation to Qt key sequences (Command to Ctrl, Option
// to Alt, Control to Meta, Shift to Shift).
//
// A few combinations that the translation would give are taken by common desktops for
// themselves (window and workspace switching, the terminal, log-out, and Meta, the Super key, alone or
// with Ctrl or Alt); an entry whose plain translation is such a combination carries the desktop's own
// convention instead, so that every command can be typed. The table is checked for collisions and reserved combinations by its
// tests.
//
// Threads: any; the table is constant.
#pragma once

#include <QKeySequence>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zdui::appkit {

// The platform's modifier flags.
enum KeyModifierFlags : uint64_t {
  kKeyModifierShift = 0x20000,
  kKeyModifierControl = 0x40000,
  kKeyModifierOption = 0x80000,
  kKeyModifierCommand = 0x100000,
};

// The platform's function-key characters for the arrow keys.
inline constexpr char32_t kUpArrowCharacter = 0xF700;
inline constexpr char32_t kDownArrowCharacter = 0xF701;
inline constexpr char32_t kLeftArrowCharacter = 0xF702;
inline constexpr char32_t kRightArrowCharacter = 0xF703;

struct KeyEquivalent {
  std::string_view item;   // the menu item's name
  std::string_view action; // the action it sends down the responder chain
  char32_t key = 0;        // the key equivalent's character (lower case unless shifted)
  uint64_t modifiers = 0;  // KeyModifierFlags
  // The desktop's own combination where the plain translation is reserved (empty otherwise).
  std::string_view desktopShortcut;
};

// The fixed key equivalents of the main menu, in the order they are applied.
[[nodiscard]] std::span<KeyEquivalent const> keyEquivalentTable();
// The entry of an item, or nothing.
[[nodiscard]] std::optional<KeyEquivalent> keyEquivalentForItem(std::string_view item);

// The plain translation of a key and modifier flags; an empty sequence for a key without one.
// An upper-case letter implies Shift.
[[nodiscard]] QKeySequence translateKeyEquivalent(char32_t key, uint64_t modifiers);
// The sequence an entry is given: its desktop shortcut when it has one, else the translation.
[[nodiscard]] QKeySequence shortcutForKeyEquivalent(KeyEquivalent const& entry);

// Whether common desktops (GNOME, KDE Plasma, Xfce) take the combination for themselves.
[[nodiscard]] bool isReservedByDesktop(QKeySequence const& sequence);

// Pairs of items (by index in the table) whose shortcuts are the same.
[[nodiscard]] std::vector<std::pair<size_t, size_t>> keyEquivalentCollisions(std::span<KeyEquivalent const> table);

} // namespace zdui::appkit
