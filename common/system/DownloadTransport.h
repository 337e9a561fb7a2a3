// hxc::DownloadTransport: how the download manager fetches one URL, and
// hxc::HTTPDownloadTransport, the transport over the library's HTTP client (HTTPClient.h): one
// new client per download, with the download's URL as its base URL, and one GET with an empty
// relative path. Tests put a fake transport in its place.
//
// Threads: fetch may be called from any thread; the completion runs exactly once, on a thread
// of the transport's own (never inside fetch, since the manager calls fetch with its mutex
// held and the completion takes that mutex). Stateless: one transport serves every download.
#pragma once

#include <functional>
#include <memory>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxc {

class Data;

class DownloadTransport {
public:
  // The outcome of one exchange as the HTTP layer reports it: the error (null only for status
  // 200) and the body (null when no answer arrived; an error page comes with its bytes).
  using Completion =
      std::function<void(std::shared_ptr<BaseError<>> error, std::shared_ptr<Data> body)>;

  virtual ~DownloadTransport() = default;

  // Starts a GET of the URL. Answers null once the exchange is under way; answers an error,
  // and never calls the completion, when it cannot be started.
  [[nodiscard]] virtual std::shared_ptr<BaseError<>> fetch(String const& url,
                                                           Completion completion) = 0;
};

class HTTPDownloadTransport : public DownloadTransport {
public:
  // Makes the client (its init's error is answered as it is), creates the request (GET, raw
  // data answer, form post format: no body, no query, the 60 s time-out) and submits it.
  [[nodiscard]] std::shared_ptr<BaseError<>> fetch(String const& url,
                                                   Completion completion) override;
};

} // namespace hxc
