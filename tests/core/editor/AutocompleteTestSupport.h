// Helpers of the completion tests: a capture of hxc::cerr, a priority store in a scratch folder
// and a container loaded from command-list text.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "common/core/Streams.h"
#include "core/editor/AutocompleteItemContainer.h"
#include "core/editor/AutocompleteLookup.h"
#include "tests/core/CoreTestSupport.h"

namespace zd::test {

// Gathers what is written to hxc::cerr while it lives.
class AutocompleteCerrCapture {
public:
  AutocompleteCerrCapture() : _previous(hxc::cerr.rdbuf(_captured.rdbuf())) {}
  ~AutocompleteCerrCapture() { hxc::cerr.rdbuf(_previous); }
  AutocompleteCerrCapture(AutocompleteCerrCapture const&) = delete;
  AutocompleteCerrCapture& operator=(AutocompleteCerrCapture const&) = delete;
  [[nodiscard]] std::string text() {
    hxc::cerr.flush();
    return _captured.str();
  }

private:
  std::ostringstream _captured;
  std::streambuf* _previous;
};

// A fresh usable store in its own scratch folder.
class ScratchPriorityStore {
public:
  ScratchPriorityStore() : store(AutocompleteLookup::lookupForPath(folder.path("priority.db"))) {}
  ScratchFolder folder;
  std::shared_ptr<AutocompleteLookup> store;
};

inline std::shared_ptr<AutocompleteItemContainer> containerFromText(char const* text,
                                                                    std::shared_ptr<AutocompleteLookup> const& store) {
  auto container = std::make_shared<AutocompleteItemContainer>();
  container->safeInit();
  (void)container->loadFileContents(hxc::String(text), store, nullptr);
  return container;
}

} // namespace zd::test
