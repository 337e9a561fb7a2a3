// Settings: loading and saving a file with every key, and getters read by four threads while
// a fifth sets values, against a plain mutex-guarded map as the yardstick.
//
// Typical figures (8-core machine shared with other builds, cores 2-7, load average near 28;
// two runs): save 9-12 ms wall per file (0.5 ms of CPU: the rest is the atomic write's flush to
// disk), load 73-112 us, a whole new store over the file 0.2 ms. 1,000,000 getter calls from
// four threads while a fifth sets: integer getters 6.9-7.6 ms against 77-133 ms for the
// mutex-guarded map (11 to 17 times faster); string getters 61-68 ms against 98-132 ms (1.4 to
// 2 times), where every copy shares one string's reference count.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/core/JSONObject.h"
#include "common/system/FileUtilities.h"
#include "core/settings/Settings.h"

namespace {

constexpr int kReaders = 4;
constexpr int64_t kCallsPerRun = 1000000;

std::string const& settingsPath() {
  static std::string const path = [] {
    std::string folder = (std::filesystem::temp_directory_path() / "zd-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
      folder = std::filesystem::temp_directory_path().string();
    }
    return folder + "/zendri.settings.json";
  }();
  return path;
}

std::shared_ptr<zd::Settings> store() {
  static std::shared_ptr<zd::Settings> const settings = zd::Settings::createFromPath(hxc::String());
  return settings;
}

void BM_SettingsSave(benchmark::State& state) {
  auto settings = store();
  hxc::String const path(settingsPath());
  for (auto _ : state) {
    auto [text, error] = hxc::jsonObjectToString(settings->jsonRepresentation());
    benchmark::DoNotOptimize(hxc::writeStringAtomicallyToPath(text, path));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMicrosecond);

void BM_SettingsLoad(benchmark::State& state) {
  auto settings = store();
  hxc::String const path(settingsPath());
  auto [text, error] = hxc::jsonObjectToString(settings->jsonRepresentation());
  (void)hxc::writeStringAtomicallyToPath(text, path);
  for (auto _ : state) {
    std::shared_ptr<hxc::Data> data = hxc::readFromPath(path);
    auto tree = hxc::parseJSONObjectFromString(hxc::String(*data));
    benchmark::DoNotOptimize(settings->updateFromObjectIgnoringAbsentees(tree));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettingsLoad)->Unit(benchmark::kMicrosecond);

// A whole new store over the file: defaults, the encodings offered (one availability test per
// platform encoding) and the load.
void BM_SettingsCreateFromFile(benchmark::State& state) {
  hxc::String const path(settingsPath());
  for (auto _ : state) {
    benchmark::DoNotOptimize(zd::Settings::createFromPath(path));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettingsCreateFromFile)->Unit(benchmark::kMillisecond);

// Four readers share kCallsPerRun calls while one thread keeps setting.
template <typename Read, typename Write>
void contended(benchmark::State& state, Read const& read, Write const& write) {
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::thread setter([&] {
      for (int64_t i = 0; !done.load(std::memory_order_relaxed); ++i) {
        write(i);
      }
    });
    std::vector<std::thread> readers;
    std::atomic<int64_t> sink{0};
    for (int t = 0; t < kReaders; ++t) {
      readers.emplace_back([&] {
        int64_t local = 0;
        for (int64_t i = 0; i < kCallsPerRun / kReaders; ++i) {
          local += read();
        }
        sink += local;
      });
    }
    for (auto& reader : readers) {
      reader.join();
    }
    done.store(true);
    setter.join();
    benchmark::DoNotOptimize(sink.load());
  }
  state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void BM_SettingsIntegerGetters(benchmark::State& state) {
  auto settings = store();
  contended(
      state, [&] { return static_cast<int64_t>(settings->typesetIssueLevel()); },
      [&](int64_t i) { settings->setTypesetIssueLevel(i % 2 == 0 ? zd::TypesetIssueLevelAll : zd::TypesetIssueLevelErrors); });
}
BENCHMARK(BM_SettingsIntegerGetters)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SettingsStringGetters(benchmark::State& state) {
  auto settings = store();
  hxc::String const paths[] = {"/usr/share/texmf//", "/home/user/texmf//"};
  contended(
      state, [&] { return static_cast<int64_t>(settings->texinputsPath().length()); },
      [&](int64_t i) { settings->setTexinputsPath(paths[i % 2]); });
}
BENCHMARK(BM_SettingsStringGetters)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: every value in one map behind one mutex.
struct GuardedMap {
  std::mutex mutex;
  std::map<std::string, int64_t> integers{{"typeset_issue_level", 0}};
  std::map<std::string, std::string> strings{{"texinputs_path", ""}};
};

void BM_MutexMapIntegerGetters(benchmark::State& state) {
  GuardedMap map;
  contended(
      state,
      [&] {
        std::lock_guard<std::mutex> lock(map.mutex);
        return map.integers.find("typeset_issue_level")->second;
      },
      [&](int64_t i) {
        std::lock_guard<std::mutex> lock(map.mutex);
        map.integers["typeset_issue_level"] = i % 2 == 0 ? 2 : 0;
      });
}
BENCHMARK(BM_MutexMapIntegerGetters)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MutexMapStringGetters(benchmark::State& state) {
  GuardedMap map;
  std::string const paths[] = {"/usr/share/texmf//", "/home/user/texmf//"};
  contended(
      state,
      [&] {
        std::lock_guard<std::mutex> lock(map.mutex);
        return static_cast<int64_t>(std::string(map.strings.find("texinputs_path")->second).size());
      },
      [&](int64_t i) {
        std::lock_guard<std::mutex> lock(map.mutex);
        map.strings["texinputs_path"] = paths[i % 2];
      });
}
BENCHMARK(BM_MutexMapStringGetters)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
