// The loopback stand-ins of LoopbackWebService.h.
#include "tests/web/LoopbackWebService.h"

#include <openssl/sha.h>

#include <cstdio>
#include <thread>

namespace zdw::test {

namespace {

using hxc::test::LoopbackReply;

std::string decode(std::string const& text) {
  std::string decoded;
  for (size_t index = 0; index < text.size(); ++index) {
    char const byte = text[index];
    if (byte == '+') {
      decoded += ' ';
    } else if (byte == '%' && index + 2 < text.size()) {
      decoded += static_cast<char>(std::stoi(text.substr(index + 1, 2), nullptr, 16));
      index += 2;
    } else {
      decoded += byte;
    }
  }
  return decoded;
}

std::vector<std::pair<std::string, std::string>> queryPairs(RecordedRequest const& request) {
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t const mark = request.target.find('?');
  if (mark == std::string::npos) {
    return pairs;
  }
  std::string const query = request.target.substr(mark + 1);
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) {
      end = query.size();
    }
    std::string const pair = query.substr(start, end - start);
    size_t const equals = pair.find('=');
    if (!pair.empty()) {
      pairs.emplace_back(pair.substr(0, equals), equals == std::string::npos ? "" : decode(pair.substr(equals + 1)));
    }
    start = end + 1;
  }
  return pairs;
}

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

std::string errorBody(std::string const& type, std::string const& message) {
  return "{\"status\": \"error\", \"type\": " + jsonQuoted(type) + ", \"description\": \"\", \"message\": " +
         jsonQuoted(message) + "}";
}

std::string successBody(std::string const& data) {
  return "{\"status\": \"ok\", \"type\": \"\", \"description\": \"\", \"message\": \"\", \"data\": " + data + "}";
}

// Applies the knobs every answer shares; true when the answer is decided by them.
bool answerByKnobs(ServiceKnobs const& knobs, LoopbackReply& reply) {
  if (knobs.delay.count() > 0) {
    std::this_thread::sleep_for(knobs.delay);
  }
  if (knobs.dropConnections) {
    reply.drop = true;
    return true;
  }
  if (knobs.malformedReplies) {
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

std::string pathOf(RecordedRequest const& request) { return request.target.substr(0, request.target.find('?')); }

std::string sha512Hex(std::string const& bytes) {
  unsigned char digest[SHA512_DIGEST_LENGTH];
  SHA512(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(), digest);
  std::string hex;
  char pair[3];
  for (unsigned char const byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

LoopbackWebService::LoopbackWebService(hxc::test::TLSIdentity const& identity)
    : _server(std::make_unique<hxc::test::LoopbackHTTPServer>(
          [this](RecordedRequest const& request) { return _answer(request); }, identity)) {}

void LoopbackWebService::setKnobs(ServiceKnobs const& knobs) {
  std::lock_guard<std::mutex> lock(_mutex);
  _knobs = knobs;
}

LoopbackReply LoopbackWebService::_answer(RecordedRequest const& request) {
  ServiceKnobs knobs;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    knobs = _knobs;
  }
  LoopbackReply reply;
  if (answerByKnobs(knobs, reply)) {
    return reply;
  }
  if (!knobs.errorType.empty()) {
    return jsonReply(200, errorBody(knobs.errorType, knobs.errorMessage));
  }
  std::map<std::string, std::string> const query = queryOf(request);
  auto value = [&query](char const* name) {
    auto const found = query.find(name);
    return found == query.end() ? std::string() : found->second;
  };
  std::string const path = pathOf(request);
  std::string const user = "{\"id\": " + std::to_string(_account.id) + ", \"pub_id\": " + jsonQuoted(_account.pubId) +
                           ", \"username\": " + jsonQuoted(_account.username) + ", \"email\": " + jsonQuoted(_account.email) +
                           "}";
  std::string const plan =
      "{\"type\": \"free\", \"title\": \"Free\", \"cost_in_dollar_cents\": 0, \"quota\": 3}";
  std::string const sub = "{\"renews\": false}";
  if (path == "/api/3/signin") {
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
  bool const authenticated = value("session_key") == _account.sessionKey;
  if (path == "/api/3/signout" || path == "/api/3/account") {
    if (!authenticated) {
      return jsonReply(200, errorBody("bad_authentication", "The session has ended."));
    }
    std::string const objects =
        path == "/api/3/account" ? "\"user\": " + user + ", \"plan\": " + plan + ", \"sub\": " + sub : "";
    return jsonReply(200, successBody("{\"objects\": {" + objects + "}}"));
  }
  return jsonReply(200, successBody("{\"objects\": {}}"));
}

LoopbackAssetService::LoopbackAssetService()
    : _server(std::make_unique<hxc::test::LoopbackHTTPServer>(
          [this](RecordedRequest const& request) { return _answer(request); })) {}

void LoopbackAssetService::setKnobs(ServiceKnobs const& knobs) {
  std::lock_guard<std::mutex> lock(_mutex);
  _knobs = knobs;
}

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
      bytes = found->second;
    }
    if (knobs.corruptDownloads && !bytes.empty()) {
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
