// The workspace record: its state file (name, writes, reading back), migration of older
// records, the error texts, the kept copy of an unreadable record, the temporary typesetting
// folder and the tab operations.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

#include "common/core/JSONFiles.h"
#include "common/core/JSONObject.h"
#include "common/system/FileUtilities.h"
#include "core/workspace/Workspace.h"
#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

// The second argument is the file system's name, which ends up in the state file's name
// ("zendri.workspace.g3.local."); a test that needs another file system calls makeFileSystemItem
// itself.
std::shared_ptr<FileSystemItem> makeRecordTestItem(char const* path) { return makeFileSystemItem(path, "local"); }

// A null path gives a record without an item, which never gets a state file and so suits tests
// that work purely in memory. With a path, safeInit writes the state file at once, so tests that
// read from disk should each use a path of their own.
std::shared_ptr<Workspace> makeRecordTestWorkspace(char const* path) {
  auto workspace = std::make_shared<Workspace>();
  workspace->safeInit(path ? makeRecordTestItem(path) : nullptr);
  return workspace;
}

// The cast is unchecked, so this is only for files whose root is a dictionary, as a record's is.
// The result is a parsed copy: changing its members leaves the file alone until the test writes it
// back.
std::shared_ptr<hxc::JSONDictionary> readRecordTestFile(hxc::String const& path) {
  auto const [json, error] = hxc::parseJsonFromPath(path);
  EXPECT_EQ(error, nullptr);
  return std::static_pointer_cast<hxc::JSONDictionary>(json);
}

// Ties the three parts together: the name computed from the item, the path the record reports and
// the file that safeInit leaves there.
TEST(WorkspaceRecord, StateFileNameAndImmediateWrite) {
  auto const item = makeRecordTestItem("/home/u/paper/main.tex");
  auto const name = Workspace::cacheFileNameForRootItem(item);
  EXPECT_TRUE(name.hasPrefix("zendri.workspace.g3.local."));
  // With "local" the prefix has 26 characters, so the whole name is 26 + 128 + 5 = 159 long. The
  // last 5 are counted here but not compared.
  EXPECT_EQ(name.length(), std::string("zendri.workspace.g3.local.").size() + 128 + 5);
  // Without an item the file system's part falls back to "fs", and a name is still produced; the
  // prefix is then 23 characters long.
  EXPECT_EQ(Workspace::cacheFileNameForRootItem(nullptr).getStdString().substr(0, 23), "zendri.workspace.g3.fs.");
  // 26 skips the prefix checked above, so only the 128 digest characters remain, and they must be
  // lower-case hex.
  auto const digestPart = name.getStdString().substr(26, 128);
  EXPECT_EQ(digestPart.find_first_not_of("0123456789abcdef"), std::string::npos);

  auto const workspace = std::make_shared<Workspace>();
  workspace->safeInit(item);
  auto const path = workspace->cachePath();
  EXPECT_EQ(path, Workspace::workspacesStorageDirectory().stringByAppendingPathComponent(name));
  // No setter has been called yet, so the file can only come from safeInit itself.
  ASSERT_TRUE(hxc::fileExistsAtPath(path));
  auto const json = readRecordTestFile(path);
  // Only the presence of the keys is checked, not their values. Together with the size check below
  // this pins the exact set: a field added to the record must be added to this list and to the
  // count.
  for (char const* key : {"current_tab_state_index", "file_hashes", "item", "osx_outline_width", "osx_window_rect",
                          "pane_layout", "show_paragraphs_in_outline", "show_sub_sections_in_outline",
                          "show_sub_sub_sections_in_outline", "tab_states", "thumb_data", "title",
                          "typeset_settings"}) {
    EXPECT_TRUE(json->members.count(key)) << key;
  }
  EXPECT_EQ(json->members.size(), 13u);
  // The defaults of a record nobody has touched; the migration test sees 0.0 instead, where
  // reading stops before the width.
  EXPECT_EQ(workspace->osxOutlineWidth(), 200.0);
  EXPECT_EQ(workspace->paneLayout(), hxc::kProjectDisplayPaneLayoutSideBySide);
  EXPECT_TRUE(workspace->showSubSectionsInOutline());
}

// Nothing here saves explicitly. The setters keep the state file current, and the second record is
// built from that file alone, so a setter that forgot to write, or a field left out of either
// direction, shows up below.
TEST(WorkspaceRecord, RoundTripThroughTheStateFile) {
  auto const workspace = makeRecordTestWorkspace("/home/u/round/main.tex");
  workspace->setTitle("My Paper");
  workspace->setShowParagraphsInOutline(true);
  workspace->setPaneLayout(hxc::kProjectDisplayPaneLayoutOutputOnly);
  workspace->setOsxOutlineWidth(123.5);
  workspace->setOsxWindowRect(hxc::Rect(1, 2, 300, 400));
  workspace->updateFileHashes({{"/home/u/round/main.tex", "abc"}, {"/home/u/round/b.tex", "def"}});
  workspace->typesetSettings()->setValueForKey("engine", std::make_shared<hxc::JSONString>("xelatex"));
  // A new tab does not become the current one, so the second tab is selected by hand. Index 1 then
  // has to survive the trip, which a reader that simply picked the first tab would fail.
  workspace->createNewTabStateForLocationCompletion(nullptr, nullptr);
  workspace->setCurrentTabState(workspace->tabStates()[1]);

  auto const read = Workspace::cachedWorkspaceForItem(makeRecordTestItem("/home/u/round/main.tex"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->title(), hxc::String("My Paper"));
  EXPECT_TRUE(read->showParagraphsInOutline());
  EXPECT_EQ(read->paneLayout(), hxc::kProjectDisplayPaneLayoutOutputOnly);
  EXPECT_EQ(read->osxOutlineWidth(), 123.5);
  EXPECT_TRUE(read->osxWindowRect() == hxc::Rect(1, 2, 300, 400));
  EXPECT_TRUE(read->savedHashOfFileAtPathMatchesHash("/home/u/round/b.tex", "def"));
  // Hashes are compared with their case, and an empty path matches nothing, even with a hash that
  // is in the table.
  EXPECT_FALSE(read->savedHashOfFileAtPathMatchesHash("/home/u/round/b.tex", "DEF"));
  EXPECT_FALSE(read->savedHashOfFileAtPathMatchesHash("", "def"));
  ASSERT_EQ(read->tabStates().size(), 2u);
  // This compares pointers: the current tab must be the very object in the list that was read, not
  // an equal copy, because the tab operations find their place by looking it up there.
  EXPECT_EQ(read->currentTabState(), read->tabStates()[1]);
  EXPECT_EQ(read->tabStates()[1]->currentEditorState().line, 0.5);
  auto const engine = read->typesetSettings()->valueForKey("engine");
  ASSERT_TRUE(engine);
  EXPECT_EQ(std::static_pointer_cast<hxc::JSONString>(engine)->value, hxc::String("xelatex"));

  // Another item (other file system, or other path) never takes this record.
  EXPECT_FALSE(Workspace::cachedWorkspaceForItem(nullptr));
  EXPECT_FALSE(Workspace::cachedWorkspaceForItem(makeRecordTestItem("/home/u/round/other.tex")));
}

// The file name alone is not proof of whose record it holds. The reader has to compare the stored
// item with the one asked for.
TEST(WorkspaceRecord, RecordOfAnotherItemUnderTheNameIsRefused) {
  auto const workspace = makeRecordTestWorkspace("/x/stale.tex");
  auto const json = readRecordTestFile(workspace->cachePath());
  // The path stays the same and only the file system changes, from "local" to "shared", while the
  // file keeps the name derived from "local".
  json->members["item"] = makeFileSystemItem("/x/stale.tex", "shared")->jsonRepresentation();
  ASSERT_EQ(hxc::writeStringAtomicallyToPath(hxc::jsonObjectToString(json).first, workspace->cachePath()),
            nullptr);
  EXPECT_FALSE(Workspace::cachedWorkspaceForItem(makeRecordTestItem("/x/stale.tex")));
}

// Numbers from the file are not taken at face value: an unknown layout becomes side by side, and
// an index outside the tab list leaves no current tab. Neither makes reading fail.
TEST(WorkspaceRecord, IndexesAndLayoutsOutOfRange) {
  struct Case {
    int64_t layout;
    int64_t index;
    hxc::EProjectDisplayPaneLayout expectedLayout;
    bool hasCurrent;
  };
  // The source record has one tab, so 0 is the only valid index; -1 lies below the list and 1 just
  // past its end. Layouts 3 and -1 lie on either side of the known values, and 0 is the editor
  // alone.
  for (auto const& c : {Case{3, -1, hxc::kProjectDisplayPaneLayoutSideBySide, false},
                        Case{-1, 1, hxc::kProjectDisplayPaneLayoutSideBySide, false},
                        Case{0, 0, hxc::kProjectDisplayPaneLayoutEditorOnly, true}}) {
    auto const source = makeRecordTestWorkspace(nullptr);
    auto const json = std::static_pointer_cast<hxc::JSONDictionary>(source->jsonRepresentation());
    json->members["pane_layout"] = std::make_shared<hxc::JSONNumber>(c.layout);
    json->members["current_tab_state_index"] = std::make_shared<hxc::JSONNumber>(c.index);
    auto const read = std::make_shared<Workspace>();
    ASSERT_EQ(read->initWithJSONRepresentation(json), nullptr);
    EXPECT_EQ(read->paneLayout(), c.expectedLayout);
    EXPECT_EQ(read->currentTabState() != nullptr, c.hasCurrent);
    auto const written = std::static_pointer_cast<hxc::JSONDictionary>(read->jsonRepresentation());
    // The index is worked out again from the current tab when writing, not echoed. The second case
    // reads 1, finds no such tab and therefore writes -1.
    auto const index = std::static_pointer_cast<hxc::JSONNumber>(written->members["current_tab_state_index"]);
    EXPECT_EQ(index->integerValue, c.hasCurrent ? 0 : -1);
  }
}

// An older record differs in its key names, in the shape of its tab states and in storing the
// window frame as a string. Reading must still succeed with a null error, although some values
// fall back to zero.
TEST(WorkspaceRecord, MigratesAnOlderCamelCaseRecord) {
  auto const olderText = R"({
    "showSubSectionsInOutline": true, "showSubSubSectionsInOutline": false, "showParagraphsInOutline": true,
    "tabStates": [{"currentEditorState": {"line": 3.0, "location": null},
                   "forwardEditorLocations": [], "backwardEditorLocations": [{"line": 1.0, "location": null}],
                   "currentPDFState": {"pageNumber": 2, "point": {"x": 0, "y": 0}, "scaleFactor": 1.0,
                                       "gridded": false, "pageMode": 0},
                   "forwardPDFStates": [], "backwardPDFStates": []}],
    "typesetJobConfiguration": {"engine": "lualatex"},
    "osxOutlineWidth": 150.0, "osxWindowRect": "{{10, 20}, {640, 480}}",
    "title": "", "currentTabStateIndex": 0, "fileHashes": {}, "paneLayout": 1,
    "fsitem": {"path": "/old/main.tex", "fileSystem": "local"},
    "thumbnailHex": "89504e47"
  })";
  auto const json = hxc::parseJSONObjectFromString(olderText);
  ASSERT_TRUE(json);
  auto const read = std::make_shared<Workspace>();
  ASSERT_EQ(read->initWithJSONRepresentation(json), nullptr);
  ASSERT_TRUE(read->item());
  EXPECT_EQ(read->item()->path, hxc::String("/old/main.tex"));
  // The stored title is empty, so the title comes from the last component of the item's path,
  // "/old/main.tex".
  EXPECT_EQ(read->title(), hxc::String("main.tex"));
  ASSERT_EQ(read->tabStates().size(), 1u);
  // The older "backwardEditorLocations" list arrives as the tab's backward editor states, with its
  // one entry kept.
  EXPECT_EQ(read->tabStates()[0]->backwardEditorStates().size(), 1u);
  EXPECT_EQ(read->tabStates()[0]->currentPDFState().pageNumber, 2);
  EXPECT_EQ(read->currentTabState(), read->tabStates()[0]);
  // The engine was stored under "typesetJobConfiguration" and must now be found in the typeset
  // settings.
  auto const engine = read->typesetSettings()->valueForKey("engine");
  ASSERT_TRUE(engine);
  EXPECT_EQ(std::static_pointer_cast<hxc::JSONString>(engine)->value, hxc::String("lualatex"));
  // The generated part stops at the missing "typeset_settings": width and frame stay zero.
  EXPECT_EQ(read->osxOutlineWidth(), 0.0);
  EXPECT_TRUE(read->osxWindowRect() == hxc::Rect());
  ASSERT_TRUE(read->thumbnailData());
  // The thumbnail is held as data in memory and as hex text in the file. Writing the record again
  // must give the same digits, now under "thumb_data".
  auto const written = std::static_pointer_cast<hxc::JSONDictionary>(read->jsonRepresentation());
  EXPECT_EQ(std::static_pointer_cast<hxc::JSONString>(written->members["thumb_data"])->value, hxc::String("89504e47"));

  // The frame conversion is called directly, because the record above leaves its frame at zero and
  // so cannot show it. The string's two pairs are origin and size: x 10, y 20, width 640, height
  // 480.
  auto const frame = Workspace::platformSpecificMigration(std::make_shared<hxc::JSONDictionary>(
      hxc::JSONDictionary::Members{{"osx_window_rect", std::make_shared<hxc::JSONString>("{{10, 20}, {640, 480}}")}}));
  ASSERT_TRUE(frame);
  hxc::Rect rect;
  ASSERT_EQ(rect.initWithJSONRepresentation(frame->members["osx_window_rect"]), nullptr);
  EXPECT_TRUE(rect == hxc::Rect(10, 20, 640, 480));
  // With no frame to convert the answer is null, not an empty dictionary, so callers must check it
  // before use.
  EXPECT_FALSE(Workspace::platformSpecificMigration(std::make_shared<hxc::JSONDictionary>()));
}

// An error from initWithJSONRepresentation does not mean an empty record: one bad field is
// reported and the others are still read. The message's prefix tells which of the two readers
// found the fault.
TEST(WorkspaceRecord, ErrorTextsAndTheRestStillRead) {
  std::string const init = "Workspace::initWithJSONRepresentation: ";
  std::string const autogen = "Workspace::autogenInitWithJSONRepresentation: ";
  struct Case {
    char const* key;
    std::shared_ptr<hxc::JSONObject> value; // null: the key is removed
    std::string message;                    // the error begins with it
  };
  auto const text = std::make_shared<hxc::JSONString>("x");
  // Each case spoils one key of an otherwise good record, by removal or by a wrong type. In the
  // last one the message names typeset_job_configuration although tab_states is the key removed,
  // so the reported name is not always the damaged one.
  Case const cases[] = {
      {"title", nullptr, init + "failed to deserialise title: "},
      {"current_tab_state_index", text, init + "failed to deserialise current tab state index: "},
      {"file_hashes", nullptr, init + "failed to find file_hashes table"},
      {"file_hashes", text, init + "file_hashes table is of wrong type"},
      {"file_hashes",
       std::make_shared<hxc::JSONDictionary>(hxc::JSONDictionary::Members{{"/a", std::make_shared<hxc::JSONNumber>(1)}}),
       init + "file_hashes hash string is of wrong type"},
      {"item", nullptr, autogen + "did not find field when deserialising item"},
      {"item", text, autogen + "failed to deserialise item: "},
      {"pane_layout", text, init + "failed to deserialise pane layout: "},
      {"tab_states", nullptr, init + "did not find field when deserialising typeset_job_configuration"},
  };
  for (auto const& c : cases) {
    auto const source = makeRecordTestWorkspace(nullptr);
    source->setItem(makeRecordTestItem("/e/main.tex"));
    source->setTitle("Kept");
    // The dictionary is built anew for each case, so that damage from one case cannot leak into
    // the next.
    auto const json = std::static_pointer_cast<hxc::JSONDictionary>(source->jsonRepresentation());
    if (c.value) {
      json->members[c.key] = c.value;
    } else {
      json->members.erase(c.key);
    }
    auto const read = std::make_shared<Workspace>();
    auto const error = read->initWithJSONRepresentation(json);
    ASSERT_TRUE(error) << c.key;
    // Only the beginning is compared, as messages ending in a colon go on with the text of the
    // inner error.
    EXPECT_EQ(error->message.getStdString().substr(0, c.message.size()), c.message) << error->message;
    // The title case is left out because there the title itself is the damaged field.
    if (std::string(c.key) != "title") {
      EXPECT_EQ(read->title(), hxc::String("Kept")) << c.key;
    }
  }
  // A root that is not a dictionary has no fields to read, so here the whole message is fixed and
  // nothing follows it.
  auto const notDictionary = std::make_shared<Workspace>();
  auto const error = notDictionary->initWithJSONRepresentation(std::make_shared<hxc::JSONArray>());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message.getStdString(), init + "Did not get passed a dictionary");

  struct AutogenCase {
    char const* key;
    std::shared_ptr<hxc::JSONObject> value;
    std::string message;
  };
  // These cases call the generated reader directly, so its own messages are seen without the
  // handling that initWithJSONRepresentation puts around it. An array of the wrong type and an
  // array with one bad element give different texts.
  AutogenCase const autogenCases[] = {
      {"show_sub_sections_in_outline", text, autogen + "failed to deserialise showSubSectionsInOutline: "},
      {"show_sub_sub_sections_in_outline", text, autogen + "failed to deserialise showSubSubSectionsInOutline: "},
      {"show_paragraphs_in_outline", text, autogen + "failed to deserialise showParagraphsInOutline: "},
      {"tab_states", nullptr, autogen + "did not find field when deserialising tabStates"},
      {"tab_states", text, autogen + "did not find array for tabStates"},
      {"tab_states", std::make_shared<hxc::JSONArray>(hxc::JSONArray::Elements{text}),
       autogen + "failed to deserialise array instance tabStates: "},
      {"typeset_settings", nullptr, autogen + "did not find field when deserialising typesetSettings"},
      {"typeset_settings", text, autogen + "failed to deserialise typesetSettings: "},
      {"osx_outline_width", text, autogen + "failed to deserialise osxOutlineWidth: "},
      {"osx_window_rect", nullptr, autogen + "did not find field when deserialising osxWindowRect"},
      {"osx_window_rect", text, autogen + "failed to deserialise osxWindowRect: "},
  };
  for (auto const& c : autogenCases) {
    auto const json = std::static_pointer_cast<hxc::JSONDictionary>(makeRecordTestWorkspace(nullptr)->jsonRepresentation());
    if (c.value) {
      json->members[c.key] = c.value;
    } else {
      json->members.erase(c.key);
    }
    auto const read = std::make_shared<Workspace>();
    auto const autogenError = read->autogenInitWithJSONRepresentation(json);
    ASSERT_TRUE(autogenError) << c.key;
    EXPECT_EQ(autogenError->message.getStdString().substr(0, c.message.size()), c.message) << autogenError->message;
  }
  auto const read = std::make_shared<Workspace>();
  // With "typeset_settings" gone the settings are looked for under the older key. A wrong type
  // there is an error that names the older key.
  auto const badJobConfiguration = std::static_pointer_cast<hxc::JSONDictionary>(makeRecordTestWorkspace(nullptr)->jsonRepresentation());
  badJobConfiguration->members.erase("typeset_settings");
  badJobConfiguration->members["typeset_job_configuration"] = text;
  auto const jobError = read->initWithJSONRepresentation(badJobConfiguration);
  ASSERT_TRUE(jobError);
  EXPECT_TRUE(jobError->message.hasPrefix(hxc::String(init) + "failed to deserialise typeset_job_configuration: "));
}

// A file that cannot be read in full is copied to the same path with ".corrupt" added before
// anything replaces it. How much is then recovered depends on the damage: no record at all for
// broken JSON, the remaining fields for one bad value.
TEST(WorkspaceRecord, UnreadableRecordIsKeptBesideAFreshOne) {
  auto const item = makeRecordTestItem("/c/corrupt.tex");
  auto const path = Workspace::cachePathForRootItem(item);
  test::writeFile(path.getStdString(), "{ this is not json");
  // The copy has to be made during this failed read, since the safeInit below writes a new record
  // over the same path.
  EXPECT_FALSE(Workspace::cachedWorkspaceForItem(item));
  ASSERT_TRUE(hxc::fileExistsAtPath(path + ".corrupt"));
  EXPECT_EQ(test::readFile((path + ".corrupt").getStdString()), "{ this is not json");
  auto const fresh = std::make_shared<Workspace>();
  fresh->safeInit(item);
  EXPECT_TRUE(Workspace::cachedWorkspaceForItem(item));
  // Reading a good record leaves the earlier copy as it was.
  EXPECT_EQ(test::readFile((path + ".corrupt").getStdString()), "{ this is not json");

  // One bad field: the copy is kept, and the record is used with everything else it holds.
  fresh->setTitle("Survivor");
  fresh->setOsxOutlineWidth(77);
  auto const json = readRecordTestFile(path);
  json->members["file_hashes"] = std::make_shared<hxc::JSONString>("broken");
  auto const brokenText = hxc::jsonObjectToString(json).first;
  test::writeFile(path.getStdString(), brokenText.getStdString());
  auto const read = Workspace::cachedWorkspaceForItem(item);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->title(), hxc::String("Survivor"));
  EXPECT_EQ(read->osxOutlineWidth(), 77.0);
  // There is one copy per record: the later damaged text has replaced the "{ this is not json"
  // kept before.
  EXPECT_EQ(test::readFile((path + ".corrupt").getStdString()), brokenText.getStdString());

  // Unreadable tabs: the record still opens, with one blank current tab.
  auto const badTabs = readRecordTestFile(path);
  badTabs->members["tab_states"] = std::make_shared<hxc::JSONString>("broken");
  test::writeFile(path.getStdString(), hxc::jsonObjectToString(badTabs).first.getStdString());
  auto const withoutTabs = Workspace::cachedWorkspaceForItem(item);
  ASSERT_TRUE(withoutTabs);
  // A record is never left without a tab, which the rest of the class relies on: the blank one is
  // both in the list and current.
  ASSERT_EQ(withoutTabs->tabStates().size(), 1u);
  EXPECT_EQ(withoutTabs->currentTabState(), withoutTabs->tabStates()[0]);
}

// Without an item every change stays in memory, but observers are still told. The running count
// shows which assignments count as changes.
TEST(WorkspaceRecord, UnsavedRecordsNeverWriteAndTitleRules) {
  auto const workspace = makeRecordTestWorkspace(nullptr);
  EXPECT_TRUE(workspace->unsavedWorkspace());
  EXPECT_EQ(workspace->cachePath(), hxc::String());
  // "Unsaved" is what the getter shows for an empty stored title, which is why assigning "" below
  // compares two empty strings.
  EXPECT_EQ(workspace->title(), hxc::String("Unsaved"));
  int changes = 0;
  auto const token = workspace->observable()->addObserverBlock([&changes] { ++changes; });
  workspace->setTitle("");
  EXPECT_EQ(changes, 1); // both empty: still a change
  workspace->setTitle("T");
  workspace->setTitle("T");
  // The first "T" raises the count from 1 to 2; the second equals the stored title and is ignored.
  EXPECT_EQ(changes, 2);
  workspace->setOsxOutlineWidth(std::nan(""));
  workspace->setOsxOutlineWidth(std::nan(""));
  // NaN is unequal to itself, so both assignments count as changes and take the count from 2 to 4.
  EXPECT_EQ(changes, 4);
  // A null item still yields a file name, the "fs" one, so this checks that none of the changes
  // above was written there.
  EXPECT_FALSE(hxc::fileExistsAtPath(Workspace::cachePathForRootItem(nullptr)));
}

// Moving a record to another item announces two changes with the path handler between them. Code
// hooked to the handler therefore runs once observers have heard the first change and before they
// hear the second.
TEST(WorkspaceRecord, SetItemEmptiesHashesAndCallsTheHandlerBetweenWrites) {
  auto const workspace = makeRecordTestWorkspace("/s/one.tex");
  workspace->updateFileHashes({{"/s/one.tex", "1"}});
  std::vector<std::string> events;
  auto const token = workspace->observable()->addObserverBlock([&events] { events.push_back("change"); });
  workspace->setPathChangeHandler([&events] { events.push_back("handler"); });
  auto const same = workspace->item();
  // Setting the item it already has does nothing at all: no change, no handler call, and so no
  // emptied hashes.
  workspace->setItem(same);
  EXPECT_TRUE(events.empty());
  auto const moved = makeRecordTestItem("/s/two.tex");
  workspace->setItem(moved);
  EXPECT_EQ(events, (std::vector<std::string>{"change", "handler", "change"}));
  // The hashes described files of the project at its old place, so they must not be matched
  // against the new one.
  EXPECT_TRUE(workspace->fileHashes().empty());
  EXPECT_TRUE(hxc::fileExistsAtPath(Workspace::cachePathForRootItem(moved)));
}

// The folder is made on request, belongs to one record and goes away with it.
TEST(WorkspaceRecord, TemporaryTypesetFolderIsPrivateUniqueAndRemoved) {
  // Declared outside the block so that the path outlives both records and can be checked after
  // they are destroyed.
  hxc::String first;
  {
    auto const one = makeRecordTestWorkspace(nullptr);
    auto const two = makeRecordTestWorkspace(nullptr);
    first = one->temporaryTypesetPath();
    ASSERT_NE(first.length(), 0u);
    // Asking again returns the same folder, while the other record gets a different one.
    EXPECT_EQ(one->temporaryTypesetPath(), first);
    EXPECT_NE(two->temporaryTypesetPath(), first);
    EXPECT_TRUE(hxc::folderExistsAtPath(first));
    // The mode is checked on the parent of the returned path. Masking with 0777 drops the file
    // type bits, and 0700 leaves access to the owner alone.
    struct stat status {};
    ASSERT_EQ(::stat(first.stringByDeletingLastPathComponent().getStdString().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
  }
  EXPECT_FALSE(hxc::itemExistsAtPath(first));
}

// Tabs and typeset settings are objects of their own, changed without going through the record, so
// the record has to watch them. One inner change must give exactly one notification.
TEST(WorkspaceRecord, TabChangesRewriteTheRecord) {
  auto const workspace = makeRecordTestWorkspace("/t/observed.tex");
  int changes = 0;
  auto const token = workspace->observable()->addObserverBlock([&changes] { ++changes; });
  workspace->currentTabState()->safelyAddBackEditorState(TabEditorState(12, nullptr));
  EXPECT_EQ(changes, 1);
  // The file is read straight after the change, with no event loop run between, so the write must
  // happen within the call.
  auto const json = readRecordTestFile(workspace->cachePath());
  auto const tabs = std::static_pointer_cast<hxc::JSONArray>(json->members["tab_states"]);
  auto const tab = std::static_pointer_cast<hxc::JSONDictionary>(tabs->elements[0]);
  EXPECT_EQ(std::static_pointer_cast<hxc::JSONArray>(tab->members["backward_editor_states"])->elements.size(), 1u);
  workspace->typesetSettings()->setValueForKey("k", std::make_shared<hxc::JSONBoolean>(true));
  EXPECT_EQ(changes, 2);
}

// Next and previous wrap round the ends of the list; with a single tab both lead back to it.
TEST(WorkspaceTabOperations, CreateDuplicateNextPrevious) {
  auto const workspace = makeRecordTestWorkspace(nullptr);
  auto const first = workspace->currentTabState();
  EXPECT_EQ(workspace->nextTabState(), first);
  EXPECT_EQ(workspace->previousTabState(), first);
  std::shared_ptr<WorkspaceTabState> created;
  workspace->createNewTabStateForLocationCompletion(nullptr, [&created](auto tab) { created = tab; });
  ASSERT_TRUE(created);
  EXPECT_EQ(workspace->tabStates().back(), created);
  EXPECT_EQ(workspace->currentTabState(), first);
  EXPECT_EQ(created->currentEditorState().line, 0.5);
  std::shared_ptr<WorkspaceTabState> duplicate;
  workspace->duplicateTabStateCompletion(first, [&duplicate](auto tab) { duplicate = tab; });
  ASSERT_TRUE(duplicate);
  EXPECT_EQ(workspace->tabStates().size(), 3u);
  EXPECT_EQ(workspace->tabStates().back(), duplicate);
  // The list is now first, created, duplicate. From index 0 the next is 1, and the previous wraps
  // round to 2.
  EXPECT_EQ(workspace->nextTabState(), created);
  EXPECT_EQ(workspace->previousTabState(), duplicate);
  workspace->setCurrentTabState(duplicate);
  // From the last index, 2, the next wraps to 0.
  EXPECT_EQ(workspace->nextTabState(), first);
  int changes = 0;
  auto const token = workspace->observable()->addObserverBlock([&changes] { ++changes; });
  // A duplicated tab must be watched like the others, or edits in it would go unrecorded.
  duplicate->safelyAddBackEditorState(TabEditorState(3, nullptr));
  EXPECT_EQ(changes, 1);
  auto const stranger = std::make_shared<WorkspaceTabState>();
  stranger->safeInit();
  // Starts as a real tab so that the null below proves the completion was called with null, not
  // merely skipped.
  std::shared_ptr<WorkspaceTabState> none = first;
  workspace->duplicateTabStateCompletion(stranger, [&none](auto tab) { none = tab; });
  EXPECT_FALSE(none);
  // This tab has no position in the list, so there is nothing to count on from and the answer is
  // null.
  workspace->setCurrentTabState(stranger);
  EXPECT_FALSE(workspace->nextTabState());
}

// Follows the current tab while others are discarded or moved. It is tracked by identity, and
// changes only when it is itself discarded.
TEST(WorkspaceTabOperations, DiscardAndMove) {
  auto const workspace = makeRecordTestWorkspace(nullptr);
  auto const p = workspace->currentTabState();
  bool answer = true;
  workspace->discardTabStateCompletion(p, [&answer](bool removed) { answer = removed; });
  EXPECT_FALSE(answer); // the only tab stays
  workspace->createNewTabStateForLocationCompletion(nullptr, nullptr);
  workspace->createNewTabStateForLocationCompletion(nullptr, nullptr);
  // A copy of the list, so q and r stay reachable after they are discarded from the workspace.
  auto const tabs = workspace->tabStates();
  auto const q = tabs[1];
  auto const r = tabs[2];
  workspace->setCurrentTabState(q);
  // Removing index 1 of p, q, r moves r into that index, and r becomes current. When r, then the
  // last, goes too, the choice falls back to the new end of the list, p.
  workspace->discardTabStateCompletion(q, [&answer](bool removed) { answer = removed; });
  EXPECT_TRUE(answer);
  EXPECT_EQ(workspace->currentTabState(), r); // the right-hand neighbour
  workspace->discardTabStateCompletion(r, nullptr);
  EXPECT_EQ(workspace->currentTabState(), p); // the new last tab
  workspace->createNewTabStateForLocationCompletion(nullptr, nullptr);
  workspace->createNewTabStateForLocationCompletion(nullptr, nullptr);
  auto const list = workspace->tabStates();
  workspace->discardTabStateCompletion(list[2], nullptr);
  EXPECT_EQ(workspace->currentTabState(), p); // not current: current stays

  workspace->createNewTabStateForLocationCompletion(nullptr, nullptr);
  auto const before = workspace->tabStates(); // p, x, y
  int changes = 0;
  auto const token = workspace->observable()->addObserverBlock([&changes] { ++changes; });
  struct Case {
    int64_t from;
    int64_t to;
    bool expected;
  };
  // With three tabs the valid indexes are 0 to 2. Equal indexes are answered with true before any
  // range check, so even 7 to 7 succeeds as a move that does nothing; 3 is one past the end and
  // fails on either side.
  for (auto const& c : {Case{7, 7, true}, Case{-1, 0, false}, Case{0, 3, false}, Case{0, -1, false}, Case{3, 0, false}}) {
    // Preset to the opposite of what is expected, so a completion that is never called fails the
    // check.
    answer = !c.expected;
    workspace->moveTabStateAtIndexToIndexCompletion(c.from, c.to, [&answer](bool moved) { answer = moved; });
    EXPECT_EQ(answer, c.expected) << c.from << "->" << c.to;
  }
  EXPECT_EQ(changes, 0);
  // The target is the index after the move: taking p from 0 to 2 turns p, x, y into x, y, p. The
  // current tab is still p, now at index 2, and the move counts as one change.
  workspace->moveTabStateAtIndexToIndexCompletion(0, 2, nullptr);
  EXPECT_EQ(workspace->tabStates(), (std::vector<std::shared_ptr<WorkspaceTabState>>{before[1], before[2], before[0]}));
  EXPECT_EQ(workspace->currentTabState(), before[0]);
  EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace zd
