// A bibliography job's stop request: a job asked to stop before its run does not run, and a
// style that loops for ever (a while$ whose test stays true) ends once the request comes from
// another thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/tex/bibtex/BibtexTestSupport.h"

namespace hxt::bibtest {
namespace {

TEST(BibtexStopThreads, AStoppedJobDoesNotRunAndAnEndlessStyleEndsWhenStopped) {
  TemporaryFolder folder;
  materialise(expressionFiles("#1 'i := { i #0 > } { i #1 + 'i := } while$ \"done\""), folder.path());
  auto bibtex = Bibtex::create(diskSearchPaths());

  auto before = std::make_shared<BibtexJob>();
  ASSERT_EQ(before->safeInit(hxc::String((folder.path() / "j").string()), false, false), nullptr);
  before->requestStop();
  EXPECT_EQ(bibtex->execute(before)->code(), BibtexResult::Code::GaveUp);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "j.blg")) << "the run did not begin";

  auto during = std::make_shared<BibtexJob>();
  ASSERT_EQ(during->safeInit(hxc::String((folder.path() / "j").string()), false, false), nullptr);
  std::thread stopper([during] {
    // Late enough for the run to be inside the loop; a run that is not there yet stops all the
    // same at its next function call.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    during->requestStop();
  });
  auto const result = bibtex->execute(during);
  stopper.join();
  EXPECT_EQ(result->code(), BibtexResult::Code::GaveUp);
  EXPECT_EQ(readFile(folder.path() / "j.bbl").find("done"), std::string::npos);
}

} // namespace
} // namespace hxt::bibtest
