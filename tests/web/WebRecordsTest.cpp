// The web records (Folder.h, Collaboration.h, Project.h): JSON round trips against the fixtures
// in tests/data/web, the readers' failures, the tree queries and the unsynced file ids.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/core/JSONObject.h"
#include "tests/common/TestSupport.h"
#include "web/Collaboration.h"
#include "web/Folder.h"
#include "web/Project.h"

namespace zdw {
namespace {

// A file that cannot be opened gives an empty string here, not an error.
std::string recordsFixture(char const* name) {
  std::ifstream stream(hxc::test::testDataFolder() / "web" / name);
  std::stringstream text;
  text << stream.rdbuf();
  return text.str();
}

std::shared_ptr<hxc::JSONObject> recordsJSON(std::string const& text) {
  return hxc::parseJSONObjectFromString(hxc::String(text));
}

// The canonical text of a tree (dictionaries print in key order).
std::string recordsCanonical(std::shared_ptr<hxc::JSONObject> const& tree) {
  return hxc::jsonObjectToString(tree).first.getStdString();
}

// Turns success into an empty string, so a table can hold "" for the cases that must be read
// without error.
std::string recordsMessage(std::shared_ptr<hxc::BaseError<>> const& error) {
  return error ? error->message.getStdString() : std::string();
}

// Reads the fixture into records, writes it back and compares whole texts, so a key that the
// reader or the writer dropped or altered would show. The same comparison then serves for copies.
TEST(WebRecords, EveryRecordOfTheProjectFixtureRoundTrips) {
  auto const fixture = recordsJSON(recordsFixture("project.json"));
  ASSERT_NE(fixture, nullptr);
  auto project = std::make_shared<Project>();
  ASSERT_EQ(project->initWithJSONRepresentation(fixture), nullptr);
  EXPECT_EQ(recordsCanonical(project->jsonRepresentation()), recordsCanonical(fixture));

  EXPECT_EQ(project->project_type, kProjectTypeViewable);
  EXPECT_EQ(project->status, kProjectStatusFinal);
  ASSERT_EQ(project->recent_events.size(), 2u);
  EXPECT_EQ(project->recent_events[0]->eventTypeString().getStdString(), "File moved");
  // An event type without a title of its own is no read error: it shows as "Unknown", and the
  // round trip above has already shown that the record is written back unchanged.
  EXPECT_EQ(project->recent_events[1]->eventTypeString().getStdString(), "Unknown");
  auto const files = project->allFiles();
  ASSERT_EQ(files.size(), 3u);
  // The indices rely on the order in which allFiles walks the fixture's tree; adding a file to the
  // fixture can shift them.
  EXPECT_EQ(files[1]->type, File::kTypeAsset);
  EXPECT_EQ(files[2]->type, File::kTypeTypesetOutput);

  // Each member record alone, and the deep copy, give their own JSON back.
  for (auto const& file : files) {
    auto copied = file->copy().first;
    EXPECT_EQ(recordsCanonical(copied->jsonRepresentation()),
              recordsCanonical(file->jsonRepresentation()));
  }
  // Reads the record from the JSON the project's own member wrote, which shows that a
  // collaboration can be read by itself, outside a project.
  auto collaboration = std::make_shared<Collaboration>();
  ASSERT_EQ(
      collaboration->initWithJSONRepresentation(project->collaborations[0]->jsonRepresentation()),
      nullptr);
  EXPECT_EQ(collaboration->collaborator_email.getStdString(), "grace@example.org");
  auto [copy, copyError] = project->copy();
  ASSERT_EQ(copyError, nullptr);
  EXPECT_EQ(recordsCanonical(copy->jsonRepresentation()), recordsCanonical(fixture));
  // Equal text would also hold for a copy that shared its folders and files with the original.
  // Comparing the pointers shows that the root folder and the first file are new objects.
  EXPECT_NE(copy->contents, project->contents);
  EXPECT_NE(copy->allFiles()[0], files[0]);
}

// Each case reads one JSON text into a new record of its kind and compares the message, where an
// empty one means success.
TEST(WebRecords, ReadersStopAtTheFirstBadKeyWithItsMessage) {
  // Holds the file keys except id and root, which the cases add, so each case can spoil one of
  // those two and leave the rest valid.
  std::string const file =
      R"("pub_id": "f", "project": 1, "folder": 2, "file_type": "Asset", "date_created": 3,
      "archived": 0, "original_id": 0, "access_key": "", "name": "a.tex", "asset": "")";
  struct Case {
    char const* kind;
    std::string json;
    std::string error;
  };
  // Number reading is lenient about fractions but not about types: 12.7 is accepted and becomes
  // 12, while the string "1" is no number and the number 1 is no bool. Where several keys are
  // absent, the first one looked for is named, here 'project'. A bad file inside a folder fails
  // the whole folder, whose message wraps the file's own.
  Case const cases[] = {
      {"file", "{\"id\": 12.7, " + file + ", \"root\": false}", ""},
      {"file", "{\"id\": 1, " + file + ", \"root\": 1}",
       "Could not parse value for root into a bool."},
      {"file", "{\"id\": \"1\", " + file + ", \"root\": false}",
       "Could not parse value for id into a number."},
      {"file", R"({"id": 1, "pub_id": "f"})", "JSON data does not contain key 'project'."},
      {"folder",
       R"({"id": 1, "pub_id": "d", "project": 1, "parent": 0, "date_created": 0, "archived": 0,
          "name": "x", "files": {}, "folders": []})",
       "Files data is of bad type: 4"},
      {"folder",
       R"({"id": 1, "pub_id": "d", "project": 1, "parent": 0, "date_created": 0, "archived": 0,
          "name": "x", "files": [], "folders": null})",
       "Subfolders data is of bad type: 2"},
      {"folder",
       R"({"id": 1, "pub_id": "d", "project": 1, "parent": 0, "date_created": 0, "archived": 0,
          "name": "x", "files": [{"id": 2}], "folders": []})",
       "Failed to retrieve a valid file object from its data: JSON data does not contain key "
       "'pub_id'."},
      {"collaboration", R"({"id": 1, "project": 2, "collaborator": 3, "pub_id": "c"})", ""},
      {"collaboration", R"({"id": 1, "project": 2, "pub_id": "c"})",
       "JSON data does not contain key 'collaborator'."},
      {"event",
       R"({"event_type": "x", "object_type": "file", "date": 1.9, "event_id": 1, "event_pub_id": "e",
          "object_id": 2, "object_pub_id": "f"})",
       "JSON data does not contain key 'description'."},
      {"project", "[]", "Failed to parse object as a dictionary."},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.json);
    std::shared_ptr<Model> record;
    std::string const kind = c.kind;
    if (kind == "file") {
      record = std::make_shared<File>();
    } else if (kind == "folder") {
      record = std::make_shared<Folder>();
    } else if (kind == "collaboration") {
      record = std::make_shared<Collaboration>();
    } else if (kind == "event") {
      record = std::make_shared<Event>();
    } else {
      // Takes every kind not named above, so a misspelt kind in the table would be read as a
      // project.
      record = std::make_shared<Project>();
    }
    EXPECT_EQ(recordsMessage(record->initWithJSONRepresentation(recordsJSON(c.json))), c.error);
    // Just one file case succeeds, the one with 12.7, so the expected id is fixed here; another
    // succeeding file case would need its own values. An unrecognised file_type does not fail the
    // read but falls back to the sync type.
    if (kind == "file" && c.error.empty()) {
      auto const read = std::static_pointer_cast<File>(record);
      EXPECT_EQ(read->id, 12);
      EXPECT_EQ(read->type, File::kTypeSync); // "Asset" is not "asset"
    }
  }
}

// Runs the queries first and changes the tree only at the end, since the lookups expect the
// fixture's folders in place.
TEST(WebRecords, TreeQueriesNameTestsAndSearch) {
  auto project = std::make_shared<Project>();
  ASSERT_EQ(project->initWithJSONRepresentation(recordsJSON(recordsFixture("project.json"))),
            nullptr);
  auto const root = project->contents;
  struct NameCase {
    char const* name;
    ENameValidationResult result;
  };
  // Slashes at the ends are dropped before components are counted: "a/" leaves one and is valid,
  // "/a/b/" leaves two, "/" leaves none. Files and folders share one set of names, so "figures" is
  // taken, and case counts, so "Main.tex" may stand beside "main.tex".
  NameCase const names[] = {{"", kNameInvalid},           {"/", kNameInvalid},
                            {"a/b", kNameMultiComponent}, {"/a/b/", kNameMultiComponent},
                            {"main.tex", kNameTaken},     {"Main.tex", kNameValid},
                            {"figures", kNameTaken},      {"a/", kNameValid}};
  for (auto const& c : names) {
    EXPECT_EQ(root->validateNameForNewChildItem(hxc::String(c.name)), c.result) << c.name;
  }
  // Doubled, trailing and leading slashes do not matter to a lookup.
  EXPECT_EQ(project->fileAtPath(hxc::String("figures//plot.pdf/")).first->pub_id.getStdString(),
            "f21");
  EXPECT_EQ(project->fileAtPath(hxc::String("/main.tex")).first->pub_id.getStdString(), "f19");
  // The message gives the path from where the walk stopped: figures was found, so what remains is
  // 'x/y.tex', and 'x' is the folder that is absent.
  EXPECT_EQ(recordsMessage(project->fileAtPath(hxc::String("figures/x/y.tex")).second),
            "File 'x/y.tex' not found (sub folder 'x' does not exist).");
  // Zero is turned away with its own message, not reported as a folder that was not found.
  EXPECT_EQ(recordsMessage(project->folderWithId(0).second), "Folder ID is zero.");
  EXPECT_EQ(project->folderWithId(23).first->name.getStdString(), "raw");
  EXPECT_EQ(project->parentOfFolderWithPubId(hxc::String("d18")).first, nullptr);
  EXPECT_EQ(project->parentOfFileWithPubId(hxc::String("f21")).first->pub_id.getStdString(), "d20");
  EXPECT_EQ(project->filePath(hxc::String("f21")).first.getStdString(), "figures/plot.pdf");
  EXPECT_EQ(project->typesetOutputFilePath().getStdString(), "main.pdf");
  // One of the three files counts as a source; the other two are the asset and the typeset output.
  EXPECT_EQ(project->sourceFiles().size(), 1u);
  auto const contents = root->recursiveContentsByPaths();
  // Three entries for three files: the folders figures and figures/raw get none of their own, and
  // each file is keyed by its path from the root.
  ASSERT_EQ(contents.size(), 3u);
  EXPECT_EQ(contents.count(hxc::String("figures/main.pdf")), 1u);

  // The answer is a tuple of project, folder, file and error. A path that names a folder fills the
  // folder slot; the failing search below reads the error from slot 3.
  auto [self, folder, file, error] = project->search(hxc::String("figures/raw"));
  EXPECT_EQ(self, project);
  EXPECT_EQ(folder->pub_id.getStdString(), "d23");
  EXPECT_EQ(recordsMessage(std::get<3>(project->search(hxc::String("nope")))),
            "No child with path 'nope' under project p17");

  // This pointer keeps the folder alive after figures has let go of it.
  auto moved = project->folderWithPubId(hxc::String("d23")).first;
  auto const figures = project->folderWithPubId(hxc::String("d20")).first;
  // The copy is a different object with the same name, main.tex, so it is the name that gets it
  // refused, not its identity.
  EXPECT_EQ(
      root->addChild(std::make_shared<File>(*project->fileWithPubId(hxc::String("f19")).first)),
      kNameTaken);
  EXPECT_EQ(root->removeChild(moved), 2); // a grandchild, not a child
  // Zero reports a removal. The folder raw was the only subfolder of figures, so the list is empty
  // afterwards.
  EXPECT_EQ(figures->removeChild(moved), 0);
  EXPECT_TRUE(figures->folders.empty());
}

TEST(WebRecords, ProjectsSortInTheFourOrders) {
  // The dates run against the titles, so an order that used the wrong field would give a different
  // text.
  auto make = [](int64_t date, char const* title) {
    auto project = std::make_shared<Project>();
    project->date_created = date;
    project->title = hxc::String(title);
    return project;
  };
  std::vector<std::shared_ptr<Project>> projects{make(2, "beta"), make(3, "Alpha"),
                                                 make(1, "alpha")};
  auto order = [&](Project::ESortCriterion criterion) {
    // Sorts a copy, so each criterion starts from the same sequence and not from the last result.
    auto sorted = projects;
    std::sort(sorted.begin(), sorted.end(), Project::comparisonLambda(criterion));
    std::string titles;
    for (auto const& project : sorted) {
      titles += project->title.getStdString() + " ";
    }
    return titles;
  };
  EXPECT_EQ(order(Project::kNewestFirst), "Alpha beta alpha ");
  EXPECT_EQ(order(Project::kOldestFirst), "alpha beta Alpha ");
  // std::sort is not stable, so these two texts can be relied on only because the comparison tells
  // "Alpha" and "alpha" apart.
  EXPECT_EQ(order(Project::kTitleAscending), "Alpha alpha beta ");
  EXPECT_EQ(order(Project::kTitleDescending), "beta alpha Alpha ");
  // A value outside the enumeration sorts like newest first: dates 3, 2, 1.
  EXPECT_EQ(order(static_cast<Project::ESortCriterion>(7)), "Alpha beta alpha ");
  // A null project is accepted and does not sort before a real one.
  EXPECT_FALSE(Project::comparisonLambda(Project::kNewestFirst)(nullptr, projects[0]));
}

// Ids of files made here stay apart from the service's and never repeat, also after a restart
// that raises the high-water mark from the index file.
TEST(WebRecords, UnsyncedFileIdsRiseAboveTheFloorAndTheHighWaterMark) {
  // The counter is shared by the whole process, so the checks compare ids with one another and
  // with the floor, not with fixed values.
  int64_t const first = File::generateUnsyncedId();
  int64_t const second = File::generateUnsyncedId();
  EXPECT_GE(first, File::kUnsyncedIdFloor);
  // Whole numbers below 2 to the power 53 are exact in a double, so such an id survives being held
  // as a floating-point number.
  EXPECT_LT(second, int64_t{1} << 53);
  EXPECT_GT(second, first);
  File::raiseUnsyncedIdHighWater(second + 1000);
  // The next id is the mark plus one: the mark was raised to second + 1000, so this gives second +
  // 1001.
  EXPECT_EQ(File::generateUnsyncedId(), second + 1001);
  File::raiseUnsyncedIdHighWater(5); // never lowers
  // Generating an id moves the mark to that id, and the attempt with 5 left it there; lowering it
  // would let ids repeat.
  EXPECT_EQ(File::unsyncedIdHighWater(), second + 1001);
}

} // namespace
} // namespace zdw
