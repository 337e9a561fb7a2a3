// Tests of hxc::openRegularFileForReading and the readers of whole files built on it: what is not
// a regular file is refused, and a named pipe nobody writes to is refused at once instead of
// blocking the open.
#include "common/core/RegularFile.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/core/Data.h"
#include "common/core/Reader.h"
#include "common/core/String.h"

namespace hxc {
namespace {

class RegularFileFolder {
public:
  RegularFileFolder() {
    char pattern[] = "/tmp/regular-file-XXXXXX";
    _path = ::mkdtemp(pattern);
  }
  ~RegularFileFolder() { std::filesystem::remove_all(_path); }
  [[nodiscard]] std::string path(char const* name) const { return _path + "/" + name; }

private:
  std::string _path;
};

// Regression: a named pipe opened for reading blocked until a writer came, which froze the
// window that opened a project including one; a device such as /dev/zero reads without end.
TEST(RegularFile, OnlyRegularFilesOpenAndTheOthersAreRefusedAtOnceWithTheirKind) {
  RegularFileFolder folder;
  std::ofstream(folder.path("file.tex")) << "text";
  ASSERT_EQ(::mkfifo(folder.path("pipe.tex").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/zero", folder.path("zero.tex"));
  std::filesystem::create_directory(folder.path("folder.tex"));
  int const listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string const socketPath = folder.path("socket.tex");
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr const*>(&address), sizeof(address)), 0);

  struct Case {
    char const* name;
    char const* problem; // empty: opens
  } const cases[] = {
      {"file.tex", ""},
      {"pipe.tex", "not a regular file (a named pipe)"},
      {"zero.tex", "not a regular file (a device)"},
      {"folder.tex", "not a regular file (a folder)"},
      {"socket.tex", "not a regular file (a socket)"},
      {"absent.tex", "cannot open"},
  };
  for (Case const& each : cases) {
    std::string const path = folder.path(each.name);
    std::string problem;
    int const descriptor = openRegularFileForReading(path.c_str(), &problem);
    if (*each.problem == 0) {
      ASSERT_GE(descriptor, 0) << each.name << ": " << problem;
      char bytes[8] = {};
      EXPECT_EQ(::read(descriptor, bytes, sizeof bytes), 4) << each.name;
      ::close(descriptor);
      ASSERT_NE(Data::readFile(String(path)), nullptr) << each.name;
      EXPECT_EQ(FileReader().initWithPath(String(path)), true) << each.name;
      continue;
    }
    EXPECT_EQ(descriptor, -1) << each.name;
    EXPECT_EQ(problem.rfind(each.problem, 0), 0u) << each.name << ": " << problem;
    std::string read;
    EXPECT_EQ(Data::readFile(String(path), &read), nullptr) << each.name;
    EXPECT_NE(read.find(each.problem), std::string::npos) << each.name << ": " << read;
    EXPECT_EQ(Data::mapFile(String(path)), nullptr) << each.name;
    EXPECT_FALSE(FileReader().initWithPath(String(path))) << each.name;
  }
  ::close(listening);
}

} // namespace
} // namespace hxc
