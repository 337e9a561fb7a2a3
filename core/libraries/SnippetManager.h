// zd::SnippetManager: the snippet library, every snippet file of the user's snippets folder
// ("Snippets" in the application-support folder) read once and numbered 1, 2, 3 ... in load
// order. When the folder yields no snippet, the built-in snippet files are first copied into it
// (never over a file of the same name in any letter case, so the user's edits stay).
//
// The shared library is built once under a once-flag by its first caller and never reloaded;
// after that the list and its snippets are only read, from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/Encoding.h"
#include "common/core/String.h"
#include "core/libraries/Snippet.h"

namespace zd {

class SnippetManager : public std::enable_shared_from_this<SnippetManager> {
public:
  // The names of the built-in snippet files, in the order they are copied.
  static std::vector<char const*> const& builtInSnippetNames();

  // The library over the user's snippets folder and the resources' "Snippets" folder, built on
  // the first call (concurrent first callers wait for it).
  [[nodiscard]] static std::shared_ptr<SnippetManager> sharedManager();
  // The user's snippets folder, made when missing (computed once).
  [[nodiscard]] static hxc::String snippetsRoot();
  // Copies the built-in files missing from the user's snippets folder.
  static void populateSnippetsRoot();
  // The same for any pair of folders.
  static void populateFolder(hxc::String const& folder, hxc::String const& builtInFolder);

  // A library over a folder: read once; when nothing could be read, filled from the built-in
  // folder (when one is given) and read again.
  [[nodiscard]] static std::shared_ptr<SnippetManager> managerForFolder(hxc::String const& folder,
                                                                       hxc::String const& builtInFolder,
                                                                       hxc::PlatformEncoding encoding);

  // Reads the folder's files (folders skipped) and appends the snippets, tagging each.
  void loadSnippetLibrary();
  // The first snippet with the tag, or null.
  [[nodiscard]] std::shared_ptr<Snippet> snippetWithTag(int64_t tag) const;
  [[nodiscard]] std::vector<std::shared_ptr<Snippet>> const& allSnippets() const { return _snippets; }

private:
  hxc::String _folder;
  hxc::PlatformEncoding _encoding{};
  std::vector<std::shared_ptr<Snippet>> _snippets;
  int64_t _nextTag = 1;
};

} // namespace zd
