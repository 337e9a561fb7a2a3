/*
 * Packs small file trees into a blob store in a scratch folder and serves the blobs by hash over
 * loopback HTTP. The first constructor builds an index per bundle and files it beside the content
 * blobs, while the second opens a store that is already filled. Both start the HTTP server as
 * their last step, so a failure on the way leaves it null and started() reports false. Each
 * request goes through _answer, which has streamFor join the records of the blobs found and then
 * spoils the result as the current fault asks.
 */
#include "tests/core/libraries/LoopbackBundleServer.h"

#include <cstdio>
#include <set>

#include "common/core/Data.h"
#include "common/system/FSBlobDB.h"
#include "common/system/FileUtilities.h"
#include "tex/files/PackTreeBuilder.h"

namespace zd::test {

// A record is the size as nine zero-padded decimal digits and a line feed, then the bytes, then
// one more line feed. "abc" becomes "000000003\nabc\n", 14 bytes in all.
std::string bundleRecord(std::string const& bytes) {
  char header[16];
  std::snprintf(header, sizeof header, "%09zu\n", bytes.size());
  return header + bytes + "\n";
}

LoopbackBundleServer::LoopbackBundleServer(std::map<std::string, std::map<std::string, std::string>> const& bundles) {
  _store = std::make_shared<hxc::FSBlobDB>();
  // A true result from these calls means failure. A constructor can't return that, so callers must
  // check started() before using baseURL(), which dereferences the server.
  if (_store->init(_scratch.path("server-blobs"))) {
    return;
  }
  for (auto const& [identifier, files] : bundles) {
    std::string const texmf = _scratch.path(identifier + "/texmf");
    hxt::PackTreeBuilder builder;
    for (auto const& [path, contents] : files) {
      writeFile(texmf + "/" + path, contents);
    }
    if (builder.safeInit(texmf)) {
      return;
    }
    for (auto const& [path, contents] : files) {
      if (builder.addItem(path)) {
        return;
      }
    }
    hxt::PackTreeBuilder::Summary summary;
    std::string const indexPath = _scratch.path(identifier + "/index.db");
    if (builder.build(indexPath, *_store, summary)) {
      return;
    }
    std::set<hxc::String> stored;
    // The index goes into the same store as the contents, so it too is served through /blob/.
    _store->insertBlobs({hxc::readFromPath(indexPath)}, stored);
    Bundle bundle{identifier, summary.indexHash, {}};
    for (auto const& entry : builder.entries()) {
      bundle.packedPaths.push_back(entry.packedPath.getStdString());
    }
    _bundles[identifier] = bundle;
  }
  // The handler captures this and runs for as long as the server does. _server is declared last in
  // the class, so it is destroyed before the store and the scratch folder that the handler reads.
  _server = std::make_unique<hxc::test::LoopbackHTTPServer>(
      [this](hxc::test::RecordedRequest const& request) { return _answer(request); });
}

LoopbackBundleServer::LoopbackBundleServer(std::string const& blobFolder) {
  _store = std::make_shared<hxc::FSBlobDB>();
  if (_store->init(blobFolder)) {
    return;
  }
  _server = std::make_unique<hxc::test::LoopbackHTTPServer>(
      [this](hxc::test::RecordedRequest const& request) { return _answer(request); });
}

std::string LoopbackBundleServer::bundleListText() const {
  std::string text = std::string(40, '0') + "\n";
  // The map iterates in identifier order, so the list doesn't depend on the order in which bundles
  // were given.
  for (auto const& [identifier, bundle] : _bundles) {
    text += identifier + "\n" + identifier + " files\nThe " + identifier + " bundle\n" + bundle.indexHash + "\n" +
            (identifier == "base" ? "0" : "1") + "\n1000\n\n";
  }
  return text;
}

std::string LoopbackBundleServer::streamFor(std::string const& hashes) const {
  std::string stream;
  // Hashes are 40 characters each with no separator. A tail shorter than that is ignored: 100
  // characters give two lookups. An unknown hash adds nothing, so the stream can hold fewer
  // records than were asked for.
  for (std::size_t at = 0; at + 40 <= hashes.size(); at += 40) {
    if (auto blob = _store->getBlob(hashes.substr(at, 40))) {
      stream += bundleRecord(std::string(reinterpret_cast<char const*>(blob->ptr()), blob->size()));
    }
  }
  return stream;
}

hxc::test::LoopbackReply LoopbackBundleServer::_answer(hxc::test::RecordedRequest const& request) const {
  hxc::test::LoopbackReply reply;
  std::string const prefix = "/blob/";
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  if (request.target.rfind(prefix, 0) != 0) {
    reply.status = 404;
    reply.reason = "Not Found";
    return reply;
  }
  std::string body = streamFor(request.target.substr(prefix.size()));
  switch (fault.load()) {
  case Fault::None:
    break;
  case Fault::Status500:
    reply.status = 500;
    reply.reason = "Internal Server Error";
    break;
  case Fault::Truncated:
    // Twelve bytes reach beyond the closing line feed into the last record or records. The check
    // keeps the unsigned subtraction from wrapping on a short body.
    body.resize(body.size() > 12 ? body.size() - 12 : 0);
    break;
  case Fault::BadHeader:
    // The size field has the right width but contains a letter, and the good records stay in front
    // of it.
    body += "00000x003\nabc\n";
    break;
  case Fault::NoFinalLineFeed:
    // pop_back needs a non-empty body, so a request under this fault must name at least one blob
    // in the store.
    body.pop_back();
    break;
  case Fault::ExtraBlob:
    // The record is well formed; only its content was not requested.
    body += bundleRecord("nobody asked for this");
    break;
  }
  reply.body = body;
  return reply;
}

} // namespace zd::test
