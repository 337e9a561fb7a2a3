// The small records a tab keeps of the editor and the output viewer (zd::TabEditorState,
// zd::TabPDFViewState) and the project's typesetting settings as the workspace record holds them
// (zd::WorkspaceTypesetSettings).
//
// These are the workspace's own forms of records that the editor controller, the output display
// and the typesetting jobs own; their JSON forms are the same, so a file written with one reads
// with the other. They are value records without locks; the typeset settings are shared and
// announce their changes through their observable.
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/BaseError.h"
#include "common/core/Geometry.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/Observable.h"

namespace zd {

class DocumentModelLocation;

// The editor position a tab shows: the line at the top (with a fraction for a partly shown line)
// and the location, which may be null.
class TabEditorState : public hxc::JSONSerialisable {
public:
  TabEditorState() = default;
  TabEditorState(double lineValue, std::shared_ptr<DocumentModelLocation> locationValue)
      : line(lineValue), location(std::move(locationValue)) {}
  TabEditorState(TabEditorState const&) = default;
  TabEditorState& operator=(TabEditorState const&) = default;
  ~TabEditorState() = default;

  // Lines equal as doubles; locations both null, or both present and equal.
  [[nodiscard]] bool operator==(TabEditorState const& other) const;

  // {"line": number, "location": the location's JSON or null}.
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  // "line", then "location" (a dictionary; null reads as no location).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;

  double line = 0.0;
  std::shared_ptr<DocumentModelLocation> location;
};

// Where the output viewer stands: page (from 0), point on the page, zoom, grid view, page mode.
class TabPDFViewState : public hxc::JSONSerialisable {
public:
  TabPDFViewState() = default;
  TabPDFViewState(TabPDFViewState const&) = default;
  TabPDFViewState& operator=(TabPDFViewState const&) = default;
  ~TabPDFViewState() = default;

  [[nodiscard]] bool operator==(TabPDFViewState const& other) const;

  // {"page_number", "point", "scale_factor", "gridded", "page_mode"}.
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  // Stops at the first failing member; a page mode outside 0 to 3 reads as 0.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;

  int64_t pageNumber = 0;
  hxc::Point point;
  double scaleFactor = 1.0;
  bool gridded = false;
  int32_t pageMode = 0;
};

// The project's typesetting settings as the record keeps them: the settings' JSON dictionary,
// kept whole so that nothing the typesetting layer wrote is lost, and an observable fired on
// every replacement.
class WorkspaceTypesetSettings : public std::enable_shared_from_this<WorkspaceTypesetSettings>,
                                 public hxc::JSONSerialisable {
public:
  // An empty dictionary and a new observable.
  void safeInit();

  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> observable() const { return _observable; }
  // A copy of the held dictionary.
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  // Requires a dictionary: "WorkspaceTypesetSettings::initWithJSONRepresentation: required
  // dictionary"; fires nothing.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;
  // Replaces the whole dictionary with a copy of the given one (a non-dictionary changes
  // nothing) and fires the observable.
  void replaceValues(std::shared_ptr<hxc::JSONObject> const& json);
  // Replaces one member and fires the observable.
  void setValueForKey(hxc::String const& key, std::shared_ptr<hxc::JSONObject> const& value);
  [[nodiscard]] std::shared_ptr<hxc::JSONObject> valueForKey(hxc::String const& key) const;

private:
  std::shared_ptr<hxc::BaseObservable<>> _observable = std::make_shared<hxc::BaseObservable<>>();
  std::shared_ptr<hxc::JSONDictionary> _values = std::make_shared<hxc::JSONDictionary>();
};

} // namespace zd
