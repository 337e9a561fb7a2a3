/*
 * Reads a tree of HTML help pages, one folder level deep, into memory and makes them reachable by
 * topic and by identifier. HelpLibrary::safeInit walks the root's folders, has a HelpArticle load
 * itself from a page, and groups the successes into a HelpTopic named after the folder. The topic
 * list and the identifier map share ownership of the same article objects, so lookups touch no
 * disk once loading is done.
 */
#include "core/libraries/HelpLibrary.h"

#include <mutex>
#include <string>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/system/AppFolders.h"
#include "common/system/FileUtilities.h"

namespace zd {

namespace {

std::string extensionOf(std::string const& name) {
  std::size_t const dot = name.rfind('.');
  // A dot at position 0 marks a hidden file, not an extension: "index.html" gives "html", while
  // ".html" and "README" give the empty string.
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

std::string withoutExtension(std::string const& name) {
  std::size_t const dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace

hxc::String HelpArticle::identifierForTitle(hxc::String const& title) {
  std::string identifier;
  // Works byte by byte, so digits, punctuation and the bytes of accented letters drop out: "What's
  // New?" becomes "whats-new", "Chapter 2" becomes "chapter-", and "123" leaves nothing.
  for (char c : title.lowercase().getStdString()) {
    if (c == ' ') {
      c = '-';
    }
    if ((c >= 'a' && c <= 'z') || c == '-') {
      identifier += c;
    }
  }
  return hxc::String(identifier);
}

bool HelpArticle::safeInit(hxc::String const& path) {
  _title = hxc::String(withoutExtension(path.lastPathComponent().getStdString()));
  std::shared_ptr<hxc::Data> const data = hxc::readFromPath(path);
  if (!data) {
    // The listing named it a moment ago: the resources changed under us. Leave it out.
    hxc::cerr << "HelpArticle::safeInit: No file found at " << path << "\n" << std::flush;
    return false;
  }
  std::string const body(reinterpret_cast<char const*>(data->ptr()), data->size());
  _body = hxc::String(body);
  _basePath = path;
  std::string const marker = "zd_helpcentre_identifier(";
  std::size_t const start = body.find(marker);
  if (start != std::string::npos) {
    std::size_t const end = body.find(')', start + marker.size());
    if (end != std::string::npos) {
      // Takes the text between the parentheses unchanged. The marker has 25 characters, so with
      // its start at 100 and ")" at 130 this is the 5 characters from 125.
      _identifier = hxc::String(body.substr(start + marker.size(), end - start - marker.size()));
    }
  }
  // Still empty when the marker is absent, unclosed or has nothing between its parentheses.
  if (_identifier.length() == 0) {
    _identifier = identifierForTitle(_title);
  }
  return true;
}

void HelpTopic::safeInit(hxc::String const& title, std::vector<std::shared_ptr<HelpArticle>> articles) {
  _title = title;
  _articles = std::move(articles);
}

hxc::String HelpLibrary::helpCentreRootPath() {
  hxc::String const help = hxc::pathForResourceFolder("osx-help");
  // An empty path must stay empty, as safeInit takes that as "no help installed"; appending to it
  // would hide the case.
  return help.length() == 0 ? help : help.stringByAppendingPathComponent("articles");
}

std::shared_ptr<HelpLibrary> HelpLibrary::sharedLibrary() {
  static std::once_flag once;
  static std::shared_ptr<HelpLibrary> library;
  std::call_once(once, [] {
    library = std::make_shared<HelpLibrary>();
    library->safeInit(helpCentreRootPath());
  });
  return library;
}

void HelpLibrary::safeInit(hxc::String const& root) {
  if (root.length() == 0) {
    return;
  }
  for (hxc::String const& folder : hxc::contentsOfDirectoryAtPath(root).first) {
    std::string const folderName = folder.lastPathComponent().getStdString();
    if (folderName.empty() || folderName[0] == '.' || !hxc::folderExistsAtPath(folder)) {
      continue;
    }
    std::vector<std::shared_ptr<HelpArticle>> articles;
    for (hxc::String const& entry : hxc::contentsOfDirectoryAtPath(folder).first) {
      std::string const name = entry.lastPathComponent().getStdString();
      if (name.empty() || name[0] == '.' || !hxc::itemExistsAtPath(entry)) {
        continue;
      }
      std::string const extension = hxc::String(extensionOf(name)).lowercase().getStdString();
      if (extension != "html" && extension != "htm") {
        continue;
      }
      auto article = std::make_shared<HelpArticle>();
      if (!article->safeInit(entry)) {
        continue;
      }
      articles.push_back(article);
      if (article->identifier().length() != 0) {
        // On a duplicate identifier the later article replaces the earlier one here, though both
        // stay listed in their topics. An article with an empty identifier is reachable through
        // its topic alone.
        _articlesByIdentifier[article->identifier()] = article;
      }
    }
    if (!articles.empty()) {
      auto topic = std::make_shared<HelpTopic>();
      topic->safeInit(hxc::String(folderName), articles);
      _topics.push_back(topic);
    }
  }
}

std::shared_ptr<HelpArticle> HelpLibrary::articleWithIdentifier(hxc::String const& identifier) const {
  auto const found = _articlesByIdentifier.find(identifier);
  return found == _articlesByIdentifier.end() ? nullptr : found->second;
}

} // namespace zd
