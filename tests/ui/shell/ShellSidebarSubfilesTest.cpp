// The Subfiles tab of the sidebar's Contents pane in a project window the program's own start-up
// made: a row's icon turns to the tinted one while its file has unsaved changes, and back once
// they are saved.
//
// Regression: the rows never learnt of the documents' saved state, so an included file edited and
// not saved looked like every other row.
#include "tests/ui/shell/ShellProjectWindowFixture.h"
#include "ui/kit/tables/ZDOSXOutlineView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/kit/tabs/ZDOSXTabView.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/sidebar/ZDOSXProjectSidebarContentsView.h"
#include "ui/sidebar/ZDOSXProjectSidebarSubfilesView.h"

namespace {

class ShellSidebarSubfiles : public ShellProjectWindowFixture {
protected:
  // The cell on show for the file whose row title holds the text, or null.
  ZDOSXProjectSidebarSubfilesCellView* cellFor(QString const& title, size_t* rowIndex = nullptr) {
    auto* outline = window->sidebar()->contentsView()->filesView()->table()->underlyingOutlineView();
    for (size_t i = 0; i < outline->numberOfRows(); ++i) {
      auto* rowView = outline->rowViewAtRow(i);
      if (!rowView || rowView->cellViews().empty()) continue;
      auto* cell = dynamic_cast<ZDOSXProjectSidebarSubfilesCellView*>(rowView->cellViews().front());
      if (cell && cell->data() && cell->data()->title().contains(title)) {
        if (rowIndex) *rowIndex = i;
        return cell;
      }
    }
    return nullptr;
  }

  bool showsUnsaved(QString const& title) {
    auto* cell = cellFor(title);
    return cell && cell->showsUnsavedIcon();
  }
};

TEST_F(ShellSidebarSubfiles, AnEditedFileShowsTheUnsavedIconUntilItIsSaved) {
  // Only the test's saves write.
  delegate->documentController()->setAutosaveDelay(std::chrono::milliseconds(0));
  window->sidebar()->showContentsPane();
  auto* contents = window->sidebar()->contentsView();
  contents->tabContainerView()->setCurrentTabIndex(1);
  size_t row = 0;
  ASSERT_TRUE(QTest::qWaitFor([&] { return cellFor(QStringLiteral("typesetting"), &row) != nullptr; }, 20000));
  EXPECT_FALSE(showsUnsaved(QStringLiteral("typesetting")));

  // A click on the row shows the chapter in the editor; typing there leaves it unsaved.
  contents->filesView()->table()->underlyingOutlineView()->selectRowIndexes({row}, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return text->toPlainText().contains(QStringLiteral("\\subsection{Paragraphs}")); }, 10000));
  typeAtEnd(*controller, QStringLiteral("\nAn edit not saved yet."));
  EXPECT_TRUE(QTest::qWaitFor([&] { return showsUnsaved(QStringLiteral("typesetting")); }, 10000));
  EXPECT_FALSE(showsUnsaved(QStringLiteral("main"))) << "only the edited file's row";

  ASSERT_TRUE(choose("saveMenuItem"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !showsUnsaved(QStringLiteral("typesetting")); }, 10000));
}

} // namespace
