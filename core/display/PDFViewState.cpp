// zd::PDFViewState's JSON form.
#include "core/display/PDFViewState.h"

namespace zd {

// Holds the viewer's position and converts it to and from a JSON dictionary. jsonRepresentation()
// and initWithJSONRepresentation() must agree on the five key names and on the page mode being
// stored as a number. Loading works member by member and hands the first failure back as an error,
// while an unknown page mode is replaced and not reported.
void PDFViewState::safeInit(int64_t pageNumber, hxc::Point point, double scaleFactor, bool gridded,
                            EDisplayablePageMode pageMode) {
  _pageNumber = pageNumber;
  _point = point;
  _scaleFactor = scaleFactor;
  _gridded = gridded;
  _pageMode = pageMode;
}

std::shared_ptr<hxc::JSONObject> PDFViewState::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  dictionary->members["page_number"] = std::make_shared<hxc::JSONNumber>(_pageNumber);
  dictionary->members["point"] = _point.jsonRepresentation();
  dictionary->members["scale_factor"] = std::make_shared<hxc::JSONNumber>(_scaleFactor);
  dictionary->members["gridded"] = std::make_shared<hxc::JSONBoolean>(_gridded);
  // Written as the enum's number, so renumbering the enum would change the meaning of states
  // already saved.
  dictionary->members["page_mode"] = std::make_shared<hxc::JSONNumber>(int64_t(_pageMode));
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>> PDFViewState::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  if (!json || json->type() != hxc::JSONObject::Type::Dictionary) {
    return hxc::makeError("PDFViewState::autogenInitWithJSONRepresentation: required dictionary");
  }
  // Shared by the reads below; each one is checked at once, so it is still null when the next read
  // starts.
  std::shared_ptr<hxc::BaseError<>> error;
  int64_t const pageNumber = integerForKey(json, "page_number", error);
  if (error) {
    return hxc::makeError("PDFViewState::autogenInitWithJSONRepresentation: failed to deserialise pageNumber", error);
  }
  _pageNumber = pageNumber;
  // The cast relies on the dictionary type check at the top.
  auto const& members = std::static_pointer_cast<hxc::JSONDictionary>(json)->members;
  auto const point = members.find("point");
  if (point == members.end()) {
    return hxc::makeError("PDFViewState::autogenInitWithJSONRepresentation: did not find field when deserialising point");
  }
  // Parsed into a local, so a malformed point leaves _point as it was.
  hxc::Point read;
  if (auto const failure = read.initWithJSONRepresentation(point->second)) {
    return hxc::makeError("PDFViewState::autogenInitWithJSONRepresentation: failed to deserialise point", failure);
  }
  _point = read;
  double const scale = doubleForKey(json, "scale_factor", error);
  if (error) {
    return hxc::makeError("PDFViewState::autogenInitWithJSONRepresentation: failed to deserialise scaleFactor", error);
  }
  _scaleFactor = scale;
  bool const gridded = boolForKey(json, "gridded", error);
  if (error) {
    return hxc::makeError("PDFViewState::autogenInitWithJSONRepresentation: failed to deserialise gridded", error);
  }
  _gridded = gridded;
  int64_t const mode = integerForKey(json, "page_mode", error);
  if (error) {
    return error;
  }
  // Only the low 32 bits count: -1 becomes 4294967295, fails the range check and falls back to
  // single continuous.
  uint32_t const unsignedMode = uint32_t(mode);
  _pageMode = unsignedMode <= 3 ? EDisplayablePageMode(unsignedMode) : kDisplayablePageModeSingleContinuous;
  return nullptr;
}

} // namespace zd
