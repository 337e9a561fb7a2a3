// Fuzz target json-records: the JSON parser and printer, and the web service's records read from
// what it parsed: a reply with its data (user, plan, subscription, projects, the mutation echo),
// and each record kind on its own (projects with their folders and files, collaborations, events,
// mutations). The printed form of a parsed value must parse back to the same printed form, and a
// record read without error must print.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "common/core/JSONObject.h"
#include "fuzz/FuzzSupport.h"
#include "web/APIResponse.h"
#include "web/Collaboration.h"
#include "web/Folder.h"
#include "web/Mutation.h"
#include "web/Project.h"
#include "web/Records.h"

namespace {

template <typename Record>
void jsonFuzzRecord(std::shared_ptr<hxc::JSONObject> const& json) {
  auto record = std::make_shared<Record>();
  if (!record->initWithJSONRepresentation(json)) {
    (void)hxc::jsonObjectToString(record->jsonRepresentation());
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  auto const json = hxc::parseJSONObjectFromString(zendri::fuzz::text(data, size));
  if (!json) {
    return 0;
  }
  auto [printed, printError] = hxc::jsonObjectToString(json);
  if (!printError) {
    auto const again = hxc::parseJSONObjectFromString(printed);
    if (!again || hxc::jsonObjectToString(again).first != printed) {
      std::abort(); // the printer wrote what the parser does not read back the same
    }
  }
  auto response = std::make_shared<zdw::APIResponse>();
  if (!response->initWithJSONRepresentation(json) && response->data) {
    (void)response->data->user();
    (void)response->data->plan();
    (void)response->data->subscription();
    auto [projects, projectsError] = response->data->projects();
    for (auto const& project : projects) {
      for (auto const& file : project->allFiles()) {
        (void)project->filePath(file->pub_id);
      }
      for (auto const& folder : project->allFolders()) {
        (void)project->folderPath(folder->pub_id);
      }
    }
    (void)response->error();
  }
  jsonFuzzRecord<zdw::Project>(json);
  jsonFuzzRecord<zdw::Folder>(json);
  jsonFuzzRecord<zdw::File>(json);
  jsonFuzzRecord<zdw::Collaboration>(json);
  jsonFuzzRecord<zdw::Event>(json);
  jsonFuzzRecord<zdw::Mutation>(json);
  jsonFuzzRecord<zdw::User>(json);
  jsonFuzzRecord<zdw::Plan>(json);
  jsonFuzzRecord<zdw::Quota>(json);
  jsonFuzzRecord<zdw::Subscription>(json);
  return 0;
}
