// Application URLs (a new document from text carried in the URL), cloud-project navigation and
// the forwards to the platform display.
#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/core/StringFormat.h"
#include "core/app/AppController.h"
#include "core/app/DesktopLauncher.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/libraries/TemplateManager.h"
#include "core/settings/Action.h"
#include "core/settings/AlertInstanceManager.h"
#include "core/settings/LocalisationManager.h"
#include "core/typeset/TypesetVocabulary.h"
#include "core/vanethfs/VanethFileSystem.h"
#include "core/workspace/Workspace.h"
#include "web/AccountManager.h"
#include "web/ProjectManager.h"

namespace zd {

namespace {

// Counted in the units of hxc::String::length(), and it limits only what the question shows: the
// document gets the whole text.
constexpr std::size_t kAppURLPreviewLength = 200;

// The first characters of the text, for the question the user is asked.
hxc::String appURLPreview(hxc::String const& text) {
  // A text of exactly 200 is shown whole. One of 201 is cut to 200 and gets an ellipsis, so the
  // user can tell that more follows.
  if (text.length() <= kAppURLPreviewLength) {
    return text;
  }
  return text.substringToIndex(kAppURLPreviewLength) + "\u2026";
}

} // namespace

// Handles a link whose host is newdocument and whose path holds extension, encoding and text. For
// example, /tex/hex/68656c6c6f asks for a .tex document containing "hello". Every check comes
// before the question, so a malformed link returns false without showing the user anything. A true
// result means the question was put, whichever answer is given; the document itself is made in
// _openURLDocument().
bool AppController::handleURL(hxc::String const& host, hxc::String const& path) {
  if (host != hxc::String("newdocument")) {
    return false;
  }
  auto const components = path.pathComponents();
  // Root and empty components are dropped before counting, so a leading or doubled slash does not
  // shift the three positions read below.
  std::vector<hxc::String> parts;
  for (auto const& component : components) {
    if (component.length() > 0 && component != hxc::String("/")) {
      parts.push_back(component);
    }
  }
  if (parts.size() != 3) {
    hxc::cerr << "handleURLEvent: newdocument case: Did not understand" << path << std::endl;
    return false;
  }
  // Hex is the one encoding understood. Its digits contain no slash or percent sign, so the text
  // stays a single path component.
  if (parts[1] != hxc::String("hex")) {
    hxc::cerr << "handleURLEvent: newdocument case: Did not understand encoding" << path << std::endl;
    return false;
  }
  // Two digits per byte: a longer text is refused before anything is decoded.
  if (parts[2].length() > 2 * kMaximumURLDocumentBytes) {
    hxc::cerr << "handleURLEvent: newdocument case: Text too long (" << static_cast<int64_t>(parts[2].length() / 2)
              << " bytes; at most " << static_cast<int64_t>(kMaximumURLDocumentBytes) << ")" << std::endl;
    return false;
  }
  auto const data = hxc::Data::dataFromHex(parts[2]);
  if (!data) {
    hxc::cerr << "handleURLEvent: newdocument case: Bad hex" << path << std::endl;
    return false;
  }
  // Valid hex can still be bytes that are not text. The flag is tested rather than the string,
  // because a successfully decoded text may be empty.
  auto const [text, decoded] = hxc::String::stringFromDataWithEncoding(*data, hxc::Encoding::UTF8);
  if (!decoded) {
    hxc::cerr << "handleURLEvent: newdocument case: Data not utf 8 encoded" << path << std::endl;
    return false;
  }
  // The extension only chooses the kind of document: it must be a plain name.
  hxc::String const extension = parts[0].lowercase();
  std::string const extensionText = extension.getStdString();
  // Accepts 1 to 16 ASCII letters or digits, after lowercasing. "TEX" passes as "tex", while
  // "tar.gz" fails on its dot and anything with a slash or a non-ASCII byte fails too. The value
  // goes on into the question and the template, so this must stay ahead of both.
  bool plain = !extensionText.empty() && extensionText.size() <= 16;
  for (char const character : extensionText) {
    plain = plain && ((character >= 'a' && character <= 'z') || (character >= '0' && character <= '9'));
  }
  if (!plain) {
    hxc::cerr << "handleURLEvent: newdocument case: Bad extension" << path << std::endl;
    return false;
  }
  // A link may come from anywhere: the user decides whether the text becomes a document.
  auto const self = shared_from_this();
  // Extension and text are captured by value because the block may run after the locals here are
  // gone.
  auto const yes = Action::actionWithTitleIconBlock(
      "Create Document", hxc::String(), [self, extension, text] { self->_openURLDocument(extension, text); });
  auto const no = Action::actionWithTitleIconBlock(GLM()->cancel(), hxc::String(), [] {});
  // The count is that of the full text, although only the preview is quoted, so a long document
  // cannot pass for a short one.
  hxc::String const question = hxc::sprintF(hxc::String("A link asks Zendri to create a new .%@ document holding "
                                                        "%@ characters of text, beginning:\n\n%@\n\nThe document "
                                                        "will not be typeset until you ask for it."),
                                            extension, hxc::String(std::to_string(text.length())), appURLPreview(text));
  (void)UserAlert::alertWithTitleTextYesButtonNoButton("Create a new document from a link?", question, yes, no);
  return true;
}

// Runs from the Yes answer in handleURL(), which has already checked the extension and the size.
// It carries the text in a template and sends it through the ordinary open request.
void AppController::_openURLDocument(hxc::String const& extension, hxc::String const& text) {
  auto documentTemplate = std::make_shared<Template>();
  documentTemplate->safeInit("url-sourced", text, extension);
  // Tested before a workspace is asked for, so giving up here leaves nothing half opened.
  auto const partial = defaultPartialLoadCallback();
  if (!partial) {
    hxc::cerr << "handleURLEvent: newdocument case: no window can be shown for the document" << std::endl;
    return;
  }
  // Text from a link is never typeset on its own: the new project is set to manual typesetting.
  OpenRequest request;
  request.workspace = workspaceForItem(nullptr);
  // Must precede dispatchOpenRequest(): once the request is on its way, the workspace could be
  // loaded with another typesetting behaviour.
  _setWorkspaceTypesetBehaviour(request.workspace, TypesetBehaviourManual);
  request.documentTemplate = documentTemplate;
  request.partialLoadCallback = partial;
  request.fullLoadCallback = defaultFullLoadCallback();
  dispatchOpenRequest(std::move(request));
}

// Accepts 1 to 64 bytes of ASCII letters, digits, hyphen and underscore. "aB3_x-9" passes, while
// "a/b", "a.b" and the empty id do not. The ranges are spelled out so that the result does not
// depend on the locale.
bool AppController::isValidProjectPubId(hxc::String const& pubId) {
  std::string const text = pubId.getStdString();
  if (text.empty() || text.size() > 64) {
    return false;
  }
  for (char const character : text) {
    bool const allowed = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
                         (character >= '0' && character <= '9') || character == '-' || character == '_';
    if (!allowed) {
      return false;
    }
  }
  return true;
}

// Opens a cloud project by its public id. The id is checked first, then the cloud file system, the
// account's projects, the project and its root item. The first one missing ends the attempt with
// its own message, so later steps can use the earlier results without testing them again.
void AppController::navigateToVanethProject(hxc::String const& pubId) {
  if (!isValidProjectPubId(pubId)) {
    hxc::cerr << "AppController::navigateToVanethProject(): refused a project id that is not one: '" << pubId << "'"
              << std::endl;
    (void)UserAlert::alertWithTitleText("Failed to open project", "The link does not name a valid project.");
    return;
  }
  auto const manager = FileSystemManager::globalManager();
  // The cast gives null for a null pointer and for another type alike, so the one test below also
  // covers a missing manager.
  auto const cloud = std::dynamic_pointer_cast<VanethFileSystem>(manager ? manager->vanethFileSystem() : nullptr);
  if (!cloud) {
    (void)UserAlert::alertWithTitleText("Failed to open project", "You may not be signed into Zendri Vaneth.");
    return;
  }
  auto const account = zdw::AccountManager::defaultManager();
  auto const projects = account ? account->projectManagerSnapshot() : nullptr;
  if (!projects) {
    (void)UserAlert::alertWithTitleText("Failed to open project", "Vaneth File System not initialised.");
    return;
  }
  auto const project = projects->projectByPubId(pubId);
  if (!project) {
    (void)UserAlert::alertWithTitleText(
        "Project does not exist!",
        hxc::sprintF(hxc::String("Project with ID %@ does not belong to the signed in user. You  must be an owner or "
                                 "a collaborator to view a project."),
                     pubId));
    return;
  }
  auto const [item, error] = cloud->itemFromProject(project);
  if (error || !item) {
    (void)UserAlert::alertWithTitleText("Failed to open project",
                                        hxc::sprintF(hxc::String("Project %@ not found."), pubId));
    return;
  }
  createControllerForRootItem(item, nullptr, defaultPartialLoadCallback(), defaultFullLoadCallback());
}

// Tells whether an open workspace has an item on the cloud file system, comparing identifiers
// rather than pointers. Controllers without a workspace, and workspaces without an item, do not
// count.
bool AppController::vanethProjectsCurrentlyOpen() {
  auto const manager = FileSystemManager::globalManager();
  auto const cloud = manager ? manager->vanethFileSystem() : nullptr;
  // Guards _workspaceControllers during the walk. The file system lookup is done beforehand so
  // that the lock is not held for it.
  std::lock_guard lock(_mutex);
  if (!cloud) {
    return false;
  }
  for (auto const& controller : _workspaceControllers) {
    auto const workspace = controller ? controller->workspace() : nullptr;
    auto const item = workspace ? workspace->item() : nullptr;
    if (item && item->fileSystemIdentifier == cloud->identifier()) {
      return true;
    }
  }
  return false;
}

// The launcher is used only when there is no display. A link the display refuses is not tried
// again there.
std::shared_ptr<hxc::BaseError<>> AppController::openLinkInBrowser(hxc::String const& url) {
  if (auto const display = _currentDisplay()) {
    // The display's refusal (a scheme it does not open, nothing to open it) reaches the caller.
    return display->openLinkReportingError(url);
  }
  return DesktopLauncher::openLink(url);
}

// Without a current display this does nothing and reports nothing; the same holds for
// revealWorkspaceControllerDisplay() below.
void AppController::navigateToBundleManager(std::shared_ptr<BundleListBundle> const& bundle) {
  if (auto const display = _currentDisplay()) {
    display->navigateToBundleManagerBundle(bundle);
  }
}

void AppController::revealWorkspaceControllerDisplay(std::shared_ptr<WorkspaceControllerDisplay> const& display) {
  if (auto const platform = _currentDisplay()) {
    platform->revealWorkspaceControllerDisplay(display);
  }
}

} // namespace zd
