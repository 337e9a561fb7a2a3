// Helpers over any view of the interface (the platform's view categories): snapping coordinates
// to the device pixel grid, focus, ancestry, a printable chain of ancestors and a walk of the
// view tree, the two button styles of the kit, and the selection of a file name being edited.
//
// Threads: the main thread only.
#pragma once

#include <QString>
#include <functional>
#include <vector>

class QAbstractButton;
class QLineEdit;
class QWidget;

namespace zdosx {

// The coordinate on the backing pixel grid of the view's window: c × s rounded half away from
// zero, divided by s; unchanged for a view in no window.
[[nodiscard]] double snapCoordinate(QWidget const* view, double coordinate);
[[nodiscard]] double snapCoordinateToScale(double coordinate, double scale);
// Gives the view the keyboard focus of its window (nothing without a window).
void makeThisViewFirstResponder(QWidget* view);
// The other view is this one or one of its ancestors; false for null.
[[nodiscard]] bool isSubviewOf(QWidget const* view, QWidget const* other);
// One line " |<indent><class> {<address>} frame = {{x, y}, {w, h}}" per view from this one up to
// its top-level view, each ancestor one "-" further indented.
[[nodiscard]] QString viewHierarchy(QWidget const* view, int level);
// Writes viewHierarchy to the error log stream.
void printSuperViewHierarchy(QWidget const* view, int level);
// Calls the block for the view and every descendant, parents first, with the chain of ancestors
// from the starting view down to the parent.
void recursivelyCall(QWidget* view, std::function<void(std::vector<QWidget*> const& ancestors, QWidget* view)> const& block);

// Selects the file name in the field without its extension ("main" of "main.tex"), as a file
// manager does when it renames: a name typed at once keeps the file's type. A name without an
// extension, or one that starts with its only dot (".latexmkrc"), is selected whole.
void selectFileNameStem(QLineEdit* field);

// Content type 0: a bordered button with a title; 1: a flat image button whose icon is a
// template (tinted by the style); then checkable when toggle, else momentary.
void applyStylingForContentType(QAbstractButton* button, int contentType, bool toggle);

} // namespace zdosx
