// hxt::TypesetIssue: a message for the user that the engine raises itself during a run (as
// opposed to the issues the application parses out of a TeX log), with its kind.
//
// Immutable after init; held by shared pointer, created on the run's thread and read on any
// thread once the run's result is handed over.
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxt {

// The application's issue list shows these kinds by the names of TypesetIssueTypeString, and
// its own issue class carries the same numbers.
enum ETypesetIssueType : int32_t {
  kError = 0,
  kWarning = 1,
  kSplitHairs = 2,
  kMissingBundle = 3,
  kFolderNotAccessible = 4,
};

// "Error", "Warning", "Split Hairs", "Missing Bundle", "Folder not Accessible"; any value outside
// the enumeration is named "Split Hairs".
[[nodiscard]] hxc::String TypesetIssueTypeString(ETypesetIssueType type);

class TypesetIssue {
public:
  TypesetIssue() = default;
  // Calls init, which cannot fail.
  TypesetIssue(ETypesetIssueType type, hxc::String const& text);

  // Keeps the text and the type; always null.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(ETypesetIssueType type, hxc::String const& text);

  [[nodiscard]] hxc::String const& text() const { return _text; }
  [[nodiscard]] ETypesetIssueType type() const { return _type; }

private:
  ETypesetIssueType _type = kError;
  hxc::String _text;
};

} // namespace hxt
