// The loopback stand-ins of LoopbackWebService.h.
#include "tests/web/LoopbackWebService.h"

#include <openssl/sha.h>

#include "common/core/JSONObject.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace zdw::test {

namespace {

using hxc::test::LoopbackReply;

// Answers requests from prepared state: a server thread hands each recorded request to an _answer
// method, which copies the knobs under the mutex, lets them settle the reply if they apply, and
// otherwise routes by path. A project change goes on to _answerMutation, which takes one queued
// fault, applies the change to the project store and builds the echo. The text helpers above the
// classes take queries apart and put JSON replies together. The mutex is held for short reads and
// updates of shared state and is free during delays, hooks and project store calls, so a hook may
// itself call the setters.
std::string decode(std::string const& text) {
  std::string decoded;
  for (size_t index = 0; index < text.size(); ++index) {
    char const byte = text[index];
    if (byte == '+') {
      decoded += ' ';
    } else if (byte == '%' && index + 2 < text.size()) {
      // Turns two hexadecimal digits into one byte: "%2F" gives 0x2F, which is '/'. The index then
      // skips both digits, and the loop's own step skips the percent sign.
      decoded += static_cast<char>(std::stoi(text.substr(index + 1, 2), nullptr, 16));
      index += 2;
    } else {
      decoded += byte;
    }
  }
  return decoded;
}

// Splits the query at '&' and keeps order and repeats, which a map would lose. Names are kept as
// sent; the values are decoded. "/p?a=1&&b" gives (a, 1) and (b, empty), as the empty piece
// between the two '&' is skipped.
std::vector<std::pair<std::string, std::string>> queryPairs(RecordedRequest const& request) {
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t const mark = request.target.find('?');
  if (mark == std::string::npos) {
    return pairs;
  }
  std::string const query = request.target.substr(mark + 1);
  size_t start = 0;
  // The last piece sets end to the size, so start becomes size + 1 and the loop stops. With "<" in
  // place of "<=" the result would be the same, as an empty last piece adds no pair.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) {
      end = query.size();
    }
    std::string const pair = query.substr(start, end - start);
    size_t const equals = pair.find('=');
    if (!pair.empty()) {
      // Only the first '=' separates, so "k=a=b" gives the value "a=b". The value is cut out
      // before decoding, so an encoded '&' or '=' cannot split it.
      pairs.emplace_back(pair.substr(0, equals), equals == std::string::npos ? "" : decode(pair.substr(equals + 1)));
    }
    start = end + 1;
  }
  return pairs;
}

// Adds the outer quotes and escapes the quote and the backslash; other bytes pass through
// unchanged. The three bytes a"b become six: two outer quotes, a, a backslash, the quote and b.
std::string jsonQuoted(std::string const& text) {
  std::string json = "\"";
  for (char const byte : text) {
    if (byte == '"' || byte == '\\') {
      json += '\\';
    }
    json += byte;
  }
  return json + "\"";
}

LoopbackReply jsonReply(int status, std::string const& body) {
  LoopbackReply reply;
  reply.status = status;
  reply.reason = status == 200 ? "OK" : "Error";
  reply.headers = {{"Content-Type", "application/json"}};
  reply.body = body;
  return reply;
}

// The failure is told by "status" in the body, not by the HTTP status: most callers send this with
// HTTP 200.
std::string errorBody(std::string const& type, std::string const& message) {
  return "{\"status\": \"error\", \"type\": " + jsonQuoted(type) + ", \"description\": \"\", \"message\": " +
         jsonQuoted(message) + "}";
}

// The data is inserted without quoting, so it must already be complete JSON text.
std::string successBody(std::string const& data) {
  return "{\"status\": \"ok\", \"type\": \"\", \"description\": \"\", \"message\": \"\", \"data\": " + data + "}";
}

// Applies the knobs every answer shares; true when the answer is decided by them.
bool answerByKnobs(ServiceKnobs const& knobs, LoopbackReply& reply) {
  // The wait comes first, so it also holds back dropped, malformed and failing answers. Callers
  // pass their own copy of the knobs and hold no lock here, so other connections go on during the
  // sleep.
  if (knobs.delay.count() > 0) {
    std::this_thread::sleep_for(knobs.delay);
  }
  if (knobs.dropConnections) {
    reply.drop = true;
    return true;
  }
  if (knobs.malformedReplies) {
    // The text breaks off inside an object while the status is 200, so a client can notice the
    // failure only when it parses the body.
    reply = jsonReply(200, "{\"status\": \"ok\", \"data\": {\"session_key\": ");
    return true;
  }
  if (knobs.httpStatus != 200) {
    reply = jsonReply(knobs.httpStatus, errorBody("bad_request", "The request was refused."));
    return true;
  }
  return false;
}

} // namespace

std::map<std::string, std::string> queryOf(RecordedRequest const& request) {
  std::map<std::string, std::string> values;
  for (auto const& [name, value] : queryPairs(request)) {
    // emplace leaves an existing entry alone, so the first value of a repeated name wins:
    // "a=1&a=2" gives a = 1.
    values.emplace(name, value);
  }
  return values;
}

std::vector<std::string> queryNamesOf(RecordedRequest const& request) {
  std::vector<std::string> names;
  for (auto const& pair : queryPairs(request)) {
    names.push_back(pair.first);
  }
  return names;
}

// Without a '?' find returns npos, and substr then takes the whole target.
std::string pathOf(RecordedRequest const& request) { return request.target.substr(0, request.target.find('?')); }

std::string sha512Hex(std::string const& bytes) {
  unsigned char digest[SHA512_DIGEST_LENGTH];
  SHA512(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(), digest);
  std::string hex;
  // Two hexadecimal digits and the terminating zero that snprintf writes. The 64 bytes of the
  // digest make 128 characters.
  char pair[3];
  for (unsigned char const byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

LoopbackWebService::LoopbackWebService(hxc::test::TLSIdentity const& identity)
    : LoopbackWebService(std::optional<hxc::test::TLSIdentity>(identity), std::chrono::minutes(5)) {}

// The store gets its owner from a default ServiceAccount, whose values equal those of _account.
// The handler captures this and uses the mutex, knobs and store, so _server must stay the last
// member declared: it is then built after them and destroyed, with its threads joined, before
// them.
LoopbackWebService::LoopbackWebService(std::optional<hxc::test::TLSIdentity> const& identity,
                                       std::chrono::seconds lifetime)
    : _store(ServiceAccount().pubId, ServiceAccount().id), _server(std::make_unique<hxc::test::LoopbackHTTPServer>(
          [this](RecordedRequest const& request) { return _answer(request); }, identity, lifetime)) {}

// Replaces all knobs together. A request that has already taken its copy finishes with the old
// ones.
void LoopbackWebService::setKnobs(ServiceKnobs const& knobs) {
  std::lock_guard<std::mutex> lock(_mutex);
  _knobs = knobs;
}

// Appends the fault count times; a count of zero or less adds nothing. Refuse twice and then
// DropAnswer once fails the next three mutation requests in that order.
void LoopbackWebService::injectFault(Fault fault, int count) {
  std::lock_guard<std::mutex> lock(_mutex);
  for (int index = 0; index < count; ++index) {
    _faults.push_back(fault);
  }
}

// Offline requests end before _answerMutation, so they use up no injected fault and do not raise
// mutationRequestCount().
void LoopbackWebService::setOffline(bool offline) {
  std::lock_guard<std::mutex> lock(_mutex);
  _offline = offline;
}

void LoopbackWebService::setAfterApply(std::function<void(std::string const& verb)> hook) {
  std::lock_guard<std::mutex> lock(_mutex);
  _afterApply = std::move(hook);
}

void LoopbackWebService::setBeforeIndexAnswer(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(_mutex);
  _beforeIndexAnswer = std::move(hook);
}

// Counts on entry to _answerMutation, so requests settled earlier by the knobs, the offline switch
// or a wrong session key are not in it.
int64_t LoopbackWebService::mutationRequestCount() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _mutationRequests;
}

// A high-water mark: it rises with overlapping requests and is not lowered when they finish.
int64_t LoopbackWebService::mostMutationRequestsAtOnce() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _mostMutationsAtOnce;
}

// The faults that must leave the store alone return before apply(); the other two act on its
// outcome afterwards.
LoopbackReply LoopbackWebService::_answerMutation(RecordedRequest const& request, std::string const& verb,
                                                  std::map<std::string, std::string> const& parameters) {
  std::optional<Fault> fault;
  std::function<void(std::string const&)> hook;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    ++_mutationRequests;
    if (!_faults.empty()) {
      // One fault is used up by one request, even if the store then turns the change down.
      fault = _faults.front();
      _faults.erase(_faults.begin());
    }
    // Copied under the lock and called later without it, so the hook may block or call the
    // service's setters without a deadlock.
    hook = _afterApply;
  }
  LoopbackReply reply;
  // An empty optional equals no Fault value, so a request without a fault passes all these
  // comparisons.
  if (fault == Fault::DropAnswer) {
    reply.drop = true;
    return reply;
  }
  if (fault == Fault::Refuse) {
    return jsonReply(200, errorBody("refused", "The change was refused."));
  }
  if (fault == Fault::ServerError) {
    return jsonReply(500, errorBody("server_error", "Internal error."));
  }
  auto const outcome = _store.apply(request.method, verb, parameters);
  if (outcome.applied && hook) {
    hook(verb);
  }
  // Tested before the outcome, so the connection is dropped even when the store turned the change
  // down.
  if (fault == Fault::ApplyThenDrop) {
    reply.drop = true;
    return reply;
  }
  if (!outcome.ok) {
    return jsonReply(200, errorBody(outcome.errorType, outcome.errorMessage));
  }
  // Read after apply(), so the list already contains this change.
  std::string const objects = "{\"projects\": " + _store.projectsJSON() + "}";
  if (fault == Fault::OkWithoutEcho) {
    return jsonReply(200, successBody("{\"objects\": " + objects + "}"));
  }
  return jsonReply(200, successBody("{\"mutation\": " + outcome.echo + ", \"objects\": " + objects + "}"));
}

LoopbackReply LoopbackWebService::_answer(RecordedRequest const& request) {
  // Mutation requests are counted while they are answered, the knobs' delay included.
  std::string const requested = pathOf(request);
  bool const mutating = requested == "/api/3/projects" || requested == "/api/3/folders" ||
                        requested == "/api/3/files" || requested == "/api/3/collaborations";
  // Takes the request off the count on every return path. Its destructor locks the mutex, which is
  // not recursive, so it must be declared outside the locked block below: on the offline return
  // the inner lock is released first and this runs after it.
  struct BeingAnswered {
    LoopbackWebService* service;
    bool counted;
    ~BeingAnswered() {
      if (counted) {
        std::lock_guard<std::mutex> lock(service->_mutex);
        --service->_mutationsBeingAnswered;
      }
    }
  } const beingAnswered{this, mutating};
  ServiceKnobs knobs;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (mutating) {
      // The count is raised before it is compared: with one request under way, a second makes it 2
      // and the maximum becomes at least 2.
      _mostMutationsAtOnce = std::max(_mostMutationsAtOnce, ++_mutationsBeingAnswered);
    }
    knobs = _knobs;
    if (_offline) {
      LoopbackReply dropped;
      dropped.drop = true;
      return dropped;
    }
  }
  LoopbackReply reply;
  if (answerByKnobs(knobs, reply)) {
    return reply;
  }
  // Comes before routing, so it also applies to sign-in and to verbs that are not known.
  if (!knobs.errorType.empty()) {
    return jsonReply(200, errorBody(knobs.errorType, knobs.errorMessage));
  }
  std::map<std::string, std::string> const query = queryOf(request);
  // A missing parameter reads as an empty string, so the checks below treat absent and empty
  // alike.
  auto value = [&query](char const* name) {
    auto const found = query.find(name);
    return found == query.end() ? std::string() : found->second;
  };
  std::string const path = pathOf(request);
  std::string const user =
      "{\"id\": " + std::to_string(_account.id) + ", \"date_created\": 1514764800, \"pub_id\": " +
      jsonQuoted(_account.pubId) + ", \"username\": " + jsonQuoted(_account.username) +
      ", \"email\": " + jsonQuoted(_account.email) +
      ", \"title\": \"\", \"firstname\": \"Test\", \"lastname\": \"User\", \"institution\": \"\", "
      "\"location\": \"\", \"position\": \"\", \"url\": \"\", \"title_is_public\": false, "
      "\"name_is_public\": true, \"institution_is_public\": false, \"location_is_public\": false, "
      "\"position_is_public\": false, \"url_is_public\": false, \"receives_osx_betas\": false, "
      "\"receives_ios_betas\": false}";
  std::string const plan = "{\"type\": \"free\", \"title\": \"Free\", \"cost_in_dollar_cents\": 0, "
                           "\"quota\": {\"private_projects\": 3, \"collaborators\": 2, \"valid_from\": 0, "
                           "\"valid_to\": 0}}";
  std::string const sub =
      "{\"id\": 1, \"holder\": " + std::to_string(_account.id) +
      ", \"plan\": \"free\", \"card_expiry_month\": 0, \"card_expiry_year\": 0, \"start_date\": 0, "
      "\"earliest_cancellation_date\": 0, \"next_payment_date\": 0, \"card_brand\": \"\", "
      "\"card_last_four_digits\": \"\", \"card_owner_name\": \"\"}";
  if (path == "/api/3/signin") {
    // Either the user name or the email is enough; the password must match as well.
    bool const named = value("username") == _account.username || value("email") == _account.email;
    if (!named || value("password") != _account.password) {
      return jsonReply(200, errorBody("bad_authentication", "The user name or password is wrong."));
    }
    std::string objects = "\"user\": " + user;
    if (!knobs.omitPlan) {
      objects += ", \"plan\": " + plan;
    }
    if (!knobs.omitSubscription) {
      objects += ", \"sub\": " + sub;
    }
    return jsonReply(200, successBody("{\"session_id\": " + std::to_string(_account.sessionId) +
                                      ", \"session_key\": " + jsonQuoted(_account.sessionKey) + ", \"objects\": {" +
                                      objects + "}}"));
  }
  // The key is read from the query alone, not from the body. It is a fixed value, so a test may
  // use it without signing in, and signing out does not change it.
  bool const authenticated = value("session_key") == _account.sessionKey;
  if (path == "/api/3/signout" || path == "/api/3/account") {
    if (!authenticated) {
      return jsonReply(200, errorBody("bad_authentication", "The session has ended."));
    }
    std::string const objects =
        path == "/api/3/account" ? "\"user\": " + user + ", \"plan\": " + plan + ", \"sub\": " + sub : "";
    return jsonReply(200, successBody("{\"objects\": {" + objects + "}}"));
  }
  std::string const api = "/api/3/";
  // A path outside the prefix gives an empty verb and ends at the empty success at the bottom.
  std::string const verb = path.starts_with(api) ? path.substr(api.size()) : std::string();
  if (verb == "index" || verb == "projects" || verb == "folders" || verb == "files" || verb == "collaborations") {
    if (!authenticated) {
      return jsonReply(200, errorBody("bad_authentication", "The session has ended."));
    }
    if (verb == "index") {
      // The list is fixed before the hook runs, so changes the hook makes or waits for do not
      // appear in this reply.
      LoopbackReply reply = jsonReply(200, successBody("{\"objects\": {\"projects\": " + _store.projectsJSON() + "}}"));
      std::function<void()> hook;
      {
        std::lock_guard<std::mutex> lock(_mutex);
        hook = _beforeIndexAnswer;
      }
      if (hook) {
        hook();
      }
      return reply;
    }
    // Starts from the query and lets the body's members replace entries of the same name. An empty
    // body, or one that is not a dictionary, leaves the query's values as they are.
    std::map<std::string, std::string> parameters = query;
    if (auto body = request.body.empty() ? nullptr : hxc::parseJSONObjectFromString(hxc::String(request.body));
        body && body->type() == hxc::JSONObject::Type::Dictionary) {
      for (auto const& [name, value] : std::static_pointer_cast<hxc::JSONDictionary>(body)->members) {
        std::string text;
        switch (value->type()) {
        case hxc::JSONObject::Type::String:
          text = std::static_pointer_cast<hxc::JSONString>(value)->value.getStdString();
          break;
        case hxc::JSONObject::Type::Number: {
          auto const number = std::static_pointer_cast<hxc::JSONNumber>(value);
          // Integers keep their plain form, 5 as "5", while std::to_string writes other numbers
          // with six decimals, 1.5 as "1.500000".
          text = number->numberType == hxc::JSONNumber::NumberType::Integer ? std::to_string(number->integerValue)
                                                                          : std::to_string(number->doubleValue);
          break;
        }
        case hxc::JSONObject::Type::Boolean:
          text = std::static_pointer_cast<hxc::JSONBoolean>(value)->value ? "true" : "false";
          break;
        default:
          // Other JSON types leave the text empty, but the name is still entered below.
          break;
        }
        parameters[name.getStdString()] = text;
      }
    }
    return _answerMutation(request, verb, parameters);
  }
  return jsonReply(200, successBody("{\"objects\": {}}"));
}

LoopbackAssetService::LoopbackAssetService(std::chrono::seconds lifetime)
    : _server(std::make_unique<hxc::test::LoopbackHTTPServer>(
          [this](RecordedRequest const& request) { return _answer(request); }, std::nullopt, lifetime)) {}

void LoopbackAssetService::setKnobs(ServiceKnobs const& knobs) {
  std::lock_guard<std::mutex> lock(_mutex);
  _knobs = knobs;
}

// The hash is the key, so storing the same bytes twice keeps one entry. It locks the mutex itself
// and must be called without it held.
std::string LoopbackAssetService::store(std::string const& bytes) {
  std::string const hash = sha512Hex(bytes);
  std::lock_guard<std::mutex> lock(_mutex);
  _assets[hash] = bytes;
  return hash;
}

size_t LoopbackAssetService::storedCount() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _assets.size();
}

LoopbackReply LoopbackAssetService::_answer(RecordedRequest const& request) {
  ServiceKnobs knobs;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    knobs = _knobs;
  }
  LoopbackReply reply;
  if (answerByKnobs(knobs, reply)) {
    return reply;
  }
  std::string const path = pathOf(request);
  std::string const filePrefix = "/api/v1/file/";
  if (request.method == "POST" && path == "/api/v1/file") {
    std::string hash = store(request.body);
    if (knobs.wrongUploadHash) {
      // Only the reply is wrong; the bytes stay stored under their true hash.
      hash = sha512Hex(request.body + "?");
    }
    return jsonReply(200, "{\"status\": \"ok\", \"hash\": " + jsonQuoted(hash) + "}");
  }
  if (request.method == "GET" && path.starts_with(filePrefix)) {
    std::string bytes;
    {
      std::lock_guard<std::mutex> lock(_mutex);
      auto const found = _assets.find(path.substr(filePrefix.size()));
      if (found == _assets.end()) {
        return jsonReply(404, "{\"status\": \"notfound\", \"error\": \"No such asset\"}");
      }
      // Copied under the lock, so the change below touches this reply and not the stored asset.
      bytes = found->second;
    }
    if (knobs.corruptDownloads && !bytes.empty()) {
      // Flips one bit of the middle byte and keeps the length: of five bytes, index 2 changes, for
      // example 'A' (0x41) to 'a' (0x61). Only a check of the content can notice it.
      bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
    }
    reply.status = 200;
    reply.headers = {{"Content-Type", "application/octet-stream"}};
    reply.body = bytes;
    return reply;
  }
  return jsonReply(400, "{\"status\": \"error\", \"error\": \"Unknown request\"}");
}

} // namespace zdw::test
