// View helpers: pixel snapping, focus, ancestry and diagnostics.
#include "ui/kit/categories/ZDOSXViewCategories.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <cmath>
#include <iostream>

#include "platform/appkit/View.h"

namespace zdosx {

// Works on plain widgets, and uses the kit's own view type only where a window scale or a kit
// frame is needed, found by a cast that may fail. Ancestry and the printed hierarchy climb through
// the parents, while the recursive walk goes down through the children. Null widgets are accepted
// throughout and lead to no action, an empty or false answer, or the unchanged coordinate.
double snapCoordinateToScale(double coordinate, double scale) {
  // Written as a negation so that a scale that is not a number is turned away along with zero and
  // negative ones.
  if (!(scale > 0)) {
    return coordinate;
  }
  // At a scale of 2, 10.3 becomes 20.6, rounds to 21 and comes back as 10.5.
  return std::round(coordinate * scale) / scale;
}

double snapCoordinate(QWidget const* view, double coordinate) {
  auto const* kitView = dynamic_cast<zdui::appkit::View const*>(view);
  if (kitView == nullptr) {
    return coordinate;
  }
  auto const scale = kitView->windowBackingScaleFactor();
  return scale ? snapCoordinateToScale(coordinate, *scale) : coordinate;
}

void selectFileNameStem(QLineEdit* field) {
  if (!field) {
    return;
  }
  QString const name = field->text();
  qsizetype const dot = name.lastIndexOf(QLatin1Char('.'));
  // Covers both no dot (-1) and a leading dot (0). The last dot counts, so "a.tar.gz" has "a.tar"
  // selected.
  if (dot <= 0) {
    field->selectAll();
  } else {
    field->setSelection(0, static_cast<int>(dot));
  }
}

void makeThisViewFirstResponder(QWidget* view) {
  // A top-level widget is its own window and is left alone here.
  if (view != nullptr && view->window() != view) {
    view->setFocus(Qt::OtherFocusReason);
  }
}

bool isSubviewOf(QWidget const* view, QWidget const* other) {
  if (other == nullptr) {
    return false;
  }
  // The climb starts at the view itself, so a view counts as its own subview; a null view never
  // enters the loop.
  for (QWidget const* current = view; current != nullptr; current = current->parentWidget()) {
    if (current == other) {
      return true;
    }
  }
  return false;
}

QString viewHierarchy(QWidget const* view, int level) {
  if (view == nullptr) {
    return QString();
  }
  QString const indent = level > 0 ? QString(level, QLatin1Char('-')) : QString();
  hxc::Rect frame(view->x(), view->y(), view->width(), view->height());
  // A kit view reports its frame in the kit's coordinates, which replaces Qt's position and size.
  if (auto const* kitView = dynamic_cast<zdui::appkit::View const*>(view)) {
    frame = kitView->frame();
  }
  QString line = QStringLiteral(" |%1 %2 {%3} frame = {{%4, %5}, {%6, %7}}\n")
                     .arg(indent, QString::fromLatin1(view->metaObject()->className()),
                          QString::asprintf("%p", static_cast<void const*>(view)))
                     .arg(frame.origin.x)
                     .arg(frame.origin.y)
                     .arg(frame.size.width)
                     .arg(frame.size.height);
  // The parent's lines follow this one, so the text runs from the view outwards; from level 0 the
  // parent gets "-" and the grandparent "--".
  if (view->parentWidget() != nullptr) {
    line += viewHierarchy(view->parentWidget(), level + 1);
  }
  return line;
}

void printSuperViewHierarchy(QWidget const* view, int level) { std::cerr << "\n" << viewHierarchy(view, level).toStdString(); }

namespace {
void zdosxRecursivelyCallStep(QWidget* view, std::vector<QWidget*> const& ancestors,
                              std::function<void(std::vector<QWidget*> const&, QWidget*)> const& block) {
  // The block runs before the children are read, so children it adds to this view are visited too.
  block(ancestors, view);
  // Each level extends its own copy, so siblings receive the same chain and never see each other
  // in it.
  std::vector<QWidget*> chain = ancestors;
  chain.push_back(view);
  for (QObject* const child : view->children()) {
    if (auto* const widget = qobject_cast<QWidget*>(child)) {
      zdosxRecursivelyCallStep(widget, chain, block);
    }
  }
}
} // namespace

void recursivelyCall(QWidget* view, std::function<void(std::vector<QWidget*> const&, QWidget*)> const& block) {
  // Calling an empty std::function would throw, so it is checked once here before the walk.
  if (view != nullptr && block) {
    zdosxRecursivelyCallStep(view, {}, block);
  }
}

void applyStylingForContentType(QAbstractButton* button, int contentType, bool toggle) {
  if (button == nullptr) {
    return;
  }
  if (contentType == 0) {
    if (auto* push = qobject_cast<QPushButton*>(button)) {
      push->setFlat(false);
    } else if (auto* tool = qobject_cast<QToolButton*>(button)) {
      tool->setAutoRaise(false);
    }
  } else if (contentType == 1) {
    if (auto* push = qobject_cast<QPushButton*>(button)) {
      push->setFlat(true);
    } else if (auto* tool = qobject_cast<QToolButton*>(button)) {
      tool->setAutoRaise(true);
    }
    button->setProperty("zdTemplateImage", true);
  }
  // This applies to any content type; one other than 0 or 1 changes nothing else.
  button->setCheckable(toggle);
}

} // namespace zdosx
