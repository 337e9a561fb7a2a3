// The cloud typeset parcel's records and their JSON forms.
#include "core/typeset/CloudTypesetParcel.h"

#include "common/core/JSONObject.h"

namespace zdcloudtypeset {

namespace {

using hxc::JSONSerialisable;

// Turns the parcel's records into JSON trees and back. Writing starts at the job parcel, which
// asks its configuration, root file and subfiles for their trees; reading goes down the same way,
// with each record filling itself from its own subtree. A null error means success throughout, and
// a failure ends the read at once, in places gaining a prefix that tells which part was being
// read. Reading is not atomic: after a failure a record can hold a mix of new and former values,
// so callers should drop it.
std::shared_ptr<hxc::JSONString> parcelString(hxc::String const& value) {
  return std::make_shared<hxc::JSONString>(value);
}

// Reads a list of records under the key; the list is replaced only when the value is an array.
template <typename Record>
std::shared_ptr<hxc::BaseError<>> parcelReadList(std::shared_ptr<hxc::JSONObject> const& json, hxc::String const& key,
                                                 char const* badType, char const* badElement,
                                                 std::vector<std::shared_ptr<Record>>& list) {
  std::shared_ptr<hxc::BaseError<>> error;
  auto value = JSONSerialisable::objectForKey(json, key, error);
  if (error) {
    return error;
  }
  // A null value gets the number 2, so type() is not called through a null pointer. The number
  // ends the message, as in "Bib runs data is of bad type: 2". This relies on 2 not being the
  // number of Array; otherwise a null would pass the check and be dereferenced below.
  int const tag = value ? static_cast<int>(value->type()) : 2;
  if (tag != static_cast<int>(hxc::JSONObject::Type::Array)) {
    return hxc::makeError(hxc::String(badType) + hxc::String(std::to_string(tag)));
  }
  auto array = std::dynamic_pointer_cast<hxc::JSONArray>(value);
  // Cleared only after the type check, so a value of the wrong type leaves the former entries in
  // place.
  list.clear();
  for (auto const& element : array->elements) {
    auto record = std::make_shared<Record>();
    // A record joins the list only once it has read itself. With three elements of which the
    // second is bad, the list is left holding the first alone, and the third is not looked at.
    if (auto failure = record->initWithJSONRepresentation(element)) {
      return hxc::makeError(hxc::String(badElement) + failure->message);
    }
    list.push_back(record);
  }
  return nullptr;
}

// Keeps the list's order. An empty list gives an empty array rather than leaving the key out,
// which parcelReadList accepts as a list with no entries. Entries must not be null, since each is
// dereferenced.
template <typename Record>
std::shared_ptr<hxc::JSONArray> parcelWriteList(std::vector<std::shared_ptr<Record>> const& list) {
  auto array = std::make_shared<hxc::JSONArray>();
  for (auto const& record : list) {
    array->elements.push_back(record->jsonRepresentation());
  }
  return array;
}

} // namespace

std::shared_ptr<hxc::BaseError<>> BibliographyRun::init(hxc::String const& name) {
  bibliographyName = name;
  return nullptr;
}

std::shared_ptr<hxc::JSONObject> BibliographyRun::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  dictionary->members["bibliography_name"] = parcelString(bibliographyName);
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>> BibliographyRun::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  std::shared_ptr<hxc::BaseError<>> error;
  // The field is assigned before the caller sees the error, so its value means nothing when an
  // error is returned.
  bibliographyName = stringForKey(json, "bibliography_name", error);
  return error;
}

std::shared_ptr<hxc::BaseError<>> IndexerRun::init(hxc::String const& log, hxc::String const& infile,
                                                  hxc::String const& outfile, hxc::String const& style) {
  logExtension = log;
  infileExtension = infile;
  outfileExtension = outfile;
  stylesheet = style;
  return nullptr;
}

// The keys here must stay the same as those in initWithJSONRepresentation below, or a written
// record can't be read back.
std::shared_ptr<hxc::JSONObject> IndexerRun::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  dictionary->members["log_extension"] = parcelString(logExtension);
  dictionary->members["infile_extension"] = parcelString(infileExtension);
  dictionary->members["outfile_extension"] = parcelString(outfileExtension);
  dictionary->members["stylesheet"] = parcelString(stylesheet);
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>> IndexerRun::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  std::shared_ptr<hxc::BaseError<>> error;
  // Pairs each key with the member it fills, in the order the keys are read. If both
  // "log_extension" and "stylesheet" are bad, only the first is reported. std::pair turns the
  // literals into plain character pointers, so keys of different lengths still give the single
  // element type that a braced list needs.
  for (auto [key, field] : {std::pair{"log_extension", &logExtension}, std::pair{"infile_extension", &infileExtension},
                            std::pair{"outfile_extension", &outfileExtension}, std::pair{"stylesheet", &stylesheet}}) {
    *field = stringForKey(json, key, error);
    if (error) {
      return error;
    }
  }
  return nullptr;
}

// Copying the lists copies shared pointers, not records: a run changed later through the caller's
// pointer changes in this configuration too.
std::shared_ptr<hxc::BaseError<>> CloudTypesetConfiguration::init(
    hxc::String const& format, hxc::String const& engine, hxc::String const& bibliography, hxc::String const& indexing,
    bool shell, std::vector<std::shared_ptr<BibliographyRun>> const& bibliographies,
    std::vector<std::shared_ptr<IndexerRun>> const& indexers, bool wovenR, hxc::String const& flavour) {
  sourceFormat = format;
  typesetEngine = engine;
  bibliographyEngine = bibliography;
  indexingEngine = indexing;
  shellEscape = shell;
  bibliographyRuns = bibliographies;
  indexerRuns = indexers;
  containsWovenR = wovenR;
  wovenRFlavour = flavour;
  return nullptr;
}

// Writes all nine keys whatever their values, so an empty name or a false flag is still sent. The
// reader below asks for each of them.
std::shared_ptr<hxc::JSONObject> CloudTypesetConfiguration::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  dictionary->members["source_format"] = parcelString(sourceFormat);
  dictionary->members["typeset_engine"] = parcelString(typesetEngine);
  dictionary->members["bibliography_engine"] = parcelString(bibliographyEngine);
  dictionary->members["indexing_engine"] = parcelString(indexingEngine);
  dictionary->members["shell_escape"] = std::make_shared<hxc::JSONBoolean>(shellEscape);
  dictionary->members["bibliography_runs"] = parcelWriteList(bibliographyRuns);
  dictionary->members["indexer_runs"] = parcelWriteList(indexerRuns);
  dictionary->members["contains_woven_r"] = std::make_shared<hxc::JSONBoolean>(containsWovenR);
  dictionary->members["woven_r_flavour"] = parcelString(wovenRFlavour);
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>> CloudTypesetConfiguration::initWithJSONRepresentation(
    std::shared_ptr<hxc::JSONObject> const& json) {
  std::shared_ptr<hxc::BaseError<>> error;
  for (auto [key, field] : {std::pair{"source_format", &sourceFormat}, std::pair{"typeset_engine", &typesetEngine},
                            std::pair{"bibliography_engine", &bibliographyEngine},
                            std::pair{"indexing_engine", &indexingEngine}}) {
    *field = stringForKey(json, key, error);
    if (error) {
      return error;
    }
  }
  shellEscape = boolForKey(json, "shell_escape", error);
  if (error) {
    return error;
  }
  // The list reader returns its own error object, so `error` stays null here and can be used again
  // for the keys after the lists.
  if (auto failure = parcelReadList(json, "bibliography_runs", "Bib runs data is of bad type: ",
                                    "Failed to retrieve a valid bib run object from its data: ", bibliographyRuns)) {
    return failure;
  }
  if (auto failure = parcelReadList(json, "indexer_runs", "Indexer runs data is of bad type: ",
                                    "Failed to retrieve a valid indexer run object from its data: ", indexerRuns)) {
    return failure;
  }
  containsWovenR = boolForKey(json, "contains_woven_r", error);
  if (error) {
    return error;
  }
  wovenRFlavour = stringForKey(json, "woven_r_flavour", error);
  return error;
}

// Takes contents already in Base64; nothing here encodes, decodes or checks them.
std::shared_ptr<hxc::BaseError<>> CloudTypesetFile::init(hxc::String const& filePath, hxc::String const& base64) {
  path = filePath;
  base64Contents = base64;
  return nullptr;
}

std::shared_ptr<hxc::JSONObject> CloudTypesetFile::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  dictionary->members["path"] = parcelString(path);
  dictionary->members["base64_contents"] = parcelString(base64Contents);
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>> CloudTypesetFile::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  std::shared_ptr<hxc::BaseError<>> error;
  path = stringForKey(json, "path", error);
  if (error) {
    return error;
  }
  base64Contents = stringForKey(json, "base64_contents", error);
  return error;
}

std::shared_ptr<hxc::BaseError<>> CloudTypesetJobParcel::init(std::shared_ptr<CloudTypesetConfiguration> configuration,
                                                             std::shared_ptr<CloudTypesetFile> root,
                                                             std::vector<std::shared_ptr<CloudTypesetFile>> files) {
  // Tested before any member is assigned, so a refused call leaves the parcel as it was. A null
  // configuration is accepted, and jsonRepresentation then writes it as a JSON null.
  if (!root) {
    return hxc::makeError("Root file may not be nil.");
  }
  config = std::move(configuration);
  rootFile = std::move(root);
  subfiles = std::move(files);
  return nullptr;
}

std::shared_ptr<hxc::JSONObject> CloudTypesetJobParcel::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  dictionary->members["config"] = config ? config->jsonRepresentation() : std::make_shared<hxc::JSONNull>();
  // The root can be null here only if init did not succeed or the public member was reset, since
  // init refuses a null one. The key is written either way.
  dictionary->members["root_file"] = rootFile ? rootFile->jsonRepresentation() : std::make_shared<hxc::JSONNull>();
  dictionary->members["subfiles"] = parcelWriteList(subfiles);
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>> CloudTypesetJobParcel::initWithJSONRepresentation(
    std::shared_ptr<hxc::JSONObject> const& json) {
  // Null is tested first because type() is called through the pointer.
  if (!json || json->type() != hxc::JSONObject::Type::Dictionary) {
    return hxc::makeError("Failed to parse object as a dictionary.");
  }
  std::shared_ptr<hxc::BaseError<>> error;
  auto configTree = objectForKey(json, "config", error);
  if (error) {
    return error;
  }
  // A fresh record replaces the former configuration before it is read, so a failure leaves this
  // one partly filled, beside the root file and subfiles from before.
  config = std::make_shared<CloudTypesetConfiguration>();
  // Messages nest from the outside in: a number given for "indexer_runs" ends up as "Failed to
  // read the config from project json: Indexer runs data is of bad type: " and its type number.
  if (auto failure = config->initWithJSONRepresentation(configTree)) {
    return hxc::makeError(hxc::String("Failed to read the config from project json: ") + failure->message);
  }
  auto rootTree = objectForKey(json, "root_file", error);
  if (error) {
    return error;
  }
  rootFile = std::make_shared<CloudTypesetFile>();
  if (auto failure = rootFile->initWithJSONRepresentation(rootTree)) {
    return hxc::makeError(hxc::String("Failed to read the root file from project json: ") + failure->message);
  }
  // Read last, so by now the configuration and root file are already replaced even if a subfile
  // turns out bad. The list's messages name the subfiles themselves and get no further prefix.
  return parcelReadList(json, "subfiles", "Subfiles data is of bad type: ",
                        "Failed to retrieve a valid subfile object from its data: ", subfiles);
}

} // namespace zdcloudtypeset
