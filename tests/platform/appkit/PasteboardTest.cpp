// Tests of zdui::appkit::Pasteboard: text and local files round-trip through the clipboard,
// other URLs are left out, and a cleared clipboard holds nothing.
#include "platform/appkit/Pasteboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

using zdui::appkit::Pasteboard;

TEST(Pasteboard, TextAndFilesRoundTrip) {
  Pasteboard::setString("\\section{Introduction} – ü");
  EXPECT_EQ(Pasteboard::string(), QString("\\section{Introduction} – ü"));
  EXPECT_TRUE(Pasteboard::filePaths().isEmpty());

  Pasteboard::setFilePaths({"/home/user/paper.tex", "/home/user/figure one.pdf"});
  EXPECT_EQ(Pasteboard::filePaths(), (QStringList{"/home/user/paper.tex", "/home/user/figure one.pdf"}));
  EXPECT_EQ(Pasteboard::string(), QString("/home/user/paper.tex\n/home/user/figure one.pdf"));

  auto* mixed = new QMimeData();
  mixed->setUrls({QUrl("https://example.org/a.tex"), QUrl::fromLocalFile("/tmp/b.tex")});
  QGuiApplication::clipboard()->setMimeData(mixed);
  EXPECT_EQ(Pasteboard::filePaths(), QStringList{"/tmp/b.tex"});

  Pasteboard::clear();
  EXPECT_FALSE(Pasteboard::string());
  EXPECT_TRUE(Pasteboard::filePaths().isEmpty());
}

} // namespace
