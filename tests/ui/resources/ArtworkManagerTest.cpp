// The artwork manager: the file variant chosen by the pixel scale, the cache, missing files and
// folders, file icons by extension and from the desktop theme, and the drawn artwork shipped
// beside the binaries at the screen's device pixel ratio.
#include "ui/resources/ArtworkManager.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDir>
#include <QImage>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/settings/Image.h"
#include "platform/images/PlatformImage.h"
#include "tests/common/TestSupport.h"

namespace zd {
namespace {

// A private artwork folder that removes itself.
class ArtworkFolder {
public:
  // mkdtemp rewrites the trailing XXXXXX of pattern in place, so the string must be writable and
  // holds the folder's real path after success. On failure it returns null and _root stays empty.
  ArtworkFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zdui-artwork-XXXXXX").string();
    _root = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  // The error_code overload of remove_all reports trouble through its argument. The throwing one
  // could end the process from inside a destructor.
  ~ArtworkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(_root, ignored);
  }
  // A copy would hold the same path, and whichever object went first would delete the folder under
  // the other.
  ArtworkFolder(ArtworkFolder const&) = delete;
  ArtworkFolder& operator=(ArtworkFolder const&) = delete;

  [[nodiscard]] hxc::String path() const { return hxc::String(_root); }

  // A PNG of side pixels at the relative path (without ".png").
  void writeImage(std::string const& stem, int side) const {
    std::filesystem::path const file = std::filesystem::path(_root) / (stem + ".png");
    // The stems contain folders, such as "modules/files/", and saving an image does not create
    // them.
    std::filesystem::create_directories(file.parent_path());
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // A failed ASSERT leaves only this helper, not the test that called it, so the test runs on
    // and fails again where the image is wanted.
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
  }
  void writeBytes(std::string const& stem, std::string const& bytes) const {
    std::filesystem::path const file = std::filesystem::path(_root) / (stem + ".png");
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the bytes are in
    // the file before the caller looks it up.
    std::ofstream(file, std::ios::binary) << bytes;
  }

private:
  std::string _root;
};

TEST(ArtworkManager, ThePixelScaleChoosesOneFileAndItsPointSize) {
  ArtworkFolder folder;
  folder.writeImage("modules/files/osx-texIcon", 16);
  folder.writeImage("modules/files/osx-texIcon@2x", 32);
  folder.writeImage("modules/files/osx-texIcon@3x", 48);
  folder.writeImage("modules/files/osx-pdfIcon@2x", 32); // no plain variant
  folder.writeImage("modules/files/osx-bibIcon", 16);    // no @2x variant
  // Each scale reads exactly one variant and never falls back to another: 1 the plain file, 2 the
  // @2x file, 3 the @3x file. So the pdf icon, which has only @2x, is found at scale 2 alone, and
  // the bib icon, which has only the plain file, at scale 1 alone.
  struct Case {
    int64_t scale;
    int64_t texPixels;
    bool pdfFound;
    bool bibFound;
  } const cases[] = {{1, 16, false, true}, {2, 32, true, false}, {3, 48, false, false}};
  for (auto const& c : cases) {
    ArtworkManager manager(folder.path(), c.scale);
    // The pdf and bib lookups miss at some scales and each miss is logged. Those lines are
    // expected here, so they are captured.
    hxc::test::CerrCapture quiet;
    std::shared_ptr<Image> tex = manager.texIcon();
    ASSERT_TRUE(tex && tex->platformImage()) << c.scale;
    EXPECT_EQ(tex->platformImage()->pixelWidth(), c.texPixels);
    // The width in points is the pixel width divided by the scale: 16/1, 32/2 and 48/3 all give
    // 16, so the icon keeps its size in a layout at every scale.
    EXPECT_DOUBLE_EQ(tex->platformImage()->width(), 16.0);
    EXPECT_EQ(manager.pdfIcon() != nullptr, c.pdfFound) << c.scale;
    EXPECT_EQ(manager.bibIcon() != nullptr, c.bibFound) << c.scale;
  }
}

TEST(ArtworkManager, ScreenScalesTruncateAndNoScreenReadsAsOne) {
  // The fraction is dropped and the result is never below 1: 2.9 gives 2, while 0.5, 0 and -2 give
  // 1. NAN needs its own care, because converting it to an integer is undefined in C++.
  struct Case {
    double screen;
    int64_t pixelScale;
  } const cases[] = {{0, 1},   {-2, 1}, {NAN, 1}, {0.5, 1}, {1, 1},
                     {1.5, 1}, {2, 2},  {2.9, 2}, {3, 3}};
  for (auto const& c : cases) {
    EXPECT_EQ(ArtworkManager::pixelScaleForScreenScale(c.screen), c.pixelScale) << c.screen;
  }
}

TEST(ArtworkManager, ImagesAreCachedAndSharedByEveryCaller) {
  ArtworkFolder folder;
  folder.writeImage("modules/files/osx-texIcon", 16);
  ArtworkManager manager(folder.path(), 1);
  std::shared_ptr<Image> const first = manager.texIcon();
  ASSERT_NE(first, nullptr);
  // With the file gone, any lookup that went back to the disk would come back empty, so the equal
  // pointers below can only come from the cache. The getter, the full name and the extension all
  // lead to the same entry.
  std::filesystem::remove(std::string(folder.path().getStdString()) +
                          "/modules/files/osx-texIcon.png");
  EXPECT_EQ(manager.texIcon(), first);
  EXPECT_EQ(manager.imageNamed("modules/files/osx-texIcon"), first);
  EXPECT_EQ(manager.iconForFileExtension("tex"), first);
  EXPECT_EQ(manager.createImageNamed("modules/files/osx-texIcon"), nullptr); // not from the cache
}

// A missing image is no reason to end the process: it is empty, logged at its first miss, and
// found once its file appears.
TEST(ArtworkManager, MissingImagesAreEmptyLoggedOnceAndLookedForAgain) {
  ArtworkFolder folder;
  ArtworkManager manager(folder.path(), 1);
  hxc::test::CerrCapture capture;
  EXPECT_EQ(manager.trashCan(), nullptr);
  EXPECT_EQ(manager.trashCan(), nullptr);
  std::string const log = capture.text();
  EXPECT_NE(log.find("modules/edit/osx-trashCan.png"), std::string::npos) << log;
  // The first and last positions agree only if the name occurs once. Both would also agree at
  // npos, which the check before this one rules out.
  EXPECT_EQ(log.find("osx-trashCan"), log.rfind("osx-trashCan")) << log;
  folder.writeImage("modules/edit/osx-trashCan", 16);
  EXPECT_NE(manager.trashCan(), nullptr);

  // A file that exists but cannot be decoded differs from a missing one: the Image itself is not
  // null, but its platformImage() is. Callers that draw have to test both, as the other tests here
  // do.
  folder.writeBytes("modules/edit/osx-redBug", "not a picture");
  std::shared_ptr<Image> const broken = manager.imageNamed("modules/edit/osx-redBug");
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(broken->platformImage(), nullptr);
  EXPECT_NE(capture.text().find("Image missing for: "), std::string::npos);
}

// Without an artwork folder the manager reports the folder once and answers empty images; it
// never ends the process.
TEST(ArtworkManager, AMissingFolderIsReportedAndImagesAreEmpty) {
  ArtworkManager manager(hxc::String(), 1);
  auto error = manager.checkArtworkFolder();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "Error grabbing path for resource folder artwork-osx");
  EXPECT_EQ(manager.texIcon(), nullptr);
  EXPECT_EQ(manager.iconForFileExtension("pdf"), nullptr);
  // This folder exists but holds no images, and the check still answers null, which means no
  // error: it judges the folder, not what lies in it.
  ArtworkFolder folder;
  EXPECT_EQ(ArtworkManager(folder.path(), 1).checkArtworkFolder(), nullptr);
}

TEST(ArtworkManager, FileExtensionsChooseTheirIcons) {
  ArtworkFolder folder;
  // Every icon needs a file of its own. Without one its getter would answer null, and the
  // comparisons below could pass as null against null.
  for (char const* name : {"texIcon", "bibIcon", "pdfIcon", "imageIcon", "markdownIcon", "rnwIcon",
                           "textFileIcon", "unknownFileIcon"}) {
    folder.writeImage(std::string("modules/files/osx-") + name, 16);
  }
  ArtworkManager manager(folder.path(), 1);
  // The getters run while this table is built, so the files must be written first. Case does not
  // matter ("TEX", "Md"), and an extension must match as a whole: "rtex" has an icon, "r" has
  // none.
  struct Case {
    char const* extension;
    std::shared_ptr<Image> expected;
  } const cases[] = {
      {"TEX", manager.texIcon()},
      {"sty", manager.texIcon()},
      {"Md", manager.markdownIcon()},
      {"rtex", manager.rnwIcon()},
      {"txt", manager.textFileIcon()},
      {"bib", manager.bibIcon()},
      {"pdf", manager.pdfIcon()},
      {"jpg", manager.imageIcon()},
      {"eps", manager.imageIcon()},
      {"r", nullptr},
      {"docx", nullptr},
      {"", nullptr},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(manager.iconForFileExtension(c.extension), c.expected) << c.extension;
  }
  // Only the last part of the path counts: the dot in the folder "paper.d" does not hide the "tex"
  // of main.tex.
  EXPECT_EQ(manager.iconForFile("/projects/paper/Figure.PDF"), manager.pdfIcon());
  EXPECT_EQ(manager.iconForFile("/projects/paper.d/main.tex"), manager.texIcon());
  // No extension: the desktop theme's icon, a new image each call, or our own fallback.
  std::shared_ptr<Image> const a = manager.iconForFile("/projects/paper/Makefile");
  std::shared_ptr<Image> const b = manager.iconForFile("/projects/paper/Makefile");
  ASSERT_TRUE(a && b && a->platformImage());
  // Whether the desktop theme has an icon depends on the machine. Our fallback is cached, so a and
  // b would then be the same pointer; only theme icons can be expected to differ.
  if (a != manager.unknownFileIcon()) {
    EXPECT_NE(a, b);
  }
}

TEST(ArtworkManagerThreads, OneImagePerNameFromEveryThread) {
  ArtworkFolder folder;
  folder.writeImage("modules/todos/osx-todoItemMarkerRound", 16);
  // Scale 0 has to read the plain file just as scale 1 does, since no other variant is written
  // here.
  ArtworkManager manager(folder.path(), 0);
  std::vector<std::shared_ptr<Image>> seen(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes only its own slot of seen, which has its full size before the first
    // thread starts, so no lock is needed. i is captured by value because the loop goes on
    // changing it.
    threads.emplace_back([&manager, &seen, i] {
      for (int j = 0; j < 50; ++j) {
        seen[i] = manager.todoItemMarkerRound();
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (auto const& image : seen) {
    // Equality alone would also hold if every thread had got null, hence the second check.
    EXPECT_EQ(image, seen[0]);
    EXPECT_NE(image, nullptr);
  }
}

// The artwork drawn by the build: every named image ships, read at the device pixel ratio of
// the screen (run once more with QT_SCALE_FACTOR=2).
TEST(ArtworkManagerScreen, EveryNamedImageShipsAtTheScreensScale) {
  // A run at another ratio must set this variable as well as the Qt one: without it the test
  // expects 1.
  char const* expectedText = ::getenv("ZENDRI_EXPECTED_DEVICE_PIXEL_RATIO");
  int64_t const expected = expectedText ? std::atoll(expectedText) : 1;
  ArtworkManager* manager = ArtworkManager::globalManager();
  ASSERT_EQ(manager->checkArtworkFolder(), nullptr);
  EXPECT_DOUBLE_EQ(ArtworkManager::screenScale(), static_cast<double>(expected));
  EXPECT_EQ(manager->pixelScale(), expected);
  // Each row of the .def file expands to one getter call, so a name added there is tested without
  // a change here. The index printed on failure is the row's position, counted from 0.
  std::vector<std::shared_ptr<Image>> const images = {
#define ZD_ARTWORK(name, folder) manager->name(),
#include "ui/resources/ArtworkNames.def"
#undef ZD_ARTWORK
  };
  for (size_t i = 0; i < images.size(); ++i) {
    ASSERT_TRUE(images[i] && images[i]->platformImage()) << i;
    auto const& picture = *images[i]->platformImage();
    // Pixels must be points times the ratio: the 32-point tex icon has 32 pixels at ratio 1 and 64
    // at ratio 2.
    EXPECT_EQ(static_cast<double>(picture.pixelWidth()),
              picture.width() * static_cast<double>(expected))
        << i;
  }
  EXPECT_DOUBLE_EQ(manager->texIcon()->platformImage()->width(), 32.0);
}

} // namespace
} // namespace zd
