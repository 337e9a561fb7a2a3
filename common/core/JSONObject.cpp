// Teardown of the JSON container classes without recursion.
//
// The text functions refuse to go deeper than kMaxJSONNestingDepth, but trees built by hand
// can nest arbitrarily, and the default destructor of a shared-pointer chain recurses once per
// level. Each container therefore takes its nested containers out of every container that
// nobody else holds and releases them from a local list: each destructor sees only leaves and
// already emptied containers.
#include "common/core/JSONObject.h"

#include <typeinfo>

#include "common/core/ExactType.h"

namespace hxc {

namespace {

using Pending = std::vector<std::shared_ptr<JSONObject>>;

// A container that this teardown holds the only reference to. A shared subtree is left to its
// other owners: dropping our reference to it cannot destroy it.
bool isSoleContainer(std::shared_ptr<JSONObject> const& node) {
  if (!node || node.use_count() != 1) {
    return false;
  }
  // The tag is a cheap filter; the exact-class test guards the static casts below against a
  // foreign class that claims a container's tag. (Comparing type_info of different classes
  // costs a strcmp, so it runs only where it is expected to match.)
  switch (node->type()) {
  case JSONObject::Type::Array:
    return isExactly<JSONArray>(node);
  case JSONObject::Type::Dictionary:
    return isExactly<JSONDictionary>(node);
  default:
    return false;
  }
}

void takeNestedContainers(JSONArray::Elements& elements, Pending& pending) {
  for (auto& element : elements) {
    if (isSoleContainer(element)) {
      pending.push_back(std::move(element));
    }
  }
}

void takeNestedContainers(JSONDictionary::Members& members, Pending& pending) {
  for (auto& member : members) {
    if (isSoleContainer(member.second)) {
      pending.push_back(std::move(member.second));
    }
  }
}

void releaseLevelByLevel(Pending& pending) {
  while (!pending.empty()) {
    std::shared_ptr<JSONObject> node = std::move(pending.back());
    pending.pop_back();
    if (node->type() == JSONObject::Type::Array) {
      takeNestedContainers(static_cast<JSONArray&>(*node).elements, pending);
    } else {
      takeNestedContainers(static_cast<JSONDictionary&>(*node).members, pending);
    }
    // node dies here; its own destructor finds no sole nested container left.
  }
}

} // namespace

JSONDictionary::~JSONDictionary() {
  Pending pending;
  takeNestedContainers(members, pending);
  releaseLevelByLevel(pending);
}

JSONArray::~JSONArray() {
  Pending pending;
  takeNestedContainers(elements, pending);
  releaseLevelByLevel(pending);
}

} // namespace hxc
