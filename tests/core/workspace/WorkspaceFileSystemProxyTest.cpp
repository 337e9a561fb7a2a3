// The engine's view of a project's open documents: the proxy's snapshot and provider answers,
// and whole runs of the built-in engine that read an unsaved edit through it (checked with
// pdftotext), refuse a text the typesetting encoding cannot hold, and stop on a failed save; a
// fresh project's citations resolved by our BibTeX.
#include <gtest/gtest.h>

#include <cstdio>

#include "common/core/Encoding.h"
#include "core/settings/Settings.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/TypesetSettings.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "core/workspace/WorkspaceFileSystemProxy.h"
#include "tests/common/TestSupport.h"
#include "tests/core/workspace/WorkspaceControllerTestSupport.h"

namespace zd::test {
namespace {

std::string proxyTestRead(std::shared_ptr<hxt::ProxyReadFile> const& file) {
  auto data = file->readAll();
  return std::string(reinterpret_cast<char const*>(data->ptr()), data->size());
}

std::string proxyTestPdfText(std::string const& pdf) {
  std::string output;
  if (FILE* pipe = popen(("pdftotext -enc UTF-8 '" + pdf + "' - 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    size_t count = 0;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      output.append(buffer, count);
    }
    pclose(pipe);
  }
  return output;
}

// A document whose save always fails (a full disk, a lost network share).
class ProxyTestFailingBackend : public FileDocumentBackend {
public:
  void saveUnsavedChangesCompletion(std::function<void(std::shared_ptr<hxc::BaseError<>>)> completion) override {
    completion(hxc::makeError("No space left on device"));
  }
};

class ProxyTestFailingSaveController : public WorkspaceTestController {
public:
  void implementOpenFromRootDocument(OpenHandler handler) override {
    auto backend = std::make_shared<ProxyTestFailingBackend>();
    hxc::String const path = workspaceTestDiskPath(workspace()->item());
    backend->safeInit(path, nullptr);
    auto document = std::make_shared<DocumentCommon>();
    document->safeInit(backend, nullptr, false);
    backend->setDocument(document);
    ASSERT_EQ(backend->load(), nullptr);
    document->moveDocumentToPath(path);
    setRootDocument(document);
    handler(EZDDocumentOpenCodeOpened);
  }
};

class WorkspaceProxy : public ::testing::Test {
protected:
  void SetUp() override {
    root = folder.path("main.tex");
    writeFile(root, kDiskText);
    writeFile(folder.path("notes.tex"), "Notes on disk.\n");
  }
  void TearDown() override { Settings::sharedSettings()->setExtendedEncoding(hxc::kPlatformEncodingUTF8); }

  // Opens the project, binds a display and sets the built-in engine for LaTeX.
  template <typename Controller = WorkspaceTestController> std::shared_ptr<Controller> open() {
    auto controller = openWorkspaceTestController<Controller>(root);
    EXPECT_TRUE(waitUntilWorkspaceState(controller, kZDWorkspaceControllerStateOpen));
    display = std::make_shared<WorkspaceTestDisplay>();
    controller->setWorkspaceDisplay(display);
    auto settings = controller->typesetSettings();
    settings->groupChanges([&] {
      settings->setAutosenseRequirementsOn(false);
      settings->params()->setTypesetEngine(TypesetEngineZendriTeX);
      settings->params()->setFormat(TypesetFormatLatex);
      settings->params()->setBehaviour(TypesetBehaviourManual);
    });
    return controller;
  }

  // A run that must not start: waits for the log the display is shown instead.
  std::shared_ptr<TypesetLog> typesetExpectingNoRun(std::shared_ptr<WorkspaceController> const& controller) {
    display->logs.clear();
    controller->typesetController()->initiateTypesetCompletion(TypesetBehaviourManual, nullptr);
    EXPECT_TRUE(runMainLoopUntil([&] { return !display->logs.empty() && display->logs.back(); }));
    return display->logs.empty() ? nullptr : display->logs.back();
  }

  std::shared_ptr<TypesetJob> typeset(std::shared_ptr<WorkspaceController> const& controller) {
    std::shared_ptr<TypesetJob> finished;
    bool done = false;
    controller->typesetController()->initiateTypesetCompletion(
        TypesetBehaviourManual, [&](std::shared_ptr<TypesetJob> const& job) {
          finished = job;
          done = true;
        });
    EXPECT_TRUE(runMainLoopUntil([&] { return done; }, std::chrono::milliseconds(60000)));
    controller->typesetController()->waitForResultHandling();
    runMainLoopFor(std::chrono::milliseconds(20));
    return finished;
  }

  static constexpr char const* kDiskText =
      "\\documentclass{article}\n\\begin{document}\nWords kept on the disk.\n\\end{document}\n";
  ScratchFolder folder;
  std::string root;
  std::shared_ptr<WorkspaceTestDisplay> display;
};

TEST_F(WorkspaceProxy, ServesTheOpenDocumentsTextsAndNothingElse) {
  auto controller = openWorkspaceTestController(root);
  ASSERT_TRUE(waitUntilWorkspaceState(controller, kZDWorkspaceControllerStateOpen));
  controller->rootDocumentModel()->setContents("Edited in the editor.\n");
  auto proxy = std::make_shared<WorkspaceFileSystemProxy>();
  proxy->safeInit(controller);
  EXPECT_EQ(proxy->servedTextPaths(), std::set<hxc::String>{hxc::String(root)});

  // Relative and absolute names of the open document get the edited text; the disk is as it was.
  for (auto const& name : {hxc::String("main.tex"), hxc::String("./main.tex"), hxc::String(root)}) {
    auto result = proxy->readFileAtPath(name);
    ASSERT_TRUE(result.file) << name;
    EXPECT_EQ(proxyTestRead(result.file), "Edited in the editor.\n");
    EXPECT_TRUE(proxy->metadataAtPath(name));
  }
  EXPECT_EQ(readFile(root), kDiskText);
  // Files of the folder that are not open are the other providers' affair, as is writing.
  EXPECT_FALSE(proxy->readFileAtPath("notes.tex").file);
  EXPECT_FALSE(proxy->metadataAtPath("notes.tex"));
  EXPECT_FALSE(proxy->writeFileForPath("main.aux", true));
  EXPECT_FALSE(proxy->contentUpdateObservable());

  // Restoration: another provider's id, a position at the end, one beyond.
  uint64_t const size = std::string("Edited in the editor.\n").size();
  EXPECT_FALSE(proxy->providerForId(hxt::ProxyCallbackFileRestorationId("main.tex", "other.provider", 0)));
  auto atEnd = proxy->providerForId(
      hxt::ProxyCallbackFileRestorationId("main.tex", WorkspaceFileSystemProxy::kProviderIdentifier, size));
  ASSERT_TRUE(atEnd);
  EXPECT_TRUE(atEnd->eof());
  EXPECT_FALSE(proxy->providerForId(
      hxt::ProxyCallbackFileRestorationId("main.tex", WorkspaceFileSystemProxy::kProviderIdentifier, size + 1)));
  auto nearEnd = proxy->providerForId(
      hxt::ProxyCallbackFileRestorationId("main.tex", WorkspaceFileSystemProxy::kProviderIdentifier, size - 4));
  ASSERT_TRUE(nearEnd);
  char buffer[16];
  EXPECT_FALSE(nearEnd->readData(buffer, 10));
  EXPECT_EQ(nearEnd->currentPosition(), size - 4);
  EXPECT_TRUE(nearEnd->readData(buffer, 4));
  EXPECT_EQ(std::string(buffer, 4), "or.\n");
  EXPECT_FALSE(nearEnd->writeData(buffer, 1));

  // The picture is a snapshot: a later edit reaches the engine only with the next one.
  controller->rootDocumentModel()->setContents("Second edit.\n");
  EXPECT_EQ(proxyTestRead(proxy->readFileAtPath("main.tex").file), "Edited in the editor.\n");
  EXPECT_TRUE(proxy->updateContents().empty());
  EXPECT_EQ(proxyTestRead(proxy->readFileAtPath("main.tex").file), "Second edit.\n");
  closeWorkspaceTestController(controller);
  // Without its controller a snapshot is empty.
  controller.reset();
  EXPECT_TRUE(proxy->updateContents().empty());
  EXPECT_TRUE(proxy->servedTextPaths().empty());
}

// A text held one byte a character is served from its own storage when that holds its bytes in
// the encoding (a 16 MB database read by each typeset was copied whole into its encoded bytes),
// and encoded otherwise; whichever way, the bytes are the encoding's, and the snapshot keeps them
// when the text is edited in place afterwards.
TEST_F(WorkspaceProxy, ServesTheEncodingsBytesFromTheTextItselfWhenItHoldsThem) {
  auto controller = openWorkspaceTestController(root);
  ASSERT_TRUE(waitUntilWorkspaceState(controller, kZDWorkspaceControllerStateOpen));
  auto const model = controller->rootDocumentModel();
  struct Case {
    char const* what;
    hxc::Encoding encoding;
    char const* text; // UTF-8
    bool fromText;
  } const cases[] = {
      {"ASCII in UTF-8", hxc::Encoding::UTF8, "@book{key, title = {Plain}}\n", true},
      {"Latin-1 letters in UTF-8", hxc::Encoding::UTF8, "Caf\u00e9 na\u00efve\n", false},
      {"Latin-1 letters in ISO Latin 1", hxc::Encoding::ISOLatin1, "Caf\u00e9 na\u00efve\n", true},
      {"ASCII in Windows Latin 1", hxc::Encoding::WindowsLatin1, "Plain words\n", true},
      {"Latin-1 letters in Windows Latin 1", hxc::Encoding::WindowsLatin1, "Caf\u00e9\n", false},
      {"a wide character in UTF-8", hxc::Encoding::UTF8, "5 \u20ac\n", false},
      {"ASCII in UTF-16", hxc::Encoding::UTF16LE, "Plain words\n", false},
  };
  for (auto const& test : cases) {
    Settings::sharedSettings()->setExtendedEncoding(platformEncodingFromHXCEncoding(test.encoding).first);
    model->setContents(hxc::String(test.text));
    auto proxy = std::make_shared<WorkspaceFileSystemProxy>();
    proxy->safeInit(controller);
    auto const expected = hxc::String(test.text).dataWithPlatformEncoding(platformEncodingFromHXCEncoding(test.encoding).first);
    ASSERT_TRUE(expected) << test.what;
    auto const file = proxy->readFileAtPath("main.tex").file;
    ASSERT_TRUE(file) << test.what;
    EXPECT_EQ(proxyTestRead(file), std::string(reinterpret_cast<char const*>(expected->ptr()), expected->size())) << test.what;
    EXPECT_EQ(proxy->servesTextStorage("main.tex"), test.fromText) << test.what;
    // The same length in place, as a one-byte text is edited while it is its storage's only
    // holder: the served bytes stay those of the snapshot.
    model->replaceCharactersInRangeWithString(hxc::Range(0, 1), "X");
    EXPECT_EQ(proxyTestRead(proxy->readFileAtPath("main.tex").file),
              std::string(reinterpret_cast<char const*>(expected->ptr()), expected->size()))
        << test.what;
  }
  closeWorkspaceTestController(controller);
}

TEST_F(WorkspaceProxy, AnUnsavedProjectServesItsRootUnderTheFixedName) {
  auto controller = std::make_shared<WorkspaceTestController>();
  auto record = std::make_shared<Workspace>();
  record->safeInit(nullptr);
  ASSERT_EQ(controller->safeInit(record, nullptr), nullptr);
  EZDDocumentOpenCode code = EZDDocumentOpenCodeFailed;
  controller->initiateOpenFromRootDocumentFullLoadHandler([&code](EZDDocumentOpenCode result) { code = result; },
                                                          nullptr);
  ASSERT_EQ(code, EZDDocumentOpenCodeOpened);
  ASSERT_TRUE(waitUntilWorkspaceState(controller, kZDWorkspaceControllerStateOpen));
  controller->rootDocumentModel()->setContents("Untitled text.\n");
  auto proxy = std::make_shared<WorkspaceFileSystemProxy>();
  proxy->safeInit(controller);
  auto result = proxy->readFileAtPath(TypesetJob::kUnsavedWorkspaceFileName);
  ASSERT_TRUE(result.file);
  EXPECT_EQ(proxyTestRead(result.file), "Untitled text.\n");
  EXPECT_FALSE(proxy->readFileAtPath("main.tex").file);
  closeWorkspaceTestController(controller);
}

TEST_F(WorkspaceProxy, OurEngineTypesetsTheUnsavedEditWhileTheDiskKeepsTheOldText) {
  auto controller = open();
  controller->skipSaves = true; // the edit stays in the editor only
  controller->rootDocumentModel()->setContents(
      "\\documentclass{article}\n\\begin{document}\nWords typed but never saved.\n\\end{document}\n");
  auto job = typeset(controller);
  ASSERT_TRUE(job);
  std::string const pdf = folder.path("main.pdf");
  ASSERT_TRUE(std::filesystem::exists(pdf));
  std::string const text = proxyTestPdfText(pdf);
  EXPECT_NE(text.find("Words typed but never saved."), std::string::npos) << text;
  EXPECT_EQ(text.find("Words kept on the disk."), std::string::npos) << text;
  EXPECT_EQ(readFile(root), kDiskText);
  EXPECT_GE(display->completedJobs, 1);
  EXPECT_FALSE(display->output->shown.empty()); // the pages went to the viewer
  closeWorkspaceTestController(controller);
}

// A fresh project with a bibliography, typeset by our engine without a hand-made run list: once
// sensing is on with no distribution (our engine and our BibTeX chosen by the sensor), once
// switched off after the first parse with our engine chosen by hand (the sensed runs stay in the
// settings). Either way the chain runs our BibTeX and the citations are resolved.
TEST_F(WorkspaceProxy, AFreshProjectWithABibliographyGetsItsCitationsResolvedByOurEngine) {
  writeFile(folder.path("refs.bib"),
            "@book{knuth84, author = {Donald E. Knuth}, title = {The {\\TeX}book}, publisher = {Addison-Wesley},"
            " year = {1984}}\n"
            "@book{lamport94, author = {Leslie Lamport}, title = {{\\LaTeX}: A Document Preparation System},"
            " publisher = {Addison-Wesley}, year = {1994}}\n");
  writeFile(root, "\\documentclass{article}\n\\begin{document}\nTwo books~\\cite{knuth84,lamport94}.\n"
                  "\\bibliographystyle{plain}\n\\bibliography{refs}\n\\end{document}\n");
  for (bool const sensing : {true, false}) {
    SCOPED_TRACE(sensing ? "sensed, no distribution" : "chosen by hand after the first parse");
    std::filesystem::remove(folder.path(".zendritmp/main.aux"));
    std::filesystem::remove(folder.path(".zendritmp/main.bbl"));
    auto controller = openWorkspaceTestController(root);
    ASSERT_TRUE(waitUntilWorkspaceState(controller, kZDWorkspaceControllerStateOpen));
    display = std::make_shared<WorkspaceTestDisplay>();
    controller->setWorkspaceDisplay(display);
    runMainLoopFor(std::chrono::milliseconds(20)); // the pull-across step
    auto settings = controller->typesetSettings();
    ASSERT_TRUE(settings->autosenseRequirementsOn()) << "a new project senses its requirements";
    if (sensing) {
      controller->typesetController()->typesetConfigAutosensor()->setTexliveAvailableLocally(false);
      controller->updateTypesetConfiguration();
      auto const sensed = controller->currentTypesetConfiguration()->params();
      EXPECT_EQ(sensed->typesetEngine(), TypesetEngineZendriTeX);
      EXPECT_EQ(sensed->bibliographyEngine(), BibliographyEngineZendriTeX);
    } else {
      settings->groupChanges([&] {
        settings->setAutosenseRequirementsOn(false);
        settings->params()->setTypesetEngine(TypesetEngineZendriTeX);
        settings->params()->setBibliographyEngine(BibliographyEngineZendriTeX);
      });
    }
    EXPECT_EQ(controller->currentTypesetConfiguration()->params()->bibliographyRuns().size(), 1u);
    auto job = typeset(controller);
    ASSERT_TRUE(job);
    // In the hidden intermediate folder, as a new project's "Hide intermediate files" says.
    EXPECT_TRUE(std::filesystem::exists(folder.path(".zendritmp/main.bbl")));
    std::string const text = proxyTestPdfText(folder.path("main.pdf"));
    EXPECT_NE(text.find("Two books [1, 2]."), std::string::npos) << text;
    EXPECT_EQ(text.find("[?"), std::string::npos) << text;
    closeWorkspaceTestController(controller);
  }
}

TEST_F(WorkspaceProxy, ATextTheTypesettingEncodingCannotHoldIsAnIssueNotTheOldFile) {
  auto controller = open();
  controller->skipSaves = true;
  Settings::sharedSettings()->setExtendedEncoding(platformEncodingFromHXCEncoding(hxc::Encoding::ISOLatin1).first);
  controller->rootDocumentModel()->setContents(
      "\\documentclass{article}\n\\begin{document}\nPrice: 5 \u20ac (no euro in Latin 1).\n\\end{document}\n");
  hxc::test::CerrCapture capture;
  auto log = typesetExpectingNoRun(controller);
  EXPECT_NE(capture.text().find("WorkspaceFileSystemProxy::readFileAtPath: unable to convert file at path " + root +
                                " to data, encoding is a likely problem\n"),
            std::string::npos)
      << capture.text();
  ASSERT_TRUE(log);
  auto issues = log->allIssues();
  ASSERT_FALSE(issues.empty());
  EXPECT_EQ(issues[0]->type(), hxt::kError);
  EXPECT_EQ(issues[0]->file(), hxc::String(root));
  EXPECT_NE(issues[0]->text().getStdString().find("cannot be encoded"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder.path("main.pdf"))); // the engine never ran on the disk file
  closeWorkspaceTestController(controller);
}

TEST_F(WorkspaceProxy, AFailedSaveStopsTheRunAndTheExport) {
  auto controller = open<ProxyTestFailingSaveController>();
  controller->rootDocumentModel()->setContents("\\documentclass{article}\n\\begin{document}\nUnsaved.\n\\end{document}\n");
  auto log = typesetExpectingNoRun(controller);
  ASSERT_TRUE(log);
  auto issues = log->allIssues();
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_NE(issues[0]->text().getStdString().find("No space left on device"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder.path("main.pdf")));
  bool exported = true;
  bool answered = false;
  controller->exportProjectToFolderCompletion(hxc::String(folder.path("export")), [&](bool ok, hxc::String) {
    exported = ok;
    answered = true;
  });
  ASSERT_TRUE(runMainLoopUntil([&] { return answered; }));
  EXPECT_FALSE(exported);
  EXPECT_FALSE(std::filesystem::exists(folder.path("export/main.tex")));
  closeWorkspaceTestController(controller);
}

} // namespace
} // namespace zd::test
