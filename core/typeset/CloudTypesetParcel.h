// The request body of a cloud typeset run (zdcloudtypeset::CloudTypesetJobParcel): the
// configuration the server typesets with, the root file and every other file the run needs,
// each file's bytes in Base64; and the records it is made of. Each record writes and reads its
// JSON form; the readers stop at the first bad key and name it.
//
// Records are filled once and then only read; any thread.
#pragma once

#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/String.h"

namespace zdcloudtypeset {

class BibliographyRun : public hxc::JSONSerialisable {
public:
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::String const& bibliographyName);
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;
  hxc::String bibliographyName;
};

class IndexerRun : public hxc::JSONSerialisable {
public:
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::String const& logExtension, hxc::String const& infileExtension,
                                                      hxc::String const& outfileExtension, hxc::String const& stylesheet);
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;
  hxc::String logExtension;
  hxc::String infileExtension;
  hxc::String outfileExtension;
  hxc::String stylesheet;
};

class CloudTypesetConfiguration : public hxc::JSONSerialisable {
public:
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(
      hxc::String const& sourceFormat, hxc::String const& typesetEngine, hxc::String const& bibliographyEngine,
      hxc::String const& indexingEngine, bool shellEscape, std::vector<std::shared_ptr<BibliographyRun>> const& bibliographyRuns,
      std::vector<std::shared_ptr<IndexerRun>> const& indexerRuns, bool containsWovenR, hxc::String const& wovenRFlavour);
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;

  hxc::String sourceFormat;
  hxc::String typesetEngine;
  hxc::String bibliographyEngine;
  hxc::String indexingEngine;
  bool shellEscape = false;
  std::vector<std::shared_ptr<BibliographyRun>> bibliographyRuns;
  std::vector<std::shared_ptr<IndexerRun>> indexerRuns;
  bool containsWovenR = false;
  hxc::String wovenRFlavour;
};

class CloudTypesetFile : public hxc::JSONSerialisable {
public:
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::String const& path, hxc::String const& base64Contents);
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;
  hxc::String path;
  hxc::String base64Contents;
};

class CloudTypesetJobParcel : public hxc::JSONSerialisable {
public:
  // "Root file may not be nil." without a root file (nothing stored then).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(std::shared_ptr<CloudTypesetConfiguration> config,
                                                      std::shared_ptr<CloudTypesetFile> rootFile,
                                                      std::vector<std::shared_ptr<CloudTypesetFile>> subfiles);
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;

  std::shared_ptr<CloudTypesetConfiguration> config;
  std::shared_ptr<CloudTypesetFile> rootFile;
  std::vector<std::shared_ptr<CloudTypesetFile>> subfiles;
};

} // namespace zdcloudtypeset
