// CatalogueTranslations: while it lives, the catalogue answers the given translations (prefixed
// keys, "ZD:add", to their texts) and nothing else; when it goes, the catalogue answers none again.
// For tests that check a view takes its texts from the catalogue: make the view inside its scope.
#pragma once

#include <map>
#include <optional>

#include "common/core/String.h"
#include "core/settings/LocalisationManager.h"

class CatalogueTranslations {
public:
  explicit CatalogueTranslations(std::map<hxc::String, hxc::String> table) {
    zd::GLM()->setStringTable([table = std::move(table)](hxc::String const& key) -> std::optional<hxc::String> {
      auto const found = table.find(key);
      return found == table.end() ? std::nullopt : std::optional<hxc::String>(found->second);
    });
  }
  ~CatalogueTranslations() {
    zd::GLM()->setStringTable([](hxc::String const&) { return std::optional<hxc::String>(); });
  }
  CatalogueTranslations(CatalogueTranslations const&) = delete;
  CatalogueTranslations& operator=(CatalogueTranslations const&) = delete;
};
