// The file browser's cell of a file or folder, for the interface tests that click or open its
// context menu as a person does.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTest>

#include "tests/core/workspace/WorkspaceControllerTestSupport.h"
#include "ui/kit/tables/ZDOSXOutlineView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/sidebar/ZDOSXProjectSidebarFileBrowserView.h"
#include "ui/sidebar/ZDOSXProjectSidebarFileItemCells.h"

namespace zd::test {

// Waits until the browser lists the item at that path, then answers the cell of its row; null
// (with a failure) when the row never came or shows no file cell.
inline ZDOSXProjectSidebarFileItemCellView* fileBrowserCellFor(ZDOSXProjectSidebarFileBrowserView& browser,
                                                               QString const& path) {
  auto const item = workspaceTestItem(path.toStdString());
  if (!QTest::qWaitFor([&] { return browser.rowForItemIdentifier(item->identifier()) != nullptr; }, 10000)) {
    ADD_FAILURE() << "the file browser does not list " << path.toStdString();
    return nullptr;
  }
  auto* outline = browser.table()->underlyingOutlineView();
  auto const row = outline->rowForItem(browser.rowForItemIdentifier(item->identifier()));
  auto* rowView = row >= 0 ? outline->rowViewAtRow(static_cast<size_t>(row)) : nullptr;
  auto* cell = rowView ? dynamic_cast<ZDOSXProjectSidebarFileItemCellView*>(rowView->cellViews().front()) : nullptr;
  if (!cell) {
    ADD_FAILURE() << "no cell shows " << path.toStdString();
  }
  return cell;
}

} // namespace zd::test
