// Stand-ins for the application controller's tests: a workspace controller that opens its root
// file by decoding it in the encoding it was given (or the user's), or answers a scripted code;
// an application display that records what it is asked; and a temporary home folder.
#pragma once

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "common/core/Encoding.h"
#include "common/system/FileUtilities.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/app/AppController.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"
#include "core/settings/Settings.h"
#include "core/workspace/Workspace.h"
#include "tests/core/CoreTestSupport.h"

namespace zd::test {

class FakeOpeningController : public AppWorkspaceController {
public:
  explicit FakeOpeningController(std::shared_ptr<Workspace> workspace) : _workspace(std::move(workspace)) {}

  void setRootDocumentEncoding(hxc::PlatformEncoding encoding) override { encoding_ = encoding; }
  void markWorkspaceControllerAsOperatingInUnsafeMode() override { unsafe = true; }
  void initiateOpenFromRootDocumentFullLoadHandler(std::function<void(EZDDocumentOpenCode)> openHandler,
                                                   std::function<void()> fullLoadHandler) override {
    EZDDocumentOpenCode const code = scriptedCode ? *scriptedCode : _decodeRoot();
    openHandler(code);
    if (answerTwice) {
      openHandler(EZDDocumentOpenCodeOpened);
    }
    if (code == EZDDocumentOpenCodeOpened && fullLoadHandler) {
      fullLoadHandler();
    }
  }
  std::shared_ptr<DocumentCommon> rootDocumentCommon() override { return _root; }
  std::vector<std::shared_ptr<DocumentCommon>> allDocumentCommons() override { return documents; }
  std::shared_ptr<WorkspaceControllerDisplay> workspaceDisplay() const override { return display; }
  void killAndCall(std::function<void()> function) override { function(); }
  void closeWorkspaceWithCompletion(std::function<void()> function) override {
    ++closeRequests;
    if (function) {
      function();
    }
  }
  std::shared_ptr<Workspace> workspace() const override { return _workspace; }
  hxc::String logName() const override { return _workspace ? _workspace->title() : hxc::String("untitled"); }

  std::optional<hxc::PlatformEncoding> encoding_;
  std::optional<EZDDocumentOpenCode> scriptedCode;
  bool answerTwice = false;
  bool unsafe = false;
  int closeRequests = 0;
  std::vector<std::shared_ptr<DocumentCommon>> documents;
  // The window's display is only compared, never used: a distinct pointer of the display type
  // that shares the lifetime of a token of our own.
  std::shared_ptr<int> displayToken = std::make_shared<int>(0);
  std::shared_ptr<WorkspaceControllerDisplay> display{
      displayToken, reinterpret_cast<WorkspaceControllerDisplay*>(displayToken.get())};

private:
  EZDDocumentOpenCode _decodeRoot() {
    auto const item = _workspace ? _workspace->item() : nullptr;
    if (!item) {
      _root = FileDocumentBackend::makeUntitled(hxc::String("tex"));
      return _root ? EZDDocumentOpenCodeOpened : EZDDocumentOpenCodeFailed;
    }
    auto const local = FileSystemManager::globalManager()->localFileSystem();
    auto const data = hxc::readFromPath(local->localDiskPathForItem(item));
    if (!data) {
      return EZDDocumentOpenCodeFailed;
    }
    hxc::PlatformEncoding const encoding =
        encoding_ ? *encoding_ : Settings::sharedSettings()->extendedEncoding();
    auto const [text, decoded] = hxc::String::stringFromDataWithPlatformEncoding(data, encoding);
    (void)text;
    return decoded ? EZDDocumentOpenCodeOpened : EZDDocumentOpenCodeEncodingUnreadable;
  }

  std::shared_ptr<Workspace> _workspace;
  std::shared_ptr<DocumentCommon> _root;
};

// Hands out fake controllers and keeps every one it made, in order.
class FakeControllerFactory {
public:
  AppController::WorkspaceControllerFactory factory() {
    return [this](std::shared_ptr<Workspace> const& workspace, std::shared_ptr<AppController> const&) {
      auto controller = std::make_shared<FakeOpeningController>(workspace);
      std::lock_guard lock(_mutex);
      if (!scriptedCodes.empty()) {
        controller->scriptedCode = scriptedCodes.front();
        scriptedCodes.erase(scriptedCodes.begin());
      }
      made.push_back(controller);
      return controller;
    };
  }

  std::vector<EZDDocumentOpenCode> scriptedCodes; // for the next controllers, in order
  std::vector<std::shared_ptr<FakeOpeningController>> made;

private:
  std::mutex _mutex;
};

class RecordingAppDisplay : public PlatformAppController {
public:
  void updateLoadProgress(int32_t stage, std::shared_ptr<FileSystemItem> const&) override { stages.push_back(stage); }
  void navigateToItem(std::shared_ptr<FileSystemItem> const& item) override { navigated.push_back(item); }
  void openLinkInBrowser(hxc::String const& url) override { links.push_back(url); }
  void revealWorkspaceControllerDisplay(std::shared_ptr<WorkspaceControllerDisplay> const& display) override {
    revealed.push_back(display);
  }
  std::function<void()> showUserAndAutoCancellableMessage(UserAlertMessage const& message, hxc::String const& button,
                                                          std::function<void()> dismiss) override {
    std::lock_guard lock(mutex);
    messages.push_back(message);
    buttons.push_back(button);
    forceQuit = std::move(dismiss);
    return [this] {
      std::lock_guard inner(mutex);
      ++closedMessages;
    };
  }

  std::mutex mutex;
  std::vector<int32_t> stages;
  std::vector<std::shared_ptr<FileSystemItem>> navigated;
  std::vector<hxc::String> links;
  std::vector<std::shared_ptr<WorkspaceControllerDisplay>> revealed;
  std::vector<UserAlertMessage> messages;
  std::vector<hxc::String> buttons;
  std::function<void()> forceQuit;
  int closedMessages = 0;
};

// HOME pointed at a scratch folder (and XDG_DATA_HOME unset) for the life of the object, so the
// application-support folder and everything written below it are the test's own.
class TemporaryHome {
public:
  TemporaryHome() {
    _save("HOME", _home);
    _save("XDG_DATA_HOME", _dataHome);
    setenv("HOME", folder.root().c_str(), 1);
    unsetenv("XDG_DATA_HOME");
  }
  ~TemporaryHome() {
    _restore("HOME", _home);
    _restore("XDG_DATA_HOME", _dataHome);
  }
  TemporaryHome(TemporaryHome const&) = delete;
  TemporaryHome& operator=(TemporaryHome const&) = delete;

  ScratchFolder folder;

private:
  static void _save(char const* name, std::optional<std::string>& value) {
    if (char const* current = std::getenv(name)) {
      value = current;
    }
  }
  static void _restore(char const* name, std::optional<std::string> const& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  std::optional<std::string> _home;
  std::optional<std::string> _dataHome;
};

// Runs the application queue until everything dispatched to it before this call has run.
inline bool drainApplicationQueue() {
  auto const reached = std::make_shared<std::atomic<bool>>(false);
  hxc::QueueManager::applicationQueue()->dispatch([reached] { reached->store(true); });
  return runMainLoopUntil([reached] { return reached->load(); });
}

// The local file system's item of an absolute path.
inline std::shared_ptr<FileSystemItem> localItem(std::string const& path) {
  return FileSystemManager::globalManager()->localFileSystem()->makeItemFromPath(hxc::String(path)).first;
}

} // namespace zd::test
