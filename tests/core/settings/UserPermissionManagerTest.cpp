// Usage-policy consent: asked once per policy, the answer stored in the settings and handed
// to the caller on the application queue.
#include "core/settings/UserPermissionManager.h"

#include <gtest/gtest.h>

#include "common/platform/MainLoop.h"
#include "core/settings/Settings.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/settings/RecordingAlertPresenter.h"

namespace zd {
namespace {

using namespace std::chrono_literals;

// Drives the consent manager with a settings file in a scratch folder and an alert presenter that
// takes its button answers from a list. A test queues answers, sends requests with record() as the
// callback, and runs the main loop until the expected number of states has arrived. The recorded
// states and the thread flag are shared by the callbacks of a test, so they are compared after
// that wait.
class UserPermissionManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    settings = Settings::createFromPath(hxc::String(folder.path("zendri.settings.json")));
  }
  std::shared_ptr<UserPermissionManager> make() {
    auto manager = std::make_shared<UserPermissionManager>();
    manager->safeInit(settings);
    return manager;
  }
  // Each callback records its state and whether it ran on the application queue.
  std::function<void(EZDPolicyState)> record() {
    // The callback holds a plain pointer to the fixture, so it has to run before the test ends.
    return [this](EZDPolicyState state) {
      answers.push_back(state);
      // Once one callback has run off the main thread the flag stays false; a later one on the
      // right thread cannot hide it.
      onMainThread = onMainThread && hxc::MainLoop::isMainThread();
    };
  }

  // Members are destroyed in reverse order, so the folder outlives the fixture's own hold on the
  // settings whose file lies in it.
  test::ScratchFolder folder;
  std::shared_ptr<Settings> settings;
  test::InstalledPresenter installed;
  std::vector<EZDPolicyState> answers;
  bool onMainThread = true;
};

TEST_F(UserPermissionManagerTest, SettledPoliciesAnswerWithoutAsking) {
  settings->setZendritexDownloadPolicy(PolicyStateForbidden);
  settings->setCloudTypesetServerUsagePolicy(PolicyStateAllowed);
  auto manager = make();
  manager->presentUserWithPolicyDecision(UserPermissionPolicyBundleDownload, record());
  manager->presentUserWithPolicyDecision(UserPermissionPolicyCloudTypesetting, record());
  ASSERT_TRUE(test::runMainLoopUntil([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers, (std::vector<EZDPolicyState>{PolicyStateForbidden, PolicyStateAllowed}));
  EXPECT_TRUE(onMainThread);
  EXPECT_EQ(installed.presenter->shownCount(), 0u);
  // The number 7 is cast in instead of a named policy. The expected reply is Prompt, although the
  // policies set above are Forbidden and Allowed.
  EXPECT_EQ(manager->getStateForPolicy(static_cast<EUserPermissionPolicy>(7)), PolicyStatePrompt);
}

TEST_F(UserPermissionManagerTest, AnswersAreStoredAndHandedOn) {
  struct Case {
    int64_t button;
    EZDPolicyState stored;
  } const cases[] = {{1000, PolicyStateAllowed}, {1001, PolicyStateForbidden}};
  for (auto const& c : cases) {
    // The first round leaves Allowed in the settings. Without this reset the second round would be
    // answered from there, no alert would show, and its queued button would go unused.
    settings->setShellEscapeAutoSenseSecurityPolicy(PolicyStatePrompt);
    answers.clear();
    auto manager = make();
    installed.presenter->answers.push_back({c.button, ""});
    manager->presentUserWithPolicyDecision(UserPermissionPolicyShellEscape, record());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], c.stored);
    EXPECT_EQ(settings->shellEscapeAutoSenseSecurityPolicy(), c.stored);
    auto const& shown = installed.presenter->shown.back();
    EXPECT_EQ(shown.title, "Confirm Usage Policy");
    EXPECT_EQ(shown.buttons, (std::vector<hxc::String>{"Allow", "Forbid"}));
    EXPECT_TRUE(shown.text.hasPrefix("Zendri has determined that your document requires Shell Escape"));
  }
}

TEST_F(UserPermissionManagerTest, SecondRequestWhileAskingGetsTheCurrentStateAndOneAlertShows) {
  auto manager = make();
  // One answer is queued for two alerts: the bundle question takes it, and the cloud question is
  // left to the presenter's default.
  installed.presenter->answers.push_back({1000, ""});
  manager->presentUserWithPolicyDecision(UserPermissionPolicyBundleDownload, record());
  manager->presentUserWithPolicyDecision(UserPermissionPolicyBundleDownload, record());
  manager->presentUserWithPolicyDecision(UserPermissionPolicyCloudTypesetting, nullptr);
  ASSERT_TRUE(test::runMainLoopUntil([&] { return answers.size() == 2 && installed.presenter->shownCount() == 2; }));
  // The wait above ends at two answers; the extra 50 ms gives a surplus callback time to arrive,
  // which the exact comparison below would then catch.
  test::runMainLoopFor(50ms);
  // The second request's callback ran at once with the setting then (prompt), never again.
  EXPECT_EQ(answers, (std::vector<EZDPolicyState>{PolicyStatePrompt, PolicyStateAllowed}));
  EXPECT_EQ(installed.presenter->shown[1].text.getStdString().find("Cloud Typesetter") != std::string::npos, true);
  // The empty callback's policy was answered (first button) and stored all the same.
  ASSERT_TRUE(test::runMainLoopUntil([&] { return settings->cloudTypesetServerUsagePolicy() == PolicyStateAllowed; }));
}

TEST_F(UserPermissionManagerTest, PolicySetBackToPromptIsAskedAgain) {
  auto manager = make();
  installed.presenter->answers.push_back({1001, ""});
  manager->presentUserWithPolicyDecision(UserPermissionPolicyShellEscape, record());
  ASSERT_TRUE(test::runMainLoopUntil([&] { return answers.size() == 1; }));
  manager->presentUserWithPolicyDecision(UserPermissionPolicyShellEscape, record());
  ASSERT_TRUE(test::runMainLoopUntil([&] { return answers.size() == 2; }));
  // Two answers but one alert: the second request was met by the Forbidden stored after the first.
  EXPECT_EQ(installed.presenter->shownCount(), 1u);
  settings->setShellEscapeAutoSenseSecurityPolicy(PolicyStatePrompt);
  // The manager re-reads the settings on its queue, before the next request there.
  installed.presenter->answers.push_back({1000, ""});
  manager->presentUserWithPolicyDecision(UserPermissionPolicyShellEscape, record());
  ASSERT_TRUE(test::runMainLoopUntil([&] { return answers.size() == 3; }));
  EXPECT_EQ(installed.presenter->shownCount(), 2u);
  EXPECT_EQ(answers.back(), PolicyStateAllowed);
}

} // namespace
} // namespace zd
