// zendri-fuzz-replay: runs one fuzz target (fuzz/<Name>Fuzzer.cpp) over files, as libFuzzer runs a
// corpus, without the fuzzer: the tests replay each target's seed folder through it in every
// build, so a crash once found stays mended.
//
//   zendri-fuzz-replay NAME PATH...   each PATH a file, or a folder whose files (below it, in name
//                                     order) are each one input
//
// Exit status 0 when every input ran (a fault aborts the program through the sanitizers), 2 for
// an unknown target or a path that cannot be read. Single-threaded.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define ZENDRI_FUZZ_TARGET(name, entry) extern "C" int entry(uint8_t const* data, size_t size);
#include "fuzz/FuzzTargets.inc"
#undef ZENDRI_FUZZ_TARGET

namespace {

struct FuzzReplayTarget {
  char const* name;
  int (*entry)(uint8_t const*, size_t);
};

#define ZENDRI_FUZZ_TARGET(name, entry) {name, entry},
FuzzReplayTarget const kFuzzReplayTargets[] = {
#include "fuzz/FuzzTargets.inc"
};
#undef ZENDRI_FUZZ_TARGET

// The input files a path names, in name order; false when it cannot be read.
bool fuzzReplayInputs(std::filesystem::path const& path, std::vector<std::filesystem::path>& files) {
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) {
    files.push_back(path);
    return true;
  }
  if (!std::filesystem::is_directory(path, error)) {
    return false;
  }
  std::vector<std::filesystem::path> found;
  for (auto const& entry : std::filesystem::recursive_directory_iterator(path, error)) {
    if (entry.is_regular_file()) {
      found.push_back(entry.path());
    }
  }
  std::sort(found.begin(), found.end());
  files.insert(files.end(), found.begin(), found.end());
  return !error;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zendri-fuzz-replay NAME PATH...\n");
    return 2;
  }
  FuzzReplayTarget const* target = nullptr;
  for (auto const& candidate : kFuzzReplayTargets) {
    target = std::strcmp(candidate.name, argv[1]) == 0 ? &candidate : target;
  }
  if (!target) {
    std::fprintf(stderr, "zendri-fuzz-replay: no target named %s\n", argv[1]);
    return 2;
  }
  std::vector<std::filesystem::path> files;
  for (int index = 2; index < argc; ++index) {
    if (!fuzzReplayInputs(argv[index], files)) {
      std::fprintf(stderr, "zendri-fuzz-replay: cannot read %s\n", argv[index]);
      return 2;
    }
  }
  for (auto const& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "zendri-fuzz-replay: cannot read %s\n", file.c_str());
      return 2;
    }
    std::printf("%s\n", file.filename().c_str());
    std::fflush(stdout);
    target->entry(bytes.data(), bytes.size());
  }
  std::printf("%zu inputs of %s ran\n", files.size(), target->name);
  return 0;
}
