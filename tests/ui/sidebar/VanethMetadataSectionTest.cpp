/*
 * Checks the metadata block of a cloud project: its heights as the texts grow, its privacy line,
 * and the web page button, whose address comes from the callback passed to the constructor. Two
 * desktop hooks are replaced so that the address is recorded and no browser starts.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QUrl>

#include "platform/appkit/DesktopServices.h"
#include "ui/sidebar/ZDOSXProjectSidebarVanethProjectMetadataSection.h"

TEST(VanethMetadataSection, HeightsPrivacyAndWebPage) {
  auto project = std::make_shared<zdw::Project>();
  project->title = "";
  project->description = "";
  std::vector<QUrl> opened;
  zdui::appkit::setTypeHandlerQuery([](QString const&) { return true; }); // a desktop with a browser
  zdui::appkit::setUrlOpener([&opened](QUrl const& url) {
    opened.push_back(url);
    return true;
  });
  ZDOSXProjectSidebarVanethProjectMetadataSection section(
      hxc::Rect(0, 0, 260, 400), project, [](std::shared_ptr<zdw::Project> const&) { return hxc::String("https://example.org/p/1"); });
  EXPECT_EQ(section.titleHeight(), 14);
  EXPECT_EQ(section.descriptionTileHeight(), 20);
  // The title, the description tile and a fixed 125 for the rest: 159 here.
  EXPECT_EQ(section.requiredHeight(), 14 + 20 + 125);
  EXPECT_TRUE(section.privacyLabel()->text().endsWith(QStringLiteral("Private Project")));

  auto longer = std::make_shared<zdw::Project>();
  longer->title = "Thesis";
  longer->is_public = true;
  std::string description;
  for (int i = 0; i < 200; ++i) description += "A long description line. ";
  longer->description = hxc::String(description);
  section.updateProject(longer);
  // The description is 5000 characters long, but its tile stops growing at 150. The field still
  // holds the whole text.
  EXPECT_EQ(section.descriptionTileHeight(), 150);
  EXPECT_TRUE(section.privacyLabel()->text().endsWith(QStringLiteral("Public Project")));
  EXPECT_EQ(section.descriptionField()->text().toStdString(), description);

  section.openWebpageButtonPressed();
  ASSERT_EQ(opened.size(), 1U);
  EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.org/p/1")));
  // The opener refers to the local vector, so both hooks are cleared before it goes out of scope.
  zdui::appkit::setUrlOpener({});
  zdui::appkit::setTypeHandlerQuery({});
}
