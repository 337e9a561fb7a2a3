// The cloud typeset job: the parcel, the request and the reading of the reply.
#include "core/typeset/CloudTypesetJob.h"

#include <map>
#include <mutex>

#include "common/core/JSONObject.h"
#include "common/core/Streams.h"
#include "common/core/StringFormat.h"
#include "common/system/ConnectivityProvider.h"
#include "common/system/FileUtilities.h"
#include "common/system/HTTPClient.h"
#include "common/system/ServerTable.h"
#include "common/system/TemporaryFiles.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/settings/AlertInstanceManager.h"
#include "core/settings/ApplicationFacts.h"
#include "core/settings/LocalisationManager.h"
#include "core/settings/Settings.h"
#include "core/typeset/TypesetOperationOutcome.h"
#include "core/typeset/TypesetRuns.h"
#include "core/typeset/ZendriTeXTypesetJob.h"
#include "core/typeset/ZendriTypesetIssue.h"

namespace zd {

// Gives the fixed English text for a reply-format code; CloudTypesetJob::logServerError puts it on
// stderr and into the run's log. A code without a case here comes out as "Unknown", so a new code
// needs its own case to be told apart in a log.
hxc::String CloudTypesetServer::ServerError::errorTextFromCode(int32_t code) {
  switch (code) {
  case kUnableToDecodeResultData: return "Unable to decode UTF 8 result data";
  case kUnableToParseJSONResult: return "Unable to parse JSON result";
  case kBadFormatNoRootDict: return "Bad result format - no root dictionary";
  case kBadFormatNoStatusFound: return "Bad result format - no status found";
  case kBadFormatStatusNotString: return "Bad result format - status not string";
  case kBadFormatInconsistentErorrCode1: return "Bad result format - inconsistent error code 1";
  case kBadFormatInconsistentErorrCode2: return "Bad result format - inconsistent error code 2";
  case kSynctexDatabaseNoFound: return "Bad result format - synctex database not a string";
  case kNoPDF: return "Bad result format - could not find PDF";
  case kBadFormatPDFNotString: return "Bad result format - PDF not of string type";
  case kBadFormatFailedToDecodePDFString: return "Bad result format - unable to base 64 decode the PDF string";
  case kNoLog: return "Bad result format - log not found";
  default: return "Unknown";
  }
}

// The address and the upload limit are filled in inside the once-flag, so a second thread asking
// at the same moment waits and never sees a half-filled server. Every caller gets the same object.
std::shared_ptr<CloudTypesetServer> CloudTypesetServer::shared() {
  static std::once_flag once;
  static std::shared_ptr<CloudTypesetServer> server;
  std::call_once(once, [] {
    server = std::make_shared<CloudTypesetServer>();
    server->baseAddress = hxc::TypesetServerURL();
    server->uploadLimitMegabytes = 100.0;
  });
  return server;
}

// Built anew at each call from baseAddress: a base of B gives B/api/5/typeset.
// startWithCompletionHandler uses it only when the job has no endpoint of its own.
hxc::String CloudTypesetServer::apiEndpoint() const {
  return baseAddress.stringByAppendingPathComponent("api").stringByAppendingPathComponent("5").stringByAppendingPathComponent(
      "typeset");
}

// Compares whole path components, not characters, so "/a/bc/x.tex" does not count as under "/a/b".
// For the path "/p/ch/one.tex" and the folder "/p" the result is "ch/one.tex". The folder itself,
// being no longer than itself, gives none.
std::optional<hxc::String> CloudTypesetJob::relativePathUnderFolder(hxc::String const& path, hxc::String const& folder) {
  std::vector<hxc::String> const inner = path.pathComponents();
  std::vector<hxc::String> const outer = folder.pathComponents();
  // An empty folder is refused explicitly: with no components to compare, the loop below would
  // have nothing to reject and any path could match.
  if (folder.length() == 0 || inner.size() <= outer.size()) {
    return std::nullopt;
  }
  for (size_t i = 0; i < outer.size(); ++i) {
    if (!(inner[i] == outer[i])) {
      return std::nullopt;
    }
  }
  hxc::String relative;
  for (size_t i = outer.size(); i < inner.size(); ++i) {
    // The first component past the folder starts the result by itself; only the later ones are
    // joined on, so nothing is ever appended to an empty path.
    relative = i == outer.size() ? inner[i] : relative.stringByAppendingPathComponent(inner[i]);
  }
  return relative;
}

// The order matters: the upload takes the first folder that contains a file, so the TeX inputs
// come before the bibliography and style paths, and the custom include folders come last. Entries
// from the settings are added unfiltered; relativePathUnderFolder turns down an empty one.
std::vector<hxc::String> CloudTypesetJob::defaultSearchFolders() {
  std::vector<hxc::String> folders;
  auto settings = Settings::sharedSettings();
  for (hxc::String const& list : {settings->texinputsPath(), settings->bibinputsPath(), settings->bstinputsPath()}) {
    for (hxc::String const& folder : pathsFromPathString(list)) {
      folders.push_back(folder);
    }
  }
  if (auto manager = FileSystemManager::globalManager()) {
    for (hxc::String const& folder :
         {std::get<1>(manager->customTexIncludeDirectory()), std::get<1>(manager->customBibtexIncludeDirectory())}) {
      if (folder.length() > 0) {
        folders.push_back(folder);
      }
    }
  }
  return folders;
}

// Every end of a run with a completion handler passes through here: failure to start, cancel,
// reply. The atomic exchange lets only the first caller through, so the handler is invoked once
// even when a cancel and a reply meet on different threads. The status is set before the handler
// is called, so the handler can read the final one.
void CloudTypesetJob::_endRun(TypesetJobStatus status) {
  if (_runEnded.exchange(true)) {
    return;
  }
  setStatus(status);
  invokeCompletionHandler();
}

// Ends the run for its owner at once, without stopping the HTTP request. A reply that still
// arrives is dropped at the top of handleTypesetServerResponse.
void CloudTypesetJob::cancel() { _endRun(TypesetJobStatusCancelled); }

// Translates the project's parameters into the names used in the parcel. Exactly one half of the
// pair is set: the record on success, the error otherwise. A single run that cannot be converted
// fails the whole configuration, so no parcel goes out with a bibliography or index step missing.
std::pair<std::shared_ptr<zdcloudtypeset::CloudTypesetConfiguration>, std::shared_ptr<hxc::BaseError<>>>
CloudTypesetJob::cloudConfig() const {
  auto config = configuration();
  if (!config || !config->params()) {
    return {nullptr, hxc::makeError("Configuration is nil.")};
  }
  auto const& p = *config->params();
  hxc::String const format = p.format() == TypesetFormatContext     ? "context"
                             : p.format() == TypesetFormatPlainTex ? "plaintex"
                                                                   : "latex";
  // The name for every engine without a case below. An engine added to the enumeration is
  // therefore sent as "pdftex" until it gets a case.
  hxc::String engine = "pdftex";
  switch (p.typesetEngine()) {
  case TypesetEngineDviPdfm: engine = "dvipdfm"; break;
  case TypesetEngineXe: engine = "xetex"; break;
  case TypesetEngineDviPsPdf: engine = "dvipspdf"; break;
  case TypesetEnginePDviPdfmx: engine = "ptex"; break;
  case TypesetEngineLua: engine = "lualatex"; break;
  default: break;
  }
  // BibTeX is the fallback here, as makeindex is for indexing below: only the engines tested by
  // name are sent under another one.
  hxc::String const bibliography = p.bibliographyEngine() == BibliographyEngineBibtex8 ? "bibtex8"
                                   : p.bibliographyEngine() == BibliographyEngineBiber ? "biber"
                                                                                       : "bibtex";
  hxc::String const indexing = p.indexingEngine() == IndexingEngineXindy ? "xindy" : "makeindex";
  std::vector<std::shared_ptr<zdcloudtypeset::BibliographyRun>> bibliographyRuns;
  for (auto const& run : p.bibliographyRuns()) {
    auto record = std::make_shared<zdcloudtypeset::BibliographyRun>();
    // The init calls of the parcel records return an error, so a non-null result means failure.
    if (auto error = record->init(run->bibliographyName())) {
      return {nullptr, hxc::makeError("Failed to convert bibliography run into a cloud parcel equivalent.", error)};
    }
    bibliographyRuns.push_back(record);
  }
  std::vector<std::shared_ptr<zdcloudtypeset::IndexerRun>> indexerRuns;
  for (auto const& run : p.indexerRuns()) {
    auto record = std::make_shared<zdcloudtypeset::IndexerRun>();
    if (auto error = record->init(run->logExtension(), run->infileExtension(), run->outfileExtension(), run->stylesheet())) {
      return {nullptr, hxc::makeError("Failed to convert indexer run into a cloud parcel equivalent.", error)};
    }
    indexerRuns.push_back(record);
  }
  auto record = std::make_shared<zdcloudtypeset::CloudTypesetConfiguration>();
  (void)record->init(format, engine, bibliography, indexing, p.shellEscape(), bibliographyRuns, indexerRuns,
                     p.containsWovenR(), p.wovenRFlavour() == WovenRFlavourSweave ? "sweave" : "knitr");
  return {record, nullptr};
}

// Checks everything that can fail locally before any network object is made: route, server,
// documents, connection, configuration, root file and size. Each refusal goes through _endRun, so
// the handler hears of it, possibly before this method returns. Once the request is submitted, the
// run ends in handleTypesetServerResponse or cancel.
void CloudTypesetJob::startWithCompletionHandler(CompletionHandler handler) {
  TypesetJob::startWithCompletionHandler(std::move(handler));
  // The pessimistic status comes first, so that a return without a handler leaves the job marked
  // as not started. The qualified call runs the base class's setStatus, bypassing any override.
  TypesetJob::setStatus(TypesetJobStatusFailedToStart);
  if (!completionHandler()) {
    return;
  }
  // The project's files go out only on the route the user chose for it, and only to a server the
  // deployment set.
  auto const chosen = configuration();
  if (!chosen || !chosen->params() || chosen->params()->location() != TypesetLocationCloud) {
    hxc::cerr << "CloudTypesetJob: the project's configuration did not choose the cloud typesetter; nothing sent"
              << std::endl;
    _endRun(TypesetJobStatusFailedToStart);
    return;
  }
  // An endpoint set on the job itself stands in for the shared server, which then need not be
  // configured.
  if (_endpoint.length() == 0 && !CloudTypesetServer::shared()->configured()) {
    setStatusDescription(hxc::String("No cloud typesetting server is set for this installation."));
    _endRun(TypesetJobStatusFailedToStart);
    return;
  }
  auto documents = allAssociatedDocumentCommons();
  if (documents.empty()) {
    _endRun(TypesetJobStatusFailedToStart);
    return;
  }
  // A connectivity function set on the job replaces the system's answer entirely; the provider is
  // then not asked.
  bool const online = _online ? _online()
                              : hxc::ConnectivityProvider::globalConnectivity()->connectionStatus() != 0;
  if (!online) {
    setStatusDescription(GLM()->unableToInitiateTypesettingWithoutInternet());
    _endRun(TypesetJobStatusFailedToStart);
    return;
  }
  auto [config, configError] = cloudConfig();
  if (configError || !config) {
    _endRun(TypesetJobStatusFailedToStart);
    return;
  }
  hxc::String const rootPath = rootFilePath();
  hxc::String const rootFolder = rootPath.stringByDeletingLastPathComponent();
  // The flag, not the list's emptiness, decides: a list set explicitly to empty means no search
  // folders and does not bring back the defaults.
  std::vector<hxc::String> const searchFolders = _searchFoldersSet ? _searchFolders : defaultSearchFolders();
  std::shared_ptr<zdcloudtypeset::CloudTypesetFile> rootFile;
  // Keyed by the path sent to the server, which makes each name unique in the parcel and gives the
  // files a sorted order that does not depend on the order of the documents.
  std::map<hxc::String, std::shared_ptr<zdcloudtypeset::CloudTypesetFile>> subfiles;
  for (auto const& document : documents) {
    hxc::String path = document->typesetPath();
    // A document without a path of its own is taken for the root file.
    if (path.length() == 0) {
      path = rootPath;
    }
    std::shared_ptr<hxc::Data> bytes;
    // A Markdown or plain-text document goes as the LaTeX it translates to, under its .tex name.
    hxc::String const translation = document->latexTranslation();
    hxc::String const text =
        translation.length() > 0 ? translation : document->contentsStrippedOfPlatformCharacters();
    if (text.length() > 0) {
      std::string const utf8 = text.getStdString();
      bytes = std::make_shared<hxc::Data>(reinterpret_cast<uint8_t const*>(utf8.data()), utf8.size());
    } else {
      bytes = hxc::readFromPath(path);
    }
    if (!bytes) {
      continue; // neither an open text nor a readable file: left out, the server will say so
    }
    hxc::String const base64 = bytes->encodeAsBase64();
    auto file = std::make_shared<zdcloudtypeset::CloudTypesetFile>();
    // The root file is sent under its bare name, and the others are named relative to its folder,
    // so that relative inputs in the source keep resolving. It stays out of the map because the
    // parcel takes it separately.
    if (path == rootPath) {
      (void)file->init(path.lastPathComponent(), base64);
      rootFile = file;
      continue;
    }
    std::optional<hxc::String> relative = relativePathUnderFolder(path, rootFolder);
    // The root folder has been tried already and wins; the search folders are tried in order until
    // one contains the file. With the root folder "/p" and a search folder "/tex", the file
    // "/tex/sty/a.sty" is sent as "sty/a.sty".
    for (size_t i = 0; !relative && i < searchFolders.size(); ++i) {
      relative = relativePathUnderFolder(path, searchFolders[i]);
    }
    if (!relative) {
      continue; // under neither the root folder nor a search folder: not sent
    }
    (void)file->init(*relative, base64);
    // emplace keeps the entry already there. If "/a/x.bib" and "/b/x.bib" both come out as
    // "x.bib", the document met first is the one sent.
    subfiles.emplace(*relative, file);
  }
  if (!rootFile) {
    _endRun(TypesetJobStatusFailedToStart);
    return;
  }
  std::vector<std::shared_ptr<zdcloudtypeset::CloudTypesetFile>> ordered;
  for (auto const& [key, file] : subfiles) {
    ordered.push_back(file);
  }
  auto parcel = std::make_shared<zdcloudtypeset::CloudTypesetJobParcel>();
  // As with the other records, a non-null result is an error.
  if (parcel->init(config, rootFile, ordered)) {
    _endRun(TypesetJobStatusFailedToStart);
    return;
  }
  auto server = CloudTypesetServer::shared();
  std::string const body = parcel->jsonString().getStdString();
  // Measures the finished JSON text, not the files. Base64 turns 3 bytes into 4 characters, so
  // about 75 MB of files already fill a limit of 100.
  double const megabytes = static_cast<double>(body.size()) / 1024.0 / 1024.0;
  // A negative limit on the job means "use the server's". Zero is a real limit and refuses any
  // parcel.
  double const limit = _uploadLimit >= 0 ? _uploadLimit : server->uploadLimitMegabytes;
  if (megabytes > limit) {
    char size[64];
    // One decimal is shown: a body of 110100480 bytes gives "105.0MB".
    std::snprintf(size, sizeof size, "%.01fMB", megabytes);
    hxc::String const text = hxc::sprintF(GLM()->fileTooLargeForCloudFormat(), hxc::String(size));
    (void)UserAlert::alertWithTitleText(GLM()->typeset(), text);
    setStatusDescription(text);
    _endRun(TypesetJobStatusFailedToStart);
    return;
  }
  // Set before the request is submitted: a quick reply may end the run on another thread, and
  // setting this status afterwards would overwrite the final one.
  TypesetJob::setStatus(TypesetJobStatusStarted);
  // Kept in a member because the request outlives this method.
  _client = std::make_shared<hxc::HTTPClient>();
  if (auto error = _client->init(_endpoint.length() > 0 ? _endpoint : server->apiEndpoint())) {
    hxc::cerr << "Failed to create an HTTP client for typeset server: " << error->message << std::endl;
    _endRun(TypesetJobStatusFailedToStart);
    return;
  }
  auto request = _client->createRequest(hxc::String(), hxc::HTTPMethodPOST, hxc::HTTPResponseFormatData, hxc::HTTPPostFormatForm);
  if (!request) {
    hxc::cerr << "Failed to create the typeset HTTP request." << std::endl;
    _endRun(TypesetJobStatusFailedToStart);
    return;
  }
  // The callback holds the job weakly, so a pending request does not keep alive a job its owner
  // has dropped; the reply is then ignored. shared_from_this requires the job to be owned by a
  // shared_ptr and throws otherwise.
  std::weak_ptr<CloudTypesetJob> weak = std::static_pointer_cast<CloudTypesetJob>(shared_from_this());
  (void)request->registerCallback([weak](hxc::HTTPRequest::Response response) {
    if (auto job = weak.lock()) {
      job->handleTypesetServerResponse(response);
    }
  });
  // Counts the bytes of the same UTF-8 string that becomes the body, not characters; the two must
  // stay in step.
  request->addHeaderField("Content-Length", hxc::String(std::to_string(body.size())));
  request->body(std::make_shared<hxc::Data>(reinterpret_cast<uint8_t const*>(body.data()), body.size()));
  request->timeoutInterval(150.0);
  if (auto error = _client->submitRequest(request)) {
    hxc::cerr << "Failed to submit the typeset HTTP request: " << error->message << std::endl;
    _endRun(TypesetJobStatusFailedToStart);
  }
}

// Takes the reply to its end: a transport error becomes an issue in the log, anything else is read
// by updateResultFromJSONData, whose answer decides the final status.
void CloudTypesetJob::handleTypesetServerResponse(hxc::HTTPRequest::Response const& response) {
  // A late reply must not touch the result or write a PDF after the run has ended. A cancel that
  // lands while the reply is being read still keeps its status, because the _endRun below then
  // does nothing.
  if (status() == TypesetJobStatusCancelled || _runEnded.load()) {
    return;
  }
  if (response.error) {
    hxc::cerr << "Typeset request failed with error: " << response.error->message << std::endl;
    result()->log()->addZendriCreatedTypesetIssues({ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(
        hxt::kError, response.error->message, 0, -1, hxc::String("Unsaved.tex"))});
    _endRun(TypesetJobStatusCrashed);
    return;
  }
  // A reply that reports a failure or breaks its form is a failed run, not a completed one.
  bool const good = updateResultFromJSONData(response.data);
  _endRun(good ? TypesetJobStatusCompleted : TypesetJobStatusCrashed);
}

// Only reports, on stderr and as an error issue the user sees. It does not end the run; the caller
// must return false or clear its good flag.
void CloudTypesetJob::logServerError(int32_t code) {
  hxc::String const text = CloudTypesetServer::ServerError::errorTextFromCode(code);
  hxc::cerr << "CloudTypesetJob::logServerError: " << text << std::endl;
  result()->log()->addZendriCreatedTypesetIssues({ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(
      hxt::kError, GLM()->cloudTypesetInternalFailure() + ": " + text, -1, -1, hxc::String("Zendri Internal Failure"))});
}

// Fills the result from the reply and returns whether the run counts as completed. Failures come
// in two kinds. A broken form returns false at once; a reported failure, a missing PDF or a failed
// write to the project only clears good, and reading goes on so that the typeset log still reaches
// the user.
bool CloudTypesetJob::updateResultFromJSONData(std::shared_ptr<hxc::Data> const& data) {
  using Code = CloudTypesetServer::ServerError;
  // Only a reply without any data is marked as an API failure. Replies that arrive but cannot be
  // understood leave that mark false and are explained by an issue instead.
  if (!data) {
    result()->setApiFailure(true);
    return false;
  }
  result()->setApiFailure(false);
  hxc::String text;
  if (!text.loadDataToUTF8Storage(data->ptr(), data->size())) {
    logServerError(Code::kUnableToDecodeResultData);
    return false;
  }
  auto tree = hxc::parseJSONObjectFromString(text);
  if (!tree) {
    logServerError(Code::kUnableToParseJSONResult);
    std::string body = text.getStdString();
    // Limits what an unparsable reply can put on stderr to its first 4096 characters.
    if (text.length() > 4096) {
      body = text.substringFromRange(hxc::Range(0, 4096)).getStdString();
    }
    hxc::cerr << "CloudTypesetJob::updateResultFromJSONData() original body <<<<<<\n" << body << "\n>>>>>>" << std::endl;
    return false;
  }
  // Valid JSON whose root is, say, an array gives null here and is refused.
  auto root = std::dynamic_pointer_cast<hxc::JSONDictionary>(tree);
  if (!root) {
    logServerError(Code::kBadFormatNoRootDict);
    return false;
  }
  // Uses find, so asking for an absent key gives null and adds nothing to the dictionary.
  auto member = [&](char const* key) -> std::shared_ptr<hxc::JSONObject> {
    auto found = root->members.find(hxc::String(key));
    return found == root->members.end() ? nullptr : found->second;
  };
  // Gives null for a value of another JSON type, which lets the callers tell "absent" from "wrong
  // type" by testing in two steps.
  auto asString = [](std::shared_ptr<hxc::JSONObject> const& value) -> std::shared_ptr<hxc::JSONString> {
    return std::dynamic_pointer_cast<hxc::JSONString>(value);
  };
  bool good = true;
  // The message is optional: a wrong type is noted on stderr and does not fail the run.
  if (auto message = member("message")) {
    if (auto string = asString(message)) {
      result()->setTypesetMessage(string->value);
    } else {
      hxc::cerr << "CloudTypesetJob::constructResultFromJSONData: typeset message of wrong type" << std::endl;
    }
  }
  auto statusValue = member("status");
  if (!statusValue) {
    logServerError(Code::kBadFormatNoStatusFound);
    return false;
  }
  auto statusString = asString(statusValue);
  if (!statusString) {
    logServerError(Code::kBadFormatStatusNotString);
    return false;
  }
  // Anything but exactly "ok" is a failure and must bring an "error" string: code 1 reports that
  // it is absent, code 2 that it is not a string. With the string present, reading continues,
  // since a failed run may still carry a log and a PDF.
  if (!(statusString->value == hxc::String("ok"))) {
    auto errorValue = member("error");
    if (!errorValue) {
      logServerError(Code::kBadFormatInconsistentErorrCode1);
      return false;
    }
    auto errorString = asString(errorValue);
    if (!errorString) {
      logServerError(Code::kBadFormatInconsistentErorrCode2);
      return false;
    }
    result()->log()->addManagerLog(errorString->value + "\n");
    result()->log()->addZendriCreatedTypesetIssues({ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(
        hxt::kError, errorString->value, -1, -1, hxc::String())});
    good = false;
  }
  // Held back until the PDF has been written, so that no synctex file is left beside a PDF that
  // failed. Data that does not decode is only noted on stderr, while a value of the wrong type
  // fails the run.
  std::shared_ptr<hxc::Data> synctex;
  if (auto value = member("synctex.gz")) {
    if (auto string = asString(value)) {
      synctex = hxc::Data::dataFromBase64(string->value);
      if (!synctex) {
        hxc::cerr << "CloudTypesetJob::constructResultFromJSONData: unable to decode synctex data" << std::endl;
      }
    } else {
      logServerError(Code::kSynctexDatabaseNoFound);
      good = false;
    }
  }
  if (auto pdfValue = member("pdf")) {
    auto pdfString = asString(pdfValue);
    if (!pdfString) {
      logServerError(Code::kBadFormatPDFNotString);
      return false;
    }
    auto pdf = hxc::Data::dataFromBase64(pdfString->value);
    if (!pdf) {
      logServerError(Code::kBadFormatFailedToDecodePDFString);
      return false;
    }
    // With writing suppressed, the project's folder stays untouched: the PDF goes to a temporary
    // file, and the synctex data beside it under the same stem, "x.pdf" with "x.synctex.gz".
    if (suppressPDFWrite()) {
      auto temporary = hxc::getTemporaryFile("pdf");
      if (!temporary || hxc::writeAtomicallyToPath(pdf, temporary->path())) {
        hxc::cerr << "Cloud typeset failed to write PDF data (2)." << std::endl;
      } else {
        if (synctex) {
          (void)hxc::writeAtomicallyToPath(
              synctex, temporary->path().stringByDeletingPathExtension().stringByAppendingPathExtension("synctex.gz"));
        }
        // The output receives the temporary file object itself, not just its path.
        result()->output()->setTemporaryFileSystemItem(temporary);
      }
    } else {
      // The PDF lands next to the root file: "/p/main.tex" gives "/p/main.pdf".
      hxc::String const destination = rootFilePath().stringByDeletingPathExtension().stringByAppendingPathExtension("pdf");
      if (auto error = hxc::writeAtomicallyToPath(pdf, destination)) {
        hxc::cerr << "Cloud typeset failed to write PDF data (1): " << error->message << std::endl;
        result()->log()->addZendriCreatedTypesetIssues({ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(
            hxt::kError, hxc::String("The PDF could not be written: ") + error->message, -1, -1, destination)});
        good = false;
      } else {
        // The output names the PDF only once it is there.
        result()->output()->setPdf(destination);
        if (synctex) {
          hxc::String const synctexPath =
              rootFilePath().stringByDeletingPathExtension().stringByAppendingPathExtension("synctex.gz");
          // A lost synctex file leaves the run good, because the PDF is already in place.
          if (auto failure = hxc::writeAtomicallyToPath(synctex, synctexPath)) {
            hxc::cerr << "Cloud typeset failed to write synctex.gz data (1): " << failure->message << std::endl;
          }
        }
      }
    }
  } else {
    logServerError(Code::kNoPDF);
    good = false;
  }
  // The key must be present even when the run failed. A value that is not a string, or does not
  // decode, is milder: the log then just says that none is available.
  auto logValue = member("log");
  if (!logValue) {
    logServerError(Code::kNoLog);
    return false;
  }
  std::shared_ptr<hxc::Data> logBytes;
  if (auto string = asString(logValue)) {
    logBytes = hxc::Data::dataFromBase64(string->value);
  }
  if (logBytes) {
    auto outcome = std::make_shared<TypesetOperationOutcome>();
    // The whole log is recorded as one outcome of the LaTeX tool, whichever engine was asked for
    // in cloudConfig.
    outcome->safeInit(TexToolLatex);
    outcome->appendToLog(typesetTextFromBytesWithReplacement(logBytes->ptr(), logBytes->size()));
    result()->log()->logTypesetOperationOutcome(outcome);
  } else {
    result()->log()->addManagerLog(GLM()->noTypesetLogAvailable() + "\n");
  }
  return good;
}

} // namespace zd
