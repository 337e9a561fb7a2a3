// Mutations (Mutation.h) and their queue (MutationQueue.h): the JSON form against the fixture,
// offline identifiers, the factories and requests, the echo check, resolving the head with the
// rewriting of offline identifiers, and the optimistic view with all twelve kinds of change.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "common/core/JSONObject.h"
#include "tests/common/TestSupport.h"
#include "web/APIRequest.h"
#include "web/Collaboration.h"
#include "web/Mutation.h"
#include "web/MutationQueue.h"
#include "web/Project.h"
#include "web/Records.h"

namespace zdw {
namespace {

// Takes offline changes through their whole life without a server: JSON text or a factory makes
// each mutation, the queue holds them in order, and a hand-written echo plays the service's
// answer. Resolving the head then puts the identifier from the echo in place of the offline one in
// the mutations that depend on it. The queue rewrites shared objects in place, so a test keeps its
// own pointers and reads the new identifiers through them, even for a mutation that has left the
// queue. The order in which mutations are added is part of each case, because a name can belong to
// different objects before and after a move or delete.
std::string mutationFixture(char const* name) {
  std::ifstream stream(hxc::test::testDataFolder() / "web" / name);
  std::stringstream text;
  text << stream.rdbuf();
  return text.str();
}

// A null error becomes an empty string, so success and failure can both be checked by comparing
// one text.
std::string mutationMessage(std::shared_ptr<hxc::BaseError<>> const& error) {
  return error ? error->message.getStdString() : std::string();
}

// Parses the fixture anew on each call, so two projects from here share no folders or files and a
// test may change one without touching the other. It uses EXPECT because gtest's ASSERT macros can
// only be used in functions that return void.
std::shared_ptr<Project> mutationTestProject() {
  auto project = std::make_shared<Project>();
  EXPECT_EQ(project->initWithJSONRepresentation(
                hxc::parseJSONObjectFromString(hxc::String(mutationFixture("project.json")))),
            nullptr);
  return project;
}

// Builds a mutation from literal JSON and so allows identifiers the factories would not make, such
// as untagged ones. A parse failure is reported with the text, and the mutation is still returned.
std::shared_ptr<Mutation> mutationOf(std::string const& json) {
  auto mutation = std::make_shared<Mutation>();
  EXPECT_EQ(mutation->initWithJSONRepresentation(hxc::parseJSONObjectFromString(hxc::String(json))),
            nullptr)
      << json;
  return mutation;
}

TEST(Mutation, TheQueueFixtureRoundTripsAndReadsItsFields) {
  auto const fixture =
      hxc::parseJSONObjectFromString(hxc::String(mutationFixture("mutations.json")));
  MutationQueue queue;
  ASSERT_EQ(queue.initWithJSONRepresentation(fixture), nullptr);
  // An ASSERT, because the test goes on to index the second and third entries.
  ASSERT_EQ(queue.count(), 3u);
  // Both sides go through the same writer, so white space in the fixture file does not matter, but
  // a lost or altered field does.
  EXPECT_EQ(hxc::jsonObjectToString(queue.jsonRepresentation()).first,
            hxc::jsonObjectToString(fixture).first);
  auto const file = queue.mutations()[1];
  EXPECT_EQ(file->type, Mutation::kCreate);
  // The first part is the project p17, the last is the name a.tex, and p17::d18::ch between them
  // is the offline identifier of a parent folder that was itself made offline.
  EXPECT_EQ(file->initialObjectPubId.getStdString(), "p17::p17::d18::ch::a.tex");
  EXPECT_EQ(file->clientMutationId.getStdString(), "7d1e2f30-4a5b-4c6d-8e9f-0a1b2c3d4e5f");
  EXPECT_EQ(file->failedAttempts, 2);
  // The form is [verb|type](parent//object), used in the tables below to tell mutations apart.
  EXPECT_EQ(file->identifier().getStdString(), "[files|create](p17//p17::p17::d18::ch::a.tex)");
  EXPECT_EQ(queue.mutations()[2]->initialObjectPubId.getStdString(), "");

  // A mutation with nothing filled in is an update without a verb, and its empty identifiers are
  // written as placeholders.
  Mutation blank;
  EXPECT_EQ(blank.identifier().getStdString(),
            "[|update](<blank parent_pub_id>//<blank object_pub_id>)");
  // The missing parent_pub_id stops the reading, yet the fields read before it stay set, as the
  // next two checks show. A mutation whose reading failed is therefore partly filled, not blank.
  EXPECT_EQ(
      mutationMessage(blank.initWithJSONRepresentation(hxc::parseJSONObjectFromString(hxc::String(
          R"({"verb": "files", "type": "rename", "object_type": "f", "object_pub_id": "x", "parent_type": ""})")))),
      "JSON data does not contain key 'parent_pub_id'.");
  EXPECT_EQ(blank.type, Mutation::kCreate); // "rename" reads as a create
  EXPECT_EQ(blank.initialObjectPubId.getStdString(), "x");

  MutationQueue bad;
  auto const third = hxc::parseJSONObjectFromString(
      hxc::String("[" + mutationFixture("mutations.json").substr(1, 0) +
                  R"({"verb": "a", "type": "create", "object_type": "",
      "object_pub_id": "", "parent_type": "", "parent_pub_id": ""}, {"verb": 1}])"));
  // The queue puts its own text in front of the mutation's error, so the message tells both which
  // step failed and which field caused it.
  EXPECT_EQ(mutationMessage(bad.initWithJSONRepresentation(third)),
            "Failed to retrieve a valid mutation object from its data: Could not parse value for "
            "verb into a string.");
  // The first entry was read before the second one failed, and it stays in the queue.
  EXPECT_EQ(bad.count(), 1u);
  // The queue's JSON form is an array, so a dictionary at the top level is refused; the message
  // gives the type found as a number.
  EXPECT_EQ(
      mutationMessage(bad.initWithJSONRepresentation(std::make_shared<hxc::JSONDictionary>())),
      "Mutations data is of bad type: 4");
}

TEST(Mutation, OfflineIdentifierTable) {
  struct Case {
    char const* identifier;
    bool offline;
    char const* project;
    char const* parent;
    char const* name;
  };
  // An offline identifier needs at least three parts that are not empty. "a::::b" has only two,
  // while the leading "::" of "::a::b::c" does no harm. The first part is the project, the last
  // the name, and all between them the parent: P1::P1::R::a::b splits into P1, P1::R::a and b. The
  // parent may thus be an offline identifier itself.
  Case const cases[] = {
      {"abc", false, "", "", ""},
      {"a::b", false, "", "", ""},
      {"a::::b", false, "", "", ""},
      {"a::b::c", true, "a", "b", "c"},
      {"::a::b::c", true, "a", "b", "c"},
      {"P1::R::a", true, "P1", "R", "a"},
      {"P1::P1::R::a::b", true, "P1", "P1::R::a", "b"},
      {"P1::R::x::y", true, "P1", "R::x", "y"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.identifier);
    hxc::String const identifier(c.identifier);
    EXPECT_EQ(Mutation::isStringOfflineId(identifier), c.offline);
    auto [project, projectError] = Mutation::projectIdFromOfflineId(identifier);
    auto [parent, parentError] = Mutation::parentFolderIdFromOfflineId(identifier);
    auto [name, nameError] = Mutation::objectNameFromOfflineId(identifier);
    EXPECT_EQ(project.getStdString(), c.project);
    EXPECT_EQ(parent.getStdString(), c.parent);
    EXPECT_EQ(name.getStdString(), c.name);
    // An identifier that is not offline gives empty parts together with an error, so a caller can
    // tell it from a valid one.
    EXPECT_EQ(mutationMessage(parentError), c.offline ? "" : "Bad offline id for mutation.");
  }
  // Only the last component of the path becomes the name, as the parent's identifier already
  // stands for the folders above it.
  EXPECT_EQ(Mutation::generateOfflineId(hxc::String("P1"), hxc::String("R"),
                                        hxc::String("/x/y/report.tex"))
                .first.getStdString(),
            "P1::R::report.tex");
  // An empty parent is refused, since the result would lack one of its three parts.
  EXPECT_EQ(
      mutationMessage(
          Mutation::generateOfflineId(hxc::String("P1"), hxc::String(), hxc::String("a")).second),
      "Bad create mutation parameters.");

  struct Replacement {
    char const* identifier;
    char const* oldId;
    char const* newId;
    char const* result;
  };
  // The old identifier is replaced where it is the whole identifier or a parent at some depth,
  // always at part borders, so P1::R::ab is untouched by P1::R::a. In the last case the parent
  // P1::P1::R::a::b has the parent P1::R::a; that becomes X, the parent becomes P1::X::b, and the
  // whole P1::P1::X::b::c.
  Replacement const replacements[] = {
      {"firm", "P1::R::a", "X", "firm"},
      {"P1::R::a", "P1::R::a", "X", "X"},
      {"P1::R::ab", "P1::R::a", "X", "P1::R::ab"},
      {"P1::P1::R::a::b", "P1::R::a", "X", "P1::X::b"},
      {"P1::P1::P1::R::a::b::c", "P1::R::a", "X", "P1::P1::X::b::c"},
  };
  for (Replacement const& c : replacements) {
    EXPECT_EQ(Mutation::computeReplacementFullId(hxc::String(c.identifier), hxc::String(c.oldId),
                                                 hxc::String(c.newId))
                  .getStdString(),
              c.result)
        << c.identifier;
  }
  // The same offline text stands in a parent parameter and in new_name, and the object is a child
  // of it, so one call shows which places are rewritten and which are not.
  auto mutation = mutationOf(R"({"verb": "folders", "type": "move", "object_type": "folder",
      "object_pub_id": "P1::P1::R::a::b", "parent_type": "folder", "parent_pub_id": "",
      "request_parameters": {"project_pub_id": "P1", "new_parent_folder_pub_id": "P1::R::a", "new_name": "P1::R::a"}})");
  mutation->recursivelyUpdateOfflineIds(hxc::String("P1::R::a"), hxc::String("X"));
  EXPECT_EQ(mutation->objectPubId.getStdString(), "P1::X::b");
  hxc::String value;
  ASSERT_TRUE(mutation->stringParameter(Mutation::kParameterNameNewParentFolderPubId, value));
  EXPECT_EQ(value.getStdString(), "X");
  // The project's identifier is no offline one and does not match, so it stays.
  ASSERT_TRUE(mutation->stringParameter(Mutation::kParameterNameProjectPubId, value));
  EXPECT_EQ(value.getStdString(), "P1");
  ASSERT_TRUE(mutation->stringParameter(Mutation::kParameterNameNewName, value));
  EXPECT_EQ(value.getStdString(), "P1::R::a"); // names are never rewritten
}

TEST(Mutation, FactoriesMakeRequestsThatCarryTheClientMutationId) {
  auto const project = mutationTestProject();
  auto user = std::make_shared<User>();
  user->pubId = hxc::String("u1");
  auto const root = project->contents;
  // d20, f21 and the collaboration used below come from project.json, so their identifiers are
  // fixed and carry no tag.
  auto const figures = project->folderWithPubId(hxc::String("d20")).first;
  auto const plot = project->fileWithPubId(hxc::String("f21")).first;
  struct Case {
    Mutation::Result made;
    char const* identifier;
    hxc::EHTTPMethod method;
  };
  // One row for each factory, with the identifier and the HTTP method that follows from the type:
  // create is POST, delete is DELETE, update is PUT and move is MOVE. The rows are read again by
  // index after the loop, so a new row belongs at the end.
  Case const cases[] = {
      {Mutation::makeProjectCreateMutation(user, hxc::String("u1_temp_project_1"), hxc::String("T"),
                                           hxc::String("D"), true, hxc::String("main.tex")),
       "[projects|create](u1//u1_temp_project_1)", hxc::HTTPMethodPOST},
      {Mutation::makeProjectDeleteMutation(project),
       "[projects|delete](<blank parent_pub_id>//p17)", hxc::HTTPMethodDELETE},
      {Mutation::makeProjectUpdateMutation(project, project->title, project->description),
       "[projects|update](<blank parent_pub_id>//p17)", hxc::HTTPMethodPUT},
      {Mutation::makeFolderCreateMutation(project, root, hxc::String("/intro")),
       "[folders|create](p17//p17::d18::intro/*)", hxc::HTTPMethodPOST},
      {Mutation::makeFolderDeleteMutation(figures), "[folders|delete](<blank parent_pub_id>//d20)",
       hxc::HTTPMethodDELETE},
      {Mutation::makeFolderMoveMutation(figures, root, hxc::String("figs")),
       "[folders|move](<blank parent_pub_id>//d20)", hxc::HTTPMethodMOVE},
      {Mutation::makeFileCreateMutation(project, figures, File::kTypeSync,
                                        hxc::String("figures/a.tex"), hxc::String()),
       "[files|create](p17//p17::d20::a.tex/*)", hxc::HTTPMethodPOST},
      {Mutation::makeFileDeleteMutation(plot), "[files|delete](<blank parent_pub_id>//f21)",
       hxc::HTTPMethodDELETE},
      {Mutation::makeFileMoveMutation(plot, root, hxc::String("p.pdf")),
       "[files|move](<blank parent_pub_id>//f21)", hxc::HTTPMethodMOVE},
      {Mutation::makeFileUpdateMutation(plot, hxc::String("q.pdf"), hxc::String("ef56")),
       "[files|update](<blank parent_pub_id>//f21)", hxc::HTTPMethodPUT},
      {Mutation::makeCollaborationCreateMutation(project, hxc::String("grace")),
       "[collaborations|create](p17//<blank object_pub_id>)", hxc::HTTPMethodPOST},
      {Mutation::makeCollaborationDeleteMutation(project->collaborations[0]),
       "[collaborations|delete](<blank parent_pub_id>//c30)", hxc::HTTPMethodDELETE},
  };
  // Collects the ids over all rows; a set drops repeats, so its final size of 12 proves that no
  // two mutations share one.
  std::set<std::string> clientIds;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.identifier);
    ASSERT_EQ(c.made.second, nullptr);
    auto const& mutation = c.made.first;
    // "*" stands for the random tag that makes an offline identifier the object's own.
    std::string const expected(c.identifier);
    if (auto const star = expected.find('*'); star != std::string::npos) {
      std::string const made = mutation->identifier().getStdString();
      // The tag has 36 characters and replaces the single '*', which makes the identifier 35
      // longer than the expected text.
      ASSERT_EQ(made.size(), expected.size() + 35);
      EXPECT_EQ(made.substr(0, star), expected.substr(0, star));
      // The text after the tag must match too: it starts 36 characters after the star's place in
      // the made identifier and one after it in the expected text.
      EXPECT_EQ(made.substr(star + 36), expected.substr(star + 1));
      EXPECT_TRUE(Mutation::isTaggedOfflineId(mutation->objectPubId));
      // Takes the three characters after the first "::", such as d18 in p17::d18::intro. The tag
      // must not disturb the parent part. A row whose parent identifier has another length would
      // need a different cut.
      EXPECT_EQ(Mutation::parentFolderIdFromOfflineId(mutation->objectPubId).first.getStdString(),
                expected.substr(expected.find("::") + 2, 3));
    } else {
      EXPECT_EQ(mutation->identifier().getStdString(), c.identifier);
    }
    EXPECT_EQ(mutation->clientMutationId.length(), 36u);
    clientIds.insert(mutation->clientMutationId.getStdString());
    auto [request, error] = mutation->request();
    ASSERT_EQ(error, nullptr);
    EXPECT_EQ(request->method(), c.method);
    // A POST carries its parameters in the body, the other methods in the query, so the id must be
    // looked for in the right place.
    auto const parameters =
        c.method == hxc::HTTPMethodPOST ? request->bodyParameters() : request->queryParameters();
    EXPECT_EQ(parameters->strings().at(Mutation::kParameterNameClientMutationId),
              mutation->clientMutationId);
    // The JSON form keeps the id, so a restart resends the same one.
    auto copied = mutation->copy().first;
    EXPECT_EQ(copied->clientMutationId, mutation->clientMutationId);
  }
  EXPECT_EQ(clientIds.size(), 12u);
  // The title and description equal the project's own, so neither is added as a change and a
  // single parameter is left.
  EXPECT_EQ(cases[2].made.first->requestParameters.size(), 1u); // an update that changes nothing
  // A project create keeps the temporary identifier the caller gave as its initial one, while a
  // folder create leaves that field empty although its objectPubId is already set.
  EXPECT_EQ(cases[0].made.first->initialObjectPubId.getStdString(), "u1_temp_project_1");
  EXPECT_EQ(cases[3].made.first->initialObjectPubId.getStdString(), "");
  EXPECT_EQ(
      mutationMessage(Mutation::makeFolderCreateMutation(project, root, hxc::String()).second),
      "Bad create mutation parameters.");

  // Works on a copy, so the row in the table keeps its parameters.
  auto withArray = cases[7].made.first->copy().first;
  // Storing an array succeeds; the failure comes only when the request is built, and its message
  // names the parameter.
  withArray->updateParameter(hxc::String("bad"), std::make_shared<hxc::JSONArray>());
  EXPECT_EQ(mutationMessage(withArray->request().second), "Failed to add parameter value for: bad");
  // Removing a name that is not there is reported as an error and not passed over.
  EXPECT_EQ(mutationMessage(withArray->removeParameter(hxc::String("x"))),
            "Parameter 'x' does not exist");
}

TEST(Mutation, EchoTable) {
  // The fields that are the same in all sent mutations; each row adds the type and the two
  // identifiers.
  std::string const sent =
      R"("verb": "folders", "object_type": "folder", "parent_type": "project")";
  struct Case {
    char const* type;
    std::string sentIds;
    std::string echo;
    std::string error; // prefix
  };
  // What must match depends on the type. A create may come back with another object identifier,
  // P::R::a as d9, but not a blank one, and its parent must stay the same. A delete must name the
  // same object. A move must name a parent, which may differ from the blank one sent. Object type,
  // parent type and mutation type are compared as well; the last row shows that a different verb
  // is accepted.
  Case const cases[] = {
      {"create", R"("object_pub_id": "P::R::a", "parent_pub_id": "P")",
       R"("type": "create", "object_type": "folder", "parent_type": "project", "object_pub_id": "d9", "parent_pub_id": "P")",
       ""},
      {"create", R"("object_pub_id": "P::R::a", "parent_pub_id": "P")",
       R"("type": "delete", "object_type": "folder", "parent_type": "project", "object_pub_id": "d9", "parent_pub_id": "P")",
       "Response mutation type 'delete' does not match the sent one 'create'."},
      {"create", R"("object_pub_id": "P::R::a", "parent_pub_id": "P")",
       R"("type": "create", "object_type": "file", "parent_type": "project", "object_pub_id": "d9", "parent_pub_id": "P")",
       "Object type of received mutation"},
      {"create", R"("object_pub_id": "P::R::a", "parent_pub_id": "P")",
       R"("type": "create", "object_type": "folder", "parent_type": "folder", "object_pub_id": "d9", "parent_pub_id": "P")",
       "Parent type of received mutation"},
      {"create", R"("object_pub_id": "P::R::a", "parent_pub_id": "P")",
       R"("type": "create", "object_type": "folder", "parent_type": "project", "object_pub_id": "", "parent_pub_id": "P")",
       "Response mutation object ID is blank: "},
      {"create", R"("object_pub_id": "P::R::a", "parent_pub_id": "P")",
       R"("type": "create", "object_type": "folder", "parent_type": "project", "object_pub_id": "d9", "parent_pub_id": "Q")",
       "Parent ID of received mutation"},
      {"delete", R"("object_pub_id": "d9", "parent_pub_id": "")",
       R"("type": "delete", "object_type": "folder", "parent_type": "project", "object_pub_id": "d8", "parent_pub_id": "")",
       "Object ID of received mutation"},
      {"move", R"("object_pub_id": "d9", "parent_pub_id": "")",
       R"("type": "move", "object_type": "folder", "parent_type": "project", "object_pub_id": "d9", "parent_pub_id": "")",
       "Parent ID of received mutation '"},
      {"move", R"("object_pub_id": "d9", "parent_pub_id": "")",
       R"("verb": "files", "type": "move", "object_type": "folder", "parent_type": "project", "object_pub_id": "d9", "parent_pub_id": "d3")",
       ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.echo);
    auto const mutation =
        mutationOf("{" + sent + ", \"type\": \"" + c.type + "\", " + c.sentIds + "}");
    std::string echoText = "{" + c.echo + "}";
    // Rows without a verb of their own get "folders", the one that was sent; only the last row
    // brings another.
    if (echoText.find("\"verb\"") == std::string::npos) {
      echoText = "{\"verb\": \"folders\", " + c.echo + "}";
    }
    auto const echo = mutationOf(echoText);
    std::string const message = mutationMessage(mutation->updateFromResponseMutationIfValid(echo));
    // Compares just the beginning, as some messages go on with the identifiers. An empty prefix
    // would match any message, so the next line checks separately that an error is there exactly
    // when one is expected.
    EXPECT_EQ(message.substr(0, c.error.size()), c.error);
    EXPECT_EQ(message.empty(), c.error.empty());
    if (c.error.empty()) {
      // An accepted echo hands both of its identifiers to the mutation that was sent.
      EXPECT_EQ(mutation->objectPubId, echo->objectPubId);
      EXPECT_EQ(mutation->parentPubId, echo->parentPubId);
    }
  }
}

// Queue: a create of folder P::R::a, a move of it to R under the name b, a create of file
// P::P::R::b::f, then a delete of the folder and a later create reusing its first identifier.
TEST(MutationQueue, ResolvingACreateRewritesItsDependantsUpToItsDelete) {
  MutationQueue queue;
  auto create = mutationOf(
      R"({"verb": "folders", "type": "create", "object_type": "folder", "object_pub_id": "P::R::a",
      "parent_type": "project", "parent_pub_id": "P", "request_parameters": {"abs_path": "a", "project_pub_id": "P"}})");
  // Moving P::R::a into R under the name b makes its offline identifier P::R::b: the project
  // stays, the parent is R and the name is b. The next three mutations use that form.
  auto move = mutationOf(
      R"({"verb": "folders", "type": "move", "object_type": "folder", "object_pub_id": "P::R::a",
      "parent_type": "folder", "parent_pub_id": "",
      "request_parameters": {"pub_id": "P::R::a", "new_parent_folder_pub_id": "R", "new_name": "b"}})");
  // The parent part is P::R::b, so this file lies in the folder after its move and depends on the
  // first create by way of the move.
  auto file = mutationOf(
      R"({"verb": "files", "type": "create", "object_type": "file", "object_pub_id": "P::P::R::b::f",
      "parent_type": "project", "parent_pub_id": "P", "request_parameters": {"abs_path": "b/f"}})");
  auto remove = mutationOf(
      R"({"verb": "folders", "type": "delete", "object_type": "folder", "object_pub_id": "P::R::b",
      "parent_type": "project", "parent_pub_id": "", "request_parameters": {"pub_id": "P::R::b"}})");
  auto again = mutationOf(
      R"({"verb": "folders", "type": "create", "object_type": "folder", "object_pub_id": "P::R::b",
      "parent_type": "project", "parent_pub_id": "P", "request_parameters": {"abs_path": "b"}})");
  for (auto const& mutation : {create, move, file, remove, again}) {
    queue.addMutation(mutation);
  }
  auto const affected = queue.mutationsAffectedByResolvingOfflineId(hxc::String("P::R::a"));
  // The create, the move, the file and the delete. The last create has the identifier the folder
  // had when it was deleted, but it comes after the delete and makes another folder.
  ASSERT_EQ(affected.size(), 4u);
  EXPECT_EQ(affected[3], remove);

  // Later mutations may depend on the head, so the queue resolves only its first entry and refuses
  // the others.
  EXPECT_EQ(mutationMessage(queue.resolveMutation(move, nullptr)),
            "Cannot resolve against a mutation other than the first one in the queue.");
  // An echo without an identifier offers nothing to put in place of the offline one. The call must
  // fail before it changes the queue, so all five entries are still there and the good echo below
  // can be used.
  auto badEcho = mutationOf(
      R"({"verb": "folders", "type": "create", "object_type": "folder", "object_pub_id": "",
      "parent_type": "project", "parent_pub_id": "P"})");
  EXPECT_EQ(mutationMessage(queue.resolveMutation(create, badEcho)),
            "Failed to update offline IDs to carry new name: Bad existing or new offline id given "
            "to the update routine.");
  EXPECT_EQ(queue.count(), 5u);

  auto echo = mutationOf(
      R"({"verb": "folders", "type": "create", "object_type": "folder", "object_pub_id": "X",
      "parent_type": "project", "parent_pub_id": "P"})");
  ASSERT_EQ(queue.resolveMutation(create, echo), nullptr);
  ASSERT_EQ(queue.count(), 4u);
  // The create has left the queue, but the pointer still shows that it took the service's
  // identifier. Its initial identifier keeps the offline one, so the two can still be linked.
  EXPECT_EQ(create->objectPubId.getStdString(), "X");
  EXPECT_EQ(create->initialObjectPubId.getStdString(), "P::R::a");
  EXPECT_EQ(move->objectPubId.getStdString(), "X");
  // The move had turned P::R::a into P::R::b. In P::P::R::b::f that parent part is replaced by X,
  // which leaves P::X::f; the file itself has not been created yet and stays offline.
  EXPECT_EQ(file->objectPubId.getStdString(), "P::X::f");
  EXPECT_EQ(remove->objectPubId.getStdString(), "X");
  EXPECT_EQ(again->objectPubId.getStdString(), "P::R::b"); // after the delete: another folder

  MutationQueue empty;
  // An empty queue is told apart from a mutation that is not in the queue, which is the error
  // checked next.
  EXPECT_EQ(mutationMessage(empty.resolveMutation(create, nullptr)),
            "All mutations have already been synced.");
  EXPECT_EQ(mutationMessage(queue.resolveMutation(create, nullptr)),
            "Cannot resolve a mutation that does not exist in the mutation queue.");
  ASSERT_EQ(queue.resolveMutation(move, nullptr), nullptr); // no echo: removed as it is
  EXPECT_EQ(file->objectPubId.getStdString(), "P::X::f");
}

// A file renamed away from x.tex leaves that name to another offline file moved into it: the
// later delete of x.tex is the other file's, while the first file's later move is still its own.
TEST(MutationQueue, AnOldNameTakenOverByAnotherObjectIsNotRewritten) {
  // Builds a file mutation with a blank parent from its type, object identifier and parameters.
  // The parameters are inserted as raw JSON members, so the caller writes the quotes.
  auto fileChange = [](char const* type, char const* object, std::string const& parameters) {
    return mutationOf(std::string(R"({"verb": "files", "type": ")") + type +
                      R"(", "object_type": "file",
        "object_pub_id": ")" +
                      object + R"(", "parent_type": "folder", "parent_pub_id": "",
        "request_parameters": {)" +
                      parameters + "}}");
  };
  // Follow the two files: A goes from x.tex to y.tex and then to w.tex, while Z goes from z.tex to
  // x.tex and is deleted there. The text P::R::x.tex names A up to renameA and Z after renameZ.
  MutationQueue queue;
  auto createA = fileChange("create", "P::R::x.tex", R"("abs_path": "x.tex")");
  auto renameA =
      fileChange("move", "P::R::x.tex", R"("new_parent_folder_pub_id": "R", "new_name": "y.tex")");
  auto createZ = fileChange("create", "P::R::z.tex", R"("abs_path": "z.tex")");
  auto renameZ =
      fileChange("move", "P::R::z.tex", R"("new_parent_folder_pub_id": "R", "new_name": "x.tex")");
  auto deleteZ = fileChange("delete", "P::R::x.tex", R"("pub_id": "P::R::x.tex")");
  auto renameAAgain =
      fileChange("move", "P::R::y.tex", R"("new_parent_folder_pub_id": "R", "new_name": "w.tex")");
  // This order decides who owns x.tex at each point; with renameZ before renameA the two files
  // would share the name.
  for (auto const& mutation : {createA, renameA, createZ, renameZ, deleteZ, renameAAgain}) {
    queue.addMutation(mutation);
  }
  auto echo = mutationOf(
      R"({"verb": "files", "type": "create", "object_type": "file", "object_pub_id": "f9",
      "parent_type": "folder", "parent_pub_id": ""})");
  ASSERT_EQ(queue.resolveMutation(createA, echo), nullptr);
  // From here the search follows A as P::R::y.tex, which is why the delete of x.tex is left alone
  // and the last move, made on y.tex, is rewritten.
  EXPECT_EQ(renameA->objectPubId.getStdString(), "f9");
  EXPECT_EQ(deleteZ->objectPubId.getStdString(), "P::R::x.tex");
  EXPECT_EQ(renameAAgain->objectPubId.getStdString(), "f9");
}

// A file moved away from x.tex and back again carries x.tex, not the name it left (y.tex), which
// another offline file then takes over: the delete of y.tex is the other file's, so resolving the
// first file's create rewrites it neither, and the first file's own delete still is.
TEST(MutationQueue, ANameLeftByMovingBackIsTakenOverByAnotherObject) {
  auto fileChange = [](char const* type, char const* object, std::string const& parameters) {
    return mutationOf(std::string(R"({"verb": "files", "type": ")") + type +
                      R"(", "object_type": "file",
        "object_pub_id": ")" +
                      object + R"(", "parent_type": "folder", "parent_pub_id": "",
        "request_parameters": {)" +
                      parameters + "}}");
  };
  MutationQueue queue;
  auto createA = fileChange("create", "P::R::x.tex", R"("abs_path": "x.tex")");
  // A carries P::R::x.tex, then P::D::y.tex, then P::R::x.tex again. Each name is valid only until
  // the next move, so a collection of all names A ever had would wrongly claim Z's delete of
  // P::D::y.tex.
  auto moveAAway =
      fileChange("move", "P::R::x.tex", R"("new_parent_folder_pub_id": "D", "new_name": "y.tex")");
  auto moveABack =
      fileChange("move", "P::D::y.tex", R"("new_parent_folder_pub_id": "R", "new_name": "x.tex")");
  auto createZ = fileChange("create", "P::D::z.tex", R"("abs_path": "d/z.tex")");
  auto moveZ =
      fileChange("move", "P::D::z.tex", R"("new_parent_folder_pub_id": "D", "new_name": "y.tex")");
  auto deleteZ = fileChange("delete", "P::D::y.tex", R"("pub_id": "P::D::y.tex")");
  auto deleteA = fileChange("delete", "P::R::x.tex", R"("pub_id": "P::R::x.tex")");
  for (auto const& mutation : {createA, moveAAway, moveABack, createZ, moveZ, deleteZ, deleteA}) {
    queue.addMutation(mutation);
  }
  // The positions in the queue of the mutations that follow from the first file's create.
  std::vector<size_t> affected;
  auto const queued = queue.mutations();
  for (auto const& mutation :
       queue.mutationsAffectedByResolvingOfflineId(hxc::String("P::R::x.tex"))) {
    // The position is found by comparing pointers, so entries with equal identifiers are not mixed
    // up.
    affected.push_back(static_cast<size_t>(std::find(queued.begin(), queued.end(), mutation) -
                                           queued.begin()));
  }
  // 0 to 2 are A's create and its two moves, and 6 is its delete. 3 to 5 belong to Z, though 5
  // uses a name A once had.
  EXPECT_EQ(affected, (std::vector<size_t>{0, 1, 2, 6}));
  auto echo = mutationOf(
      R"({"verb": "files", "type": "create", "object_type": "file", "object_pub_id": "f9",
      "parent_type": "folder", "parent_pub_id": ""})");
  ASSERT_EQ(queue.resolveMutation(createA, echo), nullptr);
  EXPECT_EQ(moveAAway->objectPubId.getStdString(), "f9");
  EXPECT_EQ(moveABack->objectPubId.getStdString(), "f9");
  EXPECT_EQ(deleteZ->objectPubId.getStdString(), "P::D::y.tex");
  EXPECT_EQ(deleteA->objectPubId.getStdString(), "f9");
  hxc::String pubId;
  // The delete carries the identifier in its pub_id parameter as well; if only objectPubId were
  // rewritten, the request would still name the offline file.
  ASSERT_TRUE(deleteA->stringParameter(Mutation::kParameterNamePubId, pubId));
  EXPECT_EQ(pubId.getStdString(), "f9");
}

// Every kind of change queued while offline shows at once in the view, none of them in the
// service's own list.
TEST(MutationQueue, TheOptimisticViewShowsAllTwelveChangesAtOnce) {
  auto const project = mutationTestProject();
  // A second, separate parse of the same fixture, given another identifier and an empty root
  // folder, so that deleting it cannot touch the first project and no folder or file identifier
  // occurs in both.
  auto other = mutationTestProject();
  other->pub_id = hxc::String("p99");
  other->contents = std::make_shared<Folder>();
  other->contents->pub_id = hxc::String("d99");
  auto user = std::make_shared<User>();
  user->pubId = hxc::String("u1");
  auto const root = project->contents;
  auto const figures = project->folderWithPubId(hxc::String("d20")).first;
  auto const raw = project->folderWithPubId(hxc::String("d23")).first;
  auto const plot = project->fileWithPubId(hxc::String("f21")).first;
  auto const output = project->fileWithPubId(hxc::String("f22")).first;
  MutationQueue queue;
  auto chapters = Mutation::makeFolderCreateMutation(project, root, hxc::String("chapters")).first;
  // A bare folder with only its identifier set is enough for the factories; it is not part of the
  // project's tree. The file made in it therefore gets an identifier with the folder's offline one
  // nested inside.
  auto chaptersFolder = std::make_shared<Folder>();
  chaptersFolder->pub_id = chapters->objectPubId;
  auto intro = Mutation::makeFileCreateMutation(project, chaptersFolder, File::kTypeSync,
                                                hxc::String("chapters/intro.tex"), hxc::String())
                   .first;
  auto introFile = std::make_shared<File>();
  introFile->pub_id = intro->objectPubId;
  // The order matters: the folder chapters is made before the file in it, and that file before its
  // move. d23 and f21 are moved to the root before d20 is deleted, and the checks below expect
  // both to be there still. There are 13 entries for twelve kinds because two file moves are
  // queued.
  for (auto const& made : {
           Mutation::makeProjectCreateMutation(user, hxc::String("u1_temp_project_1"),
                                               hxc::String("New"), hxc::String(), false,
                                               hxc::String("main.tex")),
           Mutation::makeProjectUpdateMutation(project, hxc::String("Renamed thesis"),
                                               project->description),
           Mutation::makeProjectDeleteMutation(other),
           Mutation::Result{chapters, nullptr},
           Mutation::Result{intro, nullptr},
           Mutation::makeFileMoveMutation(introFile, root, hxc::String("intro.tex")),
           Mutation::makeFolderMoveMutation(raw, root, hxc::String("data")),
           Mutation::makeFileUpdateMutation(project->fileWithPubId(hxc::String("f19")).first,
                                            hxc::String("thesis.tex"), hxc::String()),
           Mutation::makeFileMoveMutation(plot, root, hxc::String("plot.pdf")),
           Mutation::makeFileDeleteMutation(output),
           Mutation::makeFolderDeleteMutation(figures),
           Mutation::makeCollaborationCreateMutation(project, hxc::String("ada")),
           Mutation::makeCollaborationDeleteMutation(project->collaborations[0]),
       }) {
    ASSERT_EQ(made.second, nullptr);
    queue.addMutation(made.first);
  }
  hxc::test::CerrCapture cerr; // the collaboration changes locate no folder tree
  // Two projects go in and the changes apply to them in queue order. The result is a list of its
  // own, which the last checks of the test compare with the records passed in.
  auto const view = queue.projectsByApplyingMutations({project, other});
  ASSERT_EQ(view.size(), 1u); // p99 deleted; the new project is not shown before it exists
  auto const shown = view[0];
  EXPECT_EQ(shown->title.getStdString(), "Renamed thesis");
  std::vector<std::string> paths;
  for (auto const& [path, file] : shown->contents->recursiveContentsByPaths()) {
    // Joins path and identifier, so a file at the right place under a wrong identifier fails as
    // well.
    paths.push_back(path.getStdString() + "=" + file->pub_id.getStdString());
  }
  // Sorted so that the comparison does not depend on the order in which the folder tree is listed.
  std::sort(paths.begin(), paths.end());
  // intro.tex keeps the offline identifier it was made with through its move.
  EXPECT_EQ(paths, (std::vector<std::string>{"intro.tex=" + intro->objectPubId.getStdString(),
                                             "plot.pdf=f21", "thesis.tex=f19"}));
  EXPECT_NE(shown->folderAtPath(hxc::String("chapters")).first, nullptr);
  EXPECT_NE(shown->folderAtPath(hxc::String("data")).first, nullptr);
  // The folder's delete is in the view only; the project passed in still has d20, as checked
  // below.
  EXPECT_EQ(shown->folderAtPath(hxc::String("figures")).first, nullptr);
  // The service's records are untouched.
  EXPECT_EQ(project->title.getStdString(), "Thesis");
  EXPECT_NE(project->folderWithPubId(hxc::String("d20")).first, nullptr);
  // Building the view takes nothing out of the queue, so all 13 changes are still waiting to be
  // sent.
  EXPECT_EQ(queue.count(), 13u);
}

// Objects made offline keep their identifiers through moves: f moved to g leaves its name to a new
// f whose child s shares nothing with the old f's child s, so resolving the old f rewrites its own
// changes and its child's, and none of the new f's.
TEST(MutationQueue, TaggedOfflineIdsStayWithTheirObjectsThroughMoves) {
  auto const project = mutationTestProject();
  auto const root = project->contents;
  // Makes a folder with nothing but the create's current identifier, read at the time of the call.
  // It must be called before the create is resolved, or it would carry the service's identifier.
  auto const folderOf = [](std::shared_ptr<Mutation> const& create) {
    auto folder = std::make_shared<Folder>();
    folder->pub_id = create->objectPubId;
    return folder;
  };
  auto const oldF = Mutation::makeFolderCreateMutation(project, root, hxc::String("f")).first;
  auto const oldS =
      Mutation::makeFolderCreateMutation(project, folderOf(oldF), hxc::String("f/s")).first;
  auto const moveF = Mutation::makeFolderMoveMutation(folderOf(oldF), root, hxc::String("g")).first;
  // With a tagged identifier a move changes no identity, so the next one equals the one before,
  // whatever the new name and parent are. Untagged identifiers, in contrast, follow the name and
  // parent.
  EXPECT_EQ(moveF->nextOfflineIdAfterThis(oldF->objectPubId), oldF->objectPubId);
  auto const newF = Mutation::makeFolderCreateMutation(project, root, hxc::String("f")).first;
  auto const newS =
      Mutation::makeFolderCreateMutation(project, folderOf(newF), hxc::String("f/s")).first;
  // Moves the old child within its own parent, so the old folder's identifier appears in the
  // object and also in the destination parameter.
  auto const moveOldS =
      Mutation::makeFolderMoveMutation(folderOf(oldS), folderOf(oldF), hxc::String("u")).first;
  auto const moveNewS =
      Mutation::makeFolderMoveMutation(folderOf(newS), root, hxc::String("t")).first;
  MutationQueue queue;
  for (auto const& mutation : {oldF, oldS, moveF, newF, newS, moveOldS, moveNewS}) {
    queue.addMutation(mutation);
  }
  // Both folders are called f and both children s, in the same places; only the tags keep them
  // apart.
  EXPECT_NE(oldF->objectPubId, newF->objectPubId);
  EXPECT_NE(oldS->objectPubId, newS->objectPubId);
  // Taken before resolving, because the queue rewrites the mutations in place and the later checks
  // need the values from before.
  hxc::String const newSId = newS->objectPubId;
  hxc::String const oldSName = Mutation::objectNameFromOfflineId(oldS->objectPubId).first;
  auto const affected = queue.mutationsAffectedByResolvingOfflineId(oldF->objectPubId);
  // The list is in queue order. newF, newS and moveNewS are missing from it although their names
  // and paths equal those of the old objects.
  EXPECT_EQ(affected, (std::vector<std::shared_ptr<Mutation>>{oldF, oldS, moveF, moveOldS}));

  auto echo = mutationOf(
      R"({"verb": "folders", "type": "create", "object_type": "folder", "object_pub_id": "X",
      "parent_type": "project", "parent_pub_id": "p17"})");
  ASSERT_EQ(queue.resolveMutation(oldF, echo), nullptr);
  // The child is not created yet, so it stays offline: the project p17 and its own tagged name are
  // kept, and only the parent between them becomes X.
  hxc::String const oldSId = "p17::X::" + oldSName;
  EXPECT_EQ(oldS->objectPubId, oldSId);
  EXPECT_EQ(moveF->objectPubId.getStdString(), "X");
  // The child's own create and its move must end with the same identifier, or resolving the child
  // later would miss the move.
  EXPECT_EQ(moveOldS->objectPubId, oldSId);
  hxc::String value;
  ASSERT_TRUE(moveOldS->stringParameter(Mutation::kParameterNameNewParentFolderPubId, value));
  // The destination was the old folder f, so the parameter must name it by the service's
  // identifier by the time the move is sent.
  EXPECT_EQ(value.getStdString(), "X");
  EXPECT_EQ(newS->objectPubId, newSId);
  EXPECT_EQ(moveNewS->objectPubId, newSId);
}

TEST(MutationQueue, ViewPassStopsAtAStillLiveOfflineCreate) {
  auto const project = mutationTestProject();
  MutationQueue queue;
  auto first =
      Mutation::makeFolderCreateMutation(project, project->contents, hxc::String("a")).first;
  auto second =
      Mutation::makeFolderCreateMutation(project, project->contents, hxc::String("a")).first;
  auto remove = std::make_shared<Folder>();
  remove->pub_id = first->objectPubId;
  // Create, delete and create again under one name: the delete carries the first folder's
  // identifier, so the pass removes that one and keeps the second.
  queue.addMutation(first);
  queue.addMutation(Mutation::makeFolderDeleteMutation(remove).first);
  queue.addMutation(second);
  EXPECT_NE(first->objectPubId, second->objectPubId); // each object made offline has its own id
  auto view = queue.projectsByApplyingMutations({project});
  EXPECT_EQ(view[0]->contents->folders.size(), 2u); // figures and the one new a

  // Untagged identifiers (queued by earlier versions) can still meet: the pass stops there.
  auto const untagged = [](char const* path) {
    // Always gives the identifier p17::d18::a, whatever the path, so two calls make two creates
    // that collide.
    return mutationOf(std::string(R"({"verb": "folders", "type": "create", "object_type": "folder",
        "object_pub_id": "p17::d18::a", "parent_type": "project", "parent_pub_id": "p17",
        "request_parameters": {"abs_path": ")") +
                      path + R"(", "project_pub_id": "p17"}})");
  };
  MutationQueue twice;
  twice.addMutation(untagged("a"));
  twice.addMutation(untagged("a"));
  // Must exist before the view is built, since the pass reports the collision on cerr and not by a
  // returned error.
  hxc::test::CerrCapture cerr;
  view = twice.projectsByApplyingMutations({project});
  // The first create was applied and the second one was not: the folders are figures and a single
  // a. A view is still returned, with the changes made up to the collision.
  EXPECT_EQ(view[0]->contents->folders.size(), 2u);
  EXPECT_NE(cerr.text().find("A create mutation has an offline id p17::d18::a that's still alive."),
            std::string::npos);
}

} // namespace
} // namespace zdw
