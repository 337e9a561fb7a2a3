// The child process of the web client's crash tests (tests/web/CrashRoundsTest.cpp): a project
// cache signed in to the loopback web service that either makes seeded changes to one project
// while offline, reporting each one the cache has accepted (and so written to its index file) on
// standard output, or sends what is queued and reports when the queue has drained. The parent
// kills it with SIGKILL at moments of its choosing.
//
//   zdw_crash_client add <base URL> <certificate> <cache root> <project> <seed> <count>
//   zdw_crash_client drain <base URL> <certificate> <cache root>
//
// Output lines: "ack <client mutation id>" per accepted change, "resolved <client mutation id>"
// per confirmed change while draining, "drained" at the end of a drain.
// Exit status 0 when done, 2 on bad arguments or a failed set-up.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/system/ConnectivityProvider.h"
#include "web/APIClient.h"
#include "web/Credentials.h"
#include "web/Mutation.h"
#include "web/ProjectCache.h"
#include "web/Records.h"

namespace {

void crashClientSay(std::string const& line) {
  std::string const text = line + "\n";
  ssize_t const written = ::write(STDOUT_FILENO, text.data(), text.size());
  (void)written;
}

std::shared_ptr<zdw::ProjectCache> crashClientCache(char const* baseURL, char const* certificate,
                                                    char const* root, bool online) {
  auto connectivity = std::make_shared<hxc::ConnectivityProxy>();
  if (connectivity->init()) {
    return nullptr;
  }
  connectivity->setConnectionStatus(online ? hxc::ConnectivityProvider::kOnline
                                           : hxc::ConnectivityProvider::kOffline);
  auto client = std::make_shared<zdw::APIClient>();
  if (client->init(connectivity, hxc::String(baseURL)) ||
      client->setTestCertificateAuthorityFile(hxc::String(certificate))) {
    return nullptr;
  }
  // The loopback service's one account.
  auto credentials = std::make_shared<zdw::Credentials>();
  if (credentials->init(hxc::String("ada"), hxc::String("ada@example.org"), hxc::String("user_ada"),
                        hxc::String("correct horse"), 0x100000002LL,
                        hxc::String("sk-0123456789"))) {
    return nullptr;
  }
  (void)client->updateCredentials(credentials);
  auto user = std::make_shared<zdw::User>();
  user->id = 4711;
  user->pubId = hxc::String("user_ada");
  auto cache = std::make_shared<zdw::ProjectCache>();
  if (auto error =
          cache->init(hxc::String(root), hxc::Serialiser::RequireExistingFile, user, 7, client)) {
    std::fprintf(stderr, "set-up failed: %s\n", error->message.getStdString().c_str());
    return nullptr;
  }
  zdw::Cache::RetryPolicy policy;
  policy.initialDelay = 0.01;
  policy.maximumDelay = 0.05;
  policy.failuresBeforeParking = 1000;
  cache->setRetryPolicy(policy);
  return cache;
}

// One seeded change that the checks accept, or none after a few tries.
std::shared_ptr<zdw::Mutation> crashClientChange(zdw::ProjectCache& cache,
                                                 hxc::String const& project, std::mt19937& random,
                                                 int serial) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    size_t const before = cache.unsyncedMutations();
    auto const shown = cache.projectByPubId(project);
    if (!shown) {
      return nullptr;
    }
    std::vector<hxc::String> folders{hxc::String()};
    for (auto const& folder : shown->allFolders()) {
      folders.push_back(shown->folderPath(folder->pub_id).first);
    }
    std::vector<hxc::String> files;
    for (auto const& file : shown->allFiles()) {
      if (!file->root) {
        files.push_back(shown->filePath(file->pub_id).first);
      }
    }
    hxc::String const folder = folders[random() % folders.size()];
    hxc::String const name = hxc::String("n") + hxc::String(static_cast<int64_t>(serial)) + "_" +
                             hxc::String(static_cast<int64_t>(attempt));
    bool accepted = false;
    switch (random() % 6) {
    case 0:
    case 1:
      accepted =
          cache.createFolderAtPath(project, folder.stringByAppendingPathComponent(name)) == nullptr;
      break;
    case 2:
    case 3:
      accepted = cache.createSyncFileAtPath(
                     project, folder.stringByAppendingPathComponent(name + ".tex")) == nullptr;
      break;
    case 4:
      accepted = !files.empty() &&
                 cache.moveFile(project, files[random() % files.size()],
                                folder.stringByAppendingPathComponent(name + ".tex")) == nullptr;
      break;
    default:
      accepted = !files.empty() &&
                 cache.deleteFileAtPath(project, files[random() % files.size()]) == nullptr;
      break;
    }
    if (accepted && cache.unsyncedMutations() == before + 1) {
      return cache.allMutations().back();
    }
  }
  return nullptr;
}

} // namespace

// The client ends (or is killed) while its requests are in flight, so OpenSSL's locks are torn
// down at exit while a transfer thread still holds one: a hand-off inside libcrypto, which is not
// instrumented, that ThreadSanitizer cannot see ordered. Only that teardown is excused.
extern "C" char const* __tsan_default_suppressions() { return "race:CRYPTO_THREAD_lock_free\n"; }

int main(int argc, char** argv) {
  if (argc < 5) {
    return 2;
  }
  std::string const mode = argv[1];
  if (mode == "add" && argc == 8) {
    auto cache = crashClientCache(argv[2], argv[3], argv[4], false);
    if (!cache) {
      return 2;
    }
    std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[6], nullptr, 10)));
    int const count = std::atoi(argv[7]);
    for (int serial = 0; serial < count; ++serial) {
      if (auto mutation = crashClientChange(*cache, hxc::String(argv[5]), random, serial)) {
        crashClientSay("ack " + mutation->clientMutationId.getStdString());
      }
    }
    return 0;
  }
  if (mode == "drain" && argc == 5) {
    auto cache = crashClientCache(argv[2], argv[3], argv[4], true);
    if (!cache) {
      return 2;
    }
    // Observers hear of an answer only once it is stored.
    auto const token = cache->observable->addObserverBlock(
        [](std::shared_ptr<hxc::BaseError<>> error, std::shared_ptr<zdw::Mutation> mutation) {
          if (!error && mutation) {
            crashClientSay("resolved " + mutation->clientMutationId.getStdString());
          }
        });
    cache->connectivityStatusChanged();
    // Generous for instrumented builds on a busy machine; a plain build drains in seconds.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (cache->unsyncedMutations() > 0 || cache->requestInFlight()) {
      if (std::chrono::steady_clock::now() > deadline) {
        // Ends without running static destructors under the HTTP threads still at work.
        std::_Exit(3);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    crashClientSay("drained");
    return 0;
  }
  return 2;
}
