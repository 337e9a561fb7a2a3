// The records of Collaboration.h.
#include "web/Collaboration.h"

#include "common/core/Streams.h"
#include "web/RecordJSON.h"

namespace zdw {

std::shared_ptr<hxc::JSONObject> Collaboration::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  recordjson::putInteger(*dictionary, "id", id);
  recordjson::putText(*dictionary, "pub_id", pub_id);
  recordjson::putInteger(*dictionary, "project", project);
  recordjson::putInteger(*dictionary, "collaborator_id", collaborator_id);
  recordjson::putText(*dictionary, "collaborator_username", collaborator_username);
  recordjson::putText(*dictionary, "collaborator_email", collaborator_email);
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>>
Collaboration::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  std::shared_ptr<hxc::BaseError<>> error;
  id = integerForKey(json, hxc::String("id"), error);
  if (error) {
    return error;
  }
  project = integerForKey(json, hxc::String("project"), error);
  if (error) {
    return error;
  }
  collaborator_id = integerForKey(json, hxc::String("collaborator_id"), error);
  if (error) {
    collaborator_id = integerForKey(json, hxc::String("collaborator"), error);
    if (error) {
      return error;
    }
  }
  pub_id = stringForKey(json, hxc::String("pub_id"), error);
  if (error) {
    return error;
  }
  collaborator_username = stringForKey(json, hxc::String("collaborator_username"), error);
  if (error) {
    collaborator_username = hxc::String();
    hxc::cerr << "collaborator_username not found in the api response." << '\n';
    hxc::cerr.flush();
  }
  collaborator_email = stringForKey(json, hxc::String("collaborator_email"), error);
  if (error) {
    collaborator_email = hxc::String();
    hxc::cerr << "collaborator_email not found in the api response." << '\n';
    hxc::cerr.flush();
  }
  return nullptr;
}

std::shared_ptr<hxc::JSONObject> Event::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  recordjson::putText(*dictionary, "event_type", event_type);
  recordjson::putText(*dictionary, "object_type", object_type);
  recordjson::putInteger(*dictionary, "date", date);
  recordjson::putInteger(*dictionary, "event_id", event_id);
  recordjson::putText(*dictionary, "event_pub_id", event_pub_id);
  recordjson::putInteger(*dictionary, "object_id", object_id);
  recordjson::putText(*dictionary, "object_pub_id", object_pub_id);
  recordjson::putText(*dictionary, "description", description);
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>>
Event::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  std::shared_ptr<hxc::BaseError<>> error;
  auto integer = [&](char const* key, int64_t& field) {
    field = integerForKey(json, hxc::String(key), error);
    return !error;
  };
  auto text = [&](char const* key, hxc::String& field) {
    field = stringForKey(json, hxc::String(key), error);
    return !error;
  };
  if (!text("event_type", event_type) || !text("object_type", object_type) ||
      !integer("date", date) || !integer("event_id", event_id) ||
      !text("event_pub_id", event_pub_id) || !integer("object_id", object_id) ||
      !text("object_pub_id", object_pub_id) || !text("description", description)) {
    return error;
  }
  return nullptr;
}

hxc::String Event::eventTypeString() const {
  static char const* const kTable[][2] = {
      {"collaborator_added", "Collaborator added"},
      {"collaborator_deleted", "Collaborator removed"},
      {"folder_name_changed", "Folder name changed"},
      {"folder_moved", "Folder moved"},
      {"file_name_changed", "File name changed"},
      {"file_moved", "File moved"},
  };
  for (auto const& row : kTable) {
    if (event_type == row[0]) {
      return hxc::String(row[1]);
    }
  }
  return hxc::String("Unknown");
}

} // namespace zdw
