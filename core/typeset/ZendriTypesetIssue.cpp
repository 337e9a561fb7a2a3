// Typeset issues: factories, severity, titles and equality.
#include "core/typeset/ZendriTypesetIssue.h"

#include "common/core/StringFormat.h"
#include "core/libraries/BundleManager.h"
#include "core/settings/LocalisationManager.h"

namespace zd {

// Builds issues from plain values or engine reports, then derives their rank, title, tooltip and
// equality from the stored fields. Neither factory sets a bundle id, so the maker of a
// missing-bundle issue must call setBundleId before the title is read.
std::shared_ptr<ZendriTypesetIssue> ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(
    hxt::ETypesetIssueType type, hxc::String const& text, int64_t texLine, int64_t logLine, hxc::String const& file) {
  auto issue = std::make_shared<ZendriTypesetIssue>();
  issue->_type = type;
  issue->_text = text;
  issue->_texLineNumber = texLine;
  issue->_logLineNumber = logLine;
  issue->_file = file;
  return issue;
}

std::shared_ptr<ZendriTypesetIssue> ZendriTypesetIssue::issueWithTypesetIssue(
    std::shared_ptr<hxt::TypesetIssue> const& engineIssue) {
  auto issue = std::make_shared<ZendriTypesetIssue>();
  // The fields default to 0, but displayTitle takes only -1 as no line, so both are reset first. A
  // null engine issue keeps these values, with type kError and empty text.
  issue->_texLineNumber = -1;
  issue->_logLineNumber = -1;
  if (engineIssue) {
    issue->_type = engineIssue->type();
    issue->_text = engineIssue->text();
    // The gutter and the issue list point at the place only when both file and line are known.
    if (engineIssue->file().length() > 0 && engineIssue->line() > 0) {
      issue->_file = engineIssue->file();
      issue->_texLineNumber = engineIssue->line();
    }
  }
  return issue;
}

int64_t ZendriTypesetIssue::severity() const {
  switch (_type) {
  case hxt::kWarning:
  case hxt::kFolderNotAccessible: return 1;
  case hxt::kSplitHairs: return 2;
  // Errors and missing bundles land here, as does a type without a case of its own.
  default: return 0;
  }
}

hxc::String ZendriTypesetIssue::displayTitle() const {
  if (_type == hxt::kFolderNotAccessible) {
    return hxc::String("Inaccessible file ") + _file.lastPathComponent();
  }
  if (_type == hxt::kMissingBundle) {
    // The raw id stands in as the name when the bundle list doesn't know it.
    hxc::String name = _bundleId;
    if (auto bundle = BundleManager::sharedManager()->bundleList().bundleById(_bundleId)) {
      name = bundle->name;
    }
    return hxc::sprintF(GLM()->missingBundle(), name);
  }
  if (_texLineNumber != -1) {
    return hxc::sprintF("%@ (%@ %i)", _file.lastPathComponent(), GLM()->line().lowercase(),
                        static_cast<int32_t>(_texLineNumber));
  }
  if (_file.length() == 0) {
    bool warningLike = _type == hxt::kWarning || _type == hxt::kSplitHairs || _type == hxt::kFolderNotAccessible;
    return warningLike ? GLM()->warning() : GLM()->error();
  }
  return _file.lastPathComponent();
}

hxc::String ZendriTypesetIssue::tooltip() const {
  return displayTitle() + "\n" + _text;
}

// Log line and bundle id are not compared; addEnginePassIssues checks the bundle id itself.
bool ZendriTypesetIssue::operator==(ZendriTypesetIssue const& other) const {
  if (_type != other._type || _text != other._text || _texLineNumber != other._texLineNumber) {
    return false;
  }
  if (_file == other._file) {
    return true;
  }
  // "./main.tex" and "main.tex" count as the same file.
  return _file.stringByDeletingPrefix("./") == other._file.stringByDeletingPrefix("./");
}

} // namespace zd
