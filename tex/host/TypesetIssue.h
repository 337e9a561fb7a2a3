// hxt::TypesetIssue: a message for the user that the engine raises itself during a run (as
// opposed to the issues the application parses out of a TeX log), with its kind.
//
// Where the engine knows it, an issue names the source file and line it arose at: the file
// being read and its line, or for what a page's ship-out meets (an image, a colour, a link),
// the place where the box holding it was made.
//
// Made and marked on the run's thread, never changed once the run has ended; held by shared
// pointer and read on any thread once the run's result is handed over.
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

  // With the place it arose at: a file as the engine opened it and a 1-based line.
  TypesetIssue(ETypesetIssueType type, hxc::String const& text, hxc::String const& file, int64_t line);

  // Keeps the text and the type; always null.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(ETypesetIssueType type, hxc::String const& text);

  [[nodiscard]] hxc::String const& text() const { return _text; }
  [[nodiscard]] ETypesetIssueType type() const { return _type; }
  // Empty when the issue has no place in a source file.
  [[nodiscard]] hxc::String const& file() const { return _file; }
  // 1-based; -1 when unknown.
  [[nodiscard]] int64_t line() const { return _line; }
  // True when the transcript also holds the issue as a TeX error ("! text" with its context),
  // which a reader of the transcript reports already.
  [[nodiscard]] bool loggedAsError() const { return _loggedAsError; }
  void setLoggedAsError(bool logged) { _loggedAsError = logged; }

private:
  ETypesetIssueType _type = kError;
  hxc::String _text;
  hxc::String _file;
  int64_t _line = -1;
  bool _loggedAsError = false;
};

} // namespace hxt
