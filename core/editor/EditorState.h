// zd::EditorState: one saved editor position of a tab: the line shown at the top of the editor
// and the location in a document (which may be missing). Tabs keep their current state and
// back and forward histories of them, stored as JSON in the workspace file.
//
// A copyable value; the location is shared, and follows the edits of its model.
#pragma once

#include <memory>

#include "common/core/BaseError.h"
#include "common/core/JSONSerialisable.h"

namespace zd {

class DocumentModelLocation;

class EditorState final : public hxc::JSONSerialisable {
public:
  EditorState() = default;
  EditorState(double line, std::shared_ptr<DocumentModelLocation> location) : line(line), location(std::move(location)) {}

  // {"location": the location's JSON or null, "line": a floating-point number}.
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  // A null "location" reads back as a state without location.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;
  // Equal lines (a NaN equals nothing) and both locations missing, or both set and equal.
  [[nodiscard]] bool operator==(EditorState const& other) const;

  double line = 0.0;
  std::shared_ptr<DocumentModelLocation> location;
};

} // namespace zd
