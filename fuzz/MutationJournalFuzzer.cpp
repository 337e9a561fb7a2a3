// Fuzz target mutation-journal: a cloud project cache read from its stored files: the index (the
// projects, the queue of unsent changes, the parked ones, the journal's generation) and the
// journal of queued changes and journalled answers beside it, replayed and folded in, then the
// optimistic view of every project with the queue applied, and each queued change made into its
// request. The input is the index, a line "--journal--", and the journal.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "common/system/ConnectivityProvider.h"
#include "fuzz/FuzzSupport.h"
#include "web/APIClient.h"
#include "web/Credentials.h"
#include "web/Mutation.h"
#include "web/Project.h"
#include "web/ProjectCache.h"
#include "web/Records.h"

namespace {

// Signed in, offline: nothing is ever sent.
std::shared_ptr<zdw::APIClient> journalFuzzClient() {
  static std::shared_ptr<zdw::APIClient> const client = [] {
    auto connectivity = std::make_shared<hxc::ConnectivityProxy>();
    (void)connectivity->init();
    connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOffline);
    auto made = std::make_shared<zdw::APIClient>();
    (void)made->init(connectivity, hxc::String("https://127.0.0.1:9"));
    auto credentials = std::make_shared<zdw::Credentials>();
    (void)credentials->init(hxc::String("ada"), hxc::String("ada@example.org"), hxc::String("user_ada"),
                            hxc::String("correct horse"), 1, hxc::String("sk-1"));
    (void)made->updateCredentials(credentials);
    return made;
  }();
  return client;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  auto const parts = zendri::fuzz::parts(data, size, "\n--journal--\n", 2);
  std::filesystem::path const root = zendri::fuzz::scratchFolder() / "cache";
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  std::filesystem::create_directories(root);
  zendri::fuzz::scratchFile("cache/index.json", parts[0]);
  if (parts.size() > 1) {
    zendri::fuzz::scratchFile("cache/index.json.journal", parts[1]);
  }
  auto user = std::make_shared<zdw::User>();
  user->id = 4711;
  user->pubId = hxc::String("user_ada");
  auto cache = std::make_shared<zdw::ProjectCache>();
  if (cache->init(hxc::String(root.string()), hxc::Serialiser::RequireExistingFile, user, 7,
                  journalFuzzClient())) {
    return 0;
  }
  for (auto const& project : cache->allProjects()) {
    for (auto const& file : project->allFiles()) {
      (void)project->filePath(file->pub_id);
    }
  }
  for (auto const& mutation : cache->allMutations()) {
    (void)mutation->request();
  }
  (void)cache->deadLetters();
  // Read again from what the first reading folded and wrote.
  auto again = std::make_shared<zdw::ProjectCache>();
  if (!again->init(hxc::String(root.string()), hxc::Serialiser::RequireExistingFile, user, 7, journalFuzzClient())) {
    (void)again->allProjects();
  }
  return 0;
}
