// The cloud typeset parcel and job against a loopback stand-in for the cloud typeset server:
// the parcel's form, each reply fault, HTTP errors, a slow reply cancelled, the size limit, and
// a project typeset through the controller by a stand-in that runs pdftex on the parcel.
#include <gtest/gtest.h>

#include <cstdio>

#include "common/core/Data.h"
#include "common/core/JSONObject.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/typeset/CloudTypesetJob.h"
#include "core/typeset/TypesetRuns.h"
#include "tests/common/system/LoopbackHTTPServer.h"
#include "tests/core/typeset/TypesetControllerTestSupport.h"

namespace zd::test {
namespace {

// The length goes with the pointer, so a byte string is encoded whole even where it holds a zero
// byte or bytes that are not text. The tests use it both to build replies and to state the
// contents they expect in a parcel.
std::string cloudTestBase64(std::string const& bytes) {
  return hxc::Data(bytes.data(), bytes.size()).encodeAsBase64().getStdString();
}

// The request body is parsed as JSON just as it arrived, with no form field around it. A body
// whose JSON is not an object gives null, because the cast fails.
std::shared_ptr<hxc::JSONDictionary> cloudTestParcel(std::string const& body) {
  return std::dynamic_pointer_cast<hxc::JSONDictionary>(hxc::parseJSONObjectFromString(hxc::String(body)));
}

// Drives a job from its source files to its final status against a server each test starts for
// itself. googletest builds a new fixture object per test, so the folder and workspace are shared
// by the jobs of one test but not between tests.
class CloudTypesetJobFixture : public ::testing::Test {
protected:
  // Writes the root file afresh and lists it first, then the extra paths as given; the extras are
  // not created here, so a test writes them beforehand. Everything the job needs is set between
  // safeInit and the start, which is left to the caller.
  std::shared_ptr<CloudTypesetJob> makeJob(std::string const& endpoint, std::vector<std::string> const& extraFiles = {}) {
    writeFile(folder.path("p/main.tex"), "Hello cloud.\\bye\n");
    std::vector<hxc::String> paths{hxc::String(folder.path("p/main.tex"))};
    for (auto const& extra : extraFiles) {
      paths.push_back(hxc::String(extra));
    }
    auto job = std::make_shared<CloudTypesetJob>();
    job->safeInit(typesetTestFileSet(workspace, paths), typesetTestConfig([](TypesetParams& p) {
                    p.setLocation(TypesetLocationCloud);
                    p.setFormat(TypesetFormatPlainTex);
                    p.setTypesetEngine(TypesetEnginePdf);
                  }));
    job->setServerEndpoint(hxc::String(endpoint));
    // The answer is fixed, so a run does not depend on the machine having a network; the loopback
    // server needs none.
    job->setConnectivityTest([] { return true; });
    // A second folder from which files may be sent, under their path within it: t/sty/x.sty goes
    // as sty/x.sty. The test does not create the folder unless it writes a file there.
    job->setSearchFolders({hxc::String(folder.path("t"))});
    return job;
  }

  // Waits for the completion handler before reading the status. A job that refuses to start must
  // call the handler too, or the tests that expect TypesetJobStatusFailedToStart would fail on the
  // wait.
  TypesetJobStatus run(std::shared_ptr<CloudTypesetJob> const& job) {
    TypesetCompletionRecorder recorder;
    job->startWithCompletionHandler(recorder.handler());
    EXPECT_TRUE(recorder.waitForCalls(1));
    return job->status();
  }

  // Looks for the text anywhere within an issue, so words around it do not matter. It reads the
  // result's log, so it is for use after a run has completed.
  static bool hasIssue(std::shared_ptr<TypesetJob> const& job, std::string const& text) {
    for (auto const& issue : job->result()->log()->allIssues()) {
      if (issue->text().getStdString().find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  ScratchFolder folder;
  // The file sets of a test are made on this one workspace, including those of tests that build
  // their jobs without makeJob.
  std::shared_ptr<ControllerHashWorkspace> workspace = std::make_shared<ControllerHashWorkspace>();
};

TEST_F(CloudTypesetJobFixture, TheParcelCarriesTheRootAndTheFilesUnderItsFolderOrASearchFolder) {
  // Two files under the root's folder, one in a folder whose name merely begins with the same
  // letter, and one under the search folder. A comparison of plain string prefixes would wrongly
  // take p2/x.tex for a file under p.
  writeFile(folder.path("p/ch/a.tex"), "a");
  writeFile(folder.path("p/b.tex"), "");
  writeFile(folder.path("p2/x.tex"), "sibling");
  writeFile(folder.path("t/sty/x.sty"), "style");
  hxc::test::LoopbackHTTPServer server([&](hxc::test::RecordedRequest const&) {
    return hxc::test::LoopbackReply{200, "OK", {}, "{\"status\":\"ok\",\"pdf\":\"\",\"log\":\"\"}"};
  });
  ASSERT_TRUE(server.started());
  auto job = makeJob(server.baseURL() + "/api/5/typeset",
                     {folder.path("p/ch/a.tex"), folder.path("p/b.tex"), folder.path("p2/x.tex"), folder.path("t/sty/x.sty")});
  // The status is not looked at: this test is about the request alone, which the server has
  // recorded by the time the run completes.
  run(job);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/api/5/typeset");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].header("Content-Length"), std::to_string(requests[0].body.size()));
  auto parcel = std::make_shared<zdcloudtypeset::CloudTypesetJobParcel>();
  // The init methods return an error object, so null means success. Reading the request with the
  // parcel's own reader also shows that what the job writes can be read back.
  ASSERT_EQ(parcel->initWithJSONRepresentation(cloudTestParcel(requests[0].body)), nullptr);
  EXPECT_EQ(parcel->rootFile->path, hxc::String("main.tex"));
  EXPECT_EQ(parcel->rootFile->base64Contents, hxc::String(cloudTestBase64("Hello cloud.\\bye\n")));
  std::vector<std::string> sent;
  // The expected order is not the order given: ch/a.tex was listed before b.tex, yet b.tex comes
  // first. The index used for the contents below depends on this.
  for (auto const& file : parcel->subfiles) {
    sent.push_back(file->path.getStdString());
  }
  // By component: the sibling folder /p2 is not under /p, and is sent from nowhere.
  EXPECT_EQ(sent, (std::vector<std::string>{"b.tex", "ch/a.tex", "sty/x.sty"}));
  EXPECT_EQ(parcel->subfiles[0]->base64Contents, hxc::String(""));
  EXPECT_EQ(parcel->config->sourceFormat, hxc::String("plaintex"));
  EXPECT_EQ(parcel->config->typesetEngine, hxc::String("pdftex"));
  EXPECT_EQ(parcel->config->wovenRFlavour, hxc::String("knitr"));
  EXPECT_FALSE(parcel->config->containsWovenR);

  // The folder itself is not a file under it, so the last of these three calls gives nothing, just
  // as the sibling does.
  EXPECT_EQ(CloudTypesetJob::relativePathUnderFolder("/p2/x.tex", "/p"), std::nullopt);
  EXPECT_EQ(CloudTypesetJob::relativePathUnderFolder("/p/ch/a.tex", "/p"), std::optional<hxc::String>("ch/a.tex"));
  EXPECT_EQ(CloudTypesetJob::relativePathUnderFolder("/p", "/p"), std::nullopt);
}

// Guards against a project's files leaving the machine unasked: a configuration on the local
// route (or none), and a deployment without a typesetting server, send nothing.
TEST_F(CloudTypesetJobFixture, NothingIsSentUnlessTheProjectChoseTheCloudAndAServerIsSet) {
  // The server would answer a request with success, so a job that wrongly sent something would
  // show both in its status and in the recorded requests.
  hxc::test::LoopbackHTTPServer server([&](hxc::test::RecordedRequest const&) {
    return hxc::test::LoopbackReply{200, "OK", {}, "{\"status\":\"ok\",\"pdf\":\"\",\"log\":\"\"}"};
  });
  ASSERT_TRUE(server.started());
  writeFile(folder.path("p/main.tex"), "Local.\\bye\n");
  auto fileSet = typesetTestFileSet(workspace, {hxc::String(folder.path("p/main.tex"))});
  // One configuration names the local route and the other is null. Both jobs get a working
  // endpoint and a passing connectivity test, so the configuration is the one thing left to stop
  // them.
  for (auto const& config : {typesetTestConfig([](TypesetParams& p) { p.setLocation(TypesetLocationLocal); }),
                             std::shared_ptr<TypesetConfig>()}) {
    auto job = std::make_shared<CloudTypesetJob>();
    job->safeInit(fileSet, config);
    job->setServerEndpoint(hxc::String(server.baseURL()));
    job->setConnectivityTest([] { return true; });
    EXPECT_EQ(run(job), TypesetJobStatusFailedToStart);
  }
  // The message checked below is for an installation with no server, so a test process that has
  // one configured stops here instead of failing in a confusing way.
  ASSERT_FALSE(CloudTypesetServer::shared()->configured());
  auto unset = makeJob("");
  EXPECT_EQ(run(unset), TypesetJobStatusFailedToStart);
  EXPECT_EQ(unset->statusDescription().getStdString(), "No cloud typesetting server is set for this installation.");
  // Checked once after the runs, so a request from either job that was pointed at this server
  // fails it.
  EXPECT_TRUE(server.requests().empty());
}

// Guards a Markdown root going to the cloud as its Markdown under a .tex name: the document goes
// as the LaTeX it translates to.
TEST_F(CloudTypesetJobFixture, AMarkdownRootIsSentAsItsTranslation) {
  hxc::test::LoopbackHTTPServer server([&](hxc::test::RecordedRequest const&) {
    return hxc::test::LoopbackReply{200, "OK", {}, "{\"status\":\"ok\",\"pdf\":\"\",\"log\":\"\"}"};
  });
  ASSERT_TRUE(server.started());
  // The document has a path of its own and a .tex path, and the parcel must use the second. The
  // test writes neither file, so the contents have to come from the document object.
  auto document = std::make_shared<TypesetFakeDocument>(hxc::String(folder.path("p/notes.md")),
                                                        hxc::String(folder.path("p/notes.tex")));
  document->contents = "# Notes";
  document->translation = "\\section{Notes}";
  auto fileSet = std::make_shared<WorkspaceFileSet>();
  fileSet->safeInit(workspace, {document});
  auto job = std::make_shared<CloudTypesetJob>();
  job->safeInit(fileSet, typesetTestConfig([](TypesetParams& p) {
                  p.setLocation(TypesetLocationCloud);
                  p.setTypesetEngine(TypesetEngineXe);
                }));
  job->setServerEndpoint(hxc::String(server.baseURL() + "/api/5/typeset"));
  job->setConnectivityTest([] { return true; });
  run(job);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  auto parcel = std::make_shared<zdcloudtypeset::CloudTypesetJobParcel>();
  ASSERT_EQ(parcel->initWithJSONRepresentation(cloudTestParcel(requests[0].body)), nullptr);
  EXPECT_EQ(parcel->rootFile->path, hxc::String("notes.tex"));
  // Sending the document's own contents would give the Base64 of "# Notes" here, under the same
  // .tex name.
  EXPECT_EQ(parcel->rootFile->base64Contents, hxc::String(cloudTestBase64("\\section{Notes}")));
}

TEST(CloudTypesetParcel, RecordsReadBackWhatTheyWriteAndNameTheirFaults) {
  // The first run keeps its default values and the second is initialised, so the round trip covers
  // both kinds.
  auto runs = std::vector{std::make_shared<zdcloudtypeset::BibliographyRun>(),
                          std::make_shared<zdcloudtypeset::BibliographyRun>()};
  ASSERT_EQ(runs[1]->init("extra"), nullptr);
  auto index = std::make_shared<zdcloudtypeset::IndexerRun>();
  ASSERT_EQ(index->init("ilg", "idx", "ind", "mystyle.ist"), nullptr);
  auto config = std::make_shared<zdcloudtypeset::CloudTypesetConfiguration>();
  ASSERT_EQ(config->init("latex", "xetex", "biber", "xindy", true, runs, {index}, false, "knitr"), nullptr);
  auto copy = std::make_shared<zdcloudtypeset::CloudTypesetConfiguration>();
  ASSERT_EQ(copy->initWithJSONRepresentation(config->jsonRepresentation()), nullptr);
  // Comparing the written forms covers the fields that are written without naming each one. A
  // field left out of the writing would escape this, which is why some members are also checked
  // directly.
  EXPECT_EQ(copy->jsonString(), config->jsonString());
  ASSERT_EQ(copy->indexerRuns.size(), 1u);
  EXPECT_EQ(copy->indexerRuns[0]->stylesheet, hxc::String("mystyle.ist"));

  auto tree = std::dynamic_pointer_cast<hxc::JSONDictionary>(config->jsonRepresentation());
  // Puts a value of the wrong kind under one key and leaves the rest of the tree good, so the
  // error can only be about the bibliography runs.
  tree->members["bibliography_runs"] = std::make_shared<hxc::JSONDictionary>();
  auto error = copy->initWithJSONRepresentation(tree);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, hxc::String("Bib runs data is of bad type: 4"));
  // The copy still holds the two runs from the successful read above. A reader that assigned
  // members as it went, before checking them all, could leave a half-changed configuration.
  EXPECT_EQ(copy->bibliographyRuns.size(), 2u) << "left as it was";

  auto parcel = std::make_shared<zdcloudtypeset::CloudTypesetJobParcel>();
  auto refused = parcel->init(config, nullptr, {});
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->message, hxc::String("Root file may not be nil."));
}

// Every reply the server may give, and what the run makes of it.
TEST_F(CloudTypesetJobFixture, RepliesAndTheirFaults) {
  std::string const pdf = "\"" + cloudTestBase64("%PDF-1.4 stand-in") + "\"";
  std::string const log = "\"" + cloudTestBase64("This is pdfTeX.\nOutput written on main.pdf (1 page).\n") + "\"";
  // The status and the PDF are expected separately because a run can fail after its PDF was
  // written. Codes 8 and 12 are such cases: the run crashes, yet main.pdf is there.
  struct Case {
    char const* name;
    std::string body;
    TypesetJobStatus status;
    int code; // 0: no fault
    bool pdfWritten;
  };
  // A numbered case carries its fault code in its name and is otherwise good enough to reach that
  // check. For instance, "9 no PDF" has a good status and log, and writes nothing; "12 no log" has
  // a good status and PDF, so the PDF is written before the missing log is reported. The last case
  // is a well-formed failure: the run crashes without a reply fault.
  Case const cases[] = {
      {"ok", "{\"status\":\"ok\",\"pdf\":" + pdf + ",\"log\":" + log + "}", TypesetJobStatusCompleted, 0, true},
      {"1 not UTF-8", "\xff\xfe{}", TypesetJobStatusCrashed, 1, false},
      {"2 not JSON", "<html>gateway</html>", TypesetJobStatusCrashed, 2, false},
      {"3 not an object", "[1,2]", TypesetJobStatusCrashed, 3, false},
      {"4 no status", "{\"pdf\":" + pdf + ",\"log\":" + log + "}", TypesetJobStatusCrashed, 4, false},
      {"5 status not a string", "{\"status\":1}", TypesetJobStatusCrashed, 5, false},
      {"6 failure without error", "{\"status\":\"failed\"}", TypesetJobStatusCrashed, 6, false},
      {"7 error not a string", "{\"status\":\"failed\",\"error\":7}", TypesetJobStatusCrashed, 7, false},
      {"8 synctex not a string", "{\"status\":\"ok\",\"synctex.gz\":8,\"pdf\":" + pdf + ",\"log\":" + log + "}",
       TypesetJobStatusCrashed, 8, true},
      {"9 no PDF", "{\"status\":\"ok\",\"log\":" + log + "}", TypesetJobStatusCrashed, 9, false},
      {"10 PDF not a string", "{\"status\":\"ok\",\"pdf\":10,\"log\":" + log + "}", TypesetJobStatusCrashed, 10, false},
      {"11 PDF not Base64", "{\"status\":\"ok\",\"pdf\":\"*!*\",\"log\":" + log + "}", TypesetJobStatusCrashed, 11, false},
      {"12 no log", "{\"status\":\"ok\",\"pdf\":" + pdf + "}", TypesetJobStatusCrashed, 12, true},
      {"failure status", "{\"status\":\"failed\",\"error\":\"Emergency stop\",\"pdf\":" + pdf + ",\"log\":" + log + "}",
       TypesetJobStatusCrashed, 0, true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder, so the PDF of the first would otherwise still be there in the
    // second and look as if it had been written. Removing a file that does not exist is no error.
    std::filesystem::remove(folder.path("p/main.pdf"));
    std::string const body = c.body;
    hxc::test::LoopbackHTTPServer server(
        [body](hxc::test::RecordedRequest const&) { return hxc::test::LoopbackReply{200, "OK", {}, body}; });
    ASSERT_TRUE(server.started());
    auto job = makeJob(server.baseURL());
    EXPECT_EQ(run(job), c.status);
    // The expected text is looked up from the code, so rewording a message does not break the
    // test. Cases with code 0 make no claim about issues.
    if (c.code > 0) {
      EXPECT_TRUE(hasIssue(job, CloudTypesetServer::ServerError::errorTextFromCode(c.code).getStdString()));
    }
    EXPECT_EQ(std::filesystem::exists(folder.path("p/main.pdf")), c.pdfWritten);
    // The output names a PDF only once one was written.
    EXPECT_EQ(job->result()->output()->pdf().length() > 0, c.pdfWritten);
  }
}

// The stray byte is inside the Base64 log, so the reply itself is still valid UTF-8 and the run
// completes, unlike the first fault of the table above. The byte e9 would begin a three-byte UTF-8
// sequence, but a full stop follows it; it becomes U+FFFD, whose UTF-8 form is EF BF BD.
TEST_F(CloudTypesetJobFixture, ALogWithAStrayByteIsShownWithAReplacementCharacter) {
  std::string const body = "{\"status\":\"ok\",\"pdf\":\"" + cloudTestBase64("%PDF") + "\",\"log\":\"" +
                           cloudTestBase64("! Undefined control sequence caf\xe9.\nl.1 \\foo\n") + "\"}";
  hxc::test::LoopbackHTTPServer server(
      [body](hxc::test::RecordedRequest const&) { return hxc::test::LoopbackReply{200, "OK", {}, body}; });
  auto job = makeJob(server.baseURL());
  EXPECT_EQ(run(job), TypesetJobStatusCompleted);
  auto const& plain = job->result()->log()->plainLog();
  ASSERT_FALSE(plain.empty());
  EXPECT_NE(plain.back().fullText().getStdString().find("caf\xEF\xBF\xBD."), std::string::npos);
}

TEST_F(CloudTypesetJobFixture, AnHTTPErrorIsOneErrorIssueAndAFailedRun) {
  hxc::test::LoopbackHTTPServer server([](hxc::test::RecordedRequest const&) {
    // The body claims success, so the run fails only if the HTTP status is considered. Exactly one
    // issue is expected, so the body's missing PDF must not be reported as well.
    return hxc::test::LoopbackReply{500, "Internal Server Error", {}, "{\"status\":\"ok\"}"};
  });
  auto job = makeJob(server.baseURL());
  EXPECT_EQ(run(job), TypesetJobStatusCrashed);
  auto issues = job->result()->log()->allIssues();
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0]->type(), hxt::kError);
  EXPECT_FALSE(std::filesystem::exists(folder.path("p/main.pdf")));
}

TEST_F(CloudTypesetJobFixture, ASlowReplyIsCancelledAndTheLateAnswerChangesNothing) {
  // These are declared before the server because its handler uses them by reference: locals are
  // destroyed in reverse order, so they outlive it.
  std::mutex arrivedMutex;
  std::condition_variable arrivedChanged;
  bool arrived = false;
  hxc::test::LoopbackHTTPServer server([&](hxc::test::RecordedRequest const&) {
    std::lock_guard<std::mutex> lock(arrivedMutex);
    arrived = true;
    arrivedChanged.notify_all();
    hxc::test::LoopbackReply reply;
    reply.stall = true;
    return reply;
  });
  auto job = makeJob(server.baseURL());
  TypesetCompletionRecorder recorder;
  job->startWithCompletionHandler(recorder.handler());
  // The start returns while the reply is still outstanding.
  EXPECT_EQ(job->status(), TypesetJobStatusStarted);
  {
    // Cancelling before the request arrived would test a different case. The predicate covers an
    // arrival before the wait begins, and the time limit turns a lost request into a failure
    // instead of a hang.
    std::unique_lock<std::mutex> lock(arrivedMutex);
    ASSERT_TRUE(arrivedChanged.wait_for(lock, std::chrono::seconds(10), [&] { return arrived; }));
  }
  job->cancel();
  ASSERT_TRUE(recorder.waitForCalls(1));
  server.stop(); // the stalled answer is released: the connection closes, and the client hears of it
  // Gives a late callback time to be delivered on the main loop. Without this, a second completion
  // could be pending and the count below would still be 1.
  runMainLoopFor(std::chrono::milliseconds(200));
  EXPECT_EQ(recorder.calls(), 1);
  EXPECT_EQ(job->status(), TypesetJobStatusCancelled);
  // Closing the connection after a cancel must not be reported as a network error.
  EXPECT_TRUE(job->result()->log()->allIssues().empty());
}

TEST_F(CloudTypesetJobFixture, AProjectOverTheSizeLimitIsNotSent) {
  hxc::test::LoopbackHTTPServer server;
  auto job = makeJob(server.baseURL());
  // The source is only 17 bytes, well under this limit, and the job must still be refused: what is
  // measured is more than the raw source file.
  job->setUploadLimitMegabytes(100.0 / 1024.0 / 1024.0); // 100 bytes
  EXPECT_EQ(run(job), TypesetJobStatusFailedToStart);
  EXPECT_NE(job->statusDescription().getStdString().find("too large"), std::string::npos);
  EXPECT_TRUE(server.requests().empty());

  // This job keeps the default size limit, so the failed connectivity test is what stops it.
  auto offline = makeJob(server.baseURL());
  offline->setConnectivityTest([] { return false; });
  EXPECT_EQ(run(offline), TypesetJobStatusFailedToStart);
  EXPECT_TRUE(server.requests().empty());
}

// The cloud route through the controller, against a stand-in server that typesets the parcel
// with pdftex as the cloud would.
TEST_F(CloudTypesetJobFixture, APlainDocumentTypesetsInTheCloudThroughTheController) {
  // Kept apart from the project's folder, so a PDF that appears beside the project's main.tex has
  // come through the reply.
  ScratchFolder serverFolder;
  hxc::test::LoopbackHTTPServer server([&](hxc::test::RecordedRequest const& request) {
    auto parcel = std::make_shared<zdcloudtypeset::CloudTypesetJobParcel>();
    if (parcel->initWithJSONRepresentation(cloudTestParcel(request.body))) {
      return hxc::test::LoopbackReply{400, "Bad Request", {}, ""};
    }
    auto bytes = hxc::Data::dataFromBase64(parcel->rootFile->base64Contents);
    // Only the root file is written out, which is enough for a project of one file; a test with
    // subfiles would need them written here as well.
    writeFile(serverFolder.path(parcel->rootFile->path.getStdString()),
              std::string(reinterpret_cast<char const*>(bytes->ptr()), bytes->size()));
    // pdftex names its output after the source, so main.tex gives the main.pdf and main.log that
    // are read below.
    std::string const job = std::filesystem::path(parcel->rootFile->path.getStdString()).stem().string();
    // In nonstopmode pdftex does not stop to ask at an error, which would hold up the reply. Its
    // terminal output is dropped because the log is read from its file.
    std::string const command = "cd '" + serverFolder.root() + "' && pdftex -interaction=nonstopmode '" +
                                parcel->rootFile->path.getStdString() + "' >/dev/null 2>&1";
    (void)std::system(command.c_str());
    std::string const body = "{\"status\":\"ok\",\"pdf\":\"" + cloudTestBase64(readFile(serverFolder.path(job + ".pdf"))) +
                             "\",\"log\":\"" + cloudTestBase64(readFile(serverFolder.path(job + ".log"))) + "\"}";
    return hxc::test::LoopbackReply{200, "OK", {}, body};
  });
  auto delegate = std::make_shared<ControllerRecordingDelegate>();
  auto controller = std::make_shared<TypesetController>();
  TypesetControllerEnvironment environment;
  std::string const endpoint = server.baseURL();
  // The controller makes its job through this function and passes its own file set and
  // configuration, so makeJob is not used. The endpoint is captured by value and does not depend
  // on the local variable's lifetime.
  environment.jobFactory = [endpoint](std::shared_ptr<WorkspaceFileSet> const& fileSet,
                                      std::shared_ptr<TypesetConfig> const& config) -> std::shared_ptr<TypesetJob> {
    auto job = std::make_shared<CloudTypesetJob>();
    job->safeInit(fileSet, config);
    job->setServerEndpoint(hxc::String(endpoint));
    job->setConnectivityTest([] { return true; });
    return job;
  };
  ASSERT_EQ(controller->safeInit(controllerTestSettings(), delegate, environment), nullptr);
  writeFile(folder.path("p/main.tex"), "Typeset in the cloud.\\bye\n");
  TypesetControllerConfig config;
  config.typesetConfig = typesetTestConfig([](TypesetParams& p) {
    p.setLocation(TypesetLocationCloud);
    p.setFormat(TypesetFormatPlainTex);
    p.setTypesetEngine(TypesetEnginePdf);
  });
  config.fileSet = typesetTestFileSet(workspace, {hxc::String(folder.path("p/main.tex"))});
  controller->setConfiguration(config);
  std::shared_ptr<TypesetJob> finished;
  controller->initiateTypesetCompletion(TypesetBehaviourManual, [&](std::shared_ptr<TypesetJob> const& job) { finished = job; });
  // The main loop has to be run here for the completion to arrive, and the limit leaves time for a
  // real pdftex run. The assertion also guards the use of finished below.
  ASSERT_TRUE(runMainLoopUntil([&] { return finished != nullptr; }, std::chrono::milliseconds(30000)));
  // Completion alone does not mean the controller is done with the result, so the test waits
  // before it examines the files.
  controller->waitForResultHandling();
  EXPECT_EQ(finished->status(), TypesetJobStatusCompleted);
  // Extracts the words from the PDF, with "-" sending them to standard output. If the tool cannot
  // be run the text stays empty and the check below fails.
  std::string const text = [&] {
    std::string output;
    if (FILE* pipe = popen(("pdftotext '" + folder.path("p/main.pdf") + "' - 2>/dev/null").c_str(), "r")) {
      char buffer[1024];
      size_t count = 0;
      // The buffer is not terminated by a zero, so exactly the count read is appended.
      while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, count);
      }
      pclose(pipe);
    }
    return output;
  }();
  EXPECT_NE(text.find("Typeset in the cloud."), std::string::npos) << text;
}

// Files under the custom TeX packages and BibTeX folders are sent, after the settings' folders.
TEST(CloudTypesetJobFolders, TheCustomFoldersFollowTheSettingsFolders) {
  auto manager = FileSystemManager::globalManager();
  ASSERT_NE(manager, nullptr);
  hxc::String const tex = std::get<1>(manager->customTexIncludeDirectory());
  hxc::String const bib = std::get<1>(manager->customBibtexIncludeDirectory());
  std::vector<hxc::String> const folders = CloudTypesetJob::defaultSearchFolders();
  std::vector<hxc::String> expected;
  // The order matters, since the comparison below is by position: the TeX packages folder, then
  // the BibTeX folder. One that is not set is left out.
  for (hxc::String const& folder : {tex, bib}) {
    if (folder.length() > 0) {
      expected.push_back(folder);
    }
  }
  // Must hold before the subtraction below, which would otherwise step in front of the first
  // element.
  ASSERT_GE(folders.size(), expected.size());
  // Compares only the end of the list, because how many settings folders come first depends on the
  // installation. With five folders and two custom ones set, the elements at 3 and 4 are compared.
  EXPECT_EQ(std::vector<hxc::String>(folders.end() - static_cast<std::ptrdiff_t>(expected.size()), folders.end()), expected);
  if (bib.length() > 0) {
    EXPECT_EQ(CloudTypesetJob::relativePathUnderFolder(bib + "/refs.bib", bib), std::optional<hxc::String>("refs.bib"));
  }
}

} // namespace
} // namespace zd::test
