// Benchmarks of the web client against the loopback stand-ins of the service, with the curl
// command-line tool on the same services as the yardstick:
//   APIRequests: 1,000 API requests through zdw::APIClient over HTTPS (one connection and TLS
//     handshake per request, as the service closes each); curl: the same 1,000 URLs in one run.
//   Assets: 100 assets of 1 MB uploaded through zdw::AssetManager, then downloaded into an
//     empty cache; curl: the same POSTs and GETs.
// Typical figures (8-core Debian 12 machine under a load of about 40 from other builds, cores 2-7):
//   APIRequestsThroughTheClient 4.6 s per 1,000 (4.6 ms a request), curl 2.6 s: about 1.8 times
//     curl, which keeps one handle and resumes its TLS sessions while the client makes a new
//     session, connection and full handshake for every request;
//   AssetsThroughTheClient 2.4 s per 200 MB moved (85 MB/s), curl 1.4 s (147 MB/s): about 1.7
//     times, the difference being the hashing of every asset (twice on upload: the data and the
//     parked copy) and the atomic, flushed writes that keep the cache whole.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/core/Data.h"
#include "common/system/ConnectivityProvider.h"
#include "common/system/FileUtilities.h"
#include "tests/common/system/LoopbackHTTPServer.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/web/LoopbackWebService.h"
#include "web/APIClient.h"
#include "web/APIRequest.h"
#include "web/APIResponse.h"
#include "web/AssetManager.h"

namespace {

constexpr int kRequests = 1000;
constexpr int kAssets = 100;
constexpr size_t kAssetSize = 1 << 20;

// The test home and build mode (which alone lets a client trust the loopback certificate), set
// while the program loads.
struct BenchEnvironment {
  BenchEnvironment() {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (auto made = hxc::test::makeSelfSignedCertificate(home.root(), "bench", "IP:127.0.0.1")) {
      identity = *made;
    }
  }
  hxc::test::TestHomeFolder home;
  hxc::test::TLSIdentity identity;
};

BenchEnvironment& environment() {
  static BenchEnvironment made;
  return made;
}
[[maybe_unused]] BenchEnvironment const& kMadeAtLoad = environment();

std::shared_ptr<hxc::ConnectivityProxy> online() {
  auto connectivity = std::make_shared<hxc::ConnectivityProxy>();
  (void)connectivity->init();
  connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOnline);
  return connectivity;
}

double secondsOfCommand(std::string const& command) {
  auto const start = std::chrono::steady_clock::now();
  int const status = std::system(command.c_str());
  auto const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return status == 0 ? seconds : -1.0;
}

void APIRequestsThroughTheClient(benchmark::State& state) {
  zdw::test::LoopbackWebService service(environment().identity);
  auto client = std::make_shared<zdw::APIClient>();
  (void)client->init(online(), hxc::String(service.baseURL()));
  (void)client->setTestCertificateAuthorityFile(hxc::String(environment().identity.certificateFile));
  int64_t answeredTotal = 0;
  for (auto _ : state) {
    std::atomic<int> remaining{kRequests};
    std::atomic<int> succeeded{0};
    std::promise<void> done;
    for (int index = 0; index < kRequests; ++index) {
      auto request = client->createRequest(hxc::HTTPMethodGET, zdw::kAPIVerbHeartbeat);
      request->addParameterInteger({hxc::String("n"), index});
      (void)request->registerVanethCallback([&](std::shared_ptr<zdw::APIResponse> reply,
                                                std::shared_ptr<hxc::HTTPError>) {
        if (reply && !reply->error()) {
          succeeded.fetch_add(1);
        }
        if (remaining.fetch_sub(1) == 1) {
          done.set_value();
        }
      });
      (void)client->submit(request);
    }
    done.get_future().wait();
    answeredTotal += succeeded.load();
  }
  if (answeredTotal != static_cast<int64_t>(state.iterations()) * kRequests) {
    state.SkipWithError("some requests failed");
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(APIRequestsThroughTheClient)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void APIRequestsThroughCurl(benchmark::State& state) {
  zdw::test::LoopbackWebService service(environment().identity);
  std::string const config = environment().home.path("curl-api.txt");
  {
    std::ofstream file(config);
    for (int index = 0; index < kRequests; ++index) {
      file << "url = \"" << service.baseURL() << "api/3/heartbeat?n=" << index
           << "&client_version=3&computer_name=bench\"\noutput = \"/dev/null\"\n";
    }
  }
  std::string const command =
      "curl -s -f --cacert '" + environment().identity.certificateFile + "' -K '" + config + "'";
  for (auto _ : state) {
    double const seconds = secondsOfCommand(command);
    if (seconds < 0) {
      state.SkipWithError("curl failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(APIRequestsThroughCurl)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

std::vector<std::shared_ptr<hxc::Data>> makeAssets(int round) {
  std::vector<std::shared_ptr<hxc::Data>> assets;
  for (int index = 0; index < kAssets; ++index) {
    auto data = std::make_shared<hxc::Data>();
    std::vector<uint8_t> bytes(kAssetSize);
    uint32_t value = static_cast<uint32_t>(round * 7919 + index + 1);
    for (auto& byte : bytes) {
      value = value * 1664525u + 1013904223u;
      byte = static_cast<uint8_t>(value >> 24);
    }
    data->appendBytes(bytes.data(), bytes.size());
    assets.push_back(data);
  }
  return assets;
}

void AssetsThroughTheClient(benchmark::State& state) {
  zdw::test::LoopbackAssetService service;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto const assets = makeAssets(++round);
    hxc::String const root(environment().home.path("assets-" + std::to_string(round)));
    auto uploader = std::make_shared<zdw::AssetManager>();
    auto downloader = std::make_shared<zdw::AssetManager>();
    (void)uploader->init(hxc::String(service.baseURL()), root + "-up", online());
    (void)downloader->init(hxc::String(service.baseURL()), root + "-down", online());
    state.ResumeTiming();

    std::vector<std::string> hashes(kAssets);
    std::atomic<int> remaining{kAssets};
    std::promise<void> uploaded;
    for (int index = 0; index < kAssets; ++index) {
      uploader->uploadData(assets[static_cast<size_t>(index)], [&, index](hxc::String hash, zdw::AssetManager::UploadError) {
        hashes[static_cast<size_t>(index)] = hash.getStdString();
        if (remaining.fetch_sub(1) == 1) {
          uploaded.set_value();
        }
      });
    }
    uploaded.get_future().wait();
    remaining.store(kAssets);
    std::atomic<int> matching{0};
    std::promise<void> downloaded;
    for (int index = 0; index < kAssets; ++index) {
      downloader->fileForHash(hxc::String(hashes[static_cast<size_t>(index)]),
                              [&, index](std::shared_ptr<hxc::Data> data, zdw::AssetManager::DownloadError) {
                                if (data && *data == *assets[static_cast<size_t>(index)]) {
                                  matching.fetch_add(1);
                                }
                                if (remaining.fetch_sub(1) == 1) {
                                  downloaded.set_value();
                                }
                              });
    }
    downloaded.get_future().wait();
    state.PauseTiming();
    if (matching.load() != kAssets) {
      state.SkipWithError("an asset did not come back whole");
    }
    (void)hxc::deletePath(root + "-up");
    (void)hxc::deletePath(root + "-down");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * 2 * kAssets * static_cast<int64_t>(kAssetSize));
}
BENCHMARK(AssetsThroughTheClient)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void AssetsThroughCurl(benchmark::State& state) {
  zdw::test::LoopbackAssetService service;
  int round = 100;
  for (auto _ : state) {
    auto const assets = makeAssets(++round);
    std::string const folder = environment().home.path("curl-assets-" + std::to_string(round));
    (void)hxc::ensureFolderExists(hxc::String(folder));
    std::string const upload = folder + "/upload.txt";
    std::string const download = folder + "/download.txt";
    {
      std::ofstream up(upload);
      std::ofstream down(download);
      for (int index = 0; index < kAssets; ++index) {
        std::string const file = folder + "/" + std::to_string(index);
        (void)assets[static_cast<size_t>(index)]->writeToPath(hxc::String(file));
        // Body options hold for every URL of a run unless "next" starts a new one.
        up << (index > 0 ? "next\n" : "") << "url = \"" << service.baseURL() << "/api/v1/file\"\ndata-binary = \"@"
           << file << "\"\nheader = \"Content-Type: application/octet-stream\"\noutput = \"/dev/null\"\n";
        std::string const hash = zdw::test::sha512Hex(
            std::string(reinterpret_cast<char const*>(assets[static_cast<size_t>(index)]->ptr()), kAssetSize));
        down << "url = \"" << service.baseURL() << "/api/v1/file/" << hash << "\"\noutput = \"" << file
             << ".down\"\n";
      }
    }
    double const up = secondsOfCommand("curl -s -f -K '" + upload + "'");
    double const down = secondsOfCommand("curl -s -f -K '" + download + "'");
    (void)hxc::deletePath(hxc::String(folder));
    if (up < 0 || down < 0) {
      state.SkipWithError("curl failed");
      break;
    }
    state.SetIterationTime(up + down);
  }
  state.SetBytesProcessed(state.iterations() * 2 * kAssets * static_cast<int64_t>(kAssetSize));
}
BENCHMARK(AssetsThroughCurl)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

} // namespace
