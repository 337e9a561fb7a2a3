// Tests of the URL session stand-in's own rules: header-field merging and checks, reason
// phrases, and where and when answers arrive.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "common/platform/URLSession.h"

namespace hxc {
namespace {

// Upper bound for each wait on an answer. A ready future returns at once, so the full 20 seconds
// pass only when no answer comes, and the test then fails instead of hanging.
constexpr std::chrono::seconds kPatience{20};

// The three spellings of Content-Type share one entry whose value grows from "a" to "a,b" to
// "a,b,": an empty value still adds its comma. The first spelling is kept, and a later merge does
// not move the entry behind X-One.
TEST(URLSession, AddValueJoinsAFieldOfAnyCaseWithACommaAndKeepsFirstOrder) {
  URLRequest request;
  request.addValue(String("a"), String("Content-Type"));
  request.addValue(String("1"), String("X-One"));
  request.addValue(String("b"), String("content-TYPE"));
  request.addValue(String(""), String("CONTENT-TYPE"));
  ASSERT_EQ(request.headerFields.size(), 2u);
  EXPECT_EQ(request.headerFields[0].first, "Content-Type");
  EXPECT_EQ(request.headerFields[0].second, "a,b,");
  EXPECT_EQ(request.headerFields[1].first, "X-One");
}

TEST(URLSession, HeaderFieldsThatCouldSplitTheRequestAreNotSendable) {
  struct Case {
    std::string name;
    std::string value;
    bool sendable;
  } const cases[] = {
      {"X-Token", "a b\tc", true},     {"X-Token", "", true},        {"X_!#$%&'*+.^`|~9", "v", true},
      {"", "v", false},                {"X Token", "v", false},      {"X:Token", "v", false},
      {"X-Token", "a\r\nB: c", false}, {"X-Token", "a\nb", false},   {"X-Token", std::string("a\0b", 3), false},
      {"X-Token", "a\x7f", false},     {"Zoë", "v", false},
  };
  for (Case const& c : cases) {
    // The sizes are passed so that the NUL in "a\0b" reaches the check; a plain C string would end
    // before it and leave the harmless value "a".
    EXPECT_EQ(URLSession::isSendableHeaderField(String(c.name.data(), c.name.size()),
                                                String(c.value.data(), c.value.size())),
              c.sendable)
        << c.name;
  }
}

TEST(URLSession, ReasonPhrasesAreShortAndFallBackToTheStatusClass) {
  // 418 and 299 show the fallback: they answer with the phrase of the 4xx and 2xx classes. 0, 600
  // and -404 belong to no class, so a negative code must not be read as its positive twin.
  std::pair<int32_t, char const*> const cases[] = {{200, "no error"},     {204, "no content"}, {404, "not found"},
                                                   {418, "client error"}, {299, "success"},    {0, "unknown"},
                                                   {600, "unknown"},      {-404, "unknown"}};
  for (auto const& [status, phrase] : cases) {
    EXPECT_EQ(URLSession::localizedStringForStatusCode(status), phrase) << status;
  }
}

TEST(URLSession, AnswersArriveOnTheDelegateQueueAndAnInvalidatedSessionRefusesTasks) {
  auto session = std::make_shared<URLSession>();
  session->safeInit(URLSessionConfiguration{});
  // The handler shares ownership of the promise, so a late answer still has a live object to write
  // to after a timed-out wait has ended the test.
  auto failed = std::make_shared<std::promise<std::pair<std::thread::id, std::string>>>();
  session->failTask(makeError("refused by the caller"), [failed](std::shared_ptr<Data> body,
                                                                 std::shared_ptr<URLResponse> response,
                                                                 std::shared_ptr<BaseError<>> error) {
    bool const empty = body == nullptr && response == nullptr;
    // A body or response beside the error turns the message into "?", which fails the comparison
    // below. A second call of the handler would throw, since a promise takes one value.
    failed->set_value({std::this_thread::get_id(), empty && error ? error->message.getStdString() : "?"});
  });
  auto first = failed->get_future();
  ASSERT_EQ(first.wait_for(kPatience), std::future_status::ready);
  auto const [thread, message] = first.get();
  // A different thread id shows that the handler was not simply called from within failTask.
  EXPECT_NE(thread, std::this_thread::get_id());
  EXPECT_EQ(message, "refused by the caller");

  session->invalidateAndCancel();
  auto refused = std::make_shared<std::promise<std::string>>();
  URLRequest request;
  request.url = String("http://127.0.0.1:1/");
  // A refused task still calls its handler, with an error. The exact text checked below tells this
  // refusal from a failed connection.
  session->dataTask(request, [refused](std::shared_ptr<Data>, std::shared_ptr<URLResponse>,
                                       std::shared_ptr<BaseError<>> error) {
    refused->set_value(error ? error->message.getStdString() : "no error");
  });
  auto second = refused->get_future();
  ASSERT_EQ(second.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(second.get(), "The session has been invalidated.");
}

} // namespace
} // namespace hxc
