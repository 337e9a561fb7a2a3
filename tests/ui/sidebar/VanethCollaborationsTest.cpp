/*
 * Runs the collaborator list as an owner and as a non-owner, then checks its translated texts. The
 * view changes nothing itself here: it reports an add or a delete through the two callbacks given
 * to its constructor, and the test records the calls. updateCollaborations replaces the rows and
 * decides whether the table or the placeholder shows.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <map>
#include <memory>

#include "tests/ui/resources/CatalogueTranslations.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/sidebar/ZDOSXProjectSidebarVanethCollaborations.h"

namespace {

// Only the username is filled in, which is enough for the filter and for the names reported on
// deletion.
std::shared_ptr<zdw::Collaboration> vanethCollaborator(std::string const& name) {
  auto collaboration = std::make_shared<zdw::Collaboration>();
  collaboration->collaborator_username = hxc::String(name);
  return collaboration;
}

} // namespace

TEST(VanethCollaborations, OwnerAndNonOwnerViews) {
  struct Case {
    bool owner;
  };
  for (auto const& c : std::vector<Case>{{true}, {false}}) {
    int adds = 0;
    std::vector<std::vector<std::string>> deletes;
    // Both callbacks capture locals by reference. Those are declared before the view and so
    // outlive it.
    ZDOSXProjectSidebarVanethCollaborations view(
        hxc::Rect(0, 0, 300, 300), c.owner, [&adds] { ++adds; },
        [&deletes](ZDOSXProjectSidebarVanethCollaborations::Collaborations const& chosen) {
          std::vector<std::string> names;
          for (auto const& one : chosen) names.push_back(one->collaborator_username.getStdString());
          deletes.push_back(names);
        });
    // A non-owner has no utility bar at all, so utilityBar() can be null and has to be checked
    // before use.
    EXPECT_EQ(view.utilityBar() != nullptr, c.owner);
    EXPECT_FALSE(view.placeholderView()->isHidden());
    QTest::mouseClick(view.placeholderAddButton(), Qt::LeftButton);
    EXPECT_EQ(adds, 1) << "the placeholder's Add button calls the handler for everybody";

    view.updateCollaborations({vanethCollaborator("ada"), vanethCollaborator("Grace"), vanethCollaborator("alan")});
    EXPECT_TRUE(view.placeholderView()->isHidden());
    // Each row opens with the collaborator's mark (regression: the rows were bare names).
    for (auto const& row : view.table()->rootRow()->childRows()) EXPECT_FALSE(row->primaryCell()->icon().isNull());
    auto* outline = view.table()->underlyingOutlineView();
    // Rows 0 and 2 are ada and alan, because the rows keep the order they were passed in. A list
    // sorted by name would put alan at row 1, and the deletion would report ada and Grace.
    outline->selectRowIndexes({0, 2}, false);
    view.deleteButtonPressed();
    // "GRA" finds Grace, so the filter ignores case. It is cleared before the next selection
    // because row numbers follow the shown rows: filtered, Grace would be row 0 instead of 1.
    view.table()->applyFilterText(QStringLiteral("GRA"));
    EXPECT_EQ(view.table()->shownChildren(nullptr).size(), 1U);
    view.table()->applyFilterText(QString());
    outline->selectRowIndexes({1}, false);
    // The Delete key has to lead to the same callback as deleteButtonPressed, with the same
    // ownership rule.
    QTest::keyClick(outline, Qt::Key_Delete);
    if (c.owner) {
      // One inner list per request: the button's two names together, then the key's one. For a
      // non-owner both requests are dropped, although rows were selected.
      EXPECT_EQ(deletes, (std::vector<std::vector<std::string>>{{"ada", "alan"}, {"Grace"}}));
    } else {
      EXPECT_TRUE(deletes.empty());
    }
    view.updateCollaborations({});
    EXPECT_FALSE(view.placeholderView()->isHidden());
    EXPECT_TRUE(view.table()->isHidden());
  }
}

// Regression: the buttons, their tooltips, the placeholder's title and an unknown collaborator
// were English literals whatever the user's language; they are the catalogue's texts.
TEST(VanethCollaborations, TextsComeFromTheCatalogue) {
  auto french = std::make_unique<CatalogueTranslations>(std::map<hxc::String, hxc::String>{
      {"ZD:add", "Ajouter"},
      {"ZD:addCollaborator", "Ajouter un collaborateur"},
      {"ZD:removeCollaborator", "Retirer le collaborateur"},
      {"ZD:noCollaborators", "Aucun collaborateur"},
      {"ZD:unknown", "Inconnu"}});
  ZDOSXProjectSidebarVanethCollaborations view(hxc::Rect(0, 0, 300, 300), true, [] {}, [](auto const&) {});
  // A null collaboration is accepted and gets the ZD:unknown text as its title. It is built while
  // French is installed and read after the reset, so the title is fixed at construction.
  ZDOSXProjectSidebarVanethCollaborationCellData const nobody(nullptr);
  // The placeholder's title is copied while French is still installed. The button text and the
  // tool tips are read after the reset, so the widgets must have stored them.
  QString const title = view.placeholderView()->messages().front()->title();
  french.reset();

  EXPECT_EQ(view.placeholderAddButton()->text(), QStringLiteral("Ajouter"));
  EXPECT_EQ(view.placeholderAddButton()->toolTip(), QStringLiteral("Ajouter un collaborateur"));
  ASSERT_NE(view.utilityBar(), nullptr);
  EXPECT_EQ(view.utilityBar()->addButton()->toolTip(), QStringLiteral("Ajouter un collaborateur"));
  EXPECT_EQ(view.utilityBar()->removeButton()->toolTip(), QStringLiteral("Retirer le collaborateur"));
  EXPECT_EQ(title, QStringLiteral("Aucun collaborateur"));
  EXPECT_EQ(nobody.title(), QStringLiteral("Inconnu"));
}
