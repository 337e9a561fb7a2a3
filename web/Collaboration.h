// zdw::Collaboration and zdw::Event: a collaborator's membership in a cloud project and one
// entry of the project's recent history, as the web service sends them inside a project record.
// Plain records with the JSON conventions of Folder.h; no locks.
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/BaseError.h"
#include "common/core/JSONObject.h"
#include "common/core/String.h"
#include "web/Folder.h"

namespace zdw {

class Collaboration final : public Model {
public:
  // "id", "pub_id", "project", "collaborator_id", "collaborator_username", "collaborator_email".
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  // "id", "project", "collaborator_id" (or else "collaborator"), "pub_id" required; the user name
  // and e-mail address optional (empty, with a line on the error stream, when unreadable).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) override;

  int64_t id = 0;
  int64_t project = 0;
  int64_t collaborator_id = 0;
  hxc::String pub_id;
  hxc::String collaborator_username;
  hxc::String collaborator_email;
};

class Event final : public Model {
public:
  // "event_type", "object_type", "date", "event_id", "event_pub_id", "object_id",
  // "object_pub_id", "description": written and read in this order, all required.
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) override;

  // "Collaborator added", "Collaborator removed", "Folder name changed", "Folder moved", "File
  // name changed", "File moved", else "Unknown".
  [[nodiscard]] hxc::String eventTypeString() const;

  hxc::String event_type;
  hxc::String object_type;
  int64_t date = 0;
  int64_t event_id = 0;
  hxc::String event_pub_id;
  int64_t object_id = 0;
  hxc::String object_pub_id;
  hxc::String description;
};

} // namespace zdw
