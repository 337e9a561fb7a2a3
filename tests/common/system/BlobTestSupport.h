// Helpers for the blob store tests: deterministic blobs, the sha1sum peer, and a check that
// several threads can insert and read one store at once.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/core/Data.h"
#include "common/core/String.h"
#include "common/system/BlobDB.h"
#include "tests/common/core/PeerProcess.h"

namespace hxc::test {

inline std::shared_ptr<Data> dataOf(std::string const& bytes) {
  return std::make_shared<Data>(bytes.data(), bytes.size());
}

inline std::string textOf(std::shared_ptr<Data> const& data) {
  return data ? std::string(reinterpret_cast<char const*>(data->ptr()), data->size()) : "<null>";
}

// Bytes that differ for every seed, half of them repetitive so that compression has work.
inline std::string blobBytes(uint32_t seed, std::size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    bytes[i] = (i % 64 < 32) ? static_cast<char>(state >> 24) : static_cast<char>('a' + i % 7);
  }
  return bytes;
}

// The upper-case SHA-1 of the bytes as coreutils' sha1sum computes it; empty when the peer
// cannot run.
inline std::string sha1sumOf(std::string const& bytes) {
  auto const result = hxc::peer::runPeer("sha1sum", bytes);
  if (result.status != 0 || result.output.size() < 40) {
    return "";
  }
  std::string hex = result.output.substr(0, 40);
  for (char& c : hex) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return hex;
}

// Four threads insert their own blobs and read back each other's; every blob inserted ends
// up readable with its bytes and listed.
inline void expectConcurrentUseIsConsistent(BlobDB& store) {
  constexpr int kThreads = 4;
  constexpr int kBlobsPerThread = 25;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&store, &failures, t] {
      for (int i = 0; i < kBlobsPerThread; ++i) {
        std::string const bytes = blobBytes(static_cast<uint32_t>(t * 1000 + i), 512);
        std::set<String> hashes;
        store.insertBlobs({dataOf(bytes)}, hashes);
        std::string const hash = BlobDB::hashBlob(dataOf(bytes));
        if (hashes.count(String(hash)) != 1 || textOf(store.getBlob(hash)) != bytes) {
          ++failures[t];
        }
        (void)store.getBlob(BlobDB::hashBlob(dataOf(blobBytes(static_cast<uint32_t>(((t + 1) % kThreads) * 1000 + i), 512))));
        (void)store.allHashes();
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], 0) << "thread " << t;
  }
  EXPECT_EQ(store.allHashes().size(), std::size_t(kThreads * kBlobsPerThread + 1));
}

} // namespace hxc::test
