// zd::ZendriTypesetIssue: one issue of a typesetting run (an error, warning, layout alert,
// missing bundle or inaccessible folder) with the file and line it points to and the title and
// tooltip under which it is shown.
//
// Held by shared pointer and shared between logs, their copies and parser states without
// locking; only the steps that make an issue change it, right after making it.
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/String.h"
#include "tex/host/TypesetIssue.h"

namespace zd {

class ZendriTypesetIssue : public std::enable_shared_from_this<ZendriTypesetIssue> {
public:
  [[nodiscard]] static std::shared_ptr<ZendriTypesetIssue> issueWithTypeTextTexLineLogLineFilePath(
      hxt::ETypesetIssueType type, hxc::String const& text, int64_t texLine, int64_t logLine, hxc::String const& file);
  // An issue the built-in engine, its bibliography processor or indexer reported: its type and
  // text, the source file and line it names (-1 and empty when it names none), no log line.
  [[nodiscard]] static std::shared_ptr<ZendriTypesetIssue> issueWithTypesetIssue(
      std::shared_ptr<hxt::TypesetIssue> const& issue);

  [[nodiscard]] hxc::String text() const { return _text; }
  void setText(hxc::String const& text) { _text = text; }
  [[nodiscard]] hxc::String file() const { return _file; }
  [[nodiscard]] hxc::String bundleId() const { return _bundleId; }
  void setBundleId(hxc::String const& bundleId) { _bundleId = bundleId; }
  [[nodiscard]] hxc::String suggestedPath() const { return _suggestedPath; }
  void setSuggestedPath(hxc::String const& path) { _suggestedPath = path; }
  [[nodiscard]] hxt::ETypesetIssueType type() const { return _type; }
  // -1 when the source gives none.
  [[nodiscard]] int64_t texLineNumber() const { return _texLineNumber; }
  void setTexLineNumber(int64_t line) { _texLineNumber = line; }
  // 1-based; -1 when the issue does not come from a log.
  [[nodiscard]] int64_t logLineNumber() const { return _logLineNumber; }

  // 0 for errors and missing bundles, 1 for warnings and inaccessible folders, 2 for layout
  // alerts; 0 for anything else.
  [[nodiscard]] int64_t severity() const;
  [[nodiscard]] hxc::String displayTitle() const;
  // The title, a line feed and the text.
  [[nodiscard]] hxc::String tooltip() const;

  // Same type, file (ignoring one leading "./"), text and source line.
  bool operator==(ZendriTypesetIssue const& other) const;

private:
  hxc::String _text;
  hxc::String _file;
  hxc::String _bundleId;
  hxc::String _suggestedPath;
  hxt::ETypesetIssueType _type = hxt::kError;
  int64_t _texLineNumber = 0;
  int64_t _logLineNumber = 0;
};

} // namespace zd
