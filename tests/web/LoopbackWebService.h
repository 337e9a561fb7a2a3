// Loopback stand-ins of the web service for the web client's tests and benchmarks, on
// 127.0.0.1 only:
//   LoopbackWebService   the API (HTTPS with a certificate made at test time): sign-in and
//                        sign-out, account replies, error replies by code, the project store
//                        (LoopbackProjectStore.h) with "index" and the mutation verbs, fault
//                        injection for mutation requests and an offline switch; any other verb
//                        answered with an empty success;
//   LoopbackAssetService the asset server (plain HTTP): uploads stored under the SHA-512 of
//                        their bytes, downloads by hash.
// Both run on LoopbackHTTPServer (one thread per connection, stopped and joined by the
// destructor) and have knobs for error replies, slow answers, dropped connections and
// malformed replies, which a test may change at any time.
#pragma once

#include <chrono>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/system/LoopbackHTTPServer.h"
#include "tests/web/LoopbackProjectStore.h"

namespace zdw::test {

using hxc::test::RecordedRequest;

// The one account the API stand-in knows.
struct ServiceAccount {
  std::string username = "ada";
  std::string email = "ada@example.org";
  std::string password = "correct horse";
  std::string pubId = "user_ada";
  int64_t id = 4711;
  std::string sessionKey = "sk-0123456789";
  int64_t sessionId = 0x100000002LL;
};

struct ServiceKnobs {
  std::string errorType;        // non-empty: every API reply is an error reply of this type
  std::string errorMessage = "Something went wrong.";
  int httpStatus = 200;         // another status answers with it and a JSON error body
  std::chrono::milliseconds delay{0}; // before each answer
  bool dropConnections = false; // close each connection without answering
  bool malformedReplies = false; // answer with text that is not JSON
  bool omitPlan = false;        // sign-in replies without "plan"
  bool omitSubscription = false; // sign-in replies without "sub"
  bool corruptDownloads = false; // asset downloads with one byte changed
  bool wrongUploadHash = false;  // upload replies naming another hash
};

// The query of a request target as name -> decoded value, and the names in their order.
[[nodiscard]] std::map<std::string, std::string> queryOf(RecordedRequest const& request);
[[nodiscard]] std::vector<std::string> queryNamesOf(RecordedRequest const& request);
// The path of a request target, without the query.
[[nodiscard]] std::string pathOf(RecordedRequest const& request);

class LoopbackWebService {
public:
  // Faults for the next mutation requests (POST, DELETE, PUT or MOVE of a project verb), taken
  // in the order they were injected.
  enum class Fault {
    DropAnswer,     // close the connection without applying or answering
    ApplyThenDrop,  // apply the change, then close without answering
    Refuse,         // an error reply ("refused"), nothing applied
    ServerError,    // HTTP 500, nothing applied
    OkWithoutEcho,  // apply, then answer "ok" without the mutation's echo
  };

  // Serves with the certificate and key of the identity.
  explicit LoopbackWebService(hxc::test::TLSIdentity const& identity);
  // Over TLS with the identity, or plain HTTP without one; accepting ends after the lifetime.
  LoopbackWebService(std::optional<hxc::test::TLSIdentity> const& identity, std::chrono::seconds lifetime);

  [[nodiscard]] bool started() const { return _server->started(); }
  // "https://127.0.0.1:<port>/" (or http without TLS), as the server table writes the web
  // service's base URL.
  [[nodiscard]] std::string baseURL() const { return _server->baseURL() + "/"; }
  [[nodiscard]] std::vector<RecordedRequest> requests() { return _server->requests(); }
  void setKnobs(ServiceKnobs const& knobs);
  [[nodiscard]] ServiceAccount const& account() const { return _account; }

  [[nodiscard]] LoopbackProjectStore& projectStore() { return _store; }
  void injectFault(Fault fault, int count = 1);
  // Offline: every connection is closed at once, nothing is read or applied.
  void setOffline(bool offline);
  // Called on the connection's thread after a change was applied, before the answer goes out
  // (a test may kill its client there).
  void setAfterApply(std::function<void(std::string const& verb)> hook);
  // Called on the connection's thread once a project list ("index") has been read from the store,
  // before it goes out (a test may hold a list back while the store changes).
  void setBeforeIndexAnswer(std::function<void()> hook);
  // How many mutation requests arrived (repeats and faults included).
  [[nodiscard]] int64_t mutationRequestCount();
  // The most mutation requests that were being answered at one time (the knobs' delay included).
  [[nodiscard]] int64_t mostMutationRequestsAtOnce();

private:
  hxc::test::LoopbackReply _answer(RecordedRequest const& request);
  hxc::test::LoopbackReply _answerMutation(RecordedRequest const& request, std::string const& verb,
                                           std::map<std::string, std::string> const& parameters);

  ServiceAccount const _account;
  LoopbackProjectStore _store;
  std::mutex _mutex;
  ServiceKnobs _knobs; // guarded by _mutex
  std::vector<Fault> _faults; // guarded by _mutex
  bool _offline = false;      // guarded by _mutex
  std::function<void(std::string const&)> _afterApply; // guarded by _mutex
  std::function<void()> _beforeIndexAnswer;            // guarded by _mutex
  int64_t _mutationRequests = 0;                        // guarded by _mutex
  int64_t _mutationsBeingAnswered = 0;                  // guarded by _mutex
  int64_t _mostMutationsAtOnce = 0;                     // guarded by _mutex
  std::unique_ptr<hxc::test::LoopbackHTTPServer> _server;
};

class LoopbackAssetService {
public:
  explicit LoopbackAssetService(std::chrono::seconds lifetime = std::chrono::minutes(5));

  [[nodiscard]] bool started() const { return _server->started(); }
  // "http://127.0.0.1:<port>", as the server table writes the asset server's URL.
  [[nodiscard]] std::string baseURL() const { return _server->baseURL(); }
  [[nodiscard]] std::vector<RecordedRequest> requests() { return _server->requests(); }
  void setKnobs(ServiceKnobs const& knobs);
  // Stores bytes under their hash, as an earlier upload would have.
  std::string store(std::string const& bytes);
  [[nodiscard]] size_t storedCount();

private:
  hxc::test::LoopbackReply _answer(RecordedRequest const& request);

  std::mutex _mutex;
  ServiceKnobs _knobs;                          // guarded by _mutex
  std::map<std::string, std::string> _assets;   // guarded by _mutex
  std::unique_ptr<hxc::test::LoopbackHTTPServer> _server;
};

// The SHA-512 of the bytes in lower-case hexadecimal.
[[nodiscard]] std::string sha512Hex(std::string const& bytes);

} // namespace zdw::test
