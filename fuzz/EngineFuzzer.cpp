// Fuzz target engine: the engine on a short input: one initialisation job (e-TeX's extended mode)
// over the text as its file, with the metric files of the installed TeX tree's Computer Modern
// fonts at hand (found once through kpsewhich) and everything the job writes kept in memory. The
// job's bound on steps without progress ends the loops a text can make; a job that ends in any
// way is fine, a fault of the engine is not.
//
// A short input also reaches deep nesting: a byte 0x01, a count byte n and a fragment up to the
// next 0x01 (or the end) stand for the fragment repeated (n + 1)^2 * 4 times (4 to 262,144), a
// line end put in wherever a line has grown past 1,000 bytes, the whole text at most 128 KiB: a
// fragment of a two-letter macro (\def\b{\setbox0\hbox{\box0}}, \let\c=\csname) nests its
// material or its expansion 60,000 deep in a second or two under the sanitisers. What a
// repetition prints is what costs: an error with its context and help takes about a millisecond
// there, and a macro may make twenty in one repetition, so no bound on the text alone keeps the
// time down (30,000 repetitions of one error each took 26 s, past the fuzzer's time-out of 20 s).
// The job is bounded where the printing is, by the application's own bounds of a run made
// smaller: kFuzzErrorLimit errors in all, kFuzzTranscriptLimit bytes of transcript; either
// ends the job on TeX's capacity error within a few seconds. The job runs on a thread of 4 MiB of
// stack, half the smallest the application gives its engine, so that a recursion as deep as the
// document shows at the depths such a text reaches.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/system/PlatformThread.h"
#include "fuzz/FuzzSupport.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/host/FileAccessSet.h"
#include "tex/host/HXTexConfig.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/TexJob.h"
#include "tex/host/TexResult.h"

namespace {

// The folder of a file of the TeX tree, through kpsewhich; empty when it is not found.
std::string engineFuzzTreeFolder(char const* name) {
  std::string const command = std::string("kpsewhich ") + name + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    return {};
  }
  char line[4096] = {};
  bool const read = std::fgets(line, sizeof line, pipe) != nullptr;
  ::pclose(pipe);
  std::string path = read ? line : "";
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) {
    path.pop_back();
  }
  return path.empty() ? path : std::filesystem::path(path).parent_path().string();
}

constexpr char kRepeat = '\x01';
// The text of a job, with its repetitions written out, at most this long.
constexpr size_t kLongestText = 128 * 1024;
constexpr unsigned long kJobStack = 4ul * 1024 * 1024;
// The job's bounds of what it prints (see the head of this file).
constexpr uint32_t kFuzzErrorLimit = 2000;
constexpr uint32_t kFuzzTranscriptLimit = 2u * 1024 * 1024;

// The length of the last line of text once piece has been appended to it, from `length` before.
size_t lineLengthAfter(size_t length, std::string_view piece) {
  size_t const newline = piece.rfind('\n');
  return newline == std::string_view::npos ? length + piece.size() : piece.size() - newline - 1;
}

// The input with every repetition written out (see the head of this file).
std::string engineFuzzText(std::string_view input) {
  std::string text;
  size_t lineLength = 0;
  while (!input.empty() && text.size() < kLongestText) {
    size_t const repeat = input.find(kRepeat);
    std::string_view const literal = input.substr(0, repeat);
    text.append(literal);
    lineLength = lineLengthAfter(lineLength, literal);
    if (repeat == std::string_view::npos || repeat + 1 >= input.size()) {
      break;
    }
    size_t const n = static_cast<unsigned char>(input[repeat + 1]) + 1;
    input.remove_prefix(repeat + 2);
    size_t const end = input.find(kRepeat);
    std::string_view const fragment = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    for (size_t count = n * n * 4; count > 0 && !fragment.empty() && text.size() < kLongestText;
         --count) {
      text.append(fragment);
      lineLength = lineLengthAfter(lineLength, fragment);
      if (lineLength > 1000) {
        text.push_back('\n');
        lineLength = 0;
      }
    }
  }
  return text;
}

struct EngineFuzzRig {
  std::shared_ptr<hxt::ReadWriteFileSystemProxy> layer;
  std::shared_ptr<hxt::HXTexCore> core;
};

EngineFuzzRig const& engineFuzzRig() {
  static EngineFuzzRig const rig = [] {
    EngineFuzzRig made;
    made.layer = std::make_shared<hxt::ReadWriteFileSystemProxy>();
    (void)made.layer->safeInit();
    auto system = std::make_shared<hxt::FileSystemFSProxy>();
    (void)system->safeInit(hxc::String("/"));
    auto proxy = std::make_shared<hxt::FileSystemProxy>();
    (void)proxy->init({made.layer, system});
    hxt::SearchPaths::Folders fonts;
    for (char const* name : {"cmr10.tfm", "cmmi10.tfm", "cmsy10.tfm", "cmex10.tfm"}) {
      std::string const folder = engineFuzzTreeFolder(name);
      if (!folder.empty() && std::find(fonts.begin(), fonts.end(), folder) == fonts.end()) {
        fonts.push_back(folder);
      }
    }
    auto paths = std::make_shared<hxt::SearchPaths>();
    (void)paths->safeInit(proxy, nullptr, fonts, {"."}, {"."}, hxt::PathRewrites{});
    auto access = std::make_shared<hxt::FileAccessSet>();
    (void)access->safeInit(paths);
    hxt::HXTexConfig config;
    config.fileAccessSet = access;
    made.core = std::make_shared<hxt::HXTexCore>();
    (void)made.core->init(config);
    made.core->_enterExtendedMode = true;
    // The file is read from a first line that inputs it, as `tex '\input job'` does: a file that
    // ends without \end then stops the job at once, where an empty first line would have an
    // initialisation job go on to \dump a format (slow, and the same every time).
    made.core->_firstLine = "\\input job.tex";
    return made;
  }();
  return rig;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  if (size > 4096) {
    return 0; // a short input: longer ones only take longer to say the same
  }
  EngineFuzzRig const& rig = engineFuzzRig();
  rig.layer->reset(); // what the last job wrote goes
  std::string const text =
      engineFuzzText(std::string_view(reinterpret_cast<char const*>(data), size));
  rig.layer->addTextFile(
      zendri::fuzz::text(reinterpret_cast<uint8_t const*>(text.data()), text.size()),
      hxc::String("job.tex"));
  auto job = std::make_shared<hxt::TexJob>();
  if (job->init(hxc::String("/zendri-fuzz/job.tex"), 0, 1, {}, nullptr)) {
    return 0;
  }
  job->setStallStepLimit(200000);
  // An output routine may ship pages for ever (as it does in tex): each page is progress, so the
  // bound above never ends such a job.
  job->setPageLimit(64);
  job->setErrorLimit(kFuzzErrorLimit);
  job->setTranscriptLimit(kFuzzTranscriptLimit);
  std::shared_ptr<hxc::PlatformThread> const thread = hxc::PlatformThread::createThread();
  if (!thread->startWithStackSize(kJobStack, [&] { (void)rig.core->execute(job); })) {
    return 0;
  }
  thread->join();
  thread->destroyAttributes();
  return 0;
}
