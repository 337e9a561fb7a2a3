// Tests of the URL members of hxc::String and its other conversions (query strings, file
// sizes, UTF-8 data and readers, files, stream output).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/core/String.h"

namespace {

std::string urlText(hxc::String const& s) {
  return s.getStdString();
}

// Writes each byte as two lowercase digits, high half first, so 0xC3 gives c3. The result holds
// only digits and the letters a to f and can stand in a shell command without quoting.
std::string hex(std::string const& bytes) {
  static char const digits[] = "0123456789abcdef";
  std::string out;
  // Reading through unsigned char keeps bytes from 0x80 up positive; as a signed char, b >> 4
  // could be a negative index into digits.
  for (unsigned char const b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Runs a shell command and returns its standard output, or nothing when it failed.
std::optional<std::string> run(std::string const& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return std::nullopt;
  }
  std::string out;
  char buffer[4096];
  size_t n = 0;
  // A count of 0 ends the loop, at the end of the output as well as on a read error.
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    out.append(buffer, n);
  }
  // Output collected from a command that exits with a non-zero status is dropped, while a
  // successful command that prints nothing gives an empty string, not nullopt.
  return pclose(pipe) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

// A fresh folder under /tmp, removed with its files at the end of the test.
class TemporaryFolder {
public:
  TemporaryFolder() {
    // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a
    // writable array and not a pointer to a literal.
    char pattern[] = "/tmp/hxc-stringurl-XXXXXX";
    _path = mkdtemp(pattern);
  }
  ~TemporaryFolder() { (void)run("rm -rf '" + _path + "'"); }
  std::string const& path() const { return _path; }
  // Lists the entries in the order readdir gives them, which is not sorted, so callers compare at
  // most one name or just the count. A folder that cannot be opened gives an empty list too.
  std::vector<std::string> names() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(_path.c_str())) {
      while (dirent* entry = readdir(dir)) {
        std::string const name = entry->d_name;
        if (name != "." && name != "..") {
          names.push_back(name);
        }
      }
      closedir(dir);
    }
    return names;
  }

private:
  std::string _path;
};

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, the same as an empty file.
std::string contents(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

} // namespace

TEST(StringURL, PercentEncodingTable) {
  struct Case {
    char const* input;
    bool spaceAsPlus;
    char const* expected;
  };
  // Escapes are made per UTF-8 byte, not per character: é gives two, € three and 𝄞 four. A literal
  // plus must become %2B, or it would read back as a space where spaces are sent as plus.
  for (Case const& c : std::vector<Case>{{"a b&c", true, "a+b%26c"},
                                         {"a b&c", false, "a%20b%26c"},
                                         {"é", true, "%C3%A9"},
                                         {"€", true, "%E2%82%AC"},
                                         {"𝄞", false, "%F0%9D%84%9E"},
                                         {"A+B", true, "A%2BB"},
                                         {"-_.~", true, "-_.~"},
                                         {"/?=&#%", false, "%2F%3F%3D%26%23%25"},
                                         {"", true, ""}}) {
    EXPECT_EQ(urlText(hxc::String(c.input).urlEncodedString(c.spaceAsPlus)), c.expected) << c.input;
  }
}

// Python's quote_plus with nothing marked safe keeps exactly the RFC 3986 unreserved set.
TEST(StringURL, PercentEncodingMatchesPythonOnEveryPrintableCharacter) {
  std::string input = "é€𝄞\t\n";
  // The range runs from the space to the tilde (0x7E). Stopping before 0x7F leaves out DEL and
  // also keeps a signed char from overflowing.
  for (char c = 0x20; c < 0x7F; ++c) {
    input += c;
  }
  // The input travels as hex because it contains quotes, a dollar sign, a backslash and a newline,
  // which the shell would otherwise interpret. Python turns the hex back into text before quoting
  // it.
  std::optional<std::string> const expected =
      run("python3 -c 'import sys, urllib.parse; sys.stdout.write(urllib.parse.quote_plus("
          "bytes.fromhex(sys.argv[1]).decode(), safe=\"\"))' " +
          hex(input) + " 2>/dev/null");
  // A missing interpreter makes the shell exit with a non-zero status, which run reports as
  // nullopt; the test is then skipped, not failed.
  if (!expected) {
    GTEST_SKIP() << "python3 is not available";
  }
  EXPECT_EQ(urlText(hxc::String(input).urlEncodedString(true)), *expected);
}

// A surrogate cannot be sent as UTF-8; guards against emitting the bytes of an invalid
// sequence (ED A0 80) that the server would have to reject.
TEST(StringURL, PercentEncodingSendsReplacementForUnencodableCodePoints) {
  hxc::String s("a");
  s.appendCharacter(char32_t(0xD800));
  // 0x110000 is one past the last Unicode code point, 0x10FFFF. It and the surrogate before it
  // each get a replacement of their own, EF BF BD, so the expected text holds that triple twice.
  s.appendCharacter(char32_t(0x110000));
  EXPECT_EQ(urlText(s.urlEncodedString(false)), "a%EF%BF%BD%EF%BF%BD");
}

TEST(StringURL, CombiningParametersOfEachType) {
  using hxc::String;
  // The key b comes before aa because the map is ordered by hxc::String's own comparison, which
  // puts shorter keys first; plain alphabetical order would give aa first.
  EXPECT_EQ(
      urlText(String::stringByCombiningURLParams(std::map<String, String>{{"b", "1"}, {"aa", "2"}})),
      "b=1&aa=2");
  EXPECT_EQ(urlText(String::stringByCombiningURLParams(std::map<String, String>{{"q", "a b"}})),
            "q=a+b");
  // Only values are encoded. The space in the key passes through unchanged, so a caller has to
  // supply keys that are already fit for a URL.
  EXPECT_EQ(urlText(String::stringByCombiningURLParams(std::map<String, String>{{"a b", "c"}})),
            "a b=c");
  EXPECT_EQ(urlText(String::stringByCombiningURLParams(std::map<String, int64_t>{{"n", -5}})), "n=-5");
  EXPECT_EQ(
      urlText(String::stringByCombiningURLParams(std::map<String, double>{{"x", 1.5}, {"y", 2.0}})),
      "x=1.5&y=2");
  // A very small double is written as 0 and not in exponent form such as 1e-07; in the case above,
  // 2.0 likewise loses its fraction.
  EXPECT_EQ(urlText(String::stringByCombiningURLParams(std::map<String, double>{{"z", 0.0000001}})),
            "z=0");
  EXPECT_EQ(
      urlText(String::stringByCombiningURLParams(std::map<String, bool>{{"f", true}, {"g", false}})),
      "f=true&g=false");
  EXPECT_EQ(urlText(String::stringByCombiningURLParams(std::map<String, String>{})), "");
}

TEST(StringURL, AppendingParametersChoosesQuestionMarkOrAmpersand) {
  std::map<hxc::String, hxc::String> const a{{"a", "1"}};
  EXPECT_EQ(urlText(hxc::String("api/3/items").stringByAppendingURLParams(a)), "api/3/items?a=1");
  EXPECT_EQ(urlText(hxc::String("items?x=1").stringByAppendingURLParams(a)), "items?x=1&a=1");
  // A question mark already present selects the ampersand even when it is the last character,
  // which gives ?& here.
  EXPECT_EQ(urlText(hxc::String("items?").stringByAppendingURLParams(a)), "items?&a=1");
  // An empty map leaves the text alone, with no question mark left dangling at the end.
  EXPECT_EQ(urlText(hxc::String("items").stringByAppendingURLParams(std::map<hxc::String, int64_t>{})),
            "items");
}

// Pins the query text of a request's parameters: booleans, then integers, doubles and
// strings, each group in hxc::String order (shorter keys first, then by code point), keys
// as they are, string values percent-encoded with RFC 3986 unreserved kept and space as '+'.
TEST(StringURL, QueryOfParameterGroupsTable) {
  using hxc::String;
  struct Case {
    std::map<String, bool> booleans;
    std::map<String, int64_t> integers;
    std::map<String, double> doubles;
    std::map<String, String> strings;
    char const* base;
    char const* expected;
  };
  // In the third case n precedes Ab and aa because it is shorter, and Ab precedes aa because A
  // (0x41) is a lower code point than a (0x61).
  std::vector<Case> const cases = {
      {{}, {}, {}, {}, "api/3/list", "api/3/list"},
      {{{"flag", true}}, {{"page", 2}}, {}, {{"q", "abc"}}, "", "?flag=true&page=2&q=abc"},
      {{{"zz", false}, {"b", true}},
       {{"n", 5}, {"aa", -1}, {"Ab", 3}},
       {{"x", 2.5}, {"w", 0.125}},
       {{"s", "a b"}, {"key", "é&=+/~"}, {"Z", "-_.~"}},
       "https://host/api/3/item",
       "https://host/api/3/"
       "item?b=true&zz=false&n=5&Ab=3&aa=-1&w=0.125&x=2.5&Z=-_.~&s=a+b&key=%C3%A9%26%3D%2B%2F~"},
      {{}, {{"id", 7}}, {}, {{"name", "x y"}}, "items?sort=1", "items?sort=1&id=7&name=x+y"},
      {{{"b", true}}, {}, {}, {}, "a?", "a?&b=true"},
  };
  for (Case const& c : cases) {
    String url(c.base);
    // Each call returns a new string that the next one extends, so the first group that is not
    // empty adds the question mark and later ones see it and add an ampersand. In the second case
    // the text grows from empty to ?flag=true, then ?flag=true&page=2, stays so for the empty
    // doubles, and ends with &q=abc.
    url = url.stringByAppendingURLParams(c.booleans);
    url = url.stringByAppendingURLParams(c.integers);
    url = url.stringByAppendingURLParams(c.doubles);
    url = url.stringByAppendingURLParams(c.strings);
    EXPECT_EQ(urlText(url), c.expected);
  }
}

TEST(StringURL, FileSizeTable) {
  struct Case {
    int64_t bytes;
    char const* expected;
  };
  // A 64-bit factor makes the whole product 64-bit; 5 * 1024 * 1024 * 1024 is 5368709120, too
  // large for a 32-bit int.
  int64_t const kilo = 1024;
  // The unit is chosen from the byte count before rounding: 1048575 is below 1048576, so it stays
  // in KB, and 1023.999 rounds to 1024.0. Negative counts stay in bytes, including INT64_MIN,
  // which has no positive counterpart. GB is the largest unit, so INT64_MAX gives about 2^63 /
  // 2^30 = 8589934592.
  for (Case const& c : std::vector<Case>{{0, "0 bytes"},
                                         {-5, "-5 bytes"},
                                         {1023, "1023 bytes"},
                                         {1024, "1.0 KB"},
                                         {1536, "1.5 KB"},
                                         {1048575, "1024.0 KB"},
                                         {1048576, "1.0 MB"},
                                         {1073741823, "1024.0 MB"},
                                         {1073741824, "1.0 GB"},
                                         {5 * kilo * kilo * kilo, "5.0 GB"},
                                         {INT64_MIN, "-9223372036854775808 bytes"},
                                         {INT64_MAX, "8589934592.0 GB"}}) {
    EXPECT_EQ(urlText(hxc::String::stringFromFileSize(c.bytes)), c.expected) << c.bytes;
  }
}

TEST(StringURL, UTF8DataAndReaderHoldTheBytes) {
  std::shared_ptr<hxc::Data> const data = hxc::String("é").utf8Data();
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->size(), 2u);
  EXPECT_EQ((*data)[0], 0xC3);
  EXPECT_EQ((*data)[1], 0xA9);
  // An empty string still gives a Data object, of size 0, and not a null pointer.
  EXPECT_EQ(hxc::String().utf8Data()->size(), 0u);

  std::shared_ptr<hxc::DataReader> const reader = hxc::String("a€").utf8Reader();
  ASSERT_NE(reader, nullptr);
  std::string read;
  // The end is tested before each read, so the loop takes exactly the four bytes 61 E2 82 AC and
  // never reads past them.
  while (!reader->eof()) {
    read += static_cast<char>(reader->readByte());
  }
  EXPECT_EQ(read, "a€");
  EXPECT_TRUE(hxc::String().utf8Reader()->eof());
}

TEST(StringURL, StreamOutputWritesTheUTF8Bytes) {
  std::ostringstream out;
  out << hxc::String("é");
  EXPECT_EQ(out.str(), "\xC3\xA9");
}

TEST(StringURL, WriteToPathWritesUTF8AndFailsInMissingFolder) {
  TemporaryFolder folder;
  std::string const path = folder.path() + "/out.txt";
  EXPECT_TRUE(hxc::String("é\n").writeToPath(path));
  EXPECT_EQ(contents(path), "é\n");
  // Writing an empty string replaces the earlier text with an empty file. The contents check alone
  // would also pass if the file were gone; the list of names at the end shows that it still
  // exists.
  EXPECT_TRUE(hxc::String().writeToPath(path));
  EXPECT_EQ(contents(path), "");
  EXPECT_FALSE(hxc::String("x").writeToPath(folder.path() + "/missing/out.txt"));
  EXPECT_FALSE(hxc::String("x").writeToPath(folder.path())); // a folder is not replaced
  EXPECT_FALSE(hxc::String("x").writeToPath(""));
  EXPECT_EQ(folder.names(), std::vector<std::string>{"out.txt"}); // no temporary file left
}

// Guards against losing the old file: the text is written whole beside it and renamed over
// it, keeping the file's permission bits and any symbolic link that points at it.
TEST(StringURL, WriteToPathReplacesWholeAndKeepsModeAndLinks) {
  TemporaryFolder folder;
  std::string const target = folder.path() + "/target.txt";
  std::string const link = folder.path() + "/link.txt";
  ASSERT_TRUE(hxc::String("old").writeToPath(target));
  // chmod is not subject to the umask, so the mode to be preserved is exactly 0640 whatever the
  // environment of the test run.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  // The link's target is relative and resolves against the folder that holds the link, not the
  // working directory.
  ASSERT_EQ(symlink("target.txt", link.c_str()), 0);

  EXPECT_TRUE(hxc::String("new text").writeToPath(link));
  struct stat status {};
  // lstat describes the link itself, whereas stat below follows it. Had the rename landed on the
  // link's own name, this would find a regular file and the target would still hold the old text.
  ASSERT_EQ(lstat(link.c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  ASSERT_EQ(stat(target.c_str(), &status), 0);
  // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(contents(target), "new text");
  EXPECT_EQ(folder.names().size(), 2u);
}

// A NUL inside the path would cut it short and aim the write at a different file.
TEST(StringURL, WriteToPathRefusesPathWithNul) {
  TemporaryFolder folder;
  hxc::String path(folder.path() + "/a");
  // The NUL is appended as a character because a C string literal would end at it. The path
  // becomes a, NUL, b, and a system call given it would see only the part up to a.
  path.appendCharacter(U'\0');
  path.appendString("b");
  EXPECT_FALSE(hxc::String("x").writeToPath(path));
  // Checking the folder as well as the result shows that no file named a was created before the
  // refusal.
  EXPECT_TRUE(folder.names().empty());
}
