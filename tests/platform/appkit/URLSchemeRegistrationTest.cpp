// Tests of the URL-scheme desktop entry: valid schemes, the quoting of the program's path, and
// the written entry.
#include "platform/appkit/URLSchemeRegistration.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace zdui::appkit;

// Accepted schemes start with a lower-case letter and go on with lower-case letters, digits, '+',
// '-' or '.'. Among the refused are characters with a meaning in the desktop entry: ';' separates
// items of the MimeType list and a newline ends the line.
TEST(URLSchemeRegistration, SchemesAreChecked) {
  for (char const* scheme : {"zendri", "zendri-beta", "x.y+z", "a1"}) {
    EXPECT_TRUE(isValidURLScheme(scheme)) << scheme;
  }
  for (char const* scheme : {"", "Zendri", "1zendri", "zen dri", "zendri;x", "zendri\n", "http:"}) {
    EXPECT_FALSE(isValidURLScheme(scheme)) << scheme;
  }
}

TEST(URLSchemeRegistration, TheProgramPathIsQuoted) {
  struct Case {
    char const* program;
    char const* exec;
  };
  // The path is escaped twice: first as a quoted argument, then as a string value in which each
  // backslash doubles. So '$' becomes \$ and then \\$, and one backslash becomes two and then
  // four. '%' doubles because it starts a field code.
  Case const cases[] = {
      {"/usr/bin/zendri", "\"/usr/bin/zendri\""},
      {"/opt/my apps/zendri", "\"/opt/my apps/zendri\""},
      {"/opt/$HOME/`id`/zendri", "\"/opt/\\\\$HOME/\\\\`id\\\\`/zendri\""},
      {"/opt/a\"b/zendri", "\"/opt/a\\\\\"b/zendri\""},
      {"/opt/100%/zendri", "\"/opt/100%%/zendri\""},
      {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(desktopEntryExecValue(c.program), QString(c.exec));
  }
  EXPECT_TRUE(desktopEntryText("zendri", "zendri").isEmpty());           // relative
  EXPECT_TRUE(desktopEntryText("/usr/bin/zendri", "Bad Scheme").isEmpty());
  EXPECT_TRUE(desktopEntryText("/usr/bin/zen\ndri", "zendri").isEmpty()); // would add a line
}

TEST(URLSchemeRegistration, TheEntryIsWrittenIntoTheApplicationsFolder) {
  QTemporaryDir home;
  QString const folder = home.filePath("share/applications");
  QString path;
  ASSERT_EQ(writeURLSchemeDesktopEntry(folder, "/usr/bin/zendri", "zendri", path), nullptr);
  EXPECT_EQ(path, folder + "/zendri.desktop");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QString const text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
  // %U stands outside the quotes because field codes may not be used in a quoted argument. The
  // newlines at both ends make the match cover a whole line.
  EXPECT_TRUE(text.contains("\nExec=\"/usr/bin/zendri\" %U\n"));
  EXPECT_TRUE(text.contains("\nMimeType=x-scheme-handler/zendri;text/x-tex;\n"));
  QString unused;
  // Used as a file name, this scheme would lead out of the folder. The call must return an error
  // and leave the path argument empty.
  EXPECT_NE(writeURLSchemeDesktopEntry(folder, "/usr/bin/zendri", "../evil", unused), nullptr);
  EXPECT_TRUE(unused.isEmpty());
}

} // namespace
