// The sidebar's tests: a recording jump delegate in place of the workspace controller, documents
// parsed by the real core into a project's metadata, and an editor display whose caret the
// tests move.
#pragma once

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/commands/DocumentStructure.h"
#include "core/commands/ProjectMetadata.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/parser/Marker.h"
#include "core/parser/ParseResults.h"
#include "core/workspace/Workspace.h"
#include "tests/common/TestSupport.h"
#include "tests/core/editor/NullEditorDisplay.h"
#include "ui/sidebar/ZDProjectSidebarSupport.h"

class SidebarRecordingJumpDelegate : public ZDProjectSidebarJumpDelegate {
public:
  std::vector<std::string> calls;
  std::vector<std::shared_ptr<zd::DocumentModelLocation>> locations;
  void synchronisePDFWithLocation(std::shared_ptr<zd::DocumentModelLocation> const& location) override {
    calls.push_back("sync");
    locations.push_back(location);
  }
  void jumpToLocation(std::shared_ptr<zd::DocumentModelLocation> const& location, bool history,
                      std::function<void(bool)> completion) override {
    calls.push_back(history ? "jump+history" : "jump");
    locations.push_back(location);
    if (completion) completion(true);
  }
  void jumpToLineOfFile(int64_t line, hxc::String const& file) override {
    calls.push_back("line " + std::to_string(line) + " " + file.getStdString());
  }
  void jumpToFileSystemItem(std::shared_ptr<zd::FileSystemItem> const&) override { calls.push_back("item"); }
  void switchFocusToEditor() override { calls.push_back("focus"); }
  void jumpToLastLocationVisitedInModel(std::shared_ptr<zd::DocumentModel> const& model) override {
    calls.push_back("model");
    lastModel = model;
  }
  std::shared_ptr<zd::DocumentModel> lastModel;
};

// An editor whose selection the test sets.
class SidebarCaretEditor : public zd::test::NullEditorDisplay {
public:
  hxc::Range selection = hxc::Range::kNotFound;
  hxc::Range selectedRange() override { return selection; }
};

// A project of one LaTeX document parsed by the real core.
class SidebarParsedProject {
public:
  explicit SidebarParsedProject(std::string const& text, std::string const& title = "main.tex") {
    metadata = std::make_shared<zd::ProjectMetadata>();
    (void)metadata->init(hxc::String(title), nullptr);
    workspace = std::make_shared<zd::Workspace>();
    workspace->safeInit(nullptr);
    model = std::make_shared<zd::DocumentModelLatex>();
    model->safeInit();
    model->setNormalParseMode(false);
    editor = std::make_shared<SidebarCaretEditor>();
    model->setEditor(editor);
    setText(text);
  }
  void setText(std::string const& text) {
    model->setContents(hxc::String(text));
    model->notifyFirstLoad();
    metadata->updateParseResultsOfModel(model);
    if (model->parseResults()) metadata->updateWordCount(model->parseResults()->wordCount());
  }
  [[nodiscard]] std::shared_ptr<zd::DocumentStructure> structure() const { return metadata->documentStructure(); }

  // Declared so that the metadata (and its markers) go before the model they point into.
  std::shared_ptr<SidebarCaretEditor> editor;
  std::shared_ptr<zd::DocumentModelLatex> model;
  std::shared_ptr<zd::Workspace> workspace;
  std::shared_ptr<zd::ProjectMetadata> metadata;
};

// The text of a file (gzip-compressed ones unpacked); empty when it cannot be read.
inline std::string sidebarReadFixture(std::filesystem::path const& path) {
  if (!std::filesystem::exists(path)) return {};
  if (path.extension() == ".gz") {
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), QString::fromStdString(path.string())});
    if (!gzip.waitForFinished(20000)) return {};
    return gzip.readAllStandardOutput().toStdString();
  }
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}
