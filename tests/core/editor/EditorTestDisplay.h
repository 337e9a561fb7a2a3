// A recording editor display for the editor controller's tests. It keeps its own text and
// selection like a text view: a replacement adjusts the selection, is recorded for undo and is
// reported synchronously through the controller's edit entry, followed by the view's hook after
// a change of text (userTyped). Typing coalesces into one undo
// step until the controller (or a key command) breaks coalescing; undo takes the last step back
// as a text view would, wrapped so that it queues no re-break.
//
// Also here: a live-collaboration session and a workspace that record what the controller tells
// them, a delegate resolving image arguments, and settings restored after each test.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/editor/EditorController.h"
#include "core/settings/Settings.h"
#include "tests/core/documents/DocumentTestDoubles.h"

namespace zd::test {

class EditorTestDisplay : public EditorDisplayProtocol {
public:
  struct UndoEdit {
    int64_t location;
    hxc::String removed;
    hxc::String inserted;
  };

  // ---- What the tests do as the user ----

  // Types text over the selection, as the view does for each key: one suppression block.
  // Consecutive typing is one undo step.
  void type(std::string const& text) {
    auto controller = _controller.lock();
    controller->suppressReeditsDuringBlock([&] {
      hxc::Range const at = selection;
      replaceTextInRangeWithString(at, hxc::String(text.c_str()));
    });
  }
  // A key command (Return, Tab, Delete, a menu item): its edits form one undo step.
  void command(std::function<void(EditorController&)> const& block) {
    auto controller = _controller.lock();
    breakUndoCoalescing();
    controller->suppressReeditsDuringBlock([&] { block(*controller); });
    breakUndoCoalescing();
  }
  void select(int64_t location, uint64_t length = 0) {
    selection = hxc::Range(location, length);
    if (auto controller = _controller.lock()) {
      controller->didChangeSelection();
    }
  }
  // Takes back the last undo step; false when there is none.
  bool undo() {
    if (undoSteps.empty()) {
      return false;
    }
    std::vector<UndoEdit> const step = undoSteps.back();
    undoSteps.pop_back();
    auto controller = _controller.lock();
    _undoing = true;
    controller->suppressRebreaksDuringBlock([&] {
      for (auto it = step.rbegin(); it != step.rend(); ++it) {
        replaceTextInRangeWithString(hxc::Range(it->location, it->inserted.length()), it->removed);
      }
    });
    _undoing = false;
    _coalescing = false;
    return true;
  }
  [[nodiscard]] std::string str() const { return text.getStdString(); }

  // ---- The display ----

  std::shared_ptr<SyncTexHubProtocol> synctexController() override { return nullptr; }
  void setSynctexController(std::shared_ptr<SyncTexHubProtocol> const&) override {}
  std::shared_ptr<EditorController> controller() override { return _controller.lock(); }
  void setController(std::weak_ptr<EditorController> const& controller) override {
    _controller = controller;
    ++setControllerCalls;
  }
  double interpolatedLineAtTopOfEditor() override { return topLine; }
  void setInterpolatedLineAtTopOfEditor(double line) override { topLine = line; }
  void willRehighlight() override { ++rehighlightPushes; }
  void didRehighlight() override {}
  void replaceTextInRangeWithString(hxc::Range const& range, hxc::String const& replacement) override {
    ++replacements;
    hxc::String const removed = text.substringFromRange(range);
    text = text.stringByReplacingRange(range, replacement);
    int64_t const delta = static_cast<int64_t>(replacement.length()) - static_cast<int64_t>(range.length);
    int64_t const end = range.location + static_cast<int64_t>(range.length);
    if (selection.location >= end) {
      selection.location += delta;
    } else if (selection.location + static_cast<int64_t>(selection.length) > range.location) {
      selection = hxc::Range(range.location + static_cast<int64_t>(replacement.length()), 0);
    }
    if (!_undoing) {
      if (!_coalescing || undoSteps.empty()) {
        undoSteps.emplace_back();
      }
      undoSteps.back().push_back(UndoEdit{range.location, removed, replacement});
      _coalescing = true;
    }
    // The text storage reports the change, then the view its hook after every change of text.
    if (auto controller = _controller.lock()) {
      controller->didEnterCharactersInRange(replacement, range);
      controller->userTyped();
    }
  }
  void highlightRangeAs(hxc::Range const& range, EditorDisplaySyntaxClass syntaxClass) override {
    highlighted.emplace_back(range, syntaxClass);
  }
  hxc::Range selectedRange() override { return selection; }
  void setSelectedRange(hxc::Range const& range) override { selection = range; }
  // Like a text view, reports the selection it moves to the end of the new text.
  void setDisplayedText(hxc::String const& shown) override {
    text = shown;
    ++displayedTextSets;
    selection = hxc::Range(static_cast<int64_t>(text.length()), 0);
    if (auto controller = _controller.lock()) {
      controller->didChangeSelection();
    }
  }
  hxc::String displayedText() override { return text; }
  void initiateAutocompletesAtStage(AutocompleteItem::Stage) override {}
  void breakUndoCoalescing() override {
    _coalescing = false;
    ++undoBreaks;
  }
  void updateTextViewAttributes() override { ++attributeUpdates; }
  bool autocompleteVisible() override { return completionVisible; }
  void setLatexAutoCompleteEnabled(bool enabled) override { latexCompletion = enabled; }
  std::shared_ptr<zdc::DocumentMerger> vanethDocumentMerger() override { return nullptr; }
  void flashFindIndicatorForRange(hxc::Range const& range) override { flashes.push_back(range); }
  bool capableOfDisplayingTypesetErrors() override { return true; }
  void pushErrors(std::vector<std::shared_ptr<ZendriTypesetIssue>> const& errors) override {
    pushedErrorLists.push_back(errors.size());
  }
  std::shared_ptr<AutocompleteItem> infoBoxItem() override { return shownInfoItem; }
  void displayInfoBoxItem(std::shared_ptr<AutocompleteItem> const& item,
                          std::shared_ptr<AutocompletePartial> const& partial) override {
    shownInfoItem = item;
    shownInfoPartial = partial;
    infoBoxCalls.push_back(item);
  }
  void ensureAutocompleteInvisible() override {}
  uint64_t lineForIndex(uint64_t index) override {
    uint64_t line = 0;
    for (uint64_t i = 0; i < index && i < text.length(); ++i) {
      if (text.at(i) == U'\n') {
        ++line;
      }
    }
    return line;
  }
  bool editorContainsProvisionalText() override { return provisional; }

  hxc::String text;
  hxc::Range selection{0, 0};
  double topLine = 0;
  bool provisional = false;
  bool completionVisible = false;
  bool latexCompletion = false;
  int setControllerCalls = 0;
  int replacements = 0;
  int rehighlightPushes = 0;
  int displayedTextSets = 0;
  int undoBreaks = 0;
  int attributeUpdates = 0;
  std::vector<std::vector<UndoEdit>> undoSteps;
  std::vector<std::pair<hxc::Range, EditorDisplaySyntaxClass>> highlighted;
  std::vector<hxc::Range> flashes;
  std::vector<size_t> pushedErrorLists;
  std::shared_ptr<AutocompleteItem> shownInfoItem;
  std::shared_ptr<AutocompletePartial> shownInfoPartial;
  std::vector<std::shared_ptr<AutocompleteItem>> infoBoxCalls;

private:
  std::weak_ptr<EditorController> _controller;
  bool _coalescing = false;
  bool _undoing = false;
};

// A live session that records the edits it is told of.
class EditorTestSyncSession : public EditorSyncSession {
public:
  struct Sent {
    std::string replaced;
    int64_t location;
    std::string text;
    uint32_t hash;
  };
  void setMerger(std::shared_ptr<zdc::DocumentMerger> const&) override { ++mergers; }
  void forceSessionToOverwriteEditor() override { ++overwrites; }
  int32_t replaceCharacters(hxc::String const& replaced, int64_t location, hxc::String const& text,
                            uint32_t hash) override {
    sent.push_back({replaced.getStdString(), location, text.getStdString(), hash});
    return answer;
  }
  void panicSession(hxc::String const& text) override { panics.push_back(text.getStdString()); }
  void manualSync() override { ++syncs; }

  int32_t answer = 1;
  int mergers = 0;
  int overwrites = 0;
  int syncs = 0;
  std::vector<Sent> sent;
  std::vector<std::string> panics;
};

// A workspace that records the editor's notices.
class EditorTestWorkspace : public EditorWorkspaceLink {
public:
  void linkDocumentToWorkspace(std::shared_ptr<DocumentCommon> const&) override {}
  void unlinkDocumentFromWorkspace(std::shared_ptr<DocumentCommon> const&) override {}
  void notifyEditingHappenedOutsideEditor(std::shared_ptr<DocumentCommon> const&) override {}
  std::shared_ptr<DocumentCommon> rootDocumentCommon() override { return nullptr; }
  std::shared_ptr<DocumentCommon> documentCommon() override { return nullptr; }
  void fileDidChangeTypeFromLine(hxc::String const&, int32_t, int64_t) override {}
  void updateLivePreviewIfAppropriate() override {}
  std::shared_ptr<FileSystemItem> workspaceItem() override { return nullptr; }
  void setWorkspaceItem(std::shared_ptr<FileSystemItem> const&) override {}
  void invokePathChangeHandler() override {}
  void jumpToLocation(std::shared_ptr<DocumentModelLocation> const&, bool, std::function<void()> const&) override {}
  void notifyEditingHappenedFromLine(uint64_t line) override { lines.push_back(line); }
  void fireAutotypesetIfAppropriate() override { ++autotypesets; }

  std::vector<uint64_t> lines;
  int autotypesets = 0;
};

// Puts the editor settings back as they were when the test began.
class EditorSettingsRestorer {
public:
  EditorSettingsRestorer()
      : _settings(Settings::sharedSettings()), _wrap(_settings->editorWrapMode()), _indent(_settings->editorIndentSize()),
        _autoIndent(_settings->autoIndent()), _match(_settings->autoMatchBeginWithEnd()) {}
  ~EditorSettingsRestorer() {
    _settings->setEditorWrapMode(_wrap);
    _settings->setEditorIndentSize(_indent);
    _settings->setAutoIndent(_autoIndent);
    _settings->setAutoMatchBeginWithEnd(_match);
  }
  EditorSettingsRestorer(EditorSettingsRestorer const&) = delete;
  EditorSettingsRestorer& operator=(EditorSettingsRestorer const&) = delete;

private:
  std::shared_ptr<Settings> _settings;
  EZDEditorWrapMode _wrap;
  EZDEditorIndentSize _indent;
  bool _autoIndent;
  bool _match;
};

// A controller over a recording display showing an untitled document of the kind and text.
struct EditorTestRig {
  explicit EditorTestRig(std::string const& text, char const* kind = "tex") {
    display = std::make_shared<EditorTestDisplay>();
    controller = std::make_shared<EditorController>();
    controller->safeInit(display);
    controller->setTimersImmediate(false);
    document = FileDocumentBackend::makeUntitled(hxc::String(kind));
    document->model()->setContents(hxc::String(text.c_str()));
    controller->setCurrentDocument(document);
  }
  ~EditorTestRig() {
    if (controller) {
      controller->setCurrentDocument(nullptr);
    }
  }
  EditorTestRig(EditorTestRig const&) = delete;
  EditorTestRig& operator=(EditorTestRig const&) = delete;

  [[nodiscard]] std::string model() const { return document->model()->contents().getStdString(); }

  EditorSettingsRestorer restorer;
  std::shared_ptr<EditorTestDisplay> display;
  std::shared_ptr<EditorController> controller;
  std::shared_ptr<DocumentCommon> document;
};

} // namespace zd::test
