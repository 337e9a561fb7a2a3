// Threaded test of hxc::String: copies that share one UTF-8 storage are read by index on
// several threads at once, each through the storage's shared index and remembered place.
#include "common/core/String.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using hxc::String;

TEST(StringThreads, CopiesSharingUTF8TextAreReadByIndexOnManyThreadsAtOnce) {
  std::string bytes;
  std::u32string expected;
  for (int i = 0; i < 20000; ++i) {
    bool const wide = i % 3 == 0;
    bytes += wide ? "\xE2\x82\xAC" : "b";
    expected.push_back(wide ? U'\u20AC' : U'b');
  }
  String const shared(bytes);
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t, copy = shared] {
      uint64_t const n = expected.size();
      for (uint64_t k = 0; k < n; ++k) {
        uint64_t const index = t % 2 == 0 ? k : (k * 7919 + static_cast<uint64_t>(t)) % n;
        if (copy.at(index) != expected[index]) {
          wrong.fetch_add(1);
        }
      }
    });
  }
  for (auto& reader : readers) {
    reader.join();
  }
  EXPECT_EQ(wrong.load(), 0);
}

} // namespace
