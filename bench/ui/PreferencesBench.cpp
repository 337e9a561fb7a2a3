// The preferences window: building it with every pane (time, and the resident memory the first
// window adds), 1,000 settings changes while it is open (each change reloads every pane; median
// and 99th percentile of one change), and the bundle tab over a list of 2,000 bundles (building
// it, and one tick that re-places every row).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <unistd.h>

#include "common/core/Data.h"
#include "common/platform/UserDefaults.h"
#include "core/libraries/BundleListChoices.h"
#include "core/settings/AlertInstance.h"
#include "core/settings/Settings.h"
#include "core/texdist/TexliveDistributionManager.h"
#include "ui/preferences/ZDOSXPreferences.h"
#include "ui/preferences/ZDOSXPreferencesBundleManagerTab.h"

namespace {

// The settings, defaults and support folder that a preferences window works on, all in a temporary
// folder. The context holds a raw pointer to the defaults, so this object must outlive the windows
// made from it; the benchmarks declare it first for that reason. The folder is the first member
// and so the last to go.
struct PreferencesBenchStores {
  PreferencesBenchStores() {
    settings = zd::Settings::createFromPath(hxc::String(folder.filePath("zendri.settings.json").toStdString()));
    defaults = std::make_unique<hxc::UserDefaults>(hxc::String(folder.filePath("user-defaults.json").toStdString()));
    context = ZDOSXPreferencesContext::standard();
    context.settings = settings;
    context.userDefaults = defaults.get();
    // Alerts are dropped, so none can interrupt a run.
    context.queueAlert = [](zd::AlertInstance const&) {};
    context.applicationSupportFolder = hxc::String(folder.path().toStdString());
    context.workspacesFolder = hxc::String(folder.filePath("Workspaces").toStdString());
    // A distribution manager with no candidates: the system's tools are not run in the loop.
    zd::TexliveDistributionManager::Locations none;
    none.fixedFolders = {};
    none.texliveRoots = {};
    none.whichPath = hxc::String("/bin/false");
    context.distributionManager = zd::TexliveDistributionManager::create(*defaults, none);
    context.distributionManager->safeInit();
  }
  QTemporaryDir folder;
  std::shared_ptr<zd::Settings> settings;
  std::unique_ptr<hxc::UserDefaults> defaults;
  ZDOSXPreferencesContext context;
};

// The second number of statm is the resident size in pages: 12,800 pages of 4,096 bytes give 50
// MiB. An unreadable file leaves both numbers at 0, and the answer is 0.
double preferencesBenchResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_PreferencesWindowBuild(benchmark::State& state) {
  PreferencesBenchStores stores;
  double added = 0;
  bool measured = false;
  for (auto _ : state) {
    double const before = preferencesBenchResidentMiB();
    auto preferences = std::make_unique<ZDOSXPreferences>(stores.context);
    preferences->showWindow();
    QCoreApplication::processEvents();
    // Read while the window is still alive and its pending events have run. Later windows are left
    // out, as they can reuse memory that the first one made the process take.
    if (!measured) {
      added = preferencesBenchResidentMiB() - before;
      measured = true;
    }
    // Destroyed inside the loop, so the time per iteration covers taking the window down as well
    // as building it.
    preferences.reset();
  }
  state.counters["first_window_rss_MiB"] = added;
}
BENCHMARK(BM_PreferencesWindowBuild)->Unit(benchmark::kMillisecond);

void BM_PreferencesThousandSetterCalls(benchmark::State& state) {
  PreferencesBenchStores stores;
  ZDOSXPreferences preferences(stores.context);
  preferences.showWindow();
  std::vector<double> micros;
  micros.reserve(1000);
  for (auto _ : state) {
    // Clearing keeps the reserved capacity, so no reallocation falls between the samples. The
    // percentiles below therefore describe the last iteration's 1,000 calls.
    micros.clear();
    for (int i = 0; i < 1000; ++i) {
      auto const start = std::chrono::steady_clock::now();
      // The value alternates, so a call does not repeat the one before it. This holds across
      // iterations too: i = 999 sets false and the next i = 0 sets true.
      stores.settings->setAutoComplete(i % 2 == 0);
      micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::sort(micros.begin(), micros.end());
  // With 1,000 sorted samples these are the elements at index 500 and, below, 990.
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}
BENCHMARK(BM_PreferencesThousandSetterCalls)->Unit(benchmark::kMillisecond)->Iterations(3);

// Writes the list as text and has the real reader parse it: one heading line, then seven lines a
// bundle. Bundle 21 gives bundle21, Bundle 21, About bundle 21, forty b's, 1, 1021 and bundle20.
// The last line names the bundle before when the index is above 20 and divisible by 7; otherwise
// it is empty but still written, which keeps the count at seven.
zd::BundleList preferencesBenchBundles() {
  std::string text(40, 'a');
  text += "\n";
  for (int i = 0; i < 2000; ++i) {
    std::string const id = "bundle" + std::to_string(i);
    text += id + "\nBundle " + std::to_string(i) + "\nAbout bundle " + std::to_string(i) + "\n" + std::string(40, 'b') + "\n" +
            (i < 20 ? "0" : "1") + "\n" + std::to_string(1000 + i) + "\n" + (i % 7 == 0 && i > 20 ? "bundle" + std::to_string(i - 1) : "") + "\n";
  }
  auto data = std::make_shared<hxc::Data>(reinterpret_cast<uint8_t const*>(text.data()), text.size());
  hxc::DataReader reader;
  reader.initWithData(data);
  zd::BundleList list;
  (void)list.initWithReader(reader);
  return list;
}

void BM_PreferencesBundleTabTwoThousandBundles(benchmark::State& state) {
  PreferencesBenchStores stores;
  auto const list = preferencesBenchBundles();
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh set of choices for the coming tab, made with the clock stopped so that the figure is
    // the tab's alone.
    stores.settings->internalSetBundleChoices(std::make_shared<zd::BundleListChoices>(list));
    state.ResumeTiming();
    ZDOSXPreferencesBundleManagerTab tab(2, stores.context);
    tab.tabView()->show();
    // Brings the work that showing the tab has posted into the measured time.
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(tab.tabView()->bundlesView()->documentView()->orderedBundleIds().size());
  }
}
BENCHMARK(BM_PreferencesBundleTabTwoThousandBundles)->Unit(benchmark::kMillisecond);

void BM_PreferencesBundleTabOneTick(benchmark::State& state) {
  PreferencesBenchStores stores;
  auto const list = preferencesBenchBundles();
  auto choices = std::make_shared<zd::BundleListChoices>(list);
  stores.settings->internalSetBundleChoices(choices);
  ZDOSXPreferencesBundleManagerTab tab(2, stores.context);
  tab.tabView()->show();
  // 1500 leaves 2 when divided by 7, so this bundle names no other, and 1501 leaves 3, so the next
  // one does not name it either: the tick concerns one bundle.
  auto const bundle = list.bundleById(hxc::String("bundle1500"));
  bool on = false;
  for (auto _ : state) {
    // Selecting and deselecting in turn makes each pass a real change. The choices are changed
    // directly, without a click, and no events are run, so the time is that of the work done
    // within the call.
    on = !on;
    if (on) choices->selectBundle(bundle);
    else choices->deselectBundle(bundle);
  }
}
BENCHMARK(BM_PreferencesBundleTabOneTick)->Unit(benchmark::kMillisecond);

} // namespace
