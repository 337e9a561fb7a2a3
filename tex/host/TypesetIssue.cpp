// hxt::TypesetIssue: the engine's own issues and the names of their kinds.
#include "tex/host/TypesetIssue.h"

namespace hxt {

hxc::String TypesetIssueTypeString(ETypesetIssueType type) {
  switch (type) {
  case kError:
    return "Error";
  case kWarning:
    return "Warning";
  case kMissingBundle:
    return "Missing Bundle";
  case kFolderNotAccessible:
    return "Folder not Accessible";
  case kSplitHairs:
  default:
    return "Split Hairs";
  }
}

TypesetIssue::TypesetIssue(ETypesetIssueType type, hxc::String const& text) {
  (void)init(type, text);
}

// A line of 0 or less is stored as -1, so line() returns either a 1-based number or the mark for
// unknown.
TypesetIssue::TypesetIssue(ETypesetIssueType type, hxc::String const& text, hxc::String const& file, int64_t line)
    : _file(file), _line(line > 0 ? line : -1) {
  (void)init(type, text);
}

// Overwrites only the text and the type, so a place set by the constructor's initialisers and the
// logged mark survive the call.
std::shared_ptr<hxc::BaseError<>> TypesetIssue::init(ETypesetIssueType type, hxc::String const& text) {
  _text = text;
  _type = type;
  return nullptr;
}

} // namespace hxt
