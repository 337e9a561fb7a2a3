// A project cache signed in to the loopback web service, for the project cache's tests, the
// crash rounds and the benchmark: the service with one project, an API client with the account's
// credentials, a connectivity switch, and bounded waits on the cache.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/system/ConnectivityProvider.h"
#include "tests/web/LoopbackWebService.h"
#include "tests/web/WebTestSupport.h"
#include "web/APIClient.h"
#include "web/Credentials.h"
#include "web/Project.h"
#include "web/ProjectCache.h"
#include "web/Records.h"

namespace zdw::test {

// A project's tree as sorted lines: each folder's path, and each file's path with the id it was
// made under (the service keeps that id as the file's original id). Two trees with the same text
// hold the same files at the same places, not merely files of the same names.
inline std::string projectTreeText(std::shared_ptr<Project> const& project) {
  if (!project) {
    return "no project";
  }
  std::vector<std::string> lines;
  for (auto const& folder : project->allFolders()) {
    lines.push_back("folder " + project->folderPath(folder->pub_id).first.getStdString());
  }
  for (auto const& file : project->allFiles()) {
    lines.push_back("file " + project->filePath(file->pub_id).first.getStdString() + " made as " +
                    std::to_string(file->original_id));
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (auto const& line : lines) {
    text += line + "\n";
  }
  return text;
}

// The credentials of the loopback service's account.
inline std::shared_ptr<Credentials> serviceCredentials(ServiceAccount const& account) {
  auto credentials = std::make_shared<Credentials>();
  EXPECT_EQ(credentials->init(hxc::String(account.username), hxc::String(account.email),
                              hxc::String(account.pubId), hxc::String(account.password),
                              account.sessionId, hxc::String(account.sessionKey)),
            nullptr);
  return credentials;
}

inline std::shared_ptr<User> serviceUser(ServiceAccount const& account) {
  auto user = std::make_shared<User>();
  user->id = account.id;
  user->pubId = hxc::String(account.pubId);
  user->username = hxc::String(account.username);
  user->email = hxc::String(account.email);
  return user;
}

// Makes and sets up a cache in the folder; retries come quickly.
inline std::shared_ptr<ProjectCache> makeProjectCache(std::string const& root,
                                                      std::shared_ptr<APIClient> const& client,
                                                      ServiceAccount const& account) {
  auto cache = std::make_shared<ProjectCache>();
  EXPECT_EQ(cache->init(hxc::String(root), hxc::Serialiser::MayCreateMissingFile,
                        serviceUser(account), 7, client),
            nullptr);
  Cache::RetryPolicy policy;
  policy.initialDelay = 0.02;
  policy.maximumDelay = 0.1;
  policy.failuresBeforeParking = 4;
  cache->setRetryPolicy(policy);
  return cache;
}

// Fetches the list and waits for the answer.
inline bool fetchProjectList(ProjectCache& cache) {
  uint64_t const before = cache.handledAnswerCount();
  cache.syncProjectList();
  return waitUntil([&] { return cache.handledAnswerCount() > before; });
}

// Waits until nothing is queued and no request is out.
inline bool waitUntilDrained(ProjectCache& cache, std::chrono::milliseconds timeout = kPatience) {
  return waitUntil([&] { return cache.unsyncedMutations() == 0 && !cache.requestInFlight(); },
                   timeout);
}

// Canonical JSON texts of the projects, for comparing the service's tree with a view.
inline std::string projectsText(std::vector<std::shared_ptr<Project>> const& projects) {
  std::string text;
  for (auto const& project : projects) {
    text += hxc::jsonObjectToString(project->jsonRepresentation()).first.getStdString() + "\n";
  }
  return text;
}

} // namespace zdw::test
