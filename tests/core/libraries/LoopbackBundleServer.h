// A bundle server for the bundle manager's tests, on 127.0.0.1 over the loopback HTTP server:
// a small texmf tree is packed into bundles (one index and its content blobs each), and
// "GET /blob/<hashes>" answers with the bundle stream of the blobs it holds among them. A fault
// can be set to spoil the answers (status 500, a truncated body, a bad header, a missing final
// line feed, an extra blob nobody asked for).
//
// Owns its scratch folder and server; the server stops with the object (and by itself after
// its own limits). The fault may be changed from any thread.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/system/LoopbackHTTPServer.h"
#include "tests/core/CoreTestSupport.h"

namespace hxc {
class FSBlobDB;
}

namespace zd::test {

class LoopbackBundleServer {
public:
  enum class Fault { None, Status500, Truncated, BadHeader, NoFinalLineFeed, ExtraBlob };

  struct Bundle {
    std::string identifier;
    std::string indexHash;
    std::vector<std::string> packedPaths; // below the packfile root, e.g. "tex/alpha.sty"
  };

  // Each bundle gets the files named (relative to a texmf root, e.g. "tex/latex/alpha/alpha.sty"),
  // all with the given contents.
  explicit LoopbackBundleServer(std::map<std::string, std::map<std::string, std::string>> const& bundles);
  // Serves the blobs already filed in the blob store at this folder (the hxt-bundles tool's
  // server/Blobs); bundle() and bundleListText() know no bundles then.
  explicit LoopbackBundleServer(std::string const& blobFolder);

  [[nodiscard]] bool started() const { return _server && _server->started(); }
  [[nodiscard]] std::string baseURL() const { return _server->baseURL(); }
  // The folder of the blob store it serves (a bundle server's "Blobs").
  [[nodiscard]] std::string blobFolder() const { return _scratch.path("server-blobs"); }
  [[nodiscard]] Bundle const& bundle(std::string const& identifier) const { return _bundles.at(identifier); }
  // The bundle list file for these bundles: "base" not optional, the others optional.
  [[nodiscard]] std::string bundleListText() const;
  [[nodiscard]] std::vector<hxc::test::RecordedRequest> requests() { return _server->requests(); }
  // The stream answering a request for these concatenated hashes.
  [[nodiscard]] std::string streamFor(std::string const& concatenatedHashes) const;

  std::atomic<Fault> fault{Fault::None};

private:
  [[nodiscard]] hxc::test::LoopbackReply _answer(hxc::test::RecordedRequest const& request) const;

  ScratchFolder _scratch;
  std::shared_ptr<hxc::FSBlobDB> _store;
  std::map<std::string, Bundle> _bundles;
  std::unique_ptr<hxc::test::LoopbackHTTPServer> _server;
};

// One record of a bundle stream.
[[nodiscard]] std::string bundleRecord(std::string const& bytes);

} // namespace zd::test
