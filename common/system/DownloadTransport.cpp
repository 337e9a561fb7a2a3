// hxc::HTTPDownloadTransport: one HTTP client and one GET per download.
#include "common/system/DownloadTransport.h"

#include <utility>

#include "common/core/Data.h"
#include "common/system/HTTPClient.h"
#include "common/system/HTTPRequest.h"

namespace hxc {

std::shared_ptr<BaseError<>> HTTPDownloadTransport::fetch(String const& url,
                                                          Completion completion) {
  auto client = std::make_shared<HTTPClient>();
  if (std::shared_ptr<BaseError<>> error = client->init(url)) {
    return error;
  }
  std::shared_ptr<HTTPRequest> request =
      client->createRequest(String(), HTTPMethodGET, HTTPResponseFormatData, HTTPPostFormatForm);
  // The callback holds the client until the answer is in; the request, and with it the
  // callback, is released once handled, so nothing outlives the exchange.
  std::shared_ptr<BaseError<>> error = request->registerCallback(
      [client, completion = std::move(completion)](HTTPRequest::Response response) {
        completion(response.error, response.data);
      });
  if (error) {
    return error;
  }
  return client->submitRequest(request);
}

} // namespace hxc
