// A concrete virtualised file system for the tests: items are made from relative paths (one
// leading "/" dropped), projects are not made, and manual synchronising is switched by the test.
#pragma once

#include <atomic>

#include "core/filesystems/VirtualisedFileSystem.h"

namespace zd::test {

class TestVirtualisedFileSystem : public VirtualisedFileSystem {
public:
  std::pair<Item, Error> makeItemFromPath(hxc::String const& path) override {
    return {makeFileSystemItem(convertPath(path), identifier()), nullptr};
  }
  Error createProject(hxc::String const&, hxc::String const&, hxc::String const&,
                      ItemCompletion const&) override {
    return hxc::makeError("No projects here.");
  }
  Error createFileInProject(hxc::String const&, hxc::String const&,
                            ItemCompletion const&) override {
    return hxc::makeError("No projects here.");
  }
  Error createFolderInProject(hxc::String const&, hxc::String const&,
                              ItemCompletion const&) override {
    return hxc::makeError("No projects here.");
  }
  bool needsManualSynchronising() const override { return manualSynchronising.load(); }

  std::atomic<bool> manualSynchronising{false};
};

} // namespace zd::test
