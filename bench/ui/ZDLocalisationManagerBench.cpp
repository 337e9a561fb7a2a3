// Benchmarks of the interface's text and image lookups. Every accessor call is a fresh lookup
// (pool, suppression flag, string table, trim and placeholder check), so a window that rebuilds
// its labels pays it per text. Yardstick: the core's catalogue (zd::GLM()), which reads the same
// table without the trim and the placeholder check. Arg 0: no translations; arg 1: every row of
// both catalogues translated (with the English text itself, placeholders included).
//
// Typical figures (plain build, one core; two lookups per iteration): interface 0.65 µs without
// translations and 2.7 µs with them, against 0.44 µs and 0.69 µs for the core's catalogue (ratios
// 1.5 and 3.8: the trim and the placeholder check of the translation); a cached image 0.5 µs.
#include <benchmark/benchmark.h>

#include <map>
#include <optional>

#include "core/settings/LocalisationManager.h"
#include "tests/common/system/TestHomeFolder.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/resources/ZDLocalisationManager.h"

namespace {

void installTable(bool translated) {
  // The lookups read the settings store: it lives in a home of the run's own, not the user's.
  static hxc::test::TestHomeFolder const home;
  auto table = std::make_shared<std::map<hxc::String, hxc::String>>();
  if (translated) {
    ZDLocalisationManager* manager = ZDLocalisationManager::defaultManager();
    for (hxc::String const& key : manager->keyNames()) {
      ZDLocalisedString const* record = manager->recordForKey(key);
      (*table)[record->key] = record->english;
    }
  }
  zd::GLM()->setStringTable([table](hxc::String const& key) -> std::optional<hxc::String> {
    auto it = table->find(key);
    return it == table->end() ? std::nullopt : std::optional<hxc::String>(it->second);
  });
}

void BM_InterfaceStringLookup(benchmark::State& state) {
  installTable(state.range(0) != 0);
  ZDLocalisationManager* manager = ZDLocalisationManager::defaultManager();
  for (int i = 0; i < 100; ++i) { // warm up
    benchmark::DoNotOptimize(manager->confirmInstallBundle());
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(manager->confirmInstallBundle());
    benchmark::DoNotOptimize(manager->abortTypesetting());
  }
  state.SetItemsProcessed(state.iterations() * 2);
  installTable(false);
}

void BM_CoreStringLookup(benchmark::State& state) {
  installTable(state.range(0) != 0);
  zd::LocalisationManager* manager = zd::GLM();
  for (auto _ : state) {
    benchmark::DoNotOptimize(manager->compileBibliographiesWith());
    benchmark::DoNotOptimize(manager->cancel());
  }
  state.SetItemsProcessed(state.iterations() * 2);
  installTable(false);
}

void BM_ArtworkCachedImage(benchmark::State& state) {
  zd::ArtworkManager* manager = zd::ArtworkManager::globalManager();
  if (!manager->texIcon()) {
    state.SkipWithError("no artwork folder beside the binary");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(manager->texIcon());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_InterfaceStringLookup)->Arg(0)->Arg(1);
BENCHMARK(BM_CoreStringLookup)->Arg(0)->Arg(1);
BENCHMARK(BM_ArtworkCachedImage);

} // namespace
