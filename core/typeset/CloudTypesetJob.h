// zd::CloudTypesetServer and zd::CloudTypesetJob: a typesetting run in the cloud. The job packs
// the project's files and configuration into one parcel, posts it to the cloud typeset server
// and turns the reply into the run's result: the PDF where the run's PDF belongs (written
// atomically; the output's PDF path is set only once it is there), the SyncTeX file beside it,
// the TeX log (UTF-8, a bad byte replaced) as the run's log, and an issue for every fault. A
// reply that reports a failure or fails a check ends the run crashed, never completed.
//
// Nothing leaves the machine unless the project's configuration chose the cloud route and the
// deployment set a typesetting server; a Markdown or plain-text document travels as the LaTeX it
// translates to, under the translation's name.
//
// Threads: starting runs on the caller's thread; the reply arrives on the HTTP client's thread.
// The end of a run is claimed once (atomically), so cancel and a reply that race call the
// completion exactly once; a reply after a cancel changes nothing.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "common/core/Data.h"
#include "common/system/HTTPRequest.h"
#include "core/typeset/CloudTypesetParcel.h"
#include "core/typeset/TypesetJob.h"

namespace hxc {
class HTTPClient;
}

namespace zd {

class CloudTypesetServer {
public:
  struct ServerError {
    enum Code : int32_t {
      kUnableToDecodeResultData = 1,
      kUnableToParseJSONResult = 2,
      kBadFormatNoRootDict = 3,
      kBadFormatNoStatusFound = 4,
      kBadFormatStatusNotString = 5,
      kBadFormatInconsistentErorrCode1 = 6,
      kBadFormatInconsistentErorrCode2 = 7,
      kSynctexDatabaseNoFound = 8,
      kNoPDF = 9,
      kBadFormatPDFNotString = 10,
      kBadFormatFailedToDecodePDFString = 11,
      kNoLog = 12,
    };
    // The code's text; "Unknown" for any other value.
    [[nodiscard]] static hxc::String errorTextFromCode(int32_t code);
  };

  // The process's server, made on first use over the deployment's typesetting server (an empty
  // base address while none is set).
  [[nodiscard]] static std::shared_ptr<CloudTypesetServer> shared();
  // Whether a server is set to post to.
  [[nodiscard]] bool configured() const { return baseAddress.length() > 0; }

  hxc::String baseAddress;
  double uploadLimitMegabytes = 100.0;
  // The base address followed by "api", "5", "typeset".
  [[nodiscard]] hxc::String apiEndpoint() const;
};

class CloudTypesetJob : public TypesetJob {
public:
  // Status 1 then 2 until the request is about to go; every refusal before it ends with status
  // 2 and one call of the handler on this thread. Refused: a configuration that did not choose
  // the cloud route, and (without an endpoint set on the job) a deployment without a server.
  void startWithCompletionHandler(CompletionHandler handler) override;
  // Status 4 and one call of the handler; a later reply is ignored.
  void cancel() override;

  [[nodiscard]] std::pair<std::shared_ptr<zdcloudtypeset::CloudTypesetConfiguration>, std::shared_ptr<hxc::BaseError<>>>
  cloudConfig() const;
  void handleTypesetServerResponse(hxc::HTTPRequest::Response const& response);
  // Reads a reply body into the result; false when the reply reports a failure or a fault.
  bool updateResultFromJSONData(std::shared_ptr<hxc::Data> const& data);
  void logServerError(int32_t code);

  // Where the parcel goes and how large it may be (the server's, unless set).
  void setServerEndpoint(hxc::String const& endpoint) { _endpoint = endpoint; }
  void setUploadLimitMegabytes(double limit) { _uploadLimit = limit; }
  // Whether the machine is online (default: the process's connectivity provider).
  void setConnectivityTest(std::function<bool()> online) { _online = std::move(online); }
  // The search folders files outside the root folder are sent from (default: as above).
  // The folders a document outside the root's folder may lie under to be sent (default, when
  // none are set): the TEXINPUTS, BIBINPUTS and BSTINPUTS settings' folders, then the custom TeX
  // packages and BibTeX folders.
  [[nodiscard]] static std::vector<hxc::String> defaultSearchFolders();
  void setSearchFolders(std::vector<hxc::String> folders) { _searchFolders = std::move(folders); _searchFoldersSet = true; }

  // The relative path of `path` under `folder`, compared by path components ("/p2/x.tex" is
  // not under "/p"); nothing when it is not under it.
  [[nodiscard]] static std::optional<hxc::String> relativePathUnderFolder(hxc::String const& path, hxc::String const& folder);

private:
  void _endRun(TypesetJobStatus status);

  std::atomic<bool> _runEnded{false};
  hxc::String _endpoint;
  double _uploadLimit = -1;
  std::function<bool()> _online;
  std::vector<hxc::String> _searchFolders;
  bool _searchFoldersSet = false;
  std::shared_ptr<hxc::HTTPClient> _client;
  bool _replyFailed = false;
};

} // namespace zd
