// The app guide's pages and their pictures: every picture a page names lies in the guide's
// resource folder, loads, reaches the guide's text browser when the page shows, and leaves the
// page within the guide's slide (the page takes no scrolling, so what overflows is never seen).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextDocument>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

#include "platform/appkit/View.h"
#include "ui/shell/ZDOSXAppGuide.h"

namespace {

// The image a text document's resource holds, whichever form its loader answered in.
QImage imageOfResource(QVariant const& resource) {
  if (resource.canConvert<QImage>() && resource.typeId() == QMetaType::QImage) {
    return resource.value<QImage>();
  }
  if (resource.typeId() == QMetaType::QPixmap) {
    return resource.value<QPixmap>().toImage();
  }
  if (resource.typeId() == QMetaType::QByteArray) {
    return QImage::fromData(resource.toByteArray());
  }
  return {};
}

} // namespace

TEST(AppGuide, EveryPictureAPageNamesLoadsAndShowsWithinTheSlide) {
  ZDOSXAppGuideContainer guide;
  guide.view()->setFrame(hxc::Rect(hxc::Point(0, 0), guide.size()));
  guide.view()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(guide.view()));
  QRegularExpression const picture(QStringLiteral(R"re(<img\s[^>]*src="([^"]+)")re"));
  for (int64_t index = 0; index < guide.pageCount(); ++index) {
    QString const path = ZDOSXAppGuideContainer::pathForPage(index);
    SCOPED_TRACE(path.toStdString());
    QFile page(path);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    QString const html = QString::fromUtf8(page.readAll());
    QStringList sources;
    for (auto match = picture.globalMatch(html); match.hasNext();) {
      sources << match.next().captured(1);
    }
    EXPECT_FALSE(sources.isEmpty()) << "the page shows no picture";

    guide.setCurrentPageIndex(index);
    QTextDocument* document = guide.webView()->document();
    QDir const folder = QFileInfo(path).absoluteDir();
    for (QString const& source : sources) {
      SCOPED_TRACE(source.toStdString());
      // A relative name inside the guide's folder, so that the guide finds it wherever it is installed.
      ASSERT_TRUE(QUrl(source).isRelative());
      QString const file = QDir::cleanPath(folder.filePath(source));
      EXPECT_TRUE(file.startsWith(folder.absolutePath() + "/"));
      QImage const onDisk(file);
      ASSERT_FALSE(onDisk.isNull()) << "cannot load " << file.toStdString();
      QImage const shown = imageOfResource(document->resource(QTextDocument::ImageResource, QUrl(source)));
      ASSERT_FALSE(shown.isNull()) << "the guide's text browser did not load the picture";
      EXPECT_EQ(shown.size(), onDisk.size());
    }
    // Shown at the slide's size, the page (pictures included) needs no scrolling, which the
    // guide does not offer.
    QCoreApplication::processEvents();
    EXPECT_EQ(guide.webView()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(guide.webView()->horizontalScrollBar()->maximum(), 0);
  }
}

// Regression: a guide's page that no window took stayed on screen after the guide was gone, and a
// later launch then saw a window open and showed no Organiser.
TEST(AppGuide, APageNoWindowTookGoesWithTheGuide) {
  QPointer<QWidget> page;
  {
    ZDOSXAppGuideContainer guide;
    page = guide.view();
    guide.view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(guide.view()));
  }
  EXPECT_TRUE(page.isNull());
}
