// zd::Snippet: one snippet of LaTeX read from a snippet file: a few "key = value" header lines
// ("group", "ctrlkey", "insertatcursor", "autocompletename"; "%" starts a comment line), where
// a key with an empty value takes every following line as its value (the body).
//
// Created only by snippetWithPath (or init on a fresh object), never changed afterwards except
// for the tag the library gives it; may then be read from any thread.
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/BaseError.h"
#include "common/core/Encoding.h"
#include "common/core/String.h"

namespace zd {

class Snippet : public std::enable_shared_from_this<Snippet> {
public:
  // The snippet in the file, decoded in the encoding; null after a log line when the file
  // cannot be read or decoded, or holds no snippet.
  [[nodiscard]] static std::shared_ptr<Snippet> snippetWithPath(hxc::String const& path, hxc::PlatformEncoding encoding);
  // The snippet's name for a file: the last path component without its last extension (a
  // leading dot starts none), spaces and tabs trimmed.
  [[nodiscard]] static hxc::String nameForPath(hxc::String const& path);

  // Errors: "Snippet::init(): name is of zero length", "Snippet::init(): contents is of zero
  // length".
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::String const& name, hxc::String const& contents);

  [[nodiscard]] hxc::String name() const { return _name; }
  [[nodiscard]] hxc::String hotkey() const { return _hotkey; }
  [[nodiscard]] hxc::String groupName() const { return _groupName; }
  [[nodiscard]] hxc::String insert() const { return _insert; }
  [[nodiscard]] int64_t tag() const { return _tag; }
  void setTag(int64_t tag) { _tag = tag; }

private:
  hxc::String _name;
  hxc::String _hotkey;
  hxc::String _insert;
  hxc::String _groupName;
  hxc::String _autocompleteName;
  int64_t _tag = 0;
};

} // namespace zd
