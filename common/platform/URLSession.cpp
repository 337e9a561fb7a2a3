// The URL session stand-in of URLSession.h over libcurl's easy interface: one easy handle per
// exchange, performed on the session's delegate queue.
//
// libcurl is initialised once per process and never cleaned up (other threads may still be in
// an exchange when the process ends). Handles are used on one thread only, with signals off
// (CURLOPT_NOSIGNAL), as the library asks of threaded programs.
#include "common/platform/URLSession.h"

#include <curl/curl.h>
#include <signal.h>
#include <time.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "common/core/Data.h"
#include "common/core/Encoding.h"
#include "common/platform/Dispatch.h"

namespace hxc {

namespace {

constexpr double kDefaultTimeout = 60.0;
// Far beyond any useful time-out, small enough for curl's long arguments.
constexpr double kLongestTimeout = 1.0e6;
constexpr long kMaximumRedirects = 10;

// Runs at the start of each exchange that passes the checks in _perform. The once_flag matters
// because delegate queues of separate sessions may arrive here at the same time; the later ones
// wait until the first has finished the initialisation.
void initialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A write of the TLS layer to a socket the server has closed raises SIGPIPE on the writing
// thread, which by default ends the process. The signal is blocked on this thread while the
// exchange runs and a SIGPIPE raised meanwhile is consumed before the mask is restored, so
// the process's own disposition is never changed.
class SigpipeGuard {
public:
  SigpipeGuard() {
    sigemptyset(&_pipe);
    sigaddset(&_pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &_pipe, &_previous);
    // Taken after the signal is blocked. A SIGPIPE already pending here was not caused by the
    // exchange, so the destructor must leave it for whoever it was meant for.
    _wasPending = isPending();
  }
  ~SigpipeGuard() {
    // Consuming has to come before the mask is restored: unblocking with the signal still pending
    // would deliver it at once. The zero time-out makes sigtimedwait a poll, so it cannot hang if
    // the signal has gone in the meantime.
    if (!_wasPending && isPending()) {
      timespec const zero{0, 0};
      sigtimedwait(&_pipe, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &_previous, nullptr);
  }
  // A copy would consume the signal and restore the mask a second time, so the guard stays tied to
  // one scope.
  SigpipeGuard(SigpipeGuard const&) = delete;
  SigpipeGuard& operator=(SigpipeGuard const&) = delete;

private:
  bool isPending() const {
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  }

  sigset_t _pipe;
  sigset_t _previous;
  bool _wasPending = false;
};

// Owns the curl handle and the header list for one exchange, so that every return from _perform
// releases both. curl keeps only a pointer to the list, which must therefore live as long as the
// transfer. The handle is null when curl could not create one.
struct EasyHandle {
  CURL* handle = curl_easy_init();
  curl_slist* headers = nullptr;
  ~EasyHandle() {
    curl_slist_free_all(headers);
    if (handle != nullptr) {
      curl_easy_cleanup(handle);
    }
  }
};

// curl's write callback, called once per chunk received; context is the Data that _perform made
// for the body. Returning anything but the full total tells curl to stop. The catch is needed
// because an exception must not travel through curl's C frames.
size_t appendToBody(char* bytes, size_t size, size_t count, void* context) {
  size_t const total = size * count;
  try {
    static_cast<Data*>(context)->appendBytes(bytes, total);
  } catch (std::bad_alloc const&) {
    return 0; // ends the exchange with a write error instead of the process
  }
  return total;
}

// curl's progress callback; a non-zero result ends the transfer with CURLE_ABORTED_BY_CALLBACK,
// which describeFailure words as a cancellation. The context must be the address of a
// std::atomic<bool>, since the cast from void* is unchecked.
int abortWhenInvalidated(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<std::atomic<bool> const*>(context)->load() ? 1 : 0;
}

// The characters HTTP allows in a header name: ASCII digits, letters and the listed punctuation.
// Space, colon and everything beyond ASCII are refused.
bool isTokenCharacter(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
         String("!#$%&'*+-.^_`|~").findCharacter(c) >= 0;
}

// Looks for code points below 0x20 and for 0x7F, with tab and space decided by the caller. Header
// values pass (true, true), so "a b" is accepted but "a\r\nb" is not; URLs pass (false, false), so
// even "a b" is refused. Code points from 0x80 up are not counted as control characters.
bool hasControlCharacters(String const& text, bool allowTab, bool allowSpace) {
  bool found = false;
  text.iterateOverCodepoints(Range(0, text.length()), [&](uint64_t, char32_t c) {
    bool const control = c < 0x20 || c == 0x7F;
    if ((control && !(allowTab && c == U'\t')) || (c == U' ' && !allowSpace)) {
      found = true;
    }
    return !found;
  });
  return found;
}

// Header names compare without regard to ASCII case, as HTTP has them.
bool equalsIgnoringASCIICase(String const& a, String const& b) { return a.lowercase() == b.lowercase(); }

// For example, -1 gives 60 seconds, 0.5 stays 0.5, and infinity gives 1.0e6 seconds. That ceiling
// is 1.0e9 milliseconds, which still fits a 32-bit long.
double effectiveTimeout(double seconds) {
  if (!(seconds > 0.0)) { // also NaN
    return kDefaultTimeout;
  }
  return seconds < kLongestTimeout ? seconds : kLongestTimeout;
}

// Loopback traffic stays on the machine whatever proxy the environment names.
std::string noProxyList() {
  // Setting CURLOPT_NOPROXY replaces curl's own reading of these variables, so the user's list has
  // to be read here and passed on. An empty NO_PROXY counts as unset and lets no_proxy decide.
  char const* configured = std::getenv("NO_PROXY");
  if (configured == nullptr || *configured == '\0') {
    configured = std::getenv("no_proxy");
  }
  std::string list = configured != nullptr ? configured : "";
  if (list == "*") {
    return list;
  }
  if (!list.empty()) {
    list += ',';
  }
  return list + "localhost,127.0.0.1,::1";
}

// Builds a plain sentence followed by curl's number and details, such as "The request timed out.
// (curl error 28: ...)". The detail is the text of curl's error buffer; when it is null or empty,
// curl's generic text for the code is used instead. _perform also calls this without any transfer,
// with a null detail, for a URL it refuses itself.
String describeFailure(CURLcode code, char const* detail) {
  char const* lead = "The network exchange failed.";
  switch (code) {
  case CURLE_OPERATION_TIMEDOUT:
    lead = "The request timed out.";
    break;
  case CURLE_COULDNT_CONNECT:
    lead = "Could not connect to the server.";
    break;
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_RESOLVE_PROXY:
    lead = "A server with the specified host name could not be found.";
    break;
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CACERT_BADFILE:
  case CURLE_SSL_CONNECT_ERROR:
    lead = "A secure connection to the server could not be made.";
    break;
  case CURLE_UNSUPPORTED_PROTOCOL:
    lead = "The URL's scheme is not allowed (http or https; a redirect to https only).";
    break;
  case CURLE_URL_MALFORMAT:
    lead = "The URL cannot be parsed.";
    break;
  case CURLE_TOO_MANY_REDIRECTS:
    lead = "Too many redirects.";
    break;
  case CURLE_ABORTED_BY_CALLBACK:
    lead = "The exchange was cancelled.";
    break;
  default:
    break;
  }
  std::string text = lead;
  text += " (curl error " + std::to_string(static_cast<int>(code)) + ": ";
  text += (detail != nullptr && *detail != '\0') ? detail : curl_easy_strerror(code);
  text += ")";
  return String(text);
}

// Stops at the first field that cannot be sent; null means that all of them may go, which includes
// an empty list.
std::shared_ptr<BaseError<>> refuseHeaders(std::vector<std::pair<String, String>> const& fields) {
  for (auto const& [name, value] : fields) {
    if (!URLSession::isSendableHeaderField(name, value)) {
      return makeError("A header field holds characters that cannot be sent.");
    }
  }
  return nullptr;
}

// The caller owns the returned list; _perform stores it in EasyHandle, which frees it. Each line
// may be a temporary because curl_slist_append copies the text. ("Accept", "text/html") becomes
// "Accept: text/html", and ("X-Empty", "") becomes "X-Empty;".
curl_slist* headerList(std::vector<std::pair<String, String>> const& fields) {
  curl_slist* list = nullptr;
  bool expectGiven = false;
  for (auto const& [name, value] : fields) {
    expectGiven = expectGiven || equalsIgnoringASCIICase(name, String("Expect"));
    // "Name;" is curl's form of a field with an empty value ("Name:" would remove the field).
    std::string const line = name.getStdString() + (value.length() == 0 ? ";" : ": " + value.getStdString());
    list = curl_slist_append(list, line.c_str());
  }
  if (!expectGiven) {
    // The platform never waits for "100 Continue" before a large body; neither do we.
    list = curl_slist_append(list, "Expect:");
  }
  return list;
}

void setTransportOptions(CURL* handle, URLSessionConfiguration const& configuration, double timeout) {
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  // Narrower than the protocols for the first URL: an http URL may be fetched, but a redirect from
  // it to another http URL fails with CURLE_UNSUPPORTED_PROTOCOL.
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaximumRedirects);
  curl_easy_setopt(handle, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(handle, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // This value sets the lowest version accepted; newer ones may still be negotiated.
  curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (configuration.certificateAuthorityFile.length() > 0) {
    // curl copies string options, so the temporary std::string may die at the end of the
    // statement. The same holds for noProxy below.
    curl_easy_setopt(handle, CURLOPT_CAINFO, configuration.certificateAuthorityFile.getStdString().c_str());
    // Without this, a certificate directory built into curl could still be consulted, and the
    // given file would not be the only source of trust.
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  }
  std::string const noProxy = noProxyList();
  curl_easy_setopt(handle, CURLOPT_NOPROXY, noProxy.c_str());
  // The platform's time-out is an idle time: the connection must be made within it, and
  // afterwards no stretch of that length may pass without a byte moving.
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(timeout * 1000.0)));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::ceil(timeout)));
}

// Requests with a body use curl's POST machinery whatever the method, and the verb is then
// replaced: PUT with a body sets the POST options and overrides the name with "PUT". GET without a
// body needs no option, being curl's default. Method names are compared with regard to case.
void setMethodAndBody(CURL* handle, std::string const& method, std::shared_ptr<Data> const& body) {
  if (body) {
    static char const kNoBytes[1] = {0};
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    // curl does not copy these bytes, so the body must stay alive and unchanged until the transfer
    // ends; the queued task's request holds it. An empty body still needs a non-null pointer,
    // because with null curl would ask a read callback for the data.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS,
                     body->size() > 0 ? reinterpret_cast<char const*>(body->ptr()) : kNoBytes);
    if (method != "POST") {
      curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
  } else if (method != "GET") {
    // Without a body nothing announces one: no Content-Length goes out.
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
}

} // namespace

// The spelling of the name first added is kept: with "accept: a" present, adding "b" to "Accept"
// gives "accept: a,b". No space follows the comma.
void URLRequest::addValue(String const& value, String const& field) {
  for (auto& [name, existing] : headerFields) {
    if (equalsIgnoringASCIICase(name, field)) {
      existing.appendCharacter(U',');
      existing.appendString(value);
      return;
    }
  }
  headerFields.emplace_back(field, value);
}

// Must run before dataTask or failTask, which use the queue without checking that it exists.
void URLSession::safeInit(URLSessionConfiguration configuration) {
  _configuration = std::move(configuration);
  _delegateQueue = DispatchQueue::createSerial();
}

void URLSession::dataTask(URLRequest request, CompletionHandler completionHandler) {
  if (!completionHandler) {
    return;
  }
  // Requires that a shared pointer already owns the session. The request and handler are moved
  // into the task, so the caller may drop its own objects as soon as this returns.
  auto self = shared_from_this();
  _delegateQueue->async([self, request = std::move(request), handler = std::move(completionHandler)] {
    self->_perform(request, handler);
  });
}

void URLSession::failTask(std::shared_ptr<BaseError<>> error, CompletionHandler completionHandler) {
  if (!completionHandler) {
    return;
  }
  // Goes through the same serial queue as real exchanges, so the error arrives after the answers
  // of tasks queued earlier. The invalidated flag is not consulted: the given error is delivered
  // either way.
  auto self = shared_from_this();
  _delegateQueue->async([self, error = std::move(error), handler = std::move(completionHandler)] {
    handler(nullptr, nullptr, error);
  });
}

// Only sets a flag, which is never cleared, and does not wait. A running exchange sees it at
// curl's next progress callback, and a queued one at the start of _perform; both still call their
// handlers with an error.
void URLSession::invalidateAndCancel() { _invalidated.store(true); }

bool URLSession::isSendableHeaderField(String const& name, String const& value) {
  // The empty name needs its own test, because the loop below would visit nothing and leave token
  // true.
  if (name.length() == 0 || hasControlCharacters(value, true, true)) {
    return false;
  }
  bool token = true;
  name.iterateOverCodepoints(Range(0, name.length()), [&](uint64_t, char32_t c) {
    // Holds the verdict on the latest character only, so the walk has to stop at the first bad
    // one: in "X Id" the space ends it, before "I" could set token back to true.
    token = isTokenCharacter(c);
    return token;
  });
  return token;
}

// Runs one whole exchange on the delegate queue. Each path calls the handler once and then
// returns. The cheap refusals come first, so a session already invalidated or a request with bad
// fields costs no curl handle and sends nothing.
void URLSession::_perform(URLRequest const& request, CompletionHandler const& completionHandler) {
  if (_invalidated.load()) {
    completionHandler(nullptr, nullptr, makeError("The session has been invalidated."));
    return;
  }
  if (auto refused = refuseHeaders(request.headerFields)) {
    completionHandler(nullptr, nullptr, refused);
    return;
  }
  if (request.url.length() == 0 || hasControlCharacters(request.url, false, false)) {
    completionHandler(nullptr, nullptr, makeError(describeFailure(CURLE_URL_MALFORMAT, nullptr)));
    return;
  }
  initialiseCurlOnce();
  EasyHandle easy;
  if (easy.handle == nullptr) {
    completionHandler(nullptr, nullptr, makeError("The network library could not start an exchange."));
    return;
  }
  // Starts empty so that describeFailure can tell whether curl wrote a message of its own.
  char detail[CURL_ERROR_SIZE] = {0};
  auto body = std::make_shared<Data>();
  std::string const url = request.url.getStdString();
  std::string const method = request.httpMethod.getStdString();
  curl_easy_setopt(easy.handle, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(easy.handle, CURLOPT_URL, url.c_str());
  setTransportOptions(easy.handle, _configuration, effectiveTimeout(request.timeoutInterval));
  setMethodAndBody(easy.handle, method, request.httpBody);
  easy.headers = headerList(request.headerFields);
  curl_easy_setopt(easy.handle, CURLOPT_HTTPHEADER, easy.headers);
  curl_easy_setopt(easy.handle, CURLOPT_WRITEFUNCTION, appendToBody);
  curl_easy_setopt(easy.handle, CURLOPT_WRITEDATA, body.get());
  // curl leaves progress reporting off by default; without this line abortWhenInvalidated would
  // never be called and a running exchange could not be cancelled.
  curl_easy_setopt(easy.handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy.handle, CURLOPT_XFERINFOFUNCTION, abortWhenInvalidated);
  curl_easy_setopt(easy.handle, CURLOPT_XFERINFODATA, &_invalidated);

  CURLcode result = CURLE_OK;
  {
    // The inner scope ends the guard before the handler is called, so the handler runs with the
    // thread's usual signal mask.
    SigpipeGuard const guard;
    result = curl_easy_perform(easy.handle);
  }
  // Only transport failures land here. A 404 or 500 counts as a completed exchange and reaches the
  // handler with its body and status. After a failure, any part of the body already received is
  // dropped.
  if (result != CURLE_OK) {
    completionHandler(nullptr, nullptr, makeError(describeFailure(result, detail)));
    return;
  }
  auto response = std::make_shared<URLResponse>();
  // Stays 0 if curl saw no response code, which makes isHTTP false below.
  long status = 0;
  char* finalURL = nullptr;
  curl_easy_getinfo(easy.handle, CURLINFO_RESPONSE_CODE, &status);
  // The pointer refers to memory owned by the handle, so the text is turned into a String before
  // easy is destroyed.
  curl_easy_getinfo(easy.handle, CURLINFO_EFFECTIVE_URL, &finalURL);
  response->isHTTP = status > 0;
  response->statusCode = static_cast<int32_t>(status);
  if (finalURL != nullptr) {
    // Quietly: String's own constructor would log invalid bytes, and a URL may hold a secret.
    response->url = String::stringFromBytesWithEncoding(finalURL, std::strlen(finalURL), Encoding::UTF8).first;
  }
  completionHandler(body, response, nullptr);
}

// Exact codes are looked up first, and the rest fall back on their hundreds.
String URLSession::localizedStringForStatusCode(int32_t statusCode) {
  switch (statusCode) {
  case 100: return String("continue");
  case 101: return String("switching protocols");
  case 200: return String("no error");
  case 201: return String("created");
  case 202: return String("accepted");
  case 203: return String("non-authoritative information");
  case 204: return String("no content");
  case 205: return String("reset content");
  case 206: return String("partial content");
  case 300: return String("multiple choices");
  case 301: return String("moved permanently");
  case 302: return String("found");
  case 303: return String("see other");
  case 304: return String("not modified");
  case 305: return String("needs proxy");
  case 307: return String("temporarily redirected");
  case 308: return String("permanently redirected");
  case 400: return String("bad request");
  case 401: return String("unauthorized");
  case 402: return String("payment required");
  case 403: return String("forbidden");
  case 404: return String("not found");
  case 405: return String("method not allowed");
  case 406: return String("unacceptable");
  case 407: return String("proxy authentication required");
  case 408: return String("request timed out");
  case 409: return String("conflict");
  case 410: return String("no longer exists");
  case 411: return String("length required");
  case 412: return String("precondition failed");
  case 413: return String("request too large");
  case 414: return String("requested URL too long");
  case 415: return String("unsupported media type");
  case 416: return String("requested range not satisfiable");
  case 417: return String("expectation failed");
  case 422: return String("unprocessable entity");
  case 429: return String("too many requests");
  case 500: return String("internal server error");
  case 501: return String("unimplemented");
  case 502: return String("bad gateway");
  case 503: return String("service unavailable");
  case 504: return String("gateway timed out");
  case 505: return String("unsupported version");
  default: break;
  }
  // Integer division gives the class: 418 / 100 is 4, "client error". 0, negative codes and 600 or
  // above end as "unknown".
  switch (statusCode / 100) {
  case 1: return String("informational");
  case 2: return String("success");
  case 3: return String("redirected");
  case 4: return String("client error");
  case 5: return String("server error");
  default: return String("unknown");
  }
}

} // namespace hxc
