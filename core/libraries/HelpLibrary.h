// zd::HelpArticle, zd::HelpTopic and zd::HelpLibrary: the help centre's articles, HTML files in
// topic folders under the resource folder "osx-help/articles", each indexed by an identifier:
// the marker zd_helpcentre_identifier(...) in its text, else one derived from its title.
//
// The shared library is built once under a once-flag by its first caller and never changes
// afterwards; it is used on the main thread.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "common/core/String.h"

namespace zd {

class HelpArticle : public std::enable_shared_from_this<HelpArticle> {
public:
  // Reads the file; false (after a log line) when it cannot be read.
  [[nodiscard]] bool safeInit(hxc::String const& path);

  [[nodiscard]] hxc::String identifier() const { return _identifier; }
  [[nodiscard]] hxc::String basePath() const { return _basePath; }
  [[nodiscard]] hxc::String title() const { return _title; }
  [[nodiscard]] hxc::String body() const { return _body; }

  // The identifier of a title without marker: lower-cased, spaces to "-", only a-z and "-" kept.
  [[nodiscard]] static hxc::String identifierForTitle(hxc::String const& title);

private:
  hxc::String _body;
  hxc::String _title;
  hxc::String _identifier;
  hxc::String _basePath;
};

class HelpTopic : public std::enable_shared_from_this<HelpTopic> {
public:
  void safeInit(hxc::String const& title, std::vector<std::shared_ptr<HelpArticle>> articles);
  [[nodiscard]] hxc::String title() const { return _title; }
  [[nodiscard]] std::vector<std::shared_ptr<HelpArticle>> articles() const { return _articles; }

private:
  hxc::String _title;
  std::vector<std::shared_ptr<HelpArticle>> _articles;
};

class HelpLibrary : public std::enable_shared_from_this<HelpLibrary> {
public:
  [[nodiscard]] static std::shared_ptr<HelpLibrary> sharedLibrary();
  // "articles" in the resource folder "osx-help"; empty when there is none.
  [[nodiscard]] static hxc::String helpCentreRootPath();

  // Loads every topic and article under the root.
  void safeInit(hxc::String const& root);

  [[nodiscard]] std::vector<std::shared_ptr<HelpTopic>> topics() const { return _topics; }
  [[nodiscard]] std::shared_ptr<HelpArticle> articleWithIdentifier(hxc::String const& identifier) const;

private:
  std::vector<std::shared_ptr<HelpTopic>> _topics;
  std::map<hxc::String, std::shared_ptr<HelpArticle>> _articlesByIdentifier;
};

} // namespace zd
