// zdosx::offerToRenameIncludes: the question after a move, and the renames it makes.
#include "ui/shared/ZDOSXIncludeRenameOffer.h"

#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "core/documents/DocumentCommon.h"
#include "core/workspace/WorkspaceController.h"
#include "platform/appkit/StringBridge.h"

namespace zdosx {

// Returns before the user answers: the box opens without blocking, and the renames worked out here
// travel into its finished handler. The controller is needed only to find them, since applying
// them is a static call.
void offerToRenameIncludes(QWidget* window, std::shared_ptr<zd::WorkspaceController> const& controller,
                           hxc::String const& from, hxc::String const& to, bool folder) {
  if (!controller) {
    return;
  }
  auto renames = controller->includeRenamesForMove(from, to, folder);
  if (renames.empty()) {
    return;
  }
  QString const name = zdui::appkit::toQString(from.lastPathComponent());
  QStringList lines;
  // Counts include lines, not files, and goes on past the listed six so that the title and the
  // last line can give totals: nine lines show six entries and "and 3 more".
  size_t count = 0;
  constexpr size_t kListed = 6;
  for (auto const& each : renames) {
    QString const file = zdui::appkit::toQString(each.document->fileDisplayName());
    for (auto const& rename : each.renames) {
      if (++count <= kListed) {
        lines.push_back(QStringLiteral("%1, line %2: \u201C%3\u201D becomes \u201C%4\u201D")
                            .arg(file)
                            .arg(rename.line)
                            .arg(zdui::appkit::toQString(rename.oldName), zdui::appkit::toQString(rename.newName)));
      }
    }
  }
  if (count > kListed) {
    lines.push_back(QStringLiteral("and %1 more").arg(count - kListed));
  }
  QString const title = count == 1 ? QStringLiteral("Update the line that includes \u201C%1\u201D?").arg(name)
                                   : QStringLiteral("Update the %1 lines that include \u201C%2\u201D?").arg(count).arg(name);
  auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Zendri"), title, QMessageBox::NoButton, window);
  box->setInformativeText(lines.join('\n') +
                          QStringLiteral("\n\nIf they stay as they are, the typeset no longer finds the file."));
  // open() returns at once, so the box lives on the heap and deletes itself once closed, which
  // also frees the renames its handler holds.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  auto* update = box->addButton(QStringLiteral("Update"), QMessageBox::AcceptRole);
  auto* keep = box->addButton(QStringLiteral("Don't Update"), QMessageBox::RejectRole);
  box->setDefaultButton(update);
  // Escape counts as a click on this button, so dismissing the box changes no file.
  box->setEscapeButton(keep);
  // The clicked button is compared because the number that finished passes is an opaque value for
  // buttons added by text.
  QObject::connect(box, &QMessageBox::finished, box, [box, update, renames = std::move(renames)](int) {
    if (box->clickedButton() == update) {
      zd::WorkspaceController::applyIncludeRenames(renames);
    }
  });
  box->open();
}

} // namespace zdosx
